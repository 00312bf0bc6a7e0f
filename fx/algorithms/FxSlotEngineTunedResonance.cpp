// Tuned Resonance (type 30): four comb resonators tuned to a root and three
// intervals, excited by rhythmically delayed, panned reads of the input
// history; their sum is diffused by a nested all-pass, fed back into the
// history through a DC blocker and widened.

#include "fx/algorithms/FxSlotEngine.h"

#include <algorithm>
#include <cmath>

namespace velmor
{

namespace
{
// Control changes reach the voices at most this many samples late, in return for one design check
// per interval.
constexpr int32_t kDesignInterval = 32;
constexpr float kStateFloor = 1.0e-30f;
constexpr float kDcBlockerHz = 8.0f;
constexpr float kVoiceShare = 0.25f;
constexpr float kPanScale = 0.8f;
} // namespace

// The whole control array is the key, so a move of a control that the design doesn't use also runs
// it again. Only the designs are replaced; damping and all-pass states keep running, so a change
// doesn't restart the voices.
void FxSlotEngine::designTunedResonance() noexcept
{
    using namespace tunedResonance;
    auto& r = resonanceState;
    const int mode = settingsCopy.mode;
    // Resting controls (the usual case) keep their design.
    if (mode == r.designedMode && mainValues == r.designedFrom)
        return;
    r.designedMode = mode;
    r.designedFrom = mainValues;
    r.damping = dampingCoefficient (sampleRate, mainValues[control::damping]);
    std::array<VoiceDesign, kVoiceCount> designs{};
    for (int i = 0; i < kVoiceCount; ++i)
    {
        // Voice 0 is the root itself; voices 1 to 3 take offset controls 0 to 2 above firstOffset.
        const float offset = i == 0 ? 0.0f : mainValues[static_cast<std::size_t> (control::firstOffset + i - 1)];
        designs[static_cast<std::size_t> (i)] =
            designVoice (sampleRate,
                         mode,
                         mainValues[control::root],
                         offset,
                         mainValues[control::decay],
                         mainValues[static_cast<std::size_t> (control::firstLevel + i)],
                         r.damping);
        r.voices[static_cast<std::size_t> (i)].design = designs[static_cast<std::size_t> (i)];
    }
    // Needs all four designs, so it follows the loop; the result scales the feedback written into
    // the history.
    r.normaliser = feedbackNormaliser (designs, mainValues[control::resonance], mainValues[control::width]);
    r.dcCoefficient =
        fxOnePoleCoefficient (std::min (kDcBlockerHz, static_cast<float> (0.45 * sampleRate)), sampleRate);
}

// The incoming values of left and right are not read, only overwritten. The history slot at
// historyWrite must already hold this sample's input, because the feedback is added to what is
// there.
void FxSlotEngine::processTunedResonance (float& left, float& right) noexcept
{
    using namespace tunedResonance;
    auto& r = resonanceState;
    // A countdown of 0 designs at once and stores 31, so the next design comes 32 samples later.
    if (r.countdown-- <= 0)
    {
        r.countdown = kDesignInterval - 1;
        designTunedResonance();
    }

    const int mode = settingsCopy.mode;
    // A control value of 98 gives 1, where a voice puts out its comb alone; 0 leaves only the
    // excitation.
    const float resonance = mainValues[control::resonance] / 98.0f;
    const float width = mainValues[control::width] / 100.0f;
    // TIME in ms times RHYTHM in percent: 500 ms at 50 % and 48000 Hz gives 12000 samples, of
    // which each voice takes its own share.
    const double rhythmSamples =
        static_cast<double> (mainValues[control::time]) * mainValues[control::rhythm] / 100.0 * sampleRate * 0.001;
    // Inverting the loop shifts the comb's peaks by half their spacing.
    const float sign = mode == hollow ? -1.0f : 1.0f;

    float sumLeft = 0.0f, sumRight = 0.0f;
    for (int i = 0; i < kVoiceCount; ++i)
    {
        auto& voice = r.voices[static_cast<std::size_t> (i)];
        auto& line = r.lines[static_cast<std::size_t> (i)];
        const auto& d = voice.design;

        // Voices 0 to 3 sit at -1, -1/3, 1/3 and 1 times the width; width 0 centres them all.
        const float pan = (2.0f * static_cast<float> (i) / 3.0f - 1.0f) * width;
        const auto tap = historyTap (kRhythmShares[static_cast<std::size_t> (i)] * rhythmSamples);
        const float e =
            0.5f * (readHistoryTap (0, tap) * (1.0f - 0.5f * pan) + readHistoryTap (1, tap) * (1.0f + 0.5f * pan));

        float l = line.readLinear (d.delaySamples);
        if (mode == dispersed)
            for (int a = 0; a < kAllpassCount; ++a)
            {
                const float c = kAllpassCoefficients[static_cast<std::size_t> (a)];
                float& s = voice.allpassStates[static_cast<std::size_t> (a)];
                // First-order all-pass: y must use the old state before s is replaced. Its gain is
                // 1 at each frequency, so it bends the tuning of the partials without changing the
                // loop gain.
                const float y = s - c * l;
                s = flushFxState (l + c * y, kStateFloor);
                l = y;
            }

        // The low-pass sits only in the loop; the output below takes l from before it.
        voice.dampingState = flushFxState (voice.dampingState + (l - voice.dampingState) * r.damping, kStateFloor);
        line.write (fxLineValue (d.excitationWeight * e + sign * d.feedbackGain * voice.dampingState));

        const float v = ((1.0f - resonance) * e + resonance * l) * d.level * kVoiceShare;
        sumLeft += (1.0f - kPanScale * pan) * v;
        sumRight += (1.0f + kPanScale * pan) * v;
    }

    const float diffusion = mainValues[control::diffusion] / 100.0f;
    const std::array<float, 2> y{ diffuseChannel (0, sumLeft, diffusion), diffuseChannel (1, sumRight, diffusion) };

    const float feedback = mainValues[control::feedback] / 100.0f * r.normaliser;
    float* lines[2] = { historyLeft, historyRight };
    for (std::size_t c = 0; c < 2; ++c)
    {
        // Subtracting the one-pole low-pass leaves the signal without DC, which would otherwise
        // build up around the feedback loop.
        const float blocked = y[c] - fxOnePoleStep (y[c], r.dcCoefficient, r.dcState[c]);
        float& stored = lines[c][historyWrite];
        stored = fxLineValue (stored + blocked * feedback);
    }

    const float mid = 0.5f * (y[0] + y[1]);
    // The feedback above took y before this step, so the side scaling is not applied again on each
    // pass.
    const float side = 0.5f * (y[0] - y[1]) * width;
    left = mid + side;
    right = mid - side;
}

float FxSlotEngine::diffuseNested (int channel, float x, float q) noexcept
{
    // Three lines in one nested all-pass: each line's delayed sample s is
    // read N - 2 writes back (0 until that much is written), as in the
    // standard form; q blends the diffused signal in.
    const auto first = static_cast<std::size_t> (3 * channel);
    std::array<float, 3> s{};
    for (std::size_t j = 0; j < 3; ++j)
    {
        const auto& line = diffusionLines[first + j];
        // Tested before any write, so a channel with a missing line passes x through unchanged.
        if (line.size <= 0)
            return x;
        s[j] = line.delayed();
    }
    // For q from 0 to 1 this runs from 0.15 to 0.65. With empty lines, x = 1 and q = 1: c = -0.65,
    // f = -0.4225, m = 0.2746, and the output is -0.2746.
    const float e = 0.5f * q + 0.15f;
    const float c = s[0] - e * x;
    const float f = e * c;
    const float m = e * (s[1] - f);
    const std::array<float, 3> written{ x + f, c + m, s[1] - f + e * (s[2] - m) };
    for (std::size_t j = 0; j < 3; ++j)
        diffusionLines[first + j].write (fxLineValue (written[j]));
    // At q = 0 this returns x, but the lines were still fed, so raising q brings in current
    // signal.
    return x + q * ((s[2] - m) - x);
}

} // namespace velmor
