#include "engine/sources/SamplePlayer.h"

#include "engine/sources/ZoneInstrumentPlayer.h"

namespace velmor
{

namespace
{
/** The Lumen level controls' indices among the player's percentages. */
constexpr size_t levelAControl = 1;
constexpr size_t levelBControl = 2;

bool levelSet (const SamplePlayerControls& c) noexcept
{
    return c.lumenPercent[levelAControl] >= 0.0f || c.lumenPercent[levelBControl] >= 0.0f;
}

/** The gain every mode ends in: the Lumen level when set, the sample's own gain when asked. */
float outputGain (const SamplePlayerControls& c, const SamplePlaybackData& data) noexcept
{
    float g = 1.0f;
    if (c.lumenActive && levelSet (c))
        g *= static_cast<float> (c.levelGain);
    if (c.applySampleGain)
        g *= data.gain;
    return g;
}
} // namespace

float renderSamplePlayer (SamplePlayerState& state,
                          const SamplePlaybackData& data,
                          double frequencyHz,
                          double renderRate,
                          float startPosition,
                          float velocity,
                          int note,
                          SamplePhaseLock,
                          double phaseOffsetCycles,
                          bool startFromPosition,
                          bool captureHeads) noexcept
{
    if (!data.isZoneInstrument())
    {
        state.sideOutput = 0.0f;
        return 0.0f;
    }

    float mid = renderZoneInstrument (state,
                                      data,
                                      frequencyHz,
                                      renderRate,
                                      startPosition,
                                      velocity,
                                      note,
                                      phaseOffsetCycles,
                                      startFromPosition,
                                      captureHeads);
    const float g = outputGain (state.controls, data);
    mid *= g;
    state.sideOutput *= g;

    // The resonator bank passes a mix of 0 unchanged; with a mix it arrives
    // with its own bank, and until then the pair passes as well.
    return mid;
}

} // namespace velmor
