// The LFO picture's waveform, level, footer and preview curve rules.

#include "VisualTestReader.h"

#include "ui/shell/visuals/LfoPictureRules.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
namespace lp = velmor::ui::lfopicture;
using velmor::test::ValueTable;

// Pins the rules that turn LFO values into a picture: shown waveform, level, footer texts,
// playhead and preview curve. The waveform and level rules read by id through a ValueTable, so no
// processor is needed, while the others take a PictureSettings filled by hand. The tests change
// one table or settings object step by step, so an expectation depends on the assignments above
// it.
struct WaveCase
{
    int lfo; // 0-based
    std::vector<std::pair<const char*, float>> settings;
    int waveform;
};

class WaveformRule : public ::testing::TestWithParam<WaveCase>
{
};

TEST_P (WaveformRule, PicksTheShownWaveform)
{
    ValueTable table;
    for (const auto& [id, value] : GetParam().settings)
        table.set (id, value);
    EXPECT_EQ (lp::waveform (table.reader(), GetParam().lfo), GetParam().waveform);
}

// LFO index 2 reads the lfo3 ids. An extension wins over the base wave and continues after 3:
// extension 2 gives 5, extension 1 gives 4. Without one the base is held to 0 to 3, so 9 gives 3
// and both -2 and NaN give 0. For index 5, lfo6WaveV6 beats the other ids and 7 is held to 5.
INSTANTIATE_TEST_SUITE_P (Table,
                          WaveformRule,
                          ::testing::Values (WaveCase{ 2, { { "lfo3Wave", 1.0f }, { "lfo3WaveExtension", 2.0f } }, 5 },
                                             WaveCase{ 2, { { "lfo3Wave", 3.0f }, { "lfo3WaveExtension", 1.0f } }, 4 },
                                             WaveCase{ 0, { { "lfo1Wave", 3.0f } }, 3 },
                                             WaveCase{ 0, { { "lfo1Wave", 9.0f } }, 3 },
                                             WaveCase{ 0, { { "lfo1Wave", -2.0f } }, 0 },
                                             WaveCase{ 0, { { "lfo1Wave", NAN } }, 0 },
                                             WaveCase{ 5, { { "lfo6WaveV6", 7.0f }, { "lfo6Wave", 1.0f } }, 5 },
                                             WaveCase{ 5, { { "lfo6WaveV6", 2.0f }, { "lfo6WaveExtension", 2.0f } }, 2 }));

TEST (LfoPictureRules, LevelIgnoresAStoredLevelAbove100)
{
    ValueTable table;
    // An out-of-range stored level is ignored, not clamped: 150 falls back to the amount, 40 / 100
    // = 0.4. The NaN further down takes the same way back.
    table.set ("lfo1Amount", 40.0f).set ("lfo1LevelV47", 150.0f);
    EXPECT_FLOAT_EQ (lp::level (table.reader(), 0, true), 0.4f);
    table.set ("lfo1LevelV47", 100.0f);
    EXPECT_FLOAT_EQ (lp::level (table.reader(), 0, true), 1.0f);
    EXPECT_FLOAT_EQ (lp::level (table.reader(), 0, false), 0.4f) << "a state without the level id uses the amount";
    table.set ("lfo1LevelV47", NAN);
    EXPECT_FLOAT_EQ (lp::level (table.reader(), 0, true), 0.4f);
    // The amount has nothing to fall back on, so 250 is held to full level instead.
    table.set ("lfo6AmountV6", 250.0f);
    EXPECT_FLOAT_EQ (lp::level (table.reader(), 5, false), 1.0f) << "clamped";
}

TEST (LfoPictureRules, FooterTexts)
{
    lp::PictureSettings s;
    s.shownRateHz = 2.0f;
    EXPECT_EQ (lp::footerRight (s), "2 s / 2.000 Hz");
    s.oneShot = true;
    EXPECT_EQ (lp::footerRight (s), "2 s / ONE SHOT");
    s.startPhaseDegrees = 90.0f;
    EXPECT_EQ (lp::footerLeft (s), juce::String (juce::CharPointer_UTF8 ("PHASE  90\xc2\xb0")));
    s.startPhaseDegrees = 22.5f;
    EXPECT_EQ (lp::footerLeft (s), juce::String (juce::CharPointer_UTF8 ("PHASE  22.5\xc2\xb0")));
    // The start phase is still 22.5 here, so this also shows that Lorenz mode replaces the phase
    // text.
    s.lorenz = true;
    EXPECT_EQ (lp::footerLeft (s), "LORENZ");
}

TEST (LfoPictureRules, PlayheadOnlyForARunningOneShot)
{
    lp::PictureSettings s;
    // The picture spans two seconds. A phase of 0.25 at 0.25 Hz is one second in, hence 0.5; a
    // phase of 9 would be 36 seconds in and stops at the right edge. A negative result means no
    // playhead.
    s.shownRateHz = 0.25f;
    s.previewPhase = 0.25f;
    s.animated = true;
    EXPECT_LT (lp::playheadPosition (s), 0.0f) << "a free-running LFO shows no playhead";
    s.oneShot = true;
    EXPECT_FLOAT_EQ (lp::playheadPosition (s), 0.5f);
    s.previewPhase = 9.0f;
    EXPECT_FLOAT_EQ (lp::playheadPosition (s), 1.0f);
    s.animated = false;
    EXPECT_LT (lp::playheadPosition (s), 0.0f);
}

TEST (LfoPictureRules, PreviewCurveLengthsAndTwoSecondsOfCycles)
{
    lp::PictureSettings s;
    s.waveform = 2; // saw up: one wrap per cycle
    s.shownRateHz = 2.0f;
    const auto full = lp::curveValues (s, true);
    ASSERT_EQ (full.size(), (size_t) lp::fullSteps);
    EXPECT_EQ (lp::curveValues (s, false).size(), (size_t) lp::compactSteps);
    // Values span -1 to 1, so a drop of more than 1 between neighbours can only be the saw's wrap.
    // The tolerance of one covers a wrap that falls on the edge of the window.
    int wraps = 0;
    for (size_t i = 1; i < full.size(); ++i)
        if (full[i] < full[i - 1] - 1.0f)
            ++wraps;
    EXPECT_NEAR (wraps, 4, 1) << "two seconds at 2 Hz";
}

TEST (LfoPictureRules, AnimatedCurveStartsAtTheEnginePhase)
{
    lp::PictureSettings s;
    s.waveform = 0;
    s.shownRateHz = 1.0f;
    const auto atStart = lp::curveValues (s, true);
    s.animated = true;
    s.previewPhase = 0.25f;
    const auto following = lp::curveValues (s, true);
    EXPECT_GT (std::abs (following[1] - atStart[1]), 0.5f) << "a quarter cycle on, a sine starts near its peak";
    // The animated flag and the 0.25 phase stay set, so the curve returns to its start only
    // because one-shot ignores them.
    s.oneShot = true;
    const auto oneShot = lp::curveValues (s, true);
    EXPECT_NEAR (oneShot[1], atStart[1], 1.0e-3f) << "a one-shot picture starts from the start phase";
}

TEST (LfoPictureRules, BadRatesDrawFiniteCurves)
{
    lp::PictureSettings s;
    for (const float rate : { NAN, -5.0f, 0.0f, 1.0e9f })
    {
        s.shownRateHz = rate;
        for (const bool full : { true, false })
            for (const float v : lp::curveValues (s, full))
                ASSERT_TRUE (std::isfinite (v) && v >= -1.0f && v <= 1.0f) << rate;
    }
}
} // namespace
