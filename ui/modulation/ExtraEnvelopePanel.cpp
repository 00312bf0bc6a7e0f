/*
 * Builds and refreshes a page of four envelope cards, each tied to its envelope's parameters by a
 * name prefix. Edits reach the parameter tree through attachments. In the other direction, a timer
 * reads one display snapshot and gives it to each card, where refresh() picks the face from the
 * parameters before applyLive() shows the levels. The controls of both faces are created once,
 * then shown, hidden or moved. The flag audioFollowActive carries the chosen face from refresh()
 * to layout, painting and the meter.
 */
#include "ui/modulation/ExtraEnvelopePanel.h"

#include "engine/EngineDisplaySnapshot.h"
#include "processor/VelmoraAudioProcessor.h"
#include "ui/modulation/EnvelopeLiveData.h"
#include "ui/shell/editor/DisplaySnapshotReadings.h"
#include "ui/shell/drawing/PanelDrawing.h"
#include "ui/shell/lookandfeel/VelmoraLookAndFeel.h"
#include "ui/shell/text/TextDrawing.h"
#include "ui/shell/text/Translation.h"

namespace
{
using Card = ExtraEnvelopePanel::Card;

// The suffix is appended to the card's prefix to form the parameter ID: "env5" and "AttackMs" give
// "env5AttackMs".
struct DialInfo
{
    const char* suffix;
    const char* caption;
    const char* unit;
};
// Rows must stay in the order of Card::Dial, because the dials are addressed by those enumerators;
// a swapped row would enable, hide or move the wrong knob.
constexpr std::array<DialInfo, Card::numDials> dialInfo{ {
    { "DelayMs", "DELAY", "ms" },
    { "AttackMs", "ATTACK", "ms" },
    { "HoldMs", "HOLD", "ms" },
    { "DecayMs", "DECAY", "ms" },
    { "Sustain", "SUSTAIN", "%" },
    { "ReleaseMs", "RELEASE", "ms" },
    { "AttackCurve", "A CURVE", "%" },
    { "DecayCurve", "D CURVE", "%" },
    { "ReleaseCurve", "R CURVE", "%" },
    { "Amount", "BASE LEVEL", "%" },
    { "Velocity", "VEL AMOUNT", "%" },
    { "LoopSpeed", "LOOP SPEED", "%" },
} };
constexpr std::array<DialInfo, Card::numFollowDials> followDialInfo{ {
    { "AudioFollowGainV219", "Input Gain", "dB" },
    { "AudioFollowAttackV219", "Attack", "ms" },
    { "AudioFollowReleaseV219", "Release", "ms" },
    { "AudioFollowThresholdV219", "Threshold", "dB" },
} };
constexpr int twelveDialDiameter = 42, followDialDiameter = 48;

// An unknown ID reads as 0, so a switch whose parameter does not exist counts as off.
float rawValue (juce::AudioProcessorValueTreeState& tree, const juce::String& id)
{
    const auto* value = tree.getRawParameterValue (id);
    return value != nullptr ? value->load() : 0.0f;
}

int accentRoleOf (int envelopeIndex) noexcept
{
    // The panel's indices 4 to 7 wrap to entries 0 to 3: index 6 takes entry 2, role 5. The index
    // must not be negative.
    static constexpr std::array<int, 4> roles{ 0, 4, 5, 8 };
    return roles[(size_t) (envelopeIndex % 4)];
}
} // namespace

