// The editor's heartbeat: every tick the cheap steps and the readouts, every
// 125 ms the slow block that re-reads state other threads and editors change.

#include "ui/shell/editor/VelmoraAudioProcessorEditor.h"

#include "processor/VelmoraAudioProcessor.h"
#include "services/diagnostics/ProgramVersion.h"
#include "services/distribution/UpdateService.h"
#include "ui/services/VelmoraUpdateNotice.h"
#include "ui/services/VelmoraUpdatesPanel.h"
#include "ui/shell/editor/EditorSettings.h"
#include "ui/shell/editor/TimerRules.h"
#include "ui/shell/text/LanguagePreference.h"
#include "ui/shell/text/Relocalisation.h"
#include "ui/shell/text/TextSizePreference.h"
#include "ui/shell/text/Translation.h"

namespace
{
constexpr double slowTickIntervalMs = 125.0;
constexpr double scaleCheckIntervalMs = 500.0;
/** While the arcade game is in play the editor gives it the message thread. */
constexpr int gameFrameRateHz = 15;
constexpr int arpSequencerPage = 9;
constexpr int filtersPage = 11;
/** The oscillator route menus' item that only works without the filter split. */
constexpr int splitOnlyRouteItemId = 5;

// An ID the tree does not know gives nullopt rather than 0, so a caller can tell a parameter that
// does not exist from one set to zero.
std::optional<float> parameterValue (juce::AudioProcessorValueTreeState& tree, const char* id)
{
    if (const auto* value = tree.getRawParameterValue (id))
        return value->load();
    return std::nullopt;
}
} // namespace

// Replaces the time source behind nowMs, which the timer steps and the expiry of FX notices share.
// The function must return milliseconds; an empty one brings back JUCE's high-resolution counter.
void VelmoraAudioProcessorEditor::setMillisecondClock (std::function<double()> clock)
{
    millisecondClock = std::move (clock);
}

double VelmoraAudioProcessorEditor::nowMs() const
{
    return millisecondClock != nullptr ? millisecondClock() : juce::Time::getMillisecondCounterHiRes();
}

// The lower of the two rates wins during a game, so 60 Hz drops to 15, while the 8 Hz of visual
// quality 0 stays at 8.
int VelmoraAudioProcessorEditor::currentFrameRate() const
{
    auto rate = velmor::ui::resolveVisualFrameRate (*this, audioProcessor.getParameterTree().state, visualQuality);
    if (isArcadeGameInPlay())
        rate = juce::jmin (rate, gameFrameRateHz);
    return rate;
}

void VelmoraAudioProcessorEditor::applyVisualQuality()
{
    // currentFrameRate reads this member, so it has to be updated before the timer is restarted.
    visualQuality = audioProcessor.getUiVisualQuality();
    audioProcessor.getEngine().setDisplaySnapshotEnabled (visualQuality > 0);
    startTimerHz (currentFrameRate());
    refreshReadouts();
}

void VelmoraAudioProcessorEditor::timerCallback()
{
    const double now = nowMs();
    updatePresetAudition (now);
    runGeneratorAuditionWatchdog (now);
    endMultiAssignWithoutCtrl();
    if (velmor::ui::settings::readFlag (
            audioProcessor.getParameterTree().state, velmor::ui::settings::tooltipsEnabled, true) != tooltipsEnabled)
        applyTooltipPreferences();

    // The steps above also run for a hidden editor. A change of quality or rate waits for the
    // first tick on which the editor shows, because both are handled below.
    if (!isShowing())
        return;

    refreshAmpEnvelopeSection();
    refreshVectorMotionControls();
    if (audioProcessor.getUiVisualQuality() != visualQuality)
        applyVisualQuality();

    const int rate = currentFrameRate();
    // JUCE turns a rate into whole milliseconds by the same integer division, so 60 Hz compares as
    // 16 ms. Restarting only on a difference matters because a restart begins the countdown again.
    if (getTimerInterval() != juce::jmax (1, 1000 / rate))
        startTimerHz (rate);

    refreshReadouts();

    // Measured from the last slow run and not counted in ticks, so the slow block keeps about the
    // same pace at 15 Hz as at 240 Hz.
    if (now - lastSlowTick >= slowTickIntervalMs)
    {
        lastSlowTick = now;
        runSlowBlock (now);
    }
}

