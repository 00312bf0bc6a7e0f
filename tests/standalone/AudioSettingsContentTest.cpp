/*
 * Tests the audio settings dialog's content, mainly its Tempo row, against a real processor. Text
 * typed into the slider's box goes through the slider to the tempo parameter, and the tests
 * compare what the row shows, what the parameter holds and what the processor plays. A listener on
 * the parameter counts gestures, so that one edit is one gesture and an edit without effect sends
 * nothing. A second set of tests uses a processor without a tempo parameter, where the row and its
 * height must be missing.
 */
#include "processor/FxSlotIds.h"
#include "processor/VelmoraAudioProcessor.h"
#include "standalone/VelmoraAudioSettingsContent.h"
#include "support/LayoutHarness.h"

#include <gtest/gtest.h>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;
// The column positions expected below follow from this width, so they must be recalculated when it
// changes.
constexpr int dialogWidth = 500;

/** A processor with one parameter and no tempo parameter at all. */
juce::AudioProcessorValueTreeState::ParameterLayout layoutWithoutTempo()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID ("gain", 1), "Gain", 0.0f, 1.0f, 0.5f));
    return layout;
}

/** Counts what the Tempo row sends to its parameter. */
struct GestureCounter : juce::AudioProcessorParameter::Listener
{
    void parameterValueChanged (int, float) override { ++values; }
    // The flag is true when a gesture begins and false when it ends, so equal counts mean that
    // each gesture was closed.
    void parameterGestureChanged (int, bool starting) override { (starting ? begins : ends)++; }
    int values = 0, begins = 0, ends = 0;
};

/** Types a text into the slider's box as a user would, Return included. */
void typeIntoBox (juce::Slider& slider, const juce::String& text)
{
    for (auto* child : slider.getChildren())
        if (auto* box = dynamic_cast<juce::Label*> (child))
        {
            box->setText (text, juce::sendNotificationSync);
            return;
        }
    FAIL() << "the slider has no text box";
}

class TempoRowTest : public ::testing::Test
{
protected:
    // Members are built in the order of their declaration, so the processor, devices and mute
    // value exist before the content that uses them, and are destroyed after it. Dereferencing the
    // lookup requires a processor that has a tempo parameter.
    TempoRowTest()
        : content (&processor, devices, 0, 2, false, mute)
        , tempo (*findTempoParameter (processor))
    {
        // The width is set first because the recommended size adapts the height to it; the 550 is
        // just a starting height.
        content.setSize (dialogWidth, 550);
        content.setToRecommendedSize();
    }

    // The parameter stores a normalised value from 0 to 1, which is converted back to beats per
    // minute through its own range.
    double playedTempoBpm() const { return tempo.convertFrom0to1 (tempo.getValue()); }

    VelmoraAudioProcessor processor;
    juce::AudioDeviceManager devices;
    juce::Value mute;
    VelmoraAudioSettingsContent content;
    juce::RangedAudioParameter& tempo;
};

TEST_F (TempoRowTest, LaysTheRowOutInAStripAtTheBottom)
{
    ASSERT_TRUE (content.hasTempoRow());
    const int selectorHeight = content.getDeviceSelector().getHeight();
    EXPECT_EQ (content.getHeight(), selectorHeight + 38);
    EXPECT_EQ (content.getDeviceSelector().getBounds(), juce::Rectangle<int> (0, 0, dialogWidth, selectorHeight));
    // Both controls are 26 high with 6 above and 6 below, which adds up to the strip's 38. Across,
    // the label covers 16 to 167 and the slider 175 to 395.
    const int stripTop = content.getHeight() - 38;
    // The slider column starts at 35 % of the width (175); the label ends 24 before it.
    EXPECT_EQ (content.getTempoLabel().getBounds(), juce::Rectangle<int> (16, stripTop + 6, 151, 26));
    EXPECT_EQ (content.getTempoSlider().getBounds(), juce::Rectangle<int> (175, stripTop + 6, 220, 26));
    EXPECT_EQ (content.getTempoLabel().getText(), "Tempo:");
    EXPECT_EQ (content.getTempoLabel().getJustificationType(), juce::Justification::centredRight);
    EXPECT_TRUE (content.getTempoLabel().isVisible());
    EXPECT_TRUE (content.getTempoSlider().isVisible());
}

