/*
 * Decodes envelope readings from the raw words of the engine's display snapshot and copies them
 * into an activity strip when they differ enough to show. The comparison is made against what the
 * strip already holds, so a caller can poll often without causing a repaint each time.
 */
#include "ui/modulation/EnvelopeLiveData.h"

#include "engine/EngineDisplaySnapshot.h"
#include "ui/modulation/VelmoraEnvelopeActivity.h"

#include <algorithm>
#include <cmath>

namespace velmor::ui
{
namespace
{
constexpr int firstEnvelopeWord = 4;
constexpr int wordsPerEnvelope = 3;
constexpr int numEnvelopes = 8;
constexpr int highestStage = 6;

float unit (float value) noexcept
{
    // The finite test comes first because std::clamp would let a NaN through; an infinity also
    // becomes 0, not 1.
    return std::isfinite (value) ? std::clamp (value, 0.0f, 1.0f) : 0.0f;
}
} // namespace

EnvelopeLiveRecord envelopeLiveRecord (const EngineDisplaySnapshot& snapshot, int envelope) noexcept
{
    EnvelopeLiveRecord record;
    if (envelope < 0 || envelope >= numEnvelopes)
        return record;
    // Envelope index 4 reads words 16, 17 and 18; the last index, 7, ends at word 27.
    const int word = firstEnvelopeWord + wordsPerEnvelope * envelope;
    record.level = unit (snapshot.getFloat (word));
    record.progress = unit (snapshot.getFloat (word + 1));
    const int stage = snapshot.getInt (word + 2);
    record.stage = stage >= 0 && stage <= highestStage ? stage : 0;
    return record;
}

bool snapshotHasVoice (const EngineDisplaySnapshot& snapshot) noexcept
{
    return snapshot.getInt (EngineDisplaySnapshot::voiceCountWord) > 0;
}

bool applyEnvelopeActivity (VelmoraEnvelopeActivity& strip, const EnvelopeLiveRecord& record, bool active, float step)
{
    // Small moves are not written to the strip, so slow drift adds up: with a step of 0.01 and
    // 0.004 per call, the third call (0.012) triggers the update.
    const bool changed = strip.stage != record.stage || strip.active != active ||
                         std::abs (strip.level - record.level) > step ||
                         std::abs (strip.progress - record.progress) > step;
    if (!changed)
        return false;
    strip.level = record.level;
    strip.progress = record.progress;
    strip.stage = record.stage;
    strip.active = active;
    strip.repaint();
    return true;
}
} // namespace velmor::ui
