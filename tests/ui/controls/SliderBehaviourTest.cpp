// The parameter slider's mouse, wheel and key handling, the range shaping of
// sliders for their parameters, and the value texts of dials and editors.

#include "ControlTestTree.h"

#include "ui/shell/controls/ParameterAttachments.h"
#include "ui/shell/controls/ParameterSlider.h"
#include "ui/shell/controls/PropertyKeys.h"
#include "ui/shell/controls/SliderConfiguration.h"
#include "ui/shell/controls/ValueFormatting.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
namespace vu = velmor::ui;
namespace key = velmor::ui::property;
using velmor::test::ControlTestTree;

// Builds a mouse event by hand, so the tests can call a slider's handlers without a window or a
// real pointer. The drag distance is measured from down, and the event counts as dragged as soon
// as position differs from it.
juce::MouseEvent mouseAt (juce::Component& c,
                          juce::Point<float> position,
                          juce::Point<float> down,
                          juce::ModifierKeys mods,
                          juce::int64 timeMs = 0)
{
    // juce::Slider ignores a wheel event whose time equals that of the last one. Offsets that grow
    // from call to call keep two events apart even within one millisecond: T + 1 for the first, at
    // least T + 2 for the second.
    const auto when = juce::Time (juce::Time::currentTimeMillis() + timeMs);
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(),
                             position,
                             mods,
                             juce::MouseInputSource::defaultPressure,
                             juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation,
                             juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY,
                             &c,
                             &c,
                             when,
                             down,
                             when,
                             1,
                             position != down);
}

const juce::ModifierKeys leftButton (juce::ModifierKeys::leftButtonModifier);
// A drag with Shift carries both flags, because the left button is still held while Shift is down.
const juce::ModifierKeys shiftLeftButton (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier);

/** A rotary slider of 0..1 over 1000 px of drag, so one pixel is 0.001. */
class ParameterSliderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // An interval of 0 leaves the range continuous, so a fine step of 0.0001 per pixel is not
        // rounded away.
        slider.setRange (0.0, 1.0, 0.0);
        slider.setMouseDragSensitivity (1000);
        // With velocity mode off the value follows the distance moved and not the speed, so the
        // tests can work out the exact result.
        slider.setVelocityBasedMode (false);
        slider.setBounds (0, 0, 100, 100);
        slider.setValue (0.5, juce::dontSendNotification);
    }

    /** Drags to the right from the centre in 10-pixel steps, with the modifiers of each step. */
    void dragRight (std::initializer_list<juce::ModifierKeys> steps)
    {
        const juce::Point<float> start (50.0f, 50.0f);
        // The press is plain even when the steps hold Shift, so the slider has to take the
        // modifiers from each drag event and not from the press.
        slider.mouseDown (mouseAt (slider, start, start, leftButton));
        auto at = start;
        for (const auto& mods : steps)
        {
            // The position moves on while start stays, so an event reports the whole distance
            // since the press, as in a real drag: the third step is 30 px away from it.
            at += juce::Point<float> (10.0f, 0.0f);
            slider.mouseDrag (mouseAt (slider, at, start, mods));
        }
        // The release comes at the last drag position and adds no movement. It ends the gesture,
        // so a test can call dragRight again.
        slider.mouseUp (mouseAt (slider, at, start, leftButton));
    }

    vu::ParameterSlider slider;
};

// Ten steps of 10 px with Shift are 100 px at 0.0001 each, which makes 0.01. One plain step is 10
// px at 0.001, also 0.01. The same change for ten times the distance gives the factor.
TEST_F (ParameterSliderTest, ShiftMakesARotaryDragTenTimesFiner)
{
    dragRight ({ shiftLeftButton,
                 shiftLeftButton,
                 shiftLeftButton,
                 shiftLeftButton,
                 shiftLeftButton,
                 shiftLeftButton,
                 shiftLeftButton,
                 shiftLeftButton,
                 shiftLeftButton,
                 shiftLeftButton });
    const auto fine = slider.getValue() - 0.5;
    // Both drags have to start from 0.5. Without this the second one would begin at 0.51 and
    // coarse would come out as 0.02.
    slider.setValue (0.5, juce::dontSendNotification);
    dragRight ({ leftButton });
    const auto coarse = slider.getValue() - 0.5;
    EXPECT_NEAR (fine, 0.01, 1.0e-9) << "100 px with Shift";
    EXPECT_NEAR (coarse, 0.01, 1.0e-9) << "10 px without";
}