void VelmoraAudioProcessorEditor::runSlowBlock (double now)
{
    ++slowTickCount;
    if (now - lastScaleCheck >= scaleCheckIntervalMs)
    {
        lastScaleCheck = now;
        refreshEditorScale();
    }
    // This editor remembers the revision it last applied, so it notices a change wherever it was
    // made and walks its component tree only then.
    if (const auto revision = velmor::ui::textSizePreference().changeCounter; revision != textSizeRevision)
    {
        textSizeRevision = revision;
        velmor::ui::applyTextScaling (*this);
        repaint();
        contentHost.repaint();
    }
    if (const auto revision = velmor::ui::languageRevision(); revision != languageRevision)
    {
        languageRevision = revision;
        velmor::ui::relocaliseComponentTree (*this);
        if (updatesPanel != nullptr && updatesPanel->isVisible())
            updatesPanel->refresh();
        contentHost.repaint();
    }
    refreshWarpControls();
    refreshFilterResponseControls();
    refreshSourceSignature();

    // False means the application was asked to quit, and the rest of the block is skipped for this
    // tick.
    if (!runUpdateStatusStep (now))
        return;

    if (audioProcessor.getUiSkin() != currentSkin)
        applySkin (audioProcessor.getUiSkin());
    refreshPresetHeader (true);
    refreshMidiCcLearnControls();
    refreshSequencerBankStatus();
    if (getCurrentPage() == arpSequencerPage)
        refreshArpHoldAvailability();
    syncLfo20Ui();
    refreshMatrixBankIfRoutesChanged();
    refreshModulationRangeIndicators();
    refreshModulationPanels();
    refreshFxRackPage();
    if (getCurrentPage() == filtersPage)
        refreshFiltersWorkspace();
    refreshModulationTargetHighlights();
    refreshFxFlowPanel();
    refreshRoutingEnablement();
    refreshClearAssignmentsCountdown();
}

void VelmoraAudioProcessorEditor::refreshWarpControls()
{
    for (int source = 0; source < 4; ++source)
    {
        const bool warpable = velmor::ui::timerrules::hasWarpControls (audioProcessor.getSourceEngine (source));
        for (auto* control : warpControls[(size_t) source])
            if (control != nullptr)
                control->setEnabled (warpable);
    }
}

// Gathers the facts about the four sources, folds them into one signature and refreshes the
// oscillator section only when that value differs from the last one. While nothing changes, a poll
// ends at the comparison.
void VelmoraAudioProcessorEditor::refreshSourceSignature()
{
    std::array<velmor::ui::timerrules::SourceFacts, 4> sources;
    for (int i = 0; i < 4; ++i)
    {
        auto& facts = sources[(size_t) i];
        facts.engine = audioProcessor.getSourceEngine (i);
        if (const auto bank = audioProcessor.getSourceBank (i))
            facts.bankFrames = bank->frameCount();
        facts.instrument = audioProcessor.sourcePlaysInstrument (i);
        // Parameter IDs count from one: source 0 reads osc1Architecture11P3. If the ID does not
        // exist, prismP3 keeps its default.
        const auto p3Id = "osc" + juce::String (i + 1) + "Architecture11P3";
        if (const auto* p3 = audioProcessor.getParameterTree().getRawParameterValue (p3Id))
            facts.prismP3 = p3->load();
    }
    const auto signature = velmor::ui::timerrules::sourceSignature (visibleOscillatorPair == 1, sources);
    if (signature == sourceSignature)
        return;
    sourceSignature = signature;
    refreshMainOscillatorsAndFilter();
}

bool VelmoraAudioProcessorEditor::isUserBusy() const
{
    return juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown() ||
           (updatesPanel != nullptr && updatesPanel->isVisible()) || saveDrawer.isVisible() ||
           compareDrawer.isVisible() || browserDrawer.isVisible();
}

