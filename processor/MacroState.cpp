// Macro names and colours and the macro ranges of the matrix routes, all kept
// in the "Macro2State" child of the state tree, the ranges mirrored for the
// audio thread. Message thread, except the range snapshot.

#include "processor/VelmoraAudioProcessor.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int kMacroCount = 8;
constexpr int kRouteCount = 64;
constexpr int kMacroNameCharacters = 24;
constexpr int kLastColour = 7;
const juce::Identifier kMacroState{ "Macro2State" };

// Out-of-range macros land on the nearest end instead of failing: -1 gives 0 and 9 gives 7, so
// callers can index and build keys without a check of their own.
int macroIndex (int macro)
{
    return std::clamp (macro, 0, kMacroCount - 1);
}

juce::String defaultMacroName (int macro)
{
    return "Macro " + juce::String (macro + 1);
}

// Trimming comes before the cut, so leading blanks use up none of the 24 characters. Empty or
// all-blank text becomes the default, which for index 2 is "Macro 3".
juce::String limitedMacroName (const juce::String& text, int macro)
{
    const auto name = text.trim().substring (0, kMacroNameCharacters);
    return name.isEmpty() ? defaultMacroName (macro) : name;
}

juce::String nameKey (int macro)
{
    return "name" + juce::String (macro + 1);
}

juce::String colourKey (int macro)
{
    return "colour" + juce::String (macro + 1);
}

// Keys count from one while indices count from zero: route 0 with "Min" is "route1Min". The keys
// are property names in the state tree, so a changed spelling would no longer find values stored
// under the old one.
juce::String routeKey (int route, const char* suffix)
{
    return "route" + juce::String (route + 1) + suffix;
}

/** A range end within -1..1; not a number gives 0. */
float limitedRangeEnd (float v)
{
    // The NaN test has to come first: every comparison with NaN is false, so the clamp would hand
    // it back unchanged. Infinities end at -1 or 1.
    return std::isnan (v) ? 0.0f : std::clamp (v, -1.0f, 1.0f);
}
} // namespace

// An existing child is returned as it is, even with properties missing. The result refers to the
// node inside the state, so what callers set on it changes the state itself.
juce::ValueTree VelmoraAudioProcessor::ensureMacroState()
{
    if (auto existing = parameters.state.getChildWithName (kMacroState); existing.isValid())
        return existing;

    juce::ValueTree state (kMacroState);
    for (int macro = 0; macro < kMacroCount; ++macro)
    {
        state.setProperty (nameKey (macro), defaultMacroName (macro), nullptr);
        state.setProperty (colourKey (macro), macro, nullptr);
    }
    for (int route = 0; route < kRouteCount; ++route)
    {
        state.setProperty (routeKey (route, "Enabled"), false, nullptr);
        state.setProperty (routeKey (route, "Min"), 0.0, nullptr);
        state.setProperty (routeKey (route, "Max"), 0.0, nullptr);
    }

    // Attached only once filled, so listeners on the state see one added child, not a run of
    // property changes. Without an undo manager, creating the defaults is no undo step.
    parameters.state.appendChild (state, nullptr);
    return state;
}

void VelmoraAudioProcessor::loadMacroState()
{
    auto state = ensureMacroState();
    for (int macro = 0; macro < kMacroCount; ++macro)
    {
        // Only absent names and colours are filled in. Stored ones stay untouched even when out of
        // range, since the getters limit what they read; absent route properties get their
        // defaults in the mirror sync.
        if (!state.hasProperty (nameKey (macro)))
            state.setProperty (nameKey (macro), defaultMacroName (macro), nullptr);
        if (!state.hasProperty (colourKey (macro)))
            state.setProperty (colourKey (macro), macro, nullptr);
    }
    syncMacroRouteMirror();
}

