#include "engine/modulation/Mseg.h"

#include "engine/modulation/ModulationCurves.h"

#include <cstring>
#include <limits>

namespace velmor
{

namespace
{

constexpr int minimumPoints = 2;
constexpr float minimumDurationSeconds = 0.01f;
constexpr float maximumDurationSeconds = 60.0f;
constexpr double minimumPeriodSeconds = 0.001;
constexpr double minimumSegmentDuration = 1.0e-6;
constexpr double secondsPerMinute = 60.0;
constexpr int32_t lastSyncGrid = 3;
constexpr int32_t lastSegmentType = 2;

/** The smallest distance between neighbouring custom point times (none with instant times). */
constexpr float pointTimeGap = 0.0005f;

// The free function rate runs from 0.01 Hz at 0 to 20 Hz at 1 on a fifth-power law.
constexpr float functionRateSpanHz = 19.99f;
constexpr float functionRateFloorHz = 0.01f;

// Curves below this size draw a straight segment; the power law's exponent
// grows by 5 per unit of curve (+1 gives t^6); the exponential law reads the
// curve times 1000.
constexpr float straightCurve = 1.0e-5f;
constexpr float powerLawSlope = 5.0f;
constexpr float exponentialLawScale = 1000.0f;

/** Beats of the legacy sync length codes 0..12 ("4 Bars" .. "1/64"). */
constexpr std::array<double, 13> syncCodeBeatTable{ 16.0,      8.0,       4.0,  2.0,  1.0,   0.5,   0.25,
                                                    1.0 / 3.0, 1.0 / 6.0, 32.0, 64.0, 0.125, 0.0625 };
constexpr double defaultSyncBeats = 4.0;

double syncCodeBeats (int32_t code) noexcept
{
    return code >= 0 && code < static_cast<int32_t> (syncCodeBeatTable.size())
               ? syncCodeBeatTable[static_cast<size_t> (code)]
               : defaultSyncBeats;
}

int clampedPointCount (int32_t count) noexcept
{
    return std::clamp (static_cast<int> (count), minimumPoints, Mseg::maxPoints);
}

/** value if finite, else the previous value; then clamped. */
float finiteClamped (float value, float previous, float low, float high) noexcept
{
    return std::clamp (std::isfinite (value) ? value : previous, low, high);
}

/** Unequal, or either side not a number. */
bool differs (float a, float b) noexcept
{
    return !(a == b);
}

float equalSpacing (int k, int count) noexcept
{
    return static_cast<float> (k) / static_cast<float> (count - 1);
}

// The byte comparison of applySettings needs a record without padding.
static_assert (sizeof (MsegSettings) ==
               15 * sizeof (int32_t) + 2 * Mseg::maxPoints * sizeof (float) + 2 * Mseg::maxSegments * sizeof (int32_t));

} // namespace

//==============================================================================
Mseg::Mseg() noexcept
{
    updateIncrement();
    rebuildTimeline();
}

bool Mseg::applySettings (const MsegSettings& next) noexcept
{
    // The owner hands the same record block after block: a record equal to
    // the clamped copy has nothing to clamp, repair or recompute.
    if (std::memcmp (&next, &settings, sizeof (MsegSettings)) == 0)
    {
        position = std::isnan (position) ? 0.0 : std::clamp (position, 0.0, 1.0);
        return false;
    }

    const MsegSettings previous = settings;
    settings = next;
    auto& s = settings;

    // 2. Clamps; a non-finite float keeps the value it had.
    s.mode = std::clamp (s.mode, static_cast<int32_t> (MsegMode::oneShot), static_cast<int32_t> (MsegMode::envelope));
    s.rateMode = std::clamp (s.rateMode, 0, 1);
    s.durationSeconds =
        finiteClamped (s.durationSeconds, previous.durationSeconds, minimumDurationSeconds, maximumDurationSeconds);
    s.functionRate = finiteClamped (s.functionRate, previous.functionRate, -1.0f, 1.0f);
    s.functionSync = finiteClamped (s.functionSync, previous.functionSync, -1.0f, 1.0f);
    s.functionSyncGrid = std::clamp (s.functionSyncGrid, 0, lastSyncGrid);
    s.retriggerMode = std::clamp (s.retriggerMode,
                                  static_cast<int32_t> (MsegRetrigger::freeRunning),
                                  static_cast<int32_t> (MsegRetrigger::transport));
    s.retrigger = s.retriggerMode == static_cast<int32_t> (MsegRetrigger::note);

    const int n = clampedPointCount (s.pointCount);
    s.pointCount = n;
    s.loopStart = std::clamp (s.loopStart, 0, n - 2);
    s.loopEnd = std::clamp (s.loopEnd, s.loopStart + 1, n - 1);
    s.sustainPoint = std::clamp (s.sustainPoint, 0, n - 2);

    for (size_t k = 0; k < s.pointLevels.size(); ++k)
        s.pointLevels[k] = finiteClamped (s.pointLevels[k], previous.pointLevels[k], -1.0f, 1.0f);
    for (size_t k = 0; k < s.segmentCurves.size(); ++k)
    {
        s.segmentCurves[k] = finiteClamped (s.segmentCurves[k], previous.segmentCurves[k], -1.0f, 1.0f);
        s.segmentTypes[k] = std::clamp (s.segmentTypes[k], 0, lastSegmentType);
    }

    // 3. and 4.
    if (s.usePointTimes)
        repairPointTimes();
    position = std::isnan (position) ? 0.0 : std::clamp (position, 0.0, 1.0);

    // 5. The clock.
    if (differs (s.durationSeconds, previous.durationSeconds) || differs (s.functionRate, previous.functionRate) ||
        differs (s.functionSync, previous.functionSync) || s.functionSyncGrid != previous.functionSyncGrid ||
        s.rateMode != previous.rateMode || s.syncDivision != previous.syncDivision)
        updateIncrement();

    // 6. The timeline. Levels, curves, types, the mode and the loop points
    //    need none: the next value reads them.
    bool timesChanged = false;
    if (s.usePointTimes)
        for (size_t k = 0; k < s.pointTimes.size() && !timesChanged; ++k)
            timesChanged = differs (s.pointTimes[k], previous.pointTimes[k]);

    if (s.pointCount != previous.pointCount || s.usePointTimes != previous.usePointTimes || timesChanged)
        rebuildTimeline();
    else
        refreshBounds();
    return true;
}

void Mseg::repairPointTimes() noexcept
{
    auto& times = settings.pointTimes;
    const int n = settings.pointCount;
    const float gap = settings.instantTimes ? 0.0f : pointTimeGap;

    times[0] = 0.0f;
    times[static_cast<size_t> (n - 1)] = 1.0f;
    for (int k = 1; k <= n - 2; ++k)
    {
        const float before = times[static_cast<size_t> (k - 1)];
        const float upper = 1.0f - static_cast<float> (n - 1 - k) * gap;
        float& time = times[static_cast<size_t> (k)];
        if (!std::isfinite (time))
            time = equalSpacing (k, n);

        // Room is left for the gaps of the points still to come.
        time = upper >= before + gap ? std::max (std::min (time, upper), before + gap) : equalSpacing (k, n);
    }
}

//==============================================================================
double Mseg::cycleSeconds() const noexcept
{
    const auto& s = settings;
    if (s.rateMode == 1)
    {
        const double beats = s.functionSync >= 0.0f
                                 ? static_cast<double> (syncDivisionBeats (s.functionSync, s.functionSyncGrid))
                                 : syncCodeBeats (s.syncDivision);
        const double bpm = std::isfinite (tempoBpm) && tempoBpm > 0.0 ? tempoBpm : defaultTempoBpm;
        return beats * secondsPerMinute / bpm;
    }

    if (s.functionRate >= 0.0f)
    {
        const float c = std::isfinite (s.functionRate) ? std::clamp (s.functionRate, 0.0f, 1.0f) : 0.0f;
        const float c2 = c * c;
        return 1.0f / (functionRateSpanHz * c2 * c2 * c + functionRateFloorHz);
    }

    return s.durationSeconds;
}

void Mseg::updateIncrement() noexcept
{
    const double rate = std::isfinite (sampleRate) && sampleRate > 0.0 ? sampleRate : defaultSampleRate;
    increment = 1.0 / (std::max (cycleSeconds(), minimumPeriodSeconds) * rate);
}

void Mseg::rebuildTimeline() noexcept
{
    const int n = clampedPointCount (settings.pointCount);
    for (int i = 0; i < maxPoints; ++i)
    {
        const int j = std::min (i, n - 1);
        const float time = settings.pointTimes[static_cast<size_t> (j)];
        pointPositions[static_cast<size_t> (i)] = settings.usePointTimes && std::isfinite (time)
                                                      ? std::clamp (static_cast<double> (time), 0.0, 1.0)
                                                      : static_cast<double> (j) / static_cast<double> (n - 1);
    }

    for (size_t k = 0; k < segmentDurations.size(); ++k)
        segmentDurations[k] = std::max (pointPositions[k + 1] - pointPositions[k], minimumSegmentDuration);

    refreshBounds();
}

void Mseg::refreshBounds() noexcept
{
    const int last = clampedPointCount (settings.pointCount) - 1;
    const auto at = [this, last] (int32_t point)
    { return pointPositions[static_cast<size_t> (std::clamp (static_cast<int> (point), 0, last))]; };

    const auto mode = static_cast<MsegMode> (settings.mode);
    wraps = mode == MsegMode::loop;
    loopStart = at (settings.loopStart);
    const double loopEnd = at (settings.loopEnd);
    loopLength = std::max (loopEnd - loopStart, minimumSegmentDuration);

    // One Shot stops at the end; Loop wraps at its loop end, held or not;
    // Envelope waits at its sustain point until the release.
    heldLimit = wraps ? loopEnd : (mode == MsegMode::envelope ? at (settings.sustainPoint) : 1.0);
    releasedLimit = wraps ? loopEnd : 1.0;

    // Levels, curves, types or the polarity may have changed.
    run = MsegRun{};
}

double Mseg::wrapped (double next) const noexcept
{
    return loopStart + std::fmod (next - loopStart, loopLength);
}

//==============================================================================
void Mseg::locateSegment() noexcept
{
    if (std::isnan (position))
        position = 0.0;
    run = runAt (position);
}

MsegRun Mseg::runAt (double p) const noexcept
{
    const int n = clampedPointCount (settings.pointCount);
    const bool unipolar = settings.bipolar; // the Polarity switch: on maps the output to 0..1
    MsegRun found;

    // A straight run: level + delta x (position - origin) x scale as a line.
    const auto straight = [&found, unipolar] (double from, double until, double level, double lineSlope)
    {
        found.from = from;
        found.until = until;
        found.intercept = unipolar ? (level + 1.0) * 0.5 : level;
        found.slope = unipolar ? lineSlope * 0.5 : lineSlope;
        return found;
    };

    // Past the end the last level holds for ever, before the first point the
    // first level (segment shapes start at 0 and end at 1).
    const double infinity = std::numeric_limits<double>::infinity();
    const auto levelOf = [this] (int point)
    { return static_cast<double> (settings.pointLevels[static_cast<size_t> (point)]); };
    if (p >= 1.0)
        return straight (1.0, infinity, levelOf (n - 1), 0.0);
    if (p < pointPositions[0])
        return straight (-infinity, pointPositions[0], levelOf (0), 0.0);

    // The first segment whose end lies past p (the last one when none does:
    // a last point before 1 then holds its level up to the end).
    int s = 0;
    while (s < n - 2 && !(pointPositions[static_cast<size_t> (s + 1)] > p))
        ++s;

    const auto index = static_cast<size_t> (s);
    const double from = pointPositions[index];
    const double until = pointPositions[index + 1];
    if (p >= until)
        return straight (until, 1.0, levelOf (n - 1), 0.0);

    const double scale = 1.0 / segmentDurations[index];
    const double level = levelOf (s);
    const double delta = levelOf (s + 1) - level;

    // Both laws draw a straight segment for a curve below straightCurve (the
    // exponential law for its scaled curve, as segmentCurve does).
    const auto type = static_cast<MsegSegmentType> (settings.segmentTypes[index]);
    const float curve = std::clamp (settings.segmentCurves[index], -1.0f, 1.0f);
    const float lawCurve = settings.curveLaw ? exponentialLawScale * curve : curve;
    if (type == MsegSegmentType::step)
        return straight (from, until, level, 0.0);
    if (type == MsegSegmentType::linear || std::abs (lawCurve) < straightCurve)
    {
        const double lineSlope = delta * scale;
        return straight (from, until, level - lineSlope * from, lineSlope);
    }

    found.from = from;
    found.until = until;
    found.curved = true;
    auto& curved = found.curve;
    curved.origin = from;
    curved.scale = scale;
    curved.level = level;
    curved.delta = delta;
    curved.unipolar = unipolar;
    if (settings.curveLaw)
    {
        curved.law = MsegCurveLaw::exponential;
        curved.curve = lawCurve;
    }
    else
    {
        curved.law = curve > 0.0f ? MsegCurveLaw::powerRise : MsegCurveLaw::powerFall;
        curved.curve = 1.0f + powerLawSlope * std::abs (curve);
    }
    return found;
}

float Mseg::curvedValue (const MsegCurvedSegment& curved, double at) noexcept
{
    const auto t = static_cast<float> (std::clamp ((at - curved.origin) * curved.scale, 0.0, 1.0));
    float shape = t;
    switch (curved.law)
    {
        case MsegCurveLaw::powerRise:
            shape = std::pow (t, curved.curve);
            break;
        case MsegCurveLaw::powerFall:
            shape = 1.0f - std::pow (1.0f - t, curved.curve);
            break;
        case MsegCurveLaw::exponential:
            shape = segmentCurve (t, curved.curve);
            break;
    }

    const double value = curved.level + curved.delta * shape;
    return static_cast<float> (curved.unipolar ? std::clamp ((value + 1.0) * 0.5, 0.0, 1.0) : value);
}

} // namespace velmor
