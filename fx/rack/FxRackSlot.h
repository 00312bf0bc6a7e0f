#pragma once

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

    /** Clears every processor state: filters, biquads, diffuser, oversamplers, drive, delays. */
    void clearProcessorStates() noexcept;
};

} // namespace velmor
