/*
 * Checks how a voice turns its unison settings into left and right gains for each unit, and checks
 * the stack and chord gain curves on their own. The fixture prepares a voice with neutral detune,
 * spread and pans; a test edits parameters, offsets or flags, then calls layout() and reads
 * unisonLayout and unisonPanGainTables. Edits have no effect on those results until the layout has
 * run again. Gain pairs are decoded into pan and gain, so that position and loudness can be
 * checked apart. The last two tests call the gain functions directly, without a voice.
 */
#include "engine/voice/UnisonStackGains.h"
#include "engine/voice/Voice.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>

namespace
{

using velmor::Voice;

constexpr float tolerance = 1.0e-5f;
constexpr float sqrt2 = 1.4142135f;
constexpr double pi = 3.14159265358979323846;

class VoiceUnisonLayout : public ::testing::Test
{
protected:
    void SetUp() override
    {
        voice = std::make_unique<Voice>();
        voice->prepare (48000.0, {});
        auto& core = voice->params.synth.sourceCore;
        core.detuneCents[0] = 0.0f;
        core.stereoSpread = {};
        // Setting current and target together makes the layout read the pan at once, not a value
        // part way along a ramp.
        for (auto& ramp : voice->ramps.sourcePans)
            ramp.setCurrentAndTargetValue (0.0f);
    }

    void layout()
    {
        // updateUnisonLayout() keeps its tables while its inputs are unchanged, so clearing the
        // flag first forces a full computation. The cache test calls updateUnisonLayout() directly
        // where it needs the flag left alone.
        voice->unisonLayoutReady = false;
        voice->updateUnisonLayout();
    }

    // Each source owns two neighbouring rows, left then right: source 2 reads rows 4 and 5.
    float left (int source, int unit) const { return voice->unisonPanGainTables[2 * source][unit]; }
    float right (int source, int unit) const { return voice->unisonPanGainTables[2 * source + 1][unit]; }

    /** The pan -1..1 that a sine/cosine gain pair encodes. */
    float panOf (int source, int unit) const
    {
        // The pair is g cos(a), g sin(a) with a from 0 to pi/2, so the gain g cancels in atan2.
        // Equal sides give a = pi/4, thus 1 - 1 = 0, the centre. A cleared unit (0, 0) decodes as
        // -1, so the pan means something only where the gain is not zero.
        return static_cast<float> (std::atan2 (right (source, unit), left (source, unit)) * 4.0 / pi - 1.0);
    }

    /** The gain g of a sine/cosine pair (cos^2 + sin^2 = 1). */
    float gainOf (int source, int unit) const { return std::hypot (left (source, unit), right (source, unit)); }

    /** Gives source s its own unison with count units. */
    void ownUnison (int source, int count)
    {
        // The mask is assigned, not combined, so a second call for another source takes own unison
        // away from the first. Bit s stands for source s.
        voice->sourceSettings.ownUnisonMask = 1 << source;
        voice->params.synth.sourceCore.unisonVoices[static_cast<size_t> (source)] = count;
    }

