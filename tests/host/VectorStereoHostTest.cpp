// Vector Stereo and Vector Ensemble in a slot of the built Velmora.vst3: the
// output stage at WIDTH 0 renders identical channels, the spreader widens a
// mono note (and at AMOUNT 0 leaves the render as an empty slot does), and
// an ensemble with stored initial phases renders the same after every reset.

#include "HostedSlotFixture.h"

#include "fx/rack/EngineSetFxDescriptors.h"

#include <cmath>

namespace
{

constexpr int emptyCode = 0;
constexpr int vectorStereoCode = 37; // slot type codes are the effect type plus one
constexpr int vectorEnsembleCode = 54;
constexpr int vectorStereoType = 36;
constexpr int noteC4 = 60;

class HostedStereoSets : public hosttest::HostedSlot
{
protected:
    /** A Vector Stereo row of a mode, set in its unit (the slot holds 0..1 positions). */
    void setStereoRow (int mode, int row, float value)
    {
        const auto r = velmor::describeEngineSetFx (vectorStereoType, mode).rows[(size_t) row];
        set ("FX Slot 1 Vector Stereo CONTROL " + juce::String (row + 1), r.convertTo0to1 (value));
    }

    hosttest::Recording playNote()
    {
        auto held = play (noteC4, 0.6);
        const auto tail = release (noteC4, 0.3);
        held.left.insert (held.left.end(), tail.left.begin(), tail.left.end());
        held.right.insert (held.right.end(), tail.right.begin(), tail.right.end());
        return held;
    }

    static double correlation (const hosttest::Recording& r, double fromSeconds, double toSeconds)
    {
        double lr = 0.0, ll = 0.0, rr = 0.0;
        for (auto i = (size_t) samples (fromSeconds); i < std::min ((size_t) samples (toSeconds), r.left.size()); ++i)
        {
            lr += (double) r.left[i] * r.right[i];
            ll += (double) r.left[i] * r.left[i];
            rr += (double) r.right[i] * r.right[i];
        }
        return lr / std::sqrt (std::max (ll * rr, 1e-30));
    }
};

TEST_F (HostedStereoSets, OutputStageAtWidthZeroRendersIdenticalChannels)
{
    loadSlot (vectorStereoCode);
    set ("FX Slot 1 Vector Stereo Mode", 1.0f); // "Output Stage"
    setStereoRow (1, 0, 0.0f);                  // LEVEL 0 dB
    setStereoRow (1, 1, 0.0f);                  // WIDTH 0 %
    prepare();
    const auto r = playNote();
    EXPECT_GT (rms (r, 0.1, 0.6), 1e-3);
    EXPECT_EQ (r.left, r.right);
}

TEST_F (HostedStereoSets, StereoSpreadWidensAMonoNoteAndAtAmountZeroChangesNothing)
{
    loadSlot (emptyCode);
    const auto plain = playNote();
    ASSERT_GT (rms (plain, 0.1, 0.6), 1e-3);
    ASSERT_GT (correlation (plain, 0.1, 0.6), 0.999) << "the note itself is mono";

    loadSlot (vectorStereoCode);
    set ("FX Slot 1 Vector Stereo Mode", 0.0f); // "Stereo Spread"
    setStereoRow (0, 1, 0.0f);                  // AMOUNT 0 %
    prepare();
    const auto unchanged = playNote();
    ASSERT_EQ (unchanged.left.size(), plain.left.size());
    for (size_t i = 0; i < plain.left.size(); ++i)
    {
        ASSERT_NEAR (unchanged.left[i], plain.left[i], 1e-6f) << i;
        ASSERT_NEAR (unchanged.right[i], plain.right[i], 1e-6f) << i;
    }

    setStereoRow (0, 1, 100.0f); // AMOUNT 100 %
    prepare();
    const auto wide = playNote();
    EXPECT_LT (correlation (wide, 0.2, 0.6), 0.95);
    // The side adds up to about half the level again (1.4 measured).
    const double levelRatio = rms (wide, 0.2, 0.6) / rms (plain, 0.2, 0.6);
    EXPECT_GT (levelRatio, 0.7) << "wider, not quieter";
    EXPECT_LT (levelRatio, 2.5) << "wider, not much louder";
}

TEST_F (HostedStereoSets, EnsembleWithStoredPhasesRendersTheSameFromEveryReset)
{
    loadSlot (vectorEnsembleCode);
    set ("FX Slot 1 Vector Ensemble CONTROL 1", 1.0f); // VOICES 8
    set ("FX Slot 1 Vector Ensemble CONTROL 6", 0.6f); // DIMENSION MIX 60 %
    set ("FX Slot 1 Ensemble STORED INITIAL PHASES 0", 1.0f);
    for (int k = 1; k <= 7; ++k)
    {
        set ("FX Slot 1 Ensemble INITIAL PHASE L " + juce::String (k), 0.1f * (float) k);
        set ("FX Slot 1 Ensemble INITIAL PHASE R " + juce::String (k + 7), 0.05f * (float) k);
    }
    prepare();
    const auto first = playNote();
    prepare();
    const auto second = playNote();
    EXPECT_GT (rms (first, 0.1, 0.6), 1e-3);
    EXPECT_EQ (first.left, second.left);
    EXPECT_EQ (first.right, second.right);
    EXPECT_LT (correlation (first, 0.2, 0.6), 0.999) << "the ensemble and its dimension stage are stereo";
}

} // namespace
