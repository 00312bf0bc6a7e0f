#pragma once

#include "engine/sources/WavetableBank.h"
#include "engine/voice/VoiceRecords.h"

#include <array>
#include <cstdint>

namespace velmor
{

struct NebulaSettings;

/** A source's layered sample or partial set as the layer cloud reads it: a
    stereo pair at a frame position (frames from the set's start, fractional).
    The reader and its context belong to the source; an empty view (no
    layers or no reader) makes the cloud silent. */
struct LayeredSetView
{
    using Reader = std::array<float, 2> (*) (const void* context, double position) noexcept;

    const void* context = nullptr;
    Reader reader = nullptr;
    int32_t layerCount = 0;

    bool empty() const noexcept { return layerCount <= 0 || reader == nullptr; }
    std::array<float, 2> read (double position) const noexcept { return reader (context, position); }
};

/** One grain of a NEBULA cloud. */
struct NebulaGrain
{
    double phase = 0.0;     ///< cycles, 0..1
    double age = 0.0;       ///< 0 at the start, 1 at the end of the grain
    double ageStep = 0.0;   ///< per frame
    double ratio = 1.0;     ///< pitch ratio to the source
    double increment = 0.0; ///< phase increment per frame, cycles
    double rateTerm = 0.0;  ///< layer cloud: (ratio - 1) / age step
    double startTerm = 0.0; ///< layer cloud: (0.25 sweep + offset) / age step
    float positionOffset = 0.0f;
    float positionSweep = 0.0f;
    float panOffset = 0.0f;
    int32_t bandLevel = 0; ///< 0..10
};

/** The NEBULA grain cloud of one source: up to eight short overlapping
    grains that read the source's wavetable bank or its layered set. Prepared
    by the voice; rendered once per frame on the audio thread, allocating
    nothing. */
struct NebulaCloudState
{
    static constexpr int maxGrains = 8;
    static constexpr uint32_t tagValue = fourCharacterCode ('N', 'E', 'B', 'U');
    static constexpr uint32_t generatorSeed = 0x4E454255u;
    static constexpr float defaultLengthMs = 80.0f;
    static constexpr float defaultSpread = 0.65f;
    static constexpr float defaultTravel = 0.35f;

    std::array<NebulaGrain, maxGrains> grains{};
    float amount = 0.0f;
    float grainLengthMs = defaultLengthMs; ///< 15..250
    float spread = defaultSpread;          ///< 0..1: widens pitch and pan
    float travel = defaultTravel;          ///< 0..1: widens the position offset and sweep
    double sampleRate = 44100.0;
    double cachedBaseHz = -1.0; ///< none
    int32_t grainCount = maxGrains;
    float gain = 1.0f;
    uint32_t tag = tagValue;
    uint32_t generatorState = generatorSeed;
    bool initialised = false;
    bool layerMode = false; ///< the layer renderer set the grains up last

    /** Copies the cloud settings, clamped; a non-finite one takes its default. */
    void copySettings (const NebulaSettings& settings) noexcept;

    /** Draws a grain's six random values (phase, length, pitch, pan, offset, sweep) and restarts its age. */
    void spawnGrain (NebulaGrain& grain) noexcept;

    /** One frame of the wavetable cloud: frequency in Hz, frame position 0..1, base pan -1..1. */
    void renderWavetable (const WavetableBank& bank,
                          double frequency,
                          float framePosition,
                          float basePan,
                          float& left,
                          float& right) noexcept;

    /** One frame of the layer cloud over a layered set; an empty set gives
        (0, 0) and leaves the grains as they are. */
    void renderLayers (const LayeredSetView& layers, float basePan, float& left, float& right) noexcept;

private:
    float nextRandom() noexcept;
    void setBand (NebulaGrain& grain, double frequency) const noexcept;
    void setLayerTerms (NebulaGrain& grain) const noexcept;
};

} // namespace velmor
