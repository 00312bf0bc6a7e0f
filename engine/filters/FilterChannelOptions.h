#pragma once

#include "engine/snapshot/CurveBank.h"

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

/** The four-band formant bank of the spectrum option. Non-finite inputs take
    their neutral values; an unchanged set is skipped. */
struct VowelFormantBank
{
    float position = 0.0f;       ///< 0..1
    float frequencyScale = 1.0f; ///< 0.1..10
    float q = 1.0f;              ///< 0.1..10
    float levelDb = -120.0f;     ///< -120..0
    bool designed = false;
    int32_t designCount = 0; ///< how many designs ran since the channel was built
    std::array<std::array<float, 2>, 4> states{};

    void setParameters (float newPosition, float newFrequencyScale, float newQ, float newLevelDb) noexcept;
};

/** The spectrum option: its switch and the formant bank it runs. */
struct SpectrumOption
{
    bool enabled = false;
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
using ReverbOption = SwitchedOption<3, 8>; ///< P1..P3; its delay states
using BiquadOption = SwitchedOption<2, 2>; ///< P1 (switch), P2 (type); its two state words

/** A circuit switch whose stage is not one of the channel's switchable
    stages: the switch and the states it restarts. */
struct CircuitSwitch
{
    bool enabled = false;
    std::array<float, 4> states{};
};

/** The graphic equaliser: the inputs of its last design and the eight
    state-variable bands it designed. */
struct GraphicEqStage
{
    static constexpr int bandCount = 8;

    bool enabled = false;
    bool designed = false;
    CurveBank block{};
    float position = 0.5f;
    float resonance = 0.0f;
    float pitch = 0.0f;
    std::array<float, bandCount> bandHz{};
    std::array<float, bandCount> bandGains{};
    std::array<float, bandCount> bandQs{};
    std::array<int32_t, bandCount> bandTypes{};
    std::array<std::array<float, 2>, bandCount> states{};
};

/** Everything a channel keeps of the options its configuration writes besides
    the switchable stages and the model records. */
struct FilterChannelOptions
{
    CombDistortionStage combDistortion;
    PhaseNetworkStage phaseNetwork;
    SpectrumOption spectrum;
    CombOption comb;
    ReverbOption reverb;
    BiquadOption biquad;
    CircuitSwitch lumenCircuit;
    CircuitSwitch cascadeCircuit;
    CircuitSwitch phaseBlend;
    GraphicEqStage graphic;
    bool resonanceCurve = false;
    /** While false, no option change arms the click-free change-over. */
    bool changeOverEnabled = true;
};

} // namespace velmor
