#include "engine/voice/VoiceSourceSettings.h"

#include <algorithm>

namespace velmor
{

namespace
{
/** The block's Lumen values after the first (the chord voicing, which
    belongs to the voice's pitch) are the sample player's nine controls in
    its order: grain density (clock rate), sample level (level A), engine
    level (level B), ratio (grain length), envelope (decay shape), pitch
    random, start width, mod level (aux level), jitter. */
constexpr size_t firstPlayerLumenValue = 1;

enum ResonatorValue : size_t
{
    resonatorMix = 0,
    resonatorCoarse,
    resonatorResonance,
    resonatorInharmonicity,
};
} // namespace

SampleSourceSettings makeSampleSourceSettings (const SourceBlock& source) noexcept
{
    // "Time playback" and "Spectral playback" both run the unit's own
    // transport; spectral playback takes over where the sample has frames.
    SampleSourceSettings s;
    s.transportOn = source.playback;
    s.spectralPlayback = source.playbackSecondFlag;
    s.loopMode = source.loopMode;
    s.loopStart = source.loopStart;
    s.loopEnd = source.loopEnd;
    s.loopCrossfade = source.loopFade;
    s.randomStart = source.randomStart;
    s.keyLow = source.keyLow;
    s.keyHigh = source.keyHigh;
    s.freeze = source.freeze;
    s.scanRate = source.scanRate;
    s.lowEdge = source.spectralLowHz;
    s.highEdge = source.spectralHighHz;
    s.filterMix = source.spectralMix;
    // The spectral mask travels in the source's lanes.
    s.maskOn = source.lanesOn;
    s.maskShift = source.laneValue;
    s.maskMix = source.lanePercent;
    s.maskPoints = source.lanes;
    return s;
}

GrainCloudSettings makeGrainCloudSettings (const SourceBlock& source) noexcept
{
    GrainCloudSettings g;
    g.independentGrains = source.grain;
    g.densityInHz = source.grainDensityMode;
    g.keyTrack = source.grainKeyTrack;
    g.grainLength = source.grainLengthSeconds;
    g.density = source.grainDensity;
    g.pitchRandom = source.grainPitchRandom;
    g.window = source.grainWindow;
    g.skew = source.grainSkew;
    g.prime = source.grainPrime;
    g.gain = source.grainGain;
    return g;
}

SourceModelSettings makeSourceModelSettings (const SourceBlock& source, double tempoBpm) noexcept
{
    auto settings = SourceModelSettings::defaults();
    auto& head = settings.head;

    head.engineId = source.model;
    head.baseWave = source.sourceShape;
    head.characterSetting = source.character;
    head.driftSetting = source.drift;
    head.modelControlA = source.modelValues[0];
    head.modelControlB = source.modelValues[1];
    head.modelControlC = source.modelValues[2];
    head.partialLevelsActive = source.partialsOn;
    head.partialLevels = source.partialLevels;
    // The synthesis core picks the source kind (0 oscillator, 1 vector
    // table, 2 Lumen) of the two engines that have those forms: the
    // wavetable engine (the vector table, the Lumen wavetable and the Lumen
    // sample) and Overtone (the modal and harmonic partials). The modelled
    // engines 1..12 have one form each and stay at kind 0.
    constexpr int wavetableEngine = 0;
    constexpr int overtoneEngine = 13;
    const bool coreSelectsForm = source.model == wavetableEngine || source.model == overtoneEngine;
    head.sourceKind = coreSelectsForm ? std::clamp (source.spectralCore, 0, 2) : 0;
    head.lumenModal = source.lumenModal;
    head.lumenOptions[harmonicoption::clusterTailContinue] = source.spectrumClusterTail;
    head.lumenOptions[harmonicoption::smoothAmplitudes] = source.spectrumSmoothPartials;
    head.lumenOptions[harmonicoption::motionPanning] = source.partialStereo >= 0.5f;
    head.lumenOptionWords[harmonicoption::cleanModulatorEdges] = source.partialEdges >= 0.5f ? 1 : 0;
    head.lumenOptionWords[harmonicoption::additiveWindowGain] = source.lumenWindowGain ? 1 : 0;
    head.lumenOptionWords[harmonicoption::windowAfterProfile] = source.lumenWindowOrder ? 1 : 0;
    head.lumenSample = source.lumenSample;
    head.quantizeGrainPitch = source.pitchQuantize;
    head.scaleMask = source.pitchScaleMask;
    head.partialStructureMode = source.partialStructure;
    // The Wave Circuit switch plays the wavetable through the Wave Circuit design.
    head.tableMode = source.waveCircuit;

    for (size_t i = 0; i < head.lumenSampleControls.size(); ++i)
        head.lumenSampleControls[i] = source.lumenValues[firstPlayerLumenValue + i];
    head.resonatorMix = source.resonatorValues[resonatorMix];
    head.resonatorCoarse = source.resonatorValues[resonatorCoarse];
    head.resonatorResonance = source.resonatorValues[resonatorResonance];
    head.resonatorInharmonicity = source.resonatorValues[resonatorInharmonicity];
    head.resonatorModel = source.lumenResonatorModel;
    head.lumenActive = source.lumenSourceLevels;
    head.applySampleGain = source.lumenNormaliseSample;
    head.lumenWavetableOption = source.lumenSmoothLevels;
    head.wavetableOptions[wavetableoption::resetOnModulator] = source.spectrumSync;
    head.wavetableOptions[wavetableoption::dcRemoval] = source.spectrumAC;
    head.wavetableOptions[wavetableoption::asymmetricFold] = source.spectrumAsymmetricFold;
    head.tempoBpm = static_cast<float> (tempoBpm);

    std::copy (source.waveCircuitValues.begin(), source.waveCircuitValues.end(), settings.waveCircuitControls.begin());
    std::copy (source.partialStructureValues.begin(),
               source.partialStructureValues.end(),
               settings.tail.partialStructureControls.begin());
    // The lock's choice: "Use Sample" leaves the data's lock, "Off" and "On" override it.
    settings.tail.overrideActive = source.grainPhaseLock;
    settings.tail.phaseLock = source.grainPhaseLockStrict;
    settings.tail.sampleSourceSettings = makeSampleSourceSettings (source);
    settings.tail.vectorSampleMode = source.sampleTransport;
    settings.tail.grainSettings = makeGrainCloudSettings (source);

    return settings;
}

} // namespace velmor
