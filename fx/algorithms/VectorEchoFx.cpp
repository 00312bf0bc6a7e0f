/*
 * Runs a stereo echo over two delay lines in storage lent by the caller: each line starts in a
 * history buffer and goes on in an extension when the history is too short. prepare sets the rate
 * and line length and drops any storage, attach supplies it and restarts the echo, and configure,
 * which needs the rate and length from prepare, derives delays, filter coefficients and feedback.
 * processSample then reads both lines, filters, writes back as the routing asks and moves the
 * shared write index. Without storage the input passes unchanged.
 */
#include "fx/algorithms/VectorEchoFx.h"

#include "fx/algorithms/FxSharedRoutines.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace velmor
{

namespace
{
constexpr double kMinRateHz = 8000.0, kMaxRateHz = 384000.0, kDefaultRateHz = 48000.0;
constexpr int kModeCount = 6;
constexpr float kMinMs = 1.0f, kMaxMs = 4000.0f, kDefaultMs = 250.0f;
constexpr float kMinQuarterNotes = 0.0078125f, kMaxQuarterNotes = 8.0f, kDefaultQuarterNotes = 1.0f;
constexpr float kMinOffset = 0.125f, kMaxOffset = 4.0f;
/** The tone control's range and the highest centre the band-pass takes
    (0.45 of 44.1 kHz, kept at every rate so TONE sounds the same). */
constexpr float kMinToneHz = 10.0f, kMaxToneHz = 22000.0f, kDefaultToneHz = 1000.0f;
constexpr double kHighestCentreHz = 19845.0;
constexpr double kHighestCentreOfRate = 0.45;
constexpr float kMinOctaves = 0.75f, kMaxOctaves = 6.75f;
/** The band-pass' bandwidth law: alpha = sinh(ln 2 / 2 x 1.7333 x octaves) sin w. */
constexpr double kBandwidthScale = 1.7333333333333334;
constexpr double kStateFloor = 1.0e-25;
/** The delays keep three samples of room below the line length for the read's neighbour. */
constexpr int32_t kDelayRoom = 3;

/** A line value: zero, subnormal and non-finite values give 0, the rest is bounded to +-32. */
float lineValue (float v) noexcept
{
    return std::isnormal (v) ? sanitiseFxSample (v) : 0.0f;
}

float finiteOr (float v, float fallback) noexcept
{
    return std::isfinite (v) ? v : fallback;
}
} // namespace

float EchoToneFilter::process (float input) noexcept
{
    const double x = input;
    // Transposed direct form II with two states. The band-pass has no x[n-1] term and its x[n-2]
    // coefficient is -b0, which is why x is missing from s1 and negated in s2.
    const double y = b0 * x + s1;
    s1 = s2 - y * a1;
    s2 = -b0 * x - y * a2;
    // Otherwise one non-finite input would stay in the recursion for good; this way it costs a
    // single silent sample and the filter's memory.
    if (!std::isfinite (s1) || !std::isfinite (s2))
    {
        s1 = s2 = 0.0;
        return 0.0f;
    }
    if (std::fabs (s1) < kStateFloor)
        s1 = 0.0;
    if (std::fabs (s2) < kStateFloor)
        s2 = 0.0;
    const auto out = static_cast<float> (y);
    return std::isnormal (out) ? out : 0.0f;
}

int32_t VectorEchoFx::lineLengthFor (double fs) noexcept
{
    return static_cast<int32_t> (std::ceil (fs * kLineSeconds)) + kLineRoom;
}

std::size_t VectorEchoFx::extensionFloatsFor (double fs, int32_t firstSegment) noexcept
{
    // Counts both channels: a line of 1000 samples with 600 in the history needs 2 x 400 = 800
    // floats.
    const int32_t rest = lineLengthFor (fs) - std::max<int32_t> (0, firstSegment);
    return rest > 0 ? 2 * static_cast<std::size_t> (rest) : 0;
}

void VectorEchoFx::prepare (double rate) noexcept
{
    sampleRate = std::isfinite (rate) ? std::clamp (rate, kMinRateHz, kMaxRateHz) : kDefaultRateHz;
    lineLength = lineLengthFor (sampleRate);
    // The line length may have changed, so earlier storage no longer fits. attach has to follow
    // each prepare before echoes sound.
    attach (nullptr, nullptr, 0, nullptr);
}

void VectorEchoFx::attach (float* historyLeft, float* historyRight, int32_t historyLength, float* extension) noexcept
{
    attached = historyLeft != nullptr && historyRight != nullptr && historyLength > 0;
    // A history longer than the line is used only up to the line length, and then no extension is
    // needed.
    firstLength = attached ? std::min (lineLength, historyLength) : 0;
    const int32_t rest = lineLength - firstLength;
    attached = attached && (rest <= 0 || extension != nullptr);
    first = { historyLeft, historyRight };
    // The extension holds the left remainder followed by the right one, each `rest` floats long.
    second = { extension, extension != nullptr && rest > 0 ? extension + rest : nullptr };
    reset();
}

void VectorEchoFx::reset() noexcept
{
    // The samples stay in the buffers. With `filled` at 0, readLine returns silence until the new
    // run has written far enough, so a restart costs nothing per sample of line.
    writeIndex = 0;
    filled = 0;
    for (auto& f : tone)
        f.s1 = f.s2 = 0.0;
}

double VectorEchoFx::toneCentreHz (float toneHz, double fs) noexcept
{
    const double f = std::clamp (finiteOr (toneHz, kDefaultToneHz), kMinToneHz, kMaxToneHz);
    // The lowest limit wins: 22000 Hz becomes 19845 Hz at 48 kHz and 14400 Hz at 32 kHz.
    return std::min ({ f, kHighestCentreHz, kHighestCentreOfRate * fs });
}

void VectorEchoFx::configure (const std::array<float, kControlCount>& v, int requestedMode, double tempoBpm) noexcept
{
    const int mode = std::clamp (requestedMode, 0, kModeCount - 1);
    // Modes come in pairs per routing, the even one timed in milliseconds and the odd one in
    // quarter notes: mode 3 is routing 1 with the clock. The cast relies on the order of the
    // Routing values.
    routing = static_cast<Routing> (mode / 2);
    const bool clock = mode % 2 == 1;
    const double tempo = std::isfinite (tempoBpm) ? std::clamp (tempoBpm, 20.0, 400.0) : 120.0;

    for (int line = 0; line < 2; ++line)
    {
        const float time = v[static_cast<std::size_t> (line == 0 ? vectorEchoControl::left : vectorEchoControl::right)];
        double ms = 0.0;
        if (clock)
        {
            // Quarter notes snap to the nearest power of two (in octaves, halves away from zero).
            const float quarters =
                std::clamp (finiteOr (time, kDefaultQuarterNotes), kMinQuarterNotes, kMaxQuarterNotes);
            // At 120 BPM, 3 quarters have a log2 of 1.58, which rounds to 2 and gives 4 quarters
            // or 2000 ms.
            ms = std::exp2 (std::round (std::log2 (static_cast<double> (quarters)))) * 60000.0 / tempo;
        }
        else
            ms = std::clamp (finiteOr (time, kDefaultMs), kMinMs, kMaxMs);
        const float offsetControl =
            v[static_cast<std::size_t> (line == 0 ? vectorEchoControl::leftOffset : vectorEchoControl::rightOffset)];
        const double offset = std::clamp (finiteOr (offsetControl, 1.0f), kMinOffset, kMaxOffset);
        // At least one sample, because the lines are read before they are written and the slot at
        // the write index still holds the oldest sample. The inner max keeps the clamp's bounds in
        // order while the line length is 0.
        delays[static_cast<std::size_t> (line)] = std::clamp (
            sampleRate * 0.001 * ms * offset, 1.0, static_cast<double> (std::max (1, lineLength - kDelayRoom)));
    }

    // The band-pass is designed at the engine's own rate, so TONE is the
    // centre frequency one hears at every rate.
    const double w = 2.0 * std::numbers::pi * toneCentreHz (v[vectorEchoControl::tone], sampleRate) / sampleRate;
    const double octaves =
        std::clamp (finiteOr (v[vectorEchoControl::bandwidth], kMaxOctaves), kMinOctaves, kMaxOctaves);
    const double alpha = std::sinh (std::numbers::ln2 / 2.0 * kBandwidthScale * octaves) * std::sin (w);
    for (auto& f : tone)
    {
        // This scaling gives the band-pass a gain of 1 at its centre, so the filter adds no level
        // to a loop whose feedback reaches at most 1.
        f.b0 = alpha / (1.0 + alpha);
        f.a1 = -2.0 * std::cos (w) / (1.0 + alpha);
        f.a2 = (1.0 - alpha) / (1.0 + alpha);
    }
    feedback = std::isfinite (v[vectorEchoControl::feedback])
                   ? std::clamp (v[vectorEchoControl::feedback] * 0.01f, 0.0f, 1.0f)
                   : 0.0f;
}

float& VectorEchoFx::sampleAt (int line, int32_t i) noexcept
{
    const auto c = static_cast<std::size_t> (line);
    // Maps one index over the two segments; i must lie in 0..lineLength - 1.
    return i < firstLength ? first[c][i] : second[c][i - firstLength];
}

float VectorEchoFx::sampleAt (int line, int32_t i) const noexcept
{
    const auto c = static_cast<std::size_t> (line);
    return i < firstLength ? first[c][i] : second[c][i - firstLength];
}

void VectorEchoFx::write (int line, float value) noexcept
{
    sampleAt (line, writeIndex) = value;
}

float VectorEchoFx::readLine (int line) const noexcept
{
    const double d = delays[static_cast<std::size_t> (line)];
    // `filled` is a whole number, so d <= filled also means that the older neighbour used for
    // interpolation was written in this run.
    if (!attached || d > static_cast<double> (filled))
        return 0.0f; // no sample of this run lies that far back
    // With a line of 10, a write index of 2 and a delay of 4.5, the position is -2.5 and wraps to
    // 7.5, the midpoint of slots 7 and 8.
    double position = static_cast<double> (writeIndex) - d;
    if (position < 0.0)
        position += lineLength;
    const auto i = static_cast<int32_t> (position);
    const double t = position - i;
    const float a = sampleAt (line, i);
    if (t == 0.0)
        return a;
    const float b = sampleAt (line, i + 1 >= lineLength ? 0 : i + 1);
    return a + static_cast<float> (t) * (b - a);
}

void VectorEchoFx::processSample (float& left, float& right) noexcept
{
    if (!attached || lineLength <= 0)
        return;
    float a = readLine (0);
    // In serial the first line feeds the second unfiltered, so the sound meets the tone filter
    // once per pass of the second line.
    if (routing != Routing::serial)
        a = tone[0].process (a);
    const float d = tone[1].process (readLine (1));
    switch (routing)
    {
        // Two separate loops. As in the other routings, the outputs are echo only and the dry
        // input is overwritten.
        case Routing::stereo:
            write (0, lineValue (a * feedback + left));
            write (1, lineValue (d * feedback + right));
            left = a;
            right = d;
            break;
        case Routing::bounce:
            write (0, lineValue ((left + right) * 0.5f + d * feedback));
            write (1, lineValue (a));
            left = a;
            right = d;
            break;
        case Routing::serial:
            write (0, lineValue ((left + right) * 0.5f));
            write (1, lineValue (d * feedback + a));
            left = right = d;
            break;
    }
    if (++writeIndex >= lineLength)
        writeIndex = 0;
    // The cap stops the counter from growing without end, and still lies above the longest delay
    // configure allows, lineLength - 3.
    filled = std::min (filled + 1, lineLength - 1);
}

} // namespace velmor
