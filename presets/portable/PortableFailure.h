#pragma once

#include <juce_core/juce_core.h>

#include <stdexcept>

/* The one refusal of the portable package code. Private to presets/portable:
   only the two entry operations catch it (as std::exception) and turn it into
   the result's sentence, so no other code can depend on it. */

namespace velmor::portable
{

/** One user-facing sentence; what() is its UTF-8 text. */
class Failure : public std::runtime_error
{
public:
    explicit Failure (const juce::String& message)
        : std::runtime_error (message.toStdString())
    {
    }
};

[[noreturn]] inline void fail (const juce::String& message)
{
    throw Failure (message);
}

} // namespace velmor::portable
