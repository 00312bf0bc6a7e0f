/*
 * Connects the panel's controls to the melody functions and the processor. Built-in melodies and
 * MIDI steps are written parameter by parameter in loadStepMelody, user patterns go in as one
 * snapshot, and note clips are passed to loadMidiMelody. MIDI import has an order: chooseMidi
 * picks a file, loadMidiFile keeps it in midiFile and sets up the channel toggles, and importMidi
 * converts the ticked channels. userFiles mirrors the user entries of libraryBox, so
 * refreshLibrary rebuilds both together. Outcomes and refusals appear in infoLabel.
 */
#include "ui/performance/VelmoraMelodyPanel.h"

#include "processor/UndoTransactions.h"
#include "processor/VelmoraAudioProcessor.h"
#include "ui/performance/CalloutCard.h"
#include "ui/shell/controls/InspectorHost.h"
#include "ui/shell/text/LocalisedFont.h"
#include "ui/shell/text/Relocalisation.h"
#include "ui/shell/text/TextDrawing.h"
#include "ui/shell/text/Translation.h"

namespace melody = velmor::ui::melody;

namespace
{
constexpr auto kAccentColour = velmor::ui::ThemePalette::accent2;
constexpr int kNameLimit = 64;
// Imported steps are quantised to sixteenths, so the sequencer has to run at this rate to keep
// their timing.
constexpr int kSixteenthRate = 2; ///< the "1/16" item of SEQ RATE
constexpr float kFileNameHeight = 11.0f;
constexpr int kChannelColumns = 8;
const char* const kNoteClipEnabled = "noteClipEnabledV92";
const char* const kSequencerEnabled = "seqEnabled";

// Parameter ids count steps from 1: step 0 with "Pitch" gives "seq1Pitch".
juce::String stepId (int step, const char* suffix)
{
    return "seq" + juce::String (step + 1) + suffix;
}
} // namespace

VelmoraMelodyPanel::VelmoraMelodyPanel (VelmoraAudioProcessor& processor, const juce::File& melodyFolder)
    : audioProcessor (processor)
    , folder (melodyFolder)
{
    libraryBox.setComponentID ("melody.library");
    loadButton.setComponentID ("melody.load");
    saveButton.setComponentID ("melody.save");
    stepsButton.setComponentID ("melody.steps");
    clipButton.setComponentID ("melody.clip");
    nameEditor.setComponentID ("melody.name");
    velmor::ui::setLocalisedPlaceholder (
        nameEditor, "Name for user melody", findColour (juce::TextEditor::textColourId).withMultipliedAlpha (0.5f));
    nameEditor.setInputRestrictions (kNameLimit);

    for (auto* component : std::initializer_list<juce::Component*>{ &libraryBox,
                                                                    &loadButton,
                                                                    &nameEditor,
                                                                    &saveButton,
                                                                    &openMidiButton,
                                                                    &stepsButton,
                                                                    &clipButton,
                                                                    &infoLabel })
        addAndMakeVisible (*component);

    for (int n = 0; n < melody::kNumChannels; ++n)
    {
        auto& toggle = channelToggles[(size_t) n];
        toggle.setButtonText (juce::String (n + 1));
        toggle.setComponentID ("melody.channel." + juce::String (n + 1));
        // Toggles and import buttons stay disabled until loadMidiFile finds notes, so no import
        // can be started from the buttons without a file.
        toggle.setEnabled (false);
        addAndMakeVisible (toggle);
    }
    stepsButton.setEnabled (false);
    clipButton.setEnabled (false);

    infoLabel.setJustificationType (juce::Justification::centredLeft);
    infoLabel.setText ("Step melodies play from a held note. Polyphonic clips follow the host transport.",
                       juce::dontSendNotification);

    loadButton.onClick = [this] { loadSelectedMelody(); };
    saveButton.onClick = [this] { saveCurrentMelody(); };
    openMidiButton.onClick = [this] { chooseMidi(); };
    stepsButton.onClick = [this] { importMidi (true); };
    clipButton.onClick = [this] { importMidi (false); };
    velmor::ui::inspector::configureCloseButton (closeButton, *this);

    setSize (panelWidth, panelHeight);
    refreshLibrary();
}

VelmoraMelodyPanel::~VelmoraMelodyPanel() = default;

void VelmoraMelodyPanel::showMessage (const juce::String& message)
{
    infoLabel.setText (message, juce::dontSendNotification);
}

// Factory items take ids 1 to 6 and user file k takes firstUserItemId + k. That first id has to
// lie above the factory range, because loadSelectedMelody tests the factory range first. The
// selection falls back to the first factory melody.
void VelmoraMelodyPanel::refreshLibrary()
{
    libraryBox.clear (juce::dontSendNotification);
    libraryBox.addSectionHeading ("Factory Melodies");
    int id = 1;
    for (const auto& entry : melody::factoryMelodies())
        libraryBox.addItem (entry.name, id++);

    userFiles = melody::listUserMelodies (folder);
    if (!userFiles.isEmpty())
    {
        libraryBox.addSectionHeading ("User Melodies");
        for (int k = 0; k < userFiles.size(); ++k)
            libraryBox.addItem (userFiles[k].getFileNameWithoutExtension(), firstUserItemId + k);
    }
    libraryBox.setSelectedId (1, juce::dontSendNotification);
}

