/*
 * Works the knobs, selectors and buttons of editor page 2 and checks what arrives in the parameter
 * tree, the keyboard latch and the controls themselves. A knob is found by its slot number, which
 * stays fixed, while its name tells which parameter it is bound to at the moment. Tests therefore
 * change a selector with a synchronous notification first, then turn the slot and read the
 * parameter back. Latch steps also need a rendered block before their effect shows, and envelope
 * mode changes are followed by a direct refresh of that section.
 */
#include "EditorTestSupport.h"

#include "ui/shell/controls/ParameterAttachments.h"
#include "ui/shell/controls/PropertyKeys.h"
#include "ui/shell/editor/SynthPageBindings.h"

namespace
{
namespace sp = velmor::ui::synthpage;

class SynthPageTest : public velmor::test::EditorFixture
{
protected:
    void SetUp() override
    {
        EditorFixture::SetUp();
        openEditor().showPage (2);
    }

    juce::Component& page() { return *dynamic_cast<VelmoraAudioProcessorEditor&> (*editor).getPageComponent (2); }

    // Null when the id is absent or belongs to something other than a slider, so a wrong slot can
    // be reported by an assertion.
    juce::Slider* knob (int slot)
    {
        return dynamic_cast<juce::Slider*> (
            velmor::test::findComponentById (page(), "detail.synth.control." + juce::String (slot)));
    }

    juce::ComboBox* box (const juce::String& id)
    {
        return dynamic_cast<juce::ComboBox*> (velmor::test::findComponentById (page(), id));
    }

    /** The page's combo box bound to a parameter, or null. */
    juce::ComboBox* comboBoundTo (const juce::String& parameterId)
    {
        // Matches the bound parameter property and not the name or component id; once a box is
        // re-bound, its former id is no longer found here.
        for (auto* child : page().getChildren())
            if (auto* combo = dynamic_cast<juce::ComboBox*> (child))
                if (combo->getProperties()[velmor::ui::property::parameterId].toString() == parameterId)
                    return combo;
        return nullptr;
    }

    float parameterValue (const juce::String& id)
    {
        auto* parameter = processor->getParameterTree().getParameter (id);
        // An unknown id gives a far-off marker value, so it shows up as a mismatch in the
        // comparison.
        return parameter != nullptr ? parameter->convertFrom0to1 (parameter->getValue()) : -12345.0f;
    }

