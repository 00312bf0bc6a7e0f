#include "engine/sources/FactoryCoreTables.h"
#include "engine/sources/OscillatorUnit.h"

#include "UnitGuardSteps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <vector>

// Units at rest on one phase chain rendered together (renderRestingRunsInStep)
// against twins rendered one renderBlock call each: every sample and every
// unit's state after every run, bit for bit, for two to four units reading
// two rows or a row with itself, runs of every length from 1 to 40 and up to
// 300, phases a few steps below a wrap or the end of a power-of-two interval,
// low and high notes. Where the units do not qualify (phases or steps that
// differ in a bit, a unit reading one frame or none, an offset that is not +0,
// a unit off its resting road, too few frames or units), the call must render
// nothing, change nothing and say so. The reads take the count of distinct
// rows the units read as fixed, so the groups read every count from one row
// (every unit on the last frame) to two per unit.

namespace
{

using unitguard::bitsOf;
using unitguard::firstUnitDifference;
using velmor::OscillatorUnit;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

bool avxPresent()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx") != 0;
}

std::vector<int> runLengths()
{
    std::vector<int> lengths;
    for (int n = 1; n <= 40; ++n)
        lengths.push_back (n);
    for (const int n : { 64, 125, 128, 129, 256, 300 })
        lengths.push_back (n);
    return lengths;
}


const velmor::WavetableBank* coreBank()
{
    return velmor::getFactoryCoreTables();
}

const velmor::WavetableBank* fiveFrames()
{
    static const auto* bank = unitguard::noiseBank (5, 6151u);
    return bank;
}

const velmor::WavetableBank* nineFrames()
{
    static const auto* bank = unitguard::noiseBank (9, 7919u);
    return bank;
}

const velmor::WavetableBank* oneFrame()
{
    static const auto* bank = unitguard::noiseBank (1, 6151u);
    return bank;
}

/** One unit of a group: its bank and table position. */
struct Member
{
    const velmor::WavetableBank* (*bank)() = coreBank;
    float position = 0.0f;
};

struct InStepCase
{
    const char* label;
    std::vector<Member> members;
    double hz = 130.8127826502993;
    double edge = nan; ///< every unit's phase written stepsBelowEdge steps below it (NaN: as it is)
    double stepsBelowEdge = 0.0;
    int distinctRows = 0; ///< the rows the units read between them (0: not told)
};

/** The default sound's four units: three pairs of frames and the last frame read with itself. */
const std::vector<Member> defaultFour{
    { coreBank, 0.0f }, { coreBank, 0.66f }, { coreBank, 0.33f }, { coreBank, 1.0f }
};

const InStepCase inStepCases[]{
    { .label = "the default sound's four units", .members = defaultFour },
    { .label = "two units", .members = { { coreBank, 0.37f }, { fiveFrames, 0.61f } } },
    { .label = "three units, one on the last frame",
      .members = { { fiveFrames, 1.0f }, { coreBank, 0.5f }, { fiveFrames, 0.2f } } },
    { .label = "four units of a low note", .members = defaultFour, .hz = 27.5 },
    { .label = "four units of a high note", .members = defaultFour, .hz = 9000.0 },
    { .label = "four units 5.5 steps below the wrap", .members = defaultFour, .edge = 1.0, .stepsBelowEdge = 5.5 },
    { .label = "four units 2.5 steps below one half", .members = defaultFour, .edge = 0.5, .stepsBelowEdge = 2.5 },
    { .label = "two units at a phase of 0", .members = { { coreBank, 0.8f }, { coreBank, 1.0f } }, .edge = 0.0 },
};

/** Units on nine frames at the positions, reading distinctRows rows between
    them: a position reads frames floor (8 p) and the next (1 the last frame
    with itself), so units at one position share both rows, neighbours one. */
InStepCase sharedRowsCase (const char* label, std::vector<float> positions, int distinctRows)
{
    InStepCase c{ .label = label };
    for (const float p : positions)
        c.members.push_back ({ nineFrames, p });
    c.distinctRows = distinctRows;
    return c;
}

