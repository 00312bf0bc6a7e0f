#include "ui/modulation/ModuleVisualRefresh.h"

#include "engine/EngineDisplaySnapshot.h"
#include "processor/VelmoraAudioProcessor.h"
#include "ui/modulation/LfoPreview.h"
#include "ui/modulation/VelmoraEnvelopeEditor.h"
#include "ui/shell/editor/DisplaySnapshotReadings.h"
#include "ui/shell/visuals/VelmoraModuleVisual.h"

#include <bit>
#include <cmath>

namespace velmor::ui
{
namespace
{
constexpr uint64_t fnvOffset = 0xcbf29ce484222325ull;
constexpr uint64_t fnvPrime = 0x100000001b3ull;
/** The vector kinds repaint when the shown position moves by a 2048th of the pad. */
constexpr float vectorResolution = 2048.0f;
constexpr int numRackPositions = 16;
constexpr int numMacros = 8;
/** The envelope triples of the snapshot's modulator positions follow the LFO one. */
constexpr int firstEnvelopeTriple = 1;

struct Fingerprint
{
    uint64_t value = fnvOffset;
    void add (uint64_t word)
    {
        for (int b = 0; b < 8; ++b)
        {
            value ^= (word >> (8 * b)) & 0xffu;
            value *= fnvPrime;
        }
    }
    void add (float f) { add ((uint64_t) std::bit_cast<uint32_t> (f)); }
    void add (int i) { add ((uint64_t) (uint32_t) i); }
    void add (const juce::String& text) { add ((uint64_t) text.hashCode64()); }
};

ParameterReader readerOf (const VelmoraModuleVisual& visual)
{
    return [&visual] (const juce::String& id) { return visual.parameterValue (id); };
}

void addKindState (Fingerprint& print, const VelmoraModuleVisual& visual)
{
    auto& processor = visual.getProcessor();
    switch (visual.getKind())
    {
        case VelmoraModuleVisual::vectorPosition:
        case VelmoraModuleVisual::motionTrajectory:
            print.add ((int) std::lround (visual.shownVectorPosition.x * vectorResolution));
            print.add ((int) std::lround (visual.shownVectorPosition.y * vectorResolution));
            print.add (processor.effectiveVectorMotionShape());
            break;
        case VelmoraModuleVisual::macroCards:
        case VelmoraModuleVisual::macroLevels:
            for (int m = 0; m < numMacros; ++m)
            {
                print.add (processor.macroColour (m));
                print.add (processor.macroName (m));
            }
            break;
        case VelmoraModuleVisual::lfoWave:
        {
            const auto prefix = visual.lfoPrefix();
            print.add (visual.parameterValue (prefix + "LorenzV73"));
            print.add (visual.parameterValue (prefix + "VectorStateV168"));
            const auto shape = readLfoShapeParameters (readerOf (visual), prefix);
            print.add ((int) shape.pointCount);
            for (int k = 0; k < shape.pointCount; ++k)
            {
                print.add (shape.pointPhase[(size_t) k]);
                print.add (shape.pointValue[(size_t) k]);
                print.add (shape.pointCurve[(size_t) k]);
            }
            break;
        }
        case VelmoraModuleVisual::signalFlow:
        case VelmoraModuleVisual::fxChain:
            print.add (processor.getFxRoutingMode());
            for (int p = 0; p < numRackPositions; ++p)
            {
                const int slot = processor.getActiveFxSlotAt (p);
                print.add (slot);
                print.add (slot >= 0 ? processor.getFxSlotBranch (slot) : -1);
                print.add (slot >= 0 ? processor.getFxSlotType (slot) : -1);
            }
            break;
        default:
            break;
    }
}

void refreshLfoFields (VelmoraModuleVisual& visual, const velmor::EngineDisplaySnapshot& snapshot, bool live)
{
    auto& processor = visual.getProcessor();
    const int lfo = juce::jlimit (0, 7, visual.getUnitIndex());
    const auto prefix = visual.lfoPrefix();
    const bool snapshotValid = snapshot.words[(size_t) velmor::EngineDisplaySnapshot::versionWord] != 0;
    const float snapshotRate = snapshot.getFloat (velmor::EngineDisplaySnapshot::lfoRateWord + lfo);
    const float snapshotPhase = snapshot.getFloat (velmor::EngineDisplaySnapshot::lfoPhaseWord + lfo);
    const bool ratePositive = std::isfinite (snapshotRate) && snapshotRate > 0.0f;
    const bool animated = live && snapshotValid && ratePositive && visual.parameterValue (prefix + "LorenzV73") < 0.5f
                          && processor.getUiVisualQuality() > 0
                          && isLfoAnimationEnabled (processor.getParameterTree().state);
    const float startPhase = visual.parameterValue (visual.lfoPrefix() + (lfo >= 4 ? "PhaseV6" : "PhaseDegrees")) / 360.0f;
    const float phase = animated && std::isfinite (snapshotPhase) ? snapshotPhase : (std::isfinite (startPhase) ? startPhase : 0.0f);
    const float rate = live && ratePositive ? snapshotRate
                                            : effectiveLfoRateHz (readerOf (visual), prefix, processor.getTempoBpm());
    if (animated != visual.previewAnimated || phase != visual.previewPhase || rate != visual.previewRate)
    {
        visual.previewAnimated = animated;
        visual.previewPhase = phase;
        visual.previewRate = rate;
        visual.repaint();
    }
    auto& properties = visual.getProperties();
    properties.set ("lfo.preview.phase", phase);
    properties.set ("lfo.preview.rate", rate);
    properties.set ("lfo.preview.animated", animated);
}

juce::Point<float> liveVectorPosition (const velmor::EngineDisplaySnapshot& snapshot, juce::Point<float> fallback)
{
    const float x = snapshot.getFloat (velmor::EngineDisplaySnapshot::sceneXWord);
    const float y = snapshot.getFloat (velmor::EngineDisplaySnapshot::sceneXWord + 1);
    if (!std::isfinite (x) || !std::isfinite (y))
        return fallback;
    return { juce::jlimit (0.0f, 1.0f, x), juce::jlimit (0.0f, 1.0f, y) };
}
} // namespace

uint64_t moduleVisualFingerprint (const VelmoraModuleVisual& visual)
{
    Fingerprint print;
    print.add (visual.getKind());
    print.add (visual.getUnitIndex());
    static thread_local std::vector<float> values;
    visual.collectWatchedValues (values);
    for (const float value : values)
        print.add (value);
    addKindState (print, visual);
    return print.value;
}

void refreshLfoPreview (VelmoraModuleVisual& visual, const velmor::EngineDisplaySnapshot& snapshot, bool live)
{
    const int kind = visual.getKind();
    if (kind == VelmoraModuleVisual::lfoWave)
        refreshLfoFields (visual, snapshot, live);
    else if (kind == VelmoraModuleVisual::envelopeHost && visual.getEnvelopeEditor() != nullptr)
    {
        const bool valid = snapshot.words[(size_t) velmor::EngineDisplaySnapshot::versionWord] != 0;
        visual.getEnvelopeEditor()->setLiveDisplay (modulatorPosition (snapshot, firstEnvelopeTriple + visual.getUnitIndex()),
                                                    live && valid);
    }
    else if (kind == VelmoraModuleVisual::vectorPosition || kind == VelmoraModuleVisual::motionTrajectory)
    {
        const auto base = currentVectorPosition (readerOf (visual));
        visual.shownVectorPosition = live ? liveVectorPosition (snapshot, base) : base;
    }

    const auto fingerprint = moduleVisualFingerprint (visual);
    if (fingerprint != visual.stateFingerprint)
    {
        visual.stateFingerprint = fingerprint;
        visual.repaint();
    }
}
} // namespace velmor::ui
