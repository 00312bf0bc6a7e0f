// Spectral playback on the voice's run path: a voice told its horizon renders
// its units' spectral playback a block at a time, and must play exactly what
// its twin plays frame by frame and leave the same spectral states behind:
// stereo and mono analyses, unison, a one-shot scan running out, settings
// moving between blocks, states arriving after the note started, three
// wavetable sources sounding beside it (their tables read in one pass), the vector
// source kind in sample mode, and a sculpted source, whose two sides are
// shaped apart frame by frame.

#include "engine/sources/OscillatorSpectralState.h"
#include "engine/sources/SamplePlaybackBankBuilder.h"
#include "engine/sources/SpectralTransformTables.h"
#include "engine/voice/Voice.h"
#include "support/AllocationGuard.h"

#include "DefaultSoundSnapshot.h"
#include "HorizonPassage.h"
#include "NotePassages.h"
#include "engine/sources/SpectralFixtures.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace
{

using velmor::OscillatorSpectralState;
using velmor::Voice;
using voicetest::applyChange;
using voicetest::blocksOf;
using voicetest::blocksOfSizes;
using voicetest::HorizonBlock;
using voicetest::HorizonCase;
using voicetest::HorizonVoice;
using voicetest::played;
using Snapshot = velmor::EngineParameterSnapshot;

// The same rate scales the sine phase and goes into data.sampleRate, so 440 and 660 are true
// frequencies of the sample. Changing one without the other would shift the analysed pitches.
constexpr double fileRate = 44100.0;
constexpr int sampleLength = 12000;
// One slot for every unit of every source in a flat array, source A's units first. Only that first
// group is ever filled here.
constexpr int slotCount = Voice::sourceCount * Voice::unitsPerSource;

enum class Rows
{
    // Both channels are still written. They carry the same tone, so their difference is zero and
    // no side signal remains.
    mono,
    stereo
};

/** A 440 Hz tone beside a 660 Hz one (or the same tone twice), analysed. */
velmor::WavetableBankPtr spectralBank (Rows rows)
{
    velmor::SampleSourceData data;
    data.settings.sampleMode = velmor::loopSampleMode;
    data.settings.sampleRoot = 64;
    data.settings.spectralAnalysis = true;
    data.sampleRate = fileRate;
    for (int c = 0; c < 2; ++c)
    {
        // Only the second channel of a stereo bank moves to 660 Hz, which gives the analysis a
        // side signal that differs from its mid.
        const double hz = (c == 1 && rows == Rows::stereo) ? 660.0 : 440.0;
        auto& row = data.channels[static_cast<size_t> (c)];
        row.resize (sampleLength);
        for (int i = 0; i < sampleLength; ++i)
            row[static_cast<size_t> (i)] =
                static_cast<float> (0.5 * std::sin (2.0 * std::numbers::pi * hz * i / fileRate));
    }
    // The sample data is moved into the builder, so data must not be read after this call.
    auto bank = velmor::buildSamplePlaybackBank (std::move (data), "spectral run lockstep");
    // An EXPECT, because gtest's ASSERT macros return void and cannot stand in a function that
    // returns a value. A failed build is reported here, and the test goes on with a null bank.
    EXPECT_NE (bank, nullptr);
    return bank;
}

/** One twin's spectral slots, with states for every unit of source A (as the processor fills them). */
struct SpectralSlots
{
    // Every state of this twin points at this one buffer, so the struct has to stay at its address
    // while a voice uses it. The twins share no buffer, or one would overwrite what the other
    // reads.
    velmor::SpectralSynthesisBuffer buffer;
    std::array<Voice::SpectralSlot, slotCount> slots{};
    // Held by pointer so that the addresses stored in the slots stay valid. The slots do not own
    // the states.
    std::vector<std::unique_ptr<OscillatorSpectralState>> states;

    SpectralSlots()
    {
        for (int u = 0; u < Voice::unitsPerSource; ++u)
        {
            auto state = std::make_unique<OscillatorSpectralState>();
            state->tables = &velmor::getSpectralTransformTables();
            state->synthesis = &buffer;
            // Units 0, 1 and 2 start from 0x1234567, 0x1234568 and 0x1234569: different between
            // units, but the same for one unit in both twins, without which no exact comparison
            // could hold.
            state->randomState = 0x1234567u + static_cast<uint32_t> (u);
            states.push_back (std::move (state));
        }
    }

    // Kept apart from the constructor so that a test decides when the states appear. Until this
    // call the slots hold no state, which is what the late cases rely on.
    void fill()
    {
        for (size_t u = 0; u < states.size(); ++u)
            slots[u].store (states[u].get());
    }
};

/** The first unit whose spectral state differs between the twins, or empty. */
std::string firstStateDifference (const SpectralSlots& a, const SpectralSlots& b)
{
    // Units that the sound leaves silent are compared too, so a run that touched a state the frame
    // loop leaves alone would show up. Both vectors have unitsPerSource entries, so one index
    // serves both.
    for (size_t u = 0; u < a.states.size(); ++u)
        if (const auto difference = spectraltest::firstDifference (*a.states[u], *b.states[u]); !difference.empty())
            return difference + " of unit " + std::to_string (u);
    return {};
}

/** Source A alone in spectral playback from a position, looping forward or once. */
void spectralSource (Snapshot& s, float position, int loopMode, float scanRate)
{
    // Overwrites all four switches. A sound that also wants sources B to D has to enable them
    // after this call.
    s.synth.sourceSwitches.sourceEnabled = { true, false, false, false };
    auto& source = s.synth.sources[0];
    source.playback = true;
    source.playbackSecondFlag = true;
    source.playbackPosition = position;
    // The cases pass 0 for One Shot and 1 for looping forward.
    source.loopMode = loopMode;
    source.loopStart = 0.1f;
    source.loopEnd = 0.9f;
    source.scanRate = scanRate;
}

/** The same on the vector source kind in sample mode (its own players). */
void vectorSpectralSource (Snapshot& s)
{
    spectralSource (s, 0.3f, 1, 0.8f);
    s.synth.sources[0].spectralCore = 1;
    s.synth.sources[0].sampleTransport = true;
}

// Filled by position, so a case that sets statesLate has to spell out runs before it.
struct SpectralCase
{
    const char* label;
    Rows rows;
    std::function<void (Snapshot&)> sound;
    std::vector<HorizonBlock> blocks;
    bool runs = true;        ///< the told voice takes runs
    bool statesLate = false; ///< the slots are filled three blocks into the note
};

// Fourteen blocks, 2739 samples in all. Lengths such as 1, 2, 255 and 9 make runs end and resume
// at uneven places, while 1024 leaves room for long ones.
std::vector<HorizonBlock> oddSizes()
{
    return blocksOfSizes ({ 37, 1, 2, 113, 255, 5, 64, 3, 17, 8, 9, 501, 1024, 700 });
}

const std::vector<SpectralCase>& spectralCases()
{
    // Built on the first call and kept for the whole program, so the references handed out stay
    // valid. The instantiation takes its count from here, and a new case needs no other edit.
    static const std::vector<SpectralCase> cases{
        { "a stereo analysis looping forward at half speed",
          Rows::stereo,
          [] (Snapshot& s) { spectralSource (s, 0.2f, 1, 0.5f); },
          played (oddSizes()) },
        { "a mono analysis from the middle (no side)",
          Rows::mono,
          [] (Snapshot& s) { spectralSource (s, 0.5f, 1, 1.0f); },
          played (oddSizes()) },
        { "three unison units spread apart",
          Rows::stereo,
          [] (Snapshot& s)
          {
              // Position 0 lies before the loop start of 0.1, so the units begin outside the loop
              // region.
              spectralSource (s, 0.0f, 2, 1.5f);
              s.synth.sourceCore.unisonVoices[0] = 3;
              s.synth.sourceCore.stereoSpread[0] = 1.0f;
          },
          played (blocksOf (14, 256)) },
        { "One Shot at double speed runs out and the rings play out",
          Rows::stereo,
          [] (Snapshot& s) { spectralSource (s, 0.3f, 0, 2.0f); },
          played (blocksOf (24, 256)) },
        { "the scan rate, the band and the mask move between blocks",
          Rows::stereo,
          [] (Snapshot& s) { spectralSource (s, 0.1f, 1, 1.0f); },
          played ({ { 700, {} },
                    { 333, applyChange ([] (Snapshot& s) { s.synth.sources[0].scanRate = -0.7f; }) },
                    { 500,
                      applyChange (
                          [] (Snapshot& s)
                          {
                              // Of the two analysed tones, 440 Hz lies below the new lower edge
                              // and 660 Hz inside the band.
                              s.synth.sources[0].spectralLowHz = 500.0f;
                              s.synth.sources[0].spectralHighHz = 5000.0f;
                          }) },
                    { 411,
                      applyChange (
                          [] (Snapshot& s)
                          {
                              s.synth.sources[0].lanesOn = true;
                              s.synth.sources[0].lanes[4] = 0.1f;
                          }) },
                    { 600, applyChange ([] (Snapshot& s) { s.synth.sources[0].freeze = true; }) },
                    { 256, {} } }) },
        { "the states arrive three blocks into the note",
          Rows::stereo,
          [] (Snapshot& s) { spectralSource (s, 0.2f, 1, 1.0f); },
          played (blocksOf (12, 256)),
          true,
          true },
        { "the vector source kind in sample mode, three unison units",
          Rows::stereo,
          [] (Snapshot& s)
          {
              vectorSpectralSource (s);
              s.synth.sourceCore.unisonVoices[0] = 3;
              s.synth.sourceCore.stereoSpread[0] = 0.7f;
          },
          played (oddSizes()) },
        { "the vector source kind with its states arriving late",
          Rows::mono,
          [] (Snapshot& s) { vectorSpectralSource (s); },
          played (blocksOf (12, 256)),
          true,
          true },
        { "beside three sounding wavetable sources",
          Rows::stereo,
          [] (Snapshot& s)
          {
              // This must come first, since it switches sources B to D off.
              spectralSource (s, 0.2f, 1, 1.0f);
              voicetest::wavetablesBesideA (s);
          },
          played (oddSizes()) },
        { "a sculpted source renders frame by frame",
          Rows::stereo,
          [] (Snapshot& s)
          {
              spectralSource (s, 0.2f, 1, 1.0f);
              s.synth.scene.vectorSculptMode = 1;
              s.synth.scene.vectorSculptAmount = 0.8f;
          },
          played (blocksOf (10, 256)),
          false },
    };
    return cases;
}

// The parameter is an index into spectralCases(), so test names show only a number. The failure
// messages add the label.
class SpectralSourceRunLockstep : public ::testing::TestWithParam<size_t>
{
};

TEST_P (SpectralSourceRunLockstep, TheToldVoicePlaysItsFrameByFrameTwinExactly)
{
    const auto& c = spectralCases()[GetParam()];
    const auto bank = spectralBank (c.rows);
    // A copy, because the late cases replace one block's edit and the shared list is const.
    auto blocks = c.blocks;
    // Declared before the voices and so destroyed after them, since the voices are bound to these
    // slots by raw pointer.
    SpectralSlots aheadSlots, referenceSlots;
    const HorizonCase passage{ c.label, c.sound, blocks, 0 };
    HorizonVoice ahead (voicetest::defaultSoundSnapshot(), passage, true);
    HorizonVoice reference (voicetest::defaultSoundSnapshot(), passage, false);
    if (c.statesLate)
    {
        // The edit runs on both twins: each fills its own slots.
        const auto fill = c.blocks[3].before;
        // Captures the original edit by value, because fill is local to this branch and gone by
        // the time the block is played. The slots and the voice outlive the playing and are
        // captured by reference.
        blocks[3].before = [&, fill] (Voice& voice, Snapshot& snapshot)
        {
            // Calling an empty std::function throws, and most blocks carry no edit.
            if (fill)
                fill (voice, snapshot);
            (&voice == ahead.voice.get() ? aheadSlots : referenceSlots).fill();
        };
    }
    else
    {
        aheadSlots.fill();
        referenceSlots.fill();
    }
    // Binds the array rather than its contents, so the late cases can fill the slots afterwards
    // without binding again.
    ahead.voice->bindSpectralSlots (aheadSlots.slots.data());
    reference.voice->bindSpectralSlots (referenceSlots.slots.data());
    voicetest::prepareTwins (ahead, reference, { bank.get(), nullptr, nullptr, nullptr });

    int samplesInRuns = 0;
    // The callback adds the spectral states to what is compared, so twins that sound alike but
    // leave different states still fail.
    const auto difference =
        voicetest::playCountingRuns (ahead,
                                     reference,
                                     blocks,
                                     samplesInRuns,
                                     [&] (size_t) { return firstStateDifference (aheadSlots, referenceSlots); });
    ASSERT_TRUE (difference.empty()) << c.label << ": " << difference;
    // Two silent twins would agree trivially, so the passage must reach a peak above 0.001.
    EXPECT_GT (ahead.hash.peak, 1.0e-3f) << c.label << ": the passage should not be silent";
    // Checked both ways: a case meant for runs must not fall back to single frames unnoticed, and
    // the sculpted one must take no run at all.
    if (c.runs)
        EXPECT_GT (samplesInRuns, 0) << c.label << ": the runs should have carried the passage";
    else
        EXPECT_EQ (samplesInRuns, 0) << c.label << ": the source should render frame by frame";
}

// The end of the range is exclusive: ten cases give the indices 0 to 9.
INSTANTIATE_TEST_SUITE_P (Passages, SpectralSourceRunLockstep, ::testing::Range<size_t> (0, spectralCases().size()));

TEST (SpectralSourceRun, HeldRunsAllocateNothing)
{
    // Three unison units resynthesising a stereo analysis, told their
    // horizon: frames made, slots read and runs taken without the heap.
    const auto bank = spectralBank (Rows::stereo);
    // The passage has no blocks of its own, as the test renders its samples by hand.
    const HorizonCase passage{ "held spectral runs",
                               [] (Snapshot& s)
                               {
                                   spectralSource (s, 0.2f, 2, 1.3f);
                                   s.synth.sourceCore.unisonVoices[0] = 3;
                               },
                               {},
                               0 };
    HorizonVoice told (voicetest::defaultSoundSnapshot(), passage, true);
    SpectralSlots slots;
    slots.fill();
    told.voice->bindSpectralSlots (slots.slots.data());
    told.voice->prepare (HorizonVoice::engineRate, { bank.get(), nullptr, nullptr, nullptr });
    told.voice->applyParameters (*told.snapshot);
    const HorizonBlock start{ 256, voicetest::startNote (60, 0.8f, 1) };
    const HorizonBlock held{ 256, {} };
    std::array<float, 2> out{};
    start.before (*told.voice, *told.snapshot);
    // The first 256 samples are rendered before the counter exists, so whatever the note start
    // allocates is not counted.
    for (int j = 0; j < start.samples; ++j)
        told.renderSample (j, start, out);

    int samplesInRuns = 0;
    // Counts from its construction, so it stays below all set-up. The loop then covers 40 blocks
    // of 256, or 10240 samples.
    velmor::test::ScopedAllocationCounter counter;
    for (int b = 0; b < 40; ++b)
        for (int j = 0; j < held.samples; ++j)
        {
            told.renderSample (j, held, out);
            // Read after the sample is rendered, so a sample that uses up the last frame of a run
            // is not counted.
            samplesInRuns += told.voice->sourceRender.runFramesLeft > 0 ? 1 : 0;
        }
    EXPECT_EQ (counter.allocations(), 0u);
    // Without this and the peak check, a voice that took no runs or made no sound could pass the
    // allocation check.
    EXPECT_GT (samplesInRuns, 0);
    EXPECT_GT (told.hash.peak, 1.0e-3f);
}

} // namespace
