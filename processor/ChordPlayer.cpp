/*
 * Turns posted command words into note-on and note-off events, one audio block at a time. The play
 * template detects a new command, calls release to end what sounds, then begin to decode it, and
 * finally advance, so a command's first events fall in the block that picked it up. Single notes
 * and chords run on heldNotes and holdRemaining, while patterns run on a step schedule with
 * elapsed and nextEventIndex. The atomic words link the posting threads to the audio thread, which
 * compares each word it loads with lastSeenWord.
 */
#include "processor/ChordPlayer.h"

#include <algorithm>

namespace velmor
{
namespace
{

// Field positions of a command's low half.
constexpr int kNoteMask = 0x7f, kVelocityShift = 7;
constexpr int kRowMask = 0xf, kFamilyShift = 4, kOctaveShift = 8, kSpanShift = 12, kNibble = 0xf;
constexpr float kMidiVelocityScale = 1.0f / 127.0f;
// Marks a started word as "a command was pending across a prepare or reset".
constexpr uint64_t kPendingAcrossReset = 1;

} // namespace

void ChordPlayer::post (uint32_t command) noexcept
{
    auto word = commandWord.load();
    // A failed exchange reloads word, so the counter is bumped from the latest value and
    // concurrent posts each get their own count.
    while (!commandWord.compare_exchange_weak (word, ((word & ~uinote::kLowHalfMask) + uinote::kCounterUnit) | command))
    {
    }
}

void ChordPlayer::cancel() noexcept
{
    auto word = commandWord.load();
    while (!commandWord.compare_exchange_weak (word, word & ~uinote::kLowHalfMask))
    {
    }
    // After the exchange succeeds, word still holds the value that was replaced, so masking it
    // again gives exactly what was stored.
    acknowledgedWord.store (word & ~uinote::kLowHalfMask);
}

void ChordPlayer::prepare (double newSampleRate) noexcept
{
    sampleRate = newSampleRate > 0.0 ? newSampleRate : sampleRate;
    const auto word = commandWord.load();
    if ((word & uinote::kLowHalfMask) != 0)
        startedWord.store (kPendingAcrossReset);
    // With the low half left out, a command that is still pending differs from this value, and the
    // next play call treats it as new instead of skipping it.
    lastSeenWord = word & ~uinote::kLowHalfMask;
    heldNotes.fill (-1);
    holdRemaining = span = stepCount = elapsed = nextEventIndex = 0;
    progress.store (0.0f);
}

void ChordPlayer::reset() noexcept
{
    commandWord.fetch_and (~uinote::kLowHalfMask);
    const auto word = commandWord.load();
    // A command posted between the clear and this load survives the reset and is still due to
    // start.
    if ((word & uinote::kLowHalfMask) != 0)
        startedWord.store (kPendingAcrossReset);
    lastSeenWord = word & ~uinote::kLowHalfMask;
    heldNotes.fill (-1);
    holdRemaining = span = stepCount = 0;
    progress.store (0.0f);
}

bool ChordPlayer::isSounding() const noexcept
{
    // The step count covers the gaps between pattern steps, when no note is held.
    return stepCount > 0 || std::any_of (heldNotes.begin(), heldNotes.end(), [] (int note) { return note >= 0; });
}

void ChordPlayer::clearProgress() noexcept
{
    span = 0;
    progress.store (0.0f, std::memory_order_relaxed);
}

void ChordPlayer::queueNote (ChordEventList& out, bool on, int note, float velocity, int offset) noexcept
{
    EngineEvent event;
    event.type = (int32_t) (on ? EngineEventType::noteOn : EngineEventType::noteOff);
    event.note = note;
    event.channel = kChannel;
    event.velocity = on ? velocity : 0.0f;
    event.sampleOffset = offset;
    out.push (event);
}

void ChordPlayer::releaseHeldAt (int offset, ChordEventList& out) noexcept
{
    for (auto& note : heldNotes)
    {
        if (note >= 0)
            queueNote (out, false, note, 0.0f, offset);
        // Marking the slot empty keeps a later release from sending the same note-off again.
        note = -1;
    }
}

void ChordPlayer::release (ChordEventList& out) noexcept
{
    clearProgress();
    releaseHeldAt (0, out);
    // Without this, advance would carry on with the old pattern.
    stepCount = 0;
}

void ChordPlayer::begin (uint32_t command, ChordEventList& out) noexcept
{
    if ((command & uinote::kSingleNoteBit) != 0)
    {
        heldNotes[0] = (int) (command & kNoteMask);
        holdRemaining = (int) sampleRate;
        const auto velocity = (float) ((command >> kVelocityShift) & kNoteMask) * kMidiVelocityScale;
        queueNote (out, true, heldNotes[0], velocity, 0);
        return;
    }

    const int row = (int) (command & kRowMask);
    const int family = (int) ((command >> kFamilyShift) & kNibble);
    const int octave =
        std::clamp ((int) ((command >> kOctaveShift) & kNibble), uinote::kFirstOctave, uinote::kLastOctave);
    const int spanSeconds = std::clamp (
        (int) ((command >> kSpanShift) & kNibble), uinote::kShortestSpanSeconds, uinote::kLongestSpanSeconds);
    const int base = uinote::baseNoteOfOctave (octave);
    const int spanSamples = (int) (spanSeconds * sampleRate);
    const auto& shape = uinote::chordShape (family, row);

    // The release before this call has zeroed span, so a command without the bit leaves it at 0
    // and advance skips the progress update.
    if ((command & uinote::kProgressBit) != 0)
        span = spanSeconds;

    if (uinote::familySoundsAsChord (family))
    {
        holdRemaining = spanSamples;
        for (int i = 0; i < std::min (shape.count, (int) heldNotes.size()); ++i)
        {
            heldNotes[(size_t) i] = base + shape.intervals[(size_t) i];
            queueNote (out, true, heldNotes[(size_t) i], uinote::kChordVelocity, 0);
        }
        return;
    }

    stepCount = uinote::schedulePattern (shape, family, base, spanSamples, sampleRate, steps);
    elapsed = 0;
    nextEventIndex = 0;
}

void ChordPlayer::advance (int numSamples, ChordEventList& out) noexcept
{
    if (span > 0)
    {
        int64_t done = 0, end = 0;
        if (stepCount > 0)
        {
            done = elapsed;
            end = steps[(size_t) (stepCount - 1)].endSample;
        }
        else
        {
            end = (int64_t) (span * sampleRate);
            done = end - holdRemaining;
        }
        // Progress is measured at the block's start: a 96000-sample hold with 72000 left reports
        // 24000 / 96000 = 0.25. A block that reaches the end reports 1, unless it is the command's
        // first, which reports 0.
        const float value = done > 0 && done + numSamples >= end ? 1.0f : (end > 0 ? (float) done / (float) end : 0.0f);
        progress.store (value, std::memory_order_relaxed);
    }

    if (stepCount > 0)
    {
        // Even indices are step starts and odd ones step ends, so index 5 is the end of step 2.
        // Steps do not overlap, which keeps this order in time, and an end goes out before a start
        // at the same sample.
        while (nextEventIndex < 2 * stepCount)
        {
            const auto& step = steps[(size_t) (nextEventIndex / 2)];
            const bool on = nextEventIndex % 2 == 0;
            const int time = on ? step.startSample : step.endSample;
            if (time >= elapsed + numSamples)
                break;

            queueNote (out, on, step.note, uinote::kChordVelocity, std::max (time - elapsed, 0));
            // Slot 0 tracks the step that sounds, so that release can end it midway.
            heldNotes[0] = on ? step.note : -1;
            ++nextEventIndex;
        }

        elapsed += numSamples;
        if (nextEventIndex >= 2 * stepCount)
            stepCount = 0;
        return;
    }

    // A held note or chord ends exactly when its time is up, inside the block.
    if (isSounding())
    {
        // A hold with exactly numSamples left is not released here: holdRemaining drops to 0 and
        // play releases it at offset 0 of the next block.
        if (holdRemaining > 0 && holdRemaining < numSamples)
            releaseHeldAt (holdRemaining, out);
        holdRemaining -= numSamples;
    }
}

} // namespace velmor