// The index counts from 0 but parameter names count from 1, so index 4 gives the prefix "env5".
Card::Card (VelmoraAudioProcessor& owner, int index)
    : processor (owner)
    , envelopeIndex (index)
    , prefix ("env" + juce::String (index + 1))
    , editor (owner.getParameterTree(), &owner.getUndoManager(), index)
{
    auto& tree = processor.getParameterTree();
    const auto n = juce::String (envelopeIndex + 1);
    editor.setComponentID ("mod.env.graph" + n);
    addAndMakeVisible (editor);
    // Generic because the two rows are arrays of different lengths; one index walks both row and
    // info, so info needs an entry for each dial.
    const auto bindDials = [&] (auto& row, const auto& info, int accentRole, int diameter, bool shown)
    {
        for (size_t i = 0; i < row.size(); ++i)
        {
            row[i].bind (tree, prefix + info[i].suffix, info[i].caption, info[i].unit, accentRole);
            row[i].maxDialDiameter = diameter;
            addChildComponent (row[i]);
            row[i].setVisible (shown);
        }
    };
    bindDials (dials, dialInfo, 0, twelveDialDiameter, true);
    // Item IDs start at 1 because a juce::ComboBox uses 0 for "nothing selected".
    modeBox.addItemList ({ "AHDSR", "AD" }, 1);
    modeBox.setComponentID ("mod.env.mode" + n);
    modeAttachment = std::make_unique<velmor::ui::ParameterComboAttachment> (tree, prefix + "ADMode", modeBox);
    retriggerBox.addItemList ({ "From Zero", "From Current" }, 1);
    retriggerBox.setComponentID ("mod.env.retrigger" + n);
    retriggerAttachment =
        std::make_unique<velmor::ui::ParameterComboAttachment> (tree, prefix + "Retrigger", retriggerBox);
    // A TextButton does not toggle by default, and the attachment carries the toggle state to the
    // parameter.
    loopButton.setClickingTogglesState (true);
    loopButton.setComponentID ("mod.env.loop" + n);
    loopAttachment =
        std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (tree, prefix + "Loop", loopButton);
    audioFollowButton.setClickingTogglesState (true);
    audioFollowButton.setComponentID ("mod.env.audioFollow" + n);
    audioFollowAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (
        tree, prefix + "AudioFollowModeV219", audioFollowButton);
    // The face switches at once, not on the next tick. The attachment's own click
    // listener runs first, so the parameter already holds the new state.
    audioFollowButton.onClick = [this] { refresh(); };
    for (auto* control :
         std::initializer_list<juce::Component*>{ &modeBox, &retriggerBox, &loopButton, &audioFollowButton })
        addAndMakeVisible (*control);

    inputBox.addItemList ({ "OSC A", "OSC B", "OSC C", "OSC D", "Sub", "Noise", "Filter 1", "Filter 2", "Source mix" },
                          1);
    inputBox.setComponentID ("mod.env.audioInput" + n);
    inputAttachment =
        std::make_unique<velmor::ui::ParameterComboAttachment> (tree, prefix + "AudioFollowInputV219", inputBox);
    addChildComponent (inputBox);
    bindDials (followDials, followDialInfo, 1, followDialDiameter, false);
    // Shows the stored state at once instead of on the first tick. The flag starts false, so a
    // card already following audio goes through the full face change here.
    refresh();
}

Card::~Card() = default;

// Polls the parameters, so a change made elsewhere, such as host automation, shows at the next
// call.
void Card::refresh()
{
    auto& tree = processor.getParameterTree();
    const bool attackDecayOnly = rawValue (tree, prefix + "ADMode") >= 0.5f;
    for (const int i : { sustainDial, releaseDial, releaseCurveDial })
        dials[(size_t) i].setEnabled (!attackDecayOnly);
    dials[(size_t) loopSpeedDial].setEnabled (rawValue (tree, prefix + "Loop") >= 0.5f);

    const bool following = rawValue (tree, prefix + "AudioFollowModeV219") >= 0.5f;
    // Compared before the flag is overwritten; afterwards the switch could no longer be detected.
    const bool changed = following != audioFollowActive;
    audioFollowActive = following;
    for (auto* control : std::initializer_list<juce::Component*>{ &editor, &modeBox, &retriggerBox, &loopButton })
        control->setVisible (!following);
    inputBox.setVisible (following);
    for (auto& dial : followDials)
        dial.setVisible (following);
    // Base level and velocity belong to both faces; the other ten dials disappear while following
    // audio.
    for (int i = 0; i < numDials; ++i)
        dials[(size_t) i].setVisible (!following || i == baseLevelDial || i == velocityDial);
    // The flag is already updated here, and resized() reads it to decide where the two shared
    // dials go.
    if (changed)
        resized();
    // The follow face repaints on every call, the note face only when it has just been switched
    // to.
    if (following || changed)
        repaint();
}

void Card::applyLive (const velmor::EngineDisplaySnapshot& snapshot)
{
    const bool live = snapshot.getInt (velmor::EngineDisplaySnapshot::versionWord) > 0;
    editor.setLiveDisplay (velmor::ui::modulatorPosition (snapshot, envelopeIndex), live);
    // Without a publication the meter falls to 0, whatever the level word holds.
    const float level = live ? velmor::ui::envelopeLiveRecord (snapshot, envelopeIndex).level : 0.0f;
    // Only the follow face paints the meter, so the note face needs no repaint. The level is
    // stored either way, so the meter is current when the face switches.
    if (level != liveLevel && audioFollowActive)
        repaint();
    liveLevel = level;
}

juce::Rectangle<int> Card::retriggerCaptionArea (int width, int height) noexcept
{
    // The caption's right edge is 300 units from the card's right side and the retrigger box
    // starts at 290, leaving a gap of 10.
    return { width - 405, height - 29, 105, 22 };
}

// Places the controls of both faces regardless of which is visible. The editor and the input box
// overlap, which works because refresh() shows only one of them at a time.
void Card::resized()
{
    const int w = getWidth(), h = getHeight();
    // Six equal columns between margins of 14: a width of 790 gives 762 / 6 = 127. Integer
    // division can leave up to 5 units spare at the right.
    const int a = (w - 28) / 6;
    modeBox.setBounds (w - 242, 7, 142, 22);
    loopButton.setBounds (w - 90, 7, 76, 22);
    audioFollowButton.setBounds (210, 7, 150, 22);
    retriggerBox.setBounds (w - 290, h - 29, 276, 22);
    editor.setBounds (14, 44, w - 28, 132);
    inputBox.setBounds (14, 65, 260, 28);
    // Two rows of six: dial 7 falls in column 1 of the second row, at x = 14 + a and y = 264.
    for (int i = 0; i < numDials; ++i)
        dials[(size_t) i].setBounds (14 + a * (i % 6), 180 + 84 * (i / 6), a, 80);
    for (int i = 0; i < numFollowDials; ++i)
        followDials[(size_t) i].setBounds (14 + a * i, 180, a, 90);
    // Must come after the grid loop, whose positions it overrides: the two shared dials join the
    // four follow dials as columns 4 and 5. On leaving the follow face, the loop alone puts them
    // back.
    if (audioFollowActive)
    {
        dials[(size_t) baseLevelDial].setBounds (14 + 4 * a, 180, a, 90);
        dials[(size_t) velocityDial].setBounds (14 + 5 * a, 180, a, 90);
    }
}

