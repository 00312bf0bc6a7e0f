/*
 * Feeds the same scripted blocks to two engines built from one snapshot and compares their output
 * after each block. A case in the table picks the starting sound, an optional edit to it and a
 * function that builds the script, and the test body renders that script on both engines. Both
 * engines carry their state from block to block, so a difference made by one event also shows in
 * the held blocks that follow it. The scripts hold no outside randomness, so a failure repeats
 * with the same block and sample number. The count of split blocks is checked at the end, because
 * equal output alone would not prove that the two paths differed.
 */
#include "engine/EngineEvent.h"
#include "engine/SynthEngine.h"
#include "processor/VelmoraAudioProcessor.h"

#include "voice/DefaultSoundSnapshot.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{

/** Runs two engines in lockstep over passages of blocks with events: one
    keeps such blocks on the per-sample voice path, the other splits them at
    the events' offsets and renders the voices in runs between them. Every
    output sample, the voice count and the published display record must be
    bit for bit the same. */
using Snapshot = velmor::EngineParameterSnapshot;
using SnapshotEdit = std::function<void (Snapshot&)>;
using Type = velmor::EngineEventType;
using Event = velmor::EngineEvent;

constexpr double sampleRate = 48000.0;
// Both the size the engines are prepared for and the length of the output buffers. No script may
// hold a longer block; the longest here are the 300 samples that randomPassage can draw.
constexpr int maxBlock = 512;

using voicetest::defaultSoundSnapshot;

Snapshot oneSourceSnapshot()
{
    // Starts from the snapshot's own defaults and changes just the voice limit and the first
    // source switch, so the one-source cases run with a much plainer sound than
    // defaultSoundSnapshot.
    Snapshot snapshot;
    snapshot.synth.filterPair.voiceLimit = 16;
    snapshot.synth.sourceSwitches.sourceEnabled[0] = true;
    return snapshot;
}

// The meaning of note depends on the type: the passages put a key number there for notes and poly
// pressure, and the number 2 for the macro event. Notes use channel 1 unless told otherwise.
Event event (Type type, int offset, int note = 0, float velocity = 0.0f, float value = 0.0f, int channel = 1)
{
    Event e;
    e.type = static_cast<int32_t> (type);
    e.sampleOffset = offset;
    e.note = note;
    e.velocity = velocity;
    e.value = value;
    e.channel = channel;
    return e;
}

Event on (int note, int offset, float velocity = 0.8f) { return event (Type::noteOn, offset, note, velocity); }
Event off (int note, int offset) { return event (Type::noteOff, offset, note, 0.3f); }
Event bend (float value, int offset) { return event (Type::pitchBend, offset, 0, 0.0f, value); }
Event pedal (bool down, int offset) { return event (Type::sustain, offset, 0, 0.0f, down ? 1.0f : 0.0f); }

// Sent on channel 0 instead of the notes' channel 1. The passages pass 123 (all notes off) and 120
// (all sound off), the MIDI controller numbers.
Event allNotes (int controller, int offset)
{
    auto e = event (Type::allNotes, offset);
    e.channel = 0;
    e.controller = controller;
    return e;
}

struct Block
{
    // Length in samples, from 1 to maxBlock.
    int size;
    // Handed to the engines in this order. Offsets are usually below size and rising, but
    // unorderedPassage breaks both habits on purpose.
    std::vector<Event> events;
};

using Script = std::vector<Block>;

/** Blocks without events of odd sizes between the scripted ones. */
void addHeld (Script& script, int count)
{
    // The cycle starts again at 33 with each call, so a count of 1 adds a block of 33 samples and
    // a count of 8 adds 33, 129, 7, 256, 1, 255, 33, 129.
    static constexpr std::array<int, 6> sizes{ 33, 129, 7, 256, 1, 255 };
    for (int b = 0; b < count; ++b)
        script.push_back ({ sizes[static_cast<size_t> (b) % sizes.size()], {} });
}

/** Note-ons at offset 0, several at one offset and at the last sample; note-offs inside blocks. */
Script chordPassage()
{
    // Offset 199 is the last sample of the 200, so a run before the event covers nearly the whole
    // block and a single sample is left after it. The one-sample block further down has its event
    // on the first and last sample at once.
    Script script{ { 200, { on (45, 0), on (57, 0), on (64, 31), on (69, 31), on (72, 199) } } };
    addHeld (script, 4);
    script.push_back ({ 1, { off (57, 0) } });
    script.push_back ({ 97, { on (50, 0), off (64, 10), on (76, 96) } });
    addHeld (script, 3);
    script.push_back ({ 160, { off (45, 3), off (50, 40), off (69, 40), off (72, 101), off (76, 159) } });
    addHeld (script, 8);
    return script;
}

