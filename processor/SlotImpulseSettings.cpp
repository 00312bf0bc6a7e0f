/*
 * Turns a convolution slot's stored properties into checked settings and into a text key that
 * tells whether an impulse must be built again. The reader fills absent properties with defaults
 * but leaves the scale raw, so its limits are applied on use, when the design switch is known. The
 * key is made from the limited scale and the active design, hence edits that cannot alter the
 * built object leave the key alone. Nothing here keeps state between calls.
 */
#include "processor/SlotImpulseSettings.h"

#include <algorithm>
#include <cmath>

namespace velmor
{

namespace
{

constexpr int digestLength = 64; ///< hexadecimal digits of a SHA-256
constexpr int shortestImpulseName = 66;
constexpr int longestImpulseName = 210;
constexpr double smallestScale = 0.05;
constexpr double largestPlainScale = 1.0;
constexpr double largestDesignScale = 5.0;
constexpr int keyDecimals = 6;

juce::Identifier numbered (const char* key, int slot)
{
    // Slots count from 0 in code but from 1 in the stored names: slot 0 with "impulseId" gives
    // "impulseId1", slot 15 gives "impulseId16".
    return juce::Identifier (juce::String (key) + juce::String (slot + 1));
}

} // namespace

namespace impulsekey
{
juce::Identifier id (int slot)
{
    return numbered ("impulseId", slot);
}
juce::Identifier scale (int slot)
{
    return numbered ("impulseScale", slot);
}
juce::Identifier peak (int slot)
{
    return numbered ("impulsePeakV88", slot);
}
juce::Identifier design (int slot)
{
    return numbered ("impulseDesignV91", slot);
}
juce::Identifier minimumPhase (int slot)
{
    return numbered ("impulseMinimumV91", slot);
}
juce::Identifier decay (int slot)
{
    return numbered ("impulseDecayV91", slot);
}
} // namespace impulsekey

bool isValidImpulseFileName (const juce::String& name)
{
    const int length = name.length();
    // The length test comes first, so the character at index 64 is known to exist when it is
    // compared.
    if (length < shortestImpulseName || length > longestImpulseName || name[digestLength] != '-')
        return false;

    if (!name.substring (0, digestLength).containsOnly ("0123456789abcdef"))
        return false;

    if (juce::File::createLegalFileName (name) != name)
        return false;

    const int dot = name.lastIndexOfChar ('.');
    if (dot < 0)
        return false;

    const auto extension = name.substring (dot + 1);
    for (const char* allowed : { "wav", "flac", "aif", "aiff" })
        if (extension.equalsIgnoreCase (allowed))
            return true;

    return false;
}

double effectiveImpulseScale (const juce::var& storedScale, bool designEnabled) noexcept
{
    const double scale = storedScale.isVoid() ? 1.0 : (double) storedScale;
    // A NaN would pass through the clamp unchanged, so it is caught before it. A stored 3.0 stays
    // 3.0 with the design on and becomes 1.0 with it off.
    if (!std::isfinite (scale))
        return 1.0;
    return std::clamp (scale, smallestScale, designEnabled ? largestDesignScale : largestPlainScale);
}

double SlotImpulseSettings::effectiveScale() const noexcept
{
    return effectiveImpulseScale (storedScale, designEnabled);
}

SlotImpulseSettings readSlotImpulseSettings (const juce::ValueTree& rack, int slot)
{
    SlotImpulseSettings s;
    s.id = rack.getProperty (impulsekey::id (slot), juce::String()).toString();
    // Read without a default: an absent scale stays void, which effectiveImpulseScale turns into
    // 1.
    s.storedScale = rack.getProperty (impulsekey::scale (slot));
    s.peakNormalise = (bool) rack.getProperty (impulsekey::peak (slot), false);
    s.designEnabled = (bool) rack.getProperty (impulsekey::design (slot), false);
    s.design.minimumPhase = (bool) rack.getProperty (impulsekey::minimumPhase (slot), false);
    s.design.decaySeconds = (double) rack.getProperty (impulsekey::decay (slot), 0.0);
    return s;
}

juce::String
loadedImpulseKey (const juce::String& id, double rate, double scale, bool peakNormalise, const ImpulseDesign* design)
{
    if (id.isEmpty())
        return {};

    auto key = id + "|" + juce::String (rate) + "|" + juce::String (scale, keyDecimals);
    if (peakNormalise)
        key << "|peak";
    if (design != nullptr)
        key << "|design|" << (design->minimumPhase ? "1" : "0") << "|"
            << juce::String (design->decaySeconds, keyDecimals);
    return key;
}

juce::String loadedImpulseKey (const SlotImpulseSettings& settings, double rate)
{
    // With the design off, stored scales of 1.0 and 3.0 give the same key, and a changed decay
    // does not show in it.
    return loadedImpulseKey (
        settings.id, rate, settings.effectiveScale(), settings.peakNormalise, settings.activeDesign());
}

} // namespace velmor