void Card::paint (juce::Graphics& g)
{
    const auto palette = velmor::ui::paletteFor (*this);
    const auto accent = velmor::ui::paletteAccentColour (palette, accentRoleOf (envelopeIndex));
    const int w = getWidth(), h = getHeight();
    velmor::ui::drawPanelCard (g, getLocalBounds().toFloat(), palette, accent, true, false);
    g.setColour (accent);
    g.fillEllipse (12.0f, 13.0f, 7.0f, 7.0f);
    g.setColour (palette.colour (velmor::ui::ThemePalette::text));
    g.setFont (juce::Font (13.0f));
    g.drawText ("ENV " + juce::String (envelopeIndex + 1), 26, 5, 180, 26, juce::Justification::centredLeft, true);

    g.setFont (juce::Font (10.0f));
    const auto secondary = palette.colour (velmor::ui::ThemePalette::textSecondary);
    g.setColour (secondary);
    // The note face ends here; its remaining content is drawn by child components.
    if (!audioFollowActive)
    {
        velmor::ui::drawTranslatedLabel (
            g, "RETRIGGER", retriggerCaptionArea (w, h), juce::Justification::centredRight);
        return;
    }
    velmor::ui::drawTranslatedLabel (g, "AUDIO SOURCE", { 14, 43, 260, 20 }, juce::Justification::centredLeft);
    velmor::ui::drawTranslatedLabel (g, "LIVE LEVEL", { 14, 105, 140, 20 }, juce::Justification::centredLeft);
    const juce::Rectangle<float> track (14.0f, 132.0f, (float) (w - 28), 15.0f);
    g.setColour (secondary.withAlpha (0.15f));
    g.fillRoundedRectangle (track, 3.0f);
    g.setColour (accent);
    // The fill is a share of the track: a card 728 wide has a track of 700, so a level of 0.25
    // fills 175.
    g.fillRoundedRectangle (track.withWidth (track.getWidth() * juce::jlimit (0.0f, 1.0f, liveLevel)), 3.0f);
    g.setColour (secondary);
    // The number is put in after translation, so one translated sentence serves all four cards.
    const auto hint = velmor::ui::translateText ("Audio controls ENV %1. Assign this source in the modulation "
                                                 "matrix or with Drag Mod.")
                          .replace ("%1", juce::String (envelopeIndex + 1));
    g.drawFittedText (hint, 14, 290, w - 28, 42, juce::Justification::centredLeft, 2);
}

ExtraEnvelopePanel::ExtraEnvelopePanel (VelmoraAudioProcessor& owner)
    : processor (owner)
{
    setComponentID ("mod.env.extraPage");
    for (int i = 0; i < numCards; ++i)
    {
        cards[(size_t) i] = std::make_unique<Card> (processor, firstEnvelopeIndex + i);
        addAndMakeVisible (*cards[(size_t) i]);
    }
    // Started last, once the cards that the callback dereferences exist.
    startTimer (20);
}

ExtraEnvelopePanel::~ExtraEnvelopePanel()
{
    stopTimer();
}

juce::Rectangle<int> ExtraEnvelopePanel::cardArea (int width, int height, int card) noexcept
{
    // The gaps are 20 between columns and 14 between rows. At 1020 x 614 each card is 500 x 300,
    // and card 3 sits at x = 520, y = 314.
    const int c = (width - 20) / 2, d = (height - 14) / 2;
    return { card % 2 == 1 ? c + 20 : 0, (d + 14) * (card / 2), c, d };
}

void ExtraEnvelopePanel::resized()
{
    for (int i = 0; i < numCards; ++i)
        cards[(size_t) i]->setBounds (cardArea (getWidth(), getHeight(), i));
}

void ExtraEnvelopePanel::timerCallback()
{
    // A hidden panel does no work and catches up on the first tick after it is shown.
    if (!isShowing())
        return;
    // One snapshot serves all the cards, so they show the same moment.
    refreshCards (processor.getEngine().readDisplaySnapshot());
}

void ExtraEnvelopePanel::refreshCards (const velmor::EngineDisplaySnapshot& snapshot)
{
    for (auto& card : cards)
    {
        // Goes first because applyLive() uses the face chosen here to decide whether the meter
        // needs a repaint.
        card->refresh();
        card->applyLive (snapshot);
    }
}
