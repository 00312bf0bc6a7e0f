#include "FilterSweepHarness.h"

#include "engine/filters/FilterUnit.h"
#include "support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstdint>
#include <limits>
#include <memory>
#include <numbers>
#include <numeric>
#include <random>
#include <string>
#include <vector>

// Measured responses of the diffuser network, the spectrum cascade and the
// vowel formant bank, rendered through a filter channel.

namespace
{

using filtersweep::gainDb;
using velmor::CurveBank;
using velmor::DiffuserStage;
using velmor::FilterUnit;

constexpr double pi = std::numbers::pi;

double toDb (double gain)
{
    return 20.0 * std::log10 (std::max (gain, 1.0e-12));
}

//==============================================================================
// Diffuser network.

/** A channel of the clean model with the diffuser on from prepare (so that a
    unit on its own holds the lines), tuned by cutoff and resonance. */
std::unique_ptr<FilterUnit> diffuserUnit (float cutoffHz, float resonance, float dampingPercent, float levelDb)
{
    auto unit = std::make_unique<FilterUnit>();
    unit->setDiffuser (1.0f, dampingPercent, levelDb);
    unit->prepare (48000.0, 0.0);
    unit->setMode (0);
    unit->setCutoffAndResonance (cutoffHz, resonance);
    return unit;
}

/** Feeds 50 ms of seeded noise, then silence, and returns how long (ms) after
    the input stopped the 10 ms RMS stays within 40 dB of its level in the
    first 10 ms of silence. */
double tailMsTo40DbDown (FilterUnit& unit)
{
    constexpr double rate = 48000.0;
    constexpr int burst = 2400;
    constexpr int window = 480;
    constexpr int windows = 200; // two seconds
    std::minstd_rand random (7);
    std::uniform_real_distribution<float> noise (-0.5f, 0.5f);
    for (int n = 0; n < burst; ++n)
        unit.processSample (noise (random), 1.0f, 0);

    std::vector<double> rms;
    for (int w = 0; w < windows; ++w)
    {
        double sum = 0.0;
        for (int n = 0; n < window; ++n)
        {
            const double y = unit.processSample (0.0f, 1.0f, 0);
            sum += y * y;
        }
        rms.push_back (std::sqrt (sum / window));
    }
    const double reference = rms.front();
    for (size_t w = 0; w < rms.size(); ++w)
        if (toDb (rms[w]) < toDb (reference) - 40.0)
            return 1000.0 * static_cast<double> (w * window) / rate;
    return 1000.0 * windows * window / rate;
}

TEST (DiffuserNetworkResponse, HighResonanceLeavesALongTail)
{
    auto unit = diffuserUnit (100.0f, 0.9f, 0.0f, 0.0f);
    EXPECT_GT (tailMsTo40DbDown (*unit), 200.0);
}

TEST (DiffuserNetworkResponse, ResonanceLengthensTheTail)
{
    auto longTail = diffuserUnit (100.0f, 0.9f, 0.0f, 0.0f);
    auto shortTail = diffuserUnit (100.0f, 0.2f, 0.0f, 0.0f);
    EXPECT_GT (tailMsTo40DbDown (*longTail), 2.0 * tailMsTo40DbDown (*shortTail));
}

TEST (DiffuserNetworkResponse, FirstEchoArrivesAfterTheShortestLongLine)
{
    // At 1 kHz the shortest long line delays 39.05 samples, read through the
    // interpolation from 38 samples back; the all-pass lines pass their input
    // at once, so nothing reaches the output before sample 38.
    auto unit = diffuserUnit (1000.0f, 0.5f, 0.0f, 0.0f);
    int first = -1;
    for (int n = 0; n < 400 && first < 0; ++n)
        if (std::abs (unit->processSample (n == 0 ? 1.0f : 0.0f, 1.0f, 0)) > 1.0e-6f)
            first = n;
    EXPECT_EQ (first, 38);
}

TEST (DiffuserNetworkResponse, RetunedEchoArrivesWhereverTheRingsStand)
{
    // The read taps move with the write positions: after any length of
    // silence (wrapping the rings or not) and a retune, an impulse's first
    // echo comes floor (48000 x 0.8135 / cutoff - 0.5) samples later, the
    // whole samples of the shortest long line's delay.
    struct Case
    {
        int silentSamples; // before the retune; the shortest long line's ring holds 1961 at 48 kHz
        float cutoffHz;
        int firstEcho;
    };
    for (const Case c : { Case{ 0, 1000.0f, 38 },
                          Case{ 100, 500.0f, 77 },
                          Case{ 1960, 3000.0f, 12 },
                          Case{ 2500, 1000.0f, 38 },
                          Case{ 5000, 20.0f, 1951 },
                          Case{ 3923, 3000.0f, 12 } })
    {
        auto unit = diffuserUnit (200.0f, 0.5f, 0.0f, 0.0f);
        for (int n = 0; n < c.silentSamples; ++n)
            ASSERT_EQ (unit->processSample (0.0f, 1.0f, 0), 0.0f);
        unit->setCutoffAndResonance (c.cutoffHz, 0.5f);
        int first = -1;
        for (int n = 0; n < 2500 && first < 0; ++n)
            if (std::abs (unit->processSample (n == 0 ? 1.0f : 0.0f, 1.0f, 0)) > 1.0e-7f)
                first = n;
        EXPECT_EQ (first, c.firstEcho) << "after " << c.silentSamples << " silent samples, retuned to " << c.cutoffHz
                                       << " Hz";
    }
}

TEST (DiffuserNetworkResponse, SettledBypassOfAStoppingModelHandsTheInputOnAheadOfTheNetwork)
{
    // Models 4 and 7 and above stop under a settled bypass: with the diffuser
    // on, the input passes exactly and the network's rings stand still. The
    // clean model in bypass runs the network beneath its dry mix (the rings
    // move), and out of bypass the network sounds.
    struct Case
    {
        int model;
        int mode;
        bool passesExactly;
        bool ringsMove;
    };
    for (const Case c : { Case{ 7, 3, true, false },
                          Case{ 4, 3, true, false },
                          Case{ 11, 3, true, false },
                          Case{ 0, 3, true, true },
                          Case{ 7, 0, false, true } })
    {
        auto unit = diffuserUnit (1000.0f, 0.5f, 0.0f, 0.0f);
        unit->setModel (c.model);
        unit->setMode (c.mode);
        unit->setCutoffAndResonance (1000.0f, 0.5f);
        unit->reset(); // the dry mix stands at its target
        // Let the lines fill.
        for (int n = 0; n < 48000; ++n)
            unit->processSample (0.25f * std::sin (0.01f * static_cast<float> (n)), 1.0f, 0);
        const auto positionBefore = unit->diffuser.lines.writePosition (0);
        bool exact = true;
        for (int n = 0; n < 64; ++n)
        {
            const float x = 0.5f * std::sin (0.037f * static_cast<float> (n)) + 0.01f;
            exact = exact && unit->processSample (x, 1.0f, 0) == x;
        }
        const bool moved = unit->diffuser.lines.writePosition (0) != positionBefore;
        EXPECT_EQ (exact, c.passesExactly) << "model " << c.model << ", mode " << c.mode;
        EXPECT_EQ (moved, c.ringsMove) << "model " << c.model << ", mode " << c.mode;
    }
}

TEST (DiffuserNetworkResponse, LoudInputStaysFiniteAndBounded)
{
    auto unit = diffuserUnit (300.0f, 1.0f, 0.0f, 48.0f);
    for (int n = 0; n < 48000; ++n)
    {
        const float x = (n / 100) % 2 == 0 ? 1.0e6f : -1.0e6f;
        const float y = unit->processSample (n % 997 == 0 ? std::nanf ("") : x, 1.0f, 0);
        ASSERT_TRUE (std::isfinite (y)) << n;
        ASSERT_LE (std::abs (y), 32.0f) << n;
    }
}

TEST (DiffuserNetworkResponse, ServedOnDemandPassesTheInputUntilItsLinesCome)
{
    auto unit = std::make_unique<FilterUnit>();
    unit->lineMemory.servedOnDemand = true;
    unit->prepare (96000.0, 48000.0);
    unit->setMode (0);
    unit->setCutoffAndResonance (200.0f, 0.9f);
    EXPECT_EQ (unit->lineMemory.getHeldBytes(), 0u);

    unit->setDiffuser (1.0f, 0.0f, 0.0f);
    EXPECT_TRUE (unit->lineMemory.isDiffuserWanted());
    EXPECT_TRUE (unit->lineMemory.needsService());
    EXPECT_EQ (unit->processSample (0.25f, 1.0f, 0), 0.25f);

    ASSERT_TRUE (unit->lineMemory.service());
    // Laid out for four times the host rate.
    size_t samples = 0;
    for (const int length : velmor::DiffuserStage::lineLengthsFor (192000.0))
        samples += static_cast<size_t> (length);
    EXPECT_EQ (unit->lineMemory.getHeldBytes(), samples * sizeof (float));
    unit->processSample (1.0f, 1.0f, 0);
    EXPECT_TRUE (unit->lineMemory.isDiffuserAttached());
    // The lines view the render rate's lengths.
    EXPECT_EQ (static_cast<int> (unit->diffuser.lines.samples[0].size()),
               velmor::DiffuserStage::lineLengthsFor (96000.0)[0]);
    double tail = 0.0;
    for (int n = 0; n < 9600; ++n)
        tail += std::abs (unit->processSample (0.0f, 1.0f, 0));
    EXPECT_GT (tail, 1.0e-3);

    unit->setDiffuser (0.0f, 0.0f, 0.0f);
    EXPECT_FALSE (unit->lineMemory.isDiffuserAttached());
    EXPECT_TRUE (unit->lineMemory.service());
    EXPECT_EQ (unit->lineMemory.getHeldBytes(), 0u);
}

TEST (DiffuserNetworkResponse, NetworksAllocateNothingOnTheAudioThread)
{
    // A voice's channel: lines served on demand. Switching, designing,
    // processing, resetting and a quality change (a new render rate at the
    // same host rate) all run without a heap allocation.
    auto unit = std::make_unique<FilterUnit>();
    unit->lineMemory.servedOnDemand = true;
    unit->prepare (96000.0, 48000.0);
    unit->setMode (0);
    unit->setDiffuser (1.0f, 20.0f, 6.0f);
    ASSERT_TRUE (unit->lineMemory.service());

    CurveBank block;
    block.graphicEnabled = 1;
    velmor::test::ScopedAllocationCounter counter;
    for (int round = 0; round < 2; ++round)
    {
        unit->setCutoffAndResonance (300.0f, 0.8f);
        for (int n = 0; n < 2000; ++n)
            unit->processSample (0.3f * std::sin (0.01f * n), 1.0f, 0);
        unit->setDiffuser (0.0f, 20.0f, 6.0f);
        unit->configureSpectrumCascade (block, 0.4f, 0.6f, 3.0f);
        for (int n = 0; n < 2000; ++n)
            unit->processSample (0.3f * std::sin (0.01f * n), 1.0f, 0);
        block.graphicEnabled = 0;
        unit->configureSpectrumCascade (block, 0.4f, 0.6f, 3.0f);
        block.graphicEnabled = 1;
        unit->setModel (5);
        unit->setSpectrumOption ({ 1.0f, 40.0f, 1.5f, 2.0f, -12.0f });
        for (int n = 0; n < 2000; ++n)
            unit->processSample (0.3f * std::sin (0.01f * n), 1.0f, 0);
        unit->setModel (0);
        unit->setDiffuser (1.0f, 20.0f, 6.0f);
        unit->reset();
        unit->prepare (round == 0 ? 192000.0 : 96000.0, 48000.0);
    }
    EXPECT_EQ (counter.allocations(), 0u);
}

TEST (DiffuserNetworkResponse, UnitOnItsOwnHoldsNoLinesWithoutTheDiffuser)
{
    auto plain = std::make_unique<FilterUnit>();
    plain->prepare (48000.0, 0.0);
    auto withDiffuser = std::make_unique<FilterUnit>();
    withDiffuser->setDiffuser (1.0f, 0.0f, 0.0f);
    withDiffuser->prepare (48000.0, 0.0);
    EXPECT_GT (withDiffuser->lineMemory.getHeldBytes(), plain->lineMemory.getHeldBytes());
    EXPECT_FALSE (plain->diffuser.hasLines());
}

TEST (DiffuserNetworkResponse, ResetClearsTheTail)
{
    auto unit = diffuserUnit (100.0f, 0.9f, 0.0f, 0.0f);
    for (int n = 0; n < 2400; ++n)
        unit->processSample (0.5f * std::sin (0.05f * n), 1.0f, 0);
    unit->reset();
    for (int n = 0; n < 9600; ++n)
        ASSERT_EQ (unit->processSample (0.0f, 1.0f, 0), 0.0f) << n;
}

/** One passage through the network on its own lines: seeded noise with
    silent stretches (tails decaying towards the subnormal range), a burst
    at 1e6, single huge, infinite, NaN, subnormal and negative-zero inputs,
    a NaN cutoff for a while and a swept cutoff at the end. Returns a hash
    of every output, then of the lines' positions, interpolation states,
    damping states and samples. */
struct DiffuserPassage
{
    const char* label;
    double rate, cutoffHz, resonance, dampingAmount, levelDb;
    uint64_t recordedHash;
};

uint64_t diffuserPassageHash (const DiffuserPassage& passage)
{
    DiffuserStage stage;
    stage.setRate (passage.rate);
    const auto lengths = DiffuserStage::lineLengthsFor (passage.rate);
    std::vector<float> storage (static_cast<size_t> (std::accumulate (lengths.begin(), lengths.end(), 0)));
    stage.attachLines (storage.data(), lengths, lengths);

    uint64_t hash = 1469598103934665603ull;
    const auto add = [&hash] (const void* data, size_t bytes)
    {
        const auto* b = static_cast<const unsigned char*> (data);
        for (size_t i = 0; i < bytes; ++i)
        {
            hash ^= b[i];
            hash *= 1099511628211ull;
        }
    };
    uint32_t seed = 12345;
    for (int n = 0; n < 24000; ++n)
    {
        double cutoff = passage.cutoffHz;
        if (n >= 6000 && n < 6500)
            cutoff = std::numeric_limits<double>::quiet_NaN();
        if (n >= 16000)
            cutoff = passage.cutoffHz * (1.0 + 0.5 * std::sin (n * 0.001));
        stage.design (cutoff, passage.resonance, passage.dampingAmount, passage.levelDb);
        seed = seed * 1664525u + 1013904223u;
        float x = static_cast<float> (seed >> 8) / 16777216.0f - 0.5f;
        if (n % 7000 >= 4000)
            x = 0.0f;
        const std::array<float, 5> oddInputs{
            1.0e30f, std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN(), 1.0e-40f, -0.0f
        };
        if (n >= 3000 && n < 3005)
            x = oddInputs[static_cast<size_t> (n - 3000)];
        if (n >= 9000 && n < 9100)
            x = 1.0e6f;
        const float y = stage.process (x);
        add (&y, sizeof y);
    }
    const auto& lines = stage.lines;
    for (int i = 0; i < DiffuserStage::lineCount; ++i)
    {
        const uint64_t writePosition = lines.writePosition (i);
        const uint64_t readPosition = lines.readPosition (i);
        add (&writePosition, sizeof writePosition);
        add (&readPosition, sizeof readPosition);
        add (&lines.previousRead[static_cast<size_t> (i)], sizeof (double));
        add (&lines.previousOutput[static_cast<size_t> (i)], sizeof (double));
    }
    add (stage.dampingStates.data(), sizeof (stage.dampingStates));
    add (storage.data(), storage.size() * sizeof (float));
    return hash;
}

// Recorded from the network computed one line at a time; a faster form of
// the sample step must round every value alike and leave each hash as is.
const DiffuserPassage diffuserPassages[] = {
    { "default_96k", 96000.0, 160.0, 0.3, 0.3, 6.0, 0xaeb2d580cbdfac2dull },
    { "lowest_cutoff_full_resonance_48k", 48000.0, 20.0, 1.0, 0.0, 0.0, 0x5498c1c231b28a46ull },
    { "highest_cutoff_and_level_192k", 192000.0, 20000.0, 0.9, 1.0, 48.0, 0x5c7cae1f29420a28ull },
    { "lowest_rate", 8000.0, 1000.0, 0.0, 0.5, 12.0, 0x3d9bae65fde29612ull },
    { "short_delays_96k", 96000.0, 2500.0, 0.95, 0.1, 0.0, 0xdc78053f20b9cfefull },
    { "driven_44k1", 44100.0, 55.0, 0.7, 0.8, 30.0, 0xd62d6f81839f88cbull },
};

class DiffuserRecordedPassage : public testing::TestWithParam<DiffuserPassage>
{
};

TEST_P (DiffuserRecordedPassage, OutputsAndStatesKeepTheirRecordedHash)
{
    EXPECT_EQ (diffuserPassageHash (GetParam()), GetParam().recordedHash)
        << "the network's outputs or states changed at " << GetParam().label;
}

INSTANTIATE_TEST_SUITE_P (Passages,
                          DiffuserRecordedPassage,
                          testing::ValuesIn (diffuserPassages),
                          [] (const testing::TestParamInfo<DiffuserPassage>& info)
                          { return std::string (info.param.label); });

//==============================================================================
// Spectrum cascade.

/** A block whose first band has the given mode, width and position and whose other bands are off. */
CurveBank oneBand (int mode, float width, float position = 0.5f)
{
    CurveBank block;
    block.graphicEnabled = 1;
    for (auto& shape : block.curves)
    {
        shape.value = 0.5f;
        for (auto& band : shape.points)
            band = { 0, 0.5f, 0.5f, mode };
        shape.points[0] = { 1, position, width, mode };
    }
    return block;
}

filtersweep::Configure cascadeAt (const CurveBank& block, float resonance)
{
    return [block, resonance] (FilterUnit& unit)
    {
        unit.setMode (0);
        unit.configureSpectrumCascade (block, 0.5f, resonance, 0.0f);
        unit.setCutoffAndResonance (1000.0f, resonance);
    };
}

constexpr double bandHz = 514.46085720908479;
const double unityLevelDb = toDb (3.998596 * 0.25); // level 0.5

/** Trapezoidal state-variable low-pass of damping k at rate, cutoff fc. */
double stateVariableLowPassDb (double f, double fc, double k, double rate)
{
    const double o = std::tan (pi * f / rate) / std::tan (pi * fc / rate);
    return toDb (1.0 / std::abs (std::complex<double> (1.0 - o * o, k * o)));
}

TEST (SpectrumCascadeResponse, LowPassBandFollowsTheStateVariableDesign)
{
    // Width 0: k = 2, the band's corner at 514.46 Hz (prepare at 48 kHz: the cascade runs at 48 kHz).
    const auto configure = cascadeAt (oneBand (1, 0.0f), 0.5f);
    for (const double f : { 100.0, bandHz, 2000.0, 8000.0 })
        EXPECT_NEAR (
            gainDb (configure, 48000.0, f), stateVariableLowPassDb (f, bandHz, 2.0, 48000.0) + unityLevelDb, 0.05)
            << f;
}

TEST (SpectrumCascadeResponse, BellPeaksByItsDampingRatioAndNotchCuts)
{
    // Resonance 1 and width 0.4: L = 0.8; at the centre the band output is 1 / k of the input.
    const double l4 = std::pow (0.8, 4.0);
    const double k = 1.0 / (52.945751744713228 * l4 + 0.5);
    const double n = 1.6580792685042935 * l4;
    const auto bell = cascadeAt (oneBand (6, 0.4f), 1.0f);
    EXPECT_NEAR (gainDb (bell, 48000.0, bandHz), toDb (n / k) + unityLevelDb, 0.2);
    EXPECT_NEAR (gainDb (bell, 48000.0, bandHz / 8.0), unityLevelDb, 0.5);

    const auto notch = cascadeAt (oneBand (5, 0.4f), 1.0f);
    EXPECT_LT (gainDb (notch, 48000.0, bandHz), -40.0);
    EXPECT_NEAR (gainDb (notch, 48000.0, bandHz * 8.0), unityLevelDb, 0.5);
}

TEST (SpectrumCascadeResponse, AllPassBandKeepsTheLevel)
{
    const auto allPass = cascadeAt (oneBand (3, 0.5f), 0.5f);
    for (const double f : { 100.0, bandHz, 3000.0 })
        EXPECT_NEAR (gainDb (allPass, 48000.0, f), unityLevelDb, 0.05) << f;
}

TEST (SpectrumCascadeResponse, EveryRateIslandGivesTheSameCorner)
{
    // Render 48 kHz at host 24 (direction 0), 192 kHz at host 48 (+1), 44.1 kHz at host 44.1 (-1).
    struct Rates
    {
        double render;
        double host;
    };
    for (const auto r : { Rates{ 48000.0, 0.0 }, Rates{ 192000.0, 48000.0 }, Rates{ 44100.0, 44100.0 } })
    {
        auto unit = std::make_unique<FilterUnit>();
        unit->prepare (r.render, r.host);
        cascadeAt (oneBand (1, 0.0f), 0.5f) (*unit);
        const double w = 2.0 * pi * bandHz / r.render;
        const int settle = static_cast<int> (0.15 * r.render);
        const int measure = static_cast<int> (0.2 * r.render);
        std::complex<double> sum{};
        for (int i = 0; i < settle + measure; ++i)
        {
            const double y = unit->processSample (static_cast<float> (0.01 * std::sin (w * i)), 1.0f, 0);
            if (i >= settle)
                sum += y * std::polar (1.0, -w * i);
        }
        const double measured = toDb (2.0 * std::abs (sum) / measure / 0.01);
        EXPECT_NEAR (measured, toDb (0.5) + unityLevelDb, 0.3) << r.render;
    }
}

TEST (SpectrumCascadeResponse, SilenceStaysSilentAndNothingRunsAwayOnExtremeInput)
{
    auto unit = std::make_unique<FilterUnit>();
    unit->prepare (48000.0, 0.0);
    cascadeAt (oneBand (6, 1.0f), 1.0f) (*unit);
    for (int n = 0; n < 4800; ++n)
        ASSERT_EQ (unit->processSample (0.0f, 1.0f, 0), 0.0f);
    for (const float x : filtersweep::extremeInputs)
        for (int n = 0; n < 200; ++n)
            ASSERT_TRUE (std::isfinite (unit->processSample (x, 1.0f, 0))) << x;
}

//==============================================================================
// Vowel formant bank of the Formant model.

filtersweep::Configure formantBank (float position, float levelDb)
{
    return [position, levelDb] (FilterUnit& unit)
    {
        unit.setModel (5);
        unit.setMode (0);
        unit.setSpectrumOption ({ 1.0f, 100.0f * position, 1.0f, 1.0f, levelDb });
        unit.setCutoffAndResonance (1000.0f, 0.0f);
    };
}

TEST (VowelFormantBankResponse, FirstVowelPeaksAtItsFormants)
{
    const auto bank = formantBank (0.0f, -120.0f);
    // F1 650 Hz: the resonator's gain 5.925 (+15.45 dB) with a little of its neighbours.
    EXPECT_NEAR (gainDb (bank, 48000.0, 650.0), toDb (5.925), 1.0);
    for (const auto& [formant, below, above] :
         { std::array<double, 3>{ 650.0, 500.0, 800.0 }, std::array<double, 3>{ 1080.0, 950.0, 1300.0 } })
    {
        const double peak = gainDb (bank, 48000.0, formant);
        EXPECT_GT (peak, gainDb (bank, 48000.0, below) + 6.0) << formant;
        EXPECT_GT (peak, gainDb (bank, 48000.0, above) + 6.0) << formant;
    }
}

TEST (VowelFormantBankResponse, LastVowelMovesTheFirstFormantDown)
{
    const auto bank = formantBank (1.0f, -120.0f);
    EXPECT_GT (gainDb (bank, 48000.0, 202.0), gainDb (bank, 48000.0, 650.0) + 12.0);
}

TEST (VowelFormantBankResponse, DirectPathLevelAndItsMute)
{
    // Far below every formant the direct path dominates: 0 dB passes, -120 dB mutes it.
    EXPECT_NEAR (gainDb (formantBank (0.0f, 0.0f), 48000.0, 40.0), 0.0, 0.5);
    EXPECT_LT (gainDb (formantBank (0.0f, -120.0f), 48000.0, 40.0), -15.0);
}

} // namespace
