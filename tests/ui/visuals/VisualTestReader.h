#pragma once

#include "ui/shell/visuals/ParameterReader.h"

#include <map>

namespace velmor::test
{
/** Parameter values by id for the pure picture rules; ids it does not hold read 0. */
struct ValueTable
{
    std::map<juce::String, float> values;

    ValueTable& set (const juce::String& id, float value)
    {
        values[id] = value;
        return *this;
    }

    velmor::ui::ParameterReader reader() const
    {
        return [this] (const juce::String& id)
        {
            const auto found = values.find (id);
            return found != values.end() ? found->second : 0.0f;
        };
    }
};
} // namespace velmor::test
