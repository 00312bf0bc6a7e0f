/*
 * Renders a voice as a bank of partials, each with a frequency ratio and a gain held in the unit's
 * workspace. The head setting partialStructureMode picks one of two paths: the live bank, driven
 * by the frame's controls, or the designer, driven by its own control set with modulation and
 * stereo weights. Samples are staged first, which stores their increments and offsets and rebuilds
 * the partial tables when a countdown runs out; renderStateRun then sums the staged run through
 * renderPartialBlock. One set of gains serves a whole run, so a rebuild may fall only on a run's
 * first sample.
 */
#include "engine/sources/ModelEngineOvertone.h"

#include "engine/sources/AdditivePartialTable.h"
#include "engine/sources/ModelEngineFrame.h"
#include "engine/sources/PartialBandTables.h"
#include "engine/sources/PartialBankKernel.h"
#include "engine/sources/PartialDesignLaws.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

// The live bank keeps its partials in the unit's shared workspace: ratio,
// gain, aux (base levels, then from 256 the tilt-only levels) and
// midWeight (log2 of the ratios). The designer keeps ratio (before the
// modulation), window, gain, midWeight and sideWeight.

namespace velmor
{

namespace
{

namespace pc = partialcontrol;

constexpr int rebuildInterval = 32;
// In cycles per sample: a partial at or above this increment has gain 0, and the designer's
// modulator is capped here too. At 48 kHz it is 23520 Hz.
constexpr double silentIncrement = 0.49;
constexpr int livePartials = OvertoneBankState::livePartials;
constexpr int customLevelCount = 64;
/** The live bank fades partials over the last 0.065 cycles per sample below 0.49. */
constexpr double liveFadeSpan = 0.065;
/** The designer fades them over the last 0.025. */
constexpr double designFadeSpan = 0.025;
constexpr double liveHeadroom = 0.88;
constexpr float designOutputScale = 0.2420675f;
/** Even harmonics under Wave 1. */
constexpr double evenHarmonicGain = 0.06;
constexpr double shortestRingSeconds = 0.003;
constexpr double longestRingSeconds = 8.0;
constexpr double modulationDeviationHz = 4000.0;
constexpr double ratioLimit = 1048576.0;

// Chosen by the frame's wave clamped to 0..3. The first two values both pass through the comb in
// rebuildLive; the other two replace it with a Gaussian window over the partial numbers.
enum class WaveMask
{
    comb = 0,
    evenDamped = 1,
    window = 2,
    twinWindow = 3,
};

struct OvertoneEngine
{
    /** What a run keeps of each sample: the fundamental's increment, the
        phase offset and the designer's modulation. */
    struct StateRun
    {
        double increments[rebuildInterval];
        double offsets[rebuildInterval];
        // Only stageDesigner fills this array and the next; a live run leaves them unset, and
        // renderStateRun does not hand them to the kernel then.
        double ratioOffsets[rebuildInterval];
        double windowScales[rebuildInterval];
        /** The designer's pitch values at the step they were taken for:
            the controls and the note hold through a block, so a sample at
            the same step takes them again. */
        struct Pitch
        {
            double step;
            double f;
            double fundamentalHz;
            double modulatorHz;
            double deviation;
            int modWave;
            /** No frequency modulation reaches the partials (modulationFree). */
            bool unmodulated;
        } pitch;
    };
    /** A run ends where the bank is rebuilt: every 32 samples. */
    static constexpr int runLimit = rebuildInterval;

    // A run of one sample. With no side buffer passed, the designer's side value leaves through
    // unit.overtoneSideOutput.
    static double renderState (OscillatorUnit& unit, const ModelSampleFrame& f, double p) noexcept
    {
        StateRun run;
        stageState (unit, f, p, run, 0);
        double x = 0.0;
        renderStateRun (unit, run, 1, &x, nullptr);
        return x;
    }

    // The same test as rebuildDue, without moving the countdown. It tells that staging the next
    // sample would rebuild the tables, so the samples already staged must be rendered before that
    // or they would sound with the new gains.
    static bool opensRun (const OscillatorUnit& unit) noexcept { return unit.overtone.countdown <= 0; }

