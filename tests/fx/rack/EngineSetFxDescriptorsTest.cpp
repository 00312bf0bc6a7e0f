/*
 * Pins down the parameter tables that describe the effect types 34 to 56: how many rows a type and
 * sub-model have, what the rows are called, their ranges and the starting positions derived from
 * them. A descriptor is looked up by type and sub-model, and just its first `count` rows are in
 * use. Names, units and most limits are compared exactly, so an edit to a table shows up here, and
 * a final sweep checks rules that hold for the whole range of types.
 */
#include "fx/rack/EngineSetFxDescriptors.h"
#include "fx/rack/FxTypeCatalogue.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

using namespace velmor;

// One expected descriptor. A null lastLabel means that the last row's name is not checked. The
// stream operator lets a failing case print as, say, 34/6.
struct ShapeCase
{
    int type;
    int subModel;
    const char* modelName;
    int count;
    const char* lastLabel;
    int engineClass;
    bool bandFlag;

    friend std::ostream& operator<< (std::ostream& out, const ShapeCase& c) { return out << c.type << "/" << c.subModel; }
};

class EngineSetShape : public testing::TestWithParam<ShapeCase> {};

TEST_P (EngineSetShape, NameRowsClassAndFlag)
{
    const auto& c = GetParam();
    const auto d = describeEngineSetFx (c.type, c.subModel);
    EXPECT_STREQ (d.modelName, c.modelName);
    // Has to stop the test on a mismatch, because the next check uses the count to index the last
    // row.
    ASSERT_EQ (d.count, c.count);
    if (c.lastLabel != nullptr)
        EXPECT_STREQ (d.rows[(size_t) d.count - 1].name, c.lastLabel);
    // This class is not the number engineSetFxClass returns: type 44 expects 0 here, while the mix
    // class test in DspBlocksTest.cpp expects 6 for it.
    EXPECT_EQ (d.engineClass, c.engineClass);
    EXPECT_EQ (d.bandFlag, c.bandFlag);
}

INSTANTIATE_TEST_SUITE_P (
    Cases,
    EngineSetShape,
    testing::Values (ShapeCase { 34, 0, "Saturation", 7, "SAVED CURVE", 4, false },
                     ShapeCase { 34, 6, "Three-Band Transfer", 29, "SILENCE GATE", 4, false },
                     ShapeCase { 35, 2, "Diffusion Tank", 13, "RIGHT RATE", 2, false },
                     ShapeCase { 35, 3, "Up/Down Bands", 25, "KNEE", 0, true },
                     ShapeCase { 35, 6, "Contour Mixer", 1, "LEVEL", 0, false },
                     ShapeCase { 35, 8, "Bucket Chorus", 4, "START PHASE", 1, false },
                     ShapeCase { 37, 1, "Inverse Chorus", 7, nullptr, 1, false },
                     ShapeCase { 38, 0, "Exponential", 10, nullptr, 0, false },
                     ShapeCase { 38, 7, "Phase Fold", 10, nullptr, 0, false },
                     ShapeCase { 39, 0, "Feedback Phase", 3, nullptr, 5, false },
                     ShapeCase { 40, 0, "Linked Power Bands", 32, nullptr, 0, false },
                     ShapeCase { 44, 0, "Standard", 8, nullptr, 0, false },
                     ShapeCase { 45, 5, "Serial Clock", 7, nullptr, 0, false },
                     ShapeCase { 46, 1, "Analytic Shift", 10, "SWAP SIDES", 0, false },
                     ShapeCase { 47, 0, "Ladder 6", 3, nullptr, 0, false },
                     ShapeCase { 47, 11, "Resonant E", 3, nullptr, 0, false },
                     ShapeCase { 47, 12, "Comb Bank", 4, "LOOP COLOUR", 0, false },
                     ShapeCase { 47, 13, "Vocal Bands", 4, nullptr, 0, false },
                     ShapeCase { 55, 5, "Band 24", 4, nullptr, 0, false },
                     ShapeCase { 56, 2, "Vocoder", 11, "MODULATOR", 0, false }));

