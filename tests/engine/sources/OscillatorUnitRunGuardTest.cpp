/*
 * Drives an oscillator unit through scripted passages and folds what it produces into one 64-bit
 * hash, which is compared with a constant stored beside the script. A row of the case table
 * supplies the bank, rate, pitch, and two callbacks taking the segment index: one may alter the
 * unit, the other returns the render inputs. startedUnit builds an identically seeded unit for
 * either mode, renderPassage walks the segments, and mixState adds the unit's state after a
 * segment. The hash depends on order, so segment lengths, scripts, seeds and the mixing sequence
 * are all part of the recorded values.
 */
#include "engine/sources/FactoryCoreTables.h"
#include "engine/sources/OscillatorUnit.h"

#include "UnitGuardSteps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <vector>

// Pins what an oscillator unit renders over a passage of segments: every
// sample, and at the end of each segment the wrap flag and every state that a
// later sample reads. Each segment starts with the passage's event (a change
// of pitch, bank, rate, settings, modulation or phase) and keeps its inputs
// for its length. The passage runs twice, once through renderSample and once
// through renderBlock in runs of uneven length, and both must give the hash
// recorded from the straightforward renderer. Segments whose phase offset
// follows the unit's own output (phase modulation) render a sample a call in
// both modes. A deliberate change of sound re-records the values (set
// printHashes to true and copy the printed lines).

