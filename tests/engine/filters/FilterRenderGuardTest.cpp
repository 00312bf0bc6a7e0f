/*
 * Each entry of a case table adjusts a parameter snapshot, and a fresh engine plays the same chord
 * with it, so no state passes from one case to the next. The rendered passage is thinned to a list
 * of interleaved left and right values, which the test holds against the recording at the same
 * index in filterGuardRecordings. Some cases also change the snapshot in the middle of the held
 * chord. Table order, passage length and stride therefore all belong to the recordings, and
 * altering one calls for fresh ones.
 */
#include "engine/EngineEvent.h"
#include "engine/SynthEngine.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

// Regression guard of the voice filter path: fixed passages rendered through
// the engine are compared, every 61st sample, with recordings made from the
// reference implementation (libm tanh, every channel run every frame). Any
// rewrite of the filter path must stay within 1e-6 of full scale. The one
// intended difference: a filter that nobody hears is skipped and starts fresh
// when it is heard again, so for a short window after such a return (while
// the mix or balance ramp fades it in) the bound is that of a -60 dB transient.
// Set VELMORA_PRINT_FILTER_GUARD=1 to print fresh recordings.

namespace
{

using velmor::EngineEvent;
using velmor::EngineEventType;
using velmor::EngineParameterSnapshot;
using velmor::SynthEngine;

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;
// The chord sounds for 24 x 256 = 6144 samples (128 ms) and is then rendered for another 2048
// after note-off. At a stride of 61 the 8192 samples give 135 stereo pairs, so a recording has 270
// values.
constexpr int heldBlocks = 24;
constexpr int releasedBlocks = 8;
constexpr int changeBlock = 12; // the variant's mid-passage change arrives before this block
// 61 shares no factor with the block size, so the recorded samples fall at shifting places within
// the blocks: 244 in the first block, then 49 in the second.
constexpr int recordStride = 61;
constexpr float tolerance = 1.0e-6f;
constexpr float resumeTolerance = 1.0e-3f;
constexpr long resumeWindowSamples = 960; // 20 ms
constexpr std::array<int, 3> chordNotes{ 45, 52, 61 };

// One passage: setUp runs before the first block, change before block 12. filterResumes is set by
// hand and loosens the bound, so it belongs only on a case whose change brings a silent filter
// back.
struct GuardCase
{
    const char* label;
    std::function<void (EngineParameterSnapshot&)> setUp;
    std::function<void (EngineParameterSnapshot&)> change; ///< applied before changeBlock; may be empty
    bool filterResumes = false;                            ///< the change makes a skipped filter heard again
};

/** Whether recorded value i (left and right interleaved) lies in the window after a filter's return. */
bool inResumeWindow (const GuardCase& guardCase, size_t i)
{
    // Values 2k and 2k + 1 are the left and right of sample 61k. The window covers samples 3072 to
    // 4031, so the first pair inside is sample 3111 (i = 102 and 103) and the last is 4026 (i =
    // 132 and 133).
    const long sample = static_cast<long> (i / 2) * recordStride;
    const long start = static_cast<long> (changeBlock) * blockSize;
    return guardCase.filterResumes && sample >= start && sample < start + resumeWindowSamples;
}

EngineEvent noteEvent (EngineEventType type, int note)
{
    EngineEvent event;
    event.type = static_cast<int32_t> (type);
    event.note = note;
    event.channel = 1;
    event.velocity = 0.8f;
    event.sampleOffset = 0;
    return event;
}

/** Renders the chord held, then released, and keeps every recordStride-th
    sample of left and right interleaved. */
std::vector<float> renderPassage (const GuardCase& guardCase)
{
    auto snapshot = std::make_unique<EngineParameterSnapshot>();
    // Enabled ahead of setUp, so every case starts with a sounding source and may still override
    // it.
    snapshot->synth.sourceSwitches.sourceEnabled[0] = true;
    guardCase.setUp (*snapshot);

    auto engine = std::make_unique<SynthEngine>();
    engine->prepare (sampleRate, blockSize);
    engine->applyParameterSnapshot (*snapshot);
    engine->setOutputGain (1.0f);

    std::vector<EngineEvent> on, off;
    for (const int note : chordNotes)
    {
        on.push_back (noteEvent (EngineEventType::noteOn, note));
        off.push_back (noteEvent (EngineEventType::noteOff, note));
    }

    std::vector<float> left (blockSize), right (blockSize), recording;
    long sampleIndex = 0;
    for (int block = 0; block < heldBlocks + releasedBlocks; ++block)
    {
        // An empty std::function tests false, and calling one would throw. The change edits the
        // snapshot that setUp filled, so all other settings carry over.
        if (block == changeBlock && guardCase.change)
        {
            guardCase.change (*snapshot);
            engine->applyParameterSnapshot (*snapshot);
        }
        // The conditional yields a temporary vector, a copy of on or off or an empty one; binding
        // it to a const reference keeps it alive until the end of this iteration, past the
        // renderBlock call.
        const auto& events = block == 0 ? on : block == heldBlocks ? off : std::vector<EngineEvent>{};
        engine->renderBlock (left.data(), right.data(), blockSize, events.data(), static_cast<int> (events.size()));
        // sampleIndex runs on across blocks, so the stride isn't restarted at a block boundary.
        for (int i = 0; i < blockSize; ++i, ++sampleIndex)
            if (sampleIndex % recordStride == 0)
            {
                recording.push_back (left[static_cast<size_t> (i)]);
                recording.push_back (right[static_cast<size_t> (i)]);
            }
    }
    return recording;
}

// Built once, on the first call. Recordings are matched by position, not by label, so a case
// inserted or moved here needs its recording at the same place.
const std::vector<GuardCase>& guardCases()
{
    static const std::vector<GuardCase> cases{
        { "default", [] (EngineParameterSnapshot&) {}, {} },
        { "hot drive and resonant ladder",
          [] (EngineParameterSnapshot& s)
          {
              s.synth.filterPair.filter1.drive = 12.0f;
              s.synth.filterPair.filter1.resonance = 0.7f;
              s.synth.filterPair.filter1.cutoffHz = 1500.0f;
          },
          {} },
        { "asymmetric drive into the OTA model",
          [] (EngineParameterSnapshot& s)
          {
              s.synth.filterPair.filter1.model = 2;
              s.synth.filterPair.filter1.driveStyle = 3;
              s.synth.filterPair.filter1.drive = 4.0f;
              s.synth.filterPair.filter1.resonance = 0.5f;
              s.synth.filterPair.filter1.cutoffHz = 2500.0f;
          },
          {} },
        { "both filters fed, serial into a clean low-pass",
          [] (EngineParameterSnapshot& s)
          {
              s.synth.filterRouting.sourceFilterRoute[0] = 2;
              s.synth.filterPair.routing = 1;
              s.synth.filterPair.filter2.model = 0;
              s.synth.filterPair.filter2.cutoffHz = 2000.0f;
              s.synth.filterPair.filter2.resonance = 0.3f;
          },
          {} },
        { "filter 1 mix falls to zero and comes back",
          [] (EngineParameterSnapshot& s)
          {
              // The passage starts with the mix at zero and raises it to 1 at sample 3072, while
              // the chord is still held.
              s.synth.filterPair.filter1.mix = 0.0f;
              s.synth.filterPair.filter1.cutoffHz = 900.0f;
              s.synth.filterPair.filter1.resonance = 0.6f;
          },
          [] (EngineParameterSnapshot& s) { s.synth.filterPair.filter1.mix = 1.0f; },
          true },
        { "balance fully on filter 2, then back to the middle",
          [] (EngineParameterSnapshot& s)
          {
              s.synth.filterRouting.sourceFilterRoute[0] = 2;
              s.synth.filterPair.balance = 1.0f;
              s.synth.filterPair.filter1.cutoffHz = 700.0f;
              s.synth.filterPair.filter2.cutoffHz = 3000.0f;
          },
          [] (EngineParameterSnapshot& s) { s.synth.filterPair.balance = 0.5f; },
          true },
        { "balance fully on filter 1 with both fed",
          [] (EngineParameterSnapshot& s)
          {
              // Without a change nothing resumes, so the strict tolerance applies to the whole
              // passage.
              s.synth.filterRouting.sourceFilterRoute[0] = 2;
              s.synth.filterPair.balance = 0.0f;
              s.synth.filterPair.filter2.drive = 8.0f;
          },
          {} },
        { "filter 2 fed alone through the soft clip",
          [] (EngineParameterSnapshot& s)
          {
              s.synth.filterRouting.sourceFilterRoute[0] = 1;
              s.synth.filterPair.filter2.driveStyle = 1;
              s.synth.filterPair.filter2.drive = 6.0f;
              s.synth.filterPair.filter2.cutoffHz = 1200.0f;
          },
          {} },
    };
    return cases;
}

#include "FilterRenderGuardRecordings.inc"

TEST (FilterRenderGuard, PassagesMatchTheirRecordings)
{
    const bool print = std::getenv ("VELMORA_PRINT_FILTER_GUARD") != nullptr;
    const auto& cases = guardCases();
    // This also runs before printing, so the two tables must have equal length even when fresh
    // recordings are wanted.
    ASSERT_EQ (cases.size(), filterGuardRecordings.size());

    for (size_t c = 0; c < cases.size(); ++c)
    {
        SCOPED_TRACE (cases[c].label);
        const auto rendered = renderPassage (cases[c]);
        if (print)
        {
            std::printf ("    { // %s\n", cases[c].label);
            // Six values make a row, three stereo pairs. Nine significant digits are enough for a
            // float to read back exactly.
            for (size_t i = 0; i < rendered.size(); ++i)
                std::printf ("%s%.9g,%s",
                             i % 6 == 0 ? "      " : " ",
                             static_cast<double> (rendered[i]),
                             i % 6 == 5 ? "\n" : "");
            std::printf ("\n    },\n");
            // Printing replaces the comparison, so a run with the variable set checks no values.
            continue;
        }

        const auto& recorded = filterGuardRecordings[c];
        ASSERT_EQ (rendered.size(), recorded.size());
        float peak = 0.0f;
        float worst = 0.0f;
        size_t worstIndex = 0;
        for (size_t i = 0; i < rendered.size(); ++i)
        {
            // Checked first because a NaN difference compares false with worst and would go
            // unnoticed below.
            ASSERT_TRUE (std::isfinite (rendered[i])) << "sample " << i;
            // Taken from the recording, and ahead of the window's continue, so it covers the whole
            // passage.
            peak = std::max (peak, std::abs (recorded[i]));
            const float difference = std::abs (rendered[i] - recorded[i]);
            if (inResumeWindow (cases[c], i))
            {
                // Inside the window each excess is reported on its own and stays out of worst;
                // outside it, one report names the largest difference.
                EXPECT_LE (difference, resumeTolerance) << "at recorded sample " << i << ", after the filter returned";
                continue;
            }
            if (difference > worst)
            {
                worst = difference;
                worstIndex = i;
            }
        }
        // Two silent passages would agree perfectly, so a match counts only if the recording has
        // signal.
        EXPECT_GT (peak, 1.0e-3f) << "the recording should not be silent";
        EXPECT_LE (worst, tolerance) << "at recorded sample " << worstIndex;
    }
}

} // namespace
