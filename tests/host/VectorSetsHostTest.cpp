// Vector Tone and Vector Effects in a slot of the built Velmora.vst3: the
// "Low 24" filter takes a held note's high partials away, the "Stereo Delay"
// repeats a short note at each channel's time, and the "Saturation" stage
// chain never renders a sample above its ceiling.

#include "HostedSlotFixture.h"

#include "fx/rack/EngineSetFxDescriptors.h"

#include <cmath>

namespace
{

constexpr int emptyCode = 0;
constexpr int vectorEffectsCode = 35; // slot type codes are the effect type plus one
constexpr int vectorToneCode = 48;
constexpr int vectorEffectsType = 34;
constexpr int vectorToneType = 47;
constexpr int noteA3 = 57;
constexpr double a3Hz = 220.0;
constexpr float chainCeiling = 1.0911f;

class HostedVectorSets : public hosttest::HostedSlot
{
protected:
    /** The held note's level (dB) at its harmonics from 4.4 to 8.8 kHz. */
    std::vector<double> highPartialsDb()
    {
        const auto held = play (noteA3, 1.0);
        std::vector<double> levels;
        for (int harmonic = 20; harmonic <= 40; harmonic += 5)
            levels.push_back (20.0 * std::log10 (std::max (levelAt (held, 0.3, 1.0, harmonic * a3Hz), 1.0e-15)));
        return levels;
    }
};

TEST_F (HostedVectorSets, ToneLow24AtFiveHundredHertzTakesAwayThePartialsAboveFourKilohertz)
{
    loadSlot (emptyCode);
    set ("Filter Cutoff", 20000.0f); // a bright note
    prepare();
    const auto open = highPartialsDb();

    set ("FX Slot 1 Type Code", (float) vectorToneCode);
    set ("FX Slot 1 Vector Tone Mode", 5.0f); // "Low 24"
    setRow (vectorToneType, "Vector Tone", 5, 0, 500.0f); // CUTOFF
    setRow (vectorToneType, "Vector Tone", 5, 1, 10.0f);  // RESONANCE
    prepare();
    const auto filtered = highPartialsDb();
    ASSERT_EQ (open.size(), filtered.size());
    for (size_t i = 0; i < open.size(); ++i)
    {
        EXPECT_GT (open[i], -100.0) << "harmonic " << 20 + 5 * i << " sounds in the empty slot";
        EXPECT_GE (open[i] - filtered[i], 40.0) << "harmonic " << 20 + 5 * i;
    }
}

TEST_F (HostedVectorSets, StereoDelayRepeatsAShortNoteAtEachChannelsTime)
{
    loadSlot (emptyCode);
    const auto dry = playShortNote (noteA3, 0.03, 0.6);
    const double dryOnset = onsetSeconds (dry, 0.0, 0.2);

    loadSlot (vectorEffectsCode);
    set ("FX Slot 1 Vector Effects Mode", 1.0f); // "Stereo Delay"
    setRow (vectorEffectsType, "Vector Effects", 1, 0, 250.0f); // LEFT
    setRow (vectorEffectsType, "Vector Effects", 1, 1, 375.0f); // RIGHT
    setRow (vectorEffectsType, "Vector Effects", 1, 2, 0.0f);   // FEEDBACK
    prepare();
    const auto held = play (noteA3, 0.03);
    const auto tail = release (noteA3, 0.9);
    std::vector<float> left (held.left), right (held.right);
    left.insert (left.end(), tail.left.begin(), tail.left.end());
    right.insert (right.end(), tail.right.begin(), tail.right.end());

    EXPECT_LT (rmsOf (left, 0.0, 0.2), 1.0e-6) << "a wet delay holds nothing before its time";
    EXPECT_NEAR (onsetSeconds (left, 0.1, 0.5) - dryOnset, 0.250, 0.002);
    EXPECT_NEAR (onsetSeconds (right, 0.2, 0.6) - dryOnset, 0.375, 0.002);
    EXPECT_LT (rmsOf (left, 0.6, 0.9), 1.0e-3 * rmsOf (left, 0.25, 0.35)) << "FEEDBACK 0 gives one repeat";
}

TEST_F (HostedVectorSets, SaturationStageChainNeverRendersASampleAboveItsCeiling)
{
    loadSlot (vectorEffectsCode);
    set ("FX Slot 1 Vector Effects Mode", 0.0f); // "Saturation", CIRCUIT 4 by default
    setRow (vectorEffectsType, "Vector Effects", 0, 0, 100.0f); // DRIVE
    set ("FX Slot 1 Overdrive Stages", 8.0f);
    prepare();
    // A moment of silence lets the slot's mix settle at fully wet.
    hosttest::record (*instance, {}, samples (0.2), blockSize);
    const auto chord = hosttest::record (*instance, hosttest::noteOn (noteA3), samples (0.6), blockSize);
    EXPECT_LE (peak (chord), chainCeiling);
    // Driven into its clip the chain flattens the note's peaks: its crest
    // factor (1.2 measured) lies well under a sine's 1.41.
    hosttest::Recording steady;
    steady.left.assign (chord.left.begin() + samples (0.2), chord.left.end());
    steady.right.assign (chord.right.begin() + samples (0.2), chord.right.end());
    EXPECT_LT (peak (steady) / rms (steady, 0.0, 0.4), 1.3);
}

} // namespace
