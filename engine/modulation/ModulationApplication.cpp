/*
 * Applies parameter modulation in place and can undo it. An application empties the log, gives the
 * affected MSEGs explicit point times, then walks the offset entries: a usable row is looked up in
 * the target table, its old value is logged, and the result of mapModulatedValue replaces it.
 * applyPendingSlotCopies must run before the next application on the same block, because that one
 * resets the counts and would take modulated values for the originals.
 */
#include "engine/modulation/ModulationApplication.h"

#include "engine/EngineParameterSnapshot.h"
#include "engine/modulation/ModTargetFields.h"

#include <algorithm>
#include <cmath>

namespace velmor
{

namespace
{
constexpr float ratioSpan = 6.0f; // positions 0..1 cover ratios 1/4..4
// Floor for the divisor in ratioLaw, so that a ratio of zero or below causes no division by zero.
constexpr float smallestRatio = 0.0001f;

/** Clamp that tests the lower bound first and the upper bound last, so that a
    row whose minimum exceeded its maximum would return the maximum. */
template <typename T>
T clampLowFirst (T value, T minimum, T maximum) noexcept
{
    if (value < minimum)
        value = minimum;
    if (value > maximum)
        value = maximum;
    return value;
}

float curvedLaw (float x, float g, const ParameterModTarget& target, double k) noexcept
{
    const double minimum = target.minimum;
    const double maximum = target.maximum;
    const double u = clampLowFirst ((static_cast<double> (x) - minimum) / (maximum - minimum), 0.0, 1.0);
    const double position = std::log1p (std::expm1 (k) * u) / k;
    const double q = clampLowFirst (static_cast<double> (target.range) * g + position, 0.0, 1.0);
    return static_cast<float> ((maximum - minimum) * std::expm1 (k * q) / std::expm1 (k) + minimum);
}

// Positions are linear in x above 1 and linear in 1/x below it, so 0.25, 1 and 4 sit at 0, 0.5 and
// 1. A shift of 0.25 from ratio 1 gives t = 0.75 and 1 + 6 * 0.25 = 2.5; the opposite shift gives
// 1 / 2.5 = 0.4.
float ratioLaw (float x, float g, const ParameterModTarget& target) noexcept
{
    const float position = x >= 1.0f ? x - 1.0f : 1.0f - 1.0f / std::max (x, smallestRatio);
    const float t = clampLowFirst (g * target.range + position / ratioSpan + 0.5f, 0.0f, 1.0f);
    const float y = t >= 0.5f ? 1.0f + ratioSpan * (t - 0.5f) : 1.0f / (1.0f + ratioSpan * (0.5f - t));
    return clampLowFirst (y, target.minimum, target.maximum);
}

/** The time rows of MSEG 1..4: the times of points 2..31. */
struct TimeRows
{
    int32_t first, last;
};

constexpr TimeRows msegTimeRows[]{ { 98, 127 }, { 192, 221 }, { 1256, 1285 }, { 1350, 1379 } };

/** Gives an MSEG that uses equal spacing explicit times, so that a modulated
    point time always moves an explicit time; the log restores the flag. */
void makePointTimesExplicit (ModulationUndoLog& log,
                             SynthParameterBlock& block,
                             const ParameterModOffsets& offsets) noexcept
{
    for (size_t unit = 0; unit < std::size (msegTimeRows); ++unit)
    {
        const auto rows = msegTimeRows[unit];
        bool modulated = false;
        for (int32_t i = 0; i < offsets.count && !modulated; ++i)
        {
            const auto& entry = offsets.entries[static_cast<size_t> (i)];
            modulated = entry.row >= rows.first && entry.row <= rows.last && !(entry.offset == 0.0f);
        }

        auto& mseg = block.msegs[unit];
        // An MSEG already on explicit times keeps them and needs no entry, as the row loop logs
        // what it overwrites itself.
        if (!modulated || mseg.usePointTimes || log.msegCount >= ModulationUndoLog::maxMsegEntries)
            continue;

        auto& saved = log.msegEntries[static_cast<size_t> (log.msegCount++)];
        saved.settings = &mseg;
        std::copy (mseg.pointTimes.begin(), mseg.pointTimes.end(), saved.savedTimes.begin());
        saved.savedUsePointTimes = mseg.usePointTimes;

        // The shape reads 2..32 points, so the times of exactly those are written.
        const int32_t count = std::clamp (mseg.pointCount, 2, MsegSettings::maxPoints);
        // Five points get the times 0, 0.25, 0.5, 0.75 and 1.
        const int32_t divisor = std::max (count - 1, 1);
        for (int32_t m = 0; m < count; ++m)
            mseg.pointTimes[static_cast<size_t> (m)] = static_cast<float> (m) / static_cast<float> (divisor);

        mseg.usePointTimes = true;
    }
}

/** The engine id of the source a row belongs to must match its required engine. */
bool sourceRunsRequiredEngine (const SynthParameterBlock& block, const ParameterModTarget& target) noexcept
{
    if (target.requiredEngine < 0)
        return true;

    const auto id = target.parameterId();
    if (id.size() < 4)
        return false;

    // The fourth character of the id is the source number: '3' selects sources[2]. Any character
    // outside '1'..'4' fails the check, so the row stays unmodulated.
    const int source = id[3] - '1';
    if (source < 0 || source > 3)
        return false;

    return block.sources[static_cast<size_t> (source)].model == target.requiredEngine;
}
} // namespace

float mapModulatedValue (float value, float offset, const ParameterModTarget& target) noexcept
{
    float x = value;
    // A non-finite value is replaced by the in-bounds value nearest to 0: bounds 20..100 give 20,
    // bounds -10..10 give 0.
    if (!std::isfinite (x))
        x = target.minimum > 0.0f ? target.minimum : (0.0f > target.maximum ? target.maximum : 0.0f);

    const float g = std::isfinite (offset) ? std::clamp (offset, -1.0f, 1.0f) : 0.0f;

    switch (target.law)
    {
        // The offset is an exponent here: g = 0.5 with range 4 multiplies x by 2^2 = 4.
        case ModLaw::octaves:
            return clampLowFirst (x * std::exp2 (g * target.range), target.minimum, target.maximum);
        case ModLaw::rounded:
            return std::round (clampLowFirst (x + g * target.range, target.minimum, target.maximum));
        case ModLaw::ratio:
            return ratioLaw (x, g, target);
        case ModLaw::curve8:
            return curvedLaw (x, g, target, 8.0);
        case ModLaw::curveMinus5:
            return curvedLaw (x, g, target, -5.0);
        case ModLaw::curve6:
            return curvedLaw (x, g, target, 6.0);
        case ModLaw::linear:
        default:
            return clampLowFirst (x + g * target.range, target.minimum, target.maximum);
    }
}

void recordModulatedValue (ModulationUndoLog& log, float* target, float value) noexcept
{
    // When the log is full the write is dropped along with the record, so no value changes that
    // could not be restored.
    if (target == nullptr || log.floatCount >= ModulationUndoLog::maxFloatEntries)
        return;

    log.floatEntries[static_cast<size_t> (log.floatCount++)] = { target, *target };
    *target = value;
}

ModulationUndoLog& applyModulationToLayerParameters (ModulationUndoLog& log,
                                                     EngineParameterSnapshot& snapshot,
                                                     const ParameterModOffsets& offsets) noexcept
{
    return applyModulationToLayerParameters (log, snapshot.synth, offsets);
}

ModulationUndoLog& applyModulationToLayerParameters (ModulationUndoLog& log,
                                                     SynthParameterBlock& block,
                                                     const ParameterModOffsets& offsets) noexcept
{
    log.intCount = 0;
    log.msegCount = 0;
    log.floatCount = 0;

    // This has to come before the row loop: run afterwards, the equal spacing would overwrite the
    // point times the loop had just modulated.
    makePointTimesExplicit (log, block, offsets);

    const auto& targets = parameterModTargets();
    const int32_t count = std::clamp (offsets.count, 0, ParameterModOffsets::maxEntries);

    for (int32_t i = 0; i < count; ++i)
    {
        const auto& entry = offsets.entries[static_cast<size_t> (i)];
        // A zero offset is skipped outright, so an unmodulated value is neither clamped nor
        // rounded.
        if (entry.row < 0 || entry.row >= parameterModTargetCount || entry.offset == 0.0f)
            continue;

        const auto& target = targets[static_cast<size_t> (entry.row)];
        if (!sourceRunsRequiredEngine (block, target))
            continue;

        if (isIntegerModTarget (entry.row))
        {
            int32_t* field = integerModTargetField (block, entry.row);
            if (field == nullptr || log.intCount >= ModulationUndoLog::maxIntEntries)
                continue;

            log.intEntries[static_cast<size_t> (log.intCount++)] = { field, *field };
            *field = static_cast<int32_t> (
                std::lround (mapModulatedValue (static_cast<float> (*field), entry.offset, target)));
            continue;
        }

        if (float* field = floatModTargetField (block, entry.row))
            recordModulatedValue (log, field, mapModulatedValue (*field, entry.offset, target));
    }

    return log;
}

void applyPendingSlotCopies (ModulationUndoLog& log) noexcept
{
    while (log.intCount > 0)
    {
        const auto& entry = log.intEntries[static_cast<size_t> (--log.intCount)];
        *entry.target = entry.saved;
    }

    // Walking backwards matters when a field was recorded twice, as can happen with values the
    // caller adds: the oldest record is written last and wins.
    while (log.floatCount > 0)
    {
        const auto& entry = log.floatEntries[static_cast<size_t> (--log.floatCount)];
        *entry.target = entry.saved;
    }

    // The MSEG entries come last, because float entries can hold equally spaced times that
    // makePointTimesExplicit wrote; the saved originals must overwrite those.
    while (log.msegCount > 0)
    {
        const auto& entry = log.msegEntries[static_cast<size_t> (--log.msegCount)];
        std::copy (entry.savedTimes.begin(), entry.savedTimes.end(), entry.settings->pointTimes.begin());
        entry.settings->usePointTimes = entry.savedUsePointTimes;
    }
}

} // namespace velmor
