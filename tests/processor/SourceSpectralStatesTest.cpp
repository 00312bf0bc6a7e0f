// The spectral states of the voices' units: installing a bank with spectral
// frames fills the source's slots for every voice and the unison units in
// use, by compare-and-exchange from null; other banks fill none; a slot that
// another thread filled first keeps its state; slots are never emptied; a
// unit that finds its slot empty asks, and the voice memory service fills it.

#include "engine/sources/OscillatorSpectralState.h"
#include "library/LibraryTestSupport.h"
#include "processor/VelmoraAudioProcessor.h"
#include "UnitStateSlotCount.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace
{

using velmor::SpectralStateSlots;

constexpr double rate = 48000.0;

// Half a second of a 500 Hz tone at half amplitude: at 48000 samples a second one cycle is 96
// samples, so the 24000 samples hold 250 whole cycles.
std::vector<float> sine()
{
    std::vector<float> x (24000);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = (float) (0.5 * std::sin (2.0 * std::numbers::pi * 500.0 * (double) i / rate));
    return x;
}

// The two banks hold the same audio in the same sample mode and differ only in the analysis
// attribute, so a difference in filled slots comes from the spectral frames alone.
class SourceSpectralStates : public ::testing::Test
{
protected:
    void SetUp() override
    {
        root.wavetables().createDirectory();
        for (const auto& [name, analysis] : { std::pair{ "Spectral.wav", true }, std::pair{ "Plain.wav", false } })
        {
            const auto wav = root.wavetables().getChildFile (name);
            ASSERT_TRUE (velmor::test::writeMonoWav (wav, sine(), rate));
            const juce::String settings = juce::String ("<VelmoraWavetable sampleMode=\"3\" sampleRoot=\"60\"") +
                                          (analysis ? " spectralAnalysis=\"1\"" : "") + "/>";
            ASSERT_TRUE (wav.withFileExtension ("velmorawt").replaceWithText (settings));
        }
        processor = std::make_unique<VelmoraAudioProcessor>();
        // The files must be on disk before this scan, as the tests install them by their "user:"
        // ids.
        processor->getWavetableLibrary().rescan();
    }

    SpectralStateSlots& slots() { return processor->getEngine().getSpectralStates(); }

    int filled (int source) { return velmor::test::filledSlotsOfSource (slots(), source); }

    bool install (int source, const char* id)
    {
        juce::String error;
        return processor->setSourceWavetable (source, id, error, false);
    }

    // Declared before the processor and so destroyed after it: the processor never outlives the
    // folder its library reads.
    velmor::test::ScopedLibraryRoot root;
    std::unique_ptr<VelmoraAudioProcessor> processor;
};

TEST_F (SourceSpectralStates, NoSlotIsFilledBeforeABankWithFramesArrives)
{
    EXPECT_EQ (slots().filledCount(), 0);
    ASSERT_TRUE (install (1, "user:Plain.wav"));
    EXPECT_EQ (slots().filledCount(), 0) << "a sample without analysis needs no spectral state";
}

TEST_F (SourceSpectralStates, ABankWithFramesFillsEveryVoiceForTheUnitsInUseOfItsSourceOnly)
{
    // One row sets the shared voice count and the source's own two counts, then gives the units
    // expected. In each row the largest of the three wins: 1, 2 and 12 give 12 units, while 6, 1
    // and 0 give 6.
    struct Case
    {
        float shared;
        float unison;
        float referenceUnison;
        int units;
    };
    for (const auto& c : { Case{ 1.0f, 1.0f, 0.0f, 1 },
                           Case{ 1.0f, 4.0f, 0.0f, 4 },
                           Case{ 1.0f, 2.0f, 12.0f, 12 },
                           Case{ 6.0f, 1.0f, 0.0f, 6 } })
    {
        // A new processor for each row, because filled slots stay filled and would add to the next
        // row's count.
        SetUp();
        // The plain value is normalised first, since the host call takes 0 to 1. A failed
        // assertion in here leaves only the lambda, not the test.
        const auto set = [this] (const char* id, float plain)
        {
            auto* parameter = processor->getParameterTree().getParameter (id);
            ASSERT_NE (parameter, nullptr) << id;
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
        };
        // The counts are set before the install, which fills only the units in use at that moment.
        // Parameter ids count from one and sources from zero, so "osc3" is source 2.
        set ("unisonVoices", c.shared);
        set ("osc3UnisonV2", c.unison);
        set ("osc3ReferenceUnisonV6", c.referenceUnison);
        EXPECT_EQ (processor->spectralUnitsInUse (2), c.units);

        ASSERT_TRUE (install (2, "user:Spectral.wav"));
        EXPECT_EQ (filled (2), SpectralStateSlots::voiceCount * c.units) << c.units;
        EXPECT_EQ (slots().filledCount(), filled (2)) << "the other sources stay empty";
        for (int v : { 0, 63 })
        {
            // The last unit in use is the one a count that is too small by one would leave null.
            auto* state = slots().slot (SpectralStateSlots::slotIndex (2, v, c.units - 1)).load();
            ASSERT_NE (state, nullptr);
            EXPECT_NE (state->tables, nullptr);
            EXPECT_NE (state->synthesis, nullptr);
        }
    }
}

TEST_F (SourceSpectralStates, AFilledSlotKeepsItsStateAndSlotsAreNeverEmptied)
{
    const int index = SpectralStateSlots::slotIndex (0, 5, 0);
    // The test never deletes this state: once the exchange succeeds, the slot holds it.
    auto* earlier = new velmor::OscillatorSpectralState();
    velmor::OscillatorSpectralState* expected = nullptr;
    ASSERT_TRUE (slots().slot (index).compare_exchange_strong (expected, earlier));

    ASSERT_TRUE (install (0, "user:Spectral.wav"));
    EXPECT_EQ (slots().slot (index).load(), earlier) << "the exchange from null lost; the new state was deleted";
    const int afterFirst = slots().filledCount();
    // One unit per voice is in use here, and the slot filled by hand counts as voice 5's, so the
    // total is still one state per voice.
    EXPECT_EQ (afterFirst, SpectralStateSlots::voiceCount);

    ASSERT_TRUE (install (0, "user:Plain.wav"));
    ASSERT_TRUE (install (0, "user:Spectral.wav"));
    EXPECT_EQ (slots().filledCount(), afterFirst) << "nothing emptied, nothing doubled";
}

TEST_F (SourceSpectralStates, SourcesOutsideTheFourDoNothing)
{
    // Valid sources are 0 to 3, so these are the nearest indices on both sides.
    processor->ensureSourceSpectralState (-1);
    processor->ensureSourceSpectralState (4);
    EXPECT_EQ (slots().filledCount(), 0);
}

TEST_F (SourceSpectralStates, AWantedSlotIsFilledByTheVoiceMemoryService)
{
    const int index = SpectralStateSlots::slotIndex (3, 9, 7);
    // Both flags are raised by hand, as no audio is rendered here. No bank with frames is
    // installed either, so the one state counted below can only come from this request.
    slots().want (index).store (1);
    slots().anyWant().store (true);
    EXPECT_TRUE (processor->getEngine().needsMemoryService());

    processor->serviceVoiceMemory();
    EXPECT_NE (slots().slot (index).load(), nullptr);
    EXPECT_EQ (slots().want (index).load(), 0);
    EXPECT_EQ (slots().filledCount(), 1);
    EXPECT_FALSE (slots().hasWants());
}

} // namespace
