// Vector Ensemble (type 53): voice counts, sweep, depth, mixes, the stored
// initial phases and the sweep that waits for signal.

#include "FxEngineTestSupport.h"

#include "fx/algorithms/VectorEnsembleFx.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace
{

using namespace velmor;

constexpr int kVectorEnsemble = 53;
constexpr double kRate = 48000.0;
// The enumerators convert to int without a cast, so they can stand as row numbers in the { row,
// value } pairs given to makeEngineSetSettings.
enum Row
{
    voices = 0,
    rate = 1,
    detune = 2,
    ensembleMix = 3,
    dimensionSize = 4,
    dimensionMix = 5
};
/** Detail values: the stored-phases switch, seven left and seven right phases, the reference switch. */
constexpr std::size_t kStoredPhases = 0, kFirstLeftPhase = 1, kFirstRightPhase = 8, kReferenceDimension = 15;

struct VoiceCase
{
    float voices;
    int count;
};

class VectorEnsembleVoices : public ::testing::TestWithParam<VoiceCase>
{
};

TEST_P (VectorEnsembleVoices, CountSkipsFiveAndSeven)
{
    EXPECT_EQ (VectorEnsembleFx::voiceCount (GetParam().voices), GetParam().count) << GetParam().voices;
}

// Fractions go to the nearest whole number, so 2.49 gives 2 and 3.5 gives 4, and a count that does
// not exist moves up: 5 becomes 6 and 7 becomes 8. Values past the ends are held, 0 at 1 and 12 at
// 8, while a NaN gives 4 and not one of the ends.
INSTANTIATE_TEST_SUITE_P (Cases,
                          VectorEnsembleVoices,
                          ::testing::Values (VoiceCase{ 1.0f, 1 },
                                             VoiceCase{ 0.0f, 1 },
                                             VoiceCase{ 2.49f, 2 },
                                             VoiceCase{ 3.5f, 4 },
                                             VoiceCase{ 4.0f, 4 },
                                             VoiceCase{ 5.0f, 6 },
                                             VoiceCase{ 6.0f, 6 },
                                             VoiceCase{ 7.0f, 8 },
                                             VoiceCase{ 12.0f, 8 },
                                             VoiceCase{ std::numeric_limits<float>::quiet_NaN(), 4 }));

TEST (VectorEnsembleLayout, LinesAtFortyEightKilohertz)
{
    EXPECT_EQ (VectorEnsembleFx::samplesPerLine (kRate), 1160u);
    auto engine = test::makeFxEngine (kVectorEnsemble, test::makeEngineSetSettings (kVectorEnsemble, 0));
    EXPECT_EQ (engine->getVectorEnsemble().lineLength, 1160u);
    EXPECT_EQ (engine->getVectorEnsemble().dimension.bufferLength, 10088u);
}

TEST (VectorEnsembleConfigure, DepthRateAndMixes)
{
    auto engine = test::makeFxEngine (
        kVectorEnsemble,
        test::makeEngineSetSettings (
            kVectorEnsemble, 0, { { detune, 100.0f }, { ensembleMix, 50.0f }, { rate, 0.0f }, { voices, 5.0f } }));
    test::renderFx (*engine, 1, test::silenceSignal);
    const auto& e = engine->getVectorEnsemble();
    // The sweep depth counts twice because a voice swings to both sides of its middle delay, and
    // one sample is added on top. At full DETUNE the depth is 484.8 samples, or 0.0101 s, so 2 *
    // 484.8 + 1 = 970.6.
    EXPECT_NEAR (2.0 * e.sweepDepthSeconds * kRate + 1.0, 970.6, 1e-9) << "the longest voice delay";
    // The longest delay has to stay at least two samples short of the line: 1160 - 2 = 1158, well
    // above 970.6. A deeper sweep or a shorter line must keep this relation.
    EXPECT_LT (970.6, static_cast<double> (e.lineLength) - 2.0);
    EXPECT_NEAR (e.ensembleMixFactor, 0.5f, 1e-6f);
    // Compared exactly, because a coefficient that is merely tiny would still let the phases creep
    // at RATE 0.
    EXPECT_EQ (e.rateCoefficient, 0.0);
    EXPECT_EQ (e.voiceCountValue, 6);
    EXPECT_FALSE (e.referenceDimension);
}

TEST (VectorEnsembleConfigure, ReferenceDimensionComesFromTheSixteenthDetailControl)
{
    // At 50 % both mix laws meet, 50 / 100 = 0.5 and sin^2 (45 degrees) = 0.5, so the factor stays
    // put while the switch changes the law and holdUntilSignal.
    auto s = test::makeEngineSetSettings (kVectorEnsemble, 0, { { dimensionMix, 50.0f } });
    s.detailValues[kReferenceDimension] = 1.0f;
    auto engine = test::makeFxEngine (kVectorEnsemble, s);
    test::renderFx (*engine, 1, test::silenceSignal);
    const auto& e = engine->getVectorEnsemble();
    EXPECT_TRUE (e.referenceDimension);
    EXPECT_TRUE (e.dimension.holdUntilSignal);
    EXPECT_NEAR (e.dimensionMixFactor, 0.5f, 1e-6f) << "linear with the reference dimension";

    s.detailValues[kReferenceDimension] = 0.0f;
    engine->configure (kVectorEnsemble, s);
    engine->reset();
    test::renderFx (*engine, 1, test::silenceSignal);
    EXPECT_FALSE (engine->getVectorEnsemble().dimension.holdUntilSignal);
    EXPECT_NEAR (engine->getVectorEnsemble().dimensionMixFactor, 0.5f, 1e-6f) << "sin^2 of 45 degrees";
}

// Both values are in cycles. The initial phase is the stored one plus 0.5, wrapped into 0 to below
// 1: 0.75 gives 1.25 and so 0.25, and 0.5 gives 1.0 and so 0.
struct PhaseCase
{
    float stored;
    double initial;
};

class VectorEnsembleStoredPhase : public ::testing::TestWithParam<PhaseCase>
{
};

TEST_P (VectorEnsembleStoredPhase, WrapsHalfACycleOn)
{
    auto s = test::makeEngineSetSettings (kVectorEnsemble, 0);
    s.detailValues[kStoredPhases] = 1.0f;
    // The detail values are offset by the switch in front of them: index 3 is the left phase
    // [0][2], and index 14 is the right phase [1][6], the last one before the reference switch at
    // 15. Testing one phase inside the left group and the last of the right group catches a
    // shifted mapping.
    s.detailValues[kFirstLeftPhase + 2] = GetParam().stored;
    s.detailValues[kFirstRightPhase + 6] = GetParam().stored;
    auto engine = test::makeFxEngine (kVectorEnsemble, s);
    const auto& e = engine->getVectorEnsemble();
    EXPECT_NEAR (e.initialPhases[0][2], GetParam().initial, 1e-7);
    EXPECT_NEAR (e.initialPhases[1][6], GetParam().initial, 1e-7);
    EXPECT_NEAR (e.voicePhases[0][2], GetParam().initial, 1e-7) << "a reset starts the voices there";
    EXPECT_NEAR (e.initialPhases[0][0], 0.5, 1e-7) << "a stored 0 is half a cycle";
}

INSTANTIATE_TEST_SUITE_P (Cases,
                          VectorEnsembleStoredPhase,
                          ::testing::Values (PhaseCase{ 0.25f, 0.75 },
                                             PhaseCase{ 0.75f, 0.25 },
                                             PhaseCase{ 0.5f, 0.0 },
                                             PhaseCase{ 1.0f, 0.5 }));

TEST (VectorEnsembleConfigure, StoredPhasesOffGiveTheDefaults)
{
    auto s = test::makeEngineSetSettings (kVectorEnsemble, 0);
    // 0.49 still reads as off, so the 0.25 stored in the first left phase must have no effect on
    // the result.
    s.detailValues[kStoredPhases] = 0.49f;
    s.detailValues[kFirstLeftPhase] = 0.25f;
    auto engine = test::makeFxEngine (kVectorEnsemble, s);
    EXPECT_EQ (engine->getVectorEnsemble().initialPhases, VectorEnsembleFx::defaultInitialPhases());
}

/** Silence keeps every voice at its initial phase; the first non-zero
    sample starts the sweep; RATE 0 keeps it still even then. */
TEST (VectorEnsembleSweep, WaitsForSignalAndRateZeroFreezesIt)
{
    auto engine =
        test::makeFxEngine (kVectorEnsemble, test::makeEngineSetSettings (kVectorEnsemble, 0, { { voices, 8.0f } }));
    // This is a copy, so it keeps the starting phases while the engine moves on. It also serves
    // for the second engine below, which uses the same default phases.
    const auto initial = engine->getVectorEnsemble().initialPhases;
    test::renderFx (*engine, 4800, test::silenceSignal);
    EXPECT_EQ (engine->getVectorEnsemble().voicePhases, initial);
    test::renderFx (*engine, 4800, test::noiseSignal (0.2f));
    EXPECT_NE (engine->getVectorEnsemble().voicePhases, initial);

    auto frozen = test::makeFxEngine (
        kVectorEnsemble, test::makeEngineSetSettings (kVectorEnsemble, 0, { { voices, 8.0f }, { rate, 0.0f } }));
    // The noise satisfies the wait for signal, which leaves RATE 0 as the only thing that can hold
    // the phases still.
    test::renderFx (*frozen, 4800, test::noiseSignal (0.2f));
    EXPECT_EQ (frozen->getVectorEnsemble().voicePhases, initial);
}

TEST (VectorEnsembleSound, OneVoiceWithoutDimensionIsDry)
{
    auto engine = test::makeFxEngine (
        kVectorEnsemble,
        test::makeEngineSetSettings (kVectorEnsemble, 0, { { voices, 1.0f }, { dimensionMix, 0.0f } }));
    const auto noise = test::noiseSignal (0.5f);
    for (int n = 0; n < 4800; ++n)
    {
        const float l0 = noise (n, 0), r0 = noise (n, 1);
        float l = l0, r = r0;
        engine->process (l, r);
        // The comparison is exact: a single voice with the dimension mixed out has to pass the
        // samples through unchanged, not just closely. ASSERT ends the test at the first mismatch
        // instead of reporting thousands of them.
        ASSERT_EQ (l, l0) << n;
        ASSERT_EQ (r, r0) << n;
    }
}

TEST (VectorEnsembleSound, EnsembleMixZeroLeavesTheInputAndFullMixChangesIt)
{
    // Returns the largest left-channel deviation from the input over 9600 samples. DIMENSION MIX
    // is 0 in each run, so whatever deviation appears comes from the ensemble alone.
    const auto differenceFor = [] (float mix)
    {
        auto engine = test::makeFxEngine (
            kVectorEnsemble,
            test::makeEngineSetSettings (kVectorEnsemble, 0, { { ensembleMix, mix }, { dimensionMix, 0.0f } }));
        const auto noise = test::noiseSignal (0.5f);
        double d = 0.0;
        for (int n = 0; n < 9600; ++n)
        {
            const float l0 = noise (n, 0), r0 = noise (n, 1);
            float l = l0, r = r0;
            engine->process (l, r);
            d = std::max (d, static_cast<double> (std::fabs (l - l0)));
        }
        return d;
    };
    EXPECT_LT (differenceFor (0.0f), 1e-6);
    EXPECT_GT (differenceFor (100.0f), 0.1);
}

/** The same initial phases give the same render after every reset. */
TEST (VectorEnsembleSound, RendersTheSameTwiceFromAReset)
{
    auto s = test::makeEngineSetSettings (kVectorEnsemble, 0, { { dimensionMix, 60.0f }, { voices, 8.0f } });
    s.detailValues[kStoredPhases] = 1.0f;
    // Fills the seven left and seven right phases in one run, indices 1 to 14, and stops before
    // the reference switch at 15. The values climb in steps of 0.07 to 0.91, so all of them lie
    // within one cycle.
    for (std::size_t i = 0; i < 14; ++i)
        s.detailValues[kFirstLeftPhase + i] = 0.07f * static_cast<float> (i);
    auto engine = test::makeFxEngine (kVectorEnsemble, s);
    // The 200 silent samples at the start make the reset prove that it also restores the wait for
    // signal. If that state survived, the second render would start its sweep 200 samples early
    // and differ from the first.
    const auto input = [] (int64_t n, int c)
    { return n < 200 ? 0.0f : test::sineSignal (0.4f, c == 0 ? 220.0 : 330.0) (n, c); };
    const auto first = test::renderFx (*engine, 24000, input);
    engine->reset();
    const auto second = test::renderFx (*engine, 24000, input);
    EXPECT_EQ (first.left, second.left);
    EXPECT_EQ (first.right, second.right);
}

TEST (VectorEnsembleModel, ANonFiniteInputSilencesTheSampleAndClears)
{
    VectorEnsembleFx e;
    // The effect works in a buffer that the caller owns, so this vector must outlive its use and
    // must not be resized after attach. The buffer is sized for the same rate that prepare
    // receives.
    std::vector<float> storage (VectorEnsembleFx::floatsNeeded (kRate));
    e.prepare (kRate);
    e.attach (storage.data());
    e.clear();
    std::array<float, 32> v{ 8.0f, 50.0f, 50.0f, 50.0f, 50.0f, 50.0f };
    e.configure (v);
    // Fills the delay memory with non-zero samples and sets the sweep going, so that the checks
    // for cleared storage and restored phases below have something to undo.
    for (int n = 0; n < 1000; ++n)
    {
        float l = 0.3f, r = -0.2f;
        e.processSample (l, r);
    }
    // Only the left input is bad. The right one is a valid 0.1, yet it has to come out as 0 as
    // well, because one non-finite channel silences the pair.
    float l = std::numeric_limits<float>::quiet_NaN(), r = 0.1f;
    e.processSample (l, r);
    EXPECT_EQ (l, 0.0f);
    EXPECT_EQ (r, 0.0f);
    EXPECT_TRUE (std::all_of (storage.begin(), storage.end(), [] (float x) { return x == 0.0f; }));
    EXPECT_EQ (e.voicePhases, e.initialPhases);
    // The sweep is waiting again after the clear, just as after a reset, and the next non-zero
    // sample starts it from the initial phases.
    EXPECT_FALSE (e.signalSeen);
}

} // namespace