// The five plain steps give 0.05, and the step with Shift adds 10 px at 0.0001, which is 0.001.
// Applying the fine factor to the whole 60 px instead would give 0.006 and throw the value back
// from 0.55 to 0.506.
TEST_F (ParameterSliderTest, PressingShiftMidDragCausesNoJump)
{
    dragRight ({ leftButton, leftButton, leftButton, leftButton, leftButton, shiftLeftButton });
    EXPECT_NEAR (slider.getValue(), 0.5 + 0.05 + 0.001, 1.0e-9);
}

// A turn of 0.5 with Shift must move the value as far as one of 0.05 without it. Comparing the two
// avoids relying on how far JUCE moves a slider for a given wheel delta.
TEST_F (ParameterSliderTest, ShiftMakesTheWheelTenTimesFiner)
{
    // The empty braces also clear deltaX and the flags, which leaves deltaY as the one input that
    // counts.
    juce::MouseWheelDetails wheel{};
    wheel.deltaY = 0.5f;
    slider.mouseWheelMove (mouseAt (slider, { 50.0f, 50.0f }, { 50.0f, 50.0f }, juce::ModifierKeys::shiftModifier, 1),
                           wheel);
    const auto fine = slider.getValue() - 0.5;
    slider.setValue (0.5, juce::dontSendNotification);
    wheel.deltaY = 0.05f;
    slider.mouseWheelMove (mouseAt (slider, { 50.0f, 50.0f }, { 50.0f, 50.0f }, {}, 2), wheel);
    const auto plain = slider.getValue() - 0.5;
    // A wheel that did nothing in either case would pass the comparison below with 0 against 0, so
    // the plain step must be seen to move the value.
    EXPECT_GT (plain, 0.0);
    EXPECT_NEAR (fine, plain, 1.0e-6);
}

// handled is the expected result of keyPressed; false lets JUCE offer the key to the parent
// components. gestures is the expected number of gesture begins and also of ends, so a gesture
// left open fails the case.
struct ArrowCase
{
    const char* label;
    bool enabled;
    int keyCode;
    bool handled;
    int gestures;
};

class ArrowKeyTest : public ::testing::TestWithParam<ArrowCase>
{
};

// Calls keyPressed directly, so keyboard focus plays no part. An accepted arrow must open and
// close one gesture and change the parameter, while a refused key must leave the gesture counts at
// 0 and the parameter as it was.
TEST_P (ArrowKeyTest, AnArrowStepIsOneGestureOnAnEnabledSlider)
{
    const auto& c = GetParam();
    // Locals are destroyed in reverse order, so the attachment goes before the slider and the tree
    // it refers to. Keep the tree first and the attachment last.
    ControlTestTree t;
    juce::Component parent;
    vu::ParameterSlider slider;
    parent.addAndMakeVisible (slider);
    vu::TrackedSliderAttachment attachment (t.tree(), "dialValue", slider);
    // Disabling goes through the parent. JUCE's isEnabled() is false for a child of a disabled
    // parent although the child's own flag stays set, so the key handling has to respect the
    // inherited state.
    parent.setEnabled (c.enabled);
    const auto before = t.plain ("dialValue");
    EXPECT_EQ (slider.keyPressed (juce::KeyPress (c.keyCode)), c.handled);
    EXPECT_EQ (t.gesturesBegun(), c.gestures);
    EXPECT_EQ (t.gesturesEnded(), c.gestures);
    if (c.gestures == 0)
        EXPECT_FLOAT_EQ (t.plain ("dialValue"), before);
    else
        EXPECT_NE (t.plain ("dialValue"), before);
}

