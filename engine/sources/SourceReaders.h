#pragma once

#include "engine/sources/FrameSelection.h"
#include "engine/sources/SampleSourceData.h"
#include "engine/sources/TableRead.h"
#include "engine/sources/WavetableBank.h"

#include <cstdint>

namespace velmor
{

/** Stateless readers and shaping functions shared by the sound sources, the
    voice and the editor's visualisers. None allocates or fails; all are
    real-time safe, and the bank readers may also run on the message thread. */

/** The band level for a frequency: the largest i in 0..10 with 2^i <=
    max(1, trunc(0.48 rate / |hz|)); 0 when hz is 0 or the rate is not
    positive. */
int32_t bandLevelForFrequency (double hz, double sampleRate) noexcept;

/** The frames around a table position 0..1 at a band level. */
FrameSelection locateBankFrames (const WavetableBank& bank, int level, float position) noexcept;

/** Reads the selected frames at a phase in cycles (wrapped into 0..1).
    Inline: the renderers call it once per sample. */
inline float readBankFrame (const WavetableBank& bank, const FrameSelection& selection, double phase) noexcept
{
    constexpr int steps = WavetableFrame::length;
    if (selection.frameCount <= 0 || bank.frames.empty())
        return 0.0f;

    // One index and fraction serve both frames.
    const auto [i, t] = tableStepOf<steps> (wrapPhaseUnitQuick (phase));
    const float* lowerRow = bank.row (selection.lowerFrame, selection.bandLevel);
    const float lower = lowerRow[i] + (lowerRow[i + 1] - lowerRow[i]) * t;
    if (selection.frameCount < 2)
        return lower;

    const float* upperRow = bank.row (selection.upperFrame, selection.bandLevel);
    const float upper = upperRow[i] + (upperRow[i + 1] - upperRow[i]) * t;
    return lower + (upper - lower) * selection.fraction;
}

/** readBankFrame through the rows that locateBankFrames stored in the
    selection: the per-sample read of a renderer that keeps its selection
    while the table position and band level stay. The selection must come
    from locateBankFrames on a bank that is still alive. This form takes a
    phase already wrapped by wrapPhaseUnitQuick; readSelectedFrames wraps. */
inline float readSelectedFramesAtWrapped (const FrameSelection& selection, double wrappedPhase) noexcept
{
    constexpr int steps = WavetableFrame::length;
    if (selection.frameCount <= 0)
        return 0.0f;

    const auto [i, t] = tableStepOf<steps> (wrappedPhase);
    const float* lowerRow = selection.lowerRow;
    const float lower = lowerRow[i] + (lowerRow[i + 1] - lowerRow[i]) * t;
    if (selection.frameCount < 2)
        return lower;

    const float* upperRow = selection.upperRow;
    const float upper = upperRow[i] + (upperRow[i + 1] - upperRow[i]) * t;
    return lower + (upper - lower) * selection.fraction;
}

inline float readSelectedFrames (const FrameSelection& selection, double phase) noexcept
{
    return readSelectedFramesAtWrapped (selection, wrapPhaseUnitQuick (phase));
}

/** locateBankFrames then readBankFrame. */
float readBankFrameInterpolated (const WavetableBank& bank, int level, double phase, float position) noexcept;

/** sin(2 pi phase) from the 2049-entry sine table, linearly interpolated. */
float lookupSine (double phase) noexcept;

/** The 2049-entry sine table: value i = sin(2 pi i / 2048). */
const float* sineTable() noexcept;

/** One channel (0 left, 1 right) of sample data at a fractional position;
    0 outside [0, c) where c is limit when 1 <= limit < length, else the length. */
float readSampleFrame (const SampleSourceData& data, int channel, double position, int limit) noexcept;

/** The nearest semitone whose pitch class is allowed by the 12-bit mask
    (ties go to the lower one); unchanged for an empty mask or a non-finite
    input. */
float quantizeToScale (float semitones, int32_t mask) noexcept;

/** The lowbias32 integer hash of x ^ salt. */
constexpr uint32_t hashUnit (uint32_t x, uint32_t salt) noexcept
{
    uint32_t t = x ^ salt;
    t ^= t >> 16;
    t *= 0x7feb352du;
    t ^= t >> 15;
    t *= 0x846ca68bu;
    t ^= t >> 16;
    return t;
}

/** The top 24 bits of hashUnit as a value in [0, 1). */
constexpr double hashUnitInterval (uint32_t x, uint32_t salt) noexcept
{
    return static_cast<double> (hashUnit (x, salt) >> 8) * (1.0 / 16777216.0);
}

/** Four per-unit random constants derived from a seed. */
struct UnitRandomTraits
{
    double trait1 = 0.0; ///< 0..1
    double trait2 = 0.0; ///< 0..1
    double trait3 = 0.0; ///< 0.35..0.50
    double trait4 = 0.0; ///< 0.20..0.30

    explicit UnitRandomTraits (uint32_t seed) noexcept;
};

/** A level a with an offset b applied in the square-root domain; 0 for a
    non-finite argument. */
float safeRatio (float a, float b) noexcept;

/** The percent-to-gain law: 1 below 0 %, 0 at 0 %, else
    10^((expm1(curve p) / expm1(curve) rangeDb - 70) / 20) with p = percent / 100. */
double percentToGain (double percent, double curve, double rangeDb) noexcept;

/** Level law A: -70 dB at the bottom, 0 dB at 1; 0 for x <= 1e-6. */
double levelLawA (double x) noexcept;

/** Level law B: -70 dB at the bottom, +12 dB at 1; 0 for x <= 1e-6. */
double levelLawB (double x) noexcept;

/** The pitch drift shape: two slow sines, blended toward two more above an
    amount of 3 cents. */
float driftCurve (double phaseA, double phaseB, double phaseC, double phaseD, float amount) noexcept;

/** A steep S-curve of x in 0..1 blended in by amount. */
double sCurve (double x, double amount) noexcept;

/** A smooth pulse of the given width around centre (Chebyshev series). */
double pulseWindow (double position, double centre, double width, bool rounded) noexcept;

/** base plus a decibel boost limited by the partial index. */
double limitedDbGain (double scale, double base, double index, double amount, double decibels) noexcept;

/** The two-sample feedback ring of an oscillator unit. */
struct FeedbackRing
{
    float values[2]{};
    int32_t index = 0;
    int32_t delay = 1; ///< 1 or 2

    void clear() noexcept
    {
        values[0] = values[1] = 0.0f;
        index = 0;
    }

    /** The value written delay samples ago. */
    float read() const noexcept { return values[index]; }
};

/** Stores clamp(value, -8, 8) (0 when not finite) and advances the ring. */
void pushFeedbackSample (FeedbackRing& ring, float value) noexcept;

} // namespace velmor
