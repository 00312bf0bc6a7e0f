/*
 * Shows one module of the sound, with the kind fixed at construction deciding what is drawn, which
 * parameters are watched and which mouse clicks are taken. Paint hands most kinds to free drawing
 * functions, which get this component to read values from; an envelope host leaves its whole area
 * to a child editor instead. The watched ids are resolved to value pointers once, and the refresh
 * pass reads them in that same order. An LFO visual also opens a curve editor in a call-out on a
 * double-click, and owns both.
 */
#include "ui/shell/visuals/VelmoraModuleVisual.h"

#include "processor/VelmoraAudioProcessor.h"
#include "ui/modulation/ModuleVisualRefresh.h"
#include "ui/modulation/VelmoraEnvelopeEditor.h"
#include "ui/modulation/VelmoraLfoCurveEditor.h"
#include "ui/shell/controls/BindingRegistry.h"
#include "ui/shell/drawing/PanelDrawing.h"
#include "ui/shell/lookandfeel/VelmoraLookAndFeel.h"
#include "ui/shell/visuals/ModuleVisualDrawing.h"
#include "ui/shell/visuals/WatchedParameters.h"

namespace
{
constexpr float sideMargin = 14.0f;
constexpr float defaultVerticalMargin = 12.0f;
constexpr float sequenceVerticalMargin = 4.0f;

const char* const lfoTooltip = "Double-click to edit the LFO curve. Choose a waveform to restore a standard shape.";
const char* const curveEditorTooltip =
    "Click to add a point; drag to move. Shift-click an interior point to remove it. "
    "Selecting a waveform restores the standard shape.";
} // namespace

VelmoraModuleVisual::VelmoraModuleVisual (VelmoraAudioProcessor& processor, int kind, int index)
    : audioProcessor (processor)
    , visualKind (kind)
    , unitIndex (index)
{
    setAccessible (false);
    // By default clicks fall through to whatever lies behind. The LFO wave then takes clicks on
    // itself for its double-click, while the envelope host lets only its child editor receive
    // them.
    setInterceptsMouseClicks (false, false);
    setComponentID ("detail.visual." + juce::String (kind) + "." + juce::String (index));
    setWatchedParameterIds (velmor::ui::visuals::watchedParameterIds (kind, index));
    if (kind == lfoWave)
    {
        setInterceptsMouseClicks (true, false);
        setTooltip (lfoTooltip);
    }
    if (kind == envelopeHost)
    {
        setInterceptsMouseClicks (false, true);
        setAccessible (true);
        showEnvelope (index);
    }
}

VelmoraModuleVisual::~VelmoraModuleVisual()
{
    // The call-out holds a reference to the curve editor as its content, so it has to go first.
    curveCallOut.reset();
    curveEditor.reset();
    refreshInputs.reset();
    watchedParameters.clear();
    watchedParameterIds.clear();
    envelopeEditor.reset();
}

juce::String VelmoraModuleVisual::lfoPrefix() const
{
    return "lfo" + juce::String (unitIndex + 1);
}

bool VelmoraModuleVisual::hasParameter (const juce::String& parameterId) const
{
    return audioProcessor.getParameterTree().getRawParameterValue (parameterId) != nullptr;
}

float VelmoraModuleVisual::parameterValue (const juce::String& parameterId) const
{
    const auto* raw = audioProcessor.getParameterTree().getRawParameterValue (parameterId);
    const double live = raw != nullptr ? (double) raw->load() : 0.0;
    return (float) velmor::ui::frameValue (this, parameterId, live, false);
}

velmor::ui::ResolvedParameter VelmoraModuleVisual::resolveParameter (const juce::String& parameterId) const
{
    return { juce::Identifier (parameterId), audioProcessor.getParameterTree().getRawParameterValue (parameterId) };
}

// Replaces the ids and everything derived from them together. An id the state lacks keeps its
// place with a null pointer, so entry i of watchedParameters always belongs to entry i of
// watchedParameterIds. The refresh inputs are built last because they are made from this
// component, which by then holds the new list.
void VelmoraModuleVisual::setWatchedParameterIds (juce::StringArray ids)
{
    watchedParameterIds = std::move (ids);
    watchedParameters.clear();
    watchedParameters.reserve ((size_t) watchedParameterIds.size());
    for (const auto& id : watchedParameterIds)
        watchedParameters.push_back (resolveParameter (id));
    refreshInputs = velmor::ui::makeModuleVisualRefreshInputs (*this);
}

void VelmoraModuleVisual::collectWatchedValues (std::vector<float>& values) const
{
    const velmor::ui::EffectiveFrames frames (this);
    values.clear();
    for (const auto& watched : watchedParameters)
        values.push_back (frames.value (watched));
}

