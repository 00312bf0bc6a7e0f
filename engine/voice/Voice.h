#pragma once

#include "engine/EngineParameterSnapshot.h"
#include "engine/modulation/Envelope.h"
#include "engine/sources/WavetableBank.h"

#include <array>
#include <atomic>
#include <cstdint>

namespace velmor
{

struct OscillatorSpectralState;
struct SourceTableCache;

/** The engine-level modulator values of the current sample that a voice reads
    before it renders: vector X and Y, LFO 1..4, MSEG 1 and 2, LFO 5..8,
    MSEG 3 and 4, the chaos Z outputs of LFO 1 and 2, and the engine's
    modulator phases for voices that follow them. */
struct VoiceModulationContext
{
    float vectorX = 0.0f;
    float vectorY = 0.0f;
    std::array<float, 4> lfo1to4 {};
    std::array<float, 2> mseg1and2 {};
    std::array<float, 4> lfo5to8 {};
    std::array<float, 2> mseg3and4 {};
    std::array<float, 2> chaosZ {};
    std::array<float, 4> lfoPhases {};
    std::array<float, 2> msegPositions {};
};

/** One voice of the pool of 64: plain record, audio thread only, built once
    with the engine. A voice sounds exactly while its amplitude envelope
    (ENV 1) is not idle.

    So far the voice holds its identity, its parameter copy, its banks and
    spectral slots; note start, the oscillators, filters and output stage
    arrive with the voice engine, and until then a voice stays idle and
    renders silence. */
struct Voice
{
    static constexpr int sourceCount = 4;
    static constexpr int unitsPerSource = 16;
    static constexpr int spectralSlotCount = sourceCount * unitsPerSource;
    static constexpr int sendCount = 6;

    using SpectralSlot = std::atomic<OscillatorSpectralState*>;

    int32_t noteCycleIndex = 0;
    double tempoBpm = 120.0;
    std::array<float, sendCount> audioGraphState {};
    std::array<Envelope, 8> envelopes {};
    VoiceModulationContext modulationContext {};
    EngineParameterSnapshot params {};
    std::array<const WavetableBank*, sourceCount> banks {};
    SpectralSlot* spectralSlots = nullptr;     ///< 64 slots: source x 16 + unit
    SourceTableCache* sourceTableCache = nullptr;
    double sampleRate = 44100.0;
    int32_t note = -1;
    int32_t channel = 1;
    float velocity = 0.0f;
    uint64_t noteStamp = 0;
    bool keyHeld = false;
    std::array<float, 5> expressionInputs {};  ///< mod wheel, channel pressure, poly pressure, timbre, CC

    bool isActive() const noexcept { return ! envelopes[0].isIdle(); }

    /** Gives unison unit u (0..63 over the four sources) the slot firstSlot + u. */
    void bindSpectralSlots (SpectralSlot* firstSlot) noexcept { spectralSlots = firstSlot; }

    /** Rate (at least 1 Hz) and the four source banks. */
    void prepare (double newSampleRate, const std::array<const WavetableBank*, sourceCount>& sourceBanks) noexcept;

    /** Silences the voice: every envelope idle, no note. */
    void reset() noexcept;

    /** Refreshes the voice's parameter copy from the engine's snapshot. */
    void applyParameters (const EngineParameterSnapshot& snapshot) noexcept;

    /** The tempo of the voice's synced modulators, clamped to 20..400 BPM. */
    void setTempo (double bpm) noexcept;

    /** Adds one sample of the voice into left and right. The voice's sources,
        filters and output stage will render here; an idle voice adds nothing. */
    void renderSample (float& left, float& right, bool lastSampleOfPublishingBlock, bool publishModulation,
                       uint32_t perVoiceLfoFlags) noexcept;
};

} // namespace velmor
