#pragma once

#include "engine/sources/WavetableBank.h"

#include <juce_graphics/juce_graphics.h>

#include <memory>
#include <vector>

namespace velmor::ui
{
/** The outline of one instrument zone's waveform, kept by the panel that shows
    it (one per display) so that a paint costs one fill and one stroke. It holds
    the bank weakly: a replaced bank is noticed at the next paint. Message thread. */
class ZoneWaveformCache
{
public:
    /** Rebuilds the outline for zone z of the bank (160 log-spaced columns of
        peaks, normalised to 0.46 of the height around the middle). A zone whose
        range runs outside the sample data is clamped to it; an empty range gives
        an empty outline; non-finite samples count as silence. */
    void rebuild (const WavetableBank& bank, int zone);

    std::weak_ptr<const WavetableBank> bank;
    /** Unit coordinates: x and y from 0 to 1. */
    juce::Path outline;
    int zone = -1;
    /** Where the zone's loop ends within the zone, 0..1; 1 without a loop. */
    float loopEndFraction = 1.0f;

    /** How often the outline was rebuilt: a paint with the same zone and bank rebuilds nothing. */
    int getRebuildCount() const noexcept { return rebuilds; }

private:
    int rebuilds = 0;
};

/** The zone a waveform shows: the requested index when it is valid, else the
    cached zone when there is one, else the zone nearest key 60 and velocity 80
    (key distance first, then velocity, then root; the first wins a tie); -1 for
    no zones. Pure. */
int chooseWaveformZone (const std::vector<SampleZone>& zones, int requested, int cached);

/** Draws a zone's waveform into an area: shifted by the play position when a
    valid zone is requested, else with the start-position shade and marker. A
    bank without sample data or zones draws nothing. */
void drawInstrumentZoneWaveform (juce::Graphics& g,
                                 ZoneWaveformCache& cache,
                                 juce::Rectangle<int> area,
                                 const WavetableBankPtr& bank,
                                 int requestedZone,
                                 float playPosition,
                                 float startFraction,
                                 juce::Colour wave,
                                 juce::Colour shade,
                                 juce::Colour marker);
} // namespace velmor::ui