    std::unique_ptr<Voice> voice;
};

TEST_F (VoiceUnisonLayout, ThreeSharedUnitsSpreadAcrossThePanorama)
{
    voice->params.synth.sourceCore.unisonVoices[0] = 3;
    voice->params.synth.sourceCore.stereoSpread[0] = 1.0f;
    layout();

    const auto& l = voice->unisonLayout;
    EXPECT_EQ (l.sharedCount, 3);
    EXPECT_EQ (l.totalCount, 3);
    EXPECT_EQ (l.ownUnisonMask, 0u);
    // 1 / sqrt (3) for three units. It is kept apart from the pan tables: the centre unit below
    // has the plain 0.7071 on both sides, not 0.7071 x 0.57735.
    EXPECT_NEAR (l.unisonGain, 0.57735f, tolerance);

    const std::array<std::array<float, 2>, 3> expected{
        { { 1.0f, 0.0f }, { 0.70710677f, 0.70710677f }, { 0.0f, 1.0f } }
    };
    for (int u = 0; u < 3; ++u)
    {
        EXPECT_NEAR (left (0, u), expected[u][0], tolerance) << u;
        EXPECT_NEAR (right (0, u), expected[u][1], tolerance) << u;
    }
}

TEST_F (VoiceUnisonLayout, CurveBendsInnerPositionsTowardsTheCentre)
{
    voice->params.synth.sourceCore.unisonVoices[0] = 5;
    voice->params.synth.sourceCore.stereoSpread[0] = 1.0f;
    voice->params.synth.voiceExtras.unisonCurve = 1.0f;
    layout();

    // Evenly spaced units would sit at -1, -0.5, 0, 0.5 and 1. At full curve the inner ones land
    // at 0.125, which is 0.5 cubed, while the ends and the centre stay put.
    const std::array<float, 5> positions{ -1.0f, -0.125f, 0.0f, 0.125f, 1.0f };
    for (int u = 0; u < 5; ++u)
        EXPECT_NEAR (panOf (0, u), positions[u], tolerance) << u;
}

TEST_F (VoiceUnisonLayout, OuterSourcesTakeReducedSpreadAndRandomPanSignsAlternate)
{
    auto& synth = voice->params.synth;
    synth.sourceCore.unisonVoices[0] = 2;
    synth.sourceCore.stereoSpread[0] = 0.5f;
    synth.voiceExtras.unisonRandomPan = 1.0f;
    // Fixed values in place of random ones make the expected pans exact.
    voice->unisonRandoms[1][0] = 0.2f;
    voice->unisonRandoms[1][1] = -0.1f;
    voice->ramps.sourcePans[2].setCurrentAndTargetValue (0.1f);
    layout();

    // Unit 0 sits at f = -1, unit 1 at f = +1.
    for (int u = 0; u < 2; ++u)
    {
        const float f = u == 0 ? -1.0f : 1.0f;
        const float r = voice->unisonRandoms[1][static_cast<size_t> (u)];
        // For unit 0 (f = -1, r = 0.2) the pans are -0.3, -0.7, -0.116 and -0.504. Sources 2 and 3
        // scale both spread and random pan by 0.72, but the 0.1 from source 2's own pan ramp is
        // added unscaled. All sums stay inside -1..1, so clamping cannot hide a wrong term.
        const std::array<float, 4> pans{
            f * 0.5f + r, f * 0.5f - r, 0.1f + 0.72f * f * 0.5f + 0.72f * r, 0.72f * f * 0.5f - 0.72f * r
        };
        for (int s = 0; s < 4; ++s)
            EXPECT_NEAR (panOf (s, u), pans[static_cast<size_t> (s)], tolerance) << "source " << s << " unit " << u;
    }
}

TEST_F (VoiceUnisonLayout, ModulationOffsetsAreAddedAndClamped)
{
    auto& synth = voice->params.synth;
    synth.sourceCore.unisonVoices[0] = 3;
    synth.sourceCore.detuneCents[0] = 40.0f;
    synth.voiceExtras.unisonRandomDetune = 10.0f;
    auto& offsets = voice->control.liveOffsets;
    offsets[velmor::SourceOffsetEntries::unisonDetune] = 30.0f;
    offsets[velmor::SourceOffsetEntries::unisonRandomDetune] = -20.0f;
    offsets[velmor::SourceOffsetEntries::unisonStereoSpread] = 0.5f;
    offsets[velmor::SourceOffsetEntries::unisonCurve] = 2.0f;
    offsets[velmor::SourceOffsetEntries::pan[1]] = -3.0f;
    layout();

    const auto& l = voice->unisonLayout;
    // 40 + 30 = 70 cents stops at 50, and 10 - 20 = -10 stops at 0 on the next line.
    EXPECT_EQ (l.detuneCents, 50.0f);
    EXPECT_EQ (l.randomDetuneCents, 0.0f);
    EXPECT_EQ (l.stereoSpread, 0.5f);
    EXPECT_EQ (l.detuneCurve, 1.0f);
    // The clamp must act on the sum of spread and offset. Clamping the offset to -1 first would
    // leave the last unit, at +0.5 from the spread, at -0.5.
    for (int u = 0; u < 3; ++u)
        EXPECT_NEAR (panOf (1, u), -1.0f, tolerance) << "a pan offset beyond -1 is clamped";
}

TEST_F (VoiceUnisonLayout, HeldUnisonCountReplacesTheParameterWhileHeld)
{
    voice->params.synth.sourceCore.unisonVoices[0] = 2;
    voice->control.heldUnisonCount = 6;
    voice->control.heldUnisonValid = true;
    layout();
    EXPECT_EQ (voice->unisonLayout.sharedCount, 6);

    // The held count is still 6 here; the valid flag alone decides whether it replaces the
    // parameter.
    voice->control.heldUnisonValid = false;
    layout();
    EXPECT_EQ (voice->unisonLayout.sharedCount, 2);

    voice->params.synth.sourceCore.unisonVoices[0] = 40;
    layout();
    EXPECT_EQ (voice->unisonLayout.sharedCount, 16) << "the count is clamped to 16";
}

TEST_F (VoiceUnisonLayout, CacheSkipsTheLayoutUntilAnInputMovesOrTheFlagClears)
{
    voice->params.synth.sourceCore.unisonVoices[0] = 2;
    layout();
    const float computed = left (0, 0);

    // A marker no pan gain would reach: if it survives the next call, the tables were not
    // rewritten.
    voice->unisonPanGainTables[0][0] = 123.0f;
    voice->updateUnisonLayout();
    EXPECT_EQ (left (0, 0), 123.0f) << "same inputs: the tables are kept";

    voice->ramps.sourcePans[0].setCurrentAndTargetValue (0.25f);
    voice->updateUnisonLayout();
    EXPECT_NE (left (0, 0), 123.0f) << "a moved pan ramp recomputes";

    // Back to the pan that computed was taken at, so the two gains can be compared.
    voice->ramps.sourcePans[0].setCurrentAndTargetValue (0.0f);
    voice->unisonPanGainTables[0][0] = 123.0f;
    voice->unisonLayoutReady = false;
    voice->updateUnisonLayout();
    EXPECT_NEAR (left (0, 0), computed, tolerance) << "a cleared ready flag recomputes";
}

TEST_F (VoiceUnisonLayout, PerSourceCountsMaskAndTotals)
{
    auto& synth = voice->params.synth;
    synth.sourceCore.unisonVoices = { 2, 5, 1, 3 };

    // All bits are set in -1, yet it counts as unset and not as own unison for all four sources.
    // Source 1 therefore takes the shared count 2 instead of its own 5.
    voice->sourceSettings.ownUnisonMask = -1;
    layout();
    EXPECT_EQ (voice->unisonLayout.ownUnisonMask, 0u) << "a mask that was never set gives no own unison";
    EXPECT_EQ (voice->unisonLayout.sourceCounts[1], 2);

    // 2 | 8 | 16 = 26, and its low four bits give 10: sources 1 and 3 use their own counts 5 and
    // 3. Source 2 takes the shared 2 although its own parameter says 1. The total is the largest
    // count, 5, while the gain still follows the shared count.
    voice->sourceSettings.ownUnisonMask = 2 | 8 | 16;
    layout();
    const auto& l = voice->unisonLayout;
    EXPECT_EQ (l.ownUnisonMask, 10u) << "only four bits";
    EXPECT_EQ (l.sourceCounts, (std::array<int32_t, 4>{ 2, 5, 2, 3 }));
    EXPECT_EQ (l.totalCount, 5);
    EXPECT_EQ (l.sharedCount, 2);
    EXPECT_NEAR (l.unisonGain, 1.0f / std::sqrt (2.0f), tolerance);

    synth.sourceCore.unisonVoices = { 1, 1, 1, 1 };
    voice->sourceSettings.ownUnisonMask = 15;
    layout();
    EXPECT_EQ (voice->unisonLayout.totalCount, 1) << "every source on its own with one unit";

    synth.sourceCore.unisonVoices = { 4, 2, 6, 3 };
    synth.audioGraph.independentUnison = true;
    // With independent unison on, an empty mask still gives own unison to all four sources.
    voice->sourceSettings.ownUnisonMask = 0;
    layout();
    EXPECT_EQ (voice->unisonLayout.ownUnisonMask, 15u);
    EXPECT_EQ (voice->unisonLayout.totalCount, 6);
    EXPECT_EQ (voice->unisonLayout.sharedCount, 6) << "independent unison shares the largest count";
    EXPECT_NEAR (voice->unisonLayout.unisonGain, 1.0f / std::sqrt (6.0f), tolerance);
    // x = sqrt (2 x 6) with the plain gain x / h: source C's units have gain x / 6.
    EXPECT_NEAR (gainOf (2, 0), std::sqrt (12.0f) / 6.0f, tolerance);
}

TEST_F (VoiceUnisonLayout, OwnUnisonSpreadsTheSourceWithItsOwnGains)
{
    ownUnison (1, 3);
    voice->params.synth.sourceCore.stereoSpread[1] = 1.0f;
    voice->params.synth.sourceCore.unisonVoices[0] = 2;
    layout();

    for (int u = 0; u < 3; ++u)
    {
        // The gain follows the source's own three units; the shared count of 2 plays no part in
        // it.
        EXPECT_NEAR (gainOf (1, u), sqrt2 / 3.0f, tolerance) << u;
        EXPECT_NEAR (panOf (1, u), static_cast<float> (u) - 1.0f, tolerance) << u;
    }
    // Units past the count must read zero, or gains from an earlier, larger layout would stay in
    // the table.
    for (int u = 3; u < 16; ++u)
        EXPECT_EQ (gainOf (1, u), 0.0f) << u;
    EXPECT_EQ (gainOf (0, 2), 0.0f) << "shared units beyond the shared count are cleared";
}

TEST_F (VoiceUnisonLayout, WaveCircuitStackOfTwoAndAHalfUnits)
{
    ownUnison (1, 1);
    auto& block = voice->params.synth.sources[1];
    block.waveCircuit = true;
    // The fractional 2.5 replaces the own count of 1 and rounds up to three units. The third
    // carries the remaining 0.5 as its level, so the gains are 0.4714, 0.4714 and 0.2357.
    block.waveCircuitValues[33] = 2.5f; // P34
    layout();

    EXPECT_EQ (voice->unisonLayout.sourceCounts[1], 3);
    const std::array<float, 4> levels{ 1.0f, 1.0f, 0.5f, 0.0f };
    for (int u = 0; u < 4; ++u)
        EXPECT_NEAR (gainOf (1, u), levels[static_cast<size_t> (u)] * sqrt2 / 3.0f, tolerance) << u;

    // Equal power divides by sqrt (0.5^2 + 2), the stack's u being 2.5.
    block.waveCircuitValues[34] = 1.0f; // P35
    layout();
    // sqrt (0.25 + 2) = 1.5, so g = 0.9428 where the plain division by three gave 0.4714.
    const float g = sqrt2 / std::sqrt (0.25f + 2.0f);
    // For a given gain, left plus right reaches 2 x 0.7071 g only at pan 0, so the sum checks
    // level and centre position together.
    EXPECT_NEAR (left (1, 0) + right (1, 0), 2.0f * 0.70710677f * g, tolerance);
    EXPECT_NEAR (left (1, 2) + right (1, 2), 2.0f * 0.70710677f * 0.5f * g, tolerance);
}

TEST_F (VoiceUnisonLayout, ChordLayoutAtBalanceZero)
{
    ownUnison (2, 1);
    auto& block = voice->params.synth.sources[2];
    block.waveCircuit = true;
    block.waveCircuitValues[35] = 1.0f; // P36
    layout();

    // The chord layout sets seven units whatever the own count, here 1. Unit 3 is the centre and
    // is ten times louder than the others at balance zero.
    EXPECT_EQ (voice->unisonLayout.sourceCounts[2], 7);
    for (int u = 0; u < 7; ++u)
    {
        const float g = (u == 3 ? 0.79057f : 0.079057f) * sqrt2;
        // Pans are 0 without spread: the equal-power law gives both sides 0.7071 g.
        EXPECT_NEAR (left (2, u), 0.70710677f * g, tolerance) << u;
        EXPECT_NEAR (right (2, u), 0.70710677f * g, tolerance) << u;
    }
    EXPECT_EQ (gainOf (2, 7), 0.0f);
}

TEST_F (VoiceUnisonLayout, VectorStackOfThreeUnitsAtBlendZero)
{
    ownUnison (1, 3);
    voice->sourceSettings.vectorStack[1] = true;
    voice->sourceSettings.vectorStackBlend[1] = 0.0f;
    layout();
    EXPECT_NEAR (gainOf (1, 1), sqrt2 * 0.438406f, tolerance);
    EXPECT_NEAR (gainOf (1, 0), sqrt2 * 0.019495f, tolerance);
    EXPECT_NEAR (gainOf (1, 2), sqrt2 * 0.019495f, tolerance);

    voice->sourceSettings.vectorStackLevel[1] = true;
    layout();
    EXPECT_NEAR (gainOf (1, 1), sqrt2 * 0.438406f, tolerance) << "the centre of an odd stack is not raised";
    // Only the outer units take the level factor 1.7782794; the centre keeps the value it had
    // before the switch.
    EXPECT_NEAR (gainOf (1, 0), sqrt2 * 0.019495f * 1.7782794f, tolerance);
}

TEST_F (VoiceUnisonLayout, SpatialStackPlacesTwoUnitsOnOppositeSides)
{
    ownUnison (1, 2);
    voice->sourceSettings.vectorStack[1] = true;
    voice->params.synth.pitchReference.stackSpatial[1] = true;
    voice->params.synth.sourceCore.stereoSpread[1] = 1.0f;
    layout();

    const float g = sqrt2 * 0.320119f * 1.7832838f;
    // The sides are the reverse of the ordinary spread, where unit 0 is the leftmost: here unit 0
    // is fully right and unit 1 fully left.
    EXPECT_NEAR (left (1, 0), 0.0f, tolerance);
    EXPECT_NEAR (right (1, 0), g, tolerance);
    EXPECT_NEAR (left (1, 1), g, tolerance);
    EXPECT_NEAR (right (1, 1), 0.0f, tolerance);
}

// One call of unisonVoiceGain and its expected result. The index counts from 0 and may lie past
// the stack.
struct StackGainCase
{
    int count, index;
    float blend;
    bool level;
    float expected;
};

TEST (UnisonVoiceGain, RowsPointsAndLevelSwitch)
{
    // About 0.9716, applied once for each unit beyond three: four units take step, five take step
    // x step.
    const float step = std::pow (10.0f, -0.25f / 20.0f);
    const std::array<StackGainCase, 13> cases{ {
        { 1, 0, 0.3f, false, 1.0f },
        { 2, 1, 0.9f, false, 0.320119f },
        { 3, 1, 0.0f, false, 0.438406f },
        { 3, 1, 0.5f, false, 0.377593f },
        { 3, 1, 0.75f, false, 0.301577f },
        { 3, 1, 1.0f, false, 0.195155f },
        { 3, 0, 0.0f, false, 0.019495f },
        { 3, 2, 0.5f, false, 0.140282f },
        { 3, 0, 1.0f, true, 0.259582f * 1.7782794f },
        { 3, 1, 0.0f, true, 0.438406f },
        { 4, 1, 0.0f, false, 0.438406f * step },
        { 5, 0, 0.75f, false, 0.234299f * step * step },
        { 3, 10, 0.0f, false, 0.019495f }, // the index is clamped to the last unit
    } };
    for (const auto& c : cases)
        EXPECT_NEAR (velmor::unisonVoiceGain (c.count, c.index, c.blend, c.level), c.expected, 1.0e-6f)
            << c.count << " units, unit " << c.index << ", blend " << c.blend << ", level " << c.level;

    // Between the points the curve is monotone.
    float previous = 1.0f;
    // Steps of 0.01 also cover the stretches between the blends 0, 0.5, 0.75 and 1 tested above.
    // The start value 1 lies above the first gain, 0.438406, so the first comparison holds.
    for (int k = 0; k <= 100; ++k)
    {
        const float g = velmor::unisonVoiceGain (3, 1, k / 100.0f, false);
        EXPECT_LE (g, previous + 1.0e-6f) << k;
        previous = g;
    }
}

TEST (ChordLayoutGain, TablePointsAndMonotoneInterpolation)
{
    // Gains at balance 0, 1/8 and so on up to 1. The centre falls while the others rise, and they
    // cross between 6/8 and 7/8, so at full balance the centre is the quieter one.
    const std::array<float, 9> centre{ 0.79057f,  0.62631f,  0.524086f, 0.451347f, 0.395287f,
                                       0.349674f, 0.311047f, 0.277272f, 0.246934f };
    const std::array<float, 9> other{ 0.079057f, 0.145094f, 0.190915f, 0.224804f, 0.250346f,
                                      0.269407f, 0.283051f, 0.291903f, 0.296318f };
    for (int k = 0; k <= 8; ++k)
    {
        EXPECT_NEAR (velmor::chordLayoutGain (3, k / 8.0f), centre[static_cast<size_t> (k)], 1.0e-6f) << k;
        EXPECT_NEAR (velmor::chordLayoutGain (0, k / 8.0f), other[static_cast<size_t> (k)], 1.0e-6f) << k;
    }
    // Ten steps for each table interval, so a bump between two table points would show. The small
    // margin allows for float rounding.
    for (int k = 0; k < 80; ++k)
    {
        const float a = velmor::chordLayoutGain (3, k / 80.0f), b = velmor::chordLayoutGain (3, (k + 1) / 80.0f);
        EXPECT_LE (b, a + 1.0e-6f) << k;
    }
    EXPECT_EQ (velmor::chordLayoutPosition (0), 1.0f);
    EXPECT_EQ (velmor::chordLayoutPosition (4), -2.0f / 3.0f);
    // Index 12 lies past the seven units of the layout and must still give a valid position.
    EXPECT_EQ (velmor::chordLayoutPosition (12), -1.0f / 3.0f);
}

} // namespace
