// The unison, step sequence and macro pictures' geometry.

#include "VisualTestReader.h"

#include "ui/shell/lookandfeel/ThemePalette.h"
#include "ui/shell/visuals/SmallPictureRules.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
namespace sp = velmor::ui::smallpictures;
using velmor::test::ValueTable;
// The expected positions below follow from this size: the centre is (200, 50), and the widest
// horizontal spread is 0.42 * 400 = 168 pixels to either side.
const juce::Rectangle<float> plot{ 0.0f, 0.0f, 400.0f, 100.0f };

// A single voice has no neighbour to spread from and stays centred despite full spread and detune.
// Two voices sit at x = 32 and x = 368, the upper one at y = 50 - 36 = 14.
TEST (UnisonSpread, OneVoiceCentredTwoAtTheEnds)
{
    ValueTable table;
    table.set ("unisonVoices", 1.0f).set ("stereoSpread", 100.0f).set ("detuneCents", 40.0f);
    auto voices = sp::unisonVoices (table.reader(), plot);
    ASSERT_EQ (voices.size(), 1u);
    EXPECT_EQ (voices[0].centre, plot.getCentre());
    table.set ("unisonVoices", 2.0f);
    voices = sp::unisonVoices (table.reader(), plot);
    ASSERT_EQ (voices.size(), 2u);
    EXPECT_FLOAT_EQ (voices[0].centre.x, 200.0f - 400.0f * 0.42f);
    EXPECT_FLOAT_EQ (voices[1].centre.x, 200.0f + 400.0f * 0.42f);
    EXPECT_FLOAT_EQ (voices[1].centre.y, 50.0f - 100.0f * 0.36f) << "40 cents: full vertical spread";
}

// Five voices lie at -1, -0.5, 0, 0.5 and 1 of the spread. Without curve, voice 3 is at 200 + 84 =
// 284. At curve 100 its 0.5 becomes 0.5^3 = 0.125, which gives 221, while 1^3 = 1 leaves the outer
// voice at 368. Detune is not set and therefore reads 0.
TEST (UnisonSpread, CurveBendsTheInnerVoicesTowardsTheCentre)
{
    ValueTable table;
    table.set ("unisonVoices", 5.0f).set ("stereoSpread", 100.0f);
    const auto even = sp::unisonVoices (table.reader(), plot);
    EXPECT_FLOAT_EQ (even[3].centre.x, 200.0f + 168.0f * 0.5f);
    table.set ("unisonCurve", 100.0f);
    const auto curved = sp::unisonVoices (table.reader(), plot);
    EXPECT_FLOAT_EQ (curved[3].centre.x, 200.0f + 168.0f * 0.125f) << "exponent 3";
    EXPECT_FLOAT_EQ (curved[4].centre.x, 200.0f + 168.0f) << "the outer voice stays";
    for (const auto& v : curved)
        EXPECT_FLOAT_EQ (v.centre.y, 50.0f) << "0 cents puts every voice on the centre line";
}

// The count is held to 1 to 8, and NAN counts as 1, since converting it to an integer is
// undefined. The NAN curve must not spread into the coordinates either.
TEST (UnisonSpread, BadVoiceCountsAreClamped)
{
    ValueTable table;
    for (const auto& [count, expected] : std::vector<std::pair<float, size_t>>{ { 99.0f, 8u }, { 0.0f, 1u }, { -3.0f, 1u }, { NAN, 1u } })
    {
        table.set ("unisonVoices", count).set ("unisonCurve", NAN);
        const auto voices = sp::unisonVoices (table.reader(), plot);
        EXPECT_EQ (voices.size(), expected) << count;
        for (const auto& v : voices)
            EXPECT_TRUE (std::isfinite (v.centre.x) && std::isfinite (v.centre.y));
    }
}

// Thirty-two steps across 320 pixels leave 10 for each. A full gate fills 6 of them, and an empty
// one keeps 1 pixel of width and 2 of height so that the step remains visible.
TEST (StepSequence, ZeroGateAndVelocityStillDrawAndLengthMutes)
{
    ValueTable table;
    table.set ("seqLength", -3.0f).set ("seq1Gate", 0.0f).set ("seq1Velocity", 0.0f).set ("seq2Gate", 100.0f).set ("seq2Velocity", 100.0f);
    const auto bars = sp::stepBars (table.reader(), { 0.0f, 0.0f, 320.0f, 50.0f });
    ASSERT_EQ (bars.size(), 32u);
    EXPECT_FLOAT_EQ (bars[0].bar.getWidth(), 1.0f);
    EXPECT_FLOAT_EQ (bars[0].bar.getHeight(), 2.0f);
    EXPECT_FLOAT_EQ (bars[1].bar.getWidth(), 6.0f);
    EXPECT_FLOAT_EQ (bars[1].bar.getHeight(), 50.0f);
    for (const auto& b : bars)
        EXPECT_FALSE (b.inSequence) << "a negative length mutes every step, which keeps its bar";
    // Length 4 covers the indices 0 to 3, so index 4 is the first muted step.
    table.set ("seqLength", 4.0f);
    const auto four = sp::stepBars (table.reader(), { 0.0f, 0.0f, 320.0f, 50.0f });
    EXPECT_TRUE (four[3].inSequence);
    EXPECT_FALSE (four[4].inSequence);
}

// The track is 300 - 118 - 10 = 172 pixels wide, so macro 2 at 50 fills 86, and macro 3 at 500
// stops at the full track. Macro 1 is not set, reads 0 and still gets 2 pixels. The rows start
// below the 25 pixel offset and end at the bottom edge.
TEST (MacroLevels, ZeroLevelStillShowsTwoPixelsAndColoursClamp)
{
    ValueTable table;
    table.set ("macro2", 50.0f).set ("macro3", 500.0f);
    const auto rows = sp::macroRows (table.reader(), { 0.0f, 0.0f, 300.0f, 185.0f }, 25.0f);
    ASSERT_EQ (rows.size(), 8u);
    EXPECT_FLOAT_EQ (rows[0].level.getWidth(), 2.0f);
    EXPECT_FLOAT_EQ (rows[1].level.getWidth(), (300.0f - 118.0f - 10.0f) * 0.5f);
    EXPECT_FLOAT_EQ (rows[2].level.getWidth(), rows[2].track.getWidth());
    EXPECT_FLOAT_EQ (rows[0].name.getY(), 25.0f);
    EXPECT_FLOAT_EQ (rows[7].name.getBottom(), 185.0f);
    // An index beyond the eight macros falls back to the text colour, while index 3 takes the
    // fourth accent.
    EXPECT_EQ (sp::macroColourSlot (9), (int) velmor::ui::ThemePalette::text);
    EXPECT_EQ (sp::macroColourSlot (3), (int) velmor::ui::ThemePalette::accent4);
}
} // namespace
