/*
 * Drives a prepared Voice frame by frame and checks what the source stage leaves behind: the
 * per-source values, the stereo pair of each source, the ring pair and the running state that
 * passes from one frame to the next. A test writes its inputs straight into the voice's ramps,
 * parameters and frame offsets, then lets computeSourceValues turn them into gains and positions
 * before renderSources sums the unison units. Expected results come from a formula worked out in
 * the test or from a second voice built the same way, so two voices can be compared sample by
 * sample from frame 0. A change to the unison settings takes effect through a new layout, which
 * has to come before the next frame. The last test compares a voice that has stored values from
 * earlier frames with one that computes them for the first time.
 */
#include "engine/voice/SourceShaping.h"
#include "engine/voice/Voice.h"
#include "support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace
{

using velmor::SourceOffsetEntries;
using velmor::Voice;

constexpr double engineRate = 48000.0;
constexpr double periodHz = 480.0; ///< 200 frames per cycle at the 2x render rate
constexpr int periodFrames = 200;
constexpr float nan = std::numeric_limits<float>::quiet_NaN();

/** A prepared voice with source A enabled at full level, one unison unit, no
    spread, and every unit of every source at 480 Hz. */
std::unique_ptr<Voice> makeVoice()
{
    auto voice = std::make_unique<Voice>();
    voice->prepare (engineRate, {});
    auto& synth = voice->params.synth;
    synth.sourceSwitches.sourceEnabled = { true, false, false, false };
    synth.sourceCore.stereoSpread = {};
    synth.sourceCore.unisonVoices = { 1, 1, 1, 1 };

    // Setting current and target value together leaves no ramp in progress, so the first frame
    // already has the final value and tests can compare from frame 0.
    auto& ramps = voice->ramps;
    for (int s = 0; s < Voice::sourceCount; ++s)
    {
        // B, C and D stay at level 0, so a test that switches one of them on still hears nothing
        // of it in its own pair until it raises the level too.
        ramps.sourceLevels[s].setCurrentAndTargetValue (s == 0 ? 1.0f : 0.0f);
        ramps.sourcePans[s].setCurrentAndTargetValue (0.0f);
        ramps.warpAmounts[s].setCurrentAndTargetValue (0.0f);
        // The frequency goes to each unit of the source, not just the one in use, so a test that
        // raises the unison count finds the added units tuned as well.
        for (auto& unit : voice->sourceUnits (s))
            unit.setFrequency (periodHz);
    }
    ramps.fmAmount.setCurrentAndTargetValue (0.0f);
    ramps.ringAmount.setCurrentAndTargetValue (0.0f);
    ramps.vectorAmount.setCurrentAndTargetValue (0.0f);
    for (auto& weight : ramps.sculptWeights)
        weight.setCurrentAndTargetValue (0.0f);

    // The flag is cleared first so that the update works from the unison counts and spread written
    // above.
    voice->unisonLayoutReady = false;
    voice->updateUnisonLayout();
    return voice;
}

// To be called after a change to the unison counts, the stereo spread or the own-unison mask and
// before the next step, because the gains and pan tables come from the layout.
void layoutAgain (Voice& voice)
{
    voice.unisonLayoutReady = false;
    voice.updateUnisonLayout();
}

/** One frame of the stage: the per-source values, then the unison loop. */
void step (Voice& voice)
{
    // The order matters: the unison loop works with the gains and run flags that this call puts
    // into the frame.
    voice.computeSourceValues();
    voice.renderSources();
}

// Collects the pair of one source after each frame, as a copy, because the next step overwrites
// the frame. The voice moves on by the given number of frames, so a second call on the same voice
// continues where the first one stopped.
std::vector<std::array<float, 2>> renderPairs (Voice& voice, int source, int frames)
{
    std::vector<std::array<float, 2>> pairs;
    for (int n = 0; n < frames; ++n)
    {
        step (voice);
        pairs.push_back (voice.frame.sourcePairs[static_cast<size_t> (source)]);
    }
    return pairs;
}

// Largest magnitude over both channels, 0 for an empty list. A NaN sample is passed over, since
// the running result stands first in the list and a comparison with NaN is false; tests that care
// about finite output check that separately.
float peak (const std::vector<std::array<float, 2>>& pairs)
{
    float result = 0.0f;
    for (const auto& pair : pairs)
        result = std::max ({ result, std::abs (pair[0]), std::abs (pair[1]) });
    return result;
}

//==============================================================================

TEST (VoiceSourceRender, FullLevelSourceIsPeriodicAndPannedToTheCentre)
{
    auto voice = makeVoice();
    // Six cycles are rendered, and frames 600 to 799 are compared with 800 to 999, which leaves
    // the first three cycles for the output to settle.
    const auto pairs = renderPairs (*voice, 0, 6 * periodFrames);

    EXPECT_GT (peak (pairs), 0.1f);
    for (int n = 3 * periodFrames; n < 4 * periodFrames; ++n)
    {
        EXPECT_NEAR (pairs[n][0], pairs[n + periodFrames][0], 2.0e-3f) << n;
        EXPECT_FLOAT_EQ (pairs[n][0], pairs[n][1]) << "a centred unit feeds both sides alike";
    }
    // These sources are switched off, so their pairs must be exactly zero, not merely small.
    for (int s = 1; s < 4; ++s)
        EXPECT_EQ (voice->frame.sourcePairs[s], (std::array<float, 2>{})) << "silent source " << s;
}

// One setting of the gain inputs of source A. The expected factor is relative to the reference
// voice, which has level 1, no offset and vector depth 0.
struct ScalingCase
{
    const char* label;
    float level;
    float levelOffset;
    float vectorAmount;
    float vectorX, vectorY;
    float expectedFactor;
};

TEST (VoiceSourceRender, OutputFollowsLevelMultiplierAndVectorGain)
{
    // The factor is level x clamp (1 + offset, 0, 2) x vector gain. An offset of 3 gives 1 + 3 =
    // 4, capped at 2, and an offset of -2 gives -1, raised to 0. At full vector depth corner A
    // lies at x 0, y 1 and corner B at x 1, y 1; the centre gives A the gain 0.5.
    const std::array<ScalingCase, 7> cases{ {
        { "half level", 0.5f, 0.0f, 0.0f, 0.5f, 0.5f, 0.5f },
        { "level offset raises the multiplier", 1.0f, 0.5f, 0.0f, 0.5f, 0.5f, 1.5f },
        { "multiplier is capped at 2", 1.0f, 3.0f, 0.0f, 0.5f, 0.5f, 2.0f },
        { "negative offset mutes", 1.0f, -2.0f, 0.0f, 0.5f, 0.5f, 0.0f },
        { "vector centre at full depth", 1.0f, 0.0f, 1.0f, 0.5f, 0.5f, 0.5f },
        { "vector on corner A", 1.0f, 0.0f, 1.0f, 0.0f, 1.0f, 1.0f },
        { "vector on corner B", 1.0f, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f },
    } };

    auto reference = makeVoice();
    const auto expected = renderPairs (*reference, 0, 2 * periodFrames);

    for (const auto& c : cases)
    {
        auto voice = makeVoice();
        voice->ramps.sourceLevels[0].setCurrentAndTargetValue (c.level);
        // Written once for the whole run: the offset holds over all the frames, as the per-frame
        // comparison below requires.
        voice->frame.offsets[SourceOffsetEntries::level[0]] = c.levelOffset;
        voice->ramps.vectorAmount.setCurrentAndTargetValue (c.vectorAmount);
        voice->ramps.vectorX.setCurrentAndTargetValue (c.vectorX);
        voice->ramps.vectorY.setCurrentAndTargetValue (c.vectorY);

        const auto pairs = renderPairs (*voice, 0, 2 * periodFrames);
        for (size_t n = 0; n < pairs.size(); ++n)
            ASSERT_NEAR (pairs[n][0], expected[n][0] * c.expectedFactor, 1.0e-6f) << c.label << ", frame " << n;
    }
}

TEST (VoiceSourceRender, UnisonSumWeighsEachUnitByItsGains)
{
    auto voice = makeVoice();
    auto& synth = voice->params.synth;
    synth.sourceCore.unisonVoices[0] = 3;
    synth.sourceCore.stereoSpread[0] = 0.8f;
    layoutAgain (*voice);
    // Detuned to 480, 484.8 and 489.6 Hz, so the units drift apart and a sum that swapped or
    // dropped a unit's pan gain would show.
    for (int u = 0; u < 3; ++u)
        voice->sourceUnits (0)[u].setFrequency (periodHz * (1.0 + 0.01 * u));
    // Gives the multiplier 1 - 0.25 = 0.75, which is also the gain, since the level and the vector
    // gain are 1.
    voice->frame.offsets[SourceOffsetEntries::level[0]] = -0.25f;

    // The unison gain keeps the power of the sum level as units are added: 1 / sqrt (3), about
    // 0.577, for three units.
    const float c = voice->unisonLayout.unisonGain;
    EXPECT_NEAR (c, 1.0f / std::sqrt (3.0f), 1.0e-6f);
    for (int n = 0; n < 300; ++n)
    {
        step (*voice);
        const auto& values = voice->frame.sources[0];
        float left = 0.0f, right = 0.0f;
        for (int u = 0; u < 3; ++u)
        {
            // After a step this holds the unit's output of the frame just rendered, before pan,
            // source gain and unison gain. The sum can therefore be rebuilt from it, with table 0
            // for the left side of source A and table 1 for the right.
            const float mid = voice->sourceRender.previousOutputs[0][u];
            left += mid * voice->unisonPanGainTables[0][u];
            right += mid * voice->unisonPanGainTables[1][u];
        }
        ASSERT_NEAR (voice->frame.sourcePairs[0][0], left * values.gain * c, 1.0e-6f) << n;
        ASSERT_NEAR (voice->frame.sourcePairs[0][1], right * values.gain * c, 1.0e-6f) << n;
        ASSERT_FLOAT_EQ (values.gain, 0.75f);
    }
}

TEST (VoiceSourceRender, FmFromASilentSourceBLeavesSourceAUnchanged)
{
    auto reference = makeVoice();
    const auto expected = renderPairs (*reference, 0, 300);

    // B is silenced by taking the bank from its units, not by its level: the level and the switch
    // of B do not reach the FM path, as the second half of this test shows.
    auto silentB = makeVoice();
    silentB->ramps.fmAmount.setCurrentAndTargetValue (1.0f);
    for (auto& unit : silentB->sourceUnits (1))
        unit.bank = nullptr; // a unit without a bank renders silence
    // Exact equality is meant here: with full FM depth and a modulator of 0, not a single bit of A
    // may change.
    EXPECT_EQ (renderPairs (*silentB, 0, 300), expected);

    // B is still switched off and at level 0, yet its units run and their raw output modulates A.
    // At 720 Hz against 480 Hz the modulator does not simply repeat with each cycle of A.
    auto soundingB = makeVoice();
    soundingB->ramps.fmAmount.setCurrentAndTargetValue (1.0f);
    for (auto& unit : soundingB->sourceUnits (1))
        unit.setFrequency (periodHz * 1.5);
    const auto modulated = renderPairs (*soundingB, 0, 300);
    float largestDifference = 0.0f;
    for (size_t n = 0; n < modulated.size(); ++n)
        largestDifference = std::max (largestDifference, std::abs (modulated[n][0] - expected[n][0]));
    EXPECT_GT (largestDifference, 0.01f) << "B's output moves A's phase";
}

// One setting of the first warp slot of source A. The tapped value stands in for the previous
// output of B, the expected phase is in cycles and goes to the reference voice, and the expected
// gain scales that reference.
struct WarpSlotCase
{
    const char* label;
    int type;
    float amount;
    float tappedValue;
    double expectedPhase;
    float expectedGain;
};

TEST (VoiceSourceRender, WarpSlotsModulateFromTheTappedPreviousOutput)
{
    // 8 d^4 x 4 = 0.25 cycles: a phase shift that shows in the waveform.
    const float quarter = std::pow (1.0f / 128.0f, 0.25f);
    // Type 1 shifts the phase by 8 d^4 x clamp (tap, -4, 4) cycles: with d^4 = 1/128 a tap of 2
    // gives 0.125, and d = 1 with the clamped tap gives 32 whole cycles, which leaves the waveform
    // as it was. Type 3 has the gain 1 - d + d x tap, so 0.5 + 0.5 x 0.6 = 0.8. Type 4 first maps
    // the tap to (1 + tap) / 2, so 0.5 + 0.5 x 0.8 = 0.9. A tap that is not finite leaves phase
    // and gain alone.
    const std::array<WarpSlotCase, 9> cases{ {
        { "phase modulation clamps the tap to +4", 1, quarter, 10.0f, 0.25, 1.0f },
        { "phase modulation clamps the tap to -4", 1, quarter, -10.0f, -0.25, 1.0f },
        { "phase modulation below the clamp", 1, quarter, 2.0f, 0.125, 1.0f },
        { "full amount adds 32 whole cycles", 1, 1.0f, 10.0f, 0.0, 1.0f },
        { "non-finite tap adds nothing", 1, quarter, nan, 0.0, 1.0f },
        { "amplitude modulation at half amount", 3, 0.5f, 0.6f, 0.0, 0.8f },
        { "unipolar amplitude modulation", 4, 0.5f, 0.6f, 0.0, 0.9f },
        { "amplitude modulation by zero", 3, 1.0f, 0.0f, 0.0, 0.0f },
        { "non-finite tap leaves the gain", 3, 0.5f, nan, 0.0, 1.0f },
    } };

    for (const auto& c : cases)
    {
        // Both voices get the same switches and the same warp amount, so the slot itself, or the
        // phase offset that stands for it, is the sole difference between them.
        const auto configure = [&c] (Voice& voice, bool withSlot)
        {
            auto& synth = voice.params.synth;
            synth.sourceSwitches.sourceEnabled[1] = true;
            voice.crossModulationSlotsActive = true;
            voice.ramps.warpAmounts[0].setCurrentAndTargetValue (c.amount);
            // The reference takes the expected shift as a phase offset instead. It stays put for
            // the whole run, since offsets glide only while control.phaseOffsetsMoving is set.
            if (withSlot)
            {
                synth.voiceExtras.warpSlotTypes[0][0] = c.type;
                synth.voiceExtras.warpSlotTaps[0][0] = 2; // source B
            }
            else
                voice.sourceRender.phaseOffsets[0][0] = static_cast<float> (c.expectedPhase);
        };

        auto voice = makeVoice();
        auto reference = makeVoice();
        configure (*voice, true);
        configure (*reference, false);

        for (int n = 0; n < 300; ++n)
        {
            // Has to be written again before each step, because rendering B stores B's own output
            // in the same place. The slot of A reads the value left from before the frame.
            voice->sourceRender.previousOutputs[1][0] = c.tappedValue;
            step (*voice);
            step (*reference);
            ASSERT_NEAR (voice->frame.sourcePairs[0][0], reference->frame.sourcePairs[0][0] * c.expectedGain, 2.0e-5f)
                << c.label << ", frame " << n;
        }
    }
}

// The ordered path is chosen for the voice as a whole: the settings that ask for it sit on source
// C, while the slot that reveals it belongs to source A.
TEST (VoiceSourceRender, WarpSlotsActOnlyOnTheOrderedPath)
{
    struct PathCase
    {
        const char* label;
        bool slotsActive;
        bool waveCircuit;
        float equalPower;
        int synthesisCore;
        bool ordered;
    };
    // The slot flag alone is enough. The wave circuit or synthesis core 2 needs a non-zero control
    // value 34 as well; that value without either of them, or the wave circuit without it, stays
    // on the simple path.
    const std::array<PathCase, 5> cases{ {
        { "simple path", false, false, 1.0f, 0, false },
        { "slots switched on", true, false, 0.0f, 0, true },
        { "wave circuit with a further control on", false, true, 1.0f, 0, true },
        { "wave circuit alone", false, true, 0.0f, 0, false },
        { "spectrum core with a further control on", false, false, 0.5f, 2, true },
    } };

    for (const auto& c : cases)
    {
        auto voice = makeVoice();
        auto& synth = voice->params.synth;
        voice->crossModulationSlotsActive = c.slotsActive;
        synth.sources[2].waveCircuit = c.waveCircuit;
        synth.sources[2].waveCircuitValues[34] = c.equalPower; // P35
        synth.voiceExtras.synthesisCore[2] = c.synthesisCore;
        // Amplitude modulation of A by an empty tap at full amount: silence, but only where slots act.
        synth.voiceExtras.warpSlotTypes[0][0] = 3;
        voice->ramps.warpAmounts[0].setCurrentAndTargetValue (1.0f);

        const auto pairs = renderPairs (*voice, 0, periodFrames);
        // With type 3 at full amount the gain is 1 - 1 + 1 x 0 = 0, so exact silence means that
        // the slot was processed and a signal means that it was passed over.
        EXPECT_EQ (peak (pairs) == 0.0f, c.ordered) << c.label;
    }
}

// The cross-warp source works like a phase modulation slot, but gives way as soon as the first
// slot has a type of its own. With type 3 in the slot, a phase shift that still got through would
// break the match with the unshifted reference.
TEST (VoiceSourceRender, CrossWarpSourceActsOnlyThroughAnEmptySlot)
{
    const float quarter = std::pow (1.0f / 128.0f, 0.25f);
    for (const int slotType : { 0, 3 })
    {
        auto voice = makeVoice();
        auto reference = makeVoice();
        // The reference keeps the warp amount without a slot type or a cross-warp source, so the
        // amount by itself must change nothing in A.
        for (auto* v : { voice.get(), reference.get() })
        {
            v->params.synth.sourceSwitches.sourceEnabled[1] = true;
            v->crossModulationSlotsActive = true;
            v->ramps.warpAmounts[0].setCurrentAndTargetValue (quarter);
        }
        voice->params.synth.voiceExtras.crossWarp1Source[0] = 2;
        voice->params.synth.voiceExtras.warpSlotTypes[0][0] = slotType;
        voice->params.synth.voiceExtras.warpSlotTaps[0][0] = 0; // a slot without a tap reads 0
        if (slotType == 0)
            reference->sourceRender.phaseOffsets[0][0] = 0.25f;

        for (int n = 0; n < 200; ++n)
        {
            // 5 lies above the clamp of 4, so the shift is 8 x 1/128 x 4 = 0.25 cycles, the offset
            // the reference received.
            voice->sourceRender.previousOutputs[1][0] = 5.0f;
            step (*voice);
            step (*reference);
            // Type 3 with a zero tap gives the gain 1 - d.
            const float gain = slotType == 0 ? 1.0f : 1.0f - quarter;
            ASSERT_NEAR (voice->frame.sourcePairs[0][0], reference->frame.sourcePairs[0][0] * gain, 2.0e-5f)
                << "slot type " << slotType << ", frame " << n;
        }
    }
}

// One setting of level and offset under either level law. The gain expected by the test is the
// product of the two expected values, as the vector gain is 1.
struct LevelLawCase
{
    const char* label;
    bool squareRootLaw;
    bool enabled;
    float level;
    float offset;
    float expectedLevel;
    float expectedMultiplier;
};

TEST (VoiceSourceRender, LevelLaws)
{
    // Under the square root law the offset is added to the root and the sum is squared: sqrt
    // (0.25) + 0.5 = 1 gives 1. The sum is clamped at 0 before squaring, otherwise 1 - 1.5 = -0.5
    // would come back as 0.25. The offset is used up there, so the multiplier stays at 1. Under
    // the linear law the level is left alone and the offset moves the multiplier 1 + offset within
    // 0 to 2.
    const std::array<LevelLawCase, 9> cases{ {
        { "square root: 0.25 and offset 0.5 give 1", true, true, 0.25f, 0.5f, 1.0f, 1.0f },
        { "square root without offset", true, true, 0.25f, 0.0f, 0.25f, 1.0f },
        { "square root clamps at 0", true, true, 1.0f, -1.5f, 0.0f, 1.0f },
        { "square root of a disabled source", true, false, 1.0f, 0.0f, 0.0f, 1.0f },
        { "square root of a non-finite level", true, true, nan, 0.0f, 0.0f, 1.0f },
        { "linear: the offset acts through the multiplier", false, true, 0.25f, 0.5f, 0.25f, 1.5f },
        { "linear multiplier floor", false, true, 0.25f, -3.0f, 0.25f, 0.0f },
        { "linear multiplier ceiling", false, true, 0.25f, 3.0f, 0.25f, 2.0f },
        { "non-finite offset counts as 0", false, true, 0.5f, nan, 0.5f, 1.0f },
    } };

    for (const auto& c : cases)
    {
        auto voice = makeVoice();
        voice->sourceSettings.squareRootLevelLaw = c.squareRootLaw;
        voice->params.synth.sourceSwitches.sourceEnabled[0] = c.enabled;
        voice->ramps.sourceLevels[0].setCurrentAndTargetValue (c.level);
        voice->frame.offsets[SourceOffsetEntries::level[0]] = c.offset;
        // No rendering is needed: level, multiplier and gain are settled before the unison loop
        // starts.
        voice->computeSourceValues();
        const auto& values = voice->frame.sources[0];
        EXPECT_NEAR (values.level, c.expectedLevel, 1.0e-6f) << c.label;
        EXPECT_NEAR (values.levelMultiplier, c.expectedMultiplier, 1.0e-6f) << c.label;
        EXPECT_NEAR (values.gain, c.expectedLevel * c.expectedMultiplier, 1.0e-6f) << c.label;
    }
}

// The key range acts on the level of a source, so a note outside it mutes that source while the
// others keep theirs.
TEST (VoiceSourceRender, NoteOutsideAKeyRangeSilencesOnlyThatSource)
{
    auto voice = makeVoice();
    auto& synth = voice->params.synth;
    synth.sourceSwitches.sourceEnabled = { true, true, true, false };
    for (int s = 0; s < 3; ++s)
        voice->ramps.sourceLevels[s].setCurrentAndTargetValue (1.0f);
    synth.sources[1].keyLow = 50;  // above the note
    synth.sources[2].keyHigh = 39; // below the note
    voice->note = 40;

    voice->computeSourceValues();
    EXPECT_EQ (voice->frame.sources[0].level, 1.0f);
    EXPECT_EQ (voice->frame.sources[1].level, 0.0f);
    EXPECT_EQ (voice->frame.sources[2].level, 0.0f);

    const auto a = renderPairs (*voice, 0, 100);
    EXPECT_GT (peak (a), 0.05f);
    // B goes on running at level 0, but its pair must be exactly zero.
    EXPECT_EQ (voice->frame.sourcePairs[1], (std::array<float, 2>{}));

    synth.sources[1].keyLow = 40; // the range includes its bounds
    voice->computeSourceValues();
    EXPECT_EQ (voice->frame.sources[1].level, 1.0f);
}

// One setting that decides whether source C or D is rendered in a frame.
struct GateCase
{
    const char* label;
    float level;
    int engine;
    bool enabled;
    bool expectRuns;
};

TEST (VoiceSourceRender, SourcesCAndDRunOnlyWhenAudibleOrAlwaysRunningEngines)
{
    // The level has to be strictly above 1.0e-6: exactly that value does not run, twice that value
    // does. Engine 4 runs even at level 0.
    const std::array<GateCase, 5> cases{ {
        { "level 0 on engine 0", 0.0f, 0, true, false },
        { "a level at the floor", 1.0e-6f, 0, true, false },
        { "a level above the floor", 2.0e-6f, 0, true, true },
        { "engine 4 at level 0", 0.0f, 4, true, true },
        { "disabled without a sample set", 0.0f, 0, false, false },
    } };

    for (int s : { 2, 3 })
        for (const auto& c : cases)
        {
            auto voice = makeVoice();
            voice->params.synth.sourceSwitches.sourceEnabled[s] = c.enabled;
            voice->ramps.sourceLevels[s].setCurrentAndTargetValue (c.level);
            auto& unit = voice->sourceUnits (s)[0];
            unit.settings.head.engineId = c.engine;
            // A running unit at 480 Hz moves on by 480 / 96000 = 0.005 cycles in a frame, so
            // comparing the phase before and after shows whether it was rendered. The comparison
            // is made for engine 0; for engine 4 the run flag alone is checked.
            const double phaseBefore = unit.phase;

            step (*voice);
            EXPECT_EQ (voice->frame.sources[s].runs, c.expectRuns) << c.label << ", source " << s;
            if (c.engine == 0)
                EXPECT_EQ (unit.phase != phaseBefore, c.expectRuns) << c.label << ", source " << s;
        }

    // A and B are not gated by their level. Here B is switched off at level 0 and still counts as
    // running, which the FM from B to A relies on.
    auto voice = makeVoice();
    voice->computeSourceValues();
    EXPECT_TRUE (voice->frame.sources[0].runs && voice->frame.sources[1].runs) << "A and B always run";
}

TEST (VoiceSourceRender, HardSyncRestartsBAtItsPhaseWhenAWraps)
{
    // Plays five cycles of A with B at 310 Hz, a frequency that does not fit into A's cycle, so a
    // B that was not restarted drifts against A. The counter goes up whenever A wraps, whatever
    // the sync mode is.
    const auto run = [] (int syncMode, Voice& voice, int& restarts)
    {
        auto& synth = voice.params.synth;
        synth.sourceSwitches.sourceEnabled[1] = true;
        synth.filterRouting.syncMode = syncMode;
        synth.sourceCore.phase[1] = 0.25f;
        for (auto& unit : voice.sourceUnits (1))
            unit.setFrequency (310.0);

        restarts = 0;
        for (int n = 0; n < 5 * periodFrames; ++n)
        {
            step (voice);
            if (voice.sourceUnits (0)[0].cycleWrapped)
            {
                ++restarts;
                // The phase read after the step is exactly the start phase of B, so no advance of
                // B may follow the restart within the same frame.
                if (syncMode == 1)
                    EXPECT_DOUBLE_EQ (voice.sourceUnits (1)[0].phase, 0.25) << "frame " << n;
            }
        }
    };

    auto synced = makeVoice();
    int restarts = 0;
    run (1, *synced, restarts);
    // Five cycles are rendered and at least four wraps are asked for, so the test does not hang on
    // where A starts in its cycle.
    EXPECT_GE (restarts, 4);

    auto free = makeVoice();
    run (0, *free, restarts);
    // Modes other than 1 leave B running freely: after the same 1000 frames its phase must equal
    // that of mode 0 to the last bits.
    for (int mode : { 2, -1 })
    {
        auto other = makeVoice();
        run (mode, *other, restarts);
        EXPECT_DOUBLE_EQ (other->sourceUnits (1)[0].phase, free->sourceUnits (1)[0].phase) << "sync mode " << mode;
    }
    EXPECT_NE (synced->sourceUnits (1)[0].phase, free->sourceUnits (1)[0].phase);
}

TEST (VoiceSourceRender, HardSyncSpreadsTheRestartPhaseOverTheUnison)
{
    auto voice = makeVoice();
    auto& synth = voice->params.synth;
    synth.sourceSwitches.sourceEnabled[1] = true;
    synth.filterRouting.syncMode = 1;
    synth.sourceCore.unisonVoices[0] = 3;
    // The base phase is taken from B's own setting at index 1, while the random amount, the spread
    // and the shared unison count come from index 0.
    synth.sourceCore.phase[1] = 0.25f;
    synth.sourceCore.randomPhase[0] = 0.1f;
    synth.sourceCore.unisonPhaseSpread[0] = 0.4f;
    // The random value q is fixed, so the random part is 0.5 x 0.1 = 0.05 cycles for each unit.
    voice->noteState.randomValues[0] = 0.5f;
    layoutAgain (*voice);

    // phase - q x randomPhase - (2u / (N - 1) - 1) x 0.25 x spread
    const std::array<double, 3> expected{ 0.25 - 0.05 + 0.1, 0.25 - 0.05, 0.25 - 0.05 - 0.1 };
    int checked = 0;
    for (int n = 0; n < 3 * periodFrames; ++n)
    {
        step (*voice);
        if (!voice->sourceUnits (0)[0].cycleWrapped)
            continue;
        ++checked;
        for (int u = 0; u < 3; ++u)
            EXPECT_NEAR (voice->sourceUnits (1)[u].phase, expected[u], 1.0e-6) << "unit " << u;
    }
    // Guards against a loop that met no wrap and so compared nothing.
    EXPECT_GE (checked, 2);
}

TEST (VoiceSourceRender, PhaseOffsetsGlideWithAFiveMillisecondConstant)
{
    auto voice = makeVoice();
    // What remains of the distance to the target after one frame. At 96000 frames per second the
    // constant spans 480 frames, so keep is exp (-1/480), about 0.9979, and the first step covers
    // about 0.00104 of the 0.5.
    const float keep = static_cast<float> (std::exp (-1.0 / (0.005 * voice->renderRate)));
    voice->sourceRender.phaseOffsetTargets[2][5] = 0.5f;
    // Whoever writes a target has to raise this flag too, since the glide is skipped without it.
    voice->control.phaseOffsetsMoving = true;

    step (*voice);
    EXPECT_NEAR (voice->sourceRender.phaseOffsets[2][5], 0.5f * (1.0f - keep), 1.0e-7f);
    EXPECT_TRUE (voice->control.phaseOffsetsMoving);

    voice->sourceRender.phaseOffsetTargets[2][5] = 0.0f;
    // Close enough to the target to be set to it exactly. The flag then drops, as no offset is
    // left to move, and the later frames save the work.
    voice->sourceRender.phaseOffsets[2][5] = 5.0e-9f;
    step (*voice);
    EXPECT_EQ (voice->sourceRender.phaseOffsets[2][5], 0.0f) << "a tiny offset lands on its zero target";
    EXPECT_FALSE (voice->control.phaseOffsetsMoving);

    voice->sourceRender.phaseOffsetTargets[0][0] = 0.3f;
    step (*voice);
    EXPECT_EQ (voice->sourceRender.phaseOffsets[0][0], 0.0f) << "without the flag nothing glides";
}

// One setting of source A with the value expected in the flag for audible model engines.
struct ModelFlagCase
{
    const char* label;
    int engine;
    float level;
    float vectorX;
    bool expected;
};

TEST (VoiceSourceRender, ModelEngineFlagFollowsAudibleModelEngines)
{
    // Engines 7 and 13 count as model engines and 6 does not. The gain must also be above 0,
    // whether it is the level or the vector gain that takes it away: at x 1, y 1 the vector sits
    // on corner B and A gets nothing.
    const std::array<ModelFlagCase, 5> cases{ {
        { "engine 7 at full level", 7, 1.0f, 0.0f, true },
        { "engine 13 at full level", 13, 1.0f, 0.0f, true },
        { "engine 7 at level 0", 7, 0.0f, 0.0f, false },
        { "engine 6 at full level", 6, 1.0f, 0.0f, false },
        { "engine 7 with its vector gain at 0", 7, 1.0f, 1.0f, false },
    } };
    for (const auto& c : cases)
    {
        auto voice = makeVoice();
        // Starts from the opposite of the expected value, so a frame that left the flag untouched
        // would fail in each case.
        voice->frameState.decimation.modelEngineAudible = !c.expected;
        voice->sourceUnits (0)[0].settings.head.engineId = c.engine;
        voice->ramps.sourceLevels[0].setCurrentAndTargetValue (c.level);
        voice->ramps.vectorAmount.setCurrentAndTargetValue (1.0f);
        voice->ramps.vectorX.setCurrentAndTargetValue (c.vectorX);
        voice->ramps.vectorY.setCurrentAndTargetValue (1.0f);
        step (*voice);
        EXPECT_EQ (voice->frameState.decimation.modelEngineAudible, c.expected) << c.label;
    }
}

TEST (VoiceSourceRender, RingIsTheScaledProductOfAAndB)
{
    for (const float ring : { 1.0f, 0.5f, 0.0f })
    {
        auto voice = makeVoice();
        voice->params.synth.sourceSwitches.sourceEnabled[1] = true;
        voice->ramps.sourceLevels[1].setCurrentAndTargetValue (1.0f);
        voice->ramps.ringAmount.setCurrentAndTargetValue (ring);
        // At 600 Hz B differs from A, so the product cannot be mistaken for the square of one
        // source.
        for (auto& unit : voice->sourceUnits (1))
            unit.setFrequency (periodHz * 1.25);

        float largest = 0.0f;
        for (int n = 0; n < 300; ++n)
        {
            step (*voice);
            const float a = voice->sourceRender.previousOutputs[0][0];
            const float b = voice->sourceRender.previousOutputs[1][0];
            const auto& g = voice->unisonPanGainTables;
            // The product takes the raw unit outputs, so the levels of A and B do not enter. Its
            // left gain is the mean of the left pan gains of A (table 0) and B (table 2), scaled
            // by the ring amount and by a further 0.5.
            const float expected = (g[0][0] + g[2][0]) * 0.5f * a * b * ring * 0.5f;
            ASSERT_NEAR (voice->frame.ringPair[0], expected, 1.0e-6f) << ring << ", frame " << n;
            largest = std::max (largest, std::abs (voice->frame.ringPair[0]));
        }
        // Without this the comparison above could hold with both sides at 0 throughout.
        EXPECT_EQ (largest > 0.01f, ring > 0.0f) << ring;
    }
}

TEST (VoiceSourceRender, PerFrameValuesAddTheirOffsetsAndClamp)
{
    auto voice = makeVoice();
    auto& synth = voice->params.synth;
    auto& offsets = voice->frame.offsets;
    // The position is setting + drift share + own offset + common offset, clamped to 1. A takes
    // the whole drift: 0.2 + 0.2 + 0.1 + 0.05 = 0.55. C takes 0.67 of it and D takes -0.51, which
    // gives 0.5 - 0.102 + 0.05 = 0.448.
    synth.sourceCore.wavetablePosition = { 0.2f, 0.9f, 0.5f, 0.5f };
    voice->control.driftValue = 0.2f;
    offsets[SourceOffsetEntries::wave[0]] = 0.1f;
    offsets[SourceOffsetEntries::wave[1]] = 0.5f;
    offsets[SourceOffsetEntries::allWave] = 0.05f;
    voice->ramps.warpAmounts[2].setCurrentAndTargetValue (0.5f);
    // The own and the common warp offset add up: C reaches 0.5 + 0.25 + 0.5 = 1.25 and is clamped
    // to 1, while D gets the common 0.5 alone.
    offsets[SourceOffsetEntries::warp[2]] = 0.25f;
    offsets[SourceOffsetEntries::allWarp] = 0.5f;
    voice->ramps.fmAmount.setCurrentAndTargetValue (0.8f);
    // FM and ring amounts are kept within 0 to 1: 0.8 + 0.5 ends at 1 and 0.3 - 0.5 ends at 0.
    offsets[SourceOffsetEntries::fmAmount] = 0.5f;
    voice->ramps.ringAmount.setCurrentAndTargetValue (0.3f);
    offsets[SourceOffsetEntries::ringAmount] = -0.5f;

    voice->computeSourceValues();
    const auto& sources = voice->frame.sources;
    EXPECT_NEAR (sources[0].position, 0.2f + 0.2f + 0.1f + 0.05f, 1.0e-6f);
    EXPECT_EQ (sources[1].position, 1.0f) << "clamped";
    EXPECT_NEAR (sources[2].position, 0.5f + 0.2f * 0.67f + 0.05f, 1.0e-6f);
    EXPECT_NEAR (sources[3].position, 0.5f - 0.2f * 0.51f + 0.05f, 1.0e-6f);
    EXPECT_EQ (sources[2].warpAmount, 1.0f);
    EXPECT_EQ (sources[3].warpAmount, 0.5f);
    EXPECT_EQ (voice->frame.fmAmount, 1.0f);
    EXPECT_EQ (voice->frame.ringAmount, 0.0f);

    // The vector motion owns the pad: the voice's vector offsets count as 0.
    voice->ramps.vectorX.setCurrentAndTargetValue (0.25f);
    offsets[SourceOffsetEntries::vectorX] = 0.5f;
    voice->computeSourceValues();
    EXPECT_EQ (voice->frame.vectorX, 0.75f);
    synth.scene.vectorMotionEnabled = true;
    voice->computeSourceValues();
    EXPECT_EQ (voice->frame.vectorX, 0.25f);

    // The engine's vector offset folds back at the edge in mirror mode.
    synth.vectorMotion.boundary = 1;
    // The voice's own offset of 0.5 is still ignored, but this one counts: 0.25 + 0.9 = 1.15
    // passes the edge by 0.15 and folds back to 0.85.
    voice->modulationContext.vectorX = 0.9f;
    voice->computeSourceValues();
    EXPECT_NEAR (voice->frame.vectorX, 0.85f, 1.0e-6f);

    voice->ramps.vectorAmount.setCurrentAndTargetValue (0.7f);
    // The bypass wins over the ramp, which still stands at 0.7.
    voice->sourceSettings.vectorBypass = true;
    voice->computeSourceValues();
    EXPECT_EQ (voice->frame.vectorAmount, 0.0f) << "bypass";
}

TEST (VoiceSourceRender, VectorGainsAreCachedAndSkippedWhileInactive)
{
    auto voice = makeVoice();
    // x 1, y 0 is the corner of source D. At depth 0 the position has no effect, so the gains are
    // 1 and the corner cache is not filled.
    voice->ramps.vectorX.setCurrentAndTargetValue (1.0f);
    voice->ramps.vectorY.setCurrentAndTargetValue (0.0f);
    voice->computeSourceValues();
    for (const auto& values : voice->frame.sources)
        EXPECT_EQ (values.vectorGain, 1.0f) << "depth 0 on the default corners";
    EXPECT_FALSE (voice->vectorCornerCacheValid);

    voice->ramps.vectorAmount.setCurrentAndTargetValue (1.0f);
    voice->computeSourceValues();
    EXPECT_EQ (voice->frame.sources[3].vectorGain, 1.0f);
    EXPECT_EQ (voice->frame.sources[0].vectorGain, 0.0f);

    // A planted value shows where the gain comes from: as long as depth and position stay the same
    // it is read from the cache, and it gives way to a computed one once the valid flag is
    // cleared.
    voice->vectorCornerGains[0] = 0.125f; // unchanged inputs reuse the cached gains
    voice->computeSourceValues();
    EXPECT_EQ (voice->frame.sources[0].vectorGain, 0.125f);
    voice->vectorCornerCacheValid = false;
    voice->computeSourceValues();
    EXPECT_EQ (voice->frame.sources[0].vectorGain, 0.0f);
}

TEST (VoiceSourceRender, BlendWeightsFollowTheShaperPosition)
{
    auto voice = makeVoice();
    voice->ramps.vectorX.setCurrentAndTargetValue (0.25f);
    voice->ramps.vectorY.setCurrentAndTargetValue (1.0f);
    voice->computeSourceValues();
    for (const auto& values : voice->frame.sources)
        EXPECT_EQ (values.blend, 0.0f) << "no sculpt weight";

    // Any sculpt weight above 0 is meant to switch the blends on, but its size does not scale
    // them. They follow the bilinear corner weights: at x 0.25, y 1 source A gets 0.75 x 1, B gets
    // 0.25 x 1 and C gets 0.
    voice->ramps.sculptWeights[1].setCurrentAndTargetValue (0.6f);
    voice->computeSourceValues();
    EXPECT_NEAR (voice->frame.sources[0].blend, 0.75f, 1.0e-6f);
    EXPECT_NEAR (voice->frame.sources[1].blend, 0.25f, 1.0e-6f);
    EXPECT_EQ (voice->frame.sources[2].blend, 0.0f);

    // With a position of its own the shaper no longer follows the vector pad: x 1, y 0 puts the
    // whole blend on D although the pad still stands at 0.25, 1.
    voice->sourceSettings.shaperOwnPosition = true;
    voice->sourceSettings.shaperX = 1.0f;
    voice->sourceSettings.shaperY = 0.0f;
    voice->computeSourceValues();
    EXPECT_NEAR (voice->frame.sources[3].blend, 1.0f, 1.0e-6f);
}

TEST (VoiceSourceRender, SourceChainRunsBothSaturatorsThenTheSculpt)
{
    auto voice = makeVoice();
    auto& types = voice->params.synth.voiceExtras.warpSlotTypes[1];
    // Set by hand because no frame is rendered in this test; a step would work out the slot
    // amounts itself.
    voice->sourceRender.slotAmounts[1] = { 0.5f, 0.7f };

    types = { 3, 12 };
    EXPECT_EQ (voice->shapeSourceSample (1, 0.4f), 0.4f) << "types below 13 pass the signal";

    types = { 13, 14 };
    // The first slot feeds the second, each with its own amount. Swapping the two saturators would
    // give a different curve.
    const float chained = velmor::shapeSaturator (14, velmor::shapeSaturator (13, 0.4f, 0.5f), 0.7f);
    EXPECT_EQ (voice->shapeTwoStage (1, 0.4f), chained);
    EXPECT_EQ (voice->shapeSourceSample (1, 0.4f), chained);

    // The response to silence is taken off after the chain and before the sculpt. It belongs to
    // shapeSourceSample, while shapeTwoStage returns the chain as it is.
    voice->sourceRender.subtractSilenceResponse[1] = true;
    voice->sourceRender.silenceResponse[1] = 0.125f;
    EXPECT_EQ (voice->shapeSourceSample (1, 0.4f), chained - 0.125f);
    EXPECT_EQ (voice->shapeTwoStage (1, 0.4f), chained) << "the plain chain keeps its response";

    voice->ramps.sculptWeights[0].setCurrentAndTargetValue (1.0f);
    // With weight 0 at full and a blend of 1, the shaped signal is fully replaced by its cube,
    // taken of the value from which the silence response is already subtracted.
    voice->frame.sources[1].blend = 1.0f;
    const float y = chained - 0.125f;
    EXPECT_NEAR (voice->shapeSourceSample (1, 0.4f), y * y * y, 1.0e-6f);
}

TEST (VoiceSourceRender, SlotAmountsAndSilenceResponseAreSetPerFrame)
{
    auto voice = makeVoice();
    auto& extras = voice->params.synth.voiceExtras;
    extras.warpSlotTypes[1] = { 13, 20 };
    voice->ramps.warpAmounts[1].setCurrentAndTargetValue (0.4f);
    // The second slot has no ramp here: its amount is this setting plus the routed offset, 0.5 +
    // 0.3 = 0.8, while the first slot takes the warp ramp's 0.4.
    voice->sourceSettings.secondWarpAmount[1] = 0.5f;
    auto& routeOutput = voice->control.routeOutput;
    routeOutput.entries[0] = { 553, 0.3f }; // "osc2Warp2Amount"
    routeOutput.count = 1;

    step (*voice);
    EXPECT_EQ (voice->sourceRender.slotAmounts[1][0], 0.4f);
    EXPECT_NEAR (voice->sourceRender.slotAmounts[1][1], 0.8f, 1.0e-6f);
    // The silence response is the two-stage chain fed with 0 at the amounts of the current frame.
    // It is kept up to date even when the source does not subtract it.
    EXPECT_NEAR (voice->sourceRender.silenceResponse[1],
                 velmor::shapeSaturator (20, velmor::shapeSaturator (13, 0.0f, 0.4f), 0.8f),
                 1.0e-7f);
    EXPECT_FALSE (voice->sourceRender.subtractSilenceResponse[1]) << "only spectral sources subtract it";

    // 0.5 + 0.9 = 1.4 is cut to 1, and the new offset is seen by the very next frame.
    routeOutput.entries[0].offset = 0.9f;
    step (*voice);
    EXPECT_EQ (voice->sourceRender.slotAmounts[1][1], 1.0f) << "clamped";

    voice->hasSpectralFrames[1] = true;
    step (*voice);
    EXPECT_TRUE (voice->sourceRender.subtractSilenceResponse[1]);
}

TEST (VoiceSourceRender, PerSourceUnisonRunsEachSourceWithItsOwnCount)
{
    auto voice = makeVoice();
    auto& synth = voice->params.synth;
    synth.sourceSwitches.sourceEnabled[1] = true;
    voice->ramps.sourceLevels[1].setCurrentAndTargetValue (1.0f);
    synth.sourceCore.unisonVoices = { 2, 4, 1, 1 };
    // One bit for each source, so the value 2 is bit 1 and stands for B alone.
    voice->sourceSettings.ownUnisonMask = 2; // B has its own unison
    layoutAgain (*voice);
    // The layout has to span the largest count in use, here the four units of B and not the two of
    // A.
    ASSERT_EQ (voice->unisonLayout.totalCount, 4);

    step (*voice);
    step (*voice);
    const auto& outputs = voice->sourceRender.previousOutputs;
    for (int u = 0; u < 4; ++u)
        EXPECT_NE (outputs[1][u], 0.0f) << "B unit " << u;
    EXPECT_NE (outputs[0][1], 0.0f);
    // Unit 2 of A lies beyond A's count of 2, so its stored output is still the 0 it started with,
    // although the layout reaches further for B.
    EXPECT_EQ (outputs[0][2], 0.0f) << "A runs only its shared count";

    // c_B is 1 for a masked source, c_A the unison gain 1/sqrt (2).
    float left = 0.0f;
    for (int u = 0; u < 4; ++u)
        left += outputs[1][u] * voice->unisonPanGainTables[2][u];
    EXPECT_NEAR (voice->frame.sourcePairs[1][0], left, 1.0e-6f);
}

/** Every source on 16 units through the ordered path with every slot kind at work. */
void configureBusyVoice (Voice& voice)
{
    auto& synth = voice.params.synth;
    synth.sourceSwitches.sourceEnabled = { true, true, true, true };
    synth.sourceCore.unisonVoices = { 16, 16, 16, 16 };
    synth.filterRouting.syncMode = 1;
    voice.crossModulationSlotsActive = true;
    auto& extras = synth.voiceExtras;
    // The first slots hold the modulating types 1 to 4 and most of the second ones hold saturators
    // from 13 up, so modulation and shaping run together in one frame.
    extras.warpSlotTypes = { { { 1, 13 }, { 2, 18 }, { 3, 6 }, { 4, 22 } } };
    extras.warpSlotTaps = { { { 2, 0 }, { 6, 0 }, { 1, 0 }, { 5, 0 } } };
    extras.crossWarp2Source = { 3, 0, 0, 1 };
    voice.sourceSettings.noiseAsModulator = true;
    for (int s = 0; s < Voice::sourceCount; ++s)
    {
        voice.ramps.sourceLevels[s].setCurrentAndTargetValue (1.0f);
        voice.ramps.warpAmounts[s].setCurrentAndTargetValue (0.6f);
    }
    voice.ramps.fmAmount.setCurrentAndTargetValue (0.7f);
    voice.ramps.ringAmount.setCurrentAndTargetValue (1.0f);
    voice.ramps.sculptWeights[2].setCurrentAndTargetValue (0.8f);
    voice.ramps.vectorAmount.setCurrentAndTargetValue (0.5f);
    // Comes last, because the layout depends on the 16 units set above.
    layoutAgain (voice);
}

TEST (VoiceSourceRender, BusyFrameAllocatesNothingAndStaysFinite)
{
    auto voice = makeVoice();
    configureBusyVoice (*voice);
    step (*voice);

    // The counter starts after one full step, so work done once in the first frame is not counted.
    velmor::test::ScopedAllocationCounter counter;
    for (int n = 0; n < 500; ++n)
    {
        // The offset runs through 0 to 0.006 and differs from frame to frame. With the vector
        // depth at 0.5 this makes the corner gains be worked out again instead of being read from
        // the cache.
        voice->frame.offsets[SourceOffsetEntries::vectorX] = 0.001f * static_cast<float> (n % 7);
        step (*voice);
    }
    EXPECT_EQ (counter.allocations(), 0u);

    for (const auto& pair : voice->frame.sourcePairs)
        for (float sample : pair)
            EXPECT_TRUE (std::isfinite (sample));
}

TEST (VoiceSourceRender, NonFiniteInputsGiveFiniteOutputs)
{
    const float inf = std::numeric_limits<float>::infinity();
    auto voice = makeVoice();
    configureBusyVoice (*voice);
    for (auto& entry : voice->frame.offsets)
        entry = nan;
    // Has to follow the loop above, which would otherwise overwrite it with NaN.
    voice->frame.offsets[SourceOffsetEntries::level[1]] = inf;
    voice->control.driftValue = inf;
    // Together with the moving flag this sends a NaN into the glide, whose result is carried from
    // frame to frame.
    voice->sourceRender.phaseOffsetTargets[0][0] = nan;
    voice->control.phaseOffsetsMoving = true;
    voice->sourceRender.tapSignals = { nan, inf, -inf, nan };
    // The bad values are planted once, before the loop. Over 300 frames a NaN that found its way
    // into the fed-back state would keep showing up in the output.
    voice->sourceRender.previousOutputs[1].fill (nan);

    for (int n = 0; n < 300; ++n)
    {
        step (*voice);
        for (const auto& pair : voice->frame.sourcePairs)
            for (float sample : pair)
                ASSERT_TRUE (std::isfinite (sample)) << "frame " << n;
        for (float sample : voice->frame.ringPair)
            ASSERT_TRUE (std::isfinite (sample)) << "frame " << n;
    }
    // Silence is finite too, so the test also asks that the last frame still carries a signal.
    EXPECT_GT (std::abs (voice->frame.sourcePairs[0][0]) + std::abs (voice->frame.sourcePairs[0][1]), 0.0f)
        << "source A still sounds";
}

TEST (VoiceSourceRender, VoiceResetClearsTheRunningSourceState)
{
    auto voice = makeVoice();
    // Target and current offset are both planted, since a target that outlived the reset could
    // pull the offset away from 0 again.
    voice->sourceRender.phaseOffsetTargets[1][3] = 0.4f;
    voice->sourceRender.phaseOffsets[1][3] = 0.2f;
    voice->sourceRender.previousOutputs[2][0] = 0.7f;
    voice->sourceRender.linearFmPhases[0][0][1] = 0.3;
    voice->sourceRender.tapSignals[0] = 0.5f;
    voice->frameState.decimation.modelEngineAudible = true;

    voice->reset();
    EXPECT_EQ (voice->sourceRender.phaseOffsetTargets[1][3], 0.0f);
    EXPECT_EQ (voice->sourceRender.phaseOffsets[1][3], 0.0f);
    EXPECT_EQ (voice->sourceRender.previousOutputs[2][0], 0.0f);
    EXPECT_EQ (voice->sourceRender.linearFmPhases[0][0][1], 0.0);
    EXPECT_EQ (voice->sourceRender.tapSignals[0], 0.0f);
    EXPECT_FALSE (voice->frameState.decimation.modelEngineAudible);
}

} // namespace

