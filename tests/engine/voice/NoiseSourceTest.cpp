/*
 * Checks a voice's noise source by calling its internals directly and comparing numbers: the gain
 * under two level laws, the statistics of the generated sequences, and whether the generator rests
 * when unused. A fixture pairs one voice with one snapshot; tests edit the snapshot, hand it over
 * with apply(), then write ramps, offsets or envelopes straight into the voice. That order
 * matters, because the direct writes stand in for values the voice would otherwise hold after the
 * application.
 */
#include "engine/modulation/ModOffsetBlock.h"
#include "engine/voice/Voice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace
{

using velmor::EngineParameterSnapshot;
using velmor::Voice;

const auto noiseLevelSlot = static_cast<size_t> (velmor::modDestinationSlot (35).slot); // "Noise Level"
constexpr float noiseScale = 0.70710677f;

class NoiseSource : public testing::Test
{
protected:
    void SetUp() override
    {
        // The mode is set in the voice's own parameters as well as in the snapshot, so prepare()
        // and every later apply() see the same value.
        voice->params.synth.filterRouting.qualityMode = 0;
        snapshot->synth.filterRouting.qualityMode = 0;
        voice->prepare (48000.0, {});
    }

    void apply() { voice->applyParameters (*snapshot); }

    // Nothing is reset between calls, so a second call in one test carries on from the state the
    // first one left.
    std::vector<float> samples (int type, int count)
    {
        snapshot->synth.subNoise.noiseType = type;
        apply();
        std::vector<float> x (static_cast<size_t> (count));
        for (auto& v : x)
            v = voice->noiseSourceSample();
        return x;
    }

    std::unique_ptr<Voice> voice = std::make_unique<Voice>();
    std::unique_ptr<EngineParameterSnapshot> snapshot = std::make_unique<EngineParameterSnapshot>();
};

struct LawCase
{
    // Becomes the test name, so it must be unique and hold only letters, digits and underscores.
    const char* label;
    bool squareRootLaw, enabled;
    // expectedGain leaves out noiseScale, which the test multiplies in.
    float level, offset, expectedGain;
};

class NoiseLevelLaws : public NoiseSource, public testing::WithParamInterface<LawCase>
{
};

TEST_P (NoiseLevelLaws, ChannelLevelFollowsTheSourceLevelLaw)
{
    const auto& c = GetParam();
    snapshot->synth.pitchReference.sourceLevelLaw = c.squareRootLaw;
    snapshot->synth.sourceSwitches.noiseEnabled = c.enabled;
    apply();
    ASSERT_EQ (voice->sourceSettings.squareRootLevelLaw, c.squareRootLaw) << "the law reaches the voice";
    voice->ramps.noiseLevel.setCurrentAndTargetValue (c.level);
    voice->frame.offsets[noiseLevelSlot] = c.offset;
    EXPECT_NEAR (voice->processNoiseChannel (0.5f, 0), 0.5f * c.expectedGain * noiseScale, 1.0e-6f);
}

// The saved law gives level * (1 + offset), with the factor limited to 2: 0.25 * 1.5 = 0.375, and
// offset 3 gives 0.25 * 2 = 0.5. The square root law adds the offset to the root and squares the
// sum: (0.5 + 0.1)^2 = 0.36, while 0.9 + 0.5 is clamped to 1.
INSTANTIATE_TEST_SUITE_P (
    Table,
    NoiseLevelLaws,
    testing::Values (LawCase{ "saved_law_scales_by_offset", false, true, 0.25f, 0.5f, 0.375f },
                     LawCase{ "saved_law_offset_limited_to_twice", false, true, 0.25f, 3.0f, 0.5f },
                     LawCase{ "saved_law_reads_the_ramp_even_when_off", false, false, 0.25f, 0.0f, 0.25f },
                     LawCase{ "square_root_law_adds_in_the_root", true, true, 0.25f, 0.1f, 0.36f },
                     LawCase{ "square_root_law_clamps_at_full", true, true, 0.81f, 0.5f, 1.0f },
                     LawCase{ "square_root_law_off_source_is_silent", true, false, 0.25f, 0.1f, 0.0f }),
    [] (const auto& info) { return std::string (info.param.label); });

TEST_F (NoiseSource, WhiteNoiseIsUniformAndAdvancesTheVoiceGenerator)
{
    const uint32_t seed = voice->voiceSeed;
    const auto x = samples (0, 48000);
    EXPECT_NE (voice->voiceSeed, seed);
    double mean = 0.0, power = 0.0, lag = 0.0;
    for (size_t i = 0; i < x.size(); ++i)
    {
        mean += x[i];
        power += x[i] * x[i];
        if (i > 0)
            lag += x[i] * x[i - 1];
    }
    const auto n = static_cast<double> (x.size());
    EXPECT_NEAR (mean / n, 0.0, 0.01);
    EXPECT_NEAR (power / n, 1.0 / 3.0, 0.01); // the variance of a uniform value in -1..1
    // Neighbouring samples of independent noise have a normalised correlation near 0.
    EXPECT_NEAR (lag / power, 0.0, 0.02);
}

TEST_F (NoiseSource, PinkAndBrownAreCorrelatedAndBounded)
{
    const auto lagCorrelation = [] (const std::vector<float>& x)
    {
        double power = 0.0, lag = 0.0;
        for (size_t i = 1; i < x.size(); ++i)
        {
            power += x[i] * x[i];
            lag += x[i] * x[i - 1];
        }
        return lag / power;
    };
    const auto pink = samples (1, 48000);
    const auto brown = samples (2, 48000);
    for (const auto* x : { &pink, &brown })
        for (const float v : *x)
            ASSERT_TRUE (v >= -1.0f && v <= 1.0f);
    EXPECT_GT (lagCorrelation (pink), 0.3);
    EXPECT_LT (lagCorrelation (pink), 0.95);
    // That pole is about 0.9974, so the bound leaves a small margin.
    EXPECT_GT (lagCorrelation (brown), 0.99); // the integrator's pole, exp (-2 pi 20 / 48000)
}

TEST_F (NoiseSource, CharacterTexturesComeFromTheCharacterStage)
{
    for (int type = 3; type <= 14; ++type)
    {
        const auto x = samples (type, 4800);
        double energy = 0.0;
        for (const float v : x)
        {
            // Needed beside the energy check, which an infinite sample would pass.
            ASSERT_TRUE (std::isfinite (v));
            energy += v * v;
        }
        EXPECT_GT (energy, 0.0) << "type " << type;
    }
}

TEST_F (NoiseSource, OffSourceAtZeroLevelIsSkippedWithItsGeneratorResting)
{
    snapshot->synth.sourceSwitches.noiseEnabled = false;
    apply();
    // The switch alone is not enough: under the saved law the channel reads the ramp even when the
    // source is off.
    voice->ramps.noiseLevel.setCurrentAndTargetValue (0.0f);
    voice->note = 60;
    voice->envelopes[0].stage = velmor::Envelope::sustain;
    voice->envelopes[0].level = 1.0f;
    // Read after the set-up, so a change can come only from the rendered frame.
    const uint32_t seed = voice->voiceSeed;
    float l = 0.0f, r = 0.0f;
    voice->renderFrameOutput (l, r);
    EXPECT_EQ (voice->voiceSeed, seed);

    snapshot->synth.sourceSwitches.noiseEnabled = true;
    apply();
    voice->ramps.noiseLevel.setCurrentAndTargetValue (0.5f);
    voice->renderFrameOutput (l, r);
    EXPECT_NE (voice->voiceSeed, seed) << "a sounding noise source draws from the voice generator";
}

} // namespace
