// The sequencer pattern operations: snapshot and apply, the clipboard, clear,
// randomise, rotate and the pattern banks, each as one undo step holding all
// of its writes; and loading a melody clip.

#include "ParameterEditFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

namespace
{

// Runs the processor's pattern operations against its real parameter tree and checks both the
// resulting values and the undo history. Most tests set up values, call settle() to close that
// setup into its own undo step, run one operation, and then read the parameters and the name of
// the last step. Two scales are in play: set() and plain() use a parameter's own units, while
// getValue(), snapshots and banks hold normalised values from 0 to 1. Banks are children of
// "PatternBanks" in the state tree, so tests can place them there directly with bankWith(). The
// order of the field names below is also the order of a step's values in a snapshot.
constexpr const char* kFields[] = { "Pitch", "Velocity", "Gate", "Probability", "Ratchet", "Mod" };

juce::String stepId (int step, const char* field)
{
    return "seq" + juce::String (step) + field;
}

// The helpers set(), plain(), undo() and lastStepName() and the processor itself come from the
// base fixture; this class adds only what concerns steps and banks.
class SequencerPatterns : public edittest::ParameterEditFixture
{
protected:
    /** A recognisable pattern: step S's fields hold values made from S. */
    void writeNumberedPattern()
    {
        for (int s = 1; s <= 32; ++s)
        {
            // Gives -11 for step 1, 0 for step 12 and -12 for step 24. Pitches repeat from step
            // 25, but velocity, gate, probability and mod differ in each step, so two whole steps
            // never compare equal and a misplaced step shows up.
            set (stepId (s, "Pitch"), (float) (s % 24 - 12));
            set (stepId (s, "Velocity"), (float) s);
            set (stepId (s, "Gate"), (float) (s + 10));
            set (stepId (s, "Probability"), (float) (s + 50));
            // Cycles through 2, 3, 4, 1, so the values stay between 1 and 4.
            set (stepId (s, "Ratchet"), (float) (s % 4 + 1));
            set (stepId (s, "Mod"), (float) (2 * s));
        }
    }

    // Returns the six normalised values in the order of kFields. Vectors from two calls are
    // compared exactly, without a tolerance, so a restored step must match to the last bit.
    std::vector<float> stepValues (int step)
    {
        std::vector<float> values;
        for (const auto* field : kFields)
            values.push_back (processor.findParameter (stepId (step, field))->getValue());
        return values;
    }

    /** Closes whatever is pending into its own step so the next undo takes back only the operation. */
    void settle()
    {
        // copyState() first flushes pending parameter changes into the tree, which records them
        // with the undo manager. In the other order they would land in the new transaction and be
        // undone together with the operation under test.
        processor.getParameterTree().copyState();
        processor.getUndoManager().beginNewTransaction();
    }

