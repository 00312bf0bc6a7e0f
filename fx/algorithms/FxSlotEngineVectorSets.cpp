// The filter-kernel engine sets of the slot engine: Vector Effects (type 34)
// and Vector Tone (type 47). The stereo delay's lines and the comb buffers
// share the model region of the slot's sample block with the other models;
// their reads stop at a written count, so a reset restarts them without
// zeroing the samples.

#include "fx/algorithms/FxSlotEngine.h"

#include <algorithm>

namespace velmor
{

namespace
{
constexpr int kVectorEffectsType = 34;
constexpr int kVectorToneType = 47;
} // namespace

std::size_t FxSlotEngine::vectorSetFloatsFor (double fs) noexcept
{
    return std::max (VectorEffectsFx::floatsNeeded (fs), VectorToneFx::floatsNeeded (fs));
}

void FxSlotEngine::prepareVectorSets() noexcept
{
    vectorEffects.prepare (sampleRate);
    vectorTone.prepare (sampleRate);
}

void FxSlotEngine::attachVectorSets (float* models) noexcept
{
    vectorEffects.attach (models);
    vectorTone.attach (models);
}

void FxSlotEngine::resetVectorSets() noexcept
{
    vectorEffects.reset();
    vectorTone.clearStates();
}

bool FxSlotEngine::configureVectorSet() noexcept
{
    switch (type)
    {
        case kVectorEffectsType:
            vectorEffects.setStageCount (settingsCopy.driveStages);
            vectorEffects.configure (settingsCopy.mode, engineSetValues);
            return true;
        case kVectorToneType:
            vectorTone.configure (engineSetValues, settingsCopy.mode);
            return true;
        default:
            return false;
    }
}

bool FxSlotEngine::processVectorSet (float& left, float& right) noexcept
{
    switch (type)
    {
        case kVectorEffectsType: vectorEffects.processSample (left, right); return true;
        case kVectorToneType: vectorTone.processSample (left, right); return true;
        default: return false;
    }
}

} // namespace velmor
