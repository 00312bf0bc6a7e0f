#pragma once

#include <array>
#include <cstdint>

namespace velmor
{

/** The model settings of one oscillator source (OSC A..D) in the snapshot,
    in the order of its groups: model, partials, spectral and resonator values,
    grain phase lock, sample envelope and playback, lanes, transport and grain
    cloud. Values that a parameter may leave unset hold -1. */
struct SourceBlock
{
    static constexpr int partialCount = 64;
    static constexpr int waveCircuitValueCount = 40;
    static constexpr int partialStructureValueCount = 38;
    static constexpr int laneCount = 16;

    // Model
    int32_t model = 0;       ///< 0 wavetable .. 13 overtone
    int32_t sourceShape = 0; ///< 0..3
    float character = 0.35f;
    float drift = 0.0f;
    std::array<float, 3> modelValues{};

    // Partials (overtone model)
    bool partialsOn = false;
    uint8_t reserved0[3]{};
    std::array<float, partialCount> partialLevels{};

    // Spectral and resonator group
    int32_t spectralCore = 0; ///< 0..2
    bool lumenModal = false;
    bool lumenSample = false;
    bool pitchQuantize = false;
    uint8_t reserved1 = 0;
    int32_t pitchScaleMask = 4095; ///< twelve bits, one per pitch class
    bool spectrumSync = false;
    bool spectrumAC = false;
    bool spectrumClusterTail = false;
    bool spectrumSmoothPartials = false;
    bool vectorLivePhaseTap = false;
    bool spectrumAsymmetricFold = false;
    uint8_t reserved2[2]{};
    /** Chord voicing, grain density, sample level, engine level, ratio,
        envelope, pitch random, start width, mod level (-1 = not set), jitter. */
    std::array<float, 10> lumenValues{ -1.0f, -1.0f, -1.0f, -1.0f, -1.0f, -1.0f, -1.0f, -1.0f, -1.0f, -1.0f };
    /** Resonator mix (percent), coarse (semitones), resonance (percent), inharmonicity (percent). */
    std::array<float, 4> resonatorValues{ 0.0f, 0.0f, 30.0f, 0.0f };
    bool lumenResonatorModel = false;
    bool lumenSourceLevels = false;
    bool lumenSmoothLevels = false;
    bool lumenNormaliseSample = false;
    float lumenValue = 0.0f;
    bool lumenWindowGain = false;
    bool lumenWindowOrder = false;
    uint8_t reserved3[2]{};
    float partialEdges = 0.0f;
    float partialStereo = 0.0f;
    bool waveCircuit = false;
    uint8_t reserved4[3]{};
    std::array<float, waveCircuitValueCount> waveCircuitValues{};
    bool partialStructure = false;
    uint8_t reserved5[3]{};
    std::array<float, partialStructureValueCount> partialStructureValues{};

    // Grain phase lock
    bool grainPhaseLock = false;
    bool grainPhaseLockStrict = false; ///< the lock's value is 2
    uint8_t reserved6[2]{};

    // Sample envelope
    bool sampleEnvelope = false;
    uint8_t reserved7[3]{};
    float sampleAttackSeconds = 0.0f;
    float sampleDecaySeconds = 0.0f;
    float sampleSustain = 0.0f;
    float sampleReleaseSeconds = 0.0f;

    // Sample playback
    bool playback = false;
    bool playbackSecondFlag = false; ///< the playback value is 1.5 or more
    uint8_t reserved8[2]{};
    int32_t loopMode = 0; ///< 0..2
    float loopStart = 0.0f;
    float loopEnd = 0.0f; ///< never below loopStart
    float loopFade = 0.0f;
    float randomStart = 0.0f;
    float playbackGain = 1.0f;
    float playbackPosition = 0.5f;
    int32_t keyLow = 0;
    int32_t keyHigh = 127; ///< never below keyLow
    float scanRate = 0.0f;
    bool freeze = false;
    uint8_t reserved9[3]{};
    float spectralGain = 1.0f;
    float spectralLowHz = 20.0f;
    float spectralHighHz = 20000.0f; ///< never below spectralLowHz
    float spectralMix = 1.0f;

    // Lane group
    bool lanesOn = false;
    uint8_t reserved10[3]{};
    float laneValue = 0.0f;
    float lanePercent = 0.0f;
    std::array<float, laneCount> lanes{ 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f,
                                        0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f };

    // Sample transport, then ratio tuning: the source sounds at a ratio of a
    // reference source's frequency (0..3) or of its own played pitch (4),
    // plus a frequency offset.
    bool sampleTransport = false;
    bool ratioTuning = false;
    uint8_t reserved11[2]{};
    int32_t ratioReference = 4;        ///< 0..4
    float ratioPosition = 1.0f;        ///< -1..64; below 1 it counts octaves down from 1/2
    float ratioOffsetHz = 0.0f;

    // Grain cloud
    bool grain = false;
    bool grainDensityMode = false;
    bool grainKeyTrack = false;
    uint8_t reserved12 = 0;
    float grainLengthSeconds = 0.125f;
    float grainDensity = 4.0f;
    float grainPitchRandom = 0.0f;
    int32_t grainWindow = 0;
    float grainSkew = 0.0f;
    bool grainPrime = false;
    uint8_t reserved13[3]{};
    float grainGain = 1.0f;
};

} // namespace velmor
