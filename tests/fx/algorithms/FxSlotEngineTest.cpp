/*
 * Checks the slot engine's handling of settings, ramps, history and memory from outside, through
 * its getters and single-sample process() calls. Settings go in through configure(), which bounds
 * them and either lets the ramps glide or resets the engine; reset() makes the ramps jump to their
 * targets and empties the history count. process() then applies modulation and tempo sync, writes
 * the history and refreshes engine-set values at a fixed interval. Most tests build an engine with
 * makeFxEngine, change one thing and compare a getter or an output sample with a number worked out
 * by hand. The final tests cover the copy from a rack record and the interpolated history reads
 * across the buffer's wrap.
 */
#include "FxEngineTestSupport.h"

#include "support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace
{

using namespace velmor;
using test::makeFxEngine;
using test::makeFxSettings;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// A NaN rate falls back to 48000, and the others are held between 8000 and 384000. The history
// length follows the stored rate, not the requested one: each expected length is 6.9 times the
// stored rate plus 8, for example 6.9 * 44100 + 8 = 304298.
TEST (FxSlotEnginePrepare, ClampsRateAndSizesHistory)
{
    struct Case { double rate; double stored; int32_t history; };
    const Case cases[] = { { std::numeric_limits<double>::quiet_NaN(), 48000.0, 331208 },
                           { 1000.0, 8000.0, 55208 },
                           { 500000.0, 384000.0, 2649608 },
                           { 48000.0, 48000.0, 331208 },
                           { 44100.0, 44100.0, 304298 } };
    for (const auto& c : cases)
    {
        auto engine = std::make_unique<FxSlotEngine>();
        engine->prepare (c.rate);
        EXPECT_EQ (engine->getSampleRate(), c.stored) << c.rate;
        EXPECT_EQ (engine->getHistoryLength(), c.history) << c.rate;
        EXPECT_FALSE (engine->hasMemoryFailure());
        EXPECT_STREQ (engine->getStatusMessage(), "");
    }
}

// The settings must hold the defaults of type 14 even before prepare(). Afterwards the ramps have
// to sit on those values already, since a glide from zero would be heard when the slot starts.
TEST (FxSlotEnginePrepare, FirstPrepareStartsAtSpaceReverbDefaultsWithoutGlide)
{
    auto engine = std::make_unique<FxSlotEngine>();
    const auto& info = getFxTypeInfo (14);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ (engine->getSettings().mainValues[static_cast<std::size_t> (i)], info.controls[static_cast<std::size_t> (i)].defaultValue);
    engine->prepare (48000.0);
    EXPECT_EQ (engine->getType(), 14);
    for (int i = 0; i < 16; ++i)
    {
        EXPECT_EQ (engine->getMainValue (i), info.controls[static_cast<std::size_t> (i)].defaultValue) << i;
        EXPECT_FALSE (engine->getMainRamp (i).isSmoothing()) << i;
    }
    EXPECT_EQ (engine->getMainValue (0), 3.0f);
    EXPECT_EQ (engine->getMainValue (15), 400.0f);
}

TEST (FxSlotEnginePrepare, PerEngineMemoryFitsThirtyTwoEnginesInBudget)
{
    auto engine = std::make_unique<FxSlotEngine>();
    engine->prepare (48000.0);
    constexpr std::size_t budgetBytes = 256u * 1024u * 1024u;
    // Three quarters of 256 MiB is 192 MiB, so one engine at 48 kHz has to stay below 6 MiB.
    EXPECT_LT (engine->getMemoryBytes() * 32u, budgetBytes * 3u / 4u);
}

// The failure has to outlast configure(): the slot stays silent for each type tried. Only a later
// prepare(), which makes a new reservation, clears the status message and brings the sound back.
TEST (FxSlotEnginePrepare, InjectedAllocationFailureSilencesTheSlot)
{
    auto engine = std::make_unique<FxSlotEngine>();
    FxSlotMemory::failReservationsForTesting (true);
    engine->prepare (48000.0);
    FxSlotMemory::failReservationsForTesting (false);

    EXPECT_TRUE (engine->hasMemoryFailure());
    EXPECT_FALSE (std::string (engine->getStatusMessage()).empty());
    EXPECT_EQ (engine->getMemoryBytes(), 0u);
    for (const int type : { 14, 15, 20, 40 })
    {
        engine->configure (type, makeFxSettings (type));
        float l = 0.5f, r = -0.5f;
        engine->process (l, r);
        EXPECT_EQ (l, 0.0f) << type;
        EXPECT_EQ (r, 0.0f) << type;
    }

    engine->prepare (48000.0);
    EXPECT_FALSE (engine->hasMemoryFailure());
    EXPECT_STREQ (engine->getStatusMessage(), "");
    engine->configure (20, makeFxSettings (20));
    float l = 0.5f, r = -0.5f;
    engine->process (l, r);
    EXPECT_NE (l, 0.0f) << "the slot plays again";
}

// Without prepare() even an infinite sample comes back as it went in, so no bounding is applied on
// this path.
TEST (FxSlotEngineProcess, UnpreparedSlotReturnsInputUntouched)
{
    auto engine = std::make_unique<FxSlotEngine>();
    float l = 0.7f, r = std::numeric_limits<float>::infinity();
    engine->process (l, r);
    EXPECT_EQ (l, 0.7f);
    EXPECT_TRUE (std::isinf (r));
}

// The ramps hold converted values rather than the raw settings: 0.254453 and 5.2 appear nowhere in
// the list above. They must be in place, not gliding, as soon as the engine is built.
TEST (FxSlotEngineReset, StackUnisonRampsJumpToCurvedValues)
{
    auto s = makeFxSettings (23);
    s.stackUnison = true;
    s.stackUnisonValues = { 5.0f, 30.0f, 0.5f, 100.0f, 20.0f, 20000.0f, 1.0f };
    auto engine = makeFxEngine (23, s);
    EXPECT_NEAR (engine->getStackUnisonRamp (0).current, 0.254453f, 1e-6f);
    EXPECT_NEAR (engine->getStackUnisonRamp (1).current, 5.2f, 1e-6f);
    EXPECT_NEAR (engine->getStackUnisonRamp (2).current, 1.0f, 1e-6f);
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE (engine->getStackUnisonRamp (i).isSmoothing());
}

// NaN becomes the default 5, while out-of-range numbers move to the nearest limit: 5 rises to 10
// in the fifth place, 30000 falls to 22000 and 2 falls to 1. Only the ramps' targets are compared,
// because configure() without a reset may leave them gliding.
TEST (FxSlotEngineConfigure, StackUnisonValuesAreClamped)
{
    auto engine = makeFxEngine (23, makeFxSettings (23));
    auto s = makeFxSettings (23);
    s.stackUnison = true;
    s.stackUnisonValues = { kNaN, 0.0f, 0.5f, 100.0f, 5.0f, 30000.0f, 2.0f };
    engine->configure (23, s);
    const std::array<float, 7> expected { 5.0f, 0.0f, 0.5f, 100.0f, 10.0f, 22000.0f, 1.0f };
    EXPECT_EQ (engine->getSettings().stackUnisonValues, expected);
    EXPECT_NEAR (engine->getStackUnisonRamp (0).target, 0.254453f, 1e-6f);
    EXPECT_NEAR (engine->getStackUnisonRamp (1).target, 1.0f, 1e-6f);
    EXPECT_NEAR (engine->getStackUnisonRamp (2).target, 1.0f, 1e-6f);
}

// NaN and out-of-range input are treated differently. NaN takes the default (3 for the first
// control, 120 for the tempo), whereas a finite number is clamped: 1.0e9 to 100, tempo 0 to 20 and
// 1000 to 400, division 13 to 12.
TEST (FxSlotEngineConfigure, MainValuesFiniteAndClampedTempoAndDivisionClamped)
{
    auto engine = makeFxEngine (14, makeFxSettings (14));
    auto s = makeFxSettings (14);
    s.mainValues[0] = kNaN;
    s.mainValues[1] = 1.0e9f;
    s.tempoBpm = 0.0;
    s.divisionIndex = 13;
    engine->configure (14, s);
    EXPECT_EQ (engine->getSettings().mainValues[0], 3.0f);
    EXPECT_EQ (engine->getSettings().mainValues[1], 100.0f);
    EXPECT_EQ (engine->getSettings().tempoBpm, 20.0);
    EXPECT_EQ (engine->getSettings().divisionIndex, 12);
    s.tempoBpm = 1000.0;
    engine->configure (14, s);
    EXPECT_EQ (engine->getSettings().tempoBpm, 400.0);
    s.tempoBpm = std::numeric_limits<double>::quiet_NaN();
    engine->configure (14, s);
    EXPECT_EQ (engine->getSettings().tempoBpm, 120.0);
}

// One configure() step and what it should lead to. `first` shapes the settings the engine is built
// with, `second` changes that same record further, and expectedMode is the mode stored after
// clamping and variant selection, which may differ from the one asked for.
struct ResetCase
{
    const char* label;
    int type;
    std::function<void (FxEngineSettings&)> first;
    std::function<void (FxEngineSettings&)> second;
    bool resets;
    int expectedMode;
};

class FxSlotEngineResetDecision : public ::testing::TestWithParam<ResetCase>
{
};

TEST_P (FxSlotEngineResetDecision, ResetsOnlyWhereNeeded)
{
    const auto& c = GetParam();
    auto s = makeFxSettings (c.type);
    c.first (s);
    auto engine = makeFxEngine (c.type, s);
    // Taken after the engine is built, since building it may already count resets. Only a change
    // caused by the configure() call below matters.
    const int before = engine->getResetCount();
    c.second (s);
    engine->configure (c.type, s);
    EXPECT_EQ (engine->getResetCount() != before, c.resets) << c.label;
    EXPECT_EQ (engine->getSettings().mode, c.expectedMode) << c.label;
}

const auto noChange = [] (FxEngineSettings&) {};

// A reset is expected when the stored structure changes, not when a raw number does. Circuit 12 is
// held at 7, so going from 7 to 12 resets nothing, while mode 40 is held at 11 and does reset an
// engine that was in mode 0. The same edit can go either way: bandCrossover resets type 35 in mode
// 3 but not in mode 1, and a mode change on type 14 glides while reverbCircuit is on. Plain
// control, quality and compensation changes glide too.
INSTANTIATE_TEST_SUITE_P (
    Cases, FxSlotEngineResetDecision,
    ::testing::Values (
        ResetCase { "same record twice", 14, noChange, noChange, false, 0 },
        ResetCase { "control value change glides", 15, noChange, [] (FxEngineSettings& s) { s.mainValues[0] = 900.0f; }, false, 0 },
        ResetCase { "mode change", 15, noChange, [] (FxEngineSettings& s) { s.mode = 1; }, true, 1 },
        ResetCase { "echo variant 1 selects Clean Echo", 15, noChange, [] (FxEngineSettings& s) { s.echoVariant = 1; }, true, 8 },
        ResetCase { "echo variant 5 selects Diffuse Taps", 15, [] (FxEngineSettings& s) { s.echoVariant = 2; },
                    [] (FxEngineSettings& s) { s.echoVariant = 5; }, false, 9 },
        ResetCase { "circuit on: Room to Hall", 14, [] (FxEngineSettings& s) { s.reverbCircuit = true; },
                    [] (FxEngineSettings& s) { s.mode = 1; }, false, 1 },
        ResetCase { "circuit switched off", 14, [] (FxEngineSettings& s) { s.reverbCircuit = true; },
                    [] (FxEngineSettings& s) { s.reverbCircuit = false; }, true, 0 },
        ResetCase { "type 35 crossover in mode 3", 35, [] (FxEngineSettings& s) { s.mode = 3; },
                    [] (FxEngineSettings& s) { s.bandCrossover = true; }, true, 3 },
        ResetCase { "type 35 crossover in mode 1", 35, [] (FxEngineSettings& s) { s.mode = 1; },
                    [] (FxEngineSettings& s) { s.bandCrossover = true; }, false, 1 },
        ResetCase { "mode beyond the type's modes is clamped", 14, noChange, [] (FxEngineSettings& s) { s.mode = 40; }, true, 11 },
        ResetCase { "type 19 circuit change", 19, noChange, [] (FxEngineSettings& s) { s.driveCircuit = 3; }, true, 0 },
        ResetCase { "type 19 fold change", 19, noChange, [] (FxEngineSettings& s) { s.foldVariant = 2; }, true, 0 },
        ResetCase { "type 19 circuit beyond 7 stays 7", 19, [] (FxEngineSettings& s) { s.driveCircuit = 7; },
                    [] (FxEngineSettings& s) { s.driveCircuit = 12; }, false, 0 },
        ResetCase { "type 19 quality and compensation glide", 19, noChange,
                    [] (FxEngineSettings& s) { s.quality = true; s.driveCompensate = true; s.characteristicDriveDb = 20.0f; }, false, 0 }));

TEST (FxSlotEngineConfigure, TypeChangeResets)
{
    auto engine = makeFxEngine (14, makeFxSettings (14));
    const int before = engine->getResetCount();
    engine->configure (15, makeFxSettings (15));
    // Greater-than rather than plus one: a type change may reset more than once, and the count
    // itself is not part of the contract.
    EXPECT_GT (engine->getResetCount(), before);
    EXPECT_EQ (engine->getType(), 15);
}

TEST (FxSlotEngineReset, KeepsHistorySamplesButClearsCount)
{
    auto engine = makeFxEngine (20, makeFxSettings (20));
    for (int n = 0; n < 100; ++n)
    {
        float l = 0.25f, r = 0.25f;
        engine->process (l, r);
    }
    EXPECT_EQ (engine->getHistoryFilledCount(), 100);
    engine->reset();
    EXPECT_EQ (engine->getHistoryFilledCount(), 0);
    EXPECT_EQ (engine->getHistoryWritePosition(), 0);
    // Reads are limited by the filled count, so with a count of 0 even the newest delay returns
    // silence. That is why reset() need not wipe the whole buffer.
    EXPECT_EQ (engine->readHistory (0, 1.0), 0.0f);
}

// configure() alone starts a glide towards 80; reset() ends it by putting the current value on the
// target.
TEST (FxSlotEngineReset, StartsRampsAtConfiguredValues)
{
    auto engine = makeFxEngine (15, makeFxSettings (15));
    auto s = makeFxSettings (15);
    s.mainValues[1] = 80.0f;
    engine->configure (15, s);
    EXPECT_TRUE (engine->getMainRamp (1).isSmoothing());
    engine->reset();
    EXPECT_FALSE (engine->getMainRamp (1).isSmoothing());
    EXPECT_EQ (engine->getMainRamp (1).current, 80.0f);
}

// For a percent control the offset is a share of the range: 60 + 0.25 * 100 = 85. For a Hertz
// control it counts in octaves, four to a full unit: 7500 * 2^(0.25 * 4) = 15000. A NaN offset
// must leave the control at its own value, 70.
TEST (FxSlotEngineProcess, ModulationOffsetsOctavesForHertzAndRangeOtherwise)
{
    auto engine = makeFxEngine (14, makeFxSettings (14));
    engine->modulationOffsets[1] = 0.25f; // SIZE, " %", 0..100, default 60
    engine->modulationOffsets[2] = 0.25f; // DAMPING, " Hz", default 7500
    engine->modulationOffsets[3] = kNaN;  // DIFFUSION counts as unmodulated
    float l = 0.0f, r = 0.0f;
    engine->process (l, r);
    EXPECT_FLOAT_EQ (engine->getMainValue (1), 85.0f);
    EXPECT_FLOAT_EQ (engine->getMainValue (2), 15000.0f);
    EXPECT_FLOAT_EQ (engine->getMainValue (3), 70.0f);
}

// Division 7 is 0.375 of a beat, so at 120 BPM it lasts 0.375 * 500 = 187.5 ms. Type 18 has a rate
// as its first control and therefore gets the inverse, 1000 / 187.5, about 5.33 Hz. Division 12 is
// a whole beat, 3000 ms at 20 BPM.
TEST (FxSlotEngineProcess, TempoSyncReplacesTimeOrRate)
{
    struct Case { int type; int division; double tempo; float expected; };
    const Case cases[] = { { 15, 7, 120.0, 187.5f }, { 18, 7, 120.0, 1000.0f / 187.5f }, { 15, 12, 20.0, 3000.0f },
                           { 31, 12, 20.0, 3000.0f }, { 31, 12, 40.0, 1500.0f } };
    for (const auto& c : cases)
    {
        auto s = makeFxSettings (c.type);
        s.tempoSync = true;
        s.divisionIndex = c.division;
        s.tempoBpm = c.tempo;
        auto engine = makeFxEngine (c.type, s);
        float l = 0.0f, r = 0.0f;
        engine->process (l, r);
        EXPECT_NEAR (engine->getMainValue (0), c.expected, 1e-3f) << c.type << " " << c.division;
    }
}

// Counted in samples since the last reset, the settings are refreshed on samples 1, 17, 33 and so
// on, hence the runs of 1, 15, 1 and 16. reset() restarts the count, so the very next sample
// refreshes again instead of waiting for the interval to end.
TEST (FxSlotEngineEngineSet, ConfiguresOnFirstSampleThenEverySixteenth)
{
    auto engine = makeFxEngine (48, makeFxSettings (48));
    // Kept as a baseline, because building the engine may already have configured the set.
    const int start = engine->getEngineSetConfigureCount();
    const auto runSamples = [&] (int n) {
        for (int i = 0; i < n; ++i)
        {
            float l = 0.1f, r = 0.1f;
            engine->process (l, r);
        }
    };
    runSamples (1);
    EXPECT_EQ (engine->getEngineSetConfigureCount() - start, 1);
    runSamples (15);
    EXPECT_EQ (engine->getEngineSetConfigureCount() - start, 1);
    runSamples (1);
    EXPECT_EQ (engine->getEngineSetConfigureCount() - start, 2);
    runSamples (16);
    EXPECT_EQ (engine->getEngineSetConfigureCount() - start, 3);
    engine->reset();
    runSamples (1);
    EXPECT_EQ (engine->getEngineSetConfigureCount() - start, 4);
}

// Puts all controls at position 0.5, where the expected value is easy to state. A row with a
// negative curve and a positive minimum is logarithmic, so its middle is the geometric mean: 20 to
// 20000 gives about 632.5. A row with curve 0 gives the plain midpoint. Rows with other curves are
// only checked for being finite.
TEST (FxSlotEngineEngineSet, MapsPositionsThroughDescriptorRows)
{
    int checkedLog = 0;
    // The inner max() gives a type without sub-models one pass with mode 0 instead of skipping it.
    for (int type = 34; type <= 56; ++type)
        for (int mode = 0; mode < std::max (1, engineSetFxSubModelCount (type)); ++mode)
        {
            const auto descriptor = describeEngineSetFx (type, mode);
            auto s = makeFxSettings (type, mode);
            for (int i = 0; i < 16; ++i)
                s.mainValues[static_cast<std::size_t> (i)] = 0.5f;
            auto engine = makeFxEngine (type, s);
            float l = 0.0f, r = 0.0f;
            engine->process (l, r);
            // There are only 16 main values to set, so a row beyond the sixteenth has no known
            // position to compare with.
            for (int i = 0; i < std::min (descriptor.count, 16); ++i)
            {
                const auto& row = descriptor.rows[static_cast<std::size_t> (i)];
                const float v = engine->getEngineSetValue (i);
                EXPECT_TRUE (std::isfinite (v));
                if (row.curve < 0.0f && row.minimum > 0.0f)
                {
                    EXPECT_NEAR (v, std::sqrt (row.minimum * row.maximum), 1e-4f * row.maximum) << type << " " << mode << " " << i;
                    ++checkedLog;
                }
                else if (row.curve == 0.0f)
                    EXPECT_NEAR (v, 0.5f * (row.minimum + row.maximum), 1e-4f * std::fabs (row.maximum - row.minimum) + 1e-6f);
            }
            // Slots past the descriptor's rows must read 0, so nothing left over from another type
            // or mode can reach the effect.
            for (int i = descriptor.count; i < 32; ++i)
                EXPECT_EQ (engine->getEngineSetValue (i), 0.0f);
        }
    // Guards against an empty pass: if no row took the logarithmic branch, the loops above would
    // have proved nothing about it.
    EXPECT_GT (checkedLog, 0);
}

// The settings change every 512 samples, eight times in 4096, while audio runs. Mode cycles
// through 0, 1 and 2, and quality and the contour EQ flip, so resets and rebuilds fall inside the
// counted stretch too.
TEST (FxSlotEngineRealtime, ProcessAndConfigureDoNotAllocate)
{
    for (const int type : { 14, 15, 19, 20, 21, 22, 26, 30, 31, 40, 56 })
    {
        auto s = makeFxSettings (type);
        auto engine = makeFxEngine (type, s);
        test::ScopedAllocationCounter counter;
        for (int n = 0; n < 4096; ++n)
        {
            float l = 0.1f * static_cast<float> (n % 7), r = -0.05f;
            engine->process (l, r);
            if (n % 512 == 0)
            {
                s.mainValues[1] = static_cast<float> (n % 90);
                s.mode = (n / 512) % 3;
                s.quality = !s.quality;
                s.contourEq = (n / 512) % 2 == 1;
                engine->configure (type, s);
            }
        }
        // Ends with a type change, the largest switch configure() can be asked for, while the
        // counter is still running.
        engine->configure (type == 14 ? 15 : 14, makeFxSettings (14));
        EXPECT_EQ (counter.allocations(), 0u) << type;
    }
}

} // namespace