/** More notes than voices: every note-on past the limit steals, some inside a block's runs. */
Script stealPassage()
{
    Script script;
    // Three new notes a block soon exceed the four voices that the steal cases allow. The note-off
    // matches a key from two blocks earlier: at b = 2, n is 46 and the note-off is for 41, which
    // was n + 1 at b = 0. In the first two blocks it names keys that were never pressed (35 and
    // 38), so an unmatched note-off is covered too.
    for (int b = 0; b < 12; ++b)
    {
        const int n = 40 + 3 * b;
        script.push_back ({ 63 + 2 * b, { on (n, 0), on (n + 1, 5 + b), on (n + 2, 5 + b), off (n - 5, 30 + b) } });
        addHeld (script, 1);
    }
    addHeld (script, 6);
    return script;
}

/** The pedal holds released notes, a bend sweeps within blocks, the pedal lets go inside a block. */
Script pedalAndBendPassage()
{
    Script script{ { 128, { pedal (true, 0), on (48, 0), on (55, 20) } } };
    addHeld (script, 2);
    // A note-off and a bend share offset 17, so both paths must handle them in list order before
    // the next sample. Note 55 is released on the last sample of the block.
    script.push_back ({ 131, { bend (0.25f, 0), off (48, 17), bend (0.5f, 17), bend (-0.75f, 60), off (55, 130) } });
    script.push_back ({ 64, { on (60, 1), bend (0.0f, 63) } });
    addHeld (script, 2);
    // Notes 48 and 55 are already released and held by the pedal alone when it lifts at 44. Note
    // 60 still has its key down then and is released one sample later, so the two kinds of release
    // fall on neighbouring samples.
    script.push_back ({ 99, { pedal (false, 44), off (60, 45) } });
    addHeld (script, 6);
    return script;
}

/** Controllers and expression between notes, all notes off and all sound off inside blocks. */
Script expressionAndPanicPassage()
{
    Script script{ { 90, { on (52, 0), on (59, 0), event (Type::modWheel, 12, 0, 0.0f, 0.7f) } } };
    // Mixes an event at offset 0, two at offset 30 and one on the last sample, 76. The poly
    // pressure names key 52, which is sounding from the block before.
    script.push_back ({ 77,
                        { event (Type::channelPressure, 0, 0, 0.0f, 0.4f),
                          event (Type::polyPressure, 30, 52, 0.0f, 0.9f),
                          event (Type::timbre, 30, 0, 0.0f, 0.2f),
                          event (Type::macroValue, 50, 2, 0.0f, 0.6f),
                          event (Type::controller, 76, 0, 0.0f, 0.5f) } });
    addHeld (script, 2);
    // The new note comes one sample after all notes off, so it must start while the released
    // voices may still be fading.
    script.push_back ({ 120, { allNotes (123, 60), on (64, 61) } });
    addHeld (script, 3);
    script.push_back ({ 120, { on (67, 0), allNotes (120, 80), on (71, 119) } });
    addHeld (script, 4);
    return script;
}

/** Events out of list order and past the block's end, and one short block with an event at every sample. */
Script unorderedPassage()
{
    // Note 53 at offset 10 is listed after note 50 at offset 40, and note 57 has offset 300 in a
    // block of 100 samples. The test does not say where such events land, just that both paths
    // agree on it.
    Script script{ { 100, { on (50, 40), on (53, 10), off (50, 70), on (57, 300) } } };
    // Events at offsets 0 to 4 of a five-sample block leave no run longer than one sample.
    script.push_back ({ 5, { on (60, 0), off (53, 1), on (62, 2), bend (0.3f, 3), off (62, 4) } });
    addHeld (script, 3);
    script.push_back ({ 64, { off (57, 63), off (60, 63), off (50, 63) } });
    addHeld (script, 6);
    return script;
}

