// The SYNTH page's wave knob follows its source (caption, enablement, tooltip)
// and the envelope controls, LOOP included, follow the selected envelope.

#include "EditorTestSupport.h"

#include "parameters/ModulationDestinations.h"
#include "ui/modulation/VelmoraModulationTargetOverlay.h"
#include "ui/shell/controls/PropertyKeys.h"
#include "ui/shell/editor/SynthPageBindings.h"
#include "ui/shell/visuals/VelmoraModuleVisual.h"

namespace
{
namespace sp = velmor::ui::synthpage;

// The first four fields are passed to waveKnobContext in this order; the last three are the
// context expected back. A new case therefore needs both halves filled in by position.
struct WaveCase
{
    int engine;
    bool instrument;
    int bankFrames;
    float prismP3;
    bool active;
    const char* caption;
    const char* tooltipStart;
};

class WaveKnobRule : public ::testing::TestWithParam<WaveCase>
{
};

// Calls the rule directly with plain values, so these cases need no editor, processor or loaded
// table.
TEST_P (WaveKnobRule, ShowsWhatTheSourceScans)
{
    const auto c = GetParam();
    const auto context = sp::waveKnobContext (c.engine, c.instrument, c.bankFrames, c.prismP3);
    EXPECT_EQ (context.active, c.active);
    EXPECT_EQ (context.caption, c.caption);
    // Only the beginning of the tooltip is compared, so the text after it may change freely; a
    // failure prints the whole tooltip.
    EXPECT_TRUE (context.tooltip.startsWith (c.tooltipStart)) << context.tooltip;
}

// The cases sit on the edges of the rule. With engine 0 a table of 0 or 1 frames leaves the knob
// inactive and 2 frames activate it, yet an instrument with 1 frame is active and captioned START.
// Engine 5 is active even with 0 frames. Engine 11 with 1 frame is inactive at prismP3 100 but
// active at 99, and with 4 frames it is active at 100 too.
INSTANTIATE_TEST_SUITE_P (
    Sources,
    WaveKnobRule,
    ::testing::Values (WaveCase{ 0, false, 1, 0.0f, false, "WT POS", "This table has one frame." },
                       WaveCase{ 0, false, 0, 0.0f, false, "WT POS", "This table has one frame." },
                       WaveCase{ 0, false, 2, 0.0f, true, "WT POS", "Continuous wave selection." },
                       WaveCase{ 0, true, 1, 0.0f, true, "START", "Sample start" },
                       WaveCase{ 5, false, 0, 0.0f, true, "WAVE", "Continuous wave selection." },
                       WaveCase{ 11, false, 1, 100.0f, false, "WAVE", "This table has one frame." },
                       WaveCase{ 11, false, 1, 99.0f, true, "WAVE", "Continuous wave selection." },
                       WaveCase{ 11, false, 4, 100.0f, true, "WAVE", "Continuous wave selection." }));

// Passes the length along with the pointer, so the name need not end in a null character.
juce::String rowName (int destination)
{
    const auto name = velmor::modDestinationName (destination).name;
    return juce::String (name.data(), name.size());
}

// Every knob's destination must be the matrix row of that very control: the
// row's own name says which oscillator, filter or envelope stage it moves.
TEST (SynthKnobDestinations, NameTheMatrixRowOfTheirOwnControl)
{
    // An empty word marks a column without a matrix row. The array takes its length from
    // numOscillatorColumns: surplus words fail to compile, while missing ones become null
    // pointers, so a new column needs its word here.
    static constexpr std::array<const char*, sp::numOscillatorColumns> oscillatorWords{ "Wave",  "", "Pan",
                                                                                        "Pitch", "", "Level" };
    for (int osc = 0; osc < 4; ++osc)
        for (int column = 0; column < sp::numOscillatorColumns; ++column)
        {
            const auto destination = sp::oscillatorDestination (osc, column);
            // Indices count from 0 but row names from 1: osc 2 with column 0 must give "OSC3
            // Wave". An empty word expects destination 0, which is a value that gets written to
            // the overlays, unlike the -1 of the envelope columns below.
            const juce::String word = oscillatorWords[(size_t) column];
            if (word.isEmpty())
                EXPECT_EQ (destination, 0) << "phase and fine are no destinations, osc " << osc;
            else
                EXPECT_EQ (rowName (destination), "OSC" + juce::String (osc + 1) + " " + word)
                    << "osc " << osc << " column " << column;
        }

    static constexpr std::array<const char*, sp::numFilterKnobs> filterWords{
        "Cutoff", "Resonance", "Drive", "Key Track", "Mix"
    };
    for (int filter = 0; filter < 2; ++filter)
        for (int column = 0; column < sp::numFilterKnobs; ++column)
            EXPECT_EQ (rowName (sp::filterDestination (filter, column)),
                       "Filter" + juce::String (filter + 1) + " " + filterWords[(size_t) column]);

    // Columns 0, 2 and 4 have matrix rows. The others must return -1, which tells the caller to
    // leave an overlay alone instead of setting it to 0.
    static constexpr std::array<const char*, sp::numEnvelopeKnobs> envelopeWords{ "Attack", "", "Decay", "", "Release",
                                                                                  "",       "", "",      "" };
    for (int envelope = 0; envelope < 4; ++envelope)
    {
        const auto prefix = "ENV " + juce::String (envelope + 1) + " ";
        for (int column = 0; column < sp::numEnvelopeKnobs; ++column)
        {
            const juce::String word = envelopeWords[(size_t) column];
            const auto destination = sp::envelopeDestination (envelope, column);
            if (word.isEmpty())
                EXPECT_EQ (destination, -1) << "column " << column << " keeps its overlays' destination";
            else
                EXPECT_EQ (rowName (destination), prefix + word);
        }
        // The base level is not one of the knob columns, so it has its own lookup and is checked
        // once for each envelope.
        EXPECT_EQ (rowName (sp::baseLevelDestination (envelope)), prefix + "Amount");
    }
}

// The name field holds the helper's finished result, not its arguments. Those calls run while the
// cases are being registered, before any test body, so the display name helpers must work without
// an editor.
struct DisplayNameCase
{
    juce::String name;
    juce::String expected;
};

class SynthKnobDisplayName : public ::testing::TestWithParam<DisplayNameCase>
{
};

TEST_P (SynthKnobDisplayName, ReadsAsTheOverlayShowsIt)
{
    EXPECT_EQ (GetParam().name, GetParam().expected);
}

// Both arguments count from 0, and oscillators are shown by letter where the matrix rows use
// numbers: (3, 1) reads "OSC D PHASE". Phase has a display name although its destination is 0,
// while envelope column 3, whose destination is -1, has an empty one.
INSTANTIATE_TEST_SUITE_P (Knobs,
                          SynthKnobDisplayName,
                          ::testing::Values (DisplayNameCase{ sp::oscillatorDisplayName (0, 0), "OSC A WT" },
                                             DisplayNameCase{ sp::oscillatorDisplayName (3, 1), "OSC D PHASE" },
                                             DisplayNameCase{ sp::oscillatorDisplayName (2, 3), "OSC C PITCH" },
                                             DisplayNameCase{ sp::oscillatorDisplayName (1, 5), "OSC B LEVEL" },
                                             DisplayNameCase{ sp::waveDisplayName (2, false), "OSC C WAVE" },
                                             DisplayNameCase{ sp::waveDisplayName (1, true), "OSC B START" },
                                             DisplayNameCase{ sp::filterDisplayName (0, 1), "FILTER 1 RES" },
                                             DisplayNameCase{ sp::filterDisplayName (1, 3), "FILTER 2 KEY TRACK" },
                                             DisplayNameCase{ sp::envelopeDisplayName (2, 2), "ENV 3 DECAY" },
                                             DisplayNameCase{ sp::envelopeDisplayName (0, 4), "ENV 1 RELEASE" },
                                             DisplayNameCase{ sp::envelopeDisplayName (1, 3), "" },
                                             DisplayNameCase{ sp::baseLevelDisplayName (3), "ENV 4 AMOUNT" }));

TEST (ModulationOverlays, RetargetingTouchesOnlyTheOverlaysOfThatControl)
{
    // The sliders are declared before the vector and so are destroyed after the overlays that
    // target them.
    juce::Slider first, second;
    std::vector<std::unique_ptr<VelmoraModulationTargetOverlay>> overlays;
    overlays.push_back (std::make_unique<VelmoraModulationTargetOverlay> (first));
    overlays.push_back (std::make_unique<VelmoraModulationTargetOverlay> (second));
    // The second overlay on the same slider comes after a foreign one, so a search that stopped at
    // its first match, or ran on into the neighbour, would be caught.
    overlays.push_back (std::make_unique<VelmoraModulationTargetOverlay> (first));
    // Gives the foreign overlay a known destination, so that "unchanged" can be checked against 3.
    overlays[1]->setDestination (3, "FILTER 1 CUTOFF");

    // The return value is the number of overlays changed: 2 here, and 0 below for a slider without
    // any.
    EXPECT_EQ (velmor::ui::retargetModulationOverlays (overlays, first, 17, "OSC C WAVE"), 2);
    for (const size_t i : { 0u, 2u })
    {
        EXPECT_EQ (overlays[i]->getDestination(), 17);
        EXPECT_EQ (overlays[i]->getDisplayName(), "OSC C WAVE");
        // The destination is also mirrored in a component property, and the two must stay equal
        // for code that reads only the property.
        EXPECT_EQ ((int) overlays[i]->getProperties()[velmor::ui::modDestinationProperty], 17);
    }
    EXPECT_EQ (overlays[1]->getDestination(), 3);
    EXPECT_EQ ((int) overlays[1]->getProperties()[velmor::ui::modDestinationProperty], 3);

    juce::Slider untargeted;
    EXPECT_EQ (velmor::ui::retargetModulationOverlays (overlays, untargeted, 5, "OSC A PITCH"), 0);
}

class SynthPageRebinding : public velmor::test::EditorFixture
{
protected:
    // The base fixture is set up first, then the editor opens on page 2, the same page that page()
    // hands to the lookups below.
    void SetUp() override
    {
        EditorFixture::SetUp();
        openEditor().showPage (2);
    }
    juce::Component& page() { return *dynamic_cast<VelmoraAudioProcessorEditor&> (*editor).getPageComponent (2); }
    juce::Component* byId (const juce::String& id) { return velmor::test::findComponentById (page(), id); }
    // Searches direct children only and returns the first match or null. A control's name is the
    // id of the parameter it is bound to, so a search by name depends on the current selection.
    juce::Component* findByName (const juce::String& name)
    {
        for (auto* child : page().getChildren())
            if (child->getName() == name)
                return child;
        return nullptr;
    }
    // The component id stays with the slot while the name changes with the binding, so a slot
    // number finds the same knob before and after a pick. The slot must exist, since the result is
    // dereferenced.
    juce::Slider& knob (int slot)
    {
        return *dynamic_cast<juce::Slider*> (byId ("detail.synth.control." + juce::String (slot)));
    }
    // Converts the stored 0 to 1 value into the parameter's own range. An unknown id reads -1 each
    // time, so a before and after comparison on a wrong id would see no change and fail.
    float plain (const juce::String& id)
    {
        auto* p = processor->getParameterTree().getParameter (id);
        return p != nullptr ? p->convertFrom0to1 (p->getValue()) : -1.0f;
    }
};

TEST_F (SynthPageRebinding, EnvelopeThreeTakesAttackVelocityAndLoop)
{
    auto* envelope = dynamic_cast<juce::ComboBox*> (byId ("synth.envelope"));
    auto* loop = dynamic_cast<juce::Button*> (byId ("detail.ampEnvLoop"));
    ASSERT_NE (envelope, nullptr);
    ASSERT_NE (loop, nullptr);
    EXPECT_EQ (loop->getButtonText(), "LOOP");

    // The synchronous notification runs the selector's handlers before this call returns, so the
    // names can be read on the next line. Item ids count from 1 and unit indices from 0: item 3 is
    // unit 2.
    envelope->setSelectedId (3, juce::sendNotificationSync);
    EXPECT_EQ (knob (23).getName(), "env3AttackMs");
    EXPECT_EQ (knob (27).getName(), "env3Velocity");
    auto* visual = dynamic_cast<VelmoraAudioProcessorEditor&> (*editor).getSynthEnvelopeVisual();
    ASSERT_NE (visual, nullptr);
    EXPECT_EQ (visual->getUnitIndex(), 2) << "the page's envelope picture shows ENV 3";
    EXPECT_EQ (visual->getWatchedParameterIds()[0], "env3AttackMs");
    const auto before = plain ("env3Loop");
    loop->triggerClick();
    // triggerClick only posts the click, so the message loop has to run briefly before the
    // parameter can change.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    EXPECT_NE (plain ("env3Loop"), before) << "LOOP writes the selected envelope's loop";
    EXPECT_EQ (plain ("ampEnvLoop"), 0.0f) << "and leaves the amplifier envelope's alone";

    envelope->setSelectedId (1, juce::sendNotificationSync);
    EXPECT_EQ (knob (23).getName(), "attackMs");
    EXPECT_EQ (knob (27).getName(), "velocityAmount");
    // The loop of ENV 3 was just switched over and ampEnvLoop was left at 0, so an unlit button
    // shows that it reads the newly selected envelope.
    EXPECT_FALSE (loop->getToggleState()) << "LOOP shows ampEnvLoop again";
    EXPECT_EQ (visual->getUnitIndex(), 0);
}

TEST_F (SynthPageRebinding, WaveKnobShowsItsSourcesContextAfterARefresh)
{
    auto& e = dynamic_cast<VelmoraAudioProcessorEditor&> (*editor);
    e.refreshMainOscillatorsAndFilter();
    auto& wave = knob (0);
    const auto bank = processor->getSourceBank (0);
    // The expectation is derived from the bank that is loaded, so the test does not depend on a
    // certain table; a missing bank counts as not scannable.
    const bool multiFrame = bank != nullptr && bank->frameCount() > 1;
    EXPECT_EQ (wave.isEnabled(), multiFrame);
    EXPECT_EQ ((bool) wave.getProperties()[velmor::ui::property::contextEnabled], multiFrame);
    EXPECT_EQ (wave.getName(), "wavetablePosition") << "the wavetable engine's wave control is its table position";
    EXPECT_TRUE (wave.getTooltip().isNotEmpty());
}

TEST_F (SynthPageRebinding, TheEditorsOwnTargetsFollowThePickedPairFilterAndEnvelope)
{
    auto& e = dynamic_cast<VelmoraAudioProcessorEditor&> (*editor);
    // Returns a plain pointer into the editor's own list, or null. The pointers are kept across
    // the picks, so this test relies on overlays being changed in place and not recreated.
    const auto targetOver = [&] (juce::Component& control) -> VelmoraModulationTargetOverlay*
    {
        for (auto& overlay : e.getModulationTargetOverlays())
            if (overlay->getTarget() == &control)
                return overlay.get();
        return nullptr;
    };
    auto* baseLevel = findByName ("ampEnvAmount");
    ASSERT_NE (baseLevel, nullptr);
    struct Expected
    {
        juce::Component* control;
        int destination;
        const char* name;
    };
    // Found by control before the picks: the same overlays must carry the new destinations after them.
    const std::vector<Expected> expected{ { &knob (0), 17, "OSC C WAVE" },
                                          { &knob (13), 22, "OSC D PAN" },
                                          { &knob (19), 11, "FILTER 2 CUTOFF" },
                                          { &knob (23), 71, "ENV 3 ATTACK" },
                                          { baseLevel, 91, "ENV 3 AMOUNT" } };
    std::vector<VelmoraModulationTargetOverlay*> overlays;
    for (const auto& x : expected)
    {
        overlays.push_back (targetOver (*x.control));
        ASSERT_NE (overlays.back(), nullptr) << "the editor lays a target over " << x.name;
        // Requires a different destination beforehand, so the final equality can only come from
        // the picks.
        EXPECT_NE (overlays.back()->getDestination(), x.destination)
            << x.name << " starts on pair A/B, filter 1, ENV 1";
    }

    // The three selectors act on separate knob groups: item 2 brings in oscillators C and D, item
    // 2 filter 2, and item 3 ENV 3.
    dynamic_cast<juce::ComboBox&> (*byId ("detail.synth.oscillatorPair")).setSelectedId (2, juce::sendNotificationSync);
    dynamic_cast<juce::ComboBox&> (*byId ("detail.synth.filter")).setSelectedId (2, juce::sendNotificationSync);
    dynamic_cast<juce::ComboBox&> (*byId ("synth.envelope")).setSelectedId (3, juce::sendNotificationSync);

    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ (overlays[i]->getDestination(), expected[i].destination) << expected[i].name;
        EXPECT_EQ (overlays[i]->getDisplayName(), expected[i].name);
    }
}

