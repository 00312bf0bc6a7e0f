/*
 * Checks what the editor's periodic refresh decides and shows, from pure rules up to a live
 * editor. The first tests feed values straight into the rules for frame rate, captions, routing,
 * status messages, telemetry and snapshot words, passing times as arguments. The telemetry tests
 * add a real writer thread, because the counter that guards a record matters under concurrent
 * writes. The last group opens an editor on a replaceable clock, changes the processor or the
 * clock, calls the refresh by hand and then reads the components; a change is not expected on
 * screen before that call.
 */
#include "EditorTestSupport.h"

#include "engine/EngineDisplaySnapshot.h"
#include "presets/VelmoraPresetManager.h"
#include "ui/shell/controls/PropertyKeys.h"
#include "ui/shell/editor/DisplaySnapshotReadings.h"
#include "ui/shell/editor/EditorSettings.h"
#include "ui/shell/editor/PresetStatusLine.h"
#include "ui/shell/editor/TelemetryLatch.h"
#include "ui/shell/editor/TimerRules.h"
#include "ui/shell/text/LanguagePreference.h"
#include "ui/shell/text/LocaleCatalogue.h"
#include "ui/shell/text/Translation.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <optional>
#include <thread>

namespace
{
using velmor::test::EditorFixture;
namespace s = velmor::ui::settings;
namespace rules = velmor::ui::timerrules;

constexpr float nan = std::numeric_limits<float>::quiet_NaN();

//==============================================================================
struct FrameRateCase
{
    // Quality 0 means visual feedback is off. An empty storedFps leaves the property out of the
    // state, and an empty refreshHz stands for a display whose rate is unknown.
    int quality;
    std::optional<int> storedFps;
    std::optional<double> refreshHz;
    int expected;
};

// Carries the parameter and nothing else; each row of the table below becomes a test of its own.
class FrameRateTable : public ::testing::TestWithParam<FrameRateCase>
{
};

TEST_P (FrameRateTable, ResolvesTheTimerRate)
{
    const auto& c = GetParam();
    // The property is set only when the row has a value, so a missing property and a stored 0 are
    // tested as separate inputs, although both mean automatic.
    juce::ValueTree state ("VelmoraState");
    if (c.storedFps.has_value())
        state.setProperty (s::visualFps, *c.storedFps, nullptr);
    EXPECT_EQ (s::frameRateFor (state, c.quality, c.refreshHz), c.expected);
}

// The automatic rate is rounded, not truncated: 59.94 Hz gives 60. It is then held to the same
// 15..240 range as a stored rate, so 500 Hz gives 240. A refresh that is NaN, zero or negative
// counts as unknown and gives 60. The last row shows that a negative stored rate is automatic too,
// since clamping -30 would have given 15.
INSTANTIATE_TEST_SUITE_P (EditorTimer,
                          FrameRateTable,
                          ::testing::Values (FrameRateCase{ 0, 60, 144.0, 8 }, // visual feedback off always gives 8 Hz
                                             FrameRateCase{ 0, std::nullopt, std::nullopt, 8 },
                                             FrameRateCase{ 2, 10, 144.0, 15 }, // stored rates are clamped to 15..240
                                             FrameRateCase{ 2, 300, 144.0, 240 },
                                             FrameRateCase{ 1, 45, 144.0, 45 },
                                             FrameRateCase{ 2, 0, 144.0, 144 }, // automatic: the display's refresh
                                             FrameRateCase{ 4, std::nullopt, 59.94, 60 },
                                             FrameRateCase{ 3, 0, 500.0, 240 },
                                             FrameRateCase{ 3, 0, 10.0, 15 },
                                             FrameRateCase{ 2, 0, std::nullopt, 60 }, // unknown display
                                             FrameRateCase{ 2, 0, (double) nan, 60 },
                                             FrameRateCase{ 2, 0, 0.0, 60 },
                                             FrameRateCase{ 2, -30, -5.0, 60 }));

TEST (EditorTimerRules, TheUpdatesButtonNamesTheOfferOrTheInstalledVersion)
{
    EXPECT_EQ (rules::updatesButtonText (false, {}, "1.0.106"), "v1.0.106 / UPDATES");
    EXPECT_EQ (rules::updatesButtonText (true, "1.0.107", "1.0.106"), "UPDATE: 1.0.107");
    EXPECT_EQ (rules::updatesButtonText (true, {}, "1.0.106"), "v1.0.106 / UPDATES") << "an offer without a version";
    EXPECT_EQ (rules::noticeTitle ("1.0.107"), "Velmora 1.0.107 is available");
    // The limit is 1500 ms and is inclusive: 10000 - 8501 = 1499 is too short, while 10000 - 8500
    // = 1500 is enough.
    EXPECT_FALSE (rules::idleLongEnough (10000.0, 8501.0));
    EXPECT_TRUE (rules::idleLongEnough (10000.0, 8500.0));
}

// The signature is one leading flag and four fields for each of four sources, 17 in all. The
// fields are the first number as it is, whether there is more than one frame, the boolean, and
// whether the last value has reached its top.
TEST (EditorTimerRules, TheSourceSignatureListsEachSourcesFacts)
{
    std::array<rules::SourceFacts, 4> sources{};
    EXPECT_EQ (rules::sourceSignature (false, sources), "0:0:0:0:0:0:0:0:0:0:0:0:0:0:0:0:0");
    sources[0] = { 4, 1, false, 0.0f };     // FM operators, one frame
    sources[1] = { 0, 256, true, 0.0f };    // an instrument with many frames
    sources[2] = { 11, 2, false, 99.999f }; // Prism at the top of its third control
    sources[3] = { 11, 2, false, 99.99f };
    // Split by source this reads 1, then 4:0:0:0, 0:1:1:0, 11:1:0:1 and 11:1:0:0. Frame counts of
    // 2 and 256 both give 1, so the signature does not change with the exact count. 99.999 counts
    // as the top and 99.99 does not.
    EXPECT_EQ (rules::sourceSignature (true, sources), "1:4:0:0:0:0:1:1:0:11:1:0:1:11:1:0:0");
    EXPECT_FALSE (rules::hasWarpControls (4));
    EXPECT_TRUE (rules::hasWarpControls (0));
    EXPECT_TRUE (rules::hasWarpControls (11));
}

// Each row gives the three inputs and then the five expected switches. Missing and NaN routing
// both behave like 0, the parallel case in which balance is enabled and serial inputs are not.
TEST (EditorTimerRules, RoutingEnablementFollowsSplitRoutingAndTheAudioGraph)
{
    struct Case
    {
        float split;
        std::optional<float> routing, graph;
        bool filterRouting, serialInputs, balance, pan, routeItem;
    };
    // Rows two and five share routing 1 and graph 0 and differ in split alone: with split on, the
    // routing no longer counts, so balance and pan are enabled and the serial inputs are off.
    // Without split, a non-zero routing leaves pan to the graph value, off at 0 and on at 1.
    const Case cases[] = {
        { 0.0f, std::nullopt, std::nullopt, true, false, true, true, true },
        { 0.0f, 1.0f, 0.0f, true, true, false, false, true },
        { 0.0f, 2.7f, 1.0f, true, true, false, true, true },  // truncated to 2
        { 0.0f, 9.0f, 0.0f, true, true, false, false, true }, // clamped to 2
        { 1.0f, 1.0f, 0.0f, false, false, true, true, false },
        { 0.0f, nan, 0.0f, true, false, true, true, true },
    };
    for (const auto& c : cases)
    {
        const auto on = rules::routingEnablement (c.split, c.routing, c.graph);
        EXPECT_EQ (on.filterRouting, c.filterRouting);
        EXPECT_EQ (on.serialInputs, c.serialInputs);
        EXPECT_EQ (on.balance, c.balance);
        EXPECT_EQ (on.panF1F2, c.pan);
        EXPECT_EQ (on.splitOnlyRouteItem, c.routeItem);
    }
}

//==============================================================================
TEST (PresetStatusLine, AMessageLasts3000MsUnlessThePresetChanges)
{
    velmor::ui::PresetStatusLine line;
    const juce::String name ("Factory / Init / Init");
    line.post ("Exported", name, false, 1000.0);
    // Settling with the same preset name keeps the message. Posted at 1000, it is shown up to 3999
    // and is gone at exactly 4000.
    line.settle (true, name);
    EXPECT_EQ (line.shownText (3999.0, name), "Exported");
    EXPECT_EQ (line.colour (3999.0), velmor::ui::PresetStatusLine::Colour::success);
    EXPECT_EQ (line.shownText (4000.0, name), name);
    EXPECT_EQ (line.colour (4000.0), velmor::ui::PresetStatusLine::Colour::presetName);

    line.post ("Could not export.", name, true, 5000.0);
    EXPECT_EQ (line.colour (5001.0), velmor::ui::PresetStatusLine::Colour::failure);
    // By time alone this message would last until 8000, so its absence at 5500 comes from the
    // changed preset name.
    line.settle (true, "User / Pad / Glass");
    EXPECT_EQ (line.shownText (5500.0, "User / Pad / Glass"), "User / Pad / Glass") << "a preset change ends it";

    line.post ("Saved", name, false, 6000.0);
    line.settle (false, name);
    EXPECT_EQ (line.shownText (6001.0, name), name) << "a refresh that does not keep the status ends it";
}

TEST (PresetStatusLine, OnlyLibraryPresetNamesAreLiteral)
{
    velmor::ui::PresetStatusLine line;
    // The prefix has to match in full, with its separator and its case: "Factorys / X" and "user /
    // lower case" both fail.
    for (const char* literal : { "Factory / Init", "User / Bass / Deep", "Project / Song" })
        EXPECT_TRUE (line.isLiteral (0.0, literal)) << literal;
    for (const char* translated : { "Init", "Factorys / X", "user / lower case", "" })
        EXPECT_FALSE (line.isLiteral (0.0, translated)) << translated;

    // The text has a library prefix on purpose. While the message is running, its being a message
    // outweighs what it looks like.
    line.post ("User / is a message here", "Factory / Init / Init", false, 0.0);
    EXPECT_FALSE (line.isLiteral (10.0, "User / is a message here")) << "messages are always translated";
}

//==============================================================================
struct TelemetryRecord
{
    // The counter guards the values: the writer makes it odd before it changes them and even again
    // afterwards. A reader can thus tell a finished record from one in progress.
    std::atomic<uint32_t> sequence{ 0 };
    std::array<std::atomic<float>, 4> values{};
    velmor::ui::TelemetryWords words() const { return { sequence, values.data() }; }
};

TEST (Telemetry, ACounterHeldOddByTheWriterReadsAsZeros)
{
    TelemetryRecord record;
    record.sequence.store (2);
    for (auto& v : record.values)
        v.store (0.5f);
    // Proves that the record is readable while the counter is even, so that the zeros expected
    // below can be put down to the odd counter.
    ASSERT_EQ (velmor::ui::readTelemetry (record.words()).values[0], 0.5f);

    // The writer opens a record and keeps writing without closing it.
    std::atomic<bool> open{ false }, stop{ false };
    // The counter goes from 2 to 3 and stays there while the first value keeps changing, as if the
    // writer had been held up in the middle of a record.
    std::thread writer (
        [&]
        {
            record.sequence.fetch_add (1);
            open.store (true);
            float x = 0.0f;
            while (!stop.load())
                record.values[0].store (x += 1.0f);
        });
    // The read must not start before the counter is odd, or it would find the finished record with
    // 0.5 in it. The flag is stored after the increment, so seeing it is enough.
    while (!open.load())
        std::this_thread::yield();

    const auto reading = velmor::ui::readTelemetry (record.words());
    // A sequence of 0 is how a reading says that it holds no complete record; its values are zeros
    // rather than whatever was half written.
    EXPECT_EQ (reading.sequence, 0u);
    for (auto v : reading.values)
        EXPECT_EQ (v, 0.0f);

    // Times are in seconds. The complete record arrives at 10.0; the busy reading at 10.02 is
    // within 0.3 s and leaves it in place, while the one at 10.31 is 0.31 s later and clears it.
    velmor::ui::TelemetryLatch latch;
    latch.update (velmor::ui::TelemetryReading{ 4, { 1.0f, 2.0f, 3.0f, 4.0f } }, 10.0);
    latch.update (reading, 10.02);
    EXPECT_EQ (latch.latched.values[3], 4.0f) << "a busy read keeps the last complete record";
    latch.update (reading, 10.31);
    EXPECT_EQ (latch.latched.sequence, 0u) << "stale after 0.3 s";
    EXPECT_EQ (latch.latched.values[3], 0.0f);

    stop.store (true);
    writer.join();
}

TEST (Telemetry, ReadsNeverMixTwoRecords)
{
    TelemetryRecord record;
    std::atomic<bool> stop{ false };
    std::thread writer (
        [&]
        {
            // Record k takes the counter to 2k - 1, writes k into all four values and closes at
            // 2k. For k = 3 that is 5, four times 3, then 6, so a reader can work out from the
            // counter which value belongs to it.
            for (uint32_t k = 1; !stop.load(); ++k)
            {
                record.sequence.fetch_add (1, std::memory_order_acq_rel);
                for (auto& v : record.values)
                    v.store ((float) k, std::memory_order_relaxed);
                // The release order publishes the four relaxed stores: a reader that acquires this
                // even count also sees the values written before it.
                record.sequence.fetch_add (1, std::memory_order_release);
                // Records come block by block, not back to back.
                std::this_thread::sleep_for (std::chrono::microseconds (20));
            }
        });
    // At 2 the first record is closed. Before that there is nothing complete to read.
    while (record.sequence.load() < 2)
        std::this_thread::yield();
    int complete = 0;
    // The deadline keeps a slow or busy machine from hanging the test. Fewer than 2000 complete
    // reads are accepted, but at least one is required at the end.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds (5);
    while (complete < 2000 && std::chrono::steady_clock::now() < giveUp)
    {
        const auto reading = velmor::ui::readTelemetry (record.words());
        // A reading without a complete record is a legitimate outcome here and is neither counted
        // nor checked.
        if (reading.sequence == 0)
            continue;
        ++complete;
        EXPECT_EQ (reading.sequence % 2, 0u);
        for (auto v : reading.values)
            ASSERT_EQ (v, reading.values[0]) << "a torn record";
        // Equal values alone would not show a count paired with another record's values; this
        // does. The conversion to float is exact up to 2^24, far more records than the pauses of
        // 20 microseconds allow in five seconds.
        EXPECT_EQ (reading.values[0], (float) (reading.sequence / 2));
    }
    stop.store (true);
    writer.join();
    EXPECT_GT (complete, 0);
}

TEST (Telemetry, AChangingCounterKeepsTheLatchFresh)
{
    velmor::ui::TelemetryLatch latch;
    // The updates run from 0.2 to 2.0 s, much longer than the 0.3 s limit in total, but each
    // brings a new counter and so restarts the wait.
    for (int i = 1; i <= 10; ++i)
        latch.update (velmor::ui::TelemetryReading{ (uint32_t) (2 * i), { (float) i, 0.0f, 0.0f, 0.0f } }, 0.2 * i);
    EXPECT_EQ (latch.latched.values[0], 10.0f);
    latch.update (velmor::ui::TelemetryReading{ 20, { 10.0f, 0.0f, 0.0f, 0.0f } }, 2.25);
    EXPECT_EQ (latch.latched.values[0], 10.0f);
    // Age is counted from the last change of the counter, at 2.0, not from the last update, at
    // 2.25. That makes it 0.31 s here, although the update before was 0.06 s ago.
    latch.update (velmor::ui::TelemetryReading{ 20, { 10.0f, 0.0f, 0.0f, 0.0f } }, 2.31);
    EXPECT_EQ (latch.latched.values[0], 0.0f) << "an unchanged counter goes stale";
}

//==============================================================================
TEST (DisplaySnapshotReadings, OutOfRangeWordsAreClamped)
{
    velmor::EngineDisplaySnapshot snapshot;
    // Position i occupies the three words from 4 + 3i on: x, y and stage. The words set here are
    // the triples starting at 4, 7 and 10, with word 11 left as it was.
    snapshot.setFloat (4, 0.25f);
    snapshot.setFloat (5, -0.5f);
    snapshot.setInt (6, 3);
    snapshot.setFloat (7, nan);
    snapshot.setFloat (8, 7.0f);
    snapshot.setInt (9, -8);
    snapshot.setFloat (10, -std::numeric_limits<float>::infinity());
    snapshot.setInt (12, 1 << 30);
    const auto first = velmor::ui::modulatorPosition (snapshot, 0);
    EXPECT_FLOAT_EQ (first.x, 0.25f);
    EXPECT_FLOAT_EQ (first.y, -0.5f);
    EXPECT_EQ (first.stage, 3);
    const auto second = velmor::ui::modulatorPosition (snapshot, 1);
    // NaN becomes 0 and a y of 7 is cut to 1, while the negative stage rises to 0. In the third
    // triple, minus infinity also gives 0 and not a lower limit.
    EXPECT_FLOAT_EQ (second.x, 0.0f);
    EXPECT_FLOAT_EQ (second.y, 1.0f);
    EXPECT_EQ (second.stage, 0);
    const auto third = velmor::ui::modulatorPosition (snapshot, 2);
    EXPECT_FLOAT_EQ (third.x, 0.0f);
    EXPECT_EQ (third.stage, velmor::ui::ModulatorPosition::maximumStage);
    // A triple index past the record reads the last triple instead of the pairs after it.
    snapshot.setFloat (4 + 3 * 342, 0.75f);
    // Triple 342 starts at word 4 + 3 * 342 = 1030 and is the last. The previews are pairs of
    // architecture and amount at words 1034 and 1036, so an unchecked modulator index could read
    // into them.
    snapshot.setInt (1034, 77);
    EXPECT_FLOAT_EQ (velmor::ui::modulatorPosition (snapshot, 100000).x, 0.75f);
    EXPECT_FLOAT_EQ (velmor::ui::modulatorPosition (snapshot, -3).x, 0.25f);

    snapshot.setInt (1036, -50);
    snapshot.setFloat (1037, 3.0f);
    snapshot.setFloat (1035, nan);
    const auto previews = velmor::ui::architecturePreviews (snapshot, true);
    EXPECT_EQ (previews[0].architecture, 77);
    EXPECT_FLOAT_EQ (previews[0].amount, 0.0f);
    EXPECT_EQ (previews[1].architecture, -1);
    EXPECT_FLOAT_EQ (previews[1].amount, 1.0f);
    // The words are unchanged. The false flag alone makes the previews report -1 and 0, so old
    // contents are not shown as current.
    const auto idle = velmor::ui::architecturePreviews (snapshot, false);
    EXPECT_EQ (idle[0].architecture, -1);
    EXPECT_FLOAT_EQ (idle[0].amount, 0.0f);
}

//==============================================================================
class EditorRefresh : public EditorFixture
{
protected:
    // Replaces the editor's clock with clockMs, so a test can pass seconds without waiting. The
    // editor is constructed before the clock is replaced. The lambda reads the member through the
    // fixture, which closes the editor in TearDown while the fixture still exists.
    VelmoraAudioProcessorEditor& openWithClock()
    {
        auto& e = openEditor();
        e.setMillisecondClock ([this] { return clockMs; });
        return e;
    }
    juce::Button& button (const char* id)
    {
        auto* b = findAs<juce::Button> (id);
        if (b == nullptr)
            throw std::runtime_error (std::string ("no button ") + id);
        return *b;
    }
    juce::Label& statusLabel() { return *findAs<juce::Label> ("preset.status"); }
    juce::Button& deleteButton()
    {
        // Searches the whole tree by caption, without stopping at a match, so the last button with
        // this text would win. The std::function gives the lambda a name by which it can call
        // itself.
        juce::Button* found = nullptr;
        std::function<void (juce::Component&)> find = [&] (juce::Component& c)
        {
            if (auto* b = dynamic_cast<juce::Button*> (&c); b != nullptr && b->getButtonText() == "DELETE USER PRESET")
                found = b;
            for (auto* child : c.getChildren())
                find (*child);
        };
        find (*editor);
        if (found == nullptr)
            throw std::runtime_error ("no DELETE USER PRESET button");
        return *found;
    }

