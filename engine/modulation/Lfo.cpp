#include "engine/modulation/Lfo.h"

#include <algorithm>
#include <cmath>

namespace velmor
{

void Lfo::prepare (double newSampleRate) noexcept
{
    sampleRate = std::isnan (newSampleRate) ? defaultSampleRate : std::clamp (newSampleRate, 1.0, 768000.0);
    updateIncrement();
}

void Lfo::reset() noexcept
{
    phase = startPhase;
    restartPending = false;
}

void Lfo::restart() noexcept
{
    phase = startPhase;
    chaosZ = 0.0f;
}

void Lfo::updateIncrement() noexcept
{
    phaseIncrement = std::clamp (rateHz, 0.001, 160.0) / sampleRate;
}

float Lfo::nextValue() noexcept
{
    phase += phaseIncrement;
    phase -= std::floor (phase);
    return 0.0f;
}

} // namespace velmor
