#include "engine/EngineParameterSnapshot.h"
#include "engine/modulation/ModOffsetBlock.h"
#include "engine/modulation/ModSources.h"
#include "engine/voice/ControlReadRoutes.h"
#include "engine/voice/Voice.h"
#include "support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace
{

using velmor::EngineParameterSnapshot;
using velmor::Voice;

using SnapshotEdit = std::function<void (EngineParameterSnapshot&)>;

/** Something that happens to both voices before a block, as an event or a
    parameter application between the engine's blocks would. */
struct BlockAction
{
    int block;
    std::function<void (Voice&, EngineParameterSnapshot&)> apply;
};

struct RunCase
{
    const char* label;
    SnapshotEdit setup;
    std::vector<BlockAction> actions;
};

/** Samples per block in turn: long and short horizons, single samples. */
constexpr std::array<int, 8> blockSizes{ 300, 1, 57, 512, 2, 128, 3, 241 };
constexpr int blockCount = 40;

uint32_t bitsOf (float x)
{
    return std::bit_cast<uint32_t> (x);
}

/** A voice at 48 kHz holding note 57, rendered sample by sample. */
struct RunVoice
{
    std::unique_ptr<Voice> voice = std::make_unique<Voice>();
    std::unique_ptr<EngineParameterSnapshot> snapshot = std::make_unique<EngineParameterSnapshot>();

    explicit RunVoice (const SnapshotEdit& setup)
    {
        snapshot->synth.sourceSwitches.sourceEnabled[0] = true;
        setup (*snapshot);
        voice->prepare (48000.0, {});
        voice->applyParameters (*snapshot);
        voice->startNote (57, 0.8f, 1, 1);
    }
};

BlockAction parameterChange (int block, SnapshotEdit edit)
{
    return { block,
             [edit] (Voice& voice, EngineParameterSnapshot& snapshot)
             {
                 edit (snapshot);
                 voice.applyParameters (snapshot);
             } };
}

BlockAction voiceAction (int block, std::function<void (Voice&)> act)
{
    return { block, [act] (Voice& voice, EngineParameterSnapshot&) { act (voice); } };
}

/** The voice holds MSEG frames it has not stepped yet: counted ones, or the
    frames of an open unread run (handed over at its end, or at a control
    update inside it). */
bool holdsUnsteppedMsegFrames (const Voice& voice)
{
    return voice.msegUnreadFrames != 0 || voice.unreadRunFramesLeft > 0;
}

/** The modulators' state, bit for bit, after both voices stepped what they counted. */
const char* modulatorDifference (Voice& a, Voice& b)
{
    for (auto* v : { &a, &b })
    {
        for (auto& lfo : v->lfos)
            lfo.catchUp();
        v->catchUpEnvelopes();
    }
    for (size_t k = 0; k < a.lfos.size(); ++k)
    {
        const auto& x = a.lfos[k];
        const auto& y = b.lfos[k];
        if (std::bit_cast<uint64_t> (x.phase) != std::bit_cast<uint64_t> (y.phase) ||
            x.sampleCounter != y.sampleCounter || x.randomState != y.randomState ||
            bitsOf (x.smoothedValue) != bitsOf (y.smoothedValue) || x.evaluationPending != y.evaluationPending ||
            std::bit_cast<uint64_t> (x.pendingPhase) != std::bit_cast<uint64_t> (y.pendingPhase))
            return "an LFO";
    }
    for (size_t k = 0; k < a.envelopes.size(); ++k)
    {
        const auto& x = a.envelopes[k];
        const auto& y = b.envelopes[k];
        if (x.stage != y.stage || bitsOf (x.level) != bitsOf (y.level) || x.stagePosition != y.stagePosition ||
            x.cycleRestarted != y.cycleRestarted || x.sustainGlideSteps != y.sustainGlideSteps)
            return "an envelope";
    }
    if (a.unreadModulatorFrames != b.unreadModulatorFrames)
        return "the unread frame count";
    for (size_t k = 0; k < 4; ++k)
        if (bitsOf (a.control.envelopeAmounts[k]) != bitsOf (b.control.envelopeAmounts[k]) ||
            bitsOf (a.frame.envelopeAmounts[k]) != bitsOf (b.frame.envelopeAmounts[k]))
            return "an envelope amount";
    if (bitsOf (a.frame.ampEnvelopeLevel) != bitsOf (b.frame.ampEnvelopeLevel) ||
        bitsOf (a.frame.ampEnvelopeAmount) != bitsOf (b.frame.ampEnvelopeAmount))
        return "ENV 1's frame values";
    // The cycle and grain triggers of ENV 2..4. A grain trigger's last seen
    // unit phases are left out: a run keeps them where no unit wraps, and the
    // first frame after it stores the same phase whatever they held.
    for (size_t k = 0; k < a.envelopeTriggers.size(); ++k)
    {
        const auto& x = a.envelopeTriggers[k];
        const auto& y = b.envelopeTriggers[k];
        if (x.armed != y.armed || x.gateOpen != y.gateOpen ||
            std::bit_cast<uint64_t> (x.lastPhase) != std::bit_cast<uint64_t> (y.lastPhase) ||
            x.lastCount != y.lastCount || x.countSeen != y.countSeen)
            return "a cycle trigger";
    }
    // The cycle counts, where a grain trigger reads them: without one the
    // sources may run ahead and count a wrap before its frame, which no
    // trigger sees (a grain trigger set later starts from the count it finds).
    const auto& grains = a.params.synth.contours.grainTrigger;
    const bool countsRead = std::any_of (grains.begin(), grains.end(), [] (int32_t g) { return g != 0; });
    if (countsRead && a.sourceCycleCounters.counts != b.sourceCycleCounters.counts)
        return "a source cycle count";
    // The MSEGs as they stand, counted steps and positions (no catch-up here:
    // both must count the same steps and take them the same way).
    if (a.msegUnreadFrames != b.msegUnreadFrames)
        return "the MSEGs' counted frames";
    for (int k = 0; k < velmor::MsegLanes::laneCount; ++k)
        if (std::bit_cast<uint64_t> (a.msegs.position (k)) != std::bit_cast<uint64_t> (b.msegs.position (k)))
            return "an MSEG position";
    // The routes' smoothing, which a waiting route steps with its MSEG frames.
    for (size_t i = 0; i < a.routes.smoothedValue.size(); ++i)
        if (bitsOf (a.routes.smoothedValue[i]) != bitsOf (b.routes.smoothedValue[i]) ||
            a.routes.smoothingStarted[i] != b.routes.smoothingStarted[i])
            return "a route's smoothing";
    return nullptr;
}

/** Plays the case on a voice given the block's horizon, as the engine's
    whole-block render does, and on a twin rendered with a horizon of one
    sample. Every sample must be the same bits; at every block's end no run
    may be left open and the modulators must agree. publishEvery puts a
    publishing sample (the display's read) inside some blocks. Returns how
    many samples rendered inside runs and how many publishing samples met an
    open run. */
struct RunCounts
{
    int samplesInRuns = 0;
    int publishingInRuns = 0;
};

RunCounts expectRunsMatchSampleBySample (const RunCase& c, int publishEvery)
{
    RunVoice ahead (c.setup);
    RunVoice single (c.setup);
    RunCounts counts;

    for (int b = 0; b < blockCount; ++b)
    {
        for (const auto& action : c.actions)
            if (action.block == b)
            {
                action.apply (*ahead.voice, *ahead.snapshot);
                action.apply (*single.voice, *single.snapshot);
            }

        const int samples = blockSizes[static_cast<size_t> (b) % blockSizes.size()];
        for (int j = 0; j < samples; ++j)
        {
            const bool publishing = publishEvery > 0 && (b * 1000 + j) % publishEvery == publishEvery - 1;
            counts.publishingInRuns += publishing && ahead.voice->unreadRunFramesLeft > 0 ? 1 : 0;
            std::array<float, 2> a{};
            std::array<float, 2> s{};
            ahead.voice->renderHorizonSamples = samples - j;
            ahead.voice->renderSample (a[0], a[1], publishing, false, 0);
            single.voice->renderSample (s[0], s[1], publishing, false, 0);
            counts.samplesInRuns += ahead.voice->unreadRunFramesLeft > 0 ? 1 : 0;
            EXPECT_EQ (bitsOf (a[0]), bitsOf (s[0])) << c.label << ": block " << b << " sample " << j;
            EXPECT_EQ (bitsOf (a[1]), bitsOf (s[1])) << c.label << ": block " << b << " sample " << j;
            if (bitsOf (a[0]) != bitsOf (s[0]) || bitsOf (a[1]) != bitsOf (s[1]))
                return counts;
        }
        ahead.voice->renderHorizonSamples = 1;

        EXPECT_EQ (ahead.voice->unreadRunFramesLeft, 0) << c.label << ": a run outlives block " << b;
        EXPECT_FALSE (ahead.voice->ampEnvelopeHeld) << c.label << ": ENV 1 held after block " << b;
        const char* difference = modulatorDifference (*ahead.voice, *single.voice);
        EXPECT_EQ (difference, nullptr) << c.label << ": " << difference << " differs after block " << b;
        if (difference != nullptr)
            return counts;
    }
    return counts;
}

void slowContours (EngineParameterSnapshot& s)
{
    auto& amp = s.synth.noteHandling.ampEnvelope;
    amp.tail.delaySeconds = 0.01f;
    amp.attackSeconds = 0.05f;
    amp.holdSeconds = 0.02f;
    amp.decaySeconds = 0.08f;
    amp.sustain = 0.6f;
    amp.releaseSeconds = 0.07f;
    amp.decayCurve = 0.3f;
    auto& block = s.synth.envelopeBlock;
    for (int n = 2; n <= 8; ++n)
    {
        auto& e = block.envelope (n);
        e.attackSeconds = 0.02f * static_cast<float> (n);
        e.decaySeconds = 0.03f * static_cast<float> (n);
        e.sustain = 0.1f * static_cast<float> (n);
        e.releaseSeconds = 0.05f * static_cast<float> (n);
    }
    block.envelope (3).tail.delaySeconds = 0.04f;
    block.envelope (4).holdSeconds = 0.05f;
    block.envelope (5).tail.loop = true;
    block.envelope (6).tail.adMode = true;
    block.envelope (7).tail.loop = true;
    block.envelope (7).tail.adMode = true;
}

void lfoShapes (EngineParameterSnapshot& s)
{
    auto& lfos = s.synth.lfoBlock.lfos;
    const int waveforms[] = { 0, 5, 2, 3 };
    const float rates[] = { 7.0f, 23.0f, 0.5f, 3.3f };
    for (size_t k = 0; k < 4; ++k)
    {
        lfos[k].waveform = waveforms[k];
        lfos[k].rateHz = rates[k];
    }
    lfos[2].tempoSync = true;
    lfos[3].triggerMode = 0;
}

/** The named destination of an offset slot. */
int destinationOfSlot (int slot)
{
    for (int d = 0; d < 1000; ++d)
        if (velmor::modDestinationSlot (d).slot == slot)
            return d;
    return -1;
}

/** Velocity shortens ENV 2's attack by a route; the route goes away mid-attack. */
void routedEnvelopeTime (EngineParameterSnapshot& s)
{
    slowContours (s);
    constexpr int env2AttackSlot = 87;
    auto& route = s.synth.routes[0];
    route.enabled = true;
    route.source = velmor::modSourceVelocity;
    route.destination = destinationOfSlot (env2AttackSlot);
    route.amount = -0.8f;
}

/** ENV 2 restarted by LFO 1's cycles (61 Hz) with a gate of a quarter
    cycle, ENV 3 by MSEG 1 looping over 25 ms with a gate of half its cycle:
    several wraps and gates in the passage's 0.13 s. */
void cycleTriggers (EngineParameterSnapshot& s)
{
    slowContours (s);
    lfoShapes (s);
    s.synth.lfoBlock.lfos[0].rateHz = 61.0f;
    auto& contours = s.synth.contours;
    contours.triggerSource[0] = 1;
    contours.cycleGate[0] = 0.25f;
    contours.triggerSource[1] = 5;
    contours.cycleGate[1] = 0.5f;
    auto& mseg = s.synth.msegs[0];
    mseg.mode = 1;
    mseg.durationSeconds = 0.025f;
}

/** ENV 4 restarted by OSC A's cycles (its grain trigger; a high note later
    wraps many times within a source run's reach), ENV 2 by a global
    LFO 2 (the engine's phase, which stands here), ENV 3 by MSEG 2 as an
    envelope waiting at its sustain point, with a gate past the point. */
void grainAndEnvelopeTriggers (EngineParameterSnapshot& s)
{
    slowContours (s);
    lfoShapes (s);
    s.synth.lfoBlock.lfos[1].scope = 0;
    auto& contours = s.synth.contours;
    contours.grainTrigger[2] = 1;
    contours.triggerSource[0] = 2;
    contours.cycleGate[0] = 0.3f;
    contours.triggerSource[1] = 6;
    contours.cycleGate[1] = 0.8f;
    auto& mseg = s.synth.msegs[1];
    mseg.mode = 2;
    mseg.durationSeconds = 0.2f;
}

/** MSEG 1 looping over 30 ms on filter 1's cutoff: a route only the control
    update reads, so the frames between updates run unread. */
void msegOnTheCutoff (EngineParameterSnapshot& s)
{
    slowContours (s);
    auto& mseg = s.synth.msegs[0];
    mseg.mode = 1;
    mseg.durationSeconds = 0.03f;
    auto& route = s.synth.routes[0];
    route.enabled = true;
    route.source = velmor::modSourceMseg1;
    route.destination = 3; // Filter1 Cutoff
    route.amount = 0.5f;
}

/** The cycle triggers, with MSEG 2 and the wheel on filter 2's cutoff. */
void triggersAndCutoffRoutes (EngineParameterSnapshot& s)
{
    cycleTriggers (s);
    auto& mseg = s.synth.msegs[1];
    mseg.mode = 1;
    mseg.durationSeconds = 0.017f;
    for (const auto [k, source] : { std::pair{ 0, velmor::modSourceMseg2 }, std::pair{ 1, velmor::modSourceModWheel } })
    {
        auto& route = s.synth.routes[static_cast<size_t> (k)];
        route.enabled = true;
        route.source = source;
        route.destination = 11; // Filter2 Cutoff
        route.amount = k == 0 ? -0.7f : 0.3f;
    }
}

/** MSEG 1 on filter 1's cutoff beside routes that add 0 while their
    controls sit at 0: the wheel on OSC 1's pitch and macro 1 on OSC 2's
    wave, both read in every frame once they move. */
void msegBesideRestingRoutes (EngineParameterSnapshot& s)
{
    msegOnTheCutoff (s);
    for (const auto [k, source, destination] :
         { std::tuple{ 1, velmor::modSourceModWheel, 5 }, std::tuple{ 2, velmor::modSourceMacro1, 2 } })
    {
        auto& route = s.synth.routes[static_cast<size_t> (k)];
        route.enabled = true;
        route.source = source;
        route.destination = destination; // OSC1 Pitch, OSC 2 Wave
        route.amount = k == 1 ? 0.2f : -0.6f;
    }
}

/** The same with 12 ms of smoothing on the MSEG's route and the macro's
    (as a loaded sound's routes hold it); the wheel's route stays unsmoothed,
    so that it comes back to rest when the wheel does. */
void smoothedMsegBesideRestingRoutes (EngineParameterSnapshot& s)
{
    msegBesideRestingRoutes (s);
    s.synth.routes[0].smoothingSeconds = 0.012f;
    s.synth.routes[2].smoothingSeconds = 0.012f;
}

/** A one-shot MSEG 1 of 60 ms through 20 ms of smoothing on filter 2's
    cutoff, inverted, beside MSEG 2 looping unsmoothed on filter 1's: the
    shape ends and holds, and the smoothing settles on its last level. */
void smoothedOneShotMseg (EngineParameterSnapshot& s)
{
    msegOnTheCutoff (s);
    s.synth.msegs[0].mode = 0;
    s.synth.msegs[0].durationSeconds = 0.06f;
    auto& smoothed = s.synth.routes[0];
    smoothed.destination = 11; // Filter2 Cutoff
    smoothed.polarity = 3;     // inverted
    smoothed.smoothingSeconds = 0.02f;
    s.synth.msegs[1].mode = 1;
    s.synth.msegs[1].durationSeconds = 0.023f;
    auto& plain = s.synth.routes[1];
    plain.enabled = true;
    plain.source = velmor::modSourceMseg2;
    plain.destination = 3; // Filter1 Cutoff
    plain.amount = -0.4f;
}

/** Busy per-voice modulation beside MSEG 1 on filter 1's cutoff: ENV 2 and 3
    restarted by LFO 1's and MSEG 1's cycles with gates, ENV 4 by OSC A's
    cycles, ENV 1..4 synced to the tempo. The control updates move only the
    filters: the source runs cross them. */
void busyModulationOnTheCutoff (EngineParameterSnapshot& s)
{
    cycleTriggers (s);
    s.synth.contours.grainTrigger[2] = 1;
    s.synth.contours.envelopeSync = { true, true, true, true };
    auto& route = s.synth.routes[0];
    route.enabled = true;
    route.source = velmor::modSourceMseg1;
    route.destination = 3; // Filter1 Cutoff
    route.amount = 0.5f;
}

void moveWheel (Voice& voice, float value)
{
    voice.expressionInputs[0] = value;
}

void moveMacro1 (Voice& voice, float value)
{
    voice.noteState.macros[0] = value;
}

const std::vector<RunCase>& runCases()
{
    static const std::vector<RunCase> cases{
        { "the starting sound held and released",
          [] (EngineParameterSnapshot&) {},
          { voiceAction (30, [] (Voice& v) { v.release(); }) } },
        { "slow contours released in their attack",
          slowContours,
          { voiceAction (3, [] (Voice& v) { v.release(); }),
            voiceAction (25, [] (Voice& v) { v.startNote (60, 0.6f, 1, 2); }) } },
        { "slow contours released in sustain, ENV 1 ends inside a block",
          slowContours,
          { voiceAction (20, [] (Voice& v) { v.release(); }),
            voiceAction (34, [] (Voice& v) { v.startNote (52, 0.9f, 1, 3); }) } },
        { "retrigger and legato notes while held",
          slowContours,
          { voiceAction (9, [] (Voice& v) { v.startNote (62, 0.5f, 1, 4); }),
            voiceAction (16, [] (Voice& v) { v.startLegatoNote (64, 0.7f, 1, 5, 0.0f, false, false, false, nullptr); }),
            voiceAction (27,
                         [] (Voice& v) { v.startLegatoNote (59, 0.7f, 1, 6, 0.02f, true, true, false, nullptr); }) } },
        { "amounts, sustain and times change while held",
          slowContours,
          { parameterChange (12,
                             [] (EngineParameterSnapshot& s)
                             {
                                 s.synth.lfoBlock.envelopeLevels[0] = 0.5f;
                                 s.synth.lfoBlock.envelopeLevels[2] = -0.3f;
                                 s.synth.noteHandling.ampEnvelope.sustain = 0.25f;
                                 s.synth.envelopeBlock.envelope (2).sustain = 0.9f;
                             }),
            parameterChange (22,
                             [] (EngineParameterSnapshot& s)
                             {
                                 s.synth.noteHandling.ampEnvelope.tail.loop = true;
                                 s.synth.envelopeBlock.envelope (8).attackSeconds = 0.3f;
                             }),
            parameterChange (
                30, [] (EngineParameterSnapshot& s) { s.synth.noteHandling.ampEnvelope.tail.loop = false; }) } },
        { "LFOs of four waveforms, modulated between blocks",
          lfoShapes,
          { voiceAction (7,
                         [] (Voice& v)
                         {
                             for (auto& lfo : v.lfos)
                                 lfo.setRateModulation (0.3f);
                         }),
            voiceAction (13, [] (Voice& v) { v.lfos[1].setPhaseModulation (0.25f); }),
            parameterChange (21,
                             [] (EngineParameterSnapshot& s)
                             {
                                 s.synth.lfoBlock.lfos[0].rateHz = 41.0f;
                                 s.synth.lfoBlock.ratePosition[3] = 0.6f;
                             }),
            voiceAction (28, [] (Voice& v) { v.setTempo (97.0); }) } },
        { "LFOs with delay, smoothing, one-shot and a bit pattern",
          [] (EngineParameterSnapshot& s)
          {
              lfoShapes (s);
              auto& lfos = s.synth.lfoBlock.lfos;
              lfos[0].delaySeconds = 0.03f;
              lfos[1].smoothingSeconds = 0.01f;
              lfos[2].oneShot = true;
              lfos[2].tempoSync = false;
              lfos[2].rateHz = 31.0f;
              lfos[3].shiftBitCount = 3;
          },
          { voiceAction (18, [] (Voice& v) { v.release(); }) } },
        { "first-note and global LFOs, LFO 5 switched on later",
          [] (EngineParameterSnapshot& s)
          {
              lfoShapes (s);
              s.synth.lfoBlock.lfos[0].triggerMode = 3;
              s.synth.lfoBlock.lfos[1].scope = 0;
          },
          { parameterChange (11,
                             [] (EngineParameterSnapshot& s)
                             {
                                 s.synth.lfoBlock.lfos[0].triggerMode = 1;
                                 s.synth.lfoBlock.lfo5to8Enabled[0] = true;
                             }),
            parameterChange (24, [] (EngineParameterSnapshot& s) { s.synth.lfoBlock.lfo5to8Enabled[0] = false; }) } },
        { "the display reads the modulators for a while",
          [] (EngineParameterSnapshot& s)
          {
              slowContours (s);
              lfoShapes (s);
          },
          { voiceAction (8, [] (Voice& v) { v.displayStateValid = true; }),
            voiceAction (19, [] (Voice& v) { v.displayStateValid = false; }) } },
        { "a route to ENV 2's attack removed mid-attack: the next control update re-times it",
          routedEnvelopeTime,
          { parameterChange (2, [] (EngineParameterSnapshot& s) { s.synth.routes[0].enabled = false; }) } },
        { "quality 0 and 2 under held modulators",
          [] (EngineParameterSnapshot& s)
          {
              slowContours (s);
              lfoShapes (s);
              s.synth.filterRouting.qualityMode = 0;
          },
          { parameterChange (10, [] (EngineParameterSnapshot& s) { s.synth.filterRouting.qualityMode = 2; }),
            voiceAction (26, [] (Voice& v) { v.release(); }) } },
        { "cycle triggers of LFO 1 and MSEG 1, their sources moved and swapped between blocks",
          cycleTriggers,
          { voiceAction (6, [] (Voice& v) { v.lfos[0].setRateModulation (0.7f); }),
            voiceAction (11, [] (Voice& v) { v.setTempo (143.0); }),
            parameterChange (15,
                             [] (EngineParameterSnapshot& s)
                             {
                                 s.synth.contours.triggerSource[0] = 5;
                                 s.synth.contours.triggerSource[1] = 1;
                                 s.synth.contours.cycleGate[1] = 0.0f;
                             }),
            voiceAction (21, [] (Voice& v) { v.startLegatoNote (60, 0.7f, 1, 7, 0.0f, true, true, false, nullptr); }),
            voiceAction (29, [] (Voice& v) { v.release(); }) } },
        { "a grain trigger on OSC A, a global LFO and an MSEG envelope, released and replayed",
          grainAndEnvelopeTriggers,
          { voiceAction (9, [] (Voice& v) { v.startNote (93, 0.6f, 1, 8); }),
            parameterChange (17, [] (EngineParameterSnapshot& s) { s.synth.contours.grainTrigger[2] = 2; }),
            voiceAction (24, [] (Voice& v) { v.release(); }),
            voiceAction (31, [] (Voice& v) { v.startNote (45, 0.9f, 1, 9); }) } },
        { "MSEG 1 on filter 1's cutoff: the frames between control updates run unread",
          msegOnTheCutoff,
          { voiceAction (7, [] (Voice& v) { v.setTempo (97.0); }),
            voiceAction (13, [] (Voice& v) { v.startLegatoNote (64, 0.7f, 1, 5, 0.0f, true, true, false, nullptr); }),
            parameterChange (18, [] (EngineParameterSnapshot& s) { s.synth.msegs[0].durationSeconds = 0.011f; }),
            voiceAction (27, [] (Voice& v) { v.release(); }) } },
        { "cycle triggers beside MSEG 2 and the wheel on filter 2's cutoff; a smoothed route and an LFO route come and "
          "go",
          triggersAndCutoffRoutes,
          { parameterChange (9, [] (EngineParameterSnapshot& s) { s.synth.routes[1].smoothingSeconds = 0.004f; }),
            parameterChange (14, [] (EngineParameterSnapshot& s) { s.synth.routes[1].smoothingSeconds = 0.0f; }),
            parameterChange (19,
                             [] (EngineParameterSnapshot& s)
                             {
                                 auto& route = s.synth.routes[2];
                                 route.enabled = true;
                                 route.source = velmor::modSourceLfo1;
                                 route.destination = 3;
                                 route.amount = 0.25f;
                             }),
            parameterChange (25, [] (EngineParameterSnapshot& s) { s.synth.routes[2].enabled = false; }),
            voiceAction (33, [] (Voice& v) { v.release(); }) } },
        { "MSEG 1 on filter 1's cutoff beside the wheel and a macro at 0: each moves and comes back to rest",
          msegBesideRestingRoutes,
          { voiceAction (5, [] (Voice& v) { moveWheel (v, 0.6f); }),
            voiceAction (10, [] (Voice& v) { moveWheel (v, 0.0f); }),
            voiceAction (15, [] (Voice& v) { moveMacro1 (v, 0.35f); }),
            voiceAction (20, [] (Voice& v) { moveMacro1 (v, 0.0f); }),
            parameterChange (24, [] (EngineParameterSnapshot& s) { s.synth.msegs[0].durationSeconds = 0.013f; }),
            voiceAction (29, [] (Voice& v) { v.release(); }) } },
        { "MSEG 1 smoothed on filter 1's cutoff beside the wheel and a smoothed macro at 0: the wheel moves, the "
          "smoothing and MSEG 1's scope change, a new note, a legato note, a release",
          smoothedMsegBesideRestingRoutes,
          { voiceAction (4, [] (Voice& v) { moveWheel (v, 0.5f); }),
            voiceAction (7, [] (Voice& v) { moveWheel (v, 0.0f); }),
            parameterChange (11, [] (EngineParameterSnapshot& s) { s.synth.routes[0].smoothingSeconds = 0.003f; }),
            parameterChange (15, [] (EngineParameterSnapshot& s) { s.synth.msegs[0].scope = 0; }),
            parameterChange (18, [] (EngineParameterSnapshot& s) { s.synth.msegs[0].scope = 1; }),
            voiceAction (22, [] (Voice& v) { v.startNote (62, 0.5f, 1, 6); }),
            voiceAction (26, [] (Voice& v) { v.startLegatoNote (66, 0.7f, 1, 7, 0.0f, true, true, false, nullptr); }),
            voiceAction (31, [] (Voice& v) { v.release(); }) } },
        { "a smoothed one-shot MSEG 1 that ends and holds, beside MSEG 2 unsmoothed; smoothing turned off and on",
          smoothedOneShotMseg,
          { parameterChange (12, [] (EngineParameterSnapshot& s) { s.synth.routes[0].smoothingSeconds = 0.0f; }),
            parameterChange (16, [] (EngineParameterSnapshot& s) { s.synth.routes[1].smoothingSeconds = 0.005f; }),
            voiceAction (21, [] (Voice& v) { v.startNote (50, 0.9f, 1, 8); }),
            voiceAction (30, [] (Voice& v) { v.release(); }) } },
        { "MSEG 1 on filter 1's cutoff beside cycle, grain and synced envelopes: a glide, the motion, a bend, a tuning "
          "and a route to OSC 1's pitch come and go",
          busyModulationOnTheCutoff,
          { voiceAction (5, [] (Voice& v) { v.startLegatoNote (62, 0.7f, 1, 5, 0.04f, false, false, false, nullptr); }),
            parameterChange (10, [] (EngineParameterSnapshot& s) { s.synth.scene.soundDnaMotion = 0.4f; }),
            parameterChange (14, [] (EngineParameterSnapshot& s) { s.synth.scene.soundDnaMotion = 0.0f; }),
            voiceAction (17, [] (Voice& v) { v.noteState.pitchBendSemitones = 1.5f; }),
            parameterChange (20, [] (EngineParameterSnapshot& s) { s.synth.sourceCore.coarseSemitones[0] = 7; }),
            parameterChange (23,
                             [] (EngineParameterSnapshot& s)
                             {
                                 auto& route = s.synth.routes[1];
                                 route.enabled = true;
                                 route.source = velmor::modSourceMseg1;
                                 route.destination = 5; // OSC1 Pitch
                                 route.amount = 0.1f;
                             }),
            parameterChange (28, [] (EngineParameterSnapshot& s) { s.synth.routes[1].enabled = false; }),
            voiceAction (33, [] (Voice& v) { v.release(); }) } },
        { "moving contours and four LFOs beside MSEG 1 on filter 1's cutoff: the runs hold the control updates",
          [] (EngineParameterSnapshot& s)
          {
              slowContours (s);
              lfoShapes (s);
              msegOnTheCutoff (s);
          },
          { voiceAction (9, [] (Voice& v) { v.startNote (60, 0.6f, 1, 2); }),
            voiceAction (16, [] (Voice& v) { v.release(); }),
            voiceAction (22, [] (Voice& v) { v.startNote (48, 0.9f, 1, 3); }) } },
    };
    return cases;
}

class UnreadModulatorRun : public ::testing::TestWithParam<size_t>
{
};

TEST_P (UnreadModulatorRun, MatchesTheSampleBySampleRender)
{
    const auto& c = runCases()[GetParam()];
    const auto counts = expectRunsMatchSampleBySample (c, 0);
    EXPECT_GT (counts.samplesInRuns, 0) << c.label << ": the passage should render through unread runs";
}

// A publishing sample inside a long horizon reads every source (and from then
// on the display keeps the modulators read): the run ends there.
TEST_P (UnreadModulatorRun, EndsAtAFrameThatReadsTheSources)
{
    expectRunsMatchSampleBySample (runCases()[GetParam()], 701);
}

TEST (UnreadModulatorRunPublishing, APublishingSampleMeetsAnOpenRun)
{
    const auto counts = expectRunsMatchSampleBySample (runCases()[0], 701);
    EXPECT_GT (counts.publishingInRuns, 0);
}

INSTANTIATE_TEST_SUITE_P (Cases, UnreadModulatorRun, ::testing::Range<size_t> (0, runCases().size()));

/** Plays 12000 samples of the held note through blocks of 256 (the horizon
    the engine's whole-block render gives); how many end with `holds` true. */
template <typename Holds>
int samplesOfWholeBlocksWhere (const SnapshotEdit& setup, Holds holds)
{
    RunVoice played (setup);
    auto& voice = *played.voice;
    int samples = 0;
    for (int j = 0; j < 12000; ++j)
    {
        std::array<float, 2> out{};
        voice.renderHorizonSamples = 256 - j % 256;
        voice.renderSample (out[0], out[1], false, false, 0);
        samples += holds (voice) ? 1 : 0;
    }
    return samples;
}

// Updates of routes on the voice's own MSEGs that move only the cutoffs
// touch no modulator: an unread run holds them and reaches past the next
// update. A route on an LFO (it reads a modulator the run counts) keeps every
// run short of the next update.
TEST (UnreadModulatorRunRoutes, RunsReachPastUpdatesOfRoutesOnTheVoicesOwnMsegs)
{
    const auto runsPastAnUpdate = [] (const SnapshotEdit& setup)
    {
        return samplesOfWholeBlocksWhere (setup,
                                          [] (const Voice& v) { return v.unreadRunFramesLeft > v.controlCountdown; });
    };
    EXPECT_GT (runsPastAnUpdate (msegOnTheCutoff), 2000);
    EXPECT_EQ (runsPastAnUpdate (
                   [] (EngineParameterSnapshot& s)
                   {
                       msegOnTheCutoff (s);
                       s.synth.routes[0].source = velmor::modSourceLfo1;
                   }),
               0);
}

// A route that only the control update reads lets the frames between updates
// count their MSEG steps; where it reads the MSEG again, the MSEG must stand
// where stepping it in every frame (as the voice did while such a route
// evaluated every frame) leaves it, bit for bit.
TEST (UnreadModulatorRunRoutes, ARoutedMsegStandsWhereSteppingEveryFrameLeavesIt)
{
    RunVoice routed (msegOnTheCutoff);
    auto& voice = *routed.voice;
    velmor::MsegLanes everyFrame;
    everyFrame.setSampleRate (voice.msegs[0].sampleRate);
    everyFrame.setTempo (voice.msegs[0].tempoBpm);
    for (int k = 0; k < velmor::MsegLanes::laneCount; ++k)
        everyFrame.applySettings (k, voice.msegs[k].settings);

    int compared = 0;
    int counting = 0;
    for (int j = 0; j < 6000; ++j)
    {
        // A publishing sample reads every source in its last frame: the
        // voice then stands with no frame counted.
        const bool publishing = j % 53 == 52;
        std::array<float, 2> out{};
        voice.renderHorizonSamples = 1 + j % 7;
        voice.renderSample (out[0], out[1], publishing, false, 0);
        std::array<float, velmor::MsegLanes::laneCount> values{};
        for (int f = 0; f < voice.oversamplingFactor; ++f)
            everyFrame.nextValues (values.data());

        // Frames still counted at the sample's end are stepped later: the
        // voice is compared where it has none.
        if (!publishing && holdsUnsteppedMsegFrames (voice))
        {
            ++counting;
            continue;
        }
        ++compared;
        ASSERT_EQ (std::bit_cast<uint64_t> (voice.msegs.position (0)),
                   std::bit_cast<uint64_t> (everyFrame.position (0)))
            << "sample " << j;
    }
    EXPECT_GT (counting, 1000) << "the frames between control updates should be counted";
    EXPECT_GT (compared, 100);
}

/** The set-up at quality 0, where a voice renders one frame a sample. */
SnapshotEdit atQualityZero (SnapshotEdit setup)
{
    return [setup] (EngineParameterSnapshot& s)
    {
        setup (s);
        s.synth.filterRouting.qualityMode = 0;
    };
}

// Updates beside routes that write only the cutoffs move only the filters:
// the sources' runs reach past them, as far as the horizon and the run's
// room allow. A route that reaches the sources (OSC 1's pitch), or the
// motion above 0 (each update samples a new drift, which the sources read),
// keeps every source run short of the next update.
TEST (UnreadModulatorRunRoutes, UpdatesMovingOnlyTheCutoffsLeaveTheSourceRunsAcrossThem)
{
    const auto runsPastTheUpdate = [] (const SnapshotEdit& setup)
    {
        return samplesOfWholeBlocksWhere (
            setup, [] (const Voice& v) { return v.sourceRender.runFramesLeft > v.controlCountdown; });
    };

    EXPECT_GT (runsPastTheUpdate (busyModulationOnTheCutoff), 6000)
        << "of 12000 samples, the source runs should mostly reach past the next update";
    EXPECT_EQ (runsPastTheUpdate (
                   [] (EngineParameterSnapshot& s)
                   {
                       busyModulationOnTheCutoff (s);
                       s.synth.routes[0].destination = 5; // OSC1 Pitch
                   }),
               0);
    EXPECT_EQ (runsPastTheUpdate (
                   [] (EngineParameterSnapshot& s)
                   {
                       busyModulationOnTheCutoff (s);
                       s.synth.scene.soundDnaMotion = 0.4f;
                   }),
               0);
}

// The same routes as a voice hears them when it evaluates every frame: at
// quality 0 (one frame a sample) a voice that publishes every sample reads
// every source in every frame, as the routes were read before they waited
// for the control update. Both must sound alike, bit for bit.
TEST (UnreadModulatorRunRoutes, WaitingRoutesSoundAsRoutesEvaluatedEveryFrame)
{
    for (const auto& setup : { SnapshotEdit (msegOnTheCutoff), SnapshotEdit (triggersAndCutoffRoutes) })
    {
        RunVoice waiting (atQualityZero (setup));
        RunVoice everyFrame (atQualityZero (setup));
        ASSERT_EQ (waiting.voice->oversamplingFactor, 1);
        int counted = 0;
        for (int j = 0; j < 8000; ++j)
        {
            if (j == 5000)
                for (auto* v : { waiting.voice.get(), everyFrame.voice.get() })
                    v->release();
            std::array<float, 2> a{}, b{};
            waiting.voice->renderHorizonSamples = 1 + j % 5;
            waiting.voice->renderSample (a[0], a[1], false, false, 0);
            everyFrame.voice->renderSample (b[0], b[1], true, false, 0);
            counted += holdsUnsteppedMsegFrames (*waiting.voice) ? 1 : 0;
            ASSERT_EQ (bitsOf (a[0]), bitsOf (b[0])) << "sample " << j;
            ASSERT_EQ (bitsOf (a[1]), bitsOf (b[1])) << "sample " << j;
        }
        EXPECT_GT (counted, 1000) << "the waiting voice should count frames between its control updates";
    }
}

// Routes at rest beside the waiting route: the voice must sound as one that
// evaluates every route in every frame while the wheel and a macro sit at 0,
// while each moves (the voice then reads every frame, and the MSEG frames
// counted before the move step as every frame steps them) and when each
// comes back to 0.
TEST (UnreadModulatorRunRoutes, RestingRoutesBesideAWaitingRouteSoundAsRoutesEvaluatedEveryFrame)
{
    const auto atQualityZero = [] (EngineParameterSnapshot& s)
    {
        msegBesideRestingRoutes (s);
        s.synth.filterRouting.qualityMode = 0;
    };
    struct Stretch
    {
        int start;
        std::function<void (Voice&)> event;
        bool counts; ///< whether the waiting voice counts frames between its updates here
    };
    const std::vector<Stretch> stretches{
        { 0, [] (Voice&) {}, true },
        { 1500, [] (Voice& v) { moveWheel (v, 0.6f); }, false },
        { 2600, [] (Voice& v) { moveWheel (v, 0.0f); }, true },
        { 3700, [] (Voice& v) { moveMacro1 (v, 0.3f); }, false },
        { 4300, [] (Voice& v) { moveMacro1 (v, 0.0f); }, true },
        { 5000, [] (Voice& v) { v.release(); }, true },
        { 8000, nullptr, false },
    };
    RunVoice waiting (atQualityZero);
    RunVoice everyFrame (atQualityZero);
    ASSERT_EQ (waiting.voice->oversamplingFactor, 1);
    for (size_t k = 0; k + 1 < stretches.size(); ++k)
    {
        for (auto* v : { waiting.voice.get(), everyFrame.voice.get() })
            stretches[k].event (*v);
        int counted = 0;
        for (int j = stretches[k].start; j < stretches[k + 1].start; ++j)
        {
            std::array<float, 2> a{}, b{};
            // The event lands inside counted frames: the horizon runs past it.
            waiting.voice->renderHorizonSamples = 1 + j % 5;
            waiting.voice->renderSample (a[0], a[1], false, false, 0);
            everyFrame.voice->renderSample (b[0], b[1], true, false, 0);
            counted += holdsUnsteppedMsegFrames (*waiting.voice) ? 1 : 0;
            ASSERT_EQ (bitsOf (a[0]), bitsOf (b[0])) << "stretch " << k << ", sample " << j;
            ASSERT_EQ (bitsOf (a[1]), bitsOf (b[1])) << "stretch " << k << ", sample " << j;
            // Where the waiting voice has no frame counted its MSEG must
            // stand where stepping every frame leaves it (a rounding the
            // output may not show at once).
            if (!holdsUnsteppedMsegFrames (*waiting.voice))
                ASSERT_EQ (std::bit_cast<uint64_t> (waiting.voice->msegs.position (0)),
                           std::bit_cast<uint64_t> (everyFrame.voice->msegs.position (0)))
                    << "stretch " << k << ", sample " << j;
        }
        if (stretches[k].counts)
            EXPECT_GT (counted, 100) << "stretch " << k << ": the routes at rest should leave the cutoff route waiting";
        else
            EXPECT_EQ (counted, 0) << "stretch " << k << ": a moving control's route reads every frame";
    }
}

/** One stretch of a passage against the per-frame reference: the event that
    opens it (on the voice and its snapshot), and whether the waiting voice
    should count frames between its control updates there. */
struct ReferenceStretch
{
    int start;
    std::function<void (Voice&, EngineParameterSnapshot&)> event;
    bool counts;
};

/** Whether two voices' MSEG positions and route smoothing are the same bits. */
::testing::AssertionResult msegsAndSmoothingAgree (const Voice& w, const Voice& e)
{
    for (int lane = 0; lane < velmor::MsegLanes::laneCount; ++lane)
        if (std::bit_cast<uint64_t> (w.msegs.position (lane)) != std::bit_cast<uint64_t> (e.msegs.position (lane)))
            return ::testing::AssertionFailure() << "MSEG " << lane + 1 << "'s position differs";
    for (size_t i = 0; i < w.routes.smoothedValue.size(); ++i)
        if (bitsOf (w.routes.smoothedValue[i]) != bitsOf (e.routes.smoothedValue[i]))
            return ::testing::AssertionFailure() << "route " << i + 1 << "'s smoothing differs";
    return ::testing::AssertionSuccess();
}

/** Renders one sample on a waiting voice and on its twin that publishes
    every sample, counting the sample where the waiting voice holds counted
    frames. The output must be the same bits; where no frame is counted, so
    must the MSEG positions and every route's smoothing. */
::testing::AssertionResult renderedAlike (Voice& waiting, Voice& everyFrame, int& counted)
{
    std::array<float, 2> a{}, b{};
    waiting.renderSample (a[0], a[1], false, false, 0);
    everyFrame.renderSample (b[0], b[1], true, false, 0);
    counted += holdsUnsteppedMsegFrames (waiting) ? 1 : 0;
    for (size_t c = 0; c < a.size(); ++c)
        if (bitsOf (a[c]) != bitsOf (b[c]))
            return ::testing::AssertionFailure()
                   << "channel " << c << " is " << a[c] << " against " << b[c] << " evaluated every frame";
    if (holdsUnsteppedMsegFrames (waiting))
        return ::testing::AssertionSuccess();
    return msegsAndSmoothingAgree (waiting, everyFrame);
}

/** Plays the stretches at quality 0 on a voice given horizons past single
    samples and on a twin that publishes every sample (so that it evaluates
    every route in every frame). Every sample must be the same bits; where
    the waiting voice has no frame counted, so must the MSEG positions and
    every route's smoothing. The last stretch only marks the end. With
    horizonsPastEvents the horizons run on past the next event (as a caller
    other than the engine's whole-block render may give them), so that an
    event lands inside a run of counted frames. */
void expectStretchesSoundAsEveryFrame (const SnapshotEdit& setup,
                                       const std::vector<ReferenceStretch>& stretches,
                                       bool horizonsPastEvents = false)
{
    RunVoice waiting (atQualityZero (setup));
    RunVoice everyFrame (atQualityZero (setup));
    ASSERT_EQ (waiting.voice->oversamplingFactor, 1);
    for (size_t k = 0; k + 1 < stretches.size(); ++k)
    {
        if (stretches[k].event)
            for (auto* v : { &waiting, &everyFrame })
                stretches[k].event (*v->voice, *v->snapshot);
        int counted = 0;
        for (int j = stretches[k].start; j < stretches[k + 1].start; ++j)
        {
            // Horizons past single samples, ending where the next event lands
            // (as the engine's whole-block render ends them).
            waiting.voice->renderHorizonSamples =
                horizonsPastEvents ? 1 + j % 6 : std::min (1 + j % 6, stretches[k + 1].start - j);
            ASSERT_TRUE (renderedAlike (*waiting.voice, *everyFrame.voice, counted))
                << "stretch " << k << ", sample " << j;
        }
        // A stretch of a few samples (an event just before another) may end
        // before a control interval has passed.
        constexpr int shortStretch = 120;
        if (stretches[k].counts && stretches[k + 1].start - stretches[k].start > shortStretch)
            EXPECT_GT (counted, 100) << "stretch " << k << ": the smoothed route should wait for the control update";
        else if (stretches[k].counts)
            continue;
        else
            EXPECT_EQ (counted, 0) << "stretch " << k << ": a moving control's route reads every frame";
    }
}

// A smoothed route from the voice's own MSEG waits for the control update
// and steps its smoothing with the MSEG's counted frames. It must sound as
// the routes evaluated every frame: moving, beside resting routes that wake
// and rest again, through a smoothing change, a new note, a legato note and
// a release.
TEST (UnreadModulatorRunRoutes, ASmoothedWaitingRouteSoundsAsRoutesEvaluatedEveryFrame)
{
    const auto onVoice = [] (std::function<void (Voice&)> act)
    { return [act] (Voice& v, EngineParameterSnapshot&) { act (v); }; };
    const auto onSnapshot = [] (SnapshotEdit edit)
    {
        return [edit] (Voice& v, EngineParameterSnapshot& s)
        {
            edit (s);
            v.applyParameters (s);
        };
    };
    expectStretchesSoundAsEveryFrame (
        smoothedMsegBesideRestingRoutes,
        {
            { 0, nullptr, true },
            { 1500, onVoice ([] (Voice& v) { moveWheel (v, 0.6f); }), false },
            { 2600, onVoice ([] (Voice& v) { moveWheel (v, 0.0f); }), true },
            { 3300,
              onSnapshot ([] (EngineParameterSnapshot& s) { s.synth.routes[0].smoothingSeconds = 0.003f; }),
              true },
            { 4000, onVoice ([] (Voice& v) { v.startNote (60, 0.6f, 1, 3); }), true },
            { 5000,
              onVoice ([] (Voice& v) { v.startLegatoNote (64, 0.7f, 1, 4, 0.0f, true, true, false, nullptr); }),
              true },
            { 6000, onVoice ([] (Voice& v) { v.release(); }), true },
            { 8000, nullptr, false },
        });
}

// The wheel and the smoothed macro move with horizons that run past them:
// each lands inside a run of counted frames. The frames counted before it
// must step the waiting route's smoothing as every frame does, and the
// frames after it read the woken routes (the macro's smoothing keeps the
// voice reading every frame after it returns to 0).
TEST (UnreadModulatorRunRoutes, AControlMovingInsideACountedRunSoundsAsRoutesEvaluatedEveryFrame)
{
    const auto wheel = [] (float value)
    { return [value] (Voice& v, EngineParameterSnapshot&) { moveWheel (v, value); }; };
    const auto macro = [] (float value)
    { return [value] (Voice& v, EngineParameterSnapshot&) { moveMacro1 (v, value); }; };
    expectStretchesSoundAsEveryFrame (smoothedMsegBesideRestingRoutes,
                                      {
                                          { 0, nullptr, true },
                                          { 1501, wheel (0.6f), false },
                                          { 2603, wheel (0.0f), true },
                                          { 3702, macro (0.3f), false },
                                          { 4305, macro (0.0f), false },
                                          { 6000, nullptr, false },
                                      },
                                      true);
}

// A smoothed route whose MSEG ends and holds: the smoothing settles on the
// last level while the route keeps waiting; then the smoothing is turned off
// and on again, and the note released.
TEST (UnreadModulatorRunRoutes, ASmoothedRouteComingToRestSoundsAsRoutesEvaluatedEveryFrame)
{
    const auto smoothing = [] (size_t route, float seconds)
    {
        return [route, seconds] (Voice& v, EngineParameterSnapshot& s)
        {
            s.synth.routes[route].smoothingSeconds = seconds;
            v.applyParameters (s);
        };
    };
    expectStretchesSoundAsEveryFrame (smoothedOneShotMseg,
                                      {
                                          { 0, nullptr, true },
                                          { 4000, smoothing (0, 0.0f), true },
                                          { 4500, smoothing (1, 0.004f), true },
                                          { 5200, smoothing (0, 0.03f), true },
                                          { 6000, [] (Voice& v, EngineParameterSnapshot&) { v.release(); }, true },
                                          { 9000, nullptr, false },
                                      });
}

// Which routes may wait for the control update: a smoothing route only
// where it reads nothing but MSEGs and the event-held values, and not the
// engine's MSEGs beside the voice's own (those step in different frames).
TEST (UnreadModulatorRunRoutes, ASmoothingRouteWaitsOnlyOnMsegsAndHeldValues)
{
    // Route 1 on filter 1's cutoff unless told otherwise; scopes 1 per voice, 0 the engine's.
    struct Verdict
    {
        const char* label;
        float smoothingSeconds;
        int32_t source;
        int32_t via;
        std::array<int32_t, 2> msegScopes; ///< MSEG 1 and 2
        int32_t destination;
        bool waits;
    };
    using namespace velmor;
    constexpr int32_t cutoff = 3, oscillator2Wave = 2;
    const std::vector<Verdict> verdicts{
        { "unsmoothed MSEG 1", 0.0f, modSourceMseg1, modSourceNone, { 1, 1 }, cutoff, true },
        { "smoothed MSEG 1", 0.012f, modSourceMseg1, modSourceNone, { 1, 1 }, cutoff, true },
        { "smoothed MSEG 1 through MSEG 2", 0.012f, modSourceMseg1, modSourceMseg2, { 1, 1 }, cutoff, true },
        { "smoothed MSEG 1, the engine's", 0.012f, modSourceMseg1, modSourceNone, { 0, 1 }, cutoff, true },
        { "smoothed MSEG 1, the engine's, through the wheel",
          0.012f,
          modSourceMseg1,
          modSourceModWheel,
          { 0, 1 },
          cutoff,
          true },
        { "smoothed MSEG 1, the engine's, through LFO 1", 0.012f, modSourceMseg1, modSourceLfo1, { 0, 1 }, cutoff, false },
        { "smoothed MSEG 1, the engine's, to OSC 2 Wave",
          0.012f,
          modSourceMseg1,
          modSourceNone,
          { 0, 1 },
          oscillator2Wave,
          false },
        { "smoothed MSEG 1 through the engine's MSEG 2",
          0.012f,
          modSourceMseg1,
          modSourceMseg2,
          { 1, 0 },
          cutoff,
          false },
        { "smoothed MSEG 1 through the wheel", 0.012f, modSourceMseg1, modSourceModWheel, { 1, 1 }, cutoff, true },
        { "smoothed velocity", 0.012f, modSourceVelocity, modSourceNone, { 1, 1 }, cutoff, true },
        { "smoothed macro 1 through the pitch bend", 0.012f, modSourceMacro1, modSourcePitchBend, { 1, 1 }, cutoff, true },
        { "smoothed wheel through the engine's MSEG 2", 0.012f, modSourceModWheel, modSourceMseg2, { 1, 0 }, cutoff, true },
        { "smoothed wheel through LFO 1", 0.012f, modSourceModWheel, modSourceLfo1, { 1, 1 }, cutoff, false },
        { "smoothed wheel to OSC 2 Wave", 0.012f, modSourceModWheel, modSourceNone, { 1, 1 }, oscillator2Wave, false },
        { "unsmoothed velocity", 0.0f, modSourceVelocity, modSourceNone, { 1, 1 }, cutoff, true },
        { "smoothed MSEG 1 to OSC 2 Wave", 0.012f, modSourceMseg1, modSourceNone, { 1, 1 }, oscillator2Wave, false },
    };
    for (const auto& v : verdicts)
    {
        RunVoice voice (
            [&v] (EngineParameterSnapshot& s)
            {
                msegOnTheCutoff (s);
                auto& route = s.synth.routes[0];
                route.smoothingSeconds = v.smoothingSeconds;
                route.source = v.source;
                route.via = v.via;
                route.destination = v.destination;
                s.synth.msegs[0].scope = v.msegScopes[0];
                s.synth.msegs[1].scope = v.msegScopes[1];
            });
        EXPECT_EQ (voiceRoutesWait (*voice.voice), v.waits) << v.label;
    }
}

// A parameter application between two control updates configures the
// filters from the frame's offsets: a waiting voice must hand it the values
// its routes would have written in the last frame (the frames between
// updates leave the offsets at 0). Applications land at every phase of the
// control interval, with the routes unsmoothed and smoothed.
TEST (UnreadModulatorRunRoutes, AParameterApplicationBetweenUpdatesSeesTheRoutesOffsets)
{
    const auto stretchesFor = []
    {
        std::vector<ReferenceStretch> stretches{ { 0, nullptr, true } };
        for (int k = 0; k < 12; ++k)
            stretches.push_back ({ 1000 + 203 * k,
                                   [k] (Voice& v, EngineParameterSnapshot& s)
                                   {
                                       s.synth.msegs[1].durationSeconds = 0.3f + 0.01f * static_cast<float> (k);
                                       v.applyParameters (s);
                                   },
                                   true });
        stretches.push_back ({ 4000, nullptr, false });
        return stretches;
    };
    for (const auto& setup : { SnapshotEdit (msegBesideRestingRoutes), SnapshotEdit (smoothedMsegBesideRestingRoutes) })
        expectStretchesSoundAsEveryFrame (setup, stretchesFor());
}

// The wheel on filter 1's cutoff waits with MSEG 1's route on it.
// Where the wheel moves inside a control interval and a parameter
// application follows before the update, the filters it configures must
// take the wheel's new value, as the frames between evaluated it.
TEST (UnreadModulatorRunRoutes, AParameterApplicationAfterTheWheelMovedSeesItsNewValue)
{
    const auto wheelBesideMseg = [] (EngineParameterSnapshot& s)
    {
        msegOnTheCutoff (s);
        auto& wheel = s.synth.routes[1];
        wheel.enabled = true;
        wheel.source = velmor::modSourceModWheel;
        wheel.destination = 3; // Filter1 Cutoff
        wheel.amount = 0.8f;
    };
    std::vector<ReferenceStretch> stretches{ { 0, nullptr, true } };
    for (int k = 0; k < 10; ++k)
    {
        const int at = 1000 + 307 * k;
        stretches.push_back ({ at,
                               [k] (Voice& v, EngineParameterSnapshot&)
                               { moveWheel (v, 0.1f * static_cast<float> (k + 1)); },
                               true });
        stretches.push_back ({ at + 1 + k,
                               [k] (Voice& v, EngineParameterSnapshot& s)
                               {
                                   s.synth.msegs[1].durationSeconds = 0.3f + 0.01f * static_cast<float> (k);
                                   v.applyParameters (s);
                               },
                               true });
    }
    stretches.push_back ({ 5000, nullptr, false });
    expectStretchesSoundAsEveryFrame (wheelBesideMseg, stretches);
}

// ENV 2 and 3 restarted by LFO 1's and MSEG 1's cycles read the MSEG's
// position in every frame, stepping its counted frames as they go: the
// smoothed MSEG 2 route beside them must step its smoothing with each of
// those frames, through a new note, a tempo change and a release.
TEST (UnreadModulatorRunRoutes, ASmoothedWaitingRouteBesideCycleTriggersSoundsAsRoutesEvaluatedEveryFrame)
{
    const auto smoothedBesideTriggers = [] (EngineParameterSnapshot& s)
    {
        triggersAndCutoffRoutes (s);
        s.synth.routes[0].smoothingSeconds = 0.012f;
    };
    const auto onVoice = [] (std::function<void (Voice&)> act)
    { return [act] (Voice& v, EngineParameterSnapshot&) { act (v); }; };
    expectStretchesSoundAsEveryFrame (smoothedBesideTriggers,
                                      {
                                          { 0, nullptr, true },
                                          { 1700, onVoice ([] (Voice& v) { v.setTempo (131.0); }), true },
                                          { 2900, onVoice ([] (Voice& v) { v.startNote (69, 0.4f, 1, 5); }), true },
                                          { 4400, onVoice ([] (Voice& v) { v.release(); }), true },
                                          { 7000, nullptr, false },
                                      });
}

// The cycle triggers and the run ends step the smoothed routes' counted
// frames with the routes the voice judged waiting, a verdict kept until what
// it follows from changes. Each stretch changes one such input: the route's
// MSEG, a curve, an inversion, the MSEG's scope, the route's destination,
// the wheel beside it. Each must sound as the routes evaluated every frame.
TEST (UnreadModulatorRunRoutes, AWaitingVerdictFollowsEveryChangeOfWhatItJudged)
{
    const auto setup = [] (EngineParameterSnapshot& s)
    {
        triggersAndCutoffRoutes (s);
        s.synth.routes[0].smoothingSeconds = 0.012f;
        s.synth.msegs[0].mode = 1;
        s.synth.msegs[0].durationSeconds = 0.031f;
        auto& velocity = s.synth.routes[2];
        velocity.enabled = true;
        velocity.source = velmor::modSourceVelocity;
        velocity.destination = 3; // Filter1 Cutoff
        velocity.amount = -0.3f;
        velocity.smoothingSeconds = 0.005f;
    };
    const auto edit = [] (SnapshotEdit change)
    {
        return [change] (Voice& v, EngineParameterSnapshot& s)
        {
            change (s);
            v.applyParameters (s);
        };
    };
    const auto route = [] (EngineParameterSnapshot& s) -> velmor::ModRoute& { return s.synth.routes[0]; };
    expectStretchesSoundAsEveryFrame (
        setup,
        {
            { 0, nullptr, true },
            { 1000, edit ([&] (EngineParameterSnapshot& s) { route (s).source = velmor::modSourceMseg1; }), true },
            { 2000, edit ([&] (EngineParameterSnapshot& s) { route (s).curve = 0.6f; }), true },
            { 3000,
              edit (
                  [&] (EngineParameterSnapshot& s)
                  {
                      route (s).curve = 0.0f;
                      route (s).polarity = 3;
                  }),
              true },
            { 4000,
              edit (
                  [&] (EngineParameterSnapshot& s)
                  {
                      route (s).polarity = 0;
                      s.synth.msegs[0].scope = 0;
                  }),
              true },
            { 5000,
              edit (
                  [&] (EngineParameterSnapshot& s)
                  {
                      s.synth.msegs[0].scope = 1;
                      route (s).destination = 5; // OSC1 Pitch
                  }),
              false },
            { 6000, edit ([&] (EngineParameterSnapshot& s) { route (s).destination = 11; }), true },
            { 7000, [] (Voice& v, EngineParameterSnapshot&) { moveWheel (v, 0.5f); }, true },
            { 8000, [] (Voice& v, EngineParameterSnapshot&) { v.release(); }, true },
            { 9500, nullptr, false },
        });
}

/** Smoothed routes on held values to the two cutoffs, beside MSEG 1's
    smoothed route: the wheel on filter 1's (12 ms), macro 1 through the
    velocity on filter 2's (8 ms) and the velocity on filter 1's (5 ms).
    Every one waits for the control update. */
void smoothedHeldValuesOnTheCutoffs (EngineParameterSnapshot& s)
{
    msegOnTheCutoff (s);
    s.synth.routes[0].smoothingSeconds = 0.012f;
    struct Held
    {
        int32_t source;
        int32_t via;
        int32_t destination;
        float amount;
        float smoothingSeconds;
    };
    const std::array<Held, 3> held{ { { velmor::modSourceModWheel, velmor::modSourceNone, 3, 0.6f, 0.012f },
                                      { velmor::modSourceMacro1, velmor::modSourceVelocity, 11, -0.5f, 0.008f },
                                      { velmor::modSourceVelocity, velmor::modSourceNone, 3, 0.3f, 0.005f } } };
    for (size_t k = 0; k < held.size(); ++k)
    {
        auto& route = s.synth.routes[k + 1];
        route.enabled = true;
        route.source = held[k].source;
        route.via = held[k].via;
        route.destination = held[k].destination;
        route.amount = held[k].amount;
        route.smoothingSeconds = held[k].smoothingSeconds;
    }
}

// Smoothed routes on the wheel, a macro and the velocity wait for the
// control update and step their smoothing in the counted frames with the
// values those frames saw. The controls move at every phase of the control
// interval (twice within a few samples too), a parameter application lands
// between updates, and a new note, a legato note and a release follow: every
// sample, MSEG position and route smoothing must be as with the routes
// evaluated every frame, with horizons ending at the events and running past
// them.
TEST (UnreadModulatorRunRoutes, SmoothedRoutesOnHeldValuesSoundAsRoutesEvaluatedEveryFrame)
{
    const auto onVoice = [] (std::function<void (Voice&)> act)
    { return [act] (Voice& v, EngineParameterSnapshot&) { act (v); }; };
    std::vector<ReferenceStretch> stretches{ { 0, nullptr, true } };
    for (int k = 0; k < 8; ++k)
    {
        const int at = 700 + 263 * k;
        const float value = 0.15f * static_cast<float> (k % 5);
        stretches.push_back ({ at, onVoice ([value] (Voice& v) { moveWheel (v, value); }), true });
        stretches.push_back ({ at + 1 + k, onVoice ([value] (Voice& v) { moveMacro1 (v, 0.8f - value); }), true });
    }
    stretches.push_back ({ 3000,
                           [] (Voice& v, EngineParameterSnapshot& s)
                           {
                               s.synth.routes[1].smoothingSeconds = 0.02f;
                               v.applyParameters (s);
                           },
                           true });
    // Past this point horizons end at the events: a note start inside an
    // open run is a case of its own.
    const auto controlsAndApplication = stretches.size() + 1;
    stretches.push_back ({ 3500, onVoice ([] (Voice& v) { v.startNote (62, 0.45f, 1, 3); }), true });
    stretches.push_back ({ 4300, onVoice ([] (Voice& v) { moveWheel (v, 0.9f); }), true });
    stretches.push_back (
        { 4800,
          onVoice ([] (Voice& v) { v.startLegatoNote (65, 0.9f, 1, 4, 0.0f, true, true, false, nullptr); }),
          true });
    stretches.push_back ({ 5600, onVoice ([] (Voice& v) { v.release(); }), true });
    stretches.push_back ({ 5603, onVoice ([] (Voice& v) { moveWheel (v, 0.2f); }), true });
    stretches.push_back ({ 7000, nullptr, false });

    {
        SCOPED_TRACE ("horizons ending at the events");
        expectStretchesSoundAsEveryFrame (smoothedHeldValuesOnTheCutoffs, stretches);
    }
    {
        SCOPED_TRACE ("horizons past the events");
        stretches.resize (controlsAndApplication);
        stretches.back().event = nullptr;
        stretches.back().counts = false;
        expectStretchesSoundAsEveryFrame (smoothedHeldValuesOnTheCutoffs, stretches, true);
    }
}

/** The engine's MSEG 1 on filter 1's cutoff (smoothed over 12 ms or not)
    beside the voice's own MSEG 2 through 8 ms of smoothing on filter 2's. */
SnapshotEdit engineMsegBesideOwnMseg (float engineSmoothingSeconds)
{
    return [engineSmoothingSeconds] (EngineParameterSnapshot& s)
    {
        msegOnTheCutoff (s);
        s.synth.msegs[0].scope = 0;
        s.synth.routes[0].smoothingSeconds = engineSmoothingSeconds;
        auto& own = s.synth.msegs[1];
        own.mode = 1;
        own.durationSeconds = 0.023f;
        auto& route = s.synth.routes[1];
        route.enabled = true;
        route.source = velmor::modSourceMseg2;
        route.destination = 11; // Filter2 Cutoff
        route.amount = -0.4f;
        route.smoothingSeconds = 0.008f;
    };
}

/** The engine's MSEG 1 as the engine's per-sample render hands it to a
    voice: a new value at every sample, with a jump at each 256-sample
    block's start. */
float engineMsegValueAt (int sample)
{
    const float ramp = static_cast<float> (sample % 1700) / 850.0f - 1.0f;
    const float jump = 0.3f * static_cast<float> ((sample / 256) % 3) - 0.3f;
    return std::clamp (ramp + jump, -1.0f, 1.0f);
}

// A route on the engine's MSEG reads a value that moves at every sample
// (the engine's per-sample render hands it over, one sample a call). Smoothed
// or not, beside a smoothed route on the voice's own MSEG, through a new note,
// parameter applications (one a sample after another) and a release, the
// voice waits for its control updates and must sound as one that evaluates
// every route in every frame; where it has no frame counted, its MSEG
// positions and every route's smoothing must agree too.
TEST (UnreadModulatorRunRoutes, RoutesOnTheEnginesMsegSoundAsRoutesEvaluatedEveryFrame)
{
    const auto application = [] (SnapshotEdit edit)
    {
        return [edit] (Voice& v, EngineParameterSnapshot& s)
        {
            edit (s);
            v.applyParameters (s);
        };
    };
    const std::vector<ReferenceStretch> stretches{
        { 0, nullptr, false },
        { 1500, [] (Voice& v, EngineParameterSnapshot&) { v.startNote (60, 0.6f, 1, 3); }, false },
        { 2300, application ([] (EngineParameterSnapshot& s) { s.synth.routes[0].amount = -0.8f; }), false },
        { 2301, application ([] (EngineParameterSnapshot& s) { s.synth.routes[1].smoothingSeconds = 0.02f; }), false },
        { 3000, application ([] (EngineParameterSnapshot& s) { s.synth.msegs[1].durationSeconds = 0.029f; }), false },
        { 3003, application ([] (EngineParameterSnapshot&) {}), false },
        { 3900, [] (Voice& v, EngineParameterSnapshot&) { v.release(); }, false },
        { 6000, nullptr, false },
    };
    for (const float smoothing : { 0.012f, 0.0f })
    {
        SCOPED_TRACE (smoothing > 0.0f ? "smoothed" : "unsmoothed");
        RunVoice waiting (atQualityZero (engineMsegBesideOwnMseg (smoothing)));
        RunVoice everyFrame (atQualityZero (engineMsegBesideOwnMseg (smoothing)));
        int counted = 0;
        for (size_t k = 0; k + 1 < stretches.size(); ++k)
        {
            if (stretches[k].event)
                for (auto* v : { &waiting, &everyFrame })
                    stretches[k].event (*v->voice, *v->snapshot);
            for (int j = stretches[k].start; j < stretches[k + 1].start; ++j)
            {
                for (auto* v : { waiting.voice.get(), everyFrame.voice.get() })
                    v->modulationContext.mseg1and2[0] = engineMsegValueAt (j);
                ASSERT_TRUE (renderedAlike (*waiting.voice, *everyFrame.voice, counted))
                    << "stretch " << k << ", sample " << j;
            }
        }
        EXPECT_GT (counted, 1000) << "the route on the engine's MSEG should wait for the control update";
    }
}

// The same routes at 2x and 4x, where a voice renders two or four frames a
// sample (both read the sample's engine value): the output, hashed, must be
// the one recorded while these voices evaluated every route in every frame.
// A parameter application, a new note and a release land in the passage.
TEST (UnreadModulatorRunRoutes, RoutesOnTheEnginesMsegOversampledRenderTheRecordedOutput)
{
    struct Recorded
    {
        int quality;
        float smoothingSeconds;
        uint64_t hash;
    };
    const std::array<Recorded, 4> recorded{ { { 1, 0.012f, 0xfbf80a51fb654a3bull },
                                              { 1, 0.0f, 0x143798c7734d936full },
                                              { 2, 0.012f, 0xddc4a1a310b41b35ull },
                                              { 2, 0.0f, 0x12894104d32ad4b9ull } } };
    for (const auto& r : recorded)
    {
        RunVoice rig (
            [&r] (EngineParameterSnapshot& s)
            {
                engineMsegBesideOwnMseg (r.smoothingSeconds) (s);
                s.synth.filterRouting.qualityMode = r.quality;
            });
        auto& voice = *rig.voice;
        uint64_t hash = 1469598103934665603ull; // FNV-1a over the output bits
        int counted = 0;
        for (int j = 0; j < 9000; ++j)
        {
            if (j == 3000 || j == 4000)
            {
                if (j == 3000)
                    rig.snapshot->synth.msegs[1].durationSeconds = 0.029f;
                else
                    rig.snapshot->synth.routes[0].amount = -0.8f;
                voice.applyParameters (*rig.snapshot);
            }
            if (j == 5000)
                voice.startNote (60, 0.6f, 1, 3);
            if (j == 7000)
                voice.release();
            voice.modulationContext.mseg1and2[0] = engineMsegValueAt (j);
            float left = 0.0f, right = 0.0f;
            voice.renderSample (left, right, j % 256 == 255, false, 0);
            counted += holdsUnsteppedMsegFrames (voice) ? 1 : 0;
            hash = (hash ^ bitsOf (left)) * 1099511628211ull;
            hash = (hash ^ bitsOf (right)) * 1099511628211ull;
        }
        const std::string label = "quality " + std::to_string (r.quality) + (r.smoothingSeconds > 0.0f ? ", smoothed" : "");
        EXPECT_EQ (hash, r.hash) << label;
        EXPECT_GT (counted, 1000) << label << ": the route should wait for the control update";
    }
}

// The waiting smoothed routes on held values, their steps at the render
// entries that move the controls and the counted frames' catch-up allocate
// nothing.
TEST (UnreadModulatorRunRoutes, SmoothedRoutesOnHeldValuesAllocateNothing)
{
    RunVoice rig (atQualityZero (smoothedHeldValuesOnTheCutoffs));
    auto& voice = *rig.voice;
    const auto render = [&voice] (int samples, int& counted)
    {
        for (int j = 0; j < samples; ++j)
        {
            float left = 0.0f, right = 0.0f;
            voice.renderHorizonSamples = 1 + j % 6;
            voice.renderSample (left, right, false, false, 0);
            counted += holdsUnsteppedMsegFrames (voice) ? 1 : 0;
        }
    };
    int counted = 0;
    render (500, counted);

    velmor::test::ScopedAllocationCounter counter;
    for (int k = 0; k < 6; ++k)
    {
        moveWheel (voice, 0.1f * static_cast<float> (k + 1));
        render (37 + 11 * k, counted);
        moveMacro1 (voice, 0.5f - 0.05f * static_cast<float> (k));
        render (150, counted);
    }
    EXPECT_EQ (counter.allocations(), 0u);
    EXPECT_GT (counted, 500) << "the smoothed routes should wait for the control update";
}

} // namespace
