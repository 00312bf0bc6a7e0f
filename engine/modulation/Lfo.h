#pragma once

#include <cstdint>

namespace velmor
{

/** One LFO of the engine or of a voice: a plain record, audio thread only.
    So far it keeps the timing state that the engine drives (rate, tempo,
    phase, trigger mode); nextValue() advances the phase and outputs 0 until
    the waveforms are built. */
struct Lfo
{
    static constexpr double defaultSampleRate = 44100.0;
    static constexpr double defaultTempoBpm = 120.0;

    double sampleRate = defaultSampleRate;
    double tempoBpm = defaultTempoBpm;
    double rateHz = 1.0;
    double phase = 0.0;
    double startPhase = 0.0;
    double phaseOffset = 0.0;
    double phaseIncrement = 1.0 / defaultSampleRate;
    int32_t triggerMode = 1;      ///< 1 note, 2 transport start, 3 FX hand-over
    bool restartPending = false;
    bool chaosMode = false;
    float chaosZ = 0.0f;

    /** Not a number gives 44100 Hz; otherwise the rate is clamped to 1..768000 Hz. */
    void prepare (double newSampleRate) noexcept;

    /** Phase back to the start phase with pending changes applied. */
    void reset() noexcept;

    /** Phase back to the start phase, chaos output cleared. */
    void restart() noexcept;

    /** Recomputes the phase increment from rate, tempo and sample rate. */
    void updateIncrement() noexcept;

    /** Advances one sample; the waveform output is 0 for now. */
    float nextValue() noexcept;
};

} // namespace velmor