// Turns the selected id back into a table index or a position in userFiles. With nothing selected
// the id is 0, which fits neither range, so the call does nothing.
void VelmoraMelodyPanel::loadSelectedMelody()
{
    const int id = libraryBox.getSelectedId();
    if (id >= 1 && id <= (int) melody::factoryMelodies().size())
    {
        loadStepMelody (melody::factoryStepMelody (id - 1));
        return;
    }
    const int k = id - firstUserItemId;
    if (k < 0 || k >= userFiles.size())
        return;

    // The current pattern snapshot serves as the template: its properties define what a pattern
    // file must contain.
    auto snapshot = audioProcessor.writePatternSnapshot();
    auto read = melody::readMelodyFile (userFiles[k], snapshot);
    if (read.error.isNotEmpty())
    {
        showMessage (read.error);
        return;
    }
    if (read.tree.hasType ("NoteClipV92"))
    {
        audioProcessor.loadMidiMelody (read.tree);
        showMessage ("Clip loaded. Start the host transport to play.");
        return;
    }

    // The switch to the sequencer travels in the same snapshot, so that one
    // undo takes back the pattern and the playback switch together.
    auto& tree = audioProcessor.getParameterTree();
    // Snapshot values are stored in the 0 to 1 form, so the plain off and on values are converted
    // first. A parameter the tree does not know is left out.
    for (const auto& [id2, plain] : { std::pair{ kNoteClipEnabled, 0.0f }, std::pair{ kSequencerEnabled, 1.0f } })
        if (auto* parameter = tree.getParameter (id2))
            read.tree.setProperty (id2, (double) parameter->convertTo0to1 (plain), nullptr);
    audioProcessor.applyParameterSnapshot (read.tree, "Load user melody");
    showMessage ("Loaded into the step sequencer. Hold a note to play.");
}

// Saves whichever source is switched on: the note clip when its parameter is above 0.5, otherwise
// the step pattern. If the clip is on but the state has none, getChildWithName gives an invalid
// tree, which saveMelodyFile refuses with a message.
void VelmoraMelodyPanel::saveCurrentMelody()
{
    auto& tree = audioProcessor.getParameterTree();
    const auto* clipEnabled = tree.getRawParameterValue (kNoteClipEnabled);
    const auto toSave = clipEnabled != nullptr && clipEnabled->load() > 0.5f
                            ? tree.state.getChildWithName ("NoteClipV92")
                            : audioProcessor.writePatternSnapshot();

    const auto saved = melody::saveMelodyFile (folder, nameEditor.getText(), toSave);
    if (saved.error.isNotEmpty())
    {
        showMessage (saved.error);
        return;
    }
    // The new file can land anywhere in the sorted list, so its position is looked up after the
    // rebuild. The file returned by the save is used, not the typed name, since the save may have
    // added a number.
    refreshLibrary();
    if (const int index = userFiles.indexOf (saved.file); index >= 0)
        libraryBox.setSelectedId (firstUserItemId + index, juce::dontSendNotification);
    // The name is the user's own text: only the words around it are translated.
    showMessage (velmor::ui::translateWithArgs ("Saved %1", { saved.file.getFileNameWithoutExtension() }));
}

void VelmoraMelodyPanel::chooseMidi()
{
    // The chooser is a member because the dialog runs asynchronously and the object must still
    // exist when it closes.
    chooser = std::make_unique<juce::FileChooser> ("Import MIDI melody", juce::File(), "*.mid;*.midi");
    chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                          [safe = juce::Component::SafePointer<VelmoraMelodyPanel> (this)] (const juce::FileChooser& fc)
                          {
                              const auto file = fc.getResult();
                              if (safe != nullptr && file.existsAsFile())
                                  safe->loadMidiFile (file);
                          });
}

// Nothing changes until the read has succeeded, so a refused file leaves the previous MIDI file,
// its name and its channel choice in place.
void VelmoraMelodyPanel::loadMidiFile (const juce::File& file)
{
    auto read = melody::readMidiFile (file);
    if (read.error.isNotEmpty())
    {
        showMessage (read.error);
        return;
    }
    midiFile = std::move (read.file);
    midiFileName = file.getFileName();
    nameEditor.setText (file.getFileNameWithoutExtension(), false);

    const auto used = melody::usedChannels (midiFile);
    bool any = false;
    for (int n = 0; n < melody::kNumChannels; ++n)
    {
        // Channels without notes are both disabled and switched off, which clears ticks left from
        // an earlier file; importMidi reads only the toggle states.
        channelToggles[(size_t) n].setEnabled (used[(size_t) n]);
        channelToggles[(size_t) n].setToggleState (used[(size_t) n], juce::dontSendNotification);
        any = any || used[(size_t) n];
    }
    stepsButton.setEnabled (any);
    clipButton.setEnabled (any);
    showMessage (any ? "Select channels. Steps quantize to sixteenths. A clip keeps chords, timing and channels."
                     : "The file contains no notes.");
    // The file name is drawn in paint, not by a child component, so a new name needs a repaint.
    repaint();
}