    // Advances the note's time, and the countdown and modulator phase through the path it calls,
    // so it must run exactly once per sample and in order.
    static void stageState (OscillatorUnit& unit, const ModelSampleFrame& f, double p, StateRun& run, int n) noexcept
    {
        auto& st = unit.overtone;
        double o = nearestCycleOffset (p - unit.phase);
        if (!std::isfinite (o))
            o = 0.0;
        if (unit.settings.head.partialStructureMode)
            stageDesigner (unit, f, o, run, n);
        else
            stageLive (unit, f, o, run, n);
        // Advanced after staging, so a rebuild at the note's first sample sees the time before
        // this step and the ring decay starts from there.
        st.time += 1.0 / f.sampleRate;
    }

    // Reads count, gains and levels as the last rebuild left them, so the samples must have been
    // staged first and in the same mode. n may not exceed rebuildInterval, the size of the local
    // buffers. side may be null.
    static void renderStateRun (OscillatorUnit& unit, const StateRun& run, int n, double* x, float* side) noexcept
    {
        auto& st = unit.overtone;
        auto& w = unit.partialStructureState.workspace();
        const bool designer = unit.settings.head.partialStructureMode;
        PartialBlock block;
        block.phases = unit.partialStructureState.phases().data();
        block.ratio = w.ratio.data();
        block.amplitude = w.gain.data();
        block.count = st.count;
        block.samples = n;
        block.increments = run.increments;
        block.offsets = run.offsets;
        double mid[rebuildInterval];
        if (!designer)
        {
            renderPartialBlock (block, mid, nullptr);
            for (int m = 0; m < n; ++m)
                x[m] = mid[m] * st.normalisation;
            // The live bank has no stereo part, so a side buffer is cleared rather than left with
            // old samples.
            if (side != nullptr)
                std::fill_n (side, n, 0.0f);
            return;
        }

        block.window = w.window.data();
        block.windowScales = run.windowScales;
        block.ratioOffsets = run.ratioOffsets;
        block.midWeight = w.midWeight.data();
        block.sideWeight = w.sideWeight.data();
        double sides[rebuildInterval];
        renderPartialBlock (block, mid, sides);
        const float scale = designOutputScale * st.level;
        for (int m = 0; m < n; ++m)
        {
            x[m] = mid[m] * scale;
            unit.overtoneSideOutput = static_cast<float> (sides[m]) * scale;
            if (side != nullptr)
                side[m] = unit.overtoneSideOutput;
        }
    }

    // A rebuild sets the countdown to 31, the next 31 calls bring it to 0, and the call after them
    // rebuilds again: one rebuild in 32 samples. A countdown of 0 or less forces one at once.
    static bool rebuildDue (OvertoneBankState& st) noexcept
    {
        if (st.countdown <= 0)
        {
            st.countdown = rebuildInterval - 1;
            return true;
        }
        --st.countdown;
        return false;
    }

    // Live bank -----------------------------------------------------------------

    static void stageLive (OscillatorUnit& unit, const ModelSampleFrame& f, double o, StateRun& run, int n) noexcept
    {
        // The ratio step between neighbouring partials: 0.25 at control 0 and 8 at control 1. A
        // step of 1, near control 0.097, gives the harmonic series.
        const double spacing = 7.75 * f.controlA + 0.25;
        if (rebuildDue (unit.overtone))
            rebuildLive (unit, f, spacing);
        run.increments[n] = f.step;
        run.offsets[n] = o;
    }

