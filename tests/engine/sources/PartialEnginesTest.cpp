// The partial engines of engine 13: the Lumen modal and harmonic sources
// (source kind 2) and the Overtone live bank and designer, measured from
// rendered samples; their shared tables; the allocation guard.

#include "UnitSpectrum.h"

#include "engine/snapshot/SourceBlock.h"
#include "engine/sources/AdditivePartialTable.h"
#include "engine/sources/OscillatorUnit.h"
#include "engine/sources/PartialDesignLaws.h"
#include "engine/sources/SourceControlDescriptors.h"
#include "engine/sources/SpectralProfiles.h"
#include "engine/voice/VoiceSourceSettings.h"
#include "support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <numbers>
#include <vector>

namespace
{

using velmor::OscillatorUnit;
using velmor::SourceModelSettings;
using velmor::test::decibels;
namespace pc = velmor::partialcontrol;
namespace option = velmor::harmonicoption;

constexpr double rate = 48000.0;
constexpr int overtone = 13;
constexpr int lumenKind = 2;
/** P1 of this value makes a stretch or spacing of exactly 1 (harmonic). */
constexpr float harmonicSpacing = 0.75f / 7.75f;

using Edit = std::function<void (SourceModelSettings&)>;

// The four renderers of engine 13. The order has no meaning of its own; settingsFor turns a value
// into the fields that select the renderer.
enum class Road
{
    modal,
    harmonic,
    live,
    designer,
};

SourceModelSettings settingsFor (Road road)
{
    auto s = SourceModelSettings::defaults();
    s.head.engineId = overtone;
    // The source kind parts the Lumen roads from the Overtone ones; within a pair, one of the two
    // flags below makes the choice.
    s.head.sourceKind = (road == Road::modal || road == Road::harmonic) ? lumenKind : 0;
    s.head.lumenModal = road == Road::modal;
    s.head.partialStructureMode = road == Road::designer;
    return s;
}

// Returns a unit with its note started and no sample rendered yet. The edit runs after the road's
// own fields are set, so it can override them. The seed is fixed, so two units made with the same
// arguments render the same samples, which the block tests build on.
std::unique_ptr<OscillatorUnit> playing (Road road, double hz, const Edit& edit = {}, int note = 57)
{
    auto s = settingsFor (road);
    if (edit)
        edit (s);
    auto unit = std::make_unique<OscillatorUnit>();
    unit->prepare (rate, nullptr, 0.0);
    unit->applyModelSettings (s, {});
    unit->setSeed (11);
    unit->setFrequency (hz);
    unit->setNoteAndVelocity (1.0f, false, note);
    unit->resetAtPhase (0.0);
    unit->startNote (true);
    velmor::applyUnitModOffsets (*unit);
    return unit;
}

/** The next sample; the first argument is the table position (modal) or the Shape (Overtone). */
float next (OscillatorUnit& unit, float position = 0.0f)
{
    return unit.renderSample (position, 0.0, 0, 0.0f, 0.0f, 0, 0.0f, false);
}

struct Rendered
{
    std::vector<float> mid, side;
};

// Goes on from wherever the unit stands, so a second call gives the samples that follow the first.
// Index 0 is the next sample and not the start of the note.
Rendered render (OscillatorUnit& unit, int samples, float position = 0.0f)
{
    Rendered r;
    for (int i = 0; i < samples; ++i)
    {
        r.mid.push_back (next (unit, position));
        r.side.push_back (unit.sideSample());
    }
    return r;
}

/** The amplitude of the sine at hz over [start, start + length), by
    correlation; exact for whole periods of partials of a common base. */
double toneAmplitude (const std::vector<float>& x, int start, int length, double hz)
{
    // Correlates with a cosine and a sine and takes the length of the pair, so the tone's phase
    // does not matter. A sine of amplitude 0.5 gives c = 0 and s = 0.25 x length, and twice that
    // over length is 0.5 again.
    double c = 0.0, s = 0.0;
    for (int i = start; i < start + length; ++i)
    {
        const double a = 2.0 * std::numbers::pi * hz * i / rate;
        c += x[static_cast<size_t> (i)] * std::cos (a);
        s += x[static_cast<size_t> (i)] * std::sin (a);
    }
    return 2.0 * std::hypot (c, s) / length;
}

double peak (const std::vector<float>& x, int start, int length)
{
    float m = 0.0f;
    for (int i = start; i < start + length; ++i)
        m = std::max (m, std::abs (x[static_cast<size_t> (i)]));
    return m;
}

// 375 Hz is 128 samples a period at 48 kHz: a window of 1,280 samples holds
// whole periods of every harmonic of it.
constexpr double base = 375.0;
constexpr int window = 1280;

// The level of harmonic n relative to harmonic m. The default start is 100 ms into the note, past
// its onset, and the ratio cancels any gain that both share.
double harmonicDb (const std::vector<float>& x, int n, int m, int start = 4800)
{
    return decibels (toneAmplitude (x, start, window, n * base) / toneAmplitude (x, start, window, m * base));
}

// Shared tables ----------------------------------------------------------------

TEST (PartialDesignLaws, TheNearestCycleOffsetIsTheRemainderBitForBit)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double below = std::nextafter (0.5, 0.0);
    const double above = std::nextafter (0.5, 1.0);
    const double justUnderOne = std::nextafter (1.0, 0.0);
    // The ties matter most: the remainder rounds to the even cycle, so 0.5 and 2.5 both give 0.5
    // but 1.5 gives -0.5. The neighbours of 0.5 lie on either side of the jump, and infinities
    // give NaN.
    for (const double x :
         { 0.0, -0.0, 0.25, -0.25, 0.5, -0.5, below, -below, above,   -above, 0.75,  -0.75, justUnderOne, -justUnderOne,
           1.0, -1.0, 1.5,  -1.5,  2.5, 7.25, -3.75, 1e-300, -1e-300, 1e17,   -1e17, inf,   -inf })
    {
        const double expected = std::remainder (x, 1.0);
        const double offset = velmor::nearestCycleOffset (x);
        // NaNs are only asked to be NaN, since their sign and payload bits may differ between two
        // ways of computing them.
        if (std::isnan (expected))
        {
            EXPECT_TRUE (std::isnan (offset)) << x;
            continue;
        }
        // Comparing bits also holds the sign of a zero result: the remainder of -1.0 is -0.0,
        // which == would take for +0.0.
        EXPECT_EQ (std::bit_cast<uint64_t> (offset), std::bit_cast<uint64_t> (expected)) << x;
    }
    EXPECT_TRUE (std::isnan (velmor::nearestCycleOffset (std::numeric_limits<double>::quiet_NaN())));

