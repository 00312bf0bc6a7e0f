#include "engine/sources/FactoryCoreTables.h"
#include "engine/sources/OscillatorUnit.h"

#include "UnitGuardSteps.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <memory>
#include <ostream>
#include <string>

// Pins what a unit at rest renders through renderBlock and the whole running
// state it leaves after every run (the phase, the four drift phases, the wrap
// flag and the last output), for the states next to the edges of the resting
// run's shortcuts: drift phases just below 1 that wrap inside a run, land on
// 1 exactly or never move, steps of 0, tiny, large, NaN or infinite, a phase
// that lands exactly on 0 or 1, runs of 1 to 7 frames and long ones. Between
// runs every case also advances the unit unheard for a few frames. The hashes
// were recorded from the frame-by-frame renderer; a deliberate change of sound
// re-records them (set printHashes to true and copy the printed lines).

namespace
{

using unitguard::bitsOf;
using unitguard::mix;
using velmor::OscillatorUnit;

constexpr bool printHashes = false;
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();

/** Run lengths, cycled: every short run, the steady run's chunk and odd long ones. */
constexpr std::array<int, 16> runLengths{ 1, 2, 3, 4, 5, 6, 7, 8, 125, 9, 16, 300, 124, 1, 127, 33 };

/** What a case writes into the drift phases after the warm-up. */
enum class DriftStart
{
    asTheyAre,
    stepsBelowWrap, ///< lane i a few steps (3, 40, 130, 301) below its wrap: wraps inside runs
    justBelowOne,   ///< every lane at the largest double below 1
    landOnOne,      ///< 0.5 with steps of 0.25: lands on 1 exactly, then on 0
    atZero,         ///< every lane at 0
};

struct RestingStateCase
{
    const char* label;
    uint64_t expectedHash;
    double phaseOffset = 0.0;
    double hz = 130.8127826502993;
    double writtenPhase = nan;     ///< NaN: left as it is
    double writtenIncrement = nan; ///< NaN: left as it is
    bool writeNanIncrement = false;
    DriftStart driftStart = DriftStart::asTheyAre;
    double writtenDriftIncrement = nan; ///< written to every lane; NaN: left as they are
    bool writeNanDriftIncrement = false;
    float position = 0.37f;
};

const RestingStateCase restingStateCases[]{
    { .label = "the default sound's unit", .expectedHash = 0xf4bb76619b333e4bull },
    { .label = "drift phases a few steps below their wraps",
      .expectedHash = 0xb3a69b08d7d3f18full,
      .driftStart = DriftStart::stepsBelowWrap },
    { .label = "drift phases below their wraps, an offset",
      .expectedHash = 0x578662327ae7c226ull,
      .phaseOffset = 0.43,
      .driftStart = DriftStart::stepsBelowWrap },
    { .label = "drift phases just below 1",
      .expectedHash = 0xae8f4c7db962b15cull,
      .driftStart = DriftStart::justBelowOne },
    { .label = "drift phases landing on 1 exactly",
      .expectedHash = 0xc942e120281224efull,
      .driftStart = DriftStart::landOnOne,
      .writtenDriftIncrement = 0.25 },
    { .label = "drift steps of 0", .expectedHash = 0x6971b9ea080f304bull, .writtenDriftIncrement = 0.0 },
    { .label = "drift steps of 0 from 0",
      .expectedHash = 0x370a0f22b980a9cfull,
      .driftStart = DriftStart::atZero,
      .writtenDriftIncrement = 0.0 },
    { .label = "tiny drift steps from 0",
      .expectedHash = 0xaddbd32d9b44dadfull,
      .driftStart = DriftStart::atZero,
      .writtenDriftIncrement = 0x1p-60 },
    { .label = "subnormal drift steps from 0",
      .expectedHash = 0x5968df67f5a2664full,
      .driftStart = DriftStart::atZero,
      .writtenDriftIncrement = 0x1p-1070 },
    { .label = "large drift steps", .expectedHash = 0x6422b8d6288a4b6eull, .writtenDriftIncrement = 0.37 },
    { .label = "drift steps just under 1",
      .expectedHash = 0x5f0b9378018e585bull,
      .writtenDriftIncrement = 0.99999999999999989 },
    { .label = "drift steps of 1", .expectedHash = 0xc032f4b9fb1e84fbull, .writtenDriftIncrement = 1.0 },
    { .label = "backward drift steps", .expectedHash = 0x167898c0b9fdb5dbull, .writtenDriftIncrement = -0.001 },
    { .label = "NaN drift steps", .expectedHash = 0xa4c7cc76fb2af9efull, .writeNanDriftIncrement = true },
    { .label = "infinite drift steps", .expectedHash = 0x13154d0d5689760full, .writtenDriftIncrement = infinity },
    { .label = "a high note", .expectedHash = 0xae60ad546d7dfa17ull, .hz = 17000.0 },
    { .label = "a phase step of 0", .expectedHash = 0x273c2d4f9c94685aull, .writtenIncrement = 0.0 },
    { .label = "a phase step of 0 at 0",
      .expectedHash = 0x6189642d0a770529ull,
      .writtenPhase = 0.0,
      .writtenIncrement = 0.0 },
    { .label = "a tiny phase step", .expectedHash = 0xc94421adb4b0e21eull, .writtenIncrement = 0x1p-52 },
    { .label = "a large phase step", .expectedHash = 0xff64f785c46c731bull, .writtenIncrement = 0.61 },
    { .label = "a phase step of 1", .expectedHash = 0xcdcb891af6e4e9caull, .writtenIncrement = 1.0 },
    { .label = "a phase step past 1", .expectedHash = 0x0cb66d2d48bc9920ull, .writtenIncrement = 2.75 },
    { .label = "the phase landing on 1 exactly",
      .expectedHash = 0x5e19cd39bd30a467ull,
      .writtenPhase = 0.5,
      .writtenIncrement = 0.25 },
    { .label = "the phase landing on 0 exactly",
      .expectedHash = 0xc039a1c1f8096114ull,
      .writtenPhase = -0.75,
      .writtenIncrement = 0.25 },
    { .label = "the phase just below 1", .expectedHash = 0x3646366fbdda2cd7ull, .writtenPhase = 0.99999999999999989 },
    { .label = "a NaN phase step", .expectedHash = 0x9670102582b58d92ull, .writeNanIncrement = true },
    { .label = "an infinite phase step", .expectedHash = 0x542d4540dcff1516ull, .writtenIncrement = infinity },
    { .label = "a backward phase step", .expectedHash = 0xa84fab22762993caull, .writtenIncrement = -0.013 },
    { .label = "the last frame, drift below its wraps",
      .expectedHash = 0xd812c02103b6046eull,
      .driftStart = DriftStart::stepsBelowWrap,
      .position = 1.0f },
};

void PrintTo (const RestingStateCase& c, std::ostream* os)
{
    *os << c.label;
}

void writeDriftStart (OscillatorUnit& unit, DriftStart start)
{
    constexpr std::array<double, 4> stepsBelow{ 3.0, 40.0, 130.0, 301.0 };
    for (size_t i = 0; i < unit.driftPhases.size(); ++i)
    {
        auto& q = unit.driftPhases[i];
        switch (start)
        {
            case DriftStart::asTheyAre:
                break;
            case DriftStart::stepsBelowWrap:
                q = 1.0 - stepsBelow[i] * unit.driftIncrements[i] + 0.25 * unit.driftIncrements[i];
                break;
            case DriftStart::justBelowOne:
                q = std::nextafter (1.0, 0.0);
                break;
            case DriftStart::landOnOne:
                q = 0.5;
                break;
            case DriftStart::atZero:
                q = 0.0;
                break;
        }
    }
}

std::unique_ptr<OscillatorUnit> restingUnit (const RestingStateCase& c)
{
    auto unit = std::make_unique<OscillatorUnit>();
    unit->prepare (96000.0, velmor::getFactoryCoreTables(), 48000.0);
    unit->setSeed (0x13579bdu);
    unit->setFrequency (c.hz);
    unit->applyModelSettings (velmor::SourceModelSettings::defaults(), {});
    unit->setNoteAndVelocity (0.8f, false, 48);
    unit->resetAtPhase (0.25);
    unit->startNote (true);
    // Settle the controls, as a held note's first frames do.
    for (int k = 0; k < 64; ++k)
        unit->renderSample (c.position, c.phaseOffset, 0, 0.0f, 0.0f, 0, 0.0f, false);
    if (c.writtenPhase == c.writtenPhase)
        unit->phase = c.writtenPhase;
    if (c.writtenIncrement == c.writtenIncrement)
        unit->phaseIncrement = c.writtenIncrement;
    if (c.writeNanIncrement)
        unit->phaseIncrement = nan;
    if (c.writtenDriftIncrement == c.writtenDriftIncrement)
        unit->driftIncrements.fill (c.writtenDriftIncrement);
    if (c.writeNanDriftIncrement)
        unit->driftIncrements.fill (nan);
    writeDriftStart (*unit, c.driftStart);
    return unit;
}

uint64_t mixState (uint64_t h, const OscillatorUnit& unit)
{
    h = mix (h, bitsOf (unit.phase));
    for (const double q : unit.driftPhases)
        h = mix (h, bitsOf (q));
    h = mix (h, unit.cycleWrapped ? 1u : 0u);
    return mix (h, bitsOf (unit.lastOutput));
}

/** How a case renders its runs: through renderBlock (the form the processor
    supports best) or always through the SSE2 form of the resting run. */
enum class RunForm
{
    block,
    portable
};

uint64_t playRuns (const RestingStateCase& c, RunForm form)
{
    auto unit = restingUnit (c);
    EXPECT_TRUE (unit->plainAtRest) << c.label << ": the unit should rest";

    std::array<float, 512> out{};
    uint64_t h = 0xcbf29ce484222325ull;
    for (size_t r = 0; r < 3 * runLengths.size(); ++r)
    {
        const int frames = runLengths[r % runLengths.size()];
        if (form == RunForm::block)
            unit->renderBlock (out.data(), frames, c.position, c.phaseOffset, 0, 0.0f, 0, 0.0f);
        else
            unit->renderRestingRunPortable (out.data(), frames, c.phaseOffset);
        for (int k = 0; k < frames; ++k)
            h = mix (h, bitsOf (out[static_cast<size_t> (k)]));
        h = mixState (h, *unit);

        // A few unheard frames between runs: the unit's advance without the read.
        for (size_t k = 0; k < r % 3; ++k)
            EXPECT_TRUE (unit->advanceUnheard()) << c.label;
        h = mixState (h, *unit);
    }
    return h;
}

class OscillatorUnitRestingStateGuard : public testing::TestWithParam<RestingStateCase>
{
};

TEST_P (OscillatorUnitRestingStateGuard, RunsLeaveTheRecordedSamplesAndState)
{
    const auto& c = GetParam();
    const uint64_t h = playRuns (c, RunForm::block);
    if (printHashes)
        std::printf ("      .expectedHash = 0x%016llxull, // %s\n", static_cast<unsigned long long> (h), c.label);
    EXPECT_EQ (h, c.expectedHash) << c.label;
}

TEST_P (OscillatorUnitRestingStateGuard, TheSse2FormLeavesTheRecordedSamplesAndState)
{
    // Where the processor has AVX, renderBlock takes the resting run's AVX
    // clone: the SSE2 form must leave the same.
    const auto& c = GetParam();
    EXPECT_EQ (playRuns (c, RunForm::portable), c.expectedHash) << c.label;
}

TEST (OscillatorUnitRestingStateGuardCases, EveryCaseRecordsAHashOfItsOwn)
{
    for (size_t i = 0; i < std::size (restingStateCases); ++i)
        for (size_t j = i + 1; j < std::size (restingStateCases); ++j)
            EXPECT_NE (restingStateCases[i].expectedHash, restingStateCases[j].expectedHash)
                << restingStateCases[i].label << " / " << restingStateCases[j].label;
}

INSTANTIATE_TEST_SUITE_P (Cases,
                          OscillatorUnitRestingStateGuard,
                          testing::ValuesIn (restingStateCases),
                          [] (const testing::TestParamInfo<RestingStateCase>& info)
                          { return "case" + std::to_string (info.index); });

} // namespace
