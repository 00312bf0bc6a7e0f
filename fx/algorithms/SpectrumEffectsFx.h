#pragma once

#include "engine/filters/VowelFormantBank.h"
#include "fx/algorithms/BucketChorus.h"
#include "fx/algorithms/DiffusionTank.h"
#include "fx/algorithms/DriveCircuits.h"
#include "fx/algorithms/FiveBandEq.h"
#include "fx/algorithms/OversamplingFilter.h"
#include "fx/algorithms/PeakDynamics.h"
#include "fx/algorithms/UpDownBands.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace velmor
{

/** The switches of the slot that Spectrum Effects reads besides its values. */
struct SpectrumEffectsSwitches
{
    float slotMix = 1.0f;       ///< 0..1; scales the Up/Down Bands amount
    bool quality = false;       ///< fourfold oversampling of the drive and the fold
    bool parallelBands = false; ///< the band crossover switch ("Parallel")
    bool midSideWidth = false;  ///< the reverb width switch ("Mid/side balance")
};

/** Spectrum Effects: nine independent stereo processors, one of which runs,
    chosen by the mode: 0 "Characteristic Drive" (a drive circuit), 1
    "Five-Band Equalizer", 2 "Diffusion Tank", 3 "Up/Down Bands", 4 "Peak
    Dynamics", 5 "Vowel Network" (one vowel formant bank per channel), 6
    "Contour Mixer" (the contour level gain), 7 "Cycle Folder" (the sine or
    triangle fold) and 8 "Bucket Chorus". The drive and the fold run at four
    times the rate, interpolating from the previous input, while the slot's
    quality switch is on.

    It holds its own tank, band and peak blocks, apart from the slot's
    circuit paths. The tank's lines and the chorus lines are float storage
    in the slot's sample block, attached by the slot engine (floatsNeeded):
    the tank's reads stop at its written count, and the chorus lines are
    zeroed whenever the chorus is reset or attached.

    Every mode's state persists while another mode runs; only reset clears
    it. Configure refreshes only the current mode's settings.

    Held by value in the slot engine, which prepares it (message thread),
    attaches it when its block is published, resets it, configures it every
    16 samples with the value vector and processes every sample (audio
    thread). Plain record; nothing allocates after prepare. */
struct SpectrumEffectsFx
{
    static constexpr int kModes = 9;

    enum Mode
    {
        characteristicDrive = 0,
        fiveBandEqualizer,
        diffusionTank,
        upDownBands,
        peakDynamics,
        vowelNetwork,
        contourMixer,
        cycleFolder,
        bucketChorus
    };

    /** Floats of the tank's lines and the chorus lines at a rate. */
    static std::size_t floatsNeeded (double sampleRate) noexcept;

    /** Stores the rate, prepares every block (the tank on the storage it
        holds), invalidates the vowel banks' designs and resets. */
    void prepare (double sampleRate) noexcept;

    /** Points the tank's lines and the chorus lines at `storage`
        (floatsNeeded floats) and zeroes them, or detaches them. */
    void attach (float* storage) noexcept;

    /** Clears the running state of all nine processors; the designs stay. */
    void reset() noexcept;

    /** Takes the mode (clamped 0..8), its value vector in row order and the
        slot's switches. */
    void configure (int newMode, const std::array<float, 32>& v, const SpectrumEffectsSwitches& switches) noexcept;

    void processSample (float& left, float& right) noexcept;

    /** The reading of the slot's reduction meter: the bands' meter in mode 3,
        the peak reduction in mode 4, else 0. */
    float getReductionDb() const noexcept;

    double sampleRate = 48000.0;
    int32_t mode = 0;
    int32_t driveCircuit = 3;
    float driveDb = 18.0f;
    float outputGain = 1.0f;
    bool oversampling = false;
    bool triangle = false;
    std::array<OversamplingFilter, 2> oversamplingFilters{};
    std::array<float, 2> previousInput{};
    DiffusionTank tank;
    UpDownBands bands;
    PeakDynamics peak;
    FiveBandEq equalizer;
    std::array<VowelFormantBank, 2> vowels{};
    BucketChorus chorus;
    BucketChorusControls chorusControls;

    // The curves resolved for the configured drive (modes 0 and 7).
    DriveCircuitCurve circuitCurve = DriveCircuitCurve::make (18.0f, 3);
    SineFoldCurve foldCurve = SineFoldCurve::make (12.0f, false);

private:
    void configureDrive (const std::array<float, 32>& v) noexcept;
    void configureTank (const std::array<float, 32>& v, bool midSide) noexcept;
    void configureBands (const std::array<float, 32>& v, const SpectrumEffectsSwitches& switches) noexcept;
    void configureChorus (const std::array<float, 32>& v) noexcept;
    template <typename Curve>
    void shapeChannels (const Curve& curve, float& left, float& right) noexcept;
};

} // namespace velmor
