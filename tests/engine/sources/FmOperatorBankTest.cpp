/*
 * Tests a bank of four sine operators, first alone and then inside OscillatorUnit. The bank tests
 * share one path: flatBank builds settings, startedBank prepares and starts a note, settle passes
 * the attack, and renderMany yields samples that harmonic measures or sameSamples compares. Many
 * of them render two banks that should be indistinguishable and demand identical bits, which works
 * because both start at phase 0 with the same history. The unit tests go through fmUnit and look
 * at declicking, phases, envelope stages and allocations.
 */
#include "engine/sources/FmOperatorBank.h"
#include "engine/sources/FactoryCoreTables.h"
#include "engine/sources/OscillatorUnit.h"
#include "support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace
{

using velmor::FmOperatorBank;
using velmor::FmOperatorBankSettings;

constexpr double rate = 48000.0;
constexpr float nan = std::numeric_limits<float>::quiet_NaN();

/** A bank whose operators sound at once at their full level: 1 ms attack, full sustain. */
FmOperatorBankSettings flatBank (int algorithm, std::array<float, 4> ratios, std::array<float, 4> levels, float index)
{
    FmOperatorBankSettings s;
    s.algorithm = algorithm;
    s.index = index;
    s.feedback = 0.0f;
    // The fields go in as ratio, level, attack, decay, sustain, release, so the last number is a
    // 50 ms release.
    for (size_t i = 0; i < 4; ++i)
        s.operators[i] = { ratios[i], levels[i], 0.001f, 0.001f, 1.0f, 0.05f };
    return s;
}

// Applies the settings before the phases and the note start, so the envelopes begin with the times
// under test. Banks built here from equal settings give equal samples, which the bit comparisons
// rely on.
std::unique_ptr<FmOperatorBank> startedBank (const FmOperatorBankSettings& settings)
{
    auto bank = std::make_unique<FmOperatorBank>();
    // The coefficient of a one-pole smoother with a 15 ms time constant: 0.015 * 48000 = 720
    // samples, so about 0.00139 a sample.
    bank->prepare (rate, static_cast<float> (1.0 - std::exp (-1.0 / (0.015 * rate))));
    bank->applySettings (settings);
    bank->setPhases (0.0);
    bank->startNote();
    return bank;
}

/** Renders past the 1 ms attack. */
void settle (FmOperatorBank& bank, double hz)
{
    // 480 samples are 10 ms at 48 kHz, ten times the attack. The colour 0.35 is the neutral one
    // that adds no harmonic.
    for (int k = 0; k < 480; ++k)
        bank.render (hz, 0.0, 0.0f, 0.0f, 0.35f);
}

// Carries on from wherever the bank stands and resets nothing, so a second call continues the same
// note.
std::vector<float> renderMany (FmOperatorBank& bank, double hz, int n, float indexOffset = 0.0f, float colour = 0.35f)
{
    std::vector<float> out (static_cast<size_t> (n));
    for (auto& x : out)
        x = bank.render (hz, 0.0, indexOffset, 0.0f, colour);
    return out;
}

/** The magnitude of harmonic n of a signal holding a whole number of cycles of hz. */
double harmonic (const std::vector<float>& x, double hz, int n)
{
    double re = 0.0, im = 0.0;
    for (size_t k = 0; k < x.size(); ++k)
    {
        // Correlates the signal with one cosine and one sine at n times hz. Taking the hypotenuse
        // makes the result independent of the phase, and the factor 2 / size makes a unit sine
        // read 1. Over 4800 samples 750 Hz completes 75 cycles, so the other harmonics cancel out;
        // with a broken cycle they would leak in.
        const double phi = 2.0 * std::numbers::pi * n * hz * static_cast<double> (k) / rate;
        re += x[k] * std::cos (phi);
        im += x[k] * std::sin (phi);
    }
    return 2.0 * std::hypot (re, im) / static_cast<double> (x.size());
}

// Walks the length of a, so b must be at least as long. Comparing bits tells 0.0 from -0.0 and
// lets identical NaNs match.
bool sameSamples (const std::vector<float>& a, const std::vector<float>& b)
{
    for (size_t k = 0; k < a.size(); ++k)
        if (std::bit_cast<uint32_t> (a[k]) != std::bit_cast<uint32_t> (b[k]))
            return false;
    return true;
}

TEST (FmOperatorBank, AlgorithmFiveSumsFourSinesAtHalfGain)
{
    constexpr double hz = 750.0; // 64 samples a cycle
    // Ratios 1 to 4 put each operator on a harmonic of its own, so one reading belongs to one
    // operator. The gain 0.5 is 1 / sqrt (4).
    auto bank = startedBank (flatBank (5, { 1.0f, 2.0f, 3.0f, 4.0f }, { 1.0f, 1.0f, 1.0f, 1.0f }, 1.0f));
    settle (*bank, hz);
    const auto x = renderMany (*bank, hz, 4800);
    for (const int n : { 1, 2, 3, 4 })
        EXPECT_NEAR (harmonic (x, hz, n), 0.5, 0.002) << "operator " << n;
    // Harmonics 5 and 6 belong to no operator; anything there would mean that the operators
    // modulate each other.
    EXPECT_LT (harmonic (x, hz, 5), 0.001);
    EXPECT_LT (harmonic (x, hz, 6), 0.001);
}

TEST (FmOperatorBank, SerialModulationMakesSidebandsAtTheModulatorsSpacing)
{
    // Operator 2 at ratio 2 into operator 1: lines at odd and even multiples
    // of the carrier, all multiples of hz; index 0 leaves the carrier alone.
    constexpr double hz = 750.0;
    auto bank = startedBank (flatBank (0, { 1.0f, 2.0f, 1.0f, 1.0f }, { 1.0f, 1.0f, 0.0f, 0.0f }, 0.5f));
    settle (*bank, hz);
    const auto x = renderMany (*bank, hz, 4800);
    // The first upper sideband lies at 1 + 2 = 3 times hz, where the carrier alone has nothing.
    EXPECT_GT (harmonic (x, hz, 3), 0.1);
    EXPECT_LT (harmonic (x, hz, 1), 0.95);

    auto still = startedBank (flatBank (0, { 1.0f, 2.0f, 1.0f, 1.0f }, { 1.0f, 1.0f, 0.0f, 0.0f }, 0.0f));
    settle (*still, hz);
    const auto y = renderMany (*still, hz, 4800);
    EXPECT_NEAR (harmonic (y, hz, 1), 1.0, 0.002);
    EXPECT_LT (harmonic (y, hz, 3), 0.001);
}

TEST (FmOperatorBank, IndexOffsetMinusOneAtIndexOneIsNoModulation)
{
    constexpr double hz = 440.0;
    const auto modulated = flatBank (0, { 1.0f, 1.5f, 1.0f, 1.0f }, { 1.0f, 1.0f, 0.0f, 0.0f }, 1.0f);
    // The offset adds to the index, 1.0 - 1.0 = 0, which has to match a bank whose modulator has
    // level 0. No settling is needed, since both banks go through the same attack.
    auto offset = startedBank (modulated);
    auto unmodulated = startedBank (flatBank (0, { 1.0f, 1.5f, 1.0f, 1.0f }, { 1.0f, 0.0f, 0.0f, 0.0f }, 1.0f));
    EXPECT_TRUE (sameSamples (renderMany (*offset, hz, 2000, -1.0f), renderMany (*unmodulated, hz, 2000)));

    // The counterpart without the offset must differ; otherwise the equality above would prove
    // nothing about modulation.
    auto plain = startedBank (modulated);
    auto other = startedBank (flatBank (0, { 1.0f, 1.5f, 1.0f, 1.0f }, { 1.0f, 0.0f, 0.0f, 0.0f }, 1.0f));
    EXPECT_FALSE (sameSamples (renderMany (*plain, hz, 2000), renderMany (*other, hz, 2000)));
}

/** An operator's fades at a frequency D = ratio f. */
struct FadeCase
{
    double hz;
    float ratio;
    // Falls in a straight line from 1 at 0.42 of the rate to 0 at 0.48. At 21600 Hz that is (23040
    // - 21600) / 2880 = 0.5.
    float outputFade;
    // Limited to the range 0 to 1: at 2 kHz with hz = 500, (20160 - 2000) / 8000 = 2.27 becomes 1.
    float indexFade;
};

class FmOperatorFades : public testing::TestWithParam<FadeCase>
{
};

TEST_P (FmOperatorFades, SilenceAbove048AndNoModulationAbove042OfTheRate)
{
    const auto& c = GetParam();
    // The operator under test is the second one, at index 1 in the bank's arrays; the first stays
    // at ratio 1.
    auto bank = startedBank (flatBank (0, { 1.0f, c.ratio, 1.0f, 1.0f }, { 1.0f, 1.0f, 0.0f, 0.0f }, 1.0f));
    // One sample is enough for the bank to work out its fades.
    bank->render (c.hz, 0.0, 0.0f, 0.0f, 0.35f);
    EXPECT_NEAR (bank->outputFade[1], c.outputFade, 1.0e-5f) << c.hz * c.ratio;
    EXPECT_NEAR (bank->indexFade[1], c.indexFade, 1.0e-5f) << c.hz * c.ratio;
}

// The 20.16 kHz row is the corner where the index fade has just ended and the output fade has not
// begun.
const FadeCase fadeCases[]{
    // The index fade runs over 16 f below 0.42 fs (20,160 Hz).
    { 1000.0, 10.0f, 1.0f, 0.635f },  // 10 kHz: (20160 - 10000) / 16000
    { 500.0, 4.0f, 1.0f, 1.0f },      // 2 kHz: far below
    { 1250.0, 15.0f, 1.0f, 0.0705f }, // 18.75 kHz: (20160 - 18750) / 20000
    { 2000.0, 10.08f, 1.0f, 0.0f },   // 20.16 kHz = 0.42 fs: no longer modulated
    { 2000.0, 10.8f, 0.5f, 0.0f },    // 21.6 kHz = 0.45 fs: half way out
    { 2000.0, 11.52f, 0.0f, 0.0f },   // 23.04 kHz = 0.48 fs: silent
    { 3000.0, 16.0f, 0.0f, 0.0f },    // 48 kHz: silent
};

// GoogleTest accepts only letters, digits and underscores in these names, so the row index is
// used.
INSTANTIATE_TEST_SUITE_P (Frequencies,
                          FmOperatorFades,
                          testing::ValuesIn (fadeCases),
                          [] (const auto& info) { return "case" + std::to_string (info.index); });

TEST (FmOperatorBank, AnOperatorPast048OfTheRateIsSilentAndPast042TakesNoModulation)
{
    constexpr double hz = 2000.0;
    // Algorithm 5: operator 2 at 24 kHz adds nothing.
    auto silent = startedBank (flatBank (5, { 1.0f, 12.0f, 1.0f, 1.0f }, { 1.0f, 1.0f, 0.0f, 0.0f }, 1.0f));
    // Keeps the ratio of 12 and turns off only the level, so any trace of the 24 kHz operator
    // would show as a difference.
    auto alone = startedBank (flatBank (5, { 1.0f, 12.0f, 1.0f, 1.0f }, { 1.0f, 0.0f, 0.0f, 0.0f }, 1.0f));
    EXPECT_TRUE (sameSamples (renderMany (*silent, hz, 2000), renderMany (*alone, hz, 2000)));

    // Algorithm 0: the carrier at 21 kHz (0.4375 fs) takes no more
    // modulation, whose sidebands would fold past half the rate; it still sounds.
    auto high = startedBank (flatBank (0, { 10.5f, 1.0f, 1.0f, 1.0f }, { 1.0f, 1.0f, 0.0f, 0.0f }, 1.0f));
    auto carrier = startedBank (flatBank (0, { 10.5f, 1.0f, 1.0f, 1.0f }, { 1.0f, 0.0f, 0.0f, 0.0f }, 1.0f));
    const auto x = renderMany (*high, hz, 2000);
    EXPECT_TRUE (sameSamples (x, renderMany (*carrier, hz, 2000)));
    // Guards against two silent banks matching. At 21 kHz the output fade is (23040 - 21000) /
    // 2880 = 0.71, so the carrier still passes 0.5.
    EXPECT_GT (*std::max_element (x.begin(), x.end()), 0.5f);
}

TEST (FmOperatorBank, ColourAddsTheSecondOrThirdHarmonicToTheCarriers)
{
    constexpr double hz = 750.0;
    const auto colourSpectrum = [&] (float colour)
    {
        // One operator sounds and the index is 0, so any harmonic above the first comes from the
        // colour. The warm-up is written out here because settle would run it at 0.35 instead of
        // the colour being tested.
        auto bank = startedBank (flatBank (0, { 1.0f, 1.0f, 1.0f, 1.0f }, { 1.0f, 0.0f, 0.0f, 0.0f }, 0.0f));
        for (int k = 0; k < 480; ++k)
            bank->render (hz, 0.0, 0.0f, 0.0f, colour);
        return renderMany (*bank, hz, 4800, 0.0f, colour);
    };

    const auto neutral = colourSpectrum (0.35f);
    EXPECT_NEAR (harmonic (neutral, hz, 1), 1.0, 0.002);
    EXPECT_LT (harmonic (neutral, hz, 2), 1.0e-3);
    EXPECT_LT (harmonic (neutral, hz, 3), 1.0e-3);

    const auto even = colourSpectrum (0.0f);
    // Dividing by the norm keeps the total power at that of a plain sine while the harmonic is
    // added: the fundamental drops to 0.963 and the second harmonic reads 0.270.
    const double evenNorm = std::sqrt (1.0 + 0.28 * 0.28);
    EXPECT_NEAR (harmonic (even, hz, 1), 1.0 / evenNorm, 0.002);
    EXPECT_NEAR (harmonic (even, hz, 2), 0.28 / evenNorm, 0.002);
    EXPECT_LT (harmonic (even, hz, 3), 1.0e-3);

    const auto odd = colourSpectrum (1.0f);
    // The same rule with the third harmonic at 0.38: the two lines read about 0.935 and 0.355.
    const double oddNorm = std::sqrt (1.0 + 0.38 * 0.38);
    EXPECT_NEAR (harmonic (odd, hz, 1), 1.0 / oddNorm, 0.002);
    EXPECT_LT (harmonic (odd, hz, 2), 1.0e-3);
    EXPECT_NEAR (harmonic (odd, hz, 3), 0.38 / oddNorm, 0.002);
}

//==============================================================================
// Settings from a state

struct ClampCase
{
    const char* label;
    // These are plain function pointers, so the lambdas in the table may not capture anything; nan
    // is usable because it is a constant at namespace scope.
    void (*edit) (FmOperatorBankSettings&);
    bool (*holds) (const FmOperatorBankSettings&);
};

// Two rules run through the table. A number out of range moves to the nearest limit, so a ratio of
// 40 becomes 16. A NaN has no nearest limit and takes a fixed value for its field, so a NaN ratio
// becomes 1.
const ClampCase clampCases[]{
    { "algorithm 7 is 5", [] (auto& s) { s.algorithm = 7; }, [] (const auto& s) { return s.algorithm == 5; } },
    { "algorithm -2 is 0", [] (auto& s) { s.algorithm = -2; }, [] (const auto& s) { return s.algorithm == 0; } },
    { "NaN index is 0.35", [] (auto& s) { s.index = nan; }, [] (const auto& s) { return s.index == 0.35f; } },
    { "index 3 is 1", [] (auto& s) { s.index = 3.0f; }, [] (const auto& s) { return s.index == 1.0f; } },
    { "NaN feedback is 0", [] (auto& s) { s.feedback = nan; }, [] (const auto& s) { return s.feedback == 0.0f; } },
    { "feedback 1 is 0.9", [] (auto& s) { s.feedback = 1.0f; }, [] (const auto& s) { return s.feedback == 0.9f; } },
    { "NaN ratio is 1",
      [] (auto& s) { s.operators[1].ratio = nan; },
      [] (const auto& s) { return s.operators[1].ratio == 1.0f; } },
    { "ratio 40 is 16",
      [] (auto& s) { s.operators[2].ratio = 40.0f; },
      [] (const auto& s) { return s.operators[2].ratio == 16.0f; } },
    { "ratio 0 is 0.125",
      [] (auto& s) { s.operators[0].ratio = 0.0f; },
      [] (const auto& s) { return s.operators[0].ratio == 0.125f; } },
    { "NaN level is 0",
      [] (auto& s) { s.operators[0].level = nan; },
      [] (const auto& s) { return s.operators[0].level == 0.0f; } },
    { "release 0 is 0.001 s",
      [] (auto& s) { s.operators[3].release = 0.0f; },
      [] (const auto& s) { return s.operators[3].release == 0.001f; } },
    { "NaN release is 0.25 s",
      [] (auto& s) { s.operators[3].release = nan; },
      [] (const auto& s) { return s.operators[3].release == 0.25f; } },
    { "NaN attack is 0.005 s",
      [] (auto& s) { s.operators[1].attack = nan; },
      [] (const auto& s) { return s.operators[1].attack == 0.005f; } },
    { "decay 20 s is 10 s",
      [] (auto& s) { s.operators[1].decay = 20.0f; },
      [] (const auto& s) { return s.operators[1].decay == 10.0f; } },
    { "NaN decay is 0.3 s",
      [] (auto& s) { s.operators[2].decay = nan; },
      [] (const auto& s) { return s.operators[2].decay == 0.3f; } },
    { "NaN sustain is 0.75",
      [] (auto& s) { s.operators[2].sustain = nan; },
      [] (const auto& s) { return s.operators[2].sustain == 0.75f; } },
};

class FmBankClamps : public testing::TestWithParam<ClampCase>
{
};

TEST_P (FmBankClamps, SanitiseEveryField)
{
    // Starts from the default settings and spoils one field, so a row tests that field alone.
    FmOperatorBankSettings s;
    GetParam().edit (s);
    EXPECT_TRUE (GetParam().holds (FmOperatorBank::sanitised (s))) << GetParam().label;
}

// The labels contain spaces and cannot serve as test names; they appear in the failure message
// instead.
INSTANTIATE_TEST_SUITE_P (States,
                          FmBankClamps,
                          testing::ValuesIn (clampCases),
                          [] (const auto& info) { return "case" + std::to_string (info.index); });

TEST (FmBankClamps, AlgorithmSevenPlaysAsFiveAndANanRatioAsOne)
{
    constexpr double hz = 330.0;
    auto seven = flatBank (7, { 1.0f, nan, 3.0f, 1.0f }, { 1.0f, 0.8f, 0.6f, 0.4f }, 0.5f);
    auto five = flatBank (5, { 1.0f, 1.0f, 3.0f, 1.0f }, { 1.0f, 0.8f, 0.6f, 0.4f }, 0.5f);
    auto a = startedBank (seven);
    auto b = startedBank (five);
    // Reading the stored value shows that applySettings cleans its input itself, without the
    // caller going through sanitised first.
    EXPECT_EQ (a->algorithm, 5);
    EXPECT_TRUE (sameSamples (renderMany (*a, hz, 3000), renderMany (*b, hz, 3000)));
}

TEST (FmBankClamps, AReleaseOfZeroFadesInOneMillisecond)
{
    auto settings = flatBank (5, { 1.0f, 2.0f, 3.0f, 4.0f }, { 1.0f, 1.0f, 1.0f, 1.0f }, 0.0f);
    // Written after flatBank so that the raw zero reaches applySettings.
    for (auto& op : settings.operators)
        op.release = 0.0f;
    auto bank = startedBank (settings);
    settle (*bank, 500.0);
    bank->releaseNote();
    for (const auto& e : bank->envelopes)
        EXPECT_EQ (e.stage, velmor::Envelope::release) << "released over 0.001 s, not cut";

    const auto tail = renderMany (*bank, 500.0, 96);
    // Adds three samples because a single one could fall on a zero crossing.
    EXPECT_GT (std::abs (tail[0]) + std::abs (tail[5]) + std::abs (tail[10]), 0.0f);
    // 0.001 s is 48 samples at 48 kHz; starting at 60 leaves a margin of 12.
    for (size_t k = 60; k < tail.size(); ++k)
        EXPECT_LT (std::abs (tail[k]), 1.0e-3f) << k;
}

TEST (FmOperatorBank, ReleaseFadesEveryOperatorOverItsReleaseTime)
{
    auto bank = startedBank (flatBank (5, { 1.0f, 2.0f, 3.0f, 4.0f }, { 1.0f, 1.0f, 1.0f, 1.0f }, 0.0f));
    settle (*bank, 500.0);
    bank->releaseNote();
    // 0.05 s * 48000 = 2400 samples, so the envelopes have to be idle right after this call.
    renderMany (*bank, 500.0, 2400); // the 50 ms release
    for (const auto& e : bank->envelopes)
        EXPECT_TRUE (e.isIdle());
    for (const float y : renderMany (*bank, 500.0, 256))
        EXPECT_LT (std::abs (y), 1.0e-3f);
}

//==============================================================================
// In the unit

constexpr int fmEngine = 4;

// Gives a unit with a held note at 220 Hz and phase 0. The engine and the bank are set before the
// note starts, and the phase is reset before it too.
std::unique_ptr<velmor::OscillatorUnit> fmUnit (const FmOperatorBankSettings& bank)
{
    auto unit = std::make_unique<velmor::OscillatorUnit>();
    unit->prepare (rate, velmor::getFactoryCoreTables(), 0.0);
    auto s = velmor::SourceModelSettings::defaults();
    s.head.engineId = fmEngine;
    unit->applyModelSettings (s, bank);
    unit->setFrequency (220.0);
    unit->resetAtPhase (0.0);
    unit->startNote (true);
    applyUnitModOffsets (*unit);
    // Cleared so that a later true can only come from the change a test makes itself.
    unit->declickPending = false;
    return unit;
}

TEST (FmOperatorUnit, AnAlgorithmChangeDeclicksAndTheSameAlgorithmDoesNot)
{
    const auto bank = flatBank (0, { 1.0f, 1.5f, 1.0f, 1.0f }, { 1.0f, 1.0f, 0.0f, 0.0f }, 0.5f);
    auto unit = fmUnit (bank);
    // Lets the note sound first, so there is a running output for the declick to continue from.
    for (int k = 0; k < 500; ++k)
        unit->renderSample (0.0f, 0.0, 0, 0.0f, 0.0f, 0, 0.0f, false);

    unit->applyModelSettings (unit->settings, bank);
    EXPECT_FALSE (unit->declickPending) << "the same bank again";

    auto next = bank;
    next.algorithm = 5;
    unit->applyModelSettings (unit->settings, next);
    EXPECT_TRUE (unit->declickPending);
    EXPECT_EQ (unit->fmBank.algorithm, 5);

    // Taken before the next render, because the first sample of the new algorithm is measured
    // against it.
    const float before = unit->lastOutput;
    const float first = unit->renderSample (0.0f, 0.0, 0, 0.0f, 0.0f, 0, 0.0f, false);
    EXPECT_NEAR (first, before, 0.05f) << "the new algorithm starts from the previous output";
}

TEST (FmOperatorUnit, SwitchingToTheEngineStartsTheOperatorsAtTheUnitsPhase)
{
    auto unit = std::make_unique<velmor::OscillatorUnit>();
    unit->prepare (rate, velmor::getFactoryCoreTables(), 0.0);
    unit->setFrequency (220.0);
    unit->resetAtPhase (0.3);
    unit->startNote (true);
    // Copies the unit's current settings and changes only the engine, so nothing else can explain
    // what follows.
    auto s = unit->settings;
    s.head.engineId = fmEngine;
    unit->applyModelSettings (s, {});
    // No sample is rendered between the reset and the switch, so the phases must equal 0.3
    // exactly.
    for (const double p : unit->fmBank.phases)
        EXPECT_EQ (p, 0.3);
    EXPECT_TRUE (unit->declickPending);
    // The note is held during the switch, so the new operators begin with their attack and not in
    // silence.
    for (const auto& e : unit->fmBank.envelopes)
        EXPECT_EQ (e.stage, velmor::Envelope::attack);

    // Without a held note the envelopes release at once.
    auto idle = std::make_unique<velmor::OscillatorUnit>();
    idle->prepare (rate, velmor::getFactoryCoreTables(), 0.0);
    idle->applyModelSettings (s, {});
    for (const auto& e : idle->fmBank.envelopes)
        EXPECT_EQ (e.stage, velmor::Envelope::release);
}

TEST (FmOperatorUnit, PhasesFollowSetPhaseAndTheReleaseReachesTheEnvelopes)
{
    auto unit = fmUnit ({});
    // Moves the phases and fills the operator outputs, so the checks below see the work of
    // setPhase and not of the start.
    for (int k = 0; k < 100; ++k)
        unit->renderSample (0.0f, 0.0, 0, 0.0f, 0.0f, 0, 0.0f, false);
    unit->setPhase (0.625);
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ (unit->fmBank.phases[i], 0.625);
        EXPECT_EQ (unit->fmBank.outputs[i], 0.0f) << "feedback memory cleared";
    }

    unit->releaseNote();
    EXPECT_FALSE (unit->noteHeld);
    for (const auto& e : unit->fmBank.envelopes)
        EXPECT_EQ (e.stage, velmor::Envelope::release);
}

