#include "engine/sources/FactoryCoreTables.h"
#include "engine/sources/OscillatorUnit.h"

#include "UnitGuardSteps.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <vector>

// Passages of a unit at rest rendered in runs of every length from 1 to 40
// (every remainder of a group of eight, several times) and longer runs up to
// 300, over banks of 0, 1, 2 and 5 frames, every frame-read kind, low and high
// notes, phases a few steps below a wrap or below the end of a power-of-two
// interval of the phase (where the run's closed-form stretches end), drift
// phases moving or standing still, and a few phase offsets. Each case pins
// the hash of every sample and the state after every run, recorded from the
// frame-by-frame renderer; renderBlock, the SSE2 form of the resting run and
// renderSample a frame a call must each give it, and the run forms must agree
// with renderSample frame by frame. A deliberate change of sound re-records
// the hashes (set printHashes to true and copy the printed lines).

namespace
{

using unitguard::bitsOf;
using unitguard::firstUnitDifference;
using unitguard::mix;
using velmor::OscillatorUnit;

constexpr bool printHashes = false;
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

/** Every run length from 1 to 40, then the chunk lengths around powers of two and the longest runs. */
std::vector<int> passageRunLengths()
{
    std::vector<int> lengths;
    for (int n = 1; n <= 40; ++n)
        lengths.push_back (n);
    for (const int n : { 63, 64, 65, 100, 127, 128, 129, 200, 255, 256, 257, 300 })
        lengths.push_back (n);
    return lengths;
}


const velmor::WavetableBank* coreBank()
{
    return velmor::getFactoryCoreTables();
}

const velmor::WavetableBank* twoFrames()
{
    static const auto* bank = unitguard::noiseBank (2, 4099u);
    return bank;
}

const velmor::WavetableBank* fiveFrames()
{
    static const auto* bank = unitguard::noiseBank (5, 4099u);
    return bank;
}

const velmor::WavetableBank* oneFrame()
{
    static const auto* bank = unitguard::noiseBank (1, 4099u);
    return bank;
}

const velmor::WavetableBank* noFrames()
{
    static const auto* bank = unitguard::noiseBank (0, 4099u);
    return bank;
}

struct PassageCase
{
    const char* label;
    uint64_t expectedHash;
    const velmor::WavetableBank* (*bank)() = coreBank;
    float position = 0.37f;
    double hz = 130.8127826502993;
    /** The phase is written stepsBelowEdge steps below this edge after the warm-up (NaN: left as it is). */
    double edge = nan;
    double stepsBelowEdge = 0.0;
    bool driftStill = false; ///< every drift step written as 0
    double phaseOffset = 0.0;
    velmor::FrameReadKind kind = velmor::FrameReadKind::pair;
};

const PassageCase passageCases[]{
    { .label = "the default sound's unit", .expectedHash = 0x31b5b014e9d361d8ull },
    { .label = "the last frame: a row with itself",
      .expectedHash = 0x751c2969e4425e85ull,
      .position = 1.0f,
      .kind = velmor::FrameReadKind::sameRow },
    { .label = "one frame",
      .expectedHash = 0xd76c49a80d6aba80ull,
      .bank = oneFrame,
      .kind = velmor::FrameReadKind::single },
    { .label = "no frames",
      .expectedHash = 0xa65ba361481b4bf0ull,
      .bank = noFrames,
      .kind = velmor::FrameReadKind::none },
    { .label = "two noise frames", .expectedHash = 0x27146595e0dc21f8ull, .bank = twoFrames, .position = 0.5f },
    { .label = "five noise frames", .expectedHash = 0xa19a87f666b4204full, .bank = fiveFrames, .position = 0.83f },
    { .label = "a low note", .expectedHash = 0xefba50ce3982ba27ull, .hz = 27.5 },
    { .label = "a very low note", .expectedHash = 0xbc672e24cfd3a0b0ull, .bank = fiveFrames, .hz = 0.37 },
    { .label = "a high note", .expectedHash = 0x7c70794a3a842412ull, .hz = 4186.009 },
    { .label = "a very high note", .expectedHash = 0xf0dc56b28042a7c2ull, .bank = fiveFrames, .hz = 17000.0 },
    { .label = "drift standing still", .expectedHash = 0x0aedce95f1f3c997ull, .driftStill = true },
    { .label = "drift still, the last frame",
      .expectedHash = 0x462346e74217a8e2ull,
      .position = 1.0f,
      .driftStill = true,
      .kind = velmor::FrameReadKind::sameRow },
    { .label = "3.5 steps below the wrap", .expectedHash = 0xb45b1e07aa764595ull, .edge = 1.0, .stepsBelowEdge = 3.5 },
    { .label = "7 steps below the wrap", .expectedHash = 0x2f15d706b29d2246ull, .edge = 1.0, .stepsBelowEdge = 7.0 },
    { .label = "the largest phase below 1", .expectedHash = 0xb9e5099c6b64e05aull, .edge = 0x1.fffffffffffffp-1 },
    { .label = "2.5 steps below one half", .expectedHash = 0x532596cbd1942bb0ull, .edge = 0.5, .stepsBelowEdge = 2.5 },
    { .label = "9 steps below one half, one frame",
      .expectedHash = 0xd71db477c648e380ull,
      .bank = oneFrame,
      .edge = 0.5,
      .stepsBelowEdge = 9.0,
      .kind = velmor::FrameReadKind::single },
    { .label = "5.25 steps below a quarter, the last frame",
      .expectedHash = 0xf23cce6c530fd298ull,
      .position = 1.0f,
      .edge = 0.25,
      .stepsBelowEdge = 5.25,
      .kind = velmor::FrameReadKind::sameRow },
    { .label = "just below 2^-7", .expectedHash = 0x4bf37abb6d61383eull, .edge = 0x1p-7, .stepsBelowEdge = 0.5 },
    { .label = "a phase of 0", .expectedHash = 0x2a21b93b76c8efe8ull, .edge = 0.0 },
    { .label = "a tiny phase", .expectedHash = 0xb6cdde4762a2089cull, .edge = 0x1p-70 },
    { .label = "a high note just below one half",
      .expectedHash = 0xb5e23eb62ff24107ull,
      .hz = 9000.0,
      .edge = 0.5,
      .stepsBelowEdge = 1.5 },
    { .label = "an offset inside the cycle", .expectedHash = 0xbd656f4de7b4a9c7ull, .phaseOffset = 0.3 },
    { .label = "a negative offset, five frames",
      .expectedHash = 0x37079d87018d3a0bull,
      .bank = fiveFrames,
      .phaseOffset = -0.71 },
};

void PrintTo (const PassageCase& c, std::ostream* os)
{
    *os << c.label;
}

std::unique_ptr<OscillatorUnit> restingUnit (const PassageCase& c)
{
    auto unit = std::make_unique<OscillatorUnit>();
    unit->prepare (96000.0, c.bank(), 48000.0);
    unit->setSeed (0x0badf00du);
    unit->setFrequency (c.hz);
    unit->applyModelSettings (velmor::SourceModelSettings::defaults(), {});
    unit->setNoteAndVelocity (0.8f, false, 48);
    unit->resetAtPhase (0.125);
    unit->startNote (true);
    // Settle the controls, as a held note's first frames do.
    for (int k = 0; k < 64; ++k)
        unit->renderSample (c.position, c.phaseOffset, 0, 0.0f, 0.0f, 0, 0.0f, false);
    if (c.edge == c.edge)
        unit->phase = c.edge - c.stepsBelowEdge * unit->phaseIncrement;
    if (c.driftStill)
        unit->driftIncrements.fill (0.0);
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

/** How a passage renders its runs. */
enum class RunForm
{
    block,    ///< renderBlock: the form the processor supports best
    portable, ///< the SSE2 form of the resting run
    single    ///< renderSample a frame a call
};

void renderRun (OscillatorUnit& unit, const PassageCase& c, RunForm form, float* out, int frames)
{
    switch (form)
    {
        case RunForm::block:
            unit.renderBlock (out, frames, c.position, c.phaseOffset, 0, 0.0f, 0, 0.0f);
            break;
        case RunForm::portable:
            unit.renderRestingRunPortable (out, frames, c.phaseOffset);
            break;
        case RunForm::single:
            for (int k = 0; k < frames; ++k)
                out[k] = unit.renderSample (c.position, c.phaseOffset, 0, 0.0f, 0.0f, 0, 0.0f, false);
            break;
    }
}

/** The passage's hash: every sample and the state after every run, the run lengths gone through twice. */
uint64_t playPassage (const PassageCase& c, RunForm form)
{
    auto unit = restingUnit (c);
    EXPECT_TRUE (unit->plainAtRest) << c.label << ": the unit should rest";
    EXPECT_EQ (unit->selectionReadKind, c.kind) << c.label;

    std::vector<float> out (512);
    uint64_t h = 0xcbf29ce484222325ull;
    const auto lengths = passageRunLengths();
    for (int pass = 0; pass < 2; ++pass)
        for (const int frames : lengths)
        {
            renderRun (*unit, c, form, out.data(), frames);
            for (int k = 0; k < frames; ++k)
                h = mix (h, bitsOf (out[static_cast<size_t> (k)]));
            h = mixState (h, *unit);
        }
    return h;
}

class OscillatorUnitRestingPassageGuard : public testing::TestWithParam<PassageCase>
{
};

TEST_P (OscillatorUnitRestingPassageGuard, FramesOneCallAtATimeLeaveTheRecordedHash)
{
    const auto& c = GetParam();
    const uint64_t h = playPassage (c, RunForm::single);
    if (printHashes)
        std::printf ("      .expectedHash = 0x%016llxull, // %s\n", static_cast<unsigned long long> (h), c.label);
    EXPECT_EQ (h, c.expectedHash) << c.label;
}

TEST_P (OscillatorUnitRestingPassageGuard, RunsLeaveTheRecordedHash)
{
    const auto& c = GetParam();
    EXPECT_EQ (playPassage (c, RunForm::block), c.expectedHash) << c.label;
}

TEST_P (OscillatorUnitRestingPassageGuard, TheSse2FormLeavesTheRecordedHash)
{
    const auto& c = GetParam();
    EXPECT_EQ (playPassage (c, RunForm::portable), c.expectedHash) << c.label;
}

TEST_P (OscillatorUnitRestingPassageGuard, RunFormsMatchSingleFramesFrameByFrame)
{
    const auto& c = GetParam();
    for (const RunForm form : { RunForm::block, RunForm::portable })
    {
        auto run = restingUnit (c);
        auto single = restingUnit (c);
        std::vector<float> out (512);
        std::vector<float> reference (512);
        for (const int frames : passageRunLengths())
        {
            renderRun (*run, c, form, out.data(), frames);
            renderRun (*single, c, RunForm::single, reference.data(), frames);
            for (int k = 0; k < frames; ++k)
                ASSERT_EQ (bitsOf (out[static_cast<size_t> (k)]), bitsOf (reference[static_cast<size_t> (k)]))
                    << c.label << (form == RunForm::block ? " (renderBlock)" : " (SSE2 form)") << ": run of " << frames
                    << ", frame " << k;
            const auto difference = firstUnitDifference (*run, *single);
            ASSERT_TRUE (difference.empty()) << c.label << ": " << difference << " after a run of " << frames;
        }
    }
}

TEST (OscillatorUnitRestingPassageGuardCases, EveryCaseRecordsAHashOfItsOwn)
{
    for (size_t i = 0; i < std::size (passageCases); ++i)
        for (size_t j = i + 1; j < std::size (passageCases); ++j)
            EXPECT_NE (passageCases[i].expectedHash, passageCases[j].expectedHash)
                << passageCases[i].label << " / " << passageCases[j].label;
}

INSTANTIATE_TEST_SUITE_P (Cases,
                          OscillatorUnitRestingPassageGuard,
                          testing::ValuesIn (passageCases),
                          [] (const testing::TestParamInfo<PassageCase>& info)
                          { return "case" + std::to_string (info.index); });

} // namespace
