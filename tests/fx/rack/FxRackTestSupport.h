#pragma once

#include "fx/rack/FxRack.h"

#include <cmath>
#include <memory>
#include <vector>

namespace velmor::test
{

inline constexpr double rackTestRate = 48000.0;

/** A prepared rack on the heap (the record is large) with its own configuration to edit. */
struct RackFixture
{
    std::unique_ptr<FxRack> rack = std::make_unique<FxRack> (0);
    std::unique_ptr<FxRackConfiguration> config = std::make_unique<FxRackConfiguration>();

    explicit RackFixture (double rate = rackTestRate) { rack->prepare (rate); }

    FxSlotConfig& slot (int index) { return config->slots[(size_t) index]; }

    /** Configures and snaps every ramp, as a configuration that must start silent does. */
    void apply()
    {
        rack->configure (*config);
        rack->reset();
    }
};

/** A rendered test signal: a 440 Hz sine on the left and 660 Hz on the right. */
inline void testSignal (int n, float& left, float& right)
{
    left = 0.5f * static_cast<float> (std::sin (2.0 * 3.141592653589793 * 440.0 * n / rackTestRate));
    right = 0.4f * static_cast<float> (std::sin (2.0 * 3.141592653589793 * 660.0 * n / rackTestRate));
}

} // namespace velmor::test