TEST (FmOperatorUnit, RenderingAndAlgorithmChangesAllocateNothing)
{
    auto unit = fmUnit ({});
    std::vector<float> block (256);
    // Counting starts once the unit and the buffer exist, since building them allocates.
    velmor::test::ScopedAllocationCounter counter;
    for (int b = 0; b < 24; ++b)
    {
        FmOperatorBankSettings bank;
        // Runs through algorithms 0 to 5 four times, so from the second block on each one brings
        // an algorithm change.
        bank.algorithm = b % 6;
        bank.feedback = 0.5f;
        unit->applyModelSettings (unit->settings, bank);
        unit->renderBlock (block.data(), 256, 0.4f, 0.0, 0, 0.0f, 0, 0.0f);
        // Overwrites the first 64 samples, so the final check covers both ways of rendering: 64
        // single samples and 192 left from the block.
        for (int i = 0; i < 64; ++i)
            block[static_cast<size_t> (i)] = unit->renderSample (0.4f, 0.0, 0, 0.0f, -0.2f, 0, 0.0f, false);
    }
    EXPECT_EQ (counter.allocations(), 0u);
    for (const float y : block)
        EXPECT_TRUE (std::isfinite (y));
}

TEST (FmOperatorUnit, SettledBlocksWithoutFeedbackAllocateNothing)
{
    // Without feedback and with the smoothers still, blocks take the four-sample path.
    auto unit = fmUnit ({});
    std::vector<float> block (256);
    // 2048 samples, about 43 ms, bring the smoothers to rest before counting starts.
    for (int b = 0; b < 8; ++b)
        unit->renderBlock (block.data(), 256, 0.4f, 0.0, 0, 0.0f, 0, 0.0f);
    velmor::test::ScopedAllocationCounter counter;
    for (int b = 0; b < 48; ++b)
    {
        FmOperatorBankSettings bank;
        // Holds an algorithm for eight blocks, so the change is followed by settled blocks; 48
        // blocks cover all six algorithms.
        bank.algorithm = b / 8 % 6;
        unit->applyModelSettings (unit->settings, bank);
        // The lengths go 1, 6, 11, 16 and so on, which leaves 1, 2, 3 and 0 samples over after
        // groups of four. The longest is 1 + 47 * 5 = 236 and fits the buffer of 256.
        unit->renderBlock (block.data(), 1 + b * 5, 0.4f, 0.0, 0, 0.0f, 0, 0.0f);
    }
    EXPECT_EQ (counter.allocations(), 0u);
    for (const float y : block)
        EXPECT_TRUE (std::isfinite (y));
}

} // namespace
