/*
 * Renders one note per case while a script interferes with it, and reduces the result to a single
 * hash. An EventCase pairs an event script, which edits the unit, with an input script, which
 * supplies the arguments of each renderSample call. renderCase runs both scripts in step for every
 * sample, then folds the remaining state into the hash and also returns the loudest sample. The
 * test compares the hash with the recorded one and uses the peak to reject a silent render.
 */
#include "engine/sources/FactoryCoreTables.h"
#include "engine/sources/OscillatorUnit.h"

#include "UnitGuardSteps.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

// Pins the exact output of an oscillator unit while its settings, modulation,
// rate, bank and phase change in the middle of a note: every sample, the wrap
// flag and the smoothed and declick states left behind go into a hash
// recorded from the straightforward renderer. Whatever the renderer caches
// between samples (the road it takes, settled smoothers, the frame pair, a
// neutral finishing stage) has to follow each of these changes on the sample
// it happens. A deliberate change of sound re-records the values (set
// printHashes to true and copy the printed table).

namespace
{

using unitguard::applyEdit;
using unitguard::bitsOf;
using unitguard::mix;

// Printing does not switch off the comparison, so a run that records new values still reports each
// changed case as failed.
constexpr bool printHashes = false;
// Events are written as sample numbers below this count; a smaller value would silently drop the
// late ones.
constexpr int samplesPerCase = 8000;

using velmor::OscillatorUnit;
using velmor::SourceModelSettings;

// Builds the bank on first use and keeps it in a static, so the raw pointers handed to units stay
// valid until the program ends. The noise is drawn frame by frame, level by level and index by
// index from one generator, so changing the sizes or the loop order changes the table and every
// hash that depends on it.
const velmor::WavetableBank* noiseBank()
{
    static const auto bank = []
    {
        auto b = std::make_shared<velmor::WavetableBank>();
        b->frames.resize (4);
        std::mt19937 random (98765);
        std::uniform_real_distribution<float> value (-1.0f, 1.0f);
        for (auto& frame : b->frames)
            for (auto& row : frame.levels)
            {
                for (int i = 0; i < velmor::WavetableFrame::length; ++i)
                    row[static_cast<size_t> (i)] = value (random);
                // The extra element repeats the first, so that interpolating past the last index
                // meets the start of the cycle without a wrap.
                row[velmor::WavetableFrame::length] = row[0];
            }
        return b;
    }();
    return bank.get();
}

/** What happens to the unit before sample i is rendered. */
using EventScript = std::function<void (OscillatorUnit&, int i)>;

/** The per-sample arguments of renderSample. */
struct SampleInputs
{
    float position = 0.5f;
    double phaseOffset = 0.0;
    int warpMode = 0;
    float warpAmount = 0.0f;
};

using InputScript = std::function<SampleInputs (int i)>;

struct EventCase
{
    const char* label;
    EventScript events;
    InputScript inputs;
    // Hash recorded for this case; it covers samples, wrap flags and the state at the end.
    uint64_t expected;
};

void PrintTo (const EventCase& c, std::ostream* os)
{
    *os << c.label;
}

// Sets both offsets together, so passing 0 for one of them clears it. The fields are written
// before applyUnitModOffsets, which works from them.
void modulate (OscillatorUnit& unit, float character, float drift)
{
    unit.characterModulation = character;
    unit.driftModulation = drift;
    velmor::applyUnitModOffsets (unit);
}

// Ignores the sample number and returns the defaults, so that any change in the output stems from
// the events.
SampleInputs heldInputs (int)
{
    return {};
}

struct EventRender
{
    uint64_t hash = 0;
    float peak = 0.0f;
};

// Starts a unit from fixed settings, seed and phase, then plays the case. Everything that reaches
// the hash therefore depends on the case and the renderer alone.
EventRender renderCase (const EventCase& c)
{
    auto unit = std::make_unique<OscillatorUnit>();
    unit->prepare (96000.0, velmor::getFactoryCoreTables(), 48000.0);
    unit->setSeed (0x0badf00du);
    unit->setFrequency (330.0);
    unit->applyModelSettings (SourceModelSettings::defaults(), {});
    unit->setNoteAndVelocity (0.9f, false, 64);
    unit->resetAtPhase (0.25);
    unit->startNote (true);

    uint64_t h = 0xcbf29ce484222325ull;
    float peak = 0.0f;
    for (int i = 0; i < samplesPerCase; ++i)
    {
        // The event runs before the sample with the same number, so an edit at i = 1000 must
        // already be heard in sample 1000.
        c.events (*unit, i);
        const auto in = c.inputs (i);
        const float y =
            unit->renderSample (in.position, in.phaseOffset, in.warpMode, in.warpAmount, 0.0f, 0, 0.0f, false);
        h = mix (h, bitsOf (y));
        h = mix (h, unit->cycleWrapped ? 1u : 0u);
        // A NaN sample leaves the peak as it is, since std::max keeps its first argument when the
        // comparison fails; the hash still takes in its bits.
        peak = std::max (peak, std::abs (y));
    }

    // Folding in the final state catches a wrong value that has not reached the output yet.
    // Doubles and floats run in separate loops to keep their full bit patterns.
    for (const double v : { unit->phase, unit->driftPhases[0], unit->driftPhases[1], unit->driftPhases[2],
                            unit->driftPhases[3] })
        h = mix (h, bitsOf (v));
    for (const float v : { unit->character, unit->drift, unit->smoothedControlA, unit->smoothedControlB,
                           unit->smoothedControlC, unit->lastOutput, unit->declickOffset })
        h = mix (h, bitsOf (v));
    return { h, peak };
}

void noEvents (OscillatorUnit&, int) {}

// clang-format off
const EventCase eventCases[]{
    { "held default note", noEvents, heldInputs, 0xf55fc3070aa0058bull },
    { "character modulated for a while, then back to neutral",
      [] (OscillatorUnit& u, int i) {
          if (i == 1000) modulate (u, -0.2f, 0.0f);
          if (i == 3000) modulate (u, 0.0f, 0.0f);
          // The offset lasts for sample 5000 alone, so a smoother has to wake up and turn back at
          // once.
          if (i == 5000) modulate (u, 0.3f, 0.0f);
          if (i == 5001) modulate (u, 0.0f, 0.0f);
      }, heldInputs, 0x72c836e382695806ull },
    { "drift modulated on and off",
      [] (OscillatorUnit& u, int i) {
          if (i == 2000) modulate (u, 0.0f, 6.0f);
          if (i == 4000) modulate (u, 0.0f, 0.0f);
      }, heldInputs, 0x9649b8e8226ac5c0ull },
    { "model controls set, then cleared",
      [] (OscillatorUnit& u, int i) {
          // The controls are active for 3000 samples, and the render then runs on for long enough
          // to include the way back to rest.
          if (i == 1500) applyEdit (u, [] (auto& s) { s.head.modelControlA = 0.5f; s.head.modelControlB = 0.4f; });
          if (i == 4500) applyEdit (u, [] (auto& s) { s.head.modelControlA = 0.0f; s.head.modelControlB = 0.0f; });
      }, heldInputs, 0xb4d49552de297031ull },
    { "engine away and back declicks",
      [] (OscillatorUnit& u, int i) {
          if (i == 2000) applyEdit (u, [] (auto& s) { s.head.engineId = 4; });
          if (i == 2600) applyEdit (u, [] (auto& s) { s.head.engineId = 0; });
          // The second pair of switches is one sample apart, in contrast to the 600 samples of the
          // first pair.
          if (i == 5000) applyEdit (u, [] (auto& s) { s.head.engineId = 2; });
          if (i == 5001) applyEdit (u, [] (auto& s) { s.head.engineId = 0; });
      }, heldInputs, 0x714877401749051cull },
    { "engine written straight into the settings",
      [] (OscillatorUnit& u, int i) {
          // These writes bypass applyModelSettings, so no call tells the unit that something has
          // changed, and a cached choice has to be checked against the settings themselves. The
          // position meanwhile moves through 0, 0.25, 0.5, 0.75 and 1, staying 250 samples on
          // each, so that snapping and table mode have something to act on.
          if (i == 1000) u.settings.head.engineId = 5;
          if (i == 1800) u.settings.head.engineId = 0;
          if (i == 3000) u.settings.head.selfFeedback = true;
          if (i == 3500) u.settings.head.selfFeedback = false;
          if (i == 4000) u.settings.head.snapFrames = true;
          if (i == 4500) u.settings.head.snapFrames = false;
          if (i == 5000) u.settings.head.tableMode = true;
          if (i == 5500) u.settings.head.tableMode = false;
          if (i == 6000) u.settings.head.sourceKind = 1;
          if (i == 6500) u.settings.head.sourceKind = 0;
      }, [] (int i) { return SampleInputs { .position = static_cast<float> ((i / 250) % 5) / 4.0f }; }, 0x21b50a81e390ac8bull },
    { "bank swapped and removed",
      [] (OscillatorUnit& u, int i) {
          if (i == 1000) u.prepare (96000.0, noiseBank(), 48000.0);
          // The bank is taken away and given back by plain assignment, while the swaps around it
          // go through prepare. Both ways have to drop a frame pair remembered from the old bank.
          if (i == 3000) u.bank = nullptr;
          if (i == 3500) u.bank = noiseBank();
          if (i == 6000) u.prepare (96000.0, velmor::getFactoryCoreTables(), 48000.0);
      }, heldInputs, 0xb3a877bc4ad48ecdull },
    { "rate change with a bright character",
      [] (OscillatorUnit& u, int i) {
          if (i == 0) applyEdit (u, [] (auto& s) { s.head.characterSetting = 0.7f; });
          // Halves the render rate in the middle of the note but keeps the bank, so that
          // everything derived from the rate has to be worked out again.
          if (i == 3000) u.prepare (48000.0, u.bank, 48000.0);
          if (i == 6000) applyEdit (u, [] (auto& s) { s.head.characterSetting = 0.35f; });
      }, heldInputs, 0x2d3b929d55445d26ull },
    { "legato and retriggered starts with new settings",
      [] (OscillatorUnit& u, int i) {
          // The first two starts pass false and continue the note; the third resets the phase and
          // passes true. The last event moves the phase with no start at all.
          if (i == 1000) { applyEdit (u, [] (auto& s) { s.head.characterSetting = 0.2f; }); u.startNote (false); }
          if (i == 2500) { u.setFrequency (880.0); u.startNote (false); }
          if (i == 4000) { applyEdit (u, [] (auto& s) { s.head.characterSetting = 0.35f; }); u.resetAtPhase (0.6); u.startNote (true); }
          if (i == 6000) u.setPhase (0.9);
      }, heldInputs, 0xa018e4aebfaa0328ull },
    { "pitch glides across band levels",
      [] (OscillatorUnit& u, int i) { if (i % 16 == 0) u.setFrequency (40.0 * std::pow (2.0, i / 1000.0)); },
      heldInputs, 0x22916bb2fb28705cull },
    { "warp switched on and off, position and offset moving",
      noEvents,
      [] (int i) {
          SampleInputs in;
          in.position = static_cast<float> (i % 3000) / 2999.0f;
          // The offset is 0 for the first 100 of every 300 samples. Otherwise it climbs from about
          // -0.4 through 0 near sample 4000 to just under 0.4, so both signs are covered.
          in.phaseOffset = (i / 100) % 3 == 0 ? 0.0 : -0.4 + 0.0001 * i;
          // The mode changes every 400 samples and the amount every 1200, so all four pairings
          // occur, including a warp mode with amount 0 from sample 1200 to 1599.
          in.warpMode = (i / 400) % 2 == 0 ? 0 : 5;
          in.warpAmount = (i / 1200) % 2 == 0 ? 0.6f : 0.0f;
          return in;
      }, 0xb387081eac67b821ull },
    { "Wave selector change on the wavetable engine",
      [] (OscillatorUnit& u, int i) {
          if (i == 2000) applyEdit (u, [] (auto& s) { s.head.baseWave = 2; });
          // Engine and wave change in one edit. The next event restores the engine but leaves the
          // wave at 3.
          if (i == 4000) applyEdit (u, [] (auto& s) { s.head.engineId = 1; s.head.baseWave = 3; });
          if (i == 4100) applyEdit (u, [] (auto& s) { s.head.engineId = 0; });
      }, heldInputs, 0xde89c10d9cf81b61ull },
};
// clang-format on

class OscillatorUnitEventGuard : public testing::TestWithParam<EventCase>
{
};

TEST_P (OscillatorUnitEventGuard, RendersTheRecordedSamples)
{
    const auto& c = GetParam();
    const auto [h, peak] = renderCase (c);
    // A render that stays near silence would give a stable hash without testing much.
    EXPECT_GT (peak, 0.05f) << c.label;
    if (printHashes)
        std::printf ("    \"%s\" 0x%016llxull\n", c.label, static_cast<unsigned long long> (h));
    EXPECT_EQ (h, c.expected) << c.label;
}

// Names follow the position in the table, so inserting a case renames all those after it.
INSTANTIATE_TEST_SUITE_P (Changes,
                          OscillatorUnitEventGuard,
                          testing::ValuesIn (eventCases),
                          [] (const testing::TestParamInfo<EventCase>& info)
                          { return "case" + std::to_string (info.index); });

} // namespace
