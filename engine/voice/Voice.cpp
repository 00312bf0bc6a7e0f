#include "engine/voice/Voice.h"

#include <algorithm>
#include <cmath>

namespace velmor
{

void Voice::prepare (double newSampleRate, const std::array<const WavetableBank*, sourceCount>& sourceBanks) noexcept
{
    sampleRate = std::max (1.0, newSampleRate);
    banks = sourceBanks;

    for (auto& envelope : envelopes)
        envelope.sampleRate = sampleRate;
}

void Voice::reset() noexcept
{
    for (auto& envelope : envelopes)
        envelope.reset();

    audioGraphState.fill (0.0f);
    modulationContext = {};
    note = -1;
    velocity = 0.0f;
    keyHeld = false;
}

void Voice::applyParameters (const EngineParameterSnapshot& snapshot) noexcept
{
    SynthParameterBlock::copyBytes (params.synth, snapshot.synth);
}

void Voice::setTempo (double bpm) noexcept
{
    if (std::isfinite (bpm))
        tempoBpm = std::clamp (bpm, 20.0, 400.0);
}

void Voice::renderSample (float&, float&, bool, bool, uint32_t) noexcept
{
    // The oversampled source, filter and output render runs here; an idle
    // voice contributes nothing and no voice can start yet.
}

} // namespace velmor