// The last case sends 'a' to an enabled slider, which shows that the kind of key matters as well
// as the enabled state.
INSTANTIATE_TEST_SUITE_P (Keys,
                          ArrowKeyTest,
                          ::testing::Values (ArrowCase{ "UpEnabled", true, juce::KeyPress::upKey, true, 1 },
                                             ArrowCase{ "LeftEnabled", true, juce::KeyPress::leftKey, true, 1 },
                                             ArrowCase{
                                                 "UpWithDisabledParent", false, juce::KeyPress::upKey, false, 0 },
                                             ArrowCase{ "DownDisabled", false, juce::KeyPress::downKey, false, 0 },
                                             ArrowCase{ "OtherKey", true, 'a', false, 0 }),
                          [] (const auto& info) { return std::string (info.param.label); });

// The slider has no attachment here, so moving it leaves the parameter where it is. The test can
// thus make the two agree or disagree by hand. The slider's name holds the parameter id and
// parameterTree the tree to look it up in.
TEST (ParameterSliderCallback, OnUserValueChangeRunsOnlyInsideADragWhenSliderAndParameterDisagree)
{
    ControlTestTree t;
    vu::ParameterSlider slider;
    slider.setRange (0.0, 10.0, 0.1);
    slider.setName ("dialValue");
    slider.parameterTree = &t.tree();
    int calls = 0;
    slider.onUserValueChange = [&calls] { ++calls; };

    // The value changes from 0 to 3, so the slider does notify. The callback stays quiet because
    // no drag is in progress.
    slider.setValue (3.0, juce::sendNotificationSync);
    EXPECT_EQ (calls, 0) << "outside a drag";
    {
        // Marks the start of a drag now and its end at the closing brace, as a press and a release
        // of the mouse would.
        const juce::Slider::ScopedDragNotification drag (slider);
        slider.setValue (4.0, juce::sendNotificationSync);
        EXPECT_EQ (calls, 1);
        // Setting the parameter to 5 first makes both sides agree. The slider still changes from 4
        // to 5 and notifies, so the missing call can be put down to the agreement.
        t.setPlain ("dialValue", 5.0f);
        slider.setValue (5.0, juce::sendNotificationSync);
        EXPECT_EQ (calls, 1) << "slider and parameter agree";
    }
}

// With syncTreeOnGesture set, the drag hooks bring the tree's stored value up to date at the edges
// of a gesture, so a reader of that value need not wait for the timer.
TEST (ParameterSliderSync, GestureEdgesWriteTheTreeValueOnlyWhenItDiffers)
{
    ControlTestTree t;
    vu::ParameterSlider slider;
    slider.setName ("dialValue");
    slider.parameterTree = &t.tree();
    slider.syncTreeOnGesture = true;
    auto treeValue = t.tree().getParameterAsValue ("dialValue");
    t.setPlain ("dialValue", 7.0f);
    // The tree flushes parameter values into its state on a timer: until then it is stale.
    ASSERT_NE ((float) treeValue.getValue(), 7.0f);
    // The slider itself was never set to 7, so the number that appears in the tree must come from
    // the parameter.
    slider.startedDragging();
    EXPECT_FLOAT_EQ ((float) treeValue.getValue(), 7.0f);
    // At this edge the stored value already matches the parameter, and it has to stay at 7.
    slider.stoppedDragging();
    EXPECT_FLOAT_EQ ((float) treeValue.getValue(), 7.0f);
}

// ---------------------------------------------------------------------------------------------

struct SkewCase
{
    const char* label;
    const char* id;
    double low, high;
    double midTravelValue; // the value at half travel after configuring
    // True where the configuration should also set the tooltip that starts with "Release runs".
    bool releaseTooltip;
};

class ConfigureForParameterTest : public ::testing::TestWithParam<SkewCase>
{
};

