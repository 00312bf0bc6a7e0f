#pragma once

#include "engine/snapshot/FxRackConfiguration.h"

#include <array>

namespace velmor
{

/** One FX rack runtime of the engine: index 0 is the active rack that
    processes the voices' output, index 1 the standby rack that lets the old
    effects ring out after a sound change. Plain record without virtual
    functions; prepare on the message thread, everything else on the audio
    thread without allocation.

    So far the rack keeps its configuration copy, its modulation block and its
    rate; the 16 slot engines, topologies and meters arrive with the rack, and
    until then it passes audio through unchanged and has no tail. */
struct FxRack
{
    static constexpr int modulationSize = 612;

    explicit FxRack (int rackIndex) noexcept : instance (rackIndex) {}

    int instance = 0;
    double sampleRate = 44100.0;
    float keyNoteOffset = 0.0f;
    int latencySamples = 0;
    std::array<float, modulationSize> modulation {};
    FxRackConfiguration config {};

    void prepare (double newSampleRate) noexcept;

    /** Clears slot tails, meters and bus states. */
    void reset() noexcept;

    /** Copies the snapshot's rack configuration; impulse responses are shared, not copied. */
    void configure (const FxRackConfiguration& configuration) noexcept;

    void clearMeters() noexcept {}
    void decayMeters (int numSamples) noexcept {}
    void clearModulation() noexcept { modulation.fill (0.0f); }

    /** One stereo sample through the rack's slots in place. */
    void processSample (float& left, float& right) noexcept {}
};

} // namespace velmor
