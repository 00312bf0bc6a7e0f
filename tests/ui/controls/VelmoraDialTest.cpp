// The dial: binding, typed values, tooltip texts, the tempo lock and its layout.

#include "ControlTestTree.h"

#include "ui/shell/controls/BindingRegistry.h"
#include "ui/shell/controls/PropertyKeys.h"
#include "ui/shell/controls/VelmoraDial.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
namespace key = velmor::ui::property;
using velmor::test::ControlTestTree;

// Starts with a newline because the expected tooltips append it to the value text. Notes about a
// lock, a release or an inactive dial form the end of the tooltip, so those tests check with
// endsWith.
const juce::String editHint = "\nDrag to edit; Shift: fine adjustment. Double-click: reset. Click the readout or "
                              "press Enter to type a value.";

// Compares the address of the component in each record, so records of other controls do not
// matter. A dial registers its inner slider and not itself, so callers pass getSlider().
bool registered (const juce::Component& control)
{
    const auto& registry = velmor::ui::bindingRegistry();
    return std::any_of (
        registry.begin(), registry.end(), [&control] (const auto& r) { return r.component.get() == &control; });
}

// The synchronous notification in type() runs the dial's commit before the call returns, so a test
// can check the parameter and the gesture counts right after it.
class DialTest : public ::testing::Test
{
protected:
    /** Types a text into the readout's editor and commits it, as Return does. */
    void type (const juce::String& text) { dial.getValueEditor().setText (text, juce::sendNotificationSync); }

    // Declared before the dial so that it is destroyed after it; the dial stays bound to this tree
    // until its own destructor runs.
    ControlTestTree t;
    VelmoraDial dial;
};

TEST_F (DialTest, AnIdTheTreeLacksLeavesTheDialDisabledAndUnbound)
{
    dial.bind (t.tree(), "noSuchParameter", "GHOST", "dB", 0);
    EXPECT_FALSE (dial.isBound());
    EXPECT_FALSE (dial.getSlider().isEnabled());
    EXPECT_FALSE (dial.getValueEditor().isEnabled());
    EXPECT_FALSE (registered (dial.getSlider()));
    EXPECT_TRUE (dial.getSlider().getTooltip().isEmpty());
    // setText does not look at the enabled state, so the disabled editor alone would not stop
    // this. The dial itself has to refuse the text.
    type ("3");
    EXPECT_EQ (t.gesturesBegun(), 0);
}

// The same value appears in two forms: the readout and the tooltip carry the unit, while the
// editor holds the bare number for typing and names the unit in its title.
TEST_F (DialTest, BindingNamesTagsAndShowsTheValue)
{
    dial.bind (t.tree(), "masterGain", "MASTER", "dB", 0);
    EXPECT_TRUE (dial.isBound());
    EXPECT_EQ (dial.getName(), "masterGain");
    EXPECT_EQ (dial.getSlider().getName(), "masterGain");
    EXPECT_EQ (dial.getSlider().getProperties()[key::parameterId].toString(), "masterGain");
    EXPECT_EQ (dial.getValueEditor().getComponentID(), "home.value.masterGain");
    EXPECT_EQ (dial.getValueEditor().getTitle(), "MASTER (dB)");
    EXPECT_TRUE (registered (dial.getSlider()));
    EXPECT_EQ (dial.getReadoutText(), "-12 dB");
    EXPECT_EQ (dial.getValueEditor().getText(), "-12");
    EXPECT_EQ (dial.getSlider().getTooltip(), "MASTER: -12 dB" + editHint);
    EXPECT_EQ (dial.getSlider().getTextFromValue (-6.5), "-6.5 dB");
    EXPECT_DOUBLE_EQ (dial.getSlider().getDoubleClickReturnValue(), -12.0);
}

// A second bind has to remove the record of the first, or the count would be 2. The last argument
// of bind arrives as the accent role, here 2.
TEST_F (DialTest, RebindingLeavesOneRecordAndTheNewId)
{
    dial.bind (t.tree(), "masterGain", "MASTER", "dB", 0);
    dial.bind (t.tree(), "dialValue", "VALUE", "", 2);
    const auto& registry = velmor::ui::bindingRegistry();
    EXPECT_EQ (std::count_if (registry.begin(),
                              registry.end(),
                              [this] (const auto& r) { return r.component.get() == &dial.getSlider(); }),
               1);
    EXPECT_EQ (dial.getSlider().getProperties()[key::parameterId].toString(), "dialValue");
    EXPECT_EQ ((int) dial.getSlider().getProperties()[key::accentRole], 2);
}

// expected is the parameter's value after the commit. For refused texts that is the 0.5 it had
// before.
struct TypedValueCase
{
    const char* label;
    const char* text;
    float expected;
    int gestures;
};

