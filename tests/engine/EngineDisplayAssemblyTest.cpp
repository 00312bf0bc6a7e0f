// The record the engine publishes at block end: which words come from the
// displayed voice, which from the engine whether a voice shows or not, and
// which only without one; the held-key bytes; the pad words moved by the
// vector routes; publishing switched off.

#include "EngineEventBuilders.h"
#include "SpectralBankFixture.h"
#include "engine/EngineDisplaySnapshot.h"
#include "engine/SynthEngine.h"
#include "engine/sources/SampleSourceData.h"
#include "engine/sources/WavetableBank.h"
#include "voice/OutputHash.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{

using velmor::EngineDisplaySnapshot;
using velmor::EngineEvent;
using velmor::EngineEventType;
using velmor::EngineParameterSnapshot;
using velmor::SynthEngine;

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;
constexpr int lfo1Source = 1;
constexpr int vectorXDestination = 27;
constexpr int vectorYDestination = 28;
constexpr int vectorMorphDestination = 29;
constexpr int masterGainDestination = SynthEngine::masterGainTargetRow + 93;

EngineEvent noteOn (int note, float velocity)
{
    return enginetest::noteEvent (EngineEventType::noteOn, note, 1, velocity);
}

EngineEvent noteOff (int note)
{
    return enginetest::noteEvent (EngineEventType::noteOff, note, 1, 0.0f);
}

using enginetest::bankWithSpectralFrames;
using voicetest::addRoute;

// Holds one engine with the snapshot a test edits. Changes to the snapshot reach the engine when
// apply() is called, so tests fill it in first, then apply, then render.
struct EngineRig
{
    std::unique_ptr<SynthEngine> engine = std::make_unique<SynthEngine>();
    std::unique_ptr<EngineParameterSnapshot> snapshot = std::make_unique<EngineParameterSnapshot>();
    std::vector<float> left = std::vector<float> (blockSize);
    std::vector<float> right = std::vector<float> (blockSize);

    // The engine is prepared before any test can apply a snapshot or render.
    EngineRig() { engine->prepare (sampleRate, blockSize); }

    void apply() { engine->applyParameterSnapshot (*snapshot); }

    // Renders exactly one block and overwrites left and right. Without an argument the event count
    // is 0.
    void render (std::vector<EngineEvent> events = {})
    {
        engine->renderBlock (left.data(), right.data(), blockSize, events.data(), static_cast<int> (events.size()));
    }

    // Null when no voice is displayed, so callers check it before reading the voice's record.
    const velmor::Voice* displayedVoice() const { return engine->findDisplayedVoice(); }
};

//==============================================================================
// Word map

/** A sound whose engine state differs from the empty record nearly everywhere:
    LFO 1 global and routed to "Vector X" and to the master level, tunings,
    wavetable positions, sculpt mode and FX levels. */
void engineStateSound (EngineParameterSnapshot& s)
{
    // The sources and FX slots get different values from one another, so a word filled from the
    // wrong source or slot shows up in the comparison.
    auto& lfo = s.synth.lfoBlock.lfos[0];
    lfo.scope = 0;
    lfo.rateHz = 3.0f;
    addRoute (s, lfo1Source, vectorXDestination, 0.5f);
    addRoute (s, lfo1Source, masterGainDestination, 0.25f);

    auto& core = s.synth.sourceCore;
    // The four entries belong to sources A to D in that order: the word map expects 0.3 for C, and
    // below it -12 for A's coarse and 19 for D's fine tuning.
    core.wavetablePosition = { 0.1f, 0.2f, 0.3f, 0.4f };
    core.coarseSemitones = { -12, 3, 5, 7 };
    core.fineCents = { -7.0f, 2.0f, 11.0f, 19.0f };
    s.synth.scene.vectorSculptMode = 2;
    s.synth.scene.vectorX = 0.3f;
    s.synth.scene.vectorY = 0.6f;
    s.synth.scene.vectorAmount = 0.4f;

    auto& rack = s.fxRack;
    rack.legacy.distortionDriveDb = 6.0f;
    rack.legacy.chorusMix = 0.2f;
    rack.legacy.delayMix = 0.3f;
    rack.legacy.reverbMix = 0.4f;
    for (size_t k = 0; k < rack.slots.size(); ++k)
    {
        // Slot 1 gets 0.05 and slot 16 gets 0.05f * 16. That is exactly 0.8f, because the factor
        // is a power of two, so the word map can compare bits.
        rack.slots[k].mix = 0.05f * static_cast<float> (k + 1);
        // The level equals the index from 0, so slot 16 holds 15. The values are whole numbers
        // that float stores exactly.
        rack.slots[k].legacy.distortionDriveDb = static_cast<float> (k);
    }
}

