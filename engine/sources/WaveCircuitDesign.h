#pragma once

#include "engine/sources/SourceReaders.h"
#include "engine/sources/WaveFoldTable.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>

// The pieces of the Wave Circuit design that both of its forms (the table
// mode of a wavetable unit and the Lumen wavetable source) share: the
// modulator waves, the phase shapes, the pulse-width warp, the two fold laws,
// the noise step, the carrier's read phase, the table position and the
// first-order DC high-pass. Pure inline functions on doubles, real-time safe.

namespace velmor::wavecircuit
{

/** Control numbers less one: the index of each control in the 40. */
enum Control : size_t
{
    phaseSkew = 0,
    fold = 1,
    phaseMod = 2,
    freqMod = 3,
    modRatio = 4,
    modHz = 5,
    modTuning = 6,
    modCoarse = 7,
    modFine = 8,
    phaseShape = 9,
    foldShape = 10,
    modWave = 11,
    modType = 12,
    tableMorph = 13,
    sourceLevel = 14,
    keyFollow = 15,
    mixerLevel = 16,
    modLevel = 17,
    pulseWidth = 18,
    tuneOffset = 19,
    widthShape = 20,
    fmRange = 21,
    modPhase = 22,
    modRandom = 23,
    noiseMod = 24,
    noiseTone = 25,
    noiseLevel = 26,
    linkGroup = 27,
    linkPhase = 28,
    skewMod = 29,
    foldMod = 30,
    dcCut = 31,
    modReset = 32,
    modInput = 38,
};

/** The modulation types. */
inline constexpr int linearFm = 0;
inline constexpr int exponentialFm = 1;
inline constexpr int amplitudeModulation = 2;

/** MOD TUNING: 1 follows the note, 2 a fixed Hz, 3 a ratio of the carrier, else a coarse/fine ratio. */
inline constexpr int tuningNote = 1;
inline constexpr int tuningHz = 2;
inline constexpr int tuningRatio = 3;

/** A live modulation input is bounded to +-64. */
inline constexpr double liveInputLimit = 64.0;
/** The wave's largest step per sample either way. */
inline constexpr double maximumStep = 0.49;

inline double frac (double x) noexcept
{
    return x - std::floor (x);
}

inline int rounded (float x) noexcept
{
    return static_cast<int> (std::lround (x));
}

inline double sin1 (double x) noexcept
{
    return static_cast<double> (lookupSine (x));
}

/** K(p, m): the knee that moves the middle of the cycle to m. */
inline double knee (double p, double m) noexcept
{
    return p < m ? 0.5 * p / m : 0.5 + 0.5 * (p - m) / (1.0 - m);
}

/** The live modulation input as the design reads it: 0 when not finite, else within +-64. */
inline double boundedLiveInput (float input) noexcept
{
    return std::isfinite (input) ? std::clamp (static_cast<double> (input), -liveInputLimit, liveInputLimit) : 0.0;
}

/** The internal modulator at phase x by MOD WAVE, its sine read inline from
    the sine table (sineTable(), which a run fetches once). */
inline double modulatorWave (double x, int wave, const float* sine) noexcept
{
    switch (wave)
    {
        case 1:
            return 1.0 - 4.0 * std::abs (x - 0.5);
        case 2:
            return 2.0 * x - 1.0;
        case 3:
            return x < 0.5 ? 1.0 : -1.0;
        case 4:
            return 1.0 - 2.0 * x;
        default:
            return static_cast<double> (readTableRow (sine, x));
    }
}

/** The carrier phase G shaped by PHASE SHAPE at skew s > 0 (not yet wrapped). */
inline double shapePhase (double g, double s, int shape) noexcept
{
    constexpr double twoPi = 2.0 * std::numbers::pi;
    switch (shape)
    {
        case 0:
            return sCurve (g, s);
        case 1:
            return g + (1.0 - std::cos (twoPi * g)) * s / twoPi;
        case 2:
            return g < 0.5 ? (1.0 + s) * g : (1.0 - s) * (g - 0.5) + 0.5 * (1.0 + s);
        case 3:
            return (1.0 + s) * g;
        case 4:
        {
            const double w = 0.499 * s;
            return g < w ? 0.0 : (g - w) / (1.0 - w);
        }
        case 5:
            return g + 0.2 * s * sin1 (frac (3.0 * g));
        case 6:
            return knee (g, 0.5 - 0.49 * s);
        default:
            return g;
    }
}

/** The pulse-width warp of G at width k (not 0.5): centred (WIDTH SHAPE on)
    keeps the wave's midpoint, else the knee. */
inline double warpWidth (double g, double k, bool centred) noexcept
{
    if (!centred)
        return knee (g, k);
    const double l = frac (g + 0.5 * k);
    return frac (l < k ? 0.5 * l / k - 0.25 : 0.5 * (l - k) / (1.0 - k) + 0.25);
}

/** The coefficients of the asymmetric fold curve at L = depth / 6 in 0..1,
    blended between the rows around L. */
inline std::array<double, wavefold::coefficientCount> foldCoefficients (double l) noexcept
{
    using wavefold::breakpoints;
    using wavefold::rows;
    size_t upper = 1;
    while (upper + 1 < breakpoints.size() && breakpoints[upper] < l)
        ++upper;
    const size_t lower = upper - 1;
    const double t = std::clamp ((l - breakpoints[lower]) / (breakpoints[upper] - breakpoints[lower]), 0.0, 1.0);
    std::array<double, wavefold::coefficientCount> c{};
    for (size_t j = 0; j < c.size(); ++j)
        c[j] = rows[lower][j] + (rows[upper][j] - rows[lower][j]) * t;
    return c;
}

/** sum of c_j T_j(x) by the Clenshaw recurrence. */
inline double chebyshevSum (const std::array<double, wavefold::coefficientCount>& c, double x) noexcept
{
    double b1 = 0.0;
    double b2 = 0.0;
    for (size_t j = c.size() - 1; j >= 1; --j)
    {
        const double b0 = 2.0 * x * b1 - b2 + c[j];
        b2 = b1;
        b1 = b0;
    }
    return x * b1 - b2 + c[0];
}

/** The asymmetric fold law: folds only negative samples, at depth f 0..6. */
inline double foldAsymmetric (double y, double f) noexcept
{
    if (!(y < 0.0) || !(f > 0.0))
        return y;
    const double k = std::min (1.0, -y);
    const double x = 2.0 * k - 1.0;
    const double l = std::clamp (f / 6.0, 0.0, 1.0);
    return (chebyshevSum (foldCoefficients (l), x) - 1.0) * k;
}

/** The sine fold law at depth f > 0 with FOLD SHAPE 0 (sine), 1 (triangle) or 2 (sine with its octave). */
inline double foldSine (double y, double f, int shape) noexcept
{
    if (!(f > 0.0))
        return y;
    const double yc = std::clamp (y, -1.0, 1.0);
    const double angle = std::numbers::pi * std::max (f, 1.0) * yc;
    double z = std::sin (angle);
    if (shape == 1)
        z = std::asin (z) * 0.636619772;
    else if (shape == 2)
        z = 0.75 * z + 0.25 * std::sin (2.0 * angle);
    return yc + (z - yc) * std::min (f, 1.0);
}

/** The xorshift32 step; returns white noise in [-1, 1). */
inline double stepWhiteNoise (uint32_t& state) noexcept
{
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return static_cast<double> (state >> 8) * (1.0 / 8388608.0) - 1.0;
}

/** The noise step: white noise from the xorshift state, toned darker below
    NOISE TONE 0 (the one-pole low-pass at this coefficient, made up by
    gain) and brighter above (the step from the previous white sample). */
inline double tonedNoise (
    uint32_t& state, double& lowpass, double& previousWhite, double coefficient, double gain, double tone) noexcept
{
    const double white = stepWhiteNoise (state);
    lowpass += (white - lowpass) * coefficient;
    const double toned = tone < 0.0 ? lowpass * gain : (white - previousWhite) * 0.70710677;
    previousWhite = white;
    return std::abs (tone) * (toned - white) + white;
}

/** The largest exponent of the exponential FM's pitch factor either way. */
inline constexpr double exponentLimit = 10.0;

/** What a block of the design holds for its modulator, its noise and the
    carrier's modulated frequency, and the per-sample steps that read it. */
struct ModulatorRun
{
    const float* sine = nullptr;
    bool liveInput = false;
    double live = 0.0;
    bool shifted = false;
    double shift = 0.0;
    int wave = 0;
    bool noiseModulates = false;
    double noiseWeight = 0.0;
    double noiseCoefficient = 0.0;
    double noiseGain = 0.0;
    double tone = 0.0;
    int type = 0;
    double fmDepthHz = 0.0;
    double exponentScale = 0.0;