// The range starts out linear. A value at half travel other than (low + high) / 2 therefore shows
// that the configuration has reshaped it, while both ends must stay where they were.
TEST_P (ConfigureForParameterTest, PutsTheFamilyCentreAtMidTravel)
{
    const auto& c = GetParam();
    juce::Slider slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    slider.setRange (c.low, c.high, 0.0);
    vu::configureSliderForParameter (slider, c.id);
    // The tolerance grows with the width of the range, as rounding does: 0.02 for 0..20000.
    EXPECT_NEAR (slider.proportionOfLengthToValue (0.5), c.midTravelValue, 1.0e-6 * (c.high - c.low));
    EXPECT_NEAR (slider.proportionOfLengthToValue (0.0), c.low, 1.0e-9);
    EXPECT_NEAR (slider.proportionOfLengthToValue (1.0), c.high, 1.0e-6 * c.high);
    EXPECT_EQ (slider.getTooltip().startsWith ("Release runs"), c.releaseTooltip);
}

// A range that does not contain its family's centre stays linear. releaseMs at 0..100 ends below
// 250 and keeps 50, and it gets no release tooltip either; attackMs at 300..5000 starts above 250
// and keeps (300 + 5000) / 2 = 2650. Ids are recognised with a number inside and with a version
// suffix, as in lfo1SlewMsV7.
INSTANTIATE_TEST_SUITE_P (
    Families,
    ConfigureForParameterTest,
    ::testing::Values (SkewCase{ "ReleaseWide", "releaseMs", 0.0, 20000.0, 250.0, true },
                       SkewCase{ "ReleaseNarrowUntouched", "releaseMs", 0.0, 100.0, 50.0, false },
                       SkewCase{ "Env3Release", "env3ReleaseMs", 0.0, 10000.0, 250.0, true },
                       SkewCase{ "Attack", "attackMs", 0.0, 5000.0, 250.0, false },
                       SkewCase{ "AttackAboveCentreUntouched", "attackMs", 300.0, 5000.0, 2650.0, false },
                       SkewCase{ "LfoRate", "lfo2RateHz", 0.01, 40.0, 1.0, false },
                       SkewCase{ "LfoSlew", "lfo1SlewMsV7", 0.0, 1000.0, 10.0, false },
                       SkewCase{ "LfoDelay", "lfo3FadeInMs", 0.0, 5000.0, 250.0, false },
                       SkewCase{ "OtherFamilyUntouched", "filterCutoffHz", 0.0, 100.0, 50.0, false }),
    [] (const auto& info) { return std::string (info.param.label); });

TEST (ConfigureForParameter, ReplacesAPrecisionTravelAndSetsTheAccent)
{
    juce::Slider slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    slider.setRange (0.0, 5000.0, 0.0);
    vu::configurePrecisionTravel (slider, "attackMs", "ms");
    // Stops here if the precision travel was not set up, since the checks below would then pass
    // without anything having been replaced.
    ASSERT_TRUE ((bool) slider.getProperties()[key::precisionTravel]);
    vu::configureSliderForParameter (slider, "attackMs");
    EXPECT_FALSE (slider.getProperties().contains (key::precisionTravel));
    // The precision travel would give 10 * sinh (asinh (500) / 2), about 158, at half travel.
    // Reading 250 shows that the mapping itself was replaced and not just its property removed.
    EXPECT_NEAR (slider.proportionOfLengthToValue (0.5), 250.0, 1.0e-3);
    EXPECT_EQ ((int) slider.getProperties()[key::accentRole], 0);
}

struct LevelCase
{
    const char* id;
    double travel, value;
};

class LevelInteractionTest : public ::testing::TestWithParam<LevelCase>
{
};

// Checks both directions of the mapping. A drag turns travel into a value and drawing the knob
// turns the value back into travel, so the two functions have to be inverses or the knob would not
// sit where it was dragged.
TEST_P (LevelInteractionTest, TravelIsLinearInTenToTheDbOverForty)
{
    const auto& c = GetParam();
    juce::Slider slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    slider.setRange (-100.0, 0.0, 0.0);
    slider.setSkewFactor (0.3); // the level travel ignores any skew
    vu::configureLevelInteraction (slider, c.id);
    EXPECT_NEAR (slider.proportionOfLengthToValue (c.travel), c.value, 1.0e-6);
    EXPECT_NEAR (slider.valueToProportionOfLength (c.value), c.travel, 1.0e-9);
}

