/*
 * Turns a stereo input into a wet-only reverb by circulating sound in parallel delay loops, each
 * with its own allpass chain, drive and three-band gain. Once prepare has attached the line
 * storage, processSample strips the lowest frequencies from the input, runs the loops and
 * overwrites the pair with their panned sum. Size, decay, tension and the filter corners become
 * coefficients in recompute, which processSample calls every 32 samples, while freeze and the
 * spring count act at once.
 */
#include "fx/algorithms/SpringTank.h"

#include "fx/algorithms/ReverbNetwork.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace velmor
{

namespace
{
constexpr std::array<double, SpringTank::springCount> kSpringSeconds { 0.03271, 0.04613, 0.06179 };
constexpr std::array<int, 6> kStageDelays { 1, 2, 3, 5, 7, 11 };
// Every stage delay divides this, so the wrap from 2309 to 0 reaches slot 0 in each stage just as
// plain counting would.
constexpr uint32_t kDispersionCycle = 2310; // least common multiple of the stage delays
constexpr float kStateFloor = 1.0e-25f;
constexpr int kRecomputeInterval = 32;

int32_t springLineSize (double fs) noexcept { return static_cast<int32_t> (0.25 * fs) + 32; }

float onePole (float frequencyHz, float limitHz, float fs) noexcept
{
    // With the 0.4 fs limit the coefficient stays at or below 1 - exp(-0.8 pi), about 0.92.
    return static_cast<float> (1.0 - std::exp (-2.0 * std::numbers::pi * std::min (limitHz, frequencyHz) / fs));
}
} // namespace

std::size_t SpringTank::floatsNeeded (double fs) noexcept
{
    return static_cast<std::size_t> (springCount) * static_cast<std::size_t> (springLineSize (fs));
}

// The lines lie back to back in one block of floatsNeeded floats, which the caller owns. They must
// be attached before reset, which clears them.
void SpringTank::prepare (double fs, float* storage) noexcept
{
    sampleRate = static_cast<float> (fs);
    for (auto& spring : springs)
    {
        spring.line.attach (storage, springLineSize (fs));
        storage += spring.line.size;
    }
    reset();
}

void SpringTank::reset() noexcept
{
    for (auto& spring : springs)
    {
        spring.line.clear();
        for (auto& stage : spring.dispersion)
            stage.fill (0.0f);
        spring.lowState = spring.highState = 0.0f;
        spring.driveHistory = 0.0;
    }
    dcStates = {};
    lowCutStates = {};
    // Makes the next processSample call recompute before it uses any gain or loop delay.
    countdown = 0;
    dispersionCounter = 0;
}

void SpringTank::recompute (const float* controls, const float* detail) noexcept
{
    const float fs = sampleRate;
    const float limit = 0.4f * fs;
    lowCrossoverCoefficient = onePole (detail[spaceDetail::lowCrossover], limit, fs);
    highCrossoverCoefficient = onePole (detail[spaceDetail::highCrossover], limit, fs);
    lowCutCoefficient = onePole (controls[spaceControl::lowCut], limit, fs);
    dcCoefficient = onePole (8.0f, limit, fs);
    driveGain = std::pow (10.0f, detail[spaceDetail::tankDrive] / 20.0f);

    double dispersionDelay = 0.0;
    for (int j = 0; j < stageCount; ++j)
    {
        const float k = 0.45f + (0.65f + 0.35f * std::sin (1.731f * static_cast<float> (j))) * 0.0048f
                                    * detail[spaceDetail::springTension];
        stageCoefficients[static_cast<std::size_t> (j)] = k;
        // Sums each allpass's delay at low frequencies, N(1 + k) / (1 - k), so that decay counts
        // the whole trip round the loop. At tension 0 every k is 0.45 and the 24 stages add 116 x
        // 1.45 / 0.55, about 306 samples. k must stay below 1.
        dispersionDelay += kStageDelays[static_cast<std::size_t> (j % 6)] * (1.0 + k) / (1.0 - k);
    }

    const float damping = std::max (controls[spaceControl::damping], 200.0f);
    // Maps 200 Hz to 0 and 18 kHz to 1 on a log scale. About 1897 Hz gives 0.5, squared to 0.25,
    // so the high band's decay factor below is 0.08 + 0.92 x 0.25 = 0.31.
    float v = std::clamp (std::log (damping / 200.0f) / std::log (90.0f), 0.0f, 1.0f);
    v *= v;
    for (int i = 0; i < springCount; ++i)
    {
        auto& spring = springs[static_cast<std::size_t> (i)];
        spring.loopDelay = static_cast<float> (
            std::round (kSpringSeconds[static_cast<std::size_t> (i)] * fs * (0.45 + 0.009 * controls[spaceControl::size])));
        // The gain per trip that loses 60 dB in the decay time: a 0.05 s trip with a 2 s decay
        // gives 0.001^0.025, about 0.84. The powers below scale that time per band, so a factor of
        // 0.5 squares the gain.
        const double g = std::exp (std::log (0.001) * (spring.loopDelay + dispersionDelay) / fs / controls[spaceControl::decay]);
        spring.midGain = static_cast<float> (g);
        spring.lowGain = static_cast<float> (std::pow (g, 1.0 / detail[spaceDetail::lowDecay]));
        spring.highGain = static_cast<float> (std::pow (g, 1.0 / ((0.08f + 0.92f * v) * detail[spaceDetail::highDecay])));
    }
}

float SpringTank::disperse (Spring& spring, float x) const noexcept
{
    for (int j = 0; j < stageCount; ++j)
    {
        const float k = stageCoefficients[static_cast<std::size_t> (j)];
        // Counting modulo the stage delay makes the slot hold what was written that many samples
        // ago, so it must be read before it is overwritten.
        const auto slot = static_cast<std::size_t> (dispersionCounter % static_cast<uint32_t> (kStageDelays[static_cast<std::size_t> (j % 6)]));
        float& stored = spring.dispersion[static_cast<std::size_t> (j)][slot];
        const float out = stored - k * x;
        stored = flushFxState (k * out + x, 1.0e-30f);
        x = out;
    }
    return x;
}

void SpringTank::processSample (float& left, float& right, const float* controls, const float* detail) noexcept
{
    const int used = std::clamp (static_cast<int> (std::lround (detail[spaceDetail::springs])), 1, springCount);
    const bool frozen = controls[spaceControl::freeze] >= 0.5f;

    if (countdown-- < 1)
    {
        recompute (controls, detail);
        countdown = kRecomputeInterval - 1;
    }

    std::array<float, 2> conditioned { left, right };
    for (std::size_t c = 0; c < 2; ++c)
    {
        const float x = conditioned[c];
        // Both followers keep running during a freeze, so their states are current when input is
        // admitted again.
        dcStates[c] = flushFxState (dcStates[c] + (x - dcStates[c]) * dcCoefficient, kStateFloor);
        lowCutStates[c] = flushFxState (lowCutStates[c] + ((x - dcStates[c]) - lowCutStates[c]) * lowCutCoefficient, kStateFloor);
        conditioned[c] = x - dcStates[c] - lowCutStates[c];
    }

    const float outputScale = 1.0f / std::sqrt (static_cast<float> (used));
    float outLeft = 0.0f;
    float outRight = 0.0f;
    for (int i = 0; i < springCount; ++i)
    {
        auto& spring = springs[static_cast<std::size_t> (i)];
        float y = disperse (spring, spring.line.readLinear (spring.loopDelay));

        const double undriven = y;
        if (!frozen && driveGain > 1.00001f)
            y = static_cast<float> (fxAntialiasedTanh (driveGain * spring.driveHistory, driveGain * undriven, 0.0) / driveGain);
        // Kept before the drive gain, and also while the drive is bypassed, so the next tanh call
        // gets the true previous sample scaled by the current gain.
        spring.driveHistory = undriven;

        spring.lowState = flushFxState (spring.lowState + (y - spring.lowState) * lowCrossoverCoefficient, kStateFloor);
        spring.highState = flushFxState (spring.highState + (y - spring.highState) * highCrossoverCoefficient, kStateFloor);
        // The three bands add up to y when their gains are equal. Frozen, the loop returns y
        // unchanged, without drive, loss or new input, so the tail holds.
        float loop = frozen ? y
                            : spring.midGain * (spring.highState - spring.lowState) + spring.lowGain * spring.lowState
                                  + spring.highGain * (y - spring.highState);
        // Spring 0 takes 1.0 left and 0.5 right, spring 1 takes 0.75 of each, and spring 2 mirrors
        // spring 0. Springs above the count get no input but still circulate and decay.
        if (i < used && !frozen)
            loop += 0.22f * ((0.5f + 0.25f * i) * conditioned[1] + (1.0f - 0.25f * i) * conditioned[0]);
        spring.line.write (fxLineValue (loop));

        if (i < used)
        {
            // Spreads the used springs from -1 to 1; at -1 the weights are 1.75 left and 0.25
            // right. A single spring sits in the centre, which also avoids dividing by zero.
            const float pan = used == 1 ? 0.0f : 2.0f * static_cast<float> (i) / static_cast<float> (used - 1) - 1.0f;
            outLeft += (1.0f - 0.75f * pan) * y * outputScale;
            outRight += (1.0f + 0.75f * pan) * y * outputScale;
        }
    }
    // Must follow the spring loop, because all springs address their stages with the same count.
    dispersionCounter = (dispersionCounter + 1) % kDispersionCycle;
    left = outLeft;
    right = outRight;
}

} // namespace velmor