    // Keeps the power laws from being computed at every rebuild. A table made for more partials
    // serves fewer, since entry j does not depend on the count; growing past the stored count
    // rewrites all of it.
    static void refreshLevelTables (OscillatorUnit& unit, double character) noexcept
    {
        auto& st = unit.overtone;
        auto& w = unit.partialStructureState.workspace();
        const auto& head = unit.settings.head;
        const bool custom = head.partialLevelsActive;
        const auto c = static_cast<float> (character);
        // The level arrays are compared only while custom levels are active; otherwise they do not
        // enter the table.
        const bool levelsMoved = custom && head.partialLevels != st.levelTableLevels;
        if (st.count <= st.levelTableCount && c == st.levelTableCharacter && custom == st.levelTableCustom &&
            !levelsMoved)
            return;

        const auto& bands = getPartialBandTables();
        for (int j = 0; j < st.count; ++j)
        {
            const double n = j + 1.0;
            const auto k = static_cast<size_t> (j);
            // The exponent runs from -0.35 at Character 0 to -3 at Character 1, so partial 2 falls
            // from about 0.78 to 0.125.
            const double tiltOnly = std::pow (n, -(2.65 * character + 0.35));
            double base = tiltOnly;
            if (custom)
            {
                // A fractional slot among the 64 levels: 10.25 reads level 10 plus a quarter of
                // the way to level 11. At the last slot both ends are level 63, so nothing is read
                // past the array.
                const double v = bands.bandSlot[k];
                const int i = std::clamp (static_cast<int> (std::floor (v)), 0, customLevelCount - 1);
                const double a = head.partialLevels[static_cast<size_t> (i)];
                const double b = head.partialLevels[static_cast<size_t> (std::min (i + 1, customLevelCount - 1))];
                // The fixed -0.35 part of the tilt is left out here, so at Character 0 the custom
                // levels alone set the gains.
                base = std::pow (n, -2.65 * character) * std::clamp (a + (b - a) * (v - i), 0.0, 1.0);
            }
            w.aux[k] = static_cast<float> (base);
            // Read by the second window of twinWindow, which therefore ignores the custom levels.
            w.aux[k + livePartials] = static_cast<float> (tiltOnly);
        }
        st.levelTableCount = st.count;
        st.levelTableCharacter = c;
        st.levelTableCustom = custom;
        st.levelTableLevels = head.partialLevels;
    }

    static void refreshPositionTable (OscillatorUnit& unit, double spacing) noexcept
    {
        auto& st = unit.overtone;
        auto& w = unit.partialStructureState.workspace();
        if (st.count <= st.positionTableCount && spacing == st.positionTableSpacing)
            return;
        for (int j = 0; j < st.count; ++j)
        {
            const double r = j * spacing + 1.0;
            w.ratio[static_cast<size_t> (j)] = static_cast<float> (r);
            w.midWeight[static_cast<size_t> (j)] = static_cast<float> (std::log2 (r));
        }
        st.positionTableCount = st.count;
        st.positionTableSpacing = spacing;
    }

