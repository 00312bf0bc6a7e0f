// Space Reverb (type 14): the per-sample model that reads the slot's input
// history, builds early reflections, runs the late network (or the spring
// tank) and shapes the result with balance, gate, ducking, level bands and
// width.

#include "fx/algorithms/FxSlotEngine.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace velmor
{

namespace
{
constexpr int kRoom = 0, kHall = 1, kPlate = 2, kSpring = 3, kCave = 4, kCosmic = 5, kReverse = 7, kGated = 8,
              kDual = 9, kDucked = 10;
constexpr int kEarlyTaps = FxSlotEngine::spaceEarlyTaps;
constexpr int kReverseSteps = FxSlotEngine::spaceReverseSteps;
constexpr std::array<double, kEarlyTaps> kEarlyTapMs { 7.13, 11.71, 17.33, 23.89, 31.13, 41.71,
                                                       53.17, 67.91, 83.23, 103.7, 127.1, 151.3 };
constexpr float kGateOpenLevel = 0.002f;
constexpr double kGateRiseMs = 2.0;
constexpr float kEarlyToneBypassHz = 19999.0f;
/** Second loop tap of "Moving Space" per millisecond of "MOD DEPTH", samples at 44.1 kHz. */
constexpr double kMovingSpaceOffsetPerMs = 43.0 / 0.928798;

// Stretches the whole tap pattern: at size 50 the last tap, 151.3 ms, lands at about 469 ms in
// Cave and 83 ms in Room.
double earlySpacing (int mode) noexcept
{
    switch (mode)
    {
        case kRoom: return 0.55;
        case kPlate: return 0.73;
        case kCave: return 3.1;
        case kCosmic: return 4.7;
        default: return 1.0;
    }
}

/** The weights of an angle, recomputed only when the angle changes. */
template <typename Weights>
const Weights& weightsOf (Weights& cache, float angle) noexcept
{
    // Exact comparison is enough: a resting control yields the same float on each sample, so sine
    // and cosine are skipped until it moves.
    if (!cache.valid || cache.angle != angle)
    {
        cache.valid = true;
        cache.angle = angle;
        cache.sine = std::sin (angle);
        cache.cosine = std::cos (angle);
    }
    return cache;
}

// Share of the remaining distance the gate covers per sample. ms is samples per millisecond, so at
// 48 kHz a tau of 2 ms gives 1 - exp (-1 / 96), about 0.0104; a tau of 0 gives 1, an instant jump.
template <typename Rate>
float gateRateOf (Rate& cache, double ms, double tauMs) noexcept
{
    if (!cache.valid || cache.ms != ms || cache.tauMs != tauMs)
    {
        cache.valid = true;
        cache.ms = ms;
        cache.tauMs = tauMs;
        cache.rate = static_cast<float> (1.0 - std::exp (-1.0 / (ms * tauMs)));
    }
    return cache.rate;
}

float onePoleCoefficient (float frequencyHz, double fs) noexcept
{
    return static_cast<float> (1.0 - std::exp (-2.0 * std::numbers::pi * frequencyHz / fs));
}
} // namespace

void FxSlotEngine::refreshSpaceCoefficients() noexcept
{
    const auto limit = static_cast<float> (0.45 * sampleRate);
    space.lowCoefficient = onePoleCoefficient (std::min (limit, detailValues[spaceDetail::lowCrossover]), sampleRate);
    space.highCoefficient = onePoleCoefficient (std::min (limit, detailValues[spaceDetail::highCrossover]), sampleRate);
    space.lowGain = std::pow (10.0f, detailValues[spaceDetail::lowLevel] / 20.0f);
    space.midGain = std::pow (10.0f, detailValues[spaceDetail::midLevel] / 20.0f);
    space.highGain = std::pow (10.0f, detailValues[spaceDetail::highLevel] / 20.0f);
    space.earlyToneCoefficient = onePoleCoefficient (std::min (limit, detailValues[spaceDetail::earlyTone]), sampleRate);
}

// Finds four history positions and a weight per tap. It sets no cache keys itself:
// addEarlyReflections does so after the call, so a control newly read here must also join the
// comparison there, or the taps go stale.
void FxSlotEngine::refreshEarlyTaps (double predelay) noexcept
{
    auto& cache = space.taps;
    const double ms = sampleRate * 0.001;
    const int mode = settingsCopy.mode;
    cache.spread64 = detailValues[spaceDetail::earlySpread] * 0.0035;
    // Size 0 shrinks the pattern to 0.35, size 50 leaves it at 1.0 and size 100 stretches it to
    // 1.65.
    const double spacing = earlySpacing (mode) * (0.35 + 0.013 * mainValues[spaceControl::size]);
    for (int i = 0; i < kEarlyTaps; ++i)
    {
        double timeMs = 0.0;
        double weight = 0.0;
        if (mode == kReverse)
        {
            // Runs from 1/12 to 1, so the squared weight makes the latest tap the loudest: 0.075
            // against about 0.0005 for the first.
            const double position = (i + 1) / static_cast<double> (kEarlyTaps);
            timeMs = detailValues[spaceDetail::reverseRise] * position;
            weight = 0.075 * position * position;
        }
        else
        {
            timeMs = spacing * kEarlyTapMs[static_cast<std::size_t> (i)];
            // Every third tap from the second on is inverted at half level, and the weights shrink
            // with the index: 0.22, -0.079, 0.122 for the first three.
            weight = 0.22 * (i % 3 == 1 ? -0.5 : 1.0) / (1.0 + 0.4 * i);
        }
        const double d = timeMs * ms;
        const auto base = static_cast<std::size_t> (4 * i);
        // addEarlyReflections relies on this slot order: 0 and 3 are read from the right channel's
        // history, 1 and 2 from the left's. The unequal factors keep the left and right patterns
        // from coinciding, and the pre-delay is added unscaled, so it shifts all four alike.
        cache.early[base] = historyTap (1.071 * d + predelay);
        cache.early[base + 1] = historyTap (d + predelay);
        cache.early[base + 2] = historyTap (0.953 * d + predelay);
        cache.early[base + 3] = historyTap (1.113 * d + predelay);
        cache.earlyWeights[static_cast<std::size_t> (i)] = weight;
    }
}

// Overwrites both outputs with the tap sums, adding nothing to what they held.
void FxSlotEngine::addEarlyReflections (float& earlyLeft, float& earlyRight, double predelay) noexcept
{
    auto& cache = space.taps;
    const int mode = settingsCopy.mode;
    const float size = mainValues[spaceControl::size];
    const float spreadControl = detailValues[spaceDetail::earlySpread];
    const float rise = detailValues[spaceDetail::reverseRise];
    if (!cache.valid || cache.mode != mode || cache.size != size || cache.spread != spreadControl || cache.rise != rise
        || cache.predelay != predelay || cache.historyLength != historyLength)
    {
        refreshEarlyTaps (predelay);
        cache.valid = true;
        cache.mode = mode;
        cache.size = size;
        cache.spread = spreadControl;
        cache.rise = rise;
        cache.predelay = predelay;
        cache.historyLength = historyLength;
    }

    const double spread = cache.spread64;
    double sumLeft = 0.0;
    double sumRight = 0.0;
    for (std::size_t i = 0; i < static_cast<std::size_t> (kEarlyTaps); ++i)
    {
        const double weight = cache.earlyWeights[i];
        const auto* tap = &cache.early[4 * i];
        // The two shares sum to 1, so spread moves level from the own channel to the opposite one:
        // 0.35 at a control value of 100.
        sumLeft += weight * (spread * readHistoryTap (1, tap[0]) + (1.0 - spread) * readHistoryTap (0, tap[1]));
        sumRight += weight * (spread * readHistoryTap (0, tap[2]) + (1.0 - spread) * readHistoryTap (1, tap[3]));
    }
    earlyLeft = static_cast<float> (sumLeft);
    earlyRight = static_cast<float> (sumRight);
}

// Replaces the single pre-delayed read that feeds the late network with kReverseSteps reads whose
// weights grow with their delay, so one click reaches the network as a rising series. It keeps its
// own valid flag and keys, apart from those of the early taps.
void FxSlotEngine::reverseBuildUp (float& a, float& b, double predelay) noexcept
{
    // The read positions depend on the rise and the pre-delay only.
    auto& cache = space.taps;
    const double ms = sampleRate * 0.001;
    const float riseControl = detailValues[spaceDetail::reverseRise];
    if (!cache.reverseValid || cache.reverseRise != riseControl || cache.reversePredelay != predelay
        || cache.reverseHistoryLength != historyLength)
    {
        const double rise = riseControl * ms;
        for (int n = 1; n <= kReverseSteps; ++n)
        {
            const double o = n / static_cast<double> (kReverseSteps);
            const auto step = static_cast<std::size_t> (2 * (n - 1));
            cache.reverse[step] = historyTap (o * rise + predelay);
            // The right channel reaches 1.9 % further back, so the two build-ups do not line up.
            cache.reverse[step + 1] = historyTap (1.019 * o * rise + predelay);
        }
        cache.reverseValid = true;
        cache.reverseRise = riseControl;
        cache.reversePredelay = predelay;
        cache.reverseHistoryLength = historyLength;
    }

    double sumA = 0.0;
    double sumB = 0.0;
    for (int n = 1; n <= kReverseSteps; ++n)
    {
        const double o = n / static_cast<double> (kReverseSteps);
        const double weight = o * o * 0.09375;
        const auto step = static_cast<std::size_t> (2 * (n - 1));
        sumA += weight * readHistoryTap (0, cache.reverse[step]);
        sumB += weight * readHistoryTap (1, cache.reverse[step + 1]);
    }
    a = static_cast<float> (sumA);
    b = static_cast<float> (sumB);
}

void FxSlotEngine::processMovingSpace (float& left, float& right) noexcept
{
    // The loop reverb takes its five controls afresh on every sample.
    LoopReverbControls c;
    c.size = mainValues[spaceControl::size] * 0.01;
    c.depthMs = detailValues[spaceDetail::modDepth];
    c.rateHz = detailValues[spaceDetail::modRate];
    c.dampingHz = mainValues[spaceControl::damping];
    c.predelayMs = mainValues[spaceControl::predelay];
    c.offsetSamples = detailValues[spaceDetail::modDepth] * kMovingSpaceOffsetPerMs;
    loopReverb.configure (c);
    loopReverb.processSample (left, right);
}

// Outside Moving Space, left and right are outputs only: the input comes from the history reads.
// The early/late balance is applied before gate, duck, bands and width, so those shape both parts
// together.
void FxSlotEngine::processSpaceReverb (float& left, float& right) noexcept
{
    // Moving Space returns here, so the freeze, gate, level band and width steps below are not
    // applied to it.
    if (settingsCopy.movingSpace)
    {
        processMovingSpace (left, right);
        return;
    }

    const double fs = sampleRate;
    const double ms = fs * 0.001;
    const int mode = settingsCopy.mode;
    const bool frozen = mainValues[spaceControl::freeze] >= 0.5f;

    // Spares the exp and pow calls on 31 of 32 samples; a level or crossover change may take that
    // long to be heard.
    if ((sampleCounter & 31u) == 0)
        refreshSpaceCoefficients();

    const double predelay = mainValues[spaceControl::predelay] * ms;
    float a = readHistory (0, predelay);
    float b = readHistory (1, predelay);

    if (mode == kReverse)
        reverseBuildUp (a, b, predelay);

    float lateLeft = a;
    float lateRight = b;
    // Dual runs the main network as Hall here and mixes in a Plate from secondNetwork below.
    if (mode == kSpring)
        springTank.processSample (lateLeft, lateRight, mainValues.data(), detailValues.data());
    else
        mainNetwork.processSample (lateLeft, lateRight, mainValues.data(), mode == kDual ? kHall : mode,
                                   settingsCopy.quality, detailValues.data());

    if (mode == kDual)
    {
        // A copy, so that only the partner sees the changed decay and size; the other controls,
        // freeze included, carry over.
        auto partnerControls = mainValues;
        partnerControls[spaceControl::decay] =
            std::clamp (detailValues[spaceDetail::dualDecay] * mainValues[spaceControl::decay], 0.025f, 120.0f);
        // Narrows the range: size 0 becomes 17, 50 becomes 53.5 and 100 becomes 90.
        partnerControls[spaceControl::size] = std::clamp (0.73f * mainValues[spaceControl::size] + 17.0f, 0.0f, 100.0f);
        float partnerLeft = readHistory (0, 7.0 * ms + predelay);
        float partnerRight = readHistory (1, 11.0 * ms + predelay);
        secondNetwork.processSample (partnerLeft, partnerRight, partnerControls.data(), kPlate, settingsCopy.quality,
                                     detailValues.data());
        // Equal-power crossfade: 0 is the main network alone, 50 gives both about 0.707, 100 is
        // the partner alone.
        const auto& weights = weightsOf (space.dual, detailValues[spaceDetail::dualBalance] * 0.01f * std::numbers::pi_v<float> * 0.5f);
        const float mainWeight = weights.cosine;
        const float partnerWeight = weights.sine;
        lateLeft = mainWeight * lateLeft + partnerWeight * partnerLeft;
        lateRight = mainWeight * lateRight + partnerWeight * partnerRight;
    }

    float earlyLeft = 0.0f;
    float earlyRight = 0.0f;
    if (!frozen)
    {
        addEarlyReflections (earlyLeft, earlyRight, predelay);
        if (detailValues[spaceDetail::earlyTone] < kEarlyToneBypassHz)
        {
            space.earlyTone[0] = flushFxState (space.earlyTone[0] + (earlyLeft - space.earlyTone[0]) * space.earlyToneCoefficient, 1.0e-25f);
            space.earlyTone[1] = flushFxState (space.earlyTone[1] + (earlyRight - space.earlyTone[1]) * space.earlyToneCoefficient, 1.0e-25f);
            earlyLeft = space.earlyTone[0];
            earlyRight = space.earlyTone[1];
        }
    }

    // Freeze forces sine 0 and cosine 1, so the late part keeps its full level whatever the
    // balance, while the early part is silent.
    const float balance = frozen ? 0.0f : detailValues[spaceDetail::earlyLate] * 0.01f;
    const auto& weights = weightsOf (space.balance, balance * std::numbers::pi_v<float> * 0.5f);
    const float earlyWeight = weights.sine;
    const float lateWeight = weights.cosine;
    float outLeft = earlyWeight * earlyLeft + lateWeight * lateLeft;
    float outRight = earlyWeight * earlyRight + lateWeight * lateRight;

    if (mode == kGated && !frozen)
    {
        // Reloaded on each sample above the threshold, so the hold counts from the last loud one:
        // 100 ms at 48 kHz is 4800 samples.
        if (levelEnvelope > kGateOpenLevel)
            space.gateCounter = static_cast<int32_t> (ms * detailValues[spaceDetail::gateHold]);
        float target = 0.0f;
        if (space.gateCounter > 0)
        {
            target = 1.0f;
            --space.gateCounter;
        }
        const bool rising = target > space.gateGain;
        const double tauMs = rising ? kGateRiseMs : static_cast<double> (detailValues[spaceDetail::gateFade]);
        const float rate = gateRateOf (rising ? space.gateRise : space.gateFall, ms, tauMs);
        space.gateGain = flushFxState (space.gateGain + rate * (target - space.gateGain), 1.0e-25f);
        outLeft *= space.gateGain;
        outRight *= space.gateGain;
    }
    if (mode == kDucked)
    {
        // With duck at 50 and an envelope of 0.5 the gain is 1 / (1 + 4) = 0.2; an envelope of 0
        // gives 1.
        const float duck = 1.0f / (1.0f + 0.16f * mainValues[spaceControl::duck] * levelEnvelope);
        outLeft *= duck;
        outRight *= duck;
    }

    float* outputs[2] = { &outLeft, &outRight };
    for (std::size_t c = 0; c < 2; ++c)
    {
        const float x = *outputs[c];
        // levelLow follows what lies below the low crossover, x - levelHigh what lies above the
        // high one. The mix starts from x at midGain and adds just the gain differences, so three
        // equal gains return x scaled by that gain, with no colour from the filters.
        space.levelLow[c] = flushFxState (space.levelLow[c] + (x - space.levelLow[c]) * space.lowCoefficient, 1.0e-25f);
        space.levelHigh[c] = flushFxState (space.levelHigh[c] + (x - space.levelHigh[c]) * space.highCoefficient, 1.0e-25f);
        *outputs[c] = space.midGain * x + (space.lowGain - space.midGain) * space.levelLow[c]
                    + (space.highGain - space.midGain) * (x - space.levelHigh[c]);
    }

    const float mid = 0.5f * (outLeft + outRight);
    // Width 0 gives mono, 100 leaves the side signal as it is and 200 doubles it.
    const float side = 0.5f * (outLeft - outRight) * mainValues[spaceControl::width] * 0.01f;
    left = mid + side;
    right = mid - side;
}

} // namespace velmor