    // Differences of two phases in [0, 1), as the engines form them.
    uint32_t state = 0x9e3779b9u;
    // A small generator on 32-bit wrapping arithmetic. Dividing by 2^32 keeps the result in [0,
    // 1), and the fixed start gives the same phases on each run.
    const auto nextPhase = [&state]
    {
        state = state * 1664525u + 1013904223u;
        return static_cast<double> (state) / 4294967296.0;
    };
    // The difference of two such phases lies strictly between -1 and 1, so the result is the
    // difference itself or one cycle away from it.
    for (int i = 0; i < 20000; ++i)
    {
        const double x = nextPhase() - nextPhase();
        ASSERT_EQ (std::bit_cast<uint64_t> (velmor::nearestCycleOffset (x)),
                   std::bit_cast<uint64_t> (std::remainder (x, 1.0)))
            << x;
    }
}

TEST (AdditivePartialTable, RowsFollowTheGainAndOctaveLaws)
{
    const auto& t = velmor::additivePartialTable();
    for (const int n : { 1, 2, 3, 31, 100, 512 })
    {
        // Row n - 1 holds partial n.
        const auto& row = t[static_cast<size_t> (n - 1)];
        // The minimum matters for n = 1, where the law alone would give 1.26. Partial 2 already
        // lies below the limit, at about 1.2589 x 0.6598 = 0.831.
        EXPECT_NEAR (row.gain, std::min (1.0, 1.2589254118 * std::pow (n, -0.6)), 1e-6) << n;
        // Nine octaves span the table: log2 of 512 is 9, so the last row is at 1 and the first at
        // 0.
        EXPECT_NEAR (row.octave, std::log2 (n) / 9.0, 1e-6) << n;
    }
    EXPECT_EQ (t[0].gain, 1.0f);
    EXPECT_NEAR (t[511].octave, 1.0f, 1e-6f);
}

// One spectral profile and its values at a quarter, half and three quarters of its length and at
// its start, enough to tell the profiles apart.
struct TellingSamples
{
    int profile;
    float at0, at25, at50, at75;
};

class SpectralProfileTelling : public testing::TestWithParam<TellingSamples>
{
};

TEST_P (SpectralProfileTelling, SamplesAtTheQuarterPoints)
{
    // A profile has 1,025 points over [0, 1], so index 256 lies exactly at 0.25 and no
    // interpolation enters these values.
    const auto& p = velmor::spectralProfiles().profiles[static_cast<size_t> (GetParam().profile)];
    EXPECT_NEAR (p[0], GetParam().at0, 5e-4f);
    EXPECT_NEAR (p[256], GetParam().at25, 5e-4f);
    EXPECT_NEAR (p[512], GetParam().at50, 5e-4f);
    EXPECT_NEAR (p[768], GetParam().at75, 5e-4f);
}

INSTANTIATE_TEST_SUITE_P (KnownProfiles,
                          SpectralProfileTelling,
                          testing::Values (TellingSamples{ 0, 1.0f, 1.0f, 0.985f, 0.001f },
                                           TellingSamples{ 1, 1.0f, 0.001f, 0.008f, 0.001f },
                                           TellingSamples{ 2, 1.0f, 0.0f, 0.0f, 0.510f },
                                           TellingSamples{ 8, 1.0f, 1.0f, 0.037f, 1.0f }));

TEST (SpectralProfiles, EveryProfileIsOneAtBothEndsAndWithinZeroToOne)
{
    for (const auto& p : velmor::spectralProfiles().profiles)
    {
        EXPECT_EQ (p.front(), 1.0f);
        // Both ends are points of the table: the last one, index 1024, is position 1.
        EXPECT_EQ (p.back(), 1.0f);
        for (const float v : p)
            ASSERT_TRUE (v >= 0.0f && v <= 1.0f) << v;
    }
}

/** Dips below 0.2: local minima there. */
int notchesBelow (const std::array<float, 1025>& p, float level)
{
    // The fall from the left must be strict while the right side may be level, so a flat bottom
    // counts once, at its first point. The loop leaves out both end points, which have a neighbour
    // on one side only.
    int n = 0;
    for (size_t i = 1; i + 1 < p.size(); ++i)
        if (p[i] < level && p[i] < p[i - 1] && p[i] <= p[i + 1])
            ++n;
    return n;
}

TEST (SpectralProfiles, TheFirstFourAreDenseNotchPatterns)
{
    for (size_t s = 0; s < 4; ++s)
    {
        // The band from 50 to 90 asks for many notches without fixing their number, which may
        // differ between the four profiles.
        const int n = notchesBelow (velmor::spectralProfiles().profiles[s], 0.2f);
        EXPECT_GE (n, 50) << s;
        EXPECT_LE (n, 90) << s;
    }
}

TEST (SpectralProfiles, ShapeEightIsABroadBandStop)
{
    const auto& p = velmor::spectralProfiles().profiles[8];
    for (int i = 0; i <= 1024; ++i)
    {
        const double x = i / 1024.0;
        if (x <= 0.3 || x >= 0.7)
        {
            EXPECT_GT (p[static_cast<size_t> (i)], 0.97f) << x;
        }
    }
    // Indices 400 to 619 are positions from about 0.39 to 0.60, well inside the stop band. Only
    // the lowest value there has to be near zero, so the slopes are left free.
    EXPECT_LT (*std::min_element (p.begin() + 400, p.begin() + 620), 0.05f);
}

TEST (SpectralProfiles, TheGeneratorGivesTheRecordedTable)
{
    // FNV-1a over the bits of all 12 x 1,025 values: any change of the
    // generator (its control points, notches or interpolation) shows here.
    uint64_t h = 1469598103934665603ull;
    for (const auto& p : velmor::spectralProfiles().profiles)
        for (const float v : p)
        {
            // A value goes in as one 32-bit word and not byte by byte, and the profiles follow
            // each other in index order. Both belong to the recorded number.
            h ^= std::bit_cast<uint32_t> (v);
            h *= 1099511628211ull;
        }
    // The comparison is exact, so even a change in the last bit of one value fails. After an
    // intended change of the generator the number has to be recorded anew.
    EXPECT_EQ (h, 4323241019075574507ull);
}

TEST (SpectralProfiles, ReadsInterpolateLinearlyAndClampTheirArguments)
{
    const auto& p = velmor::spectralProfiles().profiles[3];
    // Position 100.5 / 1024 is halfway between points 100 and 101, so a linear read gives their
    // mean.
    EXPECT_NEAR (velmor::readSpectralProfile (3, 100.5 / 1024.0), 0.5 * (p[100] + p[101]), 1e-6);
    // Positions outside [0, 1] take the end points, and a profile number past the last takes the
    // last: 40 reads profile 11.
    EXPECT_EQ (velmor::readSpectralProfile (3, -2.0), p[0]);
    EXPECT_EQ (velmor::readSpectralProfile (3, 7.0), p[1024]);
    EXPECT_EQ (velmor::readSpectralProfile (40, 0.25), velmor::spectralProfiles().profiles[11][256]);
}

// The path from the snapshot ----------------------------------------------------

