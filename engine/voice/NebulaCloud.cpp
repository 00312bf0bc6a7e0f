#include "engine/voice/NebulaCloud.h"
#include "engine/voice/NebulaCloudRun.h"

#include "engine/snapshot/SynthParameterBlocks.h"
#include "engine/sources/SourceReaders.h"
#include "engine/sources/TableRead.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace velmor
{

namespace
{

constexpr uint32_t lcgMultiplier = 1664525u;
constexpr uint32_t lcgIncrement = 1013904223u;
constexpr float lcgScale = 1.0f / 8388608.0f; ///< 2^-23: the top 24 bits to 0..2

constexpr float minLengthMs = 15.0f;
constexpr float maxLengthMs = 250.0f;
constexpr double lengthVariation = 0.18;     ///< a grain lasts the length +-18 %
constexpr double pitchSpreadSemitones = 0.7; ///< at full spread
constexpr float panSpread = 0.85f;
constexpr float offsetTravel = 0.35f;
constexpr float sweepTravel = 0.65f;
constexpr double maxFrequencyRatio = 0.45; ///< of the rate
constexpr double bandHeadroom = 0.48;      ///< band levels keep the partials below 0.48 of the rate
constexpr int highestBand = 10;
constexpr float panLaw = 0.70710677f;
constexpr float windowScale = 16.0f; ///< 16 (a (1 - a))^2 is 1 at mid-grain
constexpr double layerSweepShare = 0.25;

float settingOr (float value, float fallback, float low, float high) noexcept
{
    return std::isfinite (value) ? std::clamp (value, low, high) : fallback;
}

float window (double age) noexcept
{
    const auto w = static_cast<float> (age * (1.0 - age));
    return windowScale * w * w;
}

/** The bank as every grain of one cloud frame reads it: locateBankFrames and
    readBankFrame in one inline step, in their float order, with the frame
    count and the frames' base taken once a frame. */
struct GrainBankRead
{
    static constexpr int steps = WavetableFrame::length;
    static constexpr int highestLevel = WavetableFrame::levelCount - 1;

    const WavetableFrame* frames;
    int frameCount;

    explicit GrainBankRead (const WavetableBank& bank) noexcept
        : frames (bank.frames.data())
        , frameCount (bank.frameCount())
    {
    }

    const float* row (int frame, int level) const noexcept
    {
        return frames[frame].levels[static_cast<size_t> (level)].data();
    }

    float read (int bandLevel, float position, double phase) const noexcept
    {
        if (frameCount <= 0)
            return 0.0f;
        const int level = std::clamp (bandLevel, 0, highestLevel);
        const auto [i, t] = tableStepOf<steps> (wrapPhaseUnitQuick (phase));
        if (frameCount < 2)
        {
            const float* lowerRow = row (0, level);
            return lowerRow[i] + (lowerRow[i + 1] - lowerRow[i]) * t;
        }
        return readBetweenFrames (level, position, i, t);
    }

    /** read for a bank of two frames or more, a band level in 0..highestLevel
        and a phase in [0, 1): the same steps, the phase taken as it is (its
        wrap leaves it so, and its step stays inside the row). */
    float readInRange (int level, float position, double phase) const noexcept
    {
        const auto step = tableStepOfInRangePhase<steps> (phase);
        return readBetweenFrames (level, position, step.index, step.weight);
    }

    /** The two frames around a position (two frames or more), each read at step i, weight t. */
    float readBetweenFrames (int level, float position, std::ptrdiff_t i, float t) const noexcept
    {
        const int n = frameCount - 1;
        const float p = std::clamp (std::isnan (position) ? 0.0f : position, 0.0f, 1.0f);
        const float x = static_cast<float> (n) * p;
        const int k = std::clamp (static_cast<int> (x), 0, n);
        const float fraction = x - static_cast<float> (k);
        const float* lowerRow = row (k, level);
        const float* upperRow = row (std::min (k + 1, n), level);
        const float lower = lowerRow[i] + (lowerRow[i + 1] - lowerRow[i]) * t;
        const float upper = upperRow[i] + (upperRow[i + 1] - upperRow[i]) * t;
        return lower + (upper - lower) * fraction;
    }
};

/** Frames from now, up to limit, before the first frame at whose start a
    grain is due to respawn (age >= 1), each grain's age stepped as
    renderWavetable steps it. 0 when one is due now (or an age is NaN). */
size_t framesBeforeARespawn (const NebulaCloudState& cloud, int grains, size_t limit) noexcept
{
    size_t stretch = limit;
    for (int i = 0; i < grains; ++i)
    {
        const auto& grain = cloud.grains[static_cast<size_t> (i)];
        double age = grain.age;
        size_t k = 0;
        while (k < stretch && age < 1.0)
        {
            age += grain.ageStep;
            ++k;
        }
        stretch = k;
    }
    return stretch;
}

/** One grain over frames none of which respawns it, added onto left and
    right with renderWavetable's float steps (its pan stands over them), its
    values held in registers. inRange: the phase provably stays in [0, 1)
    (it starts there and steps by 0..maxFrequencyRatio, wrapping below 1)
    and the bank has two frames or more, so the bank read is readInRange. */
template <bool inRange>
void addGrainFrames (NebulaGrain& grain,
                     const GrainBankRead& read,
                     float framePosition,
                     float basePan,
                     float* left,
                     float* right,
                     size_t frames) noexcept
{
    double phase = grain.phase;
    double age = grain.age;
    const double increment = grain.increment;
    const double ageStep = grain.ageStep;
    const float positionSweep = grain.positionSweep;
    const float positionOffset = grain.positionOffset;
    const int level = std::clamp (grain.bandLevel, 0, GrainBankRead::highestLevel);
    const float p = std::clamp (basePan + grain.panOffset, -1.0f, 1.0f);
    const float leftShare = 1.0f - p;
    const float rightShare = 1.0f + p;
    for (size_t j = 0; j < frames; ++j)
    {
        const auto sweep = static_cast<float> ((age - 0.5) * positionSweep);
        const float position = std::clamp (sweep + framePosition + positionOffset, 0.0f, 1.0f);
        const float v = inRange ? read.readInRange (level, position, phase) : read.read (level, position, phase);

        phase += increment;
        if (phase >= 1.0)
            phase -= 1.0;

        const float shaped = window (age) * v * panLaw;
        left[j] += leftShare * shaped;
        right[j] += rightShare * shaped;
        age += ageStep;
    }
    grain.phase = phase;
    grain.age = age;
}

} // namespace

void renderWavetableCloudRun (NebulaCloudState& cloud,
                              const WavetableBank& bank,
                              double frequency,
                              float framePosition,
                              float basePan,
                              float* left,
                              float* right,
                              size_t frames) noexcept
{
    const int n = std::clamp (cloud.grainCount, 0, NebulaCloudState::maxGrains);
    const double f = std::clamp (frequency, 1.0, maxFrequencyRatio * cloud.sampleRate);
    const GrainBankRead read (bank);
    size_t k = 0;
    while (k < frames)
    {
        const bool settled = cloud.initialised && !cloud.layerMode && f == cloud.cachedBaseHz;
        const size_t stretch = settled ? framesBeforeARespawn (cloud, n, frames - k) : 0;
        if (stretch == 0)
        {
            cloud.renderWavetable (bank, frequency, framePosition, basePan, left[k], right[k]);
            ++k;
            continue;
        }

        // Each frame's sums start at +0, as renderWavetable's do.
        std::fill (left + k, left + k + stretch, 0.0f);
        std::fill (right + k, right + k + stretch, 0.0f);
        for (int i = 0; i < n; ++i)
        {
            auto& grain = cloud.grains[static_cast<size_t> (i)];
            const bool inRange = read.frameCount >= 2 && isUnitPhase (grain.phase) && grain.increment >= 0.0 &&
                                 grain.increment <= maxFrequencyRatio;
            if (inRange)
                addGrainFrames<true> (grain, read, framePosition, basePan, left + k, right + k, stretch);
            else
                addGrainFrames<false> (grain, read, framePosition, basePan, left + k, right + k, stretch);
        }
        for (size_t j = k; j < k + stretch; ++j)
        {
            left[j] *= cloud.gain;
            right[j] *= cloud.gain;
        }
        k += stretch;
    }
}

void NebulaCloudState::copySettings (const NebulaSettings& settings) noexcept
{
    amount = settingOr (settings.amount, 0.0f, 0.0f, 1.0f);
    grainLengthMs = settingOr (settings.sizeMs, defaultLengthMs, minLengthMs, maxLengthMs);
    spread = settingOr (settings.spread, defaultSpread, 0.0f, 1.0f);
    travel = settingOr (settings.travel, defaultTravel, 0.0f, 1.0f);
}

float NebulaCloudState::nextRandom() noexcept
{
    generatorState = generatorState * lcgMultiplier + lcgIncrement;
    return static_cast<float> (generatorState >> 8) * lcgScale - 1.0f;
}

void NebulaCloudState::spawnGrain (NebulaGrain& grain) noexcept
{
    grain.phase = (static_cast<double> (nextRandom()) + 1.0) * 0.5;
    grain.ageStep = 1000.0 / (grainLengthMs * sampleRate * (1.0 + lengthVariation * nextRandom()));
    grain.ratio = std::exp2 (nextRandom() * spread * pitchSpreadSemitones / 12.0);
    grain.panOffset = nextRandom() * spread * panSpread;
    grain.positionOffset = nextRandom() * travel * offsetTravel;
    grain.positionSweep = nextRandom() * travel * sweepTravel;
    grain.age = 0.0;
}

void NebulaCloudState::setBand (NebulaGrain& grain, double frequency) const noexcept
{
    const double t = frequency * grain.ratio;
    if (t <= 0.0 || sampleRate <= 0.0)
    {
        grain.bandLevel = 0;
        grain.increment = 0.0;
        return;
    }
    const double partials = std::max (1.0, std::trunc (bandHeadroom * sampleRate / t));
    int level = 0;
    while (level < highestBand && std::exp2 (level + 1) <= partials)
        ++level;
    grain.bandLevel = level;
    grain.increment = std::min (t / sampleRate, maxFrequencyRatio);
}

void NebulaCloudState::setLayerTerms (NebulaGrain& grain) const noexcept
{
    grain.rateTerm = (grain.ratio - 1.0) / grain.ageStep;
    grain.startTerm = (layerSweepShare * grain.positionSweep + grain.positionOffset) / grain.ageStep;
}

void NebulaCloudState::renderWavetable (
    const WavetableBank& bank, double frequency, float framePosition, float basePan, float& left, float& right) noexcept
{
    const int n = std::clamp (grainCount, 0, maxGrains);
    const double f = std::clamp (frequency, 1.0, maxFrequencyRatio * sampleRate);

    if (!initialised || layerMode)
    {
        for (int i = 0; i < n; ++i)
        {
            auto& grain = grains[static_cast<size_t> (i)];
            spawnGrain (grain);
            grain.age = static_cast<double> (i) / n; // staggered starts
        }
        cachedBaseHz = -1.0;
        initialised = true;
        layerMode = false;
    }

    if (f != cachedBaseHz)
    {
        for (int i = 0; i < n; ++i)
            setBand (grains[static_cast<size_t> (i)], f);
        cachedBaseHz = f;
    }

    const GrainBankRead read (bank);
    float l = 0.0f;
    float r = 0.0f;
    for (int i = 0; i < n; ++i)
    {
        auto& grain = grains[static_cast<size_t> (i)];
        if (grain.age >= 1.0)
        {
            spawnGrain (grain);
            setBand (grain, f);
        }

        const auto sweep = static_cast<float> ((grain.age - 0.5) * grain.positionSweep);
        const float position = std::clamp (sweep + framePosition + grain.positionOffset, 0.0f, 1.0f);
        const float v = read.read (grain.bandLevel, position, grain.phase);

        grain.phase += grain.increment;
        if (grain.phase >= 1.0)
            grain.phase -= 1.0;

        const float p = std::clamp (basePan + grain.panOffset, -1.0f, 1.0f);
        const float shaped = window (grain.age) * v * panLaw;
        l += (1.0f - p) * shaped;
        r += (1.0f + p) * shaped;
        grain.age += grain.ageStep;
    }

    left = l * gain;
    right = r * gain;
}

void NebulaCloudState::renderLayers (const LayeredSetView& layers, float basePan, float& left, float& right) noexcept
{
    left = right = 0.0f;
    if (layers.empty())
        return;

    const int n = std::clamp (grainCount, 0, maxGrains);
    if (!initialised || !layerMode)
    {
        for (int i = 0; i < n; ++i)
        {
            auto& grain = grains[static_cast<size_t> (i)];
            spawnGrain (grain);
            setLayerTerms (grain);
            grain.age = static_cast<double> (i) / n;
        }
        initialised = true;
        layerMode = true;
    }

    float l = 0.0f;
    float r = 0.0f;
    float windowSum = 0.0f;
    for (int i = 0; i < n; ++i)
    {
        auto& grain = grains[static_cast<size_t> (i)];
        if (grain.age >= 1.0)
        {
            spawnGrain (grain);
            setLayerTerms (grain);
        }

        // After k frames the read position is (ratio - 1) k + the start term.
        const auto pair = layers.read (grain.rateTerm * grain.age + grain.startTerm);
        const float p = std::clamp (basePan + grain.panOffset, -1.0f, 1.0f);
        const float w = window (grain.age);
        l += pair[0] * w * (1.0f - p) * panLaw;
        r += pair[1] * w * (1.0f + p) * panLaw;
        grain.age += grain.ageStep;
        windowSum += w;
    }

    const float norm = std::max (windowSum, 1.0f);
    left = l / norm;
    right = r / norm;
}

} // namespace velmor