// d = 10^(-100 / 40); value = 40 log10 (d + (1 - d) t).
const double levelD = std::pow (10.0, -2.5);
// Half travel gives 40 log10 (0.00316 + 0.99684 * 0.5), about -11.99 dB, where a linear range
// would give -50. At travel 0 the logarithm's argument is d itself, so the result is the finite
// -100 and not the logarithm of 0.
INSTANTIATE_TEST_SUITE_P (
    Levels,
    LevelInteractionTest,
    ::testing::Values (LevelCase{ "noiseGain", 0.0, -100.0 },
                       LevelCase{ "noiseGain", 1.0, 0.0 },
                       LevelCase{ "oscillatorGain", 0.5, 40.0 * std::log10 (levelD + (1.0 - levelD) * 0.5) },
                       LevelCase{ "osc4Gain", 0.25, 40.0 * std::log10 (levelD + (1.0 - levelD) * 0.25) },
                       LevelCase{ "subGain", 0.9, 40.0 * std::log10 (levelD + (1.0 - levelD) * 0.9) }));

// masterGain is not one of the level ids, so half travel stays at the linear midpoint of -50 and
// not at the -11.99 of the level curve.
TEST (LevelInteraction, OtherIdsKeepTheirRange)
{
    juce::Slider slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    slider.setRange (-100.0, 0.0, 0.0);
    vu::configureLevelInteraction (slider, "masterGain");
    EXPECT_NEAR (slider.proportionOfLengthToValue (0.5), -50.0, 1.0e-9);
}

struct PrecisionCase
{
    const char* label;
    const char* id;
    const char* unit;
    double low, high;
    bool rotary, skewed;
    bool applies;
    // centre is the value around which the travel is finest, and width sets how wide that fine
    // zone is. Cases that do not apply hold 0 in both, and the test does not read them there.
    double centre, width;
};

class PrecisionTravelTest : public ::testing::TestWithParam<PrecisionCase>
{
};

// The expected curve is centre + width * sinh (m + o * t), with m and o chosen so that t = 0 gives
// low and t = 1 gives high. For 0..20000 with width 20, half travel is 20 * sinh (asinh (1000) /
// 2), about 447 where a linear range has 10000.
TEST_P (PrecisionTravelTest, AppliesOnlyToWideLinearRotaryRanges)
{
    const auto& c = GetParam();
    juce::Slider slider (c.rotary ? juce::Slider::RotaryHorizontalVerticalDrag : juce::Slider::LinearHorizontal,
                         juce::Slider::NoTextBox);
    slider.setRange (c.low, c.high, 0.0);
    if (c.skewed)
        slider.setSkewFactor (0.4);
    // Read before the call, because a refused range must keep the travel it had, and for the
    // skewed case that is not the linear midpoint.
    const auto midBefore = slider.proportionOfLengthToValue (0.5);
    vu::configurePrecisionTravel (slider, c.id, c.unit);
    EXPECT_EQ (slider.getProperties().contains (key::precisionTravel), c.applies);
    if (!c.applies)
    {
        EXPECT_NEAR (slider.proportionOfLengthToValue (0.5), midBefore, 1.0e-9);
        // Leaves before the formulas below, which would divide by a width of 0.
        return;
    }
    // The centre need not fall at half travel. For 0.25..4 around 1 with width 0.0125, m is asinh
    // (-60), about -4.79, and o is about 10.96, so the ratio 1 lies at 4.79 / 10.96, about 0.437
    // of the travel.
    const auto m = std::asinh ((c.low - c.centre) / c.width);
    const auto o = std::asinh ((c.high - c.centre) / c.width) - m;
    for (const auto t : { 0.1, 0.5, 0.9 })
    {
        const auto expected = c.centre + c.width * std::sinh (m + o * t);
        EXPECT_NEAR (slider.proportionOfLengthToValue (t), expected, 1.0e-6 * (c.high - c.low)) << t;
        EXPECT_NEAR (slider.valueToProportionOfLength (expected), t, 1.0e-9) << t;
    }
    // The ends are held to a few units in the last place and not to the wider tolerance above, so
    // full travel lands on the limits themselves.
    EXPECT_DOUBLE_EQ (slider.proportionOfLengthToValue (0.0), c.low);
    EXPECT_DOUBLE_EQ (slider.proportionOfLengthToValue (1.0), c.high);
}