TEST (EngineSetFx, RowsPastTheCountAreEmpty)
{
    const auto d = describeEngineSetFx (34, 0);
    // Unused rows keep a range of 0 to 1 rather than 0 to 0, so scaling by maximum minus minimum
    // has no zero width even there.
    for (int i = d.count; i < EngineSetFxDescriptor::maxRows; ++i)
    {
        EXPECT_STREQ (d.rows[(size_t) i].name, "");
        EXPECT_STREQ (d.rows[(size_t) i].unit, "");
        EXPECT_EQ (d.rows[(size_t) i].minimum, 0.0f);
        EXPECT_EQ (d.rows[(size_t) i].maximum, 1.0f);
        EXPECT_EQ (d.rows[(size_t) i].defaultValue, 0.0f);
        EXPECT_EQ (d.rows[(size_t) i].curve, 0.0f);
    }
}

TEST (EngineSetFx, GeneratedBandRows)
{
    // Three bands of eight points each: a row is band * 8 + point, so HIGH @ 0 is 2 * 8 + 7 = 23.
    // The five rows from LOW CROSSOVER on bring the count to 29.
    const auto transfer = describeEngineSetFx (34, 6);
    EXPECT_STREQ (transfer.rows[0].name, "LOW @ -80");
    EXPECT_STREQ (transfer.rows[2].name, "LOW @ -50.46");
    EXPECT_STREQ (transfer.rows[7].name, "LOW @ 0");
    EXPECT_STREQ (transfer.rows[8].name, "MID @ -80");
    EXPECT_STREQ (transfer.rows[23].name, "HIGH @ 0");
    EXPECT_STREQ (transfer.rows[24].name, "LOW CROSSOVER");
    for (int i = 0; i < 24; ++i)
    {
        EXPECT_STREQ (transfer.rows[(size_t) i].unit, "dB");
        EXPECT_EQ (transfer.rows[(size_t) i].minimum, -60.0f);
        EXPECT_EQ (transfer.rows[(size_t) i].maximum, 48.0f);
    }

    // Here a band takes five rows, so MID UP RATIO is 1 * 5 + 2 = 7 and HIGH OUT is 2 * 5 + 4 =
    // 14. The unit is compared with its leading space, unlike the transfer rows above.
    const auto bands = describeEngineSetFx (35, 3);
    EXPECT_STREQ (bands.rows[0].name, "LOW BELOW");
    EXPECT_STREQ (bands.rows[2].name, "LOW UP RATIO");
    EXPECT_EQ (bands.rows[2].curve, 9.75f);
    EXPECT_STREQ (bands.rows[7].name, "MID UP RATIO");
    EXPECT_STREQ (bands.rows[14].name, "HIGH OUT");
    EXPECT_STREQ (bands.rows[14].unit, " dB");
    EXPECT_STREQ (bands.rows[15].name, "AMOUNT");

    const auto linked = describeEngineSetFx (40, 1);
    EXPECT_STREQ (linked.rows[3].name, "LOW RATIO");
    EXPECT_EQ (linked.rows[3].curve, -1.0f);
    EXPECT_STREQ (linked.rows[14].name, "HIGH GAIN");
}

