/*
 * Turns a stereo input into a pitch-shifted reverb tail, one sample at a time. The input can be
 * replaced by a short looped capture, then passes a pitch shifter, filters, predelay and allpass
 * diffusers into eight delay lines that feed each other through an orthonormal matrix, optionally
 * with a second shifter inside that loop. Gate, width, ducking and an output fade shape the
 * result. Storage must be sized with floatsNeeded and attached by prepare before process does
 * anything; configure only sets targets, which process approaches through ramps. Delays, filters
 * and gains are recalculated every 32 samples, and delays glide in between.
 */
#include "fx/algorithms/ShimmerReverb.h"

#include "fx/rack/FxTypeCatalogue.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace velmor
{

namespace
{
constexpr double kMinRateHz = 8000.0;
constexpr double kMaxRateHz = 384000.0;
constexpr double kDefaultRateHz = 48000.0;
constexpr int kSpaceReverbType = 14;

// Control indices of the Space Reverb main controls as this mode reads them.
constexpr int kDecay = 0, kSize = 1, kDamping = 2, kDiffusion = 3, kWidth = 4, kPredelay = 5, kFreeze = 6, kLowCut = 7,
              kDuck = 8, kPitch = 9, kShiftMix = 10, kModulation = 11, kModRate = 12, kGateThreshold = 13,
              kGateAttack = 14, kGateRelease = 15;

constexpr double kPredelaySeconds = 0.185;
constexpr std::array<double, 4> kDiffuserSeconds{ 0.0047, 0.0079, 0.0113, 0.0171 };
constexpr std::array<double, 2> kDiffuserChannelScale{ 1.0, 1.071 };
constexpr std::array<double, ShimmerReverb::lineCount> kLineSeconds{ 0.0297, 0.0371, 0.0411, 0.0437,
                                                                     0.0533, 0.0599, 0.0677, 0.0719 };
// Must stay above the largest scale in updateNetwork, 2.55 + 0.45 = 3.0. At 48 kHz the longest
// line then asks for 0.0719 * 48000 * 3 = 10353.6 samples and gets 10431.
constexpr double kLineHeadroom = 3.02;
constexpr double kHoldSeconds = 0.15;
constexpr double kHoldJoinSeconds = 0.006;
constexpr float kSilentHoldPeak = 1.0e-7f;
constexpr int kUpdateInterval = 32;
constexpr float kInputShare = 0.22f;
constexpr float kOutputGain = 1.9952623f; ///< +6 dB
// 1 / sqrt(8), which makes the eight-point sum and difference matrix orthonormal.
constexpr float kHadamardScale = 0.35355338f;
constexpr uint32_t kResetRandomState = 462964846u;
constexpr float kResetRandomValue = 0.18971038f;
constexpr uint32_t kConstructedRandomState = 1940137501u;
constexpr double kStateFloor = 1.0e-25;
constexpr double kButterworthQ = 0.70710678118654752; ///< 1 / sqrt(2)

// A single NaN or infinity would circulate in the feedback loop indefinitely, so non-finite values
// become 0 here.
float bounded (float x) noexcept
{
    return std::isfinite (x) ? std::clamp (x, -32.0f, 32.0f) : 0.0f;
}

// Recursive states decay towards zero without reaching it; cutting them at 1e-25 keeps them out of
// the slow denormal range, and a non-finite state restarts from 0.
double flushState (double s) noexcept
{
    return (!std::isfinite (s) || std::fabs (s) < kStateFloor) ? 0.0 : s;
}

// Step of a one-pole follower that covers about 63 % of a jump in the given time: 1 ms at 48 kHz
// gives 1 - exp(-1/48), about 0.0206. The time must be above zero.
float coefficient (double seconds, double fs) noexcept
{
    return static_cast<float> (1.0 - std::exp (-1.0 / (seconds * fs)));
}

// These controls are modulated by octaves in process; the others move linearly across their range.
bool isHzControl (int i) noexcept
{
    return i == kDamping || i == kLowCut || i == kModRate;
}
} // namespace

// ---- DoubleBiquad ----------------------------------------------------------------

float DoubleBiquad::process (float x) noexcept
{
    const double in = x;
    const double y = b0 * in + s1;
    // Transposed form: s1 needs the s2 of the previous sample, so it has to be updated first. The
    // recursion uses the unbounded y; only the returned value is limited.
    s1 = flushState (b1 * in - a1 * y + s2);
    s2 = flushState (b2 * in - a2 * y);
    return bounded (static_cast<float> (y));
}

void DoubleBiquad::design (double fs, double cornerHz, bool highPass) noexcept
{
    // Keeps the corner clear of half the sample rate, where alpha falls to zero and the poles
    // would reach the unit circle. At 8 kHz the highest corner is 3600 Hz.
    const double f = std::clamp (cornerHz, 5.0, 0.45 * fs);
    const double w = 2.0 * std::numbers::pi * f / fs;
    const double cosine = std::cos (w);
    const double alpha = std::sin (w) / (2.0 * kButterworthQ);
    const double a0 = 1.0 + alpha;
    const double edge = highPass ? (1.0 + cosine) * 0.5 : (1.0 - cosine) * 0.5;
    b0 = edge / a0;
    b1 = (highPass ? -(1.0 + cosine) : 1.0 - cosine) / a0;
    b2 = edge / a0;
    a1 = -2.0 * cosine / a0;
    a2 = (1.0 - alpha) / a0;
}

// ---- lines ---------------------------------------------------------------------------

void ShimmerReverb::Line::write (float x) noexcept
{
    line.write (bounded (x));
    // With the count held at size - 1, readBounded accepts delays up to size - 2, the exact
    // position the diffusers read, and its second tap stays inside the line.
    line.writtenCount = std::min (line.writtenCount, line.size - 1);
}

float ShimmerReverb::Line::readBounded (double d) const noexcept
{
    // Until d + 1 samples have been written the line answers with silence, so a freshly cleared
    // line fades in with real signal only.
    if (line.isEmpty() || !std::isfinite (d) || d + 1.0 > line.writtenCount)
        return 0.0f;
    d = std::clamp (d, 0.0, static_cast<double> (line.size - 2));
    const auto k = static_cast<int32_t> (d);
    // Linear interpolation: d = 10.25 gives 0.75 of read(10) plus 0.25 of read(11).
    const auto t = static_cast<float> (d - k);
    const float a = line.read (k);
    return a + (line.read (k + 1) - a) * t;
}

// ---- lifecycle -------------------------------------------------------------------------

ShimmerReverb::ShimmerReverb() noexcept
{
    const auto& info = getFxTypeInfo (kSpaceReverbType);
    for (int i = 0; i < controlCount; ++i)
        settings.mainValues[static_cast<std::size_t> (i)] = info.controls[static_cast<std::size_t> (i)].defaultValue;
    const auto& details = getFxTypeControlTable (kSpaceReverbType);
    for (int i = 0; i < details.count; ++i)
        settings.detailValues[static_cast<std::size_t> (i)] = details.rows[static_cast<std::size_t> (i)].defaultValue;
    randomState = kConstructedRandomState;
}

namespace
{
// Used by both floatsNeeded and prepare, so the size asked for and the size handed out agree even
// for an odd or non-finite rate.
double clampedRate (double fs) noexcept
{
    return std::isfinite (fs) ? std::clamp (fs, kMinRateHz, kMaxRateHz) : kDefaultRateHz;
}

/** Sizes of every line of the model at a (clamped) rate. */
struct ShimmerLayout
{
    int32_t predelay = 0;
    std::array<std::array<int32_t, 4>, 2> diffusers{};
    std::array<int32_t, ShimmerReverb::lineCount> network{};
    int32_t hold = 0;
    std::size_t shifterFloats = 0;

    explicit ShimmerLayout (double fs) noexcept
    {
        // The extra samples on each size leave room for the interpolation's second tap and the end
        // margins. A diffuser reads at size - 2, so the first one at 48 kHz has ceil(225.6) + 3 =
        // 229 samples and a delay of 227.
        predelay = static_cast<int32_t> (std::ceil (kPredelaySeconds * fs)) + 8;
        for (std::size_t c = 0; c < 2; ++c)
            for (std::size_t m = 0; m < 4; ++m)
                diffusers[c][m] =
                    static_cast<int32_t> (std::ceil (kDiffuserSeconds[m] * fs * kDiffuserChannelScale[c])) + 3;
        for (std::size_t l = 0; l < network.size(); ++l)
            network[l] = static_cast<int32_t> (std::ceil (kLineSeconds[l] * fs * kLineHeadroom)) + 8;
        hold = static_cast<int32_t> (std::max<long> (std::lround (kHoldSeconds * fs), 1));
        shifterFloats = GranularPitchShifter::floatsNeeded (fs);
    }

    std::size_t total() const noexcept
    {
        // Has to add up exactly what prepare hands out: a pair each of predelays, hold buffers and
        // shifters, then the diffusers and network lines. A new buffer must be added in both
        // places.
        std::size_t n =
            2 * static_cast<std::size_t> (predelay) + 2 * static_cast<std::size_t> (hold) + 2 * shifterFloats;
        for (const auto& channel : diffusers)
            for (int32_t size : channel)
                n += static_cast<std::size_t> (size);
        for (int32_t size : network)
            n += static_cast<std::size_t> (size);
        return n;
    }
};
} // namespace

std::size_t ShimmerReverb::floatsNeeded (double fs) noexcept
{
    return ShimmerLayout (clampedRate (fs)).total();
}

void ShimmerReverb::prepare (double rate, float* storage) noexcept
{
    sampleRate = clampedRate (rate);
    const double fs = sampleRate;
    if (storage == nullptr)
    {
        // A zero hold length is what process tests to pass its input through unchanged.
        holdLeft = holdRight = nullptr;
        holdLength = 0;
        return;
    }
    const ShimmerLayout layout (fs);
    float* cursor = storage;
    // Carves consecutive pieces off the storage, which stays owned by the caller and must outlive
    // its use here.
    const auto attach = [&cursor] (Line& l, int32_t size)
    {
        l.line.attach (cursor, size);
        cursor += size;
    };
    for (auto& l : predelay)
        attach (l, layout.predelay);
    for (std::size_t c = 0; c < 2; ++c)
        for (std::size_t m = 0; m < 4; ++m)
            attach (diffusers[c][m], layout.diffusers[c][m]);
    for (std::size_t l = 0; l < network.size(); ++l)
        attach (network[l].line, layout.network[l]);
    holdLength = layout.hold;
    holdLeft = cursor;
    holdRight = cursor + holdLength;
    // Cleared here only: reset leaves these buffers alone, because playback begins after a capture
    // has overwritten every sample.
    std::fill (holdLeft, holdLeft + 2 * holdLength, 0.0f);
    cursor += 2 * holdLength;
    inputShifter.prepare (fs, cursor);
    cursor += layout.shifterFloats;
    cascadeShifter.prepare (fs, cursor);

    envelopeAAttack = coefficient (0.001, fs);
    envelopeARelease = coefficient (0.02, fs);
    envelopeBAttack = coefficient (0.004, fs);
    envelopeBRelease = coefficient (0.15, fs);
    // One-pole tracker with a corner of 2 Hz, since 4 pi is 2 pi times 2; process subtracts it to
    // remove DC.
    dcCoefficient = static_cast<float> (1.0 - std::exp (-4.0 * std::numbers::pi / fs));

    const double rampRate = std::max (fs, 1.0);
    for (auto& r : controlRamps)
        r.prepare (rampRate, 0.03);
    holdFade.prepare (rampRate, 0.008);
    sizeRamp.prepare (rampRate, 0.01);
    outputGain.prepare (rampRate, 0.01);
    cascadeMix.prepare (rampRate, 0.03);

    // The order matters: configure bounds the settings, then reset snaps the ramps to those values
    // so the first sample starts without a glide.
    configure (settings);
    reset();
}

void ShimmerReverb::configure (const FxEngineSettings& s) noexcept
{
    settings = s;
    cascadeMix.setTargetValue (settings.shimmerCascade ? 1.0f : 0.0f);
    const auto& info = getFxTypeInfo (kSpaceReverbType);
    for (std::size_t i = 0; i < controlCount; ++i)
    {
        const auto& row = info.controls[i];
        float v = settings.mainValues[i];
        // Checked before the clamp, because std::clamp hands a NaN back unchanged.
        if (!std::isfinite (v))
            v = row.defaultValue;
        v = std::clamp (v, row.minimum, row.maximum);
        settings.mainValues[i] = v;
        controlRamps[i].setTargetValue (v);
    }
}

// Empties the audio path but keeps ramps, envelopes, hold state, gate and line delays, so process
// can also call it mid-stream once the output has faded to zero.
void ShimmerReverb::clearSignal() noexcept
{
    for (auto& l : predelay)
        l.line.clear();
    for (auto& channel : diffusers)
        for (auto& l : channel)
            l.line.clear();
    for (auto& l : network)
    {
        l.line.line.clear();
        l.highPass.clear();
        l.lowPass.clear();
    }
    for (auto& channel : inputFilters)
        for (auto& f : channel)
            f.clear();
    for (auto& channel : cascadeFilters)
        for (auto& f : channel)
            f.clear();
    inputShifter.reset();
    cascadeShifter.reset();
    dcStates = {};
    cascadePeak = 0.0f;
    cascadeActive = false;
}

void ShimmerReverb::reset() noexcept
{
    clearSignal();
    for (auto& l : network)
        l.delay = l.increment = l.gain = 0.0f;
    holdWrite = holdPlay = countdown = 0;
    envelopeA = envelopeB = 0.0f;
    holdPeak = 0.0f;
    // With networkReady false and countdown at 0, the next sample recalculates the network and
    // puts the delays straight on their targets.
    capturing = playing = holdOn = networkReady = clearWhenSilent = false;
    gateGain = settings.shimmerGate ? 0.0f : 1.0f;
    lfoPhase = 0.0;
    // Restarting from a fixed seed makes the random modulation repeat identically after each
    // reset. The seed must not be zero, as the xorshift would stay there.
    randomState = kResetRandomState;
    randomValue = kResetRandomValue;
    outputGain.setCurrentAndTargetValue (1.0f);
    sizeRamp.setCurrentAndTargetValue (settings.mainValues[kSize] / 100.0f);
    holdFade.setCurrentAndTargetValue (0.0f);
    cascadeMix.setCurrentAndTargetValue (settings.shimmerCascade ? 1.0f : 0.0f);
    for (std::size_t i = 0; i < controlCount; ++i)
    {
        controlRamps[i].setCurrentAndTargetValue (settings.mainValues[i]);
        controls[i] = settings.mainValues[i];
    }
}

// ---- per sample ---------------------------------------------------------------------

void ShimmerReverb::processHold (float& left, float& right) noexcept
{
    const bool on = controls[kFreeze] >= 0.5f && !inputMute;
    // Switching on starts a new capture, even during the fade-out of an old loop. The input stays
    // audible while capturing, because the fade sits at 0 until the buffer is full.
    if (on && !holdOn)
    {
        capturing = true;
        playing = false;
        holdPeak = 0.0f;
        holdWrite = holdPlay = 0;
        holdFade.setCurrentAndTargetValue (0.0f);
        outputGain.setTargetValue (1.0f);
        clearWhenSilent = false;
    }
    else if (!on && holdOn)
    {
        // Releasing early abandons the capture; a loop already playing keeps running under the
        // fade and stops once it reaches zero.
        capturing = false;
        holdFade.setTargetValue (0.0f);
        outputGain.setTargetValue (1.0f);
        clearWhenSilent = false;
    }
    holdOn = on;

    const int32_t length = holdLength;
    if (capturing)
    {
        holdPeak = std::max ({ holdPeak, std::fabs (left), std::fabs (right) });
        holdLeft[static_cast<std::size_t> (holdWrite)] = left;
        holdRight[static_cast<std::size_t> (holdWrite)] = right;
        if (++holdWrite >= length)
        {
            capturing = false;
            playing = true;
            holdPlay = 0;
            holdFade.setTargetValue (1.0f);
            // Holding silence fades the output out and then clears the reverb. The gain stays at
            // zero until the hold is switched again.
            if (holdPeak < kSilentHoldPeak)
            {
                outputGain.setTargetValue (0.0f);
                clearWhenSilent = true;
            }
        }
    }

    float a = 0.0f, b = 0.0f;
    if (playing)
    {
        const auto i = static_cast<std::size_t> (holdPlay);
        a = holdLeft[i];
        b = holdRight[i];
        const int32_t join = std::max (1, static_cast<int32_t> (kHoldJoinSeconds * sampleRate));
        if (holdPlay < join)
        {
            // Hides the loop seam: the first 6 ms are shifted by the difference between the last
            // and first samples, with a smoothstep weight falling from 1 to 0. At position 0 the
            // output therefore equals the last sample of the loop.
            const float u = static_cast<float> (holdPlay) / static_cast<float> (join);
            const float w = 1.0f - (3.0f - 2.0f * u) * u * u;
            a += w * (holdLeft[length - 1] - holdLeft[0]);
            b += w * (holdRight[length - 1] - holdRight[0]);
        }
        if (++holdPlay >= length)
            holdPlay = 0;
    }

    const float k = holdFade.getNextValue();
    left += (a - left) * k;
    right += (b - right) * k;
    if (!on && k <= 0.0f)
        playing = false;
}

// Sets everything that is too costly to derive per sample. The size is a 0 to 1 fraction, already
// smoothed and modulated by process.
void ShimmerReverb::updateNetwork (float size) noexcept
{
    const double fs = sampleRate;
    const double s = std::clamp (static_cast<double> (size), 0.0, 1.0);
    // Full size stretches the base line times by 3.0, or by 0.5096 with lumen(). Without it, half
    // size gives 1.725, so the first line is 0.0297 * 48000 * 1.725, about 2459 samples.
    const double scale = lumen() ? 0.3893 * s + 0.1203 : 2.55 * s + 0.45;
    const double dampingFactor = 1.1 / std::max (1.0 - std::cos (2.0 * std::numbers::pi * 6000.0 / fs), 0.01);

    // The lower bound of 10 microseconds avoids a division by zero in coefficient.
    gateAttack = coefficient (std::max (controls[kGateAttack] * 0.001, 1.0e-5), fs);
    gateRelease = coefficient (std::max (controls[kGateRelease] * 0.001, 1.0e-5), fs);
    gateThreshold = std::pow (10.0f, controls[kGateThreshold] * 0.05f);
    // At the open ends of these controls the network and input filters are skipped altogether
    // rather than run with an extreme corner.
    lowCutOn = controls[kLowCut] > 20.01f;
    dampingOn = controls[kDamping] < 17999.0f;

    for (auto& l : network)
    {
        l.highPass.design (fs, controls[kLowCut], true);
        l.lowPass.design (fs, controls[kDamping], false);
    }
    for (auto& channel : inputFilters)
    {
        channel[0].design (fs, controls[kLowCut], true);
        channel[1].design (fs, controls[kDamping], false);
    }

    const double decaySeconds = std::clamp (static_cast<double> (controls[kDecay]), 0.1, 30.0);
    // Also runs after the cascade is switched off, for as long as its mix is still fading out and
    // the filters are in use.
    if (settings.shimmerCascade || cascadeMix.current > 0.0f)
    {
        // Per-sample factor that falls by 60 dB over the decay time; process uses it to let the
        // cascade's level reference die away with the tail.
        cascadeDecay = static_cast<float> (std::exp (std::log (0.001) / (decaySeconds * fs)));
        for (auto& channel : cascadeFilters)
        {
            channel[0].design (fs, std::max (static_cast<double> (controls[kLowCut]), 35.0), true);
            channel[1].design (fs, std::min (static_cast<double> (controls[kDamping]), 14000.0), false);
        }
    }

    // Linear interpolation between samples dulls the highs on each trip round the loop, so an
    // unmodulated delay settles on a whole number of samples.
    const bool whole = !lumen() && std::fabs (controls[kModulation]) < 0.0001f;
    for (std::size_t i = 0; i < network.size(); ++i)
    {
        auto& l = network[i];
        double target = fs * kLineSeconds[i] * scale;
        if (whole)
            target = std::round (target);
        target = std::clamp (target, 2.0, static_cast<double> (l.line.line.size - 3));
        if (!networkReady)
            l.delay = static_cast<float> (target);
        // 0.03125 is 1/32, so the delay arrives just as the next update is due: from 1000 to 1016
        // it moves 0.5 per sample. It must change together with kUpdateInterval.
        l.increment = static_cast<float> ((target - l.delay) * 0.03125);
        // Each line loses 60 dB in the decay time whatever its length. A 2400-sample line at 48
        // kHz with a 2 s decay gets 0.001 to the power 0.025, about 0.841.
        l.gain = static_cast<float> (std::exp (std::log (0.001) * target / (decaySeconds * fs)));
        if (lumen())
        {
            // Replaces the low-pass just designed with a one-pole of unity gain at DC. Longer
            // lines get a larger o and so more damping per pass, evening out the tone of their
            // decay.
            const double o = std::clamp (target * dampingFactor / fs, 0.0, 0.25);
            l.lowPass.b0 = 1.0 - o;
            l.lowPass.b1 = l.lowPass.b2 = l.lowPass.a2 = 0.0;
            l.lowPass.a1 = -o;
        }
    }
    networkReady = true;
}

float ShimmerReverb::readTap (NetworkLine& l) noexcept
{
    // Advances the glide before reading, so the 32 reads between updates cover the whole way to
    // the target.
    l.delay += l.increment;
    float y = 0.0f;
    if (!lumen())
    {
        y = l.line.readBounded (l.delay);
        if (lowCutOn)
            y = l.highPass.process (y);
        if (dampingOn)
            y = l.lowPass.process (y);
    }
    else
    {
        // First-order allpass interpolation; its two states live in the first section.
        const double whole = std::floor (static_cast<double> (l.delay) - 0.5);
        // The fraction lies between 0.5 and 1.5, which keeps eta small and the allpass quick to
        // settle. A delay of 100.25 reads at 99 with t = 1.25 and eta about -0.11.
        const double t = l.delay - whole;
        const double eta = (1.0 - t) / (1.0 + t);
        const double read = l.line.readBounded (whole);
        // Here s1 is the previous read and s2 the previous output, so the high-pass section must
        // not be processed while lumen() holds.
        const double out = flushState (eta * read + l.highPass.s1 - eta * l.highPass.s2);
        l.highPass.s1 = read;
        l.highPass.s2 = out;
        y = l.lowPass.process (static_cast<float> (out));
    }
    return bounded (y);
}

void ShimmerReverb::process (float& left, float& right) noexcept
{
    if (holdLength <= 0)
        return;

    const auto& info = getFxTypeInfo (kSpaceReverbType);
    for (std::size_t i = 0; i < controlCount; ++i)
    {
        const auto& row = info.controls[i];
        float o = modulationOffsets[i];
        o = std::isfinite (o) ? std::clamp (o, -1.0f, 1.0f) : 0.0f;
        const float ramp = controlRamps[i].getNextValue();
        // Freeze is a switch and skips its ramp, so it acts on the sample where it changes.
        const float base = static_cast<int> (i) == kFreeze ? settings.mainValues[i] : ramp;
        // A full offset is four octaves: 1000 Hz at an offset of 0.5 becomes 4000 Hz. For other
        // controls a full offset spans the whole range.
        const float v = (o != 0.0f && isHzControl (static_cast<int> (i))) ? base * std::exp2 (4.0f * o)
                                                                          : base + o * (row.maximum - row.minimum);
        controls[i] = std::clamp (v, row.minimum, row.maximum);
    }

    // Muting stops only the input; what is already in the lines rings out.
    left = inputMute ? 0.0f : bounded (left);
    right = inputMute ? 0.0f : bounded (right);
    processHold (left, right);

    // Measured after the hold, so a held loop keeps the gate open and continues to duck. The
    // faster envelope A drives the gate, the slower B the ducking.
    const float p = std::max (std::fabs (left), std::fabs (right));
    envelopeA += (p - envelopeA) * (p > envelopeA ? envelopeAAttack : envelopeARelease);
    envelopeB += (p - envelopeB) * (p > envelopeB ? envelopeBAttack : envelopeBRelease);

    lfoPhase += controls[kModRate] / sampleRate;
    if (lfoPhase >= 1.0)
    {
        // Each completed cycle draws a new random value by xorshift; its low 24 bits times 2^-23,
        // minus 1, lie from -1 to just below 1.
        lfoPhase -= std::floor (lfoPhase);
        randomState ^= randomState << 13;
        randomState ^= randomState >> 17;
        randomState ^= randomState << 5;
        randomValue = static_cast<float> (randomState & 0xffffffu) * 1.1920929e-7f - 1.0f;
    }
    // A negative modulation setting selects the random value, held for a cycle; otherwise a
    // triangle runs from -1 at phase 0 to 1 at phase 0.5.
    const float lfo =
        controls[kModulation] < 0.0f ? randomValue : 1.0f - 4.0f * std::fabs (static_cast<float> (lfoPhase) - 0.5f);

    if (countdown-- <= 0)
    {
        // The depth is in units of half a percent of size: a setting of 40 swings it by 0.2 either
        // way. The ramp then rounds off random jumps.
        sizeRamp.setTargetValue (
            std::clamp (std::fabs (controls[kModulation]) * 0.005f * lfo + controls[kSize] * 0.01f, 0.0f, 1.0f));
        updateNetwork (sizeRamp.current);
        countdown = kUpdateInterval - 1;
    }
    sizeRamp.getNextValue();

    float shiftedLeft = left, shiftedRight = right;
    inputShifter.process (shiftedLeft, shiftedRight, controls[kPitch], controls[kShiftMix] * 0.01f, settings.quality);

    std::array<float, 2> networkInput{};
    const float h = controls[kDiffusion] * 0.0055f + 0.15f;
    for (std::size_t c = 0; c < 2; ++c)
    {
        float x = c == 0 ? shiftedLeft : shiftedRight;
        // DC is removed before the network, where the loop would otherwise accumulate it.
        dcStates[c] += (x - dcStates[c]) * dcCoefficient;
        x -= dcStates[c];
        if (lowCutOn)
            x = inputFilters[c][0].process (x);
        if (dampingOn)
            x = inputFilters[c][1].process (x);
        predelay[c].write (x);
        const float g = predelay[c].readBounded (controls[kPredelay] * sampleRate * 0.001 + 1.0);
        float u = g;
        for (auto& line : diffusers[c])
        {
            // Allpass step: the old sample is read before the line is written, and the same h in
            // both lines keeps the magnitude response flat. h runs from 0.15 at no diffusion to
            // 0.7 at 100.
            const float e = line.readBounded (line.line.size - 2) - h * u;
            line.write (e * h + u);
            u = e;
        }
        networkInput[c] = g + (u - g) * controls[kDiffusion] / 100.0f;
    }

    // Every tap is read before any line is written, since each line's new input depends on all
    // eight.
    std::array<float, lineCount> taps{};
    for (std::size_t l = 0; l < network.size(); ++l)
        taps[l] = readTap (network[l]);

    // Three passes of sums and differences apply the Hadamard matrix with 12 butterflies instead
    // of 64 products. It preserves energy, so decay comes from the line gains and filters.
    std::array<float, lineCount> mixed = taps;
    for (std::size_t stride = 1; stride < lineCount; stride *= 2)
        for (std::size_t start = 0; start < lineCount; start += 2 * stride)
            for (std::size_t i = start; i < start + stride; ++i)
            {
                const float a = mixed[i], b = mixed[i + stride];
                mixed[i] = a + b;
                mixed[i + stride] = a - b;
            }
    for (auto& v : mixed)
        v *= kHadamardScale;

    const float r = cascadeMix.getNextValue();
    const float w = r * std::clamp (controls[kShiftMix] * 0.0055f, 0.0f, 0.55f);
    std::array<float, lineCount> feedback = mixed;
    if (w > 0.0f)
    {
        // Even lines carry the left side and odd lines the right; 0.5 normalises a sum of four.
        const float inLeft = 0.5f * (mixed[0] + mixed[2] + mixed[4] + mixed[6]);
        const float inRight = 0.5f * (mixed[1] + mixed[3] + mixed[5] + mixed[7]);
        float cascadeLeft = inLeft, cascadeRight = inRight;
        cascadeShifter.process (cascadeLeft, cascadeRight, controls[kPitch], 1.0f, settings.quality);
        cascadeLeft = cascadeFilters[0][1].process (cascadeFilters[0][0].process (cascadeLeft));
        cascadeRight = cascadeFilters[1][1].process (cascadeFilters[1][0].process (cascadeRight));
        // Exchanges part of the plain signal for the shifted one rather than adding to it. The sum
        // of a side becomes (1 - w) plain plus 0.95 w shifted, so at w = 0.55 the shares are 0.45
        // and 0.5225.
        const float injectLeft = (0.95f * cascadeLeft - inLeft) * w * 0.5f;
        const float injectRight = (0.95f * cascadeRight - inRight) * w * 0.5f;
        float peak = 0.0f;
        for (std::size_t l = 0; l < lineCount; ++l)
        {
            feedback[l] = mixed[l] + (l % 2 == 0 ? injectLeft : injectRight);
            peak = std::max (peak, std::fabs (feedback[l]));
        }
        // Starts the reference at the level already circulating, so switching the cascade on does
        // not cut an existing tail.
        if (!cascadeActive)
            cascadePeak = std::max (cascadePeak, peak);
        cascadePeak = std::max ({ std::fabs (shiftedLeft), std::fabs (shiftedRight), cascadeDecay * cascadePeak });
        // Caps runaway build-up at twice the reference. With a reference of 0.2 and a peak of 0.5,
        // all lines are scaled by 0.8, which keeps their balance.
        const float limit = std::max (2.0f * cascadePeak, 1.0e-9f);
        if (peak > limit)
            for (auto& f : feedback)
                f *= limit / peak;
        cascadeActive = true;
    }
    else if (cascadeActive)
    {
        // Once the mix has faded out, old audio is dropped so that the next start does not replay
        // it.
        cascadeShifter.reset();
        for (auto& channel : cascadeFilters)
            for (auto& f : channel)
                f.clear();
        cascadeActive = false;
        cascadePeak = 0.0f;
    }

    for (std::size_t l = 0; l < lineCount; ++l)
        network[l].line.write (network[l].gain * feedback[l] + kInputShare * networkInput[l % 2]);

    float outLeft = 0.0f, outRight = 0.0f;
    if (!lumen())
    {
        outLeft = 0.25f * (taps[0] + taps[2] + taps[4] + taps[6]);
        outRight = 0.25f * (taps[1] + taps[3] + taps[5] + taps[7]);
    }
    else
    {
        // The two sign patterns are orthogonal, so left and right draw on all lines yet stay
        // decorrelated.
        outLeft = 0.17677669f * (taps[0] + taps[1] - taps[2] - taps[3] + taps[4] + taps[5] - taps[6] - taps[7]);
        outRight = 0.17677669f * (taps[0] - taps[1] - taps[2] + taps[3] + taps[4] - taps[5] - taps[6] + taps[7]);
    }

    // With the gate switched off the target is 1, so a closed gate still opens at its attack rate
    // instead of jumping.
    const float gateTarget = (!settings.shimmerGate || envelopeA >= gateThreshold) ? 1.0f : 0.0f;
    gateGain += (gateTarget - gateGain) * (gateTarget > gateGain ? gateAttack : gateRelease);

    float mid = (outLeft + outRight) * 0.5f;
    float side = (outLeft - outRight) * 0.5f;
    if (!lumen())
        side *= controls[kWidth] / 100.0f;
    else
    {
        // Zero width gives mono; a width of 100 gives q = sqrt(3), scaling mid by about 0.577 and
        // side by 1.155.
        const float g = controls[kWidth] / 100.0f;
        const float q = std::sqrt (2.0f * g + 1.0f);
        side *= g * 2.0f / q;
        mid /= q;
    }

    // An envelope of 0.5 with the control at 100 gives 1 / (1 + 5), about 0.17.
    const float duck = 1.0f / (1.0f + envelopeB * controls[kDuck] * 0.1f);
    const float k = outputGain.getNextValue();
    const float scale = gateGain * duck * k * kOutputGain;
    left = bounded ((mid + side) * scale);
    right = bounded ((mid - side) * scale);

    // Waits for the fade to finish, so that emptying the lines makes no click.
    if (clearWhenSilent && k <= 0.0f)
    {
        clearSignal();
        clearWhenSilent = false;
    }
}

} // namespace velmor
