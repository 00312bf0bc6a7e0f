#pragma once

#include "engine/sources/SourceControlDescriptors.h"

#include <array>
#include <cstdint>

namespace velmor
{

struct WavetableBank;

/** The Lumen wavetable oscillator's state inside a unit: its own bank
    pointer, the 40 live Wave Circuit controls, its rate, the gains derived
    from the controls, the copies of the unit's option bytes and the running
    states of the modulator, the noise and the DC stages. The renderer of the
    Lumen wavetable source (OscillatorUnitLumenWavetable.cpp) reads and
    advances it; the unit prepares and restarts it. Plain record; real-time
    safe. */
struct LumenWavetableState
{
    using Controls = std::array<float, 40>;

    const WavetableBank* bank = nullptr;
    Controls controls = defaultControls();
    double sampleRate = 44100.0;
    double frequency = 440.0;
    double phase = 0.0;
    /** The modulator's phase in cycles; a note start sets it from MOD RESET and MOD RANDOM. */
    double randomStart = 0.0;
    int32_t note = -1;
    uint32_t randomState = 1;
    uint32_t auxiliaryWord = 0;

    float smoothingCoefficient = 0.0f;     ///< 1 - exp(-1 / (2 ms x rate))
    float dcRemovalCoefficient = 0.0f;     ///< exp(-2 pi 2 Hz / rate), the 2 Hz coupling stage
    float noiseLowpassCoefficient = 0.02f; ///< 1 - exp(-2 pi 150 Hz / rate)
    float noiseLowpassGain = 9.95f;        ///< sqrt((2 - c) / c) for that coefficient c
    double dcCoefficient = 1.0;
    float lastDcCut = 0.0f;

    double sourceGain = 1.0;
    double noiseGain = 0.0;
    double modulatorGain = 0.0;
    double mixerGain = 1.0;
    double fmDepthHz = 0.0;
    double noiseModulationDepth = 0.0;
    int32_t modWave = 0;
    int32_t modType = 0;
    std::array<double, 4> smoothedGains{}; ///< source, noise, modulator, mixer

    // Modulator pitch: the renderer sets the key ratio, the modulator value
    // (Hz in fixed-Hz mode, else a ratio of the carrier) and the mode.
    double keyRatio = 1.0;
    double modulatorValue = 1.0;
    bool fixedHzModulator = false;
    double carrierFrequency = 440.0;
    double modulatorIncrement = 0.0;
    int32_t modulatorBandLevel = 0;
    /** Pitch bookkeeping: retuneCarrier recomputes the carrier, increment
        and band level; retuneModulator (a new note or a pitch control) also
        the key factor and the modulator's frequency. */
    bool retuneCarrier = true;
    bool retuneModulator = true;

    // Copies of the unit's option bytes, taken each sample.
    bool gainSmoothing = false;    ///< "Gain: Smooth 2 ms"
    bool resetOnModulator = false; ///< "Reset: Modulator"
    bool dcRemoval = false;        ///< "DC: Remove"
    bool asymmetricFold = false;   ///< "Sine Fold: Asymmetric"
    float liveInput = 0.0f;        ///< the unit's live modulation input

    // Running states.
    double noiseLowpass = 0.0;
    double previousWhite = 0.0;
    double dcRemovalInput = 0.0;
    double dcRemovalOutput = 0.0;
    std::array<double, 2> dcCutInput{};
    std::array<double, 2> dcCutOutput{};
    float preLevelOutput = 0.0f;
    float output = 0.0f;
    bool wrapped = false;

    static Controls defaultControls() noexcept
    {
        Controls c{};
        for (size_t i = 0; i < c.size(); ++i)
            c[i] = waveCircuitControlTable[i].defaultValue;
        return c;
    }

    /** Sets the rate (at least 1,000 Hz) and the coefficients that depend on
        it, and rederives every gain from the live controls. */
    void prepare (double rate) noexcept;

    /** Takes over requested controls (already sanitised); nothing happens when
        they equal the live set byte for byte. Only the derived values whose
        controls changed are recomputed. */
    void applyControls (const Controls& requested) noexcept;

    /** Recomputes the carrier, the modulator increment (0..0.49 cycles per
        sample) and the band level of the carrier's table read from the key
        ratio, the modulator value and the frequency. */
    void updateModulatorPitch() noexcept;

    /** Clears the counters and filter states and restarts the generator. */
    void restart (double startPhase, uint32_t seedIndex) noexcept;

private:
    void deriveAll() noexcept;
    void setDcCoefficient (float dcCut) noexcept;
};

} // namespace velmor