TEST_F (TempoRowTest, OffersTheParametersRangeInTenthsWithAnEditableBoxOnTheLeft)
{
    auto& slider = content.getTempoSlider();
    EXPECT_EQ (slider.getSliderStyle(), juce::Slider::IncDecButtons);
    EXPECT_EQ (slider.getTextBoxPosition(), juce::Slider::TextBoxLeft);
    EXPECT_FALSE (slider.isTextBoxEditable() == false);
    EXPECT_EQ (slider.getTextBoxWidth(), 90);
    EXPECT_EQ (slider.getTextBoxHeight(), 26);
    EXPECT_DOUBLE_EQ (slider.getMinimum(), 40.0);
    EXPECT_DOUBLE_EQ (slider.getMaximum(), 240.0);
    EXPECT_DOUBLE_EQ (slider.getInterval(), 0.1);
    EXPECT_DOUBLE_EQ (slider.getValue(), 120.0); // the parameter's default
}

TEST_F (TempoRowTest, ANewDialogShowsTheCurrentTempo)
{
    // The parameter changes before the second content is built, so the value must be read from the
    // parameter at construction and not taken from the default.
    tempo.setValueNotifyingHost (tempo.convertTo0to1 (97.5f));
    VelmoraAudioSettingsContent reopened (&processor, devices, 0, 2, false, mute);
    EXPECT_NEAR (reopened.getTempoSlider().getValue(), 97.5, 1.0e-4);
}

struct TypedTempo
{
    const char* typed;
    double shown; // what the slider shows afterwards: the tempo that plays
};

// The row's fixture is not parameterised itself, so the parameter interface is added beside it.
class TempoTypingTest : public TempoRowTest, public ::testing::WithParamInterface<TypedTempo>
{
};

TEST_P (TempoTypingTest, ShowsTheTempoTheParameterTookInOneGesture)
{
    // Start from a tempo no case types, so that every case is a change.
    typeIntoBox (content.getTempoSlider(), "100");
    ASSERT_NEAR (playedTempoBpm(), 100.0, 1.0e-3);
    GestureCounter counter;
    tempo.addListener (&counter);
    typeIntoBox (content.getTempoSlider(), GetParam().typed);
    // The counter is a local object and the parameter outlives it, so it has to be removed before
    // the test ends.
    tempo.removeListener (&counter);

    EXPECT_NEAR (content.getTempoSlider().getValue(), GetParam().shown, 1.0e-4);
    EXPECT_NEAR (playedTempoBpm(), GetParam().shown, 1.0e-3);
    // The three counts together describe one complete edit: a begin, a single value and an end,
    // even when the typed number had to be clamped or rounded.
    EXPECT_EQ (counter.begins, 1);
    EXPECT_EQ (counter.ends, 1);
    EXPECT_EQ (counter.values, 1);
}

TEST_F (TempoRowTest, RetypingTheShownTempoSendsNothing)
{
    GestureCounter counter;
    tempo.addListener (&counter);
    // Neither text moves the slider from its default of 120.0, so not even an empty gesture may
    // reach the parameter.
    typeIntoBox (content.getTempoSlider(), "120");
    typeIntoBox (content.getTempoSlider(), "120.04"); // snaps to the 120.0 it shows
    tempo.removeListener (&counter);
    EXPECT_EQ (counter.begins, 0);
    EXPECT_EQ (counter.values, 0);
    EXPECT_NEAR (playedTempoBpm(), 120.0, 1.0e-3);
}

