#include "engine/filters/FilterUnit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <numbers>

// The owner's per-frame shortcuts must do exactly what the full sample would:
// a channel that rests on a silent input is skipped (its output is 0 and no
// state moves), and anything else is left untouched for the full path.

namespace
{

using velmor::FilterStageSwitch;
using velmor::FilterUnit;

constexpr double renderRate = 96000.0;
constexpr double hostRate = 48000.0;
constexpr float drive = 2.0f;
constexpr int driveStyle = 2;

struct ShortcutCase
{
    const char* label;
    int model;
    float input;
    int excitedSamples; ///< samples of a tone run first, so that the states hold a tail
    bool suspended;
    bool ladderCircuit;
    bool expectSkip;
};

const ShortcutCase shortcutCases[]{
    { "fresh ladder, zero", 1, 0.0f, 0, false, false, true },
    { "fresh ladder, negative zero", 1, -0.0f, 0, false, false, true },
    { "fresh ladder, denormal", 1, 1.0e-40f, 0, false, false, true },
    { "fresh ladder, signal", 1, 0.25f, 0, false, false, false },
    { "ladder with a tail, zero", 1, 0.0f, 64, false, false, false },
    { "suspended ladder, zero", 1, 0.0f, 0, true, false, false },
    { "ladder circuit, zero", 1, 0.0f, 0, false, true, false },
    { "fresh clean model, zero", 0, 0.0f, 0, false, false, true },
    { "fresh OTA, zero", 2, 0.0f, 0, false, false, true },
    { "OTA with a tail, zero", 2, 0.0f, 64, false, false, false },
    { "comb model, zero", 3, 0.0f, 0, false, false, false },
    { "one pole model, zero", 13, 0.0f, 0, false, false, false },
};

/** The channel of a case, built the same way every time so that two calls give twins. */
std::unique_ptr<FilterUnit> unitFor (const ShortcutCase& c)
{
    auto unit = std::make_unique<FilterUnit>();
    unit->prepare (renderRate, hostRate);
    unit->setModel (c.model);
    unit->setStageEnabled (FilterStageSwitch::ladderCircuit, c.ladderCircuit);
    unit->updateCoefficients();
    unit->setCutoffAndResonance (900.0f, 0.6f);
    for (int n = 0; n < c.excitedSamples; ++n)
        unit->processSample (static_cast<float> (0.5 * std::sin (2.0 * std::numbers::pi * 330.0 * n / renderRate)),
                             drive,
                             driveStyle);
    if (c.suspended)
        unit->suspend();
    return unit;
}

uint32_t bitsOf (float x)
{
    uint32_t bits = 0;
    std::memcpy (&bits, &x, sizeof bits);
    return bits;
}

/** The per-sample states and outputs a skip could disturb, compared bit for bit. */
void expectSameStates (const FilterUnit& a, const FilterUnit& b, const char* label)
{
    EXPECT_EQ (bitsOf (a.lastOutput), bitsOf (b.lastOutput)) << label;
    EXPECT_EQ (a.hasOutput, b.hasOutput) << label;
    EXPECT_EQ (a.suspended, b.suspended) << label;
    EXPECT_EQ (bitsOf (a.dryCurrent), bitsOf (b.dryCurrent)) << label;
    EXPECT_EQ (a.changeOverPending, b.changeOverPending) << label;
    for (size_t i = 0; i < a.ladderStates.size(); ++i)
        EXPECT_EQ (bitsOf (a.ladderStates[i]), bitsOf (b.ladderStates[i])) << label << " ladder state " << i;
    for (size_t i = 0; i < a.ladderSaturations.size(); ++i)
        EXPECT_EQ (bitsOf (a.ladderSaturations[i]), bitsOf (b.ladderSaturations[i])) << label << " saturation " << i;
    for (size_t i = 0; i < a.otaStates.size(); ++i)
        EXPECT_EQ (bitsOf (a.otaStates[i]), bitsOf (b.otaStates[i])) << label << " OTA state " << i;
}

TEST (FilterUnitShortcuts, ASilentSkipDoesWhatTheFullSampleDoes)
{
    for (const auto& c : shortcutCases)
    {
        auto skipped = unitFor (c);
        auto full = unitFor (c);
        const bool skip = skipped->skipsSilentSample (c.input);
        EXPECT_EQ (skip, c.expectSkip) << c.label;
        if (skip)
        {
            EXPECT_EQ (bitsOf (full->processSample (c.input, drive, driveStyle)), bitsOf (0.0f)) << c.label;
            expectSameStates (*skipped, *full, c.label);
        }
        else
        {
            // Nothing moved: the unit still equals an untouched twin.
            expectSameStates (*skipped, *full, c.label);
        }
    }
}

TEST (FilterUnitShortcuts, TwinsStayTwinsThroughTheSharedSample)
{
    // A plain ladder run once for both channels, with its states copied over,
    // must leave the second channel exactly where its own sample would.
    const ShortcutCase c{ "ladder", 1, 0.0f, 0, false, false, false };
    auto left = unitFor (c);
    auto right = unitFor (c);
    auto reference = unitFor (c);
    for (int n = 0; n < 512; ++n)
    {
        const auto x = static_cast<float> (0.7 * std::sin (2.0 * std::numbers::pi * 180.0 * n / renderRate));
        ASSERT_TRUE (right->isLadderTwinOf (*left)) << "sample " << n;
        const float shared = left->processSample (x, drive, driveStyle);
        right->copyLadderStatesFrom (*left);
        ASSERT_EQ (bitsOf (shared), bitsOf (reference->processSample (x, drive, driveStyle))) << "sample " << n;
    }
    expectSameStates (*right, *reference, "after the passage");
}

TEST (FilterUnitShortcuts, ChannelsThatDifferAreNotTwins)
{
    const ShortcutCase c{ "ladder", 1, 0.0f, 0, false, false, false };
    const auto twinCheck = [&] (auto change)
    {
        auto left = unitFor (c);
        auto right = unitFor (c);
        change (*right);
        return right->isLadderTwinOf (*left);
    };
    EXPECT_TRUE (twinCheck ([] (FilterUnit&) {}));
    EXPECT_FALSE (twinCheck ([] (FilterUnit& u) { u.setCutoffAndResonance (2000.0f, 0.6f); }));
    EXPECT_FALSE (twinCheck ([] (FilterUnit& u) { u.setCutoffAndResonance (900.0f, 0.2f); }));
    EXPECT_FALSE (twinCheck ([] (FilterUnit& u) { u.processSample (0.5f, drive, driveStyle); }));
    EXPECT_FALSE (twinCheck ([] (FilterUnit& u) { u.suspend(); }));
    EXPECT_FALSE (twinCheck ([] (FilterUnit& u) { u.ladderStates[2] = std::numeric_limits<float>::quiet_NaN(); }));
    EXPECT_FALSE (twinCheck ([] (FilterUnit& u) { u.ladderSaturations[1] = 1.0e-3f; }));
}

} // namespace
