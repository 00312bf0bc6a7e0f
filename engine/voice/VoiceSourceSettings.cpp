#include "engine/voice/VoiceSourceSettings.h"

#include <algorithm>

namespace velmor
{

SourceModelSettings makeSourceModelSettings (const SourceBlock& source) noexcept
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
    head.lumenModal = source.lumenModal;
    head.lumenSample = source.lumenSample;
    head.quantizeGrainPitch = source.pitchQuantize;
    head.scaleMask = source.pitchScaleMask;
    head.partialStructureMode = source.partialStructure;

    std::copy (source.waveCircuitValues.begin(), source.waveCircuitValues.end(), settings.waveCircuitControls.begin());
    std::copy (source.partialStructureValues.begin(),
               source.partialStructureValues.end(),
               settings.tail.partialStructureControls.begin());
    settings.tail.phaseLock = source.grainPhaseLock;

    return settings;
}

} // namespace velmor