    // The count is set first because both table refreshes fill that many entries; the gain loop
    // then reads what they wrote.
    static void rebuildLive (OscillatorUnit& unit, const ModelSampleFrame& f, double spacing) noexcept
    {
        auto& st = unit.overtone;
        auto& w = unit.partialStructureState.workspace();
        // Control 0 gives 1 partial, 0.5 gives 129 (128.5 rounded away from zero) and 1 gives 256.
        st.count = std::clamp (static_cast<int> (std::lround (255.0 * f.controlB + 1.0)), 1, livePartials);
        refreshLevelTables (unit, f.character);
        refreshPositionTable (unit, spacing);

        const auto mask = static_cast<WaveMask> (std::clamp (f.wave, 0, 3));
        const double s = f.shape;
        // Up to 8 seconds. At 0.0001 or less the decay is skipped and the partials sustain; a
        // small value above that is raised to 0.003 in the exponent.
        const double ringSeconds = longestRingSeconds * f.controlC;
        const double h = f.step;
        const auto& bands = getPartialBandTables();
        // The floor of 0.65 holds up to 9 partials, keeping the window from narrowing to almost
        // nothing; 256 partials give 17.92.
        const double width = std::max (0.07 * st.count, 0.65);
        const double centre = 63.0 * s + 1.0;
        const double combRate = 7.0 * s + 1.25;
        const double combOffset = 1.6 * s + 0.25;
        const double combDepth = 0.85 * s;
        double sum = 0.0;

        for (int j = 0; j < st.count; ++j)
        {
            const double n = j + 1.0;
            const auto k = static_cast<size_t> (j);
            double g = w.aux[k];
            if (mask == WaveMask::evenDamped && j % 2 == 1)
                g *= evenHarmonicGain;
            if (mask == WaveMask::window || mask == WaveMask::twinWindow)
            {
                const double d = (n - centre) / width;
                g *= std::exp (-0.5 * d * d);
                if (mask == WaveMask::twinWindow)
                {
                    // The second peak sits at 1.67 times the first centre: at Shape 0.5 the peaks
                    // are at partials 32.5 and about 54.3. It is added after the first window, so
                    // that window does not damp it.
                    const double d2 = (n - 1.67 * centre) / width;
                    g += std::exp (-0.5 * d2 * d2) * 0.55 * w.aux[k + livePartials];
                }
            }
            else if (combDepth != 0.0)
            {
                // midWeight holds log2 of the ratio here, so the comb's teeth are evenly spaced in
                // octaves, combRate of them to each. At Shape 1 the factor swings between 0.15 and
                // 1.
                double v = combRate * w.midWeight[k] + combOffset;
                v -= std::floor (v);
                g *= combDepth * (0.5 * lookupSine (v) + 0.5) + (1.0 - combDepth);
            }
            // At depth 0 the comb's factor is 0 times a finite value plus 1: 1.
            if (ringSeconds > 1.0e-4)
                g *= std::exp (-st.time * bands.weight[k] / std::max (ringSeconds, shortestRingSeconds));
            // Summed before the fade toward silentIncrement, so partials that fade out on high
            // notes do not make the remaining ones louder.
            sum += g;
            // Full gain up to an increment of 0.425, then a linear fall to 0 at 0.49. Ratio 10 at
            // step 0.045 gives 0.04 / 0.065, about 0.62.
            w.gain[k] =
                static_cast<float> (g * std::clamp ((silentIncrement - w.ratio[k] * h) / liveFadeSpan, 0.0, 1.0));
        }
        // A sum below 1 is not scaled up, so a sparse or decayed bank stays quiet instead of being
        // brought back to full level.
        st.normalisation = static_cast<float> (liveHeadroom / std::max (sum, 1.0));
    }

    // Designer ------------------------------------------------------------------

    static void
    stageDesigner (OscillatorUnit& unit, const ModelSampleFrame& fr, double o, StateRun& run, int n) noexcept
    {
        auto& st = unit.overtone;
        const auto& c = unit.settings.tail.partialStructureControls;
        const double fs = fr.sampleRate;

        auto& pitch = run.pitch;
        // The run starts uninitialised, so its first sample must take the values whatever the
        // step. Comparing bits also lets a NaN step match itself.
        if (n == 0 || std::bit_cast<uint64_t> (fr.step) != std::bit_cast<uint64_t> (pitch.step))
        {
            pitch.step = fr.step;
            pitch.f = partialFundamentalIncrement (c, unit.note, fr.step);
            pitch.fundamentalHz = fs * std::abs (pitch.f);
            pitch.modulatorHz = std::min (partialModulatorHz (c, unit.note, pitch.fundamentalHz), silentIncrement * fs);
            // Turns a shift in Hz into a shift in ratio, so the modulation depth in Hz is the same
            // at every pitch: 4000 Hz is a ratio of 40 at 100 Hz and 10 at 400 Hz. The floor
            // avoids dividing by zero at a still fundamental.
            pitch.deviation = modulationDeviationHz / std::max (pitch.fundamentalHz, 1.0e-12);
            pitch.modWave = static_cast<int> (std::lround (c[pc::modWave]));
            pitch.unmodulated = modulationFree (c, pitch.deviation);
        }
        const double f = pitch.f;
        const double modulatorHz = pitch.modulatorHz;
        const double deviation = pitch.deviation;
        double ratioOffset = 0.0;
        double windowScale = 0.0;
        // The modulator wave is skipped where it cannot reach the partials. A non-finite phase
        // takes the full path even then, since zero times a non-finite value is not zero.
        if (!pitch.unmodulated || !std::isfinite (st.modulatorPhase))
        {
            const double mv = partialModulatorWave (st.modulatorPhase, pitch.modWave, false, 0.0);
            ratioOffset = std::clamp (c[pc::ratioFm] * deviation * mv, -ratioLimit, ratioLimit);
            windowScale = c[pc::windowFm] != 0.0f
                              ? std::clamp (c[pc::windowFm] * 2.0 * deviation * mv, -ratioLimit, ratioLimit)
                              : 0.0;
        }

        // Comes after the modulation is worked out, because the design's fade uses this sample's
        // ratio offset and window scale.
        if (rebuildDue (st))
            rebuildDesigner (unit, f, ratioOffset, windowScale);

        run.increments[n] = f;
        run.offsets[n] = o;
        run.ratioOffsets[n] = ratioOffset;
        run.windowScales[n] = windowScale;

        // Moves on even while unmodulated, so modulation brought in later finds the phase where it
        // would have been. The floor keeps it within one cycle.
        st.modulatorPhase += modulatorHz / fs;
        st.modulatorPhase -= std::floor (st.modulatorPhase);
    }

