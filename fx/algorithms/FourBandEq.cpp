/*
 * Filters a stereo sample through four peaking bands in series, each remembering the arguments of
 * its last design so that repeated calls with equal values cost only comparisons.
 */
#include "fx/algorithms/FourBandEq.h"

#include "fx/algorithms/FxSharedRoutines.h"

#include <algorithm>

namespace velmor
{
namespace
{
constexpr float kMinQ = 0.2f; ///< the catalogue's lowest "Q": a band never grows wider
} // namespace

void FourBandEq::design (int index, double sampleRate, float frequencyHz, float gainDb, float q) noexcept
{
    auto& band = bands[static_cast<std::size_t> (index)];
    const auto rate = static_cast<float> (sampleRate);
    // The raw q is compared, before the minimum applies. A NaN argument never compares equal, so
    // it forces a redesign on each call.
    if (band.valid && band.rate == rate && band.frequencyHz == frequencyHz && band.gainDb == gainDb && band.q == q)
        return;
    band.rate = rate;
    band.frequencyHz = frequencyHz;
    band.gainDb = gainDb;
    band.q = q;
    band.valid = true;
    band.filter.design (sampleRate, biquadType::peak, frequencyHz, gainDb, std::max (q, kMinQ));
}

void FourBandEq::process (float& left, float& right) noexcept
{
    for (auto& band : bands)
    {
        left = sanitiseFxSample (band.filter.processSample (left, 0));
        right = sanitiseFxSample (band.filter.processSample (right, 1));
    }
}

void FourBandEq::reset() noexcept
{
    // The bands stay valid, so designing again with equal values is still skipped.
    for (auto& band : bands)
        band.filter.clearStates();
}

} // namespace velmor
