// The grain cloud states of the voices' units: held only for a source whose
// sample is in the grain clock mode, for every voice and the unison units in
// use; other samples fill none, and a unit that finds its slot empty is
// served by the voice memory service.

#include "engine/sources/SourcePlaybackStates.h"
#include "library/LibraryTestSupport.h"
#include "processor/VelmoraAudioProcessor.h"
#include "UnitStateSlotCount.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace
{

using velmor::GrainStateSlots;

// Runs a real processor on short samples that differ only in their sample mode and looks at which
// grain state slots get filled. A slot is filled either when a sample is installed, for 64 voices
// times the unison count of that source, or when its want flag is set and the voice memory service
// runs. The fixture's slots() goes through the current processor, so pointers and references taken
// from it end with that processor.
constexpr double rate = 48000.0;

class SourceGrainStates : public ::testing::Test
{
protected:
    void SetUp() override
    {
        root.wavetables().createDirectory();
        std::vector<float> x (12000);
        for (size_t i = 0; i < x.size(); ++i)
            x[i] = (float) (0.5 * std::sin (2.0 * std::numbers::pi * 500.0 * (double) i / rate));
        // The audio is the same for all three, so a difference between the cases comes from
        // sampleMode alone. Mode 2 is the one that fills slots.
        for (const int mode : { 1, 2, 3 })
        {
            const auto wav = root.wavetables().getChildFile ("Mode" + juce::String (mode) + ".wav");
            ASSERT_TRUE (velmor::test::writeMonoWav (wav, x, rate));
            ASSERT_TRUE (wav.withFileExtension ("velmorawt")
                             .replaceWithText ("<VelmoraWavetable sampleMode=\"" + juce::String (mode) + "\"/>"));
        }
        // A further call of SetUp replaces the processor here, which gives a test case a new
        // engine with empty slots.
        processor = std::make_unique<VelmoraAudioProcessor>();
        processor->getWavetableLibrary().rescan();
    }

    GrainStateSlots& slots() { return processor->getEngine().getGrainStates(); }

    int filled (int source) { return velmor::test::filledSlotsOfSource (slots(), source); }

    bool install (int source, int mode)
    {
        juce::String error;
        return processor->setSourceWavetable (source, "user:Mode" + juce::String (mode) + ".wav", error, false);
    }

    // setValueNotifyingHost takes 0 to 1, so the plain value is converted first. A failed ASSERT
    // leaves only this helper, not the calling test.
    void setPlain (const char* id, float plain)
    {
        auto* parameter = processor->getParameterTree().getParameter (id);
        ASSERT_NE (parameter, nullptr) << id;
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
    }

    // Declared before processor so that it is destroyed after it; the library folder outlives its
    // user.
    velmor::test::ScopedLibraryRoot root;
    std::unique_ptr<VelmoraAudioProcessor> processor;
};

TEST_F (SourceGrainStates, OnlyAGrainClockSampleFillsTheUnitsInUseOfItsSource)
{
    struct Case
    {
        int mode;
        int unison;
        int expected; ///< states on the source
    };
    // Unison 5 in mode 2 gives 64 voices times 5 units, 320 states; mode 3 with 4 units gives
    // none.
    for (const auto& c : { Case{ 1, 1, 0 }, Case{ 3, 4, 0 }, Case{ 2, 1, 64 }, Case{ 2, 5, 320 } })
    {
        SetUp();
        EXPECT_EQ (slots().filledCount(), 0) << "a new processor holds no grain state";
        setPlain ("osc2UnisonV2", (float) c.unison);
        ASSERT_TRUE (install (1, c.mode));
        EXPECT_EQ (filled (1), c.expected) << "mode " << c.mode << ", " << c.unison << " units";
        EXPECT_EQ (slots().filledCount(), c.expected) << "the other sources stay empty";
        EXPECT_EQ (processor->getEngine().getSpectralStates().filledCount(), 0) << "no spectral state comes with it";
    }
}

TEST_F (SourceGrainStates, ReinstallingNeitherEmptiesNorDoublesTheSlots)
{
    ASSERT_TRUE (install (0, 2));
    auto* kept = slots().slot (GrainStateSlots::slotIndex (0, 3, 0)).load();
    ASSERT_NE (kept, nullptr);
    // Leaving the grain mode does not free the states: after the way back the count is still one
    // unit per voice, and voice 3 has the same object.
    ASSERT_TRUE (install (0, 1));
    ASSERT_TRUE (install (0, 2));
    EXPECT_EQ (slots().filledCount(), GrainStateSlots::voiceCount);
    EXPECT_EQ (slots().slot (GrainStateSlots::slotIndex (0, 3, 0)).load(), kept);
}

TEST_F (SourceGrainStates, AWantedSlotIsFilledByTheVoiceMemoryServiceAndSourcesOutsideTheFourDoNothing)
{
    processor->ensureSourceGrainStates (-1);
    processor->ensureSourceGrainStates (4);
    EXPECT_EQ (slots().filledCount(), 0);

    const int index = GrainStateSlots::slotIndex (2, 40, 9);
    // want marks the single slot, anyWant that there is something to serve. Source 2 has no sample
    // installed here, so the service fills this one slot on request alone.
    slots().want (index).store (1);
    slots().anyWant().store (true);
    EXPECT_TRUE (processor->getEngine().needsMemoryService());
    processor->serviceVoiceMemory();
    EXPECT_NE (slots().slot (index).load(), nullptr);
    EXPECT_EQ (slots().want (index).load(), 0);
    EXPECT_EQ (slots().filledCount(), 1);
    EXPECT_FALSE (processor->getEngine().needsMemoryService());
}

TEST_F (SourceGrainStates, FilledStatesShareTheEnginesOneWindowRow)
{
    // Filled by installing and by the memory service alike, every state
    // reads and fills the same Hann window row.
    ASSERT_TRUE (install (0, 2));
    ASSERT_TRUE (install (3, 2));
    const int wanted = GrainStateSlots::slotIndex (1, 40, 9);
    slots().want (wanted).store (1);
    slots().anyWant().store (true);
    processor->serviceVoiceMemory();

    const auto* first = slots().slot (GrainStateSlots::slotIndex (0, 0, 0)).load();
    ASSERT_NE (first, nullptr);
    // Without this, states that all hold a null row would pass the comparison below.
    ASSERT_NE (first->windowRow, nullptr);
    int sharing = 0;
    for (int i = 0; i < GrainStateSlots::slotCount; ++i)
        if (const auto* state = slots().slot (i).load())
        {
            EXPECT_EQ (state->windowRow, first->windowRow) << "slot " << i;
            ++sharing;
        }
    // Two installed sources with one unit per voice give 128 and the requested slot adds one, so
    // 129 states must have been compared.
    EXPECT_EQ (sharing, 2 * GrainStateSlots::voiceCount + 1);
}

TEST_F (SourceGrainStates, EveryVoiceUnitReadsItsOwnSlot)
{
    auto& engine = processor->getEngine();
    auto& pool = engine.getVoicePool();
    for (const int voice : { 0, 17, 63 })
        for (const int source : { 0, 3 })
            for (const int unit : { 0, 15 })
                EXPECT_EQ (pool[voice].sourceUnits (source)[(size_t) unit].grainSlot,
                           &slots().slot (GrainStateSlots::slotIndex (source, voice, unit)))
                    << voice << " " << source << " " << unit;
}

TEST_F (SourceGrainStates, AHeldNoteOnTheGrainCloudSoundsFromTheFilledSlots)
{
    constexpr int block = 512;
    processor->prepareToPlay (rate, block);
    ASSERT_TRUE (install (0, 2));
    setPlain ("osc1VectorGrainV92", 1.0f);
    setPlain ("osc1VectorGrainDensityModeV92", 0.0f);
    setPlain ("osc1VectorGrainDensityV92", 4.0f);
    setPlain ("osc1VectorGrainLengthV92", 125.0f);

    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    float peak = 0.0f;
    for (int b = 0; b < 40; ++b)
    {
        buffer.clear();
        processor->processBlock (buffer, midi);
        // The note on goes out with the first block only; with no note off, the note stays held
        // for all 40 blocks.
        midi.clear();
        // Skips the first 20 blocks, 10240 samples or about 0.21 s, so the peak is taken from the
        // held cloud and not from its onset.
        if (b >= 20)
            peak = std::max (peak, buffer.getMagnitude (0, 0, block));
    }
    EXPECT_GT (peak, 0.01f) << "the cloud sounds";
    EXPECT_FALSE (slots().hasWants()) << "the units in use had their states before the note";

    // Installing filled unit 0 of all 64 voices, so a filled slot proves nothing by itself; a
    // liveLimit above 0 marks the one that plays.
    int live = 0;
    for (int v = 0; v < GrainStateSlots::voiceCount; ++v)
        if (const auto* state = slots().slot (GrainStateSlots::slotIndex (0, v, 0)).load())
            live += state->liveLimit > 0 ? 1 : 0;
    EXPECT_EQ (live, 1) << "one voice plays its grains from its slot";
    processor->releaseResources();
}

} // namespace
