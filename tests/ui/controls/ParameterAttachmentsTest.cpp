// The attachments between controls and a parameter tree: what each writes and
// shows, how many host gestures a user's action makes, what an unknown id
// leaves behind, that a rebind keeps the new binding's keys, that changes from
// another thread reach the control on the message thread only, and that a
// control deleted before its processor leaves no listener behind.

#include "ControlTestTree.h"

#include "ui/shell/controls/BindingRegistry.h"
#include "ui/shell/controls/ParameterAttachments.h"
#include "ui/shell/controls/PropertyKeys.h"
#include "ui/shell/controls/VelmoraDial.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

namespace
{
namespace vu = velmor::ui;
namespace key = velmor::ui::property;
using velmor::test::ControlTestTree;

// Counts registry entries by the control's address, so a control that was bound twice without
// clean-up would give 2.
int recordsFor (const juce::Component& control)
{
    const auto& registry = vu::bindingRegistry();
    return (int) std::count_if (registry.begin(),
                                registry.end(),
                                [&control] (const vu::BindingRecord& r) { return r.component.get() == &control; });
}

// Counts by tree and not by control, so it also works once the controls are deleted and there is
// no address left to compare.
int recordsOfTree (juce::AudioProcessorValueTreeState& tree)
{
    const auto& registry = vu::bindingRegistry();
    return (int) std::count_if (
        registry.begin(), registry.end(), [&tree] (const vu::BindingRecord& r) { return r.state == &tree; });
}

class AttachmentTest : public ::testing::Test
{
protected:
    // Declared before the slider, so the tree outlives it. Attachments are locals of the tests and
    // go before both.
    ControlTestTree t;
    juce::Slider slider{ juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox };
};

TEST_F (AttachmentTest, TrackedSliderBindsTagsAndRegisters)
{
    {
        // The inner scope ends the attachment before the test does, so what its destructor removes
        // and leaves can be checked on the live slider.
        vu::TrackedSliderAttachment attachment (t.tree(), "attackMs", slider);
        EXPECT_TRUE (attachment.isBound());
        EXPECT_EQ (slider.getProperties()[key::parameterId].toString(), "attackMs");
        EXPECT_EQ ((int) slider.getProperties()[key::accentRole], 0);
        EXPECT_EQ (recordsFor (slider), 1);
        {
            // A user's edit comes inside drag notifications: one gesture.
            const juce::Slider::ScopedDragNotification drag (slider);
            // A synchronous notification runs the listeners before setValue returns, so the
            // parameter can be read without pumping the loop.
            slider.setValue (1200.0, juce::sendNotificationSync);
        }
        // The tolerance of 0.05 is half of the parameter's 0.1 step.
        EXPECT_NEAR (t.plain ("attackMs"), 1200.0f, 0.05f);
        EXPECT_EQ (t.gesturesBegun(), 1);
        EXPECT_EQ (t.gesturesEnded(), 1);
    }
    EXPECT_FALSE (slider.getProperties().contains (key::parameterId));
    EXPECT_TRUE (slider.getProperties().contains (key::accentRole)) << "the accent role stays";
    EXPECT_EQ (recordsFor (slider), 0);
}

TEST_F (AttachmentTest, TrackedSliderWithAnUnknownIdIsUnboundButTaggedAndRegistered)
{
    // There is no parameter to supply a range, so the test sets one itself; 0.75 below is then a
    // real change from 0.25.
    slider.setRange (0.0, 1.0);
    slider.setValue (0.25);
    vu::TrackedSliderAttachment attachment (t.tree(), "noSuchParameter", slider);
    EXPECT_FALSE (attachment.isBound());
    // The id is kept on the slider and in the registry even though no parameter answers to it, so
    // an unbound control can still be found by its id.
    EXPECT_EQ (slider.getProperties()[key::parameterId].toString(), "noSuchParameter");
    EXPECT_EQ (recordsFor (slider), 1);
    slider.setValue (0.75, juce::sendNotificationSync);
    EXPECT_EQ (t.gesturesBegun(), 0) << "nothing is written";
}

TEST_F (AttachmentTest, TrackedSliderRemovesStaleEffectiveValues)
{
    // Values left from an earlier binding would describe another parameter, so binding has to
    // clear them.
    slider.getProperties().set (key::effectiveValue, 3.0);
    slider.getProperties().set (key::effectivePosition, 0.3);
    vu::TrackedSliderAttachment attachment (t.tree(), "attackMs", slider);
    EXPECT_FALSE (slider.getProperties().contains (key::effectiveValue));
    EXPECT_FALSE (slider.getProperties().contains (key::effectivePosition));
}

TEST_F (AttachmentTest, RebindThroughTheResetHelperKeepsTheNewParameterId)
{
    std::unique_ptr<vu::TrackedSliderAttachment> slot;
    vu::resetTrackedSliderAttachment (slot, t.tree(), "attackMs", slider);
    // The slot is already filled here. The old binding must not remove the parameter id after the
    // new one has set it, and its registry record has to go, leaving 1.
    vu::resetTrackedSliderAttachment (slot, t.tree(), "releaseMs", slider);
    EXPECT_EQ (slider.getProperties()[key::parameterId].toString(), "releaseMs");
    EXPECT_EQ (recordsFor (slider), 1);
    // Called with the slot alone, the helper just unbinds.
    vu::resetTrackedSliderAttachment (slot);
    EXPECT_FALSE (slider.getProperties().contains (key::parameterId));
}

TEST_F (AttachmentTest, DirectReassignmentAlsoKeepsTheNewParameterId)
{
    auto slot = std::make_unique<vu::TrackedSliderAttachment> (t.tree(), "attackMs", slider);
    // make_unique builds the new attachment before the assignment destroys the old one, so the old
    // destructor runs when the slider already carries "releaseMs". It may remove the key and
    // record only if they are its own.
    slot = std::make_unique<vu::TrackedSliderAttachment> (t.tree(), "releaseMs", slider);
    EXPECT_EQ (slider.getProperties()[key::parameterId].toString(), "releaseMs")
        << "the old binding's destruction leaves the new binding's keys";
    EXPECT_EQ (recordsFor (slider), 1);
}

// ---------------------------------------------------------------------------------------------

TEST_F (AttachmentTest, GeneratorLevelShowsTheFallbackUntilTheLevelIsSet)
{
    // The first id is the parameter written to and the second is the fallback that is read while
    // the level is not set.
    vu::GeneratorLevelAttachment attachment (t.tree(), "lfo1LevelV47", "lfo1Amount", slider);
    // The slider stops at 100 although the parameter reaches 101, so a user cannot drag the level
    // back to its unset value.
    EXPECT_DOUBLE_EQ (slider.getMinimum(), -100.0);
    EXPECT_DOUBLE_EQ (slider.getMaximum(), 100.0);
    EXPECT_NEAR (slider.getValue(), 60.0, 1.0e-4) << "the level (101) is not set: the amount shows";
    EXPECT_EQ (slider.getProperties()[key::generatorLevelFallback].toString(), "lfo1Amount");

    // This edit comes outside a drag, so the attachment has to open and close a gesture of its
    // own.
    slider.setValue (25.0, juce::sendNotificationSync);
    EXPECT_NEAR (t.plain ("lfo1LevelV47"), 25.0f, 1.0e-3f);
    EXPECT_NEAR (t.plain ("lfo1Amount"), 60.0f, 1.0e-3f) << "the fallback is only read";
    EXPECT_EQ (t.gesturesBegun(), 1);
    EXPECT_EQ (t.gesturesEnded(), 1);

    // The level now holds 25, so a change of the fallback must no longer move the slider.
    t.setPlain ("lfo1Amount", 10.0f);
    ControlTestTree::dispatchMessages();
    EXPECT_NEAR (slider.getValue(), 25.0, 1.0e-4) << "the slider follows the level from now on";
    // Negative values are real levels too; only 101 stands for unset in these tests.
    t.setPlain ("lfo1LevelV47", -40.0f);
    ControlTestTree::dispatchMessages();
    EXPECT_NEAR (slider.getValue(), -40.0, 1.0e-4);
}

TEST_F (AttachmentTest, GeneratorLevelDragIsOneGesture)
{
    vu::GeneratorLevelAttachment attachment (t.tree(), "lfo1LevelV47", "lfo1Amount", slider);
    {
        const juce::Slider::ScopedDragNotification drag (slider);
        // Four writes follow one another inside the drag. A gesture opened for each write would
        // give a count of 4 where 1 is expected.
        for (const auto value : { 10.0, 20.0, 30.0, 40.0 })
            slider.setValue (value, juce::sendNotificationSync);
        EXPECT_EQ (t.gesturesBegun(), 1);
        EXPECT_EQ (t.gesturesEnded(), 0) << "the gesture lasts as long as the drag";
    }
    EXPECT_EQ (t.gesturesEnded(), 1);
    EXPECT_NEAR (t.plain ("lfo1LevelV47"), 40.0f, 1.0e-3f);
}

TEST_F (AttachmentTest, GeneratorLevelDestructionRemovesItsKeys)
{
    {
        // Created and destroyed at once; the checks after the scope look at what is left on the
        // slider.
        vu::GeneratorLevelAttachment attachment (t.tree(), "lfo1LevelV47", "lfo1Amount", slider);
    }
    EXPECT_FALSE (slider.getProperties().contains (key::generatorLevelFallback));
    EXPECT_FALSE (slider.getProperties().contains (key::parameterId));
    slider.setValue (5.0, juce::sendNotificationSync);
    EXPECT_EQ (t.gesturesBegun(), 0) << "no listener is left on the slider";
}

TEST_F (AttachmentTest, GeneratorLevelWithAnUnknownIdWritesNothing)
{
    // Neither the level nor the fallback id is in the tree, so there is nothing to show and
    // nothing to write.
    vu::GeneratorLevelAttachment attachment (t.tree(), "lfo9LevelV47", "lfo9Amount", slider);
    EXPECT_FALSE (attachment.isBound());
    EXPECT_EQ (slider.getProperties()[key::parameterId].toString(), "lfo9LevelV47");
    slider.setValue (5.0, juce::sendNotificationSync);
    EXPECT_EQ (t.gesturesBegun(), 0);
}

// ---------------------------------------------------------------------------------------------

struct SourceCase
{
    const char* label;
    // Plain values for the five source parameters, where 0 in an auxiliary one means that it does
    // not decide.
    int main, extra, expanded, noteEvent, lorenzZ;
    // The combo item id expected for those values.
    int itemId;
};

class IdMappedComboTest : public ::testing::TestWithParam<SourceCase>
{
protected:
    IdMappedComboTest()
    {
        // The expected ids in the cases go up to 49, so 50 items cover them. JUCE keeps id 0 for
        // no selection, which is why the ids start at 1.
        static constexpr int highestItemId = 50;
        for (int id = 1; id <= highestItemId; ++id)
            combo.addItem ("Item " + juce::String (id), id);
    }
    ControlTestTree t;
    juce::ComboBox combo;
};

TEST_P (IdMappedComboTest, ShowsTheDecidingSource)
{
    const auto& c = GetParam();
    // The items exist before the attachment is made, since a combo can only select an id it
    // contains.
    vu::IdMappedComboAttachment attachment (
        t.tree(), "mainSource", combo, "extraSource", "expandedSource", "noteEventSource", "lorenzZSource");
    // The parameters are set one after another, so the combo may pass through other sources; the
    // check after the loop sees the final one.
    t.setPlain ("mainSource", (float) c.main);
    t.setPlain ("extraSource", (float) c.extra);
    t.setPlain ("expandedSource", (float) c.expanded);
    t.setPlain ("noteEventSource", (float) c.noteEvent);
    t.setPlain ("lorenzZSource", (float) c.lorenzZ);
    ControlTestTree::dispatchMessages();
    EXPECT_EQ (combo.getSelectedId(), c.itemId);
    // The static mapping is asked directly with the same five values, so a failure here points at
    // the rule, and a failure above alone at the updating.
    EXPECT_EQ (vu::IdMappedComboAttachment::itemIdForSources ({ c.main, c.extra, c.expanded, c.noteEvent, c.lorenzZ }),
               c.itemId);
    EXPECT_EQ (t.gesturesBegun(), 0) << "showing a source writes nothing";
}

// Main index 3 shows id 4, and index 0 shows id 1. Expanded 1 gives 39 although extra is 1 as
// well, and note event 3 gives 47 over expanded 6. Lorenz Z beats extra: extra 2 alone gives 36,
// but with Lorenz Z at 1 the id is 48.
INSTANTIATE_TEST_SUITE_P (Sources,
                          IdMappedComboTest,
                          ::testing::Values (SourceCase{ "MainAlone", 3, 0, 0, 0, 0, 4 },
                                             SourceCase{ "MainFirstChoice", 0, 0, 0, 0, 0, 1 },
                                             SourceCase{ "Extra2", 0, 2, 0, 0, 0, 36 },
                                             SourceCase{ "Extra2WithLorenzZ1", 0, 2, 0, 0, 1, 48 },
                                             SourceCase{ "ExpandedOverExtra", 5, 1, 1, 0, 0, 39 },
                                             SourceCase{ "NoteEventOverExpanded", 5, 0, 6, 3, 0, 47 },
                                             SourceCase{ "LorenzZ2", 0, 0, 0, 0, 2, 49 }),
                          [] (const auto& info) { return std::string (info.param.label); });

// Inherits the filled combo from a parameterised fixture but is used with TEST_F, so its tests
// have no parameter and must not call GetParam().
class IdMappedComboSelectionTest : public IdMappedComboTest
{
};

TEST_F (IdMappedComboSelectionTest, AUserPickWritesTheMainChoiceAsOneGesture)
{
    // The four empty strings leave out the auxiliary sources, so just the main choice takes part.
    vu::IdMappedComboAttachment attachment (t.tree(), "mainSource", combo, "", "", "", "");
    EXPECT_TRUE ((bool) combo.getProperties()[key::choiceUsesStableIds]);
    EXPECT_FALSE (combo.getProperties().contains (key::extraSourceId)) << "no auxiliary id, no key";
    // The written choice is the id less one, so item 6 becomes index 5.
    combo.setSelectedId (6, juce::sendNotificationSync);
    EXPECT_EQ ((int) t.plain ("mainSource"), 5);
    EXPECT_EQ (t.gesturesBegun(), 1);
    EXPECT_EQ (t.gesturesEnded(), 1);
}

TEST_F (IdMappedComboSelectionTest, NoSelectionWritesNothing)
{
    vu::IdMappedComboAttachment attachment (t.tree(), "mainSource", combo, "", "", "", "");
    t.setPlain ("mainSource", 4.0f);
    ControlTestTree::dispatchMessages();
    // Id 0 clears the selection. Less one it would be index -1, which must not be written, so the
    // parameter keeps its 4.
    combo.setSelectedId (0, juce::sendNotificationSync);
    EXPECT_EQ ((int) t.plain ("mainSource"), 4);
    EXPECT_EQ (t.gesturesBegun(), 0);
}

TEST_F (IdMappedComboSelectionTest, OnSelectTakesThePickInsteadOfTheDefaultWrite)
{
    auto attachment = vu::makeIdMappedComboAttachment (t.tree(), "mainSource", combo);
    // A pick passes on an id less one, which is never negative for a real item, so -1 shows that
    // no pick has arrived.
    float picked = -1.0f;
    attachment->onSelect = [&picked] (float value) { picked = value; };
    // Item 36 arrives as 35, one past the main choice's last index of 34. The handler gets that
    // number as it is, and decides itself what to write; the main choice stays at 0.
    combo.setSelectedId (36, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (picked, 35.0f);
    EXPECT_EQ ((int) t.plain ("mainSource"), 0);
    EXPECT_EQ (t.gesturesBegun(), 0);
}

TEST_F (IdMappedComboSelectionTest, AuxiliaryKeysAreSetAndTheBindingKeysGoWithTheAttachment)
{
    {
        vu::IdMappedComboAttachment attachment (
            t.tree(), "mainSource", combo, "extraSource", "expandedSource", "noteEventSource", "lorenzZSource");
        EXPECT_EQ (combo.getProperties()[key::extraSourceId].toString(), "extraSource");
        EXPECT_EQ (combo.getProperties()[key::expandedSourceId].toString(), "expandedSource");
        EXPECT_EQ (combo.getProperties()[key::noteEventSourceId].toString(), "noteEventSource");
        EXPECT_EQ (combo.getProperties()[key::lorenzZSourceId].toString(), "lorenzZSource");
    }
    EXPECT_FALSE (combo.getProperties().contains (key::parameterId));
    EXPECT_FALSE (combo.getProperties().contains (key::extraSourceId));
    // Of the keys checked here, the Lorenz Z key outlives the attachment, so its presence alone
    // does not prove that the combo is bound.
    EXPECT_TRUE (combo.getProperties().contains (key::lorenzZSourceId)) << "kept, as documented";
}

TEST_F (IdMappedComboSelectionTest, AnUnknownAuxiliaryIdIsIgnoredWithoutANullParameter)
{
    vu::IdMappedComboAttachment attachment (t.tree(), "mainSource", combo, "noSuchSource", "", "", "");
    // The unknown id has to count as an inactive source: main index 2 still shows item 3.
    t.setPlain ("mainSource", 2.0f);
    ControlTestTree::dispatchMessages();
    EXPECT_EQ (combo.getSelectedId(), 3);
}

// ---------------------------------------------------------------------------------------------

class ParameterComboTest : public ::testing::Test
{
protected:
    // The items have to be in the order of the parameter's choices, because selection and choice
    // are matched by position. The ids start at 1, so "BP" is id 3 and index 2.
    void SetUp() override { combo.addItemList ({ "LP", "HP", "BP", "Bypass" }, 1); }
    ControlTestTree t;
    juce::ComboBox combo;
};

TEST_F (ParameterComboTest, AConfirmedPickBecomesTheObservedChoice)
{
    // Leftovers from an earlier binding, which have to be gone once the new attachment exists and
    // before any pick.
    combo.getProperties().set (key::observedChoice, 4);
    combo.getProperties().set (key::effectiveChoiceText, "stale");
    vu::ParameterComboAttachment attachment (t.tree(), "filterType", combo);
    EXPECT_FALSE (combo.getProperties().contains (key::observedChoice));
    EXPECT_FALSE (combo.getProperties().contains (key::effectiveChoiceText));
    EXPECT_EQ (combo.getProperties()[key::parameterId].toString(), "filterType");

    combo.setSelectedId (3, juce::sendNotificationSync);
    EXPECT_EQ ((int) t.plain ("filterType"), 2);
    // The property holds the item id, 3, while the parameter holds the index, 2.
    EXPECT_EQ ((int) combo.getProperties()[key::observedChoice], 3);
    EXPECT_EQ (combo.getProperties()[key::observedChoiceText].toString(), "BP");
    EXPECT_EQ (t.gesturesBegun(), 1);
}

TEST_F (ParameterComboTest, AnUnknownIdLeavesTheComboUnbound)
{
    vu::ParameterComboAttachment attachment (t.tree(), "noSuchChoice", combo);
    EXPECT_FALSE (attachment.isBound());
    // The combo is still registered once, as an unbound slider is.
    EXPECT_EQ (recordsFor (combo), 1);
    combo.setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (t.gesturesBegun(), 0);
    // Nothing confirmed the pick, so it must not be recorded as observed.
    EXPECT_FALSE (combo.getProperties().contains (key::observedChoice));
}

// ---------------------------------------------------------------------------------------------

struct SetterCase
{
    const char* label;
    bool always; // setParameterWithGesture, else setParameterIfChanged
    // Choice indexes: what the parameter holds before the call, and what the setter is asked to
    // write.
    float start, written;
    int gestures;
};

class ParameterSetterTest : public ::testing::TestWithParam<SetterCase>
{
};

TEST_P (ParameterSetterTest, SendsTheGesturesItPromises)
{
    const auto& c = GetParam();
    ControlTestTree t;
    // Setting the start value sends no gesture, so the counters are still 0 when the setter is
    // called.
    t.setPlain ("filterType", c.start);
    if (c.always)
        vu::setParameterWithGesture (t.tree(), "filterType", c.written);
    else
        vu::setParameterIfChanged (t.tree(), "filterType", (int) c.written);
    EXPECT_EQ (t.gesturesBegun(), c.gestures);
    EXPECT_EQ (t.gesturesEnded(), c.gestures);
    EXPECT_EQ ((int) t.plain ("filterType"), (int) c.written);
}

// Writing 2 over 2 separates the setters: the one that checks for a change sends no gesture, the
// other still sends one. A different value gives one gesture from both.
INSTANTIATE_TEST_SUITE_P (Setters,
                          ParameterSetterTest,
                          ::testing::Values (SetterCase{ "IfChangedEqual", false, 2.0f, 2.0f, 0 },
                                             SetterCase{ "IfChangedDifferent", false, 2.0f, 3.0f, 1 },
                                             SetterCase{ "WithGestureEqual", true, 2.0f, 2.0f, 1 },
                                             SetterCase{ "WithGestureDifferent", true, 2.0f, 1.0f, 1 }),
                          [] (const auto& info) { return std::string (info.param.label); });

TEST (ParameterSetters, AnUnknownIdSendsNothing)
{
    ControlTestTree t;
    vu::setParameterIfChanged (t.tree(), "noSuchChoice", 1);
    // An unknown id has no parameter to open a gesture on, so both setters have to return without
    // one.
    vu::setParameterWithGesture (t.tree(), "noSuchChoice", 1.0);
    EXPECT_EQ (t.gesturesBegun(), 0);
}

// ---------------------------------------------------------------------------------------------

TEST_F (AttachmentTest, AChangeFromTheHostThreadReachesTheSliderOnTheMessageThreadOnly)
{
    vu::TrackedSliderAttachment attachment (t.tree(), "attackMs", slider);
    // Atomic because the handler would run on the host thread if the attachment ever updated the
    // slider from there.
    std::atomic<int> offMessageThread{ 0 }, updates{ 0 };
    slider.onValueChange = [&]
    {
        ++updates;
        if (!juce::MessageManager::getInstance()->isThisTheMessageThread())
            ++offMessageThread;
    };
    std::thread host ([this] { t.setPlain ("attackMs", 2500.0f); });
    // Joining before the check makes sure the parameter has been written, so the slider's old
    // value shows a deferred update and not a late thread.
    host.join();
    EXPECT_NE (slider.getValue(), 2500.0) << "the slider waits for the message thread";
    ControlTestTree::dispatchMessages (50);
    EXPECT_NEAR (slider.getValue(), 2500.0, 0.05);
    // Without at least one update, the count of 0 off the message thread would prove nothing.
    EXPECT_GE (updates.load(), 1);
    EXPECT_EQ (offMessageThread.load(), 0);
}

TEST_F (AttachmentTest, TheIdMappedComboFollowsTheHostThreadOnTheMessageThread)
{
    juce::ComboBox combo;
    for (int id = 1; id <= 50; ++id)
        combo.addItem (juce::String (id), id);
    vu::IdMappedComboAttachment attachment (t.tree(), "mainSource", combo, "extraSource", "", "", "");
    std::thread host ([this] { t.setPlain ("extraSource", 3.0f); });
    host.join();
    // The combo still shows main index 0 as item 1, although extra is already 3.
    EXPECT_EQ (combo.getSelectedId(), 1);
    ControlTestTree::dispatchMessages (50);
    // Extra 3 gives id 37, one above the 36 that extra 2 gives.
    EXPECT_EQ (combo.getSelectedId(), 37);
}

/** Every kind of bound control, deleted while the processor lives on. */
struct BoundControls
{
    explicit BoundControls (juce::AudioProcessorValueTreeState& tree)
    {
        dial.bind (tree, "masterGain", "MASTER", "dB", 0);
        level.bindGeneratorLevel (tree, "lfo1LevelV47", "lfo1Amount", "LEVEL", 1);
        // Both combos are filled before their attachments are made, so the current values can be
        // shown from the start.
        for (int id = 1; id <= 50; ++id)
            combo.addItem (juce::String (id), id);
        choice.addItemList ({ "LP", "HP", "BP", "Bypass" }, 1);
        idMapped = std::make_unique<vu::IdMappedComboAttachment> (
            tree, "mainSource", combo, "extraSource", "expandedSource", "noteEventSource", "lorenzZSource");
        parameterCombo = std::make_unique<vu::ParameterComboAttachment> (tree, "filterType", choice);
    }

    VelmoraDial dial, level;
    juce::ComboBox combo, choice;
    // Declared after the combos, so the attachments are destroyed first, while the controls they
    // listen to still exist.
    std::unique_ptr<vu::IdMappedComboAttachment> idMapped;
    std::unique_ptr<vu::ParameterComboAttachment> parameterCombo;
};

TEST (AttachmentLifetime, ControlsDeletedBeforeTheProcessorLeaveNoListenerOrRecord)
{
    ControlTestTree t;
    auto controls = std::make_unique<BoundControls> (t.tree());
    // Two dials and two combos make at least four records; without this check, 0 after the
    // deletion could mean that nothing was registered.
    ASSERT_GE (recordsOfTree (t.tree()), 4);
    controls.reset();
    EXPECT_EQ (recordsOfTree (t.tree()), 0);

    // A listener left behind would now be called on freed memory.
    for (const auto* id :
         { "masterGain", "lfo1LevelV47", "lfo1Amount", "mainSource", "extraSource", "lorenzZSource", "filterType" })
        t.setPlain (id, 1.0f);
    // The changes are sent again from a second thread, since attachments handle those on another
    // path: they queue an update for the message thread.
    std::thread host (
        [&t]
        {
            t.setPlain ("masterGain", -3.0f);
            t.setPlain ("lorenzZSource", 2.0f);
        });
    host.join();
    ControlTestTree::dispatchMessages (50);
    // The tree still works normally with its controls gone, and holds the last value written.
    EXPECT_NEAR (t.plain ("masterGain"), -3.0f, 1.0e-3f);
}

TEST (AttachmentLifetime, AHostThreadChangePendingWhenTheControlGoesIsDropped)
{
    ControlTestTree t;
    auto controls = std::make_unique<BoundControls> (t.tree());
    std::thread host ([&t] { t.setPlain ("masterGain", -20.0f); });
    // The write has finished before the controls go, so the update is pending at their destruction
    // and does not arrive after it.
    host.join();
    controls.reset(); // its asynchronous update is still queued
    // An update still queued for the deleted dial would be delivered here, so destroying the
    // control has to cancel it.
    ControlTestTree::dispatchMessages (50);
    // Only the control's update is dropped; the parameter keeps the host's value.
    EXPECT_NEAR (t.plain ("masterGain"), -20.0f, 1.0e-3f);
}
} // namespace
