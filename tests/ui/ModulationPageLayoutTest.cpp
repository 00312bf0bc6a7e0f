// The MODULATION page's layout rules: which knob and choice of the page's arrays
// each LFO and envelope panel takes, and where the matrix rows lie with and
// without DETAILS.

#include "ui/shell/editor/ModulationPageLayout.h"

#include <gtest/gtest.h>

namespace
{
namespace mp = velmor::ui::modulationpage;
using R = juce::Rectangle<int>;

// One LFO, counted from 0, and the indices into the page-wide arrays that its panel must claim.
// The knob list is compared whole, so the order counts as well as the set.
struct LfoCase
{
    int lfo;
    std::array<int, 7> knobs;
    int firstChoice;
    int visual;
    R visualArea;
};

class LfoPanelRule : public ::testing::TestWithParam<LfoCase>
{
};

TEST_P (LfoPanelRule, TakesItsKnobsChoicesAndVisual)
{
    const auto c = GetParam();
    const auto p = mp::lfoPanel (c.lfo);
    EXPECT_EQ (p.knobs, c.knobs);
    EXPECT_EQ (p.firstChoice, c.firstChoice);
    EXPECT_EQ (p.visual, c.visual);
    EXPECT_EQ (p.visualArea, c.visualArea);
}

// LFOs 0 to 3 gather their knobs from three runs: five from 5n, one at 47 + n and one at 54 + n,
// so LFO 2 takes 10, 11, 49, 56, 12, 13, 14. LFOs 4 and 7 take seven in a row, from 76 and from 76
// + 3 * 7 = 97. Choices go in sixes but jump from 18 to 28, because 24 to 27 belong to the
// envelope panels. The visual areas repeat after four LFOs, as two pages share one grid.
INSTANTIATE_TEST_SUITE_P (
    EveryLfo,
    LfoPanelRule,
    ::testing::Values (LfoCase{ 0, { 0, 1, 47, 54, 2, 3, 4 }, 0, 10, { 34, 154, 310, 182 } },
                       LfoCase{ 1, { 5, 6, 48, 55, 7, 8, 9 }, 6, 11, { 824, 154, 310, 182 } },
                       LfoCase{ 2, { 10, 11, 49, 56, 12, 13, 14 }, 12, 12, { 34, 524, 310, 182 } },
                       LfoCase{ 3, { 15, 16, 50, 57, 17, 18, 19 }, 18, 13, { 824, 524, 310, 182 } },
                       LfoCase{ 4, { 76, 77, 78, 79, 80, 81, 82 }, 28, 20, { 34, 154, 310, 182 } },
                       LfoCase{ 7, { 97, 98, 99, 100, 101, 102, 103 }, 46, 23, { 824, 524, 310, 182 } }));

TEST (LfoPanelRule, LaysTheTwoColumnsAndSevenKnobsOutInsideThePanel)
{
    // R1 = (810, 110, 770, 350): columns of (770 - 352) / 2 = 209, knob cells of (770 - 16) / 7 = 107.
    const auto p = mp::lfoPanel (5);
    EXPECT_EQ (mp::lfoArea (5), R (810, 110, 770, 350)) << "LFO 6 sits where LFO 2 does";
    EXPECT_EQ (p.choiceLabels[0], R (1148, 154, 199, 20));
    EXPECT_EQ (p.choiceMenus[0], R (1151, 174, 193, 30));
    // The pairs fill row by row: column 5 % 2 = 1 gives x = 1151 + 209 = 1360, and row 5 / 2 = 2
    // gives y = 174 + 2 * 60 = 294.
    EXPECT_EQ (p.choiceMenus[5], R (1360, 294, 193, 30)) << "pair 5: second column, third row";
    EXPECT_EQ (p.headerMenu, R (1434, 117, 132, 24));
    EXPECT_EQ (p.headerButton, R (1346, 117, 80, 24));
    EXPECT_EQ (p.knobCells[0], R (818, 346, 107, 104));
    // 818 + 6 * 107 = 1460; the last cell ends at 1567, short of the panel's right edge at 1580.
    EXPECT_EQ (p.knobCells[6], R (1460, 346, 107, 104));
    for (const auto& cell : p.knobCells)
        EXPECT_TRUE (mp::lfoArea (5).contains (cell));
}

// The expected indices for one envelope, counted from 0.
struct EnvelopeCase
{
    int envelope;
    std::array<int, 12> knobs;
    int bottomChoice;
    int modeMenu;
    int visual;
};

class EnvelopePanelRule : public ::testing::TestWithParam<EnvelopeCase>
{
};

TEST_P (EnvelopePanelRule, TakesItsKnobsChoiceModeMenuAndVisual)
{
    const auto c = GetParam();
    const auto p = mp::envelopePanel (c.envelope);
    EXPECT_EQ (p.knobs, c.knobs);
    EXPECT_EQ (p.bottomChoice, c.bottomChoice);
    EXPECT_EQ (p.modeMenu, c.modeMenu);
    EXPECT_EQ (p.visual, c.visual);
    EXPECT_EQ (p.secondMenu.isEmpty(), c.envelope == 0) << "only envelopes 2 to 4 have a second row";
}

// Envelope 0 has knobs 64 to 75 in one run, and its choice, mode menu and visual come after those
// of envelope 3. Envelope n from 1 to 3 mixes a run of nine from 11 + 9n with singles at 57 + n,
// 50 + n and 60 + n: for n = 2 that is 29 to 37 with 59, 52 and 62.
INSTANTIATE_TEST_SUITE_P (
    EveryEnvelope,
    EnvelopePanelRule,
    ::testing::Values (EnvelopeCase{ 0, { 64, 65, 66, 67, 68, 69, 70, 71, 72, 73, 74, 75 }, 27, 3, 19 },
                       EnvelopeCase{ 1, { 58, 20, 21, 22, 23, 24, 25, 26, 27, 51, 28, 61 }, 24, 0, 16 },
                       EnvelopeCase{ 2, { 59, 29, 30, 31, 32, 33, 34, 35, 36, 52, 37, 62 }, 25, 1, 17 },
                       EnvelopeCase{ 3, { 60, 38, 39, 40, 41, 42, 43, 44, 45, 53, 46, 63 }, 26, 2, 18 }));

TEST (EnvelopePanelRule, LaysTwoRowsOfSixAndTheBottomRowOut)
{
    // E3 = (810, 510, 770, 386): knob cells of (770 - 24) / 6 = 124.
    const auto p = mp::envelopePanel (3);
    EXPECT_EQ (p.knobCells[0], R (822, 702, 124, 76));
    // Cell 11 is the sixth of the second row: x = 822 + 5 * 124 = 1442 and y = 702 + 82 = 784. It
    // ends at 860, six pixels above the bottom row.
    EXPECT_EQ (p.knobCells[11], R (1442, 784, 124, 76));
    EXPECT_EQ (p.bottomLabel, R (1262, 866, 100, 24));
    EXPECT_EQ (p.bottomMenu, R (1368, 866, 198, 24));
    EXPECT_EQ (p.slider, R (1086, 866, 166, 24));
    EXPECT_EQ (p.modeMenuArea, R (1338, 517, 142, 22));
    EXPECT_EQ (p.loopButton, R (1498, 517, 68, 22));
    EXPECT_EQ (p.progressStrip, R (824, 689, 742, 10));
}

// The three numbers are y positions; the x positions are the same for each row, so the test spells
// them out itself.
struct MatrixCase
{
    int row;
    bool details;
    int firstLine, secondLine, toggle;
};

TEST (MatrixRowRule, RowsStepBy67OrBy72WithDetails)
{
    EXPECT_EQ (mp::matrixRowPitch (false), 67);
    EXPECT_EQ (mp::matrixRowPitch (true), 72);
    // Row 7 shows the pitch adding up: 214 + 7 * 67 = 683, and with DETAILS 226 + 7 * 72 = 730.
    // The second line lies 34 below the first and the toggle 3 below it.
    for (const auto c : { MatrixCase{ 0, false, 214, 248, 217 },
                          MatrixCase{ 7, false, 683, 717, 686 },
                          MatrixCase{ 0, true, 226, 260, 229 },
                          MatrixCase{ 7, true, 730, 764, 733 } })
    {
        const auto r = mp::matrixRow (c.row, c.details);
        EXPECT_EQ (r.source, R (136, c.firstLine, 260, 30)) << c.row << " " << c.details;
        EXPECT_EQ (r.status.getY(), c.firstLine);
        EXPECT_EQ (r.onToggle, R (98, c.toggle, 26, 24));
        EXPECT_EQ (r.curve, R (642, c.secondLine, 414, 28));
        EXPECT_EQ (r.smoothing, R (1064, c.secondLine, 450, 28));
    }
}

TEST (MatrixRowRule, ABankPastTheRouteListShowsNoRoutes)
{
    struct Case
    {
        int bank, row, routes, expected;
    };
    // The route is bank * 8 + row, or -1 when that is not in the list: bank 1, row 0 is route 8,
    // the last of 9. Row 8 of bank 0 gives -1 even with 20 routes, so a row past the bank does not
    // run on into the next one.
    for (const auto c : { Case{ 0, 0, 5, 0 },
                          Case{ 0, 4, 5, 4 },
                          Case{ 0, 5, 5, -1 },
                          Case{ 1, 0, 9, 8 },
                          Case{ 1, 1, 9, -1 },
                          Case{ 3, 7, 9, -1 },
                          Case{ -1, 0, 9, -1 },
                          Case{ 0, 8, 20, -1 },
                          Case{ 0, 0, 0, -1 } })
        EXPECT_EQ (mp::matrixRowRoute (c.bank, c.row, c.routes), c.expected)
            << c.bank << " " << c.row << " " << c.routes;
}

TEST (ModulationSections, FollowTheViewAndTheLfoPage)
{
    const auto lfos = mp::sections (0, 1);
    // An ASSERT, since the lines below index the list and must not run on a shorter one.
    ASSERT_EQ (lfos.size(), 4u);
    EXPECT_EQ (lfos[0].title, "LFO 5");
    EXPECT_EQ (lfos[3].title, "LFO 8");
    EXPECT_EQ (lfos[2].accent, 7);
    EXPECT_EQ (mp::sections (0, 0)[0].title, "LFO 1");
    const auto envelopes = mp::sections (1, 0);
    ASSERT_EQ (envelopes.size(), 4u);
    EXPECT_EQ (envelopes[0].title, "ENV 1 / AMP");
    EXPECT_EQ (envelopes[2].area, R (20, 510, 770, 386));
    const auto matrix = mp::sections (2, 0);
    ASSERT_EQ (matrix.size(), 1u);
    EXPECT_EQ (matrix[0].title, "MODULATION MATRIX");
    EXPECT_TRUE (matrix[0].emphasis);
}
} // namespace
