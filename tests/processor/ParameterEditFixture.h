#pragma once

// A processor whose undo history starts empty, with the reads, writes and
// undo that the tests of its edit operations share.

#include "processor/VelmoraAudioProcessor.h"

#include <gtest/gtest.h>

namespace edittest
{

class ParameterEditFixture : public testing::Test
{
protected:
    void SetUp() override
    {
        processor.getParameterTree().copyState();
        processor.getUndoManager().clearUndoHistory();
    }

    /** The plain value of a parameter; -999 when there is none. */
    float plain (const juce::String& id)
    {
        auto* p = processor.findParameter (id);
        return p == nullptr ? -999.0f : p->convertFrom0to1 (p->getValue());
    }

    /** Sets a plain value as the host would, outside any edit operation. */
    void set (const juce::String& id, float plainValue)
    {
        auto* p = processor.findParameter (id);
        ASSERT_NE (p, nullptr) << id;
        p->setValueNotifyingHost (p->convertTo0to1 (plainValue));
    }

    /** Undoes one step; the parameters follow their tree children. */
    bool undo()
    {
        processor.getParameterTree().copyState();
        return processor.getUndoManager().undo();
    }

    juce::String lastStepName() { return processor.getUndoManager().getUndoDescription(); }

    VelmoraAudioProcessor processor;
};

} // namespace edittest
