#include "fx/rack/FxRack.h"

#include <algorithm>

namespace velmor
{

void FxRack::prepare (double newSampleRate) noexcept
{
    sampleRate = std::max (1.0, newSampleRate);
}

void FxRack::reset() noexcept
{
    keyNoteOffset = 0.0f;
    clearModulation();
}

void FxRack::configure (const FxRackConfiguration& configuration) noexcept
{
    config = configuration;
}

} // namespace velmor
