// Spectral playback's frame synthesis in vector lanes: the transform's
// butterflies, the bin phasors and the packing of the two channels' spectra
// against their one-at-a-time forms, bit for bit, over ordinary and awkward inputs; the transform against a direct
// inverse DFT; and the frames a state synthesises, pinned by their hash.

#include "engine/sources/OscillatorSpectralState.h"
#include "engine/sources/SpectralBinPhasors.h"
#include "engine/sources/SpectralPlayback.h"
#include "engine/sources/SpectralSpectrumPacking.h"
#include "engine/sources/SpectralTransformTables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <limits>
#include <memory>
#include <numbers>
#include <ostream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace
{

using velmor::SpectralFrameData;
using velmor::SpectralTransformTables;

constexpr int points = SpectralTransformTables::size;
constexpr int bins = SpectralFrameData::binCount;
constexpr float inf = std::numeric_limits<float>::infinity();
constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float tiny = std::numeric_limits<float>::denorm_min();

/** xorshift32 with a draw in [lo, hi). */
struct Draw
{
    uint32_t x;

    float operator() (float lo, float hi) noexcept
    {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        return lo + (hi - lo) * static_cast<float> (x >> 8) * (1.0f / 16777216.0f);
    }
};

/** Two floats are the same: equal bit patterns, or both NaN (whose payload
    the processor may take from either operand). */
bool sameFloat (float a, float b) noexcept
{
    return std::bit_cast<uint32_t> (a) == std::bit_cast<uint32_t> (b) || (std::isnan (a) && std::isnan (b));
}

/** The first index where two rows differ, or -1. */
int firstDifference (const std::vector<float>& a, const std::vector<float>& b)
{
    for (size_t i = 0; i < a.size(); ++i)
        if (!sameFloat (a[i], b[i]))
            return static_cast<int> (i);
    return -1;
}

uint64_t fnv1a (uint64_t hash, const void* data, size_t bytes) noexcept
{
    const auto* p = static_cast<const unsigned char*> (data);
    for (size_t i = 0; i < bytes; ++i)
        hash = (hash ^ p[i]) * 1099511628211ull;
    return hash;
}

/** A combined case's name: its two parts' names joined. */
template <typename First, typename Second>
std::string combinedName (const testing::TestParamInfo<std::tuple<First, Second>>& info)
{
    return std::string (std::get<0> (info.param).name) + std::get<1> (info.param).name;
}

//==============================================================================
// The butterflies.

struct TransformInput
{
    const char* name;
    std::function<float (Draw&, int)> value;
};

void PrintTo (const TransformInput& c, std::ostream* os)
{
    *os << c.name;
}

std::string transformInputName (const testing::TestParamInfo<TransformInput>& info)
{
    return info.param.name;
}

const TransformInput transformInputs[] = {
    { "Uniform", [] (Draw& d, int) { return d (-1.0f, 1.0f); } },
    { "SignedZerosAndSubnormals",
      [] (Draw& d, int i)
      {
          const float kinds[] = { 0.0f, -0.0f, tiny, -tiny, 1.0e-39f, -3.0e-39f, d (-1.0f, 1.0f) };
          return kinds[(i * 7 + static_cast<int> (d (0.0f, 7.0f))) % 7];
      } },
    { "WideExponents", [] (Draw& d, int) { return std::copysign (std::exp2 (d (-120.0f, 120.0f)), d (-1.0f, 1.0f)); } },
    { "OneImpulse", [] (Draw&, int i) { return i == 37 ? 1.0f : 0.0f; } },
    { "Constant", [] (Draw&, int) { return 0.25f; } },
    { "NonFinite",
      [] (Draw& d, int i)
      {
          if (i % 97 == 5)
              return inf;
          if (i % 131 == 7)
              return -inf;
          if (i % 211 == 11)
              return nan;
          return d (-1.0f, 1.0f);
      } },
    { "SignallingAndPayloadNaNs",
      [] (Draw& d, int i)
      {
          // Signalling NaNs, and quiet ones of either sign with their own payloads.
          const uint32_t patterns[] = { 0x7f800001u, 0xffa00000u, 0x7fc00123u, 0xffc45678u };
          if (i % 89 == 3)
              return std::bit_cast<float> (patterns[static_cast<size_t> (i / 89) % std::size (patterns)]);
          return d (-1.0f, 1.0f);
      } },
};

class SpectralTransformLanes : public testing::TestWithParam<TransformInput>
{
};

TEST_P (SpectralTransformLanes, ButterfliesMatchTheScalarStagesBitForBit)
{
#if VELMOR_SPECTRAL_LANES
    if (!velmor::spectralLanesAvailable())
        GTEST_SKIP() << "no AVX on this processor";
    const auto& tables = velmor::getSpectralTransformTables();
    Draw draw{ 0x2545f491u };
    std::vector<float> re (points), im (points);
    for (int i = 0; i < points; ++i)
    {
        re[static_cast<size_t> (i)] = GetParam().value (draw, i);
        im[static_cast<size_t> (i)] = GetParam().value (draw, i + points);
    }
    auto laneRe = re, laneIm = im;
    velmor::transformButterflies2048Scalar (re.data(), im.data(), tables);
    velmor::transformButterflies2048Lanes (laneRe.data(), laneIm.data(), tables);
    EXPECT_EQ (firstDifference (re, laneRe), -1) << "real row";
    EXPECT_EQ (firstDifference (im, laneIm), -1) << "imaginary row";
#else
    GTEST_SKIP() << "no lane form on this target";
#endif
}

INSTANTIATE_TEST_SUITE_P (Inputs, SpectralTransformLanes, testing::ValuesIn (transformInputs), transformInputName);

/** x[n] = sum over k of X[k] e^(+2 pi i k n / N), in double. */
std::vector<std::complex<double>> directInverse (const std::vector<float>& re, const std::vector<float>& im)
{
    std::vector<std::complex<double>> x (static_cast<size_t> (points));
    for (int n = 0; n < points; ++n)
    {
        std::complex<double> sum = 0.0;
        for (int k = 0; k < points; ++k)
        {
            const double angle = 2.0 * std::numbers::pi * static_cast<double> ((k * n) % points) / points;
            sum += std::complex<double> (re[static_cast<size_t> (k)], im[static_cast<size_t> (k)]) *
                   std::complex<double> (std::cos (angle), std::sin (angle));
        }
        x[static_cast<size_t> (n)] = sum;
    }
    return x;
}

TEST (SpectralTransform, EachStagesFirstTwiddleIsExactlyOneAndZero)
{
    // The packing's first stages take (1, 0) as constants where a stage's
    // twiddle row starts: the rows must start there bit for bit.
    const auto& tables = velmor::getSpectralTransformTables();
    for (int h = 1; h < points; h <<= 1)
    {
        const auto at = static_cast<size_t> (h);
        EXPECT_EQ (std::bit_cast<uint32_t> (tables.twiddleCosines[at]), std::bit_cast<uint32_t> (1.0f)) << h;
        EXPECT_EQ (std::bit_cast<uint32_t> (tables.twiddleSines[at]), 0u) << h;
    }
}

TEST (SpectralTransform, InverseMatchesTheDirectSumOnBothPaths)
{
    const auto& tables = velmor::getSpectralTransformTables();
    Draw draw{ 0x9e3779b9u };
    std::vector<float> re (points), im (points);
    for (int k = 0; k < points; ++k)
    {
        re[static_cast<size_t> (k)] = draw (-1.0f, 1.0f);
        im[static_cast<size_t> (k)] = draw (-1.0f, 1.0f);
    }
    const auto expected = directInverse (re, im);

    const auto check = [&] (const char* path, const std::function<void (float*, float*)>& butterflies)
    {
        auto r = re, i = im;
        // Bit-reversed order first, as inverseTransform2048 does before its butterflies.
        for (int n = 0; n < points; ++n)
        {
            const int m = tables.bitReverse[static_cast<size_t> (n)];
            r[static_cast<size_t> (m)] = re[static_cast<size_t> (n)];
            i[static_cast<size_t> (m)] = im[static_cast<size_t> (n)];
        }
        butterflies (r.data(), i.data());
        double worst = 0.0;
        for (int n = 0; n < points; ++n)
            worst = std::max (worst,
                              std::abs (std::complex<double> (r[static_cast<size_t> (n)], i[static_cast<size_t> (n)]) -
                                        expected[static_cast<size_t> (n)]));
        // Sums of 2048 terms of size 1 are about 45 in size; float rounding over 11 stages stays far below 0.01.
        EXPECT_LT (worst, 0.01) << path;
    };

    check ("in place with its reorder",
           [&] (float* r, float* i)
           {
               // Undo the reorder the check applied, so inverseTransform2048 applies it itself.
               std::vector<float> rr (r, r + points), ii (i, i + points);
               for (int n = 0; n < points; ++n)
               {
                   const int m = tables.bitReverse[static_cast<size_t> (n)];
                   r[n] = rr[static_cast<size_t> (m)];
                   i[n] = ii[static_cast<size_t> (m)];
               }
               velmor::inverseTransform2048 (r, i, tables);
           });
    check ("scalar butterflies", [&] (float* r, float* i) { velmor::transformButterflies2048Scalar (r, i, tables); });
#if VELMOR_SPECTRAL_LANES
    if (velmor::spectralLanesAvailable())
        check ("lane butterflies", [&] (float* r, float* i) { velmor::transformButterflies2048Lanes (r, i, tables); });
#endif
}

//==============================================================================
// The butterflies added straight into two rings.

constexpr int ringSize = 4096;

/** A ring start and which row the right ring takes (with leftAlone, none:
    the add has no right ring, which must come out untouched). */
struct RingPlace
{
    const char* name;
    int start;
    bool rightFromReal;
    bool leftAlone = false;
};

const RingPlace ringPlaces[] = {
    { "AtTheRingsStart", 0, false },       { "OnAHop", 1536, false },
    { "WrappingAtTheEnd", 3072, false },   { "WrappingAHopBeforeTheEnd", ringSize - 512, false },
    { "RightFromTheRealRow", 2048, true }, { "RightFromTheRealRowWrapping", 2560, true },
    { "LeftAlone", 1024, true, true },     { "LeftAloneWrapping", ringSize - 512, true, true },
};

void PrintTo (const RingPlace& c, std::ostream* os)
{
    *os << c.name;
}

class SpectralRingAddLanes : public testing::TestWithParam<std::tuple<TransformInput, RingPlace>>
{
};

/** The rings after the fused last stages against the scalar butterflies
    and then a scalar windowed add, entry by entry, on rings that already
    hold earlier frames. */
TEST_P (SpectralRingAddLanes, RingsMatchTheButterfliesAndThenAWindowedAddBitForBit)
{
#if VELMOR_SPECTRAL_LANES
    if (!velmor::spectralLanesAvailable())
        GTEST_SKIP() << "no AVX on this processor";
    const auto& [input, place] = GetParam();
    const auto& tables = velmor::getSpectralTransformTables();
    Draw draw{ 0x3c6ef372u };
    std::vector<float> re (points), im (points);
    for (int i = 0; i < points; ++i)
    {
        re[static_cast<size_t> (i)] = input.value (draw, i);
        im[static_cast<size_t> (i)] = input.value (draw, i + points);
    }
    std::vector<float> left (ringSize), right (ringSize);
    for (int n = 0; n < ringSize; ++n)
    {
        left[static_cast<size_t> (n)] = draw (-0.5f, 0.5f);
        right[static_cast<size_t> (n)] = n % 5 == 0 ? -0.0f : draw (-0.5f, 0.5f);
    }
    auto laneLeft = left, laneRight = right, laneRe = re, laneIm = im;

    velmor::transformButterflies2048Scalar (re.data(), im.data(), tables);
    const auto& rightValues = place.rightFromReal ? re : im;
    for (int n = 0; n < points; ++n)
    {
        const auto at = static_cast<size_t> ((place.start + n) & (ringSize - 1));
        const auto k = static_cast<size_t> (n);
        left[at] += tables.window[k] * re[k];
        if (!place.leftAlone)
            right[at] += tables.window[k] * rightValues[k];
    }

    const velmor::RingAdd add{
        laneLeft.data(),    place.leftAlone ? nullptr : laneRight.data(), tables.window.data(), place.start, ringSize,
        place.rightFromReal
    };
    velmor::transformButterflies2048IntoRingsLanes (laneRe.data(), laneIm.data(), tables, add);
    EXPECT_EQ (firstDifference (left, laneLeft), -1) << "left ring";
    EXPECT_EQ (firstDifference (right, laneRight), -1) << "right ring";
#else
    GTEST_SKIP() << "no lane form on this target";
#endif
}

INSTANTIATE_TEST_SUITE_P (InputsAndPlaces,
                          SpectralRingAddLanes,
                          testing::Combine (testing::ValuesIn (transformInputs), testing::ValuesIn (ringPlaces)),
                          (combinedName<TransformInput, RingPlace>) );

//==============================================================================
// The packing of the two channels' spectra.

class SpectralPackingLanes : public testing::TestWithParam<TransformInput>
{
};

/** Every point of both transform rows, the edge bins' included, against the
    scalar packing; the rows start as different garbage, so a point the lanes
    leave unwritten shows. */
TEST_P (SpectralPackingLanes, PointsMatchTheScalarPackingBitForBit)
{
#if VELMOR_SPECTRAL_LANES
    if (!velmor::spectralLanesAvailable())
        GTEST_SKIP() << "no AVX on this processor";
    const auto& tables = velmor::getSpectralTransformTables();
    auto scalar = std::make_unique<velmor::SpectralSynthesisBuffer>();
    Draw draw{ 0x7f4a7c15u };
    int i = 0;
    for (auto* row : { &scalar->leftReal, &scalar->leftImaginary, &scalar->rightReal, &scalar->rightImaginary })
        for (auto& v : *row)
            v = GetParam().value (draw, i++);
    auto lanes = std::make_unique<velmor::SpectralSynthesisBuffer> (*scalar);
    scalar->real.fill (9.0f);
    scalar->imaginary.fill (9.0f);
    lanes->real.fill (-9.0f);
    lanes->imaginary.fill (-9.0f);

    velmor::packSpectraScalar (*scalar, tables);
    velmor::packSpectraLanes (*lanes, tables);
    const auto row = [] (const auto& r) { return std::vector<float> (r.begin(), r.end()); };
    EXPECT_EQ (firstDifference (row (scalar->real), row (lanes->real)), -1) << "real row";
    EXPECT_EQ (firstDifference (row (scalar->imaginary), row (lanes->imaginary)), -1) << "imaginary row";
#else
    GTEST_SKIP() << "no lane form on this target";
#endif
}

INSTANTIATE_TEST_SUITE_P (Inputs, SpectralPackingLanes, testing::ValuesIn (transformInputs), transformInputName);

class SpectralRightSilentPacking : public testing::TestWithParam<TransformInput>
{
};

/** A silent right channel's packing, on both paths, against the scalar
    packing of the same left bins beside right rows of +0: every point bit
    for bit (a sum with a signed zero or a non-finite bin shows a dropped
    operation). The silent packing's own right rows hold garbage it must not
    read, and keep it. */
TEST_P (SpectralRightSilentPacking, PointsMatchThePackingBesideRightRowsOfZeros)
{
    const auto& tables = velmor::getSpectralTransformTables();
    auto reference = std::make_unique<velmor::SpectralSynthesisBuffer>();
    Draw draw{ 0x2c1b3c6du };
    int i = 0;
    for (auto* row : { &reference->leftReal, &reference->leftImaginary })
        for (auto& v : *row)
            v = GetParam().value (draw, i++);
    reference->rightReal.fill (0.0f);
    reference->rightImaginary.fill (0.0f);
    reference->real.fill (9.0f);
    reference->imaginary.fill (9.0f);
    velmor::packSpectraScalar (*reference, tables);
    const auto row = [] (const auto& r) { return std::vector<float> (r.begin(), r.end()); };

    const auto silentPacking =
        [&] (void (*pack) (velmor::SpectralSynthesisBuffer&, const velmor::SpectralTransformTables&), const char* form)
    {
        SCOPED_TRACE (form);
        auto x = std::make_unique<velmor::SpectralSynthesisBuffer> (*reference);
        x->rightReal.fill (-7.0f);
        x->rightImaginary.fill (std::numeric_limits<float>::quiet_NaN());
        x->real.fill (-9.0f);
        x->imaginary.fill (-9.0f);
        pack (*x, tables);
        EXPECT_EQ (firstDifference (row (reference->real), row (x->real)), -1) << "real row";
        EXPECT_EQ (firstDifference (row (reference->imaginary), row (x->imaginary)), -1) << "imaginary row";
        EXPECT_TRUE (std::all_of (x->rightReal.begin(), x->rightReal.end(), [] (float v) { return v == -7.0f; }));
        EXPECT_TRUE (
            std::all_of (x->rightImaginary.begin(), x->rightImaginary.end(), [] (float v) { return std::isnan (v); }));
    };
    silentPacking (velmor::packSpectraRightSilent, "the dispatched form");
#if VELMOR_SPECTRAL_LANES
    if (velmor::spectralLanesAvailable())
        silentPacking (velmor::packSpectraRightSilentLanes, "the lane form");
#endif
}

INSTANTIATE_TEST_SUITE_P (Inputs, SpectralRightSilentPacking, testing::ValuesIn (transformInputs), transformInputName);

//==============================================================================
// The packing with the transform's first stages, then the wider stages into the rings.

/** Both channels sounding, or a silent right channel. */
struct PackedChannels
{
    const char* name;
    bool rightSilent;
};

const PackedChannels packedChannels[] = { { "Stereo", false }, { "RightSilent", true } };

void PrintTo (const PackedChannels& c, std::ostream* os)
{
    *os << c.name;
}

class SpectralPackedSmallStagesLanes : public testing::TestWithParam<std::tuple<TransformInput, PackedChannels>>
{
};

/** The rings after the packing with the first three stages and then the
    wider stages into the rings, against the scalar packing, the scalar
    butterflies and a scalar windowed add, entry by entry, on rings that
    already hold earlier frames. A silent right channel's own rows hold
    garbage the packing must not read. */
TEST_P (SpectralPackedSmallStagesLanes, RingsMatchTheScalarPackingButterfliesAndWindowedAdd)
{
#if VELMOR_SPECTRAL_LANES
    if (!velmor::spectralLanesAvailable())
        GTEST_SKIP() << "no AVX on this processor";
    const auto& [input, channels] = GetParam();
    const auto& tables = velmor::getSpectralTransformTables();
    auto scalar = std::make_unique<velmor::SpectralSynthesisBuffer>();
    Draw draw{ 0x6a09e667u };
    int i = 0;
    for (auto* row : { &scalar->leftReal, &scalar->leftImaginary, &scalar->rightReal, &scalar->rightImaginary })
        for (auto& v : *row)
            v = input.value (draw, i++);
    auto lanes = std::make_unique<velmor::SpectralSynthesisBuffer> (*scalar);
    if (channels.rightSilent)
    {
        scalar->rightReal.fill (0.0f);
        scalar->rightImaginary.fill (0.0f);
        lanes->rightReal.fill (-7.0f);
        lanes->rightImaginary.fill (nan);
    }
    lanes->real.fill (-9.0f);
    lanes->imaginary.fill (-9.0f);

    std::vector<float> left (ringSize), right (ringSize);
    for (int n = 0; n < ringSize; ++n)
    {
        left[static_cast<size_t> (n)] = n % 7 == 0 ? 0.0f : draw (-0.5f, 0.5f);
        right[static_cast<size_t> (n)] = n % 5 == 0 ? -0.0f : draw (-0.5f, 0.5f);
    }
    auto laneLeft = left, laneRight = right;

    for (const int start : { 1536, ringSize - 512 })
    {
        SCOPED_TRACE (start);
        velmor::packSpectraScalar (*scalar, tables);
        velmor::transformButterflies2048Scalar (scalar->real.data(), scalar->imaginary.data(), tables);
        const auto& rightValues = channels.rightSilent ? scalar->real : scalar->imaginary;
        for (int n = 0; n < points; ++n)
        {
            const auto at = static_cast<size_t> ((start + n) & (ringSize - 1));
            const auto k = static_cast<size_t> (n);
            left[at] += tables.window[k] * scalar->real[k];
            right[at] += tables.window[k] * rightValues[k];
        }

        velmor::packSpectraWithSmallStagesLanes (*lanes, tables, channels.rightSilent);
        const velmor::RingAdd add{ laneLeft.data(), laneRight.data(), tables.window.data(),
                                   start,           ringSize,         channels.rightSilent };
        velmor::transformWideStagesIntoRingsLanes (lanes->real.data(), lanes->imaginary.data(), tables, add);
        EXPECT_EQ (firstDifference (left, laneLeft), -1) << "left ring";
        EXPECT_EQ (firstDifference (right, laneRight), -1) << "right ring";
    }
    if (channels.rightSilent)
    {
        EXPECT_TRUE (
            std::all_of (lanes->rightReal.begin(), lanes->rightReal.end(), [] (float v) { return v == -7.0f; }));
        EXPECT_TRUE (std::all_of (
            lanes->rightImaginary.begin(), lanes->rightImaginary.end(), [] (float v) { return std::isnan (v); }));
    }
#else
    GTEST_SKIP() << "no lane form on this target";
#endif
}

INSTANTIATE_TEST_SUITE_P (InputsAndChannels,
                          SpectralPackedSmallStagesLanes,
                          testing::Combine (testing::ValuesIn (transformInputs), testing::ValuesIn (packedChannels)),
                          (combinedName<TransformInput, PackedChannels>) );

//==============================================================================
// The bin phasors.

/** One channel's rows for the phasors, drawn per bin by the case. */
struct PhasorInput
{
    const char* name;
    float fraction;
    double phaseStepPerHz;
    /** Fills bin j's magnitudes, frequencies, weight and running phase. */
    std::function<void (Draw&, int, float&, float&, float&, float&, float&, float&)> bin;
};

void PrintTo (const PhasorInput& c, std::ostream* os)
{
    *os << c.name;
}

std::string phasorInputName (const testing::TestParamInfo<PhasorInput>& info)
{
    return info.param.name;
}

void ordinaryBin (Draw& d, int, float& mA, float& mB, float& hA, float& hB, float& w, float& phase)
{
    mA = d (0.0f, 1.0f);
    mB = d (0.0f, 1.0f);
    hA = d (0.0f, 24000.0f);
    hB = hA + d (-30.0f, 30.0f);
    w = d (0.0f, 8.0f);
    phase = d (-3.14159265f, 3.14159265f);
}

constexpr double hopStepPerHz = 2.0 * std::numbers::pi * 512.0 / 48000.0;

/** Ordinary bins but the one at bin at, whose running phase is phase: a
    lone phase outside the table's span, or not a number, among phases
    inside it. */
PhasorInput oneOddPhase (const char* name, int at, float phase)
{
    return { name,
             0.4f,
             hopStepPerHz,
             [at, phase] (Draw& d, int j, float& mA, float& mB, float& hA, float& hB, float& w, float& running)
             {
                 ordinaryBin (d, j, mA, mB, hA, hB, w, running);
                 if (j == at)
                     running = phase;
             } };
}

/** Weights in whole steps of zeros and ones, as the band filter gives them
    (plus steps of neither, -0 among the zeros), under magnitudes and hertz
    that are sometimes not finite or subnormal; the step's kind is the
    function of its step index. */
PhasorInput
weightSteps (const char* name, double phaseStepPerHz, float (*weightOfStep) (int step), bool oddPhases = false)
{
    return { name,
             0.45f,
             phaseStepPerHz,
             [weightOfStep,
              oddPhases] (Draw& d, int j, float& mA, float& mB, float& hA, float& hB, float& w, float& phase)
             {
                 ordinaryBin (d, j, mA, mB, hA, hB, w, phase);
                 w = weightOfStep (j / 8);
                 if (std::isnan (w))
                     w = d (0.0f, 2.0f);
                 if (w == 0.0f && j % 2 == 1)
                     w = -0.0f;
                 const float odd[] = { inf, -inf, nan, 1.0e-40f, -0.0f };
                 if (j % 5 == 0)
                     mA = odd[static_cast<size_t> (j / 5) % std::size (odd)];
                 if (j % 7 == 3)
                     mB = odd[static_cast<size_t> (j / 7) % std::size (odd)];
                 if (j % 13 == 6)
                     hA = odd[static_cast<size_t> (j / 13) % std::size (odd)];
                 if (oddPhases && j % 61 == 9)
                     phase = j % 2 == 0 ? 50.0f : nan;
             } };
}

const PhasorInput phasorInputs[] = {
    { "Ordinary", 0.37f, hopStepPerHz, ordinaryBin },
    weightSteps ("ABandOfUnitWeights",
                 hopStepPerHz,
                 [] (int step) { return step < 5 || step >= 107 ? 0.0f
                                        : step == 106           ? nan
                                                                : 1.0f; }),
    weightSteps ("WeightStepsOfEveryKindInTurn",
                 hopStepPerHz,
                 [] (int step) { return step % 3 == 0   ? 0.0f
                                        : step % 3 == 1 ? 1.0f
                                                        : nan; }),
    weightSteps (
        "WeightStepsAmongPhasesOutsideOneTurn",
        hopStepPerHz,
        [] (int step) { return step % 3 == 0   ? 0.0f
                               : step % 3 == 1 ? 1.0f
                                               : nan; },
        true),
    weightSteps ("WeightStepsUnderAHugeStep", 1.0e300, [] (int step) { return step % 4 < 2 ? 0.0f : 1.0f; }),
    { "OnTheFirstFrame", 0.0f, hopStepPerHz, ordinaryBin },
    { "OnTheSecondFrame", 1.0f, hopStepPerHz, ordinaryBin },
    { "SilentAndSubnormalAmplitudes",
      0.5f,
      hopStepPerHz,
      [] (Draw& d, int j, float& mA, float& mB, float& hA, float& hB, float& w, float& phase)
      {
          ordinaryBin (d, j, mA, mB, hA, hB, w, phase);
          switch (j % 6)
          {
              case 0:
                  mA = mB = 0.0f;
                  break;
              case 1:
                  w = 0.0f;
                  break;
              case 2:
                  mA = mB = 1.0e-40f;
                  break;
              case 3:
                  mA = -0.0f, mB = 0.0f;
                  break;
              case 4:
                  w = -2.5f;
                  break;
              default:
                  break;
          }
      } },
    { "NonFiniteRows",
      0.25f,
      hopStepPerHz,
      [] (Draw& d, int j, float& mA, float& mB, float& hA, float& hB, float& w, float& phase)
      {
          ordinaryBin (d, j, mA, mB, hA, hB, w, phase);
          switch (j % 7)
          {
              case 0:
                  mA = inf;
                  break;
              case 1:
                  mB = nan;
                  break;
              case 2:
                  hA = nan;
                  break;
              case 3:
                  hB = -inf;
                  break;
              case 4:
                  w = inf;
                  break;
              case 5:
                  hA = hB = 3.0e38f;
                  break;
              default:
                  break;
          }
      } },
    { "PhasesOutsideOneTurn",
      0.6f,
      hopStepPerHz,
      [] (Draw& d, int j, float& mA, float& mB, float& hA, float& hB, float& w, float& phase)
      {
          ordinaryBin (d, j, mA, mB, hA, hB, w, phase);
          const float edges[] = { -3.14159265f, 3.14159265f, 0.0f,  -0.0f,  6.0f,
                                  -6.3f,        7.0f,        20.0f, -20.0f, 1.0e10f,
                                  -1.0e9f,      inf,         -inf,  nan,    d (-40.0f, 40.0f) };
          phase = edges[static_cast<size_t> (j) % std::size (edges)];
      } },
    { "TableEntryEdges",
      0.0f,
      hopStepPerHz,
      [] (Draw& d, int j, float& mA, float& mB, float& hA, float& hB, float& w, float& phase)
      {
          ordinaryBin (d, j, mA, mB, hA, hB, w, phase);
          // Phases whose table position is a whole entry, or one float step either side of it.
          const double entry = (j % 4096 - 2048) * (2.0 * std::numbers::pi / 8192.0);
          phase = std::nextafter (static_cast<float> (entry), j % 3 == 0 ? -inf : inf);
          if (j % 3 == 2)
              phase = static_cast<float> (entry);
      } },
    { "AcrossTheWholeTurn",
      0.8f,
      hopStepPerHz,
      [] (Draw& d, int j, float& mA, float& mB, float& hA, float& hB, float& w, float& phase)
      {
          ordinaryBin (d, j, mA, mB, hA, hB, w, phase);
          // Phases rising over one turn, eight entries a bin with every offset modulo eight, so
          // the reads come from every part of the table, the cosine's wrapping past its end too.
          const double entry = 8 * j + j % 8 + d (0.0f, 1.0f);
          phase = static_cast<float> (-std::numbers::pi + entry * (2.0 * std::numbers::pi / 8192.0));
      } },
    { "TableSpanEdges",
      0.5f,
      hopStepPerHz,
      [] (Draw& d, int j, float& mA, float& mB, float& hA, float& hB, float& w, float& phase)
      {
          ordinaryBin (d, j, mA, mB, hA, hB, w, phase);
          // Phases a few float steps either side of the table's span, -2 pi and 4 pi,
          // where its position crosses 0 and three turns of the table.
          const float edge =
              j % 2 == 0 ? static_cast<float> (-2.0 * std::numbers::pi) : static_cast<float> (4.0 * std::numbers::pi);
          phase = edge;
          const int steps = (j / 2) % 33 - 16;
          for (int k = 0; k < std::abs (steps); ++k)
              phase = std::nextafter (phase, steps < 0 ? -inf : inf);
      } },
    { "HugeStep",
      0.5f,
      1.0e300,
      [] (Draw& d, int j, float& mA, float& mB, float& hA, float& hB, float& w, float& phase)
      {
          ordinaryBin (d, j, mA, mB, hA, hB, w, phase);
          // Some steps overflow to infinity, whose phase restarts at 0.
          if (j % 5 == 1)
              hA = hB = 3.0e38f;
      } },
    oneOddPhase ("ANaNPhaseAtTheFirstBin", 0, nan),
    oneOddPhase ("APhasePastTheTableAmongTheMiddleBins", 517, 13.0f),
    oneOddPhase ("AnInfinitePhaseAtTheLastEightBins", 1023, -inf),
    oneOddPhase ("APhaseBelowTheTableAtTheLastEightBins", 1020, -7.0f),
    oneOddPhase ("APhasePastTheTableAtTheBinAfterThem", 1024, 20.0f),
};

/** A pattern of weights and the runs it must give. */
struct WeightRunsCase
{
    const char* name;
    std::function<float (int bin)> weight;
    std::vector<std::pair<velmor::SpectralWeightRuns::Kind, int>> runs; ///< kind and end step
};

void PrintTo (const WeightRunsCase& c, std::ostream* os)
{
    *os << c.name;
}

class SpectralWeightRunsBuild : public testing::TestWithParam<WeightRunsCase>
{
};

TEST_P (SpectralWeightRunsBuild, StepsOfZerosAndOfOnesMakeTheirRuns)
{
    const auto& c = GetParam();
    std::vector<float> w (bins);
    for (int j = 0; j < bins; ++j)
        w[static_cast<size_t> (j)] = c.weight (j);
    velmor::SpectralWeightRuns runs;
    runs.runs.fill ({ velmor::SpectralWeightRuns::Kind::one, 77 });
    runs.build (w.data());
    ASSERT_EQ (runs.count, static_cast<int> (c.runs.size()));
    for (size_t k = 0; k < c.runs.size(); ++k)
    {
        EXPECT_EQ (runs.runs[k].kind, c.runs[k].first) << "run " << k;
        EXPECT_EQ (runs.runs[k].endStep, c.runs[k].second) << "run " << k;
    }
}

using RunKind = velmor::SpectralWeightRuns::Kind;

const WeightRunsCase weightRunsCases[] = {
    { "AllOnes", [] (int) { return 1.0f; }, { { RunKind::one, 128 } } },
    { "TheBandFiltersBand",
      // Bin 0 and the bins past 20 kHz at 48 kHz out, the bin past the lanes aside.
      [] (int j) { return j == 0 || (j >= 854 && j < 1024) ? 0.0f : 1.0f; },
      { { RunKind::mixed, 1 }, { RunKind::one, 106 }, { RunKind::mixed, 107 }, { RunKind::zero, 128 } } },
    { "SignedZerosAndANearOne",
      [] (int j) { return j < 16     ? (j % 2 == 0 ? 0.0f : -0.0f)
                          : j == 100 ? std::nextafter (1.0f, 2.0f)
                                     : 1.0f; },
      { { RunKind::zero, 2 }, { RunKind::one, 12 }, { RunKind::mixed, 13 }, { RunKind::one, 128 } } },
    { "WeightsOfTheMask", [] (int j) { return 0.5f + j * 0.001f; }, { { RunKind::mixed, 128 } } },
};

INSTANTIATE_TEST_SUITE_P (Patterns,
                          SpectralWeightRunsBuild,
                          testing::ValuesIn (weightRunsCases),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (SpectralWeightRunsBuild, StepsOfKindsInTurnMakeARunEach)
{
    std::vector<float> w (bins);
    for (int j = 0; j < bins; ++j)
        w[static_cast<size_t> (j)] = (j / 8) % 2 == 0 ? 0.0f : 1.0f;
    velmor::SpectralWeightRuns runs;
    runs.build (w.data());
    ASSERT_EQ (runs.count, velmor::SpectralWeightRuns::stepCount);
    for (int k = 0; k < runs.count; ++k)
    {
        EXPECT_EQ (runs.runs[static_cast<size_t> (k)].kind, k % 2 == 0 ? RunKind::zero : RunKind::one);
        EXPECT_EQ (runs.runs[static_cast<size_t> (k)].endStep, k + 1);
    }
}

class SpectralPhasorLanes : public testing::TestWithParam<PhasorInput>
{
};

TEST_P (SpectralPhasorLanes, MatchTheScalarBinsBitForBit)
{
#if VELMOR_SPECTRAL_LANES
    if (!velmor::spectralLanesAvailable())
        GTEST_SKIP() << "no AVX on this processor";
    const auto& c = GetParam();
    std::vector<float> mA (bins), mB (bins), hA (bins), hB (bins), w (bins), phases (bins);
    Draw draw{ 0x51ed270bu };
    for (int j = 0; j < bins; ++j)
    {
        const auto k = static_cast<size_t> (j);
        c.bin (draw, j, mA[k], mB[k], hA[k], hB[k], w[k], phases[k]);
    }
    const velmor::BinPhasorRows rows{
        mA.data(), mB.data(), hA.data(), hB.data(), c.fraction, w.data(), c.phaseStepPerHz
    };
    // The lanes once without the weights' runs (every step mixed), once with them.
    velmor::SpectralWeightRuns runs;
    runs.build (w.data());
    auto withRuns = rows;
    withRuns.weightRuns = &runs;
    const auto& tables = velmor::getSpectralTransformTables();

    // Two frames in turn, so the second reads the phases the first left.
    auto lanePhases = phases, runPhases = phases;
    for (int frame = 0; frame < 2; ++frame)
    {
        std::vector<float> re (bins, 9.0f), im (bins, 9.0f), laneRe (bins, -9.0f), laneIm (bins, -9.0f);
        auto runRe = laneRe, runIm = laneIm;
        velmor::channelPhasorsScalar (rows, phases.data(), tables, re.data(), im.data());
        velmor::channelPhasorsLanes (rows, lanePhases.data(), tables, laneRe.data(), laneIm.data());
        velmor::channelPhasorsLanes (withRuns, runPhases.data(), tables, runRe.data(), runIm.data());
        EXPECT_EQ (firstDifference (re, laneRe), -1) << "real parts, frame " << frame;
        EXPECT_EQ (firstDifference (im, laneIm), -1) << "imaginary parts, frame " << frame;
        EXPECT_EQ (firstDifference (phases, lanePhases), -1) << "running phases, frame " << frame;
        EXPECT_EQ (firstDifference (re, runRe), -1) << "real parts by runs, frame " << frame;
        EXPECT_EQ (firstDifference (im, runIm), -1) << "imaginary parts by runs, frame " << frame;
        EXPECT_EQ (firstDifference (phases, runPhases), -1) << "running phases by runs, frame " << frame;
    }
#else
    GTEST_SKIP() << "no lane form on this target";
#endif
}

INSTANTIATE_TEST_SUITE_P (Inputs, SpectralPhasorLanes, testing::ValuesIn (phasorInputs), phasorInputName);

//==============================================================================
// Whole frames.

/** Seeded frames with exact zeros, subnormal and non-finite magnitudes and
    frequencies among ordinary ones, so every branch of a bin is taken. */
std::shared_ptr<SpectralFrameData> seededFrames (bool identicalChannels, int count, uint32_t seed)
{
    auto frames = std::make_shared<SpectralFrameData>();
    frames->sampleRate = 48000.0;
    frames->hopSize = 512;
    frames->identicalChannels = identicalChannels;
    frames->frames.resize (static_cast<size_t> (count));
    Draw draw{ seed };
    for (auto& frame : frames->frames)
    {
        for (int c = 0; c < 2; ++c)
            for (int j = 0; j < bins; ++j)
            {
                const int at = c * bins + j;
                float magnitude = draw (0.0f, 1.0f);
                float hz = draw (0.0f, 24000.0f);
                if (j % 11 == 3)
                    magnitude = 0.0f;
                if (j % 173 == 9)
                    magnitude = 1.0e-40f;
                if (j % 229 == 17)
                    hz = nan;
                if (j % 251 == 19)
                    magnitude = inf;
                frame[static_cast<size_t> (SpectralFrameData::magnitudeOffset + at)] = magnitude;
                frame[static_cast<size_t> (SpectralFrameData::frequencyOffset + at)] = hz;
                frame[static_cast<size_t> (SpectralFrameData::phaseOffset + at)] = draw (-3.14159f, 3.14159f);
            }
        if (identicalChannels)
            std::copy_n (frame.begin(), bins, frame.begin() + bins);
    }
    return frames;
}

struct FrameSynthesis
{
    const char* name;
    bool identicalChannels;
    std::function<void (velmor::SampleSourceSettings&, int)> settings;
    uint64_t expectedHash;
    /** The first frame's write cursor; the frames go on a hop apart. */
    uint64_t firstCursor = 3000;
};

void PrintTo (const FrameSynthesis& c, std::ostream* os)
{
    *os << c.name;
}

std::string frameSynthesisName (const testing::TestParamInfo<FrameSynthesis>& info)
{
    return info.param.name;
}

const FrameSynthesis frameSyntheses[] = {
    { "Stereo", false, [] (velmor::SampleSourceSettings&, int) {}, 0x43444f3f7a0a4709ull },
    { "Mono", true, [] (velmor::SampleSourceSettings&, int) {}, 0x1f9906d88422455bull },
    { "StereoBandAndMaskMoving",
      false,
      [] (velmor::SampleSourceSettings& s, int frame)
      {
          s.lowEdge = 200.0f + 50.0f * static_cast<float> (frame);
          s.highEdge = 9000.0f;
          s.filterMix = 0.75f;
          s.maskOn = true;
          s.maskShift = -20.0f + 5.0f * static_cast<float> (frame);
          s.maskMix = 0.9f;
          for (size_t k = 0; k < s.maskPoints.size(); ++k)
              s.maskPoints[k] = static_cast<float> ((k * 5 + static_cast<size_t> (frame)) % 16) / 15.0f;
      },
      0x5805959bc2471202ull },
    // Frames that start off the lane width and wrap the ring part-way through a lane.
    { "StereoOddCursors", false, [] (velmor::SampleSourceSettings&, int) {}, 0x6cd27929eee3f175ull, 3001 },
    { "MonoOddCursors", true, [] (velmor::SampleSourceSettings&, int) {}, 0x7b9257ba72fa57abull, 1235 },
};

class SpectralFrameSynthesisHash : public testing::TestWithParam<FrameSynthesis>
{
};

/** Twelve frames at positions between and on the analysis frames, at
    overlapping cursors across the ring's end: the rings and the running
    phases they leave hash to the recorded value. */
TEST_P (SpectralFrameSynthesisHash, FramesKeepTheirBits)
{
    const auto& c = GetParam();
    const auto frames = seededFrames (c.identicalChannels, 5, 0x1234567u);
    velmor::SpectralSynthesisBuffer buffer;
    auto st = std::make_unique<velmor::OscillatorSpectralState>();
    st->tables = &velmor::getSpectralTransformTables();
    st->synthesis = &buffer;
    Draw draw{ 0xabcdefu };
    for (auto* phases : { &st->phaseLeft, &st->phaseRight })
        for (auto& p : *phases)
            p = draw (-3.14159f, 3.14159f);

    uint64_t cursor = c.firstCursor;
    for (int k = 0; k < 12; ++k)
    {
        velmor::SampleSourceSettings s;
        s.transportOn = true;
        s.spectralPlayback = true;
        c.settings (s, k);
        const double position = 173.25 * k;
        velmor::SpectralPlayback::synthesizeFrame (*st, *frames, s, position, cursor);
        cursor += 512;
    }

    float peak = 0.0f;
    for (const auto* ring : { &st->ringLeft, &st->ringRight })
        for (const float x : *ring)
        {
            ASSERT_TRUE (std::isfinite (x));
            peak = std::max (peak, std::abs (x));
        }
    EXPECT_GT (peak, 0.01f) << "the frames sound";

    uint64_t hash = 1469598103934665603ull;
    hash = fnv1a (hash, st->ringLeft.data(), sizeof (st->ringLeft));
    // A mirrored right ring reads as the left one: its entries are what the read takes.
    const auto& rightAsRead = st->rightMirrorsLeft ? st->ringLeft : st->ringRight;
    hash = fnv1a (hash, rightAsRead.data(), sizeof (rightAsRead));
    hash = fnv1a (hash, st->phaseLeft.data(), sizeof (st->phaseLeft));
    hash = fnv1a (hash, st->phaseRight.data(), sizeof (st->phaseRight));
    EXPECT_EQ (hash, c.expectedHash) << "recorded 0x" << std::hex << hash;
}

INSTANTIATE_TEST_SUITE_P (Passages, SpectralFrameSynthesisHash, testing::ValuesIn (frameSyntheses), frameSynthesisName);

class SpectralFramesOnAHop : public testing::TestWithParam<FrameSynthesis>
{
};

/** Frames on cursors a hop apart (the cursors playback makes) against the
    same frames a sample later, which take the general path: the rings hold
    the same entries one place on, and the running phases are the same. */
TEST_P (SpectralFramesOnAHop, AddWhatTheSameFramesASampleLaterAdd)
{
    const auto& c = GetParam();
    const auto frames = seededFrames (c.identicalChannels, 5, 0x89abcdefu);
    // The engine's buffer, holding what another state's frame left in it.
    velmor::SpectralSynthesisBuffer buffer;
    buffer.rightReal.fill (0.75f);
    buffer.rightImaginary.fill (-0.5f);
    const auto makeState = [&]
    {
        auto st = std::make_unique<velmor::OscillatorSpectralState>();
        st->tables = &velmor::getSpectralTransformTables();
        st->synthesis = &buffer;
        Draw draw{ 0x0badf00du };
        for (auto* phases : { &st->phaseLeft, &st->phaseRight })
            for (auto& p : *phases)
                p = draw (-3.14159f, 3.14159f);
        return st;
    };
    auto onHop = makeState();
    auto later = makeState();

    constexpr uint64_t firstCursor = 2560;
    for (int k = 0; k < 12; ++k)
    {
        velmor::SampleSourceSettings s;
        s.transportOn = true;
        s.spectralPlayback = true;
        c.settings (s, k);
        const double position = 173.25 * k;
        const auto cursor = firstCursor + static_cast<uint64_t> (512 * k);
        velmor::SpectralPlayback::synthesizeFrame (*onHop, *frames, s, position, cursor);
        velmor::SpectralPlayback::synthesizeFrame (*later, *frames, s, position, cursor + 1);
    }

    const auto shifted = [] (const std::array<float, ringSize>& ring)
    {
        std::vector<float> v (ringSize);
        for (int n = 0; n < ringSize; ++n)
            v[static_cast<size_t> (n)] = ring[static_cast<size_t> ((n + 1) & (ringSize - 1))];
        return v;
    };
    const auto row = [] (const auto& r) { return std::vector<float> (r.begin(), r.end()); };
    EXPECT_EQ (firstDifference (row (onHop->ringLeft), shifted (later->ringLeft)), -1) << "left ring";
    EXPECT_EQ (firstDifference (row (onHop->ringRight), shifted (later->ringRight)), -1) << "right ring";
    EXPECT_EQ (firstDifference (row (onHop->phaseLeft), row (later->phaseLeft)), -1) << "left phases";
    EXPECT_EQ (firstDifference (row (onHop->phaseRight), row (later->phaseRight)), -1) << "right phases";
    EXPECT_GT (*std::max_element (onHop->ringLeft.begin(), onHop->ringLeft.end()), 0.01f) << "the frames sound";
}

// The passages on their own cursors (the last two differ from the first two only in those).
INSTANTIATE_TEST_SUITE_P (Passages,
                          SpectralFramesOnAHop,
                          testing::Values (frameSyntheses[0], frameSyntheses[1], frameSyntheses[2]),
                          frameSynthesisName);

} // namespace
