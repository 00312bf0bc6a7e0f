// The envelopes' live records in the engine's display snapshot, as the
// MODULATION page's activity strips and the ENV 5 to 8 cards show them.

#include "EditorTestSupport.h"

#include "engine/EngineDisplaySnapshot.h"
#include "ui/modulation/EnvelopeLiveData.h"
#include "ui/modulation/ExtraEnvelopePanel.h"
#include "ui/modulation/ModulationGenerators.h"
#include "ui/modulation/VelmoraEnvelopeActivity.h"
#include "ui/shell/editor/ModulationPageControls.h"

#include <limits>

namespace
{
using velmor::EngineDisplaySnapshot;

/** A snapshot with one sounding voice whose envelope e holds (level, progress, stage). */
EngineDisplaySnapshot withEnvelope (int e, float level, float progress, int stage)
{
    // The helper makes a snapshot that counts as live: one voice and a non-zero version. Tests
    // that need a dead snapshot set one of these two words back to 0 afterwards.
    EngineDisplaySnapshot snapshot;
    snapshot.setInt (EngineDisplaySnapshot::voiceCountWord, 1);
    snapshot.setInt (EngineDisplaySnapshot::versionWord, 7);
    // Each envelope owns three consecutive words starting at word 4, so envelope 1 uses words 7, 8
    // and 9 and envelope 7 uses words 25, 26 and 27. Nothing here checks the index, so callers
    // pass 0 to 7.
    snapshot.setFloat (4 + 3 * e, level);
    snapshot.setFloat (5 + 3 * e, progress);
    snapshot.setInt (6 + 3 * e, stage);
    return snapshot;
}

TEST (EnvelopeLiveRecord, EachEnvelopeReadsItsOwnTripleHeldInRange)
{
    // NaN appears only as an input. It compares unequal even to itself, so it could not serve as
    // an expected value in EXPECT_EQ.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        int envelope;
        float level, progress;
        int stage;
        float expectedLevel, expectedProgress;
        int expectedStage;
    };
    const std::vector<Case> cases{
        { 0, 0.5f, 0.25f, 1, 0.5f, 0.25f, 1 },  // ENV 1 / AMP in its attack
        { 1, 0.8f, 1.0f, 4, 0.8f, 1.0f, 4 },    // ENV 2 sustaining
        { 7, 0.3f, 0.5f, 6, 0.3f, 0.5f, 6 },    // ENV 8 in its delay
        { 3, 1.4f, -0.2f, 5, 1.0f, 0.0f, 5 },   // clamped
        { 2, nan, nan, 3, 0.0f, 0.0f, 3 },      // non-finite reads 0
        { 4, 0.5f, 0.5f, 9, 0.5f, 0.5f, 0 },    // an unknown stage is idle
        { 5, 0.5f, 0.5f, -1, 0.5f, 0.5f, 0 },
    };
    for (const auto& c : cases)
    {
        const auto snapshot = withEnvelope (c.envelope, c.level, c.progress, c.stage);
        const auto record = velmor::ui::envelopeLiveRecord (snapshot, c.envelope);
        // Exact float comparison holds here because an in-range value comes back unchanged and any
        // other is replaced by exactly 0 or 1.
        EXPECT_EQ (record.level, c.expectedLevel) << c.envelope;
        EXPECT_EQ (record.progress, c.expectedProgress) << c.envelope;
        EXPECT_EQ (record.stage, c.expectedStage) << c.envelope;
        // The neighbours' triples are untouched.
        for (int other = 0; other < 8; ++other)
            if (other != c.envelope)
                EXPECT_EQ (velmor::ui::envelopeLiveRecord (snapshot, other).stage, 0) << other;
    }
    // Unchecked, the index arithmetic would reach words that belong to no envelope: index 8 gives
    // words 28 to 30, and index -1 gives words 1 to 3. Both must read as an idle record instead.
    const auto outside = velmor::ui::envelopeLiveRecord (withEnvelope (0, 1.0f, 1.0f, 1), 8);
    EXPECT_EQ (outside.stage, 0) << "there is no ninth envelope";
    EXPECT_EQ (velmor::ui::envelopeLiveRecord (withEnvelope (0, 1.0f, 1.0f, 1), -1).level, 0.0f);
}