    /** The modulator at phase x, or the live input in its place. */
    double modulator (double x) const noexcept
    {
        return liveInput ? live : modulatorWave (shifted ? frac (x + shift) : x, wave, sine);
    }

    /** The noise step, toned darker below 0 and brighter above; NOISE MOD draws the modulator m toward it. */
    double noise (uint32_t& state, double& lowpass, double& previousWhite, double& m) const noexcept
    {
        const double o = tonedNoise (state, lowpass, previousWhite, noiseCoefficient, noiseGain, tone);
        if (noiseModulates)
            m += (o - m) * noiseWeight;
        return o;
    }

    /** True where frequency (carrier, m) is the same for every finite m:
        no FM depth (a product with m is then a zero, which leaves a carrier
        other than 0 as it is; 2^0 is exactly 1), or no FM at all. */
    bool frequencyIgnoresModulator (double carrier) const noexcept
    {
        if (type == linearFm)
            return fmDepthHz == 0.0 && carrier != 0.0;
        if (type == exponentialFm)
            return exponentScale == 0.0;
        return true;
    }

    /** The carrier's frequency under the modulation type at modulator m. */
    double frequency (double carrier, double m) const noexcept
    {
        if (type == linearFm)
            return carrier + m * fmDepthHz;
        if (type == exponentialFm)
            return carrier * std::exp2 (std::clamp (exponentScale * m, -exponentLimit, exponentLimit));
        return carrier;
    }
};

/** A block's modulator run from the controls, the live input, MOD WAVE and
    MOD TYPE, NOISE MOD's weight, the noise low-pass's coefficient and gain
    and the linear FM's depth in Hz. */
inline ModulatorRun makeModulatorRun (const std::array<float, 40>& c,
                                      float liveInput,
                                      int wave,
                                      int type,
                                      double noiseWeight,
                                      double noiseCoefficient,
                                      double noiseGain,
                                      double fmDepthHz) noexcept
{
    const auto v = [&c] (Control k) { return static_cast<double> (c[k]); };
    ModulatorRun r;
    r.sine = sineTable();
    r.liveInput = c[modInput] >= 0.5f;
    r.live = r.liveInput ? boundedLiveInput (liveInput) : 0.0;
    r.shifted = c[modPhase] != 0.0f;
    r.shift = v (modPhase) / 360.0;
    r.wave = wave;
    r.noiseModulates = c[noiseMod] > 0.0f && !r.liveInput;
    r.noiseWeight = noiseWeight;
    r.noiseCoefficient = noiseCoefficient;
    r.noiseGain = noiseGain;
    r.tone = v (noiseTone);
    r.type = type;
    r.fmDepthHz = fmDepthHz;
    const double fm = v (freqMod);
    r.exponentScale = 4.4 * fm * fm;
    return r;
}

/** The carrier's read phase and what the modulator moves with it. */
struct ShapedCarrier
{
    double phase = 0.0;     ///< the read phase, in 0..1
    double skew = 0.0;      ///< PHASE SKEW with SKEW MOD, in 0..1
    double foldDepth = 0.0; ///< FOLD with FOLD MOD, in 0..6 where modulated
};

/** The carrier's read phase at modulator value m: the phase modulation,
    the linked modulator phase, PHASE SHAPE at the modulated skew and the
    pulse-width warp; with it the modulated fold depth. Built from the
    controls once a run, so that the per-sample step reads locals, not the
    control array (which a store to the output could alias); each product
    is formed in the order the per-sample expression had, so the values are
    the same. */
struct CarrierShaper
{
    double phaseModScale = 0.0; ///< 2 PHASE MOD
    bool linked = false;        ///< LINK PHASE on with a MOD PHASE
    double linkShift = 0.0;     ///< MOD PHASE in cycles
    double skewBase = 0.0;      ///< PHASE SKEW in 0..1
    bool skewModulated = false;
    double skewModulation = 0.0;
    bool foldModulated = false;
    double foldBase = 0.0;
    double foldModScale = 0.0; ///< 6 FOLD MOD
    int shape = 0;             ///< PHASE SHAPE
    bool widthWarped = false;  ///< PULSE WIDTH away from 0.5
    double width = 0.5;
    bool centred = false; ///< WIDTH SHAPE on