// Typed numbers are limited to 40 to 240 and snapped to tenths: "87.66" lies nearer to 87.7 than
// to 87.6, "12.345" and "-5" rise to 40, and "300" drops to 240.
INSTANTIATE_TEST_SUITE_P (Texts,
                          TempoTypingTest,
                          ::testing::Values (TypedTempo{ "300", 240.0 },
                                             TypedTempo{ "500", 240.0 },
                                             TypedTempo{ "12.345", 40.0 },
                                             TypedTempo{ "120.04", 120.0 },
                                             TypedTempo{ "87.66", 87.7 },
                                             TypedTempo{ "40", 40.0 },
                                             TypedTempo{ "240", 240.0 },
                                             TypedTempo{ "-5", 40.0 }));

TEST_F (TempoRowTest, TheProcessorPlaysAtTheTempoOfTheRow)
{
    // A synced reverb pre-delay is a division of a beat at the processor's tempo.
    auto* sync = processor.getParameters()[0];
    for (auto* parameter : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            if (ranged->getParameterID() == velmor::fxSlotId (0, "ReverbPreDelaySync"))
                sync = ranged;
    sync->setValueNotifyingHost (1.0f);

    processor.prepareToPlay (sampleRate, blockSize);
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    // A block is processed after each edit, before the pre-delay is read, so that the processor
    // has run at the new tempo.
    const auto preDelayAt = [&] (const juce::String& typed)
    {
        typeIntoBox (content.getTempoSlider(), typed);
        buffer.clear();
        processor.processBlock (buffer, midi);
        return (double) processor.getReverbPreDelayMs (0);
    };
    const double at90 = preDelayAt ("90");
    const double at180 = preDelayAt ("180");
    const double at300 = preDelayAt ("300");
    // Shows that the pre-delay is active at all; ratios of zeros would prove nothing.
    ASSERT_GT (at90, 0.0);
    // The length of a beat is inversely proportional to the tempo, so doubling it from 90 to 180
    // halves the pre-delay.
    EXPECT_NEAR (at90 / at180, 2.0, 1.0e-4);
    EXPECT_NEAR (at90 / at300, 240.0 / 90.0, 1.0e-4); // 300 plays as 240, and the row says so
    EXPECT_DOUBLE_EQ (content.getTempoSlider().getValue(), 240.0);
    processor.releaseResources();
}

/** The dialog's content for a processor without the tempo parameter, with or without the feedback switch. */
struct ContentWithoutTempo
{
    explicit ContentWithoutTempo (bool feedbackLoop)
        : content (&processor, devices, 2, 2, feedbackLoop, mute)
    {
        content.setSize (dialogWidth, 550);
        content.setToRecommendedSize();
    }
    // Declared before the content, which holds on to the processor, and therefore destroyed after
    // it.
    LayoutHarness processor{ layoutWithoutTempo() };
    juce::AudioDeviceManager devices;
    juce::Value mute;
    VelmoraAudioSettingsContent content;
};

TEST (TempoRowAbsent, WithoutTheParameterThereIsNoRowAndNoExtraHeight)
{
    ContentWithoutTempo dialog (false);
    auto& content = dialog.content;
    EXPECT_FALSE (content.hasTempoRow());
    EXPECT_EQ (content.getHeight(), content.getDeviceSelector().getHeight());
    EXPECT_EQ (content.getDeviceSelector().getBounds(), content.getLocalBounds());
    EXPECT_FALSE (content.getTempoSlider().isShowing());
    // The slider object still exists without the parameter, so the getter stays usable, but it is
    // not added to the content; the selector is the single child.
    EXPECT_EQ (content.getTempoSlider().getParentComponent(), nullptr);
    EXPECT_EQ (content.getNumChildComponents(), 1);
}

TEST (TempoRowAbsent, TheFeedbackSwitchKeepsItsStripAboveTheSelector)
{
    ContentWithoutTempo dialog (true);
    auto& content = dialog.content;
    // The strip is one and a half items high in whole pixels: an item of 25 would give 25 + 12 =
    // 37. The selector starts right below it.
    const int item = content.getDeviceSelector().getItemHeight();
    EXPECT_EQ (content.getHeight(), content.getDeviceSelector().getHeight() + item + item / 2);
    EXPECT_EQ (content.getDeviceSelector().getY(), item + item / 2);
}
} // namespace
