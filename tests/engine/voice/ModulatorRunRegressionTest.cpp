/*
 * Renders a fixed passage of 110 blocks for each case through a fresh engine and folds every
 * output sample into one hash that must equal the recorded one. A case supplies an edit of the
 * starting snapshot and an optional script that runs before each block, where it may change the
 * snapshot, the display switch or the events. Small builders make scripts that add and remove
 * routes or turn the display on and off, and two scripts can be joined. Notes, block sizes and
 * script timing all shape the output, so a change to them calls for new recorded values.
 */
#include "engine/EngineEvent.h"
#include "engine/SynthEngine.h"
#include "engine/modulation/ModSources.h"

#include "OutputHash.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace
{

using voicetest::addRoute;
using voicetest::expectDistinctHashes;
using voicetest::expectRecordedHash;
using voicetest::noteEvent;
using voicetest::OutputHash;
using voicetest::removeRoutes;

/** Pins the exact output of passages in which the per-voice modulators run
    through blocks the engine renders whole (no events, no routes: long render
    horizons) and through blocks it renders sample by sample, with block sizes
    that move the control updates and the horizon against each other: the
    amplitude envelope and ENV 2..8 in every stage with the key released in
    each, amounts and sustain moving under unread envelopes, LFOs of every
    waveform free-running and key-synced, synced, at modulated rate, phase and
    depth, the MSEGs, LFO 5..8, FM lanes, retrigger and legato, routes reading
    the modulators per frame and per control update, the display, qualities
    0, 1 and 2. Every sample, and every display word while the display is on,
    must stay as recorded. */
constexpr double sampleRate = 48000.0;
// Also the length of the output buffers, so no entry of blockSizes may exceed it.
constexpr int maximumBlock = 512;
// Ten full turns of the seven block sizes: the first key is held for 10 x 1090 = 10900 samples,
// about 227 ms, and the release starts on a 256-sample block.
constexpr int heldBlocks = 70;
// These blocks add 6356 samples, about 132 ms, so the 0.2 s release of slowContours is still
// running when the passage ends.
constexpr int releasedBlocks = 40;

/** Block sizes in turn: long and short whole blocks, single samples. */
constexpr std::array<int, 7> blockSizes{ 256, 37, 512, 1, 100, 3, 181 };

using Snapshot = velmor::EngineParameterSnapshot;
using Type = velmor::EngineEventType;

// What a script sees and may change before a block: the snapshot is the renderer's own, held by
// reference, while display and events are copies that the renderer reads back after the script has
// run.
struct BlockStep
{
    Snapshot& snapshot;
    int block;
    bool display;
    std::vector<velmor::EngineEvent> events;
};
using Script = std::function<bool (BlockStep&)>;

struct RunCase
{
    const char* label;
    std::function<void (Snapshot&)> start;
    // Returns true when it changed the snapshot and the engine should take it over; null for a
    // case that stays as it started.
    Script script;
    uint64_t expectedHash;
};

constexpr int filter1Cutoff = 3;
constexpr int ampLevel = 33;
constexpr int lfo1Rate = 61;

/** The notes of every passage: four keys started at different blocks (so
    they are in different stages when released together), one retriggered. */
std::vector<velmor::EngineEvent> noteEventsOf (int block)
{
    // The last argument of an event is its position in the block, so it must stay below the
    // block's size. Block 33 falls on size index 33 % 7 = 5, a block of 3 samples, where positions
    // 0 and 2 are the first and last; block 52 falls on the single-sample size, which leaves just
    // 0.
    switch (block)
    {
        case 0:
            return { noteEvent (Type::noteOn, 48, 0.8f, 0) };
        case 6:
            return { noteEvent (Type::noteOn, 55, 0.45f, 1) };
        case 19:
            return { noteEvent (Type::noteOn, 60, 1.0f, 0) };
        case 33:
            return { noteEvent (Type::noteOff, 55, 0.3f, 0), noteEvent (Type::noteOn, 55, 0.7f, 2) };
        case 52:
            return { noteEvent (Type::noteOn, 67, 0.6f, 0) };
        // By the times in slowContours, key 48 has been held 227 ms and is in its decay, key 55
        // has had 117 ms since its second strike and is in its hold, and key 67 after 51 ms is
        // still in its attack.
        case heldBlocks:
            return { noteEvent (Type::noteOff, 48, 0.0f, 0),
                     noteEvent (Type::noteOff, 55, 0.5f, 0),
                     noteEvent (Type::noteOff, 60, 0.2f, 0),
                     noteEvent (Type::noteOff, 67, 0.9f, 0) };
        default:
            return {};
    }
}

OutputHash renderCase (const RunCase& c)
{
    Snapshot snapshot;
    snapshot.synth.filterPair.voiceLimit = 16;
    snapshot.synth.sourceSwitches.sourceEnabled[0] = true;
    c.start (snapshot);

    auto engine = std::make_unique<velmor::SynthEngine>();
    engine->prepare (sampleRate, maximumBlock);
    engine->applyParameterSnapshot (snapshot);
    engine->setOutputGain (1.0f);

    std::vector<float> left (maximumBlock);
    std::vector<float> right (maximumBlock);
    OutputHash hash;
    bool display = false;

    for (int b = 0; b < heldBlocks + releasedBlocks; ++b)
    {
        BlockStep step{ snapshot, b, display, noteEventsOf (b) };
        // Edits to the snapshot reach the engine when the script returns true; edits made with
        // false would wait for the next script call that does.
        if (c.script && c.script (step))
            engine->applyParameterSnapshot (snapshot);
        // The engine is told just when the state changes, and before the block is rendered, so the
        // display covers the block in which it was turned on.
        if (step.display != display)
        {
            display = step.display;
            engine->setDisplaySnapshotEnabled (display);
        }

        const int samples = blockSizes[static_cast<size_t> (b) % blockSizes.size()];
        const auto& events = step.events;
        engine->renderBlock (left.data(),
                             right.data(),
                             samples,
                             events.empty() ? nullptr : events.data(),
                             static_cast<int> (events.size()));
        for (int i = 0; i < samples; ++i)
        {
            hash.add (left[static_cast<size_t> (i)]);
            hash.add (right[static_cast<size_t> (i)]);
        }
        // Display words join the hash after the block's samples, so a case with the display on
        // pins what is shown as well as what is heard.
        if (display)
            for (const uint32_t word : engine->readDisplaySnapshot().words)
                hash.addWord (word);
    }
    return hash;
}

/** Slow contours: the keys released together find them in different stages. */
void slowContours (Snapshot& s)
{
    // Delay, attack, hold and decay together take 20 + 90 + 40 + 150 = 300 ms, longer than the 227
    // ms the first key is held, so the final release catches the keys before their sustain.
    auto& amp = s.synth.noteHandling.ampEnvelope;
    amp.tail.delaySeconds = 0.02f;
    amp.attackSeconds = 0.09f;
    amp.holdSeconds = 0.04f;
    amp.decaySeconds = 0.15f;
    amp.sustain = 0.55f;
    amp.releaseSeconds = 0.2f;
    amp.attackCurve = 0.4f;
    amp.decayCurve = -0.3f;
    amp.releaseCurve = 0.5f;

    auto& block = s.synth.envelopeBlock;
    const float amounts[] = { 0.9f, 0.7f, -0.6f, 0.8f, 0.5f, 0.4f, -0.75f };
    // Times grow with the number: ENV 2 has finished its 60 ms attack and 100 ms decay well inside
    // the first key's 227 ms, while ENV 8 is still in its 240 ms attack at the release. Index n -
    // 2 matches the amounts, which start at ENV 2.
    for (int n = 2; n <= 8; ++n)
    {
        auto& e = block.envelope (n);
        e.tail.amount = amounts[n - 2];
        e.attackSeconds = 0.03f * static_cast<float> (n);
        e.decaySeconds = 0.05f * static_cast<float> (n);
        e.sustain = 0.1f * static_cast<float> (n);
        e.releaseSeconds = 0.04f * static_cast<float> (n);
    }
    block.envelope (3).tail.delaySeconds = 0.03f;
    block.envelope (4).holdSeconds = 0.06f;
    block.envelope (6).tail.loop = true;
    block.envelope (7).tail.adMode = true;
}

/** LFO 1..4 on four waveforms: free-running, key-synced, synced to the tempo. */
void lfoShapes (Snapshot& s, std::array<int, 4> waveforms)
{
    auto& lfos = s.synth.lfoBlock.lfos;
    const float rates[] = { 4.7f, 0.9f, 13.0f, 2.2f };
    for (size_t k = 0; k < 4; ++k)
    {
        // Waveform numbers as the case labels use them: 0 sine, 1 triangle, 2 saw up, 3 square, 4
        // saw down, 5 S&H. The trigger, tempo and symmetry settings below belong to a position,
        // not to a waveform, so reordering the numbers tries a waveform under other settings.
        lfos[k].waveform = waveforms[k];
        lfos[k].rateHz = rates[k];
        lfos[k].startPhase = 0.1f * static_cast<float> (k);
    }
    lfos[1].triggerMode = 0;
    lfos[1].retrigger = false;
    lfos[2].tempoSync = true;
    lfos[2].syncBeats = 0.25f;
    lfos[3].bipolar = true;
    lfos[3].symmetry = 0.3f;
}

// Each route is source id, destination id and amount, kept as floats in one array; ids this small
// survive the trip through float and back.
Script routesBetween (int from, int until, std::vector<std::array<float, 3>> routes)
{
    return [from, until, routes] (BlockStep& step)
    {
        if (step.block == from)
        {
            for (const auto& r : routes)
                addRoute (step.snapshot, static_cast<int> (r[0]), static_cast<int> (r[1]), r[2]);
            return true;
        }
        // The routes hold from block from up to but not including until, because scripts run
        // before their block is rendered.
        if (step.block == until)
        {
            removeRoutes (step.snapshot);
            return true;
        }
        return false;
    };
}

Script displayBetween (int from, int until)
{
    return [from, until] (BlockStep& step)
    {
        if (step.block == from)
            step.display = true;
        if (step.block == until)
            step.display = false;
        // The renderer compares step.display itself, so no snapshot has to be applied.
        return false;
    };
}

Script both (Script first, Script second)
{
    return [first, second] (BlockStep& step)
    {
        // Both scripts run before the results are joined; first (step) || second (step) would skip
        // the second, and its edits, whenever the first returned true.
        const bool a = first (step);
        const bool b = second (step);
        return a || b;
    };
}

float f (int id)
{
    return static_cast<float> (id);
}

const std::vector<RunCase>& runCases()
{
    using namespace velmor;
    // Several cases leave a modulator unread for many blocks and then route it: the sound then
    // shows whether its stage or phase was kept up while no route used it.
    static const std::vector<RunCase> cases{
        { "the starting sound, quality 1", [] (Snapshot&) {}, nullptr, 0x500fc0b49d749bcbull },
        { "the starting sound, quality 0",
          [] (Snapshot& s) { s.synth.filterRouting.qualityMode = 0; },
          nullptr,
          0xd1f01b90f71c8323ull },
        { "the starting sound, quality 2",
          [] (Snapshot& s) { s.synth.filterRouting.qualityMode = 2; },
          nullptr,
          0x820a222fbc79c0afull },
        { "slow contours released in every stage, unread", slowContours, nullptr, 0x7c42b0d6f42ce1cbull },
        { "slow contours, ENV 2..8 routed only in the release",
          slowContours,
          routesBetween (heldBlocks + 3,
                         heldBlocks + 25,
                         { { f (modSourceEnv2), f (filter1Cutoff), 0.7f },
                           { f (modSourceEnv3), f (ampLevel), -0.4f },
                           { f (modSourceEnv4), f (filter1Cutoff), -0.3f },
                           { f (modSourceEnv5), f (ampLevel), 0.3f },
                           { f (modSourceEnv8), f (filter1Cutoff), 0.6f } }),
          0x26a9e4c9fbed14dfull },
        { "slow contours, display on while held and released",
          slowContours,
          displayBetween (25, heldBlocks + 10),
          0x30ddca5316339dd8ull },
        { "slow contours at quality 2, ENV 2 reads LFO 1's rate per control update",
          [] (Snapshot& s)
          {
              slowContours (s);
              s.synth.filterRouting.qualityMode = 2;
          },
          routesBetween (40,
                         heldBlocks + 15,
                         { { f (modSourceEnv2), f (lfo1Rate), 0.5f }, { f (modSourceLfo1), f (ampLevel), 0.4f } }),
          0x37a3ca306ec14c8bull },
        { "ENV 1 amount, velocity and sustain change while unread",
          slowContours,
          [] (BlockStep& step)
          {
              auto& s = step.snapshot.synth;
              if (step.block == 27)
              {
                  s.lfoBlock.envelopeLevels[0] = 0.6f;
                  s.noteHandling.ampEnvelope.sustain = 0.3f;
                  return true;
              }
              if (step.block == 45)
              {
                  s.lfoBlock.envelopeLevels[0] = -0.5f;
                  s.noteHandling.ampEnvelope.velocityAmount = 0.4f;
                  s.noteHandling.ampEnvelope.releaseSeconds = 0.05f;
                  return true;
              }
              // Comes 293 samples, about 6 ms, after the keys were released: the release time goes
              // from 0.05 to 0.4 s while the releases are already running.
              if (step.block == heldBlocks + 2)
              {
                  s.noteHandling.ampEnvelope.releaseSeconds = 0.4f;
                  s.lfoBlock.envelopeLevels[1] = 0.8f;
                  return true;
              }
              return false;
          },
          0xa0504d53b1989d57ull },
        { "LFOs sine, saw up, square, S&H unread, routed mid-note",
          [] (Snapshot& s) {
              lfoShapes (s, { 0, 2, 3, 5 });
          },
          both (routesBetween (30,
                               48,
                               { { f (modSourceLfo1), f (filter1Cutoff), 0.5f },
                                 { f (modSourceLfo2), f (ampLevel), 0.5f },
                                 { f (modSourceLfo3), f (filter1Cutoff), -0.4f },
                                 { f (modSourceLfo4), f (ampLevel), 0.3f } }),
                displayBetween (60, heldBlocks + 20)),
          0xaa74fb53b9ea6caaull },
        { "LFOs triangle, saw down, sine, S&H with delay, fade, one-shot and smoothing",
          [] (Snapshot& s)
          {
              lfoShapes (s, { 1, 4, 0, 5 });
              auto& lfos = s.synth.lfoBlock.lfos;
              lfos[0].delaySeconds = 0.05f;
              lfos[0].fadeInSeconds = 0.1f;
              lfos[1].oneShot = true;
              lfos[2].smoothingSeconds = 0.01f;
              lfos[3].shiftBitCount = 3;
              lfos[3].shiftSeed = 7;
          },
          routesBetween (25,
                         heldBlocks + 8,
                         { { f (modSourceLfo1), f (filter1Cutoff), 0.5f },
                           { f (modSourceLfo2), f (ampLevel), 0.5f },
                           { f (modSourceLfo4), f (ampLevel), 0.3f } }),
          0xe2b26a5f9f204903ull },
        { "LFO rate positions, levels and a morph while unread, then read",
          [] (Snapshot& s)
          {
              lfoShapes (s, { 0, 1, 2, 3 });
              auto& block = s.synth.lfoBlock;
              block.ratePosition[0] = 0.4f;
              block.ratePosition[2] = 0.7f;
              block.rateLaw[2] = true;
              block.lfoLevels[1] = -0.6f;
              block.lfos[3].lumenShape = 0.5f;
              block.lfos[0].chaos = true;
          },
          [] (BlockStep& step)
          {
              auto& block = step.snapshot.synth.lfoBlock;
              // Position, rate and level jump at block 22 with no route in place; the routes of
              // block 41 then bring out where the phases have got to, and stay until the end.
              if (step.block == 22)
              {
                  block.ratePosition[0] = 0.6f;
                  block.lfos[1].rateHz = 7.0f;
                  block.lfoLevels[1] = 0.9f;
                  return true;
              }
              if (step.block == 41)
              {
                  addRoute (step.snapshot, modSourceLfo1, ampLevel, 0.6f);
                  addRoute (step.snapshot, modSourceLfo2, filter1Cutoff, 0.4f);
                  addRoute (step.snapshot, modSourceLfo3, ampLevel, 0.2f);
                  return true;
              }
              return false;
          },
          0x415ef0dcaaaa4823ull },
        { "MSEG 1 and 2 per voice, routed",
          [] (Snapshot& s)
          {
              slowContours (s);
              s.synth.msegs[0].durationSeconds = 0.3f;
              s.synth.msegs[0].pointLevels[0] = 0.8f;
              s.synth.msegs[1].mode = 1;
              s.synth.msegs[1].bipolar = true;
              s.synth.msegs[1].pointLevels[0] = -0.5f;
          },
          routesBetween (
              15,
              heldBlocks + 12,
              { { f (modSourceMseg1), f (filter1Cutoff), 0.6f }, { f (modSourceMseg2), f (ampLevel), 0.3f } }),
          0x082c928f3d8bd6afull },
        { "LFO 5 and 6 on, FM lane reading LFO 1",
          [] (Snapshot& s)
          {
              lfoShapes (s, { 0, 2, 3, 5 });
              auto& block = s.synth.lfoBlock;
              block.lfo5to8Enabled = { true, true, false, false };
              block.lfos[4].rateHz = 6.0f;
              block.lfos[5].waveform = 3;
          },
          [] (BlockStep& step)
          {
              auto& switches = step.snapshot.synth.sourceSwitches;
              if (step.block == 26)
              {
                  switches.sharedFmBank.modulationSource = 1;
                  switches.sharedFmBank.modulationDepth = 0.4f;
                  return true;
              }
              // The lane's source goes back to 0 in the same step that routes LFO 5; LFO 6 is
              // switched on but gets no route in this case.
              if (step.block == 50)
              {
                  switches.sharedFmBank.modulationSource = 0;
                  addRoute (step.snapshot, velmor::modSourceLfo5, ampLevel, 0.5f);
                  return true;
              }
              return false;
          },
          0x9bd4899b66d02037ull },
        { "mono retrigger with slow contours and LFOs",
          [] (Snapshot& s)
          {
              slowContours (s);
              lfoShapes (s, { 5, 0, 2, 1 });
              s.synth.noteHandling.voiceMode = 1;
          },
          routesBetween (36, 60, { { f (modSourceEnv2), f (filter1Cutoff), 0.6f } }),
          0x275fffc59059bdabull },
        { "legato with slow contours and LFOs, display on",
          [] (Snapshot& s)
          {
              slowContours (s);
              lfoShapes (s, { 3, 4, 0, 2 });
              s.synth.noteHandling.voiceMode = 2;
          },
          displayBetween (30, heldBlocks + 5),
          0x6ca81a8ec63d835eull },
        { "quality changes under unread modulators",
          [] (Snapshot& s)
          {
              slowContours (s);
              lfoShapes (s, { 0, 2, 3, 5 });
          },
          [] (BlockStep& step)
          {
              auto& routing = step.snapshot.synth.filterRouting;
              // Quality goes from 1, the starting value, to 2 and then 0. The routes follow at
              // block 58, after both changes, so LFO 3 and ENV 4 reach the sound with what they
              // carried through them.
              if (step.block == 12 || step.block == 44)
              {
                  routing.qualityMode = step.block == 12 ? 2 : 0;
                  return true;
              }
              if (step.block == 58)
              {
                  addRoute (step.snapshot, velmor::modSourceLfo3, ampLevel, 0.4f);
                  addRoute (step.snapshot, velmor::modSourceEnv4, filter1Cutoff, 0.4f);
                  return true;
              }
              return false;
          },
          0x31984cb90744a61bull },
    };
    return cases;
}

class ModulatorRunRegression : public ::testing::TestWithParam<size_t>
{
};

TEST_P (ModulatorRunRegression, RendersTheRecordedOutputExactly)
{
    const auto& c = runCases()[GetParam()];
    const auto hash = renderCase (c);
    expectRecordedHash ("modulator runs", c.label, hash, c.expectedHash, 0.0f);
}

TEST (ModulatorRunRegressionCases, DifferentPassagesRenderDifferentOutput)
{
    // Two equal hashes would mean that what sets two passages apart does not reach the output, and
    // one of them tests nothing new.
    expectDistinctHashes (runCases());
}

// 16 is the number of entries in runCases; a case added there is rendered once this bound is
// raised with it.
INSTANTIATE_TEST_SUITE_P (Passages, ModulatorRunRegression, ::testing::Range<size_t> (0, 16));

} // namespace
