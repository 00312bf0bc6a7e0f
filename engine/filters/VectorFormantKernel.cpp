#include "engine/filters/VectorFormantKernel.h"

#include "engine/filters/FilterBitEquality.h"
#include "engine/filters/FilterKernelDrive.h"
#include "engine/filters/FilterKernelLimits.h"
#include "engine/filters/VectorFormantRun.h"
#include "engine/filters/VectorFormantTables.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace velmor
{
namespace
{

constexpr float fallbackVowel = 0.5f;
constexpr float maximumResonance = 0.9f;
constexpr double maximumResonatorShare = 0.47; // of the rate: resonators stay below Nyquist
constexpr double minimumDecay = 1.0;
constexpr int historyMask = VectorFormantKernel::maximumTaps - 1;
// The impulse sum runs in eight interleaved partial sums: two registers of
// four doubles whose additions do not wait for each other.
constexpr int tapLanes = 8;

float vowelInput (float value) noexcept
{
    return std::isfinite (value) ? std::clamp (value, 0.0f, 1.0f) : fallbackVowel;
}

float unitInput (float value, float maximum) noexcept
{
    return std::isfinite (value) ? std::clamp (value, 0.0f, maximum) : 0.0f;
}

/** A grid coordinate: the lower table point (at most last - 1) and the fraction towards the next. */
struct GridPosition
{
    int point;
    double fraction;
};

GridPosition gridPosition (double scaled, int lastPoint) noexcept
{
    const int point = std::min (static_cast<int> (scaled), lastPoint - 1);
    return { point, scaled - point };
}

/** The eight table points around a position and their blend weights. */
struct BlendCorners
{
    std::array<std::size_t, 8> points{};
    std::array<double, 8> weights{};
};

BlendCorners blendCorners (float position, float structure, float resonance) noexcept
{
    const auto m = gridPosition (8.0 * position, formantVowelPoints - 1);
    const auto s = gridPosition (2.0 * structure, formantStructurePoints - 1);
    // Resonance points lie 0.3 apart up to the ceiling, which lands exactly on the last one.
    const double lastResonancePoint = formantResonancePoints - 1;
    auto r = gridPosition (resonance / maximumResonance * lastResonancePoint, formantResonancePoints - 1);
    r.fraction = std::clamp (r.fraction, 0.0, 1.0);

    BlendCorners corners;
    for (int corner = 0; corner < 8; ++corner)
    {
        const int dm = corner >> 2;
        const int ds = (corner >> 1) & 1;
        const int dr = corner & 1;
        corners.points[static_cast<std::size_t> (corner)] =
            static_cast<std::size_t> (formantTablePoint (m.point + dm, s.point + ds, r.point + dr));
        corners.weights[static_cast<std::size_t> (corner)] = (dm != 0 ? m.fraction : 1.0 - m.fraction) *
                                                             (ds != 0 ? s.fraction : 1.0 - s.fraction) *
                                                             (dr != 0 ? r.fraction : 1.0 - r.fraction);
    }
    return corners;
}

} // namespace

void VectorFormantKernel::prepare (double rate)
{
    vectorFormantTables(); // builds the table here, off the audio thread
    sampleRate = filterKernelLimits::rateOf (rate);
    cachedPosition = -1.0f;
    cachedStructure = -1.0f;
    cachedResonance = -1.0f;
    cachedDriveAmount = -1.0f;
    clearState();
}

void VectorFormantKernel::clearState() noexcept
{
    resonators.s1.fill (0.0);
    resonators.s2.fill (0.0);
    history.fill (0.0);
    writePosition = 0;
    ++clearGeneration;
}

void VectorFormantKernel::design (float vowelPosition,
                                  float vowelStructure,
                                  float resonance,
                                  float driveAmount) noexcept
{
    const float p = vowelInput (vowelPosition);
    const float q = vowelInput (vowelStructure);
    const float c = unitInput (resonance, maximumResonance);
    const float d = unitInput (driveAmount, 1.0f);

    if (d != cachedDriveAmount)
    {
        cachedDriveAmount = d;
        preGain = static_cast<float> (std::pow (static_cast<double> (d) + 1.0, 4.0));
    }
    // The drive amount only sets the pre-gain: the blend waits for a change of the other three.
    if (p == cachedPosition && q == cachedStructure && c == cachedResonance)
        return;
    cachedPosition = p;
    cachedStructure = q;
    cachedResonance = c;

    const auto& tables = vectorFormantTables();
    const auto corners = blendCorners (p, q, c);

    FormantImpulse impulse{};
    for (std::size_t corner = 0; corner < 8; ++corner)
    {
        const auto& row = tables.impulses[corners.points[corner]];
        const double w = corners.weights[corner];
        for (std::size_t k = 0; k < impulse.size(); ++k)
            impulse[k] += row[k] * w;
    }

    // The impulse at the kernel's rate, its level kept: linear interpolation
    // of the 48 kHz taps, scaled by 48 kHz over the rate.
    const double perTap = formantTableRateHz / sampleRate;
    tapCount = std::min (static_cast<int32_t> (std::ceil (sampleRate * formantImpulseTaps / formantTableRateHz)),
                         static_cast<int32_t> (maximumTaps));
    paddedTapCount = std::min ((tapCount + tapLanes - 1) / tapLanes * tapLanes, static_cast<int32_t> (maximumTaps));
    reversedTaps.fill (0.0);
    for (int i = 0; i < tapCount; ++i)
    {
        const double x = i * perTap;
        const auto j = static_cast<int> (x);
        const double w = x - j;
        const double lower = j <= formantImpulseTaps - 1 ? impulse[static_cast<std::size_t> (j)] : 0.0;
        const double upper = j <= formantImpulseTaps - 2 ? impulse[static_cast<std::size_t> (j + 1)] : 0.0;
        reversedTaps[static_cast<std::size_t> (paddedTapCount - 1 - i)] = ((1.0 - w) * lower + w * upper) * perTap;
    }

    resonatorSpan = 0;
    for (std::size_t slot = 0; slot < resonatorCount; ++slot)
    {
        FormantResonatorEntry e{ 0.0, 0.0, 0.0, 0.0, 0.0 };
        for (std::size_t corner = 0; corner < 8; ++corner)
        {
            const auto& entry = tables.resonators[corners.points[corner]][slot];
            const double w = corners.weights[corner];
            e.frequencyHz += entry.frequencyHz * w;
            e.decayPerSecond += entry.decayPerSecond * w;
            e.cosineAmplitude += entry.cosineAmplitude * w;
            e.sineAmplitude += entry.sineAmplitude * w;
            e.weight += entry.weight * w;
        }

        const double f = std::clamp (e.frequencyHz, 0.0, maximumResonatorShare * sampleRate);
        const double radius = std::exp (-std::max (e.decayPerSecond, minimumDecay) / sampleRate);
        const double angle = 2.0 * std::numbers::pi * f / sampleRate;
        resonators.b0[slot] = e.weight * e.cosineAmplitude * perTap;
        resonators.b1[slot] =
            -e.weight * radius * (e.sineAmplitude * std::sin (angle) + e.cosineAmplitude * std::cos (angle)) * perTap;
        resonators.a1[slot] = -2.0 * radius * std::cos (angle);
        resonators.a2[slot] = radius * radius;
        if (resonators.b0[slot] != 0.0 || resonators.b1[slot] != 0.0)
            resonatorSpan = static_cast<int32_t> (slot) + 1;
    }
    resonatorSpan += resonatorSpan & 1; // the resonators step in pairs
    staleResonators = true;
    ++designGeneration;
}

[[gnu::always_inline]] inline float VectorFormantKernel::processBody (float input) noexcept
{
    // A resonator without coefficients is silent and holds no state.
    if (staleResonators)
    {
        staleResonators = false;
        for (std::size_t i = 0; i < resonatorCount; ++i)
            if (resonators.b0[i] == 0.0 && resonators.b1[i] == 0.0)
                resonators.s1[i] = resonators.s2[i] = 0.0;
    }

    const double x = shapedFormantInput (input, preGain);

    // The impulse: the newest input meets the first tap, so the run of the
    // last paddedTapCount inputs meets the reversed taps.
    history[static_cast<std::size_t> (writePosition)] = x;
    history[static_cast<std::size_t> (writePosition + maximumTaps)] = x;
    const double* inputs = history.data() + writePosition + maximumTaps - (paddedTapCount - 1);
    const double* taps = reversedTaps.data();
    std::array<double, tapLanes> lanes{};
    for (int k = 0; k < paddedTapCount; k += tapLanes)
        for (int lane = 0; lane < tapLanes; ++lane)
            lanes[static_cast<std::size_t> (lane)] += inputs[k + lane] * taps[k + lane];
    const double impulseSum =
        ((lanes[0] + lanes[1]) + (lanes[2] + lanes[3])) + ((lanes[4] + lanes[5]) + (lanes[6] + lanes[7]));
    writePosition = (writePosition + 1) & historyMask;

    // The resonators side by side, then their sum in a fixed order.
    auto& r = resonators;
    std::array<double, resonatorCount> outputs; // only the first resonatorSpan are written and read
    for (int i = 0; i < resonatorSpan; ++i)
    {
        const double y = r.b0[i] * x + r.s1[i];
        r.s1[i] = r.b1[i] * x - r.a1[i] * y + r.s2[i];
        r.s2[i] = -r.a2[i] * y;
        outputs[static_cast<std::size_t> (i)] = y;
    }
    double even = 0.0;
    double odd = 0.0;
    for (int i = 0; i < resonatorSpan; i += 2)
    {
        even += outputs[static_cast<std::size_t> (i)];
        odd += outputs[static_cast<std::size_t> (i + 1)];
    }
    double resonatorSum = even + odd;

    if (!std::isfinite (resonatorSum))
    {
        // Clear each resonator that went non-finite and sum the others.
        resonatorSum = sumFiniteFormantResonators (outputs.data(), r.s1.data(), r.s2.data(), resonatorSpan);
    }

    const double sum = impulseSum + resonatorSum;
    if (!std::isfinite (sum))
    {
        // A history that holds a non-finite value would keep the output silent for its whole length.
        clearState();
        return 0.0f;
    }
    return static_cast<float> (sum);
}

#if defined(__SSE2__) && defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
namespace
{
/** True where the processor and the system support AVX. */
bool detectWideForm() noexcept
{
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx") != 0;
}

const bool wideFormAvailable = detectWideForm();
} // namespace

/** The same operations in AVX encodings, four doubles to a register: the
    impulse's four partial sums and four resonators a step. No fused
    multiply-add, so every value is the one the SSE form computes. */
[[gnu::target ("avx")]] float VectorFormantKernel::processWide (float input) noexcept
{
    return processBody (input);
}

float VectorFormantKernel::process (float input) noexcept
{
    return wideFormAvailable ? processWide (input) : processBody (input);
}
#else
float VectorFormantKernel::process (float input) noexcept
{
    return processBody (input);
}
#endif

bool VectorFormantKernel::sameAs (const VectorFormantKernel& other) const noexcept
{
    using filterBits::same;
    const auto& a = resonators;
    const auto& b = other.resonators;
    return tapCount == other.tapCount && paddedTapCount == other.paddedTapCount &&
           resonatorSpan == other.resonatorSpan && writePosition == other.writePosition &&
           staleResonators == other.staleResonators && same (cachedPosition, other.cachedPosition) &&
           same (cachedStructure, other.cachedStructure) && same (cachedResonance, other.cachedResonance) &&
           same (cachedDriveAmount, other.cachedDriveAmount) && same (preGain, other.preGain) && same (a.s1, b.s1) &&
           same (a.s2, b.s2) && same (a.b0, b.b0) && same (a.b1, b.b1) && same (a.a1, b.a1) && same (a.a2, b.a2) &&
           same (reversedTaps, other.reversedTaps) && same (history, other.history);
}

void VectorFormantKernel::followTwin (const VectorFormantKernel& leader) noexcept
{
    if (clearGeneration != leader.clearGeneration)
    {
        *this = leader; // the leader's sample cleared it
        return;
    }
    if (designGeneration != leader.designGeneration)
    {
        resonators = leader.resonators;
        reversedTaps = leader.reversedTaps;
        tapCount = leader.tapCount;
        paddedTapCount = leader.paddedTapCount;
        resonatorSpan = leader.resonatorSpan;
        cachedPosition = leader.cachedPosition;
        cachedStructure = leader.cachedStructure;
        cachedResonance = leader.cachedResonance;
        designGeneration = leader.designGeneration;
    }
    else
    {
        resonators.s1 = leader.resonators.s1;
        resonators.s2 = leader.resonators.s2;
    }
    // Both histories were equal before the leader's sample, which wrote one input twice.
    const auto newest = static_cast<std::size_t> ((leader.writePosition - 1) & historyMask);
    history[newest] = leader.history[newest];
    history[newest + maximumTaps] = leader.history[newest + maximumTaps];
    writePosition = leader.writePosition;
    cachedDriveAmount = leader.cachedDriveAmount;
    preGain = leader.preGain;
    staleResonators = leader.staleResonators;
}

} // namespace velmor
