/*
 * Turns one block of host transport into note events for the melody clip. play decides whether the
 * clip is active and whether the position jumped, releases what still sounds, then runs queuePass
 * twice and lets recomputeSounding settle the flags for the block's end. The sounding flags, the
 * note copies, the last serial and the expected position carry over from block to block, so blocks
 * have to arrive in playing order.
 */
#include "processor/NoteClipPlayer.h"

#include <algorithm>
#include <cmath>

namespace velmor
{
namespace
{

// A position jump of more than this many samples' worth of beats is a relocation.
constexpr double kJumpToleranceSamples = 2.0;
// Events this close before the block start (in samples) still belong to it.
constexpr double kWindowToleranceSamples = 0.01;
// A note already sounding at a jump restarts only when more than half a sample remains before its start passed.
constexpr double kRestartMarginSamples = 0.5;
// Keeps a loop boundary that lands on an event time from counting it twice.
constexpr double kLoopEpsilon = 1.0e-10;

bool isPlayable (const NoteClipNote& note) noexcept
{
    return std::isfinite (note.beat) && std::isfinite (note.lengthBeats) && note.lengthBeats > 0.0;
}

int clipCount (const NoteClip* clip) noexcept
{
    return clip == nullptr ? 0 : std::clamp (clip->count, 0, NoteClip::kMaxNotes);
}

} // namespace

// The last `reserved` places stay free for the other list: with 8 reserved, an event is refused
// once count reaches capacity - 8. Nothing is returned, so the overflow flag is the only sign of a
// refused event, and it is not cleared here.
void NoteClipQueue::push (const NoteClipNote& note, bool on, int offset) noexcept
{
    if (events.count >= EngineEventList::capacity - reserved)
    {
        overflow = true;
        return;
    }

    EngineEvent event;
    event.type = (int32_t) (on ? EngineEventType::noteOn : EngineEventType::noteOff);
    event.note = std::clamp (note.pitch, 0, 127);
    event.channel = std::clamp (note.channel, 1, 16);
    event.velocity = on ? std::clamp (note.velocity, 0.0f, 1.0f) : 0.0f;
    event.value = 0.0f;
    event.sampleOffset = offset;
    event.controller = 0;
    events.push (event);
}

void NoteClipPlayer::reset() noexcept
{
    // With wasActive false, the next active block counts as a jump, so notes under the position
    // start again. soundingNotes can keep old data because an entry is read only while its flag is
    // set.
    lastClipSerial = 0;
    wasActive = false;
    expectedPosition = 0.0;
    sounding.fill (false);
}

// Releases from the stored copies, not from the clip, so it also works when the clip is null or
// already replaced.
void NoteClipPlayer::releaseSounding (const NoteClip*, NoteClipQueue& queue) noexcept
{
    for (size_t j = 0; j < sounding.size(); ++j)
    {
        if (!sounding[j])
            continue;
        queue.push (soundingNotes[j], false, 0);
        sounding[j] = false;
    }
}

void NoteClipPlayer::play (const NoteClip* clip, const NoteClipTransport& transport, NoteClipQueue& queue) noexcept
{
    const double position = transport.positionBeats;
    const double beatsPerSample = transport.beatsPerSample;
    const bool running =
        transport.running && std::isfinite (position) && std::isfinite (beatsPerSample) && beatsPerSample > 0.0;
    const bool active = transport.enabled && running && clipCount (clip) > 0 && clip->lengthBeats > 0.0;
    const uint64_t serial = clip != nullptr ? clip->serial : 0;
    const bool clipChanged = serial != lastClipSerial;
    // At 120 BPM and 48 kHz a sample is about 0.0000417 beats, so a drift of up to about 0.000083
    // beats still counts as continuous play.
    const bool jump = active && (clipChanged || !wasActive ||
                                 std::abs (position - expectedPosition) > kJumpToleranceSamples * beatsPerSample);

    // Runs before the passes, so at offset 0 the releases of old notes precede any restarts.
    if ((wasActive && (!active || jump)) || clipChanged)
        releaseSounding (clip, queue);

    lastClipSerial = serial;
    wasActive = active;
    expectedPosition = position + transport.numSamples * beatsPerSample;

    if (!active)
        return;

    // Offs go first: when a note ends exactly where its next repeat starts, both events share an
    // offset, and the reverse order would cut the new note.
    queuePass (*clip, transport, false, jump, queue);
    queuePass (*clip, transport, true, jump, queue);
    // A note that starts and ends inside the block leaves its flag set by the note-on pass, so the
    // flags are derived again from the block's end.
    recomputeSounding (*clip, expectedPosition, beatsPerSample * kWindowToleranceSamples);
}

void NoteClipPlayer::queuePass (
    const NoteClip& clip, const NoteClipTransport& transport, bool noteOns, bool jump, NoteClipQueue& queue) noexcept
{
    const double position = transport.positionBeats;
    const double perSample = transport.beatsPerSample;
    const double blockEnd = position + transport.numSamples * perSample;
    const double tolerance = perSample * kWindowToleranceSamples;
    const double length = clip.lengthBeats;
    const int lastOffset = std::max (transport.numSamples - 1, 0);
    const int count = clipCount (&clip);

    for (int j = 0; j < count; ++j)
    {
        const auto& note = clip.notes[(size_t) j];
        if (!isPlayable (note))
            continue;

        if (noteOns && jump)
        {
            // Finds the latest repeat that began at or before the position. With a 4-beat loop, a
            // note at 3.5 lasting 1 beat and a jump to 8.2, t is 1 and start is 7.5, so the note
            // restarts although it crosses the loop end.
            const double t = clip.loop ? std::floor ((position - note.beat) / length) : 0.0;
            const double start = t * length + note.beat;
            if (t >= 0.0 && position > start + kRestartMarginSamples * perSample && position < start + note.lengthBeats)
            {
                queue.push (note, true, 0);
                sounding[(size_t) j] = true;
                soundingNotes[(size_t) j] = note;
            }
        }

        const double eventTime = note.beat + (noteOns ? 0.0 : note.lengthBeats);
        double first = 0.0;
        int occurrences = 1;
        if (clip.loop)
        {
            // Counts the repeats inside the block: for length 4, an event at 1 and a block from
            // 8.9 to 9.1, first and last are both 2, giving time 9. The lower limit of 0 keeps
            // repeats from appearing before the clip's origin.
            first = std::max (std::ceil ((position - eventTime) / length - kLoopEpsilon), 0.0);
            const double last = std::floor ((blockEnd - eventTime) / length - kLoopEpsilon);
            const double span = last - first + 1.0;
            // The limit is applied while span is still a double, so a huge count cannot overflow
            // the int.
            occurrences = span < 1.0 ? 0 : (int) std::min (span, (double) kMaxOccurrences);
        }

        for (int k = 0; k < occurrences; ++k)
        {
            const double time = eventTime + (first + k) * length;
            // Both ends shift back by the same tolerance, so neighbouring blocks share no event
            // and leave no gap.
            if (time < position - tolerance || time >= blockEnd - tolerance)
                continue;

            // An event 99.7 samples into a 100-sample block rounds to 100 and is held at 99.
            const auto offset =
                (int) std::clamp (std::llround ((time - position) / perSample), 0ll, (long long) lastOffset);
            queue.push (note, noteOns, offset);
            sounding[(size_t) j] = noteOns;
            if (noteOns)
                soundingNotes[(size_t) j] = note;
        }
    }
}

void NoteClipPlayer::recomputeSounding (const NoteClip& clip, double blockEnd, double tolerance) noexcept
{
    const int count = clipCount (&clip);
    const double length = clip.lengthBeats;

    for (int j = 0; j < NoteClip::kMaxNotes; ++j)
    {
        if (j >= count || !isPlayable (clip.notes[(size_t) j]))
        {
            sounding[(size_t) j] = false;
            continue;
        }

        const auto& note = clip.notes[(size_t) j];
        // Without the tolerance, a 4-beat note filling a 4-beat loop would look silent at block
        // end 8, as floor would pick the repeat starting there. With it the repeat from 4 is
        // found, and its flag stays set until the next block sends the note-off.
        const double v = clip.loop ? std::floor ((blockEnd - tolerance - note.beat) / length) : 0.0;
        const double start = v * length + note.beat;
        sounding[(size_t) j] = v >= 0.0 && blockEnd > start && blockEnd <= start + note.lengthBeats;
        if (sounding[(size_t) j])
            soundingNotes[(size_t) j] = note;
    }
}

} // namespace velmor
