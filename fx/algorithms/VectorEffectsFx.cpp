/*
 * Turns a 32-value control vector into the coefficients of one of seven stereo processors and runs
 * that processor sample by sample. configure clamps and stores the mode, then sets up only the
 * chosen processor; processSample branches on the same stored mode. The other processors keep
 * their settings and running state, since a mode change clears nothing here. prepare comes first,
 * because attach and the coefficient formulas use the rate it stores.
 */
#include "fx/algorithms/VectorEffectsFx.h"

#include "engine/sources/FloatFlush.h"
#include "fx/rack/dsp/ShaperTable.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace velmor
{

namespace
{
constexpr int kLastCircuit = 16;
constexpr int kLastFilterPosition = 2;
constexpr int kLastSavedCurve = 2;
constexpr int kLastResponse = 8;
constexpr double kDcBlockerHz = 5.0;
constexpr float kSavedClipLimit = 0.8333333f;

/** Circuits that leave a DC offset behind their curve. */
bool blocksDc (int circuit) noexcept { return circuit == 12 || circuit == 13; }

// Halves round away from zero, so 2.5 becomes 3, and results outside the range land on its nearer
// end. The conversion to int precedes the clamp, so x must be finite and fit an int.
int nearest (float x, int lo, int hi) noexcept
{
    return std::clamp (static_cast<int> (std::round (x)), lo, hi);
}

bool switchedOn (float x) noexcept { return x >= 0.5f; }

float decibelsToGain (float db) noexcept { return static_cast<float> (std::pow (10.0, db / 20.0)); }
} // namespace

void VectorEffectsFx::prepare (double rate) noexcept
{
    sampleRate = rate;
    const double fs = std::max (rate, 1.0);
    delay.sampleRate = fs;
    for (auto& stage : stages)
        stage.prepare (fs);
    transfer.prepare (fs);
    for (auto& unit : filters)
    {
        // The unit's model table has no comb model: its comb lines stay unreserved.
        unit.lineMemory.servedOnDemand = true;
        unit.prepare (fs, 0.0);
    }
    // At 48 kHz this is about 0.99935, so a held offset fades to 1/e in about 1528 samples, or 32
    // ms.
    dcCoefficient = static_cast<float> (std::exp (-2.0 * std::numbers::pi * kDcBlockerHz / fs));
    reset();
}

void VectorEffectsFx::attach (float* storage) noexcept
{
    delay.prepareOn (std::max (sampleRate, 1.0), storage);
}

void VectorEffectsFx::reset() noexcept
{
    delay.reset();
    for (auto& stage : stages)
        stage.clearState();
    transfer.reset();
    for (auto& unit : filters)
        unit.reset();
    for (auto& band : bands)
        band.clearStates();
    saturationFilter.clearStates();
    oversamplers = {};
    dcInput = {};
    dcOutput = {};
    // All 128 sections are zeroed, also those beyond phaseStages, so a count raised later brings
    // in no state from before the reset.
    for (auto& states : phaseStates)
        states.fill (0.0f);
}

void VectorEffectsFx::setStageCount (int count) noexcept
{
    const int n = std::clamp (count, 1, kStages);
    // Repeated calls with the same count must not disturb the running stages. The test uses the
    // clamped value, so 9 counts as no change while 8 is set.
    if (n == stageCount)
        return;
    stageCount = n;
    for (auto& stage : stages)
        stage.clearState();
}

void VectorEffectsFx::configure (int newMode, const std::array<float, 32>& v) noexcept
{
    mode = std::clamp (newMode, 0, kModes - 1);
    switch (mode)
    {
        case saturation: configureSaturation (v); break;
        case stereoDelay:
        {
            StereoFeedbackDelaySettings settings;
            settings.leftMs = v[0];
            settings.rightMs = v[1];
            settings.feedback = v[2] / 100.0f;
            // The times arrive in milliseconds, so sync is off and the tempo is a fixed number
            // rather than the host's.
            settings.bpm = 120.0;
            settings.synced = false;
            settings.mode = switchedOn (v[5]) ? 1 : 0;
            delay.configure (settings, v[3], v[4]);
            break;
        }
        case dualEqualizer: configureEqualizer (v); break;
        case resonantFilter: configureResonantFilter (v); break;
        case phaseNetwork:
        {
            phaseStages = nearest (v[1], 1, kMaxPhaseStages);
            // The upper limit keeps the tangent's argument at 0.45 pi or less, short of the pole
            // at pi / 2. Each section turns the phase by 90 degrees at f; for 12 kHz at a 48 kHz
            // rate t is 1 and the coefficient 0.
            const double f = std::clamp (static_cast<double> (v[0]), 10.0, 0.45 * sampleRate);
            const double t = std::tan (std::numbers::pi * f / sampleRate);
            allpassCoefficient = static_cast<float> ((t - 1.0) / (t + 1.0));
            break;
        }
        case stereoLevel:
            levelGain = decibelsToGain (v[0]);
            width = v[1] / 100.0f;
            break;
        default:
        {
            std::array<float, ThreeBandCurveDynamics::curvePointCount> points {};
            std::copy_n (v.begin(), points.size(), points.begin());
            transfer.configure (v[24], v[25], v[26], v[27], points);
            transfer.silentStart = switchedOn (v[28]);
            break;
        }
    }
}

void VectorEffectsFx::configureSaturation (const std::array<float, 32>& v) noexcept
{
    drive = v[0] / 100.0f;
    circuit = nearest (v[1], 0, kLastCircuit);
    filterPosition = nearest (v[2], 0, kLastFilterPosition);
    savedCurve = nearest (v[6], 0, kLastSavedCurve);
    // All eight stages take the drive, not only the stageCount in use, so a stage added later
    // already has it.
    for (auto& stage : stages)
        stage.setDrive (drive);
    saturationFilter.design (sampleRate, switchedOn (v[5]) ? biquadType::highPass : biquadType::lowPass, v[3], 0.0f, v[4]);
}

void VectorEffectsFx::configureEqualizer (const std::array<float, 32>& v) noexcept
{
    // Type choices 0..2 of each band: the low band's shelf, peak and
    // high-pass, the high band's shelf, peak and low-pass.
    static constexpr std::array<std::array<int32_t, 3>, 2> kTypes { {
        { biquadType::lowShelf, biquadType::peak, biquadType::highPass },
        { biquadType::highShelf, biquadType::peak, biquadType::lowPass },
    } };
    for (std::size_t b = 0; b < bands.size(); ++b)
    {
        // Band b has its type at 6 + b and its three values from 3b on: the high band, b = 1, uses
        // v[7] and v[3] to v[5].
        const int choice = nearest (v[6 + b], 0, 2);
        bands[b].design (sampleRate, kTypes[b][static_cast<std::size_t> (choice)], v[3 * b], v[3 * b + 1], v[3 * b + 2]);
    }
}

void VectorEffectsFx::configureResonantFilter (const std::array<float, 32>& v) noexcept
{
    // The control picks a position in the table, not a model number: choice 2 selects model 12.
    const int model = kResonantModels[static_cast<std::size_t> (nearest (v[5], 0, static_cast<int> (kResonantModels.size()) - 1))];
    const int response = nearest (v[3], 0, kLastResponse);
    const bool slope24 = switchedOn (v[4]);
    const float mix = std::clamp (v[6] / 100.0f, 0.0f, 1.0f);
    const int stagesOfPhase = nearest (v[8], 1, kMaxPhaseStages);
    for (auto& unit : filters)
    {
        unit.setModel (model);
        // setMode and setSecondStage arm the unit's change-over when a
        // running unit changes between two filtering responses or changes
        // its slope while it filters.
        unit.setMode (response);
        unit.updateCoefficients();
        unit.setSecondStage (slope24);
        unit.updateCoefficients();
        unit.setLowHighBalance (mix);
        unit.setAllPassStages (stagesOfPhase);
        unit.setCutoffAndResonance (v[0], v[1] / 100.0f);
    }
    resonantDrive = decibelsToGain (v[2]);
    resonantOutput = decibelsToGain (v[7]);
}

float VectorEffectsFx::shape (int circuitChoice, int curve, float x, float d) noexcept
{
    if (circuitChoice != 0)
        return lookupShaperCurve (circuitChoice, x, d);
    switch (curve)
    {
        // At d = 0 this is x / 2. At d = 1 it is 0.5x / (0.6|x| + 0.01), with a slope of 50 near
        // zero that levels off towards 0.8333; the factor 0.99 keeps the divisor above zero there.
        case 0: return 0.5f * x / (0.6f * d * std::fabs (x) + 1.0f - 0.99f * d);
        // The gain into tanh grows from 0.515 at d = 0 to 2.1 at d = 1, and the output stays
        // within 0.97.
        case 1: return 0.97f * std::tanh ((1.585f * d * d + 0.515f) * x);
        default:
        {
            const float d2 = d * d, d4 = d2 * d2;
            // The eighth power saves most of the extra gain for high drive: the gain is 0.5 at d =
            // 0, about 0.756 at 0.5 and 2.5 at 1, where clipping starts at |x| = 1/3.
            return std::clamp ((1.5f * d4 * d4 + 0.5f * d + 0.5f) * x, -kSavedClipLimit, kSavedClipLimit);
        }
    }
}

float VectorEffectsFx::oversampledShape (int channel, float x) noexcept
{
    // The halfband stages carry state from call to call, so each channel has its own pair, and
    // sub-samples pass in time order: a before b going up, c before e coming down.
    auto& o = oversamplers[static_cast<std::size_t> (channel)];
    double a, b;
    o.first.upsample (x, a, b);
    std::array<double, 4> sub;
    o.second.upsample (a, sub[0], sub[1]);
    o.second.upsample (b, sub[2], sub[3]);
    for (auto& s : sub)
        s = shape (circuit, savedCurve, static_cast<float> (s), drive);
    const double c = o.second.downsample (sub[0], sub[1]);
    const double e = o.second.downsample (sub[2], sub[3]);
    return static_cast<float> (o.first.downsample (c, e));
}

void VectorEffectsFx::processSaturation (float& left, float& right) noexcept
{
    // One filter with one set of states serves both positions; position 0 matches neither test and
    // skips it.
    if (filterPosition == 1)
    {
        left = saturationFilter.processSample (left, 0);
        right = saturationFilter.processSample (right, 1);
    }
    if (circuit == kSaturationChain)
        processSaturationStages (stages, stageCount, left, right);
    else
    {
        left = oversampledShape (0, left);
        right = oversampledShape (1, right);
        if (blocksDc (circuit))
            for (std::size_t c = 0; c < 2; ++c)
            {
                float& x = c == 0 ? left : right;
                // The output is the input's change plus most of the last output, so a constant
                // input dies away. x is still the unfiltered sample here and has to be stored in
                // dcInput before it is overwritten.
                const float y = flushFloat (x - dcInput[c] + dcCoefficient * dcOutput[c]);
                dcInput[c] = x;
                dcOutput[c] = y;
                x = y;
            }
    }
    if (filterPosition == 2)
    {
        left = saturationFilter.processSample (left, 0);
        right = saturationFilter.processSample (right, 1);
    }
}

void VectorEffectsFx::processPhaseNetwork (float& left, float& right) noexcept
{
    // Both channels step through the chain together: their two dependency
    // chains interleave instead of running one after the other.
    auto& sl = phaseStates[0];
    auto& sr = phaseStates[1];
    const float a = allpassCoefficient;
    float x = left, z = right;
    for (std::size_t k = 0; k < static_cast<std::size_t> (phaseStages); ++k)
    {
        const float y = a * x + sl[k];
        const float w = a * z + sr[k];
        // One state per section is enough. With a = -0.5, a 1 into an empty section gives y = -0.5
        // and leaves 1 - 0.25 = 0.75 for the next sample.
        sl[k] = flushFloat (x - a * y);
        sr[k] = flushFloat (z - a * w);
        x = y;
        z = w;
    }
    left = x;
    right = z;
}

void VectorEffectsFx::processSample (float& left, float& right) noexcept
{
    switch (mode)
    {
        case saturation: processSaturation (left, right); break;
        case stereoDelay: delay.processSample (left, right); break;
        case dualEqualizer:
            for (auto& band : bands)
            {
                left = band.processSample (left, 0);
                right = band.processSample (right, 1);
            }
            break;
        case resonantFilter:
            left = filters[0].processSample (left, resonantDrive, 2) * resonantOutput;
            right = filters[1].processSample (right, resonantDrive, 2) * resonantOutput;
            break;
        case phaseNetwork: processPhaseNetwork (left, right); break;
        case stereoLevel:
        {
            // Width 0 gives both sides the mid and width 1 restores the input; left 1 and right 0
            // at width 2 give 1.5 and -0.5 before the gain.
            const float side = (left - right) * 0.5f * width;
            const float mid = (left + right) * 0.5f;
            left = (mid + side) * levelGain;
            right = (mid - side) * levelGain;
            break;
        }
        default: transfer.process (left, right); break;
    }
}

} // namespace velmor
