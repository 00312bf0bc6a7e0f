#include "parameters/DivisionChoices.h"

#include <gtest/gtest.h>

namespace
{

using namespace velmor;

TEST (DivisionChoices, ListsAndTheirEnds)
{
    const auto& lfo = lfoSyncDivisionChoices();
    ASSERT_EQ (lfo.size(), 33);
    EXPECT_EQ (lfo[0], "1/64");
    EXPECT_EQ (lfo[1], "1/64 D");
    EXPECT_EQ (lfo[2], "1/64 T");
    EXPECT_EQ (lfo[12], "1/4");
    EXPECT_EQ (lfo[32], "16/1 T");

    const auto& fx = fxSyncDivisionChoices();
    ASSERT_EQ (fx.size(), 13);
    EXPECT_EQ (fx[6], "1/16");
    EXPECT_EQ (fx[12], "1/4") << "no dotted or triplet quarter";

    const auto& preDelay = preDelaySyncDivisionChoices();
    ASSERT_EQ (preDelay.size(), 10);
    EXPECT_EQ (preDelay[0], "1/128");
    EXPECT_EQ (preDelay[9], "1/16");

    for (int i = 0; i < fx.size(); ++i)
        EXPECT_EQ (fx[i], lfo[i]) << "the FX list is the start of the LFO list";
}

struct BeatsCase
{
    int index;
    float beats;
};

class DivisionBeats : public testing::TestWithParam<BeatsCase> {};

TEST_P (DivisionBeats, FollowsBaseDottedAndTriplet)
{
    EXPECT_FLOAT_EQ (noteDivisionToBeats (GetParam().index), GetParam().beats);
}

INSTANTIATE_TEST_SUITE_P (Cases,
                          DivisionBeats,
                          testing::Values (BeatsCase { 0, 0.0625f },
                                           BeatsCase { 12, 1.0f },
                                           BeatsCase { 13, 1.5f },
                                           BeatsCase { 14, 0.6666667f },
                                           BeatsCase { 30, 64.0f },
                                           BeatsCase { -5, 0.0625f },
                                           BeatsCase { 40, 42.666668f }));

TEST (FxExtraControls, BoundsPerType)
{
    EXPECT_EQ (fxTypeFirstExtraControl (14), 16);
    EXPECT_EQ (fxTypeExtraControlEnd (14), 21);
    EXPECT_EQ (fxTypeFirstExtraControl (16), 12);
    EXPECT_EQ (fxTypeExtraControlEnd (16), 20);
    EXPECT_EQ (fxTypeExtraControlEnd (15), 8);
    EXPECT_EQ (fxTypeExtraControlEnd (23), 12);
    EXPECT_EQ (fxTypeExtraControlEnd (24), 8);
    EXPECT_EQ (fxTypeExtraControlEnd (25), 6);
    EXPECT_EQ (fxTypeFirstExtraControl (17), 0);
    EXPECT_EQ (fxTypeExtraControlEnd (17), 0);
}

} // namespace