std::vector<InStepCase> allInStepCases()
{
    std::vector<InStepCase> cases (std::begin (inStepCases), std::end (inStepCases));
    const InStepCase shared[]{
        sharedRowsCase ("two units on the last frame", { 1.0f, 1.0f }, 1),
        sharedRowsCase ("two units at one position", { 0.1f, 0.1f }, 2),
        sharedRowsCase ("two units sharing a row", { 0.1f, 0.15f }, 3),
        sharedRowsCase ("two units apart", { 0.1f, 0.3f }, 4),
        sharedRowsCase ("three units on the last frame", { 1.0f, 1.0f, 1.0f }, 1),
        sharedRowsCase ("three units at one position", { 0.1f, 0.1f, 0.1f }, 2),
        sharedRowsCase ("three units, two of them at one position", { 0.1f, 0.15f, 0.1f }, 3),
        sharedRowsCase ("three units in a chain of rows", { 0.1f, 0.15f, 0.3f }, 4),
        sharedRowsCase ("three units, one on the last frame, two apart", { 0.1f, 0.3f, 1.0f }, 5),
        sharedRowsCase ("three units apart", { 0.1f, 0.3f, 0.6f }, 6),
        sharedRowsCase ("four units on the last frame", { 1.0f, 1.0f, 1.0f, 1.0f }, 1),
        sharedRowsCase ("four units at one position", { 0.1f, 0.1f, 0.1f, 0.1f }, 2),
        sharedRowsCase ("four units in two neighbouring pairs", { 0.1f, 0.15f, 0.1f, 0.15f }, 3),
        sharedRowsCase ("four units in two pairs apart", { 0.1f, 0.3f, 0.1f, 0.3f }, 4),
        sharedRowsCase ("four units, one on the last frame, one doubled", { 0.1f, 0.3f, 1.0f, 0.1f }, 5),
        sharedRowsCase ("four units, one doubled", { 0.1f, 0.3f, 0.6f, 0.1f }, 6),
        sharedRowsCase ("four units, one on the last frame", { 0.1f, 0.3f, 0.6f, 1.0f }, 7),
        sharedRowsCase ("four units apart", { 0.1f, 0.3f, 0.6f, 0.9f }, 8),
    };
    cases.insert (cases.end(), std::begin (shared), std::end (shared));
    return cases;
}

/** The rows the group's selections read between them. */
int distinctRowsOf (const std::vector<std::unique_ptr<OscillatorUnit>>& units)
{
    std::vector<const float*> rows;
    for (const auto& unit : units)
        for (const float* row : { unit->frameSelection.lowerRow, unit->frameSelection.upperRow })
            if (std::find (rows.begin(), rows.end(), row) == rows.end())
                rows.push_back (row);
    return static_cast<int> (rows.size());
}

void PrintTo (const InStepCase& c, std::ostream* os)
{
    *os << c.label;
}

std::unique_ptr<OscillatorUnit> restingUnit (const Member& m, double hz, unsigned seed)
{
    auto unit = std::make_unique<OscillatorUnit>();
    unit->prepare (96000.0, m.bank(), 48000.0);
    unit->setSeed (seed); // a seed of its own: drift steps of its own, the same phase chain
    unit->setFrequency (hz);
    unit->applyModelSettings (velmor::SourceModelSettings::defaults(), {});
    unit->setNoteAndVelocity (0.8f, false, 48);
    unit->resetAtPhase (0.3);
    unit->startNote (true);
    for (int k = 0; k < 64; ++k)
        unit->renderSample (m.position, 0.0, 0, 0.0f, 0.0f, 0, 0.0f, false);
    return unit;
}

using Group = std::vector<std::unique_ptr<OscillatorUnit>>;

Group restingGroup (const InStepCase& c)
{
    Group units;
    for (size_t u = 0; u < c.members.size(); ++u)
    {
        units.push_back (restingUnit (c.members[u], c.hz, 0x1000u + 77u * static_cast<unsigned> (u)));
        if (c.edge == c.edge)
            units.back()->phase = c.edge - c.stepsBelowEdge * units.back()->phaseIncrement;
    }
    return units;
}

std::vector<OscillatorUnit::RunInStep> runsOf (Group& units,
                                               const std::vector<Member>& members,
                                               std::vector<std::vector<float>>& outs,
                                               double phaseOffset = 0.0,
                                               int warpMode = 0)
{
    std::vector<OscillatorUnit::RunInStep> runs;
    for (size_t u = 0; u < units.size(); ++u)
        runs.push_back ({ units[u].get(), outs[u].data(), members[u].position, phaseOffset, warpMode });
    return runs;
}

class OscillatorUnitRestingInStepLockstep : public testing::TestWithParam<InStepCase>
{
};