// Builds a new editor for the chosen envelope, clamped to 0..3, and does nothing on other kinds.
// The previous editor is destroyed by the assignment, so a pointer taken earlier from
// getEnvelopeEditor must not be kept across this call.
void VelmoraModuleVisual::showEnvelope (int envelopeIndex)
{
    if (visualKind != envelopeHost)
        return;
    unitIndex = juce::jlimit (0, 3, envelopeIndex);
    envelopeEditor = std::make_unique<VelmoraEnvelopeEditor> (
        audioProcessor.getParameterTree(), &audioProcessor.getUndoManager(), unitIndex);
    envelopeEditor->setComponentID ("detail.envelope.editor." + juce::String (unitIndex + 1));
    addAndMakeVisible (*envelopeEditor);
    // Switching envelopes does not resize the host, so resized() would not run to place the new
    // editor.
    envelopeEditor->setBounds (getLocalBounds());
    setWatchedParameterIds (velmor::ui::visuals::watchedParameterIds (visualKind, unitIndex));
    // The old fingerprint describes the previous envelope and must not be compared with the new
    // one.
    stateFingerprint = 0;
}

void VelmoraModuleVisual::resized()
{
    if (envelopeEditor != nullptr)
        envelopeEditor->setBounds (getLocalBounds());
}

void VelmoraModuleVisual::paint (juce::Graphics& g)
{
    if (envelopeEditor != nullptr)
        return;
    // The palette comes from VelmoraLookAndFeel, so under another look and feel nothing is
    // painted.
    const auto* lookAndFeel = dynamic_cast<const VelmoraLookAndFeel*> (&getLookAndFeel());
    if (lookAndFeel == nullptr)
        return;
    const auto& palette = lookAndFeel->getPalette();
    const auto b = getLocalBounds().toFloat();
    namespace v = velmor::ui::visuals;

    if (visualKind == macroCards)
    {
        v::drawMacroCards (g, *this, palette, b);
        return;
    }
    if (visualKind == lfoWave)
    {
        // A height of exactly 60 still gets the compact curve; 61 gets the full picture.
        if (b.getHeight() > (float) compactLfoMaximumHeight)
            v::drawLfoWave (g, *this, palette, b);
        else
            v::drawLfoWaveCompact (g, *this, palette, b);
        return;
    }

    const juce::Rectangle<float> card{ b.getX() + 0.5f,
                                       b.getY() + 0.5f,
                                       juce::jmax (b.getWidth() - 1.0f, 0.0f),
                                       juce::jmax (b.getHeight() - 1.0f, 0.0f) };
    velmor::ui::drawPanelCard (g, card, palette, palette.colour (velmor::ui::ThemePalette::accent), false, false);
    // A 200 x 100 component leaves 172 x 76 for the picture, or 172 x 92 for the step sequence.
    // The jmax calls stop a component smaller than its margins from giving a negative size.
    const float m = visualKind == stepSequence ? sequenceVerticalMargin : defaultVerticalMargin;
    const juce::Rectangle<float> inner{ b.getX() + sideMargin,
                                        b.getY() + m,
                                        juce::jmax (b.getWidth() - 2.0f * sideMargin, 0.0f),
                                        juce::jmax (b.getHeight() - 2.0f * m, 0.0f) };
    paintPicture (g, palette, inner);
}

void VelmoraModuleVisual::paintPicture (juce::Graphics& g,
                                        const velmor::ui::ThemePalette& palette,
                                        juce::Rectangle<float> inner)
{
    namespace v = velmor::ui::visuals;
    // Macro cards, the LFO wave and the envelope host never get here, as paint returns earlier for
    // them. An unknown kind shows just the empty card.
    switch (visualKind)
    {
        case vectorPosition:
        case motionTrajectory:
            v::drawVectorMotion (g, *this, palette, inner);
            break;
        case signalFlow:
            v::drawVoiceSignalFlow (g, *this, palette, inner);
            break;
        case phaseShape:
            v::drawPhaseShape (g, *this, palette, inner);
            break;
        case unisonSpread:
            v::drawUnisonSpread (g, *this, palette, inner);
            break;
        case macroLevels:
            v::drawMacroLevels (g, *this, palette, inner);
            break;
        case stepSequence:
            v::drawStepSequence (g, *this, palette, inner);
            break;
        case fxChain:
            v::drawFxChainFlow (g, *this, palette, inner);
            break;
        default:
            break;
    }
}

void VelmoraModuleVisual::mouseDoubleClick (const juce::MouseEvent&)
{
    // The curve cannot be edited while this LFO's LorenzV73 parameter is at 0.5 or above.
    if (visualKind != lfoWave || parameterValue (lfoPrefix() + "LorenzV73") >= 0.5f)
        return;
    // A call-out from an earlier double-click still refers to the old editor, which the next line
    // destroys.
    curveCallOut.reset();
    curveEditor = std::make_unique<VelmoraLfoCurveEditor> (audioProcessor.getParameterTree(), lfoPrefix());
    curveEditor->setComponentID ("mod.lfo" + juce::String (unitIndex + 1) + ".curve");
    curveEditor->setTooltip (curveEditorTooltip);
    curveEditor->setSize (curveEditorWidth, curveEditorHeight);

    auto* top = getTopLevelComponent();
    // A call-out given a parent expects its target area in that parent's coordinates, not in this
    // component's.
    const auto target = top->getLocalArea (this, getLocalBounds());
    curveCallOut = std::make_unique<juce::CallOutBox> (*curveEditor, target, top);
    // The last argument is false because curveCallOut owns the box; letting the modal state delete
    // it as well would free it twice. After dismissal both objects stay until the next
    // double-click or the destructor, so a non-null getCurveEditor() does not mean that the editor
    // is visible.
    curveCallOut->enterModalState (true, nullptr, false);
}
