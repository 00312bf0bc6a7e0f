#pragma once

#include "fx/rack/ImpulsePreparation.h"

#include <juce_data_structures/juce_data_structures.h>

namespace velmor
{

/** True when `name` is a user impulse id, the name of a library file: 64
    lower-case hexadecimal digits (the SHA-256 of its bytes), "-", a title, "."
    and one of the extensions wav, flac, aif or aiff in any letter case; 66 to
    210 characters, none of which JUCE's legal-file-name conversion would
    change (so no path separator, and at most 128 characters). Any thread. */
bool isValidImpulseFileName (const juce::String& name);

/** A convolution slot's impulse settings as "FxRackState" stores them for slot
    number N = index + 1, defaults filled in. */
struct SlotImpulseSettings
{
    juce::String id;            ///< "impulseId<N>", "" for none
    juce::var storedScale;      ///< "impulseScale<N>" as stored (void when absent)
    bool peakNormalise = false; ///< "impulsePeakV88<N>"
    bool designEnabled = false; ///< "impulseDesignV91<N>"
    ImpulseDesign design;       ///< "impulseMinimumV91<N>", "impulseDecayV91<N>"

    /** The stored scale (1 when absent or not finite) limited to 0.05..5 with
        the design on and to 0.05..1 with it off. */
    double effectiveScale() const noexcept;

    /** The design that resolution uses: only while it is enabled. */
    const ImpulseDesign* activeDesign() const noexcept { return designEnabled ? &design : nullptr; }
};

/** A slot's design settings as the editor shows them. */
struct FxSlotImpulseDesign
{
    bool designEnabled = false;
    bool minimumPhase = false;
    double sizePercent = 100.0; ///< the length scale as a percentage (10..1000 with the design on)
    double decaySeconds = 0.0;
};

/** Reads slot 0..15's settings; an invalid tree gives the defaults. */
SlotImpulseSettings readSlotImpulseSettings (const juce::ValueTree& rack, int slot);

/** The scale limited as for `effectiveScale`, for a stored value. */
double effectiveImpulseScale (const juce::var& storedScale, bool designEnabled) noexcept;

/** The text that identifies what an impulse object was built from: the id,
    the processing rate, the scale with 6 decimals, "|peak" when peak
    normalisation is on and, with a design, "|design|", 1 or 0 for minimum
    phase and the decay with 6 decimals. Empty for an empty id. */
juce::String
loadedImpulseKey (const juce::String& id, double rate, double scale, bool peakNormalise, const ImpulseDesign* design);

/** The key of the settings as `syncSlotImpulses` builds it. */
juce::String loadedImpulseKey (const SlotImpulseSettings& settings, double rate);

/** The "FxRackState" keys of slot index 0..15. */
namespace impulsekey
{
juce::Identifier id (int slot);
juce::Identifier scale (int slot);
juce::Identifier peak (int slot);
juce::Identifier design (int slot);
juce::Identifier minimumPhase (int slot);
juce::Identifier decay (int slot);
} // namespace impulsekey

} // namespace velmor
