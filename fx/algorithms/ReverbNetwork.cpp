/*
 * Runs a feedback delay network of 8 or 16 lines that replaces a stereo sample with its reverb.
 * Filtered and diffused input joins the lines; each line is read at three points, driven, decayed
 * per band and passed through two loop allpasses, then mixMatrix spreads the lines over one
 * another before they are written back. recompute turns the controls into delays and gains every
 * 32 samples. The caller provides the memory: floatsNeeded gives its size, and prepare must get
 * the same rate and line seconds before the first sample runs.
 */
#include "fx/algorithms/ReverbNetwork.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace velmor
{

namespace
{
// With 8 lines only the first eight entries are used; each half therefore covers short and long
// delays by itself.
constexpr std::array<double, ReverbNetwork::maxLines> kBaseDelaySeconds { 0.02971, 0.03713, 0.04111, 0.04373,
                                                                          0.05333, 0.05989, 0.06769, 0.07193,
                                                                          0.03133, 0.03923, 0.04651, 0.05053,
                                                                          0.05683, 0.06263, 0.06913, 0.07463 };
constexpr std::array<double, ReverbNetwork::diffusersPerChannel> kDiffuserSeconds { 0.00179, 0.00317, 0.00473,
                                                                                    0.00719, 0.01087, 0.01613 };
constexpr std::array<double, 2> kDiffuserChannelScale { 1.0, 1.091 };
// The two sign rows agree on half of the lines and differ on the other half, among the first eight
// as well as all sixteen, which makes left and right orthogonal mixes of the same taps.
constexpr std::array<float, ReverbNetwork::maxLines> kLeftSigns { 1, 1, 1, -1, 1, -1, -1, -1, 1, -1, -1, 1, 1, -1, 1, -1 };
constexpr std::array<float, ReverbNetwork::maxLines> kRightSigns { 1, -1, 1, 1, -1, -1, 1, -1, -1, -1, 1, 1, 1, 1, -1, -1 };
constexpr std::array<int, 8> kPlatePermutation8 { 3, 6, 0, 7, 1, 4, 2, 5 };
constexpr float kOutputScale = 0.35355338f;
constexpr float kStateFloor = 1.0e-25f;
constexpr int kRecomputeInterval = 32;
// A tank drive of 0 dB gives a gain of 1, which stays under this bound and skips the tanh.
constexpr float kDriveActiveGain = 1.00001f;

constexpr int kRoom = 0, kPlate = 2, kCave = 4, kCosmic = 5, kDistorted = 11;

/** The two inner taps of each line, as fractions of its delay. */
constexpr std::array<double, ReverbNetwork::maxLines> makeTapRatios (double base, double step, int multiplier) noexcept
{
    std::array<double, ReverbNetwork::maxLines> ratios {};
    for (int i = 0; i < ReverbNetwork::maxLines; ++i)
        ratios[static_cast<std::size_t> (i)] = base + step * ((multiplier * i) % 7);
    return ratios;
}
constexpr auto kFirstTapRatios = makeTapRatios (0.37, 0.013, 3);
constexpr auto kSecondTapRatios = makeTapRatios (0.71, 0.009, 5);

int32_t mainLineSize (double fs, double lineSeconds) noexcept
{
    // The extra 8 samples cover the truncation and the margin of 3 that recompute keeps below the
    // line's size.
    return static_cast<int32_t> (lineSeconds * fs) + 8;
}

int32_t allpassLength (double secondsAtLine, double fs) noexcept
{
    auto length = static_cast<int32_t> (std::lround (secondsAtLine * fs));
    length |= 1;
    return std::max<int32_t> (length, 3);
}

double allpassSeconds (int line, int stage) noexcept
{
    return stage == 0 ? 0.00037 + 0.000073 * line : 0.00113 + 0.000109 * line;
}

int32_t diffuserBase (int channel, int stage, double fs) noexcept
{
    // The second channel's diffusers are 1.091 times longer, so the channels smear differently:
    // stage 0 at 48 kHz has a base of 87 samples on the left and 95 on the right.
    return static_cast<int32_t> (kDiffuserSeconds[static_cast<std::size_t> (stage)] * fs
                                 * kDiffuserChannelScale[static_cast<std::size_t> (channel)])
         + 2;
}

// A buildup of 100 stretches the base by 0.35 + 1.3 = 1.65, so a factor of 1.7 plus 8 holds that
// read without clamping.
int32_t diffuserSize (int32_t base) noexcept { return static_cast<int32_t> (1.7 * base) + 8; }

float onePoleCoefficient (double frequencyHz, double fs) noexcept
{
    return static_cast<float> (1.0 - std::exp (-2.0 * std::numbers::pi * frequencyHz / fs));
}

float sizeFactor (int character) noexcept
{
    switch (character)
    {
        case kRoom: return 0.55f;
        case kPlate: return 0.85f;
        case kCave: return 2.5f;
        case kCosmic: return 3.3f;
        default: return 1.4f;
    }
}

float dampingCurve (float dampingHz) noexcept
{
    // Places the frequency on a log scale from 200 Hz (0) to 18 kHz (1). Squaring favours the low
    // end: about 1897 Hz lies halfway and returns 0.25.
    const float v = std::clamp (std::log (std::max (dampingHz, 200.0f) / 200.0f) / std::log (90.0f), 0.0f, 1.0f);
    return v * v;
}
} // namespace

// Takes the longest of all sixteen base delays, so changing the line count needs no more memory.
// Size 50, kRoom and 2 ms of depth give 0.07463 x 1.0 x 0.55 + 0.002, about 0.043 s. Settings that
// later ask for more are clamped to the line in recompute.
double ReverbNetwork::lineSecondsFor (float sizePercent, int character, float modDepthMs) noexcept
{
    // The delay recompute() asks for at the longest base delay, with the
    // modulation's full swing.
    const double longest = *std::max_element (kBaseDelaySeconds.begin(), kBaseDelaySeconds.end());
    const double depthMs = modDepthMs * (character == kCosmic ? 1.6 : 1.0);
    return longest * (0.35 + 0.013 * sizePercent) * sizeFactor (character) + std::max (0.0, depthMs) * 0.001;
}

// Must add up the same lengths that prepare carves out, through the same helpers; a length changed
// in only one of the two would let prepare run past the storage or waste it. All sixteen lines
// count, whatever the quality.
std::size_t ReverbNetwork::floatsNeeded (double fs, double lineSeconds) noexcept
{
    std::size_t total = static_cast<std::size_t> (maxLines) * static_cast<std::size_t> (mainLineSize (fs, lineSeconds));
    for (int i = 0; i < maxLines; ++i)
        for (int s = 0; s < 2; ++s)
            total += static_cast<std::size_t> (allpassLength (allpassSeconds (i, s), fs) + 4);
    for (int c = 0; c < 2; ++c)
        for (int j = 0; j < diffusersPerChannel; ++j)
            total += static_cast<std::size_t> (diffuserSize (diffuserBase (c, j, fs)));
    return total;
}

void ReverbNetwork::prepare (double fs, float* storage, double lineSeconds) noexcept
{
    sampleRate = fs;
    // The cursor hands out consecutive pieces of the one block, which has to outlive the network's
    // use of it. Everything is attached before reset, because reset clears the lines.
    float* cursor = storage;
    for (auto& line : mainLines)
    {
        line.attach (cursor, mainLineSize (fs, lineSeconds));
        cursor += line.size;
    }
    for (int i = 0; i < maxLines; ++i)
        for (int s = 0; s < 2; ++s)
        {
            const int32_t length = allpassLength (allpassSeconds (i, s), fs);
            allpassLengths[static_cast<std::size_t> (i)][static_cast<std::size_t> (s)] = length;
            auto& line = loopAllpasses[static_cast<std::size_t> (i)][static_cast<std::size_t> (s)];
            line.attach (cursor, length + 4);
            cursor += line.size;
        }
    for (int c = 0; c < 2; ++c)
        for (int j = 0; j < diffusersPerChannel; ++j)
        {
            const int32_t base = diffuserBase (c, j, fs);
            diffuserBaseLengths[static_cast<std::size_t> (c)][static_cast<std::size_t> (j)] = static_cast<float> (base);
            auto& line = diffusers[static_cast<std::size_t> (c)][static_cast<std::size_t> (j)];
            line.attach (cursor, diffuserSize (base));
            cursor += line.size;
        }
    dcCoefficient = onePoleCoefficient (8.0, fs);
    reset();
}

// Leaves the phase and the delay glide alone, so a change of line count silences a line without
// moving its modulation.
void ReverbNetwork::clearLine (int line) noexcept
{
    const auto i = static_cast<std::size_t> (line);
    mainLines[i].clear();
    loopAllpasses[i][0].clear();
    loopAllpasses[i][1].clear();
    auto& b = bands[i];
    lowStates[i] = 0.0f;
    highStates[i] = 0.0f;
    b.driveHistory = 0.0;
    b.tapDriveHistory = {};
}

void ReverbNetwork::reset() noexcept
{
    for (int i = 0; i < maxLines; ++i)
    {
        clearLine (i);
        bands[static_cast<std::size_t> (i)].phase = 0.113 * i;
        bands[static_cast<std::size_t> (i)].currentDelay = 0.0f;
        bands[static_cast<std::size_t> (i)].delayStep = 0.0f;
    }
    for (auto& channel : diffusers)
        for (auto& line : channel)
            line.clear();
    dcStates = {};
    lowCutStates = {};
    // These values force fresh setup on the next sample: a scale of -1 matches no scale from a
    // non-negative buildup, and a line count of 0 differs from both 8 and 16.
    cachedLengthScale = -1.0f;
    countdown = 0;
    lineCount = 0;
    reinitialise = true;
}

void ReverbNetwork::recompute (const float* controls, int character, const float* detail, bool frozen) noexcept
{
    const double fs = sampleRate;
    lowCutCoefficient = onePoleCoefficient (controls[spaceControl::lowCut], fs);
    lowCrossoverCoefficient = onePoleCoefficient (detail[spaceDetail::lowCrossover], fs);
    highCrossoverCoefficient = onePoleCoefficient (detail[spaceDetail::highCrossover], fs);

    diffusionAmount = controls[spaceControl::diffusion] * 0.01f;
    const float diffuserFactor = character == kPlate ? 0.93f : (character == kRoom ? 0.75f : 0.9f);
    diffuserGain = diffusionAmount * diffuserFactor;
    diffuserNorm = std::sqrt (std::max (0.0f, 1.0f - diffuserGain * diffuserGain));
    loopGain = 0.55f * diffusionAmount;
    loopNorm = std::sqrt (std::max (0.0f, 1.0f - loopGain * loopGain));
    // Reads lineCount, so processSample has to set the new count before it calls recompute.
    tapMix = diffusionAmount * (lineCount == maxLines ? 0.24f : 0.14f);
    // Keeps the squares of the main weight and the two tap weights summing to 1: a tapMix of 0.14
    // leaves about 0.98 for the main read.
    mainMix = std::sqrt (std::max (0.0f, 1.0f - 2.0f * tapMix * tapMix));

    driveGain = std::pow (10.0f, detail[spaceDetail::tankDrive] / 20.0f) * (character == kDistorted ? 2.0f : 1.0f);

    const float v = dampingCurve (controls[spaceControl::damping]);
    const float sizeScale = 0.35f + 0.013f * controls[spaceControl::size];
    const float k = sizeFactor (character);
    const float modDepthMs = detail[spaceDetail::modDepth] * (character == kCosmic ? 1.6f : 1.0f);
    const bool modulated = !frozen && detail[spaceDetail::modDepth] > 0.0f;
    const double decayScale = static_cast<double> (controls[spaceControl::decay]) * fs * (character == kCosmic ? 1.8 : 1.0);

    for (int i = 0; i < lineCount; ++i)
    {
        auto& b = bands[static_cast<std::size_t> (i)];
        const auto size = static_cast<double> (mainLines[static_cast<std::size_t> (i)].size);
        double target = kBaseDelaySeconds[static_cast<std::size_t> (i)] * fs * sizeScale * k;
        if (modulated)
            target += std::sin (2.0 * std::numbers::pi * b.phase) * fs * 0.001 * modDepthMs;
        target = std::clamp (target, 2.0, size - 3.0);
        // A still line settles on a whole-sample delay, so its main read needs no interpolation,
        // which would dull the highs a little more on every pass.
        if (!modulated)
            target = std::round (target);
        // After a reset or a change of line count the delay jumps to its target; gliding up from 0
        // would sweep the pitch.
        if (reinitialise)
            b.currentDelay = static_cast<float> (target);
        // processSample adds this step 32 times, starting with the current sample, so the target
        // is reached just before the next recompute.
        b.delayStep = static_cast<float> ((target - b.currentDelay) / kRecomputeInterval);

        const auto line = static_cast<std::size_t> (i);
        if (frozen)
        {
            // Unity gains hold the tail while frozen; processSample also feeds no new input then.
            lowGains[line] = midGains[line] = highGains[line] = 1.0f;
            continue;
        }
        const auto& lengths = allpassLengths[static_cast<std::size_t> (i)];
        // Gain per trip for a fall of 60 dB over the decay time, counting the loop allpasses as
        // part of the trip. With 2400 samples at 48 kHz and a decay of 2 s it is 0.001 to the
        // power 0.025, about 0.84.
        const double g = std::exp (std::log (0.001) * (lengths[0] + lengths[1] + target) / decayScale);
        midGains[line] = static_cast<float> (g);
        // The exponent scales the decay time of a band: a low decay of 2 takes the square root of
        // g, so lows need twice as long. The floor prevents a division by zero.
        lowGains[line] = static_cast<float> (std::pow (g, 1.0 / std::max (detail[spaceDetail::lowDecay], 0.25f)));
        highGains[line] = static_cast<float> (
            std::pow (g, 1.0 / std::max ((0.08f + 0.92f * v) * detail[spaceDetail::highDecay], 0.01f)));
    }
    reinitialise = false;
}

float ReverbNetwork::driveRead (float y, double& history, bool frozen) const noexcept
{
    const double undriven = y;
    if (!frozen && driveGain > kDriveActiveGain)
    {
        const double g = driveGain;
        // Dividing by the gain keeps quiet signals near unity while loud ones saturate: at a gain
        // of 2, a steady 0.1 stays about 0.099 and a steady 1 drops to about 0.48.
        y = static_cast<float> (fxAntialiasedTanh (g * history, g * undriven, 0.0) / g);
    }
    // Keeps the value before the drive, even when the drive is skipped, so the next call can scale
    // it by whatever gain then applies.
    history = undriven;
    return y;
}

float ReverbNetwork::conditionInput (int channel, float x) noexcept
{
    auto& dc = dcStates[static_cast<std::size_t> (channel)];
    auto& lc = lowCutStates[static_cast<std::size_t> (channel)];
    dc = flushFxState (dc + (x - dc) * dcCoefficient, kStateFloor);
    lc = flushFxState (lc + ((x - dc) - lc) * lowCutCoefficient, kStateFloor);
    // Two high-passes in a row: dc tracks the slow offset and lc the lows of what remains, and
    // both are subtracted.
    return x - dc - lc;
}

// Both branches are orthogonal: they move energy between lines without adding or removing any,
// which leaves the decay to the band gains. The butterflies need a power of two as line count,
// which 8 and 16 are.
void ReverbNetwork::mixMatrix (std::array<float, maxLines>& u, int character) const noexcept
{
    const int n = lineCount;
    if (character == kPlate)
    {
        float sum = 0.0f;
        for (int i = 0; i < n; ++i)
            sum += u[static_cast<std::size_t> (i)];
        // A Householder reflection: eight lines at 1 sum to 8, the reflection is 2 and each line
        // becomes -1.
        const float reflection = 2.0f / static_cast<float> (n) * sum;
        std::array<float, maxLines> reflected {};
        for (int i = 0; i < n; ++i)
            reflected[static_cast<std::size_t> (i)] = u[static_cast<std::size_t> (i)] - reflection;
        for (int k = 0; k < n; ++k)
        {
            const int source = n == 8 ? kPlatePermutation8[static_cast<std::size_t> (k)] : (3 * k + 3) % 16;
            u[static_cast<std::size_t> (k)] = reflected[static_cast<std::size_t> (source)];
        }
        return;
    }
    // A fast Hadamard transform: strides 1, 2, 4 and, with 16 lines, 8 combine every line with
    // every other.
    for (int stride = 1; stride < n; stride *= 2)
        for (int start = 0; start < n; start += 2 * stride)
            for (int i = start; i < start + stride; ++i)
            {
                const float a = u[static_cast<std::size_t> (i)];
                const float b = u[static_cast<std::size_t> (i + stride)];
                u[static_cast<std::size_t> (i)] = a + b;
                u[static_cast<std::size_t> (i + stride)] = a - b;
            }
    // One over the square root of n, which undoes the growth of the unscaled butterflies.
    const float scale = n == maxLines ? 0.25f : 0.35355338f;
    for (int i = 0; i < n; ++i)
        u[static_cast<std::size_t> (i)] *= scale;
}

void ReverbNetwork::processSample (float& left, float& right, const float* controls, int character,
                                   bool highQuality, const float* detail) noexcept
{
    const int n = highQuality ? maxLines : maxLines / 2;
    const bool frozen = controls[spaceControl::freeze] >= 0.5f;

    if (lineCount != n)
    {
        // The upper half is cleared in either direction, so lines that join start silent and do
        // not replay what they held when last used.
        for (int i = maxLines / 2; i < maxLines; ++i)
            clearLine (i);
        lineCount = n;
        countdown = 0;
        reinitialise = true;
    }

    // True once in 32 samples: the counter restarts at 31, reaches 0 after 31 more samples and
    // triggers on the next.
    if (countdown-- < 1)
    {
        recompute (controls, character, detail, frozen);
        countdown = kRecomputeInterval - 1;
    }

    std::array<float, 2> input { 0.0f, 0.0f };
    // While frozen the input stays 0 and the filters and diffusers stand still, resuming from
    // their old contents afterwards.
    if (!frozen)
    {
        const int diffuserCount = character == kRoom ? 4 : diffusersPerChannel;
        const float lengthScale =
            (0.35f + 0.013f * detail[spaceDetail::buildup]) * (character == kPlate ? 0.73f : 1.0f);
        if (lengthScale != cachedLengthScale)
        {
            // The same clamp and split as FxDelayLine::readLinear, once per change.
            cachedLengthScale = lengthScale;
            // All six stages are refreshed although kRoom runs only four, because another
            // character can share the same scale and would then use the last two without a
            // refresh.
            for (std::size_t c = 0; c < 2; ++c)
                for (std::size_t j = 0; j < static_cast<std::size_t> (diffusersPerChannel); ++j)
                {
                    const auto& line = diffusers[c][j];
                    double delay = static_cast<double> (lengthScale * diffuserBaseLengths[c][j]);
                    delay = std::clamp (delay, 1.0, static_cast<double> (line.size - 3));
                    diffuserWhole[c][j] = static_cast<int32_t> (delay);
                    diffuserFraction[c][j] = static_cast<float> (delay - diffuserWhole[c][j]);
                }
        }
        const std::array<float, 2> raw { left, right };
        for (int c = 0; c < 2; ++c)
        {
            float x = conditionInput (c, raw[static_cast<std::size_t> (c)]);
            for (int j = 0; j < diffuserCount; ++j)
            {
                const auto cc = static_cast<std::size_t> (c), jj = static_cast<std::size_t> (j);
                auto& line = diffusers[cc][jj];
                const float z = line.size > 0 && std::isfinite (lengthScale)
                                  ? line.readLinearAt (diffuserWhole[cc][jj], diffuserFraction[cc][jj])
                                  : 0.0f;
                // A normalised allpass: with the squares of norm and gain summing to 1 it smears
                // the signal without changing its energy. At a diffusion of 0 it is a plain delay,
                // so the input still arrives late.
                line.write (fxLineValue (diffuserNorm * x + diffuserGain * z));
                x = diffuserNorm * z - diffuserGain * x;
            }
            input[static_cast<std::size_t> (c)] = x;
        }
    }

    // Gather every read's taps line by line, interpolate them all at once,
    // then run the lines' decay and allpasses a lane per line.
    const bool phaseStep = countdown == kRecomputeInterval - 1;
    const bool cubic = lineCount == maxLines;
    auto& r = readLanes;
    for (int i = 0; i < n; ++i)
    {
        const auto line = static_cast<std::size_t> (i);
        auto& b = bands[line];
        const auto& mainLine = mainLines[line];
        b.currentDelay += b.delayStep;
        const double delay = b.currentDelay;
        const double delays[] = { delay, delay * kFirstTapRatios[line], delay * kSecondTapRatios[line] };
        for (std::size_t k = 0; k < 3; ++k)
        {
            // Lanes are grouped by read, 16 apart even when 8 lines run, which matches the offsets
            // of firstTaps and secondTaps below.
            const std::size_t lane = k * maxLines + line;
            FxDelayLine::CubicTaps q;
            float value = 0.0f;
            const bool taps = cubic ? mainLine.cubicTaps (delays[k], q, value)
                                    : (value = mainLine.readLinear (delays[k]), false);
            if (!taps)
                q = { value, value, value, value, 0.0f };
            r.a[lane] = q.a;
            r.b[lane] = q.b;
            r.c[lane] = q.c;
            r.e[lane] = q.e;
            r.t[lane] = q.t;
        }

        // The phase only moves here, so it needs wrapping only here too
        // (a phase in 0..1 is left unchanged by the wrap).
        if (phaseStep)
        {
            // Spread runs from 0 to 7 for either line count, so every line swings at its own rate:
            // 0.43 to 1.249 times modRate with 8 lines, and up to about 2.17 times with the square
            // term of 16 lines.
            const double spread = 7.0 * i / (n - 1);
            const double q = n == maxLines ? 0.0188 * spread * spread : 0.0;
            b.phase += (0.43 + 0.117 * spread + q) * detail[spaceDetail::modRate] * kRecomputeInterval / sampleRate;
            b.phase -= std::floor (b.phase);
        }
    }

    alignas (32) std::array<float, reverbLanes::kReadLanes> reads;
    reverbLanes::interpolateReads (r, reads.data());
    float* const y = reads.data();
    float* const firstTaps = reads.data() + maxLines;
    float* const secondTaps = reads.data() + 2 * maxLines;
    for (int i = 0; i < n; ++i)
    {
        auto& b = bands[static_cast<std::size_t> (i)];
        y[i] = driveRead (y[i], b.driveHistory, frozen);
        firstTaps[i] = driveRead (firstTaps[i], b.tapDriveHistory[0], frozen);
        secondTaps[i] = driveRead (secondTaps[i], b.tapDriveHistory[1], frozen);
    }

    std::array<float, maxLines> tapOutput;
    const reverbLanes::BandLanes decay { lowStates.data(), highStates.data(), lowGains.data(), midGains.data(),
                                         highGains.data(), lowCrossoverCoefficient, highCrossoverCoefficient,
                                         kStateFloor, tapMix, mainMix, frozen };
    reverbLanes::decayLines (decay, y, firstTaps, secondTaps, tapOutput.data(), n);

    for (std::size_t s = 0; s < 2; ++s)
    {
        std::array<float, maxLines> delayed, written;
        // All lines are read before this stage writes any, so the delayed values hold only earlier
        // samples.
        for (std::size_t i = 0; i < static_cast<std::size_t> (n); ++i)
            delayed[i] = loopAllpasses[i][s].read (allpassLengths[i][s]);
        reverbLanes::allpassLines (y, delayed.data(), loopNorm, loopGain, written.data(), n);
        for (std::size_t i = 0; i < static_cast<std::size_t> (n); ++i)
            loopAllpasses[i][s].write (written[i]);
    }
    std::array<float, maxLines> u;
    // Copies all sixteen lanes, but only the first n are mixed and written back.
    std::copy_n (y, maxLines, u.begin());

    mixMatrix (u, character);

    // Keeps the injected energy equal in both modes: 16 x 0.1768 squared and 8 x 0.25 squared both
    // come to 0.5.
    const float inputGain = n == maxLines ? 0.17677669f : 0.25f;
    float outLeft = 0.0f;
    float outRight = 0.0f;
    for (int k = 0; k < n; ++k)
    {
        const float sign = k < n / 2 ? 1.0f : -1.0f;
        // Even lines take the left input and odd lines the right, with the sign flipped in the
        // upper half of the lines.
        const float v = inputGain * input[static_cast<std::size_t> (k % 2)] * sign + u[static_cast<std::size_t> (k)];
        mainLines[static_cast<std::size_t> (k)].write (fxLineValue (v));
        // The output comes from the decayed taps, taken before the loop allpasses and the matrix.
        outLeft += tapOutput[static_cast<std::size_t> (k)] * kLeftSigns[static_cast<std::size_t> (k)] * kOutputScale;
        outRight += tapOutput[static_cast<std::size_t> (k)] * kRightSigns[static_cast<std::size_t> (k)] * kOutputScale;
    }
    left = outLeft;
    right = outRight;
}

} // namespace velmor