namespace
{

// NaN again takes the row's default and other values the nearest limit: the drive of 100 stops at
// 48, the decay of 500 at 92.5, and the contour set becomes 8000, 18, 0.1 and 1. The default
// stereo level 0.66995054 is the position at which the stereo gain curve gives 0 dB.
TEST (FxSlotEngineConfigure, CircuitValuesFiniteClampedAndJumpOnReset)
{
    auto engine = makeFxEngine (14, makeFxSettings (14));
    auto s = makeFxSettings (14);
    s.stereoLevel = kNaN;
    s.characteristicDriveDb = 100.0f;
    s.tankValues[0] = kNaN;   // PREDELAY: row default 20
    s.tankValues[1] = 500.0f; // DECAY: row maximum 92.5
    s.contourEqValues = { kNaN, 30.0f, 0.0f, 2.0f };
    engine->configure (14, s);
    const auto& c = engine->getSettings();
    EXPECT_FLOAT_EQ (c.stereoLevel, 0.66995054f);
    EXPECT_EQ (c.characteristicDriveDb, 48.0f);
    EXPECT_EQ (c.tankValues[0], 20.0f);
    EXPECT_EQ (c.tankValues[1], 92.5f);
    const std::array<float, 4> contour { 8000.0f, 18.0f, 0.1f, 1.0f };
    EXPECT_EQ (c.contourEqValues, contour);
    EXPECT_TRUE (engine->getTankRamp (1).isSmoothing());
    engine->reset();
    EXPECT_FALSE (engine->getTankRamp (1).isSmoothing());
    EXPECT_EQ (engine->getTankRamp (1).current, 92.5f);
    EXPECT_FLOAT_EQ (engine->getStereoLevelRamp().current, 0.66995054f);
}

} // namespace