TEST (PartialEngineSettings, TheSynthesisCoreAndHarmonicOptionsReachTheUnitSettings)
{
    velmor::SourceBlock block;
    block.model = overtone;
    block.spectralCore = lumenKind;
    block.spectrumSmoothPartials = true;
    block.spectrumClusterTail = true;
    block.partialEdges = 1.0f;
    // Converts the snapshot's block as the engine would get it, so the checks below cover the
    // mapping of its fields and not merely the settings type.
    const auto s = velmor::makeSourceModelSettings (block, 120.0);
    EXPECT_EQ (s.head.sourceKind, lumenKind);
    EXPECT_TRUE (s.head.lumenOptions[option::smoothAmplitudes]);
    EXPECT_TRUE (s.head.lumenOptions[option::clusterTailContinue]);
    // An option the block leaves alone has to stay off; without this line, a mapping that switched
    // everything on would pass.
    EXPECT_FALSE (s.head.lumenOptions[option::motionPanning]);
    // This control arrives as a float and ends as an option word, so the check asks for any value
    // other than 0.
    EXPECT_NE (s.head.lumenOptionWords[option::cleanModulatorEdges], 0);
}

// Lumen modal ------------------------------------------------------------------

/** The modal source as a harmonic series: law 1, position 0.5, stretch 1,
    full Character (every partial decays alike) and an 8 s decay. */
const Edit modalSeries = [] (SourceModelSettings& s)
{
    // Tests apply this first and then set modelControlB. The number of partials is 1 + 255 times
    // that control: 1/255 gives two, 2/255 three and 1 gives 256.
    s.head.baseWave = 1;
    s.head.modelControlA = harmonicSpacing;
    s.head.modelControlC = 1.0f;
    s.head.characterSetting = 1.0f;
};

TEST (LumenModal, PartialsZeroIsTheFundamentalAlone)
{
    // Only the decay is lengthened; the partial count stays at its default, which is the state
    // under test.
    auto unit = playing (Road::modal, base, [] (SourceModelSettings& s) { s.head.modelControlC = 1.0f; });
    const auto x = render (*unit, 6000, 0.5f).mid;
    const double fundamental = toneAmplitude (x, 4480, window, base);
    ASSERT_GT (fundamental, 0.1);
    // Any other partial would lift the peaks away from the sine's amplitude.
    EXPECT_NEAR (peak (x, 4480, window) / fundamental, 1.0, 0.03);
}

TEST (LumenModal, PartialsOneIs256PartialsOfTheHarmonicSeries)
{
    constexpr double low = 46.875; // 1,024 samples a period; partial 256 at 12 kHz
    auto unit = playing (Road::modal,
                         low,
                         [] (SourceModelSettings& s)
                         {
                             modalSeries (s);
                             s.head.modelControlB = 1.0f;
                         });
    // The first 10,240 samples let the onset pass; the other 10,240 hold ten whole periods of the
    // base and so whole periods of each harmonic.
    const auto x = render (*unit, 20480, 0.5f).mid;
    const auto level = [&] (int n) { return toneAmplitude (x, 10240, 10240, n * low); };
    const double a1 = level (1);
    ASSERT_GT (a1, 0.05);
    // The law is n to the power -0.8. For partial 256 that is -0.8 x 48.2 = -38.5 dB relative to
    // the first.
    for (const int n : { 2, 3, 10, 100, 256 })
        EXPECT_NEAR (decibels (level (n) / a1), -0.8 * decibels (n), 0.5) << n;
    EXPECT_LT (decibels (level (257) / a1), -60.0) << "partial 256 is at -38.5 dB";
}

TEST (LumenModal, PositionsAboveTheMiddleBendTheSeriesUp)
{
    // Two partials; at position 1 the second sits at 1 + (2 x 3.06 - 1) = 6.12.
    auto unit = playing (Road::modal,
                         base,
                         [] (SourceModelSettings& s)
                         {
                             modalSeries (s);
                             s.head.modelControlB = 1.0f / 255.0f;
                         });
    // The bent partial lies at 6.12 x 375 = 2,295 Hz. The usual 1,280 samples would hold 61.2 of
    // its periods, while 9,600 hold exactly 459, so the correlation stays exact.
    const auto x = render (*unit, 14400, 1.0f).mid;
    const double a1 = toneAmplitude (x, 4800, 9600, base);
    // The bend moves the partial's frequency and not its level, which still follows from its
    // number, 2: about -4.8 dB.
    EXPECT_NEAR (decibels (toneAmplitude (x, 4800, 9600, 6.12 * base) / a1), -0.8 * decibels (2.0), 1.0);
    // Nothing may remain at the place the second partial has in the harmonic series.
    EXPECT_LT (decibels (toneAmplitude (x, 4800, 9600, 2.0 * base) / a1), -40.0);
}

TEST (LumenModal, DecayZeroFallsSixtyDecibelsIn80Milliseconds)
{
    // modelControlC keeps its default here, the shortest decay. Full Character makes the partials
    // decay alike.
    auto unit = playing (Road::modal, base, [] (SourceModelSettings& s) { s.head.characterSetting = 1.0f; });
    const auto x = render (*unit, 4200, 0.5f).mid;
    const int period = 128;
    const int at80ms = static_cast<int> (0.08 * rate);
    // The sound falls quickly, so each measurement spans a single period of 128 samples. The decay
    // within a period is the same in both and cancels in the ratio. 80 ms are 3,840 samples,
    // exactly 30 periods.
    EXPECT_NEAR (decibels (toneAmplitude (x, at80ms, period, base) / toneAmplitude (x, 0, period, base)), -60.0, 0.5);
}

TEST (LumenModal, OddAndEvenOvertonesLeanToOppositeSides)
{
    auto unit = playing (Road::modal,
                         base,
                         [] (SourceModelSettings& s)
                         {
                             modalSeries (s);
                             s.head.modelControlB = 2.0f / 255.0f; // three partials
                         });
    const auto r = render (*unit, 6080, 0.5f);
    // The side part is measured against the mid part of the same partial, so its level and decay
    // drop out and only the lean is left.
    const auto sideAt = [&] (int n) { return toneAmplitude (r.side, 4800, window, n * base); };
    const auto midAt = [&] (int n) { return toneAmplitude (r.mid, 4800, window, n * base); };
    EXPECT_LT (sideAt (1) / midAt (1), 1e-3) << "the fundamental stays centred";
    EXPECT_NEAR (sideAt (2) / midAt (2), 0.12, 0.002);
    EXPECT_NEAR (sideAt (3) / midAt (3), 0.12, 0.002);
}

// Lumen harmonic --------------------------------------------------------------

Edit controls (std::initializer_list<std::pair<size_t, float>> values)
{
    // The values are copied into a vector because the list's own storage ends with the call, while
    // the returned function runs later and perhaps more than once.
    std::vector<std::pair<size_t, float>> v (values);
    return [v] (SourceModelSettings& s)
    {
        // Only the listed controls are written; the rest keep what the settings already hold.
        for (const auto& [k, value] : v)
            s.tail.partialStructureControls[k] = value;
    };
}

