// The sample player states of the voices' units: held only for a source with
// sample data, for every voice and the unison units in use, filled when the
// sample is installed and by the voice memory service; a processor holding
// them only so renders the bits of one whose every unit holds its state.

#include "UnitStateSlotCount.h"
#include "engine/sources/SamplePlayerSlots.h"
#include "engine/sources/SourcePlaybackStates.h"
#include "library/LibraryTestSupport.h"
#include "processor/VelmoraAudioProcessor.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <vector>

namespace
{

using velmor::SamplePlayerSlots;

constexpr double rate = 48000.0;
constexpr int block = 256;

class SourceSamplePlayers : public ::testing::Test
{
protected:
    void SetUp() override
    {
        root.wavetables().createDirectory();
        std::vector<float> x (12000);
        for (size_t i = 0; i < x.size(); ++i)
            x[i] = (float) (0.5 * std::sin (2.0 * std::numbers::pi * 500.0 * (double) i / rate) +
                            0.2 * std::sin (2.0 * std::numbers::pi * 1700.0 * (double) i / rate));
        // Mode 0 cuts the audio into wavetable frames: a bank without sample data.
        for (const int mode : { 0, 1, 2, 3 })
        {
            const auto wav = root.wavetables().getChildFile ("Mode" + juce::String (mode) + ".wav");
            ASSERT_TRUE (velmor::test::writeMonoWav (wav, x, rate));
            ASSERT_TRUE (wav.withFileExtension ("velmorawt")
                             .replaceWithText ("<VelmoraWavetable sampleMode=\"" + juce::String (mode) + "\"/>"));
        }
        processor = makeProcessor();
    }

    std::unique_ptr<VelmoraAudioProcessor> makeProcessor()
    {
        auto p = std::make_unique<VelmoraAudioProcessor>();
        p->getWavetableLibrary().rescan();
        return p;
    }

    static SamplePlayerSlots& slotsOf (VelmoraAudioProcessor& p) { return p.getEngine().getSamplePlayers(); }
    SamplePlayerSlots& slots() { return slotsOf (*processor); }

    static bool install (VelmoraAudioProcessor& p, int source, int mode)
    {
        juce::String error;
        return p.setSourceWavetable (source, "user:Mode" + juce::String (mode) + ".wav", error, false);
    }

    static void setPlain (VelmoraAudioProcessor& p, const juce::String& id, float plain)
    {
        auto* parameter = p.getParameterTree().getParameter (id);
        ASSERT_NE (parameter, nullptr) << id;
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
    }

    velmor::test::ScopedLibraryRoot root;
    std::unique_ptr<VelmoraAudioProcessor> processor;
};

TEST_F (SourceSamplePlayers, OnlyABankWithSampleDataFillsTheUnitsInUseOfItsSource)
{
    struct Case
    {
        int source;
        int mode;
        int unison;
        int expected; ///< states on the source
    };
    for (const auto& c : { Case{ 1, 0, 4, 0 }, Case{ 1, 1, 1, 64 }, Case{ 2, 3, 4, 256 }, Case{ 0, 2, 5, 320 } })
    {
        SetUp();
        processor->serviceVoiceMemory();
        EXPECT_EQ (slots().filledCount(), 0) << "the default sound holds no sample player state";
        setPlain (*processor, "osc" + juce::String (c.source + 1) + "UnisonV2", (float) c.unison);
        ASSERT_TRUE (install (*processor, c.source, c.mode));
        EXPECT_EQ (velmor::test::filledSlotsOfSource (slots(), c.source), c.expected) << "mode " << c.mode;
        EXPECT_EQ (slots().filledCount(), c.expected) << "the other sources stay empty";

        // More unison units on the message thread: the next service fills them; none is emptied.
        setPlain (*processor, "osc" + juce::String (c.source + 1) + "UnisonV2", (float) c.unison + 2.0f);
        processor->serviceVoiceMemory();
        const int more = c.expected == 0 ? 0 : c.expected + 2 * SamplePlayerSlots::voiceCount;
        EXPECT_EQ (slots().filledCount(), more);
    }
}

TEST_F (SourceSamplePlayers, EveryVoiceUnitReadsItsOwnSlotAndTheSubOscillatorHoldsItsOwnState)
{
    auto& pool = processor->getEngine().getVoicePool();
    for (const int voice : { 0, 17, 63 })
    {
        for (const int source : { 0, 3 })
            for (const int unit : { 0, 15 })
            {
                const auto& u = pool[voice].sourceUnits (source)[(size_t) unit];
                const int index = SamplePlayerSlots::slotIndex (source, voice, unit);
                EXPECT_EQ (u.samplePlayerSlot, &slots().slot (index)) << voice << " " << source << " " << unit;
                EXPECT_EQ (u.samplePlayerRequest.slotWant, &slots().want (index));
            }
        // It may play source D's sample, and it has no slot to wait for.
        EXPECT_EQ (pool[voice].subUnit.samplePlayerSlot, nullptr);
        EXPECT_NE (pool[voice].subUnit.heldSamplePlayer(), nullptr);
    }
    EXPECT_LT (sizeof (velmor::OscillatorUnit), sizeof (velmor::SamplePlayerState))
        << "a unit holds its player's state outside its record";
}

/** Renders blocks of two processors side by side and counts the samples whose bits differ. */
struct Lockstep
{
    VelmoraAudioProcessor& a;
    VelmoraAudioProcessor& b;
    int differing = 0;
    float peak = 0.0f;