namespace
{

// The level maps to decibels as 82 * expm1 (-2 * level) / expm1 (-2) - 70. Level 1 gives 82 - 70 =
// 12 dB, a gain of 3.98; level 0.5 gives about -10.05 dB, a gain of 0.314. Level 0 would be -70 dB
// by the formula, yet full silence is expected, and the tolerance is tight enough to tell: 0.25 *
// 0.000316 is about 8e-5, above 1e-5. The very first sample is compared, so the gain must not
// glide in.
TEST (FxSlotEngineProcess, StereoLevelCircuitGain)
{
    struct Case { float level; float gain; };
    const Case cases[] = { { 0.0f, 0.0f }, { 1.0f, 3.9810717f }, { 0.5f, std::pow (10.0f, (82.0f * std::expm1 (-1.0f) / std::expm1 (-2.0f) - 70.0f) * 0.05f) } };
    for (const auto& c : cases)
    {
        auto s = makeFxSettings (17);
        s.stereoCircuit = true;
        s.stereoLevel = c.level;
        auto engine = makeFxEngine (17, s);
        float l = 0.25f, r = -0.5f;
        engine->process (l, r);
        EXPECT_NEAR (l, 0.25f * c.gain, 1e-5f) << c.level;
        EXPECT_NEAR (r, -0.5f * c.gain, 1e-5f) << c.level;
    }
}

} // namespace

