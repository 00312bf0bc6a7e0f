#include "fx/algorithms/FxSlotEngine.h"

#include "engine/sources/TableRead.h"
#include "fx/algorithms/PitchHarmonyControls.h"
#include "fx/rack/FxTypeDefaults.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace velmor
{

namespace
{
constexpr int kPitchHarmonyType = 16;
constexpr int kOctaverMode = 3, kHarmonyMode = 2, kMicroDetuneMode = 4, kDoublerMode = 5, kCrystalEchoMode = 6;
constexpr int kPlateCharacter = 2;
constexpr int kSpaceReverbType = 14;

/** "SIZE" of the crystal reverb's fixed plate; its "PREDELAY" is 0. */
constexpr float kCrystalReverbSize = 65.0f;

/** Shifts below this (in semitones) count as none. */
constexpr float kSmallestShift = 1.0e-4f;
/** Shortest head window, in samples, whatever "WINDOW" and the rate. */
constexpr double kShortestWindowSamples = 32.0;
/** The heads stay this far behind the present: 4 samples for the plain
    reads, 12 where the sinc kernel (reaching 8 samples ahead) may read. */
constexpr double kPlainHeadOffset = 4.0, kSincHeadOffset = 12.0;

constexpr std::array<float, 4> kOctaverShifts{ -12.0f, -24.0f, 12.0f, 24.0f };
/** The read phases "Micro Detune" and "Doubler" start from, spread so the
    voices' crossfades never line up. */
constexpr std::array<double, 4> kDetuneStartPhases{ 0.07, 0.37, 0.61, 0.83 };
/** Voice B's motion runs at 0.731 of the rate and 1.937 rad ahead, so the
    two voices never move together. */
constexpr double kMotionRateB = 0.731, kMotionOffsetB = 1.937;
/** Below 2 ct "Micro Detune" blends the shifted voice in from the dry signal,
    so the smallest detunes do not jump in with the heads' crossfade. */
constexpr float kDetuneBlendSemitones = 0.02f;
/** Each "Doubler" voice is blended with a plain copy 18 ms behind its own
    micro delay, a quarter of the mix. */
constexpr float kDoublerCopyMs = 18.0f;
constexpr float kDoublerVoiceShare = 0.75f;
/** "TONE" at or above this leaves the voices unfiltered. */
constexpr float kToneBypassHz = 19999.0f;
constexpr int32_t kCoefficientInterval = 32;

int voiceCountOf (float voices) noexcept
{
    return std::clamp (static_cast<int> (std::lround (voices)), 1, 4);
}

bool isNeutralMicroDetune (const std::array<float, FxSlotEngine::mainControlCount>& m,
                           const std::array<float, FxSlotEngine::detailControlCount>& d) noexcept
{
    using namespace pitchDetail;
    const float moves =
        std::fabs (d[detuneOffsetA]) + std::fabs (d[detuneOffsetB]) + d[motionDepth] + d[microDelayA] + d[microDelayB];
    return m[pitchControl::detune] < 1.0e-5f && moves < 1.0e-5f && d[tone] >= 13999.0f && d[lowCut] <= 20.001f &&
           std::fabs (d[balance] - 50.0f) < 1.0e-4f && d[width] >= 99.999f;
}

/** Mid/side width: `width` 1 keeps the pair, 0 makes it mono. */
void applyWidth (float& left, float& right, float width) noexcept
{
    const float mid = (left + right) * 0.5f;
    const float side = (left - right) * 0.5f * width;
    left = mid + side;
    right = mid - side;
}
} // namespace

void FxSlotEngine::preparePitchHarmony (double fs) noexcept
{
    kernels = getResamplingKernelTable();
    pitchTracker.prepare (fs);
    const auto* space = getFxTypeDefaults (kSpaceReverbType);
    std::copy (space->controlValues.begin(), space->controlValues.end(), crystalReverbControls.begin());
    std::copy (space->detailValues.begin(), space->detailValues.end(), crystalReverbDetail.begin());
    crystalReverbControls[spaceControl::size] = kCrystalReverbSize;
    crystalReverbControls[spaceControl::predelay] = 0.0f;
}

double FxSlotEngine::crystalReverbLineSeconds() noexcept
{
    const float modDepthMs = getFxTypeDefaults (kSpaceReverbType)->detailValues[spaceDetail::modDepth];
    return ReverbNetwork::lineSecondsFor (kCrystalReverbSize, kPlateCharacter, modDepthMs);
}

std::size_t FxSlotEngine::crystalFloatsFor (double fs) noexcept
{
    return CrystalEcho::floatsNeeded (fs) + ReverbNetwork::floatsNeeded (fs, crystalReverbLineSeconds());
}

void FxSlotEngine::attachCrystal (float* storage) noexcept
{
    crystalEcho.prepare (sampleRate, storage);
    float* reverbStorage = storage != nullptr ? storage + CrystalEcho::floatsNeeded (sampleRate) : nullptr;
    crystalReverb.prepare (sampleRate, reverbStorage, crystalReverbLineSeconds());
}

void FxSlotEngine::resetPitchHarmony() noexcept
{
    pitch = PitchHarmonyState{};
    if (type == kPitchHarmonyType && (settingsCopy.mode == kMicroDetuneMode || settingsCopy.mode == kDoublerMode))
        pitch.readPhases = kDetuneStartPhases;
    pitchTracker.reset();
    crystalEcho.reset();
    crystalReverb.reset();
}

void FxSlotEngine::readHistorySincLines (
    double delay, int kernelClass, int lineCount, const float* const* lines, float* out) const noexcept
{
    constexpr int taps = ResamplingKernelTable::tapCount;
    // Beyond these bounds every tap lies outside the filled samples.
    if (!(delay > -taps) || !(delay < historyFilled + taps))
    {
        std::fill (out, out + lineCount, 0.0f);
        return;
    }
    const auto at = windowedSincPosition (*kernels, delay, kernelClass);
    const int32_t oldest = at.delay + ResamplingKernelTable::centreTap;
    // Every tap filled and side by side in the lines (the usual case): tap k
    // is first + k. Only taps that straddle the lines' end read one by one.
    if (oldest - (taps - 1) >= 0 && oldest < historyFilled)
    {
        int32_t first = historyWrite - oldest;
        if (first < 0)
            first += historyLength;
        if (first + (taps - 1) < historyLength)
        {
            for (int c = 0; c < lineCount; ++c)
                out[c] = applyResamplingKernel (at.row, lines[c] + first);
            return;
        }
    }
    for (int c = 0; c < lineCount; ++c)
    {
        float x[taps];
        for (int k = 0; k < taps; ++k)
        {
            const int32_t m = oldest - k;
            const int32_t index = historyWrite - m;
            x[k] = m < 0 || m >= historyFilled ? 0.0f : lines[c][index < 0 ? index + historyLength : index];
        }
        out[c] = applyResamplingKernel (at.row, x);
    }
}

float FxSlotEngine::readHistorySinc (const float* line, double delay, int kernelClass) const noexcept
{
    float out = 0.0f;
    readHistorySincLines (delay, kernelClass, 1, &line, &out);
    return out;
}

float FxSlotEngine::readHistoryWindowedSinc (int channel, double delay, double ratio) const noexcept
{
    const float* line = channel == 0 ? historyLeft : historyRight;
    if (line == nullptr || kernels == nullptr)
        return 0.0f;
    return readHistorySinc (line, delay, resamplingKernelClass (ratio));
}

FxSlotEngine::PitchHeads
FxSlotEngine::pitchHeadsOf (int voice, double ratio, float windowMs, float extraDelayMs) const noexcept
{
    const double ms = sampleRate * 0.001;
    const double p = pitch.readPhases[static_cast<std::size_t> (voice)];
    const double length = std::max (static_cast<double> (windowMs) * ms, kShortestWindowSamples);
    const double extra = static_cast<double> (extraDelayMs) * ms;
    const bool sinc = ratio > kPlainReadMaxRatio && kernels != nullptr;
    PitchHeads heads;
    heads.kernelClass = sinc ? resamplingKernelClass (ratio) : -1;
    // Head weights sin^2 (pi q) for heads spaced evenly in phase; sin and cos
    // of pi p give them all: sin^2 (x + pi/2) = cos^2 x, sin^2 (x + pi/4) =
    // (sin x + cos x)^2 / 2 and sin^2 (x + 3 pi/4) = (cos x - sin x)^2 / 2.
    // Single precision is ample for the weights (the delays stay double).
    const double s = std::sin (std::numbers::pi_v<float> * static_cast<float> (p));
    const double c = std::cos (std::numbers::pi_v<float> * static_cast<float> (p));
    const auto phaseAt = [p] (double offset) { return p + offset < 1.0 ? p + offset : p + offset - 1.0; };
    if (!settingsCopy.quality)
    {
        const double offset = sinc ? kSincHeadOffset : kPlainHeadOffset;
        heads.count = 2;
        heads.delays = { extra + length * phaseAt (0.5) + offset, extra + length * p + offset, 0.0, 0.0 };
        heads.weights = { c * c, s * s, 0.0, 0.0 };
        return heads;
    }
    heads.count = 4;
    for (int h = 0; h < 4; ++h)
        heads.delays[static_cast<std::size_t> (h)] = extra + length * phaseAt (0.25 * h) + kSincHeadOffset;
    heads.weights = { 0.5 * s * s, 0.25 * (s + c) * (s + c), 0.5 * c * c, 0.25 * (c - s) * (c - s) };
    return heads;
}

float FxSlotEngine::readPitchHeads (int channel, const PitchHeads& heads) const noexcept
{
    const float* line = channel == 0 ? historyLeft : historyRight;
    if (line == nullptr)
        return 0.0f;
    double sum = 0.0;
    for (int h = 0; h < heads.count; ++h)
    {
        const double delay = heads.delays[static_cast<std::size_t> (h)];
        const float read =
            heads.kernelClass >= 0 ? readHistorySinc (line, delay, heads.kernelClass) : readHistory (channel, delay);
        sum += heads.weights[static_cast<std::size_t> (h)] * read;
    }
    return static_cast<float> (sum);
}

void FxSlotEngine::readPitchHeadsPair (const PitchHeads& heads, float& left, float& right) const noexcept
{
    if (historyLeft == nullptr)
    {
        left = right = 0.0f;
        return;
    }
    double sumLeft = 0.0, sumRight = 0.0;
    for (int h = 0; h < heads.count; ++h)
    {
        const double delay = heads.delays[static_cast<std::size_t> (h)];
        const double weight = heads.weights[static_cast<std::size_t> (h)];
        if (heads.kernelClass >= 0)
        {
            const float* const lines[2] = { historyLeft, historyRight };
            float reads[2];
            readHistorySincLines (delay, heads.kernelClass, 2, lines, reads); // one kernel position for both
            sumLeft += weight * reads[0];
            sumRight += weight * reads[1];
            continue;
        }
        const auto tap = historyTap (delay); // one read position serves both lines
        sumLeft += weight * readHistoryTap (0, tap);
        sumRight += weight * readHistoryTap (1, tap);
    }
    left = static_cast<float> (sumLeft);
    right = static_cast<float> (sumRight);
}

float FxSlotEngine::pitchShiftVoice (
    int channel, int voice, float semitones, float windowMs, float extraDelayMs) const noexcept
{
    return readPitchHeads (
        channel, pitchHeadsOf (voice, std::exp2 (static_cast<double> (semitones) / 12.0), windowMs, extraDelayMs));
}

void FxSlotEngine::advancePitchPhase (int voice, double ratio, float windowMs) noexcept
{
    auto& phase = pitch.readPhases[static_cast<std::size_t> (voice)];
    phase = wrapPhaseUnitQuick (phase + (1.0 - ratio) / (sampleRate * 0.001 * static_cast<double> (windowMs)));
}

void FxSlotEngine::advancePitchReadPhase (int voice, float semitones, float windowMs) noexcept
{
    advancePitchPhase (voice, std::exp2 (static_cast<double> (semitones) / 12.0), windowMs);
}

void FxSlotEngine::trackPitch (float monoSample) noexcept
{
    pitchTracker.push (monoSample, sampleCounter);
}

float FxSlotEngine::harmonyInterval (int voice) const noexcept
{
    return harmonyIntervalSemitones (pitchTracker.note,
                                     mainValues[pitchControl::root],
                                     mainValues[pitchControl::scale],
                                     mainValues[pitchControl::shift],
                                     voice);
}

const std::array<float, 4>& FxSlotEngine::harmonyShifts() noexcept
{
    // The intervals depend on the rounded note, root, scale and steps only,
    // which rest for thousands of samples at a time.
    const auto rounded = [] (float x) { return std::isfinite (x) ? static_cast<int32_t> (std::lround (x)) : 0; };
    const std::array<int32_t, 4> key{ rounded (pitchTracker.note),
                                      rounded (mainValues[pitchControl::root]),
                                      rounded (mainValues[pitchControl::scale]),
                                      rounded (mainValues[pitchControl::shift]) };
    if (key != pitch.harmonyKey)
    {
        pitch.harmonyKey = key;
        for (int i = 0; i < 4; ++i)
            pitch.harmony[static_cast<std::size_t> (i)] = harmonyInterval (i);
    }
    return pitch.harmony;
}

void FxSlotEngine::processPitchHarmony (float& left, float& right) noexcept
{
    switch (settingsCopy.mode)
    {
        case kCrystalEchoMode:
            processCrystalEcho (left, right);
            break;
        case kMicroDetuneMode:
        case kDoublerMode:
            processDetuneVoices (left, right);
            break;
        default:
            processShiftVoices (left, right);
            break;
    }
}

void FxSlotEngine::processShiftVoices (float& left, float& right) noexcept
{
    const int mode = settingsCopy.mode;
    const int n = mode == 0 ? 1 : voiceCountOf (mainValues[pitchControl::voices]);
    const float window = mainValues[pitchControl::window];
    if (mode == kHarmonyMode)
        trackPitch ((left + right) * 0.5f);

    float outLeft = 0.0f, outRight = 0.0f;
    for (int i = 0; i < n; ++i)
    {
        float st = static_cast<float> (i + 1) * mainValues[pitchControl::shift];
        if (mode == kHarmonyMode)
            st = harmonyShifts()[static_cast<std::size_t> (i)];
        else if (mode == kOctaverMode)
            st = kOctaverShifts[static_cast<std::size_t> (i)];
        const double ratio = std::exp2 (static_cast<double> (st) / 12.0);
        const float pan = n == 1 ? 0.0f : 2.0f * static_cast<float> (i) / static_cast<float> (n - 1) - 1.0f;
        float a = left, b = right;
        if (mode != 0 || std::fabs (st) >= kSmallestShift)
            readPitchHeadsPair (pitchHeadsOf (i, ratio, window, 0.0f), a, b);
        outLeft += (1.0f - pan * 0.5f) * a / static_cast<float> (n);
        outRight += (1.0f + pan * 0.5f) * b / static_cast<float> (n);
        advancePitchPhase (i, ratio, window);
    }
    left = outLeft;
    right = outRight;
}

void FxSlotEngine::processDetuneVoices (float& left, float& right) noexcept
{
    using namespace pitchDetail;
    const bool doubler = settingsCopy.mode == kDoublerMode;
    if (!doubler && isNeutralMicroDetune (mainValues, detailValues))
        return;

    const double fs = sampleRate;
    const double ms = fs * 0.001;
    auto& v = pitch;
    if (v.coefficientCountdown-- <= 0)
    {
        v.coefficientCountdown = kCoefficientInterval - 1;
        v.toneCoefficient = fxOnePoleCoefficient (detailValues[tone], fs);
        v.lowCutCoefficient = fxOnePoleCoefficient (detailValues[lowCut], fs);
    }

    const float window = mainValues[pitchControl::window];
    const float feedback = mainValues[pitchControl::feedback] * 0.01f;
    const std::array<float, 2> dry{ left, right };
    const std::array<float, 2> shape{ -1.0f, 1.0f }; // voice A detunes down, B up
    std::array<float, 2> x{};
    std::array<double, 2> ratios{};
    float* const history[2] = { historyLeft, historyRight };
    for (int i = 0; i < 2; ++i)
    {
        const auto ii = static_cast<std::size_t> (i);
        const double motion = std::sin (2.0 * std::numbers::pi * v.motionPhases[ii] + kMotionOffsetB * i);
        const float st =
            (shape[ii] * mainValues[pitchControl::detune] + detailValues[static_cast<std::size_t> (detuneOffsetA + i)] +
             static_cast<float> (motion) * detailValues[motionDepth]) *
            0.01f;
        const float u = detailValues[static_cast<std::size_t> (microDelayA + i)];
        ratios[ii] = std::exp2 (static_cast<double> (st) / 12.0);
        float y = dry[ii];
        if (std::fabs (st) >= kSmallestShift)
        {
            y = readPitchHeads (i, pitchHeadsOf (i, ratios[ii], window, u));
            if (!doubler && u < kSmallestShift)
                y = dry[ii] + (y - dry[ii]) * std::min (std::fabs (st) / kDetuneBlendSemitones, 1.0f);
        }
        else if (u >= kSmallestShift)
            y = readHistory (i, u * ms);
        if (doubler)
        {
            y = kDoublerVoiceShare * y + (1.0f - kDoublerVoiceShare) * readHistory (i, (u + kDoublerCopyMs) * ms);
        }

        // Two cascaded one-pole low-passes (running even while bypassed), then the low cut.
        const float toned =
            fxOnePoleStep (fxOnePoleStep (y, v.toneCoefficient, v.tone[ii][0]), v.toneCoefficient, v.tone[ii][1]);
        if (detailValues[tone] < kToneBypassHz)
            y = toned;
        y -= fxOnePoleStep (y, v.lowCutCoefficient, v.lowCut[ii]);
        x[ii] = y;

        // The voice feeds back into its own history line at the present sample.
        float& present = history[i][historyWrite];
        present = fxLineValue (present + y * feedback);
    }

    const auto& weights = v.balance.of (detailValues[balance] * 0.01f * std::numbers::pi_v<float> * 0.5f);
    left = std::numbers::sqrt2_v<float> * weights.cosine * x[0];
    right = std::numbers::sqrt2_v<float> * weights.sine * x[1];
    applyWidth (left, right, detailValues[width] * 0.01f);

    // Each voice's motion has its own phase, so voice B's slower motion stays
    // continuous where a wrapped shared phase would jump.
    const double step = detailValues[motionRate] / fs;
    v.motionPhases[0] += step;
    v.motionPhases[1] += kMotionRateB * step;
    for (auto& phase : v.motionPhases)
        phase = wrapPhaseUnitQuick (phase);
    for (int i = 0; i < 2; ++i)
        advancePitchPhase (i, ratios[static_cast<std::size_t> (i)], window);
}

void FxSlotEngine::processCrystalEcho (float& left, float& right) noexcept
{
    using namespace pitchDetail;
    const float window = mainValues[pitchControl::window];
    const int n = voiceCountOf (mainValues[pitchControl::voices]);
    crystalEcho.processSample (left, right, mainValues.data(), detailValues.data(), settingsCopy.quality);

    // Voices beyond the two echoes are plain shifted voices at a quarter level.
    constexpr float extraVoiceLevel = 0.25f;
    for (int i = 2; i < n; ++i)
    {
        const float st = static_cast<float> (i + 1) * mainValues[pitchControl::shift];
        const double ratio = std::exp2 (static_cast<double> (st) / 12.0);
        float a = 0.0f, b = 0.0f;
        readPitchHeadsPair (pitchHeadsOf (i, ratio, window, 0.0f), a, b);
        left += extraVoiceLevel * a;
        right += extraVoiceLevel * b;
        advancePitchPhase (i, ratio, window);
    }

    crystalReverbControls[spaceControl::decay] = detailValues[reverbDecay];
    float reverbLeft = left, reverbRight = right;
    crystalReverb.processSample (reverbLeft,
                                 reverbRight,
                                 crystalReverbControls.data(),
                                 kPlateCharacter,
                                 settingsCopy.quality,
                                 crystalReverbDetail.data());
    const auto& weights = pitch.reverbMix.of (detailValues[reverb] * 0.01f * std::numbers::pi_v<float> * 0.5f);
    const float echoWeight = weights.cosine, reverbWeight = weights.sine;
    left = echoWeight * left + reverbWeight * reverbLeft;
    right = echoWeight * right + reverbWeight * reverbRight;
    applyWidth (left, right, detailValues[width] * 0.01f);
}

} // namespace velmor
