/*
 * Checks that the values a voice keeps between frames equal those it would get by rechecking
 * everything. Each passage is a snapshot setup plus events at given frames, played on twin voices
 * whose frame results are compared through firstDifference; the callback that marks the inputs as
 * moved makes one twin the reference. A second suite repeats this for single modulation
 * destinations beside a moving cutoff. The last test looks at the mark directly: the entry points
 * that change slow inputs must raise it, and rendering must clear it.
 */
#include "OutputHash.h"
#include "TwinVoicePassage.h"

#include "engine/EngineParameterSnapshot.h"
#include "engine/voice/Voice.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace
{

using velmor::EngineParameterSnapshot;
using velmor::Voice;
using voicetest::addRoute;
using voicetest::expectTwinsAgree;
using voicetest::parameterChange;
using voicetest::PassageEvent;
using voicetest::PlayedVoice;
using voicetest::sameBits;
using voicetest::SnapshotEdit;

/** The frame render keeps the per-source values, the saturator amounts and
    the unit plan between frames and rechecks them only where the voice marks
    its slow inputs moved. These tests play the same passage on two voices:
    one renders as usual, the other is told before every frame that every
    input may have moved, which is the plain compare-everything behaviour.
    Every frame both must agree bit for bit. */
constexpr int passageFrames = 2400;

// One passage: setup shapes the snapshot the voice starts from, and the events act on the running
// voice at their frames. An empty event list means that anything moving comes from the voice's own
// modulation.
struct TrackingCase
{
    const char* label;
    SnapshotEdit setup;
    std::vector<PassageEvent> events;
};

/** Compares what the source render handed on in this frame; returns the first difference. */
const char* firstDifference (const Voice& tracked, const Voice& reference)
{
    // The groups are checked from the source values towards what is made from them. One stale
    // value tends to upset everything after it, so the first name returned is the one closest to
    // the cause.
    const auto& a = tracked.frame;
    const auto& b = reference.frame;
    if (!sameBits (a.sources, b.sources))
        return "source values";
    if (!sameBits (a.fmAmount, b.fmAmount) || !sameBits (a.ringAmount, b.ringAmount))
        return "FM or ring amount";
    if (!sameBits (a.vectorX, b.vectorX) || !sameBits (a.vectorY, b.vectorY) || !sameBits (a.vectorAmount, b.vectorAmount))
        return "vector values";
    if (!sameBits (tracked.sourceRender.slotAmounts, reference.sourceRender.slotAmounts) ||
        !sameBits (tracked.sourceRender.silenceResponse, reference.sourceRender.silenceResponse))
        return "saturator amounts";
    // Outputs stored by the units carry over into later frames, so a difference here would go on
    // spreading even after the values agree again.
    if (!sameBits (tracked.sourceRender.previousOutputs, reference.sourceRender.previousOutputs))
        return "stored unit outputs";
    if (!sameBits (a.sourcePairs, b.sourcePairs) || !sameBits (a.ringPair, b.ringPair))
        return "source pairs";
    if (tracked.frameState.decimation.modelEngineAudible != reference.frameState.decimation.modelEngineAudible)
        return "model-engine flag";
    // Null means that the twins agree. The other results are string literals, so the pointer stays
    // valid for any message.
    return nullptr;
}

void twoSources (EngineParameterSnapshot& s)
{
    // Switches and levels are set for all four sources, so the setup does not depend on what the
    // starting snapshot holds for C and D.
    s.synth.sourceSwitches.sourceEnabled = { true, true, false, false };
    s.synth.sourceCore.gain = { 0.5f, 0.4f, 0.0f, 0.0f };
}

/** "osc1Warp2Amount": a parameter row, applied to the voice's block at the control rate. */
constexpr int osc1Warp2AmountDestination = 552 + 93;

const std::vector<TrackingCase>& trackingCases()
{
    // The rows differ in how a value gets moved: by a parameter change, a note event, a direct
    // write to the voice's context, or modulation running every frame. Each is a separate way for
    // a kept value to go stale, so a new input to the source values calls for a row that moves it.
    static const std::vector<TrackingCase> cases{
        { "one source, nothing moves", [] (EngineParameterSnapshot&) {}, {} },
        { "levels, positions, warp, FM and ring change in the note",
          twoSources,
          { parameterChange (300,
                             [] (EngineParameterSnapshot& s)
                             {
                                 // Several kinds of value change in one frame, and the event at
                                 // frame 1500 then moves a single level. A recheck that stops at
                                 // the first difference it finds would show up in the first event.
                                 s.synth.sourceCore.gain = { 0.1f, 0.8f, 0.0f, 0.0f };
                                 s.synth.sourceCore.wavetablePosition[0] = 0.7f;
                                 s.synth.sourceCore.warpMode[0] = 3;
                                 s.synth.sourceCore.warpAmount[0] = 0.6f;
                                 s.synth.filterRouting.fmAmount = 0.4f;
                                 s.synth.filterRouting.ringAmount = 0.3f;
                             }),
            parameterChange (1500, [] (EngineParameterSnapshot& s) { s.synth.sourceCore.gain[0] = 0.9f; }) } },
        { "sources C and D come in and the unison grows",
          twoSources,
          { parameterChange (200,
                             [] (EngineParameterSnapshot& s)
                             {
                                 // All four sources come on with different unison counts. At frame
                                 // 1200 B and C are switched off while their levels stay at 0.3,
                                 // so the switch alone has to silence them.
                                 s.synth.sourceSwitches.sourceEnabled = { true, true, true, true };
                                 s.synth.sourceCore.gain = { 0.3f, 0.3f, 0.3f, 0.3f };
                                 s.synth.sourceCore.unisonVoices = { 3, 1, 2, 4 };
                             }),
            parameterChange (1200,
                             [] (EngineParameterSnapshot& s)
                             {
                                 s.synth.sourceSwitches.sourceEnabled = { true, false, false, true };
                                 s.synth.sourceCore.unisonVoices = { 1, 1, 1, 1 };
                             }) } },
        { "a warp slot switches the loop to the ordered path and back",
          twoSources,
          { parameterChange (400,
                             [] (EngineParameterSnapshot& s)
                             {
                                 // Sets both slots of source A in the middle of the note. At frame
                                 // 1400 only the types return to 0; the taps and the warp amount
                                 // stay, so leaving the path must not depend on them being
                                 // cleared.
                                 s.synth.voiceExtras.warpSlotTypes[0] = { 1, 14 };
                                 s.synth.voiceExtras.warpSlotTaps[0] = { 2, 0 };
                                 s.synth.sourceCore.warpAmount[0] = 0.5f;
                             }),
            parameterChange (1400, [] (EngineParameterSnapshot& s) { s.synth.voiceExtras.warpSlotTypes[0] = { 0, 0 }; }) } },
        { "a legato note leaves B's key range",
          [] (EngineParameterSnapshot& s)
          {
              // B answers only to keys from 50 up. The legato note 45 at frame 600 puts it out of
              // range and 62 at frame 1600 brings it back, both without a parameter change that
              // would announce the move.
              twoSources (s);
              s.synth.sources[1].keyLow = 50;
          },
          { { 600, [] (Voice& voice, EngineParameterSnapshot&) { voice.startLegatoNote (45, 0.7f, 1, 2, 0.0f, false, false, false, nullptr); } },
            { 1600, [] (Voice& voice, EngineParameterSnapshot&) { voice.startLegatoNote (62, 0.7f, 1, 3, 0.0f, false, false, false, nullptr); } } } },
        { "the engine's vector position moves under a vector depth",
          [] (EngineParameterSnapshot& s)
          {
              // All four sources sound, so every corner gain matters. The position is written
              // straight into the voice's context, with no parameter application. X moves at frame
              // 500 and Y one frame later, so a change right after another must be noticed too; at
              // 900 X returns to 0 while Y stays at -0.2.
              s.synth.sourceSwitches.sourceEnabled = { true, true, true, true };
              s.synth.sourceCore.gain = { 0.3f, 0.3f, 0.3f, 0.3f };
              s.synth.scene.vectorAmount = 0.8f;
          },
          { { 500, [] (Voice& voice, EngineParameterSnapshot&) { voice.modulationContext.vectorX = 0.3f; } },
            { 501, [] (Voice& voice, EngineParameterSnapshot&) { voice.modulationContext.vectorY = -0.2f; } },
            { 900, [] (Voice& voice, EngineParameterSnapshot&) { voice.modulationContext.vectorX = 0.0f; } } } },
        { "LFO routes move wave, level, warp and FM every frame",
          [] (EngineParameterSnapshot& s)
          {
              // The LFOs keep these values moving without any event, so the tracked voice has to
              // notice the changed offsets on its own.
              twoSources (s);
              addRoute (s, 1, 1, 0.5f);   // LFO 1 to OSC1 Wave
              addRoute (s, 2, 10, -0.4f); // LFO 2 to OSC2 Level
              addRoute (s, 1, 15, 0.3f);  // LFO 1 to OSC1 Warp
              addRoute (s, 2, 13, 0.5f);  // LFO 2 to FM amount
          },
          {} },
        { "the routes go away in the note and come back",
          [] (EngineParameterSnapshot& s)
          {
              // The routes are cleared at frame 800, and the values must return to their
              // unmodulated state rather than keep the last offset. At 1600 only the wave route is
              // added again; the level route stays away.
              twoSources (s);
              addRoute (s, 1, 1, 0.5f);   // LFO 1 to OSC1 Wave
              addRoute (s, 2, 10, -0.4f); // LFO 2 to OSC2 Level
          },
          { parameterChange (800, [] (EngineParameterSnapshot& s) { s.synth.routes = {}; }),
            parameterChange (1600, [] (EngineParameterSnapshot& s) { addRoute (s, 1, 1, 0.5f); }) } },
        { "B turns to a model engine in the note and back",
          twoSources,
          { parameterChange (600, [] (EngineParameterSnapshot& s) { s.synth.sources[1].model = 7; }),
            parameterChange (1400, [] (EngineParameterSnapshot& s) { s.synth.sources[1].model = 0; }) } },
        { "an LFO route moves the second warp amount at the control rate",
          [] (EngineParameterSnapshot& s)
          {
              // Only the second slot of source A gets a type here, and the route drives that
              // second amount. It reaches the voice's parameter block at the control rate, so a
              // kept value can go stale between parameter changes.
              twoSources (s);
              s.synth.voiceExtras.warpSlotTypes[0] = { 0, 14 };
              s.synth.sourceCore.warpAmount[0] = 0.4f;
              addRoute (s, 1, osc1Warp2AmountDestination, 0.8f);
          },
          {} },
        { "release, then a new note on the same voice",
          twoSources,
          { { 700, [] (Voice& voice, EngineParameterSnapshot&) { voice.release(); } },
            { 1000, [] (Voice& voice, EngineParameterSnapshot&) { voice.startNote (40, 1.0f, 1, 4); } } } },
        { "the drift moves the positions at the control rate",
          [] (EngineParameterSnapshot& s)
          {
              // There are no routes or events in this row: the movement has to come from the voice
              // itself.
              twoSources (s);
              s.synth.scene.soundDnaMotion = 1.0f;
          },
          {} },
    };
    return cases;
}

// The parameter is an index into trackingCases(), so both tests below run on the same passages.
class SourceValueTracking : public ::testing::TestWithParam<size_t>
{
};

TEST_P (SourceValueTracking, KeptValuesMatchACompleteCheckEveryFrame)
{
    const auto& c = trackingCases()[GetParam()];
    // The callback is what makes the reference complete: with the mark raised, nothing kept is
    // taken over unchecked. A missing mark in the tracked voice then shows as a named difference.
    expectTwinsAgree (c, passageFrames, [] (Voice& voice) { voice.sourceValueCache.markInputsMoved(); }, firstDifference);
}

TEST_P (SourceValueTracking, ThePassageSoundsAndMovesItsValues)
{
    // Guards the comparison: a passage that renders silence or never moves its values proves nothing.
    const auto& c = trackingCases()[GetParam()];
    // The callback is empty, so this run adds no marks of its own and the passage plays with the
    // voice's normal tracking.
    EXPECT_GT (voicetest::playPassage (c, passageFrames, [] (Voice&) {}), 1.0e-3f) << c.label;
}

INSTANTIATE_TEST_SUITE_P (Passages, SourceValueTracking, ::testing::Range<size_t> (0, trackingCases().size()));

/** One offset entry the source values read, moved by LFO 2 while LFO 1 moves
    the filter 1 cutoff, which they do not read: the values follow the entry
    alone, never the cutoff. */
struct ReadEntryRow
{
    const char* label;
    int destination;
};

// The size has to match the rows. A larger one would add entries with a null label and destination
// 0, which would run as tests of their own.
constexpr std::array<ReadEntryRow, 19> readEntryRows{ {
    { "OSC1 Wave", 1 },   { "OSC2 Wave", 2 },     { "OSC3 Wave", 17 },  { "OSC4 Wave", 18 },   { "OSC1 Level", 9 },
    { "OSC2 Level", 10 }, { "OSC3 Level", 23 },   { "OSC4 Level", 24 }, { "OSC1 Warp", 15 },   { "OSC2 Warp", 16 },
    { "OSC3 Warp", 25 },  { "OSC4 Warp", 26 },    { "FM amount", 13 },  { "ring amount", 14 }, { "Vector X", 27 },
    { "Vector Y", 28 },   { "Vector depth", 29 }, { "all waves", 30 },  { "all warps", 32 },
} };

class SourceValueReadEntries : public ::testing::TestWithParam<ReadEntryRow>
{
};

TEST_P (SourceValueReadEntries, FollowTheirEntryBesideAMovingCutoff)
{
    const auto row = GetParam();
    const TrackingCase c{ row.label,
                          [destination = row.destination] (EngineParameterSnapshot& s)
                          {
                              // Every source is on with a level and some warp, and the vector
                              // depth is above 0, so whichever entry the row names has something
                              // to act on.
                              s.synth.sourceSwitches.sourceEnabled = { true, true, true, true };
                              s.synth.sourceCore.gain = { 0.4f, 0.3f, 0.3f, 0.2f };
                              s.synth.sourceCore.warpAmount = { 0.2f, 0.2f, 0.2f, 0.2f };
                              s.synth.scene.vectorAmount = 0.6f;
                              // The cutoff offset is in motion throughout the passage, so the
                              // voice cannot pass merely because its offsets stand still. The
                              // row's own entry must still be noticed beside it.
                              addRoute (s, 1, 3, 0.7f); // LFO 1 to Filter1 Cutoff
                              addRoute (s, 2, destination, 0.4f);
                          },
                          {} };
    expectTwinsAgree (
        c, passageFrames, [] (Voice& voice) { voice.sourceValueCache.markInputsMoved(); }, firstDifference);
}

// One test per row. The rows are passed by value, and their labels are literals that outlive the
// tests.
INSTANTIATE_TEST_SUITE_P (Entries, SourceValueReadEntries, ::testing::ValuesIn (readEntryRows));

TEST (SourceValueTrackingMarks, EveryEntryThatChangesSlowInputsMarksThem)
{
    // The setup is left empty because this test looks at the mark and not at the sound.
    PlayedVoice played ([] (EngineParameterSnapshot&) {});
    auto& voice = *played.voice;
    // Renders a few frames, throws the output away and returns the mark as it then stands.
    const auto settle = [&voice]
    {
        for (int n = 0; n < 4; ++n)
        {
            float l = 0.0f, r = 0.0f;
            voice.renderFrame (l, r);
        }
        return voice.sourceValueCache.inputsMoved;
    };
    // An assertion, not an expectation: if rendering never cleared the mark, all the checks below
    // would pass on a mark left over from the start.
    ASSERT_FALSE (settle()) << "a frame consumes the mark";

    // The same snapshot is applied again without an edit. The mark must rise on the application
    // itself, not only when a value differs.
    voice.applyParameters (*played.snapshot);
    EXPECT_TRUE (voice.sourceValueCache.inputsMoved) << "parameter application";
    // Clears the mark before the next step. Without this, the following check would see the mark
    // of the parameter application and prove nothing about the bank install.
    settle();
    // Even an empty set of banks has to raise the mark.
    voice.installBanks ({});
    EXPECT_TRUE (voice.sourceValueCache.inputsMoved) << "bank install";
    settle();
    // A note start has to raise the mark by itself: no parameters are applied between the settling
    // frames and this check.
    voice.startNote (60, 1.0f, 1, 9);
    EXPECT_TRUE (voice.sourceValueCache.inputsMoved) << "note start";
    settle();
    // Read directly after the reset, before any frame is rendered, because the next frame would
    // consume the mark.
    voice.reset();
    EXPECT_TRUE (voice.sourceValueCache.inputsMoved) << "reset";
}

} // namespace
