/*
 * Checks the zone waveform at three levels: the index of the zone to show, the outline a cache
 * builds in unit coordinates, and the pixels drawn from it. Zones made by zone or spanning go into
 * a generated bank, which a test hands either to rebuild with a fixed index or to
 * drawInstrumentZoneWaveform, which chooses the zone and rebuilds only when needed. The cache
 * carries its zone, outline, loop end fraction and rebuild count from one call to the next, so
 * tests that reuse one cache depend on the order of their calls.
 */
#include "ui/shell/drawing/ZoneWaveform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

// The zone waveform: which zone it shows, the outline it builds (and when it
// rebuilds it), and what a broken zone or bank draws.

namespace
{
using velmor::SampleZone;

// The end of 4000 equals bankOf's default length, so the zone stops where the default sample does.
// The start and the loop points keep the defaults of SampleZone.
SampleZone zone (int lowKey, int highKey, int root = 60, int lowVelocity = 1, int highVelocity = 127)
{
    SampleZone z;
    z.lowKey = lowKey;
    z.highKey = highKey;
    z.root = root;
    z.lowVelocity = lowVelocity;
    z.highVelocity = highVelocity;
    z.end = 4000;
    return z;
}

/** A bank of a ramp sample 0..length and the given zones over it. */
velmor::WavetableBankPtr bankOf (std::vector<SampleZone> zones, int length = 4000)
{
    // The zones are stored without being checked against length, which lets the broken cases ask
    // for frames that do not exist. Each call makes a new bank object even for equal zones, and
    // the rebuild test relies on that.
    auto data = std::make_unique<velmor::SampleSourceData>();
    for (auto& channel : data->channels)
    {
        channel.resize ((size_t) length);
        // The sine swings to both sides of zero while its amplitude climbs from 0.2 to almost 1;
        // with 4000 frames the factor at frame 2000 is 0.6. The loudest frames therefore lie near
        // the end of the sample.
        for (int i = 0; i < length; ++i)
            channel[(size_t) i] = std::sin (0.05f * (float) i) * (0.2f + 0.8f * (float) i / (float) length);
    }
    data->zones = std::move (zones);
    auto bank = std::make_shared<velmor::WavetableBank>();
    bank->sampleData = std::move (data);
    return bank;
}

// Covers all keys, so only the frame range matters. The values are passed on unclamped, even when
// negative or reversed, and leaving both loop points at 0 means no loop.
SampleZone spanning (int first, int end, int loopStart = 0, int loopEnd = 0)
{
    auto z = zone (0, 127);
    z.first = first;
    z.end = end;
    z.loopStart = loopStart;
    z.loopEnd = loopEnd;
    return z;
}

// For requested and cached, -1 means that there is none; an expected -1 means that no zone can be
// shown.
struct ChoiceCase
{
    const char* name;
    std::vector<SampleZone> zones;
    int requested;
    int cached;
    int expected;
};

class ZoneChoiceTest : public ::testing::TestWithParam<ChoiceCase>
{
};

TEST_P (ZoneChoiceTest, PicksTheZoneToShow)
{
    const auto& c = GetParam();
    EXPECT_EQ (velmor::ui::chooseWaveformZone (c.zones, c.requested, c.cached), c.expected) << c.name;
}

// A valid request comes first, then a valid cached index, then the zone nearest to key 60 and
// velocity 80. In the root case the distances are 6 for root 66 and 1 for root 61, so index 1
// wins. Case names become part of the test names, so they must be unique and hold only letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P (
    Banks,
    ZoneChoiceTest,
    ::testing::Values (ChoiceCase{ "key60", { zone (0, 59), zone (60, 127) }, -1, -1, 1 },
                       ChoiceCase{ "requested", { zone (0, 59), zone (60, 127) }, 0, -1, 0 },
                       ChoiceCase{ "requestOutOfRange", { zone (0, 59), zone (60, 127) }, 5, -1, 1 },
                       ChoiceCase{ "cachedWins", { zone (0, 59), zone (60, 127) }, -1, 0, 0 },
                       ChoiceCase{ "cachedOutOfRange", { zone (0, 59), zone (60, 127) }, -1, 9, 1 },
                       // Both contain key 60: velocity 80 decides.
                       ChoiceCase{ "velocity", { zone (0, 127, 60, 1, 40), zone (0, 127, 60, 41, 127) }, -1, -1, 1 },
                       // Key and velocity tie: the root nearest 60 wins.
                       ChoiceCase{ "root", { zone (50, 70, 66), zone (50, 70, 61) }, -1, -1, 1 },
                       // A key distance of one outweighs any velocity distance.
                       ChoiceCase{ "keyFirst", { zone (61, 127, 60, 80, 80), zone (0, 60, 60, 1, 1) }, -1, -1, 1 },
                       ChoiceCase{ "tieFirst", { zone (0, 127), zone (0, 127) }, -1, -1, 0 },
                       ChoiceCase{ "noZones", {}, -1, -1, -1 }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST (ZoneWaveform, LoopEndFractionIsOneWithoutALoopAndAboutAHalfAtTheMiddle)
{
    // One cache serves all three rebuilds, so a fraction left over from the looped zone would make
    // the last check fail.
    velmor::ui::ZoneWaveformCache cache;
    const int n = 2000, start = 1000;
    cache.rebuild (*bankOf ({ spanning (start, start + n) }), 0);
    EXPECT_FLOAT_EQ (cache.loopEndFraction, 1.0f);
    // The loop end is frame 2001, which is 1001 frames into a zone of 2000. That gives 0.5005,
    // within the tolerance of 0.001 around a half.
    cache.rebuild (*bankOf ({ spanning (start, start + n, start + 10, start + n / 2 + 1) }), 0);
    EXPECT_NEAR (cache.loopEndFraction, 0.5f, 0.001f);
    // A loop end before the loop start counts as no loop.
    cache.rebuild (*bankOf ({ spanning (start, start + n, start + 900, start + 100) }), 0);
    EXPECT_FLOAT_EQ (cache.loopEndFraction, 1.0f);
}

TEST (ZoneWaveform, OutlineFillsTheUnitSquareAroundTheMiddle)
{
    velmor::ui::ZoneWaveformCache cache;
    cache.rebuild (*bankOf ({ spanning (0, 4000) }), 0);
    // The outline is in unit coordinates with y growing downwards and silence at 0.5. The larger
    // of the two excursions is tested because the loudest sample may be a positive or a negative
    // one.
    const auto bounds = cache.outline.getBounds();
    EXPECT_FLOAT_EQ (bounds.getX(), 0.0f);
    EXPECT_FLOAT_EQ (bounds.getRight(), 1.0f);
    // The peak reaches 0.46 of the height above or below the middle.
    EXPECT_NEAR (juce::jmax (0.5f - bounds.getY(), bounds.getBottom() - 0.5f), 0.46f, 1e-4f);
    EXPECT_GE (bounds.getY(), 0.04f - 1e-4f);
    EXPECT_LE (bounds.getBottom(), 0.96f + 1e-4f);
}

struct BrokenCase
{
    const char* name;
    std::vector<SampleZone> zones;
    bool outlineExpected;
};

class BrokenZoneTest : public ::testing::TestWithParam<BrokenCase>
{
};

// Each bank has only 1000 frames. A zone that overlaps them in part, such as -400 to 300, still
// gives an outline, while one with no frames inside the data gives none. Drawing goes through the
// public function, so the choice of the zone is exercised together with the rebuild.
TEST_P (BrokenZoneTest, DrawsNothingOrAClampedOutlineWithoutReadingPastTheData)
{
    const auto& c = GetParam();
    const auto bank = bankOf (c.zones, 1000);
    velmor::ui::ZoneWaveformCache cache;
    juce::Image image (juce::Image::ARGB, 200, 60, true);
    {
        juce::Graphics g (image);
        velmor::ui::drawInstrumentZoneWaveform (g,
                                                cache,
                                                image.getBounds(),
                                                bank,
                                                0,
                                                0.3f,
                                                0.5f,
                                                juce::Colours::white,
                                                juce::Colours::blue,
                                                juce::Colours::red);
    }
    EXPECT_EQ (!cache.outline.isEmpty(), c.outlineExpected) << c.name;
    if (!cache.outline.isEmpty())
    {
        const auto b = cache.outline.getBounds();
        EXPECT_TRUE (std::isfinite (b.getY()) && std::isfinite (b.getBottom())) << c.name;
        EXPECT_GE (b.getY(), 0.0f) << c.name;
        EXPECT_LE (b.getBottom(), 1.0f) << c.name;
    }
    // Checked even without an outline. In the loopPastTheEnd case an unclamped fraction would be
    // 50000 / 900, about 55.6.
    EXPECT_TRUE (std::isfinite (cache.loopEndFraction));
    EXPECT_GE (cache.loopEndFraction, 0.0f);
    EXPECT_LE (cache.loopEndFraction, 1.0f);
}

INSTANTIATE_TEST_SUITE_P (Zones,
                          BrokenZoneTest,
                          ::testing::Values (BrokenCase{ "pastTheData", { spanning (500, 90000) }, true },
                                             BrokenCase{ "startsPastTheData", { spanning (5000, 9000) }, false },
                                             BrokenCase{ "negativeStart", { spanning (-400, 300) }, true },
                                             BrokenCase{ "endsBeforeItStarts", { spanning (800, 200) }, false },
                                             BrokenCase{ "loopEndBeforeStart", { spanning (0, 900, 600, 100) }, true },
                                             BrokenCase{ "loopPastTheEnd", { spanning (0, 900, 10, 50000) }, true },
                                             BrokenCase{ "noZones", {}, false }),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (ZoneWaveform, NaNSamplesCountAsSilence)
{
    auto bank = std::make_shared<velmor::WavetableBank>();
    auto data = std::make_unique<velmor::SampleSourceData>();
    // Every frame starts as NaN, so a single one that slipped into the peak or the path would
    // spoil the bounds tested below.
    for (auto& channel : data->channels)
        channel.assign (600, std::numeric_limits<float>::quiet_NaN());
    // The outline is scaled to its own peak, so this 0.5 reaches the full 0.46 above the middle:
    // 0.5 - 0.46 = 0.04.
    data->channels[0][300] = 0.5f;
    data->zones = { spanning (0, 600) };
    bank->sampleData = std::move (data);
    velmor::ui::ZoneWaveformCache cache;
    cache.rebuild (*bank, 0);
    const auto b = cache.outline.getBounds();
    ASSERT_FALSE (cache.outline.isEmpty());
    EXPECT_NEAR (b.getY(), 0.04f, 1e-4f) << "the one real sample is the peak";
    EXPECT_NEAR (b.getBottom(), 0.5f, 1e-4f) << "nothing below the middle";
}

// The steps build on each other through one cache. The first draw has no cached zone and picks
// index 1, which contains key 60; the repeats with -1 then keep that index.
TEST (ZoneWaveform, OutlineIsRebuiltOnlyWhenTheZoneOrTheBankChanges)
{
    const auto bank = bankOf ({ zone (0, 59), zone (60, 127) });
    velmor::ui::ZoneWaveformCache cache;
    juce::Image image (juce::Image::ARGB, 100, 40, true);
    juce::Graphics g (image);
    const auto draw = [&] (const velmor::WavetableBankPtr& b, int requested)
    {
        velmor::ui::drawInstrumentZoneWaveform (g,
                                                cache,
                                                image.getBounds(),
                                                b,
                                                requested,
                                                0.0f,
                                                0.5f,
                                                juce::Colours::white,
                                                juce::Colours::blue,
                                                juce::Colours::red);
    };
    draw (bank, -1);
    EXPECT_EQ (cache.zone, 1);
    EXPECT_EQ (cache.getRebuildCount(), 1);
    draw (bank, -1);
    draw (bank, -1);
    EXPECT_EQ (cache.getRebuildCount(), 1) << "same zone, same bank";
    draw (bank, 0);
    EXPECT_EQ (cache.getRebuildCount(), 2);
    draw (bank, 0);
    EXPECT_EQ (cache.getRebuildCount(), 2);
    // Its zones and samples equal those of the first bank, so only the identity of the bank can
    // trigger the rebuild. The first bank is still alive here, so the two cannot share an address.
    const auto replacement = bankOf ({ zone (0, 59), zone (60, 127) });
    draw (replacement, 0);
    EXPECT_EQ (cache.getRebuildCount(), 3) << "a replaced bank is noticed";
    draw (nullptr, 0);
    EXPECT_EQ (cache.getRebuildCount(), 3) << "no bank draws nothing";
}

/** A waveform drawn over black with a blue shade, its start fraction 1. */
juce::Image drawnWaveform (const velmor::WavetableBankPtr& bank, int requested, float play)
{
    // A fresh cache for each image keeps the zone chosen in one drawing from influencing the next.
    velmor::ui::ZoneWaveformCache cache;
    juce::Image image (juce::Image::ARGB, 200, 50, true);
    juce::Graphics g (image);
    // An opaque black ground means that any blue or brightness read back later comes from the
    // waveform drawing.
    g.fillAll (juce::Colours::black);
    velmor::ui::drawInstrumentZoneWaveform (g,
                                            cache,
                                            image.getBounds(),
                                            bank,
                                            requested,
                                            play,
                                            1.0f,
                                            juce::Colours::white,
                                            juce::Colour (0xff0000ff),
                                            juce::Colours::red);
    return image;
}

TEST (ZoneWaveform, OverviewShowsTheStartShadeAndARequestedZoneShiftsWithoutIt)
{
    const auto bank = bankOf ({ zone (0, 59), zone (60, 127) });
    // Start fraction 1 without a loop puts the marker at the right edge: the shade covers everything.
    const auto overview = drawnWaveform (bank, -1, 0.0f);
    // The pixel is in the top row, away from the white outline, whose own blue would otherwise
    // pass for shade.
    EXPECT_GT (overview.getPixelAt (100, 0).getBlue(), 100) << "shaded";
    const auto chosen = drawnWaveform (bank, 0, 0.0f);
    EXPECT_LT (chosen.getPixelAt (100, 0).getBlue(), 20) << "no shade for a requested zone";

    // The play position moves a requested zone's outline to the left.
    const auto still = drawnWaveform (bank, 0, 0.0f), moved = drawnWaveform (bank, 0, 1.0f);
    // Finds the rightmost column with a pixel brighter than 0.2, or -1 if there is none. The blue
    // shade would count as ink too, so this works only on images of a requested zone.
    const auto lastInk = [] (const juce::Image& image)
    {
        for (int x = image.getWidth() - 1; x >= 0; --x)
            for (int y = 0; y < image.getHeight(); ++y)
                if (image.getPixelAt (x, y).getBrightness() > 0.2f)
                    return x;
        return -1;
    };
    EXPECT_GT (lastInk (still), 190);
    // At play position 1 the shift is 0.8 x 200 = 160 pixels, which brings the right end from 200
    // to about 40.
    EXPECT_LT (lastInk (moved), 60) << "shifted by 0.8 of the width";
}
} // namespace
