#pragma once

#include <array>
#include <cstdint>

namespace velmor
{

struct SpectralTransformTables;

/** The spectral working state of one oscillator unit of a voice (one per
    voice, source and unison unit, made on demand). The processor builds these
    on the message thread and installs them into the engine's spectral slots by
    compare-and-exchange from null; slots are never emptied while the
    processor lives, so the audio thread reads them without locking. Spectral
    playback reads and writes the fields. */
struct OscillatorSpectralState
{
    static constexpr int defaultScanStep = 512;

    std::array<float, 8192> analysisBuffer{};    ///< 32,768 bytes
    std::array<float, 2050> resynthesisBuffer{}; ///< 8,200 bytes
    std::array<double, 2048> binPhases{};
    const SpectralTransformTables* tables = nullptr;
    int32_t readCounter = 0;
    int32_t writeCounter = 0;
    int32_t flags = 0;
    std::array<float, 1025> magnitudeBuffer{}; ///< 4,100 bytes
    float sideOutput = 0.0f;
    uint32_t randomState = 1;

    // The transport settings the state was last run with, at their defaults.
    int32_t transportBins = 127;
    float transportGain = 1.0f;
    float transportLowHz = 20.0f;
    float transportHighHz = 20000.0f;
    float transportMix = 1.0f;
    float transportRate = 1.0f;
    std::array<float, 16> maskPoints{ 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f,
                                      0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f };
    int32_t scanStep = defaultScanStep;

    /** Clears the two analysis buffers, the counters, flags and side output. */
    void clear() noexcept
    {
        analysisBuffer.fill (0.0f);
        resynthesisBuffer.fill (0.0f);
        readCounter = writeCounter = flags = 0;
        sideOutput = 0.0f;
    }
};

} // namespace velmor