class DialTypedValueTest : public DialTest, public ::testing::WithParamInterface<TypedValueCase>
{
};

TEST_P (DialTypedValueTest, WritesOnlyAPlainNumberAsOneGesture)
{
    const auto& c = GetParam();
    dial.bind (t.tree(), "dialValue", "VALUE", "", 0); // 0..10, interval 0.1, at 0.5
    type (c.text);
    EXPECT_FLOAT_EQ (t.plain ("dialValue"), c.expected) << "'" << c.text << "'";
    EXPECT_EQ (t.gesturesBegun(), c.gestures);
    EXPECT_EQ (t.gesturesEnded(), c.gestures);
    // Builds the expected text in two trims: 10 gives "10.0", then "10.", then "10". The zeros
    // have to go first, as the point keeps that trim from also eating the zero of 10.
    EXPECT_EQ (dial.getValueEditor().getText(),
               juce::String (c.expected, 1).trimCharactersAtEnd ("0").trimCharactersAtEnd ("."))
        << "the readout shows the value again";
}

// Numbers outside the range are clamped, 25 to 10 and -3 to 0, and 2.46 snaps to 2.5 in steps of
// 0.1. "0.50" is a valid number but equals the current value, so no gesture is opened for it.
INSTANTIATE_TEST_SUITE_P (
    Typed,
    DialTypedValueTest,
    ::testing::Values (TypedValueCase{ "CommaDecimal", "1,5", 1.5f, 1 },
                       TypedValueCase{ "SnappedToTheInterval", "2.46", 2.5f, 1 },
                       TypedValueCase{ "AboveTheMaximum", "25", 10.0f, 1 },
                       TypedValueCase{ "BelowTheMinimum", "-3", 0.0f, 1 },
                       TypedValueCase{ "TheSameValue", "0.50", 0.5f, 0 },
                       TypedValueCase{ "PlusMinus", "+-2", 0.5f, 0 },
                       TypedValueCase{ "Unit", "2k", 0.5f, 0 },
                       TypedValueCase{ "Infinity", "inf", 0.5f, 0 },
                       TypedValueCase{ "Empty", "", 0.5f, 0 },
                       TypedValueCase{ "PlusAlone", "+", 0.5f, 0 },
                       TypedValueCase{ "DoubleMinus", "--1", 0.5f, 0 },
                       TypedValueCase{ "Overflow", "1e999", 0.5f, 0 },
                       TypedValueCase{ "NotANumber", "nan", 0.5f, 0 },
                       TypedValueCase{ "Hexadecimal", "0x10", 0.5f, 0 },
                       TypedValueCase{ "FortyCharacters", "2222222222222222222222222222222222222222", 0.5f, 0 }),
    [] (const auto& info) { return std::string (info.param.label); });

TEST_F (DialTest, TheTooltipShowsTheBaseWhenTheEffectiveValueDiffers)
{
    dial.bind (t.tree(), "lfo1Amount", "DEPTH", "%", 1);
    dial.getSlider().setValue (0.5, juce::sendNotificationSync);
    // The effective value reaches the dial as a property of its slider, and refreshReadout builds
    // the texts from it. The slider keeps its own 0.5, which the tooltip then lists as the base.
    dial.getSlider().getProperties().set (key::effectiveValue, 0.3);
    dial.refreshReadout();
    EXPECT_EQ (dial.getSlider().getTooltip(), "DEPTH: 0.3 %\nBase: 0.5 %" + editHint);
    EXPECT_EQ (dial.getReadoutText(), "0.3 %");
}

TEST_F (DialTest, ASceneLockedDialSaysSo)
{
    dial.bind (t.tree(), "dialValue", "VALUE", "", 0);
    dial.getSlider().getProperties().set (key::sceneLocked, true);
    dial.refreshReadout();
    EXPECT_TRUE (dial.getSlider().getTooltip().endsWith ("\nSCENE / 100%"));
}

// bind gives the slider the release travel, with 250 at half, but the tooltip must be the dial's
// own. Configuring the slider after the dial has set its tooltip would bring the "Release runs"
// text back.
TEST_F (DialTest, AReleaseDialCarriesTheReleaseNoteInItsOwnTooltip)
{
    dial.bind (t.tree(), "releaseMs", "RELEASE", "ms", 0);
    const auto tooltip = dial.getSlider().getTooltip();
    EXPECT_TRUE (tooltip.endsWith ("\nRelease starts at the current level; zero has no tail. ENV 2-4 act while the AMP "
                                   "envelope keeps the voice alive."));
    EXPECT_FALSE (tooltip.contains ("Release runs")) << "the dial's tooltip replaces the configuration's";
    EXPECT_NEAR (dial.getSlider().proportionOfLengthToValue (0.5), 250.0, 0.01) << "release travel";
}

