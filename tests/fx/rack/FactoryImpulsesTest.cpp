/*
 * Renders the built-in impulse responses and checks their length, opening silence, energy and
 * decay at 48 kHz. An id is first looked up in the table, and the entry found is then rendered
 * into a stereo buffer; rendering twice must give identical samples.
 */
#include "fx/rack/FactoryImpulses.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace
{

// The length covers the pre-delay and what follows it: for concert-hall 1296 samples are 27 ms,
// and the remaining 154080 are 3.21 s.
struct FactoryRow
{
    const char* id;
    int samples;        ///< per channel at 48 kHz
    int leadingSilence; ///< the pre-delay in samples
};

class FactoryImpulseRows : public testing::TestWithParam<FactoryRow>
{
};

TEST_P (FactoryImpulseRows, LengthOnsetAndEnergy)
{
    const auto row = GetParam();
    const auto* spec = velmor::findFactoryImpulse (row.id);
    ASSERT_NE (spec, nullptr);

    const auto rendered = velmor::renderFactoryImpulse (*spec);
    ASSERT_EQ (rendered.getNumChannels(), 2);
    EXPECT_EQ (rendered.getNumSamples(), row.samples);

    double energy[2]{};
    for (int ch = 0; ch < 2; ++ch)
    {
        for (int i = 0; i < row.leadingSilence; ++i)
            ASSERT_EQ (rendered.getSample (ch, i), 0.0f) << ch << " " << i;
        for (int i = 0; i < rendered.getNumSamples(); ++i)
            energy[ch] += (double) rendered.getSample (ch, i) * rendered.getSample (ch, i);
    }
    // The louder channel sets the level, with a sum of squares of 0.72 * 0.72 = 0.5184. The other
    // may be quieter but must hold more than 0.2.
    EXPECT_NEAR (std::max (energy[0], energy[1]), 0.72 * 0.72, 1.0e-4);
    EXPECT_GT (std::min (energy[0], energy[1]), 0.2) << "both channels sound";

    // A byte comparison, so any noise in the response has to restart from the same state for each
    // render.
    const auto again = velmor::renderFactoryImpulse (*spec);
    for (int ch = 0; ch < 2; ++ch)
        ASSERT_EQ (0,
                   std::memcmp (
                       again.getReadPointer (ch), rendered.getReadPointer (ch), sizeof (float) * (size_t) row.samples))
            << "the same response every time";
}

INSTANTIATE_TEST_SUITE_P (FactoryImpulses,
                          FactoryImpulseRows,
                          testing::Values (FactoryRow{ "factory:ir:v1:close-booth", 14016, 96 },
                                           FactoryRow{ "factory:ir:v1:small-studio", 27120, 240 },
                                           FactoryRow{ "factory:ir:v1:live-room", 43152, 432 },
                                           FactoryRow{ "factory:ir:v1:stone-chamber", 69216, 576 },
                                           FactoryRow{ "factory:ir:v1:scoring-stage", 93504, 864 },
                                           FactoryRow{ "factory:ir:v1:bright-plate", 77904, 144 },
                                           FactoryRow{ "factory:ir:v1:dark-plate", 116832, 192 },
                                           FactoryRow{ "factory:ir:v1:spring-tank", 61632, 672 },
                                           FactoryRow{ "factory:ir:v1:concert-hall", 155376, 1296 },
                                           FactoryRow{ "factory:ir:v1:reverse-bloom", 58176, 96 }));

TEST (FactoryImpulses, IdsMatchExactlyAndInTableOrder)
{
    const auto& table = velmor::factoryImpulseTable();
    // Compares addresses, not contents: the lookup must return the table's own entry, and a
    // duplicate id would fail for one of its two entries.
    for (size_t i = 0; i < table.size(); ++i)
        EXPECT_EQ (velmor::findFactoryImpulse (table[i].id), &table[i]);

    EXPECT_EQ (velmor::findFactoryImpulse ("factory:ir:v1:Concert-Hall"), nullptr) << "case-sensitive";
    EXPECT_EQ (velmor::findFactoryImpulse ("factory:ir:v1:concert-hall "), nullptr);
    EXPECT_EQ (velmor::findFactoryImpulse (nullptr), nullptr);
    EXPECT_STREQ (table[8].name, "Concert Hall");
}

/** RMS in dB of the louder channel over [from, to) seconds. */
double levelDb (const juce::AudioBuffer<float>& b, double from, double to)
{
    // Assumes 48 kHz and a window inside the buffer; 0.2 to 0.4 s covers samples 9600 to 19199.
    const int first = (int) (from * 48000.0), last = (int) (to * 48000.0);
    double best = 0.0;
    for (int ch = 0; ch < 2; ++ch)
        best = std::max (best, (double) b.getRMSLevel (ch, first, last - first));
    return 20.0 * std::log10 (best);
}

// A hall decays evenly by about 60 dB over its decay time; the reverse bloom rises instead.
TEST (FactoryImpulses, HallsDecayAndTheReverseBloomSwells)
{
    const auto hall = velmor::renderFactoryImpulse (*velmor::findFactoryImpulse ("factory:ir:v1:concert-hall"));
    const double early = levelDb (hall, 0.2, 0.4), late = levelDb (hall, 1.8, 2.0);
    // The window centres, 0.3 s and 1.9 s, are 1.6 s apart. Dividing -60 dB by the slope gives the
    // decay time; 3.21 s corresponds to about -18.7 dB per second, or 30 dB between the windows.
    const double slopeDbPerSecond = (late - early) / 1.6;
    EXPECT_NEAR (-60.0 / slopeDbPerSecond, 3.21, 0.4);

    const auto bloom = velmor::renderFactoryImpulse (*velmor::findFactoryImpulse ("factory:ir:v1:reverse-bloom"));
    EXPECT_GT (levelDb (bloom, 1.0, 1.15), levelDb (bloom, 0.1, 0.25) + 20.0);
}

} // namespace
