/*
 * Drives pairs of voices through a table of held-note passages, one voice of each pair being
 * forced onto the output stage's full path. A case gives the starting sound and a list of events
 * pinned to frame numbers, which either edit the snapshot or act on the voice directly. The
 * comparison function names the first piece of state that differs, or returns null when the voices
 * agree. A separate test plays the default sound alone and looks at the kept level's valid flag,
 * because two voices that both took the full path would agree without proving anything.
 */
#include "engine/EngineParameterSnapshot.h"
#include "engine/voice/Voice.h"

#include "DefaultSoundSnapshot.h"
#include "TwinVoicePassage.h"

#include <gtest/gtest.h>

#include <vector>

/** The output stage's straight path (the held note's level kept while its
    inputs repeat) against a twin voice that takes the full path every frame:
    both must agree bit for bit in the output, the stored last output and the
    note, through changes of each input of the kept level. */
namespace
{

using voicetest::parameterChange;
using voicetest::PassageEvent;
using voicetest::sameBits;
using voicetest::SnapshotEdit;
using Snapshot = velmor::EngineParameterSnapshot;

struct LockstepCase
{
    const char* label;
    SnapshotEdit setup;
    // Where a case has two events they stand in ascending frame order, the second 6000 frames
    // after the first.
    std::vector<PassageEvent> events;
};

// Leaves 30000 - 12000 = 18000 frames after the first change, and 12000 after a second one at
// frame 18000.
constexpr int passageFrames = 30000;
constexpr int changeFrame = 12000; ///< well past the attack and decay: the note is held

// Wraps an action that needs just the voice into the two-argument form of an event and ignores the
// snapshot. A write made this way reaches voice.params with no parameter application, so the kept
// level has to notice it by itself. The action is captured by value because the event outlives
// this call.
PassageEvent atFrame (int frame, std::function<void (velmor::Voice&)> apply)
{
    return { frame, [apply] (velmor::Voice& voice, Snapshot&) { apply (voice); } };
}

// Attack and decay take 12 ms together, which would be 576 frames at 48 kHz against a first change
// at frame 12000. The 20 ms release, 960 frames at that rate, likewise fits in what remains of the
// passage. Sustain is left as the snapshot has it.
void shortEnvelope (Snapshot& s)
{
    auto& amp = s.synth.noteHandling.ampEnvelope;
    amp.attackSeconds = 0.002f;
    amp.decaySeconds = 0.01f;
    amp.releaseSeconds = 0.02f;
}

// Index 2 is source C. Both the switch and the gain are set, so the same call can bring C in
// during a note, as the case with gain 0.004 does.
void sourceC (Snapshot& s, float gain)
{
    s.synth.sourceSwitches.sourceEnabled[2] = true;
    s.synth.sourceCore.gain[2] = gain;
}

/** The default sound's layout: all four sources sounding, so the headroom counts C and D. */
void fourSources (Snapshot& s)
{
    shortEnvelope (s);
    s.synth.sourceSwitches.sourceEnabled = { true, true, true, true };
    s.synth.sourceCore.gain = { 0.5f, 0.5f, 0.5f, 0.5f };
    // Starting value for the case that later moves the vector amount from 0.5 to 0.9.
    s.synth.scene.vectorAmount = 0.5f;
}

// Replaces the whole snapshot, so edits made before this call are lost; further changes have to
// come after it.
void defaultSound (Snapshot& s)
{
    s = voicetest::defaultSoundSnapshot();
}

const std::vector<LockstepCase>& lockstepCases()
{
    // Rows that use parameterChange edit the snapshot, while rows that use atFrame call the voice
    // or write its params. The voice amp appears in both forms, to cover a change with and without
    // a parameter application.
    static const std::vector<LockstepCase> cases{
        { "the default sound held, then released", defaultSound, { atFrame (changeFrame, [] (velmor::Voice& v) { v.release(); }) } },
        { "the default sound, vector amount changes mid-note",
          defaultSound,
          { parameterChange (changeFrame, [] (Snapshot& s) { s.synth.scene.vectorAmount = 0.25f; }) } },
        { "four sources, vector amount changes mid-note",
          fourSources,
          { parameterChange (changeFrame, [] (Snapshot& s) { s.synth.scene.vectorAmount = 0.9f; }) } },
        { "four sources, C's model turns to one the headroom does not count",
          fourSources,
          { parameterChange (changeFrame, [] (Snapshot& s) { s.synth.sources[2].model = 5; }) } },
        { "four sources, D's model turns to one the headroom does not count",
          fourSources,
          { parameterChange (changeFrame, [] (Snapshot& s) { s.synth.sources[3].model = 5; }) } },
        { "four sources, D's level falls through the sounding step",
          fourSources,
          { parameterChange (changeFrame, [] (Snapshot& s) { s.synth.sourceCore.gain[3] = 0.006f; }) } },
        { "held note, then release to idle", shortEnvelope, { atFrame (changeFrame, [] (velmor::Voice& v) { v.release(); }) } },
        { "restrike while sounding (de-click), then release",
          shortEnvelope,
          { atFrame (changeFrame, [] (velmor::Voice& v) { v.startNote (60, 0.9f, 1, 2); }),
            atFrame (changeFrame + 6000, [] (velmor::Voice& v) { v.release(); }) } },
        { "output level changes mid-note (gain ramp)",
          shortEnvelope,
          { parameterChange (changeFrame, [] (Snapshot& s) { s.synth.filterPair.ampOutputDb = -9.0f; }) } },
        { "sustain level changes mid-note",
          shortEnvelope,
          { parameterChange (changeFrame, [] (Snapshot& s) { s.synth.noteHandling.ampEnvelope.sustain = 0.3f; }) } },
        { "source C joins through the sounding step",
          shortEnvelope,
          { parameterChange (changeFrame, [] (Snapshot& s) { sourceC (s, 0.004f); }),
            parameterChange (changeFrame + 6000, [] (Snapshot& s) { s.synth.sourceCore.gain[2] = 0.0f; }) } },
        { "source D sounding, then silent",
          [] (Snapshot& s)
          {
              shortEnvelope (s);
              s.synth.sourceSwitches.sourceEnabled[3] = true;
              s.synth.sourceCore.gain[3] = 0.5f;
          },
          { parameterChange (changeFrame, [] (Snapshot& s) { s.synth.sourceCore.gain[3] = 0.0f; }) } },
        { "vector amount changes mid-note",
          shortEnvelope,
          { parameterChange (changeFrame, [] (Snapshot& s) { s.synth.scene.vectorAmount = 0.8f; }) } },
        { "voice amp set mid-note, then unset",
          shortEnvelope,
          { parameterChange (changeFrame, [] (Snapshot& s) { s.synth.filterPair.vectorVoiceAmp = 0.6f; }),
            parameterChange (changeFrame + 6000, [] (Snapshot& s) { s.synth.filterPair.vectorVoiceAmp = -1.0f; }) } },
        { "audio graph switched on by a direct write, then off",
          shortEnvelope,
          { atFrame (changeFrame, [] (velmor::Voice& v) { v.params.synth.audioGraph.audioGraphEnabled = true; }),
            atFrame (changeFrame + 6000, [] (velmor::Voice& v) { v.params.synth.audioGraph.audioGraphEnabled = false; }) } },
        { "voice amp written directly, without a parameter application",
          shortEnvelope,
          { atFrame (changeFrame, [] (velmor::Voice& v) { v.params.synth.filterPair.vectorVoiceAmp = 1.5f; }) } },
    };
    return cases;
}

// The checks run in a fixed order and stop at the first mismatch, so a difference in the output
// hides a later one in the sends.
const char* firstDifference (const velmor::Voice& a, const velmor::Voice& b)
{
    if (!sameBits (a.noteStartState.lastOutput, b.noteStartState.lastOutput))
        return "the last output";
    if (!sameBits (a.noteStartState.declickOffset, b.noteStartState.declickOffset))
        return "the de-click offset";
    if (a.note != b.note)
        return "the note";
    if (!sameBits (a.frame.sends, b.frame.sends))
        return "the sends";
    return nullptr;
}

TEST (OutputStageLockstepTest, StraightPathMatchesTheFullPathFrameByFrame)
{
    // The lambda sets the full-path flag on the reference voice alone; the other twin is left free
    // to choose its path.
    for (const auto& c : lockstepCases())
        voicetest::expectTwinsAgree (
            c, passageFrames, [] (velmor::Voice& reference) { reference.frameOutputFullPath = true; }, firstDifference);
}

/** The straight path must actually be taken on a held note, or the table above checks nothing. */
TEST (OutputStageLockstepTest, HeldNoteKeepsItsLevel)
{
    voicetest::PlayedVoice played (defaultSound);
    // No events are given, so after 12000 frames the note is still held and the level's inputs
    // have had time to settle.
    for (int n = 0; n < changeFrame; ++n)
        played.renderFrame();
    EXPECT_TRUE (played.voice->outputState.outputLevel.valid);
    // Adds the magnitudes of both channels in the last frame, so that a silent voice with a valid
    // level does not pass.
    EXPECT_GT (std::abs (played.output[0]) + std::abs (played.output[1]), 0.0f);
}

} // namespace