TEST (LumenHarmonic, DefaultsPlay32CentredHarmonicsAtUnityGain)
{
    auto unit = playing (Road::harmonic, base);
    const auto r = render (*unit, 6080);
    const double a1 = toneAmplitude (r.mid, 4800, window, base);
    EXPECT_NEAR (a1, 0.2420675, 0.2420675 * 0.005) << "unity mixer, full fundamental";
    // 32 to the power -0.6 is exactly 1/8, so the expected gain is 1.2589 / 8 = 0.157, about -16.1
    // dB.
    EXPECT_NEAR (harmonicDb (r.mid, 32, 1), decibels (1.2589254118 * std::pow (32.0, -0.6)), 0.1);
    EXPECT_LT (harmonicDb (r.mid, 33, 1), -100.0);
    // Highest and lowest value both being zero means that each side sample is zero, where a tone
    // measurement would only show that it is small.
    EXPECT_EQ (*std::max_element (r.side.begin(), r.side.end()), 0.0f);
    EXPECT_EQ (*std::min_element (r.side.begin(), r.side.end()), 0.0f);
}

// A set of controls with the harmonics that must sound and those that must not.
struct HarmonicFact
{
    const char* name;
    std::vector<std::pair<size_t, float>> controls;
    // The first entry is the reference level for all the others, so the list may not be empty and
    // must start with a harmonic that is clearly heard.
    std::vector<int> present;
    std::vector<int> absent;
};

class LumenHarmonicFact : public testing::TestWithParam<HarmonicFact>
{
};

TEST_P (LumenHarmonicFact, PartialsSoundOrNot)
{
    const auto& fact = GetParam();
    auto unit = playing (Road::harmonic,
                         base,
                         [&] (SourceModelSettings& s)
                         {
                             for (const auto& [k, v] : fact.controls)
                                 s.tail.partialStructureControls[k] = v;
                         });
    const auto x = render (*unit, 6080).mid;
    const double reference = toneAmplitude (x, 4800, window, fact.present.front() * base);
    // Guards the divisions below: against a reference near zero, the ratios would say nothing.
    ASSERT_GT (reference, 1e-3);
    for (const int n : fact.present)
        EXPECT_GT (decibels (toneAmplitude (x, 4800, window, n * base) / reference), -40.0) << n;
    // The limits of -40 and -100 dB lie far apart, so a partial that is merely quiet fails both as
    // present and as absent.
    for (const int n : fact.absent)
        EXPECT_LT (decibels (toneAmplitude (x, 4800, window, n * base) / reference), -100.0) << n;
}

// With a ratio of 2, partial k sits at 1 + 2 (k - 1), so four partials give harmonics 1, 3, 5 and
// 7. Harmonic 9 would be the fifth and has to be absent. The case without odd harmonics takes
// harmonic 2 as its reference.
INSTANTIATE_TEST_SUITE_P (
    Controls,
    LumenHarmonicFact,
    testing::Values (
        HarmonicFact{ "ParityOneRemovesEvenHarmonics", { { pc::parity, 1.0f } }, { 1, 3, 5, 31 }, { 2, 4, 6, 32 } },
        HarmonicFact{ "ParityMinusOneRemovesOddOnes", { { pc::parity, -1.0f } }, { 2, 4, 32 }, { 1, 3, 5, 31 } },
        HarmonicFact{ "TiltMinusOneSilencesPartialsAboveTheStart", { { pc::tilt, -1.0f } }, { 1 }, { 2, 3, 10 } },
        HarmonicFact{ "PartialsBeyondTheLimitAreClamped",
                      { { pc::partials, 512.0f }, { pc::limit, 8.0f } },
                      { 1, 8 },
                      { 9, 10, 20 } },
        HarmonicFact{ "RatioTwoSpacesPartialsTwoApart",
                      { { pc::ratio, 2.0f }, { pc::partials, 4.0f } },
                      { 1, 3, 5, 7 },
                      { 2, 4, 6, 9 } }),
    [] (const testing::TestParamInfo<HarmonicFact>& info) { return std::string (info.param.name); });

TEST (LumenHarmonic, NonFiniteControlsTakeTheirDefaults)
{
    auto plain = playing (Road::harmonic, base);
    auto broken = playing (Road::harmonic,
                           base,
                           [] (SourceModelSettings& s)
                           { s.tail.partialStructureControls.fill (std::numeric_limits<float>::quiet_NaN()); });
    // Exact equality is asked for: the NaNs must be replaced by the very defaults and not by
    // values close to them.
    for (int i = 0; i < 2000; ++i)
        ASSERT_EQ (next (*plain), next (*broken)) << i;
}

TEST (LumenHarmonic, SmoothAmplitudesFadeRemovedPartialsOverAbout115Milliseconds)
{
    const auto play = [] (bool smooth)
    {
        auto unit =
            playing (Road::harmonic,
                     base,
                     [smooth] (SourceModelSettings& s) { s.head.lumenOptions[option::smoothAmplitudes] = smooth; });
        // 100 ms with all 32 partials, so that the partials about to be removed are at full level
        // when the cut comes.
        render (*unit, 4800);
        // Starting from the unit's own settings keeps the smoothing option and the road, so the
        // partial count is the one thing that changes. No note starts, so the fade belongs to the
        // running sound.
        auto s = unit->settings;
        s.tail.partialStructureControls[pc::partials] = 16.0f;
        unit->applyModelSettings (s, {});
        return render (*unit, 12000).mid;
    };
    const auto direct = play (false);
    const auto smooth = play (true);
    const int tau = static_cast<int> (0.115 * rate);
    const auto at = [] (const std::vector<float>& x, int n, int start)
    { return toneAmplitude (x, start, window, n * base); };

    EXPECT_GT (at (smooth, 20, 0), 0.5 * at (smooth, 16, 0)) << "partial 20 still sounds just after the cut";
    // After one time constant a level is down to 1/e, and 20 log10 (1/e) = -8.69 dB. Both windows
    // are equally long, so the fade within them cancels.
    EXPECT_NEAR (decibels (at (smooth, 20, tau) / at (smooth, 20, 0)), -8.69, 0.5) << "one time constant later";
    EXPECT_LT (decibels (at (direct, 20, 0) / at (direct, 16, 0)), -100.0) << "cut at once without smoothing";
    EXPECT_NEAR (at (smooth, 16, tau), at (direct, 16, tau), 1e-4) << "the kept partials do not move";
}

TEST (LumenHarmonic, TheLinearSplitKeepsTheFundamentalCentred)
{
    const auto sidePeak = [] (bool linear)
    {
        auto unit = playing (Road::harmonic,
                             base,
                             [linear] (SourceModelSettings& s)
                             {
                                 s.head.lumenOptions[option::linearSplitPanning] = linear;
                                 // A single partial remains, the fundamental. It is odd, so the
                                 // odd pan of -1 acts on all that sounds.
                                 s.tail.partialStructureControls[pc::partials] = 1.0f;
                                 s.tail.partialStructureControls[pc::oddPan] = -1.0f;
                             });
        return peak (render (*unit, 2000).side, 0, 2000);
    };
    // Exactly zero: under the linear split, the fundamental gets no side part at all, even at full
    // pan.
    EXPECT_EQ (sidePeak (true), 0.0);
    EXPECT_GT (sidePeak (false), 0.1) << "the equal-power law pans it hard";
}

