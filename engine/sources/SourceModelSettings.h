#pragma once

#include "engine/sources/SourcePlaybackStates.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace velmor
{

/** Which of the Lumen option flags (lumenOptions) and words
    (lumenOptionWords) the Lumen harmonic source reads, and for what. */
namespace harmonicoption
{
inline constexpr size_t clusterTailContinue = 0; ///< flag: "Cluster Tail: Continue" (else Reset)
inline constexpr size_t linearSplitPanning = 1;  ///< flag: "Linear Split Panning" (else Equal Power)
inline constexpr size_t motionPanning = 2;       ///< flag: centred fundamental, constant-sum motion pans
inline constexpr size_t smoothAmplitudes = 3;    ///< flag: "Amplitude: Smooth" (else Direct)
inline constexpr size_t cleanModulatorEdges = 0; ///< word: "Modulator: Clean edges" when not 0
inline constexpr size_t additiveWindowGain = 1;  ///< word: the additive window gain when not 0
inline constexpr size_t windowAfterProfile = 2;  ///< word: that gain after the profile when not 0
} // namespace harmonicoption

/** Which of the Lumen wavetable renderer's option bytes (wavetableOptions)
    holds what; its gain smoothing is the head's lumenWavetableOption. */
namespace wavetableoption
{
inline constexpr size_t resetOnModulator = 0; ///< "Reset: Modulator" (else "Reset: Note")
inline constexpr size_t dcRemoval = 1;        ///< "DC: Remove" (else "DC: Saved")
inline constexpr size_t asymmetricFold = 2;   ///< "Sine Fold: Asymmetric" (else Symmetric)
} // namespace wavetableoption

/** The model settings of one voice source, in the layout of an oscillator
    unit's copy. The engine keeps one per source; the voice hands it to the
    units of that source. Compared and copied as three runs: the head, the 40
    Wave Circuit controls and the tail. Plain data. */
struct SourceModelSettings
{
    static constexpr int partialLevelCount = 64;
    static constexpr int lumenSampleControlCount = 9;
    static constexpr int waveCircuitControlCount = 40;
    static constexpr int partialStructureControlCount = 38;

    struct Head
    {
        int32_t engineId = 0; ///< 0 "Wavetable" .. 13 "Overtone"
        int32_t baseWave = 0; ///< 0..3
        float characterSetting = 0.35f;
        float driftSetting = 0.0f;  ///< cents 0..12
        float modelControlA = 0.0f; ///< P1, 0..1
        float modelControlB = 0.0f; ///< P2, 0..1
        float modelControlC = 0.0f; ///< P3, 0..1
        bool partialLevelsActive = false;
        std::array<float, partialLevelCount> partialLevels{};
        int32_t sourceKind = 0; ///< 0 oscillator, 1 vector table, 2 Lumen
        bool lumenModal = false;
        bool lumenSample = false;
        bool quantizeGrainPitch = false;
        int32_t scaleMask = 4095; ///< bit i allows semitone i
        std::array<bool, 4> lumenOptions{};
        bool unreadFlag = false;
        bool selfFeedback = false;
        bool snapFrames = false;
        /** Clock rate, level A, level B, grain length, decay shape, pitch
            random, start width, aux level, jitter; percent, -1 = not set. */
        std::array<float, lumenSampleControlCount> lumenSampleControls{ -1.0f, -1.0f, -1.0f, -1.0f, -1.0f,
                                                                        -1.0f, -1.0f, -1.0f, -1.0f };
        float resonatorMix = 0.0f;           ///< percent 0..100
        float resonatorCoarse = 0.0f;        ///< semitones -36..36
        float resonatorResonance = 30.0f;    ///< percent 0..100
        float resonatorInharmonicity = 0.0f; ///< percent -100..100
        bool resonatorModel = false;
        bool lumenActive = false;
        bool lumenWavetableOption = false; ///< the Lumen wavetable's "Gain: Smooth 2 ms"
        bool applySampleGain = false;
        float tempoBpm = 120.0f;
        std::array<bool, 3> wavetableOptions{};
        std::array<int32_t, 4> lumenOptionWords{};
        bool tableMode = false;
        bool partialStructureMode = false;

        bool operator== (const Head&) const = default;
    };

    struct Tail
    {
        std::array<float, partialStructureControlCount> partialStructureControls{};
        bool phaseLock = false;
        bool overrideActive = false;
        std::array<int32_t, 5> samplePlayerWords{};
        SampleSourceSettings sampleSourceSettings;
        bool vectorSampleMode = false;
        GrainCloudSettings grainSettings;

        bool operator== (const Tail&) const = default;
    };

    Head head;
    std::array<float, waveCircuitControlCount> waveCircuitControls{};
    Tail tail;

    /** Settings at the defaults of a new unit (control tables' defaults). */
    static SourceModelSettings defaults() noexcept;

    bool operator== (const SourceModelSettings&) const = default;
};

} // namespace velmor