/** Where a word comes from: the engine in every record, or the engine only
    when no voice is displayed (else the displayed voice's own record). */
enum class WordSource
{
    engineAlways,
    engineWithoutVoice,
};

// Ties one index of the record's words to the rule for its origin and to a function that works out
// the expected bits from the engine. The function is called after rendering, so it sees the engine
// as the last block left it.
struct WordRow
{
    std::string label;
    int word;
    WordSource source;
    std::function<uint32_t (const SynthEngine&)> engineValue;
};

// Record words are raw 32-bit values that hold floats and integers alike. The overload picks the
// reading by type: 2.0f gives 0x40000000 while int32_t 2 gives 2, so an expected value must have
// the type the word is written with.
uint32_t bits (float value)
{
    return std::bit_cast<uint32_t> (value);
}

uint32_t bits (int32_t value)
{
    return std::bit_cast<uint32_t> (value);
}

// Offsets with a name are stored by slot, not by destination number, so the slot has to be looked
// up before it can index values or the record.
size_t vectorXSlot()
{
    return velmor::namedOffsetSlot<vectorXDestination>;
}

const std::vector<WordRow>& wordRows()
{
    using W = WordSource;
    // Modulation offset n sits at word 88 + n: values[60] is word 148 and values[611] is word 699.
    // Scene targets start at word 1082, where FX slot 1 is at + 43 and slot 16 at + 58. The coarse
    // tunings are set as whole numbers but published as floats, hence -12.0f. Rows with a literal
    // take it from engineStateSound and must change along with it.
    static const std::vector<WordRow> rows{
        { "LFO 1 in the source record",
          28 + 8,
          W::engineWithoutVoice,
          [] (const SynthEngine& e) { return bits (e.getGlobalSources().lfo1); } },
        { "Note Alternate 2 starts at 1",
          28 + 30,
          W::engineWithoutVoice,
          [] (const SynthEngine& e) { return bits (e.getGlobalSources().noteAlternate2); } },
        { "the Vector X offset",
          88 + static_cast<int> (vectorXSlot()),
          W::engineWithoutVoice,
          [] (const SynthEngine& e) { return bits (e.getGlobalModOffsets().values[vectorXSlot()]); } },
        { "LFO 1 rate offset of a global LFO",
          148,
          W::engineAlways,
          [] (const SynthEngine& e) { return bits (e.getGlobalModOffsets().values[60]); } },
        { "LFO 1 rate-position offset",
          160,
          W::engineAlways,
          [] (const SynthEngine& e) { return bits (e.getGlobalModOffsets().values[72]); } },
        { "an FX input offset",
          88 + 100,
          W::engineAlways,
          [] (const SynthEngine& e) { return bits (e.getGlobalModOffsets().values[100]); } },
        { "the last FX offset",
          699,
          W::engineAlways,
          [] (const SynthEngine& e) { return bits (e.getGlobalModOffsets().values[611]); } },
        { "global LFO 1 rate in Hz",
          700,
          W::engineAlways,
          [] (const SynthEngine& e)
          { return bits (static_cast<float> (e.getLfo (0).phaseIncrement * e.getLfo (0).sampleRate)); } },
        { "global LFO 1 effective depth",
          708,
          W::engineAlways,
          [] (const SynthEngine& e)
          {
              // The sum of amount and modulation is limited to 0 to 1, or -1 to 1 for a bipolar
              // amount: 0.8 plus 0.5 shows as 1, and 0.2 minus 0.5 as 0 unless bipolar.
              return bits (std::clamp (e.getLfo (0).amount + e.getLfo (0).amountModulation,
                                       e.getLfo (0).bipolarAmount ? -1.0f : 0.0f,
                                       1.0f));
          } },
        { "first route offset row",
          873,
          W::engineAlways,
          [] (const SynthEngine& e) { return bits (e.getParameterRouteOffsets().entries[0].row); } },
        { "first route offset value",
          874,
          W::engineAlways,
          [] (const SynthEngine& e) { return bits (e.getParameterRouteOffsets().entries[0].offset); } },
        { "route offset count",
          1017,
          W::engineAlways,
          [] (const SynthEngine& e) { return bits (e.getParameterRouteOffsets().count); } },
        { "wavetable position of source C",
          1028,
          W::engineWithoutVoice,
          [] (const SynthEngine&) { return bits (0.3f); } },
        { "filter 1 cutoff target",
          1082 + 10,
          W::engineWithoutVoice,
          [] (const SynthEngine& e) { return bits (e.getCurrentSnapshot().sceneTargetValue (10)); } },
        { "FX slot 1 mix target", 1082 + 43, W::engineAlways, [] (const SynthEngine&) { return bits (0.05f); } },
        { "FX slot 16 mix target", 1082 + 58, W::engineAlways, [] (const SynthEngine&) { return bits (0.8f); } },
        { "coarse tuning of source A", 1141, W::engineWithoutVoice, [] (const SynthEngine&) { return bits (-12.0f); } },
        { "fine tuning of source D", 1148, W::engineWithoutVoice, [] (const SynthEngine&) { return bits (19.0f); } },
        { "legacy drive", 1149, W::engineAlways, [] (const SynthEngine&) { return bits (6.0f); } },
        { "legacy reverb mix", 1152, W::engineAlways, [] (const SynthEngine&) { return bits (0.4f); } },
        { "FX slot 16 level", 1168, W::engineAlways, [] (const SynthEngine&) { return bits (15.0f); } },
        { "sculpt mode", 1169, W::engineWithoutVoice, [] (const SynthEngine&) { return bits (int32_t{ 2 }); } },
    };
    return rows;
}

