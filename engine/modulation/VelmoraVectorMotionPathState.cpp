/*
 * Keeps a recorded path as base-64 text in the state tree and hands the decoded result to the
 * audio thread through atomics. Storing a path changes the tree, the listener callbacks react by
 * calling publish(), and that decodes the text and writes the shared values between two increments
 * of the sequence counter. readPathForAudio() compares that counter with the one of its cached
 * copy and copies again only when they differ. The encoder and decoder must agree on the record
 * layout byte for byte.
 */
#include "engine/modulation/VelmoraVectorMotionPathState.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace
{
const juce::Identifier pathType ("VectorMotionPath");
const juce::Identifier dataProperty ("data");

constexpr int maxTextLength = 8192;
constexpr int headerBytes = 12;                ///< magic, count, duration
constexpr uint32_t magicVersion1 = 0x31504D56; ///< "VMP1": untimed points
constexpr uint32_t magicVersion2 = 0x32504D56; ///< "VMP2": timed points
constexpr uint32_t magicVersion3 = 0x33504D56; ///< "VMP3": timed points with marks
// A point is x and y (8 bytes), then a 4-byte time from version 2 on, then one byte of marks in
// version 3.
constexpr int bytesPerPointV1 = 8, bytesPerPointV2 = 12, bytesPerPointV3 = 13;
constexpr float shortestSeconds = 0.01f, longestSeconds = 120.0f;
constexpr float coordinateTolerance = 1.001f; ///< a stored coordinate slightly past the pad edge is still read
constexpr uint8_t highestMarks = 7;
constexpr int readTries = 2;

uint32_t readWord (const uint8_t* bytes) noexcept
{
    return juce::ByteOrder::littleEndianInt (bytes);
}

float readFloat (const uint8_t* bytes) noexcept
{
    return std::bit_cast<float> ((uint32_t) juce::ByteOrder::littleEndianInt (bytes));
}

void appendWord (juce::MemoryOutputStream& out, uint32_t word)
{
    out.writeInt ((int) word); // JUCE streams write little-endian
}
} // namespace