TEST_F (DialTest, TheTempoLockMakesTheDialReadOnlyButLive)
{
    dial.bind (t.tree(), "dialValue", "RATE", "Hz", 3);
    dial.setTempoSyncLocked (true);
    EXPECT_FALSE (dial.getSlider().isEnabled());
    EXPECT_TRUE ((bool) dial.getSlider().getProperties()[key::allowReadOnlyModTarget]);
    EXPECT_TRUE (dial.getSlider().getTooltip().endsWith (
        "\nTempo sync is active. Set the cycle length with DIV, or choose Free to edit Hz."));
    type ("3");
    EXPECT_EQ (t.gesturesBegun(), 0) << "a locked dial takes no typed value";

    // Binds the same parameter with the same texts, so the differences come from bind itself: it
    // ends the lock, removes the property instead of setting it to false, and enables the slider
    // again.
    dial.bind (t.tree(), "dialValue", "RATE", "Hz", 3);
    EXPECT_FALSE (dial.isTempoSyncLocked()) << "every bind clears the lock";
    EXPECT_FALSE (dial.getSlider().getProperties().contains (key::allowReadOnlyModTarget));
    EXPECT_TRUE (dial.getSlider().isEnabled());
}

TEST_F (DialTest, ADisabledDialWithoutTheLockShowsTheInactiveHint)
{
    dial.bind (t.tree(), "dialValue", "RATE", "Hz", 3);
    // Disables the slider directly and not through the tempo lock, so the tooltip must end with
    // the general note and not with the one about tempo sync.
    dial.getSlider().setEnabled (false);
    dial.refreshReadout();
    EXPECT_TRUE (dial.getSlider().getTooltip().endsWith ("\nInactive for the current configuration."));
}

// The first id is the level that typed values are written to, the second the amount that supplies
// the shown value and the double-click default until then. Typing 25 must reach the level as one
// gesture.
TEST_F (DialTest, AGeneratorLevelDialShowsTheFallbackAndWritesTheLevel)
{
    dial.bindGeneratorLevel (t.tree(), "lfo1LevelV47", "lfo1Amount", "LEVEL", 1);
    EXPECT_NEAR (dial.getSlider().getValue(), 60.0, 1.0e-4);
    EXPECT_EQ (dial.getReadoutText(), "60 %");
    EXPECT_DOUBLE_EQ (dial.getSlider().getDoubleClickReturnValue(), 60.0) << "the amount's default";
    type ("25");
    EXPECT_NEAR (t.plain ("lfo1LevelV47"), 25.0f, 1.0e-3f);
    EXPECT_EQ (t.gesturesBegun(), 1);
}

struct LayoutCase
{
    const char* label;
    int width, height, maxDiameter;
    bool compact;
    juce::Rectangle<int> knob, editor;
};

class DialLayoutTest : public ::testing::TestWithParam<LayoutCase>
{
};

TEST_P (DialLayoutTest, PlacesKnobAndReadout)
{
    const auto& c = GetParam();
    VelmoraDial dial;
    // compact and maxDialDiameter are plain fields and start no layout when assigned, so they are
    // set before setSize, which runs it.
    dial.compact = c.compact;
    dial.maxDialDiameter = c.maxDiameter;
    dial.setSize (c.width, c.height);
    EXPECT_EQ (dial.getSlider().getBounds(), c.knob);
    EXPECT_EQ (dial.getValueEditor().getBounds(), c.editor);
}

// The knob is the smallest of width - 8, the diameter limit and the height left for it, centred
// across: 60 wide gives 52 at x = 4, and 200 wide stops at 74 with x = (200 - 74) / 2 = 63. In
// compact mode it starts at 16, and the editor follows 2 px below it at 16 + 52 + 2 = 70. A width
// of 6 would give -2, so the knob is held at 0.
INSTANTIATE_TEST_SUITE_P (
    Layouts,
    DialLayoutTest,
    ::testing::Values (LayoutCase{ "Plain", 60, 100, 74, false, { 4, 0, 52, 52 }, { 0, 52, 60, 17 } },
                       LayoutCase{ "Compact", 60, 100, 74, true, { 4, 16, 52, 52 }, { 0, 70, 60, 20 } },
                       LayoutCase{ "LimitedByDiameter", 200, 200, 74, false, { 63, 0, 74, 74 }, { 0, 74, 200, 17 } },
                       LayoutCase{ "HeaderMaster", 43, 54, 36, false, { 4, 0, 35, 35 }, { 0, 35, 43, 17 } },
                       LayoutCase{ "TooSmall", 6, 10, 74, false, { 3, 0, 0, 0 }, { 0, 0, 6, 17 } }),
    [] (const auto& info) { return std::string (info.param.label); });
} // namespace
