#pragma once

#include "engine/sources/SampleResonatorBank.h"
#include "engine/sources/ZoneInstrumentState.h"

#include <array>
#include <cstdint>

namespace velmor
{

/** The playback sub-states and settings that an oscillator unit carries for
    its sampled sources: the sample player, the sample transport and the grain
    cloud (spectral playback keeps its state outside the unit). Plain records;
    real-time safe. */

/** The sample player's controls as the unit's model settings set them: the
    raw Lumen percentages (-1 = not set) with their converted values, the
    resonator controls and the switches. Converted only when a raw value
    changes. */
struct SamplePlayerControls
{
    static constexpr int lumenControlCount = 9;

    std::array<int32_t, 5> words{};
    bool quantizePitch = false;
    int32_t scaleMask = 4095;

    /** Clock rate, level A, level B, grain length, decay shape, pitch random,
        start width, aux level, jitter, in percent as last received. */
    std::array<float, lumenControlCount> lumenPercent{ -1.0f, -1.0f, -1.0f, -1.0f, -1.0f, -1.0f, -1.0f, -1.0f, -1.0f };
    float lumenClockPercent = -1.0f; ///< negative: the Lumen clock is inactive
    double lumenFreeRate = 0.05;     ///< Hz
    float tempoBpm = 120.0f;
    double levelGain = 1.0;
    double lumenLengthRatio = 0.0; ///< clock periods; 0 = not set
    float decayShape = -1.0f;
    float pitchRandomSemitones = -1.0f;
    float startWidth = -1.0f;
    double auxLevel = 0.0;
    float jitter = -1.0f;

    /** Level A or level B is set: their combined gain applies. */
    bool levelSet() const noexcept { return lumenPercent[1] >= 0.0f || lumenPercent[2] >= 0.0f; }

    /** The unit plays this sample as a Lumen source: the level gains apply
        and the grain clock does not normalise by the grain weights. */
    bool lumenActive = false;
    bool applySampleGain = false;
};

/** One grain of the Lumen grain clock. Free when remaining is below 1. */
struct LumenGrainSlot
{
    double position = 0.0;       ///< source samples, absolute in the sample
    double secondPosition = 0.0; ///< the right channel's head when secondHead is set
    double step = 1.0;           ///< the base step at birth (decay window)
    int32_t length = 0;          ///< samples
    int32_t remaining = 0;       ///< 0: free
    int32_t regionStart = 0;     ///< source samples
    int32_t regionEnd = 0;       ///< below 1: no region, the whole sample
    float gain = 1.0f;
    float pan = 0.0f;   ///< -1..1
    float pitch = 1.0f; ///< playback ratio; negative plays backwards
    float envelope = 1.0f;
    float envelopeFactor = 1.0f; ///< per-sample multiplier of envelope
    float shape = 0.5f;
    float envelopeFloor = 0.0f;
    float envelopeNorm = 0.0f;
    bool expDecay = false; ///< the Hann window's exponential-decay form
    bool secondHead = false;
};

/** The sample player's state inside a unit (also one per voice for its noise
    sample and one in the audition). The unit writes the controls and the
    resonator's settings; the player writes the rest. */
struct SamplePlayerState
{
    static constexpr int grainSlotCount = 32;

    SampleResonatorBank resonator;
    SamplePlayerControls controls;
    std::array<LumenGrainSlot, grainSlotCount> grainSlots{};
    ZoneInstrumentState zone;
    double position = -1.0;      ///< plain modes' play head; below 0: not yet started
    double grainCountdown = 0.0; ///< to the next birth: samples, or clock periods with the Lumen clock
    double scanOffset = 0.0;     ///< source samples of scan travel
    double periodPhase = 0.0;    ///< phase-lock accumulator, 0..period
    double auxPhase = 0.0;       ///< cycles
    uint32_t slotCounter = 0;    ///< round robin over the data's grain slots
    bool clockStarted = false;
    double cachedClockRate = 0.0; ///< grains/s of the tempo-synced clock
    int32_t cachedSyncSteps = 0;  ///< 0 forces a recompute
    int32_t cachedClockMode = -1;
    uint32_t randomState = 1;
    float sideOutput = 0.0f;
    /** Set by the grain clock when it runs; while it is clear every grain
        slot still holds its default, so a reset need not rewrite them. */
    bool grainSlotsUsed = false;

