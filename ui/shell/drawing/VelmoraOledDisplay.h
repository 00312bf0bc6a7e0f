#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The small animated display of the header: the wave figure drawn twice, a
    soft layer into a half-size image that is stretched over the display (which
    blurs it) and a sharp layer over it. The image is redrawn only when the
    level, the phase, its size or the palette's accent4 / accent7 change. The
    editor's readout refresh writes level, phase and the last refresh time.
    Message thread. */
class VelmoraOledDisplay : public juce::Component
{
public:
    VelmoraOledDisplay();

    /** A loudness 0..1; non-finite or out-of-range values are clamped. */
    void setLevel (float newLevel);
    float getLevel() const noexcept { return level; }
    /** Seconds of animation; a non-finite phase is ignored. */
    void setPhase (float newPhase);
    float getPhase() const noexcept { return phase; }
    double lastRefreshSeconds = 0.0;

    /** One step of the editor's readout refresh: the level eases towards the
        target (0..1, clamped; non-finite reads 0) and the phase runs faster
        when louder; with visual quality 0 the level drops to 0 and the phase
        stands still. Stores now and repaints. */
    void advance (float targetLevel, double nowSeconds, int visualQuality);

    /** How often the half-size image was redrawn. */
    int getImageRedrawCount() const noexcept { return imageRedraws; }
    const juce::Image& getCacheImage() const noexcept { return cache; }

    void paint (juce::Graphics& g) override;

private:
    juce::Image cache;
    /** The cache stretched over the display once per redraw, so a paint that
        reuses the cache is a plain copy rather than a resampling. */
    juce::Image stretched;
    float cachedLevel = -1.0f, cachedPhase = -1.0f;
    juce::Colour cachedAccent4, cachedAccent7;
    float level = 0.0f, phase = 0.0f;
    int imageRedraws = 0;
};