    // In milliseconds. The tests only ever add to it, so time runs forwards.
    double clockMs = 100000.0;
};

TEST_F (EditorRefresh, AStatusMessageShowsForThreeSecondsThenThePresetName)
{
    auto& e = openWithClock();
    const auto name = processor->getPresetManager().getDisplayName();
    ASSERT_EQ (e.getStatusText(), name);
    EXPECT_TRUE ((bool) statusLabel().getProperties()[velmor::ui::property::literalText]);

    // Posted at 100000 on the test clock, the message is still shown at 102999 and gives way at
    // 103000. The literal flag follows what is shown: set for the preset name, and cleared for a
    // message even when that looks like a preset name.
    e.showHeaderStatus ("User / looks like a name", false);
    EXPECT_EQ (e.getStatusText(), "User / looks like a name");
    EXPECT_FALSE ((bool) statusLabel().getProperties()[velmor::ui::property::literalText]);
    EXPECT_EQ (statusLabel().getTooltip(), "User / looks like a name");

    clockMs += 2999.0;
    e.refreshPresetHeader (true);
    EXPECT_EQ (e.getStatusText(), "User / looks like a name");
    clockMs += 1.0;
    e.refreshPresetHeader (true);
    EXPECT_EQ (e.getStatusText(), name);
    EXPECT_TRUE ((bool) statusLabel().getProperties()[velmor::ui::property::literalText]);
}

TEST_F (EditorRefresh, TheStatusColoursTellSuccessFailureAndName)
{
    auto& e = openWithClock();
    const auto& palette = dynamic_cast<VelmoraLookAndFeel&> (e.getLookAndFeel()).getPalette();
    using P = velmor::ui::ThemePalette;
    e.showHeaderStatus ("Exported", false);
    EXPECT_EQ (statusLabel().findColour (juce::Label::textColourId), palette.colour (P::accent));
    e.showHeaderStatus ("Could not export.", true);
    EXPECT_EQ (statusLabel().findColour (juce::Label::textColourId), palette.colour (P::accent3));
    clockMs += 3000.0;
    e.refreshPresetHeader (true);
    EXPECT_EQ (statusLabel().findColour (juce::Label::textColourId), palette.colour (P::textSecondary));
}

TEST_F (EditorRefresh, SavingAsAUserPresetEndsTheMessageAndAllowsDeletingIt)
{
    auto& e = openWithClock();
    auto& manager = processor->getPresetManager();
    const auto initName = manager.getDisplayName();
    e.refreshPresetHeader (true);
    EXPECT_FALSE (deleteButton().isEnabled()) << "a factory preset cannot be deleted";

    e.showHeaderStatus ("Copied", false);
    // Half a second is well inside the message's three seconds, so only the preset change can
    // account for its end.
    clockMs += 500.0;
    VelmoraPresetManager::PresetEntry metadata;
    metadata.name = "Glass";
    metadata.category = "Pad";
    ASSERT_TRUE (manager.saveUserPreset (metadata)) << manager.getStatus();
    ASSERT_EQ (manager.getDisplayName(), "User / Pad / Glass");
    e.refreshPresetHeader (true);
    EXPECT_EQ (e.getStatusText(), "User / Pad / Glass") << "the preset change ends the message";
    EXPECT_TRUE ((bool) statusLabel().getProperties()[velmor::ui::property::literalText]);
    EXPECT_TRUE (deleteButton().isEnabled());

    const auto* entry = manager.findPreset (manager.getPresetId());
    ASSERT_NE (entry, nullptr);
    ASSERT_TRUE (entry->file.setReadOnly (true));
    e.refreshPresetHeader (true);
    EXPECT_FALSE (deleteButton().isEnabled()) << "a read-only user preset cannot be deleted";
    // Write permission is given back before TearDown deletes the temporary root. The check above
    // is non-fatal, so this line runs even if it fails.
    entry->file.setReadOnly (false);
}

TEST_F (EditorRefresh, HistoryButtonsFollowTheUndoManager)
{
    auto& e = openWithClock();
    auto& history = processor->getUndoManager();
    // Starts from an empty history, whatever opening the editor may have recorded.
    history.clearUndoHistory();
    e.refreshPresetHeader (true);
    EXPECT_FALSE (button ("history.undo").isEnabled());
    EXPECT_EQ (button ("history.undo").getTooltip(), "Nothing to undo");
    EXPECT_EQ (button ("history.redo").getTooltip(), "Nothing to redo");

    history.beginNewTransaction ("Raise master");
    processor->getParameterTree().state.setProperty ("historyProbe", 1, &history);
    // The second call closes the named step, so a later edit would open a step of its own instead
    // of joining "Raise master".
    history.beginNewTransaction();
    e.refreshPresetHeader (true);
    EXPECT_TRUE (button ("history.undo").isEnabled());
    EXPECT_EQ (button ("history.undo").getTooltip(), "Undo: Raise master");

    history.undo();
    e.refreshPresetHeader (true);
    EXPECT_TRUE (button ("history.redo").isEnabled());
    EXPECT_EQ (button ("history.redo").getTooltip(), "Redo: Raise master");
}

TEST_F (EditorRefresh, HistoryTooltipNamesTheStepInTheEditorsLanguage)
{
    auto& e = openWithClock();
    // The menu result is 600 plus the position in the catalogue. Looking the position up by code
    // keeps the test independent of the catalogue's order; an unknown code selects nothing, which
    // the language check in the loop reports.
    const auto chooseLanguage = [&e] (const juce::String& code)
    {
        const auto& locales = velmor::ui::getLocaleCatalogue().locales;
        for (size_t i = 0; i < locales.size(); ++i)
            if (locales[i].code == code)
                e.handleToolsMenuResult (600 + (int) i);
    };
    struct Case
    {
        const char* language;
        const char* step;
        const char* shown; // the tooltip as it is drawn
    };
    // A step whose name is not in the catalogue (it names a preset or a test probe) stays as it is.
    const Case cases[] = { { "de", "Move Vector position", "Rückgängig: Vector-Position verschieben" },
                           { "ja", "Select filter circuit", "元に戻す: フィルター回路を選択" },
                           { "fr", "Raise master", "Annuler: Raise master" } };
    auto& history = processor->getUndoManager();
    for (const auto& c : cases)
    {
        chooseLanguage (c.language);
        ASSERT_EQ (velmor::ui::currentLanguageCode(), c.language);
        history.clearUndoHistory();
        history.beginNewTransaction (c.step);
        // The value has to differ from the previous round's, because setting a property to the
        // value it already has records no undo step. The step name serves as that value.
        processor->getParameterTree().state.setProperty ("historyProbe", juce::String (c.step), &history);
        history.beginNewTransaction();
        e.refreshPresetHeader (true);
        // The button keeps the untranslated tooltip, so the translation used for drawing is
        // applied here. The expected text goes through CharPointer_UTF8, since a plain char
        // pointer is taken as ASCII.
        EXPECT_EQ (velmor::ui::translateText (button ("history.undo").getTooltip()),
                   juce::String (juce::CharPointer_UTF8 (c.shown)));
    }
    // The language is not tied to this editor, and other tests compare English texts.
    chooseLanguage ("en");
}

TEST_F (EditorRefresh, ReadoutsShowTheLatchAndDspRowsOnEveryTick)
{
    auto& e = openEditorOnDesktop();
    // The clock stands still for the whole test. The latch texts must therefore change on each
    // tick, without waiting for the slow block to come due.
    e.setMillisecondClock ([this] { return clockMs; });
    e.showPage (2);
    e.timerCallback();
    auto* status = findAs<juce::TextButton> ("performance.open");
    ASSERT_NE (status, nullptr);
    EXPECT_EQ (status->getButtonText(),
               "DSP 0.0% | VOICES 0/" + juce::String (processor->getEffectiveVoiceLimit()) + " | LATE 0");

    processor->getKeyboardLatch().setEnabled (true);
    e.timerCallback();
    EXPECT_EQ (button ("global.latch").getButtonText(), "LATCH ON");
    auto* label = findAs<juce::Label> ("synth.keyboard.status");
    ASSERT_NE (label, nullptr);
    EXPECT_EQ (label->getText(), "LATCH ON  /  0 HELD  /  PLAY A NOTE AGAIN TO RELEASE");
    processor->getKeyboardLatch().setEnabled (false);
    e.timerCallback();
    EXPECT_EQ (label->getText(), "CLICK TO PLAY  /  GLOBAL LATCH HOLDS KEYBOARD AND MIDI NOTES");
}

TEST_F (EditorRefresh, TheTimerFollowsTheStoredRateAndTheSlowBlockRunsEvery125Ms)
{
    auto& e = openEditorOnDesktop();
    e.setMillisecondClock ([this] { return clockMs; });
    processor->getParameterTree().state.setProperty (s::visualFps, 10, nullptr);
    // This tick also sets the starting point for the slow block measured below. The stored 10 is
    // raised to 15, and integer division makes the interval 66 ms; 300 is lowered to 240, giving 4
    // ms.
    e.timerCallback();
    EXPECT_EQ (e.getTimerInterval(), 1000 / 15);
    processor->getParameterTree().state.setProperty (s::visualFps, 300, nullptr);
    e.timerCallback();
    EXPECT_EQ (e.getTimerInterval(), 1000 / 240);

    const int slow = e.getSlowTickCount();
    clockMs += 100.0;
    e.timerCallback();
    EXPECT_EQ (e.getSlowTickCount(), slow);
    // 100 + 25 reaches exactly 125 ms, which is enough for one more slow block.
    clockMs += 25.0;
    e.timerCallback();
    EXPECT_EQ (e.getSlowTickCount(), slow + 1);
    EXPECT_TRUE (e.getSourceSignature().startsWith ("0:"));
    EXPECT_EQ (juce::StringArray::fromTokens (e.getSourceSignature(), ":", "").size(), 17);

    // Quality 0 overrides the stored rate of 300: the timer falls to 8 Hz, an interval of 125 ms,
    // and the display snapshot is no longer live.
    processor->setUiVisualQuality (0);
    e.timerCallback();
    EXPECT_EQ (e.getTimerInterval(), 1000 / 8);
    EXPECT_FALSE (e.isDisplaySnapshotLive());
}

TEST_F (EditorRefresh, TheUpdatesButtonShowsTheInstalledVersionWithoutAService)
{
    auto& e = openEditorOnDesktop();
    e.setMillisecondClock ([this] { return clockMs; });
    // A second is more than the 125 ms between slow blocks.
    clockMs += 1000.0;
    e.timerCallback();
    EXPECT_EQ (button ("updates.open").getButtonText(), "v1.0.106 / UPDATES");
}
} // namespace
