/*
 * Lays out the settings dialog's rows and keeps their values tied to their owners. The mute switch
 * shares the caller's juce::Value, while the tempo slider reads the parameter and writes a change
 * back as one gesture. The device selector decides its own height, and a change there makes the
 * component resize itself to the sum of its rows, which resized then divides up again. resized and
 * getRecommendedHeight must therefore agree on the height of the added rows.
 */
#include "standalone/VelmoraAudioSettingsContent.h"

namespace
{
constexpr int rowInset = 6; // above and below the label and the slider in their strip
constexpr int labelLeftInset = 16;
constexpr int labelRightGap = 24;         // between the label's end and the slider's column
constexpr float labelColumnShare = 0.35f; // the slider's column starts here, as the mute switch does
constexpr int sliderWidth = 220;
constexpr int tempoBoxWidth = 90, tempoBoxHeight = 26;
constexpr double tempoStep = 0.1;
constexpr float muteColumnShare = 0.35f, muteWidthShare = 0.60f;
} // namespace

juce::RangedAudioParameter* findTempoParameter (juce::AudioProcessor& processor)
{
    // Parameters that are not ranged fail the cast and are skipped; the first match wins.
    for (auto* parameter : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            if (ranged->getParameterID() == VelmoraAudioSettingsContent::tempoParameterId)
                return ranged;
    return nullptr;
}

VelmoraAudioSettingsContent::VelmoraAudioSettingsContent (juce::AudioProcessor* processorToEdit,
                                                          juce::AudioDeviceManager& deviceManager,
                                                          int maxAudioInputChannels,
                                                          int maxAudioOutputChannels,
                                                          bool hasFeedbackLoop,
                                                          juce::Value& muteInput)
    : processor (processorToEdit)
    , feedbackLoop (hasFeedbackLoop)
    , deviceSelector (deviceManager,
                      0,
                      maxAudioInputChannels,
                      0,
                      maxAudioOutputChannels,
                      true,
                      processorToEdit != nullptr && processorToEdit->producesMidi(),
                      true,
                      false)
{
    setOpaque (true);
    shouldMuteButton.setClickingTogglesState (true);
    // Refers to the holder's value rather than copying it, so a change on either side shows on the
    // other.
    shouldMuteButton.getToggleStateValue().referTo (muteInput);
    addAndMakeVisible (deviceSelector);
    if (feedbackLoop)
    {
        addAndMakeVisible (shouldMuteButton);
        addAndMakeVisible (shouldMuteLabel);
        // The attached label follows the button's bounds, so resized places only the button.
        shouldMuteLabel.attachToComponent (&shouldMuteButton, true);
    }
    if (processor != nullptr)
        tempoParameter = findTempoParameter (*processor);
    if (tempoParameter != nullptr)
        configureTempoRow();
}

double VelmoraAudioSettingsContent::parameterTempo() const
{
    // getValue is normalised to 0..1; on a linear range of 40 to 240, for instance, 0.4 becomes
    // 120.
    return tempoParameter->convertFrom0to1 (tempoParameter->getValue());
}

void VelmoraAudioSettingsContent::configureTempoRow()
{
    addAndMakeVisible (tempoLabel);
    addAndMakeVisible (tempoSlider);
    tempoLabel.setText ("Tempo:", juce::dontSendNotification);
    tempoLabel.setJustificationType (juce::Justification::centredRight);

    tempoSlider.setSliderStyle (juce::Slider::IncDecButtons);
    tempoSlider.setTextBoxStyle (juce::Slider::TextBoxLeft, false, tempoBoxWidth, tempoBoxHeight);
    // The slider offers exactly what the parameter can hold, so that what it
    // shows is what plays.
    const auto& range = tempoParameter->getNormalisableRange();
    tempoSlider.setRange (range.start, range.end, tempoStep);
    // The callback is attached only after the range and start value are in, so opening the dialog
    // does not write to the parameter.
    tempoSlider.setValue (parameterTempo(), juce::dontSendNotification);
    tempoSlider.onValueChange = [this] { sendTempoToParameter(); };
}

void VelmoraAudioSettingsContent::sendTempoToParameter()
{
    // The gesture brackets the change so that a host can treat it as one edit.
    tempoParameter->beginChangeGesture();
    tempoParameter->setValueNotifyingHost (tempoParameter->convertTo0to1 ((float) tempoSlider.getValue()));
    tempoParameter->endChangeGesture();
    // Show the value the parameter took, should it differ from what was asked.
    tempoSlider.setValue (parameterTempo(), juce::dontSendNotification);
}

void VelmoraAudioSettingsContent::paint (juce::Graphics& g)
{
    g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
}

void VelmoraAudioSettingsContent::resized()
{
    // Placing the selector below can call childBoundsChanged, which would resize this component in
    // the middle of its own layout.
    const juce::ScopedValueSetter<bool> scope (isResizing, true);
    auto bounds = getLocalBounds();
    if (feedbackLoop)
    {
        const int itemHeight = deviceSelector.getItemHeight();
        auto strip = bounds.removeFromTop (itemHeight);
        // With an item height of 24 the button spans 12 to 36, and 24 + 12 are removed from the
        // top: the same one and a half items that getRecommendedHeight adds.
        const int gap = itemHeight / 2;
        shouldMuteButton.setBounds (
            strip.proportionOfWidth (muteColumnShare), gap, strip.proportionOfWidth (muteWidthShare), itemHeight);
        bounds.removeFromTop (gap);
    }
    if (hasTempoRow())
    {
        const auto strip = bounds.removeFromBottom (tempoRowHeight);
        const int column = juce::roundToInt (labelColumnShare * (float) strip.getWidth());
        // 38 less two insets of 6 leaves 26, the text box height; jmax covers a strip cut short by
        // a very low component.
        const int height = juce::jmax (0, strip.getHeight() - 2 * rowInset);
        tempoLabel.setBounds (
            strip.getX() + labelLeftInset, strip.getY() + rowInset, juce::jmax (0, column - labelRightGap), height);
        tempoSlider.setBounds (strip.getX() + column, strip.getY() + rowInset, sliderWidth, height);
    }
    deviceSelector.setBounds (bounds);
}

void VelmoraAudioSettingsContent::childBoundsChanged (juce::Component* child)
{
    if (!isResizing && child == &deviceSelector)
        setToRecommendedSize();
}

int VelmoraAudioSettingsContent::getRecommendedHeight() const
{
    // A selector 400 high with items of 24 and both extra rows gives 400 + 36 + 38 = 474, from
    // which resized leaves the selector its 400 again, so the sizes settle.
    int height = deviceSelector.getHeight();
    if (feedbackLoop)
        height += deviceSelector.getItemHeight() + deviceSelector.getItemHeight() / 2;
    if (hasTempoRow())
        height += tempoRowHeight;
    return height;
}

void VelmoraAudioSettingsContent::setToRecommendedSize()
{
    setSize (getWidth(), getRecommendedHeight());
}