namespace
{

/** One change to an input of the per-frame source values. */
struct SourceInputChange
{
    const char* label;
    // A plain function pointer, which a lambda converts to as long as it captures nothing. The
    // same change can thus be applied to two voices.
    void (*apply) (Voice&);
};

// Compares exactly, without a tolerance, because stored and newly computed values must be
// identical. A NaN in a compared field makes the result false. A field added to the values has to
// be added here to be covered.
bool sameValues (const velmor::SourceFrameValues& a, const velmor::SourceFrameValues& b)
{
    return a.position == b.position && a.level == b.level && a.levelMultiplier == b.levelMultiplier &&
           a.vectorGain == b.vectorGain && a.warpAmount == b.warpAmount && a.blend == b.blend && a.gain == b.gain &&
           a.runs == b.runs;
}

TEST (VoiceSourceValues, EveryInputChangeBetweenFramesIsSeenByTheNextFrame)
{
    // Each entry touches one input. The last one writes to the result instead: the value 7 must
    // not survive the next frame, so stored values may be reused only if the frame still holds
    // them.
    const SourceInputChange changes[] = {
        { "level ramp", [] (Voice& v) { v.ramps.sourceLevels[2].setCurrentAndTargetValue (0.5f); } },
        { "warp ramp", [] (Voice& v) { v.ramps.warpAmounts[1].setCurrentAndTargetValue (0.25f); } },
        { "fm ramp", [] (Voice& v) { v.ramps.fmAmount.setCurrentAndTargetValue (0.75f); } },
        { "vector depth", [] (Voice& v) { v.ramps.vectorAmount.setCurrentAndTargetValue (0.5f); } },
        { "sculpt weight", [] (Voice& v) { v.ramps.sculptWeights[0].setCurrentAndTargetValue (1.0f); } },
        { "level offset", [] (Voice& v) { v.frame.offsets[SourceOffsetEntries::level[0]] = -0.5f; } },
        { "wave offset", [] (Voice& v) { v.frame.offsets[SourceOffsetEntries::wave[3]] = 0.2f; } },
        { "all-warp offset", [] (Voice& v) { v.frame.offsets[SourceOffsetEntries::allWarp] = 0.4f; } },
        { "drift", [] (Voice& v) { v.control.driftValue = 0.1f; } },
        { "source switch", [] (Voice& v) { v.params.synth.sourceSwitches.sourceEnabled[0] = false; } },
        { "key range", [] (Voice& v) { v.params.synth.sources[0].keyLow = 100; } },
        { "wavetable position", [] (Voice& v) { v.params.synth.sourceCore.wavetablePosition[0] = 0.9f; } },
        { "level law", [] (Voice& v) { v.sourceSettings.squareRootLevelLaw = true; } },
        { "note", [] (Voice& v) { v.note = 20; } },
        { "external write to the frame", [] (Voice& v) { v.frame.sources[0].gain = 7.0f; } },
    };

    for (const auto& change : changes)
    {
        auto cached = makeVoice();
        // A note inside the key range that the range entry then moves away from: a low key of 100
        // silences A at note 60.
        cached->note = 60;
        cached->computeSourceValues();
        cached->computeSourceValues(); // the second frame is served from the stored values
        change.apply (*cached);
        cached->computeSourceValues();

        auto fresh = makeVoice();
        fresh->note = 60;
        // Applied before the first computation, so this voice has no earlier values to reuse and
        // shows what the changed inputs really give.
        change.apply (*fresh);
        fresh->computeSourceValues();

        for (size_t s = 0; s < 4; ++s)
            EXPECT_TRUE (sameValues (cached->frame.sources[s], fresh->frame.sources[s])) << change.label << " " << s;
        EXPECT_EQ (cached->frame.fmAmount, fresh->frame.fmAmount) << change.label;
        EXPECT_EQ (cached->frame.vectorAmount, fresh->frame.vectorAmount) << change.label;
    }
}

} // namespace