struct WordMapFixture
{
    std::string label;
    bool withVoice;
};

class EngineDisplayWordMap : public ::testing::TestWithParam<WordMapFixture>
{
};

// Runs the same table with and without a voice. Rows marked engineAlways must match the engine
// both times; the others must switch to the voice's own words as soon as one is displayed.
TEST_P (EngineDisplayWordMap, EachWordComesFromItsSource)
{
    EngineRig rig;
    engineStateSound (*rig.snapshot);
    rig.apply();
    // Publishing has to be on before the blocks are rendered, because the record is written at
    // block end.
    rig.engine->setDisplaySnapshotEnabled (true);

    if (GetParam().withVoice)
        rig.render ({ noteOn (60, 0.8f) });
    for (int b = 0; b < 6; ++b)
        rig.render();

    // Nothing is rendered between this read and the comparisons below, so the record, the voice
    // and the engine all describe the end of the same block.
    const auto record = rig.engine->readDisplaySnapshot();
    const auto* voice = rig.displayedVoice();
    // Fatal, because the voice's presence decides where each expected word is read from; going on
    // with the wrong answer would compare against the wrong side.
    ASSERT_EQ (voice != nullptr, GetParam().withVoice);
    // The rows for words 873 and 874 read entries[0], which says something just when at least one
    // route offset is present.
    ASSERT_GT (rig.engine->getParameterRouteOffsets().count, 0) << "the master level route ticks";

    // Word 0 counts the sounding voices, and word 1 is the displayed note, or -1 without one.
    EXPECT_EQ (record.getInt (0), GetParam().withVoice ? 1 : 0);
    EXPECT_EQ (record.getInt (1), GetParam().withVoice ? 60 : -1);

    for (const auto& row : wordRows())
    {
        // When voice is null this is true for every row, so the voice branch below never
        // dereferences a null pointer.
        const bool fromEngine = row.source == WordSource::engineAlways || voice == nullptr;
        const uint32_t expected =
            fromEngine ? row.engineValue (*rig.engine) : voice->displayState.words[static_cast<size_t> (row.word)];
        EXPECT_EQ (record.words[static_cast<size_t> (row.word)], expected)
            << GetParam().label << ": word " << row.word << ", " << row.label;
    }

    // A word no engine row lists is the voice's (the empty record's without one).
    const uint32_t gainA = voice != nullptr ? voice->displayState.words[1170] : EngineDisplaySnapshot{}.words[1170];
    EXPECT_EQ (record.words[1170], gainA) << GetParam().label;
    // The current layer's position and depth follow scene 0's words.
    EXPECT_EQ (record.words[1190], record.words[1197]) << GetParam().label;
    EXPECT_EQ (record.words[1191], record.words[1198]) << GetParam().label;
    EXPECT_EQ (record.words[1192], record.words[1193]) << GetParam().label;
}