    // Looks the child up again on each call, so the result follows stores and undos. The tree is
    // invalid while no child of that name exists.
    juce::ValueTree banks() { return processor.getParameterTree().state.getChildWithName ("PatternBanks"); }
};

TEST_F (SequencerPatterns, SnapshotHoldsRateLengthAndTheStepsInOrder)
{
    const auto snapshot = processor.writePatternSnapshot();
    ASSERT_TRUE (snapshot.hasType ("PatternSnapshot"));
    // Two pattern-wide values and six fields for each of 32 steps make 194 properties.
    ASSERT_EQ (snapshot.getNumProperties(), 2 + 32 * 6);
    EXPECT_EQ (snapshot.getPropertyName (0).toString(), "seqRate");
    EXPECT_EQ (snapshot.getPropertyName (1).toString(), "seqLength");
    // Field f of step s, with f counted from 0, sits at 2 + (s - 1) * 6 + f: seq1Pitch at 2,
    // seq1Mod at 7 and seq32Mod at 193, the last index.
    EXPECT_EQ (snapshot.getPropertyName (2).toString(), "seq1Pitch");
    EXPECT_EQ (snapshot.getPropertyName (7).toString(), "seq1Mod");
    EXPECT_EQ (snapshot.getPropertyName (2 + 31 * 6 + 5).toString(), "seq32Mod");

    set ("seq5Gate", 55.0f);
    const auto changed = processor.writePatternSnapshot();
    // The snapshot holds the normalised value, not the 55 that was set.
    EXPECT_DOUBLE_EQ ((double) changed["seq5Gate"], (double) processor.findParameter ("seq5Gate")->getValue());
}

TEST_F (SequencerPatterns, ApplyClampsSkipsUnknownAndNonNumbersInOneNamedStep)
{
    // The type name is arbitrary on purpose: applying a snapshot goes by its property names.
    juce::ValueTree tree ("Anything");
    tree.setProperty ("bankIndex", 3, nullptr);
    // These are normalised values outside 0 to 1. 1.5 is limited to 1 and gives the top of the
    // gate range, 100; -0.5 is limited to 0 and gives its bottom, 5.
    tree.setProperty ("seq1Gate", 1.5, nullptr);
    tree.setProperty ("seq2Gate", -0.5, nullptr);
    tree.setProperty ("seq3Gate", std::numeric_limits<double>::quiet_NaN(), nullptr);
    tree.setProperty ("masterGain", 0.25, nullptr); // a plain snapshot may name any parameter
    // Read before the call, since the skipped value must leave the gate exactly as it was.
    const float gate3 = plain ("seq3Gate");
    settle();

    processor.applyParameterSnapshot (tree, "Apply test");
    EXPECT_FLOAT_EQ (plain ("seq1Gate"), 100.0f);
    EXPECT_FLOAT_EQ (plain ("seq2Gate"), 5.0f);
    EXPECT_FLOAT_EQ (plain ("seq3Gate"), gate3) << "not a number is skipped";
    EXPECT_FLOAT_EQ (processor.findParameter ("masterGain")->getValue(), 0.25f);
    EXPECT_EQ (lastStepName(), "Apply test");

    ASSERT_TRUE (undo());
    EXPECT_FLOAT_EQ (plain ("seq1Gate"), 80.0f) << "the writes were recorded in the named step";
    EXPECT_FLOAT_EQ (plain ("seq2Gate"), 80.0f);

    // An invalid tree has nothing to apply, so no step may appear under the name passed in.
    processor.applyParameterSnapshot ({}, "Nothing");
    EXPECT_NE (lastStepName(), "Nothing");
}

TEST_F (SequencerPatterns, CopyChangePasteRestoresTheStep)
{
    EXPECT_FALSE (processor.pasteSequencerPattern()) << "empty clipboard";
    EXPECT_FALSE (processor.getUndoManager().canUndo());

    writeNumberedPattern();
    processor.copyPatternToClipboard();
    // Step 7 was written with velocity 7; the edit below makes it 3, so a paste that did nothing
    // would be noticed.
    const auto before = stepValues (7);
    set ("seq7Velocity", 3.0f);
    set ("seqLength", 5.0f);
    // Keeps the two edits out of the paste's step. Without it the undo below could also take back
    // the 3 and the 5 it expects to find.
    settle();

    ASSERT_TRUE (processor.pasteSequencerPattern());
    EXPECT_EQ (stepValues (7), before);
    // The numbered pattern leaves the length alone, so 16 is the length held at the moment of
    // copying: the clipboard carries the length as well as the steps.
    EXPECT_FLOAT_EQ (plain ("seqLength"), 16.0f);
    EXPECT_EQ (lastStepName(), "Paste sequencer pattern");
    ASSERT_TRUE (undo());
    EXPECT_FLOAT_EQ (plain ("seq7Velocity"), 3.0f);
    EXPECT_FLOAT_EQ (plain ("seqLength"), 5.0f);
}

TEST_F (SequencerPatterns, ClearResetsEveryStepAndOneUndoRestoresAll)
{
    writeNumberedPattern();
    // A length of 7 shows two things: steps 8 to 32 are cleared although they are not active, and
    // the length itself survives the clear.
    set ("seqLength", 7.0f);
    settle();
    std::vector<std::vector<float>> before;
    for (int s = 1; s <= 32; ++s)
        before.push_back (stepValues (s));

    processor.clearSequencerPattern();
    for (int s = 1; s <= 32; ++s)
    {
        EXPECT_FLOAT_EQ (plain (stepId (s, "Pitch")), 0.0f) << s;
        EXPECT_FLOAT_EQ (plain (stepId (s, "Velocity")), 100.0f) << s;
        EXPECT_FLOAT_EQ (plain (stepId (s, "Gate")), 80.0f) << s;
        EXPECT_FLOAT_EQ (plain (stepId (s, "Probability")), 100.0f) << s;
        EXPECT_FLOAT_EQ (plain (stepId (s, "Ratchet")), 1.0f) << s;
        EXPECT_FLOAT_EQ (plain (stepId (s, "Mod")), 0.0f) << s;
    }
    EXPECT_FLOAT_EQ (plain ("seqLength"), 7.0f);
    EXPECT_EQ (lastStepName(), "Clear sequencer pattern");

    ASSERT_TRUE (undo());
    for (int s = 1; s <= 32; ++s)
        EXPECT_EQ (stepValues (s), before[(size_t) s - 1]) << "step " << s;
}

TEST_F (SequencerPatterns, RandomisedStepsStayInTheirRangesOverManyDraws)
{
    // Looked up by exact value, so each pitch must come back from the parameter as precisely one
    // of these whole numbers.
    const std::set<float> pitches{ -12, -7, -5, -2, 0, 2, 3, 5, 7, 10, 12, 14 };
    std::set<float> pitchesSeen, ratchetsSeen;
    // 60 draws of 32 steps give enough samples for the coverage checks at the end. Were the twelve
    // pitches equally likely, the chance of missing a given one would be (11/12)^1920, about
    // 3e-73.
    for (int draw = 0; draw < 60; ++draw)
    {
        processor.randomizeSequencerPattern();
        for (int s = 1; s <= 32; ++s)
        {
            const float pitch = plain (stepId (s, "Pitch"));
            EXPECT_EQ (pitches.count (pitch), 1u) << pitch;
            pitchesSeen.insert (pitch);
            const float velocity = plain (stepId (s, "Velocity"));
            // The margin of 0.01 absorbs rounding in the conversion between normalised and plain
            // values.
            EXPECT_TRUE (velocity >= 62.0f - 0.01f && velocity <= 100.0f + 0.01f) << velocity;
            const float gate = plain (stepId (s, "Gate"));
            EXPECT_TRUE (gate >= 40.0f - 0.01f && gate <= 95.0f + 0.01f) << gate;
            const float probability = plain (stepId (s, "Probability"));
            EXPECT_TRUE (probability >= 68.0f - 0.01f && probability <= 100.0f + 0.01f) << probability;
            const float ratchet = plain (stepId (s, "Ratchet"));
            EXPECT_TRUE (ratchet >= 1.0f && ratchet <= 3.0f) << ratchet;
            ratchetsSeen.insert (ratchet);
            const float mod = plain (stepId (s, "Mod"));
            EXPECT_TRUE (mod >= 0.0f && mod <= 100.0f) << mod;
        }
    }
    // 1,920 steps: every pitch and every ratchet count turns up.
    EXPECT_EQ (pitchesSeen, pitches);
    EXPECT_EQ (ratchetsSeen.size(), 3u);
}

TEST_F (SequencerPatterns, RandomiseIsOneNamedStepThatUndoes)
{
    settle();
    const auto before = processor.writePatternSnapshot();
    processor.randomizeSequencerPattern();
    EXPECT_EQ (lastStepName(), "Randomize sequencer pattern");

    // An edit after the operation starts its own step.
    set ("masterGain", 0.3f);
    // Flushes the gain edit into the undo history. While it is still pending there would be no
    // recorded step for the first undo to take back.
    processor.getParameterTree().copyState();

    ASSERT_TRUE (undo()); // the later edit
    ASSERT_TRUE (undo()); // the randomise
    // Compares the type and every property, so the rate and length must be unchanged too.
    EXPECT_TRUE (processor.writePatternSnapshot().isEquivalentTo (before));
}

TEST_F (SequencerPatterns, RotateMovesOnlyTheActiveSteps)
{
    writeNumberedPattern();
    // With four active steps the turn wraps from step 4 to step 1, and steps 5 to 32 must stay
    // put.
    set ("seqLength", 4.0f);
    settle();
    std::vector<std::vector<float>> before;
    for (int s = 1; s <= 32; ++s)
        before.push_back (stepValues (s));

    // A negative amount turns left: step 1 takes the values of step 2, step 2 those of step 3,
    // step 3 those of step 4, and step 4 those of step 1. In the saved list, step s is at index s
    // - 1.
    processor.rotateSequencerPattern (-1);
    EXPECT_EQ (stepValues (1), before[1]) << "step 2 moved to step 1";
    EXPECT_EQ (stepValues (3), before[3]);
    EXPECT_EQ (stepValues (4), before[0]) << "step 1 moved to step 4";
    for (int s = 5; s <= 32; ++s)
        EXPECT_EQ (stepValues (s), before[(size_t) s - 1]) << s;
    EXPECT_EQ (lastStepName(), "Rotate sequencer left");

    // No settle() comes before this second turn: the operation has to open its own step, which the
    // single undo at the end confirms.
    processor.rotateSequencerPattern (1);
    for (int s = 1; s <= 4; ++s)
        EXPECT_EQ (stepValues (s), before[(size_t) s - 1]) << "right undoes left, step " << s;
    EXPECT_EQ (lastStepName(), "Rotate sequencer right");

    ASSERT_TRUE (undo());
    EXPECT_EQ (stepValues (1), before[1]) << "one undo takes back only the right turn";
}

TEST_F (SequencerPatterns, RotatingALengthOfOneChangesNothing)
{
    writeNumberedPattern();
    set ("seqLength", 1.0f);
    settle();
    // Drops the steps of the setup, so that canUndo() below answers for the two turns alone.
    processor.getUndoManager().clearUndoHistory();
    const auto before = processor.writePatternSnapshot();

    processor.rotateSequencerPattern (-1);
    processor.rotateSequencerPattern (1);
    // Brings out any write still pending; otherwise a turn that wrote something could go unseen by
    // canUndo().
    processor.getParameterTree().copyState();
    EXPECT_TRUE (processor.writePatternSnapshot().isEquivalentTo (before));
    EXPECT_FALSE (processor.getUndoManager().canUndo());
}

TEST_F (SequencerPatterns, StoringABankTwiceLeavesOneChild)
{
    // Bank indexes count from 0, while the names shown to the user count from 1: index 2 becomes
    // "Pattern 3" and "bank 3".
    processor.storeSequencerBank (2);
    set ("seq1Pitch", 5.0f);
    processor.storeSequencerBank (2);
    ASSERT_TRUE (banks().isValid());
    ASSERT_EQ (banks().getNumChildren(), 1);
    const auto bank = banks().getChild (0);
    EXPECT_EQ ((int) bank["bankIndex"], 2);
    EXPECT_EQ (bank["name"].toString(), "Pattern 3");
    // The pitch was changed between the two stores, so this proves the surviving child is the
    // second one.
    EXPECT_DOUBLE_EQ ((double) bank["seq1Pitch"], (double) processor.findParameter ("seq1Pitch")->getValue());
    EXPECT_EQ (lastStepName(), "Store sequencer bank 3");
    EXPECT_TRUE (processor.findPatternBank (2));
    EXPECT_FALSE (processor.findPatternBank (3));

    // 42 is limited to 7, the last of the eight banks.
    processor.storeSequencerBank (42);
    EXPECT_TRUE (processor.findPatternBank (7)) << "the index is clamped";
}

TEST_F (SequencerPatterns, BankRoundTripAndClampedLoad)
{
    writeNumberedPattern();
    processor.storeSequencerBank (7);
    // Taken before the clear, as the reference for what the load has to bring back.
    const auto stored = processor.writePatternSnapshot();
    processor.clearSequencerPattern();
    settle();

    EXPECT_FALSE (processor.loadSequencerBank (0));
    // 9 is limited to 7, the bank stored above, and index 7 appears as bank 8 in the step's name.
    ASSERT_TRUE (processor.loadSequencerBank (9));
    EXPECT_TRUE (processor.writePatternSnapshot().isEquivalentTo (stored));
    EXPECT_EQ (lastStepName(), "Load sequencer bank 8");
}

/** A "PatternBanks" child put into the state as a preset or state would bring it. */
juce::ValueTree bankWith (int index, std::initializer_list<std::pair<const char*, double>> values)
{
    // Values are normalised. Passing no undo manager keeps the construction out of the undo
    // history.
    juce::ValueTree bank ("PatternSnapshot");
    bank.setProperty ("bankIndex", index, nullptr);
    for (const auto& [id, value] : values)
        bank.setProperty (id, value, nullptr);
    return bank;
}

TEST_F (SequencerPatterns, BanksFromAStateApplyOnlyThePatternsOwnValues)
{
    auto& root = processor.getParameterTree().state;
    juce::ValueTree stateBanks ("PatternBanks");
    // The index in a child is compared as it stands, whereas the index passed to a load is limited
    // to 0 to 7. Were children limited too, these two would answer for banks 0 and 7.
    stateBanks.appendChild (bankWith (-1, { { "seq1Mod", 0.9 } }), nullptr);
    stateBanks.appendChild (bankWith (99, { { "seq1Mod", 0.8 } }), nullptr);
    // Mixes a normal value, one above 1, one that is not a number and a parameter outside the
    // pattern, so one load covers each rule.
    stateBanks.appendChild (bankWith (4,
                                      { { "seq1Mod", 0.5 },
                                        { "seq2Mod", 1.5 },
                                        { "seq3Mod", std::numeric_limits<double>::quiet_NaN() },
                                        { "masterGain", 0.01 } }),
                            nullptr);
    // A duplicate of index 4. If it won over the first, seq1Mod would read 20 instead of 50.
    stateBanks.appendChild (bankWith (4, { { "seq1Mod", 0.2 } }), nullptr);
    root.appendChild (stateBanks, nullptr);
    // Unlike a plain snapshot, which may set the master gain, a bank must leave it at this value.
    const float gain = processor.findParameter ("masterGain")->getValue();
    const float mod3 = plain ("seq3Mod");

    for (int bank = 0; bank < 8; ++bank)
        EXPECT_EQ (processor.findPatternBank (bank), bank == 4) << "indexes -1 and 99 match no bank: " << bank;

    ASSERT_TRUE (processor.loadSequencerBank (4));
    EXPECT_FLOAT_EQ (plain ("seq1Mod"), 50.0f) << "the first bank of an index loads";
    EXPECT_FLOAT_EQ (plain ("seq2Mod"), 100.0f) << "1.5 is applied as 1.0";
    EXPECT_FLOAT_EQ (plain ("seq3Mod"), mod3) << "not a number is skipped";
    EXPECT_FLOAT_EQ (processor.findParameter ("masterGain")->getValue(), gain) << "not a pattern parameter";

    EXPECT_FALSE (processor.loadSequencerBank (-1)) << "bank 0 is not stored; the child of index -1 never loads";
    EXPECT_FALSE (processor.loadSequencerBank (99)) << "bank 7 is not stored; the child of index 99 never loads";
    // Neither refused load wrote anything: the stray children would have given 90 or 80.
    EXPECT_FLOAT_EQ (plain ("seq1Mod"), 50.0f);
}

TEST_F (SequencerPatterns, StoringReplacesEveryBankOfItsIndex)
{
    juce::ValueTree stateBanks ("PatternBanks");
    stateBanks.appendChild (bankWith (4, { { "seq1Mod", 0.5 } }), nullptr);
    stateBanks.appendChild (bankWith (1, { { "seq1Mod", 0.5 } }), nullptr);
    stateBanks.appendChild (bankWith (4, { { "seq1Mod", 0.2 } }), nullptr);
    processor.getParameterTree().state.appendChild (stateBanks, nullptr);

    // Removes both children of index 4 and appends the new one, turning the order 4, 1, 4 into 1,
    // 4.
    processor.storeSequencerBank (4);
    ASSERT_EQ (banks().getNumChildren(), 2);
    EXPECT_EQ ((int) banks().getChild (0)["bankIndex"], 1);
    EXPECT_EQ ((int) banks().getChild (1)["bankIndex"], 4);

    // The banks were put in without an undo manager, so this undo concerns the store only and
    // cannot remove the whole "PatternBanks" child.
    ASSERT_TRUE (undo());
    EXPECT_EQ (banks().getNumChildren(), 3) << "one undo brings both duplicates back";
}

//==============================================================================
juce::ValueTree melodyOf (int notes, const char* type = "NoteClipV92")
{
    juce::ValueTree clip (type);
    clip.setProperty ("length", 4.0, nullptr);
    for (int i = 0; i < notes; ++i)
    {
        juce::ValueTree note ("Note");
        // Start beats wrap after 16 notes: note 16 starts at 0 again and the latest start is 3.75,
        // so even 257 notes end within the clip's length of 4 beats. Only the number of notes
        // varies between cases.
        note.setProperty ("beat", (i % 16) * 0.25, nullptr);
        note.setProperty ("length", 0.25, nullptr);
        note.setProperty ("pitch", 60 + i % 12, nullptr);
        clip.appendChild (note, nullptr);
    }
    return clip;
}

TEST_F (SequencerPatterns, MelodyReplacesTheClipAndSwitchesPlaybackInOneStep)
{
    // Switched on first, so that the load has something to switch off and the undo something to
    // restore.
    set ("seqEnabled", 1.0f);
    settle();
    processor.loadMidiMelody (melodyOf (3));
    ASSERT_NE (processor.getCurrentNoteClip(), nullptr);
    EXPECT_EQ (processor.getCurrentNoteClip()->count, 3);
    EXPECT_FLOAT_EQ (plain ("seqEnabled"), 0.0f);
    EXPECT_FLOAT_EQ (plain ("noteClipEnabledV92"), 1.0f);
    EXPECT_EQ (lastStepName(), "Load MIDI melody");

    // 256 notes are still accepted; 257 are refused in the next test.
    processor.loadMidiMelody (melodyOf (256));
    auto& root = processor.getParameterTree().state;
    int clips = 0;
    // Counts by type because getChildWithName() returns just the first match and would hide a
    // second clip.
    for (const auto& child : root)
        clips += child.hasType ("NoteClipV92") ? 1 : 0;
    EXPECT_EQ (clips, 1);
    EXPECT_EQ (processor.getCurrentNoteClip()->count, 256);

    // Goes back to the first clip with its 3 notes; the second undo then removes that clip along
    // with both switch changes.
    ASSERT_TRUE (undo());
    EXPECT_EQ (root.getChildWithName ("NoteClipV92").getNumChildren(), 3);
    ASSERT_TRUE (undo());
    EXPECT_FALSE (root.getChildWithName ("NoteClipV92").isValid());
    EXPECT_FLOAT_EQ (plain ("seqEnabled"), 1.0f) << "the switches were recorded in the step";
    EXPECT_FLOAT_EQ (plain ("noteClipEnabledV92"), 0.0f);
}

TEST_F (SequencerPatterns, RejectedMelodiesChangeNothing)
{
    // 0 and 257 notes lie just outside the accepted counts. The clip of another type has four
    // ordinary notes, so its type is the only reason to refuse it.
    const struct
    {
        const char* label;
        juce::ValueTree clip;
    } cases[] = {
        { "no notes", melodyOf (0) },
        { "257 notes", melodyOf (257) },
        { "another type", melodyOf (4, "PatternSnapshot") },
        { "invalid tree", juce::ValueTree() },
    };
    for (const auto& c : cases)
    {
        processor.loadMidiMelody (c.clip);
        // Flushes pending switch writes, so a load that was refused only after touching a
        // parameter would show in canUndo(). The cases share one processor, so the history must
        // stay empty throughout.
        processor.getParameterTree().copyState();
        EXPECT_FALSE (processor.getParameterTree().state.getChildWithName ("NoteClipV92").isValid()) << c.label;
        EXPECT_FLOAT_EQ (plain ("noteClipEnabledV92"), 0.0f) << c.label;
        EXPECT_FALSE (processor.getUndoManager().canUndo()) << c.label;
    }
}

} // namespace
