#include "engine/EngineParameterSnapshot.h"
#include "engine/voice/Voice.h"

#include "OutputHash.h"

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

using Snapshot = velmor::EngineParameterSnapshot;

/** The unheard sub advanced ahead over a run of frames against a twin voice
    that renders every sample with a horizon of one, in lockstep: every output
    sample must match, and the sub's running state at every block end. The
    events come at block ends (where the horizon promises them) and, to cut
    runs short, inside blocks. */
constexpr double engineRate = 48000.0;
constexpr int blockSamples = 96;
constexpr int passageBlocks = 120;

struct PassageEvent
{
    int sample; ///< from the start of the passage
    std::function<void (velmor::Voice&, Snapshot&)> apply;
};

struct RunCase
{
    const char* label;
    std::function<void (Snapshot&)> setup;
    std::vector<PassageEvent> events;
};

struct TwinVoice
{
    std::unique_ptr<velmor::Voice> voice = std::make_unique<velmor::Voice>();
    std::unique_ptr<Snapshot> snapshot = std::make_unique<Snapshot>();

    explicit TwinVoice (const RunCase& c)
    {
        snapshot->synth.sourceSwitches.sourceEnabled[0] = true;
        snapshot->synth.subNoise.subGain = 0.7f;
        // A short attack and decay: the held note soon sustains, where runs happen.
        snapshot->synth.noteHandling.ampEnvelope.attackSeconds = 0.002f;
        snapshot->synth.noteHandling.ampEnvelope.decaySeconds = 0.01f;
        c.setup (*snapshot);
        voice->prepare (engineRate, {});
        voice->applyParameters (*snapshot);
        voice->startNote (50, 0.8f, 1, 1);
    }
};

PassageEvent parameterChange (int sample, std::function<void (Snapshot&)> edit)
{
    return { sample,
             [edit] (velmor::Voice& voice, Snapshot& snapshot)
             {
                 edit (snapshot);
                 voice.applyParameters (snapshot);
             } };
}

PassageEvent noteStart (int sample, int note, uint64_t stamp, double glideFrom = -1.0, float glideSeconds = 0.0f)
{
    return { sample, [=] (velmor::Voice& voice, Snapshot&) {
                voice.startNote (note, 0.9f, 1, stamp, glideFrom, glideSeconds);
            } };
}

PassageEvent noteOff (int sample)
{
    return { sample, [] (velmor::Voice& voice, Snapshot&) { voice.release(); } };
}

PassageEvent qualityChange (int sample, int mode)
{
    return { sample, [mode] (velmor::Voice& voice, Snapshot&) { voice.setQualityMode (mode); } };
}

PassageEvent voiceReset (int sample)
{
    return { sample, [] (velmor::Voice& voice, Snapshot&) { voice.reset(); } };
}

void subOn (Snapshot& s)
{
    s.synth.sourceSwitches.subEnabled = true;
}

void subOff (Snapshot& s)
{
    s.synth.sourceSwitches.subEnabled = false;
}

const char* subStateDifference (const velmor::OscillatorUnit& a, const velmor::OscillatorUnit& b)
{
    if (std::bit_cast<uint64_t> (a.phase) != std::bit_cast<uint64_t> (b.phase))
        return "the sub phase";
    if (a.cycleWrapped != b.cycleWrapped)
        return "the sub cycle wrap";
    for (size_t i = 0; i < a.driftPhases.size(); ++i)
        if (std::bit_cast<uint64_t> (a.driftPhases[i]) != std::bit_cast<uint64_t> (b.driftPhases[i]))
            return "a sub drift phase";
    return nullptr;
}

/** The samples from n to the block end or to the next event, whichever comes
    first: what the engine promises the voice (an event inside a block ends the
    stretch in which nothing outside changes the voice's inputs). */
int horizonAt (const RunCase& c, int n)
{
    int horizon = blockSamples - n % blockSamples;
    for (const auto& event : c.events)
        if (event.sample > n)
            horizon = std::min (horizon, event.sample - n);
    return horizon;
}

/** Plays the case; returns the frames the tracked voice's runs took ahead in all. */
int playInLockstep (const RunCase& c)
{
    TwinVoice tracked (c);
    TwinVoice reference (c);
    reference.voice->frameOutputFullPath = true;

    int framesAhead = 0;
    for (int n = 0; n < passageBlocks * blockSamples; ++n)
    {
        for (const auto& event : c.events)
            if (event.sample == n)
            {
                event.apply (*tracked.voice, *tracked.snapshot);
                event.apply (*reference.voice, *reference.snapshot);
            }

        tracked.voice->renderHorizonSamples = horizonAt (c, n);
        std::array<float, 2> a{};
        std::array<float, 2> b{};
        tracked.voice->renderSample (a[0], a[1], false, false, 0);
        reference.voice->renderSample (b[0], b[1], false, false, 0);
        framesAhead += tracked.voice->outputState.subRun.aheadFrames;

        EXPECT_EQ (std::bit_cast<uint64_t> (a), std::bit_cast<uint64_t> (b)) << c.label << ": output at sample " << n;
        if (std::bit_cast<uint64_t> (a) != std::bit_cast<uint64_t> (b))
            return framesAhead;

        if ((n + 1) % blockSamples == 0)
        {
            const char* difference = subStateDifference (tracked.voice->subUnit, reference.voice->subUnit);
            EXPECT_EQ (difference, nullptr) << c.label << ": " << difference << " at the end of sample " << n;
            if (difference != nullptr)
                return framesAhead;
        }
    }
    return framesAhead;
}

using voicetest::addRoute;

constexpr int lfo1Source = 1;
constexpr int mseg1Source = 16;
constexpr int filter1CutoffDestination = 3;
constexpr int filter2CutoffDestination = 11;

