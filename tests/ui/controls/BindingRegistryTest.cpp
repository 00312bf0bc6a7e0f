// The binding registry and the readers of bound controls' properties: records
// come and go with their owners, a control keeps its binding keys while any
// owner still binds it, frames are found up the component chain, observed
// choices respect the user's pick, and parameter families get their accents.

#include "ControlTestTree.h"

#include "ui/shell/controls/BindingRegistry.h"
#include "ui/shell/controls/PropertyKeys.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
namespace vu = velmor::ui;
namespace key = velmor::ui::property;

// Records are matched by the owner's address alone, so one whose component has been deleted still
// counts.
int recordsOf (const void* owner)
{
    const auto& registry = vu::bindingRegistry();
    return (int) std::count_if (
        registry.begin(), registry.end(), [owner] (const vu::BindingRecord& r) { return r.owner == owner; });
}

/** Puts every key an unregistered binding removes, and a few it keeps, on a control. */
void tagFully (juce::Component& control)
{
    auto& p = control.getProperties();
    p.set (key::parameterId, "attackMs");
    p.set (key::effectiveValue, 0.3);
    p.set (key::effectivePosition, 0.2);
    p.set (key::modLivePosition, 0.4);
    p.set (key::effectiveChoiceText, "Saw");
    p.set (key::sceneLocked, true);
    p.set (key::choiceUsesStableIds, true);
    p.set (key::extraSourceId, "extraSource");
    p.set (key::expandedSourceId, "expandedSource");
    // The six keys from here on outlive the binding. The nine set above are the ones
    // unregisterBinding removes.
    p.set (key::accentRole, 4);
    p.set (key::lorenzZSourceId, "lorenzZSource");
    p.set (key::noteEventSourceId, "noteEventSource");
    p.set (key::generatorLevelFallback, "lfo1Amount");
    p.set (key::precisionTravel, true);
    p.set (key::observedChoice, 3);
}

// The two ints serve only as distinct addresses to name owners; their values are not read. The
// registry is reached through a free function and outlives a test, so records left behind would
// show up in the next one.
class BindingRegistryTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        // Both owners are unregistered whether or not the test bound them, which is harmless
        // because an owner without records changes nothing. This runs before the members are
        // destroyed, so the control is still there to have its keys cleared.
        for (auto* owner : { &ownerA, &ownerB })
            vu::unregisterBinding (owner);
    }

    velmor::test::ControlTestTree tree;
    int ownerA = 0, ownerB = 0;
    juce::Slider control;
};

TEST_F (BindingRegistryTest, AnOwnerWithoutRecordsChangesNothing)
{
    vu::registerBinding (&ownerA, tree.tree(), control);
    // Tagging after registering gives the properties known values, whatever registering itself may
    // have written to them.
    tagFully (control);
    const auto before = vu::bindingRegistry().size();
    vu::unregisterBinding (&ownerB);
    // The size is compared with the one taken just before, not with a fixed number, so records
    // from elsewhere in the process would not upset the test.
    EXPECT_EQ (vu::bindingRegistry().size(), before);
    EXPECT_EQ (control.getProperties()[key::parameterId].toString(), "attackMs");
}

TEST_F (BindingRegistryTest, UnregisteringClearsTheNineBindingKeysAndKeepsTheRest)
{
    vu::registerBinding (&ownerA, tree.tree(), control);
    tagFully (control);
    vu::unregisterBinding (&ownerA);
    EXPECT_EQ (recordsOf (&ownerA), 0);
    const auto& p = control.getProperties();
    // The loop goes through pointers to the keys, so that a failure can print the name of the key
    // that stayed.
    for (const auto* removed : { &key::parameterId,
                                 &key::effectiveValue,
                                 &key::effectivePosition,
                                 &key::modLivePosition,
                                 &key::effectiveChoiceText,
                                 &key::sceneLocked,
                                 &key::choiceUsesStableIds,
                                 &key::extraSourceId,
                                 &key::expandedSourceId })
        EXPECT_FALSE (p.contains (*removed)) << removed->toString();
    // These keys describe the control or what it has observed, and a control that is bound again
    // later still finds them.
    for (const auto* kept : { &key::accentRole,
                              &key::lorenzZSourceId,
                              &key::noteEventSourceId,
                              &key::generatorLevelFallback,
                              &key::precisionTravel,
                              &key::observedChoice })
        EXPECT_TRUE (p.contains (*kept)) << kept->toString();
}

