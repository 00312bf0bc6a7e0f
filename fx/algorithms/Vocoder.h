#pragma once

#include <array>
#include <cstdint>

namespace velmor
{

/** The rows of the vocoder's control vector. */
namespace vocoderControl
{
inline constexpr int bandwidth = 0;      ///< "BANDWIDTH", 10..400 %: each band's width in band spacings
inline constexpr int formant = 1;        ///< "FORMANT", -24..24 st: the carrier bands' shift
inline constexpr int decay = 2;          ///< "DECAY", 5..1500 ms: the envelopes' release
inline constexpr int frequencyTilt = 3;  ///< "FREQUENCY TILT", -100..100 %
inline constexpr int gate = 4;           ///< "GATE", 0..100 %
inline constexpr int sibilance = 5;      ///< "SIBILANCE", 0..100 %
inline constexpr int bands = 6;          ///< "BANDS", 4..40 in steps of 4
inline constexpr int lowBound = 7;       ///< "LOW BOUND", 20..16000 Hz
inline constexpr int highBound = 8;      ///< "HIGH BOUND", 40..20000 Hz
inline constexpr int carrierEnhance = 9; ///< "CARRIER ENHANCE", on at 0.5
inline constexpr int modulator = 10;     ///< "MODULATOR": 0 the input, 1 Aux 1, 2 Aux 2
} // namespace vocoderControl

/** One band of the vocoder: a band-pass on the modulator with its envelope
    follower and a band-pass on the carrier with its level follower, both
    channels. The filters are trapezoidal state-variable filters in double
    precision (coefficients a1, a2, a3 and the damping k = 1/Q); a cleared
    band has everything 0 and gain 1. Plain record. */
struct VocoderBand
{
    struct Filter
    {
        double a1 = 0.0, a2 = 0.0, a3 = 0.0, k = 0.0;
    };

    Filter modulatorFilter{};
    Filter carrierFilter{};
    std::array<double, 4> modulatorStates{}; ///< left s1, s2, right s1, s2
    std::array<double, 4> carrierStates{};
    std::array<float, 2> envelope{};     ///< modulator envelope, left and right
    std::array<float, 2> carrierLevel{}; ///< carrier band level, left and right
    float gain = 1.0f;                   ///< 0 mutes the band
};

/** The vocoder (engine-set FX type 56): a stereo channel vocoder of 4 to 40
    bands. The slot's input is the carrier; the modulator is the input itself
    or one of the rack's two auxiliary buses. Each band follows the
    modulator's envelope in its band and imposes it on the same band of the
    carrier, optionally shifted in frequency (FORMANT); a high-passed share of
    the modulator (SIBILANCE) is added on top.

    Owned by value by the slot engine, which sets its rate, clears it on
    prepare and reset, configures it every 16 samples with the control vector
    and calls processSample once per stereo sample with the side input.
    Plain record; audio thread only, no allocation. */
class VocoderFx
{
public:
    static constexpr int kMaxBands = 40;
    static constexpr int kControlCount = 32;

    /** Stores the slot rate, at least 8000 Hz. */
    void setSampleRate (double sampleRate) noexcept;

    /** Clears all 40 bands, both input levels and both sibilance states, and
        forgets the stored controls and mode, so that the next configure
        designs every band. */
    void prepare() noexcept;

    /** Applies the control vector and the mode (0 "Modern", 1 "Vintage",
        2 "Dirty"); returns at once when nothing changed. Only BANDWIDTH,
        FORMANT, FREQUENCY TILT, LOW BOUND, HIGH BOUND, BANDS and the mode
        redesign the bands, only a new band count clears them. */
    void configure (const std::array<float, kControlCount>& controls, int mode) noexcept;

    /** Replaces the carrier pair by the vocoded pair. `sideInput` holds the
        auxiliary buses' samples (Aux 1 left, right, Aux 2 left, right),
        already made finite and bounded by the caller. */
    void processSample (float& left, float& right, const std::array<float, 4>& sideInput) noexcept;

    int getBandCount() const noexcept { return bandCount; }
    int getModulatorSource() const noexcept { return modulatorSource; }
    float getOutputGain() const noexcept { return outputGain; }
    const VocoderBand& getBand (int j) const noexcept { return bandRecords[static_cast<std::size_t> (j)]; }

private:
    void designBands() noexcept;
    void clearBands() noexcept;
    void flushQuietStates() noexcept;

    double sampleRate = 48000.0;
    std::array<VocoderBand, kMaxBands> bandRecords{};
    std::array<float, 2> inputLevel{};
    std::array<float, 2> sibilanceState{};
    std::array<float, kControlCount> storedControls{};
    int modulatorSource = 0;
    int bandCount = 20;
    int mode = -1;
    float attack = 0.0f, release = 0.0f, levelCoefficient = 0.0f, sibilanceCoefficient = 0.0f;
    float gateThreshold = 0.0f;
    float sibilanceGain = 0.0f;
    float outputGain = 1.0f;
    bool carrierEnhanceOn = true;
    int samplesSinceFlush = 0;
};

} // namespace velmor