/** A pseudo-random passage: odd block sizes, notes, bends and the pedal at any offset. */
Script randomPassage()
{
    // A fixed start value and a hand-written generator give the same passage on each platform and
    // in each run. Adding, removing or reordering a draw changes everything after it.
    uint32_t state = 0x2545F491u;
    const auto next = [&state] (uint32_t range)
    {
        // Unsigned arithmetic wraps at 32 bits by definition. The low 8 bits are dropped because
        // the low bits of such a generator repeat after short periods. The result lies in 0 to
        // range - 1, so range must not be 0.
        state = state * 1664525u + 1013904223u;
        return static_cast<int> ((state >> 8) % range);
    };

    Script script;
    for (int b = 0; b < 60; ++b)
    {
        Block block{ 1 + next (300), {} };
        const int count = next (5);
        for (int e = 0; e < count; ++e)
        {
            // About a third of the events go to an edge of the block, split evenly between the
            // first and the last sample, where an off-by-one in the runs would show. The rest fall
            // anywhere in the block.
            const int offset = next (3) == 0 ? (next (2) == 0 ? 0 : block.size - 1) : next (static_cast<uint32_t> (block.size));
            const int kind = next (10);
            const int note = 48 + next (12);
            // Out of ten kinds, four are note-ons with velocities from 0.2 to 0.9, three are
            // note-offs, two are bends and one is the pedal. The bend values run from -1 to 1 in
            // steps of 0.25. With just twelve keys in play, many note-offs meet a sounding note
            // and keys are often repeated.
            if (kind < 4)
                block.events.push_back (on (note, offset, 0.2f + 0.1f * static_cast<float> (next (8))));
            else if (kind < 7)
                block.events.push_back (off (note, offset));
            else if (kind < 9)
                block.events.push_back (bend (static_cast<float> (next (9)) * 0.25f - 1.0f, offset));
            else
                block.events.push_back (pedal (next (2) == 0, offset));
        }
        // The sort must be stable: events at one offset keep the order in which they were drawn,
        // so the result does not depend on the library's sorting method.
        std::stable_sort (block.events.begin(), block.events.end(),
                          [] (const Event& a, const Event& z) { return a.sampleOffset < z.sampleOffset; });
        script.push_back (std::move (block));
    }
    return script;
}

struct SplitCase
{
    // Also becomes the test's name with everything but letters and digits turned into underscores,
    // so labels must stay distinct after that change.
    const char* label;
    bool defaultSound; ///< else the engine's one-source sound
    // May be empty, which means the chosen sound is used as it is.
    SnapshotEdit start;
    Script (*script)();
    bool splits; ///< whether blocks with events must take the runs
    bool display = false;
};

// 4 ms is 192 samples at 48 kHz, so a voice can finish its release in the middle of a block.
void shortRelease (Snapshot& s) { s.synth.noteHandling.ampEnvelope.releaseSeconds = 0.004f; }

void fourVoices (Snapshot& s) { s.synth.filterPair.voiceLimit = 4; }

void referenceRandom (Snapshot& s)
{
    auto& streams = s.synth.randomStreams;
    streams.referenceRandomReleaseSeconds = 0.01f;
    streams.osc1PhaseStream = true;
    streams.vectorNoteRandom = true;
    streams.noteOffRandomDraws = 3;
    streams.voiceInitRandomDraws = 2;
}

// A static inside a function is built on first use. That matters because the instantiation below
// asks for the size while the program's own statics are still being set up. Tests are numbered by
// position in this list.
const std::vector<SplitCase>& splitCases()
{
    static const std::vector<SplitCase> cases{
        { "default sound, chord", true, {}, chordPassage, true },
        { "default sound, chord, display on", true, {}, chordPassage, true, true },
        { "default sound, steals in four voices", true, fourVoices, stealPassage, true },
        { "default sound, pedal and bend", true, {}, pedalAndBendPassage, true },
        { "default sound, expression and panic", true, {}, expressionAndPanicPassage, true },
        { "default sound, random passage", true, {}, randomPassage, true },
        { "default sound, random passage at quality 2", true, [] (Snapshot& s) { s.synth.filterRouting.qualityMode = 2; },
          randomPassage, true },
        { "default sound, random passage at quality 0 with short release", true,
          [] (Snapshot& s)
          {
              s.synth.filterRouting.qualityMode = 0;
              shortRelease (s);
          },
          randomPassage, true },
        { "one-source sound, chord", false, {}, chordPassage, true },
        { "one-source sound, unordered events", false, {}, unorderedPassage, true },
        { "one-source sound, steals with repeated-key reuse", false,
          [] (Snapshot& s)
          {
              fourVoices (s);
              s.synth.filterPair.repeatedNote = true;
          },
          stealPassage, true },
        { "one-source sound, random passage, short release", false, shortRelease, randomPassage, true },
        { "one-source sound, reference random streams read the sample clock", false, referenceRandom, randomPassage, true },
        { "one-source sound, mono stays per sample", false, [] (Snapshot& s) { s.synth.noteHandling.voiceMode = 1; },
          randomPassage, false },
        { "default sound, legato stays per sample", true,
          [] (Snapshot& s)
          {
              s.synth.noteHandling.voiceMode = 1;
              s.synth.noteHandling.retriggerMode = 2;
          },
          pedalAndBendPassage, false },
    };
    return cases;
}

