// Rack edits made through the FX page of a real editor (its add menu's item,
// a value dial of the effect editor and a row's power button), saved and
// restored into the built Velmora.vst3: the echo of a short note arrives at
// the Character Delay's time, and after the page bypasses the slot the same
// note plays without it.

#include "HostedSlotFixture.h"

#include "ui/shell/editor/FxPageControls.h"
#include "ui/shell/editor/VelmoraAudioProcessorEditor.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace
{
using namespace hosttest;

constexpr int note = 60;
constexpr int fxPage = 7;
constexpr int cleanEchoItem = 1000 + 32 * 15 + 8; // the add menu's Character Delay / Clean Echo
constexpr double cleanEchoMs = 365.0;
constexpr double heldSeconds = 0.03;
constexpr double tailSeconds = 1.0;

bool hasDisplay()
{
    return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr &&
           juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty();
}

class HostedFxPage : public HostedSlot
{
protected:
    /** A hosted instance restored from a processor that `edit` changed through its editor's FX page. */
    void loadStateEditedOnThePage (const std::function<void (VelmoraAudioProcessorEditor&)>& edit)
    {
        VelmoraAudioProcessor processor;
        processor.setParameterIfChanged ("releaseMs", 1.0f); // a plucked note that stops at once
        {
            std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
            auto& typed = dynamic_cast<VelmoraAudioProcessorEditor&> (*editor);
            typed.setSize (1600, 1000);
            typed.showPage (fxPage);
            if (edit)
                edit (typed);
            processor.editorBeingDeleted (editor.get());
        }
        loadStateOf (processor);
    }
    std::vector<float> playShortNote() { return HostedSlot::playShortNote (note, heldSeconds, tailSeconds); }
};

/** The Clean Echo added from the page's menu, its stereo spread dial turned to 0 (both channels at one time). */
void addCleanEcho (VelmoraAudioProcessorEditor& e)
{
    e.applyFxAddEffectResult (cleanEchoItem, false);
    auto& c = *e.getFxPageControls();
    ASSERT_EQ (e.getProcessor().getFxSlotType (0), 15);
    auto& spread = c.dials[4];
    ASSERT_EQ (spread.getProperties()["velmorParameterId"].toString(), "fxSlot1EchoP5");
    ASSERT_LT (spread.getMinimum(), 0.0);
    spread.setValue (0.0, juce::sendNotificationSync);
    ASSERT_NEAR (e.getProcessor().getParameterTree().getRawParameterValue ("fxSlot1EchoP5")->load(), 0.0f, 1.0e-3f);
}

TEST_F (HostedFxPage, AnEchoAddedOnThePageSoundsInTheHostAndItsPowerButtonRemovesIt)
{
    if (!hasDisplay())
        GTEST_SKIP() << "the editor needs a display (ctest gives it one; by hand, run under xvfb-run -a)";
    loadStateEditedOnThePage ({});
    const auto dry = playShortNote();
    const double dryLevel = rmsOf (dry, 0.0, heldSeconds);
    ASSERT_GT (dryLevel, 1.0e-3) << "the note sounds";

    loadStateEditedOnThePage (addCleanEcho);
    const auto echoed = playShortNote();
    const double echoMs = (onsetSeconds (echoed, 0.2, 0.6) - onsetSeconds (dry, 0.0, 0.2)) * 1000.0;
    EXPECT_NEAR (echoMs, cleanEchoMs, 3.0);
    const double window0 = cleanEchoMs / 1000.0, window1 = window0 + heldSeconds;
    EXPECT_GT (rmsOf (echoed, window0, window1), dryLevel * 0.1) << "the echo is heard";

    loadStateEditedOnThePage (
        [] (VelmoraAudioProcessorEditor& e)
        {
            addCleanEcho (e);
            auto& power = e.getFxPageControls()->powerButtons[0];
            ASSERT_EQ (power.getButtonText(), "ON");
            power.onClick();
            ASSERT_EQ (power.getButtonText(), "OFF");
        });
    const auto bypassed = playShortNote();
    EXPECT_LT (rmsOf (bypassed, window0, window1), dryLevel * 1.0e-3) << "the bypassed echo is gone";
}
} // namespace
