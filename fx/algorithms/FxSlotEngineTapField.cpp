// Tap Field (type 31): up to 64 taps per channel on the slot's input
// history, through a tone low-pass and the diffuser, with DC-blocked
// feedback, ducking and width; the frame writes the input into the history
// through the swell envelope and the chopping gate kept here.

#include "fx/algorithms/FxSlotEngine.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace velmor
{

namespace
{
constexpr float kSilentPeak = 1.0e-4f;
constexpr double kSilenceSeconds = 0.02; ///< this much silence closes the swell, so the next onset swells again
constexpr float kInstantSwellMs = 0.01f;
constexpr double kSwellTimeShare = 0.25; ///< the envelope's time constant is a quarter of SWELL
constexpr float kChopPerPercent = 0.005f;
constexpr float kDcBlockerHz = 8.0f;
constexpr float kDuckScale = 0.2f;

double wrapPhase (double phase) noexcept
{
    return phase - std::floor (phase);
}
} // namespace

float FxSlotEngine::tapFieldInputGain (float peak) noexcept
{
    using namespace tapField;
    auto& t = tapFieldState;
    if (t.countdown <= 0)
    {
        const float swellMs = mainValues[control::swell];
        t.swellCoefficient =
            swellMs < kInstantSwellMs
                ? 1.0f
                : static_cast<float> (1.0 - std::exp (-1.0 / (sampleRate * 0.001 * swellMs * kSwellTimeShare)));
    }
    const auto window = static_cast<int32_t> (kSilenceSeconds * sampleRate);
    t.silenceCounter = peak < kSilentPeak ? std::min (t.silenceCounter + 1, window + 1) : 0;
    if (t.silenceCounter < window)
        t.swellEnvelope += (1.0f - t.swellEnvelope) * t.swellCoefficient;
    else
        t.swellEnvelope = 0.0f;
    const float depth = mainValues[control::chopDepth];
    if (depth == 0.0f)
        return t.swellEnvelope; // the chop takes nothing off
    const auto chop = static_cast<float> (std::sin (2.0 * std::numbers::pi * t.chopPhase));
    return t.swellEnvelope * (1.0f - (1.0f + chop) * depth * kChopPerPercent);
}

void FxSlotEngine::refreshTapField() noexcept
{
    using namespace tapField;
    auto& t = tapFieldState;
    TapControls c;
    c.lengthMs = mainValues[control::length];
    c.spreadPercent = mainValues[control::spread];
    c.taps = mainValues[control::taps];
    c.spacingPercent = mainValues[control::spacing];
    c.taperPercent = mainValues[control::taper];
    c.predelayMs = mainValues[control::predelay];
    c.widthPercent = mainValues[control::width];
    c.grid = settingsCopy.mode == rhythmicGrid;
    t.dcCoefficient = fxOnePoleCoefficient (kDcBlockerHz, sampleRate);
    // Resting controls (the usual case) keep their table and reads.
    if (t.tableValid && c == t.tableControls && tapFieldReads.cubic == settingsCopy.quality)
        return;
    t.tableControls = c;
    t.tableValid = true;
    computeTapTable (t.table, c, sampleRate);
    findTapFieldReads();
}

namespace
{
/** The weights of a four-point Catmull-Rom read at fraction t, for the
    samples at delays i - 1, i, i + 1 and i + 2: the same polynomial as the
    history read's, gathered per sample. */
std::array<float, 4> catmullRomWeights (float t) noexcept
{
    return { 0.5f * t * (-1.0f + t * (2.0f - t)),
             1.0f + 0.5f * t * t * (-5.0f + 3.0f * t),
             0.5f * t * (1.0f + t * (4.0f - 3.0f * t)),
             0.5f * t * t * (-1.0f + t) };
}

/** The weights of a channel's taps, one row per sample of a read. */
using TapWeights = std::array<std::array<float, tapField::kMaxTaps>, 4>;

/** Tap m's weighted read of Span samples from its newest one on (delays
    newest .. newest + Span - 1 behind the write position), all written. */
template <int Span>
float readWrittenTap (
    const float* line, int32_t length, int32_t write, int32_t newest, const TapWeights& weights, std::size_t m) noexcept
{
    float value = 0.0f;
    for (int k = 0; k < Span; ++k)
    {
        int32_t index = write - newest - k;
        index += index < 0 ? length : 0;
        value += weights[static_cast<std::size_t> (k)][m] * line[index];
    }
    return value;
}

/** Adds tap m's reads for `samples` consecutive samples from the current
    one on into sums: the same samples slide by one per sample, so each
    weight runs over a contiguous stretch of the line. */
template <int Span>
void addTapRun (float* sums,
                int32_t samples,
                const float* line,
                int32_t length,
                int32_t write,
                int32_t newest,
                const TapWeights& weights,
                std::size_t m) noexcept
{
    for (int k = 0; k < Span; ++k)
    {
        const float w = weights[static_cast<std::size_t> (k)][m];
        int32_t first = write - newest - k;
        first += first < 0 ? length : 0;
        if (first + samples <= length)
        {
            const float* x = line + first;
            for (int32_t s = 0; s < samples; ++s)
                sums[s] += w * x[s];
        }
        else
            for (int32_t s = 0; s < samples; ++s)
            {
                const int32_t index = first + s;
                sums[s] += w * line[index >= length ? index - length : index];
            }
    }
}
} // namespace

void FxSlotEngine::findTapFieldReads() noexcept
{
    // The delays hold until the next refresh: their reads are found once.
    auto& r = tapFieldReads;
    const auto& table = tapFieldState.table;
    r.cubic = settingsCopy.quality;
    for (std::size_t ch = 0; ch < 2; ++ch)
        for (std::size_t m = 0; m < static_cast<std::size_t> (table.count); ++m)
        {
            const auto tap = historyTap (table.delays[ch][m]);
            const float g = table.gains[ch][m];
            r.taps[ch][m] = tap;
            std::array<float, 4> w{};
            if (r.cubic && tap.index >= 1)
            {
                r.newest[ch][m] = tap.index - 1;
                w = catmullRomWeights (tap.fraction);
            }
            else
            {
                r.newest[ch][m] = std::max (tap.index, 0);
                if (tap.index >= 0) // else there is no history to read
                    w = { 1.0f - tap.fraction, tap.fraction, 0.0f, 0.0f };
            }
            for (std::size_t k = 0; k < w.size(); ++k)
                r.weights[ch][k][m] = g * w[k];
        }
}

void FxSlotEngine::sumFarTaps (int32_t samples) noexcept
{
    // A tap whose newest sample lies at least `samples` back reads, over the
    // next `samples` samples, only history written before the current one
    // (which still takes this sample's feedback): its reads for all of them
    // are summed now, contiguously. The other taps, and those reaching past
    // the written history, are read sample by sample.
    auto& r = tapFieldReads;
    const int span = r.cubic ? 4 : 2;
    r.blockLength = samples;
    for (std::size_t ch = 0; ch < 2; ++ch)
    {
        auto& sums = r.blockSums[ch];
        std::fill (sums.begin(), sums.begin() + samples, 0.0f);
        const float* line = ch == 0 ? historyLeft : historyRight;
        int near = 0;
        for (std::size_t m = 0; m < static_cast<std::size_t> (tapFieldState.table.count); ++m)
        {
            const int32_t newest = r.newest[ch][m];
            if (newest < samples || newest + span - 1 >= historyFilled)
            {
                r.nearTaps[ch][static_cast<std::size_t> (near++)] = static_cast<uint8_t> (m);
                continue;
            }
            if (r.cubic)
                addTapRun<4> (sums.data(), samples, line, historyLength, historyWrite, newest, r.weights[ch], m);
            else
                addTapRun<2> (sums.data(), samples, line, historyLength, historyWrite, newest, r.weights[ch], m);
        }
        r.nearCount[ch] = near;
    }
}

float FxSlotEngine::sumTapFieldReads (int channel, int32_t blockSample) const noexcept
{
    const auto& r = tapFieldReads;
    const auto ch = static_cast<std::size_t> (channel);
    const float* line = channel == 0 ? historyLeft : historyRight;
    const int span = r.cubic ? 4 : 2;
    float sum = r.blockSums[ch][static_cast<std::size_t> (blockSample)];
    for (int n = 0; n < r.nearCount[ch]; ++n)
    {
        const std::size_t m = r.nearTaps[ch][static_cast<std::size_t> (n)];
        const auto& tap = r.taps[ch][m];
        if (tap.index >= historyFilled)
            continue; // nothing written that far back yet
        const int32_t newest = r.newest[ch][m];
        if (newest + span - 1 < historyFilled)
            sum += r.cubic ? readWrittenTap<4> (line, historyLength, historyWrite, newest, r.weights[ch], m)
                           : readWrittenTap<2> (line, historyLength, historyWrite, newest, r.weights[ch], m);
        else // across the end of the written history: unwritten samples count as 0
            sum += tapFieldState.table.gains[ch][m] * readHistoryTap (channel, tap);
    }
    return sum;
}

void FxSlotEngine::processTapField (float& left, float& right) noexcept
{
    using namespace tapField;
    auto& t = tapFieldState;
    if (t.countdown-- <= 0)
    {
        t.countdown = kRefreshSamples - 1;
        refreshTapField();
        sumFarTaps (kRefreshSamples);
    }
    else if (settingsCopy.quality != tapFieldReads.cubic)
    {
        // The history reads change form at once: the rest of the block is read anew.
        findTapFieldReads();
        sumFarTaps (t.countdown + 1);
    }
    const int32_t blockSample = tapFieldReads.blockLength - (t.countdown + 1);
    if (!(mainValues[control::tone] == t.toneHz))
    {
        t.toneHz = mainValues[control::tone];
        t.toneCoefficient = fxOnePoleCoefficient (t.toneHz, sampleRate);
    }

    const float diffusion = mainValues[control::diffusion] / 100.0f;
    const float feedback = mainValues[control::feedback] / 100.0f;
    float* lines[2] = { historyLeft, historyRight };
    std::array<float, 2> y{};
    for (int c = 0; c < 2; ++c)
    {
        const auto ch = static_cast<std::size_t> (c);
        const float sum = sumTapFieldReads (c, blockSample);
        const float toned = fxOnePoleStep (sum, t.toneCoefficient, t.toneState[ch]);
        y[ch] = diffuseChannel (c, toned, diffusion);
        const float blocked = y[ch] - fxOnePoleStep (y[ch], t.dcCoefficient, t.dcState[ch]);
        float& stored = lines[ch][historyWrite];
        stored = fxLineValue (stored + blocked * feedback);
    }

    const float mid = 0.5f * (y[0] + y[1]);
    const float side = 0.5f * (y[0] - y[1]) * mainValues[control::width] / 100.0f;
    const float duck = 1.0f / (levelEnvelope * mainValues[control::duck] * kDuckScale + 1.0f);
    left = (mid + side) * duck;
    right = (mid - side) * duck;
    t.chopPhase = wrapPhase (t.chopPhase + mainValues[control::chopRate] / sampleRate);
}

} // namespace velmor
