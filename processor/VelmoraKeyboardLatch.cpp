/*
 * Holds notes by withholding their note-offs on the audio thread, and lets the editor hold keys
 * through the MIDI keyboard state. filterEvent stores a held note's velocity in a table by channel
 * and note, and releaseIntoQueue turns that table into note-offs or re-strikes. The message thread
 * reads the table but does not write it: it raises releaseRequested or sets a pass mark, and the
 * audio thread acts on them. Keys held by toggleKey sit in a separate array with one channel for
 * each note.
 */
#include "processor/VelmoraKeyboardLatch.h"

#include <algorithm>

namespace
{

// A stored velocity of 0 means not held, so a held note needs a velocity above 0.
constexpr float kLowestKeyVelocity = 0.01f;

} // namespace

VelmoraKeyboardLatch::VelmoraKeyboardLatch (juce::MidiKeyboardState& state)
    : keyboardState (state)
    , onScreenQueue (state)
{
    keyboardState.addListener (this);
}

VelmoraKeyboardLatch::~VelmoraKeyboardLatch()
{
    releaseAll();
    keyboardState.removeListener (this);
}

bool VelmoraKeyboardLatch::isLatchable (int channel, int note) noexcept
{
    return channel >= 1 && channel <= kChannels && note >= 0 && note < kNotes;
}

void VelmoraKeyboardLatch::setEnabled (bool shouldLatch)
{
    const juce::ScopedLock guard (lock);
    // Cleared before the release, so later note-ons are not latched again behind it.
    enabled.store (shouldLatch);

    if (!shouldLatch)
        releaseAllLocked();
}

void VelmoraKeyboardLatch::releaseAll()
{
    const juce::ScopedLock guard (lock);
    releaseAllLocked();
}

void VelmoraKeyboardLatch::releaseAllLocked()
{
    // The held table is left to the audio thread, which clears it in its next releaseIntoQueue.
    releaseRequested.store (true);

    for (int note = 0; note < kNotes; ++note)
        if (const int channel = editorLatchedChannel[(size_t) note].exchange (0); channel > 0)
            keyboardState.noteOff (channel, note, 0.0f);

    for (int channel = 1; channel <= kChannels; ++channel)
    {
        for (int note = 0; note < kNotes; ++note)
        {
            const auto index = (size_t) (channel - 1);
            // A second press has already cleared heldVelocity, while the keyboard state may still
            // show the key down; this mark makes the sweep catch that key.
            const bool secondPress = releasedBySecondPress[index][(size_t) note].exchange (0) != 0;
            const bool held = heldVelocity[index][(size_t) note].load() > 0.0f;
            if ((secondPress || held) && keyboardState.isNoteOn (channel, note))
                keyboardState.noteOff (channel, note, 0.0f);
        }
    }
}

void VelmoraKeyboardLatch::toggleKey (int channel, int note, float velocity)
{
    if (!isLatchable (channel, note))
        return;

    const juce::ScopedLock guard (lock);
    auto& latched = editorLatchedChannel[(size_t) note];

    // The array has one entry for each note, so a click on channel 2 also releases a key held on
    // channel 1.
    if (const int heldOn = latched.load(); heldOn > 0)
    {
        latched.store (0);
        // Set before the note-off goes out: the filter would otherwise take it for a key release
        // and withhold it.
        passNextNoteOff[(size_t) (heldOn - 1)][(size_t) note].store (1);
        keyboardState.noteOff (heldOn, note, 0.0f);
        return;
    }

    if (!keyboardState.isNoteOn (channel, note))
    {
        latched.store (channel);
        keyboardState.noteOn (channel, note, std::clamp (velocity, kLowestKeyVelocity, 1.0f));
    }
}

int VelmoraKeyboardLatch::getEditorLatchedChannel (int note) const noexcept
{
    return note >= 0 && note < kNotes ? editorLatchedChannel[(size_t) note].load() : 0;
}

int VelmoraKeyboardLatch::getHeldNoteCount() const noexcept
{
    if (!enabled.load())
        return 0;

    // Once a release is requested, the table's entries are no longer counted, even though the
    // audio thread has yet to clear them.
    const bool releasing = releaseRequested.load();
    int count = 0;

    for (int note = 0; note < kNotes; ++note)
    {
        const int editorChannel = editorLatchedChannel[(size_t) note].load();
        bool editorChannelCounted = false;

        if (!releasing)
        {
            for (int channel = 1; channel <= kChannels; ++channel)
            {
                if (heldVelocity[(size_t) (channel - 1)][(size_t) note].load() > 0.0f)
                {
                    ++count;
                    editorChannelCounted = editorChannelCounted || channel == editorChannel;
                }
            }
        }

        // A note held by both sides counts once: note 60 held on channel 1 by the editor and on
        // channels 1 and 2 in the table gives 2.
        if (editorChannel > 0 && !editorChannelCounted)
            ++count;
    }

    return count;
}

