// Editor notes and chords: the message-thread side of the note command word,
// the gate that decides whether editor notes may sound, and panic.

#include "processor/VelmoraAudioProcessor.h"

#include "processor/VelmoraAuditionStore.h"
#include "processor/VelmoraKeyboardLatch.h"

namespace
{

constexpr int kKeyboardNotes = 128;
constexpr int kAllChannelsMask = 0xffff;

} // namespace

bool VelmoraAudioProcessor::canPlayUiNotes (bool requirePrepared) const noexcept
{
    if ((requirePrepared && !prepared) || hostRunning.load() || isNonRealtime() || sustainMaskWord.load() != 0)
        return false;

    if (keyboardLatch->isEnabled() && keyboardLatch->getHeldNoteCount() > 0)
        return false;

    for (int note = 0; note < kKeyboardNotes; ++note)
        if (keyboardState.isNoteOnForChannels (kAllChannelsMask, note))
            return false;

    return true;
}

bool VelmoraAudioProcessor::queueUiNote (int note, int velocity)
{
    if (!canPlayUiNotes (true) || previewState.load() != previewIdle)
        return false;

    // The editor note cuts any audition from the browser.
    auditionStore->cancelAuditions();
    uiNotes.post (velmor::uinote::encodeSingleNote (note, velocity));
    return true;
}

int VelmoraAudioProcessor::getAuditionGeneration() const noexcept
{
    return auditionStore->currentGeneration();
}

bool VelmoraAudioProcessor::queueChordCommand (int family, int row, int octave, int spanSeconds, bool reportProgress)
{
    // The preset browser posts its audition chord while the preview is silent, so only the gate applies.
    if (!canPlayUiNotes (true))
        return false;

    uiNotes.post (velmor::uinote::encodeChord (family, row, octave, spanSeconds, reportProgress));
    return true;
}

void VelmoraAudioProcessor::panic()
{
    noteClipSuspended.store (true);
    previewState.store (previewIdle);
    uiNotes.cancel();
    keyboardLatch->setEnabled (false);
    for (int channel = 1; channel <= 16; ++channel)
        keyboardState.allNotesOff (channel);
    releaseFxHolds();
    requestFullReset();
}
