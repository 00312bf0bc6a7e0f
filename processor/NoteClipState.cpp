// The melody clip: reading the "NoteClipV92" child of the state tree into the
// record that the audio thread plays.

#include "processor/NoteClipState.h"

#include "processor/StateValueReaders.h"
#include "processor/VelmoraAudioProcessor.h"

#include <algorithm>
#include <cmath>

namespace velmor
{
namespace
{

const juce::Identifier kClipType{ "NoteClipV92" };
const juce::Identifier kNoteType{ "Note" };
const juce::Identifier kLength{ "length" };
const juce::Identifier kLoop{ "loop" };
const juce::Identifier kBeat{ "beat" };
const juce::Identifier kPitch{ "pitch" };
const juce::Identifier kChannel{ "channel" };
const juce::Identifier kVelocity{ "velocity" };

static constexpr int kLastPitch = 127;
static constexpr int kFirstChannel = 1;
static constexpr int kLastChannel = 16;

// The finite test comes before the limit, so an infinite length becomes 4 and not 1024. The result
// is above 0, which the player's loop division needs.
double readClipLength (const juce::ValueTree& clipTree)
{
    const double length = state::readNumber (clipTree[kLength], NoteClip::kDefaultLengthBeats);

    if (!std::isfinite (length))
        return NoteClip::kDefaultLengthBeats;

    return juce::jlimit (NoteClip::kShortestLengthBeats, NoteClip::kLongestLengthBeats, length);
}

/** The note of a "Note" child, or false when the note cannot play in the clip. */
bool readNote (const juce::ValueTree& child, double clipLengthBeats, NoteClipNote& note)
{
    const NoteClipNote defaults;
    const double beat = state::readNumber (child[kBeat], defaults.beat);
    const double length = state::readNumber (child[kLength], defaults.lengthBeats);

    // The end of the clip is exclusive: in a 4-beat clip a note at 3.99 stays and one at 4 is
    // dropped.
    if (!std::isfinite (beat) || !std::isfinite (length) || beat < 0.0 || beat >= clipLengthBeats || length <= 0.0)
        return false;

    note.beat = beat;
    // One repeat of a note can then never outlast the start of the next, which suits the player's
    // single flag per note. A 10-beat note in a 4-beat clip becomes 4 beats long, and may still
    // cross the loop end.
    note.lengthBeats = std::min (length, clipLengthBeats);
    note.pitch = juce::jlimit (0, kLastPitch, state::readWholeNumber (child[kPitch], defaults.pitch));

    const int channel = state::readWholeNumber (child[kChannel], defaults.channel);
    note.channel = channel <= 0 ? kFirstChannel : std::min (channel, kLastChannel);

    const double velocity = state::readNumber (child[kVelocity], defaults.velocity);
    note.velocity =
        std::isfinite (velocity) ? static_cast<float> (juce::jlimit (0.0, 1.0, velocity)) : defaults.velocity;
    return true;
}

} // namespace

std::unique_ptr<NoteClip> readNoteClip (const juce::ValueTree& clipTree)
{
    auto clip = std::make_unique<NoteClip>();
    // The length has to be known before the notes, because readNote tests and shortens them
    // against it.
    clip->lengthBeats = readClipLength (clipTree);
    clip->loop = state::readFlag (clipTree[kLoop], true);

    for (const auto& child : clipTree)
    {
        if (clip->count >= NoteClip::kMaxNotes)
            break;

        // The note is read into the next free slot and count moves on only when it is accepted, so
        // the kept notes stay contiguous and in tree order.
        if (child.hasType (kNoteType) && readNote (child, clip->lengthBeats, clip->notes[(size_t) clip->count]))
            ++clip->count;
    }

    return clip;
}

// The clip must not be null. Its serial is set before the pointer becomes visible to the audio
// thread, and counting starts at 1 because the player takes 0 as no clip.
void NoteClipStore::publish (std::unique_ptr<NoteClip> clip)
{
    const std::lock_guard<std::mutex> guard (mutex);
    clip->serial = ++nextSerial;
    replaceLocked (std::move (clip));
}

void NoteClipStore::clearCurrent()
{
    const std::lock_guard<std::mutex> guard (mutex);
    replaceLocked (nullptr);
}

size_t NoteClipStore::recordCount()
{
    const std::lock_guard<std::mutex> guard (mutex);
    // Frees first, so the result can fall between two calls without a replacement.
    freeRetiredLocked();
    return retired.size() + (owned != nullptr ? 1u : 0u);
}

void NoteClipStore::replaceLocked (std::unique_ptr<const NoteClip> clip)
{
    // A block counts itself before it loads the pointer. Any block that got the old clip is
    // therefore included in the stamp: if the stamp is 10, block 10 may still read it.
    currentClip.store (clip.get());
    // Read after the store: a block counted beyond this stamp loaded the new pointer.
    const uint64_t stamp = blocksBegun.load();
    if (owned != nullptr)
        retired.push_back ({ std::move (owned), stamp });
    owned = std::move (clip);
    freeRetiredLocked();
}

// The caller holds the mutex. The comparison is strict: a clip stamped 10 stays while the count is
// 10 and goes once block 11 has begun, which relies on blocks not overlapping.
void NoteClipStore::freeRetiredLocked()
{
    const uint64_t begun = blocksBegun.load();
    retired.erase (std::remove_if (retired.begin(),
                                   retired.end(),
                                   [begun] (const Retired& entry) { return entry.blockStamp < begun; }),
                   retired.end());
}

} // namespace velmor

//==============================================================================
void VelmoraAudioProcessor::syncNoteClipFromState()
{
    const auto clipTree = parameters.state.getChildWithName (velmor::kClipType);

    if (!clipTree.isValid())
    {
        noteClips.clearCurrent();
        return;
    }

    // Each call publishes a new record with a new serial, even for an unchanged tree, so the
    // player releases its notes and picks the clip up again at the current position.
    noteClips.publish (velmor::readNoteClip (clipTree));
}
