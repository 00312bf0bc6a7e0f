/*
 * Checks that settings written into a voice's parameters arrive in its filter channels, ramps and
 * display words once the voice updates. A test builds a prepared voice, edits params or ramps,
 * calls updateFilters and reads back FilterUnit fields or displayState words. The option table
 * runs each of its rows twice, on filter 1 and on filter 3, through one shared helper, and the
 * single tests after it cover laws that combine several inputs, such as spread, reference pitch
 * and clamping. Channels lie in pairs: indices 0 and 1 belong to the first filter of a pair, 2 and
 * 3 to the second. Rows that expect a change-over need a configured voice that has already
 * processed a sample before the option changes.
 */
#include "engine/voice/Voice.h"
#include "engine/voice/VoiceFilterSetup.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <numbers>

namespace
{

using velmor::Filter34Settings;
using velmor::FilterUnit;
using velmor::Voice;

constexpr double hostRate = 48000.0;
// Value-initialised, so all four bank pointers are null; these tests drive the filters directly
// and need no wavetable.
const std::array<const velmor::WavetableBank*, 4> nullBanks{};

// Word indices into the voice's displayState, read with getFloat. Four consecutive words start at
// combStatusWord: status, slot index, step counter and hold counter, in that order.
constexpr int cutoff1Word = 1074;
constexpr int resonance1Word = 1076;
constexpr int combStatusWord = 1078;

/** A prepared voice with filters 1 and 2 at 1 kHz, no resonance, no spread,
    and filters 3 and 4 fed so that their configuration runs too. */
std::unique_ptr<Voice> preparedVoice()
{
    auto voice = std::make_unique<Voice>();
    // The tests that follow rely on this mode for a filter rate of twice the host rate: the phase
    // network row expects a factor of 2, and the frequency test uses 96000 Hz as its ceiling's
    // base.
    voice->params.synth.filterRouting.qualityMode = 1;
    voice->params.synth.filterRouting.filter34Input = true;
    voice->prepare (hostRate, nullBanks);
    auto& r = voice->ramps;
    for (size_t k = 0; k < 2; ++k)
    {
        // Cutoff ramps hold log2 of the frequency in Hz, so a test must convert before it sets
        // one. Current and target are set together, so no glide is under way when updateFilters
        // reads the ramp.
        r.cutoffs[k].setCurrentAndTargetValue (std::log2 (1000.0f));
        r.resonances[k].setCurrentAndTargetValue (0.0f);
        r.cutoffSpreads[k].setCurrentAndTargetValue (0.0f);
        // With spread and fade both at 0 the two channels of a filter share one cutoff; tests of
        // the spread on filters 1 and 2 raise both ramps.
        r.stereoFades[k].setCurrentAndTargetValue (0.0f);
        r.extraCutoffs[k].setCurrentAndTargetValue (std::log2 (1000.0f));
        r.extraResonances[k].setCurrentAndTargetValue (0.0f);
        r.extraDrives[k].setCurrentAndTargetValue (1.0f);
        r.extraMixes[k].setCurrentAndTargetValue (1.0f);
    }
    voice->glidePitch = { 60.0, 60.0 };
    // Both pairs start from the clean model, so that one table serves them.
    voice->params.synth.filterPair.filter1.model = 0;
    voice->params.synth.filterPair.filter2.model = 0;
    for (auto& setup : voice->params.synth.filterPair.setups)
        setup.modelCode = 0;
    return voice;
}

/** Block 2's own record of filter 1 carries the model fields and switches of its setup. */
void mirrorIntoBlock (const Filter34Settings& setup, velmor::FilterSettings& filter)
{
    // Only these fields are copied. Others, such as cascadeCircuit or steepSplit, reach filter 1
    // straight from setups[0], so a new table row that changes a field held in both places needs a
    // line here, or filter 1 would still see the old value.
    filter.model = setup.modelCode;
    filter.mode = setup.subMode;
    filter.vectorKernel = setup.kernel;
    filter.slope = setup.steepSlope;
    filter.loopCoupled = setup.loopCoupled;
    filter.ladderCircuit = setup.ladderCircuit;
    filter.lumenCircuit = setup.lumenCircuit;
    filter.phaseNetwork = setup.phaseNetwork;
}

/** Gives every channel of the voice an output, so that a structural change can arm its change-over. */
void runAllChannels (Voice& voice)
{
    // The returned samples are discarded on purpose: what counts is that each channel has run
    // once.
    for (auto& channel : voice.mainFilters)
        static_cast<void> (channel.processSample (0.25f, 1.0f, 2));
    for (int c = 0; c < 4; ++c)
        static_cast<void> (voice.extraFilter (c).processSample (0.25f, 1.0f, 2));
}

//==============================================================================
/** One row of the option table: what to change in a filter's setup, where
    the channel keeps it, whether the change arms the change-over and whether
    it restarts the option's states. */
struct OptionCase
{
    // The table fills these members by position, so their order here is the order of the entries
    // in each row. A nullptr for markState or stateCleared makes an empty std::function, which the
    // helper tests for before calling.
    const char* label;
    std::function<void (Filter34Settings&)> change;
    std::function<bool (const FilterUnit&)> applied;
    bool armsChangeOver;
    /** Puts a mark in the option's states; the case then checks whether the change cleared it. */
    std::function<void (FilterUnit&)> markState;
    // Belongs with markState: without a mark, states that were already at rest would pass this
    // check whether or not the change restarted them.
    std::function<bool (const FilterUnit&)> stateCleared;
};

void printTo (const OptionCase& c, std::ostream* os)
{
    *os << c.label;
}

// The fixture is empty because each test builds its own voice inside checkOptionOnChannels; no
// state passes from one row to the next, so the order of the rows does not matter.
class FilterOptionStep : public ::testing::TestWithParam<OptionCase>
{
};

/** The channel setups the case changes: filter 1 (through block 2's setup) or filter 3. */
void checkOptionOnChannels (const OptionCase& c, bool extraPair)
{
    // The first update sets the baseline that the option is compared with, and the run afterwards
    // gives the channels the output that arming needs. Both must come before the option changes.
    auto voice = preparedVoice();
    voice->updateFilters (false);
    runAllChannels (*voice);

    // Returns a reference, so that marks written through it land in the voice's own channel and
    // not in a copy. Index k is the channel within filter 1 or filter 3.
    auto channelAt = [&] (int k) -> FilterUnit&
    { return extraPair ? voice->extraFilter (k) : voice->mainFilters[(size_t) k]; };
    for (int k = 0; k < 2; ++k)
    {
        // An armed baseline would make the later check meaningless for rows that expect arming.
        // ASSERT leaves this function at once, which is possible because it returns void.
        ASSERT_FALSE (channelAt (k).changeOverPending) << c.label;
        // The mark goes in after the sample has run and just before the change, so that processing
        // cannot alter it and only the next update can clear it.
        if (c.markState)
            c.markState (channelAt (k));
    }

    auto& setup =
        extraPair ? voice->params.synth.filterRouting.filter34Setups[0] : voice->params.synth.filterPair.setups[0];
    c.change (setup);
    // Filter 3 reads everything from its own setup, while filter 1 takes part of its settings from
    // the block's record, which has to agree with the setup before the update.
    if (!extraPair)
        mirrorIntoBlock (setup, voice->params.synth.filterPair.filter1);
    voice->updateFilters (false);

    for (int k = 0; k < 2; ++k)
    {
        const auto& channel = channelAt (k);
        EXPECT_TRUE (c.applied (channel)) << c.label << " channel " << k;
        // Compared for equality, so rows with armsChangeOver false also prove that the option
        // leaves the change-over alone.
        EXPECT_EQ (channel.changeOverPending, c.armsChangeOver) << c.label << " channel " << k;
        if (c.stateCleared)
            EXPECT_TRUE (c.stateCleared (channel)) << c.label << " channel " << k;
    }
    // The second filter of the pair keeps its own settings.
    const auto& other = extraPair ? voice->extraFilter (2) : voice->mainFilters[2];
    // Index 2 is the first channel of filter 2 or filter 4, whose settings the row did not touch;
    // an option applied to the whole pair would show up here if it arms.
    EXPECT_FALSE (other.changeOverPending) << c.label << ": the other filter";
}

TEST_P (FilterOptionStep, ReachesFilterOneWithItsChangeOverAndStateRule)
{
    checkOptionOnChannels (GetParam(), false);
}

TEST_P (FilterOptionStep, ReachesFilterThreeFromItsSetup)
{
    checkOptionOnChannels (GetParam(), true);
}

// Values that are passed on unchanged or clamped to a constant are compared with ==, while results
// of a computed law get a tolerance.
const OptionCase optionCases[]{
    { "comb distortion on resets its stage",
      [] (Filter34Settings& s)
      {
          s.distComb = true;
          s.combPosition = 0.3f;
          s.combDrive = 0.7f;
          s.combPad = true;
      },
      [] (const FilterUnit& u)
      {
          const auto& d = u.options.combDistortion;
          return d.enabled && d.position == 0.3f && d.drive == 0.7f && d.pad;
      },
      false,
      [] (FilterUnit& u)
      {
          // Both marks differ from the reset state, which is status -1 and slot 0, so a stage that
          // was merely enabled without a restart fails the row.
          u.options.combDistortion.status = 0.5f;
          u.options.combDistortion.slotIndex = 1;
      },
      [] (const FilterUnit& u)
      { return u.options.combDistortion.status == -1.0f && u.options.combDistortion.slotIndex == 0; } },
    { "vowel position and structure are clamped",
      [] (Filter34Settings& s)
      {
          // One value lies outside the range and one inside: 1.7 must come back as 1.0, while 0.25
          // must pass through untouched.
          s.vowelPosition = 1.7f;
          s.vowelStructure = 0.25f;
      },
      [] (const FilterUnit& u) { return u.vectorVowelPosition == 1.0f && u.vectorVowelStructure == 0.25f; },
      false,
      nullptr,
      nullptr },
    { "loop drive 1 gives a gain of 33",
      [] (Filter34Settings& s) { s.loopDrive = 1.0f; },
      [] (const FilterUnit& u) { return std::abs (u.fourPoleLoopDrive - 33.0f) < 1.0e-4f; },
      false,
      nullptr,
      nullptr },
    { "loop drive 0.5 follows the exponential law",
      [] (Filter34Settings& s) { s.loopDrive = 0.5f; },
      [] (const FilterUnit& u)
      {
          // The law is 1 + 32 * expm1 (5d) / expm1 (5). For d = 0.5 that is 1 + 32 * 11.182 /
          // 147.413, about 3.427, far below the 17 of a straight line; d = 0 gives 1 and d = 1
          // gives 33.
          const float expected = 1.0f + 32.0f * std::expm1 (2.5f) / std::expm1 (5.0f);
          return std::abs (u.fourPoleLoopDrive - expected) < 1.0e-4f;
      },
      false,
      nullptr,
      nullptr },
    { "phase network on clears its states and takes the oversampling factor",
      [] (Filter34Settings& s) { s.phaseNetwork = true; },
      [] (const FilterUnit& u) { return u.options.phaseNetwork.enabled && u.options.phaseNetwork.stageCount == 2; },
      false,
      [] (FilterUnit& u) { u.options.phaseNetwork.states[0] = 0.5f; },
      [] (const FilterUnit& u) { return u.options.phaseNetwork.states[0] == 0.0f; } },
    { "phase feedback is clamped to 0.98 with its compensation gain",
      [] (Filter34Settings& s) { s.phaseFeedback = 1.5f; },
      [] (const FilterUnit& u) {
          // The feedback limit is pinned exactly, but the compensation gain only has to lie
          // strictly between 0 and 1, so its formula can change without breaking this row.
          return u.allPass.feedbackAmount == 0.98f && u.allPass.delayOutputGain < 1.0f &&
                 u.allPass.delayOutputGain > 0.0f;
      },
      false,
      nullptr,
      nullptr },
    { "all-pass stages are clamped to 128",
      [] (Filter34Settings& s) { s.allpassStages = 500; },
      [] (const FilterUnit& u) { return u.allPass.stageCount == 128; },
      false,
      [] (FilterUnit& u) { u.allPass.stages[0] = 0.5f; },
      [] (const FilterUnit& u) { return u.allPass.stages[0] == 0.0f; } },
    { "all-pass stages below 1 become 1",
      [] (Filter34Settings& s) { s.allpassStages = 0; },
      [] (const FilterUnit& u) { return u.allPass.stageCount == 1; },
      false,
      nullptr,
      nullptr },
    { "low/high balance reaches the kernels",
      [] (Filter34Settings& s) { s.lowHighBalance = 0.2f; },
      [] (const FilterUnit& u) { return u.extraAmount == 0.2f; },
      false,
      nullptr,
      nullptr },
    { "loop tone on the comb model arms and takes its coefficient",
      [] (Filter34Settings& s)
      {
          // The row leaves model 0 for the comb model as well as setting the loop tone, so the
          // arming it expects covers both changes together.
          s.modelCode = 3;
          s.loopToneHz = 10.0f;
      },
      [] (const FilterUnit& u)
      {
          // The setting is stored as given, 10 Hz, but the coefficient is worked out for 20 Hz:
          // the lower limit applies to the design and not to the stored value.
          const float expected = 1.0f - std::exp (-2.0f * 3.14159265f * 20.0f / static_cast<float> (u.sampleRate));
          return u.combDampingHz == 10.0f && std::abs (u.combLine.dampingCoefficient - expected) < 1.0e-6f;
      },
      true,
      nullptr,
      nullptr },
    { "a changed response arms",
      [] (Filter34Settings& s) { s.subMode = 1; },
      [] (const FilterUnit& u) { return u.mode == 1 && u.response == 1; },
      true,
      nullptr,
      nullptr },
    { "the bypass response never arms",
      [] (Filter34Settings& s) { s.subMode = 3; },
      [] (const FilterUnit& u) { return u.mode == 3; },
      false,
      nullptr,
      nullptr },
    { "the four-pole flag of a resolved model arms",
      [] (Filter34Settings& s)
      {
          // For filter 1 these two travel different ways: steepSlope is mirrored into the block's
          // record as slope, while legacyModel is read from the setup.
          s.legacyModel = false;
          s.steepSlope = true;
      },
      [] (const FilterUnit& u) { return u.secondStage; },
      true,
      nullptr,
      nullptr },
    { "the Compass circuit hears its third circuit value",
      [] (Filter34Settings& s)
      {
          s.modelCode = 10;
          s.duoRevision = 2;
      },
      [] (const FilterUnit& u) { return u.model == 10 && u.circuitModel.rawDuoRevision == 2; },
      true,
      nullptr,
      nullptr },
    { "spectrum option P1 >= 0.5 designs the formant bank",
      [] (Filter34Settings& s) {
          // The first value is the switch and the second a percentage, so 40 arrives as position
          // 0.4. The remaining three are handed on as they are: frequency scale, Q and level in
          // dB.
          s.spectrum = { 1.0f, 40.0f, 2.0f, 3.0f, -6.0f };
      },
      [] (const FilterUnit& u)
      {
          const auto& f = u.options.spectrum.formants;
          return u.formantBankEnabled && f.position == 0.4f && f.frequencyScale == 2.0f && f.q == 3.0f &&
                 f.levelDb == -6.0f;
      },
      false,
      nullptr,
      nullptr },
    { "comb option on restarts its states",
      [] (Filter34Settings& s) { s.comb = { 1.0f, 2.0f, 300.0f, 40.0f, 0.0f, 0.0f }; },
      [] (const FilterUnit& u) { return u.options.comb.enabled && u.options.comb.values[2] == 300.0f; },
      false,
      [] (FilterUnit& u) { u.options.comb.states[0] = 0.5f; },
      [] (const FilterUnit& u) { return u.options.comb.states[0] == 0.0f; } },
    { "reverb option on restarts its states",
      [] (Filter34Settings& s) {
          // A first value of exactly 0.5 is enough to enable the diffuser, and the third value
          // must arrive as its input 2.
          s.reverb = { 0.5f, 0.2f, 0.3f };
      },
      [] (const FilterUnit& u) { return u.diffuserEnabled && u.diffuser.inputs[2] == 0.3f; },
      false,
      [] (FilterUnit& u) { u.diffuser.dampingStates[3] = 0.5; },
      [] (const FilterUnit& u) { return u.diffuser.dampingStates[3] == 0.0; } },
    { "biquad type is rounded and clamped",
      [] (Filter34Settings& s) {
          // 7.6 rounds to 8 and is then limited to 3, the highest type.
          s.biquad = { 1.0f, 7.6f };
      },
      [] (const FilterUnit& u) { return u.options.biquad.enabled && u.options.biquad.type == 3; },
      false,
      [] (FilterUnit& u) { u.options.biquad.states[1] = 0.5f; },
      [] (const FilterUnit& u) { return u.options.biquad.states[1] == 0.0f; } },
    { "the Lumen circuit switch arms and clears its stage",
      [] (Filter34Settings& s) { s.lumenCircuit = true; },
      [] (const FilterUnit& u) { return u.options.lumenCircuit.enabled; },
      true,
      [] (FilterUnit& u) { u.options.lumenCircuit.states[0] = 0.5f; },
      [] (const FilterUnit& u) { return u.options.lumenCircuit.states[0] == 0.0f; } },
    { "the cascade circuit switch arms",
      [] (Filter34Settings& s) { s.cascadeCircuit = true; },
      [] (const FilterUnit& u) { return u.options.cascadeCircuit.enabled; },
      true,
      nullptr,
      nullptr },
    { "the phase blend switch arms",
      [] (Filter34Settings& s) { s.phaseBlend = true; },
      [] (const FilterUnit& u) { return u.options.phaseBlend.enabled; },
      true,
      nullptr,
      nullptr },
    { "the ladder circuit switch arms",
      [] (Filter34Settings& s) { s.ladderCircuit = true; },
      [] (const FilterUnit& u) { return u.ladderCircuitEnabled; },
      true,
      nullptr,
      nullptr },
    { "the steep split takes its spread",
      [] (Filter34Settings& s)
      {
          s.steepSplit = true;
          s.steepSpread = 0.8f;
      },
      [] (const FilterUnit& u) { return u.steepSplitEnabled && u.steepSplitSpread == 0.8f; },
      true,
      nullptr,
      nullptr },
    { "the kernel clears its states without arming",
      [] (Filter34Settings& s) { s.kernel = 4; },
      [] (const FilterUnit& u) { return u.kernel == 4; },
      false,
      nullptr,
      nullptr },
    { "the resonance curve flag is stored",
      [] (Filter34Settings& s) { s.resonanceCurve = true; },
      [] (const FilterUnit& u) { return u.options.resonanceCurve; },
      false,
      nullptr,
      nullptr },
    { "the comb feedforward flag is stored",
      [] (Filter34Settings& s) { s.combFeedforward = true; },
      [] (const FilterUnit& u) { return u.allPass.combFeedForward; },
      false,
      nullptr,
      nullptr },
};

// Googletest names these cases by their row index, so a row inserted in the middle renumbers the
// ones after it. The prefix matches the suite name of the single tests below, which lets one name
// filter select both.
INSTANTIATE_TEST_SUITE_P (VoiceFilterPairOptions, FilterOptionStep, ::testing::ValuesIn (optionCases));

//==============================================================================
TEST (VoiceFilterPairOptions, AnOptionChangeArmsNothingWhileTheChangeOverIsDisabled)
{
    // Repeats the preparation of the table's helper, so that a change-over could arm here if the
    // switch on the channels did not prevent it.
    auto voice = preparedVoice();
    voice->updateFilters (false);
    runAllChannels (*voice);
    for (auto& channel : voice->mainFilters)
        channel.options.changeOverEnabled = false;

    // Two changes that each arm in the table, sent by both routes: the circuit switch through the
    // setup and the response through the block's record. The settings must still take effect; only
    // the change-over is held back.
    voice->params.synth.filterPair.setups[0].cascadeCircuit = true;
    voice->params.synth.filterPair.filter1.mode = 1;
    voice->updateFilters (false);
    EXPECT_TRUE (voice->mainFilters[0].options.cascadeCircuit.enabled);
    EXPECT_EQ (voice->mainFilters[0].mode, 1);
    EXPECT_FALSE (voice->mainFilters[0].changeOverPending);
}

TEST (VoiceFilterPairOptions, CombModeTakesItsPitchAndFeedbackFromTheCombValues)
{
    auto voice = preparedVoice();
    auto& setup = voice->params.synth.filterRouting.filter34Setups[0];
    setup.modelCode = 3;
    // Value 0 is the switch, value 2 the frequency in Hz and value 3 the feedback in percent: 220
    // replaces the ramp's 1000 Hz, and 40 becomes a resonance of 0.4.
    setup.comb = { 1.0f, 0.0f, 220.0f, 40.0f, 0.0f, 0.0f };
    voice->updateFilters (false);
    EXPECT_NEAR (voice->extraFilter (0).cutoffHz, 220.0f, 0.01f);
    EXPECT_NEAR (voice->extraFilter (0).resonance, 0.4f, 1.0e-6f);

    // Below 0.5 the comb values are not in force: the ramp's cutoff holds.
    setup.comb[0] = 0.4f;
    // The model is still the comb model here, so the switch value alone decides whether cutoff and
    // resonance come from the comb values or from the ramps.
    voice->updateFilters (false);
    EXPECT_NEAR (voice->extraFilter (0).cutoffHz, 1000.0f, 0.05f);
    EXPECT_NEAR (voice->extraFilter (0).resonance, 0.0f, 1.0e-6f);
}

TEST (VoiceFilterPairOptions, VectorFrequencyPositionSetsTheCutoff)
{
    struct Case
    {
        float position, expected;
    };
    // The law is 8.175799 * 2^(11.4 * position) Hz, a span of 11.4 octaves: position 0.5 gives
    // about 425 Hz and position 1 about 22094 Hz.
    const Case cases[]{ { 0.0f, 8.175799f },
                        { 0.5f, 8.175799f * std::exp2 (5.7f) },
                        { 1.0f, 8.175799f * std::exp2 (11.4f) } };
    for (const auto& c : cases)
    {
        // The tolerance scales with the expected value, because the cases span more than three
        // decades and one fixed margin in Hz could not suit both ends.
        EXPECT_NEAR (velmor::vectorFrequencyHz (c.position), c.expected, c.expected * 1.0e-5f);

        auto voice = preparedVoice();
        auto& setup = voice->params.synth.filterPair.setups[0];
        setup.vectorFrequency = true;
        setup.vectorFrequencyPosition = c.position;
        voice->updateFilters (false);
        // Position 0 gives 8.18 Hz from the function itself, but the voice raises it to its 10 Hz
        // minimum.
        const float expected = std::max (c.expected, 10.0f);
        // The upper limit is 0.45 * 96000 = 43200 Hz, which no case reaches. This reads the
        // display word and not the channel's cutoffHz, which the high cutoff test below expects to
        // stop at 20000 Hz.
        EXPECT_NEAR (
            voice->displayState.getFloat (cutoff1Word), std::min (expected, 0.45f * 96000.0f), expected * 1.0e-4f)
            << c.position;
    }
}

TEST (VoiceFilterPairOptions, CombStatusWordsShowTheResetStageAlsoWhenTheCacheSkips)
{
    auto voice = preparedVoice();
    voice->updateFilters (false);
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ (voice->displayState.getFloat (combStatusWord + k), k == 0 ? -1.0f : 0.0f) << k;

    // The stage moved: the cached configuration is skipped, the words follow.
    voice->updateFilters (true);
    // These values are written after the update above, so that any configuration it still does
    // cannot overwrite them.
    auto& stage = voice->mainFilters[0].options.combDistortion;
    stage.status = 0.75f;
    stage.slotIndex = 1;
    stage.stepCounter = 12;
    stage.holdCounter = 3;
    // A sentinel: a configuration that really ran would write the ramp's 1000 Hz back, so 123
    // surviving the next update proves the skip.
    voice->mainFilters[0].cutoffHz = 123.0f;
    voice->updateFilters (true);
    EXPECT_EQ (voice->mainFilters[0].cutoffHz, 123.0f) << "the configuration was skipped";
    // The words must follow the live stage even so, which means that copying them to the display
    // has to stay outside the part that the cache skips.
    EXPECT_EQ (voice->displayState.getFloat (combStatusWord + 0), 0.75f);
    EXPECT_EQ (voice->displayState.getFloat (combStatusWord + 1), 1.0f);
    EXPECT_EQ (voice->displayState.getFloat (combStatusWord + 2), 12.0f);
    EXPECT_EQ (voice->displayState.getFloat (combStatusWord + 3), 3.0f);

    // Switching comb distortion on resets the stage.
    voice->params.synth.filterPair.setups[0].distComb = true;
    // Passing false forces the configuration to run, which is where the reset happens; status and
    // step counter return from 0.75 and 12 to -1 and 0.
    voice->updateFilters (false);
    EXPECT_EQ (voice->displayState.getFloat (combStatusWord), -1.0f);
    EXPECT_EQ (voice->displayState.getFloat (combStatusWord + 2), 0.0f);
}

TEST (VoiceFilterPairOptions, ExtraSetupsReachTheirRampsAndStageGains)
{
    auto voice = preparedVoice();
    auto& setups = voice->params.synth.filterRouting.filter34Setups;
    setups[0].cutoffHz = 500.0f;
    setups[0].resonance = 0.3f;
    setups[0].drive = 2.0f;
    setups[0].mix = 0.25f;
    setups[0].outputGain = 0.5f;
    setups[1].cutoffHz = 4.0f; // below 10 Hz: the ramp starts at 10 Hz
    setups[1].outputGain = 1.0f;
    setups[1].levelContour = 0.1f;
    // This sets targets only. The channels follow the current values of the ramps, which is why
    // the test moves those to their targets further down.
    voice->updateRampTargets();

    const auto& r = voice->ramps;
    EXPECT_FLOAT_EQ (r.extraCutoffs[0].target, std::log2 (500.0f));
    EXPECT_FLOAT_EQ (r.extraResonances[0].target, 0.3f);
    EXPECT_FLOAT_EQ (r.extraDrives[0].target, 2.0f);
    EXPECT_FLOAT_EQ (r.extraMixes[0].target, 0.25f);
    EXPECT_FLOAT_EQ (r.extraCutoffs[1].target, std::log2 (10.0f));

    // Ends the glide at once by making the current value equal to the target. Filter 4's ramps are
    // left alone, since only its output gain is read afterwards.
    for (auto* ramp : { &voice->ramps.extraCutoffs[0],
                        &voice->ramps.extraResonances[0],
                        &voice->ramps.extraDrives[0],
                        &voice->ramps.extraMixes[0] })
        ramp->setCurrentAndTargetValue (ramp->target);
    voice->updateFilters (false);
    EXPECT_NEAR (voice->extraFilter (0).cutoffHz, 500.0f, 0.05f);
    EXPECT_FLOAT_EQ (voice->extraFilter (0).resonance, 0.3f);
    // In filterStageGains, index 0 is filter 3's drive, 2 its mix and 4 its output gain, while 5
    // is filter 4's output gain.
    EXPECT_FLOAT_EQ (voice->filterStageGains[0], 2.0f);
    EXPECT_FLOAT_EQ (voice->filterStageGains[2], 0.25f);
    EXPECT_FLOAT_EQ (voice->filterStageGains[4], 0.5f);
    // The expected value comes from the engine's own function, so this checks only that the
    // setup's contour reaches it; the next check tests the direction of the result independently.
    EXPECT_FLOAT_EQ (voice->filterStageGains[5], velmor::filterStageOutputGain (1.0f, -1.0f, 0.1f));
    EXPECT_GT (voice->filterStageGains[5], 1.0f) << "a positive level contour raises 0 dB";
}

TEST (VoiceFilterPairOptions, ExtraSetupSpreadAppliesOnlyWithItsStereoSwitch)
{
    auto voice = preparedVoice();
    auto& setups = voice->params.synth.filterRouting.filter34Setups;
    // The spread is the distance between the two channels in semitones, so each moves by half:
    // 1000 * 2^(-6/12) = 707.1 Hz and 1000 * 2^(6/12) = 1414.2 Hz.
    setups[0].cutoffSpread = 12.0f;
    setups[0].stereoEnabled = true;
    setups[1].cutoffSpread = 12.0f;
    setups[1].stereoEnabled = false;
    // Deliberately different from 12: if filter 3 used this value, its channels would land on 500
    // and 2000 Hz.
    voice->params.synth.filterPair.cutoffSpreads = { 24.0f, 24.0f }; // filters 1 and 2's own, not read here
    voice->updateFilters (false);
    EXPECT_NEAR (voice->extraFilter (0).cutoffHz, 707.1068f, 0.01f);
    EXPECT_NEAR (voice->extraFilter (1).cutoffHz, 1414.2136f, 0.01f);
    EXPECT_NEAR (voice->extraFilter (2).cutoffHz, 1000.0f, 0.05f);
    EXPECT_NEAR (voice->extraFilter (3).cutoffHz, 1000.0f, 0.05f);
}

TEST (VoiceFilterPairOptions, ExtraModelAndResponseComeFromTheSetups)
{
    auto voice = preparedVoice();
    auto& setups = voice->params.synth.filterRouting.filter34Setups;
    setups[0].modelCode = 4;
    setups[0].subMode = 2;
    setups[1].modelCode = 0;
    setups[1].subMode = 1;
    setups[1].kernel = 2;
    voice->updateFilters (false);
    // Reading the model from one channel of a filter and the response from the other also shows
    // that both channels receive the setup.
    EXPECT_EQ (voice->extraFilter (0).model, 4);
    EXPECT_EQ (voice->extraFilter (1).mode, 2);
    EXPECT_EQ (voice->extraFilter (2).model, 0);
    EXPECT_EQ (voice->extraFilter (3).mode, 1);
    EXPECT_EQ (voice->extraFilter (3).kernel, 2);
}

/** The centre frequency of a designed spectrum section, from its prewarped g. */
double sectionHz (const FilterUnit& unit, size_t band)
{
    const auto& cascade = unit.spectrumCascade;
    // Inverts g = tan (pi * f / rate). For example, g = 1 has an arctangent of pi / 4, which gives
    // a quarter of the internal rate.
    return std::atan (cascade.sections[band].g) * cascade.internalRate / std::numbers::pi;
}

TEST (VoiceFilterPairOptions, GraphicDesignFollowsTheBlockAndItsBandLaw)
{
    auto voice = preparedVoice();
    auto& bank = voice->params.synth.filterCurves[0];
    bank.graphicEnabled = 1;
    bank.morph = 0.0f;
    // All points of all curves get the same values, so the result does not depend on which curve
    // or point a band is taken from.
    for (auto& lane : bank.curves)
        for (auto& point : lane.points)
        {
            point.kind = 1;
            point.x = 0.5f;
            point.y = 0.25f;
        }
    auto& setup = voice->params.synth.filterPair.setups[0];
    setup.vectorFrequencyPosition = 0.5f;
    voice->updateFilters (false);

    // A reference into the voice, so the checks after each later update see the current state
    // without fetching the channel again.
    const auto& unit = voice->mainFilters[0];
    ASSERT_TRUE (unit.spectrumCascadeEnabled);
    // No reference, no tracking, no spread: shift 0, so 514.46 x 2500^(0.5 + 0.5 - 1) Hz.
    EXPECT_NEAR (sectionHz (unit, 0), 514.46, 0.01);
    EXPECT_DOUBLE_EQ (unit.spectrumCascade.sections[3].gain, 1.0);

    // A manual reference of 1000 Hz with the knob at 1000 Hz offsets by 0 semitones; at 2000 Hz by 12.
    setup.manualReferenceHz = 1000.0f;
    // The shift is 12 * log2 (2000 / 1000) = 12 semitones. The band law spreads a ratio of 2500
    // over 136.8 semitones, so the section moves by 2500^(12 / 136.8), about 1.986, to roughly
    // 1021.9 Hz: slightly less than an octave.
    voice->ramps.cutoffs[0].setCurrentAndTargetValue (std::log2 (2000.0f));
    voice->updateFilters (false);
    EXPECT_NEAR (unit.spectrumCascade.cachedShift, 12.0f, 1.0e-3f);
    EXPECT_NEAR (sectionHz (unit, 0), 514.46 * std::pow (2500.0, 12.0 / 136.8), 0.05);

    // Switching the block off switches the cascade off and clears it.
    bank.graphicEnabled = 0;
    voice->updateFilters (false);
    EXPECT_FALSE (unit.spectrumCascadeEnabled);
    EXPECT_EQ (unit.spectrumCascade.sections[0].s1, 0.0);
}

TEST (VoiceFilterPairOptions, FormantReferenceMovesTheVowelPositionWithTheSpreadCutoff)
{
    auto voice = preparedVoice();
    auto& setup = voice->params.synth.filterPair.setups[0];
    voice->params.synth.filterPair.filter1.model = 0;
    voice->params.synth.filterPair.filter1.vectorKernel = 10;
    // The reference equals the base cutoff, so the middle of the pair has no offset and only the
    // spread moves the vowel position, by 0.125 per octave.
    setup.manualReferenceHz = 1000.0f;
    setup.vowelPosition = 0.5f;
    // Filter 1 takes its spread from the ramps, unlike filters 3 and 4, which read it from their
    // setups. With the fade at 1 all 24 semitones apply, which puts the channels at 500 and 2000
    // Hz.
    voice->ramps.cutoffSpreads[0].setCurrentAndTargetValue (24.0f);
    voice->ramps.stereoFades[0].setCurrentAndTargetValue (1.0f);
    voice->updateFilters (false);
    // The channels sit an octave below and above the base: positions 0.5 -/+ 0.125.
    EXPECT_NEAR (voice->mainFilters[0].vectorVowelPosition, 0.375f, 1.0e-4f);
    EXPECT_NEAR (voice->mainFilters[1].vectorVowelPosition, 0.625f, 1.0e-4f);
}

TEST (VoiceFilterPairOptions, SpreadOnHighCutoffClampsTheRightChannel)
{
    auto voice = preparedVoice();
    // Half of the 12 semitones each way gives 15000 / 1.41421 = 10606.6 Hz and 15000 * 1.41421 =
    // 21213.2 Hz. Only the second exceeds 20000 Hz; the limit acts on each channel after the
    // spread, so the left one keeps its full offset.
    voice->ramps.cutoffs[0].setCurrentAndTargetValue (std::log2 (15000.0f));
    voice->ramps.cutoffSpreads[0].setCurrentAndTargetValue (12.0f);
    voice->ramps.stereoFades[0].setCurrentAndTargetValue (1.0f);
    voice->updateFilters (false);
    EXPECT_NEAR (voice->mainFilters[0].cutoffHz, 10606.602f, 0.1f);
    EXPECT_NEAR (voice->mainFilters[1].cutoffHz, 20000.0f, 0.1f);
    EXPECT_NEAR (voice->displayState.getFloat (resonance1Word), 0.0f, 1.0e-6f);
}

} // namespace
