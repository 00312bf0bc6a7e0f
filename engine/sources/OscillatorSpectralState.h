#pragma once

#include "engine/sources/SourcePlaybackStates.h"
#include "engine/sources/SpectralWeightRuns.h"

#include <array>
#include <cstdint>

namespace velmor
{

struct SpectralTransformTables;

/** The working rows of one resynthesised frame: the two channels' bin
    phasors and the packed complex spectrum, split into real and imaginary
    rows. Spectral playback uses them only within one frame's synthesis, so
    one buffer serves every spectral state of an engine (all its voices
    render on one thread); the engine owns it. */
struct SpectralSynthesisBuffer
{
    static constexpr int size = 2048;
    static constexpr int binCount = 1025;

    alignas (32) std::array<float, size> real{};
    alignas (32) std::array<float, size> imaginary{};
    alignas (32) std::array<float, binCount> leftReal{};
    alignas (32) std::array<float, binCount> leftImaginary{};
    alignas (32) std::array<float, binCount> rightReal{};
    alignas (32) std::array<float, binCount> rightImaginary{};
};

/** The weights of the 1025 bins and the inputs they were computed for. The
    key is compared bit for bit (a NaN setting matches itself); a rate of -1
    matches no analysis. */
struct SpectralWeightCache
{
    struct Key
    {
        double analysisRate = -1.0;
        float lowEdge = 0.0f;
        float highEdge = 0.0f;
        float filterMix = 0.0f;
        int32_t maskOn = 0;
        float maskShift = 0.0f;
        float maskMix = 0.0f;
        std::array<float, SampleSourceSettings::maskPointCount> maskPoints{};
    };

    Key key;
    std::array<float, 1025> weights{};
    /** The weights' runs of zero and unit steps, taken with them. */
    SpectralWeightRuns runs;
};

/** A frame queued for synthesis with the settings of the hop it belongs to. */
struct PendingSpectralFrame
{
    static constexpr uint32_t defaultSynthesisLead = 512;

    SampleSourceSettings settings;
    double framePosition = 0.0; ///< source samples
    uint64_t writeCursor = 0;   ///< ring samples
    uint32_t synthesisLead = defaultSynthesisLead;
    bool pending = false;
};

/** The spectral working state of one oscillator unit of a voice (one per
    voice, source and unison unit, made on demand): the two output rings, the
    running phases, the cached bin weights, the scan and the pending frame.

    The processor builds these on the message thread and installs them into
    the engine's spectral slots by compare-and-exchange from null; slots are
    never emptied while the processor lives, so the audio thread reads them
    without locking. SpectralPlayback reads and writes the fields on the
    audio thread; the synthesis buffer and the transform tables are shared. */
struct OscillatorSpectralState
{
    static constexpr int ringSize = 4096;
    static constexpr int binCount = 1025;
    static constexpr int defaultScanStep = 512;

    std::array<float, ringSize> ringLeft{};
    std::array<float, ringSize> ringRight{};
    /** Running phases in radians, kept in -pi..pi. */
    std::array<float, binCount> phaseLeft{};
    std::array<float, binCount> phaseRight{};
    SpectralSynthesisBuffer* synthesis = nullptr; ///< the engine's; null plays silence
    const SpectralTransformTables* tables = nullptr;
    SpectralWeightCache weightCache;

    double readPosition = 0.0;  ///< ring samples
    double framePosition = 0.0; ///< source samples
    double frameUsed = 0.0;     ///< the folded or clamped position of the last queued frame
    uint64_t writeCursor = 0;   ///< ring samples
    /** The rings hold equal entries from this ring sample on: a frame whose
        right channel is its left (mono data) adds the same values to both,
        and a frame of two channels moves this a lap of the ring past its
        end. */
    uint64_t ringsEqualFrom = 0;
    bool primed = false;
    bool looped = false;
    /** The right ring is not kept and reads as the left: set by a mono frame
        that finds the rings equal entry for entry (from then on the left
        takes the same adds and clears as the right would), ended by a frame
        of two channels, which first copies the left ring into the right. */
    bool rightMirrorsLeft = false;
    float sideOutput = 0.0f;
    uint32_t randomState = 1;
    PendingSpectralFrame pendingFrame;
    int32_t scanStep = defaultScanStep;

    /** Rings, phases and positions cleared, both rings kept, not primed, not
        looped and no frame pending; the weight cache, the generator and the shared
        pointers stay. */
    void reset() noexcept
    {
        ringLeft.fill (0.0f);
        ringRight.fill (0.0f);
        phaseLeft.fill (0.0f);
        phaseRight.fill (0.0f);
        readPosition = framePosition = frameUsed = 0.0;
        writeCursor = ringsEqualFrom = 0;
        primed = looped = rightMirrorsLeft = false;
        sideOutput = 0.0f;
        pendingFrame.pending = false;
    }
};

} // namespace velmor