TEST_F (BindingRegistryTest, AControlBoundByTwoOwnersKeepsItsKeysUntilTheLastGoes)
{
    vu::registerBinding (&ownerA, tree.tree(), control);
    vu::registerBinding (&ownerB, tree.tree(), control);
    tagFully (control);

    // With A gone, B's record still points at the control, so the keys must stay. Clearing them
    // here would blank a control that is still in use.
    vu::unregisterBinding (&ownerA);
    EXPECT_EQ (recordsOf (&ownerB), 1);
    EXPECT_EQ (control.getProperties()[key::parameterId].toString(), "attackMs")
        << "the other owner still binds the control";

    // Now no record refers to the control, and this second call is the one that clears its keys.
    vu::unregisterBinding (&ownerB);
    EXPECT_FALSE (control.getProperties().contains (key::parameterId));
}

TEST_F (BindingRegistryTest, ConsecutiveRecordsOfOneOwnerGoInOneCallAndOthersKeepTheirOrder)
{
    juce::Slider second, third;
    // The registration order is B-third, A-control, A-second, B-control. Dropping A takes out the
    // two adjacent records in the middle and must leave third, then control. An erase loop that
    // skipped the record after a removed one would leave A-second behind.
    vu::registerBinding (&ownerB, tree.tree(), third);
    vu::registerBinding (&ownerA, tree.tree(), control);
    vu::registerBinding (&ownerA, tree.tree(), second);
    vu::registerBinding (&ownerB, tree.tree(), control);
    vu::unregisterBinding (&ownerA);
    EXPECT_EQ (recordsOf (&ownerA), 0);
    std::vector<juce::Component*> left;
    // Only B's records are collected, so the comparison is about their relative order and not
    // about their place in the whole registry.
    for (const auto& r : vu::bindingRegistry())
        if (r.owner == &ownerB)
            left.push_back (r.component.get());
    EXPECT_EQ (left, (std::vector<juce::Component*>{ &third, &control }));
}

TEST_F (BindingRegistryTest, AControlDeletedFirstLeavesANullRecordThatUnregisteringDrops)
{
    auto doomed = std::make_unique<juce::Slider>();
    vu::registerBinding (&ownerA, tree.tree(), *doomed);
    // Deleting the component does not remove its record; the record's component handle turns null
    // instead. Unregistering must therefore cope with a null component, having no properties left
    // to clear.
    doomed.reset();
    ASSERT_EQ (recordsOf (&ownerA), 1);
    vu::unregisterBinding (&ownerA);
    EXPECT_EQ (recordsOf (&ownerA), 0);
}

TEST (EffectiveSliderValue, ShowsThePublishedValueOrTheSlidersOwn)
{
    juce::Slider slider;
    slider.setRange (0.0, 1.0);
    slider.setValue (0.5);
    EXPECT_DOUBLE_EQ (vu::effectiveSliderValue (slider), 0.5);
    // The published value lives in the slider's properties. It takes precedence for display while
    // the slider's own value stays at 0.5.
    slider.getProperties().set (key::effectiveValue, 0.3);
    EXPECT_DOUBLE_EQ (vu::effectiveSliderValue (slider), 0.3);
}

// The expected number names the level that answered: 1 the control, 2 the parent, 3 the
// grandparent, -1 the fallback. keyOnControlFrame matters only when frameOnControl is set, and
// staticFrame chooses which of the two kinds of frame is placed and looked up.
struct FrameCase
{
    const char* label;
    bool frameOnControl, keyOnControlFrame, frameOnParent, frameOnGrandparent, staticFrame;
    double expected;
};