// A failed conversion returns before the processor is touched, so the current melody keeps its
// state.
void VelmoraMelodyPanel::importMidi (bool asSteps)
{
    std::array<bool, melody::kNumChannels> channels{};
    for (int n = 0; n < melody::kNumChannels; ++n)
        channels[(size_t) n] = channelToggles[(size_t) n].getToggleState();

    const auto imported = melody::importMidi (midiFile, channels, asSteps);
    if (imported.error.isNotEmpty())
    {
        showMessage (imported.error);
        return;
    }
    if (asSteps)
    {
        loadStepMelody (imported.steps);
        return;
    }
    audioProcessor.loadMidiMelody (imported.clip);
    showMessage ("Polyphonic clip imported. Start the host transport to play.");
}

void VelmoraMelodyPanel::loadStepMelody (const melody::StepMelody& steps)
{
    // This object lives to the end of the function, so its scope covers the writes below as well
    // as the two made by switchToStepSequencer.
    const velmor::undo::ClosedNamedStep step (
        audioProcessor.getParameterTree(), audioProcessor.getUndoManager(), "Load step melody");
    setParameterValue ("seqLength", (float) steps.length);
    setParameterValue ("seqRate", (float) kSixteenthRate);
    // All 32 steps are written, also those past the pattern length, so nothing of the previous
    // pattern remains in them.
    for (int i = 0; i < melody::kNumSteps; ++i)
    {
        const bool rest = steps.pitches[(size_t) i] == melody::kRest;
        // The kRest marker must not reach the pitch parameter. A rest is written as pitch 0 with
        // probability 0, and a sounding step gets probability 100.
        setParameterValue (stepId (i, "Pitch"), rest ? 0.0f : (float) steps.pitches[(size_t) i]);
        setParameterValue (stepId (i, "Probability"), rest ? 0.0f : 100.0f);
        setParameterValue (stepId (i, "Gate"), (float) steps.gates[(size_t) i]);
        setParameterValue (stepId (i, "Velocity"), (float) steps.velocities[(size_t) i]);
        setParameterValue (stepId (i, "Mod"), 0.0f);
        setParameterValue (stepId (i, "Ratchet"), 1.0f);
    }
    switchToStepSequencer();
}

// Takes a value in the parameter's own units and converts it, since setValueNotifyingHost expects
// 0 to 1. The gesture calls bracket the change so that the host sees one complete edit. An unknown
// id is ignored.
void VelmoraMelodyPanel::setParameterValue (const juce::String& id, float plainValue)
{
    auto* parameter = audioProcessor.getParameterTree().getParameter (id);
    if (parameter == nullptr)
        return;
    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
    parameter->endChangeGesture();
}

// Turns the note clip off and the sequencer on. A user pattern does not come through here, as
// loadSelectedMelody puts the same two values into its snapshot.
void VelmoraMelodyPanel::switchToStepSequencer()
{
    setParameterValue (kNoteClipEnabled, 0.0f);
    setParameterValue (kSequencerEnabled, 1.0f);
    showMessage ("Loaded into the step sequencer. Hold a note to play.");
}

void VelmoraMelodyPanel::resized()
{
    closeButton.setBounds (591, 15, 28, 25);
    libraryBox.setBounds (23, 76, 448, 30);
    loadButton.setBounds (480, 76, 137, 30);
    nameEditor.setBounds (23, 119, 309, 30);
    saveButton.setBounds (340, 119, 277, 30);
    openMidiButton.setBounds (23, 176, 160, 30);
    for (int n = 0; n < melody::kNumChannels; ++n)
        channelToggles[(size_t) n].setBounds (
            23 + 74 * (n % kChannelColumns), 217 + 29 * (n / kChannelColumns), 69, 26);
    stepsButton.setBounds (23, 283, 278, 30);
    clipButton.setBounds (310, 283, 307, 30);
    infoLabel.setBounds (23, 322, 594, 67);
}

void VelmoraMelodyPanel::paint (juce::Graphics& g)
{
    // The header rectangle ends at x = 563, short of the close button that resized places at 591.
    // The two positions have to be changed together.
    const auto palette = velmor::ui::drawCalloutCard (g,
                                                      *this,
                                                      kAccentColour,
                                                      { 23, 12, 540, 50 },
                                                      "SEQUENCER MELODIES",
                                                      "Factory patterns, user melodies and MIDI channels");
    g.setColour (palette.colour (velmor::ui::ThemePalette::textSecondary));
    g.setFont (velmor::ui::localisedFont (kFileNameHeight, juce::Font::bold));
    // The name starts at x = 196, just right of the MIDI button, which ends at 183, and shares its
    // row.
    velmor::ui::drawTranslatedLabel (g, midiFileName, { 196, 176, 420, 30 }, juce::Justification::centredLeft);
}
