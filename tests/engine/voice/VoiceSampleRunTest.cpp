/*
 * Checks that rendering a voice in runs of many samples gives the same output, bit for bit, as
 * rendering it one sample at a time. Each case pairs a starting edit of the parameters with a
 * timed list of steps, and renderTwins feeds both to two voices that differ only in how they are
 * rendered. expectLockstep then compares left, right and every send, and also requires that the
 * voice was audible. Steps are taken only between runs and must be sorted by sample, since
 * renderTwins walks the list once from front to back. Two further tests cover a voice that falls
 * idle inside a run and a run of length zero.
 */
#include "engine/EngineParameterSnapshot.h"
#include "engine/voice/Voice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace
{

using velmor::EngineParameterSnapshot;
using velmor::Voice;

constexpr double hostRate = 48000.0;
// About 146 ms at the host rate. It has to stay well above 5900, the sample of the last note in
// notePassage, so that this note is rendered too.
constexpr int passageSamples = 7000;
// All four entries are null, so every voice here is prepared without a wavetable bank.
const std::array<const velmor::WavetableBank*, 4> nullBanks{};

/** The run lengths a passage cycles through, cut short at its next step. */
constexpr std::array<int, 10> runLengths{ 1, 7, 33, 129, 256, 3, 255, 64, 511, 65 };

using Sends = std::array<float, Voice::sendCount>;
using SnapshotEdit = std::function<void (EngineParameterSnapshot&)>;

/** One step of a passage, taken between runs at `sample`: an edit of the
    parameters, a note start (gliding from glideFrom when it is not
    negative) or a release. */
struct PassageStep
{
    int sample;
    SnapshotEdit edit;
    // A negative value means that the step starts no note. The edit, the note and the release are
    // tested independently, in that order, so one step may combine them.
    int note = -1;
    double glideFrom = -1.0;
    bool release = false;
};

// One passage to compare. The steps must be in ascending order of sample, and start may be empty,
// which leaves the snapshot as renderTwins sets it up.
struct RunCase
{
    const char* label;
    int qualityMode;
    SnapshotEdit start;
    std::vector<PassageStep> steps;
};

/** What the other voices of a block left in the buffers: the voice adds to it. */
float earlierVoices (int sample)
{
    // Runs from -0.008 to about 0.008 and repeats every 17 samples, so it has no common period
    // with the usual run lengths.
    return 0.001f * static_cast<float> (sample % 17) - 0.008f;
}

struct Render
{
    std::vector<float> left = std::vector<float> (passageSamples);
    std::vector<float> right = std::vector<float> (passageSamples);
    std::vector<Sends> sends = std::vector<Sends> (passageSamples);

    // The buffers start out filled, so a run that stored its output instead of adding it would
    // differ from its twin. The right channel is the negated left one and the sends are shifted by
    // three samples, which makes mixed-up buffers show: at sample 0 they hold -0.008, 0.008 and
    // -0.005.
    Render()
    {
        for (int n = 0; n < passageSamples; ++n)
        {
            left[static_cast<size_t> (n)] = earlierVoices (n);
            right[static_cast<size_t> (n)] = -earlierVoices (n);
            sends[static_cast<size_t> (n)].fill (earlierVoices (n + 3));
        }
    }
};

/** Plays the passage on two voices: one renders runs through renderSampleRun
    as the engine's whole-block path does, the other one output sample at a
    time through renderSample with the horizon left at 1. Returns both. */
std::array<Render, 2> renderTwins (const RunCase& c)
{
    auto snapshot = std::make_unique<EngineParameterSnapshot>();
    // Source 0 is enabled before the case's own edit runs, so a case can still override it.
    snapshot->synth.sourceSwitches.sourceEnabled[0] = true;
    snapshot->synth.filterRouting.qualityMode = c.qualityMode;
    if (c.start)
        c.start (*snapshot);

    std::array<std::unique_ptr<Voice>, 2> voices{ std::make_unique<Voice>(), std::make_unique<Voice>() };
    for (auto& voice : voices)
    {
        // Written straight into the voice because prepare runs before the first applyParameters,
        // and should already find the quality mode of the case.
        voice->params.synth.filterRouting.qualityMode = c.qualityMode;
        voice->prepare (hostRate, nullBanks);
        voice->applyParameters (*snapshot);
    }

    std::array<Render, 2> out;
    size_t nextStep = 0;
    size_t nextLength = 0;
    uint64_t stamp = 1;
    for (int n = 0; n < passageSamples;)
    {
        // Takes every step that is due. The runs are cut at the next step, so a sorted step is
        // taken exactly at its sample and both voices see it at the same point.
        while (nextStep < c.steps.size() && c.steps[nextStep].sample <= n)
        {
            const auto& step = c.steps[nextStep++];
            if (step.edit)
            {
                // Edits accumulate in the one snapshot. A filter mix set to 0 at sample 700 is
                // therefore still 0 when the level change at 1500 applies the snapshot again.
                step.edit (*snapshot);
                for (auto& voice : voices)
                    voice->applyParameters (*snapshot);
            }
            if (step.note >= 0)
            {
                for (auto& voice : voices)
                    voice->startNote (step.note, 0.8f, 1, stamp, step.glideFrom, 0.05f);
                // Raised once per step, after both voices have started, so the twins share a stamp
                // and later notes get a higher one.
                ++stamp;
            }
            if (step.release)
                for (auto& voice : voices)
                    voice->release();
        }

        const int stepAt = nextStep < c.steps.size() ? c.steps[nextStep].sample : passageSamples;
        // Never below 1, because all steps up to n have been taken. In the plain note passage the
        // first ten runs end at 1324 and the next four at 1494; the entry 256 is then cut to 6 to
        // stop at the step at 1500. A cut entry is used up, so the following run asks for 3.
        const int length = std::min ({ runLengths[nextLength++ % runLengths.size()], stepAt - n, passageSamples - n });
        // True for every third run. As 3 and 10 share no factor, the flag meets each entry of the
        // length table once in thirty runs.
        const bool publishing = nextLength % 3 == 0;
        const auto first = static_cast<size_t> (n);

        if (voices[0]->isActive())
            voices[0]->renderSampleRun (out[0].left.data() + first,
                                        out[0].right.data() + first,
                                        length,
                                        publishing,
                                        out[0].sends.data() + first);
        // A run must leave the horizon at 1 again, whatever it used inside. EXPECT is needed here
        // since the ASSERT macros only compile in functions that return void.
        EXPECT_EQ (voices[0]->renderHorizonSamples, 1) << c.label;

        for (int j = 0; j < length; ++j)
        {
            const auto k = first + static_cast<size_t> (j);
            // Tested before each sample, so the sample in which the voice falls idle is still
            // added, with its sends, and the ones after it are not.
            if (!voices[1]->isActive())
                continue;
            // Only the last sample of a publishing run passes the flag, to match the single flag
            // given to the whole run.
            voices[1]->renderSample (out[1].left[k], out[1].right[k], publishing && j == length - 1, false, 0);
            // renderSample takes no send buffer, so the values it leaves in audioGraphState are
            // added by hand, as the run does through its last argument.
            for (size_t s = 0; s < out[1].sends[k].size(); ++s)
                out[1].sends[k][s] += voices[1]->audioGraphState[s];
        }
        n += length;
    }
    return out;
}

// Comparing bit patterns is stricter than comparing floats: 0.0f and -0.0f count as different,
// while two identical NaNs count as equal.
uint32_t bits (float x)
{
    return std::bit_cast<uint32_t> (x);
}

// The ASSERT macros return at the first differing sample, so a broken case reports once and the
// caller goes on to the next case.
void expectLockstep (const RunCase& c)
{
    const auto out = renderTwins (c);
    float peak = 0.0f;
    for (size_t n = 0; n < static_cast<size_t> (passageSamples); ++n)
    {
        // The earlier voices are subtracted because their 0.008 alone would pass the limit of
        // 1.0e-4. A NaN cannot raise the peak either, as std::max keeps its first argument when
        // the comparison is false.
        peak = std::max (peak, std::abs (out[0].left[n] - earlierVoices (static_cast<int> (n))));
        ASSERT_EQ (bits (out[0].left[n]), bits (out[1].left[n])) << c.label << ", left, sample " << n;
        ASSERT_EQ (bits (out[0].right[n]), bits (out[1].right[n])) << c.label << ", right, sample " << n;
        for (size_t s = 0; s < out[0].sends[n].size(); ++s)
            ASSERT_EQ (bits (out[0].sends[n][s]), bits (out[1].sends[n][s]))
                << c.label << ", send " << s << ", sample " << n;
    }
    EXPECT_GT (peak, 1.0e-4f) << c.label << ": the passage should not be silent";
}

void subOn (EngineParameterSnapshot& s)
{
    s.synth.sourceSwitches.subEnabled = true;
    s.synth.subNoise.subGain = 0.6f;
    s.synth.sourceCore.gain[0] = 0.4f;
}

void drivenFilter (EngineParameterSnapshot& s)
{
    s.synth.filterPair.filter1.model = 4;
    s.synth.filterPair.filter1.mix = 0.7f;
}

// 0.01 s is 480 samples. After the release at 4700 of the note passage the voice should be idle
// from about 5180, so the note at 5900 starts on an idle voice.
void shortRelease (EngineParameterSnapshot& s)
{
    s.synth.noteHandling.ampEnvelope.releaseSeconds = 0.01f;
}

/** A note, a level change, a pan change, a retrigger that glides, a
    release that ends inside a run and a new note after it. */
std::vector<PassageStep> notePassage()
{
    return {
        { 0, {}, 48 },
        { 1500, [] (EngineParameterSnapshot& s) { s.synth.filterPair.ampOutputDb = 7.0f; } },
        { 2600, [] (EngineParameterSnapshot& s) { s.synth.sourceCore.pan[0] = -0.7f; } },
        { 3100, {}, 55, 48.0 },
        { 4700, {}, -1, -1.0, true },
        { 5900, {}, 60 },
    };
}

/** The note passage with more steps, in the order of their samples. */
std::vector<PassageStep> withSteps (std::vector<PassageStep> more)
{
    auto passage = notePassage();
    passage.insert (passage.end(), more.begin(), more.end());
    // Restores the order that renderTwins depends on. Being stable, the sort keeps a step of the
    // note passage ahead of an added one at the same sample.
    std::stable_sort (passage.begin(),
                      passage.end(),
                      [] (const PassageStep& a, const PassageStep& b) { return a.sample < b.sample; });
    return passage;
}

std::vector<RunCase> runCases()
{
    // These helpers capture their argument by value, because the returned edit is called long
    // after the helper has returned.
    const auto mix = [] (float value)
    { return [value] (EngineParameterSnapshot& s) { s.synth.filterPair.filter1.mix = value; }; };
    const auto extraMix = [] (float value)
    { return [value] (EngineParameterSnapshot& s) { s.synth.filterRouting.filter34Setups[0].mix = value; }; };
    const auto extraCutoffs = [] (float hz)
    {
        return [hz] (EngineParameterSnapshot& s)
        {
            for (auto& setup : s.synth.filterRouting.filter34Setups)
                setup.cutoffHz = hz;
        };
    };
    const auto graph = [] (bool on)
    { return [on] (EngineParameterSnapshot& s) { s.synth.audioGraph.audioGraphEnabled = on; }; };
    // Labels appear in the failure messages. The added steps fall between those of the note
    // passage, so in the driven filter case the mix goes 0.7, 0 at 700, 0.5 at 2300 and 0 at 2900,
    // with the level and pan changes in between.
    return {
        { "quality 0", 0, subOn, notePassage() },
        { "quality 1", 1, subOn, notePassage() },
        { "quality 2", 2, subOn, notePassage() },
        { "quality 1 ending inside a run", 1, shortRelease, notePassage() },
        { "driven filter whose hold runs out and re-arms inside runs",
          1,
          drivenFilter,
          withSteps ({ { 700, mix (0.0f) }, { 2300, mix (0.5f) }, { 2900, mix (0.0f) } }) },
        { "driven filter at quality 2 with a linear filter 2",
          2,
          [] (EngineParameterSnapshot& s)
          {
              drivenFilter (s);
              s.synth.filterPair.filter2.model = 1;
              s.synth.filterPair.filter2.mix = 0.5f;
          },
          withSteps ({ { 900, [] (EngineParameterSnapshot& s) { s.synth.filterPair.filter1.mode = 3; } },
                       { 3500, [] (EngineParameterSnapshot& s) { s.synth.filterPair.filter1.mode = 0; } } }) },
        { "model engine on source B switched off",
          1,
          [] (EngineParameterSnapshot& s)
          {
              s.synth.sourceSwitches.sourceEnabled[1] = true;
              s.synth.sourceCore.gain[1] = 0.3f;
              s.synth.sources[1].model = 7;
          },
          withSteps ({ { 1200, [] (EngineParameterSnapshot& s) { s.synth.sources[1].model = 0; } } }) },
        { "filters 3 and 4 fed by the sources",
          2,
          [] (EngineParameterSnapshot& s)
          {
              subOn (s);
              s.synth.voiceExtras.filters34InUse = true;
              s.synth.filterRouting.sourceFilter34Routes = { 1, 2, 0, 0, 3, 0 };
          },
          notePassage() },
        { "filters 3 and 4 fed by the sources at quality 0, their cutoffs moved",
          0,
          [] (EngineParameterSnapshot& s)
          {
              s.synth.sourceSwitches.sourceEnabled[1] = true;
              s.synth.sourceCore.gain[1] = 0.5f;
              s.synth.voiceExtras.filters34InUse = true;
              s.synth.filterRouting.sourceFilter34Routes = { 1, 2, 0, 0, 0, 0 };
          },
          withSteps ({ { 1000, extraCutoffs (700.0f) }, { 3600, extraCutoffs (3000.0f) } }) },
        { "filters 3 and 4 fed by the sources, filter 3 nonlinear, its mix faded out and in",
          1,
          [] (EngineParameterSnapshot& s)
          {
              s.synth.voiceExtras.filters34InUse = true;
              s.synth.filterRouting.sourceFilter34Routes = { 1, 0, 0, 0, 0, 0 };
              s.synth.filterRouting.filter34Setups[0].modelCode = 4;
          },
          withSteps ({ { 800, extraMix (0.0f) }, { 2400, extraMix (0.6f) }, { 3400, extraMix (0.0f) } }) },
        { "source graph sends switched off and on over a driven filter",
          2,
          [] (EngineParameterSnapshot& s)
          {
              subOn (s);
              drivenFilter (s);
              s.synth.audioGraph.audioGraphEnabled = true;
              s.synth.audioGraph.voiceSend = 0.5f;
          },
          withSteps ({ { 2000, graph (false) }, { 3300, graph (true) } }) },
        { "hold counting down under the source graph, then the graph off",
          1,
          [] (EngineParameterSnapshot& s)
          {
              drivenFilter (s);
              s.synth.audioGraph.audioGraphEnabled = true;
              s.synth.audioGraph.voiceSend = 0.5f;
          },
          withSteps ({ { 1000, [] (EngineParameterSnapshot& s) { s.synth.filterPair.filter1.model = 0; } },
                       { 1600, graph (false) } }) },
        { "source graph at quality 0",
          0,
          [] (EngineParameterSnapshot& s)
          {
              s.synth.audioGraph.audioGraphEnabled = true;
              s.synth.audioGraph.voiceSend = 0.8f;
          },
          withSteps ({ { 2500, graph (false) } }) },
        { "motion drift",
          1,
          [] (EngineParameterSnapshot& s) { s.synth.scene.soundDnaMotion = 0.8f; },
          withSteps ({ { 1800, [] (EngineParameterSnapshot& s) { s.synth.scene.soundDnaMotion = 0.2f; } } }) },
        { "long glide over many runs at quality 2", 2, {}, withSteps ({ { 400, {}, 72, 36.0 } }) },
    };
}

TEST (VoiceSampleRun, RendersAsOneSampleAtATimeInEveryCase)
{
    for (const auto& c : runCases())
        expectLockstep (c);
}

TEST (VoiceSampleRun, AddsNothingPastTheSampleInWhichTheVoiceFellIdle)
{
    // The release at 300 lasts 480 samples, which puts its end near 780, thousands of samples
    // before the stretch checked below.
    RunCase c{ "idle inside a run", 1, shortRelease, { { 0, {}, 50 }, { 300, {}, -1, -1.0, true } } };
    const auto out = renderTwins (c);
    // The release of 10 ms ends well before the passage does: the last
    // samples hold only what the earlier voices left.
    for (int n = passageSamples - 100; n < passageSamples; ++n)
    {
        EXPECT_EQ (bits (out[0].left[static_cast<size_t> (n)]), bits (earlierVoices (n))) << n;
        EXPECT_EQ (bits (out[0].right[static_cast<size_t> (n)]), bits (-earlierVoices (n))) << n;
    }
}

// A length of zero must leave the buffers, the horizon and the active note as they were, even with
// publishing requested and a null send pointer.
TEST (VoiceSampleRun, AnEmptyRunRendersNothing)
{
    auto voice = std::make_unique<Voice>();
    voice->prepare (hostRate, nullBanks);
    EngineParameterSnapshot snapshot;
    snapshot.synth.sourceSwitches.sourceEnabled[0] = true;
    voice->applyParameters (snapshot);
    voice->startNote (60, 0.8f, 1, 1);

    float left = 0.25f;
    float right = -0.25f;
    voice->renderSampleRun (&left, &right, 0, true, nullptr);
    EXPECT_EQ (left, 0.25f);
    EXPECT_EQ (right, -0.25f);
    EXPECT_EQ (voice->renderHorizonSamples, 1);
    EXPECT_TRUE (voice->isActive());
}

} // namespace