// Overtone ---------------------------------------------------------------------

/** The live bank at spacing 1 with its default 32 partials. */
const Edit liveSeries = [] (SourceModelSettings& s)
{
    s.head.modelControlA = harmonicSpacing;
    // 1 + 255 x 31/255 gives 32 partials.
    s.head.modelControlB = 31.0f / 255.0f;
};

TEST (OvertoneLive, PartialsZeroIsOnePartial)
{
    auto unit = playing (Road::live, base, [] (SourceModelSettings& s) { s.head.modelControlB = 0.0f; });
    const auto x = render (*unit, 6080).mid;
    const double fundamental = toneAmplitude (x, 4800, window, base);
    EXPECT_NEAR (fundamental, 0.88, 0.01);
    EXPECT_NEAR (peak (x, 4800, window) / fundamental, 1.0, 0.01);
}

TEST (OvertoneLive, PartialsOneIs256)
{
    constexpr double low = 46.875;
    auto unit = playing (Road::live,
                         low,
                         [] (SourceModelSettings& s)
                         {
                             liveSeries (s);
                             s.head.modelControlB = 1.0f;
                         });
    const auto x = render (*unit, 20480).mid;
    const auto level = [&] (int n) { return toneAmplitude (x, 10240, 10240, n * low); };
    // This is the exponent of the level law: -(0.9275 + 0.35) = -1.2775. Partial 256 thus lies at
    // about -1.2775 x 48.2 = -61.5 dB.
    const double tilt = -(2.65 * 0.35 + 0.35); // the default Character
    EXPECT_NEAR (decibels (level (256) / level (1)), tilt * decibels (256.0), 0.5);
    // Partial 256 is itself near -61.5 dB, so the limit for a partial that is not there has to lie
    // far below that.
    EXPECT_LT (decibels (level (257) / level (1)), -120.0);
}

TEST (OvertoneLive, RingTimeDecaysPartialNWithTimeConstantRingOverNToThe068)
{
    // RING TIME 1 s; four harmonic partials.
    const auto play = [] (float p3)
    {
        auto unit = playing (Road::live,
                             base,
                             [p3] (SourceModelSettings& s)
                             {
                                 liveSeries (s);
                                 s.head.modelControlB = 3.0f / 255.0f;
                                 s.head.modelControlC = p3;
                             });
        return render (*unit, static_cast<int> (rate)).mid;
    };
    const auto ringing = play (0.125f);
    const int t1 = static_cast<int> (0.1 * rate);
    const int t2 = static_cast<int> (0.6 * rate);
    // Between the two times lie 0.5 s. Partial 1 loses 0.5 time constants and partial 4 loses 0.5
    // x 4^0.68 = 0.5 x 2.57, so the fourth falls by exp (-0.78) against the first, about -6.8 dB.
    const double expected = decibels (std::exp (-0.5 * (std::pow (4.0, 0.68) - 1.0)));
    // Taking the change of a ratio removes the bank's own tilt and whatever gain both partials
    // share.
    EXPECT_NEAR (harmonicDb (ringing, 4, 1, t2) - harmonicDb (ringing, 4, 1, t1), expected, 0.3);

    // A control of 0 means no decay, not the shortest one: the fundamental holds its level over
    // the half second.
    const auto sustained = play (0.0f);
    EXPECT_NEAR (decibels (toneAmplitude (sustained, t2, window, base) / toneAmplitude (sustained, t1, window, base)),
                 0.0,
                 0.05);
}

TEST (OvertoneLive, WaveOnePutsEvenHarmonicsAt006)
{
    const auto play = [] (int wave)
    {
        auto unit = playing (Road::live,
                             base,
                             [wave] (SourceModelSettings& s)
                             {
                                 liveSeries (s);
                                 s.head.baseWave = wave;
                             });
        return render (*unit, 6080).mid;
    };
    const auto comb = play (0);
    const auto damped = play (1);
    // Wave 0 serves as the reference for the same harmonic, so the tilt of the series cancels and
    // only the factor 0.06 is left, about -24.4 dB.
    EXPECT_NEAR (harmonicDb (damped, 2, 1) - harmonicDb (comb, 2, 1), decibels (0.06), 0.05);
    EXPECT_NEAR (harmonicDb (damped, 4, 1) - harmonicDb (comb, 4, 1), decibels (0.06), 0.05);
    // An odd harmonic is untouched, which shows that the factor goes to the even ones and not to
    // the whole bank.
    EXPECT_NEAR (harmonicDb (damped, 3, 1) - harmonicDb (comb, 3, 1), 0.0, 0.05);
}

TEST (OvertoneLive, NonFiniteCustomLevelsCountAsZero)
{
    auto unit = playing (Road::live,
                         base,
                         [] (SourceModelSettings& s)
                         {
                             liveSeries (s);
                             s.head.partialLevelsActive = true;
                             // The first level is set after the fill, so exactly one finite level
                             // is left and the fundamental alone has to sound.
                             s.head.partialLevels.fill (std::numeric_limits<float>::quiet_NaN());
                             s.head.partialLevels[0] = 1.0f;
                         });
    const auto x = render (*unit, 6080).mid;
    EXPECT_GT (toneAmplitude (x, 4800, window, base), 0.1);
    for (const int n : { 2, 3, 8 })
        EXPECT_LT (harmonicDb (x, n, 1), -100.0) << n;
}

TEST (OvertoneDesigner, PartialsTwoAndAHalfSoundThreeTheThirdAtHalfGain)
{
    auto unit = playing (Road::designer, base, controls ({ { pc::partials, 2.5f }, { pc::limit, 128.0f } }));
    const auto x = render (*unit, 6080).mid;
    const auto& table = velmor::additivePartialTable();
    EXPECT_NEAR (harmonicDb (x, 2, 1), decibels (table[1].gain), 0.05);
    // The fraction of the count is the gain of the last partial: 2.5 gives two whole partials and
    // a third at half its table gain, 0.5 x 0.651, or about -9.7 dB. Row 2 of the table is partial
    // 3.
    EXPECT_NEAR (harmonicDb (x, 3, 1), decibels (0.5 * table[2].gain), 0.05);
    EXPECT_LT (harmonicDb (x, 4, 1), -100.0);
}

