#pragma once

// Small analysed samples for spectral playback's tests, and the comparison
// of two spectral states field by field.

#include "engine/sources/OscillatorSpectralState.h"
#include "engine/sources/SamplePlaybackBankBuilder.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace spectraltest
{

constexpr double rate = 48000.0;
constexpr double rootHz = 261.6255653005986; ///< middle C

/** samples of a sine at hz, at the test rate. */
inline std::vector<float> sine (int samples, double hz, double amplitude = 0.5)
{
    std::vector<float> x (static_cast<size_t> (samples));
    for (int i = 0; i < samples; ++i)
        x[static_cast<size_t> (i)] = static_cast<float> (amplitude * std::sin (2.0 * std::numbers::pi * hz * i / rate));
    return x;
}

/** The two rows at the test rate, rooted at middle C, with their analysis. */
inline std::shared_ptr<velmor::SamplePlaybackData> analysed (const std::vector<float>& left,
                                                             const std::vector<float>& right)
{
    auto data = std::make_shared<velmor::SamplePlaybackData>();
    data->sampleRate = rate;
    data->rootFrequency = rootHz;
    data->channels = { left, right };
    data->identicalChannels = left == right;
    data->spectralData = velmor::analyseSpectralFrames (left, right, rate);
    return data;
}

/** The first lasting field where two spectral states differ (bit for bit), or empty. */
inline std::string firstDifference (const velmor::OscillatorSpectralState& a, const velmor::OscillatorSpectralState& b)
{
    const auto same = [] (const auto& x, const auto& y) { return std::memcmp (&x, &y, sizeof (x)) == 0; };
    // A mirrored right ring is not kept: the read takes the left one's entries.
    const auto rightAsRead = [](const velmor::OscillatorSpectralState& st) -> const auto&
    {
        return st.rightMirrorsLeft ? st.ringLeft : st.ringRight;
    };
    if (!same (a.ringLeft, b.ringLeft) || !same (rightAsRead (a), rightAsRead (b)))
        return "the rings";
    if (a.rightMirrorsLeft != b.rightMirrorsLeft)
        return "the right ring's mirroring";
    if (!same (a.phaseLeft, b.phaseLeft) || !same (a.phaseRight, b.phaseRight))
        return "the running phases";
    if (!same (a.weightCache.key, b.weightCache.key) || !same (a.weightCache.weights, b.weightCache.weights))
        return "the weight cache";
    if (!same (a.readPosition, b.readPosition) || a.writeCursor != b.writeCursor)
        return "the read position or the write cursor";
    if (!same (a.framePosition, b.framePosition) || !same (a.frameUsed, b.frameUsed))
        return "the scan";
    if (a.primed != b.primed || a.looped != b.looped || a.randomState != b.randomState)
        return "the prime, the loop flag or the generator";
    if (!same (a.sideOutput, b.sideOutput))
        return "the side output";
    const auto& p = a.pendingFrame;
    const auto& q = b.pendingFrame;
    if (p.pending != q.pending ||
        (p.pending &&
         (!(p.settings == q.settings) || !same (p.framePosition, q.framePosition) || p.writeCursor != q.writeCursor)))
        return "the pending frame";
    return {};
}

} // namespace spectraltest
