#pragma once

#include "engine/OnDemandBlock.h"
#include "engine/filters/FilterUnit.h"
#include "engine/sources/HalfbandOversampler2x.h"
#include "engine/sources/LinearRamp.h"
#include "fx/algorithms/DuskelStage.h"
#include "fx/algorithms/FxSlotEngine.h"
#include "fx/algorithms/KettrixStage.h"
#include "fx/algorithms/QuorrelStage.h"
#include "fx/rack/dsp/AnalogDriveStage.h"
#include "fx/rack/dsp/BiquadDesign.h"
#include "fx/rack/dsp/FixedSampleDelay.h"
#include "fx/rack/dsp/StereoFeedbackDelay.h"

#include <array>
#include <cstdint>

namespace velmor
{

class ImpulseReverb;
struct FxSlotConfig;

/** One slot of an FX rack: every stage any effect type or processor needs,
    all held at once so that a type change never allocates. Owned by its
    FxRack, which prepares it off the audio thread and runs it on the audio
    thread. */
struct FxRackSlot
{
    static constexpr int typeCount = 57;
    static constexpr int maxDiffuserStages = 128;

    int32_t currentType = 0;
    std::array<bool, typeCount> typeSeen{};
    QuorrelStage quorrel;
    KettrixStage kettrix;
    DuskelStage duskel;
    FxSlotEngine engine;
    ImpulseReverb* impulse = nullptr; ///< not owning: the configuration's object
    StereoFeedbackDelay delay;
    /** The clean delay's two lines (3 s each, 1.2 MB at 48 kHz), held only
        while the slot runs the clean delay processor: the audio thread says
        so (setDelayLinesWanted), the rack's message-thread service reserves
        or frees the block, and the slot's delay plays silence (it has heard
        nothing yet) until the block is attached. A served block is all 0, so a
        delay that takes it before its first sample plays the same samples as
        lines reserved in prepare. */
    mutable OnDemandBlock delayLines;
    AnalogDriveStage drive;
    bool analogPath = false;
    bool cutoffWasModulated = false;
    int32_t coefficientCounter = 0;
    float keyPitch = 0.0f;
    std::array<FilterUnit, 2> filter{};
    std::array<StereoBiquad, 2> eq{};
    float diffuserCoefficient = 0.0f;
    std::array<std::array<float, maxDiffuserStages>, 2> diffuserState{};
    /** Outer and inner 2x stage of the left channel, then of the right. */
    std::array<HalfbandOversampler2x, 4> oversampler{};
    bool dcBlockEnabled = false;
    std::array<double, 4> dcState{}; ///< previous input and output, left then right
    std::array<double, 4> shaperDcState{};
    FixedSampleDelay dryDelay;
    FixedSampleDelay outputDelay;
    LinearRamp inputGainRamp;
    LinearRamp outputGainRamp;
    int32_t mixLaw = 0;
    float cachedMix = -1.0f;
    float dryGain = 1.0f;
    float wetGain = 0.0f;
    LinearRamp mixRamp;
    LinearRamp activeRamp;

    /** Clears the state of one type's stage before that type runs again. */
    void resetForType (int32_t type) noexcept;

    /** The shaper of processors 2..4 (Tube, Soft clip, Hard clip) for one sample. */
    float shapeSample (const FxSlotConfig& config, float x, float driveAmount) const noexcept;

    /** Audio thread (and the rack's prepare): whether the clean delay runs.
        Not wanted, the delay lets go of its lines at once; wanted, a
        published block is attached at once (see attachDelayLines). */
    void setDelayLinesWanted (bool shouldHold) noexcept;

    /** Audio thread (and the rack's prepare): attaches the served block when
        the lines are wanted and none is attached; whether the delay has its
        lines. The delay restarts on them (write position and count 0). */
    bool attachDelayLines() noexcept;

    /** Clears every processor state: filters, biquads, diffuser, oversamplers, drive, delays. */
    void clearProcessorStates() noexcept;
};

} // namespace velmor