    /** Position x of partial j (number n) in cluster mode: its group's place. */
    static double clusterPosition (const SourceModelSettings::Tail& tail, int j) noexcept
    {
        const auto& c = tail.partialStructureControls;
        const double n = j + 1.0;
        const double start = c[pc::clusterPosition];
        // Partials outside the clustered range, and all of them when the window acts on amplitude,
        // keep their plain place j.
        if (c[pc::windowMode] < 0.5f || n < start || n >= c[pc::clusterSize] * c[pc::clusters] + start)
            return j;
        const double size = std::max (static_cast<double> (c[pc::clusterSize]), 1.0);
        const double whole = std::floor (size);
        const double d = n - start;
        const double a = std::floor (d / whole);
        // A fractional size blends the groupings by the two nearest whole sizes: size 4.5 at d = 9
        // lies between group 2 (by fours) and group 1 (by fives), giving 1.5.
        const double group = a + (size - whole) * (std::floor (d / (whole + 1.0)) - a);
        const double density = 1.0 - 0.01 * c[pc::clusterDensity];
        // Blends the group's place with the partial's own. With size 4, start 1 and n = 6, d is 5
        // and the group 1: clusterDensity 0 gives 5, 50 gives 3 and 100 gives 1.
        return group * (1.0 - density) + (start - 1.0 + density * d);
    }

    /** Random imaging pans by the note's time: that design moves every time. */
    static bool designerReadsTime (const PartialControls& c) noexcept { return std::lround (c[pc::imaging]) == 1; }

    /** True where the last design was for these inputs (its arrays stand as
        this one would write them); otherwise they are kept for the next. */
    static bool designerDesignHeld (OscillatorUnit& unit, double f, double ratioOffset, double windowScale) noexcept
    {
        auto& held = unit.overtone.designerInputs;
        const auto& c = unit.settings.tail.partialStructureControls;
        if (designerReadsTime (c))
        {
            // Dropping the stored inputs keeps a later design, once imaging is no longer random,
            // from matching arrays that have since been overwritten.
            held.forget();
            return false;
        }
        PartialDesignInputs next;
        next.controls = c;
        next.increment = f;
        // Adding 0.0 turns -0.0 into +0.0, so the two zeros count as the same input.
        next.ratioOffset = ratioOffset + 0.0;
        next.windowScale = windowScale + 0.0;
        return held.matchOrTake (next);
    }