    /** Turns a knob to a point of its range and returns the value it wrote. */
    void turnAndExpect (int slot, const juce::String& id)
    {
        auto* slider = knob (slot);
        // A failed ASSERT leaves only this helper; the calling test carries on with its next slot.
        ASSERT_NE (slider, nullptr) << slot;
        EXPECT_EQ (slider->getName(), id) << slot;
        // Takes the value at 37 percent of the knob's travel, with any skew of its range applied,
        // which avoids both ends and the middle.
        const auto target = slider->proportionOfLengthToValue (0.37);
        slider->setValue (target, juce::sendNotificationSync);
        // Compares with the slider's own value because a stepped slider may snap away from the
        // target. The tolerance grows with size: about 0.0014 at 0.37 and about 1.0 at 1000.
        EXPECT_NEAR (parameterValue (id), (float) slider->getValue(), 1.0e-3f * (1.0f + std::abs ((float) target)))
            << "slot " << slot << " id " << id;
    }
};

TEST_F (SynthPageTest, EveryKnobCarriesItsIdAndFirstParameter)
{
    for (int slot = 0; slot < sp::numKnobs; ++slot)
    {
        auto* slider = knob (slot);
        ASSERT_NE (slider, nullptr) << slot;
        // The slot table gives the binding that applies when the page has just opened, before any
        // selector is touched.
        const auto& info = sp::knobSlots()[(size_t) slot];
        EXPECT_EQ (slider->getName(), info.firstParameterId) << slot;
        EXPECT_EQ (slider->getProperties()[velmor::ui::property::parameterId].toString(), info.firstParameterId) << slot;
        EXPECT_EQ (slider->getTextValueSuffix(), info.suffix) << slot;
    }
}

TEST_F (SynthPageTest, TurningEachKnobWritesItsParameter)
{
    for (int slot = 0; slot < sp::numKnobs; ++slot)
        turnAndExpect (slot, sp::knobSlots()[(size_t) slot].firstParameterId);
}

TEST_F (SynthPageTest, OscillatorPairCDRebindsBothGroups)
{
    auto* pair = box ("detail.synth.oscillatorPair");
    ASSERT_NE (pair, nullptr);
    pair->setSelectedId (2, juce::sendNotificationSync);
    // Slots 0 and 10 lie in the left group and move to oscillator 3; slots 13 and 16 lie in the
    // right group and move to oscillator 4.
    turnAndExpect (0, "osc3WavetablePosition");
    turnAndExpect (10, "osc3Gain");
    turnAndExpect (13, "osc4Pan");
    turnAndExpect (16, "osc4Gain");
    // Slots outside the groups keep their binding.
    turnAndExpect (4, "unisonVoices");

    // Going back must restore the first binding too; the first oscillator's id carries no number.
    pair->setSelectedId (1, juce::sendNotificationSync);
    turnAndExpect (0, "wavetablePosition");
}

TEST_F (SynthPageTest, FilterTwoRebindsTheFilterKnobs)
{
    auto* filter = box ("detail.synth.filter");
    ASSERT_NE (filter, nullptr);
    filter->setSelectedId (2, juce::sendNotificationSync);
    turnAndExpect (19, "filter2CutoffHz");
    turnAndExpect (20, "filter2Resonance");
    // Slot 34 belongs to the filter group although its number lies far from 19 and 20.
    turnAndExpect (34, "filter2Mix");
}

// Ids are spelled out for each envelope because the first one follows another pattern: "attackMs"
// and "velocityAmount" without a prefix, against "env2AttackMs" and "env2Velocity".
struct EnvelopeCase
{
    int itemId;
    const char* attackId;
    const char* velocityId;
};

// SynthPageTest already derives from the test base class, so only the parameter interface is
// added; TestWithParam would bring in that base a second time.
class SynthEnvelopeTest : public SynthPageTest, public ::testing::WithParamInterface<EnvelopeCase>
{
};

TEST_P (SynthEnvelopeTest, EnvelopeSelectorRebindsTheEnvelopeKnobs)
{
    auto* envelope = box ("synth.envelope");
    ASSERT_NE (envelope, nullptr);
    envelope->setSelectedId (GetParam().itemId, juce::sendNotificationSync);
    turnAndExpect (23, GetParam().attackId);
    EXPECT_EQ (knob (27)->getName(), GetParam().velocityId);
}

INSTANTIATE_TEST_SUITE_P (Envelopes,
                          SynthEnvelopeTest,
                          ::testing::Values (EnvelopeCase{ 1, "attackMs", "velocityAmount" },
                                             EnvelopeCase{ 2, "env2AttackMs", "env2Velocity" },
                                             EnvelopeCase{ 3, "env3AttackMs", "env3Velocity" },
                                             EnvelopeCase{ 4, "env4AttackMs", "env4Velocity" }));

TEST_F (SynthPageTest, ChoiceRowWritesItsParameter)
{
    auto* response = box ("detail.synth.filter.response");
    ASSERT_NE (response, nullptr);
    response->setSelectedId (2, juce::sendNotificationSync);
    auto* parameter = processor->getParameterTree().getParameter ("filterMode");
    ASSERT_NE (parameter, nullptr);
    // Item ids count from 1 and choice values from 0, so item 2 must store 1. Comparing with the
    // parameter's own text for 1 keeps the choice's wording out of the test.
    EXPECT_EQ (parameter->getCurrentValueAsText(), parameter->getText (parameter->convertTo0to1 (1.0f), 64));
}

TEST_F (SynthPageTest, ReleaseLeavesLatchOnAndLatchOffReleases)
{
    auto* latch = dynamic_cast<juce::Button*> (velmor::test::findComponentById (page(), "synth.keyboard.latch"));
    auto* release = dynamic_cast<juce::Button*> (velmor::test::findComponentById (page(), "synth.keyboard.release"));
    ASSERT_NE (latch, nullptr);
    ASSERT_NE (release, nullptr);
    auto& state = processor->getKeyboardState();

    // The latch takes notes on the audio thread, so each step renders a block.
    const auto render = [this] { renderBlock(); };

    latch->setToggleState (true, juce::sendNotificationSync);
    latch->onClick();
    auto& keyboardLatch = processor->getKeyboardLatch();
    state.noteOn (1, 64, 1.0f);
    // Note-on and note-off are rendered in separate blocks, so the latch sees the key go down
    // before it comes up. The count of 1 after the note-off shows that the latch is holding the
    // note.
    render();
    state.noteOff (1, 64, 0.0f);
    render();
    ASSERT_EQ (keyboardLatch.getHeldNoteCount(), 1);
    // Calls the handler directly, so it runs at once without the message loop. Release empties the
    // held notes but must leave the latch enabled.
    release->onClick();
    render();
    EXPECT_EQ (keyboardLatch.getHeldNoteCount(), 0);
    EXPECT_TRUE (processor->getKeyboardLatch().isEnabled());

    // The first note is gone by now, so a second one is latched to give the switch-off something
    // to release.
    state.noteOn (1, 67, 1.0f);
    render();
    state.noteOff (1, 67, 0.0f);
    render();
    ASSERT_EQ (keyboardLatch.getHeldNoteCount(), 1);
    latch->setToggleState (false, juce::sendNotificationSync);
    latch->onClick();
    render();
    EXPECT_EQ (keyboardLatch.getHeldNoteCount(), 0);
    EXPECT_FALSE (processor->getKeyboardLatch().isEnabled());
}
} // namespace