bool VelmoraAudioProcessorEditor::runUpdateStatusStep (double now)
{
    namespace rules = velmor::ui::timerrules;
    const auto status =
        updateService != nullptr ? updateService->getStatus() : velmor::services::distribution::UpdateService::Status{};
    const auto installed = updateService != nullptr ? updateService->getConfiguration().installedVersion
                                                    : juce::String (velmor::services::diagnostics::programVersion);

    // The opened installer is recognised by the count rising above the value noted at the request.
    // The wrapper test keeps a plug-in from asking its host to quit.
    if (pendingInstallerQuit && audioProcessor.wrapperType == juce::AudioProcessor::wrapperType_Standalone &&
        status.installerOpenCount > installerOpenCountAtRequest)
    {
        // Cleared first so that a later tick does not ask to quit again.
        pendingInstallerQuit = false;
        if (auto* application = juce::JUCEApplicationBase::getInstance())
            application->systemRequestedQuit();
        return false;
    }

    const bool noticeAllowed = updateService != nullptr && status.offer.valid && updateService->isNoticeDue();
    if (updateNotice != nullptr && !noticeAllowed)
        updateNotice->setVisible (false);

    const bool available = status.offer.valid;
    updatesButton.setButtonText (rules::updatesButtonText (available, status.offer.version, installed));
    using P = velmor::ui::ThemePalette;
    updatesButton.setColour (juce::TextButton::textColourOffId,
                             lookAndFeel.getPalette().colour (available ? P::accent : P::textSecondary));
    if (updatesPanel != nullptr && updatesPanel->isVisible())
        updatesPanel->refresh();

    // While the user is busy this moves forward with every call, so idle time is measured from the
    // last busy tick.
    if (isUserBusy())
        lastUserActivity = now;
    const bool noticeHidden = updateNotice == nullptr || !updateNotice->isVisible();
    // The claim stands last so that short-circuit evaluation makes it only when the notice is
    // hidden and the user has been idle long enough.
    if (updateService != nullptr && noticeHidden && rules::idleLongEnough (now, lastUserActivity) &&
        updateService->claimNoticeForDisplay())
    {
        updateNotice->setTitle (rules::noticeTitle (status.offer.version));
        updateNotice->setDescription (velmor::ui::translateText (rules::noticeText));
        velmor::ui::relocaliseComponentTree (*updateNotice);
        updateNotice->setVisible (true);
        updateNotice->toFront (false);
    }
    return true;
}

// Without filterSplitMode nothing can be decided, so the controls keep their state. The other two
// values are passed on as optionals, which leaves an unknown one to the rule.
void VelmoraAudioProcessorEditor::refreshRoutingEnablement()
{
    auto& tree = audioProcessor.getParameterTree();
    const auto split = parameterValue (tree, "filterSplitMode");
    if (!split.has_value())
        return;
    const auto on = velmor::ui::timerrules::routingEnablement (
        *split, parameterValue (tree, "filterRouting"), parameterValue (tree, "audioGraphEnabled"));
    const auto enable = [] (juce::Component* control, bool enabled)
    {
        if (control != nullptr)
            control->setEnabled (enabled);
    };
    enable (routingControls.filterRouting, on.filterRouting);
    enable (routingControls.serialInputs, on.serialInputs);
    enable (routingControls.balance, on.balance);
    enable (routingControls.panF1F2, on.panF1F2);
    // Only the one menu item is switched; the box itself stays usable for the other routes.
    for (auto* box : routingControls.oscillatorRoutes)
        if (box != nullptr)
            box->setItemEnabled (splitOnlyRouteItemId, on.splitOnlyRouteItem);
}

// Counts slow ticks of about 125 ms, so a start value of 24 would last around 3 s. The caption is
// restored on the step from 1 to 0, and later calls return at once.
void VelmoraAudioProcessorEditor::refreshClearAssignmentsCountdown()
{
    if (clearAssignmentsCountdown <= 0)
        return;
    if (--clearAssignmentsCountdown == 0 && clearAssignmentsButton != nullptr)
        clearAssignmentsButton->setButtonText ("CLEAR ASSIGNMENTS");
}
