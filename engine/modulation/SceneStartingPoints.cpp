/*
 * Turns a table of lane targets into complete custom scenes, spreading a sound's current values
 * over the four pad corners. For a lane, the target's current fraction becomes a value in the
 * target's own unit, a rule per target picks corners B, C and D in that unit, and these are
 * normalised back to fractions before they are stored. The four factory maps go through the same
 * path once, from a fixed starting sound, into a function-local table. Installing a map then only
 * copies from that table into the scene block, in the block's flat array layout.
 */
#include "engine/modulation/SceneStartingPoints.h"

#include "engine/snapshot/SynthParameterBlocks.h"

#include <algorithm>
#include <cmath>

namespace velmor
{

namespace
{

constexpr int32_t smoothStepCurve = 3; ///< the transition curve of every generated lane
constexpr int customBank = 3;
constexpr float centredPitch = 0.5f; ///< 0 semitones on the -24..24 pitch row

// The kinds whose pitch and cutoff corners differ from the others'.
constexpr int widePitchKind = 6;
constexpr int filterSweepKind = 7;
constexpr int metalKind = 8;
constexpr int octaveKind = 1;

/** Corners B, C and D in the target's own unit. */
using CornerValues = std::array<float, 3>;

// The units are mixed: corner A is already a fraction and is stored as it stands, while the other
// three are real values that the caller must normalise first.
struct LaneCorners
{
    float cornerA = 0.0f;
    CornerValues others{};
    bool moves = false; ///< false: all four corners keep the current value
};

// Keeps corners from falling below the current value: FM at 0.6 with 0.25, 0.5, 0.75 gives 0.6,
// 0.6, 0.75.
CornerValues atLeast (float real, float b, float c, float d) noexcept
{
    return { std::max (b, real), std::max (c, real), std::max (d, real) };
}

// Caps the corners from above: a drive of 20 dB asks for 26, 32 and 38 dB and gets 26, 30 and 30
// under the 30 dB limit.
CornerValues atMost (float limit, float b, float c, float d) noexcept
{
    return { std::min (limit, b), std::min (limit, c), std::min (limit, d) };
}

// Semitone shifts, not absolute pitches; corner A is not in the list because the caller pins it to
// 0 semitones.
CornerValues pitchCorners (int kind) noexcept
{
    switch (kind)
    {
        case widePitchKind:
            return { -24.0f, 7.0f, 24.0f };
        case metalKind:
            return { 7.0f, -5.0f, 12.0f };
        case octaveKind:
            return { 7.0f, 12.0f, -12.0f };
        default:
            return { -12.0f, 7.0f, 12.0f };
    }
}

/** How a lane aimed at `target` spreads over the corners, from its current
    fraction v and value `real`. The kind tests use the kind as passed. */
LaneCorners cornersFor (int target, int kind, float v, float real) noexcept
{
    // Corner A takes the current fraction, so full depth at that corner still gives the sound the
    // scene was made from.
    const auto move = [v] (CornerValues others) { return LaneCorners{ v, others, true }; };
    const auto clamp01 = [] (float x) { return std::clamp (x, 0.0f, 1.0f); };

    switch (target)
    {
        case sceneTarget::allPitch:
            // Pitch ignores v and starts from the centre, so a current pitch offset is not carried
            // into the scene.
            return { centredPitch, pitchCorners (kind), true };
        case sceneTarget::allPosition:
            // From a position of 0.5 the corners become 0.95, 0.15 and 1.0; the last would be 1.2
            // without the clamp.
            return move ({ clamp01 (real + 0.45f), clamp01 (real - 0.35f), clamp01 (real + 0.7f) });
        case sceneTarget::allPan:
            return move ({ -0.8f, 0.8f, 0.0f });
        case sceneTarget::fm:
            return move (atLeast (real, 0.25f, 0.5f, 0.75f));
        case sceneTarget::ring:
            return move (atLeast (real, 0.15f, 0.4f, 0.65f));
        case sceneTarget::filter1Cutoff:
            // Cutoffs are absolute frequencies in Hz, independent of the current cutoff; only
            // corner A follows the sound.
            return move (kind == filterSweepKind ? CornerValues{ 70.0f, 1100.0f, 19500.0f }
                                                 : CornerValues{ 2000.0f, 180.0f, 16000.0f });
        case sceneTarget::filter2Cutoff:
            return move (kind == filterSweepKind ? CornerValues{ 130.0f, 4200.0f, 17000.0f }
                                                 : CornerValues{ 160.0f, 1600.0f, 8000.0f });
        case sceneTarget::filter1Resonance:
        case sceneTarget::filter2Resonance:
            return move ({ 0.38f, 0.55f, 0.12f });
        case sceneTarget::filter1Drive:
        case sceneTarget::filter2Drive:
        {
            constexpr float maximumDriveDb = 30.0f;
            return move (atMost (maximumDriveDb, real + 6.0f, real + 12.0f, real + 18.0f));
        }
        case sceneTarget::filter1Mix:
        case sceneTarget::filter2Mix:
            return move ({ 1.0f, 0.85f, 1.0f });
        case sceneTarget::sculpt:
            // B and C never drop below the current amount, and D is full, so the corners cannot
            // reduce the sculpt.
            return move ({ std::max (0.4f, real), std::max (0.75f, real), 1.0f });
        case sceneTarget::unisonDetune:
            return move ({ 12.0f, 28.0f, 45.0f });
        case sceneTarget::stereoSpread:
            return move ({ 0.4f, 1.0f, 0.8f });
        case sceneTarget::ampAttack:
            return move ({ 5.0f, 180.0f, 1200.0f });
        case sceneTarget::ampRelease:
            return move ({ 500.0f, 2200.0f, 7000.0f });
        case sceneTarget::nebulaAmount:
            return move ({ std::min (1.0f, real + 0.35f), std::min (1.0f, real + 0.65f), 1.0f });
        case sceneTarget::nebulaSize:
            return move ({ 60.0f, 120.0f, 220.0f });
        case sceneTarget::nebulaSpread:
            return move ({ 0.4f, 0.75f, 1.0f });
        case sceneTarget::nebulaTravel:
            return move ({ 0.2f, 0.6f, 0.9f });
        default:
            // moves stays false here, which tells the caller to leave the lane flat at its current
            // fraction.
            return {};
    }
}

std::array<SceneSetup, kBuiltInSceneStartCount> buildBuiltInSceneStarts() noexcept
{
    // The sound the factory maps start from: both cutoffs at 12 kHz, the
    // pitch centred and a 200 ms release; every other target at 0.
    constexpr float startCutoffHz = 12000.0f;
    constexpr float startReleaseMs = 200.0f;
    SceneTargetFractions current{};
    // The table holds fractions, so values in Hz and ms must be normalised first; the centred
    // pitch already is a fraction.
    current[sceneTarget::filter1Cutoff] = normaliseSceneTargetValue (sceneTarget::filter1Cutoff, startCutoffHz);
    current[sceneTarget::filter2Cutoff] = normaliseSceneTargetValue (sceneTarget::filter2Cutoff, startCutoffHz);
    current[sceneTarget::allPitch] = centredPitch;
    current[sceneTarget::ampRelease] = normaliseSceneTargetValue (sceneTarget::ampRelease, startReleaseMs);

    // Maps count from 1 and kinds from 0, so map 1 is kind 6 and map 4 is kind 9, the last row of
    // the kind table.
    constexpr int firstFactoryKind = 6;
    std::array<SceneSetup, kBuiltInSceneStartCount> starts{};
    for (int map = 0; map < kBuiltInSceneStartCount; ++map)
        starts[static_cast<size_t> (map)] = makeSceneStartingPoint (firstFactoryKind + map, current);
    return starts;
}

// Forces the table at static initialisation, whatever order the program's
// initialisers run in: the accessor builds it on first use either way.
[[maybe_unused]] const bool builtInStartsBuilt = (builtInSceneStarts(), true);

} // namespace

SceneSetup makeSceneStartingPoint (int kind, const SceneTargetFractions& current) noexcept
{
    SceneSetup setup;
    setup.bank = customBank;
    setup.selectedDepth = 1.0f;
    setup.customRelativeControls = true;
    setup.globalSculpt = true;

    // Only the row lookup is clamped: kind 12 reads row 9, but cornersFor still receives 12 and so
    // uses its default corners.
    const auto& row = kSceneStartKinds[static_cast<size_t> (std::clamp (kind, 0, kSceneStartKindCount - 1))];
    for (size_t lane = 0; lane < row.size(); ++lane)
    {
        const int target = row[lane];
        auto& entry = setup.customEntries[lane];
        entry.target = target;
        entry.curve = smoothStepCurve;
        // With lane 0 the entry feeds no modulation lane; SceneState::evaluateTargets returns 0
        // for it.
        entry.lane = 0;

        // The target indexes the fractions without a check, so a code added to the kind table must
        // lie within 0 and sceneTarget::count - 1.
        const float stored = current[static_cast<size_t> (target)];
        // std::clamp passes NaN through, so NaN is caught first; infinities are handled by the
        // clamp, +inf becoming 1 and -inf 0.
        const float v = std::isnan (stored) ? 0.0f : std::clamp (stored, 0.0f, 1.0f);
        // Filled before the spread is known, so a target without a rule keeps four equal corners
        // and stays still across the pad.
        entry.corners.fill (v);

        const auto spread = cornersFor (target, kind, v, sceneTargetValue (target, v));
        if (!spread.moves)
            continue;
        entry.corners[0] = spread.cornerA;
        // The spread holds B, C and D at 0..2, which are corners 1..3 of the entry.
        for (size_t k = 0; k < spread.others.size(); ++k)
            entry.corners[k + 1] = normaliseSceneTargetValue (target, spread.others[k]);
    }
    return setup;
}

const std::array<SceneSetup, kBuiltInSceneStartCount>& builtInSceneStarts() noexcept
{
    // A function-local static is built once even when threads race for the first call, and the
    // returned reference stays valid until static destruction.
    static const auto starts = buildBuiltInSceneStarts();
    return starts;
}

void applyBuiltInSceneStart (SceneBlock& scene, int map, float x, float y, float depth) noexcept
{
    if (map < 1 || map > kBuiltInSceneStartCount)
        return;

    constexpr auto corners = static_cast<size_t> (SceneBlock::cornerCount);
    const auto& start = builtInSceneStarts()[static_cast<size_t> (map - 1)];
    for (size_t lane = 0; lane < static_cast<size_t> (SceneBlock::laneCount); ++lane)
    {
        const auto& entry = start.customEntries[lane];
        scene.lanes[lane] = SceneLane{ entry.target, static_cast<float> (entry.curve), entry.lane };
        // Corners lie lane after lane in one flat array: with four per lane, lane index 2 starts
        // at element 8.
        std::copy (
            entry.corners.begin(), entry.corners.end(), scene.laneCorners.begin() + (ptrdiff_t) (lane * corners));
    }

    scene.sceneMode = customBank;
    scene.customRelativeControls = true;
    scene.globalSculpt = true;
    scene.manualCustomPitch = false;

    // The custom bank's corners back at A (0, 1), B (1, 1), C (0, 0), D (1, 0).
    const VectorCornerLayout standard{};
    // Each bank owns four x, y pairs, so the custom bank's anchors start at element 3 * 4 * 2 =
    // 24.
    const auto bankAnchors = scene.anchors.begin() + (ptrdiff_t) (customBank * corners * 2);
    std::copy (standard.points.begin(), standard.points.end(), bankAnchors);
    // The layout is written twice because an unlayered scene reads the active anchors and a
    // layered one reads the bank's own.
    std::copy (standard.points.begin(), standard.points.end(), scene.activeAnchors.begin());

    const auto bank = static_cast<size_t> (customBank);
    // The position and depth go to the bank's layer entries, the pad and the block alike, since
    // readers choose between these copies by mode; they must stay equal. The values are stored
    // unclamped.
    scene.layerPositions[bank * 2] = x;
    scene.layerPositions[bank * 2 + 1] = y;
    scene.vectorX = x;
    scene.vectorY = y;
    scene.vectorAmount = depth;
    scene.sceneDepth = depth;
    scene.layerDepths[bank] = depth;
}

} // namespace velmor
