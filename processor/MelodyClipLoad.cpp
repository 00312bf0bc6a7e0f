// Loading a melody (an imported MIDI file turned into a "NoteClipV92" tree)
// into the state as one undo step, switching playback from the step
// sequencer to the clip. Message thread.

#include "processor/VelmoraAudioProcessor.h"

#include "processor/NoteClipState.h"
#include "processor/UndoTransactions.h"

namespace
{
const juce::Identifier kClipType{ "NoteClipV92" };
} // namespace

void VelmoraAudioProcessor::loadMidiMelody (juce::ValueTree clip)
{
    if (!clip.hasType (kClipType) || clip.getNumChildren() < 1 || clip.getNumChildren() > velmor::NoteClip::kMaxNotes)
        return;

    // The parameter writes are flushed into the step before it closes, so that
    // one undo takes back the clip and the playback switches together.
    const velmor::undo::ClosedNamedStep step (parameters, undoManager, "Load MIDI melody");

    if (auto previous = parameters.state.getChildWithName (kClipType); previous.isValid())
        parameters.state.removeChild (previous, &undoManager);
    parameters.state.appendChild (clip.createCopy(), &undoManager);

    syncNoteClipFromState();
    setParameterIfChanged ("seqEnabled", 0.0f);
    setParameterIfChanged ("noteClipEnabledV92", 1.0f);
}