INSTANTIATE_TEST_SUITE_P (Fixtures,
                          EngineDisplayWordMap,
                          ::testing::Values (WordMapFixture{ "no voice", false },
                                             WordMapFixture{ "one displayed voice", true }),
                          [] (const auto& info) { return info.param.withVoice ? "DisplayedVoice" : "NoVoice"; });

TEST (EngineDisplayAssembly, WithoutAVoiceTheLfoAndSceneWordsStillShowTheEngine)
{
    EngineRig rig;
    engineStateSound (*rig.snapshot);
    rig.apply();
    rig.engine->setDisplaySnapshotEnabled (true);
    rig.render();

    const auto record = rig.engine->readDisplaySnapshot();
    EXPECT_EQ (record.getInt (0), 0);
    EXPECT_EQ (record.getInt (1), -1);
    // The rate is worked out from phase increment times sample rate, hence a tolerance instead of
    // an exact match.
    EXPECT_NEAR (record.getFloat (700), 3.0f, 1.0e-3f) << "LFO 1 runs at its 3 Hz";
    EXPECT_FLOAT_EQ (record.getFloat (1193), 0.4f) << "scene 0's depth is the vector amount";
    // The pad's X at word 1197 has LFO 1 routed to it and so has no fixed value to compare, unlike
    // Y.
    EXPECT_FLOAT_EQ (record.getFloat (1198), 0.6f) << "the pad's Y; no route moves it";
    EXPECT_NE (record.getFloat (1082 + 10), 0.0f) << "the cutoff target shows the sound's cutoff";
}

//==============================================================================
// Held keys

struct HeldKeyCase
{
    // A held key's byte is its velocity times 127, rounded, and at least 1: 0.5 gives 63.5 and
    // shows 64, 0.25 gives 31.75 and shows 32, and 0.001 gives 0.127 but shows 1, so that a held
    // key is never mistaken for a free one.
    std::string label;
    bool spectralBank;
    std::vector<std::pair<int, float>> notes; ///< note, velocity
    int releasedNote;                         ///< -1: none
    std::vector<std::pair<int, int>> bytes;   ///< the non-zero bytes
};

class EngineDisplayHeldKeys : public ::testing::TestWithParam<HeldKeyCase>
{
};