namespace
{

TEST (FxSlotEngineProcess, GranularHoldFreezesAfterTwoGrainsAndResumesWhereItStopped)
{
    auto s = makeFxSettings (21);
    s.mainValues[0] = std::max (getFxTypeInfo (21).controls[0].minimum, 10.0f);
    s.mainValues[5] = 1.0f;
    auto engine = makeFxEngine (21, s);
    // Repeats the grain length in samples with its floor of 32. A 10 ms grain at 48 kHz is 480
    // samples, so the loop below runs 961 steps: step 961 still sees 960 filled, which is not more
    // than two grains, and step 962 sees 961 and holds.
    const int grain = std::max (32, static_cast<int> (engine->getMainValue (0) * 48000.0 * 0.001));

    const auto step = [&] {
        float l = 0.5f, r = 0.5f;
        engine->process (l, r);
    };
    // The decision sees the history filled before the current sample is written:
    // more than two grains are filled once 2 grains + 1 samples went in.
    for (int n = 0; n < 2 * grain + 1; ++n)
        step();
    EXPECT_FALSE (engine->isHoldActive());
    step();
    EXPECT_TRUE (engine->isHoldActive());

    // While the hold is active nothing may be written, otherwise the frozen material would be
    // replaced under the grains that read it.
    const int32_t stopped = engine->getHistoryWritePosition();
    for (int n = 0; n < 100; ++n)
        step();
    EXPECT_EQ (engine->getHistoryWritePosition(), stopped);

    s.mainValues[5] = 0.0f;
    engine->configure (21, s);
    int guard = 0;
    // The hold need not end on the first sample after configure(), so the loop steps until it
    // does. The counter keeps a hold that never ends from hanging the test; the check below would
    // then fail, as the position would not have moved.
    while (engine->isHoldActive() && ++guard < 48000)
        step();
    // Exactly one write: the sample that ends the hold is itself stored, right behind the last one
    // kept, with no gap or jump.
    EXPECT_EQ (engine->getHistoryWritePosition(), stopped + 1);
}

// A full second of zeros with the hold control at 1. Enough samples alone must not start a hold,
// or the slot would freeze silence and stay mute when sound arrives.
TEST (FxSlotEngineProcess, GranularHoldWaitsForSignal)
{
    auto s = makeFxSettings (21);
    s.mainValues[5] = 1.0f;
    auto engine = makeFxEngine (21, s);
    for (int n = 0; n < 48000; ++n)
    {
        float l = 0.0f, r = 0.0f;
        engine->process (l, r);
    }
    EXPECT_FALSE (engine->isHoldActive());
}

} // namespace

