// The partial engines' arrays of the voices' units: held only for a source
// on the Overtone engine, for every voice and the unison units in use, filled
// by the voice memory service; a held note on such a source sounds from the
// first block after prepare without asking for more.

#include "UnitStateSlotCount.h"
#include "engine/sources/PartialArraySlots.h"
#include "processor/VelmoraAudioProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace
{

using velmor::PartialArraySlots;

constexpr double rate = 48000.0;

class SourcePartialArrays : public ::testing::Test
{
protected:
    void SetUp() override { processor = std::make_unique<VelmoraAudioProcessor>(); }

    PartialArraySlots& slots() { return processor->getEngine().getPartialArrays(); }

    void setPlain (const juce::String& id, float plain)
    {
        auto* parameter = processor->getParameterTree().getParameter (id);
        ASSERT_NE (parameter, nullptr) << id;
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
    }

    std::unique_ptr<VelmoraAudioProcessor> processor;
};

TEST_F (SourcePartialArrays, OnlyASourceOnTheOvertoneEngineHasItsUnitsInUseFilled)
{
    struct Case
    {
        int source;
        bool overtone;
        int unison;
        int expected; ///< arrays on the source
    };
    for (const auto& c : { Case{ 0, false, 4, 0 }, Case{ 1, true, 1, 64 }, Case{ 3, true, 5, 320 } })
    {
        SetUp();
        processor->serviceVoiceMemory();
        EXPECT_EQ (slots().filledCount(), 0) << "the default sound holds no partial arrays";
        const auto prefix = "osc" + juce::String (c.source + 1);
        setPlain (prefix + "UnisonV2", static_cast<float> (c.unison));
        setPlain (prefix + "OvertoneV17", c.overtone ? 1.0f : 0.0f);
        processor->serviceVoiceMemory();
        EXPECT_EQ (velmor::test::filledSlotsOfSource (slots(), c.source), c.expected) << "source " << c.source;
        EXPECT_EQ (slots().filledCount(), c.expected) << "the other sources stay empty";

        // Switched away, the arrays stay for the way back; a second service adds none.
        setPlain (prefix + "OvertoneV17", 0.0f);
        processor->serviceVoiceMemory();
        EXPECT_EQ (slots().filledCount(), c.expected);
    }
}

TEST_F (SourcePartialArrays, EveryVoiceUnitReadsItsOwnSlot)
{
    auto& pool = processor->getEngine().getVoicePool();
    for (const int voice : { 0, 17, 63 })
        for (const int source : { 0, 3 })
            for (const int unit : { 0, 15 })
            {
                const auto& u = pool[voice].sourceUnits (source)[(size_t) unit];
                const int index = PartialArraySlots::slotIndex (source, voice, unit);
                EXPECT_EQ (u.partialSlot, &slots().slot (index)) << voice << " " << source << " " << unit;
                EXPECT_EQ (u.partialRequest.slotWant, &slots().want (index));
            }
}

TEST_F (SourcePartialArrays, AHeldNoteOnTheOvertoneEngineSoundsFromTheFirstBlockAfterPrepare)
{
    constexpr int block = 512;
    setPlain ("osc1OvertoneV17", 1.0f);
    processor->prepareToPlay (rate, block);
    EXPECT_EQ (velmor::test::filledSlotsOfSource (slots(), 0), 64);

    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    buffer.clear();
    processor->processBlock (buffer, midi);
    EXPECT_GT (buffer.getMagnitude (0, 0, block), 1.0e-3f) << "the partials sound in the first block";
    EXPECT_FALSE (slots().hasWants()) << "the units in use had their arrays before the note";
    processor->releaseResources();
}

} // namespace
