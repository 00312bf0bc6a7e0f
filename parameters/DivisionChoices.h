#pragma once

#include "engine/sources/SourceControlTables.h"
#include "engine/voice/ExcitationControls.h"

#include <juce_core/juce_core.h>

namespace velmor
{

/** The 33 LFO sync divisions "1/64" .. "16/1 T": each of eleven note values
    straight, dotted ("D", x 1.5) and triplet ("T", x 2/3). Built once. */
const juce::StringArray& lfoSyncDivisionChoices();

/** The first 13 of those, "1/64" .. "1/4": every FX division choice. */
const juce::StringArray& fxSyncDivisionChoices();

/** The 10 reverb pre-delay divisions "1/128" .. "1/16". */
const juce::StringArray& preDelaySyncDivisionChoices();

/** Beats (a quarter note is one beat) of an index of the 33-item list,
    clamped to 0..32. Pure; real-time safe. */
float noteDivisionToBeats (int index) noexcept;

/** The first catalogue control of an FX type that gets its own per-slot
    parameter, and one past the last. Types without extra controls give 0, 0. */
int fxTypeFirstExtraControl (int fxTypeId) noexcept;
int fxTypeExtraControlEnd (int fxTypeId) noexcept;

/** Controls per exciter; the partial-structure count comes with its table
    (partialStructureControlCount). */
constexpr int exciterControlCount() noexcept { return excitationControlCount(); }

} // namespace velmor
