#pragma once

#include "engine/filters/VowelFormantBank.h"

#include <array>
#include <cstdint>

namespace velmor
{

/** The comb-distortion stage of a channel: its switch and settings, and the
    running record that a reset returns to its start (two delay slots, the
    slot index, two counters and a status value, -1 while nothing ran). */
struct CombDistortionStage
{
    static constexpr float resetStatus = -1.0f;

    bool enabled = false;
    bool pad = false;
    float position = 0.0f;
    float drive = 0.0f;

    std::array<float, 2> slots{};
    int32_t slotIndex = 0;
    int32_t stepCounter = 0;
    int32_t holdCounter = 0;
    float status = resetStatus;

    /** The four status values a display shows: status, slot index and both counters. */
    std::array<float, 4> statusValues() const noexcept
    {
        return {
            status, static_cast<float> (slotIndex), static_cast<float> (stepCounter), static_cast<float> (holdCounter)
        };
    }
};

/** The phase network: a chain of up to 31 first-order all-pass stages, one
    per oversampling step of the voice. */
struct PhaseNetworkStage
{
    static constexpr int maxStages = 31;

    bool enabled = false;
    int32_t stageCount = 1;
    std::array<float, maxStages> states{};
};

/** The spectrum option's store: the formant bank it designs. Its switch is
    the channel's formant bank switch (FilterStageSwitch::formantBank). */
struct SpectrumOption
{
    VowelFormantBank formants;
};

/** A channel option switched by its first value (on at 0.5 or more) whose
    states restart when the switch or its selecting value changes. */
template <int valueCount, int stateCount>
struct SwitchedOption
{
    bool enabled = false;
    int32_t type = 0; ///< the biquad's response type 0..3; unused by the others
    std::array<float, valueCount> values{};
    std::array<float, stateCount> states{};
    int32_t clearCount = 0; ///< how many times the states restarted since the channel was built

    void clearStates() noexcept
    {
        states.fill (0.0f);
        ++clearCount;
    }
};

using CombOption = SwitchedOption<6, 4>;   ///< P1..P6; its delay and damping states
using BiquadOption = SwitchedOption<2, 2>; ///< P1 (switch), P2 (type); its two state words

/** A circuit switch whose stage is not one of the channel's switchable
    stages: the switch and the states it restarts. */
struct CircuitSwitch
{
    bool enabled = false;
    std::array<float, 4> states{};
};

/** Everything a channel keeps of the options its configuration writes besides
    the switchable stages and the model records. */
struct FilterChannelOptions
{
    CombDistortionStage combDistortion;
    PhaseNetworkStage phaseNetwork;
    SpectrumOption spectrum;
    CombOption comb;
    BiquadOption biquad;
    CircuitSwitch lumenCircuit;
    CircuitSwitch cascadeCircuit;
    CircuitSwitch phaseBlend;
    bool resonanceCurve = false;
    /** While false, no option change arms the click-free change-over. */
    bool changeOverEnabled = true;
};

} // namespace velmor
