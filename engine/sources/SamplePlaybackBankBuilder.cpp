/*
 * Turns sample data passed by value into a bank that owns it, in one pass with a fixed order.
 * Validation comes first because the later steps index both channels and trust each zone's bounds
 * without testing them again. The derived fields are then written into the same data object: zone
 * hints, flags, root frequency, optional spectral frames and gain. The audio itself is left
 * unscaled. Moving the data into the bank comes last, since each earlier step still reads it, and
 * from then on it is held as const.
 */
#include "engine/sources/SamplePlaybackBankBuilder.h"

#include "engine/sources/WavetableBankBuilder.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

namespace velmor
{

namespace
{

constexpr int maximumSequenceLength = 128;
constexpr int maximumSequenceGroup = 1024;
constexpr int maximumChokeGroup = 128;
constexpr double minimumZoneRate = 8000.0;
constexpr double maximumZoneRate = 384000.0;
/** A zone end louder than this still sounds when the zone stops. */
constexpr float audibleTailLevel = 0.003f;
/** A loop jump larger than this gets a short de-click. */
constexpr float audibleLoopJump = 0.02f;
constexpr double declickLoopFraction = 0.25;
constexpr double declickSeconds = 0.0008;
constexpr int displayLength = WavetableFrame::length;
constexpr int minimumHop = 256;
constexpr int targetHops = 1024;
constexpr double silentPeak = 1.0e-8;

// Equal temperament around key 69 at 440 Hz: key 81 gives 880, key 57 gives 220. The 12.0 keeps
// the division fractional; an integer division would collapse keys 69 to 80 onto one pitch.
double keyFrequency (int key) noexcept
{
    return 440.0 * std::pow (2.0, (key - 69) / 12.0);
}

// The slot is a half-open range, so end may equal n and an empty slot fails. Gain and pan need
// only be finite; neither is range-checked here.
bool isValidGrainSlot (const GrainSlot& slot, int n) noexcept
{
    return slot.first >= 0 && slot.first < slot.end && slot.end <= n && std::isfinite (slot.pitchRatio) &&
           slot.pitchRatio > 0.0f && std::isfinite (slot.gain) && std::isfinite (slot.pan);
}

bool isValidZone (const SampleZone& z, int n) noexcept
{
    if (z.sequenceLength < 1 || z.sequenceLength > maximumSequenceLength)
        return false;
    if (z.sequencePosition < 1 || z.sequencePosition > z.sequenceLength)
        return false;
    // A zone that takes turns with others must name a group above 0; group 0 is accepted only with
    // a sequence length of 1.
    if (z.sequenceGroup < 0 || z.sequenceGroup > maximumSequenceGroup || (z.sequenceLength > 1 && z.sequenceGroup == 0))
        return false;
    if (z.chokeGroup < 0 || z.chokeGroup > maximumChokeGroup || z.offBy < 0 || z.offBy > maximumChokeGroup)
        return false;
    if (z.first < 0 || z.first >= z.end || z.end > n || z.highKey < z.lowKey || z.highVelocity < z.lowVelocity)
        return false;
    if (!std::isfinite (z.rate) || z.rate < minimumZoneRate || z.rate > maximumZoneRate)
        return false;

    // A loopEnd of 0 means no loop, and loopStart then goes unchecked. Otherwise the loop must lie
    // inside the zone and span at least 2 samples, which also keeps the upper clamp limit in
    // derivePlaybackHints at 1 or more.
    const bool looped = z.loopEnd != 0;
    if (looped && (z.loopStart < z.first || z.loopEnd > z.end || z.loopEnd - z.loopStart < 2))
        return false;
    // A releaseStart of 0 means none. Any other value needs a loop and must fall in [loopEnd,
    // end): with a loop of 100 to 500 and an end of 800, 500 to 799 pass.
    if (z.releaseStart != 0 && !(looped && z.releaseStart >= z.loopEnd && z.releaseStart < z.end))
        return false;

    return true;
}

// Expects a zone that passed isValidZone, as its bounds index the rows directly. The zone may be
// an element of data.zones: only the settings and channels are read through data.
void derivePlaybackHints (SampleZone& z, const SampleSourceData& data) noexcept
{
    const bool looped = z.loopEnd != 0;
    // At most half the loop: a loop of 100 to 500 limits the crossfade to 200. The de-click test
    // below relies on this clamped value.
    z.crossfade = looped ? std::clamp (z.crossfade, 0, (z.loopEnd - z.loopStart) / 2) : 0;
    z.rootFrequency = keyFrequency (z.root);
    z.tailAudible = false;
    z.declickSamples = 0.0f;

    // Without region selection by note, the tail and de-click hints keep the cleared values set
    // above.
    if (!data.settings.selectRegionByMidiNote)
        return;

    const auto& left = data.channels[0];
    const auto& right = data.channels[1];

    if (!looped)
    {
        const auto last = static_cast<size_t> (z.end - 1);
        z.tailAudible = std::max (std::abs (left[last]), std::abs (right[last])) > audibleTailLevel;
    }
    else if (!z.pingPong && z.crossfade == 0)
    {
        // loopEnd is exclusive, so the jump runs from the sample at loopEnd - 1 back to loopStart.
        const auto end = static_cast<size_t> (z.loopEnd - 1);
        const auto start = static_cast<size_t> (z.loopStart);
        z.loopJumpLeft = left[end] - left[start];
        z.loopJumpRight = right[end] - right[start];
        // The louder channel decides. The length is in samples, the shorter of a quarter loop and
        // 0.8 ms: at 48000 Hz that is 38.4, but a 100-sample loop gets 25.
        if (std::max (std::abs (z.loopJumpLeft), std::abs (z.loopJumpRight)) > audibleLoopJump)
            z.declickSamples = static_cast<float> (
                std::min (declickLoopFraction * (z.loopEnd - z.loopStart), declickSeconds * z.rate));
    }
}

/** The mean of both channels at 2048 evenly spaced positions. */
std::vector<float> displayFrame (const SampleSourceData& data)
{
    const int n = data.sampleCount();
    const auto read = [n] (const std::vector<float>& row, double position)
    {
        const auto i = static_cast<int> (position);
        if (i >= n)
            return 0.0;
        const double a = row[static_cast<size_t> (i)];
        // The last sample has no right neighbour, so it stands in for its own and the read stays
        // inside the row.
        const double b = i + 1 < n ? row[static_cast<size_t> (i + 1)] : a;
        return a + (b - a) * (position - i);
    };

    std::vector<float> frame (displayLength);
    for (int j = 0; j < displayLength; ++j)
    {
        // Dividing by displayLength - 1 puts the first point on sample 0 and the last on sample n
        // - 1. The cast comes first so that the product is formed in double.
        const double position = static_cast<double> (j) * (n - 1) / (displayLength - 1);
        frame[static_cast<size_t> (j)] =
            static_cast<float> (0.5 * (read (data.channels[0], position) + read (data.channels[1], position)));
    }
    return frame;
}

// One gain for both channels keeps their balance: a shared peak of 0.5 gives 2. Non-finite samples
// are skipped, and a near-silent sample gets 1 instead of a huge or infinite gain.
float playbackGain (const SampleSourceData& data) noexcept
{
    float peak = 0.0f;
    for (const auto& row : data.channels)
        for (float v : row)
            if (std::isfinite (v))
                peak = std::max (peak, std::abs (v));

    return static_cast<double> (peak) > silentPeak ? 1.0f / peak : 1.0f;
}

// Built on the first call and shared afterwards; the static's initialisation is thread-safe.
// Dividing by the full size, not size - 1, makes the window periodic.
const std::vector<double>& analysisWindow()
{
    static const std::vector<double> window = []
    {
        std::vector<double> w (SpectralFrameData::transformSize);
        for (size_t k = 0; k < w.size(); ++k)
            w[k] = 0.5 -
                   0.5 * std::cos (2.0 * std::numbers::pi * static_cast<double> (k) / SpectralFrameData::transformSize);
        return w;
    }();
    return window;
}

// Fills one channel's half of each section in frames that the caller has already sized. Each bin's
// frequency comes from how far its phase moved since the previous frame, so frames must be visited
// in order.
void analyseChannel (const std::vector<float>& samples, int channel, int hop, double rate, SpectralFrameData& out)
{
    constexpr int size = SpectralFrameData::transformSize;
    constexpr int bins = SpectralFrameData::binCount;
    const auto& window = analysisWindow();
    const auto n = static_cast<long long> (samples.size());
    std::vector<std::complex<double>> buffer (size);
    std::vector<double> previousPhase (bins, 0.0);
    const double twoPi = 2.0 * std::numbers::pi;

    for (size_t t = 0; t < out.frames.size(); ++t)
    {
        for (int k = 0; k < size; ++k)
        {
            const long long index = static_cast<long long> (t) * hop + k;
            // Frames that reach past the end are padded with zeros.
            const double x = index < n ? samples[static_cast<size_t> (index)] : 0.0;
            buffer[static_cast<size_t> (k)] = x * window[static_cast<size_t> (k)];
        }
        transformFft (buffer, false);

        auto& frame = out.frames[t];
        for (int k = 0; k < bins; ++k)
        {
            const auto value = buffer[static_cast<size_t> (k)];
            const double phase = std::atan2 (value.imag(), value.real());
            // The phase change beyond what bin k's centre frequency would advance in one hop,
            // wrapped to within half a turn. The first frame has no predecessor and takes 0, which
            // reports the bin centre.
            const double d =
                t == 0
                    ? 0.0
                    : std::remainder (phase - previousPhase[static_cast<size_t> (k)] - hop * k * twoPi / size, twoPi);
            previousPhase[static_cast<size_t> (k)] = phase;

            // Within each section, channel 0's bins come first and channel 1's follow.
            const auto slot = static_cast<size_t> (channel * bins + k);
            frame[SpectralFrameData::magnitudeOffset + slot] =
                static_cast<float> (std::hypot (value.real(), value.imag()));
            frame[SpectralFrameData::phaseOffset + slot] = static_cast<float> (phase);
            // Turns the phase deviation into a fraction of a bin. With size 2048, hop 256 and d of
            // a quarter pi, the offset is exactly 1 bin, so k = 10 at 48000 Hz reads 11 * 48000 /
            // 2048 = 257.8125 Hz.
            frame[SpectralFrameData::frequencyOffset + slot] =
                static_cast<float> ((k + d * size / (hop * twoPi)) * rate / size);
        }
    }
}

} // namespace

bool isValidSampleSourceData (const SampleSourceData& data) noexcept
{
    const int n = data.sampleCount();
    if (n < 2 || data.channels[1].size() != data.channels[0].size())
        return false;
    if (!std::isfinite (data.sampleRate) || !(data.sampleRate > 0.0))
        return false;

    const auto& s = data.settings;
    // The count is bounded before the loop below uses it to index grainSlots.
    if (s.grainSlotCount < 0 || s.grainSlotCount > SampleSettings::maximumGrainSlots)
        return false;
    for (int i = 0; i < s.grainSlotCount; ++i)
        if (!isValidGrainSlot (s.grainSlots[static_cast<size_t> (i)], n))
            return false;

    // Other modes may have no zones, but any zones they do carry are still checked below.
    if (s.sampleMode == zoneInstrumentSampleMode && data.zones.empty())
        return false;

    return std::all_of (data.zones.begin(), data.zones.end(), [n] (const SampleZone& z) { return isValidZone (z, n); });
}

std::shared_ptr<const SpectralFrameData>
analyseSpectralFrames (const std::vector<float>& left, const std::vector<float>& right, double sampleRate)
{
    auto out = std::make_shared<SpectralFrameData>();
    const auto n = static_cast<int> (left.size());
    out->sampleRate = sampleRate;
    out->identicalChannels = std::equal (left.begin(), left.end(), right.begin(), right.end());
    // Rounded up, so long samples get a wider hop instead of more frames: 480000 samples give 469,
    // while 48000 fall back to the minimum of 256.
    out->hopSize = std::max (minimumHop, (n + targetHops - 1) / targetHops);
    // One frame more than the rounded-up hop count: 48000 samples at hop 256 give 188 + 1 = 189.
    // The last one starts at or past the end and so analyses silence.
    out->frames.assign (static_cast<size_t> ((n + out->hopSize - 1) / out->hopSize + 1), SpectralFrameData::Frame{});

    analyseChannel (left, 0, out->hopSize, sampleRate, *out);

    // Equal channels have equal spectra, so the second pass of transforms is replaced by copying
    // each section's first half into its second.
    if (out->identicalChannels)
    {
        constexpr int bins = SpectralFrameData::binCount;
        for (auto& frame : out->frames)
            for (const int block : { SpectralFrameData::magnitudeOffset,
                                     SpectralFrameData::phaseOffset,
                                     SpectralFrameData::frequencyOffset })
                std::copy_n (frame.begin() + block, bins, frame.begin() + block + bins);
    }
    else
        analyseChannel (right, 1, out->hopSize, sampleRate, *out);

    return out;
}

WavetableBankPtr buildSamplePlaybackBank (SampleSourceData data, std::string name)
{
    if (!isValidSampleSourceData (data))
        return nullptr;

    // Must follow validation, because the hints read samples at the zones' own bounds.
    for (auto& zone : data.zones)
        derivePlaybackHints (zone, data);

    data.hasSequences =
        std::any_of (data.zones.begin(), data.zones.end(), [] (const SampleZone& z) { return z.sequenceLength > 1; });
    data.hasChokeGroups = std::any_of (
        data.zones.begin(), data.zones.end(), [] (const SampleZone& z) { return z.chokeGroup > 0 || z.offBy > 0; });
    data.rootFrequency = keyFrequency (data.settings.sampleRoot);
    data.identicalChannels = data.channels[0] == data.channels[1];

    if (data.settings.spectralAnalysis)
        data.spectralData = analyseSpectralFrames (data.channels[0], data.channels[1], data.sampleRate);

    auto bank = detail::buildMutableWavetableBank ({ displayFrame (data) }, std::move (name), true);
    data.gain = playbackGain (data);
    // Leaves data moved-from, so anything that reads it has to run above this line.
    bank->sampleData = std::make_unique<const SampleSourceData> (std::move (data));
    return bank;
}

} // namespace velmor
