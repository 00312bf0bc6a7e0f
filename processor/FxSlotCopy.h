#pragma once

#include "fx/rack/FxSlotSettings.h"

#include <juce_core/juce_core.h>

/** A copy of one FX slot: its values, its per-type settings and its impulse
    fields. Used by the slot clipboard and the per-slot A/B snapshots. */
struct FxSlotCopy
{
    static constexpr int settingsCount = 42;

    float leadingSettings[9] { 100.0f, 5.0f, 30.0f, 0.5f, 100.0f, 20.0f, 20000.0f, 1.0f, 50.0f };
    velmor::FxSlotSettings settings[settingsCount];
    juce::String impulseId;
    float impulseScale = 1.0f;
    bool valid = false;
    juce::var designValues[3];

    FxSlotCopy() { velmor::constructFxSlotSettingsArray (settings, settingsCount); }
};
