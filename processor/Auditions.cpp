// The browser's auditions: the message-thread requests that render into the
// audition store or post an instrument note, the cancels, and the audio
// thread's mix of what the store plays.

#include "processor/VelmoraAudioProcessor.h"

#include "processor/AuditionRenders.h"
#include "processor/VelmoraAuditionStore.h"

#include <algorithm>

namespace
{

// A bank without sample data counts as not holding an instrument.
bool holdsInstrument (const velmor::WavetableBank& bank) noexcept
{
    return bank.sampleData != nullptr && bank.sampleData->isZoneInstrument();
}

} // namespace

void VelmoraAudioProcessor::auditionWavetable (const velmor::WavetableBankPtr& bank, bool force)
{
    // The null test must come first because holdsInstrument dereferences the bank. `force`
    // bypasses only the UI setting; offline rendering and instrument banks are still refused.
    if (bank == nullptr || (!force && !getUiWavetableAudition()) || isNonRealtime() || holdsInstrument (*bank))
        return;

    // Dropped only once the request is accepted, so a refused one leaves a pending note alone.
    uiNotes.dropPendingSingleNote();
    velmor::audition::renderWavetable (*bank, auditionStore->beginWrite());
    // Publishing comes last, after the render has filled the slot obtained from beginWrite.
    auditionStore->publish();
}

bool VelmoraAudioProcessor::auditionSourceNote (const velmor::WavetableBankPtr& bank, int note, int velocity)
{
    if (bank == nullptr || !canPlayUiNotes (true) || previewState.load() != previewIdle)
        return false;

    uiNotes.dropPendingSingleNote();
    velmor::audition::renderSourceNote (*bank, note, velocity, auditionStore->beginWrite());
    auditionStore->publish();
    return true;
}

void VelmoraAudioProcessor::auditionInstrumentZone (const velmor::SamplePlaybackData& instrument, int zone)
{
    if (!canPlayUiNotes (true))
        return;

    // Unlike the other requests, this drops the pending note before the last check, so a missing
    // zone still cancels it.
    uiNotes.dropPendingSingleNote();

    // A zone the instrument does not have leaves the store as it is.
    if (!velmor::audition::hasZone (instrument, zone))
        return;

    velmor::audition::renderInstrumentZone (instrument, zone, auditionStore->beginWrite());
    auditionStore->publish();
}

// Posts a bank, note and velocity instead of rendered audio; true means the request was published.
bool VelmoraAudioProcessor::playInstrumentPreviewNote (const velmor::WavetableBankPtr& bank, int note, int velocity)
{
    if (bank == nullptr || !holdsInstrument (*bank) || !canPlayUiNotes (true) || previewState.load() != previewIdle)
        return false;

    uiNotes.dropPendingSingleNote();
    auto& slot = auditionStore->beginWrite();
    slot.bank = bank;
    slot.note = std::clamp (note, 0, 127);
    slot.velocity = std::clamp (velocity, 1, 127);
    // Ties the request to the instrument counter as it stood when the note was posted.
    slot.instrumentStamp = auditionStore->currentInstrumentCounter();
    auditionStore->publish();
    return true;
}

void VelmoraAudioProcessor::stopAudition()
{
    // Both calls are needed: the store and uiNotes are cancelled separately, and a pending single
    // note is held by uiNotes.
    auditionStore->cancelAuditions();
    uiNotes.dropPendingSingleNote();
}

void VelmoraAudioProcessor::invalidateInstrumentPreview()
{
    // Narrower than stopAudition: the pending single note in uiNotes is not dropped.
    auditionStore->releaseInstrumentNote();
}

void VelmoraAudioProcessor::resetAuditionPlayback() noexcept
{
    auditionStore->resetPlayback();
}

void VelmoraAudioProcessor::mixAudition (juce::AudioBuffer<float>& buffer, bool allowed, float gain) noexcept
{
    auditionStore->mix (buffer, buffer.getNumSamples(), allowed, gain);
}