namespace
{
TEST_F (SynthPageTest, AttackDecayModeDisablesSustainStagesButNotVelocity)
{
    auto* mode = box ("synth.envelope.mode");
    ASSERT_NE (mode, nullptr);
    auto& e = dynamic_cast<VelmoraAudioProcessorEditor&> (*editor);
    mode->setSelectedId (2, juce::sendNotificationSync);
    // Brings the knobs' enablement up to date at once, so the checks need not wait for the editor
    // to do it.
    e.refreshAmpEnvelopeSection();
    for (int slot : { 25, 26, 33 })
        EXPECT_FALSE (knob (slot)->isEnabled()) << slot;
    EXPECT_TRUE (knob (27)->isEnabled());
    mode->setSelectedId (1, juce::sendNotificationSync);
    e.refreshAmpEnvelopeSection();
    EXPECT_TRUE (knob (25)->isEnabled());
}

TEST_F (SynthPageTest, EnvelopeChoiceMovesModeAndRetriggerToThatEnvelope)
{
    box ("synth.envelope")->setSelectedId (3, juce::sendNotificationSync);
    EXPECT_EQ (box ("synth.envelope.mode")->getName(), "env3ADMode");
    EXPECT_NE (comboBoundTo ("env3Retrigger"), nullptr);
    // The old id must find nothing: the box has moved to the new envelope, and none stays bound to
    // the old one.
    EXPECT_EQ (comboBoundTo ("ampEnvRetrigger"), nullptr);
    box ("synth.envelope")->setSelectedId (1, juce::sendNotificationSync);
    EXPECT_NE (comboBoundTo ("ampEnvRetrigger"), nullptr);
}

TEST_F (SynthPageTest, VoicesKnobShowsNoSuffix)
{
    EXPECT_TRUE (knob (4)->getTextValueSuffix().isEmpty());
    // A percent sign could come from the value's formatting as well as from the suffix, so the
    // finished text is checked too.
    EXPECT_FALSE (knob (4)->getTextFromValue (knob (4)->getValue()).containsChar ('%'));
}
} // namespace

namespace
{
TEST_F (SynthPageTest, PreviewsFollowTheOscillatorPairAndSceneCutoffStartsHidden)
{
    auto* left =
        dynamic_cast<WavetableDisplay*> (velmor::test::findComponentById (page(), "detail.synth.oscLeft.preview"));
    auto* right =
        dynamic_cast<WavetableDisplay*> (velmor::test::findComponentById (page(), "detail.synth.oscRight.preview"));
    ASSERT_TRUE (left != nullptr && right != nullptr);
    // Compares bank pointers, not wave data. The left preview goes from source 0 to 2 and the
    // right one from 1 to 3 when the pair changes.
    EXPECT_EQ (left->currentBank(), processor->getSourceBank (0));
    EXPECT_EQ (right->currentBank(), processor->getSourceBank (1));
    EXPECT_TRUE (left->currentCaption().isEmpty()) << "a plain wavetable source has no caption";

    box ("detail.synth.oscillatorPair")->setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (left->currentBank(), processor->getSourceBank (2));
    EXPECT_EQ (right->currentBank(), processor->getSourceBank (3));

    auto* sceneCutoff = velmor::test::findComponentById (page(), "detail.synth.sceneCutoff");
    ASSERT_NE (sceneCutoff, nullptr);
    // The control has to exist on the page and merely be hidden, so a missing one fails at the
    // assertion above.
    EXPECT_FALSE (sceneCutoff->isVisible());
    EXPECT_NE (velmor::test::findComponentById (page(), "detail.synth.noiseType"), nullptr);
}
} // namespace
