// The on-demand states of the voices' units: the spectral states, filled for
// a source when a bank with spectral frames is installed on it, the grain
// cloud states, filled when a sample in the grain clock mode is, and the
// sample player states, filled when any sample is. Message thread.

#include "processor/VelmoraAudioProcessor.h"

#include <algorithm>
#include <cmath>

namespace
{

constexpr int kSourceCount = 4;
constexpr int kMaximumUnits = 16;

juce::String sourcePrefix (int source)
{
    return "osc" + juce::String (source + 1);
}

} // namespace

int VelmoraAudioProcessor::spectralUnitsInUse (int source) const
{
    const auto units = [] (float plain, float reference)
    {
        const float larger =
            std::max (std::isfinite (plain) ? plain : 1.0f, std::isfinite (reference) ? reference : 0.0f);
        return std::clamp (static_cast<int> (std::lround (larger)), 1, kMaximumUnits);
    };
    // Every source plays the shared count unless it has its own unison.
    const int shared = units (readParameterPlain ("unisonVoices", 1.0f), 0.0f);
    const auto prefix = sourcePrefix (std::clamp (source, 0, kSourceCount - 1));
    const int own =
        units (readParameterPlain (prefix + "UnisonV2", 1.0f), readParameterPlain (prefix + "ReferenceUnisonV6", 0.0f));
    return std::max (shared, own);
}

void VelmoraAudioProcessor::ensureSourceSpectralState (int source)
{
    if (!juce::isPositiveAndBelow (source, kSourceCount))
        return;
    engine.getSpectralStates().fill (source, spectralUnitsInUse (source));
}

void VelmoraAudioProcessor::ensureSourceGrainStates (int source)
{
    if (!juce::isPositiveAndBelow (source, kSourceCount))
        return;
    engine.getGrainStates().fill (source, spectralUnitsInUse (source));
}

void VelmoraAudioProcessor::ensureSourceSamplePlayers (int source)
{
    if (!juce::isPositiveAndBelow (source, kSourceCount))
        return;
    engine.getSamplePlayers().fill (source, spectralUnitsInUse (source));
}
