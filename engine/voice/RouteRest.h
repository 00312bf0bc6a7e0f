#pragma once

#include "engine/modulation/ModSources.h"
#include "engine/modulation/ModulationRouteSet.h"

#include <array>
#include <cstdint>

namespace velmor
{

/** The route sources a voice reads that hold still between the engine's
    events: the note's own values (velocity, key, randoms, alternation, gate,
    release velocity) and the channel's controls (wheel, pressures, timbre,
    CC, bend, macros). Envelopes, LFOs, MSEGs, vector motion and the custom
    XY lanes move from frame to frame and are not among them. */
constexpr uint64_t modSourceBit (int32_t id) noexcept
{
    return uint64_t{ 1 } << id;
}

constexpr uint64_t eventHeldSourceMask = []
{
    uint64_t mask = 0;
    for (const auto id : { modSourceVelocity,
                           modSourceModWheel,
                           modSourceAftertouch,
                           modSourceKeyTrack,
                           modSourceNoteRandom,
                           modSourceGate,
                           modSourcePitchBend,
                           modSourceChannelPressure,
                           modSourcePolyPressure,
                           modSourceMpeTimbre,
                           modSourceReleaseVelocity,
                           modSourceMidiCc,
                           modSourceMpePressure,
                           modSourceNoteRandom2,
                           modSourceNoteAlternate1,
                           modSourceNoteAlternate2 })
        mask |= modSourceBit (id);
    for (int32_t id = modSourceMacro1; id <= modSourceMacro8; ++id)
        mask |= modSourceBit (id);
    return mask;
}();

/** Everything the event-held sources are computed from, as it stood when a
    voice found its routes resting. While it stays byte for byte the same,
    every route evaluates to what it did then. */
struct RouteRestInputs
{
    std::array<float, 5> expression{};
    std::array<float, 8> macros{};
    std::array<float, 4> randoms{};
    float pitchBendSemitones = 0.0f;
    float memberPressure = 0.0f;
    float velocity = 0.0f;
    float releaseVelocity = 0.0f;
    uint64_t noteStamp = 0;
    uint32_t parameterGeneration = 0;
    int32_t note = -1;
    uint32_t held = 0; ///< bit 0 the key, bit 1 the sustain pedal

    bool operator== (const RouteRestInputs&) const = default;
};

/** A voice's verdict on whether its live routes wait for the control
    update, with the routes each counted MSEG frame steps, and what both
    were drawn from: the route set's compile stamp, whether the routes read
    only from held sources rest, whether a note is held, and which MSEGs
    are the voice's own. While those hold, so do the verdict and the list
    (ControlReadRoutes.h). */
struct RouteWaitMemo
{
    uint64_t compileStamp = 0;
    uint32_t perVoiceLanes = 0;
    bool heldResting = false;
    bool holdsNote = false;
    bool valid = false;
    bool wait = false;      ///< the routes wait for the control update
    bool smoothing = false; ///< and one of them smooths
    uint32_t steppedCount = 0;
    std::array<uint8_t, ModulationRouteSet::routeCount> stepped{};

    /** The block routes that read only event-held sources, as of the
        compile stamped heldOnlyStamp (0: not listed yet). */
    uint64_t heldOnlyStamp = 0;
    uint32_t heldOnlyCount = 0;
    std::array<uint8_t, ModulationRouteSet::routeCount> heldOnly{};
};

} // namespace velmor
