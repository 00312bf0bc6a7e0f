#pragma once

#include "ui/performance/MelodyFiles.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

class VelmoraAudioProcessor;

/** The SEQUENCER MELODIES call-out: fills the step sequencer or the note clip
    from the built-in melodies, the user's melody files and standard MIDI
    files, and saves the current pattern or clip as a melody file. Every load
    is one undo step of the processor. Created by the ARP / SEQ page on each
    click and owned by its call-out; the loaded MIDI file and an open file
    chooser die with it. Message thread only. */
class VelmoraMelodyPanel : public juce::Component
{
public:
    static constexpr int panelWidth = 640, panelHeight = 400;
    static constexpr int firstUserItemId = 100;

    /** The folder is where user melodies are listed and saved (the user melody folder unless given). */
    explicit VelmoraMelodyPanel (VelmoraAudioProcessor& processor,
                                 const juce::File& melodyFolder = velmor::ui::melody::userMelodyFolder());
    ~VelmoraMelodyPanel() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** Rebuilds the melody list: the factory melodies (ids 1..6), then the user files (ids 100 + index). */
    void refreshLibrary();
    /** LOAD MELODY: the selected list item into the sequencer or the note clip. */
    void loadSelectedMelody();
    /** SAVE CURRENT MELODY: the note clip (when it plays) or the pattern, under the name typed. */
    void saveCurrentMelody();
    /** OPEN MIDI...: an asynchronous chooser; its result goes to loadMidiFile. */
    void chooseMidi();
    /** Reads a MIDI file for import; a refused file keeps the one loaded before. */
    void loadMidiFile (const juce::File& file);
    /** IMPORT AS STEPS (true) or IMPORT AS POLYPHONIC CLIP (false) from the loaded MIDI file. */
    void importMidi (bool asSteps);
    /** Writes a step melody as the one undo step "Load step melody". */
    void loadStepMelody (const velmor::ui::melody::StepMelody& melody);
    /** Sets a parameter by id to a plain value inside a host gesture; an unknown id is ignored. */
    void setParameterValue (const juce::String& id, float plainValue);
    /** Playback from the step sequencer: note clip off, SEQUENCER on, and the message. */
    void switchToStepSequencer();

    juce::ComboBox& getLibraryBox() noexcept { return libraryBox; }
    juce::TextEditor& getNameEditor() noexcept { return nameEditor; }
    juce::Label& getInfoLabel() noexcept { return infoLabel; }
    juce::TextButton& getLoadButton() noexcept { return loadButton; }
    juce::TextButton& getSaveButton() noexcept { return saveButton; }
    juce::TextButton& getOpenMidiButton() noexcept { return openMidiButton; }
    juce::TextButton& getStepsButton() noexcept { return stepsButton; }
    juce::TextButton& getClipButton() noexcept { return clipButton; }
    juce::TextButton& getCloseButton() noexcept { return closeButton; }
    juce::ToggleButton& getChannelToggle (int index) noexcept { return channelToggles[(size_t) index]; }
    const juce::String& getMidiFileName() const noexcept { return midiFileName; }
    const juce::Array<juce::File>& getUserFiles() const noexcept { return userFiles; }

private:
    void showMessage (const juce::String& message);

    VelmoraAudioProcessor& audioProcessor;
    const juce::File folder;
    juce::ComboBox libraryBox;
    juce::TextButton loadButton{ "LOAD MELODY" }, saveButton{ "SAVE CURRENT MELODY" }, openMidiButton{ "OPEN MIDI..." },
        stepsButton{ "IMPORT AS STEPS" }, clipButton{ "IMPORT AS POLYPHONIC CLIP" }, closeButton;
    juce::TextEditor nameEditor;
    std::array<juce::ToggleButton, velmor::ui::melody::kNumChannels> channelToggles;
    juce::Label infoLabel;
    juce::MidiFile midiFile;
    juce::String midiFileName;
    juce::Array<juce::File> userFiles;
    std::unique_ptr<juce::FileChooser> chooser;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VelmoraMelodyPanel)
};
