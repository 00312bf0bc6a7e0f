// Character Delay (type 15): a stereo feedback delay read from the slot's
// input history, whose mode chooses how the repeats are read and coloured,
// with a drive, a diffused repeat path and the slowly rising "Feedback Bloom".

#include "fx/algorithms/FxSlotEngine.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace velmor
{

namespace
{
// Values are compared with the plain integer in settingsCopy.mode, so the numbers must stay as
// they are. The mode steers the whole path of a sample: readEchoRepeat picks the read pattern,
// driveEcho the colouring, and processCharacterDelay the filtering, channel swap and ducking
// before the repeats go back into the history.
enum EchoMode
{
    tape = 0,
    bbd = 1,
    reverse = 2,
    multiTap = 3,
    modulated = 4,
    ducked = 5,
    band = 6,
    filterPong = 7,
    cleanEcho = 8,
    diffuseTaps = 9
};

namespace control
{
// These are positions in mainValues, and the detail set below indexes detailValues, so reordering
// them changes which setting each read picks up.
constexpr int time = 0, feedback = 1, tone = 2, character = 3, spread = 4, duck = 5, taps = 6;
}
namespace detail
{
constexpr int motionDepth = 0, motionRate = 1, repeatTone = 2, repeatLowCut = 3, drive = 4, flutter = 5, crossFeed = 6,
              repeatDiffusion = 7, regen = 8, rise = 9;
}

constexpr float kBypassToneHz = 19999.0f;
constexpr float kBloomFloor = 1.0e-7f;
constexpr float kStateFloor = 1.0e-30f;
constexpr double kTwoPi = 2.0 * std::numbers::pi;

// Keeps a phase in cycles within 0 to 1, so 1.2 becomes 0.2 and long runs lose no precision.
double wrapPhase (double phase) noexcept { return phase - std::floor (phase); }
} // namespace

void FxSlotEngine::refreshEchoCoefficients() noexcept
{
    const double fs = sampleRate;
    const auto ln10 = std::numbers::ln10;
    // The ln 10 makes rise the time in milliseconds to cover 90% of the gap to the target; the
    // fall below uses a fixed 120 ms.
    echo.bloomRise = static_cast<float> (1.0 - std::exp (-ln10 / (0.001 * fs * detailValues[detail::rise])));
    echo.bloomFall = static_cast<float> (1.0 - std::exp (-ln10 / (0.12 * fs)));
    echo.repeatToneCoefficient = static_cast<float> (
        1.0 - std::exp (-kTwoPi * std::min (static_cast<double> (detailValues[detail::repeatTone]), 0.45 * fs) / fs));
    echo.lowCutCoefficient = static_cast<float> (1.0 - std::exp (-kTwoPi * detailValues[detail::repeatLowCut] / fs));
    // Converts decibels to linear gain: 0 dB gives 1, 20 dB gives 10.
    echo.driveGain = std::pow (10.0f, detailValues[detail::drive] / 20.0f);
    const double memoryHz = settingsCopy.mode == bbd ? 2200.0 : 4200.0;
    echo.memoryCoefficient = static_cast<float> (1.0 - std::exp (-kTwoPi * memoryHz / fs));
}

void FxSlotEngine::stepWalker (RandomWalker& walker, int32_t waitSamples) noexcept
{
    // The test sees the count before it is decremented, so a wait of 6096 draws a new target on
    // every 6097th call.
    if (walker.countdown-- < 1)
    {
        const uint32_t s = nextRandom();
        // The low 24 bits fit a float exactly and map to -1 up to just below 1.
        walker.target = static_cast<float> (s & 0xFFFFFFu) * (1.0f / 8388608.0f) - 1.0f;
        walker.countdown = waitSamples;
    }
    walker.value = flushFxState (walker.value + (walker.target - walker.value) * walker.coefficient, kStateFloor);
}

float FxSlotEngine::readEchoRepeat (int channel, double dc) noexcept
{
    const int mode = settingsCopy.mode;
    const double fs = sampleRate;
    const double o = mainValues[control::character] / 100.0;
    const double phi = channel == 0 ? 0.0 : std::numbers::pi * 0.5;

    if (mode == reverse)
    {
        // The delay grows by two samples per step while the history advances by one, so each head
        // plays backwards. Delays reach 2 * cycle - 1 samples, nearly twice the set time, and the
        // history has to cover that.
        const int64_t cycle = std::max<int64_t> (16, static_cast<int64_t> (dc));
        const int64_t b = static_cast<int64_t> (sampleCounter % static_cast<uint64_t> (cycle));
        // The second head runs half a cycle away. Each squared sine is zero where its own head
        // jumps back, and the two sum to about one: with cycle 16 and b = 0, a is 8, so only the
        // read at delay 17 sounds.
        const int64_t a = (cycle / 2 + b) % cycle;
        const double wa = std::sin (std::numbers::pi * static_cast<double> (a) / static_cast<double> (cycle));
        const double wb = std::sin (std::numbers::pi * static_cast<double> (b) / static_cast<double> (cycle));
        return static_cast<float> (readHistory (channel, static_cast<double> (2 * a + 1)) * wa * wa
                                   + readHistory (channel, static_cast<double> (2 * b + 1)) * wb * wb);
    }
    if (mode == multiTap || mode == diffuseTaps)
    {
        const int n = characterDelayTapCount (mainValues[control::taps]);
        const double k = channel == 0 ? -1.0 : 1.0;
        double sum = 0.0;
        for (int j = 1; j <= n; ++j)
        {
            const double fraction = static_cast<double> (j) / n;
            // Even spacing for multiTap; otherwise the exponent runs from 0.6 to 1.8 with
            // character, moving the halfway tap from about 0.66 to 0.29 of the delay. The sine
            // term shifts taps by up to 0.7%, in opposite directions per channel.
            const double delay = mode == multiTap
                                   ? dc * fraction
                                   : dc * std::pow (fraction, 1.2 * o + 0.6) * (1.0 + k * 0.007 * std::sin (2.3999631 * j));
            sum += readHistory (channel, delay) * 0.9 / n;
        }
        const auto s = static_cast<float> (sum);
        return mode == diffuseTaps ? diffuseChannel (channel, s, static_cast<float> (o)) : s;
    }

    double j = 0.0;
    double i = 0.0;
    if (mode == tape)
    {
        j = 0.56 * std::sin (kTwoPi * echo.wowPhase) + 0.18 * echo.slow.value;
        i = (0.72 * std::sin (kTwoPi * echo.flutterPhase) + 0.28 * echo.fast.value) * detailValues[detail::flutter] * 0.0016;
    }
    else if (mode == bbd)
        j = 2.0 * std::sin (phi + kTwoPi * echo.wowPhase) + 0.18 * echo.slow.value;
    else if (mode == modulated)
        j = 12.0 * std::sin (phi + kTwoPi * echo.wowPhase) + 0.18 * echo.slow.value;

    const double c = channel;
    // The offsets are in milliseconds. Character scales the wow and flutter part but not the
    // motion depth.
    const double d = (std::sin (kTwoPi * echo.motionPhase + c * 0.73) * detailValues[detail::motionDepth] + (i + j) * o)
                       * 0.001 * fs
                   + dc;
    // Modulation can swing 12 ms or more, which would push a short delay below zero, so the read
    // stays at least one sample back.
    return readHistory (channel, std::max (d, 1.0));
}

// Feeds back a little of its own smoothed output, then saturates. The closing factor 1 - w * o
// undoes the gain this feedback gives to slow, quiet signals.
float FxSlotEngine::driveEcho (int channel, float s) noexcept
{
    const int mode = settingsCopy.mode;
    const float o = mainValues[control::character] / 100.0f;
    float g = echo.driveGain;
    double bias = 0.0;
    float w = 0.0f;
    if (mode == tape)
    {
        g = (1.0f + 2.0f * o) * echo.driveGain;
        bias = 0.12 * o;
        w = 0.16f;
    }
    else if (mode == bbd)
    {
        g = (1.0f + 2.0f * o) * echo.driveGain;
        w = 0.1f;
    }
    const auto ch = static_cast<std::size_t> (channel);
    float& memory = echo.repeatMemory[ch];
    float x = w * o * memory + s;
    // At unity gain or below the shaper is skipped, as in modes other than tape and bbd with drive
    // at 0 dB.
    if (g > 1.00001f)
    {
        const double previous = g * echo.previousDrive[ch];
        const double current = g * static_cast<double> (x);
        // Stored before gain, and in the other branch too, so the antialiased shaper has the true
        // preceding input when drive comes in.
        echo.previousDrive[ch] = x;
        const double t = fxAntialiasedTanh (previous, current, bias);
        const double coshBias = std::cosh (bias);
        // Subtracting tanh(bias) keeps silence at zero, and cosh squared over g cancels the slope
        // at the bias point, so quiet signals pass at unity gain whatever the drive.
        x = static_cast<float> ((t - std::tanh (bias)) * coshBias * coshBias / g);
    }
    else
        echo.previousDrive[ch] = x;
    memory = flushFxState (memory + (x - memory) * echo.memoryCoefficient, kStateFloor);
    return (1.0f - w * o) * x;
}

// Replaces left and right with the wet signal alone; their incoming values are not read. The
// history slot at historyWrite must already hold this sample's input, since the repeats are added
// to it.
void FxSlotEngine::processCharacterDelay (float& left, float& right) noexcept
{
    const int mode = settingsCopy.mode;
    const double fs = sampleRate;
    const float z = mainValues[control::feedback] / 100.0f;

    // Coefficients are renewed every 32 samples to spare the exponentials, so a changed setting
    // may act that much late.
    if ((sampleCounter & 31u) == 0)
        refreshEchoCoefficients();

    const float regen = detailValues[detail::regen] / 100.0f;
    echo.bloom += (regen - echo.bloom) * (echo.bloom < regen ? echo.bloomRise : echo.bloomFall);
    // An exponential approach never quite lands on zero, so it is snapped there to select the
    // plain feedback branch below.
    if (echo.bloom < kBloomFloor && regen < kBloomFloor)
        echo.bloom = 0.0f;

    if (mode == tape || mode == bbd || mode == modulated)
    {
        stepWalker (echo.slow, static_cast<int32_t> (0.127 * fs));
        stepWalker (echo.fast, static_cast<int32_t> (0.017 * fs));
    }

    const double base = mainValues[control::time] * fs * 0.001;
    const double spread = mainValues[control::spread] * 0.005;
    // Spread moves the channels apart symmetrically: 400 ms with spread 20 gives 360 ms left and
    // 440 ms right.
    const std::array<double, 2> channelDelay { base * (1.0 - spread), base * (1.0 + spread) };

    std::array<float, 2> wet {};
    std::array<float, 2> repeats {};
    for (int c = 0; c < 2; ++c)
    {
        const auto ch = static_cast<std::size_t> (c);
        float s = readEchoRepeat (c, channelDelay[ch]);

        if (!(mode == cleanEcho && mainValues[control::tone] >= kBypassToneHz))
        {
            const float cutoff = (mode == bbd ? 0.55f : 1.0f) * mainValues[control::tone];
            s = onePoleLowpass (s, cutoff, echo.toneState[ch]);
            // Subtracting a second lowpass leaves a band. Its lower edge is 0.4 of the tone,
            // capped at 1200 Hz: tone 2000 gives 800.
            if (mode == band || mode == filterPong)
                s -= onePoleLowpass (s, std::min (1200.0f, 0.4f * mainValues[control::tone]), echo.bandState[ch]);
        }

        const float y = driveEcho (c, s);
        // Taken before the repeat filters and diffusion, so those are heard only from the next
        // pass through the line.
        wet[ch] = y;

        auto& tone = echo.repeatTone[ch];
        // Both poles run even when bypassed, which keeps their state current if the tone is
        // lowered later.
        tone[0] = flushFxState (tone[0] + (y - tone[0]) * echo.repeatToneCoefficient, kStateFloor);
        tone[1] = flushFxState (tone[1] + (tone[0] - tone[1]) * echo.repeatToneCoefficient, kStateFloor);
        const float u = detailValues[detail::repeatTone] < kBypassToneHz ? tone[1] : y;
        echo.lowCut[ch] = flushFxState (echo.lowCut[ch] + (u - echo.lowCut[ch]) * echo.lowCutCoefficient, kStateFloor);
        repeats[ch] = diffuseRepeats (c, u - echo.lowCut[ch], detailValues[detail::repeatDiffusion] / 100.0f);
    }

    const bool swap = mode == filterPong;
    const float fa = swap ? repeats[1] : repeats[0];
    const float fb = swap ? repeats[0] : repeats[1];
    const float x = detailValues[detail::crossFeed] / 100.0f;
    // The weights sum to one, so cross feed moves repeats between channels without adding gain. In
    // filterPong, 100% cancels the swap.
    const std::array<float, 2> feedback { fa * (1.0f - x) + fb * x, fb * (1.0f - x) + fa * x };
    float* lines[2] = { historyLeft, historyRight };
    // Writing waits until both channels have been read and processed, because each line may take
    // feedback from the other.
    for (std::size_t c = 0; c < 2; ++c)
    {
        float& stored = lines[c][historyWrite];
        float u = 0.0f;
        if (echo.bloom > 0.0f)
        {
            // Bloom slides the feedback gain from z towards 1.18: z = 0.5 with bloom 0.5 gives
            // 0.84.
            u = stored + ((1.18f - z) * echo.bloom + z) * feedback[c];
            // Above unity the loop would grow without end; this division holds the stored value
            // below 1.25 at full bloom, input included.
            u = u / (std::fabs (u) * echo.bloom * 0.8f + 1.0f);
        }
        else
            u = stored + z * feedback[c];
        stored = fxLineValue (u);
    }

    if (mode == ducked)
    {
        // Applied after the line is written, so ducking lowers what is heard but not the stored
        // repeats. An envelope of 0.5 with duck 50 gives a gain of 1/6.
        const float duck = 1.0f / (levelEnvelope * mainValues[control::duck] * 0.2f + 1.0f);
        wet[0] *= duck;
        wet[1] *= duck;
    }
    left = wet[0];
    right = wet[1];

    // Phases advance once per stereo sample, after both channels have used the same values.
    echo.wowPhase = wrapPhase (echo.wowPhase + (mode == modulated ? 0.6 : 0.35) / fs);
    echo.flutterPhase = wrapPhase (echo.flutterPhase + 6.3 / fs);
    echo.motionPhase = wrapPhase (echo.motionPhase + detailValues[detail::motionRate] / fs);
}

} // namespace velmor