namespace velmor
{
VectorMotionPath decodeVectorMotionPath (const juce::String& text)
{
    const auto none = VectorMotionPath::clear();
    if (text.isEmpty() || text.length() > maxTextLength)
        return none;

    juce::MemoryBlock block;
    // The smallest record is 12 + 2 * 8 = 28 bytes, so the three header words can be read before
    // the version is known.
    if (!block.fromBase64Encoding (text) || block.getSize() < (size_t) (headerBytes + 2 * bytesPerPointV1))
        return none;
    const auto* bytes = static_cast<const uint8_t*> (block.getData());

    const uint32_t magic = readWord (bytes);
    if (magic != magicVersion1 && magic != magicVersion2 && magic != magicVersion3)
        return none;
    VectorMotionPath path = none;
    path.hasFlags = magic == magicVersion3;
    path.hasTimes = magic != magicVersion1;
    const int stride = path.hasFlags ? bytesPerPointV3 : path.hasTimes ? bytesPerPointV2 : bytesPerPointV1;

    // A stored word of 2^31 or more turns negative here and fails the lower bound below.
    const int count = (int) readWord (bytes + 4);
    const float duration = readFloat (bytes + 8);
    // The count is bounded before it enters the size calculation. The size must match exactly, so
    // the loop cannot read past the block: three timed points need 12 + 3 * 12 = 48 bytes.
    if (count < 2 || count > VectorMotionPath::maxPoints ||
        block.getSize() != (size_t) headerBytes + (size_t) count * (size_t) stride || !std::isfinite (duration) ||
        duration < shortestSeconds || duration > longestSeconds)
        return none;

    for (int i = 0; i < count; ++i)
    {
        const uint8_t* record = bytes + headerBytes + i * stride;
        const float x = readFloat (record), y = readFloat (record + 4);
        if (!std::isfinite (x) || !std::isfinite (y) || std::abs (x) > coordinateTolerance ||
            std::abs (y) > coordinateTolerance)
            return none;
        // A coordinate of 1.0005 passes the tolerance and becomes 1, while 1.01 rejects the whole
        // path.
        path.setPoint (i, { std::clamp (x, -1.0f, 1.0f), std::clamp (y, -1.0f, 1.0f) });

        if (path.hasTimes)
        {
            const float t = readFloat (record + 8);
            const bool last = i == count - 1;
            // Times must start at exactly 0, rise strictly and reach exactly 1 at the last point
            // and not before. Each one is compared with its predecessor, already stored by the
            // previous pass.
            const bool valid = std::isfinite (t) && (i == 0 ? t == 0.0f : t > path.times[(size_t) (i - 1)]) &&
                               (last ? t == 1.0f : t < 1.0f);
            if (!valid)
                return none;
            path.times[(size_t) i] = t;
        }
        if (path.hasFlags)
        {
            const uint8_t marks = record[12];
            if (marks > highestMarks)
                return none;
            path.flags[(size_t) i] = marks;
        }
    }

    path.count = count;
    path.duration = duration;
    return path;
}

juce::String encodeVectorMotionPath (const VectorMotionPath& path)
{
    if (!path.isUsable())
        return {};

    const bool marks = path.hasFlags;
    // The version 3 record has a time field in every point, so marks force times to be written.
    const bool times = marks || path.hasTimes;
    juce::MemoryOutputStream out;
    appendWord (out, marks ? magicVersion3 : times ? magicVersion2 : magicVersion1);
    out.writeInt (path.count);
    out.writeFloat (path.duration);
    for (int i = 0; i < path.count; ++i)
    {
        out.writeFloat (path.x (i));
        out.writeFloat (path.y (i));
        // Five points without times get 0, 0.25, 0.5, 0.75 and 1. The last quotient is exactly 1,
        // as the decoder demands.
        if (times)
            out.writeFloat (path.hasTimes ? path.times[(size_t) i] : (float) i / (float) std::max (path.count - 1, 1));
        if (marks)
            out.writeByte ((char) path.flags[(size_t) i]);
    }
    return out.getMemoryBlock().toBase64Encoding();
}

void storeVectorMotionPath (juce::ValueTree& stateTree, const VectorMotionPath& path, juce::UndoManager* undo)
{
    auto child = stateTree.getChildWithName (pathType);
    if (!path.isUsable())
    {
        if (child.isValid())
            stateTree.removeChild (child, undo);
        return;
    }
    if (!child.isValid())
    {
        child = juce::ValueTree (pathType);
        // The child joins the tree before it has data, so a listening VelmoraVectorMotionPathState
        // publishes the cleared path here and the real one after the property is set.
        stateTree.appendChild (child, undo);
    }
    child.setProperty (dataProperty, encodeVectorMotionPath (path), undo);
}
} // namespace velmor

VelmoraVectorMotionPathState::VelmoraVectorMotionPathState (juce::ValueTree& stateTree)
    : tree (stateTree)
{
    // JUCE attaches listeners to this ValueTree object rather than to the data it refers to, so
    // the object must be the processor's own and not a copy.
    tree.addListener (this);
    publish();
}

VelmoraVectorMotionPathState::~VelmoraVectorMotionPathState()
{
    tree.removeListener (this);
}

velmor::VectorMotionPath VelmoraVectorMotionPathState::readPath() const
{
    const auto child = tree.getChildWithName (pathType);
    return velmor::decodeVectorMotionPath (child.isValid() ? child[dataProperty].toString() : juce::String());
}

