#include "engine/sources/ModelEngineVoltage.h"

#include "engine/sources/BuiltInWaveSets.h"
#include "engine/sources/ModelEngineFrame.h"

#include <cmath>

namespace velmor
{

namespace
{

using namespace modelwave;
using Sets = BuiltInWaveSets;

/** The table's level against the engine's other waves. */
constexpr double outputGain = 1.8213472;
/** The output fades out over the last 0.04 of increment below 0.49. */
constexpr double topIncrement = 0.49;
constexpr double topFadeSpan = 0.04;
/** The contour bend's depth per unit of P2. */
constexpr double contourDepth = 0.12;
/** The richest band level keeps its highest harmonic below 0.45 of the rate. */
constexpr double bandHarmonicLimit = 0.45;
constexpr int topBand = Sets::bandCount - 1;
/** Wave 1's positions run 88 .. 127.9921875 and stretch past 127 to end at 128. */
constexpr double pulseFamilySpan = 39.9921875;
constexpr double stretchStart = 127.0;
constexpr double stretchSpan = 0.9921875;
constexpr double sawFamilySpan = 40.0;
constexpr double triangleFamilySpan = 32.0;
/** Above this Character the profile blend adds drive. */
constexpr double neutralCharacter = 0.35;
constexpr double driveCharacterSpan = 0.65;
constexpr double characterDriveShare = 0.75;
constexpr double driveBias = 0.12;

} // namespace

VoltageRead voltageReadOf (const ModelSampleFrame& f) noexcept
{
    VoltageRead v;
    auto& c = v.context;
    const double h = f.step;
    const double s = f.shape;
    c.wave = f.wave;
    c.increment = h;
    c.shape = s;

    v.bend = contourDepth * f.controlB * std::clamp (f.bendReach, 0.0, 1.0);

    // Register from the played pitch.
    const auto& F = Sets::referenceHz;
    const double hz = f.sampleRate * h;
    const int r = hz < F[1] ? 0 : (hz < F[2] ? 1 : 2);
    c.registerIndex = r;
    c.registerBlend = static_cast<float> (std::clamp (
        (hz - F[static_cast<size_t> (r)]) / (F[static_cast<size_t> (r + 1)] - F[static_cast<size_t> (r)]), 0.0, 1.0));

    // Band: 0.45 / h' = m 2^E with m in [0.5, 1).
    int E = 0;
    const double m = std::frexp (bandHarmonicLimit / std::max (1.0e-12, (6.0 * v.bend + 1.0) * h), &E);
    const int e = E - 1;
    c.upperBand = std::clamp (e, 0, topBand);
    c.lowerBand = std::max (c.upperBand - 1, 0);
    c.bandBlend = e > topBand ? 1.0f : static_cast<float> (2.0 * m - 1.0);

    // Position by Wave.
    double pos = f.wave == 0 ? sawFamilySpan * s + Sets::sawFamilyFirst
                             : (f.wave == 1 ? pulseFamilySpan * s + Sets::pulseFamilyFirst : triangleFamilySpan * s);
    if (pos > stretchStart)
        pos = (pos - stretchStart) / stretchSpan + stretchStart;
    const double first = std::clamp (std::floor (pos), 0.0, static_cast<double> (Sets::positionCount - 1));
    c.firstPosition = static_cast<int> (first);
    c.positionFraction = static_cast<float> (pos - first);
    c.secondPosition = std::min (c.firstPosition + 1, Sets::positionCount - 1);

    v.profileBlend = static_cast<float> (std::clamp (f.character, 0.0, 1.0));
    v.gain = outputGain * std::clamp ((topIncrement - h) / topFadeSpan, 0.0, 1.0);
    return v;
}

namespace
{

/** One sample at engine phase p of a prepared frame. */
[[gnu::always_inline]] inline double voltageSample (const Sets& sets, VoltageRead& v, double p) noexcept
{
    auto& c = v.context;
    double q = p;
    if (v.bend != 0.0)
    {
        q = p + v.bend * (0.72 * static_cast<double> (builtinwave::sine (p)) +
                          0.28 * (static_cast<double> (builtinwave::sine (p + 0.25)) - 1.0));
        q -= floorOf (q);
    }
    const double scaled = q * Sets::cycleLength;
    c.sampleIndex = std::min (static_cast<int> (scaled), Sets::cycleLength - 1);
    c.fraction = static_cast<float> (scaled - c.sampleIndex);
    c.phase = q;

    const float x = v.profileBlend;
    float value = 0.0f;
    if (x >= 1.0f)
        value = readBuiltInWave (sets, c, 1);
    else
    {
        value = readBuiltInWave (sets, c, 0);
        if (x > 0.0f)
            value += (readBuiltInWave (sets, c, 1) - value) * x;
    }
    return static_cast<double> (value) * v.gain;
}

struct VoltageEngine
{
    template <typename L>
    [[gnu::always_inline]] static L render (const ModelSampleFrame& f, L p, L) noexcept
    {
        const Sets& sets = getBuiltInWaveSets();
        VoltageRead v = voltageReadOf (f);
        if constexpr (isLanes<L>)
        {
            L y{};
            for (int j = 0; j < laneCount; ++j)
                y[j] = voltageSample (sets, v, p[j]);
            return y;
        }
        else
        {
            return voltageSample (sets, v, p);
        }
    }

    /** The drive: P1, and toward 0.75 of full drive as Character passes 0.35. */
    static double drive (const ModelSampleFrame& f) noexcept
    {
        const double hh = characterDriveShare * std::max ((f.character - neutralCharacter) / driveCharacterSpan, 0.0);
        return (1.0 - hh) * f.controlA + hh;
    }

    /** Without drive and contour the table's value leaves the frame as it is. */
    static bool passesUnfinished (const ModelSampleFrame& f) noexcept { return drive (f) == 0.0 && f.controlB == 0.0; }

    [[gnu::always_inline]] static float
    processFinish (SourceFinishState& finish, const ModelSampleFrame& f, float x) noexcept
    {
        // Without drive the saturator passes x (and forgets its memory).
        const double d = drive (f);
        return static_cast<float> (saturate (finish.saturator, x, d, driveBias * d));
    }
};

} // namespace

constinit const ModelEngineSteps voltageEngineSteps = modelEngineRow<VoltageEngine>();

} // namespace velmor
