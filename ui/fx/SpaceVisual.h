#pragma once

#include <juce_graphics/juce_graphics.h>

namespace velmor::ui
{
struct ThemePalette;
struct FxLiveRecord;

/** What the reverb picture shows, filled by the FX performance panel from a
    reverb slot's controls: the legacy reverb, a Space Reverb mode or its tank. */
struct SpaceVisualState
{
    int mode = 0;         ///< Space Reverb mode 0..11, drawn clamped
    bool classic = false; ///< the legacy reverb's title and footer
    bool frozen = false;  ///< stills the schematic and flattens the decay
    float decaySeconds = 1.0f;
    float size = 0.5f;    ///< 0..1
    float damping = 0.5f; ///< 0..1
    float dampingHz = 7500.0f;
    float diffusion = 0.7f; ///< 0..1
    float width = 1.0f;     ///< 0..1
    float preDelayMs = 0.0f;
    float lowCutHz = 0.0f;
    float duck = 0.0f; ///< 0..1
    float mix = 0.0f;  ///< 0..1
};

/** The reverb picture: a title row, a moving schematic of the space on the
    left over the ambient ribbon, the decay of reflections and tail on the
    right, and two footer rows with the settings. Its colours come from the
    palette's two accents, not the effect family. Keeps no state; the
    caller's thread. */
void drawSpaceVisual (juce::Graphics& g,
                      juce::Rectangle<float> area,
                      const ThemePalette& palette,
                      const SpaceVisualState& state,
                      const FxLiveRecord& record);

/** The title row's text for a state: "CLASSIC / DIFFUSE SPACE", or the mode's name + " / SPACE". */
juce::String spaceVisualTitle (const SpaceVisualState& state);
/** The decay plot's span in seconds: max (5 x ceil (decay / 5), 6). */
float spaceVisualSpanSeconds (float decaySeconds);
} // namespace velmor::ui