TEST_F (SynthPageRebinding, OverlaysFollowTheKnobsToTheirNewDestinations)
{
    auto& e = dynamic_cast<VelmoraAudioProcessorEditor&> (*editor);
    // A reference to the editor's own list: overlays added here are among those the editor walks
    // when a selector changes.
    auto& overlays = e.getModulationTargetOverlays();
    juce::Slider* baseLevel = nullptr;
    for (auto* child : page().getChildren())
        if (auto* slider = dynamic_cast<juce::Slider*> (child);
            slider != nullptr && slider->getName() == "ampEnvAmount")
            baseLevel = slider;
    ASSERT_NE (baseLevel, nullptr);

    struct Watched
    {
        juce::Component* target;
        int expectedDestination;
        juce::String expectedName;
    };
    // Slot 25 (SUSTAIN) and slot 2 (RANDOM) are not re-targeted: their overlays keep what they had.
    const std::vector<Watched> watched{
        { &knob (0), 17, "OSC C WAVE" },       { &knob (13), 22, "OSC D PAN" },    { &knob (9), 0, "OSC C FINE" },
        { &knob (19), 11, "FILTER 2 CUTOFF" }, { &knob (34), 42, "FILTER 2 MIX" }, { &knob (23), 71, "ENV 3 ATTACK" },
        { &knob (26), 73, "ENV 3 RELEASE" },   { &knob (25), 999, "KEPT" },        { &knob (2), 999, "KEPT" },
        { baseLevel, 91, "ENV 3 AMOUNT" },
    };
    // The editor lays its own targets over these knobs; the test's come after them.
    const size_t first = overlays.size();
    for (const auto& w : watched)
    {
        overlays.push_back (std::make_unique<VelmoraModulationTargetOverlay> (*w.target));
        // The 999 and "KEPT" pair is a marker that no re-targeting in this test produces.
        overlays.back()->setDestination (999, "KEPT");
    }
    // Plants a live position by hand, so that its absence at the end proves that re-binding
    // removed it.
    knob (0).getProperties().set (velmor::ui::property::modLivePosition, 0.5);

    dynamic_cast<juce::ComboBox&> (*byId ("detail.synth.oscillatorPair")).setSelectedId (2, juce::sendNotificationSync);
    dynamic_cast<juce::ComboBox&> (*byId ("detail.synth.filter")).setSelectedId (2, juce::sendNotificationSync);
    dynamic_cast<juce::ComboBox&> (*byId ("synth.envelope")).setSelectedId (3, juce::sendNotificationSync);

    // Guards the indexing below, and shows that the picks neither added nor removed overlays.
    ASSERT_EQ (overlays.size(), first + watched.size());
    for (size_t i = 0; i < watched.size(); ++i)
    {
        const auto& overlay = overlays[first + i];
        EXPECT_EQ (overlay->getDestination(), watched[i].expectedDestination) << watched[i].expectedName;
        EXPECT_EQ (overlay->getDisplayName(), watched[i].expectedName);
        EXPECT_EQ ((int) overlay->getProperties()[velmor::ui::modDestinationProperty], watched[i].expectedDestination);
    }
    EXPECT_FALSE (knob (0).getProperties().contains (velmor::ui::property::modLivePosition))
        << "a re-bound knob drops the live position of its old parameter";

    // Drops the editor's overlays along with the test's while the knobs they target still exist.
    overlays.clear();
}
} // namespace