class FrameValueTest : public ::testing::TestWithParam<FrameCase>
{
};

// The var takes shared ownership of the reference-counted object, so nobody deletes it by hand. A
// null id gives a frame without keys.
juce::var frameWith (const char* id, double value)
{
    auto* object = new juce::DynamicObject();
    if (id != nullptr)
        object->setProperty (id, value);
    return juce::var (object);
}

TEST_P (FrameValueTest, FindsTheNearestFrameThatHoldsTheKey)
{
    const auto& c = GetParam();
    // Declared from the outside in, the components are destroyed from the inside out, so a child
    // leaves its parent while the parent still exists. They are added without being shown, as the
    // lookup needs only the parent links.
    juce::Component grandparent, parent, control;
    grandparent.addChildComponent (parent);
    parent.addChildComponent (control);
    const auto& frameKey = c.staticFrame ? key::staticFrame : key::effectiveFrame;
    const auto& otherKey = c.staticFrame ? key::effectiveFrame : key::staticFrame;
    // A frame that holds just "other" must not end the search. In OwnFrameWithoutKeyPassesOn the
    // control's frame lacks "cutoff", so the parent's 2.0 is expected and not the fallback.
    if (c.frameOnControl)
        control.getProperties().set (frameKey, frameWith (c.keyOnControlFrame ? "cutoff" : "other", 1.0));
    if (c.frameOnParent)
        parent.getProperties().set (frameKey, frameWith ("cutoff", 2.0));
    if (c.frameOnGrandparent)
        grandparent.getProperties().set (frameKey, frameWith ("cutoff", 3.0));
    // A frame of the other kind is never read.
    control.getProperties().set (otherKey, frameWith ("cutoff", 99.0));
    // A result of 99 would mean that the wrong kind of frame was read, since that value is put on
    // the control in every case.
    EXPECT_DOUBLE_EQ (vu::frameValue (&control, "cutoff", -1.0, c.staticFrame), c.expected);
}

// The label becomes part of the test's name, so it must be unique and consist of letters and
// digits. In SkipsALevelWithoutFrame neither control nor parent has a static frame, and the search
// has to climb two levels to reach 3.0.
INSTANTIATE_TEST_SUITE_P (
    Frames,
    FrameValueTest,
    ::testing::Values (FrameCase{ "OwnFrameWithKey", true, true, true, true, false, 1.0 },
                       FrameCase{ "OwnFrameWithoutKeyPassesOn", true, false, true, true, false, 2.0 },
                       FrameCase{ "SkipsALevelWithoutFrame", false, false, false, true, true, 3.0 },
                       FrameCase{ "NoFrameGivesTheFallback", false, false, false, false, false, -1.0 },
                       FrameCase{ "StaticFrameOnParent", true, false, true, false, true, 2.0 }),
    [] (const auto& info) { return std::string (info.param.label); });

TEST (FrameValue, NullStartGivesTheFallback)
{
    EXPECT_DOUBLE_EQ (vu::frameValue (nullptr, "cutoff", 7.0, false), 7.0);
}

class ObservedChoiceTest : public ::testing::Test
{
protected:
    // Item ids start at 1, giving Sine 1, Saw 2 and Square 3, because a ComboBox uses id 0 for no
    // selection.
    void SetUp() override { combo.addItemList ({ "Sine", "Saw", "Square" }, 1); }
    juce::ComboBox combo;
};

TEST_F (ObservedChoiceTest, ShowsTheItemWithoutNotificationAndRecordsIt)
{
    int changes = 0;
    combo.onChange = [&changes] { ++changes; };
    vu::showObservedChoice (combo, 2, {});
    // A ComboBox can deliver its change callback asynchronously. Pending messages are run first,
    // so that a late notification would be counted before the check for zero.
    velmor::test::ControlTestTree::dispatchMessages();
    EXPECT_EQ (combo.getSelectedId(), 2);
    EXPECT_EQ ((int) combo.getProperties()[key::observedChoice], 2);
    EXPECT_EQ (combo.getProperties()[key::observedChoiceText].toString(), "Saw");
    EXPECT_EQ (changes, 0);
}

