#include "engine/filters/FilterUnit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <numbers>

// Two channels in the same settings and states that get the same input run
// the sample once (followsTwin): the follower's output and next states must
// be exactly what its own sample would have given, and any difference in
// settings or states must make it run on its own.

namespace
{

using velmor::FilterStageSwitch;
using velmor::FilterUnit;

constexpr double renderRate = 96000.0;
constexpr double hostRate = 48000.0;

using UnitEdit = std::function<void (FilterUnit&)>;

struct TwinCase
{
    const char* label;
    int model;
    int mode;
    float drive;
    int driveStyle;
    UnitEdit setUp; ///< may be empty
};

const TwinCase twinCases[]{
    { "default clean low-pass", 0, 0, 1.0f, 2, {} },
    { "clean bypass", 0, 3, 1.0f, 2, {} },
    { "clean high-pass, second stage, hot drive", 0, 1, 6.0f, 1, [] (FilterUnit& u) { u.setSecondStage (true); } },
    { "clean low-pass, compensated", 0, 0, 2.0f, 3, [] (FilterUnit& u) { u.resonanceCompensation = true; } },
    { "clean band-pass, plain drive", 0, 2, 1.0f, 0, {} },
    { "plain ladder", 1, 0, 2.0f, 2, {} },
};

uint32_t bitsOf (float x)
{
    uint32_t bits = 0;
    std::memcpy (&bits, &x, sizeof bits);
    return bits;
}

std::unique_ptr<FilterUnit> unitFor (const TwinCase& c)
{
    auto unit = std::make_unique<FilterUnit>();
    unit->prepare (renderRate, hostRate);
    unit->setModel (c.model);
    unit->setMode (c.mode);
    unit->setSecondStage (c.model == 1);
    if (c.setUp)
        c.setUp (*unit);
    unit->updateCoefficients();
    unit->setCutoffAndResonance (1500.0f, 0.6f);
    return unit;
}

float toneAt (int n)
{
    if (n >= 700 && n < 760)
        return 0.0f;
    return static_cast<float> (0.8 * std::sin (2.0 * std::numbers::pi * 210.0 * n / renderRate) +
                               0.3 * std::sin (2.0 * std::numbers::pi * 1730.0 * n / renderRate));
}

void expectSameStates (const FilterUnit& a, const FilterUnit& b, const char* label)
{
    EXPECT_EQ (bitsOf (a.lastOutput), bitsOf (b.lastOutput)) << label;
    EXPECT_EQ (a.hasOutput, b.hasOutput) << label;
    EXPECT_EQ (bitsOf (a.dryCurrent), bitsOf (b.dryCurrent)) << label;
    EXPECT_EQ (a.changeOverPending, b.changeOverPending) << label;
    EXPECT_EQ (bitsOf (a.changeOverOffset), bitsOf (b.changeOverOffset)) << label;
    EXPECT_EQ (bitsOf (a.postFilterA.ic1eq), bitsOf (b.postFilterA.ic1eq)) << label;
    EXPECT_EQ (bitsOf (a.postFilterA.ic2eq), bitsOf (b.postFilterA.ic2eq)) << label;
    EXPECT_EQ (bitsOf (a.postFilterB.ic1eq), bitsOf (b.postFilterB.ic1eq)) << label;
    EXPECT_EQ (bitsOf (a.postFilterB.ic2eq), bitsOf (b.postFilterB.ic2eq)) << label;
    for (size_t i = 0; i < a.ladderStates.size(); ++i)
        EXPECT_EQ (bitsOf (a.ladderStates[i]), bitsOf (b.ladderStates[i])) << label << " ladder state " << i;
}

TEST (FilterUnitTwins, AFollowerGivesWhatItsOwnSampleWould)
{
    // Both twins and a reference that always runs alone see the same passage,
    // with the cutoff moving at the control rate and a mode change midway.
    for (const auto& c : twinCases)
    {
        auto leader = unitFor (c);
        auto follower = unitFor (c);
        auto reference = unitFor (c);
        for (int n = 0; n < 1600; ++n)
        {
            if (n % 32 == 0)
                for (auto* unit : { leader.get(), follower.get(), reference.get() })
                    unit->setCutoffAndResonance (static_cast<float> (400.0 + 3.0 * n), 0.6f);
            if (n == 1000)
                for (auto* unit : { leader.get(), follower.get(), reference.get() })
                    unit->setMode (c.mode == 3 ? 0 : 3);

            const float x = toneAt (n);
            float shared = 0.0f;
            ASSERT_TRUE (follower->followsTwin (*leader, x, c.drive, c.driveStyle, shared))
                << c.label << " sample " << n;
            ASSERT_EQ (bitsOf (shared), bitsOf (reference->processSample (x, c.drive, c.driveStyle)))
                << c.label << " sample " << n;
        }
        expectSameStates (*follower, *reference, c.label);
    }
}

TEST (FilterUnitTwins, ACircuitFollowerEndsWithTheRecordItsOwnSamplesLeave)
{
    // A follower takes over only the circuit's states a sample writes; the
    // coefficients and controls it keeps are its own. So after a passage
    // with the cutoff and the circuit controls moving, its whole record must
    // still be the bits of a channel that ran every sample itself. At 48 kHz
    // the circuits run their own 2x (the oversampler moves), at 96 kHz not.
    struct CircuitCase
    {
        const char* label;
        int model;
        int mode;
        int duoRevision;
        int dcHighPass;
    };
    const CircuitCase circuits[]{
        { "State Variable high-pass", 4, 1, 0, 1 },  { "Palisade, DC high-pass 2", 7, 0, 0, 2 },
        { "Contour (envelope)", 8, 0, 0, 1 },        { "Cinder", 9, 0, 0, 1 },
        { "Compass pair", 10, 0, 0, 1 },             { "Compass ladder", 10, 0, 1, 1 },
        { "Compass weighted ladder", 10, 0, 2, 1 }, { "Prism with both clippers", 11, 0, 0, 1 },
    };
    for (const double rate : { 48000.0, 96000.0 })
        for (const auto& c : circuits)
        {
            const auto make = [&]
            {
                auto unit = std::make_unique<FilterUnit>();
                unit->prepare (rate, hostRate);
                unit->setModel (c.model);
                unit->setMode (c.mode);
                unit->setSecondStage (true);
                unit->circuitModel.rawControls = { 0.6f, 0.4f };
                unit->setCircuitSettings (c.duoRevision, c.dcHighPass);
                unit->updateCoefficients();
                unit->setCutoffAndResonance (1500.0f, 0.7f);
                return unit;
            };
            auto leader = make();
            auto follower = make();
            auto reference = make();
            for (int n = 0; n < 1600; ++n)
            {
                if (n % 32 == 0)
                    for (auto* unit : { leader.get(), follower.get(), reference.get() })
                        unit->setCutoffAndResonance (static_cast<float> (400.0 + 3.0 * n), 0.7f);
                if (n == 900)
                    for (auto* unit : { leader.get(), follower.get(), reference.get() })
                    {
                        unit->circuitModel.rawControls = { 0.2f, 0.9f };
                        unit->updateCoefficients();
                    }
                const float x = 1.5f * toneAt (n);
                float shared = 0.0f;
                ASSERT_TRUE (follower->followsTwin (*leader, x, 2.0f, 2, shared)) << c.label << " sample " << n;
                ASSERT_EQ (bitsOf (shared), bitsOf (reference->processSample (x, 2.0f, 2)))
                    << c.label << " at " << rate << " Hz, sample " << n;
            }
            EXPECT_NE (follower->circuitModel.lastNewtonPasses, 0) << c.label;
            EXPECT_TRUE (follower->isRecordTwinOf (*reference)) << c.label << " at " << rate << " Hz";
            EXPECT_TRUE (follower->isRecordTwinOf (*leader)) << c.label << " at " << rate << " Hz";
        }
}

TEST (FilterUnitTwins, ChannelsThatDifferRunAlone)
{
    // States are written directly only with markChanged (as the unit asks);
    // the switches the owner writes directly are caught without it.
    const TwinCase& c = twinCases[0];
    struct Difference
    {
        const char* label;
        UnitEdit change;
    };
    const Difference differences[]{
        { "cutoff", [] (FilterUnit& u) { u.setCutoffAndResonance (2000.0f, 0.6f); } },
        { "resonance", [] (FilterUnit& u) { u.setCutoffAndResonance (1500.0f, 0.2f); } },
        { "a state",
          [] (FilterUnit& u)
          {
              u.postFilterA.ic2eq = 1.0e-3f;
              u.markChanged();
          } },
        { "the second filter's state",
          [] (FilterUnit& u)
          {
              u.postFilterB.ic1eq = 1.0e-3f;
              u.markChanged();
          } },
        { "a sample of its own", [] (FilterUnit& u) { u.processSample (0.5f, 1.0f, 2); } },
        { "suspended", [] (FilterUnit& u) { u.suspend(); } },
        { "mode", [] (FilterUnit& u) { u.setMode (1); } },
        { "response written directly", [] (FilterUnit& u) { u.response = 2; } },
        { "second stage", [] (FilterUnit& u) { u.setSecondStage (true); } },
        { "compensation written directly", [] (FilterUnit& u) { u.resonanceCompensation = true; } },
        { "diffuser written directly", [] (FilterUnit& u) { u.diffuserEnabled = true; } },
        { "kernel", [] (FilterUnit& u) { u.setKernel (14); } },
        { "a stage", [] (FilterUnit& u) { u.setStageEnabled (FilterStageSwitch::tabledStage, true); } },
        { "model", [] (FilterUnit& u) { u.setModel (2); } },
        { "dry glide",
          [] (FilterUnit& u)
          {
              u.dryCurrent = 0.5f;
              u.markChanged();
          } },
    };

    for (const auto& d : differences)
    {
        // Fresh twins, and twins that have shared samples already (whose
        // verdict is reused while neither channel is written).
        for (const int sharedSamples : { 0, 3 })
        {
            auto leader = unitFor (c);
            auto follower = unitFor (c);
            for (int n = 0; n < sharedSamples; ++n)
            {
                float y = 0.0f;
                ASSERT_TRUE (follower->followsTwin (*leader, toneAt (n), c.drive, c.driveStyle, y)) << d.label;
            }
            d.change (*follower);
            const float before = follower->lastOutput;
            float y = -7.0f;
            EXPECT_FALSE (follower->followsTwin (*leader, 0.25f, c.drive, c.driveStyle, y))
                << d.label << " after " << sharedSamples << " shared samples";
            EXPECT_EQ (y, -7.0f) << d.label;
            EXPECT_EQ (bitsOf (follower->lastOutput), bitsOf (before)) << d.label;
        }
    }
}

TEST (FilterUnitTwins, TheLeaderMovingEndsTheSharing)
{
    const TwinCase& c = twinCases[0];
    auto leader = unitFor (c);
    auto follower = unitFor (c);
    float y = 0.0f;
    ASSERT_TRUE (follower->followsTwin (*leader, 0.3f, c.drive, c.driveStyle, y));
    leader->processSample (0.4f, c.drive, c.driveStyle); // the leader alone moves on
    EXPECT_FALSE (follower->followsTwin (*leader, 0.3f, c.drive, c.driveStyle, y));
}

} // namespace
