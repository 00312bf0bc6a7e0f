// The spectrum engine sets of the slot engine that keep no lines: Spectrum
// Shaper (type 38) and Spectrum Gain Dynamics (43). Their states are plain
// members; the gain computer of type 43 runs every sample on the bounded
// stereo sample and its reduction goes to the slot's meter.

#include "fx/algorithms/FxSlotEngine.h"

namespace velmor
{

namespace
{
constexpr int kSpectrumShaperType = 38;
constexpr int kSpectrumGainDynamicsType = 43;
} // namespace

void FxSlotEngine::prepareSpectrumSets() noexcept
{
    spectrumShaper.prepare (sampleRate);
    gainDynamics.prepare (sampleRate);
}

void FxSlotEngine::resetSpectrumSets() noexcept
{
    spectrumShaper.clear();
    gainDynamics.clear();
}

bool FxSlotEngine::configureSpectrumSet() noexcept
{
    switch (type)
    {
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
