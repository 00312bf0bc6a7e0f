#include "engine/sources/ModelEngineVoltage.h"

#include "engine/sources/BuiltInWaveSets.h"
#include "engine/sources/ModelEngineFrame.h"

#include <algorithm>

#include <cmath>
#include <cstring>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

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

// Eight samples of a run at once. The read's blends are the frame's, the
// same for every sample of a settled run; what differs per sample is the
// place in the cycle. Each lane does the float operations of
// readBuiltInWave in its order (no fused multiply-adds), so the run gives
// the values voltageSample gives one by one, bit for bit.

using TableFloats = float __attribute__ ((vector_size (32)));
using TableInts = int32_t __attribute__ ((vector_size (32)));
constexpr int tableLanes = 8;

/** Eight places in the cycle: the sample index and the fraction toward the next. */
struct TablePlaces
{
    TableInts index;
    TableFloats fraction;
};

#if defined(__x86_64__) && defined(__GNUC__)
/** The 32-bit words at row + index (the sample and the next, little-endian) in one gather.
    The vectors go by reference: a caller built without AVX may not pass them
    in registers (clang refuses that), and once inlined it costs nothing. */
[[gnu::target ("avx2")]] inline void gatherSamplePairs (const int16_t* row, const TableInts& index, TableInts& words) noexcept
{
    words = reinterpret_cast<TableInts> (
        _mm256_i32gather_epi32 (reinterpret_cast<const int*> (row), reinterpret_cast<__m256i> (index), 2));
}
#endif

/** The linear read of one row at eight places, as readBuiltInWaveBand's readRow. */
template <bool wide>
[[gnu::always_inline]] inline TableFloats readRowLanes (const int16_t* row, const TablePlaces& at) noexcept
{
    constexpr float scale = 1.0f / 32768.0f;
    TableFloats a, b;
#if defined(__x86_64__) && defined(__GNUC__)
    if constexpr (wide)
    {
        TableInts words;
        gatherSamplePairs (row, at.index, words);
        a = __builtin_convertvector((words << 16) >> 16, TableFloats);
        b = __builtin_convertvector(words >> 16, TableFloats);
    }
    else
#endif
    {
        for (int j = 0; j < tableLanes; ++j)
        {
            const int16_t* s = row + at.index[j];
            a[j] = static_cast<float> (s[0]);
            b[j] = static_cast<float> (s[1]);
        }
    }
    return (a + (b - a) * at.fraction) * scale;
}

/** readBuiltInWaveBand at eight places. */
template <bool wide>
[[gnu::always_inline]] inline TableFloats
readBandLanes (const Sets& sets, const BuiltInWaveContext& c, int set, int position, int band, const TablePlaces& at)
{
    const auto readRow = [&](int reg) __attribute__ ((always_inline))
    {
        return readRowLanes<wide> (sets.row (set, reg, position, band), at);
    };
    const float rb = c.registerBlend;
    if (rb >= 1.0f)
        return readRow (c.registerIndex + 1);
    const TableFloats low = readRow (c.registerIndex);
    if (!(rb > 0.0f))
        return low;
    return low + (readRow (c.registerIndex + 1) - low) * rb;
}

/** readBuiltInWave of a table Wave (not the rebuilt sine) at eight places. */
template <bool wide>
[[gnu::always_inline]] inline TableFloats
readSetLanes (const Sets& sets, const BuiltInWaveContext& c, int set, const TablePlaces& at) noexcept
{
    const auto atPosition = [&](int position) __attribute__ ((always_inline))
    {
        const float bb = c.bandBlend;
        if (c.lowerBand == c.upperBand || bb >= 1.0f)
            return readBandLanes<wide> (sets, c, set, position, c.upperBand, at);
        const TableFloats low = readBandLanes<wide> (sets, c, set, position, c.lowerBand, at);
        if (!(bb > 0.0f))
            return low;
        return low + (readBandLanes<wide> (sets, c, set, position, c.upperBand, at) - low) * bb;
    };

    const TableFloats first = atPosition (c.firstPosition);
    if (!(c.positionFraction > 0.0f))
        return first;
    return first + (atPosition (c.secondPosition) - first) * c.positionFraction;
}

