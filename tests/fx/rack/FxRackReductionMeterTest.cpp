// The rack's reduction meter of a slot that runs a spectrum engine set: it
// shows the reduction of Spectrum Gain Dynamics and of Spectrum Effects'
// band and peak sub-models, and nothing for the other sub-models.

#include "FxRackTestSupport.h"

#include "fx/rack/EngineSetFxDescriptors.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace
{

using namespace velmor;
using test::RackFixture;

// One spectrum model to run and what its meter should do. Each pair in rows is a row index and a
// value in that row's own units, and shows picks which of the two sets of checks the test applies.
struct MeterCase
{
    const char* name;
    int type;
    int mode;
    std::vector<std::pair<int, float>> rows; ///< rows in their units
    bool shows;
};

/** Slot 0 of the rack runs the type's mode with every row at its default, then the given rows. */
void placeRows (FxSlotSettings& s, int type, int mode, const std::vector<std::pair<int, float>>& rows)
{
    s.mode = mode;
    const auto d = describeEngineSetFx (type, mode);
    // The defaults go in before the given rows, so a given row replaces its default; in the other
    // order the loop over d.count would wipe it out.
    const auto positions = computeEngineSetFxDefaults (type, mode);
    const auto place = [&s] (int row, float position)
    {
        // The first 16 rows live in controlValues and the rest in detailValues, so row 18 lands in
        // detailValues[2].
        if (row < 16)
            s.controlValues[static_cast<std::size_t> (row)] = position;
        else
            s.detailValues[static_cast<std::size_t> (row - 16)] = position;
    };
    for (int row = 0; row < d.count; ++row)
        place (row, positions[static_cast<std::size_t> (row)]);
    for (const auto& [row, value] : rows)
        place (row, d.rows[static_cast<std::size_t> (row)].convertTo0to1 (value));
}

class RackReductionMeter : public ::testing::TestWithParam<MeterCase>
{
};

TEST_P (RackReductionMeter, ShowsTheSlotsReduction)
{
    const auto& c = GetParam();
    RackFixture f;
    f.slot (0).type = c.type;
    f.slot (0).mix = 1.0f;
    placeRows (*f.slot (0).settingsFor (c.type), c.type, c.mode, c.rows);
    f.apply();
    // The memory has to be served before the first sample; the hasMemoryReady check after the run
    // confirms that the model really played, so a zero reduction can't come from an idle slot.
    ASSERT_TRUE (f.rack->serviceMemory());
    f.rack->clearMeters();
    for (int n = 0; n < 12000; ++n)
    {
        float l, r;
        test::testSignal (n, l, r);
        f.rack->processClassic (l, r);
    }
    // A single sample of release leaves the held peaks almost undecayed when they are read.
    f.rack->decayMeters (1);
    FxRackMeterLevels levels;
    f.rack->getMeterLevels (levels);
    const float engineMeter = f.rack->slots[0].engine.getReductionMeter();
    ASSERT_TRUE (f.rack->slots[0].engine.hasMemoryReady()) << c.name << ": the slot plays its model";
    ASSERT_GT (levels.outputDb[0], -40.0f) << c.name;
    if (c.shows)
    {
        EXPECT_GT (levels.reductionDb[0], 6.0f) << c.name;
        EXPECT_GE (levels.reductionDb[0], engineMeter) << c.name << ": the rack holds the slot's peak reduction";
        // The engine's own meter is the momentary value, the rack's the held peak, so the engine
        // may read lower, but here by less than half in dB.
        EXPECT_GT (engineMeter, 0.5f * levels.reductionDb[0]) << c.name;
    }
    else
        EXPECT_EQ (levels.reductionDb[0], 0.0f) << c.name;
}

// Each case's name becomes part of its test's name, so names must be unique and free of spaces and
// punctuation.
INSTANTIATE_TEST_SUITE_P (SpectrumSets,
                          RackReductionMeter,
                          ::testing::Values (MeterCase{ "GainDynamics", 43, 0, { { 0, -40.0f }, { 1, 8.0f } }, true },
                                             MeterCase{ "UpDownBands", 35, 3, { { 6, -40.0f }, { 8, 101.0f } }, true },
                                             MeterCase{ "PeakDynamics", 35, 4, { { 0, -40.0f }, { 1, 8.0f } }, true },
                                             MeterCase{ "CharacteristicDrive", 35, 0, {}, false },
                                             MeterCase{ "DiffusionTank", 35, 2, {}, false },
                                             MeterCase{ "BucketChorus", 35, 8, {}, false }),
                          [] (const auto& info) { return std::string (info.param.name); });

} // namespace