TEST (EngineSetFx, SubModelsDifferOnlyWhereListed)
{
    const auto exponential = describeEngineSetFx (38, 0);
    const auto phaseFold = describeEngineSetFx (38, 7);
    for (int i = 0; i < exponential.count; ++i)
    {
        // Row 1 is where the two sub-models are meant to differ; it is checked on its own after
        // the loop.
        if (i == 1)
            continue;
        EXPECT_STREQ (phaseFold.rows[(size_t) i].name, exponential.rows[(size_t) i].name) << i;
        EXPECT_EQ (phaseFold.rows[(size_t) i].maximum, exponential.rows[(size_t) i].maximum) << i;
    }
    EXPECT_STREQ (phaseFold.rows[1].name, "TRIANGLE");
    EXPECT_EQ (phaseFold.rows[1].maximum, 1.0f);

    const auto time = describeEngineSetFx (45, 0);
    const auto clock = describeEngineSetFx (45, 1);
    EXPECT_STREQ (clock.rows[0].unit, "QN");
    EXPECT_EQ (clock.rows[0].defaultValue, 0.5f);
    EXPECT_EQ (clock.rows[1].defaultValue, 1.0f);
    // 0.0078125 is 1/128, which a float holds exactly, so the exact comparison is sound.
    EXPECT_EQ (clock.rows[0].minimum, 0.0078125f);
    EXPECT_STREQ (time.rows[0].unit, "ms");
    EXPECT_STREQ (clock.rows[2].name, time.rows[2].name);

    EXPECT_STREQ (describeEngineSetFx (46, 1).rows[5].unit, "QN");
    EXPECT_STREQ (describeEngineSetFx (46, 0).rows[5].unit, "ms");
}

TEST (EngineSetFx, ContourMixerKeepsTheNearestFloat)
{
    EXPECT_EQ (describeEngineSetFx (35, 6).rows[0].defaultValue, 66.995056f);
}

TEST (EngineSetFx, DefaultPositions)
{
    const auto saturation = computeEngineSetFxDefaults (34, 0);
    EXPECT_NEAR (saturation[0], 0.3f, 1.0e-6f);
    EXPECT_NEAR (saturation[1], 0.25f, 1.0e-6f);
    EXPECT_EQ (saturation[2], 0.0f);
    // A logarithmic position: ln 100 / ln 2200 is about 0.598, as for a default 100 times the
    // minimum in a range that spans a factor of 2200.
    EXPECT_NEAR (saturation[3], std::log (100.0) / std::log (2200.0), 1.0e-5);
    EXPECT_NEAR (saturation[4], 0.06532663f, 1.0e-6f);
    EXPECT_EQ (saturation[5], 0.0f);
    for (size_t i = 6; i < saturation.size(); ++i)
        EXPECT_EQ (saturation[i], 0.0f) << i;

    const auto equalizer = computeEngineSetFxDefaults (35, 1);
    // Inverts the exponential row curve (e^(6p) - 1) / (e^6 - 1). A default 70 units into a range
    // 450 wide is a fraction of 0.1556; solving for p gives ln(1 + 402.43 * 0.1556) / 6, about
    // 0.6921.
    EXPECT_NEAR (equalizer[0], std::log1p (std::expm1 (6.0) * 70.0 / 450.0) / 6.0, 1.0e-5);
    EXPECT_NEAR (equalizer[0], 0.6921f, 1.0e-4f);
}

TEST (EngineSetFx, EveryTypeCoversTheCatalogueModes)
{
    for (int type = 34; type <= 56; ++type)
    {
        const int count = engineSetFxSubModelCount (type);
        EXPECT_GT (count, 0) << type;

        for (int sub = 0; sub < count; ++sub)
        {
            const auto d = describeEngineSetFx (type, sub);
            EXPECT_GT (d.count, 0) << type << "/" << sub;
            EXPECT_LE (d.count, EngineSetFxDescriptor::maxRows);
            EXPECT_STRNE (d.modelName, "") << type << "/" << sub;

            // Each used row needs a range of positive width, or its position could not be
            // computed.
            for (int i = 0; i < d.count; ++i)
                EXPECT_LT (d.rows[(size_t) i].minimum, d.rows[(size_t) i].maximum) << type << "/" << sub << " row " << i;
        }
    }

    // The types on either side of the range have no sub-models and no rows. A sub-model number
    // that is too high gives the last one instead of an empty descriptor.
    EXPECT_EQ (engineSetFxSubModelCount (33), 0);
    EXPECT_EQ (engineSetFxSubModelCount (57), 0);
    EXPECT_EQ (describeEngineSetFx (33, 0).count, 0);
    EXPECT_EQ (describeEngineSetFx (34, 99).count, describeEngineSetFx (34, 6).count) << "clamped to the last sub-model";
}

} // namespace
