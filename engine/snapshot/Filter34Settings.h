#pragma once

#include <array>
#include <cstdint>

namespace velmor
{

/** The resolved setup of one filter. Filters 3 and 4: filled by the processor
    from the filter's bound parameters while a source feeds the pair or the
    pair is cascaded. Filters 1 and 2: filled always, their model fields from
    the filter's own model resolution. The defaults are those of a new patch. Units follow the snapshot conversions: percentages as fractions,
    gains linear, times and frequencies as stored. Plain data. */
struct Filter34Settings
{
    // What the setup resolution made of the model parameters.
    int32_t modelCode = 0;     ///< engine model 0..20 after the later overrides
    int32_t subMode = 0;       ///< the response
    int32_t resolvedModel = 0; ///< the resolution's own model 0..11
    int32_t setupCode = 0;     ///< the resolution's stable model code
    bool steepSlope = false;
    bool legacyModel = true;
    uint8_t reserved0[2]{};
    std::array<float, 2> circuitValues{}; ///< the selected circuit's two controls as fractions
    int32_t duoRevision = 0;
    int32_t dcoHighPass = 0;
    int32_t kernel = 0; ///< VectorKernelV88, or 9..14 from the kernel switches

    // The source-filter controls of the pair.
    int32_t sourceMode = 0;
    float cutoffHz = 4000.0f;
    float resonance = 0.1f;

    int32_t driveStyle = 2;
    float drive = 1.0f; ///< linear gain
    float mix = 1.0f;
    float keyTracking = 0.0f;
    float cutoffSpread = 0.0f;
    bool stereoEnabled = true;
    bool sceneCutoffEnabled = true;
    uint8_t reserved1[2]{};
    int32_t vowelA = 0;
    int32_t vowelB = 3;
    float vowelMorph = 0.0f;
    float formantShift = 0.0f;
    float inputGain = 1.0f;  ///< linear gain
    float outputGain = 1.0f; ///< linear gain
    float levelContour = 0.0f;
    float vectorOutput = -1.0f; ///< -1 = not set
    float manualReferenceHz = 0.0f;
    float vectorKeyCenter = 60.0f;
    float contour = 0.0f;
    bool vectorFrequency = false;
    uint8_t reserved2[3]{};
    float vectorFrequencyPosition = 0.5f;
    float vowelPosition = 0.5f;
    float vowelStructure = 0.5f;
    bool distComb = false;
    bool combPad = false;
    uint8_t reserved3[2]{};
    float combPosition = 0.0f;
    float combDrive = 0.0f;
    int32_t allpassStages = 32;
    float lowHighBalance = 0.5f;
    float loopToneHz = 0.0f;
    float loopDrive = 0.0f;
    float phaseFeedback = 0.0f;
    bool loopCoupled = false;
    bool combFeedforward = false;
    bool phaseNetwork = false;
    bool resonanceCurve = false;
    std::array<float, 5> spectrum{};
    std::array<float, 6> comb{};
    std::array<float, 3> reverb{};
    std::array<float, 2> biquad{};
    bool lumenCircuit = false;
    bool ladderCircuit = false;
    bool cascadeCircuit = false;
    bool steepSplit = false;
    float steepSpread = 0.5f;
    bool phaseBlend = false;
    uint8_t reserved4[3]{};
};

} // namespace velmor
