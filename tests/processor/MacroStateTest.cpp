// The "Macro2State" block: its defaults, the macro name and colour readers
// and setters, the route ranges with their audio-side mirror, and what a
// broken block in a restored state gives.

#include "ProcessorStateSupport.h"
#include "processor/VelmoraAudioProcessor.h"
#include "support/LayoutSound.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

namespace
{

// The type of the child under the parameter tree's state that holds macro names, macro colours and
// route ranges. The same word is the element's tag in a saved state, where blockWithMacros looks
// for it.
const juce::Identifier kMacroState{ "Macro2State" };

// Each test gets its own processor. The tests look at two places: the block in the state tree
// through macros(), and the range mirror through modRouteSnapshot().
class MacroState : public testing::Test
{
protected:
    // The block's defaults are those of the layout sound; the start-up sound's
    // macro templates rename the macros and take routes.
    void SetUp() override
    {
        // The sound is restored first and the history cleared last, so that canUndo() in a test
        // reports only what the test did.
        velmor::test::restoreLayoutSound (processor);
        processor.ensureMacroState();
        processor.getUndoManager().clearUndoHistory();
    }

    VelmoraAudioProcessor processor;

    // Looked up anew on each call, because tests remove the block or load a state that brings
    // another. Without a block the result is an invalid tree, not an error.
    juce::ValueTree macros() { return processor.getParameterTree().state.getChildWithName (kMacroState); }

    void removeMacros()
    {
        auto& root = processor.getParameterTree().state;
        // The null undo manager keeps the removal out of the undo history.
        root.removeChild (root.getChildWithName (kMacroState), nullptr);
    }