// Checks three conditions for a byte: the key is down, a spectral bank is set, and the velocity
// sets the size. Without the bank all 128 bytes are expected to be 0 even though the chord sounds.
TEST_P (EngineDisplayHeldKeys, ShowTheHighestVelocityOfEachHeldNote)
{
    const auto& c = GetParam();
    EngineRig rig;
    // A 2 s release lasts 375 blocks of 256 samples, so a released note still sounds when the
    // record is read. Its byte must then be 0 because the key is up, not because the voice has
    // ended.
    rig.snapshot->synth.noteHandling.ampEnvelope.releaseSeconds = 2.0f;
    rig.apply();
    // The engine is handed a bare pointer to this bank, so the owner stays in the test's scope
    // while the blocks are rendered.
    const auto spectral = bankWithSpectralFrames();
    if (c.spectralBank)
        rig.engine->setSourceBanks (nullptr, nullptr, spectral.get(), nullptr);
    rig.engine->setDisplaySnapshotEnabled (true);

    std::vector<EngineEvent> events;
    for (const auto& [note, velocity] : c.notes)
        events.push_back (noteOn (note, velocity));
    rig.render (events);
    // The note-off comes a whole block after the chord, so the key is first held and then let go.
    if (c.releasedNote >= 0)
        rig.render ({ noteOff (c.releasedNote) });
    rig.render();

    const auto record = rig.engine->readDisplaySnapshot();
    // The count includes the released note, which shows that its voice is still there when its
    // byte is checked.
    ASSERT_EQ (record.getInt (0), static_cast<int> (c.notes.size())) << c.label << ": every note still sounds";
    // Starts as all zeros and takes the listed bytes, so the loop below also fails on a byte that
    // shows for a note the case does not name.
    std::array<int, 128> expected{};
    for (const auto& [note, value] : c.bytes)
        expected[static_cast<size_t> (note)] = value;
    for (int note = 0; note < 128; ++note)
        EXPECT_EQ (record.getHeldKey (note), expected[static_cast<size_t> (note)]) << c.label << ": note " << note;
}

// Names are built from the index since the labels contain spaces; the label appears in the failure
// messages instead.
INSTANTIATE_TEST_SUITE_P (
    Cases,
    EngineDisplayHeldKeys,
    ::testing::Values (
        HeldKeyCase{ "a chord with a spectral bank",
                     true,
                     { { 60, 0.5f }, { 64, 1.0f }, { 67, 0.25f } },
                     -1,
                     { { 60, 64 }, { 64, 127 }, { 67, 32 } } },
        HeldKeyCase{ "the same chord without one", false, { { 60, 0.5f }, { 64, 1.0f }, { 67, 0.25f } }, -1, {} },
        HeldKeyCase{
            "a soft note shows at least 1", true, { { 0, 0.001f }, { 127, 0.999f } }, -1, { { 0, 1 }, { 127, 127 } } },
        HeldKeyCase{ "a released key no longer shows", true, { { 48, 0.5f }, { 50, 0.5f } }, 50, { { 48, 64 } } }),
    [] (const auto& info) { return "Case" + std::to_string (info.index); });

//==============================================================================
// Scene 0's pad with the vector routes

struct PadCase
{
    std::string label;
    int sceneMode;
    bool layerHold;
    bool moved;
};

class EngineDisplayPad : public ::testing::TestWithParam<PadCase>
{
};