TEST (EnvelopeActivityUpdate, OnlyAVisibleChangeRewritesTheStrip)
{
    // One strip is carried through the whole test, so each call is compared with what the earlier
    // calls left in it, and the order of the calls matters.
    auto strip = velmor::ui::makeEnvelopeActivity();
    const float step = 0.003f;
    EXPECT_TRUE (velmor::ui::applyEnvelopeActivity (*strip, { 0.5f, 0.5f, 3 }, true, step));
    EXPECT_EQ (strip->stage, 3);
    EXPECT_TRUE (strip->active);
    // Level and progress each move by about 0.002, less than the 0.003 step, so the call reports
    // no change.
    EXPECT_FALSE (velmor::ui::applyEnvelopeActivity (*strip, { 0.502f, 0.498f, 3 }, true, step));
    EXPECT_EQ (strip->level, 0.5f) << "a change within the step is not written";
    // The comparison is with the last written level, not the last offered one: 0.504 is 0.004 from
    // 0.5 but only 0.002 from the rejected 0.502. A slow drift therefore still shows once it adds
    // up to more than a step.
    EXPECT_TRUE (velmor::ui::applyEnvelopeActivity (*strip, { 0.504f, 0.5f, 3 }, true, step));
    EXPECT_EQ (strip->level, 0.504f);
    // A new stage counts as a change with no movement in level or progress, and so does the live
    // flag in the next call.
    EXPECT_TRUE (velmor::ui::applyEnvelopeActivity (*strip, { 0.504f, 0.5f, 4 }, true, step));
    EXPECT_TRUE (velmor::ui::applyEnvelopeActivity (*strip, { 0.504f, 0.5f, 4 }, false, step));
    EXPECT_FALSE (strip->active);
    EXPECT_TRUE (velmor::ui::applyEnvelopeActivity (*strip, { 0.5041f, 0.5f, 4 }, false, 0.00001f))
        << "a finer step follows smaller moves";
}

class EnvelopeLiveDataTest : public velmor::test::EditorFixture
{
protected:
    void TearDown() override
    {
        // The editor goes first, while the fixture is still whole, because a JUCE editor must not
        // outlive its processor.
        closeEditor();
        EditorFixture::TearDown();
    }
};

TEST_F (EnvelopeLiveDataTest, TheActivityStripsShowTheirEnvelopesWhileTheSnapshotIsLive)
{
    auto& e = openEditor();
    auto& strips = e.getModulationPageControls()->generators->activities;
    ASSERT_NE (strips[1], nullptr);

    e.refreshModuleVisuals (withEnvelope (1, 0.6f, 0.5f, 3), true);
    EXPECT_TRUE (strips[1]->active);
    EXPECT_EQ (strips[1]->stage, 3) << "strip 1 is ENV 2, in its decay";
    EXPECT_FLOAT_EQ (strips[1]->progress, 0.5f);
    EXPECT_FLOAT_EQ (strips[1]->level, 0.6f);
    EXPECT_EQ (strips[0]->stage, 0) << "strip 0 is ENV 1 / AMP, idle here";
    EXPECT_EQ (VelmoraEnvelopeActivity::litCell (strips[1]->active, strips[1]->stage), 3);

    // Envelope 1's triple is zero in this new snapshot, so strip 1 must drop back to idle rather
    // than keep the decay it showed before.
    e.refreshModuleVisuals (withEnvelope (0, 1.0f, 0.2f, 1), true);
    EXPECT_EQ (strips[0]->stage, 1);
    EXPECT_EQ (strips[1]->stage, 0);

    // The snapshot matches the previous one, so only the false flag can have turned the strip off.
    e.refreshModuleVisuals (withEnvelope (0, 1.0f, 0.2f, 1), false);
    EXPECT_FALSE (strips[0]->active) << "a snapshot that is not live lights nothing";
    auto silent = withEnvelope (0, 1.0f, 0.2f, 1);
    silent.setInt (EngineDisplaySnapshot::voiceCountWord, 0);
    e.refreshModuleVisuals (silent, true);
    EXPECT_FALSE (strips[0]->active) << "nor does one without a sounding voice";
}

TEST_F (EnvelopeLiveDataTest, TheCardsTakeTheirEnvelopesLevel)
{
    auto& e = openEditor();
    auto* panel = e.getModulationPageControls()->generators->extraPanel.get();
    ASSERT_NE (panel, nullptr);
    panel->refreshCards (withEnvelope (5, 0.7f, 0.5f, 4));
    EXPECT_FLOAT_EQ (panel->getCard (1).getLiveLevel(), 0.7f) << "card 1 is ENV 6";
    EXPECT_EQ (panel->getCard (0).getLiveLevel(), 0.0f);

    // The voice count stays at 1, so the zero version alone must clear the 0.7 that the card took
    // from the previous refresh.
    auto unpublished = withEnvelope (5, 0.7f, 0.5f, 4);
    unpublished.setInt (EngineDisplaySnapshot::versionWord, 0);
    panel->refreshCards (unpublished);
    EXPECT_EQ (panel->getCard (1).getLiveLevel(), 0.0f) << "a snapshot never published is not live";
}
} // namespace