namespace
{

using unitguard::applyEdit;
using unitguard::bitsOf;
using unitguard::mix;

constexpr bool printHashes = false;
// The twelve segment lengths sum to 806 frames, so 96 segments are eight full cycles, 6448 frames
// a passage. Changing the count or the lengths changes the recorded hashes.
constexpr int segmentCount = 96;

using velmor::OscillatorUnit;
using velmor::SourceModelSettings;

/** Segment lengths, cycled: single samples, odd runs and long ones. */
constexpr std::array<int, 12> segmentLengths{ 1, 37, 64, 5, 256, 2, 128, 19, 3, 200, 1, 90 };

/** Runs that renderBlock is called with inside a segment, cycled. */
constexpr std::array<int, 7> runLengths{ 16, 1, 7, 64, 3, 33, 128 };

// Six frames of noise from a fixed seed. One generator feeds frames, levels and samples in turn,
// so the loop order is part of the content that the hashes depend on.
const velmor::WavetableBank* noiseBank()
{
    // The static shared pointer owns the bank until the program ends, which lets callers and units
    // hold the plain pointer.
    static const auto bank = []
    {
        auto b = std::make_shared<velmor::WavetableBank>();
        b->frames.resize (6);
        std::mt19937 random (4242);
        std::uniform_real_distribution<float> value (-1.0f, 1.0f);
        for (auto& frame : b->frames)
            for (auto& row : frame.levels)
            {
                for (int i = 0; i < velmor::WavetableFrame::length; ++i)
                    row[static_cast<size_t> (i)] = value (random);
                // The rows have one entry beyond the cycle. It repeats the first sample, so a read
                // between the last sample and the next one meets the start of the cycle.
                row[velmor::WavetableFrame::length] = row[0];
            }
        return b;
    }();
    return bank.get();
}

// Copies one frame out of the noise bank, so that a position of 0.5 has no neighbouring frame to
// blend with. The call to noiseBank builds that bank first if it is not there yet.
const velmor::WavetableBank* singleFrameBank()
{
    static const auto bank = []
    {
        auto b = std::make_shared<velmor::WavetableBank>();
        b->frames.push_back (noiseBank()->frames[2]);
        return b;
    }();
    return bank.get();
}

// Gives the factory tables the function signature that RunCase::bank stores. Holding a function
// instead of a pointer to a bank delays building the bank until startedUnit calls it.
const velmor::WavetableBank* coreBank()
{
    return velmor::getFactoryCoreTables();
}

/** The inputs a segment renders with. fmDepth > 0 makes the phase offset
    follow the unit's previous output, a sample a call. */
struct SegmentInputs
{
    float position = 0.0f;
    // In cycles; the scripts also pass negative values, values beyond one cycle and NaN.
    double phaseOffset = 0.0;
    int warpMode = 0;
    float warpAmount = 0.0f;
    int secondWarpMode = 0;
    float secondWarpAmount = 0.0f;
    double fmDepth = 0.0;
};

using SegmentEvent = std::function<void (OscillatorUnit&, int segment)>;
using SegmentScript = std::function<SegmentInputs (int segment)>;

// The table fills this with designated initializers, which must follow the order of declaration;
// moving a field means reordering the rows too.
struct RunCase
{
    const char* label;
    const velmor::WavetableBank* (*bank)() = coreBank;
    double renderRate = 96000.0;
    double hz = 130.8127826502993; // C3, the default sound's held note in the bench
    SegmentEvent event = [] (OscillatorUnit&, int) {};
    SegmentScript inputs = [] (int) { return SegmentInputs{}; };
    // A new row left at 0 fails its hash comparisons until the printed value is entered.
    uint64_t expected = 0;
};

// GoogleTest finds this overload by argument-dependent lookup and shows the label where it would
// otherwise dump the bytes of the parameter.
void PrintTo (const RunCase& c, std::ostream* os)
{
    *os << c.label;
}

// Mixes state as bits, with no tolerance, so a difference that has not yet reached the output
// still shows. Adding, dropping or reordering a field here changes the recorded hash of every row.
uint64_t mixState (uint64_t h, const OscillatorUnit& u) noexcept
{
    h = mix (h, u.cycleWrapped ? 1u : 0u);
    for (const double v : { u.phase, u.driftPhases[0], u.driftPhases[1], u.driftPhases[2], u.driftPhases[3] })
        h = mix (h, bitsOf (v));
    for (const float v : { u.lastOutput,
                           u.character,
                           u.drift,
                           u.smoothedControlA,
                           u.smoothedControlB,
                           u.smoothedControlC,
                           u.declickOffset,
                           u.finish.c1,
                           u.finish.c2,
                           u.finish.z })
        h = mix (h, bitsOf (v));
    return h;
}

// Sets both amounts, then has applyUnitModOffsets carry them into the unit's targets; writing the
// two fields alone would leave the targets as they were. Passing 0 for both switches the
// modulation off again.
void modulate (OscillatorUnit& unit, float character, float drift)
{
    unit.characterModulation = character;
    unit.driftModulation = drift;
    velmor::applyUnitModOffsets (unit);
}

// The seed, velocity, note and starting phase are constants, so the two modes begin from equal
// units and can differ only by how they render. The rate and bank are set before the pitch,
// because setFrequency derives the phase step and the band level from them.
std::unique_ptr<OscillatorUnit> startedUnit (const RunCase& c)
{
    auto unit = std::make_unique<OscillatorUnit>();
    unit->prepare (c.renderRate, c.bank(), 48000.0);
    unit->setSeed (0x51ab0e77u);
    unit->setFrequency (c.hz);
    unit->applyModelSettings (SourceModelSettings::defaults(), {});
    unit->setNoteAndVelocity (0.8f, false, 48);
    unit->resetAtPhase (0.0);
    unit->startNote (true);
    return unit;
}

enum class Mode
{
    samples,
    runs,
};

struct RunResult
{
    uint64_t hash = 0xcbf29ce484222325ull;
    float peak = 0.0f;
};

RunResult renderPassage (const RunCase& c, Mode mode)
{
    auto unit = startedUnit (c);
    RunResult r;
    // Holds the largest entry of runLengths, 128, with room to spare; a longer run length must
    // still fit here.
    std::vector<float> out (256);
    // Carries on across segments, so segments of equal length are cut differently. Segment 0 (1
    // frame) uses up the 16, segment 1 (37 frames) is cut into 1, 7 and 29, and segment 2 (64
    // frames) into 3, 33 and 28.
    size_t run = 0;

    const auto take = [&] (float y)
    {
        r.hash = mix (r.hash, bitsOf (y));
        // With the running peak as first argument, std::max keeps it when the sample is NaN,
        // because the comparison is then false. NaN samples therefore cannot raise the peak,
        // though they still enter the hash.
        r.peak = std::max (r.peak, std::abs (y));
    };

    for (int segment = 0; segment < segmentCount; ++segment)
    {
        // The event comes before the inputs and sees the unit as the previous segment left it; the
        // sync case depends on this when it reads cycleWrapped.
        c.event (*unit, segment);
        const auto in = c.inputs (segment);
        const int length = segmentLengths[static_cast<size_t> (segment) % segmentLengths.size()];

        if (in.fmDepth > 0.0)
        {
            for (int k = 0; k < length; ++k)
            {
                // Reads lastOutput before the frame is rendered, so the offset lags the output by
                // one sample. It has to be computed again for each frame, which is why the block
                // call below has a length of 1.
                const double offset = in.phaseOffset + in.fmDepth * static_cast<double> (unit->lastOutput);
                float y = 0.0f;
                if (mode == Mode::samples)
                    y = unit->renderSample (
                        in.position, offset, in.warpMode, in.warpAmount, 0.0f, in.secondWarpMode, in.secondWarpAmount, false);
                else
                    unit->renderBlock (
                        &y, 1, in.position, offset, in.warpMode, in.warpAmount, in.secondWarpMode, in.secondWarpAmount);
                take (y);
            }
        }
        else if (mode == Mode::samples)
        {
            for (int k = 0; k < length; ++k)
                take (unit->renderSample (
                    in.position, in.phaseOffset, in.warpMode, in.warpAmount, 0.0f, in.secondWarpMode, in.secondWarpAmount, false));
        }
        else
        {
            for (int done = 0; done < length;)
            {
                // The last run is clipped to what remains of the segment, so the next event falls
                // on the same frame in both modes.
                const int n = std::min (length - done, runLengths[run++ % runLengths.size()]);
                unit->renderBlock (out.data(),
                                   n,
                                   in.position,
                                   in.phaseOffset,
                                   in.warpMode,
                                   in.warpAmount,
                                   in.secondWarpMode,
                                   in.secondWarpAmount);
                for (int k = 0; k < n; ++k)
                    take (out[static_cast<size_t> (k)]);
                done += n;
            }
        }
        // Mixed once a segment, not once a run; otherwise the block mode would mix state more
        // often than the sample mode and the hashes could not match.
        r.hash = mixState (r.hash, *unit);
    }
    return r;
}

SegmentInputs at (float position, double phaseOffset = 0.0)
{
    SegmentInputs in;
    in.position = position;
    in.phaseOffset = phaseOffset;
    return in;
}

/** The default sound's four table positions, one a segment in turn. */
constexpr std::array<float, 4> defaultPositions{ 0.0f, 0.66f, 0.33f, 1.0f };

// clang-format off
const RunCase runCases[]{
    { .label = "default unit on frame 0", .inputs = [] (int) { return at (0.0f); }, .expected = 0x7354c2718fa92c27ull },
    { .label = "default unit at 0.66", .inputs = [] (int) { return at (0.66f); }, .expected = 0x0b510be99b282b8dull },
    { .label = "default unit at 0.33", .inputs = [] (int) { return at (0.33f); }, .expected = 0xcc7e874d227b1859ull },
    { .label = "default unit on the last frame", .inputs = [] (int) { return at (1.0f); }, .expected = 0xffeb6b4041cef92bull },
    { .label = "default unit at 48 kHz", .renderRate = 48000.0, .inputs = [] (int) { return at (0.66f); },
      .expected = 0x000b0ed68cbdfeabull },
    { .label = "single frame bank", .bank = singleFrameBank, .hz = 440.0, .inputs = [] (int) { return at (0.5f); },
      .expected = 0x5c4b35ad9e6a500cull },
    { .label = "position moves between segments", .bank = noiseBank,
      .inputs = [] (int s) { return at (static_cast<float> ((s * 7) % 23) / 22.0f); }, .expected = 0x0084aac4979bda95ull },
    { .label = "default positions in turn", .inputs = [] (int s) { return at (defaultPositions[static_cast<size_t> (s) % 4]); },
      .expected = 0xc08555b0a47e1dd2ull },
    { .label = "position outside and NaN", .bank = noiseBank,
      .inputs = [] (int s) { return at (s % 3 == 0 ? std::numeric_limits<float>::quiet_NaN() : (s % 3 == 1 ? -0.25f : 1.5f)); },
      .expected = 0xfe22719dcc55e252ull },
    { .label = "pitch changes between segments across band levels",
      .event = [] (OscillatorUnit& u, int s) { u.setFrequency (30.0 * std::pow (2.0, 0.11 * s)); },
      .inputs = [] (int) { return at (0.33f); }, .expected = 0x1e9edcac574fe134ull },
    { .label = "high pitch wraps every few samples", .hz = 17000.0, .inputs = [] (int) { return at (0.66f); },
      .expected = 0x4bc29ebb97418c90ull },
    { .label = "zero pitch", .hz = 0.0, .inputs = [] (int) { return at (0.66f, 0.2); }, .expected = 0x64c279b1e80546d0ull },
    { .label = "phase offsets, negative and past a cycle",
      .inputs = [] (int s) { return at (0.66f, s % 4 == 0 ? 0.0 : (s % 4 == 1 ? 0.45 : (s % 4 == 2 ? -0.3 : 2.75))); },
      .expected = 0x6629c14ce27cba00ull },
    { .label = "not-a-number phase offset now and then",
      .inputs = [] (int s) { return at (0.0f, s % 5 == 2 ? std::numeric_limits<double>::quiet_NaN() : 0.1); },
      .expected = 0x885af8a5ac0e2873ull },
    { .label = "phase modulation from the unit's own output",
      .inputs = [] (int s) { auto in = at (0.66f, 0.05); in.fmDepth = s % 3 == 1 ? 0.0 : 0.3 + 0.01 * s; return in; },
      .expected = 0x5d79543db13bfb0full },
    { .label = "sync restarts and phase moves",
      .event = [] (OscillatorUnit& u, int s) { if (s % 3 == 0 || u.cycleWrapped) u.setPhase (0.1 * (s % 7) - 0.2); },
      .inputs = [] (int) { return at (1.0f); }, .expected = 0xf914f1d48b0c6a44ull },
    { .label = "retriggers and legato starts",
      .event = [] (OscillatorUnit& u, int s) {
          if (s % 11 == 5) { u.resetAtPhase (0.3); u.startNote (true); }
          // Reads the current pitch back, so the fifths add up: segments 8, 19 and so on to 85
          // raise it eight times, by 1.5 to the eighth, about 25.6 times the start.
          if (s % 11 == 8) { u.setFrequency (u.frequency * 1.5); u.startNote (false); }
      }, .inputs = [] (int) { return at (0.0f); }, .expected = 0x02e00cbb54bd8d4full },
    { .label = "warp modes between segments",
      .inputs = [] (int s) {
          auto in = at (0.66f);
          in.warpMode = (s % 14);
          // Amounts cycle through 0, 1.0e-7, 0.3, 0.45 and 0.6 while modes cycle through 0 to 13.
          // As 5 and 14 share no factor, the first 70 segments meet every pairing of mode and
          // amount once.
          in.warpAmount = s % 5 == 0 ? 0.0f : (s % 5 == 1 ? 1.0e-7f : 0.15f * static_cast<float> (s % 5));
          return in;
      }, .expected = 0xd6a6cb225ed435c8ull },
    { .label = "two warp stages with self modulation", .bank = noiseBank,
      .inputs = [] (int s) {
          auto in = at (0.4f);
          // The first mode alternates by 2 and the second stage drops out every third segment, so
          // six segments cover both first modes with and without a second stage.
          in.warpMode = s % 2 == 0 ? 13 : 5;
          in.warpAmount = 0.5f;
          in.secondWarpMode = s % 3 == 0 ? 0 : 7;
          in.secondWarpAmount = 0.6f;
          return in;
      }, .expected = 0x201bc337e57e7eb5ull },
    { .label = "drift modulated on and off",
      .event = [] (OscillatorUnit& u, int s) { if (s % 20 == 4) modulate (u, 0.0f, 7.0f); if (s % 20 == 12) modulate (u, 0.0f, 0.0f); },
      .inputs = [] (int) { return at (0.66f); }, .expected = 0x578bddcaba6975ddull },
    { .label = "character modulated on and off",
      .event = [] (OscillatorUnit& u, int s) { if (s % 16 == 3) modulate (u, 0.3f, 0.0f); if (s % 16 == 9) modulate (u, 0.0f, 0.0f); },
      .inputs = [] (int) { return at (0.33f); }, .expected = 0xb6ebfc414b43bf83ull },
    { .label = "model controls set and cleared",
      .event = [] (OscillatorUnit& u, int s) {
          // Segments 10 to 39 run with the controls up; the 56 segments after them pin what
          // remains once they are back at zero.
          if (s == 10) applyEdit (u, [] (auto& m) { m.head.modelControlA = 0.5f; m.head.modelControlB = 0.4f; });
          if (s == 40) applyEdit (u, [] (auto& m) { m.head.modelControlA = 0.0f; m.head.modelControlB = 0.0f; });
      }, .inputs = [] (int) { return at (0.0f); }, .expected = 0x6a9cd569b0c220d3ull },
    { .label = "engine away and back declicks",
      .event = [] (OscillatorUnit& u, int s) {
          if (s == 8) applyEdit (u, [] (auto& m) { m.head.engineId = 4; });
          if (s == 14) applyEdit (u, [] (auto& m) { m.head.engineId = 0; });
      }, .inputs = [] (int) { return at (0.66f); }, .expected = 0xce8a664ee20c1af9ull },
    { .label = "settings written straight into the unit",
      .event = [] (OscillatorUnit& u, int s) {
          // These writes go past applyModelSettings, so rendering has to notice them itself. The
          // fields are rewritten at every segment, so a setting lasts one segment; remainders 0,
          // 1, 3 and 5 are plain ones in between.
          u.settings.head.snapFrames = s % 9 == 2;
          u.settings.head.selfFeedback = s % 9 == 4;
          u.settings.head.tableMode = s % 9 == 6;
          u.settings.head.sourceKind = s % 9 == 7 ? 1 : 0;
          u.settings.head.engineId = s % 9 == 8 ? 3 : 0;
          // Periods 13 and 9 drift against each other, so the request meets different settings:
          // tableMode at segment 6, selfFeedback at 58 and engine 3 at 71.
          if (s % 13 == 6) u.declickPending = true;
      }, .inputs = [] (int s) { return at (static_cast<float> (s % 4) / 3.0f); }, .expected = 0xd241afd41c92087cull },
    { .label = "bank swapped and removed",
      .event = [] (OscillatorUnit& u, int s) {
          if (s == 10) u.prepare (96000.0, noiseBank(), 48000.0);
          // Only the pointer changes here, without prepare. Segments 30 to 33 render with no bank,
          // and from 34 a one-frame bank is in place with nothing prepared for it.
          if (s == 30) u.bank = nullptr;
          if (s == 34) u.bank = singleFrameBank();
          if (s == 50) u.prepare (96000.0, coreBank(), 48000.0);
      }, .inputs = [] (int) { return at (0.66f); }, .expected = 0x2f9835abc6a9e5a5ull },
    { .label = "rate changes",
      .event = [] (OscillatorUnit& u, int s) {
          // Passes the unit's own bank, so only the rate differs. No setFrequency follows, so any
          // adjustment to the new rate has to come from prepare.
          if (s == 20) u.prepare (48000.0, u.bank, 48000.0);
          if (s == 60) u.prepare (192000.0, u.bank, 48000.0);
      }, .inputs = [] (int) { return at (0.33f); }, .expected = 0x5a90fddf35e9d868ull },
    { .label = "drift phases near their wrap",
      .event = [] (OscillatorUnit& u, int s) {
          // Places the four phases 3, 43, 83 and 123 of their own steps below 1, so that their
          // wraps come one after another and not on the same frame.
          if (s % 24 == 0)
              for (size_t i = 0; i < u.driftPhases.size(); ++i)
                  u.driftPhases[i] = 1.0 - (3.0 + 40.0 * static_cast<double> (i)) * u.driftIncrements[i];
      }, .inputs = [] (int) { return at (1.0f); }, .expected = 0x3f18717ba6db6c32ull },
};
// clang-format on

class OscillatorUnitRunGuard : public testing::TestWithParam<RunCase>
{
};

// Both modes are compared with the recorded value, not just with each other. If both fail, the
// sound or the scripts changed; if one fails, the two render paths have parted.
TEST_P (OscillatorUnitRunGuard, SamplesAndRunsRenderTheRecordedPassage)
{
    const auto& c = GetParam();
    const auto samples = renderPassage (c, Mode::samples);
    const auto runs = renderPassage (c, Mode::runs);
    if (printHashes)
        std::printf ("    \"%s\" 0x%016llxull\n", c.label, static_cast<unsigned long long> (samples.hash));
    EXPECT_GT (samples.peak, 0.05f) << c.label << ": a silent passage pins nothing";
    EXPECT_EQ (samples.hash, c.expected) << c.label << " through renderSample";
    EXPECT_EQ (runs.hash, c.expected) << c.label << " through renderBlock";
}

// Compares the recorded constants and renders nothing. Two equal values point to a copied hash or
// to a script whose event or inputs have no effect.
TEST (OscillatorUnitRunGuardTable, EveryCaseRendersAPassageOfItsOwn)
{
    for (size_t i = 0; i < std::size (runCases); ++i)
        for (size_t j = i + 1; j < std::size (runCases); ++j)
            EXPECT_NE (runCases[i].expected, runCases[j].expected) << runCases[i].label << " / " << runCases[j].label;
}

// Test names may hold only letters, digits and underscores, so the labels cannot serve. The index
// is the position in the table: a row inserted in the middle renumbers those after it.
INSTANTIATE_TEST_SUITE_P (Passages,
                          OscillatorUnitRunGuard,
                          testing::ValuesIn (runCases),
                          [] (const testing::TestParamInfo<RunCase>& info)
                          { return "case" + std::to_string (info.index); });

} // namespace