/** The bent phase of voltageSample for four engine phases. */
[[gnu::always_inline]] inline Lanes bentPhases (const VoltageRead& v, Lanes p) noexcept
{
    if (v.bend == 0.0)
        return p;
    const Lanes sine = widen<Lanes> (narrow (sinCycle (p)));
    const Lanes cosine = widen<Lanes> (narrow (sinCycle (p + 0.25)));
    const Lanes q = p + v.bend * (0.72 * sine + 0.28 * (cosine - 1.0));
    return q - floorOf (q);
}

/** The places in the cycle of four bent phases, as voltageSample takes them. */
[[gnu::always_inline]] inline void placesOf (Lanes q, LaneInts& index, FloatLanes& fraction) noexcept
{
    const Lanes scaled = q * static_cast<double> (Sets::cycleLength);
    const LaneInts whole = __builtin_convertvector(scaled, LaneInts);
    index = whole < Sets::cycleLength - 1 ? whole : Sets::cycleLength - 1;
    fraction = __builtin_convertvector(scaled - __builtin_convertvector(index, Lanes), FloatLanes);
}

/** n samples of a table Wave at the engine phases p into x: eight at a
    time, the rest one by one through voltageSample. */
template <bool wide>
[[gnu::always_inline]] inline void
renderTableRun (const Sets& sets, VoltageRead v, const double* p, double* x, int n) noexcept
{
    const BuiltInWaveContext& c = v.context;
    const float blend = v.profileBlend;
    int j = 0;
    for (; j + tableLanes <= n; j += tableLanes)
    {
        Lanes low, high;
        std::memcpy (&low, p + j, sizeof low);
        std::memcpy (&high, p + j + laneCount, sizeof high);
        LaneInts lowIndex, highIndex;
        FloatLanes lowFraction, highFraction;
        placesOf (bentPhases (v, low), lowIndex, lowFraction);
        placesOf (bentPhases (v, high), highIndex, highFraction);
        const TablePlaces at{ __builtin_shufflevector (lowIndex, highIndex, 0, 1, 2, 3, 4, 5, 6, 7),
                              __builtin_shufflevector (lowFraction, highFraction, 0, 1, 2, 3, 4, 5, 6, 7) };

        TableFloats value;
        if (blend >= 1.0f)
            value = readSetLanes<wide> (sets, c, 1, at);
        else
        {
            value = readSetLanes<wide> (sets, c, 0, at);
            if (blend > 0.0f)
                value += (readSetLanes<wide> (sets, c, 1, at) - value) * blend;
        }

        const Lanes y0 = widen<Lanes> (__builtin_shufflevector (value, value, 0, 1, 2, 3)) * v.gain;
        const Lanes y1 = widen<Lanes> (__builtin_shufflevector (value, value, 4, 5, 6, 7)) * v.gain;
        std::memcpy (x + j, &y0, sizeof y0);
        std::memcpy (x + j + laneCount, &y1, sizeof y1);
    }
    for (; j < n; ++j)
        x[j] = voltageSample (sets, v, p[j]);
}

[[gnu::noinline]] void
renderTableRunBaseline (const Sets& sets, const VoltageRead& v, const double* p, double* x, int n) noexcept
{
    renderTableRun<false> (sets, v, p, x, n);
}

#if defined(__x86_64__) && defined(__GNUC__)
/** The table run in AVX2 instructions: whole lanes in one register, the reads gathered. */
[[gnu::target ("avx2")]] [[gnu::noinline]] void
renderTableRunWide (const Sets& sets, const VoltageRead& v, const double* p, double* x, int n) noexcept
{
    renderTableRun<true> (sets, v, p, x, n);
}
#endif

