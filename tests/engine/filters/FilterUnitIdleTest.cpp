/*
 * Runs channels through a few clean, ladder and OTA settings and compares their output sample by
 * sample with that of a fresh twin, after a suspend and after a stretch of silence. Other checks
 * ask when a channel may report rest: not while its states ring, an offset decays or the dry mix
 * moves. Twins come from one helper, so a difference can only stem from what was done to one of
 * them.
 */
#include "engine/filters/FilterUnit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>

// A channel that nobody hears is suspended and restarts fresh; a silent channel
// at rest is skipped per sample. Both must be invisible in the output.

namespace
{

using velmor::FilterUnit;

constexpr double renderRate = 96000.0;
constexpr double hostRate = 48000.0;
// At 96 kHz this is about 43 ms, or some nine periods of the 220 Hz partial.
constexpr int passageSamples = 4096;

struct IdleCase
{
    const char* label;
    int model;
    int mode;
    float cutoffHz;
    float resonance;
    int driveStyle;
};

const IdleCase idleCases[]{
    { "clean low-pass", 0, 0, 1200.0f, 0.4f, 2 }, { "clean high-pass", 0, 1, 300.0f, 0.2f, 0 },
    { "ladder low-pass", 1, 0, 800.0f, 0.7f, 2 }, { "ladder band-pass", 1, 2, 2000.0f, 0.3f, 3 },
    { "OTA low-pass", 2, 0, 1500.0f, 0.5f, 1 },
};

std::unique_ptr<FilterUnit> preparedUnit (const IdleCase& c)
{
    auto unit = std::make_unique<FilterUnit>();
    unit->prepare (renderRate, hostRate);
    unit->setModel (c.model);
    unit->setMode (c.mode);
    // Of the models in the table, only model 1 runs with the second stage on.
    unit->setSecondStage (c.model == 1);
    unit->updateCoefficients();
    unit->setCutoffAndResonance (c.cutoffHz, c.resonance);
    return unit;
}

float tone (int n)
{
    return static_cast<float> (0.6 * std::sin (2.0 * std::numbers::pi * 220.0 * n / renderRate) +
                               0.3 * std::sin (2.0 * std::numbers::pi * 3100.0 * n / renderRate));
}

constexpr float drive = 3.0f;

TEST (FilterUnitIdle, ASuspendedChannelComesBackLikeAFreshOne)
{
    for (const auto& c : idleCases)
    {
        SCOPED_TRACE (c.label);
        auto used = preparedUnit (c);
        auto fresh = preparedUnit (c);
        for (int n = 0; n < passageSamples; ++n)
            used->processSample (tone (n), drive, c.driveStyle);
        used->suspend();

        for (int n = 0; n < passageSamples; ++n)
        {
            // The shift starts the passage mid-wave, at a phase that does not continue the one the
            // used channel stopped at (sample 4096).
            const float x = tone (n + 777);
            // Equality is exact, without a tolerance, so even a tiny leftover state in the
            // suspended channel fails here.
            ASSERT_EQ (used->processSample (x, drive, c.driveStyle), fresh->processSample (x, drive, c.driveStyle))
                << "sample " << n;
        }
    }
}

TEST (FilterUnitIdle, SilenceAfterASignalStillRingsOut)
{
    for (const auto& c : idleCases)
    {
        SCOPED_TRACE (c.label);
        auto unit = preparedUnit (c);
        for (int n = 0; n < passageSamples; ++n)
            unit->processSample (tone (n), drive, c.driveStyle);
        EXPECT_FALSE (unit->restsOnSilence()) << "its states still hold the signal";

        // The peak of 64 silent samples, about 0.7 ms, is enough to show the ringing.
        float tail = 0.0f;
        for (int n = 0; n < 64; ++n)
            tail = std::max (tail, std::abs (unit->processSample (0.0f, drive, c.driveStyle)));
        EXPECT_GT (tail, 1.0e-4f) << "the tail was cut off";
    }
}

TEST (FilterUnitIdle, AChannelAtRestGivesSilenceAndThenTheSameResponse)
{
    for (const auto& c : idleCases)
    {
        SCOPED_TRACE (c.label);
        auto idle = preparedUnit (c);
        auto fresh = preparedUnit (c);
        EXPECT_TRUE (idle->restsOnSilence());
        // Only the idle channel gets these zeros; they must leave no trace in the comparison
        // below.
        for (int n = 0; n < 1000; ++n)
            ASSERT_EQ (idle->processSample (0.0f, drive, c.driveStyle), 0.0f);
        EXPECT_TRUE (idle->restsOnSilence());

        for (int n = 0; n < passageSamples; ++n)
            ASSERT_EQ (idle->processSample (tone (n), drive, c.driveStyle),
                       fresh->processSample (tone (n), drive, c.driveStyle))
                << "sample " << n;
    }
}

TEST (FilterUnitIdle, APendingChangeOverOrAMovingMixIsNotAtRest)
{
    const IdleCase& c = idleCases[2];
    auto unit = preparedUnit (c);
    unit->processSample (0.5f, drive, c.driveStyle);
    unit->reset();
    // Rest is established first, so the offset set next is the only thing that can end it.
    ASSERT_TRUE (unit->restsOnSilence());

    unit->changeOverOffset = 0.25f;
    EXPECT_FALSE (unit->restsOnSilence());
    // The offset keeps decaying while the input is silent instead of freezing.
    const float first = unit->processSample (0.0f, drive, c.driveStyle);
    // Input and states are silent here, so a nonzero output has to come from the offset.
    EXPECT_NE (first, 0.0f);
    EXPECT_LT (std::abs (unit->changeOverOffset), 0.25f);

    unit->reset();
    unit->dryTarget = 1.0f;
    // Halfway to its target, the mix still has to move even though no signal is held.
    unit->dryCurrent = 0.5f;
    EXPECT_FALSE (unit->restsOnSilence());
}

TEST (FilterUnitIdle, ModelsWithOtherStatesNeverCountAsAtRest)
{
    // The comb keeps a delay line, the one-pole and the loop their own states.
    for (const int model : { 3, 5, 12, 13, 14, 19, 20 })
    {
        FilterUnit unit;
        unit.prepare (renderRate, hostRate);
        unit.setModel (model);
        // No sample has been played, so the answer depends on the model and not on leftover
        // signal.
        EXPECT_FALSE (unit.restsOnSilence()) << "model " << model;
    }
}

} // namespace