void VelmoraKeyboardLatch::clearHeld (int channelIndex, int note) noexcept
{
    if (heldVelocity[(size_t) channelIndex][(size_t) note].exchange (0.0f) > 0.0f)
        latchedCount.fetch_sub (1, std::memory_order_relaxed);
}

bool VelmoraKeyboardLatch::filterEvent (velmor::EngineEvent& event) noexcept
{
    using velmor::EngineEventType;
    const auto type = event.eventType();

    if (type == EngineEventType::allNotes)
    {
        // Channel 0 means every channel; other channels outside 1..16 touch nothing.
        if (event.channel == 0 || isLatchable (event.channel, 0))
            for (int channel = 1; channel <= kChannels; ++channel)
                if (event.channel == 0 || event.channel == channel)
                    for (int note = 0; note < kNotes; ++note)
                        clearHeld (channel - 1, note);
        return true;
    }

    if (!isLatchable (event.channel, event.note))
        return true;

    const auto c = (size_t) (event.channel - 1);
    const auto n = (size_t) event.note;
    auto& held = heldVelocity[c][n];

    if (type == EngineEventType::noteOff)
    {
        const bool passMark = passNextNoteOff[c][n].exchange (0) != 0;
        if (enabled.load() && held.load() > 0.0f && !passMark)
            return false;

        clearHeld ((int) c, (int) n);
        return true;
    }

    if (type == EngineEventType::noteOn && enabled.load())
    {
        // Drops a mark left over from before, which would let this press's own note-off through.
        passNextNoteOff[c][n].store (0);

        // Tested before the limit, so a held note can still be released when the latch is full.
        if (held.load() > 0.0f)
        {
            clearHeld ((int) c, (int) n);
            event.type = (int32_t) EngineEventType::noteOff;
            event.velocity = 0.0f;
            releasedBySecondPress[c][n].store (1);
            int expected = event.channel;
            editorLatchedChannel[n].compare_exchange_strong (expected, 0);
            return true;
        }

        // Once 128 notes are held, the press is dropped altogether, not played unlatched.
        if (latchedCount.load (std::memory_order_relaxed) >= kMaxLatched)
            return false;

        releasedBySecondPress[c][n].store (0);
        held.store (std::max (event.velocity, kLowestKeyVelocity));
        latchedCount.fetch_add (1, std::memory_order_relaxed);
    }

    return true;
}

void VelmoraKeyboardLatch::releaseIntoQueue (velmor::EngineEventList& queue, bool restrike) noexcept
{
    // The exchange comes first so that a request is used up even with the latch off or nothing
    // held.
    const bool release = releaseRequested.exchange (false) || !enabled.load();

    if (latchedCount.load (std::memory_order_relaxed) == 0 || !(release || restrike))
        return;

    for (int channel = 1; channel <= kChannels; ++channel)
    {
        for (int note = 0; note < kNotes; ++note)
        {
            auto& held = heldVelocity[(size_t) (channel - 1)][(size_t) note];
            const float velocity = held.load();
            if (velocity <= 0.0f)
                continue;

            velmor::EngineEvent event;
            event.type = (int32_t) velmor::EngineEventType::noteOff;
            event.note = note;
            event.channel = channel;
            queue.push (event);

            if (release)
            {
                clearHeld (channel - 1, note);
                continue;
            }

            // The note-off is already queued, so the same event goes in again as a note-on with
            // the stored velocity, and the entry stays held.
            event.type = (int32_t) velmor::EngineEventType::noteOn;
            event.velocity = velocity;
            queue.push (event);
        }
    }
}

void VelmoraKeyboardLatch::handleNoteOn (juce::MidiKeyboardState*, int, int, float) {}

void VelmoraKeyboardLatch::handleNoteOff (juce::MidiKeyboardState*, int channel, int note, float)
{
    if (note < 0 || note >= kNotes)
        return;

    // Clears the entry only for the matching channel: a note-off on channel 1 leaves a key latched
    // on channel 2.
    int expected = channel;
    editorLatchedChannel[(size_t) note].compare_exchange_strong (expected, 0);
}