    explicit CarrierShaper (const std::array<float, 40>& c) noexcept
    {
        const auto v = [&c] (Control k) { return static_cast<double> (c[k]); };
        phaseModScale = 2.0 * v (phaseMod);
        linked = c[linkPhase] >= 0.5f && c[modPhase] != 0.0f;
        linkShift = v (modPhase) / 360.0;
        skewBase = std::clamp (v (phaseSkew), 0.0, 1.0);
        skewModulated = c[skewMod] != 0.0f;
        skewModulation = v (skewMod);
        foldModulated = c[foldMod] != 0.0f;
        foldBase = v (fold);
        foldModScale = 6.0 * v (foldMod);
        shape = rounded (c[phaseShape]);
        widthWarped = c[pulseWidth] != 0.5f;
        width = v (pulseWidth);
        centred = c[widthShape] >= 0.5f;
    }

    /** True where the shaping is the same for every finite m: no phase, skew
        or fold modulation (the product with m is then a zero, and the phase
        it joins is wrapped by frac, which gives +0 for either zero). */
    bool ignoresModulator() const noexcept { return phaseModScale == 0.0 && !skewModulated && !foldModulated; }

    ShapedCarrier operator() (double carrierPhase, double phaseOffset, double m) const noexcept
    {
        ShapedCarrier shaped;
        double g = frac (carrierPhase + phaseOffset + phaseModScale * m);
        if (linked)
            g = frac (g + linkShift);

        double skew = skewBase;
        if (skewModulated)
            skew = std::clamp (skew + skewModulation * m, 0.0, 1.0);
        shaped.foldDepth = foldModulated ? std::clamp (foldBase + foldModScale * m, 0.0, 6.0) : foldBase;
        if (skew > 0.0)
            g = frac (shapePhase (g, skew, shape));

        if (widthWarped)
            g = warpWidth (g, width, centred);
        shaped.phase = g;
        shaped.skew = skew;
        return shaped;
    }
};

/** The table position read, snapped to whole frames of a bank of this many while TABLE MORPH is off. */
inline float readTablePosition (const std::array<float, 40>& c, float position, int frames) noexcept
{
    if (c[tableMorph] < 0.5f && frames > 1)
    {
        const float last = static_cast<float> (frames - 1);
        position = std::nearbyint (last * position) / last;
    }
    return position;
}

/** A first-order DC high-pass with memories x1, y1; y1 flushes below 1e-30. */
struct DcHighPass
{
    double x1 = 0.0;
    double y1 = 0.0;