    // Routes count from 0 here and from 1 in the property names, so route 4 is "route5Min" and its
    // neighbours. Only the mirror is read; tests that care about the block check it separately.
    void expectRange (int route, bool enabled, float minimum, float maximum, const char* label)
    {
        const auto range = processor.modRouteSnapshot (route);
        EXPECT_EQ (range.rangeEnabled, enabled) << label;
        EXPECT_FLOAT_EQ (range.rangeMin, minimum) << label;
        EXPECT_FLOAT_EQ (range.rangeMax, maximum) << label;
    }
};

TEST_F (MacroState, ConstructionLeavesTheBlockWithoutAnUndoStep)
{
    VelmoraAudioProcessor fresh;
    EXPECT_TRUE (fresh.getParameterTree().state.getChildWithName (kMacroState).isValid());
    // A step left by construction would let a user undo the creation of the block before changing
    // anything.
    EXPECT_FALSE (fresh.getUndoManager().canUndo());
}

TEST_F (MacroState, TheLayoutSoundHoldsTheDefaultBlock)
{
    const auto state = macros();
    ASSERT_TRUE (state.isValid());
    EXPECT_EQ (state.getProperty ("name1").toString(), "Macro 1");
    EXPECT_EQ ((int) state.getProperty ("colour8"), 7);
    // The fallbacks, true here and 9.0 below, are the opposite of what is expected, so a missing
    // property fails the test instead of passing as a default.
    EXPECT_FALSE ((bool) state.getProperty ("route64Enabled", true));
    EXPECT_EQ ((double) state.getProperty ("route64Max", 9.0), 0.0);
}

TEST_F (MacroState, EnsureCreatesAMissingBlockOnceAndWithoutUndo)
{
    removeMacros();
    processor.getUndoManager().clearUndoHistory();

    auto created = processor.ensureMacroState();
    // 8 macros with a name and a colour, plus 64 routes with Enabled, Min and Max: 16 + 192 = 208
    // properties.
    EXPECT_EQ (created.getNumProperties(), 8 * 2 + 64 * 3);
    EXPECT_EQ (created.getProperty ("name5").toString(), "Macro 5");
    EXPECT_EQ ((int) created.getProperty ("colour5"), 4);
    EXPECT_EQ ((double) created.getProperty ("route30Min", 9.0), 0.0);
    EXPECT_FALSE (processor.getUndoManager().canUndo());

    // A changed name shows whether the second call leaves an existing block alone; writing the
    // defaults again would bring back "Macro 5".
    created.setProperty ("name5", "Kept", nullptr);
    EXPECT_EQ (processor.ensureMacroState().getProperty ("name5").toString(), "Kept");
    // Counted by hand because getChildWithName returns the first match and would hide a second
    // block.
    int blocks = 0;
    for (const auto& child : processor.getParameterTree().state)
        blocks += child.hasType (kMacroState) ? 1 : 0;
    EXPECT_EQ (blocks, 1);
}

TEST_F (MacroState, LoadingAddsOnlyMissingNamesAndColours)
{
    removeMacros();
    juce::ValueTree sparse (kMacroState);
    sparse.setProperty ("name2", "Wobble", nullptr);
    sparse.setProperty ("colour3", 6, nullptr);
    sparse.setProperty ("route5Enabled", true, nullptr);
    sparse.setProperty ("route5Min", -0.25, nullptr);
    sparse.setProperty ("route5Max", 2.5, nullptr);
    processor.getParameterTree().state.appendChild (sparse, nullptr);

    // Fills in the names and colours that are absent and brings the ranges into the mirror. Colour
    // 3 is 6 because it was stored, colour 7 is 6 because that is its default.
    processor.syncMacroState();

    EXPECT_EQ (macros().getProperty ("name2").toString(), "Wobble");
    EXPECT_EQ (macros().getProperty ("name1").toString(), "Macro 1");
    EXPECT_EQ ((int) macros().getProperty ("colour3"), 6);
    EXPECT_EQ ((int) macros().getProperty ("colour7"), 6);
    EXPECT_FALSE (macros().hasProperty ("route6Enabled")); // routes are read, not filled in
    // The stored maximum of 2.5 becomes 1, while the minimum of -0.25 is within -1 to 1 and stays.
    expectRange (4, true, -0.25f, 1.0f, "route 5 read and clamped");
    expectRange (5, false, 0.0f, 0.0f, "route 6 from its defaults");
}

// macro is the index as passed to macroName, which may lie outside 0 to 7.
struct NameCase
{
    const char* label;
    int macro;
    juce::String stored;
    juce::String expected;
};

// Trimming comes before the cut to 24 characters, and a name that is empty after trimming gives
// "Macro" with the index plus one.
TEST_F (MacroState, NamesAreReadTrimmedAndCut)
{
    const NameCase cases[] = {
        { "30 characters keep their first 24",
          2,
          juce::String::repeatedString ("abcde", 6),
          "abcdeabcdeabcdeabcdeabcd" },
        { "1,000 characters keep their first 24",
          2,
          juce::String::repeatedString ("x", 1000),
          juce::String::repeatedString ("x", 24) },
        { "spaces around are trimmed first", 2, "   Pad Swell   ", "Pad Swell" },
        { "only spaces give the default", 2, "      ", "Macro 3" },
        { "index 9 reads the eighth macro", 9, "Eighth", "Eighth" },
        { "a negative index reads the first", -4, "First", "First" },
    };
    for (const auto& c : cases)
    {
        // Writes to the property the reader is expected to pick: index 9 is clamped to 7 and gives
        // "name8", index -4 gives "name1".
        macros().setProperty ("name" + juce::String (std::clamp (c.macro, 0, 7) + 1), c.stored, nullptr);
        EXPECT_EQ (processor.macroName (c.macro), c.expected) << c.label;
    }

    removeMacros();
    // The default comes from the index alone, so it needs no block to read from.
    EXPECT_EQ (processor.macroName (5), "Macro 6") << "no block";
}

TEST_F (MacroState, ColoursAreReadClamped)
{
    struct Case
    {
        const char* label;
        // A var, because the property can hold an integer, text or a double, and the reader has to
        // cope with each.
        juce::var stored;
        int expected;
    };
    const Case cases[] = {
        { "a stored colour", 3, 3 },
        { "below the range", -5, 0 },
        { "above the range", 99, 7 },
        { "text that is a number", "6", 6 },
        { "not a number", std::numeric_limits<double>::quiet_NaN(), 4 },
    };
    for (const auto& c : cases)
    {
        macros().setProperty ("colour5", c.stored, nullptr);
        // Out-of-range numbers go to the nearest end, -5 to 0 and 99 to 7. Not-a-number has no
        // nearest end and gives the macro's default, its own index 4.
        EXPECT_EQ (processor.macroColour (4), c.expected) << c.label;
    }

    macros().removeProperty ("colour5", nullptr);
    EXPECT_EQ (processor.macroColour (4), 4) << "absent";
    // The block still exists here, so this reads "colour8", which holds its default of 7.
    EXPECT_EQ (processor.macroColour (12), 7) << "index clamped to the eighth macro";
    removeMacros();
    EXPECT_EQ (processor.macroColour (2), 2) << "no block";
}

TEST_F (MacroState, SettersClampAndUndo)
{
    auto& undo = processor.getUndoManager();

    // Index and value are clamped separately: index 3 is "colour4" and value 12 becomes 7. The
    // next call takes both from below the range to "colour1" and 0.
    processor.setMacroColour (3, 12);
    EXPECT_EQ ((int) macros().getProperty ("colour4"), 7);
    processor.setMacroColour (-2, -1);
    EXPECT_EQ ((int) macros().getProperty ("colour1"), 0);

    // Splits the history here, so that the single undo below takes back the names and leaves the
    // colours set above.
    undo.beginNewTransaction();
    processor.setMacroName (-1, juce::String::repeatedString ("n", 30));
    EXPECT_EQ (macros().getProperty ("name1").toString(), juce::String::repeatedString ("n", 24));
    // Spaces alone are stored as the default name, not as an empty one; index 11 goes to the
    // eighth macro.
    processor.setMacroName (11, "   ");
    EXPECT_EQ (macros().getProperty ("name8").toString(), "Macro 8");

    ASSERT_TRUE (undo.canUndo());
    undo.undo();
    EXPECT_EQ (macros().getProperty ("name1").toString(), "Macro 1");
    EXPECT_EQ ((int) macros().getProperty ("colour4"), 7); // an earlier step
}

TEST_F (MacroState, ASetterRecreatesAMissingBlock)
{
    removeMacros();
    // The setter must rebuild the whole default block before writing, or the other macros would be
    // left without names and colours.
    processor.setMacroColour (1, 5);
    ASSERT_TRUE (macros().isValid());
    EXPECT_EQ ((int) macros().getProperty ("colour2"), 5);
    EXPECT_EQ (macros().getProperty ("name2").toString(), "Macro 2"); // with the defaults around it
}

TEST_F (MacroState, ARouteRangeIsClampedIntoTheMirrorAndTheBlock)
{
    // Index 70 is clamped to 63, the properties of route 64, and the minimum of -2 becomes -1.
    processor.setModulationRoute (70, -2.0f, 0.5f, true);
    expectRange (63, true, -1.0f, 0.5f, "route 64 in the mirror");
    EXPECT_TRUE ((bool) macros().getProperty ("route64Enabled"));
    // -1.0 and 0.5 are exact in binary, so the float survives the step to double and needs no
    // tolerance.
    EXPECT_EQ ((double) macros().getProperty ("route64Min"), -1.0);
    EXPECT_EQ ((double) macros().getProperty ("route64Max"), 0.5);

    // Not-a-number gives 0 instead of a limit, and the maximum of 3 becomes 1.
    processor.setModulationRoute (-3, std::numeric_limits<float>::quiet_NaN(), 3.0f, true);
    expectRange (0, true, 0.0f, 1.0f, "route 1: not a number gives 0");
    // The block is checked as well as the mirror, because a value that is not a number would
    // otherwise be saved with the state.
    EXPECT_FALSE (std::isnan ((double) macros().getProperty ("route1Min")));
}

TEST_F (MacroState, TheRangeSnapshotClampsItsIndex)
{
    // Routes 1 and 64 get different ranges, so the result tells which end an out-of-range index
    // was clamped to.
    processor.setModulationRoute (0, -0.3f, 0.4f, true);
    processor.setModulationRoute (63, 0.1f, 0.2f, true);
    expectRange (-7, true, -0.3f, 0.4f, "below: route 1");
    expectRange (64, true, 0.1f, 0.2f, "index 64: route 64");
    expectRange (1000, true, 0.1f, 0.2f, "far above: route 64");
}

TEST_F (MacroState, ClearingARouteLeavesItsParametersAndUndoes)
{
    // Values away from zero, so that a clear which also reset the route's source or amount would
    // show.
    statetest::setPlain (processor, "mod64Source", 9);
    statetest::setPlain (processor, "mod64Amount", 40);
    processor.setModulationRoute (63, -0.5f, 0.5f, true);
    // Keeps setting the range and clearing it in separate steps; in one step the undo would also
    // remove the range it is meant to bring back.
    processor.getUndoManager().beginNewTransaction();

    // clearModRoute counts routes from 1 while setModulationRoute counts from 0: 64 here and 63
    // above are the same route.
    processor.clearModRoute (64);

    expectRange (63, false, 0.0f, 0.0f, "cleared");
    EXPECT_FALSE ((bool) macros().getProperty ("route64Enabled"));
    EXPECT_EQ ((double) macros().getProperty ("route64Max"), 0.0);
    EXPECT_FLOAT_EQ (statetest::plainValue (processor, "mod64Source"), 9.0f);
    EXPECT_FLOAT_EQ (statetest::plainValue (processor, "mod64Amount"), 40.0f);

    processor.getUndoManager().undo();
    // The undo works on the state tree, so the mirrors are refreshed before the snapshot is read.
    processor.refreshStateMirrors();
    expectRange (63, true, -0.5f, 0.5f, "after undo");
}

//==============================================================================
/** A saved block of a fresh processor with its "Macro2State" replaced by `edit`'s result. */
template <typename Edit>
juce::MemoryBlock blockWithMacros (Edit&& edit)
{
    // A separate processor provides the saved state, so the fixture's own values cannot slip into
    // the block.
    VelmoraAudioProcessor source;
    return statetest::editedSave (source,
                                  [&] (juce::XmlElement& root)
                                  {
                                      // The old element is removed and deleted before edit runs.
                                      // An edit that adds nothing therefore leaves a state without
                                      // the block.
                                      if (auto* old = root.getChildByName ("Macro2State"))
                                          root.removeChildElement (old, true);
                                      edit (root);
                                  });
}

TEST_F (MacroState, ABrokenBlockInARestoredStateReadsSafely)
{
    const auto block = blockWithMacros (
        [] (juce::XmlElement& root)
        {
            // The attributes arrive as text, so "nan", "inf" and "1e9" have to go through the
            // conversion to numbers as well as the clamping.
            auto* m = root.createNewChildElement ("Macro2State");
            // 250 times "Long" is 1,000 characters; the reader keeps 24, which is "Long" six
            // times.
            m->setAttribute ("name3", juce::String::repeatedString ("Long", 250));
            m->setAttribute ("name4", "        ");
            m->setAttribute ("colour5", "-5");
            m->setAttribute ("colour6", "99");
            m->setAttribute ("route7Enabled", "1");
            m->setAttribute ("route7Min", "nan");
            m->setAttribute ("route7Max", "1e9");
            m->setAttribute ("route8Enabled", "1");
            m->setAttribute ("route8Min", "-1e9");
            m->setAttribute ("route8Max", "inf");
        });

    statetest::load (processor, block);

    EXPECT_EQ (processor.macroName (2), juce::String::repeatedString ("Long", 6));
    EXPECT_EQ (processor.macroName (3), "Macro 4");
    // Name 1 and colour 7 are not in the element, so this line and the check of index 6 below show
    // the defaults beside the broken entries.
    EXPECT_EQ (processor.macroName (0), "Macro 1");
    EXPECT_EQ (processor.macroColour (4), 0);
    EXPECT_EQ (processor.macroColour (5), 7);
    EXPECT_EQ (processor.macroColour (6), 6);
    // "nan" gives 0 and "1e9" is clamped to 1.
    expectRange (6, true, 0.0f, 1.0f, "route 7");
    // Infinity is clamped to 1 like any large number; it does not fall back to 0 as not-a-number
    // does.
    expectRange (7, true, -1.0f, 1.0f, "route 8");
    // Covers the 62 routes that the element leaves out as well as the two broken ones.
    for (int route = 0; route < 64; ++route)
    {
        const auto range = processor.modRouteSnapshot (route);
        EXPECT_TRUE (std::isfinite (range.rangeMin) && std::isfinite (range.rangeMax)) << route;
    }
}

TEST_F (MacroState, AStateWithoutTheBlockGivesTheDefaultsAndNoRanges)
{
    // Values other than the defaults are set first, so anything that survives the load is visible
    // below.
    processor.setMacroName (0, "Before");
    processor.setMacroColour (1, 6);
    processor.setModulationRoute (2, -0.5f, 0.5f, true);

    statetest::load (processor, blockWithMacros ([] (juce::XmlElement&) {}));

    EXPECT_EQ (processor.macroName (0), "Macro 1");
    EXPECT_EQ (processor.macroColour (1), 1);
    // The mirror must be reset too: a range left there would still apply to route 3 although the
    // state no longer has it.
    expectRange (2, false, 0.0f, 0.0f, "the earlier range is gone");
    // Loading leaves a block in the tree even when the saved state had none.
    EXPECT_TRUE (macros().isValid());
}

TEST_F (MacroState, RangesTravelWithTheState)
{
    processor.setMacroName (6, "Sweep");
    processor.setMacroColour (6, 2);
    processor.setModulationRoute (9, -0.75f, 0.25f, true);
    const auto block = statetest::save (processor);

    // Restored into a second processor, so the values can only have come through the saved block.
    VelmoraAudioProcessor restored;
    statetest::load (restored, block);
    EXPECT_EQ (restored.macroName (6), "Sweep");
    EXPECT_EQ (restored.macroColour (6), 2);
    const auto range = restored.modRouteSnapshot (9);
    EXPECT_TRUE (range.rangeEnabled);
    EXPECT_FLOAT_EQ (range.rangeMin, -0.75f);
    EXPECT_FLOAT_EQ (range.rangeMax, 0.25f);
}

} // namespace
