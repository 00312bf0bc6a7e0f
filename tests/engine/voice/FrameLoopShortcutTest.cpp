/*
 * Renders one passage on two voices in lockstep, the second pushed onto the full paths before
 * every sample, and compares outputs and sends bit for bit. A passage is a list of steps that edit
 * one snapshot shared by both voices, so edits add up and both voices get the same input. Two
 * further tests stand apart from the passages: one checks the paired anti-alias call against
 * single process() calls, the other plants a change-over offset in one of two like voices and
 * predicts the difference.
 */
#include "engine/EngineParameterSnapshot.h"
#include "engine/sources/FloatFlush.h"
#include "engine/voice/Voice.h"
#include "engine/voice/VoiceRecords.h"
#include "engine/voice/VoiceSampleRenderSteps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <vector>

namespace
{

using velmor::EngineParameterSnapshot;
using velmor::Voice;

constexpr double hostRate = 48000.0;
const std::array<const velmor::WavetableBank*, 4> nullBanks{};

// Compares by representation, because == on floats would accept 0.0f against -0.0f and would
// reject two identical NaNs.
uint32_t bits (float x)
{
    return std::bit_cast<uint32_t> (x);
}

/** Leaves the voice's sound exactly as it is but takes every frame through
    the full paths the frame loop skips while their work would change
    nothing: the counted ramps are stepped, each arrived sub and noise route
    ramp takes one step of size 0 onto its own value, and the send de-click
    runs with nothing to add. */
void forceFullPaths (Voice& voice)
{
    // A countdown of 0 is raised to 1, while a larger one still running is kept, so a ramp under
    // way is not cut short.
    voice.ramps.countdown = std::max (voice.ramps.countdown, 1);
    // Only ramps at rest are rewritten. Setting the target of a moving ramp to its current value
    // would stop it where it stands and change the sound.
    for (auto& ramp : voice.routeRamps)
        if (!ramp.isSmoothing())
        {
            // With the target on the current value and a step of 0, adding the step and landing on
            // the target give the same number.
            ramp.target = ramp.current;
            ramp.step = 0.0f;
            ramp.stepsLeft = 1;
        }
    // A de-click already running holds values that still have to reach the sends, so only an
    // inactive one is zeroed and switched on.
    if (!voice.audioGraphDeclick.active)
    {
        voice.audioGraphDeclick.values.fill (0.0f);
        voice.audioGraphDeclick.active = true;
    }
}

using SnapshotEdit = std::function<void (EngineParameterSnapshot&)>;

/** One step of a passage: at `sample`, an edit of the parameters, a note
    start (with a glide from glideFrom when it is not negative) or a release. */
struct PassageStep
{
    // Counted from the start of the passage. Steps must be listed in rising order, since
    // expectLockstep() walks them with one cursor and a step whose sample has passed would block
    // all that follow it.
    int sample;
    SnapshotEdit edit;
    // Negative means that the step starts no note; 0 is a valid note. Within a step the edit comes
    // first, then the note, then the release.
    int note = -1;
    double glideFrom = -1.0;
    bool release = false;
};

struct ShortcutCase
{
    const char* label;
    int qualityMode;
    SnapshotEdit start;
    std::vector<PassageStep> steps;
};

// At 48 kHz this is 187.5 ms. The release at sample 7000 leaves 2000 samples of tail to compare.
constexpr int passageSamples = 9000;

/** Renders the passage on two voices, one through the frame loop as it
    stands and one forced through the full paths before every output
    sample, and expects the same bits in every sample and send. */
void expectLockstep (const ShortcutCase& c)
{
    auto snapshot = std::make_unique<EngineParameterSnapshot>();
    snapshot->synth.sourceSwitches.sourceEnabled[0] = true;
    snapshot->synth.filterRouting.qualityMode = c.qualityMode;
    if (c.start)
        c.start (*snapshot);

    std::array<std::unique_ptr<Voice>, 2> voices{ std::make_unique<Voice>(), std::make_unique<Voice>() };
    for (auto& voice : voices)
    {
        // The mode is put into the voice's own parameters as well, so prepare() already sees the
        // quality that applyParameters() brings afterwards.
        voice->params.synth.filterRouting.qualityMode = c.qualityMode;
        voice->prepare (hostRate, nullBanks);
        voice->applyParameters (*snapshot);
    }

    size_t nextStep = 0;
    uint64_t stamp = 1;
    float peak = 0.0f;
    for (int n = 0; n < passageSamples; ++n)
    {
        // A loop and not a single test, so that several steps may share a sample; they are taken
        // in list order.
        while (nextStep < c.steps.size() && c.steps[nextStep].sample == n)
        {
            const auto& step = c.steps[nextStep++];
            if (step.edit)
            {
                step.edit (*snapshot);
                for (auto& voice : voices)
                    voice->applyParameters (*snapshot);
            }
            if (step.note >= 0)
            {
                for (auto& voice : voices)
                    voice->startNote (step.note, 0.8f, 1, stamp, step.glideFrom, 0.05f);
                // Raised only after both voices have started, so the two get the same stamp for
                // the same note.
                ++stamp;
            }
            if (step.release)
                for (auto& voice : voices)
                    voice->release();
        }

        // Repeated before each sample and after the steps, because a ramp may come to rest in any
        // sample and would then be skipped again.
        forceFullPaths (*voices[1]);
        std::array<std::array<float, 2>, 2> out{};
        // The third argument is true once in 256 samples, first at 255 and last at 8959, and at
        // the same samples for both voices.
        for (size_t v = 0; v < 2; ++v)
            voices[v]->renderSample (out[v][0], out[v][1], n % 256 == 255, false, 0);

        peak = std::max (peak, std::abs (out[0][0]));
        // ASSERT leaves this function at the first mismatch, so the message names the sample where
        // the voices part; the remaining cases still run.
        ASSERT_EQ (bits (out[0][0]), bits (out[1][0])) << c.label << ", left, sample " << n;
        ASSERT_EQ (bits (out[0][1]), bits (out[1][1])) << c.label << ", right, sample " << n;
        for (size_t k = 0; k < voices[0]->audioGraphState.size(); ++k)
            ASSERT_EQ (bits (voices[0]->audioGraphState[k]), bits (voices[1]->audioGraphState[k]))
                << c.label << ", send " << k << ", sample " << n;
    }
    // Two silent voices would agree on every sample and prove nothing, so the passage has to have
    // sounded.
    EXPECT_GT (peak, 0.0f) << c.label;
}

void subOn (EngineParameterSnapshot& s)
{
    s.synth.sourceSwitches.subEnabled = true;
    s.synth.subNoise.subGain = 0.6f;
    s.synth.sourceCore.gain[0] = 0.4f;
}

std::vector<PassageStep> changingPassage()
{
    return {
        { 0, {}, 48 },
        { 1500,
          [] (EngineParameterSnapshot& s)
          {
              s.synth.filterPair.ampOutputDb = 7.0f; // the output gain ramps alone
          } },
        { 2600,
          [] (EngineParameterSnapshot& s)
          {
              // The two routes change in one edit but to different values; the step at 5200 then
              // brings both to 2.
              s.synth.filterRouting.subFilterRoute = 1;
              s.synth.filterRouting.noiseFilterRoute = 0;
          } },
        { 3900, [] (EngineParameterSnapshot& s) { s.synth.sourceCore.pan[0] = -0.7f; } },
        { 4300, {}, 55, 48.0 }, // a restart while sounding de-clicks and glides
        { 5200,
          [] (EngineParameterSnapshot& s)
          {
              s.synth.filterRouting.subFilterRoute = 2;
              s.synth.filterRouting.noiseFilterRoute = 2;
              s.synth.filterPair.ampOutputDb = -4.0f;
          } },
        { 7000, {}, -1, -1.0, true },
    };
}

/** The passage with more steps, in the order of their samples. */
std::vector<PassageStep> withSteps (std::vector<PassageStep> passage, const std::vector<PassageStep>& more)
{
    passage.insert (passage.end(), more.begin(), more.end());
    // Restores the order the cursor in expectLockstep() needs: a step at 2000 lands between those
    // at 1500 and 2600. Being stable, the sort keeps the passage's own step ahead of an added one
    // at the same sample.
    std::stable_sort (passage.begin(),
                      passage.end(),
                      [] (const PassageStep& a, const PassageStep& b) { return a.sample < b.sample; });
    return passage;
}

TEST (FrameLoopShortcuts, SkippedStepsRenderAsTheFullPathAtEveryQuality)
{
    const ShortcutCase cases[]{
        { "quality 0", 0, subOn, changingPassage() },
        { "quality 1", 1, subOn, changingPassage() },
        { "quality 2", 2, subOn, changingPassage() },
        { "quality 1 with the source graph on for a while", 1, subOn,
          withSteps (changingPassage(),
                     { { 2000, [] (EngineParameterSnapshot& s) { s.synth.audioGraph.audioGraphEnabled = true; } },
                       { 4800, [] (EngineParameterSnapshot& s) { s.synth.audioGraph.audioGraphEnabled = false; } } }) },
        { "quality 2 with a driven filter", 2,
          [] (EngineParameterSnapshot& s)
          {
              subOn (s);
              s.synth.filterPair.filter1.model = 4;
              s.synth.filterPair.filter1.mix = 0.5f;
          },
          changingPassage() },
    };

    for (const auto& c : cases)
        expectLockstep (c);
}

//==============================================================================
/** The frame pair path against process() for every frame count, not only the factor's own. */
TEST (FrameLoopShortcuts, AntiAliasPairMatchesProcessForEveryFrameCount)
{
    // The fixed seed repeats the same inputs on each run. The generator is not reseeded per count,
    // so each count gets other values.
    std::mt19937 random (11);
    std::uniform_real_distribution<float> signal (-2.0f, 2.0f);

    for (int count = 1; count <= 4; ++count)
    {
        std::array<velmor::AntiAliasFilter, 2> reference{};
        // The two sides get different rates and factors, so a pair path that mixed up their
        // coefficients would not match.
        reference[0].prepare (48000.0, 4);
        reference[1].prepare (44100.0, 2);
        // Copied after prepare(), so both sets start from the same coefficients and state.
        auto framed = reference;

        for (int block = 0; block < 500; ++block)
        {
            // Entries from count upwards stay 0, so with count 2 the last two of each array are
            // not part of the reference.
            std::array<float, 4> left{};
            std::array<float, 4> right{};
            std::array<float, 2> expected{};
            for (size_t i = 0; i < static_cast<size_t> (count); ++i)
            {
                // Every seventh block rings out in silence, through the subnormal range.
                left[i] = block % 7 == 0 ? 0.0f : signal (random);
                // The right side gets negative zero, which bits() tells apart from the left side's
                // positive zero. Block 0 is silent too, so freshly prepared filters meet this
                // input first.
                right[i] = block % 7 == 0 ? -0.0f : signal (random);
                // Overwritten on each pass, so only the last result is kept: with count 3, that of
                // the third sample. This is the one value per side that the pair call returns.
                expected = { reference[0].process (left[i]), reference[1].process (right[i]) };
            }

            const auto output = velmor::sampleRender::antiAliasFramePair (framed, left, right, count);
            ASSERT_EQ (bits (output[0]), bits (expected[0])) << "count " << count << ", block " << block;
            ASSERT_EQ (bits (output[1]), bits (expected[1])) << "count " << count << ", block " << block;
            for (size_t k = 0; k < 2; ++k)
                for (size_t j = 0; j < 2; ++j)
                {
                    // The states are compared as well, since an error in them might reach the
                    // output only in a later block.
                    ASSERT_EQ (bits (framed[0].sections[k].state[j]), bits (reference[0].sections[k].state[j]));
                    ASSERT_EQ (bits (framed[1].sections[k].state[j]), bits (reference[1].sections[k].state[j]));
                }
        }
    }
}

} // namespace

