#pragma once

#include "engine/sources/OscillatorSpectralState.h"
#include "engine/sources/SampleSourceData.h"

#include <cstdint>

namespace velmor
{

/** "Spectral playback": resynthesises a sample from its spectral analysis
    frames with an overlap-add phase vocoder, so that the scan through the
    sample (time) and the read rate of the resynthesis (pitch) are
    independent. A band filter between two edge frequencies and a 16-point
    mask shape the spectrum before each frame's inverse transform.

    The oscillator unit's dispatcher calls render on the audio thread with
    the unit's spectral state; nothing allocates, locks or fails. Unusable
    data or pitch gives silence with side 0 and leaves the state as it was. */
struct SpectralPlayback
{
    static constexpr int frameHop = 512;   ///< ring samples between frames
    static constexpr int primedFrames = 4; ///< frames made ahead at the first render
    static constexpr double minimumRatio = 0.0001;
    static constexpr double maximumRatio = 256.0;

    /** One output sample: returns the mid sample and stores the side sample
        in the state. position is the source's position control 0..1. */
    static float render (OscillatorSpectralState& state,
                         const SamplePlaybackData& data,
                         const SampleSourceSettings& settings,
                         double frequency,
                         double renderRate,
                         float position) noexcept;

    /** frames calls of render with these inputs: mid and side take what
        render returns and leaves in sideOutput, sample by sample, and the
        state is left as those calls leave it. The data and pitch checks, the
        ratio and the read step are made once for the run; frames are
        synthesised as the read reaches them. */
    static void renderRun (OscillatorSpectralState& state,
                           const SamplePlaybackData& data,
                           const SampleSourceSettings& settings,
                           double frequency,
                           double renderRate,
                           float position,
                           float* mid,
                           float* side,
                           int frames) noexcept;

    /** Adds one resynthesised frame at a frame position (source samples) into
        the rings from a write cursor on. Frames outside the analysis are
        clamped to its first or last frame. */
    static void synthesizeFrame (OscillatorSpectralState& state,
                                 const SpectralFrameData& frames,
                                 const SampleSourceSettings& settings,
                                 double framePosition,
                                 uint64_t writeCursor) noexcept;

    /** Synthesises the pending frame with the settings, position and cursor
        it was queued with, and clears the pending flag. */
    static void flushPending (OscillatorSpectralState& state, const SpectralFrameData& frames) noexcept;

    /** The weight of one bin frequency under the band filter and the mask. */
    static float binWeight (double binHz, const SampleSourceSettings& settings) noexcept;
};

/** The data carries spectral analysis frames (the dispatcher's test; render
    still refuses an analysis whose hop is below one sample). */
inline bool carriesSpectralFrames (const SamplePlaybackData& data) noexcept
{
    return data.spectralData != nullptr && !data.spectralData->frames.empty();
}

} // namespace velmor
