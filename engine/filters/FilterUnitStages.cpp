#include "engine/filters/FilterUnit.h"

#include <cmath>

// The clean model's response stages inside the channel: their preparation,
// the one design that the coefficient update runs and the one sample step
// that processSample runs, the first enabled of steep split, tabled stage,
// response biquad and response cascade.

namespace velmor
{

void FilterUnit::prepareModelZeroStages (double rate8k, double clampedRate) noexcept
{
    responseCascade.prepare (clampedRate);
    responseBiquad.prepare (rate8k);
    steepKernel.prepare (rate8k);
    tabledStage.prepare (rate8k);
}

void FilterUnit::clearModelZeroStageStates() noexcept
{
    responseCascade.clearStates();
    responseBiquad.clearStates();
    steepKernel.reset();
    tabledStage.clearStates();
}

bool FilterUnit::designModelZeroStages() noexcept
{
    // The first three end the update; the cascade keeps the post filters
    // designed as well, so the update carries on to them.
    if (steepSplitEnabled)
    {
        steepKernel.design (response, cutoffHz, steepSplitSpread);
        return true;
    }
    if (tabledStageEnabled)
    {
        tabledStage.design (cutoffHz, resonance, extraAmount);
        return true;
    }
    if (responseBiquadEnabled)
    {
        responseBiquad.design (response, secondStage, cutoffHz, resonance);
        return true;
    }
    if (responseCascadeEnabled)
        responseCascade.design (responseCascadeStageIndex (cascadeOrder, response), cutoffHz, resonance);
    return false;
}

bool FilterUnit::processModelZeroStage (float e, float& y) noexcept
{
    if (steepSplitEnabled)
        y = static_cast<float> (steepKernel.process (e));
    else if (tabledStageEnabled)
        y = static_cast<float> (tabledStage.process (e));
    else if (responseBiquadEnabled)
        y = responseBiquad.process (e);
    else if (responseCascadeEnabled)
        y = static_cast<float> (responseCascade.process (e));
    else
        return false;
    return true;
}

bool FilterUnit::modelZeroStageRests() const noexcept
{
    if (steepSplitEnabled)
        return steepKernel.isAtRest();
    if (tabledStageEnabled)
        return tabledStage.isAtRest();
    if (responseBiquadEnabled)
        return responseBiquad.isAtRest();
    if (responseCascadeEnabled)
        return responseCascade.isAtRest();
    return true;
}

} // namespace velmor