namespace
{

/** A prepared voice at quality 1 whose amplitude envelope sustains. */
std::unique_ptr<Voice> sustainedVoice()
{
    auto voice = std::make_unique<Voice>();
    voice->params.synth.filterRouting.qualityMode = 1;
    voice->prepare (hostRate, nullBanks);
    // The stage and level are written directly after prepare(), and no note is started, so two
    // voices made here begin alike.
    voice->envelopes[0].stage = velmor::Envelope::sustain;
    voice->envelopes[0].level = 1.0f;
    voice->note = 60;
    return voice;
}

TEST (FrameLoopShortcuts, AChangeOverOffsetOnOneSideIsAddedAndDecays)
{
    struct Case
    {
        const char* label;
        std::array<float, 2> offset;
    };
    const Case cases[]{ { "left only", { 0.25f, 0.0f } }, { "right only", { 0.0f, -0.5f } }, { "both", { 0.125f, 0.5f } } };

    for (const auto& c : cases)
    {
        auto plain = sustainedVoice();
        auto offset = sustainedVoice();
        // The only difference between the two voices, so any difference in their output comes from
        // it.
        offset->frameState.decimation.changeOverOffset = c.offset;

        std::array<float, 2> a{};
        std::array<float, 2> b{};
        plain->renderSample (a[0], a[1], false, false, 0);
        offset->renderSample (b[0], b[1], false, false, 0);

        // Read from the voice and not repeated as a number, so the check holds for whatever decay
        // the voice uses.
        const float decay = offset->frameState.decimation.changeOverDecay;
        for (size_t side = 0; side < 2; ++side)
        {
            // The first frame carries the whole offset, not yet decayed, and the sum is flushed:
            // for "left only" the left side is a[0] + 0.25 and the right side a[1] + 0.
            EXPECT_EQ (bits (b[side]), bits (velmor::flushFloat (a[side] + c.offset[side]))) << c.label << " " << side;
            // One frame multiplies the offset by the decay once, so -0.5 becomes -0.5 * decay. A
            // side that starts at 0 must stay positive zero.
            EXPECT_EQ (bits (offset->frameState.decimation.changeOverOffset[side]),
                       bits (c.offset[side] == 0.0f ? 0.0f : c.offset[side] * decay))
                << c.label << " " << side;
        }
    }
}

} // namespace