struct VoltageEngine
{
    /** One sample (settled runs take renderRun). */
    template <typename L>
    static L render (const ModelSampleFrame& f, L p, L) noexcept
    {
        static_assert (!isLanes<L>, "settled runs of the engine render through renderRun");
        VoltageRead v = voltageReadOf (f);
        return voltageSample (getBuiltInWaveSets(), v, p);
    }

    /** A settled run: the read of the frame once, then the samples (the
        rebuilt sine one by one, the table Waves eight at a time). */
    static void
    renderRun (const ModelSampleFrame& f, const double* p, const double*, double* x, int n, bool wide) noexcept
    {
        const Sets& sets = getBuiltInWaveSets();
        VoltageRead v = voltageReadOf (f);
        if (f.wave == builtinwave::sineWave)
        {
            for (int j = 0; j < n; ++j)
                x[j] = voltageSample (sets, v, p[j]);
            return;
        }
#if defined(__x86_64__) && defined(__GNUC__)
        if (wide)
        {
            renderTableRunWide (sets, v, p, x, n);
            return;
        }
#endif
        (void) wide;
        renderTableRunBaseline (sets, v, p, x, n);
    }

    /** The drive: P1, and toward 0.75 of full drive as Character passes 0.35. */
    static double drive (const ModelSampleFrame& f) noexcept
    {
        const double hh = characterDriveShare * std::max ((f.character - neutralCharacter) / driveCharacterSpan, 0.0);
        return (1.0 - hh) * f.controlA + hh;
    }

    /** Without drive and contour the table's value leaves the frame as it is. */
    static bool passesUnfinished (const ModelSampleFrame& f) noexcept
    {
        return drive (f) == 0.0 && f.controlB == 0.0;
    }

    [[gnu::always_inline]] static float
    processFinish (SourceFinishState& finish, const ModelSampleFrame& f, float x) noexcept
    {
        // Without drive the saturator passes x (and forgets its memory).
        const double d = drive (f);
        return static_cast<float> (saturate (finish.saturator, x, d, driveBias * d));
    }

    /** A run of the finishing as processFinish and the DC blocker make it,
        in one loop with its constants taken once and its state in locals.
        The first sample goes the one-by-one way (it primes the saturator and
        its constants); every later one does processFinish's operations in
        its order. */
    static void
    finishRun (SourceFinishState& finish, const ModelSampleFrame& f, const double* x, float* out, int n) noexcept
    {
        if (passesUnfinished (f))
        {
            for (int m = 0; m < n; ++m)
                out[m] = static_cast<float> (x[m]);
            return;
        }
        if (n <= 0)
            return;
        const auto one = [&] (double v)
        { return blockDc (processFinish (finish, f, static_cast<float> (v)), finish.z, finish.dcCoefficient); };
        out[0] = one (x[0]);
        const double amount = drive (f);
        if (!(amount > 0.0))
        {
            for (int m = 1; m < n; ++m)
                out[m] = one (x[m]);
            return;
        }

        const double bias = driveBias * amount;
        SaturatorMemory& memory = finish.saturator;
        const double e = memory.gain;
        const double offset = memory.biasOffset;
        const double makeUp = memory.makeUp;
        const float dc = finish.dcCoefficient;
        double before = memory.drive, root = memory.root;
        float z = finish.z;
        for (int m = 1; m < n; ++m)
        {
            const double v = static_cast<float> (x[m]); // the frame hands the finishing a float
            const double u = e * v + bias;
            const double uRoot = std::sqrt (u * u + 1.0);
            const double q = (u + before) / (uRoot + root);
            before = u;
            root = uRoot;
            const auto y = static_cast<float> (((q - offset) * makeUp - v) * amount + v);
            z += (y - z) * dc;
            out[m] = y - z;
        }
        memory.drive = before;
        memory.root = root;
        finish.z = z;
    }
};

} // namespace

constinit const ModelEngineSteps voltageEngineSteps = modelEngineRow<VoltageEngine>();

} // namespace velmor
