#include "engine/sources/FactoryCoreTables.h"
#include "engine/sources/OscillatorUnit.h"

#include "UnitGuardSteps.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <limits>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <vector>

// The resting road's run (renderBlock on a unit at rest) against the same
// frames rendered one renderSample call at a time: every sample and the
// state after each run, bit for bit, over banks of every frame-pair kind,
// phase offsets in and out of [0, 1), phases next to a wrap, steps that wrap
// often, stand still or go backwards, and runs of 1 to 300 frames.

namespace
{

using unitguard::bitsOf;
using unitguard::firstUnitDifference;
using velmor::OscillatorUnit;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

/** Run lengths, cycled: the short runs the unit renders sample by sample, the chunk and past it. */
constexpr std::array<int, 10> runLengths{ 1, 2, 3, 17, 128, 4, 5, 300, 7, 129 };


const velmor::WavetableBank* fiveFrames()
{
    static const auto* bank = unitguard::noiseBank (5, 977u);
    return bank;
}

const velmor::WavetableBank* oneFrame()
{
    static const auto* bank = unitguard::noiseBank (1, 977u);
    return bank;
}

const velmor::WavetableBank* noFrames()
{
    static const auto* bank = unitguard::noiseBank (0, 977u);
    return bank;
}

const velmor::WavetableBank* coreBank()
{
    return velmor::getFactoryCoreTables();
}

struct RestingRunCase
{
    const char* label;
    const velmor::WavetableBank* (*bank)() = coreBank;
    float position = 0.37f;
    double phaseOffset = 0.0;
    double hz = 130.8127826502993;
    double startPhase = 0.25;
    /** Written straight into the unit after the warm-up (NaN: left as it is). */
    double writtenPhase = nan;
    double writtenIncrement = nan;
    /** Drift phases written after the warm-up, each a few steps below its wrap. */
    bool driftNearWrap = false;
    velmor::FrameReadKind kind = velmor::FrameReadKind::pair;
};

const RestingRunCase restingRunCases[]{
    { .label = "the default sound's unit: two frames blended" },
    { .label = "the last frame: a row blended with itself", .position = 1.0f, .kind = velmor::FrameReadKind::sameRow },
    { .label = "a bank of one frame", .bank = oneFrame, .kind = velmor::FrameReadKind::single },
    { .label = "a bank without frames", .bank = noFrames, .kind = velmor::FrameReadKind::none },
    { .label = "five noise frames between two", .bank = fiveFrames, .position = 0.61f },
    { .label = "an offset inside the cycle", .phaseOffset = 0.3 },
    { .label = "an offset past a cycle", .bank = fiveFrames, .phaseOffset = 1.65 },
    { .label = "a negative offset", .phaseOffset = -0.71 },
    { .label = "a -0 offset", .phaseOffset = -0.0 },
    { .label = "a NaN offset", .phaseOffset = nan },
    { .label = "an offset of -1: reads at -0", .phaseOffset = -1.0, .startPhase = 0.0, .writtenPhase = 0.0 },
    { .label = "a high note wraps every few frames", .bank = fiveFrames, .hz = 17000.0 },
    { .label = "a step just under a cycle", .hz = 95999.0 },
    { .label = "the phase a step before its wrap", .writtenPhase = 0.9999999 },
    { .label = "the phase just under 1", .writtenPhase = 0.99999999999999989 },
    { .label = "a negative phase", .writtenPhase = -0.4 },
    { .label = "a phase past 1", .writtenPhase = 3.5 },
    { .label = "a -0 phase", .writtenPhase = -0.0 },
    { .label = "a step of 0", .writtenIncrement = 0.0 },
    { .label = "a backward step", .bank = fiveFrames, .writtenIncrement = -0.013 },
    { .label = "a NaN step", .writtenIncrement = nan },
    { .label = "an infinite step", .writtenIncrement = std::numeric_limits<double>::infinity() },
    { .label = "a backward step with an offset", .phaseOffset = 0.4, .writtenIncrement = -0.2 },
    { .label = "drift phases a few steps below their wrap", .driftNearWrap = true },
    { .label = "drift phases near their wrap, an offset", .phaseOffset = 0.55, .driftNearWrap = true },
};

void PrintTo (const RestingRunCase& c, std::ostream* os)
{
    *os << c.label;
}

std::unique_ptr<OscillatorUnit> restingUnit (const RestingRunCase& c)
{
    auto unit = std::make_unique<OscillatorUnit>();
    unit->prepare (96000.0, c.bank(), 48000.0);
    unit->setSeed (0x2468aceu);
    unit->setFrequency (c.hz);
    unit->applyModelSettings (velmor::SourceModelSettings::defaults(), {});
    unit->setNoteAndVelocity (0.8f, false, 48);
    unit->resetAtPhase (c.startPhase);
    unit->startNote (true);
    // Settle the controls, as a held note's first frames do.
    for (int k = 0; k < 64; ++k)
        unit->renderSample (c.position, c.phaseOffset, 0, 0.0f, 0.0f, 0, 0.0f, false);
    if (c.writtenPhase == c.writtenPhase)
        unit->phase = c.writtenPhase;
    if (c.writtenIncrement == c.writtenIncrement)
        unit->phaseIncrement = c.writtenIncrement;
    if (c.driftNearWrap)
        for (size_t i = 0; i < unit->driftPhases.size(); ++i)
            unit->driftPhases[i] = 1.0 - static_cast<double> (2 * i + 3) * unit->driftIncrements[i];
    return unit;
}

class OscillatorUnitRestingRunLockstep : public testing::TestWithParam<RestingRunCase>
{
};

TEST_P (OscillatorUnitRestingRunLockstep, RendersWhatSingleSamplesRender)
{
    const auto& c = GetParam();
    auto run = restingUnit (c);
    auto single = restingUnit (c);
    ASSERT_TRUE (run->plainAtRest) << c.label << ": the unit should rest";
    ASSERT_EQ (run->selectionReadKind, c.kind) << c.label;

    std::vector<float> out (512);
    for (size_t r = 0; r < 3 * runLengths.size(); ++r)
    {
        const int frames = runLengths[r % runLengths.size()];
        run->renderBlock (out.data(), frames, c.position, c.phaseOffset, 0, 0.0f, 0, 0.0f);
        for (int k = 0; k < frames; ++k)
        {
            const float y = single->renderSample (c.position, c.phaseOffset, 0, 0.0f, 0.0f, 0, 0.0f, false);
            ASSERT_EQ (bitsOf (y), bitsOf (out[static_cast<size_t> (k)]))
                << c.label << ": run " << r << " of " << frames << ", frame " << k;
        }
        const auto difference = firstUnitDifference (*run, *single);
        ASSERT_TRUE (difference.empty()) << c.label << ": " << difference << " after run " << r << " of " << frames;
    }
}

INSTANTIATE_TEST_SUITE_P (Cases,
                          OscillatorUnitRestingRunLockstep,
                          testing::ValuesIn (restingRunCases),
                          [] (const testing::TestParamInfo<RestingRunCase>& info)
                          { return "case" + std::to_string (info.index); });

} // namespace