TEST (OvertoneDesigner, OddPanMinusOneSplitsOddPartialsEquallyIntoMidAndSide)
{
    auto panned = playing (Road::designer, base, controls ({ { pc::partials, 1.0f }, { pc::oddPan, -1.0f } }));
    const auto r = render (*panned, 6080);
    const double mid = toneAmplitude (r.mid, 4800, window, base);
    const double side = toneAmplitude (r.side, 4800, window, base);
    // At full pan by equal power, mid and side each get 1 / sqrt (2) of the centred level: 0.7071
    // x 0.2421 = 0.171.
    EXPECT_NEAR (mid, 0.70710678 * 0.2420675, 0.002);
    EXPECT_NEAR (side, 0.70710678 * 0.2420675, 0.002);

    auto centred = playing (Road::designer, base, controls ({ { pc::partials, 1.0f } }));
    const auto c = render (*centred, 6080);
    EXPECT_NEAR (toneAmplitude (c.mid, 4800, window, base), 0.2420675, 0.002);
    // A centred partial has no side signal at all, so the peak must be exactly zero.
    EXPECT_EQ (peak (c.side, 0, 6080), 0.0);
}

// Reused designs ------------------------------------------------------------------
//
// The designer and the harmonic source skip a design whose inputs are the
// last design's. Each case moves something between blocks (or within them,
// through the modulation or the time) on a unit that renders its blocks,
// and compares every sample with a unit that renders sample by sample and
// forgets its last design before each sample, so that it designs whenever
// one is due: a skip that takes a design for other inputs parts them.

using Move = std::function<void (SourceModelSettings&, int block)>;

// One comparison: a road, a pitch, the edit at the start and what changes between blocks. The two
// functions may be empty, and the test asks before calling them.
struct ReuseCase
{
    const char* name;
    Road road;
    double hz;
    // Applied twice: to the units when they are made and to the test's own settings, which the
    // moves then build on.
    Edit start;
    Move move;                                   ///< before each block, the settings of both units (null: they hold)
    std::function<double (int block)> hzAt = {}; ///< before each block (null: the pitch holds)
};

// Clears the remembered inputs of both the designer and the harmonic source, so the caller need
// not know which road is playing.
void forgetDesigns (OscillatorUnit& unit)
{
    unit.overtone.designerInputs.forget();
    unit.partialStructureState.harmonicInputs.forget();
}

/** A control in turn, per block, to a value inside its range away from its default. */
void moveAControl (SourceModelSettings& s, int block)
{
    // One control changes per block and the settings carry over, so the moves pile up. A design
    // that overlooks one of its inputs shows at the block in which that input moved.
    const auto k = static_cast<size_t> (block) % velmor::partialStructureControlTable.size();
    const auto& row = velmor::partialStructureControlTable[k];
    // The two fractions stay clear of both ends of a control's range, where limits could hide a
    // change.
    const float t = block % 2 == 0 ? 0.37f : 0.81f;
    float v = row.minimum + t * (row.maximum - row.minimum);
    if (k == pc::imaging)
        v = 2.0f; // random imaging designs every time; periodic imaging is held
    s.tail.partialStructureControls[k] = v;
}

/** 32 partials of 1.5 kHz reach the fades below 0.49 cycles a sample at 48 kHz. */
constexpr double nearNyquist = 1500.0;

// The modulator moves the ratios from sample to sample, so the design's inputs change within a
// block although no setting does.
const Edit frequencyModulated = controls ({ { pc::ratioFm, 0.4f }, { pc::modTuning, 2.0f }, { pc::modHz, 70.0f } });
const Edit windowModulated = controls ({ { pc::windowFm, 0.6f },
                                         { pc::windowPosition, 14.0f },
                                         { pc::windowSize, 6.0f },
                                         { pc::modTuning, 2.0f },
                                         { pc::modHz, 55.0f } });
const Edit randomImaging = controls ({ { pc::imaging, 1.0f }, { pc::randomDepth, 80.0f }, { pc::randomRate, 1.0f } });
// The returned edit is called at once. The panning option lies in the head of the settings, which
// controls does not reach, so it is set apart.
const Edit periodicMotion = [] (SourceModelSettings& s)
{
    controls ({ { pc::imaging, 2.0f }, { pc::periodicDepth, 60.0f }, { pc::periods, 0.3f } }) (s);
    s.head.lumenOptions[option::motionPanning] = true;
};
// A window and unequal pans, so that the options flipped later have something to act on: with no
// window or with centred partials, flipping them could leave the sound unchanged.
const Edit windowedSplit = controls ({ { pc::windowMode, 0.0f },
                                       { pc::windowGain, -18.0f },
                                       { pc::windowPosition, 5.0f },
                                       { pc::windowSize, 6.0f },
                                       { pc::oddPan, -0.6f },
                                       { pc::evenPan, 0.3f } });

// The pitch steps through 1, 1.013, 1.026, 1.039 and 1.052 times 1.5 kHz and then falls back, so
// it differs from the block before each time.
double glide (int block)
{
    return nearNyquist * (1.0 + 0.013 * (block % 5));
}

/** The harmonic options, one of them flipped in turn. */
void flipAnOption (SourceModelSettings& s, int block)
{
    auto& h = s.head;
    // The flips stay in the settings, so a case returns to its first option set after ten blocks
    // and has met mixed sets in between.
    switch (block % 5)
    {
        case 0:
            h.lumenOptions[option::linearSplitPanning] = !h.lumenOptions[option::linearSplitPanning];
            break;
        case 1:
            h.lumenOptions[option::clusterTailContinue] = !h.lumenOptions[option::clusterTailContinue];
            break;
        case 2:
            h.lumenOptionWords[option::additiveWindowGain] ^= 1;
            break;
        case 3:
            h.lumenOptionWords[option::windowAfterProfile] ^= 1;
            break;
        default:
            h.lumenOptions[option::motionPanning] = !h.lumenOptions[option::motionPanning];
            break;
    }
    // Clusters, so that the tail option moves the layout.
    s.tail.partialStructureControls[pc::clusterSize] = 3.5f;
    s.tail.partialStructureControls[pc::clusterDensity] = 40.0f;
    s.tail.partialStructureControls[pc::clusters] = 4.0f;
    s.tail.partialStructureControls[pc::clusterPosition] = 3.0f;
}

/** Every third block on another renderer of engine 13, which writes the shared workspace. */
Move visiting (Road road)
{
    return [road] (SourceModelSettings& s, int block)
    {
        // Blocks 1, 4, 7 and so on are spent away. Back on its road, the design has the same
        // inputs as before, but the workspace holds another renderer's values, so equal inputs
        // alone do not justify a skip.
        const bool away = block % 3 == 1;
        // From the harmonic source the way leads to the modal one, from the designer to the live
        // bank: one flag within the same source kind.
        if (road == Road::harmonic)
            s.head.lumenModal = away;
        else
            s.head.partialStructureMode = !away;
    };
}

class ReusedDesign : public testing::TestWithParam<ReuseCase>
{
};