    void reset() noexcept
    {
        resonator.clearStates();
        position = -1.0;
        grainCountdown = 0.0;
        scanOffset = 0.0;
        periodPhase = 0.0;
        auxPhase = 0.0;
        slotCounter = 0;
        clockStarted = false;
        sideOutput = 0.0f;
        if (grainSlotsUsed)
            grainSlots.fill (LumenGrainSlot{});
        grainSlotsUsed = false;
        zone.reset();
    }
};

/** The sample transport's state: position -1 means not yet started. */
struct SampleTransportState
{
    double position = -1.0;
    int32_t direction = 1;
    bool finished = false;
    float sideOutput = 0.0f;
    uint32_t randomState = 1;

    void reset() noexcept
    {
        position = -1.0;
        direction = 1;
        finished = false;
        sideOutput = 0.0f;
    }
};

/** One grain of the grain cloud. Free when remaining is below 1. */
struct CloudGrain
{
    double position = 0.0; ///< source samples; not wrapped (reads beyond the sample give 0)
    double ratio = 1.0;    ///< playback ratio; negative plays backwards
    int32_t remaining = 0; ///< samples left; below 1: free
    int32_t length = 1;    ///< samples
    float pan = 0.0f;      ///< -1..1
};

struct GrainWindowRow;

/** The grain cloud's state (GrainCloud::render). */
struct GrainCloudState
{
    static constexpr int grainCount = 64;

    std::array<CloudGrain, grainCount> grains{};
    double countdown = 0.0;    ///< samples to the next birth
    double scanPosition = 0.0; ///< source samples
    bool primed = false;
    float sideOutput = 0.0f;
    uint32_t randomState = 1;
    /** One past the highest grain that may be sounding: births take the
        first free grain, so the live grains stay below it and a sample
        visits only those. */
    int32_t liveLimit = 0;
    /** The Hann window row this state's grains share with the engine's
        other states (set when its slot is filled, kept by reset); null: each
        grain works out its own windows. */
    GrainWindowRow* windowRow = nullptr;

    /** Frees every grain and restarts the cloud; the generator and the window row stay. */
    void reset() noexcept
    {
        grains.fill (CloudGrain{});
        countdown = 0.0;
        scanPosition = 0.0;
        primed = false;
        sideOutput = 0.0f;
        liveLimit = 0;
    }
};

/** The sample transport and spectral playback settings of a source's model
    settings (128 bytes: spectral playback keeps a copy with each queued
    frame). Values arrive unsanitised; the renderers clamp them and give
    non-finite values their defaults. */
struct SampleSourceSettings
{
    static constexpr int maskPointCount = 16;

    bool transportOn = false;   ///< "Time playback" (or spectral playback) is chosen
    int32_t loopMode = 0;       ///< 0 "One Shot", 1 "Forward", 2 "Ping Pong"
    float loopStart = 0.0f;     ///< fraction 0..1 of the sample
    float loopEnd = 1.0f;       ///< fraction 0..1 of the sample
    float loopCrossfade = 0.0f; ///< 0..1 of half the loop (Forward only)
    float randomStart = 0.0f;   ///< 0..1 of the sample
    int32_t keyLow = 0;         ///< the key window, read by the voice
    int32_t keyHigh = 127;
    bool spectralPlayback = false;
    bool freeze = false;
    float scanRate = 1.0f;     ///< multiple of the recorded speed; negative runs backwards
    float lowEdge = 20.0f;     ///< Hz
    float highEdge = 20000.0f; ///< Hz
    float filterMix = 1.0f;    ///< 0 ignores the edges
    bool maskOn = false;
    float maskShift = 0.0f; ///< percent -100..100
    float maskMix = 1.0f;   ///< 0..1
    std::array<float, maskPointCount> maskPoints{ 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f,
                                                  0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f };

    bool operator== (const SampleSourceSettings&) const = default;
};

static_assert (sizeof (SampleSourceSettings) == 128);

/** The grain cloud's settings of a source's model settings. Unsanitised;
    GrainCloud::render clamps them and gives non-finite values their defaults. */
struct GrainCloudSettings
{
    bool independentGrains = false; ///< 0 "Saved grains" (the Lumen clock), 1 "Independent grains"
    bool densityInHz = false;       ///< 0 "Overlap", 1 "Hz"
    bool keyTrack = false;          ///< scan travel follows the played pitch
    float grainLength = 0.125f;     ///< seconds, 0.001..32
    float density = 4.0f;           ///< concurrent grains (Overlap) or births per second (Hz), 0.001..2000
    float pitchRandom = 0.0f;       ///< semitones 0..48
    int32_t window = 0;             ///< 1 "Triangle", any other value "Hann"
    float skew = 0.0f;              ///< percent -100..100: the triangle's peak
    bool prime = false;             ///< "Filled overlap" start instead of "Empty"
    float gain = 1.0f;              ///< linear; exactly 1 is unity, otherwise 0..16

    bool operator== (const GrainCloudSettings&) const = default;
};

} // namespace velmor
