#pragma once

#include <juce_core/juce_core.h>

namespace velmor
{

/** Loudness correction of one factory sound: a gain, whether a limiter is
    installed for it, and an extra trim applied with the limiter. */
struct PresetLoudnessRow
{
    float gainDb = 0.0f;
    bool useLimiter = false;
    float extraTrimDb = 0.0f;
};

/** The trim of a sound without performance controls; 0 for ids not in the table. */
float findPresetTrimDb (const juce::String& presetId);

/** The loudness row of a factory sound; a row of zeros for ids not in the table. */
PresetLoudnessRow findPresetLoudness (const juce::String& presetId);

} // namespace velmor