namespace
{

// The field names of the rack's per-type settings record.
struct RackSettingsShape
{
    // All flags in this record are true, so a flag that is not carried over and stays false fails
    // the check.
    bool stageEnabled = true;
    std::array<float, 7> stageValues { 4.0f, 10.0f, 0.2f, 50.0f, 30.0f, 9000.0f, 0.0f };
    bool movingSpace = true;
    int32_t belowExpansion = 6;
    int32_t overdriveStages = 7;
    float utilityWidthScale = 2.5f;
    int32_t mode = 3;
    // Where an array lists fewer numbers than it has places, the rest are zero. The leading values
    // are enough to show that the right array was copied, and the checks compare whole arrays.
    std::array<float, 16> controlValues { 1.0f, 2.0f };
    bool syncEnabled = true;
    int32_t syncDivision = 9;
    double tempoBpm = 90.0;
    bool highQuality = true;
    bool shimmerGate = true;
    bool shimmerCascade = true;
    bool shimmerWidthLaw = true;
    int32_t echoVariant = 2;
    int32_t mathFold = 1;
    int32_t driveCircuit = 5;
    bool driveCompensate = true;
    float driveAmount = 6.0f;
    bool contourEqEnabled = true;
    float contourEqFrequency = 500.0f, contourEqGain = 3.0f, contourEqQ = 2.0f, contourEqScale = 0.5f;
    bool tankCircuit = true;
    bool tankWidthLaw = true;
    int32_t lumenFlanger = 2;
    bool continuousShift = true;
    std::array<float, 13> tankValues { 7.0f };
    bool bandsCircuit = true;
    bool bandsTopology = true;
    std::array<float, 25> bandsValues { -20.0f };
    bool peakCircuit = true;
    std::array<float, 7> peakValues { -3.0f };
    bool mixerCircuit = true;
    float mixerLevel = 0.4f;
    std::array<float, 24> detailValues { 9.0f };
    std::array<float, 3> multibandGains { 0.5f, 2.0f, 4.0f };
    bool multibandTransfer = true;
    bool multibandSilentStart = true;
    std::array<float, 24> multibandCurve { -12.0f, 6.0f };
};

// makeFxEngineSettings accepts a record type declared right here, so it depends on field names and
// not on the rack's own class. Several names differ between the two sides: overdriveStages arrives
// as driveStages, mixerLevel as stereoLevel and driveAmount as characteristicDriveDb.
TEST (FxEngineSettingsFromRack, CopiesEveryReadField)
{
    const RackSettingsShape r;
    const auto s = makeFxEngineSettings (r);
    EXPECT_EQ (s.mode, 3);
    EXPECT_EQ (s.mainValues, r.controlValues);
    EXPECT_EQ (s.detailValues, r.detailValues);
    EXPECT_TRUE (s.tempoSync && s.quality && s.movingSpace && s.reverbCircuit && s.reverbWidth && s.stackUnison);
    EXPECT_TRUE (s.contourEq && s.stereoCircuit && s.dynamicsCircuit && s.bandCrossover && s.compressorCircuit);
    EXPECT_EQ (s.divisionIndex, 9);
    EXPECT_EQ (s.tempoBpm, 90.0);
    EXPECT_EQ (s.echoVariant, 2);
    EXPECT_TRUE (s.shimmerGate && s.shimmerCascade);
    EXPECT_EQ (s.shimmerCircuit, 1);
    EXPECT_EQ (s.foldVariant, 1);
    EXPECT_EQ (s.driveCircuit, 5);
    EXPECT_TRUE (s.driveCompensate);
    EXPECT_EQ (s.flangerEngine, 2);
    EXPECT_EQ (s.belowExpansion, 6);
    EXPECT_EQ (s.driveStages, 7);
    EXPECT_EQ (s.widthScale, 2.5f);
    EXPECT_TRUE (s.continuousShift);
    EXPECT_EQ (s.stackUnisonValues, r.stageValues);
    EXPECT_EQ (s.characteristicDriveDb, 6.0f);
    EXPECT_EQ (s.stereoLevel, 0.4f);
    // Four separate rack fields end up in one array, so their order matters: frequency, gain, Q,
    // scale.
    const std::array<float, 4> contour { 500.0f, 3.0f, 2.0f, 0.5f };
    EXPECT_EQ (s.contourEqValues, contour);
    EXPECT_EQ (s.tankValues, r.tankValues);
    EXPECT_EQ (s.bandValues, r.bandsValues);
    EXPECT_EQ (s.peakValues, r.peakValues);
    EXPECT_TRUE (s.multibandTransfer && s.multibandSilentStart);
    EXPECT_EQ (s.multibandGains, r.multibandGains);
    EXPECT_EQ (s.multibandCurve, r.multibandCurve);
}

} // namespace

