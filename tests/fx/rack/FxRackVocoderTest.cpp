/*
 * Plays noise on the main input against a tone on an Aux bus and checks where the vocoder puts
 * energy in the output. vocoderSlot() has to run first, since it configures the slot and serves
 * its memory; render() then goes through processSample(), which takes the Aux buses that
 * processSlot() has no arguments for. Spectral levels are compared within one render, so no test
 * depends on an absolute level there.
 */
#include "FxRackTestSupport.h"

#include "fx/rack/EngineSetFxDescriptors.h"
#include "tests/fx/algorithms/FxEngineTestSupport.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

using namespace velmor;
using velmor::test::RackFixture;

namespace
{

constexpr int vocoderType = 56;
// Zero-based rows, used for both the stored control values and the descriptor's rows, so the two
// must keep the same order.
constexpr int formantControl = 1, bandsControl = 6, modulatorControl = 10;

/** A rack with a vocoder in slot 0 on the main bus, its memory served,
    the modulator on Aux `bus` and the carrier bands shifted by `formant`. */
void vocoderSlot (RackFixture& f, int bus, float formant)
{
    f.slot (0).type = vocoderType;
    auto& s = *f.slot (0).settingsFor (vocoderType);
    const auto descriptor = describeEngineSetFx (vocoderType, 0);
    const auto positions = computeEngineSetFxDefaults (vocoderType, 0);
    // All defaults go in first and the three controls are overwritten after; the other way round
    // the defaults would wipe them out. The stored values are 0..1 positions, so each plain value
    // passes through its row's convertTo0to1().
    std::copy_n (positions.begin(), s.controlValues.size(), s.controlValues.begin());
    s.controlValues[modulatorControl] = descriptor.rows[modulatorControl].convertTo0to1 (static_cast<float> (bus));
    s.controlValues[formantControl] = descriptor.rows[formantControl].convertTo0to1 (formant);
    s.controlValues[bandsControl] = descriptor.rows[bandsControl].convertTo0to1 (40.0f);
    f.apply();
    ASSERT_TRUE (f.rack->serviceMemory());
}

/** Renders the rack through its bus graph: noise on the main input, a 700 Hz
    tone on Aux `toneBus` (0 for none), with one sample of Aux 1 replaced. */
std::vector<float> render (FxRack& rack, int samples, int toneBus, int badAt = -1, float bad = 0.0f)
{
    auto noise = test::noiseSignal (0.5f);
    const auto tone = test::sineSignal (0.5f, 700.0);
    std::vector<float> out;
    for (int n = 0; n < samples; ++n)
    {
        float l = noise (n, 0), r = noise (n, 1);
        const float t = tone (n, 0);
        std::array<float, 4> bus{};
        // Aux 1 fills entries 0 and 1, Aux 2 entries 2 and 3; with toneBus 0 all four stay silent.
        if (toneBus > 0)
            bus[static_cast<std::size_t> (2 * toneBus - 2)] = bus[static_cast<std::size_t> (2 * toneBus - 1)] = t;
        // Comes after the tone so that it replaces the left sample of Aux 1. The default badAt of
        // -1 never matches, as n starts at 0.
        if (n == badAt)
            bus[0] = bad;
        rack.processSample (l, r, bus[0], bus[1], bus[2], bus[3], 0.0f, 0.0f);
        out.push_back (l);
    }
    return out;
}

} // namespace

TEST (FxRackVocoder, TheAuxBusInputModulatesTheSlotsInput)
{
    // Twelve semitones of formant shift move the 700 Hz band to 1400 Hz, hence the ratio of 2.
    for (const auto& [formant, ratio] : { std::pair{ 0.0f, 1.0 }, { 12.0f, 2.0 } })
    {
        RackFixture f;
        vocoderSlot (f, 1, formant);
        const auto out = render (*f.rack, 16192, 1);
        // Skips the first 8000 samples, while the bands settle, and measures the 8192 that remain.
        const std::size_t begin = 8000, end = out.size();
        const double at = test::thirdOctaveDensity (out, begin, end, 700.0 * ratio);
        // Compares two octaves to either side: 175 and 2800 Hz without a shift, 350 and 5600 Hz
        // with it.
        for (const double away : { 0.25, 4.0 })
            EXPECT_GT (at, 10.0 * test::thirdOctaveDensity (out, begin, end, 700.0 * ratio * away))
                << "formant " << formant << " x" << away;
    }
}

TEST (FxRackVocoder, ASilentModulatorBusSilencesTheSlot)
{
    RackFixture f;
    vocoderSlot (f, 1, 0.0f);
    const auto out = render (*f.rack, 4096, 2); // the tone goes to Aux 2 only
    // The noise carrier keeps running, so exact zeros show that neither it nor the dry input gets
    // through.
    for (std::size_t n = 0; n < out.size(); ++n)
        ASSERT_EQ (out[n], 0.0f) << n;
}

TEST (FxRackVocoder, ABadBusSampleLeavesTheOutputFiniteAndTheVocoderSounding)
{
    // 1.0e9 is finite and passes a plain finiteness test, so it covers the huge sample that could
    // leave the bands overloaded.
    for (const float bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 1.0e9f })
    {
        RackFixture f;
        vocoderSlot (f, 1, 0.0f);
        const auto out = render (*f.rack, 8000, 1, 3000, bad);
        for (const float x : out)
            ASSERT_TRUE (std::isfinite (x)) << bad;
        // Measured from the sample right after the bad one: an output that is finite only because
        // the slot went silent fails here.
        EXPECT_GT (test::rms (out, 3001, 5000), 0.01) << bad;
    }
}