TEST_F (ObservedChoiceTest, AfterTheUserPickedAnotherItemTheSameObservationChangesNothing)
{
    vu::showObservedChoice (combo, 2, {});
    // This changes the selection but not the recorded observation, which still says 2. The next
    // call with 2 therefore brings nothing new and leaves item 3 in place. Comparing with the
    // current selection instead would undo the user's pick.
    combo.setSelectedId (3, juce::dontSendNotification); // the user's pick
    vu::showObservedChoice (combo, 2, {});
    EXPECT_EQ (combo.getSelectedId(), 3);
}

TEST_F (ObservedChoiceTest, AGivenTextIsShownAndANewTextReplacesIt)
{
    vu::showObservedChoice (combo, 2, "Saw (scene)");
    EXPECT_EQ (combo.getText(), "Saw (scene)");
    // The id is 2 both times, so the text has to be part of the comparison. By id alone this call
    // would count as a repeat and the old text would stay.
    vu::showObservedChoice (combo, 2, "Saw (motion)");
    EXPECT_EQ (combo.getText(), "Saw (motion)");
    EXPECT_EQ (combo.getProperties()[key::observedChoiceText].toString(), "Saw (motion)");
    vu::clearObservedChoice (combo);
    EXPECT_FALSE (combo.getProperties().contains (key::observedChoice));
    EXPECT_FALSE (combo.getProperties().contains (key::observedChoiceText));
}

struct AccentCase
{
    const char* id;
    int role;
};

// The role is taken from the parameter's id alone, and -1 stands for an id that belongs to no
// family.
class AccentRoleTest : public ::testing::TestWithParam<AccentCase>
{
};

TEST_P (AccentRoleTest, FamilyGivesTheRole)
{
    EXPECT_EQ (vu::accentRoleForParameter (GetParam().id), GetParam().role) << GetParam().id;
}

// LFOs four apart share a role: 1 and 5, 2 and 6, 3 and 7, 4 and 8. The case attackMsV2 gives -1
// although attackMs gives 0, so matching the beginning of that id is not enough, and env2AttackMs
// must get its own role 4 instead of the 0 of attackMs.
INSTANTIATE_TEST_SUITE_P (Families,
                          AccentRoleTest,
                          ::testing::Values (AccentCase{ "attackMs", 0 },
                                             AccentCase{ "env2AttackMs", 4 },
                                             AccentCase{ "attackMsV2", -1 },
                                             AccentCase{ "ampEnvHoldMs", 0 },
                                             AccentCase{ "decayMs", 0 },
                                             AccentCase{ "sustainPercent", 0 },
                                             AccentCase{ "releaseMs", 0 },
                                             AccentCase{ "velocityAmount", 0 },
                                             AccentCase{ "lfo1RateHz", 1 },
                                             AccentCase{ "lfo5Shape", 1 },
                                             AccentCase{ "lfo2RateHz", 3 },
                                             AccentCase{ "lfo6Depth", 3 },
                                             AccentCase{ "lfo3Phase", 7 },
                                             AccentCase{ "lfo7Phase", 7 },
                                             AccentCase{ "lfo4Delay", 9 },
                                             AccentCase{ "lfo8Delay", 9 },
                                             AccentCase{ "env3DecayMs", 5 },
                                             AccentCase{ "env4ReleaseMs", 8 },
                                             AccentCase{ "mseg1Rate", 6 },
                                             AccentCase{ "mseg2Rate", 2 },
                                             AccentCase{ "filterCutoffHz", -1 },
                                             AccentCase{ "", -1 }),
                          [] (const auto& info)
                          {
                              // The id serves as the test's name. An empty name is not allowed, so
                              // the empty id gets a word of its own.
                              const juce::String id (info.param.id);
                              return id.isEmpty() ? std::string ("Empty") : id.toStdString();
                          });
} // namespace
