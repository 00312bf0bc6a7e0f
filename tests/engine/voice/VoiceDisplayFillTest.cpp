/*
 * Fills a voice's display data and compares it word by word with the state it was taken from. The
 * tests set frame values, live offsets, ramps, LFOs and parameters by hand on a prepared voice and
 * run no control update, so the expected numbers follow from what a test wrote. fillDisplayRecord
 * writes the voice's share of the words into displayState and leaves the others alone.
 * fillDisplaySnapshot then copies that record into a snapshot and adds values read at the moment
 * of the call, such as the note, oscillator phases and envelope states.
 */
#include "engine/voice/Voice.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <limits>
#include <memory>
#include <string>

namespace
{

using velmor::Voice;

constexpr double baseRate = 48000.0;
// Four null banks, enough for prepare here because no test renders sound.
const std::array<const velmor::WavetableBank*, 4> nullBanks{};

std::unique_ptr<Voice> preparedVoice()
{
    auto voice = std::make_unique<Voice>();
    voice->prepare (baseRate, nullBanks);
    return voice;
}

// Reads a word as a float; words that hold whole numbers, such as 1169, have to be read with
// getInt instead.
float word (const Voice& voice, int index)
{
    return voice.displayState.getFloat (index);
}

//==============================================================================
struct OffsetCase
{
    int entry;
    // True if the word comes from control.liveOffsets, false if it comes from frame.offsets.
    bool live;
};

TEST (VoiceDisplayFill, OffsetWordsTakeLiveEntriesFromTheControlUpdateAndTheRestFromTheFrame)
{
    auto voice = preparedVoice();
    for (size_t k = 0; k < voice->frame.offsets.size(); ++k)
    {
        // The sign tells the two blocks apart and the size tells the entry. Counting from 1 keeps
        // entry 0 from being 0, which would look the same from both sides.
        voice->frame.offsets[k] = static_cast<float> (k + 1);
        voice->control.liveOffsets[k] = -static_cast<float> (k + 1);
    }
    voice->fillDisplayRecord();

    // The entries sit on both sides of the borders where the origin changes, such as 3 and 4 or 13
    // and 14.
    const OffsetCase cases[] = { { 0, false },  { 3, false },  { 4, true },   { 13, true },  { 14, false },
                                 { 17, false }, { 18, true },  { 19, true },  { 20, false }, { 29, false },
                                 { 30, true },  { 31, false }, { 34, false }, { 35, true },  { 99, true } };
    for (const auto& c : cases)
    {
        const float expected = (c.live ? -1.0f : 1.0f) * static_cast<float> (c.entry + 1);
        // Entry 13, for example, is word 101 and must read -14, the live value.
        EXPECT_EQ (word (*voice, 88 + c.entry), expected) << c.entry;
    }
    EXPECT_TRUE (voice->displayStateValid);
}

TEST (VoiceDisplayFill, LfoWordsShowRateDepthAndPhaseAndLfosFiveToEightOnlyWhileEnabled)
{
    auto voice = preparedVoice();
    // All eight LFOs get the same running values, so a zero shown for LFO 6 or 7 can only come
    // from its switch.
    for (size_t k = 0; k < voice->lfos.size(); ++k)
    {
        auto& lfo = voice->lfos[k];
        // The increment is in cycles per sample, so the displayed rate is the increment times the
        // sample rate.
        lfo.phaseIncrement = 2.0 / lfo.sampleRate; // 2 Hz
        lfo.amount = 0.5f;
        lfo.amountModulation = 0.25f;
        lfo.phase = 0.75;
        // Phase and phase offset add up to 1.25, and the display shows the wrapped position 0.25.
        lfo.phaseModulation = 0.5f;
    }
    voice->lfos[1].amountModulation = 0.75f; // over the top: clamped at 1
    voice->lfos[2].bipolarAmount = true;
    voice->lfos[2].amount = -0.5f;
    // The sum is -0.5 - 0.75 = -1.25, so the lower limit takes effect.
    voice->lfos[2].amountModulation = -0.75f; // bipolar: clamped at -1
    voice->lfos[3].amount = -0.5f;            // unipolar: clamped at 0
    // Index 0 is LFO 5, so LFOs 5 and 8 are on. LFOs 1 to 4 have no such switch and are shown in
    // any case.
    voice->params.synth.lfoBlock.lfo5to8Enabled = { true, false, false, true };
    voice->fillDisplayRecord();

    const std::array<bool, 8> shown{ true, true, true, true, true, false, false, true };
    const std::array<float, 8> depths{ 0.75f, 1.0f, -1.0f, 0.0f, 0.75f, 0.0f, 0.0f, 0.75f };
    for (int k = 0; k < 8; ++k)
    {
        const auto i = static_cast<size_t> (k);
        EXPECT_FLOAT_EQ (word (*voice, 700 + k), shown[i] ? 2.0f : 0.0f) << "LFO " << k + 1;
        EXPECT_FLOAT_EQ (word (*voice, 708 + k), depths[i]) << "LFO " << k + 1;
        EXPECT_FLOAT_EQ (word (*voice, 716 + k), shown[i] ? 0.25f : 0.0f) << "LFO " << k + 1;
    }
}

TEST (VoiceDisplayFill, EnvelopeAmountsAreClampedByTheirPolarityAndMsegsShowTheirPositions)
{
    auto voice = preparedVoice();
    auto& synth = voice->params.synth;
    // The level decides how far down an amount may go. ENV 1 with level 0.5 turns -1.5 into -1,
    // whereas ENV 2 with level 2 turns -0.4 into 0. ENV 3 shows the upper limit, 1.5 becoming 1,
    // and ENV 4 passes 0.6 unchanged.
    synth.lfoBlock.envelopeLevels = { 0.5f, 2.0f, -0.3f, 2.0f };
    const std::array<float, 4> amounts{ -1.5f, -0.4f, 1.5f, 0.6f };
    for (size_t k = 0; k < 4; ++k)
        voice->ramps.envelopeAmounts[k].setCurrentAndTargetValue (amounts[k]);
    // envelope(n) counts from 1. The amounts of ENV 5 to 8 are read from the parameter block, not
    // from ramps, and should appear as 0.5 to 0.8.
    for (int n = 5; n <= 8; ++n)
        synth.envelopeBlock.envelope (n).tail.amount = 0.1f * static_cast<float> (n);
    for (size_t k = 0; k < 4; ++k)
        voice->msegs.setPosition (static_cast<int> (k), 0.2 * static_cast<double> (k + 1));
    voice->fillDisplayRecord();

    const std::array<float, 4> shown{ -1.0f, 0.0f, 1.0f, 0.6f };
    for (int k = 0; k < 4; ++k)
    {
        EXPECT_FLOAT_EQ (word (*voice, 1018 + k), shown[static_cast<size_t> (k)]) << "ENV " << k + 1;
        EXPECT_FLOAT_EQ (word (*voice, 1022 + k), 0.1f * static_cast<float> (k + 5)) << "ENV " << k + 5;
        EXPECT_FLOAT_EQ (word (*voice, 724 + k), 0.2f * static_cast<float> (k + 1)) << "MSEG " << k + 1;
    }
}

TEST (VoiceDisplayFill, SourceWordsShowFrameValuesTuningsAndClampedPans)
{
    auto voice = preparedVoice();
    auto& core = voice->params.synth.sourceCore;
    core.coarseSemitones = { -12, 0, 7, 24 };
    core.fineCents = { -5.0f, 0.0f, 3.5f, 50.0f };
    voice->params.synth.scene.vectorSculptMode = 3;
    // Each source gets its own multiple, so a mixed-up index or a swapped group of words gives a
    // wrong number.
    for (size_t s = 0; s < 4; ++s)
    {
        voice->frame.sources[s].position = 0.1f * static_cast<float> (s + 1);
        voice->frame.sources[s].gain = 0.2f * static_cast<float> (s + 1);
        voice->ramps.warpAmounts[s].setCurrentAndTargetValue (0.05f * static_cast<float> (s + 1));
        voice->ramps.sourcePans[s].setCurrentAndTargetValue (0.5f);
    }
    // Pan offsets of OSC1..OSC4 Pan live in entries 10..13 of the control update's block.
    voice->control.liveOffsets[10] = 0.25f;
    voice->control.liveOffsets[11] = 0.75f;
    voice->control.liveOffsets[12] = -2.0f;
    voice->frame.fmAmount = 0.3f;
    voice->frame.ringAmount = 0.4f;
    voice->fillDisplayRecord();

    // Ramp value 0.5 plus the live offset, limited to -1 to 1: 0.75 stays, 1.25 becomes 1 and -1.5
    // becomes -1. OSC 4 has no offset and keeps 0.5.
    const std::array<float, 4> pans{ 0.75f, 1.0f, -1.0f, 0.5f };
    for (int s = 0; s < 4; ++s)
    {
        const auto i = static_cast<size_t> (s);
        EXPECT_FLOAT_EQ (word (*voice, 1026 + s), 0.1f * static_cast<float> (s + 1)) << s;
        // The semitones are whole numbers in the block but are stored as floats in the record.
        EXPECT_FLOAT_EQ (word (*voice, 1141 + s), static_cast<float> (core.coarseSemitones[i])) << s;
        EXPECT_FLOAT_EQ (word (*voice, 1145 + s), core.fineCents[i]) << s;
        EXPECT_FLOAT_EQ (word (*voice, 1170 + s), 0.2f * static_cast<float> (s + 1)) << s;
        EXPECT_FLOAT_EQ (word (*voice, 1174 + s), pans[i]) << s;
        EXPECT_FLOAT_EQ (word (*voice, 1178 + s), 0.05f * static_cast<float> (s + 1)) << s;
    }
    EXPECT_EQ (voice->displayState.getInt (1169), 3);
    EXPECT_FLOAT_EQ (word (*voice, 1182), 0.3f);
    EXPECT_FLOAT_EQ (word (*voice, 1183), 0.4f);
}

struct SceneLayerCase
{
    std::string label;
    int sceneMode;
    // If false, the vector pad takes the place of the layer that sceneMode selects; if true, the
    // four layers keep their own depths and positions.
    bool layered;
    std::array<float, 4> depths;
    std::array<float, 4> xs;
    std::array<float, 4> ys;
    // Expected depth of the layer that is playing, in word 1192.
    float currentDepth;
};

class VoiceDisplaySceneLayers : public ::testing::TestWithParam<SceneLayerCase>
{
};

TEST_P (VoiceDisplaySceneLayers, LayerWordsAreTheBlocksScenesMovedByTheEnginesMotion)
{
    const auto& c = GetParam();
    auto voice = preparedVoice();
    auto& scene = voice->params.synth.scene;
    scene.sceneMode = c.sceneMode;
    scene.layered = c.layered;
    scene.layerDepths = { 0.1f, 0.2f, 0.3f, 0.4f };
    // Pairs of x and y, one pair per layer. With the motion of 0.1 and -0.05 set below, layer 0
    // moves from (0.1, 0.15) to (0.2, 0.1), and the x of layer 3 goes from 0.95 to 1.05 and is
    // clamped to 1.
    scene.layerPositions = { 0.1f, 0.15f, 0.2f, 0.25f, 0.3f, 0.35f, 0.95f, 0.45f };
    scene.vectorX = 0.35f;
    scene.vectorY = 0.55f;
    scene.vectorAmount = 0.45f;
    scene.sceneDepth = 0.6f;
    voice->params.synth.vectorMotion.boundary = 0; // positions clamp at the edges
    voice->modulationContext.vectorX = 0.1f;
    voice->modulationContext.vectorY = -0.05f;
    // These differ from the pad values in the block, so the checks can tell which of the two a
    // word was read from.
    voice->frame.vectorX = 0.2f;
    voice->frame.vectorY = 0.7f;
    voice->frame.vectorAmount = 0.8f;
    voice->fillDisplayRecord();

    EXPECT_FLOAT_EQ (word (*voice, 1190), 0.2f) << c.label << ": the frame's vector X";
    EXPECT_FLOAT_EQ (word (*voice, 1191), 0.7f) << c.label;
    // This is the depth from the block and not the frame's vector amount of 0.8: 0.45 in mode 0,
    // 0.6 in mode 1, and layerDepths[3] = 0.4 in the layered mode 3.
    EXPECT_FLOAT_EQ (word (*voice, 1192), c.currentDepth) << c.label;
    for (int k = 0; k < 4; ++k)
    {
        const auto i = static_cast<size_t> (k);
        EXPECT_FLOAT_EQ (word (*voice, 1193 + k), c.depths[i]) << c.label << ": layer " << k;
        // x and y alternate, so layer 3 is found in words 1203 and 1204.
        EXPECT_NEAR (word (*voice, 1197 + 2 * k), c.xs[i], 1.0e-6f) << c.label << ": layer " << k;
        EXPECT_NEAR (word (*voice, 1198 + 2 * k), c.ys[i], 1.0e-6f) << c.label << ": layer " << k;
    }
}

// In mode 0 the pad replaces layer 0 and uses vectorAmount as its depth, and in mode 1 it replaces
// layer 1 and uses sceneDepth. Its position moves too, from (0.35, 0.55) to (0.45, 0.5). Tests are
// named by index because the labels contain spaces, which GoogleTest does not allow in names.
INSTANTIATE_TEST_SUITE_P (Cases,
                          VoiceDisplaySceneLayers,
                          ::testing::Values (SceneLayerCase{ "scene 0 plays the pad",
                                                             0,
                                                             false,
                                                             { 0.45f, 0.2f, 0.3f, 0.4f },
                                                             { 0.45f, 0.3f, 0.4f, 1.0f },
                                                             { 0.5f, 0.2f, 0.3f, 0.4f },
                                                             0.45f },
                                             SceneLayerCase{ "the tone scene plays the pad at its depth",
                                                             1,
                                                             false,
                                                             { 0.1f, 0.6f, 0.3f, 0.4f },
                                                             { 0.2f, 0.45f, 0.4f, 1.0f },
                                                             { 0.1f, 0.5f, 0.3f, 0.4f },
                                                             0.6f },
                                             SceneLayerCase{ "layered scenes keep their own",
                                                             3,
                                                             true,
                                                             { 0.1f, 0.2f, 0.3f, 0.4f },
                                                             { 0.2f, 0.3f, 0.4f, 1.0f },
                                                             { 0.1f, 0.2f, 0.3f, 0.4f },
                                                             0.4f }),
                          [] (const auto& info) { return "Case" + std::to_string (info.index); });

struct SceneTargetCase
{
    std::string label;
    // Position in the list of scene targets; the value is found in word 1082 + code.
    int code;
    std::function<void (velmor::SynthParameterBlock&)> set;
    float expected;
};

TEST (VoiceDisplayFill, SceneTargetWordsReadTheVoicesBlockAndLeaveTheFxMixesToTheEngine)
{
    // Some targets are shown in another unit than the one stored: 0.25 s of attack appears as 250
    // ms, and a gain of 0.5 as 20 * log10(0.5), about -6.02 dB.
    const SceneTargetCase cases[] = {
        { "filter 1 cutoff", 10, [] (auto& b) { b.filterPair.filter1.cutoffHz = 1234.0f; }, 1234.0f },
        { "amp attack in ms", 21, [] (auto& b) { b.noteHandling.ampEnvelope.attackSeconds = 0.25f; }, 250.0f },
        { "OSC 2 wavetable position", 31, [] (auto& b) { b.sourceCore.wavetablePosition[1] = 0.75f; }, 0.75f },
        { "OSC 4 level in dB", 42, [] (auto& b) { b.sourceCore.gain[3] = 0.5f; }, -6.0206f },
    };
    for (const auto& c : cases)
    {
        auto voice = preparedVoice();
        c.set (voice->params.synth);
        // 9.5 is a marker in the words of the first and last FX mix. It is still there afterwards
        // only if the voice does not write to them.
        voice->displayState.setFloat (1082 + 43, 9.5f);
        voice->displayState.setFloat (1140, 9.5f);
        voice->fillDisplayRecord();
        EXPECT_NEAR (word (*voice, 1082 + c.code), c.expected, 1.0e-3f) << c.label;
        EXPECT_EQ (word (*voice, 1082 + 43), 9.5f) << c.label << ": FX slot 1 mix is the engine's";
        EXPECT_EQ (word (*voice, 1140), 9.5f) << c.label << ": FX slot 16 mix is the engine's";
    }
}

TEST (VoiceDisplayFill, ExcitationPitchAndUnisonLayoutWords)
{
    auto voice = preparedVoice();
    voice->frame.offsets[velmor::namedOffsetSlot<31>] = 7.5f;
    voice->unisonLayout.totalCount = 5;
    // The total is shown first, in word 1185, followed by the counts of the four sources in words
    // 1186 to 1189.
    voice->unisonLayout.sourceCounts = { 1, 5, 3, 2 };
    voice->fillDisplayRecord();
    EXPECT_FLOAT_EQ (word (*voice, 1184), 7.5f);
    const std::array<float, 5> layout{ 5.0f, 1.0f, 5.0f, 3.0f, 2.0f };
    for (int k = 0; k < 5; ++k)
        EXPECT_FLOAT_EQ (word (*voice, 1185 + k), layout[static_cast<size_t> (k)]) << k;

    // The same voice is filled a second time, so the 0 must replace the 7.5 already in the record.
    voice->frame.offsets[velmor::namedOffsetSlot<31>] = std::numeric_limits<float>::quiet_NaN();
    voice->fillDisplayRecord();
    EXPECT_EQ (word (*voice, 1184), 0.0f) << "a pitch offset that is not a number shows 0";
}

TEST (VoiceDisplayFill, WordsOutsideTheVoicePartKeepTheirValues)
{
    auto voice = preparedVoice();
    // Several of these words border directly on ones the voice does write: 87 comes before the
    // offsets, 728 after the MSEG positions, 1017 before the envelope amounts and 1205 after the
    // scene layers. A loop that runs one step too far would overwrite the marker.
    for (int w : { 1, 2, 4, 87, 188, 728, 1017, 1030, 1034, 1042, 1125, 1140, 1205, 1208, 1337 })
        voice->displayState.setFloat (w, 9.5f);
    voice->fillDisplayRecord();
    for (int w : { 1, 2, 4, 87, 188, 728, 1017, 1030, 1034, 1042, 1125, 1140, 1205, 1208, 1337 })
        EXPECT_EQ (word (*voice, w), 9.5f) << w;
}

//==============================================================================
struct EnvelopeCase
{
    std::string label;
    int32_t stage;
    int32_t position;
    int32_t length;
    // Expected share of the stage that has passed, from 0 to 1.
    float progress;
};

TEST (VoiceDisplaySnapshot, EnvelopeWordsShowLevelProgressAndStage)
{
    // Progress is position divided by length, at most 1, so 150 of 100 gives 1. Idle shows 0 and
    // sustain 1 whatever the position says, and a length of 0 counts as finished, which avoids a
    // division by zero.
    const EnvelopeCase cases[] = {
        { "idle", velmor::Envelope::idle, 30, 100, 0.0f },
        { "sustain", velmor::Envelope::sustain, 30, 100, 1.0f },
        { "attack half-way", velmor::Envelope::attack, 50, 100, 0.5f },
        { "decay overrun", velmor::Envelope::decay, 150, 100, 1.0f },
        { "release start", velmor::Envelope::release, 0, 400, 0.0f },
        { "zero length", velmor::Envelope::hold, 3, 0, 1.0f },
    };

    for (const auto& c : cases)
    {
        auto voice = preparedVoice();
        auto& envelope = voice->envelopes[1];
        envelope.stage = c.stage;
        envelope.stagePosition = c.position;
        envelope.stageLength = c.length;
        envelope.level = 0.375f;

        velmor::EngineDisplaySnapshot snapshot;
        voice->fillDisplaySnapshot (snapshot);
        // An envelope takes three words starting at word 4, in the order level, progress, stage;
        // envelope index 1 therefore starts at 4 + 3 = 7.
        EXPECT_FLOAT_EQ (snapshot.getFloat (7), 0.375f) << c.label;
        EXPECT_FLOAT_EQ (snapshot.getFloat (8), c.progress) << c.label;
        EXPECT_EQ (snapshot.getInt (9), c.stage) << c.label;
    }
}

TEST (VoiceDisplaySnapshot, FollowingEnvelopesShowTheFollowerValue)
{
    auto voice = preparedVoice();
    for (size_t k = 4; k < 8; ++k)
        voice->envelopes[k].level = 0.5f;
    // Follower 0 belongs to ENV 5, so index 1 is ENV 6 and its level is in word 4 + 3 * 5 = 19.
    // ENV 7 has a running value as well but is not enabled, so its own level of 0.5 must remain.
    voice->params.synth.contours.followers[1].enabled = true; // ENV 6
    voice->envelopeFollowers[1].running = 0.125f;
    voice->envelopeFollowers[2].running = 0.875f; // ENV 7 does not follow

    velmor::EngineDisplaySnapshot snapshot;
    voice->fillDisplaySnapshot (snapshot);
    EXPECT_FLOAT_EQ (snapshot.getFloat (4 + 3 * 4), 0.5f);
    EXPECT_FLOAT_EQ (snapshot.getFloat (4 + 3 * 5), 0.125f);
    EXPECT_FLOAT_EQ (snapshot.getFloat (4 + 3 * 6), 0.5f);
}

TEST (VoiceDisplaySnapshot, CopiesTheRecordAddsLiveValuesAndLeavesTheVoiceAlone)
{
    auto voice = preparedVoice();
    voice->note = 69;
    voice->velocity = 0.625f;
    for (int s = 0; s < Voice::sourceCount; ++s)
        voice->sourceUnits (s)[0].phase = 0.25 * s;
    voice->sourceUnits (0)[1].phase = 0.9; // only the first unit counts
    // Put into the record by hand with no fill in between, so these two values can reach the
    // snapshot only by being copied.
    voice->displayState.setFloat (1170, 0.3f);
    voice->displayState.setInt (1034, 2);
    // Kept to show that the live values go into the snapshot alone and the voice's own record
    // stays as it was.
    const auto before = voice->displayState;

    velmor::EngineDisplaySnapshot snapshot;
    const auto& result = voice->fillDisplaySnapshot (snapshot);
    // The call returns the snapshot it was given, not a copy.
    EXPECT_EQ (&result, &snapshot);
    EXPECT_EQ (snapshot.getInt (1), 69);
    EXPECT_FLOAT_EQ (snapshot.getFloat (2), 0.625f);
    for (int s = 0; s < Voice::sourceCount; ++s)
        EXPECT_FLOAT_EQ (snapshot.getFloat (1030 + s), 0.25f * static_cast<float> (s)) << s;
    EXPECT_FLOAT_EQ (snapshot.getFloat (1170), 0.3f);
    EXPECT_EQ (snapshot.getInt (1034), 2);
    EXPECT_EQ (voice->displayState.words, before.words);
}

} // namespace