    void blocks (int count, const juce::MidiBuffer& events)
    {
        juce::AudioBuffer<float> x (2, block), y (2, block);
        for (int n = 0; n < count; ++n)
        {
            x.clear();
            y.clear();
            juce::MidiBuffer m1 (n == 0 ? events : juce::MidiBuffer{}), m2 (m1);
            a.processBlock (x, m1);
            b.processBlock (y, m2);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < block; ++i)
                {
                    const float u = x.getSample (ch, i);
                    differing += std::bit_cast<uint32_t> (u) != std::bit_cast<uint32_t> (y.getSample (ch, i)) ? 1 : 0;
                    peak = std::max (peak, std::abs (u));
                }
        }
    }
};

TEST_F (SourceSamplePlayers, HoldingOnlyTheUnitsInUseRendersTheBitsOfEveryUnitHoldingItsState)
{
    // Both processors: a sample on source A before prepare, notes held
    // across a switch to another engine and back and a rise of the unison
    // count on the message thread. The reference has every slot filled
    // before anything reaches its units.
    auto reference = makeProcessor();
    for (int source = 0; source < 4; ++source)
        slotsOf (*reference).fill (source, SamplePlayerSlots::unitCount);
    for (auto* p : { processor.get(), reference.get() })
    {
        ASSERT_TRUE (install (*p, 0, 1));
        setPlain (*p, "unisonVoices", 2.0f);
        p->prepareToPlay (rate, block);
    }
    EXPECT_EQ (velmor::test::filledSlotsOfSource (slots(), 0), 2 * SamplePlayerSlots::voiceCount);

    Lockstep run{ *processor, *reference };
    juce::MidiBuffer notes;
    notes.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    notes.addEvent (juce::MidiMessage::noteOn (1, 67, (juce::uint8) 90), 17);
    run.blocks (20, notes);
    for (auto* p : { processor.get(), reference.get() })
        setPlain (*p, "osc1OvertoneV17", 1.0f);
    run.blocks (8, {});
    for (auto* p : { processor.get(), reference.get() })
    {
        setPlain (*p, "osc1OvertoneV17", 0.0f);
        setPlain (*p, "unisonVoices", 4.0f);
        p->serviceVoiceMemory();
    }
    juce::MidiBuffer more;
    more.addEvent (juce::MidiMessage::noteOn (1, 72, (juce::uint8) 110), 5);
    run.blocks (20, more);

    EXPECT_EQ (run.differing, 0);
    EXPECT_GT (run.peak, 1.0e-3f);
    EXPECT_FALSE (slots().hasWants()) << "every unit in use had its state before it played";
    EXPECT_EQ (velmor::test::filledSlotsOfSource (slots(), 0), 4 * SamplePlayerSlots::voiceCount);
    for (auto* p : { processor.get(), reference.get() })
        p->releaseResources();
}

} // namespace