// The run switch is the one setting in which the two engines of a test differ; everything else
// comes from the same snapshot and display flag.
std::unique_ptr<velmor::SynthEngine> makeEngine (const Snapshot& snapshot, bool runsBetweenEvents, bool display)
{
    auto engine = std::make_unique<velmor::SynthEngine>();
    engine->prepare (sampleRate, maxBlock);
    engine->applyParameterSnapshot (snapshot);
    engine->setOutputGain (1.0f);
    engine->setVoiceRunsBetweenEvents (runsBetweenEvents);
    engine->setDisplaySnapshotEnabled (display);
    return engine;
}

// Plain equality would accept 0.0 against -0.0 and would reject two identical NaNs. Comparing the
// bits does neither.
bool sameBits (float a, float b)
{
    return std::bit_cast<uint32_t> (a) == std::bit_cast<uint32_t> (b);
}

class EventSplitLockstepTest : public ::testing::TestWithParam<size_t>
{
};

TEST_P (EventSplitLockstepTest, SplitBlocksMatchThePerSamplePathBitForBit)
{
    const auto& c = splitCases()[GetParam()];
    SCOPED_TRACE (c.label);

    auto snapshot = std::make_unique<Snapshot> (c.defaultSound ? defaultSoundSnapshot() : oneSourceSnapshot());
    // Calling an empty std::function throws, so cases without an edit must skip this.
    if (c.start)
        c.start (*snapshot);

    auto perSample = makeEngine (*snapshot, false, c.display);
    auto split = makeEngine (*snapshot, true, c.display);

    std::vector<float> leftA (maxBlock), rightA (maxBlock), leftB (maxBlock), rightB (maxBlock);
    uint64_t eventBlocks = 0;
    float peak = 0.0f;
    const auto script = c.script();
    for (size_t b = 0; b < script.size(); ++b)
    {
        const auto& block = script[b];
        // A block without events passes a null pointer with a count of 0.
        const auto* events = block.events.empty() ? nullptr : block.events.data();
        const auto count = static_cast<int> (block.events.size());
        // Counts a block once however many events it holds, since this is compared with the number
        // of split blocks, not of runs.
        eventBlocks += count > 0 ? 1 : 0;

        perSample->renderBlock (leftA.data(), rightA.data(), block.size, events, count);
        split->renderBlock (leftB.data(), rightB.data(), block.size, events, count);

        for (size_t i = 0; i < static_cast<size_t> (block.size); ++i)
        {
            peak = std::max ({ peak, std::abs (leftA[i]), std::abs (rightA[i]) });
            // Stops at the first difference. Both engines carry state onward, so later differences
            // would mostly be consequences of this one.
            ASSERT_TRUE (sameBits (leftA[i], leftB[i]) && sameBits (rightA[i], rightB[i]))
                << "block " << b << " sample " << i << ": " << leftA[i] << " vs " << leftB[i];
        }
        // Catches a voice that ended earlier on one side but was already too quiet to change the
        // output.
        ASSERT_EQ (perSample->countActiveVoices(), split->countActiveVoices()) << "block " << b;
        if (c.display)
        {
            ASSERT_EQ (perSample->readDisplaySnapshot().words, split->readDisplaySnapshot().words) << "block " << b;
        }
    }

    // Two silent engines would match perfectly, so a passage that makes no sound must fail.
    EXPECT_GT (peak, 1.0e-3f) << "the passage must sound";
    EXPECT_EQ (perSample->getSplitBlockCount(), 0u);
    // Cases marked as not splitting must leave the count at 0 even with the switch on, while the
    // others must split each block that has events.
    EXPECT_EQ (split->getSplitBlockCount(), c.splits ? eventBlocks : 0u);
}

INSTANTIATE_TEST_SUITE_P (Passages,
                          EventSplitLockstepTest,
                          ::testing::Range (size_t { 0 }, splitCases().size()),
                          [] (const ::testing::TestParamInfo<size_t>& info)
                          {
                              std::string name;
                              // GoogleTest accepts just letters, digits and underscores in these
                              // names. The cast is needed because std::isalnum is undefined for
                              // negative char values.
                              for (const char* p = splitCases()[info.param].label; *p != '\0'; ++p)
                                  name += std::isalnum (static_cast<unsigned char> (*p)) != 0 ? *p : '_';
                              return name;
                          });

} // namespace