namespace
{

// Any sample can be recomputed from its index, so the test needs no copy of what it wrote. The
// remainder keeps the float argument small enough to stay accurate over long runs. The sine part
// repeats after 100003 samples, but the small term then differs, since 100003 leaves 2 when
// divided by 11, so a read from one period away would not match. The peak stays near 0.82.
float historySample (int64_t n)
{
    return std::sin (0.37f * static_cast<float> (n % 100003)) * 0.8f + 0.002f * static_cast<float> (n % 11);
}

// The history reads take their samples straight from the lines whenever they
// lie side by side there, also when the read reaches back past the lines'
// start. Just after the writes wrap, nearly every read does: each must equal
// the interpolation of the samples as they were written.
TEST (FxSlotEngineHistory, ReadsPastTheLinesStartEqualTheWrittenSignal)
{
    const auto& table = *getResamplingKernelTable();
    for (const bool quality : { false, true })
    {
        auto s = makeFxSettings (17);
        s.quality = quality;
        auto engine = makeFxEngine (17, s);
        const int32_t length = engine->getHistoryLength();
        ASSERT_GT (length, 1000);
        // Five samples past a full buffer leave the write position at 5. Delay 5 is then index 0,
        // and any longer delay has to continue from the buffer's end.
        const int64_t written = length + 5;
        for (int64_t n = 0; n < written; ++n)
        {
            float l = historySample (n), r = -l;
            engine->process (l, r);
        }
        ASSERT_EQ (engine->getHistoryWritePosition(), 5);
        const int32_t filled = engine->getHistoryFilledCount();
        // The sample `j` writes back (j >= 1), 0 where nothing is held.
        const auto at = [&] (int32_t j) { return j >= 1 && j < filled ? historySample (written - j) : 0.0f; };
        // Must be chosen for the same ratio, 2.0, that is passed to the windowed-sinc read below;
        // another class could pick a different kernel row.
        const int kernelClass = resamplingKernelClass (2.0);
        // The cubic read touches i - 1 to i + 2, so starting at 2 and stopping while i + 3 is
        // below the filled count keeps all four points on held samples. Delays 2 to 39 are walked
        // one by one, as they lie around the wrap; after that, steps of 997 keep the run short.
        for (int32_t i = 2; i + 3 < filled; i += (i < 40 || i > filled - 40) ? 1 : 997)
            for (const float t : { 0.0f, 0.4f })
            {
                // Widening the float and adding a whole number is exact in double, so the fraction
                // the engine splits off is the same t used here and the results can be compared
                // for equality.
                const double delay = i + static_cast<double> (t);
                // A larger delay is older, so for a delay of 5.4 the linear case goes 0.4 of the
                // way from the sample 5 back to the one 6 back.
                const float expected = quality ? FxDelayLine::cubicOf (at (i - 1), at (i), at (i + 1), at (i + 2), t)
                                               : at (i) + (at (i + 1) - at (i)) * t;
                ASSERT_EQ (engine->readHistory (0, delay), expected) << (quality ? "cubic" : "linear") << " at " << delay;
                if (i < 10)
                    continue; // the kernel would reach the present sample's slot
                const auto position = windowedSincPosition (table, delay, kernelClass);
                // The window is filled from the oldest tap to the newest: k = 0 lies centreTap
                // samples further back than the position's whole delay, and each step moves one
                // sample closer to the present.
                float x[ResamplingKernelTable::tapCount];
                for (int k = 0; k < ResamplingKernelTable::tapCount; ++k)
                    x[k] = at (position.delay + ResamplingKernelTable::centreTap - k);
                ASSERT_EQ (engine->readHistoryWindowedSinc (0, delay, 2.0), applyResamplingKernel (position.row, x))
                    << "sinc at " << delay;
            }
    }
}

} // namespace
