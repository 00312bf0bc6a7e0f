#pragma once

#include <array>
#include <complex>
#include <cstddef>
#include <cstdint>

namespace velmor
{

/** Frame length, hop and bin count of the spectral effect: 1024-sample
    frames every 256 samples (a quarter frame), bins 0..512 of a real input. */
inline constexpr int kSpectralFrameSize = 1024;
inline constexpr int kSpectralHop = 256;
inline constexpr int kSpectralBins = kSpectralFrameSize / 2 + 1;

/** In-place radix-2 decimation-in-time FFT of 1024 complex values. The
    forward transform uses e^(-i 2 pi k n / 1024); the inverse uses the
    conjugate twiddles and scales every element by 1/1024, so that forward
    then inverse returns the input. The twiddle and bit-reversal tables are
    built once on first use (SpectralFormant::prepare makes that first use
    happen off the audio thread). Real-time safe afterwards. */
void fft1024 (std::complex<float>* buffer, bool inverse) noexcept;

/** One channel of the spectral effect. Its arrays live in the slot engine's
    sample block (attach), so the record itself is a handful of pointers:
    - input ring and output ring (overlap-add accumulator), 1024 each;
    - held magnitude, previous analysis phase, synthesis phase and held phase
      advance (radians per hop, reduced into -pi..pi + 2 pi), 513 each;
    - the frozen flag and the activity counter: -1 while idle, else samples
      since the channel became active, saturating at 2048.
    Plain record; the slot engine's audio thread only. */
struct SpectralChannelState
{
    static constexpr std::size_t floatsNeeded = 2 * kSpectralFrameSize + 4 * kSpectralBins;

    float* input = nullptr;
    float* output = nullptr;
    float* held = nullptr;
    float* previousPhase = nullptr;
    float* synthPhase = nullptr;
    float* advance = nullptr;
    bool frozen = false;
    int32_t activity = -1;

    /** Points the arrays at `floatsNeeded` floats from `storage` (null detaches). */
    void attach (float* storage) noexcept;

    /** Every array 0, not frozen, idle. */
    void clear() noexcept;
};

/** The controls of the spectral effect in their units, as the slot frame
    has smoothed and modulated them. */
struct SpectralControls
{
    int mode = 0;             ///< 0 "Spectral Freeze", 1 "Formant Shift"
    float hold = 0.0f;        ///< "HOLD", on at 0.5 and above (Spectral Freeze only)
    float blurPercent = 0.0f; ///< "BLUR", 0..100 %
    float tiltDb = 0.0f;      ///< "TILT", -12..12 dB across the spectrum
    float formantSemitones = 4.0f;
    float outputDb = 0.0f;
};

/** Spectral / Formant (FX type 22): a short-time Fourier processor. Each
    channel is analysed in 1024-sample periodic-Hann frames every 256 samples;
    "Spectral Freeze" captures one frame's magnitudes and per-bin phase
    advance while HOLD is on and resynthesises them for as long as it stays
    on (BLUR smooths the held magnitudes across bins), "Formant Shift" keeps
    each bin's live magnitude and phase and moves the spectral envelope by
    the FORMANT interval; TILT and OUTPUT shape both. The frames are
    resynthesised by inverse FFT and overlap-add with the same window, so the
    effect delays its input by exactly 1024 samples.

    Owned by value by the slot engine, which attaches its channel arrays to
    the slot's sample block, clears it on reset and calls process once per
    stereo sample with the frame's sample counter. Audio thread only after
    prepare; no allocation, no locks. */
class SpectralFormant
{
public:
    static constexpr std::size_t floatsNeeded = 2 * SpectralChannelState::floatsNeeded;

    /** Builds the shared transform and window tables (message thread). */
    static void prepare() noexcept;

    /** Points both channels at `floatsNeeded` floats (null detaches). */
    void attach (float* storage) noexcept;

    /** Clears both channels and the ring position. */
    void reset() noexcept;

    /** Replaces both samples by the effect's output, left channel first.
        `sampleCounter` counts the samples since the engine's reset; a frame
        runs after every 256th sample of each channel. */
    void process (float& left, float& right, const SpectralControls& controls, uint64_t sampleCounter) noexcept;

    bool isAttached() const noexcept { return channels[0].input != nullptr; }

    /** The frozen synthesis magnitude of bin k: the held magnitude moved by
        BLUR % of the way to the mean of its two neighbours, the missing
        neighbour of bins 0 and 512 being the bin itself. */
    static float blurredMagnitude (const float* held, int k, float blurPercent) noexcept;

private:
    void processFrame (SpectralChannelState& s, const SpectralControls& controls, int firstOutput) noexcept;
    void analyse (const SpectralChannelState& s) noexcept;
    void synthesiseFreeze (SpectralChannelState& s, const SpectralControls& controls, bool capture) noexcept;
    void synthesiseFormant (const SpectralControls& controls) noexcept;
    void overlapAdd (SpectralChannelState& s, float gain, int firstOutput) noexcept;

    std::array<SpectralChannelState, 2> channels{};
    int32_t ringPosition = 0;

    // Frame scratch, shared by the two channels (their frames run one after the other).
    std::array<std::complex<float>, kSpectralFrameSize> frame{};
    std::array<float, kSpectralBins> magnitude{};
    std::array<float, kSpectralBins> envelope{};
};

} // namespace velmor