void VelmoraVectorMotionPathState::publish()
{
    // Serialises publishers: two overlapping ones could make the counter even while values are
    // still being written. The audio thread does not take this lock.
    const juce::ScopedLock guard (lock);
    const auto path = readPath();

    constexpr auto relaxed = std::memory_order_relaxed;
    sequence.fetch_add (1, relaxed); // odd: being written
    // Orders the odd count before the value stores. A reader that picks up any new value then
    // finds a changed counter at its final check.
    std::atomic_thread_fence (std::memory_order_release);

    sharedCount.store (path.count, relaxed);
    sharedDuration.store (path.duration, relaxed);
    sharedHasTimes.store (path.hasTimes, relaxed);
    sharedHasFlags.store (path.hasFlags, relaxed);
    // Entries beyond the count keep values of earlier, longer paths; the reader stops at the count
    // too.
    for (int i = 0; i < std::clamp (path.count, 0, maxPoints); ++i)
    {
        const auto k = (size_t) i;
        sharedX[k].store (path.x (i), relaxed);
        sharedY[k].store (path.y (i), relaxed);
        if (path.hasTimes)
            sharedTimes[k].store (path.times[k], relaxed);
        if (path.hasFlags)
            sharedFlags[k].store (path.flags[k], relaxed);
    }

    sequence.fetch_add (1, std::memory_order_release); // even: complete
}

bool VelmoraVectorMotionPathState::tryCopyShared (uint64_t s, velmor::VectorMotionPath& out) const noexcept
{
    constexpr auto relaxed = std::memory_order_relaxed;
    out = velmor::VectorMotionPath::clear();
    out.duration = sharedDuration.load (relaxed);
    out.hasTimes = sharedHasTimes.load (relaxed);
    out.hasFlags = sharedHasFlags.load (relaxed);
    out.count = sharedCount.load (relaxed);
    for (int i = 0; i < std::clamp (out.count, 0, maxPoints); ++i)
    {
        const auto k = (size_t) i;
        out.setPoint (i, { sharedX[k].load (relaxed), sharedY[k].load (relaxed) });
        if (out.hasTimes)
            out.times[k] = sharedTimes[k].load (relaxed);
        if (out.hasFlags)
            out.flags[k] = sharedFlags[k].load (relaxed);
    }
    out.revision = s;
    // Keeps the value loads above ahead of the final counter load; otherwise the check could pass
    // before the copy was finished.
    std::atomic_thread_fence (std::memory_order_acquire);
    return sequence.load (relaxed) == s;
}

const velmor::VectorMotionPath& VelmoraVectorMotionPathState::readPathForAudio() noexcept
{
    for (int attempt = 0; attempt < readTries; ++attempt)
    {
        const uint64_t s = sequence.load (std::memory_order_acquire);
        // Returns early when nothing is new or a write is in progress. The constructor's
        // publication moves the counter from 0 to 2, so the first read does copy.
        if (s == cachedSequence || (s & 1u) != 0)
            return cachedPath;

        // Built aside, so a torn copy never reaches the cached path.
        velmor::VectorMotionPath candidate;
        if (tryCopyShared (s, candidate))
        {
            // The returned reference points at this member and its content changes on a later
            // call, so a single thread may use this method.
            cachedPath = candidate;
            cachedSequence = s;
            return cachedPath;
        }
    }
    return cachedPath;
}

void VelmoraVectorMotionPathState::valueTreePropertyChanged (juce::ValueTree& changed, const juce::Identifier&)
{
    if (changed.hasType (pathType))
        publish();
}

void VelmoraVectorMotionPathState::valueTreeChildAdded (juce::ValueTree&, juce::ValueTree& child)
{
    if (child.hasType (pathType))
        publish();
}

void VelmoraVectorMotionPathState::valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree& child, int)
{
    // JUCE reports the removal after the child has left the tree, so publish() finds no path and
    // shares the cleared one.
    if (child.hasType (pathType))
        publish();
}

void VelmoraVectorMotionPathState::valueTreeRedirected (juce::ValueTree&)
{
    stateReplaced();
}

void VelmoraVectorMotionPathState::stateReplaced()
{
    publish();
    liveX.store (0.0f, std::memory_order_relaxed);
    liveY.store (0.0f, std::memory_order_relaxed);
    // Cleared last with release order, so a reader that acquires this false also sees the position
    // reset above.
    live.store (false, std::memory_order_release);
}