// No note is played, so the pad words come from the engine. Words 1193 onward hold the four
// depths, words 1197 onward the four X and Y pairs, and words 1190 to 1192 repeat X, Y and depth
// of the current scene.
TEST_P (EngineDisplayPad, VectorRoutesMoveScene0sPadOnlyWithoutAVoiceAndWithoutTheHold)
{
    const auto& c = GetParam();
    EngineRig rig;
    auto& scene = rig.snapshot->synth.scene;
    scene.sceneMode = c.sceneMode;
    scene.layerHold = c.layerHold;
    scene.vectorX = 0.3f;
    scene.vectorY = 0.9f;
    scene.vectorAmount = 0.5f;
    scene.sceneDepth = 0.5f;
    scene.layerDepths = { 0.5f, 0.5f, 0.5f, 0.5f };
    // Four X and Y pairs, one for each layer, with the same 0.3 and 0.9 as vectorX and vectorY.
    // The unmoved result is therefore the same whichever of the two a scene reads.
    scene.layerPositions = { 0.3f, 0.9f, 0.3f, 0.9f, 0.3f, 0.9f, 0.3f, 0.9f };
    // The mod wheel moves the three destinations by fixed amounts.
    addRoute (*rig.snapshot, velmor::modSourceModWheel, vectorXDestination, 0.2f);
    addRoute (*rig.snapshot, velmor::modSourceModWheel, vectorYDestination, 0.4f);
    addRoute (*rig.snapshot, velmor::modSourceModWheel, vectorMorphDestination, -0.1f);
    // Comes after the routes are added, since the engine works from the snapshot it was last
    // given.
    rig.apply();
    rig.engine->setDisplaySnapshotEnabled (true);
    rig.render ({ enginetest::valueEvent (EngineEventType::modWheel, 1, 1.0f) });
    rig.render();
    // The expected numbers below are the full route amounts, so they hold just with the wheel at
    // its top.
    ASSERT_GT (rig.engine->getGlobalSources().modWheel, 0.99f);

    const auto record = rig.engine->readDisplaySnapshot();
    // Keeps the word indexes within the four layers: mode 3 reads depth word 1196 and position
    // words 1203 and 1204.
    const int layer = std::clamp (c.sceneMode, 0, 3);
    // With the wheel at 1, X goes from 0.3 to 0.3 + 0.2 = 0.5, Y from 0.9 to 1.3, which is limited
    // to 1, and the depth from 0.5 to 0.5 - 0.1 = 0.4.
    EXPECT_NEAR (record.getFloat (1197), c.moved ? 0.5f : 0.3f, 1.0e-5f) << c.label;
    EXPECT_NEAR (record.getFloat (1198), c.moved ? 1.0f : 0.9f, 1.0e-5f) << c.label << ": clamped at 1";
    EXPECT_NEAR (record.getFloat (1193), c.moved ? 0.4f : 0.5f, 1.0e-5f) << c.label;
    EXPECT_EQ (record.words[1192], record.words[static_cast<size_t> (1193 + layer)]) << c.label;
    EXPECT_EQ (record.words[1190], record.words[static_cast<size_t> (1197 + 2 * layer)]) << c.label;
    EXPECT_EQ (record.words[1191], record.words[static_cast<size_t> (1198 + 2 * layer)]) << c.label;
}

INSTANTIATE_TEST_SUITE_P (Cases,
                          EngineDisplayPad,
                          ::testing::Values (PadCase{ "scene 0", 0, false, true },
                                             PadCase{ "scene 0 held by the processor", 0, true, false },
                                             PadCase{ "the tone scene", 1, false, false },
                                             PadCase{ "the custom scene", 3, false, false }),
                          [] (const auto& info) { return "Case" + std::to_string (info.index); });

//==============================================================================
// Publishing off

TEST (EngineDisplayAssembly, WithPublishingOffReadsAreEmptyAndNoVoiceWritesItsRecord)
{
    // Publishing is never switched on before the first checks, so they cover the engine's initial
    // state.
    EngineRig rig;
    engineStateSound (*rig.snapshot);
    rig.apply();
    rig.render ({ noteOn (60, 0.8f), noteOn (64, 0.8f) });
    rig.render();

    const auto& pool = rig.engine->getVoicePool();
    // Looks at every slot of the pool, not just the two that sound, so it does not depend on which
    // slots the notes were given.
    for (int i = 0; i < SynthEngine::maxVoices; ++i)
        EXPECT_FALSE (pool[i].displayStateValid) << "voice " << i;
    // With publishing off a read gives the same words as a default-constructed record, even while
    // two voices sound.
    EXPECT_EQ (rig.engine->readDisplaySnapshot().words, EngineDisplaySnapshot{}.words);

    // Published once, then switched off: reads are empty again.
    rig.engine->setDisplaySnapshotEnabled (true);
    // Switching on is not enough by itself: a block has to end before there is a record to read.
    // The two notes were never released, so word 0 then shows 2.
    rig.render();
    EXPECT_EQ (rig.engine->readDisplaySnapshot().getInt (0), 2);
    // No block is rendered after this, so the switch alone must make the next read empty and the
    // record published before must not come back.
    rig.engine->setDisplaySnapshotEnabled (false);
    EXPECT_EQ (rig.engine->readDisplaySnapshot().words, EngineDisplaySnapshot{}.words);
}

} // namespace
