// The 4-Band Parametric EQ in a slot of the built Velmora.vst3, set through
// its hosted parameters and measured from the partials of a held note.

#include "HostedSlotFixture.h"

namespace
{

constexpr int parametricEqCode = 27; // slot type codes are the effect type plus one
constexpr int noteA3 = 57;
constexpr double a3Hz = 220.0;

class HostedParametricEq : public hosttest::HostedSlot
{
protected:
    void SetUp() override { loadSlot (parametricEqCode); }

    /** The amplitudes of partials 1, 4 and 16 of a held A3 after its first 300 ms. */
    std::array<double, 3> partials()
    {
        const auto held = play (noteA3, 1.2);
        release (noteA3, 1.0);
        return { levelAt (held, 0.3, 1.2, a3Hz),
                 levelAt (held, 0.3, 1.2, 4.0 * a3Hz),
                 levelAt (held, 0.3, 1.2, 16.0 * a3Hz) };
    }
};

TEST_F (HostedParametricEq, ABellOnTheFourthPartialRaisesItAndLeavesTwoOctavesAwayAlone)
{
    set ("FX Slot 1 4-Band Parametric EQ B3 FREQ", 880.0f);
    set ("FX Slot 1 4-Band Parametric EQ B3 Q", 2.0f);
    set ("FX Slot 1 4-Band Parametric EQ B3 GAIN", 0.0f);
    const auto flat = partials();
    set ("FX Slot 1 4-Band Parametric EQ B3 GAIN", 12.0f);
    const auto boosted = partials();

    const auto db = [&] (size_t i) { return 20.0 * std::log10 (boosted[i] / flat[i]); };
    ASSERT_GT (flat[1], 1.0e-3) << "the note has a fourth partial to raise";
    EXPECT_NEAR (db (1), 12.0, 0.5) << "the fourth partial, 880 Hz";
    EXPECT_LT (std::abs (db (0)), 0.5) << "the fundamental, two octaves below";
    EXPECT_LT (std::abs (db (2)), 0.5) << "the sixteenth partial, two octaves above";
}

TEST_F (HostedParametricEq, TheBypassModeOfABandTakesItsBoostAway)
{
    set ("FX Slot 1 4-Band Parametric EQ B3 FREQ", 880.0f);
    set ("FX Slot 1 4-Band Parametric EQ B3 Q", 2.0f);
    set ("FX Slot 1 4-Band Parametric EQ B3 GAIN", 0.0f);
    const auto flat = partials();
    set ("FX Slot 1 4-Band Parametric EQ B3 GAIN", 12.0f);
    set ("FX Slot 1 4-Band Parametric EQ Mode", 3.0f); // "Bypass Band 3"
    const auto bypassed = partials();
    EXPECT_LT (std::abs (20.0 * std::log10 (bypassed[1] / flat[1])), 0.1);
}

TEST_F (HostedParametricEq, TheFiveBandFormsHighShelfLowersThePartialsAboveIt)
{
    set ("FX Slot 1 Equalizer Circuit", 1.0f);
    set ("FX Slot 1 Fifth Band Frequency", 1000.0f);
    set ("FX Slot 1 Fifth Band Gain", 0.0f);
    prepare();
    const auto flat = partials();
    set ("FX Slot 1 Fifth Band Gain", -12.0f);
    const auto shelved = partials();
    const auto db = [&] (size_t i) { return 20.0 * std::log10 (shelved[i] / flat[i]); };
    EXPECT_NEAR (db (2), -11.9, 0.5) << "the sixteenth partial, 3520 Hz, lies on the shelf";
    EXPECT_LT (std::abs (db (0)), 0.5) << "the fundamental lies below it";
}

} // namespace
