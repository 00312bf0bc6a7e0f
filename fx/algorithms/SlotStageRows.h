#pragma once

#include "fx/algorithms/DiffusionTank.h"
#include "fx/algorithms/UpDownBands.h"

namespace velmor
{

// The control rows of the diffusion tank and of the up/down bands, in their
// units and in row order, turned into the blocks' settings. The slot's
// circuit paths and Spectrum Effects share the rows and call these. Pure;
// any thread.

/** The tank's 13 rows ("PREDELAY" ms .. "RIGHT RATE" x); percentages become
    fractions, milliseconds of motion seconds and design samples, degrees
    radians. `midSide` is the reverb width switch ("Mid/side balance"). */
DiffusionTankSettings diffusionTankSettingsFromRows (const float* rows, bool midSide) noexcept;

/** The bands' 25 rows (five per band, then "AMOUNT" .. "KNEE"); the amount
    is scaled by the slot's mix, so turning the mix down flattens the
    dynamics too. `parallel` is the band crossover switch ("Parallel"). */
UpDownBandsSettings upDownBandsSettingsFromRows (const float* rows, float slotMix, bool parallel) noexcept;

} // namespace velmor
