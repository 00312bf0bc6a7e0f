// The spectrum engine sets of the slot engine: Spectrum Effects (type 35),
// Spectrum Shaper (38) and Spectrum Gain Dynamics (43). Spectrum Effects'
// tank lines and chorus lines share the model region of the slot's sample
// block with the other models; the chorus lines are zeroed when the type is
// reset, the tank's reads stop at its written count. The other two keep
// their states as plain members. The gain computer of type 43 runs every
// sample on the bounded stereo sample; the reductions of types 35 and 43 go
// to the slot's meter.

#include "fx/algorithms/FxSlotEngine.h"

namespace velmor
{

namespace
{
constexpr int kSpectrumEffectsType = 35;
constexpr int kSpectrumShaperType = 38;
constexpr int kSpectrumGainDynamicsType = 43;
} // namespace

std::size_t FxSlotEngine::spectrumSetFloatsFor (double fs) noexcept
{
    return SpectrumEffectsFx::floatsNeeded (fs);
}

void FxSlotEngine::prepareSpectrumSets() noexcept
{
    spectrumEffects.prepare (sampleRate);
    spectrumShaper.prepare (sampleRate);
    gainDynamics.prepare (sampleRate);
}

void FxSlotEngine::attachSpectrumSets (float* models) noexcept
{
    spectrumEffects.attach (models);
}

void FxSlotEngine::resetSpectrumSets() noexcept
{
    // The chorus lines overlay other models' buffers: they are zeroed when
    // Spectrum Effects is the type that runs (a change to it resets).
    if (type == kSpectrumEffectsType)
        spectrumEffects.reset();
    spectrumShaper.clear();
    gainDynamics.clear();
}

bool FxSlotEngine::configureSpectrumSet() noexcept
{
    switch (type)
    {
        case kSpectrumEffectsType:
        {
            SpectrumEffectsSwitches switches;
            switches.slotMix = std::isfinite (slotMix) ? std::clamp (slotMix, 0.0f, 1.0f) : 0.0f;
            switches.quality = settingsCopy.quality;
            switches.parallelBands = settingsCopy.bandCrossover;
            switches.midSideWidth = settingsCopy.reverbWidth;
            spectrumEffects.configure (settingsCopy.mode, engineSetValues, switches);
            return true;
        }
        case kSpectrumShaperType:
            spectrumShaper.configure (settingsCopy.mode, engineSetValues, settingsCopy.quality);
            return true;
        case kSpectrumGainDynamicsType:
            gainDynamics.configure (engineSetValues);
            return true;
        default:
            return false;
    }
}

bool FxSlotEngine::processSpectrumSet (float& left, float& right) noexcept
{
    switch (type)
    {
        case kSpectrumEffectsType:
            spectrumEffects.processSample (left, right);
            reductionMeter = spectrumEffects.getReductionDb();
            return true;
        case kSpectrumShaperType:
            spectrumShaper.processSample (left, right);
            return true;
        case kSpectrumGainDynamicsType:
            gainDynamics.processSample (left, right);
            reductionMeter = gainDynamics.reductionDb;
            return true;
        default:
            return false;
    }
}

} // namespace velmor
