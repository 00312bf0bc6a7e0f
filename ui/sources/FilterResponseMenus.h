#pragma once

#include "engine/filters/FilterSetupResolution.h"

namespace velmor::ui
{
/** Item id of a response code in the full response list ("Model default",
    LP, HP, BP, Notch, Peak, Vowel Morph, Comb +, Comb -, Bypass); 0 for a
    code outside 0..8. */
int fullResponseItemFor (int responseCode) noexcept;

/** Whether a filter setting lets its slope be chosen: not bypassed, and model 0
    with LP or HP, model 1, or model 4 or 11 with LP, HP, BP or notch. */
bool isSlopeSelectable (const FilterResponseInputs& inputs) noexcept;

/** Whether the drive styles apply: not bypassed and not the Voltage LP model. */
bool areDriveStylesActive (const FilterResponseInputs& inputs) noexcept;

/** Whether the vowel controls apply: not bypassed and the Formant model. */
bool areVowelControlsActive (const FilterResponseInputs& inputs) noexcept;

/** Whether a filter knob acts: not bypassed, and for CUTOFF and KEY TRACK
    (`followsPitch`) not the Formant model. */
bool isFilterKnobActive (const FilterResponseInputs& inputs, bool followsPitch) noexcept;
} // namespace velmor::ui