// A given unit is trimmed and decides the width, as " ms " does; with a blank unit the id's ending
// decides, even before a version suffix as in lfo1RateHzV12. The vector ids bring their own centre
// and width: osc1VectorPitchHzV91 gets 5 and not the 20 of other Hz ids, and it may start at -100
// although a plain Hz range starting at -5 is refused.
INSTANTIATE_TEST_SUITE_P (
    Ranges,
    PrecisionTravelTest,
    ::testing::Values (
        PrecisionCase{ "HzWide", "cutoff", "Hz", 0.0, 20000.0, true, false, true, 0.0, 20.0 },
        PrecisionCase{ "HzEndBelow500", "cutoff", "Hz", 0.0, 200.0, true, false, false, 0.0, 0.0 },
        PrecisionCase{ "HzEndBelowSixteenStarts", "cutoff", "Hz", 20.0, 320.0, true, false, false, 0.0, 0.0 },
        PrecisionCase{ "HzStemWithoutUnit", "filterCutoffHz", "", 0.0, 20000.0, true, false, true, 0.0, 20.0 },
        PrecisionCase{ "VersionedHzStem", "lfo1RateHzV12", " ", 0.0, 1000.0, true, false, true, 0.0, 20.0 },
        PrecisionCase{ "MsUnit", "delayTime", " ms ", 0.0, 2000.0, true, false, true, 0.0, 10.0 },
        PrecisionCase{ "LumenSmooth", "fooLumenSmooth", "", 0.0, 1000.0, true, false, true, 0.0, 10.0 },
        PrecisionCase{ "OtherUnit", "drive", "dB", 0.0, 1000.0, true, false, false, 0.0, 0.0 },
        PrecisionCase{ "StartBelowMinusOne", "cutoff", "Hz", -5.0, 20000.0, true, false, false, 0.0, 0.0 },
        PrecisionCase{ "NotRotary", "cutoff", "Hz", 0.0, 20000.0, false, false, false, 0.0, 0.0 },
        PrecisionCase{ "SkewedRange", "cutoff", "Hz", 0.0, 20000.0, true, true, false, 0.0, 0.0 },
        PrecisionCase{ "VectorPitchRatio", "osc1VectorPitchRatioV91", "", 0.25, 4.0, true, false, true, 1.0, 0.0125 },
        PrecisionCase{ "VectorPitchHz", "osc1VectorPitchHzV91", "", -100.0, 100.0, true, false, true, 0.0, 5.0 },
        PrecisionCase{ "VectorGrainDensity", "osc1VectorGrainDensityV92", "", 0.0, 50.0, true, false, true, 0.0, 1.0 }),
    [] (const auto& info) { return std::string (info.param.label); });

// The new travel replaces the slider's mapping but has to keep its interval. With steps of 1 from
// 0, 1234.4 snaps to 1234.
TEST (PrecisionTravel, KeepsTheReplacedRangesLegalSteps)
{
    juce::Slider slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    slider.setRange (0.0, 20000.0, 1.0);
    vu::configurePrecisionTravel (slider, "cutoff", "Hz");
    ASSERT_TRUE ((bool) slider.getProperties()[key::precisionTravel]);
    slider.setValue (1234.4);
    EXPECT_DOUBLE_EQ (slider.getValue(), 1234.0);
}