/** MSEG 1 looping over 300 ms on filter 1's cutoff and LFO 1 on filter 2's:
    every control update runs in full and moves only the filters. */
void cutoffRoutes (Snapshot& s)
{
    s.synth.msegs[0].mode = 1;
    s.synth.msegs[0].durationSeconds = 0.3f;
    s.synth.lfoBlock.lfos[0].rateHz = 2.0f;
    addRoute (s, mseg1Source, filter1CutoffDestination, 0.5f);
    addRoute (s, lfo1Source, filter2CutoffDestination, -0.4f);
}

const std::vector<RunCase>& runCases()
{
    constexpr int b = blockSamples;
    static const std::vector<RunCase> cases{
        { "held note, the sub unheard throughout", [] (Snapshot&) {}, {} },
        { "the sub switched on and off at block ends",
          [] (Snapshot&) {},
          { parameterChange (20 * b, subOn), parameterChange (40 * b, subOff), parameterChange (70 * b, subOn) } },
        { "the sub switched on inside a block", [] (Snapshot&) {}, { parameterChange (20 * b + 37, subOn) } },
        { "retrigger and glide inside blocks",
          [] (Snapshot&) {},
          { noteStart (15 * b + 11, 57, 2), noteStart (40 * b + 50, 62, 3, 57.0, 0.05f), noteStart (80 * b, 45, 4) } },
        { "the sub octave changed inside a block, then at a block end",
          [] (Snapshot&) {},
          { parameterChange (30 * b + 23, [] (Snapshot& s) { s.synth.subNoise.subOctave = -2; }),
            parameterChange (60 * b, [] (Snapshot& s) { s.synth.subNoise.subOctave = 0; }),
            parameterChange (90 * b, subOn) } },
        { "quality changes at a block end and inside a block",
          [] (Snapshot&) {},
          { qualityChange (20 * b, 2), qualityChange (50 * b + 29, 0), qualityChange (80 * b + 3, 1) } },
        { "note off to idle, then a new note; a reset inside a block",
          [] (Snapshot&) {},
          { noteOff (10 * b + 5),
            noteStart (60 * b, 52, 5),
            voiceReset (80 * b + 17),
            noteStart (85 * b + 1, 55, 6) } },
        { "an LFO to the sub level and the amp level runs the control update",
          [] (Snapshot& s)
          {
              auto& route = s.synth.routes[0];
              route.enabled = true;
              route.source = 1;
              route.destination = 34;
              route.amount = 0.5f;
          },
          { parameterChange (50 * b + 40, subOn) } },
        { "the sub from source D's bank an octave down",
          [] (Snapshot& s)
          {
              s.synth.subNoise.subSource = true;
              s.synth.subNoise.subOctave = -2;
          },
          { parameterChange (30 * b, subOn), parameterChange (31 * b + 60, subOff) } },
        { "the motion above 0, then back to 0 inside a block: updates sample a moving drift",
          [] (Snapshot& s) { s.synth.scene.soundDnaMotion = 0.6f; },
          { parameterChange (40 * b + 13, [] (Snapshot& s) { s.synth.scene.soundDnaMotion = 0.0f; }) } },
        { "a route from velocity to the output level: every update runs in full",
          [] (Snapshot& s)
          {
              auto& route = s.synth.routes[0];
              route.enabled = true;
              route.source = 5;
              route.destination = 644;
              route.amount = 0.4f;
          },
          {} },
        { "routes on the two cutoffs: the updates run in full and move only the filters",
          cutoffRoutes,
          { noteStart (30 * b + 41, 57, 2), parameterChange (60 * b, subOn), parameterChange (75 * b + 9, subOff) } },
    };
    return cases;
}

class SubUnheardRun : public ::testing::TestWithParam<size_t>
{
};

TEST_P (SubUnheardRun, AgreesWithTheFrameByFrameAdvance)
{
    playInLockstep (runCases()[GetParam()]);
}

INSTANTIATE_TEST_SUITE_P (Cases, SubUnheardRun, ::testing::Range<size_t> (0, runCases().size()));

TEST (SubUnheardRunReach, AHeldNoteAdvancesTheUnheardSubAhead)
{
    // Guards the guard: the lockstep passages only test something while runs happen.
    EXPECT_GT (playInLockstep (runCases()[0]), 50000);
}

/** Plays the case on one voice; the longest run the sub took ahead, in control blocks. */
double longestSubRunInControlBlocks (const RunCase& c)
{
    TwinVoice tracked (c);
    int longestRun = 0;
    for (int n = 0; n < passageBlocks * blockSamples; ++n)
    {
        tracked.voice->renderHorizonSamples = horizonAt (c, n);
        std::array<float, 2> out{};
        tracked.voice->renderSample (out[0], out[1], false, false, 0);
        longestRun = std::max (longestRun, tracked.voice->outputState.subRun.aheadFrames);
    }
    return static_cast<double> (longestRun) / tracked.voice->controlBlock;
}

TEST (SubUnheardRunReach, AHeldNoteRunsTheUnheardSubAcrossControlUpdates)
{
    // The updates of a held note repeat and move nothing: the sub's run then
    // reaches to the horizon, past the control block.
    EXPECT_GT (longestSubRunInControlBlocks (runCases()[0]), 2.0);
}

TEST (SubUnheardRunReach, RoutesOnlyOnTheCutoffsLetTheUnheardSubRunAcrossControlUpdates)
{
    // Such updates run in full but leave the sub as it is: its runs still
    // reach past the control block.
    EXPECT_GT (longestSubRunInControlBlocks ({ "cutoff routes held", cutoffRoutes, {} }), 2.0);
}

} // namespace