void VelmoraAudioProcessor::syncMacroRouteMirror()
{
    // A missing child gives the defaults; it is not created here (undo and
    // redo refresh the mirror through this without writing the tree).
    const auto macros = parameters.state.getChildWithName (kMacroState);
    for (int route = 0; route < kRouteCount; ++route)
    {
        const auto index = static_cast<size_t> (route);
        // Ends are limited on reading too, so a stored 3.0 reaches the mirror as 1.0. Nothing
        // orders them: Min may be above Max.
        const auto end = [&] (const char* suffix)
        { return limitedRangeEnd (static_cast<float> (macros.getProperty (routeKey (route, suffix), 0.0))); };
        modulationRouteMirror.enabled[index].store ((bool) macros.getProperty (routeKey (route, "Enabled"), false));
        modulationRouteMirror.range[index][0].store (end ("Min"));
        modulationRouteMirror.range[index][1].store (end ("Max"));
    }
}

juce::String VelmoraAudioProcessor::macroName (int macro) const
{
    const auto index = macroIndex (macro);
    const auto state = parameters.state.getChildWithName (kMacroState);
    // With no child or no property the text is empty, which yields the default name.
    return limitedMacroName (state.getProperty (nameKey (index)).toString(), index);
}

void VelmoraAudioProcessor::setMacroName (int macro, const juce::String& text)
{
    const auto index = macroIndex (macro);
    ensureMacroState().setProperty (nameKey (index), limitedMacroName (text, index), &undoManager);
}

int VelmoraAudioProcessor::macroColour (int macro) const
{
    const auto index = macroIndex (macro);
    const auto state = parameters.state.getChildWithName (kMacroState);
    if (!state.isValid())
        return index;

    // Clamped as a double before the cast, because a huge stored number would not fit an int. 2.9
    // gives 2, 12 gives 7, and a non-finite value gives the macro's own index.
    const double stored = state.getProperty (colourKey (index), index);
    return std::isfinite (stored) ? static_cast<int> (std::clamp (stored, 0.0, (double) kLastColour)) : index;
}

void VelmoraAudioProcessor::setMacroColour (int macro, int colour)
{
    const auto index = macroIndex (macro);
    ensureMacroState().setProperty (colourKey (index), std::clamp (colour, 0, kLastColour), &undoManager);
}

// Both ends are limited once, up front, so the mirror and the tree receive the same values.
void VelmoraAudioProcessor::setModulationRoute (int route, float minimum, float maximum, bool enabled)
{
    const auto index = std::clamp (route, 0, kRouteCount - 1);
    const auto low = limitedRangeEnd (minimum);
    const auto high = limitedRangeEnd (maximum);

    // The mirror first, then the tree with its undo step.
    modulationRouteMirror.enabled[(size_t) index].store (enabled);
    modulationRouteMirror.range[(size_t) index][0].store (low);
    modulationRouteMirror.range[(size_t) index][1].store (high);

    // If the child is created here, undo takes back the three properties but leaves the child in
    // place.
    auto state = ensureMacroState();
    state.setProperty (routeKey (index, "Enabled"), enabled, &undoManager);
    state.setProperty (routeKey (index, "Min"), low, &undoManager);
    state.setProperty (routeKey (index, "Max"), high, &undoManager);
}

// Reads the atomics alone, never the tree, which keeps it usable on the audio thread.
VelmoraAudioProcessor::MacroRangeSnapshot VelmoraAudioProcessor::modRouteSnapshot (int route) const noexcept
{
    const auto index = static_cast<size_t> (std::clamp (route, 0, kRouteCount - 1));
    return { modulationRouteMirror.enabled[index].load(),
             modulationRouteMirror.range[index][0].load(),
             modulationRouteMirror.range[index][1].load() };
}

void VelmoraAudioProcessor::clearModRoute (int route)
{
    // The route's properties stay in the tree, set to off and 0, and the clearing can be undone
    // like any other route change.
    setModulationRoute (route, 0.0f, 0.0f, false);
}