TEST_P (ReusedDesign, RendersWhatDesigningEveryTimeRenders)
{
    const auto& c = GetParam();
    auto blocks = playing (c.road, c.hz, c.start);
    auto samples = playing (c.road, c.hz, c.start);
    // Rebuilds the settings that playing gave both units, so that the first move changes them and
    // does not reset them.
    auto s = settingsFor (c.road);
    if (c.start)
        c.start (s);

    // Uneven sizes, from 1 up to 256, put the block borders at changing places. The buffers below
    // hold 256 samples, so no size may exceed that.
    constexpr std::array sizes{ 256, 1, 3, 64, 200, 17, 31, 33, 96 };
    std::vector<float> mid (256), side (256);
    for (int b = 0; b < 48; ++b)
    {
        if (c.move)
        {
            c.move (s, b);
            blocks->applyModelSettings (s, {});
            samples->applyModelSettings (s, {});
        }
        if (c.hzAt)
        {
            blocks->setFrequency (c.hzAt (b));
            samples->setFrequency (c.hzAt (b));
        }
        const int n = sizes[static_cast<size_t> (b) % sizes.size()];
        // The position of 0 and the zeros after it match what next passes for a single sample;
        // otherwise the two units would differ for a reason of the test's own.
        blocks->renderBlockWithSide (mid.data(), side.data(), n, 0.0f, 0.0, 0, 0.0f, 0, 0.0f);
        for (int i = 0; i < n; ++i)
        {
            // Forgetting before each sample, and not once per block, is what makes this unit the
            // reference: it has no earlier design to reuse.
            forgetDesigns (*samples);
            const float y = next (*samples);
            const auto k = static_cast<size_t> (i);
            // The test stops at the first differing sample and names it; the samples after it
            // would follow from the same cause.
            ASSERT_EQ (std::bit_cast<uint32_t> (mid[k]), std::bit_cast<uint32_t> (y)) << "block " << b << ", " << i;
            ASSERT_EQ (std::bit_cast<uint32_t> (side[k]), std::bit_cast<uint32_t> (samples->sideSample()))
                << "block " << b << ", " << i;
        }
    }
}

// Cases with an empty move rely on the modulation, the imaging or the pitch to change the design.
// The others change settings between blocks.
INSTANTIATE_TEST_SUITE_P (
    DesignInputs,
    ReusedDesign,
    testing::Values (ReuseCase{ "DesignerControls", Road::designer, nearNyquist, {}, moveAControl },
                     ReuseCase{ "HarmonicControls", Road::harmonic, nearNyquist, {}, moveAControl },
                     ReuseCase{ "DesignerPitch", Road::designer, nearNyquist, {}, {}, glide },
                     ReuseCase{ "HarmonicPitch", Road::harmonic, nearNyquist, {}, {}, glide },
                     ReuseCase{ "DesignerRatioFm", Road::designer, nearNyquist, frequencyModulated, {} },
                     ReuseCase{ "HarmonicRatioFm", Road::harmonic, nearNyquist, frequencyModulated, {} },
                     ReuseCase{ "DesignerWindowFm", Road::designer, nearNyquist, windowModulated, {} },
                     ReuseCase{ "HarmonicWindowFm", Road::harmonic, nearNyquist, windowModulated, {} },
                     ReuseCase{ "HarmonicOptions", Road::harmonic, base, windowedSplit, flipAnOption },
                     ReuseCase{ "DesignerRandomImaging", Road::designer, base, randomImaging, {} },
                     ReuseCase{ "HarmonicRandomImaging", Road::harmonic, base, randomImaging, {} },
                     ReuseCase{ "HarmonicPeriodicMotion", Road::harmonic, base, periodicMotion, {} },
                     ReuseCase{ "DesignerAfterTheLiveBank", Road::designer, base, {}, visiting (Road::designer) },
                     ReuseCase{ "HarmonicAfterModal", Road::harmonic, base, {}, visiting (Road::harmonic) }),
    [] (const testing::TestParamInfo<ReuseCase>& info) { return std::string (info.param.name); });

// Frequency modulation ------------------------------------------------------------
//
// Without RATIO FM and WINDOW FM the modulator reaches nothing (the
// renderers then leave its wave out): its rate changes no bit. With either
// amount set, it moves the partials.

struct ModulationCase
{
    Road road;
    // The two amounts that let the modulator reach the partials; the rest of the modulation
    // settings are the same in each case.
    float ratioFm;
    float windowFm;
};

class FrequencyModulation : public testing::TestWithParam<ModulationCase>
{
};

TEST_P (FrequencyModulation, TheModulatorSoundsOnlyWhereAnAmountIsSet)
{
    const auto& c = GetParam();
    const auto renderAt = [&c] (float modHz)
    {
        // The modulator's rate is the one difference between the two renderings; the window is
        // placed so that a moving window has partials to act on.
        auto unit = playing (c.road,
                             nearNyquist,
                             controls ({ { pc::ratioFm, c.ratioFm },
                                         { pc::windowFm, c.windowFm },
                                         { pc::windowPosition, 14.0f },
                                         { pc::windowSize, 6.0f },
                                         { pc::modTuning, 2.0f },
                                         { pc::modHz, modHz } }));
        // 16 blocks of 256 samples, about 85 ms: some six periods of the slower modulator at 70
        // Hz.
        std::vector<float> mid (4096), side (4096);
        for (int k = 0; k < 4096; k += 256)
            unit->renderBlockWithSide (mid.data() + k, side.data() + k, 256, 0.0f, 0.0, 0, 0.0f, 0, 0.0f);
        return mid;
    };
    const auto slow = renderAt (70.0f);
    const auto fast = renderAt (310.0f);
    const bool same =
        std::equal (slow.begin(),
                    slow.end(),
                    fast.begin(),
                    [] (float a, float b) { return std::bit_cast<uint32_t> (a) == std::bit_cast<uint32_t> (b); });
    // Tested in both directions: equal bits with no amount, different ones with either. Since
    // -0.0f == 0.0f, an amount of minus zero is expected to change nothing.
    EXPECT_EQ (same, c.ratioFm == 0.0f && c.windowFm == 0.0f);
}

// Includes zeros of both signs and a negative amount, so a test for sign or for bits in place of a
// comparison with 0 would show.
INSTANTIATE_TEST_SUITE_P (Amounts,
                          FrequencyModulation,
                          testing::Values (ModulationCase{ Road::designer, 0.0f, 0.0f },
                                           ModulationCase{ Road::designer, -0.0f, 0.0f },
                                           ModulationCase{ Road::designer, 0.3f, 0.0f },
                                           ModulationCase{ Road::designer, 0.0f, 0.5f },
                                           ModulationCase{ Road::harmonic, 0.0f, 0.0f },
                                           ModulationCase{ Road::harmonic, -0.0f, 0.0f },
                                           ModulationCase{ Road::harmonic, 0.3f, 0.0f },
                                           ModulationCase{ Road::harmonic, 0.0f, 0.5f },
                                           ModulationCase{ Road::harmonic, 0.0f, -0.5f }));

// Every road --------------------------------------------------------------------

std::string roadName (Road road)
{
    // The names become parts of test names, which may hold only letters and digits. The default
    // shares the last case, so each path returns a name.
    switch (road)
    {
        case Road::modal:
            return "LumenModal";
        case Road::harmonic:
            return "LumenHarmonic";
        case Road::live:
            return "OvertoneLive";
        case Road::designer:
        default:
            return "OvertoneDesigner";
    }
}

