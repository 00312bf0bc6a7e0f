#pragma once

#include "engine/FmOperatorBankSettings.h"
#include "engine/snapshot/SourceBlock.h"
#include "engine/sources/WavetableBank.h"

#include <atomic>
#include <cstdint>

namespace velmor
{

struct OscillatorSpectralState;

/** One oscillator of a source: a voice holds 16 per source and one for its sub
    oscillator. Plain record, audio thread only after prepare.

    So far the unit keeps its rate, bank, seed, phase and the two clamped
    modulation offsets; the models and their render arrive with the sources. */
struct OscillatorUnit
{
    static constexpr uint32_t resetSeed = 0x4F524741u;

    double sampleRate = 44100.0;
    double referenceRate = 0.0;
    int32_t internalFactor = 1;
    const WavetableBank* bank = nullptr;
    uint32_t seed = 1;
    double phase = 0.0;
    bool fmRestart = false;
    bool noteActive = false;
    float baseOffset1 = 0.0f;
    float baseOffset2 = 0.0f;
    float modOffset1 = 0.0f;
    float modOffset2 = 0.0f;
    float modulatedValue1 = 0.0f; ///< clamped 0..1
    float modulatedValue2 = 0.0f; ///< clamped 0..12
    std::atomic<OscillatorSpectralState*>* spectralSlot = nullptr;

    /** Stores the rate (at least 1 Hz) and the bank; an internal factor of 2 when
        the rate exceeds three times the reference rate (0 compares with itself). */
    void prepare (double rate, const WavetableBank* newBank, double newReferenceRate) noexcept;

    /** Clears the running state and sets the phase to the fractional part of phase. */
    void resetAtPhase (double newPhase) noexcept;

    /** Installs the seed (at least 1). */
    void setSeed (uint32_t newSeed) noexcept;

    /** Clears the note state: voice-slot records, grain and sample flags, phase offsets. */
    void clearNoteState() noexcept;

    /** Recomputes the two clamped offsets from their base values and modulation. */
    void updateModulatedValues() noexcept;

    /** Applies a source's model settings and its effective FM bank. */
    void applyModelSettings (const SourceBlock& settings, const FmOperatorBankSettings& fmBank) noexcept;
};

} // namespace velmor