TEST_P (OscillatorUnitRestingInStepLockstep, RendersWhatEachUnitsRenderBlockRenders)
{
    const auto& c = GetParam();
    auto together = restingGroup (c);
    auto apart = restingGroup (c);
    const size_t count = together.size();
    std::vector<std::vector<float>> outs (count, std::vector<float> (512));
    std::vector<std::vector<float>> reference (count, std::vector<float> (512));
    const auto runs = runsOf (together, c.members, outs);
    if (c.distinctRows > 0)
        ASSERT_EQ (distinctRowsOf (together), c.distinctRows) << c.label;

    for (int pass = 0; pass < 2; ++pass)
        for (const int frames : runLengths())
        {
            const bool rendered =
                OscillatorUnit::renderRestingRunsInStep (runs.data(), static_cast<int> (count), frames);
            ASSERT_EQ (rendered, avxPresent() && frames >= 4) << c.label << ": a run of " << frames;
            for (size_t u = 0; u < count; ++u)
            {
                if (!rendered)
                    together[u]->renderBlock (outs[u].data(), frames, c.members[u].position, 0.0, 0, 0.0f, 0, 0.0f);
                apart[u]->renderBlock (reference[u].data(), frames, c.members[u].position, 0.0, 0, 0.0f, 0, 0.0f);
                for (int k = 0; k < frames; ++k)
                    ASSERT_EQ (bitsOf (outs[u][static_cast<size_t> (k)]),
                               bitsOf (reference[u][static_cast<size_t> (k)]))
                        << c.label << ": unit " << u << ", run of " << frames << ", frame " << k;
                const auto difference = firstUnitDifference (*together[u], *apart[u]);
                ASSERT_TRUE (difference.empty())
                    << c.label << ": unit " << u << ", " << difference << " after a run of " << frames;
            }
        }
}

INSTANTIATE_TEST_SUITE_P (Cases,
                          OscillatorUnitRestingInStepLockstep,
                          testing::ValuesIn (allInStepCases()),
                          [] (const testing::TestParamInfo<InStepCase>& info)
                          { return "case" + std::to_string (info.index); });

/** A group that must be refused: what is changed before the call. */
struct RefusalCase
{
    const char* label;
    std::function<void (Group&)> edit = [] (Group&) {};
    std::vector<Member> members = defaultFour;
    double phaseOffset = 0.0;
    int warpMode = 0;
    int frames = 128;
    int count = -1; ///< -1: every member
};

const RefusalCase refusalCases[]{
    { .label = "phases a bit apart", .edit = [] (Group& g) { g[2]->phase = std::nextafter (g[2]->phase, 1.0); } },
    { .label = "steps a bit apart",
      .edit = [] (Group& g) { g[3]->phaseIncrement = std::nextafter (g[3]->phaseIncrement, 1.0); } },
    { .label = "a unit reading one frame", .members = { { coreBank, 0.4f }, { oneFrame, 0.0f } } },
    { .label = "an offset", .phaseOffset = 0.25 },
    { .label = "a -0 offset", .phaseOffset = -0.0 },
    { .label = "a warp", .warpMode = 3 },
    { .label = "a phase past 1",
      .edit =
          [] (Group& g)
      {
          for (auto& u : g)
              u->phase = 1.25;
      } },
    { .label = "a -0 phase",
      .edit =
          [] (Group& g)
      {
          for (auto& u : g)
              u->phase = -0.0;
      } },
    { .label = "a backward step",
      .edit =
          [] (Group& g)
      {
          for (auto& u : g)
              u->phaseIncrement = -0.01;
      } },
    { .label = "a NaN step",
      .edit =
          [] (Group& g)
      {
          for (auto& u : g)
              u->phaseIncrement = nan;
      } },
    { .label = "an infinite step",
      .edit =
          [] (Group& g)
      {
          for (auto& u : g)
              u->phaseIncrement = std::numeric_limits<double>::infinity();
      } },
    { .label = "a unit with a declick pending", .edit = [] (Group& g) { g[1]->declickPending = true; } },
    { .label = "three frames", .frames = 3 },
    { .label = "one unit", .count = 1 },
};

TEST (OscillatorUnitRestingInStepRefusal, RendersAndChangesNothingWhereTheUnitsDoNotQualify)
{
    const double hz = 130.8127826502993;
    for (const auto& c : refusalCases)
    {
        Group units;
        for (size_t u = 0; u < c.members.size(); ++u)
            units.push_back (restingUnit (c.members[u], hz, 0x2000u + static_cast<unsigned> (u)));
        c.edit (units);
        std::vector<std::unique_ptr<OscillatorUnit>> before;
        for (const auto& u : units)
            before.push_back (std::make_unique<OscillatorUnit> (*u));

        constexpr float untouched = 12345.0f;
        std::vector<std::vector<float>> outs (units.size(), std::vector<float> (512, untouched));
        const auto runs = runsOf (units, c.members, outs, c.phaseOffset, c.warpMode);
        const int count = c.count < 0 ? static_cast<int> (units.size()) : c.count;
        EXPECT_FALSE (OscillatorUnit::renderRestingRunsInStep (runs.data(), count, c.frames)) << c.label;
        for (size_t u = 0; u < units.size(); ++u)
        {
            for (const float y : outs[u])
                ASSERT_EQ (bitsOf (y), bitsOf (untouched)) << c.label << ": unit " << u << " was rendered";
            EXPECT_TRUE (firstUnitDifference (*units[u], *before[u]).empty()) << c.label << ": unit " << u;
        }
    }
}

} // namespace