class PartialRoad : public testing::TestWithParam<Road>
{
};

TEST_P (PartialRoad, RendersWithoutAllocating)
{
    // Asks for the largest partial count and limit used here, so that storage grown on demand
    // would have to grow now.
    auto unit = playing (GetParam(), base, controls ({ { pc::partials, 512.0f }, { pc::limit, 512.0f } }));
    // Created after the unit, because making and preparing it does allocate; the count covers
    // rendering only.
    velmor::test::ScopedAllocationCounter counter;
    for (int i = 0; i < 4096; ++i)
        next (*unit, 0.3f);
    EXPECT_EQ (counter.allocations(), 0u);
}

TEST_P (PartialRoad, ExtremeSettingsStayFiniteAndBounded)
{
    const Edit extreme = [] (SourceModelSettings& s)
    {
        s.head.modelControlA = 1.0f;
        s.head.modelControlB = 1.0f;
        s.head.characterSetting = 0.0f;
        auto& c = s.tail.partialStructureControls;
        c[pc::partials] = 512.0f;
        c[pc::limit] = 512.0f;
        // With 512 partials, a spacing of 5 puts the last one at 1 + 511 x 5 = 2,556 times the
        // pitch, far above half the sample rate even for low notes.
        c[pc::ratio] = 5.0f;
        c[pc::ratioFm] = 1.0f;
        c[pc::windowFm] = -1.0f;
        c[pc::modTuning] = 2.0f;
        c[pc::modHz] = 20000.0f;
        c[pc::modWave] = 4.0f;
        c[pc::imaging] = 1.0f;
        c[pc::randomDepth] = 100.0f;
        c[pc::randomRate] = 1.0f;
        c[pc::tilt] = 1.0f;
        c[pc::shapeDepth] = 2.0f;
    };
    // 0 Hz leaves the phases standing, while at 20 kHz nearly all partials lie above half the
    // sample rate.
    for (const double hz : { 0.0, 1.0, 440.0, 20000.0 })
    {
        auto unit = playing (GetParam(), hz, extreme, -1);
        for (int i = 0; i < 3000; ++i)
        {
            // The position jumps between its two ends at each sample, the hardest change a
            // modulated control can make.
            const float y = next (*unit, i % 2 == 0 ? 1.0f : 0.0f);
            ASSERT_TRUE (std::isfinite (y) && std::abs (y) < 8.0f) << hz << " Hz, sample " << i << ": " << y;
            ASSERT_TRUE (std::isfinite (unit->sideSample()));
        }
    }
}

TEST_P (PartialRoad, ANoteStartRestartsTheSameSound)
{
    auto unit = playing (GetParam(), base);
    const auto first = render (*unit, 3000).mid;
    // Phase reset and note start are repeated in the order playing uses; the settings, seed and
    // pitch are left as they were.
    unit->resetAtPhase (0.0);
    unit->startNote (true);
    const auto again = render (*unit, 3000).mid;
    // Steps of 7 share no factor with the period of 128 samples, so the checks land on all places
    // of the cycle. The margin allows for rounding, since this test does not ask for equal bits.
    for (int i = 0; i < 3000; i += 7)
        ASSERT_NEAR (again[static_cast<size_t> (i)], first[static_cast<size_t> (i)], 1e-5f) << i;
}

TEST_P (PartialRoad, BlocksWithTheirSideRenderWhatTheSamplesRender)
{
    // Odd partials panned hard to one side and a random motion, so that
    // the side signal moves; the table position or Shape moves between blocks.
    const Edit panned = [] (SourceModelSettings& s)
    {
        s.head.modelControlA = 0.3f;
        s.head.modelControlB = 0.1f; // a few modal partials, whose overtones lean apart
        auto& c = s.tail.partialStructureControls;
        c[pc::oddPan] = -1.0f;
        c[pc::randomDepth] = 40.0f;
        c[pc::randomRate] = 0.5f;
    };
    auto blocks = playing (GetParam(), base, panned);
    auto samples = playing (GetParam(), base, panned);
    // States the premise of the comparison: these engines offer blocks with a side signal and not
    // the form without one.
    ASSERT_TRUE (blocks->rendersBlocksWithSide());
    ASSERT_FALSE (blocks->rendersBlocksWithoutSide());

    constexpr std::array sizes{ 256, 1, 3, 64, 200, 17, 31, 33, 256 };
    std::vector<float> mid (256), side (256);
    // Remembers whether a side sample was ever other than zero; without it, two silent sides would
    // pass as equal.
    bool sideHeard = false;
    for (int b = 0; b < 45; ++b)
    {
        const int n = sizes[static_cast<size_t> (b) % sizes.size()];
        // A block takes one position for its whole length, so the position may change between
        // blocks only. It runs from 0 to 0.6 in seven steps.
        const float position = 0.1f * static_cast<float> (b % 7);
        blocks->renderBlockWithSide (mid.data(), side.data(), n, position, 0.0, 0, 0.0f, 0, 0.0f);
        for (int i = 0; i < n; ++i)
        {
            const float y = next (*samples, position);
            const float d = samples->sideSample();
            const auto k = static_cast<size_t> (i);
            ASSERT_EQ (std::bit_cast<uint32_t> (mid[k]), std::bit_cast<uint32_t> (y)) << "block " << b << ", " << i;
            ASSERT_EQ (std::bit_cast<uint32_t> (side[k]), std::bit_cast<uint32_t> (d)) << "block " << b << ", " << i;
            sideHeard = sideHeard || d != 0.0f;
        }
        // The state after a block has to match as well: phase, last side sample and wrap flag are
        // what a caller sees between blocks and what the next block starts from.
        ASSERT_EQ (std::bit_cast<uint64_t> (blocks->phase), std::bit_cast<uint64_t> (samples->phase)) << b;
        ASSERT_EQ (std::bit_cast<uint32_t> (blocks->sideSample()), std::bit_cast<uint32_t> (samples->sideSample()));
        ASSERT_EQ (blocks->cycleWrapped, samples->cycleWrapped) << b;
    }
    // The live bank has no side signal; the other three pan their partials.
    EXPECT_EQ (sideHeard, GetParam() != Road::live);

    // The buffers exist by now, so the counter sees the block renderer alone, at the largest size
    // used above.
    velmor::test::ScopedAllocationCounter counter;
    for (int b = 0; b < 16; ++b)
        blocks->renderBlockWithSide (mid.data(), side.data(), 256, 0.3f, 0.0, 0, 0.0f, 0, 0.0f);
    EXPECT_EQ (counter.allocations(), 0u);
}

INSTANTIATE_TEST_SUITE_P (AllPartialEngines,
                          PartialRoad,
                          testing::Values (Road::modal, Road::harmonic, Road::live, Road::designer),
                          [] (const testing::TestParamInfo<Road>& info) { return roadName (info.param); });

} // namespace
