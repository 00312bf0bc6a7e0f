#include "engine/sources/AdditivePartialTable.h"
#include "engine/sources/OscillatorUnit.h"
#include "engine/sources/PartialBankKernel.h"
#include "engine/sources/PartialDesignLaws.h"
#include "engine/sources/PartialEngineRuns.h"

#include <algorithm>
#include <cmath>

// "Lumen / Harmonic": up to 512 sustained sine partials laid out by a
// ratio, optionally grouped into clusters, weighted by the base spectrum,
// tilt, parity, two morphable spectral profiles and a partial window,
// frequency-modulated by a modulator and spread in stereo by one of three
// imaging modes. The partials live in the unit's shared workspace: ratio
// (before the modulation), window (the window FM share), gain (the target
// amplitude), aux (the smoothed amplitude), midWeight and sideWeight.

namespace velmor
{

namespace
{

namespace pc = partialcontrol;

constexpr double maximumIncrement = 0.49;
constexpr int designInterval = 32;
constexpr float outputScale = 0.2420675f;
/** Frequency modulation is scaled to 4 kHz of deviation over the fundamental. */
constexpr double modulationDeviationHz = 4000.0;
/** Partials fade out over the last 0.025 cycles per sample below 0.49. */
constexpr double nyquistFadeSpan = 0.025;
constexpr double ratioLimit = 1048576.0;
constexpr float inverseSqrt2 = 0.70710677f;
constexpr float audibleAmplitude = 1.0e-6f;
constexpr uint32_t motionStepSpread = 2246822507u;
constexpr uint32_t motionPairSalt = 3266489909u;
/** The counter that holds how many partials the last design made. */
constexpr size_t designedCountSlot = 0;

enum class Imaging
{
    split = 0,
    random = 1,
    periodic = 2,
};

double lerp (double x, double y, double t) noexcept
{
    return x + t * (y - x);
}

/** The layout index E of partial i (number n = i + 1). */
double layoutIndex (const PartialStructureState::Controls& c, bool continueTail, int i) noexcept
{
    if (c[pc::windowMode] < 0.5f)
        return i;

    const int n = i + 1;
    const double a = c[pc::clusterDensity] / 100.0;
    const double v = std::max (static_cast<double> (c[pc::clusterSize]), 1.0);

    if (continueTail)
    {
        const double clusters = std::round (c[pc::clusters]);
        const long cc = n - std::lround (c[pc::clusterPosition]);
        const long u = static_cast<long> (v);
        const long total = static_cast<long> (clusters * v);
        if (cc < 0)
            return i;
        if (cc < total)
            return i - a * (cc - lerp (static_cast<double> (cc / u), static_cast<double> (cc / (u + 1)), v - u));
        return i - a * (static_cast<double> (total) - clusters);
    }

    const double start = c[pc::clusterPosition];
    if (n < start || n >= c[pc::clusterSize] * c[pc::clusters] + start)
        return i;
    const double hh = std::floor (v);
    const double e = n - start;
    const double j = lerp (std::floor (e / hh), std::floor (e / (hh + 1.0)), v - hh);
    return a * j + start - 1.0 + (1.0 - a) * e;
}

/** R(s): a triangular random value in [-1, 1) for partial key k, step s. */
double motionRandom (uint32_t key, uint32_t seed, int32_t step) noexcept
{
    if (step == 0)
        return 0.0;
    const uint32_t m = (key ^ seed) ^ (static_cast<uint32_t> (step) * motionStepSpread);
    const auto top = [] (uint32_t x) { return static_cast<double> (partialHash (x) >> 8); };
    return (top (m) + top (m ^ motionPairSalt)) / 16777216.0 - 1.0;
}

} // namespace

void OscillatorUnit::smoothHarmonicAmplitudes (int count, int loopCount) noexcept
{
    // The smoothed amplitudes start at their targets when not primed, at 0
    // for partials at or above the previous count, and follow their targets
    // (0 beyond the count) by the 115 ms one-pole; a partial beyond the
    // count still above 1e-6 keeps the count extended.
    auto& st = partialStructureState;
    auto& w = st.workspace();
    const float coefficient = st.levelCoefficient;
    if (!st.primed)
        for (int i = 0; i < loopCount; ++i)
            w.aux[static_cast<size_t> (i)] = i < count ? w.gain[static_cast<size_t> (i)] : 0.0f;
    else
        for (int i = std::max (st.previousCount, 0); i < loopCount; ++i)
            w.aux[static_cast<size_t> (i)] = 0.0f;

    for (int i = 0; i < count; ++i)
        w.aux[static_cast<size_t> (i)] +=
            (w.gain[static_cast<size_t> (i)] - w.aux[static_cast<size_t> (i)]) * coefficient;

    int extended = count;
    for (int i = count; i < loopCount; ++i)
    {
        auto& a = w.aux[static_cast<size_t> (i)];
        a -= a * coefficient;
        if (a > audibleAmplitude)
            extended = i + 1;
    }
    st.primed = true;
    st.previousCount = extended;
}

void OscillatorUnit::designLumenHarmonic (int count, double increment, double ratioOffset, double windowScale) noexcept
{
    auto& st = partialStructureState;
    auto& w = st.workspace();
    const auto& c = st.controls;
    const auto& table = additivePartialTable();
    const auto& options = settings.head;

    const bool additiveWindow = options.lumenOptionWords[harmonicoption::additiveWindowGain] != 0;
    const bool windowAfterProfile = options.lumenOptionWords[harmonicoption::windowAfterProfile] != 0;
    const bool linearSplit = options.lumenOptions[harmonicoption::linearSplitPanning];
    const bool motion = options.lumenOptions[harmonicoption::motionPanning];
    const bool amplitudeWindow = c[pc::windowMode] < 0.5f;
    const double windowGain = c[pc::windowGain];
    const double tiltPower = partialTiltPower (c[pc::tilt]);
    const double tiltStart = std::max (static_cast<double> (c[pc::tiltStart]), 1.0);
    const double depth = c[pc::shapeDepth];
    const auto imaging = static_cast<Imaging> (std::lround (c[pc::imaging]));
    const bool linearLaw = imaging == Imaging::split ? linearSplit : motion;
    const uint32_t seed = st.seed;

    const auto applyAdditiveWindow = [&] (double base, double f, int n)
    {
        if (!additiveWindow || !amplitudeWindow || windowGain == 0.0)
            return f;
        return limitedDbGain (base, f, n, pulseWindow (n, c[pc::windowPosition], c[pc::windowSize], true), windowGain);
    };

    // The split pans every odd partial alike and every even one alike.
    const bool split = imaging != Imaging::random && imaging != Imaging::periodic;
    float oddMid = 0.0f, oddSide = 0.0f, evenMid = 0.0f, evenSide = 0.0f;
    if (split && !linearLaw)
    {
        equalPowerPanWeights (std::clamp (static_cast<double> (c[pc::oddPan]), -1.0, 1.0), oddMid, oddSide);
        equalPowerPanWeights (std::clamp (static_cast<double> (c[pc::evenPan]), -1.0, 1.0), evenMid, evenSide);
    }

    for (int i = 0; i < count; ++i)
    {
        const int n = i + 1;
        const auto k = static_cast<size_t> (i);
        const double base = table[k].gain;
        // x to the power 0 is 1 for every x.
        double f = tiltPower == 0.0 ? base : base * std::min (1.0, std::pow (n / tiltStart, tiltPower));
        const double parity = partialParityWeight (n, c[pc::parity]);

        if (!windowAfterProfile)
            f = applyAdditiveWindow (base, f, n);
        if (!(additiveWindow && windowAfterProfile))
            f *= parity;

        double g = depth != 0.0
                       ? partialProfileGain (
                             table[k].octave - c[pc::section], c[pc::shapeA], c[pc::shapeB], c[pc::shapeMorph], depth)
                       : 1.0;
        if (!additiveWindow && amplitudeWindow && windowGain != 0.0)
            g *= std::pow (10.0, windowGain / 20.0 * pulseWindow (n, c[pc::windowPosition], c[pc::windowSize], false));
        f *= std::clamp (g, 0.0, 1.0);
        if (additiveWindow && windowAfterProfile)
            f = applyAdditiveWindow (base, f, n) * parity;

        w.window[k] = static_cast<float> (pulseWindow (n, c[pc::windowPosition], c[pc::windowSize], false));
        const double ratio = w.ratio[k] + ratioOffset + windowScale * w.window[k];
        w.gain[k] = static_cast<float> (
            f * std::clamp (static_cast<double> (c[pc::partials]) - i, 0.0, 1.0) *
            std::clamp ((maximumIncrement - std::abs (ratio * increment)) / nyquistFadeSpan, 0.0, 1.0));

        double pan = 0.0;
        switch (imaging)
        {
            case Imaging::random:
            {
                const uint32_t key = static_cast<uint32_t> (n) * 2654435769u;
                if (motion)
                    pan = lerp (motionRandom (key, seed, st.motionStep),
                                motionRandom (key, seed, st.motionStep + 1),
                                st.motionFraction) *
                          std::pow (c[pc::randomDepth] / 100.0, 1.25);
                else
                    pan = lookupSine (0.05 * c[pc::randomRate] * st.time + partialRandomOffset (n)) *
                          c[pc::randomDepth] / 100.0;
                break;
            }
            case Imaging::periodic:
                if (motion)
                    pan = lookupSine (0.5 * i * c[pc::periods] + st.randomValue - 0.08076 * st.time) *
                          std::min (0.02 * c[pc::periodicDepth], 1.0);
                else
                    pan = lookupSine (n * static_cast<double> (c[pc::periods])) * c[pc::periodicDepth] / 100.0;
                break;
            case Imaging::split:
            default:
                pan = n % 2 == 1 ? c[pc::oddPan] : c[pc::evenPan];
                break;
        }

        pan = std::clamp (pan, -1.0, 1.0);
        if (linearLaw)
        {
            w.midWeight[k] = inverseSqrt2;
            w.sideWeight[k] = i == 0 ? 0.0f : static_cast<float> (-pan) * inverseSqrt2;
        }
        else if (split)
        {
            w.midWeight[k] = n % 2 == 1 ? oddMid : evenMid;
            w.sideWeight[k] = n % 2 == 1 ? oddSide : evenSide;
        }
        else
            equalPowerPanWeights (pan, w.midWeight[k], w.sideWeight[k]);
    }

    if (imaging == Imaging::random && motion)
    {
        const double x = 320.0 * c[pc::randomRate] / st.sampleRate + st.motionFraction;
        const double whole = std::trunc (x);
        st.motionStep += static_cast<int32_t> (whole);
        st.motionFraction = x - whole;
    }
}

namespace
{

/** What holds for every sample of a block: the pitch (step 3), the
    modulator's rate and the count and layout's inputs (step 6). */
struct HarmonicPitch
{
    double fs;
    /** The unit's own increment, which its phase steps by. */
    double k;
    /** The fundamental's increment, which the partials step by. */
    double f;
    double modulatorHz;
    /** The modulator's step as its wave's band limit reads it. */
    double modulatorStep;
    double deviation;
    int modWave;
    bool cleanEdges;
    int count;
};

HarmonicPitch harmonicPitch (const OscillatorUnit& unit) noexcept
{
    const auto& st = unit.partialStructureState;
    const auto& c = st.controls;
    HarmonicPitch h;
    h.fs = st.sampleRate;
    h.k = std::clamp (unit.frequency / h.fs, 0.0, maximumIncrement);
    h.f = partialFundamentalIncrement (c, unit.note, h.k);
    const double fundamentalHz = h.fs * std::abs (h.f);
    h.modulatorHz = partialModulatorHz (c, unit.note, fundamentalHz);
    h.modulatorStep = std::min (h.modulatorHz / h.fs, maximumIncrement);
    h.deviation = modulationDeviationHz / std::max (fundamentalHz, 1.0e-12);
    h.modWave = static_cast<int> (std::lround (c[pc::modWave]));
    h.cleanEdges = unit.settings.head.lumenOptionWords[harmonicoption::cleanModulatorEdges] != 0;
    h.count = partialDesignCount (c[pc::partials], c[pc::limit]);
    return h;
}

/** A sample's modulation (steps 4 and 5): the ratio offset and the window scale. */
struct HarmonicModulation
{
    double ratioOffset;
    double windowScale;
};

HarmonicModulation harmonicModulation (const PartialStructureState& st, const HarmonicPitch& h) noexcept
{
    const auto& c = st.controls;
    const double o = partialModulatorWave (st.modulatorPhase, h.modWave, h.cleanEdges, h.modulatorStep);
    const double ratioOffset = std::clamp (c[pc::ratioFm] * h.deviation * o, -ratioLimit, ratioLimit);
    const double windowScale =
        c[pc::windowFm] != 0.0f ? std::clamp (2.0 * c[pc::windowFm] * h.deviation * o, -ratioLimit, ratioLimit) : 0.0;
    return { ratioOffset, windowScale };
}

/** The sample's phase offset e (step 9) for the unit's phase. */
double harmonicOffset (double phase, double phaseOffset) noexcept
{
    const double offset = std::isfinite (phaseOffset) ? phaseOffset : 0.0;
    double p = phase + offset;
    p -= std::floor (p);
    return nearestCycleOffset (p - phase);
}

/** Step 10: the modulator and the note time advance (the unit's phase by h.k after them). */
void advanceHarmonic (PartialStructureState& st, const HarmonicPitch& h) noexcept
{
    st.modulatorPhase += std::min (h.modulatorHz, maximumIncrement * h.fs) / h.fs;
    st.modulatorPhase -= std::floor (st.modulatorPhase);
    st.time += 1.0 / h.fs;
}

} // namespace

void PartialEngineRuns::takeHarmonicControls (OscillatorUnit& unit) noexcept
{
    auto& st = unit.partialStructureState;
    const auto& requested = unit.settings.tail.partialStructureControls;

    // 1. The level, when a level control moved.
    if (st.level < 0.0f || requested[pc::sourceLevel] != st.controls[pc::sourceLevel] ||
        requested[pc::mixerLevel] != st.controls[pc::mixerLevel])
        st.level = static_cast<float> (partialDesignLevel (requested[pc::sourceLevel], requested[pc::mixerLevel]));

    // 2. The live controls, the options and the note.
    st.controls = requested;
    const bool smooth = unit.settings.head.lumenOptions[harmonicoption::smoothAmplitudes];
    if (smooth != st.smoothAmplitudes)
    {
        st.smoothAmplitudes = smooth;
        st.primed = false;
        st.previousCount = 0;
    }
    st.note = unit.note;
    st.lastUnitPhase = unit.phase;
}

namespace
{

/** Random imaging pans by the note's time or a running motion, and the
    periodic motion by the time: those designs move every time. */
bool harmonicDesignReadsTime (const PartialStructureState::Controls& c, bool motion) noexcept
{
    const auto imaging = static_cast<Imaging> (std::lround (c[pc::imaging]));
    return imaging == Imaging::random || (imaging == Imaging::periodic && motion);
}

/** The option flags and words the layout and the design read, one bit each. */
uint32_t harmonicDesignOptions (const SourceModelSettings::Head& head) noexcept
{
    const auto bit = [] (bool on, int at) { return on ? 1u << at : 0u; };
    return bit (head.lumenOptions[harmonicoption::clusterTailContinue], 0) |
           bit (head.lumenOptions[harmonicoption::linearSplitPanning], 1) |
           bit (head.lumenOptions[harmonicoption::motionPanning], 2) |
           bit (head.lumenOptionWords[harmonicoption::additiveWindowGain] != 0, 3) |
           bit (head.lumenOptionWords[harmonicoption::windowAfterProfile] != 0, 4);
}

/** True where the last design was for these inputs (its arrays stand as
    this one would write them); otherwise they are kept for the next. */
bool harmonicDesignHeld (OscillatorUnit& unit, double f, double ratioOffset, double windowScale) noexcept
{
    auto& st = unit.partialStructureState;
    const auto& head = unit.settings.head;
    if (harmonicDesignReadsTime (st.controls, head.lumenOptions[harmonicoption::motionPanning]))
    {
        st.harmonicInputs.forget();
        return false;
    }
    PartialDesignInputs next;
    next.controls = st.controls;
    next.increment = f;
    next.ratioOffset = ratioOffset + 0.0;
    next.windowScale = windowScale + 0.0;
    next.options = harmonicDesignOptions (head);
    return st.harmonicInputs.matchOrTake (next);
}

} // namespace

bool PartialEngineRuns::designHarmonicIfDue (
    OscillatorUnit& unit, int count, double f, double ratioOffset, double windowScale) noexcept
{
    // 7., 8. The layout, and the design every 32 samples
    // (and at once when the count grew past the designed partials, whose
    // values would otherwise be stale); a design for the last one's inputs
    // leaves its arrays as they are.
    auto& st = unit.partialStructureState;
    auto& w = st.workspace();
    const auto& c = st.controls;
    if (st.designCountdown > 0 && count <= st.counters[designedCountSlot])
        return false;
    st.designCountdown = designInterval - 1;
    if (harmonicDesignHeld (unit, f, ratioOffset, windowScale))
    {
        st.counters[designedCountSlot] = count;
        return true;
    }
    const bool continueTail = unit.settings.head.lumenOptions[harmonicoption::clusterTailContinue];
    const double ratioStep = c[pc::ratio];
    for (int i = 0; i < count; ++i)
        w.ratio[static_cast<size_t> (i)] = static_cast<float> (layoutIndex (c, continueTail, i) * ratioStep + 1.0);
    unit.designLumenHarmonic (count, f, ratioOffset, windowScale);
    st.counters[designedCountSlot] = count;
    return true;
}

float OscillatorUnit::renderLumenHarmonic (float, double phaseOffset) noexcept
{
    auto& st = partialStructureState;
    auto& w = st.workspace();
    PartialEngineRuns::takeHarmonicControls (*this);
    const auto& c = st.controls;
    const HarmonicPitch h = harmonicPitch (*this);
    const HarmonicModulation m = harmonicModulation (st, h);
    if (!PartialEngineRuns::designHarmonicIfDue (*this, h.count, h.f, m.ratioOffset, m.windowScale))
        --st.designCountdown;

    // 9. Render.
    const double e = harmonicOffset (phase, phaseOffset);
    int loopCount = h.count;
    if (st.smoothAmplitudes)
    {
        loopCount = std::max (h.count, std::min (static_cast<int> (std::ceil (c[pc::limit])), st.previousCount));
        loopCount = std::min (loopCount, PartialWorkspace::size);
        smoothHarmonicAmplitudes (h.count, loopCount);
    }

    PartialRun run;
    run.phases = st.phases().data();
    run.ratio = w.ratio.data();
    run.ratioOffset = m.ratioOffset;
    run.window = m.windowScale != 0.0 ? w.window.data() : nullptr;
    run.windowScale = m.windowScale;
    run.amplitude = st.smoothAmplitudes ? w.aux.data() : w.gain.data();
    run.midWeight = w.midWeight.data();
    run.sideWeight = w.sideWeight.data();
    run.count = loopCount;
    run.offset = e;
    run.increment = h.f;
    const PartialSums sums = renderPartialRun (run);

    // 10. Advance.
    advanceHarmonic (st, h);
    advancePhase (h.k);

    // 11. Output.
    const float mid = static_cast<float> (sums.mid) * outputScale * st.level;
    lastOutput = mid;
    preMixerOutput = mid;
    overtoneSideOutput = static_cast<float> (sums.side) * outputScale * st.level;
    return mid;
}

void PartialEngineRuns::lumenHarmonicBlock (
    OscillatorUnit& unit, float* out, float* side, int frames, float tablePosition, double phaseOffset) noexcept
{
    if (frames <= 0)
        return;
    // The smoothed amplitudes move every sample: those samples go one by one.
    if (unit.settings.head.lumenOptions[harmonicoption::smoothAmplitudes])
    {
        for (int k = 0; k < frames; ++k)
        {
            out[k] = unit.renderLumenHarmonic (tablePosition, phaseOffset);
            side[k] = unit.overtoneSideOutput;
        }
        return;
    }

    // The controls, the pitch and the count hold through the block (every
    // sample's steps 1 and 2 after the first leave them as they are), so
    // they are taken once; a run ends where a design is due.
    auto& st = unit.partialStructureState;
    auto& w = st.workspace();
    takeHarmonicControls (unit);
    const HarmonicPitch h = harmonicPitch (unit);
    const bool unmodulated = modulationFree (st.controls, h.deviation);
    constexpr int most = 64;
    int k = 0;
    while (k < frames)
    {
        alignas (32) double increments[most];
        alignas (32) double offsets[most];
        alignas (32) double ratioOffsets[most];
        alignas (32) double windowScales[most];
        const int limit = std::min (frames - k, most);
        int n = 0;
        for (; n < limit; ++n)
        {
            st.lastUnitPhase = unit.phase;
            const HarmonicModulation m = unmodulated && std::isfinite (st.modulatorPhase)
                                             ? HarmonicModulation{ 0.0, 0.0 }
                                             : harmonicModulation (st, h);
            const bool due = st.designCountdown <= 0 || h.count > st.counters[designedCountSlot];
            if (due)
            {
                if (n > 0)
                    break;
                designHarmonicIfDue (unit, h.count, h.f, m.ratioOffset, m.windowScale);
            }
            else
                --st.designCountdown;
            increments[n] = h.f;
            offsets[n] = harmonicOffset (unit.phase, phaseOffset);
            ratioOffsets[n] = m.ratioOffset;
            windowScales[n] = m.windowScale;
            advanceHarmonic (st, h);
            unit.advancePhase (h.k);
        }

        PartialBlock block;
        block.phases = st.phases().data();
        block.ratio = w.ratio.data();
        block.window = w.window.data();
        block.amplitude = w.gain.data();
        block.midWeight = w.midWeight.data();
        block.sideWeight = w.sideWeight.data();
        block.count = h.count;
        block.samples = n;
        block.increments = increments;
        block.offsets = offsets;
        block.ratioOffsets = ratioOffsets;
        block.windowScales = windowScales;
        double mid[most];
        double sides[most];
        renderPartialBlock (block, mid, sides);
        for (int m = 0; m < n; ++m)
        {
            out[k + m] = static_cast<float> (mid[m]) * outputScale * st.level;
            side[k + m] = static_cast<float> (sides[m]) * outputScale * st.level;
        }
        k += n;
    }
    unit.lastOutput = out[frames - 1];
    unit.preMixerOutput = out[frames - 1];
    unit.overtoneSideOutput = side[frames - 1];
}

} // namespace velmor
