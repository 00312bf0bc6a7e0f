#pragma once

#include "processor/VelmoraAudioProcessor.h"
#include "processor/VelmoraKeyboardLatch.h"
#include "ui/shell/editor/VelmoraAudioProcessorEditor.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace velmor::test
{
/** Points the preference files at a fresh temporary folder for one test and
    removes it afterwards; the user's own folder is never touched. */
class ScopedPreferenceRoot
{
public:
    ScopedPreferenceRoot();
    ~ScopedPreferenceRoot();

    const juce::File& getRoot() const noexcept { return root; }

private:
    juce::File root;
};

/** A fixture for one preference file in a fresh preference folder: its path
    and a way to put exact bytes in it (broken files included). */
class PreferenceFileTest : public ::testing::Test
{
protected:
    explicit PreferenceFileTest (const char* fileName)
        : name (fileName)
    {
    }
    juce::File file() const;
    void writeFile (const std::string& bytes);

    ScopedPreferenceRoot root;

private:
    const char* name;
};

/** A processor and its editor, built the way a host does. */
class EditorFixture : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    VelmoraAudioProcessorEditor& openEditor();
    /** The editor in a window of its own on the desktop, at the 100 % scale. */
    VelmoraAudioProcessorEditor& openEditorOnDesktop();
    void closeEditor();

    /** Renders one empty 256-sample block at 48 kHz (preparing the processor
        first), so that the audio thread's side of the latch and the editor
        notes takes what the editor posted. */
    void renderBlock();

    /** The first component below the editor with this component id. */
    juce::Component* findById (const juce::String& id) const;
    template <typename Type>
    Type* findAs (const juce::String& id) const
    {
        return dynamic_cast<Type*> (findById (id));
    }

    std::unique_ptr<ScopedPreferenceRoot> preferences;
    std::unique_ptr<VelmoraAudioProcessor> processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    juce::AudioBuffer<float> renderBuffer{ 2, 256 };
};

juce::Component* findComponentById (juce::Component& root, const juce::String& id);

/** Whether a component and every parent up to (not including) an ancestor are visible. */
bool isVisibleBelow (const juce::Component& component, const juce::Component& ancestor);

/** A plug-in's JUCE leaves X errors to the host, which installs a handler;
    under the bare virtual display of the tests Xlib's default handler would
    end the process on the first harmless one (a window-manager atom that
    does not exist yet). Installs the same ignoring handler JUCE installs in
    its own stand-alone programs, once for the process. Call it before an
    editor goes on the desktop. */
void tolerateXErrorsOnce();

/** A mouse event sent through a window's peer as the window system sends it, at a
    position in the window's own coordinates. */
void sendMouseThroughPeer (juce::Component& window, juce::Point<float> where, juce::ModifierKeys buttons);

/** Renders whole blocks of a stereo processor, sending the pending MIDI with the
    first (and clearing it); returns the mono sum of at least numSamples. */
std::vector<float> renderMono (juce::AudioProcessor& processor, juce::MidiBuffer& midi, int numSamples, int blockSize);

/** The root mean square of a rendered signal, 0 for none. */
double rms (const std::vector<float>& signal);
/** An amplitude ratio in decibels. */
double decibels (double ratio);
/** The frequency with the most Hann-windowed DFT magnitude between lowHz and highHz, searched in steps of stepHz. */
double strongestHz (const std::vector<float>& signal, double sampleRate, double lowHz, double highHz, double stepHz);
/** The RMS above 3 kHz of a rendered signal (after a steep high-pass), its first
    quarter skipped while the high-pass settles. */
double energyAbove3k (const std::vector<float>& signal, double sampleRate);

/** The first component of a type below root (root included) whose accessible title is this. */
template <typename Type>
Type* findByTitle (juce::Component& root, const juce::String& title)
{
    if (auto* typed = dynamic_cast<Type*> (&root); typed != nullptr && root.getTitle() == title)
        return typed;
    for (auto* child : root.getChildren())
        if (auto* found = findByTitle<Type> (*child, title))
            return found;
    return nullptr;
}
} // namespace velmor::test