// The test never calls configurePrecisionTravel itself: the attachment applies it from the unit it
// is given, and it leaves the narrow range alone.
TEST (PrecisionTravel, ThroughATrackedAttachmentForAWideHzParameter)
{
    ControlTestTree t;
    juce::Slider slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    vu::TrackedSliderAttachment wide (t.tree(), "cutoffHz", slider, "Hz");
    EXPECT_TRUE ((bool) slider.getProperties()[key::precisionTravel]);
    juce::Slider narrow (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    vu::TrackedSliderAttachment narrowAttachment (t.tree(), "narrowHz", narrow, "Hz");
    EXPECT_FALSE (narrow.getProperties().contains (key::precisionTravel));
    // The slider passes on a plain value in Hz and not its travel position, so its curve must not
    // show in what the parameter receives.
    slider.setValue (447.0, juce::sendNotificationSync);
    EXPECT_NEAR (t.plain ("cutoffHz"), 447.0f, 0.5f) << "the parameter's own mapping is untouched";
}

// ---------------------------------------------------------------------------------------------

struct IntervalTextCase
{
    double value, interval;
    const char* text;
};

class FormatValueForIntervalTest : public ::testing::TestWithParam<IntervalTextCase>
{
};

TEST_P (FormatValueForIntervalTest, UsesTheDecimalsTheIntervalNeeds)
{
    const auto& c = GetParam();
    EXPECT_EQ (vu::formatValueForInterval (c.value, c.interval), juce::String (c.text))
        << c.value << " at " << c.interval;
}

// The interval sets the decimals, then trailing zeros and a bare point go: 12.04 at 0.1 becomes
// "12.0" and then "12". Zeros before the point stay, as in 1500. An interval of 0 or less gives
// three decimals, and one of 1.0e-9 is held at six. A negative value that rounds to zero loses its
// sign, so -0.001 at 1 reads "0" and not "-0".
INSTANTIATE_TEST_SUITE_P (Texts,
                          FormatValueForIntervalTest,
                          ::testing::Values (IntervalTextCase{ 2.50, 0.01, "2.5" },
                                             IntervalTextCase{ -0.001, 1.0, "0" },
                                             IntervalTextCase{ 3.0, 0.0, "3" },
                                             IntervalTextCase{ 3.14159, -1.0, "3.142" },
                                             IntervalTextCase{ 100.0, 10.0, "100" },
                                             IntervalTextCase{ 1500.0, 1.0, "1500" },
                                             IntervalTextCase{ 12.04, 0.1, "12" },
                                             IntervalTextCase{ -2.46, 0.1, "-2.5" },
                                             IntervalTextCase{ 0.5, 0.5, "0.5" },
                                             IntervalTextCase{ 1.23456, 0.001, "1.235" },
                                             IntervalTextCase{ 0.1234567, 1.0e-9, "0.123457" },
                                             IntervalTextCase{ -0.00004, 0.0001, "0" }));

struct ParameterTextCase
{
    double value, interval;
    const char* unit;
    bool compact;
    const char* text;
};

class FormatParameterValueTest : public ::testing::TestWithParam<ParameterTextCase>
{
};

TEST_P (FormatParameterValueTest, ShortensCompactTextsByUnit)
{
    const auto& c = GetParam();
    EXPECT_EQ (vu::formatParameterValue (c.value, c.interval, c.unit, c.compact), juce::String (c.text));
}

// Compact texts change the unit by magnitude, so -2500 ms becomes -2.5 s with its sign kept. They
// also cut decimals by unit: dB keeps one (-6.26 reads -6.3) and x keeps two. Small Hz values keep
// theirs, as 50.123 does, while 150.04 shortens to 150. Without compact the interval alone
// decides, and an empty unit adds no trailing space.
INSTANTIATE_TEST_SUITE_P (Texts,
                          FormatParameterValueTest,
                          ::testing::Values (ParameterTextCase{ 1500.0, 1.0, "Hz", true, "1.5 kHz" },
                                             ParameterTextCase{ 1500.0, 1.0, "Hz", false, "1500 Hz" },
                                             ParameterTextCase{ 50.0, 0.001, "Hz", true, "50 Hz" },
                                             ParameterTextCase{ 50.123, 0.001, "Hz", true, "50.123 Hz" },
                                             ParameterTextCase{ 150.04, 0.01, "Hz", true, "150 Hz" },
                                             ParameterTextCase{ -2500.0, 0.1, "ms", true, "-2.5 s" },
                                             ParameterTextCase{ 12.34, 0.01, "ms", true, "12.3 ms" },
                                             ParameterTextCase{ -6.26, 0.01, "dB", true, "-6.3 dB" },
                                             ParameterTextCase{ -6.26, 0.01, "dB", false, "-6.26 dB" },
                                             ParameterTextCase{ 33.0, 1.0, "%", true, "33 %" },
                                             ParameterTextCase{ 1.234, 0.001, "x", true, "1.23 x" },
                                             ParameterTextCase{ 7.0, 1.0, "st", true, "7 st" },
                                             ParameterTextCase{ 0.5, 0.01, "", true, "0.5" }));

struct TypedCase
{
    const char* label;
    const char* text;
    bool accepted;
    double value;
};

class ParseTypedValueTest : public ::testing::TestWithParam<TypedCase>
{
};

TEST_P (ParseTypedValueTest, AcceptsPlainDecimalsOnly)
{
    const auto& c = GetParam();
    const auto parsed = vu::parseTypedValue (c.text);
    // A mismatch ends the test here, so the dereference below is not reached with an empty
    // optional.
    ASSERT_EQ (parsed.has_value(), c.accepted) << "'" << c.text << "'";
    if (c.accepted)
        EXPECT_DOUBLE_EQ (*parsed, c.value);
}

// A conversion such as strtod takes inf, nan and 0x10, and reads 2k as 2 and 1e as 1, so the whole
// text has to match the plain decimal form. 1e999 has that form but overflows a double. The forty
// digits are refused for their length, since their value of about 1e39 would fit. A comma counts
// as the decimal point, and outer spaces are dropped while inner ones are not.
INSTANTIATE_TEST_SUITE_P (
    Typed,
    ParseTypedValueTest,
    ::testing::Values (TypedCase{ "CommaDecimal", "1,5", true, 1.5 },
                       TypedCase{ "Trimmed", "  2.5 ", true, 2.5 },
                       TypedCase{ "LeadingPlus", "+3", true, 3.0 },
                       TypedCase{ "Exponent", "-1e2", true, -100.0 },
                       TypedCase{ "BarePoint", ".5", true, 0.5 },
                       TypedCase{ "TrailingPoint", "5.", true, 5.0 },
                       TypedCase{ "Empty", "", false, 0.0 },
                       TypedCase{ "PlusAlone", "+", false, 0.0 },
                       TypedCase{ "DoubleMinus", "--1", false, 0.0 },
                       TypedCase{ "PlusMinus", "+-2", false, 0.0 },
                       TypedCase{ "DoublePlus", "++2", false, 0.0 },
                       TypedCase{ "Unit", "2k", false, 0.0 },
                       TypedCase{ "Infinity", "inf", false, 0.0 },
                       TypedCase{ "NotANumber", "nan", false, 0.0 },
                       TypedCase{ "Overflow", "1e999", false, 0.0 },
                       TypedCase{ "Hexadecimal", "0x10", false, 0.0 },
                       TypedCase{ "ExponentWithoutDigits", "1e", false, 0.0 },
                       TypedCase{ "MinusAlone", "-", false, 0.0 },
                       TypedCase{ "PointAlone", ".", false, 0.0 },
                       TypedCase{ "InnerSpace", "1 2", false, 0.0 },
                       TypedCase{ "FortyCharacters", "1111111111111111111111111111111111111111", false, 0.0 }),
    [] (const auto& info) { return std::string (info.param.label); });
} // namespace
