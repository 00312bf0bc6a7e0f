// The spectrum engine sets in a slot of the built Velmora.vst3: Spectrum
// Gain Dynamics lowers a held loud note by its slope times the note's peak
// level over the threshold, the driven cubic curve of Spectrum Shaper never
// renders a peak above ten times its output gain, and Spectrum Effects'
// "Contour Mixer" at 100 % raises a note by 12 dB.

#include "HostedSlotFixture.h"

#include "fx/algorithms/DriveCircuits.h"

#include <cmath>

namespace
{

constexpr int emptyCode = 0;
constexpr int spectrumShaperCode = 39; // slot type codes are the effect type plus one
constexpr int gainDynamicsCode = 44;
constexpr int spectrumEffectsCode = 36;
constexpr int spectrumEffectsType = 35;
constexpr int contourMixerMode = 6;
constexpr int spectrumShaperType = 38;
constexpr int gainDynamicsType = 43;
constexpr int noteA3 = 57;

class HostedSpectrumSets : public hosttest::HostedSlot
{
protected:
    static double db (double x) { return 20.0 * std::log10 (std::max (x, 1.0e-12)); }

    /** Peak of both channels between two times in seconds. */
    static float peakBetween (const hosttest::Recording& r, double from, double to)
    {
        float p = 0.0f;
        for (const auto* channel : { &r.left, &r.right })
            for (size_t i = (size_t) samples (from); i < std::min ((size_t) samples (to), channel->size()); ++i)
                p = std::max (p, std::abs ((*channel)[i]));
        return p;
    }

    /** A loud held A3: velocity 127 with the amplifier 12 dB up. */
    hosttest::Recording playLoud (double seconds)
    {
        set ("Amplifier Level", 12.0f);
        prepare();
        return hosttest::record (*instance, hosttest::noteOn (noteA3, 127), samples (seconds), blockSize);
    }
};

TEST_F (HostedSpectrumSets, GainDynamicsLowersAHeldNoteBySlopeTimesItsLevelOverTheThreshold)
{
    loadSlot (emptyCode);
    const auto dry = playLoud (1.2);
    const double dryPeakDb = db (peakBetween (dry, 0.6, 1.2));
    const double dryRmsDb = db (rms (dry, 0.6, 1.2));
    ASSERT_GT (dryPeakDb, -18.0) << "the note must lie well over the threshold";

    loadSlot (gainDynamicsCode);
    setRows (gainDynamicsType, "Spectrum Gain Dynamics", 0, { { 0, -30.0f }, { 1, 4.0f }, { 3, 200.0f } }); // THRESHOLD, RATIO, DETECT RELEASE
    prepare();
    const auto wet = playLoud (1.2);
    const double expectedDb = -0.75 * (dryPeakDb + 30.0);
    EXPECT_NEAR (db (rms (wet, 0.6, 1.2)) - dryRmsDb, expectedDb, 1.5)
        << "peak " << dryPeakDb << " dB over the -30 dB threshold";
}

TEST_F (HostedSpectrumSets, CubicDriveAtFortyEightDecibelsStaysUnderTenTimesItsOutputGain)
{
    loadSlot (spectrumShaperCode);
    setRows (spectrumShaperType, "Spectrum Shaper", 2, { { 0, 48.0f } }); // "Cubic Drive", DRIVE
    prepare();
    const auto driven = play (noteA3, 1.0);
    // OUTPUT -10.5 dB with no offset for this curve, AUTO GAIN on.
    const float outputGain = std::pow (10.0f, -10.5f / 20.0f) * velmor::driveCircuitCompensationGain (48.0f, 3, true);
    const float bound = 10.0f * outputGain;
    EXPECT_LE (peak (driven), bound * 1.0001f);
    EXPECT_GT (peakBetween (driven, 0.3, 1.0), 0.9f * bound) << "48 dB of drive holds the note at the curve's ceiling";
}

TEST_F (HostedSpectrumSets, ContourMixerAtFullRaisesANoteByTwelveDecibels)
{
    // A quiet note, so that 12 dB more stays far from any bound.
    const auto playQuiet = [this]
    {
        set ("Amplifier Level", -12.0f);
        prepare();
        return play (noteA3, 1.0);
    };
    loadSlot (emptyCode);
    const auto dry = playQuiet();
    ASSERT_GT (rms (dry, 0.3, 1.0), 1.0e-4);

    loadSlot (spectrumEffectsCode);
    setRows (spectrumEffectsType, "Spectrum Effects", contourMixerMode, { { 0, 100.0f } }); // LEVEL
    const auto raised = playQuiet();
    EXPECT_NEAR (db (rms (raised, 0.3, 1.0)) - db (rms (dry, 0.3, 1.0)), 12.0, 0.2);

    setRows (spectrumEffectsType, "Spectrum Effects", contourMixerMode, { { 0, 0.0f } });
    const auto muted = playQuiet();
    EXPECT_EQ (peak (muted), 0.0f) << "at 0 % the slot is silent";
}

} // namespace