    double run (double in, double a) noexcept
    {
        double y = (in - x1) * (a + 1.0) * 0.5 + a * y1;
        x1 = in;
        if (std::abs (y) < 1.0e-30)
            y = 0.0;
        y1 = y;
        return y;
    }
};

/** The band level of a read at frequency w Hz: 0 without a pitch or rate,
    else the largest i in 0..10 with 2^i <= max(1, trunc(0.48 fs / w)). */
inline int32_t bandLevelAt (double w, double fs) noexcept
{
    return w > 0.0 && fs > 0.0 ? bandLevelForFrequency (w, fs) : 0;
}

/** bandLevelAt for a run of reads at one rate whose frequency moves every
    sample (under FM): the same level, found by comparisons against the
    highest frequency of each level instead of a division a sample. Those
    frequencies are found once, on the first call, from bandLevelAt itself:
    the level only falls as the frequency rises, so each is the last double
    below which bandLevelAt still gives that level, and reads at or below it
    and above the next one give it exactly. Where a threshold cannot be
    confirmed (no rate), every call goes to bandLevelAt. Plain data on the
    stack of a run; real-time safe. */
class BandLevelSearch
{
public:
    explicit BandLevelSearch (double fs) noexcept
        : rate (fs)
    {
    }

    int32_t levelOf (double w) noexcept
    {
        if (!built)
            build();
        if (!usable)
            return bandLevelAt (w, rate);
        if (!(w > 0.0))
            return 0;
        // The last level first: under FM the read moves by a little a sample.
        if (w <= highest[static_cast<size_t> (last)] && w > highest[static_cast<size_t> (last) + 1])
            return last;
        int32_t level = 0;
        while (level < topLevel && w <= highest[static_cast<size_t> (level) + 1])
            ++level;
        last = level;
        return level;
    }

private:
    static constexpr int32_t topLevel = WavetableFrame::levelCount - 1;
    /** A threshold lies within this many doubles of its first guess. */
    static constexpr int searchSteps = 4;

    void build() noexcept
    {
        built = true;
        usable = rate > 0.0;
        constexpr double infinity = std::numeric_limits<double>::infinity();
        highest[0] = infinity;
        highest[static_cast<size_t> (topLevel) + 1] = 0.0;
        for (int32_t i = 1; i <= topLevel && usable; ++i)
        {
            const auto reaches = [this, i] (double w) { return bandLevelAt (w, rate) >= i; };
            // The guess: the frequency whose harmonic count is exactly 2^i.
            double w = std::ldexp (0.48 * rate, -i);
            for (int n = 0; n < searchSteps && reaches (std::nextafter (w, infinity)); ++n)
                w = std::nextafter (w, infinity);
            for (int n = 0; n < searchSteps && !reaches (w); ++n)
                w = std::nextafter (w, 0.0);
            usable = reaches (w) && !reaches (std::nextafter (w, infinity)) && w < highest[static_cast<size_t> (i) - 1];
            highest[static_cast<size_t> (i)] = w;
        }
    }

    double rate;
    bool built = false;
    bool usable = false;
    int32_t last = 0;
    /** highest[i]: the highest frequency at level i or above; [0] infinity, [11] 0. */
    std::array<double, static_cast<size_t> (topLevel) + 2> highest{};
};

} // namespace velmor::wavecircuit
