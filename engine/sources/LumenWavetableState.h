#pragma once

#include "engine/sources/SourceControlDescriptors.h"

#include <array>
#include <cstdint>

namespace velmor
{

struct WavetableBank;

/** The Lumen wavetable oscillator's state inside a unit: its own bank
    pointer, the 40 live Wave Circuit controls, its rate and the gains derived
    from the controls. The renderer of the Lumen wavetable source reads and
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
    double randomStart = 0.0;
    int32_t note = -1;
    uint32_t randomState = 1;
    uint32_t auxiliaryWord = 0;

    float smoothingCoefficient = 0.0f;
    float noiseToneCoefficient = 0.0f;
    float modelledCoefficient = 0.02f;
    float modelledCoefficientRoot = 9.95f;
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
    bool retuneCarrier = true;
    bool retuneModulator = true;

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
        sample) and the modulator's band level from the key ratio, the
        modulator value and the frequency. */
    void updateModulatorPitch() noexcept;

    /** Clears the counters and filter states and restarts the generator. */
    void restart (double startPhase, uint32_t seedIndex) noexcept;

private:
    void deriveAll() noexcept;
    void setDcCoefficient (float dcCut) noexcept;
};

} // namespace velmor
