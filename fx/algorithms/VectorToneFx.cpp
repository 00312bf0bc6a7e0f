/*
 * Sends both channels through one of five filter kinds chosen by the mode: 0 to 3 ladder, 4 to 9
 * state-variable, 10 and 11 resonant, 12 combs, 13 vowel model. The control step and the
 * per-channel step split the modes at the same bounds, so a sample reaches the filter that was
 * just configured; a change to one has to be made in the other. Storage is attached after
 * preparation, because the second channel's offset is worked out from the combs' rate.
 */
#include "fx/algorithms/VectorToneFx.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace velmor
{

namespace
{
constexpr double kMinRate = 8000.0;
constexpr double kBreakpointSpacing = 0.3;
constexpr double kLastBreakpoint = 0.9;
constexpr int kLastSegment = 2;
constexpr int kFirstSvfMode = 4;
constexpr int kFirstResonantMode = 10;

float driveGainOf (float drivePercent) noexcept
{
    // The finite test comes before the clamp, so NaN and infinities count as no drive. 0 % gives
    // 1, 50 % about 2.82 and 100 % about 7.94.
    const float d = std::clamp (std::isfinite (drivePercent) ? drivePercent : 0.0f, 0.0f, 100.0f);
    return static_cast<float> (std::pow (10.0, 0.009 * d));
}
} // namespace

void VectorToneFx::designLadder (VectorLadderKernel& kernel, int poles, float cutoffHz, float resonanceAmount) noexcept
{
    const int p = std::clamp (poles, 1, 4);
    const double fs = kernel.sampleRate;
    const float fc = std::clamp (std::isfinite (cutoffHz) ? cutoffHz : 1000.0f, 1.0f, static_cast<float> (0.44 * fs));
    const float r = std::clamp (std::isfinite (resonanceAmount) ? resonanceAmount : 0.0f, 0.0f, 1.0f);
    if (p == kernel.poles && fc == kernel.cachedCutoffHz && r == kernel.cachedResonance)
        return;
    kernel.poles = p;
    kernel.cachedCutoffHz = fc;
    kernel.cachedResonance = r;

    const double rd = r;
    // The tuning rows hold breakpoints at resonance 0, 0.3, 0.6 and 0.9. At 0.45 the segment is 1
    // and t is 0.5, halfway between the second and third entries. At 1.0 the segment is held at 2
    // and t at 1, so warp and level keep their last entry.
    const int s = std::min (static_cast<int> (std::floor (rd / kBreakpointSpacing)), kLastSegment);
    const double t = std::clamp ((rd - kBreakpointSpacing * s) / kBreakpointSpacing, 0.0, 1.0);
    const auto& row = vectorLadderTuning[static_cast<std::size_t> (p - 1)];
    const auto& lo = row[static_cast<std::size_t> (s)];
    const auto& hi = row[static_cast<std::size_t> (s + 1)];
    const double warp = std::lerp (lo.warp, hi.warp, t);
    double feedback = std::lerp (lo.feedback, hi.feedback, t);
    const double levelDb = std::lerp (lo.levelDb, hi.levelDb, t);
    // Above 0.9 only the feedback goes on rising, from the last table entry to kTopFeedback at
    // 1.0; 0.95 lies halfway.
    if (rd > kLastBreakpoint)
        feedback = std::lerp (row.back().feedback, kTopFeedback, (rd - kLastBreakpoint) / (1.0 - kLastBreakpoint));

    kernel.outputGain = std::pow (10.0, levelDb / 20.0);
    // The tangent maps the cutoff to the discrete rate, after the table's warp has corrected it. g
    // / (1 + g) is then the gain of one pole solved within the sample.
    const double g = std::tan (std::numbers::pi * warp * fc / fs);
    kernel.stageGain = g / (1.0 + g);
    kernel.feedback = feedback;
    kernel.solveFactor = 1.0 / (1.0 + feedback * std::pow (kernel.stageGain, 4.0));
    // The map is built from steps of this same kernel, so it comes last, once the new coefficients
    // are stored.
    kernel.map.build ([&kernel] (std::array<double, 4>& states, double x) noexcept { return kernel.stepOf (states, x); });
}

void VectorToneFx::prepare (double rate) noexcept
{
    sampleRate = std::max (std::isfinite (rate) ? rate : 48000.0, kMinRate);
    for (int c = 0; c < 2; ++c)
    {
        const auto i = static_cast<std::size_t> (c);
        svf[i].prepare (sampleRate);
        ladders[i].prepare (sampleRate);
        resonants[i].prepare (sampleRate);
        combs[i].prepare (rate);
        vocals[i].prepare (sampleRate);
    }
    clearStates();
}

void VectorToneFx::attach (float* storage) noexcept
{
    const std::size_t perChannel = CombBank::floatsNeeded (combs[0].sampleRate);
    // The channels share one block: channel 0 starts at its beginning, channel 1 perChannel floats
    // later. A null pointer is passed on as null to both, without any offset.
    for (std::size_t c = 0; c < combs.size(); ++c)
        combs[c].attach (storage == nullptr ? nullptr : storage + c * perChannel);
}

void VectorToneFx::clearStates() noexcept
{
    for (std::size_t c = 0; c < 2; ++c)
    {
        svf[c].clearStates();
        ladders[c].clearStates();
        resonants[c].clearStates();
        combs[c].restart();
        vocals[c].clearStates();
    }
}

void VectorToneFx::configure (const std::array<float, 32>& v, int modeIndex) noexcept
{
    const int newMode = std::clamp (modeIndex, 0, kModes - 1);
    // States are touched only when the mode really changes, so the regular calls with an unchanged
    // mode do not interrupt the sound.
    if (newMode != mode)
    {
        // The combs start empty (their written count mutes them until they
        // refill) and the vowel model starts from rest; every other mode
        // keeps the states it left.
        if (newMode == kCombMode)
            for (auto& bank : combs)
                bank.restart();
        if (newMode == kVocalMode)
            for (auto& bands : vocals)
                bands.clearStates();
        mode = newMode;
    }
    driveGain = driveGainOf (v[driveAmount]);
    const float r = v[resonance] * 0.01f;
    for (std::size_t c = 0; c < 2; ++c)
    {
        if (mode < kFirstSvfMode)
            designLadder (ladders[c], mode + 1, v[cutoff], r);
        else if (mode < kFirstResonantMode)
        {
            // Modes pair up by response, and the odd one of each pair sets the flag: mode 4 gives
            // response 0 without it, mode 7 gives response 1 with it.
            const int response = (mode - kFirstSvfMode) / 2;
            svf[c].design (response, mode % 2 == 1, v[cutoff], r);
        }
        else if (mode < kCombMode)
            resonants[c].design (mode - kFirstResonantMode, v[cutoff], r);
        else if (mode == kCombMode)
            combs[c].configure (v[cutoff], r, v[loopColour] * 0.01f, v[driveAmount] * 0.01f);
        else
            vocals[c].configure (v[cutoff] * 0.01f, v[loopColour] * 0.01f, r, v[driveAmount] * 0.01f);
    }
}

float VectorToneFx::processChannel (int channel, float x) noexcept
{
    const auto c = static_cast<std::size_t> (channel);
    if (mode < kFirstSvfMode)
        return ladders[c].process (x, driveGain);
    if (mode < kFirstResonantMode)
        return svf[c].process (x, driveGain);
    if (mode < kCombMode)
        return resonants[c].process (x, driveGain);
    // The combs and the vowel model get no drive gain here, since configure has already passed
    // them the drive amount.
    if (mode == kCombMode)
        return combs[c].process (x);
    return vocals[c].process (x);
}

void VectorToneFx::processSample (float& left, float& right) noexcept
{
    left = processChannel (0, left);
    right = processChannel (1, right);
}

} // namespace velmor