    static void rebuildDesigner (OscillatorUnit& unit, double f, double ratioOffset, double windowScale) noexcept
    {
        if (designerDesignHeld (unit, f, ratioOffset, windowScale))
            return;
        auto& st = unit.overtone;
        auto& w = unit.partialStructureState.workspace();
        const auto& c = unit.settings.tail.partialStructureControls;
        const auto& table = additivePartialTable();

        st.count = partialDesignCount (c[pc::partials], c[pc::limit]);
        st.level = static_cast<float> (partialDesignLevel (c[pc::sourceLevel], c[pc::mixerLevel]));
        const double tiltPower = partialTiltPower (c[pc::tilt]);
        const double tiltStart = std::max (static_cast<double> (c[pc::tiltStart]), 1.0);
        const int imaging = static_cast<int> (std::lround (c[pc::imaging]));
        const bool amplitudeWindow = c[pc::windowMode] < 0.5f;
        // The split pans every odd partial alike and every even one alike.
        float oddMid = 0.0f, oddSide = 0.0f, evenMid = 0.0f, evenSide = 0.0f;
        if (imaging != 1 && imaging != 2)
        {
            equalPowerPanWeights (c[pc::oddPan], oddMid, oddSide);
            equalPowerPanWeights (c[pc::evenPan], evenMid, evenSide);
        }

        for (int j = 0; j < st.count; ++j)
        {
            const int n = j + 1;
            const auto k = static_cast<size_t> (j);
            w.window[k] = static_cast<float> (pulseWindow (n, c[pc::windowPosition], c[pc::windowSize], false));
            // Stored without modulation, which the run supplies per sample. Position 0 gives ratio
            // 1; a ratio control of 2 gives 1, 3, 5 for unclustered partials.
            w.ratio[k] = static_cast<float> (c[pc::ratio] * clusterPosition (unit.settings.tail, j) + 1.0);
            const double ratio = w.ratio[k] + ratioOffset + windowScale * w.window[k];

            // x to the power 0 is 1 for every x.
            const double tilt = tiltPower == 0.0 ? 1.0 : std::min (std::pow (n / tiltStart, tiltPower), 1.0);
            double shape = partialProfileGain (
                table[k].octave - c[pc::section], c[pc::shapeA], c[pc::shapeB], c[pc::shapeMorph], c[pc::shapeDepth]);
            // windowGain is in decibels, scaled by the window: -6 at window 1 multiplies by about
            // 0.5. The product is clamped to 1 below, so a boost can only restore what the profile
            // took away.
            if (amplitudeWindow && c[pc::windowGain] != 0.0f)
                shape *= std::pow (10.0, 0.05 * c[pc::windowGain] * w.window[k]);
            // A fractional partial count fades in its last partial: at 10.4, the partial with j =
            // 10 gets weight 0.4.
            const double last = std::clamp (static_cast<double> (c[pc::partials]) - j, 0.0, 1.0);
            // Modulation can drive the ratio negative, hence the magnitude. An increment of 0.48
            // leaves 0.01 / 0.025 = 0.4 of the gain.
            const double fade = std::clamp ((silentIncrement - std::abs (f * ratio)) / designFadeSpan, 0.0, 1.0);
            w.gain[k] = static_cast<float> (tilt * table[k].gain * partialParityWeight (n, c[pc::parity]) *
                                            std::clamp (shape, 0.0, 1.0) * last * fade);

            if (imaging == 1 || imaging == 2)
            {
                // Random imaging drifts with time, one cycle in 20 seconds at randomRate 1, from
                // an offset of each partial's own. Periodic imaging depends on the number alone:
                // periods 0.25 repeats the pan every four partials.
                double v = imaging == 1 ? 0.05 * c[pc::randomRate] * st.time + partialRandomOffset (n)
                                        : n * static_cast<double> (c[pc::periods]);
                v -= std::floor (v);
                const double depth = imaging == 1 ? c[pc::randomDepth] : c[pc::periodicDepth];
                equalPowerPanWeights (0.01 * depth * lookupSine (v), w.midWeight[k], w.sideWeight[k]);
            }
            else
            {
                w.midWeight[k] = n % 2 == 1 ? oddMid : evenMid;
                w.sideWeight[k] = n % 2 == 1 ? oddSide : evenSide;
            }
        }
    }
};

} // namespace

constinit const ModelEngineSteps overtoneEngineSteps = modelEngineRow<OvertoneEngine>();

void renderOvertoneBlock (OscillatorUnit& unit,
                          float* out,
                          float* side,
                          int frames,
                          float shape,
                          double phaseOffset,
                          int warpCode,
                          float warpAmount) noexcept
{
    unit.renderStateRunFrames<OvertoneEngine> (out, side, frames, shape, phaseOffset, warpCode, warpAmount);
}

} // namespace velmor
