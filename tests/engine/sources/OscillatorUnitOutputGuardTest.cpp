/*
 * Renders a fixed note for each row of a table and compares a hash of the result with a recorded
 * one. A GuardCase holds the settings of a render; bankFor, settingsFor and positionAt translate
 * it into a bank, model settings and a position for each sample. renderHash sets up the unit from
 * these, runs the samples in order and returns the hash with the peak. Seed, note and start phase
 * are constants, so two runs differ only if the arithmetic does.
 */
#include "engine/sources/FactoryCoreTables.h"
#include "engine/sources/OscillatorUnit.h"
#include "engine/sources/SourceReaders.h"

#include "UnitGuardSteps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <ostream>
#include <random>
#include <string>

// Pins the exact output of the wavetable roads of an oscillator unit: every
// sample's bit pattern (and the phase left behind) goes into a hash that was
// recorded from the straightforward renderer. Any change to the per-sample
// arithmetic of the table reader, the phase bend, the drift, the warp stage or
// the finishing stage shows up here; a deliberate change of sound has to
// re-record the values (set printHashes to true and copy the printed table).

namespace
{

using unitguard::bitsOf;
using unitguard::mix;

// The comparison still runs while printing, so changed cases fail in the recording run as well.
constexpr bool printHashes = false;
// The glide and the midway change are scaled to this number, so a new value alters their course as
// well as the length.
constexpr int samplesPerCase = 6000;

/** Five frames of seeded noise at every level, so that each index, each
    interpolation weight and each frame pair of a read lands in the hash. */
const velmor::WavetableBank* noiseBank()
{
    // Built once and held until the program ends, because units keep a plain pointer to it. All
    // values come from one seeded sequence, so the sizes and the order of the loops are part of
    // the recorded result.
    static const auto bank = []
    {
        auto b = std::make_shared<velmor::WavetableBank>();
        b->frames.resize (5);
        std::mt19937 random (1234);
        std::uniform_real_distribution<float> value (-1.0f, 1.0f);
        for (auto& frame : b->frames)
            for (auto& row : frame.levels)
            {
                for (int i = 0; i < velmor::WavetableFrame::length; ++i)
                    row[static_cast<size_t> (i)] = value (random);
                // Repeats the first value after the last, so that a read between the last index
                // and the start of the cycle interpolates across the seam.
                row[velmor::WavetableFrame::length] = row[0];
            }
        return b;
    }();
    return bank.get();
}

/** One frame only: the reader takes its single-frame road. */
const velmor::WavetableBank* singleFrameBank()
{
    static const auto bank = []
    {
        auto b = std::make_shared<velmor::WavetableBank>();
        // Copies the fourth of the five noise frames. Calling noiseBank here builds that bank
        // first if no case has used it yet.
        b->frames.push_back (noiseBank()->frames[3]);
        return b;
    }();
    return bank.get();
}

// Selects the table a case reads; bankFor turns the choice into a pointer.
enum class BankChoice
{
    core,
    noise,
    single,
};

// Decides how the position moves during a render, which in turn decides how long a frame pair
// chosen for one sample stays valid for the next.
enum class PositionMotion
{
    held,
    perSample,
    stepped, ///< a new position every 64 samples, held in between
    outside, ///< held outside 0..1 and NaN now and then
};

// The defaults give a held note without warp, drift or bend, so a row lists just what it changes.
// Rows use designated initialisers, which must keep the order of these fields.
struct GuardCase
{
    const char* label;
    BankChoice bankChoice = BankChoice::core;
    double renderRate = 96000.0;
    double hz = 220.0;
    bool glide = false; ///< frequency moves every 32 samples
    PositionMotion motion = PositionMotion::held;
    float position = 2.0f / 3.0f;
    // Used as it stands, or as the slope of the sweep when sweepPhaseOffset is set.
    double phaseOffset = 0.0;
    bool sweepPhaseOffset = false;
    int warpMode = 0;
    float warpAmount = 0.0f;
    int secondWarpMode = 0;
    float secondWarpAmount = 0.0f;
    float character = velmor::OscillatorUnit::neutralCharacter;
    float drift = 0.0f;
    float controlA = 0.0f;
    float controlB = 0.0f;
    bool selfFeedback = false;
    bool snapFrames = false;
    int sourceKind = 0;
    bool settingsChangeMidway = false;
    // Left at 0, a row without a recorded value fails and so draws attention to itself.
    uint64_t expected = 0;
};

void PrintTo (const GuardCase& c, std::ostream* os)
{
    *os << c.label;
}

// The returned banks are not owned by the caller. The core tables also serve as the default for a
// value outside the enum.
const velmor::WavetableBank* bankFor (BankChoice c)
{
    switch (c)
    {
        case BankChoice::noise:
            return noiseBank();
        case BankChoice::single:
            return singleFrameBank();
        case BankChoice::core:
        default:
            return velmor::getFactoryCoreTables();
    }
}

// Depends on nothing but the case and the sample number, so the motion is the same in every run.
float positionAt (const GuardCase& c, int i)
{
    switch (c.motion)
    {
        case PositionMotion::perSample:
            // Runs from 0 to exactly 1 in 1500 samples and then starts over, so both ends are
            // reached.
            return static_cast<float> (i % 1500) / 1499.0f;
        case PositionMotion::stepped:
            // Nine positions in steps of 1/8: samples 0 to 63 get 0, samples 64 to 127 get 0.125,
            // and after 576 samples the pattern repeats.
            return static_cast<float> ((i / 64) % 9) / 8.0f;
        case PositionMotion::outside:
            // A single NaN at samples 350, 1050, 1750 and so on, surrounded by ordinary values, so
            // the hash also shows whether it affects the samples after it.
            if (i % 700 == 350)
                return std::numeric_limits<float>::quiet_NaN();
            // Switches between a value below the range and one above it every 1000 samples.
            return (i / 1000) % 2 == 0 ? -0.5f : 1.75f;
        case PositionMotion::held:
        default:
            return c.position;
    }
}

// Starts from the defaults and sets just the fields a case controls. It is called again for the
// midway change, so that the other fields keep their values there.
velmor::SourceModelSettings settingsFor (const GuardCase& c)
{
    auto s = velmor::SourceModelSettings::defaults();
    s.head.characterSetting = c.character;
    s.head.driftSetting = c.drift;
    s.head.modelControlA = c.controlA;
    s.head.modelControlB = c.controlB;
    s.head.selfFeedback = c.selfFeedback;
    s.head.snapFrames = c.snapFrames;
    s.head.sourceKind = c.sourceKind;
    return s;
}

// The hash pins the sound, and the peak tells whether there was any.
struct GuardRender
{
    uint64_t hash = 0;
    float peak = 0.0f;
};

// Prepares the unit, seeds it, sets pitch, settings, note and phase, and starts the note last. The
// parameters of each sample are then worked out from its number.
GuardRender renderHash (const GuardCase& c)
{
    float peak = 0.0f;
    auto unit = std::make_unique<velmor::OscillatorUnit>();
    unit->prepare (c.renderRate, bankFor (c.bankChoice), 48000.0);
    unit->setSeed (0x5eed1234u);
    unit->setFrequency (c.hz);
    unit->applyModelSettings (settingsFor (c), {});
    unit->setNoteAndVelocity (0.8f, false, 57);
    unit->resetAtPhase (0.125);
    unit->startNote (true);

    uint64_t h = 0xcbf29ce484222325ull;
    for (int i = 0; i < samplesPerCase; ++i)
    {
        // The pitch rises in a straight line to almost four times the start: the factor is 2 at
        // sample 2000 and 3.992 at the last update, sample 5984. Between updates it stays constant
        // for 32 samples.
        if (c.glide && i % 32 == 0)
            unit->setFrequency (c.hz * (1.0 + 3.0 * i / samplesPerCase));

        // Happens before sample 3000 is rendered, so that sample already runs with the new
        // settings. Four controls change at once, while the note keeps sounding without a restart.
        if (c.settingsChangeMidway && i == samplesPerCase / 2)
        {
            auto s = settingsFor (c);
            s.head.characterSetting = 0.8f;
            s.head.modelControlA = 0.7f;
            s.head.modelControlB = 0.3f;
            s.head.driftSetting = 9.0f;
            unit->applyModelSettings (s, {});
        }

        // With phaseOffset 0.37 the sweep climbs from -1.3 to about 0.18 over 400 samples and
        // jumps back. It thus crosses -1 and 0 on the way, which exercises the wrapping of the
        // read position.
        const double offset = c.sweepPhaseOffset ? c.phaseOffset * (i % 400) / 100.0 - 1.3 : c.phaseOffset;
        const float y = unit->renderSample (
            positionAt (c, i), offset, c.warpMode, c.warpAmount, 0.0f, c.secondWarpMode, c.secondWarpAmount, false);
        // The bits go into the hash, not the rounded value, so a change in the last place is
        // enough to fail.
        h = mix (h, bitsOf (y));
        // A NaN would not raise the peak, because std::max then returns its first argument.
        peak = std::max (peak, std::abs (y));
        // Wraps are recorded sample by sample, so one that comes a sample early or late is noticed
        // even if the sound stays the same.
        h = mix (h, unit->cycleWrapped ? 1u : 0u);
    }
    // The phase is a double, and its low bits can reveal a drift in the accumulation that is too
    // small to alter a float sample.
    h = mix (h, bitsOf (unit->phase));
    return { h, peak };
}

// clang-format off
const GuardCase guardCases[]{
    { .label = "default source at 96 kHz", .expected = 0xd3cd05e7452b90b1ull },
    { .label = "default source at 48 kHz", .renderRate = 48000.0, .expected = 0x2723de7d7060bd12ull },
    { .label = "sine frame, 55 Hz", .hz = 55.0, .position = 0.0f, .expected = 0x74553558dd099547ull },
    { .label = "square frame, 3.5 kHz", .hz = 3500.0, .position = 1.0f, .expected = 0x68ae410d3e64ef37ull },
    { .label = "between frames", .position = 0.4f, .expected = 0x847e5183b3c16cbbull },
    { .label = "gliding", .glide = true, .expected = 0xa6e9c8a224e4efd1ull },
    { .label = "position per sample", .motion = PositionMotion::perSample, .expected = 0xff3738dbd60a6a36ull },
    { .label = "position stepped", .motion = PositionMotion::stepped, .expected = 0x09b8d87ae6f17dfcull },
    { .label = "position outside and NaN", .motion = PositionMotion::outside, .expected = 0x8a370d6075588895ull },
    { .label = "noise bank, stepped, glide", .bankChoice = BankChoice::noise, .glide = true,
      .motion = PositionMotion::stepped, .expected = 0x56a931ec1cb4a534ull },
    { .label = "noise bank, per sample", .bankChoice = BankChoice::noise, .hz = 1234.5,
      .motion = PositionMotion::perSample, .expected = 0x677814967047c0a2ull },
    { .label = "single frame bank", .bankChoice = BankChoice::single, .hz = 700.0, .expected = 0xfecdc7a9415c80e3ull },
    { .label = "phase offsets swept", .bankChoice = BankChoice::noise, .phaseOffset = 0.37,
      .sweepPhaseOffset = true, .expected = 0xf4960c8e5d33c573ull },
    { .label = "negative phase offset", .phaseOffset = -2.75, .expected = 0x0a4503c4ca2b1f59ull },
    { .label = "snap frames", .motion = PositionMotion::perSample, .snapFrames = true, .expected = 0x8ca73f2fbafa93b7ull },
    { .label = "bend control", .controlA = 0.6f, .expected = 0xcf87a76451c6021cull },
    { .label = "bend control, high pitch, glide", .hz = 2500.0, .glide = true, .controlA = 1.0f,
      .expected = 0x8a111224b89015d8ull },
    { .label = "dark character", .character = 0.1f, .expected = 0x616edd7fdf0e41dbull },
    { .label = "bright character and formant", .character = 0.9f, .controlB = 0.5f, .expected = 0x2a66aed04166ee3cull },
    { .label = "drift below 3 cents", .drift = 2.0f, .expected = 0x2e3c6dad8b4088baull },
    { .label = "drift above 3 cents, glide", .glide = true, .drift = 8.5f, .expected = 0xe4798800f4a3cbedull },
    { .label = "settings change midway", .bankChoice = BankChoice::noise, .settingsChangeMidway = true,
      .expected = 0xedbd37089113adb1ull },
    { .label = "warp bend up", .warpMode = 1, .warpAmount = 0.5f, .expected = 0xd816fd2ade19bbc4ull },
    { .label = "warp bend down", .warpMode = 2, .warpAmount = 0.3f, .expected = 0x8a0f41126335380full },
    { .label = "warp asym", .warpMode = 3, .warpAmount = 0.7f, .expected = 0xc402d096b2b2d0ccull },
    { .label = "warp pwm", .warpMode = 4, .warpAmount = 0.2f, .expected = 0x3787d862b7058b5eull },
    { .label = "warp fold", .warpMode = 5, .warpAmount = 0.9f, .expected = 0xf2f71a72b3bb5d3cull },
    { .label = "warp cycle sync", .warpMode = 6, .warpAmount = 0.6f, .expected = 0xacf677b86cb0b168ull },
    { .label = "warp squeeze", .warpMode = 7, .warpAmount = 0.5f, .expected = 0xe29a546f8e70a0c8ull },
    { .label = "warp stretch", .warpMode = 8, .warpAmount = 0.5f, .expected = 0xb62f412e772bc0abull },
    { .label = "warp tilt at zero", .warpMode = 9, .warpAmount = 0.0f, .expected = 0x2f544f8899968a35ull },
    { .label = "warp truncate", .warpMode = 10, .warpAmount = 0.4f, .expected = 0x0d3688ca41045638ull },
    { .label = "warp knee early", .warpMode = 11, .warpAmount = 0.5f, .expected = 0x65813cc84a3db471ull },
    { .label = "warp knee late", .warpMode = 12, .warpAmount = 0.5f, .expected = 0xcbe158221493e4e1ull },
    { .label = "warp tiny amount", .warpMode = 1, .warpAmount = 1.0e-7f, .expected = 0xd3cd05e7452b90b1ull },
    { .label = "self modulation from a second read", .bankChoice = BankChoice::noise, .warpMode = 13,
      .warpAmount = 0.5f, .expected = 0x24a2a7d6db85575cull },
    { .label = "self modulation from feedback", .warpMode = 13, .warpAmount = 0.8f, .selfFeedback = true,
      .expected = 0xdebeb6e14f426fc4ull },
    { .label = "two warp stages with drift and bend", .motion = PositionMotion::stepped, .warpMode = 5,
      .warpAmount = 0.4f, .secondWarpMode = 7, .secondWarpAmount = 0.6f, .drift = 5.0f, .controlA = 0.3f,
      .expected = 0x59867ea5c08cacf2ull },
    { .label = "vector table", .motion = PositionMotion::perSample, .warpMode = 3, .warpAmount = 0.5f,
      .sourceKind = 1, .expected = 0xcb0ad1d7716f4258ull },
    { .label = "Lumen wavetable", .motion = PositionMotion::perSample, .sourceKind = 2,
      .expected = 0xaa02f27d0d5ab3bcull },
};
// clang-format on

class OscillatorUnitOutputGuard : public testing::TestWithParam<GuardCase>
{
};

// The label goes with each failure message, since the test name itself carries just an index.
TEST_P (OscillatorUnitOutputGuard, RendersTheRecordedSamples)
{
    const auto& c = GetParam();
    const auto [h, peak] = renderHash (c);
    // A silent road would pin nothing.
    EXPECT_GT (peak, 0.05f) << c.label;
    // Prints before the comparison, with the label beside the hash so that each value can be
    // matched to its row.
    if (printHashes)
        std::printf ("    \"%s\" 0x%016llxull\n", c.label, static_cast<unsigned long long> (h));
    // Some rows are tied together by their values. The warp with amount 1.0e-7 has the same hash
    // as the default source at 96 kHz, so such a small amount must not change a single bit. The
    // tilt warp at amount 0 has a different one, so for mode 9 zero is not neutral.
    EXPECT_EQ (h, c.expected) << c.label;
}

// The labels contain spaces and commas, which test names do not allow, so a case is named by its
// place in the table.
INSTANTIATE_TEST_SUITE_P (Roads,
                          OscillatorUnitOutputGuard,
                          testing::ValuesIn (guardCases),
                          [] (const testing::TestParamInfo<GuardCase>& info)
                          { return "case" + std::to_string (info.index); });

} // namespace
