/*
 * Builds reverb engines from settings, renders noise or silence through them and compares the
 * output levels, the samples or the state of the main network with what those settings should
 * give. Where a setting changes on a running engine, the test edits the settings, calls configure
 * and goes on rendering, so the effect on sound already in the network can be seen. Some tests
 * demand bit-equal channels or renders, while others allow a tolerance or run a second network
 * beside the engine.
 */
#include "FxEngineTestSupport.h"

#include <gtest/gtest.h>

namespace
{

using namespace velmor;
using test::makeFxEngine;
using test::makeFxSettings;
using test::renderFx;

// These are the mode numbers given as the second argument of makeFxSettings; the 14 beside them
// selects the effect type.
constexpr int kHall = 1, kSpring = 3, kGated = 8, kDual = 9;
constexpr int kRate = 48000;

TEST (SpaceReverb, FreezeSustainsAtConstantLevel)
{
    auto s = makeFxSettings (14, kHall);
    auto engine = makeFxEngine (14, s);
    renderFx (*engine, kRate / 2, test::noiseSignal (0.5f));

    s.mainValues[spaceControl::freeze] = 1.0f;
    engine->configure (14, s);
    // Fresh noise with another seed keeps arriving while frozen, so input leaking into the held
    // sound would shift its level.
    const auto frozen = renderFx (*engine, 5 * kRate, test::noiseSignal (0.5f, 777u));
    // The windows cover 1.0 to 1.5 s and 4.0 to 4.5 s, so a slow rise or decay has three seconds
    // to show in the ratio.
    const double early = test::rms (frozen.left, kRate, kRate * 3 / 2);
    const double late = test::rms (frozen.left, 4 * kRate, kRate * 9 / 2);
    EXPECT_GT (early, 1e-3);
    EXPECT_NEAR (late / early, 1.0, 0.15);

    // Released, the tail decays again: 3 s of decay is 60 dB.
    s.mainValues[spaceControl::freeze] = 0.0f;
    engine->configure (14, s);
    const auto released = renderFx (*engine, 4 * kRate, test::silenceSignal);
    EXPECT_LT (test::rms (released.left, 3 * kRate, 4 * kRate), 0.05 * early);
}

TEST (SpaceReverb, QualitySwitchChangesLineCountAndRestartsUpperLines)
{
    auto s = makeFxSettings (14, kHall);
    auto engine = makeFxEngine (14, s);
    renderFx (*engine, 2000, test::noiseSignal (0.5f));
    EXPECT_EQ (engine->getMainNetwork().linesInUse(), 8);

    s.quality = true;
    engine->configure (14, s);
    auto out = renderFx (*engine, 3000, test::noiseSignal (0.5f));
    EXPECT_EQ (engine->getMainNetwork().linesInUse(), 16);
    EXPECT_EQ (engine->getMainNetwork().writtenCount (8), 3000);

    s.quality = false;
    engine->configure (14, s);
    renderFx (*engine, 500, test::noiseSignal (0.5f));
    EXPECT_EQ (engine->getMainNetwork().linesInUse(), 8);
    s.quality = true;
    engine->configure (14, s);
    out = renderFx (*engine, 100, test::noiseSignal (0.5f));
    // On the second switch the count starts again: 100 rather than 3100, so nothing from the
    // earlier 16-line run is counted as written.
    EXPECT_EQ (engine->getMainNetwork().writtenCount (15), 100);
    for (float x : out.left)
        EXPECT_TRUE (std::isfinite (x));
}

TEST (SpaceReverb, DualBalanceZeroIsTheHallNetworkAlone)
{
    auto hallSettings = makeFxSettings (14, kHall);
    auto dualSettings = makeFxSettings (14, kDual);
    dualSettings.detailValues[spaceDetail::dualBalance] = 0.0f;
    auto hall = makeFxEngine (14, hallSettings);
    auto dual = makeFxEngine (14, dualSettings);
    const auto a = renderFx (*hall, kRate / 2, test::noiseSignal (0.5f));
    const auto b = renderFx (*dual, kRate / 2, test::noiseSignal (0.5f));
    // Equality is exact, so at balance 0 the partner must add nothing at all, not even a rounding
    // difference. Both renders get generators made with the same arguments.
    EXPECT_EQ (a.left, b.left);
    EXPECT_EQ (a.right, b.right);
}

TEST (SpaceReverb, DualBalanceHundredIsThePlatePartnerAlone)
{
    auto s = makeFxSettings (14, kDual);
    s.detailValues[spaceDetail::dualBalance] = 100.0f;
    s.detailValues[spaceDetail::earlyLate] = 0.0f;
    s.mainValues[spaceControl::predelay] = 0.0f;
    s.mainValues[spaceControl::width] = 100.0f;
    auto engine = makeFxEngine (14, s);

    // The network is handed a raw pointer to this storage, so the vector is declared first and is
    // destroyed after it.
    std::vector<float> storage (ReverbNetwork::floatsNeeded (kRate));
    ReverbNetwork partner;
    partner.prepare (kRate, storage.data());
    auto controls = s.mainValues;
    controls[spaceControl::decay] = std::clamp (s.detailValues[spaceDetail::dualDecay] * s.mainValues[spaceControl::decay], 0.025f, 120.0f);
    // A size of 50 becomes 0.73 * 50 + 17 = 53.5, and the range 0 to 100 maps to 17 to 90.
    controls[spaceControl::size] = std::clamp (0.73f * s.mainValues[spaceControl::size] + 17.0f, 0.0f, 100.0f);

    const int samples = kRate / 2;
    auto noise = test::noiseSignal (0.5f);
    std::vector<float> inL (static_cast<std::size_t> (samples)), inR (static_cast<std::size_t> (samples));
    for (int n = 0; n < samples; ++n)
    {
        inL[static_cast<std::size_t> (n)] = noise (n, 0);
        inR[static_cast<std::size_t> (n)] = noise (n, 1);
    }
    double maxError = 0.0;
    double peak = 0.0;
    for (int n = 0; n < samples; ++n)
    {
        float l = inL[static_cast<std::size_t> (n)], r = inR[static_cast<std::size_t> (n)];
        engine->process (l, r);
        // The partner hears its input late by 336 samples on the left (7 ms) and 528 on the right
        // (11 ms), with zeros until then.
        float pl = n >= 336 ? inL[static_cast<std::size_t> (n - 336)] : 0.0f;
        float pr = n >= 528 ? inR[static_cast<std::size_t> (n - 528)] : 0.0f;
        partner.processSample (pl, pr, controls.data(), 2, false, s.detailValues.data());
        maxError = std::max ({ maxError, std::fabs (static_cast<double> (l - pl)), std::fabs (static_cast<double> (r - pr)) });
        peak = std::max (peak, std::fabs (static_cast<double> (pl)));
    }
    // Two silent outputs would also agree, so the reference must have produced sound.
    EXPECT_GT (peak, 1e-2);
    EXPECT_LT (maxError, 1e-5);
}

TEST (SpaceReverb, GateOpensFastHoldsThenFades)
{
    auto s = makeFxSettings (14, kGated);
    auto engine = makeFxEngine (14, s);
    // There are 48 samples in a millisecond at this rate, so a setting of 100 ms would give 4800
    // samples.
    const int hold = static_cast<int> (48.0 * s.detailValues[spaceDetail::gateHold]);
    const int fade = static_cast<int> (48.0 * s.detailValues[spaceDetail::gateFade]);

    std::vector<float> gain;
    int lastAbove = -1;
    for (int n = 0; n < 3 * kRate; ++n)
    {
        float l = n < 2400 ? 0.5f : 0.0f, r = l;
        engine->process (l, r);
        gain.push_back (engine->getGateGain());
        if (engine->getLevelEnvelope() > 0.002f)
            lastAbove = n;
    }
    EXPECT_GT (gain[480], 0.99f); // within about 2 ms rise: 10 ms is five time constants
    // This must be an ASSERT because lastAbove is used as an index below and stays -1 if the
    // envelope never passes the threshold. It must also outlast the 2400-sample burst.
    ASSERT_GT (lastAbove, 2400);
    EXPECT_GT (gain[static_cast<std::size_t> (lastAbove + hold - 10)], 0.99f);
    // The fade setting acts as a time constant: one fade after the hold ends, the gain is down to
    // 1/e, about 0.368, not to zero.
    EXPECT_NEAR (gain[static_cast<std::size_t> (lastAbove + hold + fade)], std::exp (-1.0f), 0.02f);
}

TEST (SpaceReverb, ShortestDecayKeepsFiniteLoopGains)
{
    for (const bool quality : { false, true })
        for (const int mode : { 0, 1, 2, 4, 5, 11 })
        {
            auto s = makeFxSettings (14, mode);
            s.mainValues[spaceControl::decay] = 0.1f;
            s.detailValues[spaceDetail::lowDecay] = 0.25f;
            s.detailValues[spaceDetail::highDecay] = 0.1f;
            s.mainValues[spaceControl::damping] = 200.0f;
            s.quality = quality;
            auto engine = makeFxEngine (14, s);
            const auto out = renderFx (*engine, kRate / 4, test::noiseSignal (1.0f));
            for (int line = 0; line < engine->getMainNetwork().linesInUse(); ++line)
            {
                const auto& net = engine->getMainNetwork();
                // A middle gain strictly between 0 and 1 makes the loop decay without cutting it
                // dead. The high gain may reach 0 at these extreme settings.
                EXPECT_TRUE (std::isfinite (net.midGain (line)) && net.midGain (line) > 0.0f && net.midGain (line) < 1.0f);
                EXPECT_TRUE (std::isfinite (net.highGain (line)) && net.highGain (line) >= 0.0f);
                EXPECT_TRUE (std::isfinite (net.lowGain (line)) && net.lowGain (line) < 1.0f);
            }
            for (float x : out.left)
                ASSERT_TRUE (std::isfinite (x) && std::fabs (x) <= 32.0f) << mode;
        }
}

TEST (SpaceReverb, SingleSpringFeedsBothOutputsEqually)
{
    auto s = makeFxSettings (14, kSpring);
    s.detailValues[spaceDetail::springs] = 1.0f;
    s.detailValues[spaceDetail::earlyLate] = 0.0f;
    auto engine = makeFxEngine (14, s);
    const auto out = renderFx (*engine, kRate / 4, test::noiseSignal (0.5f));
    // With one spring the channels must match bit for bit; with three, below, they must differ.
    EXPECT_EQ (out.left, out.right);
    EXPECT_GT (test::rms (out.left, 0, out.left.size()), 1e-4);

    s.detailValues[spaceDetail::springs] = 3.0f;
    auto three = makeFxEngine (14, s);
    const auto spread = renderFx (*three, kRate / 4, test::noiseSignal (0.5f));
    EXPECT_NE (spread.left, spread.right);
}

} // namespace

namespace
{

TEST (SpaceReverb, DampingSetsTheHighBandDecayFactor)
{
    // The factor multiplies the high decay setting at the given damping frequency.
    struct Case { float dampingHz; float factor; };
    const Case cases[] = { { 200.0f, 0.08f }, { 18000.0f, 1.0f } };
    for (const auto& c : cases)
    {
        auto s = makeFxSettings (14, kHall);
        s.mainValues[spaceControl::damping] = c.dampingHz;
        auto engine = makeFxEngine (14, s);
        renderFx (*engine, 64, test::silenceSignal);
        const auto& net = engine->getMainNetwork();
        const double highDecay = s.detailValues[spaceDetail::highDecay];
        // A band that decays in a fraction f of the middle band's time needs the middle gain
        // raised to 1/f. With a middle gain of 0.9 and a high decay of 0.5, factor 1 gives 0.9^2 =
        // 0.81 and factor 0.08 gives 0.9^25, about 0.07.
        const double expected = std::pow (static_cast<double> (net.midGain (0)), 1.0 / (c.factor * highDecay));
        EXPECT_NEAR (net.highGain (0), expected, 1e-5) << c.dampingHz;
    }
}

} // namespace
