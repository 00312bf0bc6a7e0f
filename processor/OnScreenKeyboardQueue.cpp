/*
 * Moves keyboard events between the message thread and the audio thread as three MIDI bytes packed
 * into one 32-bit word. The listener callbacks fill one ring, which drainInto empties ahead of the
 * release mask; queueForDisplay fills the other, which applyToDisplay replays into the keyboard
 * state. Each ring has one writing and one reading thread, and the mask's atomic words are shared
 * by both.
 */
#include "processor/OnScreenKeyboardQueue.h"

#include "processor/MidiMessageBytes.h"

namespace
{

constexpr int kKeys = 128;
constexpr int kBitsPerWord = 64;

// The status sits in the lowest byte: 0x90, 60, 100 becomes 0x643c90, and addPacked takes it apart
// in the same order.
uint32_t packMessage (int status, int data1, int data2) noexcept
{
    return (uint32_t) (status & 0xff) | ((uint32_t) (data1 & 0x7f) << 8) | ((uint32_t) (data2 & 0x7f) << 16);
}

void addPacked (juce::MidiBuffer& midi, uint32_t word) noexcept
{
    const juce::uint8 bytes[3]{ (juce::uint8) (word & 0xff),
                                (juce::uint8) ((word >> 8) & 0xff),
                                (juce::uint8) ((word >> 16) & 0xff) };
    midi.addEvent (bytes, 3, 0);
}

} // namespace

bool OnScreenKeyboardQueue::Ring::push (uint32_t word) noexcept
{
    // The scope commits the slot when it is destroyed, after the word is written, so the reader
    // cannot see an unfilled slot. The one free slot may be reported in either block.
    const auto scope = fifo.write (1);
    if (scope.blockSize1 + scope.blockSize2 < 1)
        return false;

    words[(size_t) (scope.blockSize1 > 0 ? scope.startIndex1 : scope.startIndex2)] = word;
    return true;
}

void OnScreenKeyboardQueue::Ring::popAllInto (juce::MidiBuffer& midi) noexcept
{
    // The ready items come in two runs when they wrap: four items from index 511 of the 513 slots
    // are 511 and 512, then 0 and 1.
    const auto scope = fifo.read (fifo.getNumReady());
    for (int i = 0; i < scope.blockSize1; ++i)
        addPacked (midi, words[(size_t) (scope.startIndex1 + i)]);
    for (int i = 0; i < scope.blockSize2; ++i)
        addPacked (midi, words[(size_t) (scope.startIndex2 + i)]);
}

OnScreenKeyboardQueue::OnScreenKeyboardQueue (juce::MidiKeyboardState& state)
    : keyboardState (state)
{
    keyboardState.addListener (this);
}

OnScreenKeyboardQueue::~OnScreenKeyboardQueue()
{
    // The state must outlive this queue, since it is still used here.
    keyboardState.removeListener (this);
}

bool OnScreenKeyboardQueue::overflowInUse() const noexcept
{
    for (const auto& word : releaseOverflow)
        if (word.load() != 0)
            return true;
    return false;
}

void OnScreenKeyboardQueue::handleNoteOn (juce::MidiKeyboardState*, int channel, int note, float velocity)
{
    if (applyingIncoming || channel < 1 || channel > 16 || note < 0 || note >= kKeys)
        return;

    // The mask empties only when the audio thread has taken its bits, after draining the ring, so
    // a press queued from now on follows those releases.
    if (overflowPending && !overflowInUse())
        overflowPending = false;

    const auto message = juce::MidiMessage::noteOn (channel, note, velocity);
    const auto* bytes = message.getRawData();
    if (overflowPending || !presses.push (packMessage (bytes[0], bytes[1], bytes[2])))
        droppedPresses.fetch_add (1);
}

void OnScreenKeyboardQueue::handleNoteOff (juce::MidiKeyboardState*, int channel, int note, float)
{
    if (applyingIncoming || channel < 1 || channel > 16 || note < 0 || note >= kKeys)
        return;

    if (overflowPending && !overflowInUse())
        overflowPending = false;

    // The keyboard state sends its releases with velocity 0.
    if (!overflowPending && presses.push (packMessage (0x80 | (channel - 1), note, 0)))
        return;

    // Channel 2, key 60 is bit 188, that is bit 60 of word 2; drainInto reverses this. Repeated
    // releases of one key merge into one bit.
    const int bit = (channel - 1) * kKeys + note;
    releaseOverflow[(size_t) (bit / kBitsPerWord)].fetch_or (uint64_t{ 1 } << (bit % kBitsPerWord));
    overflowPending = true;
}

void OnScreenKeyboardQueue::drainInto (juce::MidiBuffer& midi) noexcept
{
    presses.popAllInto (midi);

    // Releases that did not fit come after everything queued before them.
    for (size_t w = 0; w < releaseOverflow.size(); ++w)
    {
        if (releaseOverflow[w].load (std::memory_order_relaxed) == 0)
            continue;

        // Takes and clears the word in one step, so a release set at the same moment is either
        // sent now or left for the next block.
        auto bits = releaseOverflow[w].exchange (0);
        for (int b = 0; bits != 0; ++b, bits >>= 1)
        {
            if ((bits & 1u) == 0)
                continue;
            const int bit = (int) w * kBitsPerWord + b;
            addPacked (midi, packMessage (0x80 | (bit / kKeys), bit % kKeys, 0));
        }
    }
}

// Has to see the buffer before drainInto adds the keyboard's own presses, or those would come back
// as incoming notes.
bool OnScreenKeyboardQueue::queueForDisplay (const juce::MidiBuffer& midi) noexcept
{
    // Read in place: a dense controller stream passes every message through here.
    bool queued = false;
    velmor::forEachMidiMessage (midi,
                                [this, &queued] (const uint8_t* data, int numBytes, int)
                                {
                                    if (queueForDisplay (data, numBytes))
                                        queued = true;
                                });
    return queued;
}

bool OnScreenKeyboardQueue::queueShown (const uint8_t* data) noexcept
{
    return incoming.push (packMessage (data[0], data[1], data[2]));
}

void OnScreenKeyboardQueue::applyToDisplay()
{
    incoming.popAllInto (displayBuffer);

    if (displayBuffer.isEmpty())
        return;

    // The state shows them and tells its listeners (the latch); this queue
    // does not send them back to the audio thread.
    applyingIncoming = true;
    // The false keeps the state from adding its own pending events to the buffer, which is only
    // being displayed here.
    keyboardState.processNextMidiBuffer (displayBuffer, 0, 1, false);
    applyingIncoming = false;
    displayBuffer.clear();
}
