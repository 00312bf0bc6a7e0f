// Vector Equalizer (type 48) and Vector Ring (type 49): the band types of
// the TYPE control, the two resonance laws, the frequency limit, a cut
// ignoring its gain, redesigns only on a change, the measured gain of a bell,
// a shelf and a cut; the ring's carrier start phase, its increment, its
// undriven product and its carriers staying in step.

#include "FxEngineTestSupport.h"

#include "fx/algorithms/DualBandEq.h"
#include "fx/algorithms/VectorRingFx.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace
{

using namespace velmor;
using Shape = DualBandEq::Shape;

constexpr double kRate = 48000.0;
constexpr int kEqualizer = 48, kRing = 49;

/** Both bands at their defaults (100 Hz and 5 kHz shelves at 0 dB, 50 % resonance), with some controls set. */
std::array<float, 32> eqControls (std::initializer_list<std::pair<int, float>> values = {})
{
    // Entries that are not set stay 0, which means 0 dB for the gains and a shelf for both types.
    std::array<float, 32> v{};
    v[DualBandEq::lowFrequency] = 100.0f;
    v[DualBandEq::lowResonance] = 50.0f;
    v[DualBandEq::highFrequency] = 5000.0f;
    v[DualBandEq::highResonance] = 50.0f;
    // The given values are written last, so they override the defaults above; if an index appears
    // twice, the later value wins.
    for (const auto& [i, value] : values)
        v[static_cast<std::size_t> (i)] = value;
    return v;
}

DualBandEq equalizer (const std::array<float, 32>& v, double rate = kRate)
{
    // The rate has to be known before configure, since the frequency limit depends on it, and
    // prepare also drops the stored controls. The equaliser returned has therefore been designed
    // exactly once, which the counts in the redesign test build on.
    DualBandEq eq;
    eq.prepare (rate);
    eq.configure (v);
    return eq;
}

TEST (DualBandEqModel, TheTypeControlRoundsHalvesAwayFromZero)
{
    // 0.5 is the telling case: rounding halves to even would give 0 and a shelf, while rounding
    // away from zero gives 1 and a bell. Values outside 0 to 2 are held at the ends, so -3 is a
    // shelf and 9 a cut, and a NaN falls back to the shelf.
    const std::pair<float, Shape> cases[] = {
        { 0.0f, Shape::shelf },  { 0.49f, Shape::shelf }, { 0.5f, Shape::bell },
        { 1.4f, Shape::bell },   { 1.5f, Shape::cut },    { 2.0f, Shape::cut },
        { -3.0f, Shape::shelf }, { 9.0f, Shape::cut },    { std::numeric_limits<float>::quiet_NaN(), Shape::shelf }
    };
    for (const auto& [type, shape] : cases)
        EXPECT_EQ (DualBandEq::shapeOf (type), shape) << type;
}

TEST (DualBandEqModel, EachShapeHasItsResonanceLaw)
{
    struct Case
    {
        Shape shape;
        float resonancePercent;
        float expectedQ;
    };
    // With x as the resonance from 0 to 1, a shelf has Q = 1.7416 x^3 + 0.4, and a bell or a cut
    // has Q = 18.9 x^4 + 0.1. At 50 % this gives 1.7416 * 0.125 + 0.4 = 0.618 for the shelf and
    // 18.9 * 0.0625 + 0.1 = 1.281 for the bell. Percentages beyond 0 to 100 are held at the ends,
    // so 250 still gives 19 and -20 still gives 0.4.
    const Case cases[] = { { Shape::shelf, 0.0f, 0.4f },
                           { Shape::bell, 0.0f, 0.1f },
                           { Shape::cut, 0.0f, 0.1f },
                           { Shape::shelf, 100.0f, static_cast<float> (std::numbers::pi - 1.0) },
                           { Shape::bell, 100.0f, 19.0f },
                           { Shape::cut, 100.0f, 19.0f },
                           { Shape::shelf, 50.0f, static_cast<float> (1.741592653589793 * 0.125 + 0.4) },
                           { Shape::bell, 50.0f, static_cast<float> (18.9 * 0.0625 + 0.1) },
                           { Shape::bell, 250.0f, 19.0f },
                           { Shape::shelf, -20.0f, 0.4f } };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (DualBandEq::qualityOf (c.shape, c.resonancePercent), c.expectedQ)
            << static_cast<int> (c.shape) << " at " << c.resonancePercent;
    EXPECT_NEAR (DualBandEq::qualityOf (Shape::shelf, 100.0f), 2.1416f, 1.0e-4f);
}

TEST (DualBandEqModel, BandsTakeTheirTypeAndResonanceLawFromTheirOwnControls)
{
    // The two bands get different types and opposite resonances, so a band that read the other
    // one's control would show up in its shape or its quality.
    const auto eq = equalizer (eqControls ({ { DualBandEq::lowType, 1.4f },
                                             { DualBandEq::highType, 1.5f },
                                             { DualBandEq::lowResonance, 0.0f },
                                             { DualBandEq::highResonance, 100.0f } }));
    EXPECT_EQ (eq.bands[0].shape, Shape::bell);
    EXPECT_EQ (eq.bands[1].shape, Shape::cut);
    EXPECT_FLOAT_EQ (eq.bands[0].quality, 0.1f);
    EXPECT_FLOAT_EQ (eq.bands[1].quality, 19.0f);
}

TEST (DualBandEqModel, FrequenciesStopAtFortyFivePercentOfTheRate)
{
    // The upper limit moves with the rate, 0.45 * 44100 = 19845 and 0.45 * 48000 = 21600, while
    // the lower limit is a fixed 10 Hz. 880 Hz lies between them and passes unchanged.
    const std::tuple<float, double, float> cases[] = { { 22000.0f, 44100.0, 19845.0f },
                                                       { 22000.0f, 48000.0, 21600.0f },
                                                       { 5.0f, 48000.0, 10.0f },
                                                       { 880.0f, 48000.0, 880.0f } };
    for (const auto& [hz, rate, expected] : cases)
    {
        const auto eq =
            equalizer (eqControls ({ { DualBandEq::lowFrequency, hz }, { DualBandEq::highFrequency, hz } }), rate);
        EXPECT_FLOAT_EQ (eq.bands[0].designedFrequencyHz, expected) << hz << " at " << rate;
        EXPECT_FLOAT_EQ (eq.bands[1].designedFrequencyHz, expected) << hz << " at " << rate;
    }
}

TEST (DualBandEqModel, ACutIgnoresItsGain)
{
    const auto quiet = equalizer (eqControls ({ { DualBandEq::lowType, 2.0f },
                                                { DualBandEq::highType, 2.0f },
                                                { DualBandEq::lowGain, -24.0f },
                                                { DualBandEq::highGain, -24.0f } }));
    const auto loud = equalizer (eqControls ({ { DualBandEq::lowType, 2.0f },
                                               { DualBandEq::highType, 2.0f },
                                               { DualBandEq::lowGain, 24.0f },
                                               { DualBandEq::highGain, 24.0f } }));
    // The coefficients are compared exactly, because the gain must not enter the design of a cut
    // at all. Gains of -24 and +24 dB are far enough apart to reveal even a small influence.
    for (std::size_t b = 0; b < 2; ++b)
    {
        EXPECT_EQ (quiet.bands[b].b0, loud.bands[b].b0) << b;
        EXPECT_EQ (quiet.bands[b].b1, loud.bands[b].b1) << b;
        EXPECT_EQ (quiet.bands[b].b2, loud.bands[b].b2) << b;
        EXPECT_EQ (quiet.bands[b].a1, loud.bands[b].a1) << b;
        EXPECT_EQ (quiet.bands[b].a2, loud.bands[b].a2) << b;
    }
    // A bell's gain does count.
    const auto bell = equalizer (eqControls ({ { DualBandEq::lowType, 1.0f }, { DualBandEq::lowGain, 6.0f } }));
    const auto flat = equalizer (eqControls ({ { DualBandEq::lowType, 1.0f } }));
    EXPECT_NE (bell.bands[0].b0, flat.bands[0].b0);
}

TEST (DualBandEqModel, RedesignsOnlyWhenAControlChanges)
{
    auto v = eqControls();
    auto eq = equalizer (v);
    // The helper's own configure call is the first design, so the count starts at 1 here.
    EXPECT_EQ (eq.designCount, 1);
    eq.configure (v);
    EXPECT_EQ (eq.designCount, 1);
    v[DualBandEq::highType] = 0.2f; // still a shelf, but a different control value
    eq.configure (v);
    EXPECT_EQ (eq.designCount, 2);
    v[20] = 7.0f; // beyond the eight controls
    eq.configure (v);
    EXPECT_EQ (eq.designCount, 2);
    v[DualBandEq::lowGain] = std::numeric_limits<float>::quiet_NaN();
    // Both calls pass the same array, and both redesign because of the NaN in it, which takes the
    // count from 2 to 4.
    eq.configure (v);
    eq.configure (v);
    EXPECT_EQ (eq.designCount, 4) << "a NaN control never equals the stored one";
    eq.prepare (kRate);
    eq.configure (eqControls());
    EXPECT_EQ (eq.designCount, 5) << "prepare forgets the stored controls";
}

/** The gain in dB of the equaliser for a sine at hz, after it settled. */
double measuredGainDb (DualBandEq eq, double hz)
{
    // The equaliser is passed by value, so its filter states change only in this copy. Both
    // channels carry the same sine and only the left one is measured.
    const auto sine = test::sineSignal (0.25f, hz);
    std::vector<float> in, out;
    for (int n = 0; n < 48000; ++n)
    {
        float l = sine (n, 0), r = l;
        in.push_back (l);
        eq.processSample (l, r);
        out.push_back (l);
    }
    // Only the second half of the one-second run counts, which leaves 24000 samples for the filter
    // to settle. At 48 kHz that half second holds a whole number of cycles for each frequency used
    // below, for example 500 cycles at 1000 Hz. Dividing by the input's amplitude takes the sine's
    // own level out of the result.
    return 20.0 * std::log10 (test::amplitudeAt (out, 24000, 48000, hz) / test::amplitudeAt (in, 24000, 48000, hz));
}

TEST (DualBandEqModel, MeasuredGainsOfEachShape)
{
    struct Case
    {
        const char* name;
        std::array<float, 32> controls;
        double hz, expectedDb, toleranceDb;
    };
    // The bare row numbers follow the order of the controls: 0 to 2 are the low band's frequency,
    // gain and resonance, 3 to 5 the same for the high band, and 6 and 7 the two types. Without
    // row 6 or 7 a band is a shelf. The cut cases expect -20 dB for a Q of 0.1 and about 25.6 dB
    // for a Q of 19.
    const Case cases[] = {
        { "bell +12 dB at its centre", eqControls ({ { 0, 1000.0f }, { 1, 12.0f }, { 6, 1.0f } }), 1000.0, 12.0, 0.05 },
        { "low shelf +6 dB well below", eqControls ({ { 0, 500.0f }, { 1, 6.0f } }), 40.0, 6.0, 0.1 },
        { "low shelf +6 dB well above", eqControls ({ { 0, 500.0f }, { 1, 6.0f } }), 8000.0, 0.0, 0.1 },
        { "high shelf -9 dB well above", eqControls ({ { 3, 2000.0f }, { 4, -9.0f } }), 18000.0, -9.0, 0.3 },
        // At its corner a cut's magnitude is its Q: 0.1 without resonance, 19 at full.
        { "low cut at its corner without resonance",
          eqControls ({ { 0, 1000.0f }, { 2, 0.0f }, { 6, 2.0f } }),
          1000.0,
          20.0 * std::log10 (0.1),
          0.1 },
        { "low cut at its corner at full resonance",
          eqControls ({ { 0, 1000.0f }, { 2, 100.0f }, { 6, 2.0f } }),
          1000.0,
          20.0 * std::log10 (19.0),
          0.1 },
        { "high cut at its corner without resonance",
          eqControls ({ { 3, 1000.0f }, { 5, 0.0f }, { 7, 2.0f } }),
          1000.0,
          20.0 * std::log10 (0.1),
          0.1 },
        { "flat at 0 dB", eqControls(), 1000.0, 0.0, 0.01 },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (measuredGainDb (equalizer (c.controls), c.hz), c.expectedDb, c.toleranceDb) << c.name;
}

TEST (DualBandEqModel, SubnormalStatesAreFlushedToZero)
{
    // A bell at full resonance rings for a long time, so its states shrink slowly towards zero
    // after the single loud sample. Five seconds of silence take them down to the range where
    // flushing has to act.
    auto eq = equalizer (eqControls ({ { 0, 1000.0f }, { 1, 24.0f }, { 2, 100.0f }, { 6, 1.0f } }));
    float l = 1.0f, r = 1.0f;
    eq.processSample (l, r);
    for (int n = 0; n < 5 * 48000; ++n)
    {
        l = r = 0.0f;
        eq.processSample (l, r);
    }
    // The states must be exactly 0, since a subnormal remainder would pass a comparison with a
    // tolerance.
    for (const auto& band : eq.bands)
        for (const auto& channel : band.states)
            for (const float s : channel)
                EXPECT_EQ (s, 0.0f);
    EXPECT_EQ (l, 0.0f);
}

TEST (DualBandEqEngine, TheSlotMapsItsRowsOntoTheBands)
{
    auto engine = test::makeFxEngine (
        kEqualizer,
        test::makeEngineSetSettings (kEqualizer, 0, { { 0, 880.0f }, { 1, 12.0f }, { 6, 1.0f }, { 7, 2.0f } }));
    // One processed sample brings the settings to the equaliser, after which its bands can be
    // read.
    float l = 0.0f, r = 0.0f;
    engine->process (l, r);
    const auto& eq = engine->getKernelSets().equalizer;
    EXPECT_NEAR (eq.bands[0].designedFrequencyHz, 880.0f, 0.01f);
    EXPECT_EQ (eq.bands[0].shape, Shape::bell);
    EXPECT_EQ (eq.bands[1].shape, Shape::cut);
    // The count is taken after that first sample, so the designs needed to get started are left
    // out. The next 4096 samples run on unchanged settings and must not add to it.
    const int designs = eq.designCount;
    for (int n = 0; n < 4096; ++n)
        engine->process (l, r);
    EXPECT_EQ (engine->getKernelSets().equalizer.designCount, designs) << "settled controls never redesign";
}

// ---- Vector Ring ----

std::array<float, 32> ringControls (float carrierHz, float drivePercent)
{
    std::array<float, 32> v{};
    v[VectorRingFx::carrier] = carrierHz;
    v[VectorRingFx::drive] = drivePercent;
    return v;
}

TEST (VectorRingModel, CarriersStartAtTheirFixedPhaseInStep)
{
    auto engine = test::makeFxEngine (kRing, test::makeEngineSetSettings (kRing, 0, { { 0, 333.0f } }));
    for (const auto& kernel : engine->getKernelSets().ring.kernels)
        EXPECT_EQ (kernel.phase, 0.123);
    // The two channels get different noise, so the phases can agree only if the carrier does not
    // depend on the input.
    auto noise = test::noiseSignal (0.5f);
    for (int n = 0; n < 1000; ++n)
    {
        float l = noise (n, 0), r = noise (n, 1);
        engine->process (l, r);
    }
    const auto& ring = engine->getKernelSets().ring;
    // The phase has to have moved first; otherwise the equality on the next line would also hold
    // for carriers that stand still.
    EXPECT_NE (ring.kernels[0].phase, 0.123);
    EXPECT_EQ (ring.kernels[0].phase, ring.kernels[1].phase) << "different inputs, the same carrier";
    engine->reset();
    for (const auto& kernel : engine->getKernelSets().ring.kernels)
        EXPECT_EQ (kernel.phase, 0.123);
}

TEST (VectorRingModel, CarrierIncrementIsTheClampedFrequencyOverTheRate)
{
    // The frequency is held between 1 Hz and 0.44 of the rate: 0.25 Hz becomes 1 Hz, and 22093.89
    // Hz becomes 0.44 * 48000 = 21120 Hz. Infinity does not go to the upper limit but falls back
    // to 1000 Hz, as a NaN does.
    const std::tuple<float, double, double> cases[] = {
        { 1000.0f, 48000.0, 1.0 / 48.0 },
        { 22093.89f, 48000.0, 0.44 },
        { 0.25f, 48000.0, 1.0 / 48000.0 },
        { std::numeric_limits<float>::infinity(), 48000.0, 1000.0 / 48000.0 },
        { std::numeric_limits<float>::quiet_NaN(), 44100.0, 1000.0 / 44100.0 }
    };
    for (const auto& [hz, rate, expected] : cases)
    {
        VectorRingFx ring;
        ring.prepare (rate);
        ring.configure (ringControls (hz, 0.0f));
        EXPECT_NEAR (ring.kernels[0].increment, expected, 1.0e-7) << hz;
        EXPECT_EQ (ring.kernels[0].increment, ring.kernels[1].increment);
    }
}

TEST (VectorRingModel, WithoutDriveTheOutputIsInputTimesTheScaledCarrier)
{
    VectorRingFx ring;
    ring.prepare (kRate);
    ring.configure (ringControls (1000.0f, 0.0f));
    EXPECT_FLOAT_EQ (ring.driveGain, 1.0f);
    auto noise = test::noiseSignal (0.9f);
    for (int n = 0; n < 500; ++n)
    {
        const float x = noise (n, 0);
        // The right channel gets the negated input, so an exactly negated output shows that both
        // channels share the carrier and treat positive and negative samples alike.
        float l = x, r = -x;
        ring.processSample (l, r);
        // Phases are in cycles. Sample 0 already uses the start phase of 0.123, so the carrier
        // advances after the sample and not before. At 1000 Hz it moves 1/48 of a cycle per sample
        // and repeats every 48 samples, and subtracting the floor keeps the fraction.
        double phase = 0.123 + n / 48.0;
        phase -= std::floor (phase);
        const double expected = x * std::sin (2.0 * std::numbers::pi * phase) * 1.03175;
        ASSERT_NEAR (l, expected, 1.0e-6) << n;
        ASSERT_EQ (r, -l) << n;
    }
}

TEST (VectorRingModel, FullDriveSaturatesTheInput)
{
    VectorRingFx ring;
    ring.prepare (kRate);
    ring.configure (ringControls (1000.0f, 100.0f));
    // The gain grows exponentially with DRIVE, from 10^0 = 1 at 0 % to 10^0.9, about 7.94, at 100
    // %.
    EXPECT_NEAR (ring.driveGain, std::pow (10.0f, 0.9f), 1.0e-5f);
    // An input of 10 puts 16 * 10 / 3 = 53 into the tanh, which is then 1 to float precision. The
    // first sample therefore comes out near 3 * 0.698 * 1.03175 = 2.16.
    float l = 10.0f, r = 10.0f;
    ring.processSample (l, r);
    // 3 tanh(16 x / 3) reaches 3 for a loud input.
    EXPECT_NEAR (l, 3.0 * std::sin (2.0 * std::numbers::pi * 0.123) * 1.03175, 1.0e-5);
}

} // namespace
