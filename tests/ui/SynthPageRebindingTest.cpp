// The SYNTH page's wave knob follows its source (caption, enablement, tooltip)
// and the envelope controls, LOOP included, follow the selected envelope.

#include "EditorTestSupport.h"

#include "ui/shell/controls/PropertyKeys.h"
#include "ui/shell/editor/SynthPageBindings.h"

namespace
{
namespace sp = velmor::ui::synthpage;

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

TEST_P (WaveKnobRule, ShowsWhatTheSourceScans)
{
    const auto c = GetParam();
    const auto context = sp::waveKnobContext (c.engine, c.instrument, c.bankFrames, c.prismP3);
    EXPECT_EQ (context.active, c.active);
    EXPECT_EQ (context.caption, c.caption);
    EXPECT_TRUE (context.tooltip.startsWith (c.tooltipStart)) << context.tooltip;
}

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

class SynthPageRebinding : public velmor::test::EditorFixture
{
protected:
    void SetUp() override
    {
        EditorFixture::SetUp();
        openEditor().showPage (2);
    }
    juce::Component& page() { return *dynamic_cast<VelmoraAudioProcessorEditor&> (*editor).getPageComponent (2); }
    juce::Component* byId (const juce::String& id) { return velmor::test::findComponentById (page(), id); }
    juce::Slider& knob (int slot)
    {
        return *dynamic_cast<juce::Slider*> (byId ("detail.synth.control." + juce::String (slot)));
    }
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

    envelope->setSelectedId (3, juce::sendNotificationSync);
    EXPECT_EQ (knob (23).getName(), "env3AttackMs");
    EXPECT_EQ (knob (27).getName(), "env3Velocity");
    const auto before = plain ("env3Loop");
    loop->triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    EXPECT_NE (plain ("env3Loop"), before) << "LOOP writes the selected envelope's loop";
    EXPECT_EQ (plain ("ampEnvLoop"), 0.0f) << "and leaves the amplifier envelope's alone";

    envelope->setSelectedId (1, juce::sendNotificationSync);
    EXPECT_EQ (knob (23).getName(), "attackMs");
    EXPECT_EQ (knob (27).getName(), "velocityAmount");
    EXPECT_FALSE (loop->getToggleState()) << "LOOP shows ampEnvLoop again";
}

TEST_F (SynthPageRebinding, WaveKnobShowsItsSourcesContextAfterARefresh)
{
    auto& e = dynamic_cast<VelmoraAudioProcessorEditor&> (*editor);
    e.refreshMainOscillatorsAndFilter();
    auto& wave = knob (0);
    const auto bank = processor->getSourceBank (0);
    const bool multiFrame = bank != nullptr && bank->frameCount() > 1;
    EXPECT_EQ (wave.isEnabled(), multiFrame);
    EXPECT_EQ ((bool) wave.getProperties()[velmor::ui::property::contextEnabled], multiFrame);
    EXPECT_EQ (wave.getName(), "wavetablePosition") << "the wavetable engine's wave control is its table position";
    EXPECT_TRUE (wave.getTooltip().isNotEmpty());
}
} // namespace
