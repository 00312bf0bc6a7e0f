/*
 * Decides when a module visual has to repaint, by hashing what it shows and comparing the hash
 * with the last one. makeModuleVisualRefreshInputs prepares the parameters and pointers a kind
 * needs, so that a refresh does not look up ids again. refreshLfoPreview first updates the live
 * fields (LFO preview, envelope display or vector position), then takes the fingerprint, which
 * includes the vector position just set, and repaints at most once. The macro block cache inside
 * the inputs is shared by the fingerprint and findMacroBlock.
 */
#include "ui/modulation/ModuleVisualRefresh.h"

#include "engine/EngineDisplaySnapshot.h"
#include "processor/FxSlotIds.h"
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
constexpr size_t numMacros = 8;
/** ENV 1..8 hold the snapshot's modulator position triples 0..7. */
constexpr int firstEnvelopeTriple = 0;

// A running 64-bit FNV-1a hash. The order of the add calls is part of the result, so the same
// values added in another order give a different print.
struct Fingerprint
{
    uint64_t value = fnvOffset;
    void add (uint64_t word)
    {
        // Takes the word byte by byte from the lowest, xoring before multiplying as FNV-1a
        // requires. Narrower values are widened to a full word first, so each add hashes eight
        // bytes.
        for (int b = 0; b < 8; ++b)
        {
            value ^= (word >> (8 * b)) & 0xffu;
            value *= fnvPrime;
        }
    }
    // Hashes the bits and not the number: an unchanged NaN gives the same print, whereas comparing
    // it as a float would report a change each time.
    void add (float f) { add ((uint64_t) std::bit_cast<uint32_t> (f)); }
    // Goes through uint32_t so that -1 is widened with zeros instead of sign bits.
    void add (int i) { add ((uint64_t) (uint32_t) i); }
    void add (const juce::String& text) { add ((uint64_t) text.hashCode64()); }
};

const juce::Identifier previewPhaseProperty{ "lfo.preview.phase" };
const juce::Identifier previewRateProperty{ "lfo.preview.rate" };
const juce::Identifier previewAnimatedProperty{ "lfo.preview.animated" };

/** Reads resolved parameters as the visual's parameterValue reads ids. */
struct FrameReader
{
    const EffectiveFrames& frames;
    float operator() (const ResolvedParameter& parameter) const { return frames.value (parameter); }
};

/** The saved macro block's type and keys (state keys: they never change). */
struct MacroKeys
{
    juce::Identifier block{ "Macro2State" };
    std::array<juce::Identifier, numMacros> names, colours;
};

// Built on first use and kept, so a refresh makes no strings or identifiers for the sixteen
// properties.
const MacroKeys& macroKeys()
{
    static const auto keys = []
    {
        MacroKeys k;
        for (size_t m = 0; m < numMacros; ++m)
        {
            k.names[m] = "name" + juce::String ((int) m + 1);
            k.colours[m] = "colour" + juce::String ((int) m + 1);
        }
        return k;
    }();
    return keys;
}

// Returns a reference into the cache, which a later call may point at another block. The block is
// invalid when the state has no such child.
const juce::ValueTree& currentMacroBlock (VelmoraAudioProcessor& processor,
                                          ModuleVisualRefreshInputs::MacroBlockCache& cache)
{
    const auto& state = processor.getParameterTree().state;
    // Three signs that the cached block may be outdated: the tree's state was replaced, a child
    // was added or removed, or the block was moved out of the state. The last one catches a block
    // swapped for another while the child count stays the same.
    const bool stale = cache.state != state || cache.stateChildren != state.getNumChildren() ||
                       (cache.block.isValid() && cache.block.getParent() != state);
    if (stale)
    {
        cache.state = state;
        cache.stateChildren = state.getNumChildren();
        cache.block = state.getChildWithName (macroKeys().block);
    }
    return cache.block;
}

// Text goes in by hash, other values as a double. An absent property converts to 0.0, so the void
// flag is added to tell it from a stored 0.
void add (Fingerprint& print, const juce::var& value)
{
    if (value.isString())
        print.add (value.toString());
    else
        print.add ((uint64_t) std::bit_cast<uint64_t> ((double) value));
    print.add ((int) value.isVoid());
}

/** The processor's active slot at each rack position (-1 past the last), as its
    active-slot getter gives them one by one, read in one walk over the rack. */
std::array<int, numRackPositions> activeFxSlots (const VelmoraAudioProcessor& processor,
                                                 const ModuleVisualRefreshInputs& inputs)
{
    std::array<int, numRackPositions> active;
    active.fill (-1);
    size_t count = 0;
    // Packs the active slots to the front in rack order. If positions 0, 1 and 2 hold slots 4, 2
    // and 7 and slot 2 has no effect, the result is 4, 7, -1 and so on.
    for (int position = 0; position < numRackPositions; ++position)
    {
        const int slot = processor.getFxSlotAtPosition (position);
        const auto* code = inputs.fxTypeCodes[(size_t) slot];
        if (velmor::fxTypeFromCode (code != nullptr ? code->load() : 0.0f) != 0)
            active[count++] = slot;
    }
    return active;
}

// Adds what a kind draws beyond its watched parameters. Kinds with no case here are covered by
// those parameters alone.
void addKindState (Fingerprint& print, const VelmoraModuleVisual& visual, const EffectiveFrames& frames)
{
    auto& processor = visual.getProcessor();
    const auto* inputs = visual.getRefreshInputs();
    const FrameReader read{ frames };
    switch (visual.getKind())
    {
        case VelmoraModuleVisual::vectorPosition:
        case VelmoraModuleVisual::motionTrajectory:
            // Rounding to whole steps sets how fine a movement counts: 0.5 gives 1024, and 0.5001
            // still does, so that change causes no repaint.
            print.add ((int) std::lround (visual.shownVectorPosition.x * vectorResolution));
            print.add ((int) std::lround (visual.shownVectorPosition.y * vectorResolution));
            print.add (processor.effectiveVectorMotionShape());
            break;
        case VelmoraModuleVisual::macroCards:
        case VelmoraModuleVisual::macroLevels:
        {
            jassert (inputs != nullptr);
            // The raw names and colours the processor's macro getters read: when
            // they are unchanged, so is what the getters give.
            const auto& block = currentMacroBlock (processor, inputs->macroBlock);
            for (size_t m = 0; m < numMacros; ++m)
            {
                add (print, block.getProperty (macroKeys().colours[m]));
                add (print, block.getProperty (macroKeys().names[m]));
            }
            break;
        }
        case VelmoraModuleVisual::lfoWave:
        {
            jassert (inputs != nullptr);
            print.add (read (inputs->lorenz));
            print.add (read (inputs->vectorState));
            const auto shape = readLfoShape (inputs->lfo, read);
            // The point count goes in before the points, so shapes of different length differ from
            // the first word on.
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
        {
            jassert (inputs != nullptr);
            print.add (processor.getFxRoutingMode());
            // Goes through all sixteen entries, with -1 for the unused ones, so moving, adding or
            // removing an effect changes the print, as does a new branch or type.
            for (const int slot : activeFxSlots (processor, *inputs))
            {
                const auto* code = slot >= 0 ? inputs->fxTypeCodes[(size_t) slot] : nullptr;
                print.add (slot);
                print.add (slot >= 0 ? processor.getFxSlotBranch (slot) : -1);
                print.add (slot >= 0 ? velmor::fxTypeFromCode (code != nullptr ? code->load() : 0.0f) : -1);
            }
            break;
        }
        default:
            break;
    }
}

/** Brings the LFO preview fields up to date; true when one of them changed. */
bool refreshLfoFields (VelmoraModuleVisual& visual,
                       const velmor::EngineDisplaySnapshot& snapshot,
                       bool live,
                       const EffectiveFrames& frames)
{
    auto& processor = visual.getProcessor();
    const auto* inputs = visual.getRefreshInputs();
    jassert (inputs != nullptr);
    const FrameReader read{ frames };
    // The unit index selects one of eight consecutive words for rate and phase in the snapshot, so
    // it must stay within 0..7.
    const int lfo = juce::jlimit (0, 7, visual.getUnitIndex());
    // A version word of 0 marks a snapshot that holds no valid data.
    const bool snapshotValid = snapshot.words[(size_t) velmor::EngineDisplaySnapshot::versionWord] != 0;
    const float snapshotRate = snapshot.getFloat (velmor::EngineDisplaySnapshot::lfoRateWord + lfo);
    const float snapshotPhase = snapshot.getFloat (velmor::EngineDisplaySnapshot::lfoPhaseWord + lfo);
    const bool ratePositive = std::isfinite (snapshotRate) && snapshotRate > 0.0f;
    // All conditions must hold for the preview to move by itself: live display, a valid snapshot
    // with a positive rate, the lorenz parameter below 0.5, visual quality above 0 and the
    // animation switched on in the state.
    const bool animated = live && snapshotValid && ratePositive && read (inputs->lorenz) < 0.5f &&
                          processor.getUiVisualQuality() > 0 &&
                          isLfoAnimationEnabled (processor.getParameterTree().state);
    const float startPhase = read (inputs->startPhase) / 360.0f;
    // A still preview rests at the start phase, given in degrees: 90 becomes 0.25. The start phase
    // also stands in when the snapshot's phase is not finite, and 0 when neither is usable.
    const float phase =
        animated && std::isfinite (snapshotPhase) ? snapshotPhase : (std::isfinite (startPhase) ? startPhase : 0.0f);
    // The engine's own rate is preferred; otherwise the rate is computed from the parameters and
    // the tempo.
    const float rate =
        live && ratePositive ? snapshotRate : effectiveLfoRateHz (inputs->lfo, read, processor.getTempoBpm());
    // Has to be compared before the fields are overwritten. These three are not part of the
    // fingerprint, so this result is what makes a change in them repaint.
    const bool changed =
        animated != visual.previewAnimated || phase != visual.previewPhase || rate != visual.previewRate;
    visual.previewAnimated = animated;
    visual.previewPhase = phase;
    visual.previewRate = rate;
    auto& properties = visual.getProperties();
    // The same values also go into the component's property set, where they can be read without
    // knowing the visual's type.
    properties.set (previewPhaseProperty, phase);
    properties.set (previewRateProperty, rate);
    properties.set (previewAnimatedProperty, animated);
    return changed;
}

// y is stored in the word after x. One bad coordinate discards both, so a live x is not combined
// with a y from the fallback.
juce::Point<float> liveVectorPosition (const velmor::EngineDisplaySnapshot& snapshot, juce::Point<float> fallback)
{
    const float x = snapshot.getFloat (velmor::EngineDisplaySnapshot::sceneXWord);
    const float y = snapshot.getFloat (velmor::EngineDisplaySnapshot::sceneXWord + 1);
    if (!std::isfinite (x) || !std::isfinite (y))
        return fallback;
    return { juce::jlimit (0.0f, 1.0f, x), juce::jlimit (0.0f, 1.0f, y) };
}

uint64_t fingerprintOf (const VelmoraModuleVisual& visual, const EffectiveFrames& frames)
{
    Fingerprint print;
    // Kind and unit come first, so two visuals with equal parameter values still get different
    // prints.
    print.add (visual.getKind());
    print.add (visual.getUnitIndex());
    for (const auto& watched : visual.getWatchedParameters())
        print.add (frames.value (watched));
    addKindState (print, visual, frames);
    return print.value;
}
} // namespace

const juce::ValueTree& findMacroBlock (VelmoraAudioProcessor& processor,
                                       ModuleVisualRefreshInputs::MacroBlockCache& cache)
{
    return currentMacroBlock (processor, cache);
}

std::unique_ptr<ModuleVisualRefreshInputs> makeModuleVisualRefreshInputs (const VelmoraModuleVisual& visual)
{
    // Resolves ids as seen from this visual, so the inputs belong to its current kind and unit and
    // need to be made again when either changes.
    const auto resolve = [&visual] (const juce::String& id) { return visual.resolveParameter (id); };
    switch (visual.getKind())
    {
        case VelmoraModuleVisual::lfoWave:
        {
            auto inputs = std::make_unique<ModuleVisualRefreshInputs>();
            const auto prefix = visual.lfoPrefix();
            // Units 4..7, LFO 5..8, keep their start phase under a different id.
            const bool newer = juce::jlimit (0, 7, visual.getUnitIndex()) >= 4;
            inputs->lorenz = resolve (prefix + "LorenzV73");
            inputs->vectorState = resolve (prefix + "VectorStateV168");
            inputs->startPhase = resolve (prefix + (newer ? "PhaseV6" : "PhaseDegrees"));
            inputs->lfo = lfoPreviewIds (prefix).map (resolve);
            return inputs;
        }
        case VelmoraModuleVisual::vectorPosition:
        case VelmoraModuleVisual::motionTrajectory:
        {
            auto inputs = std::make_unique<ModuleVisualRefreshInputs>();
            inputs->vector = vectorPositionIds().map (resolve);
            return inputs;
        }
        case VelmoraModuleVisual::macroCards:
        case VelmoraModuleVisual::macroLevels:
            // The macro kinds need no parameters, just the block cache, which starts out empty and
            // is filled on first use.
            return std::make_unique<ModuleVisualRefreshInputs>();
        case VelmoraModuleVisual::signalFlow:
        case VelmoraModuleVisual::fxChain:
        {
            auto inputs = std::make_unique<ModuleVisualRefreshInputs>();
            auto& tree = visual.getProcessor().getParameterTree();
            for (int slot = 0; slot < ModuleVisualRefreshInputs::numFxSlots; ++slot)
                inputs->fxTypeCodes[(size_t) slot] = tree.getRawParameterValue (velmor::fxSlotId (slot, "TypeCode"));
            return inputs;
        }
        default:
            // Other kinds get no inputs, so code that dereferences them must check the kind first.
            return nullptr;
    }
}

// Computes the print without storing it. For the vector kinds it uses the position last shown,
// which refreshLfoPreview sets.
uint64_t moduleVisualFingerprint (const VelmoraModuleVisual& visual)
{
    return fingerprintOf (visual, EffectiveFrames (&visual));
}

void refreshLfoPreview (VelmoraModuleVisual& visual, const velmor::EngineDisplaySnapshot& snapshot, bool live)
{
    // One frames object serves both the live fields and the fingerprint below.
    const EffectiveFrames frames (&visual);
    const int kind = visual.getKind();
    bool changed = false;
    if (kind == VelmoraModuleVisual::lfoWave)
        changed = refreshLfoFields (visual, snapshot, live, frames);
    else if (kind == VelmoraModuleVisual::envelopeHost && visual.getEnvelopeEditor() != nullptr)
    {
        const bool valid = snapshot.words[(size_t) velmor::EngineDisplaySnapshot::versionWord] != 0;
        // Unit 0 reads triple 0, which is ENV 1. The editor is told on each refresh, also when the
        // display is not live, so that it can leave the live state.
        visual.getEnvelopeEditor()->setLiveDisplay (
            modulatorPosition (snapshot, firstEnvelopeTriple + visual.getUnitIndex()), live && valid);
    }
    else if (kind == VelmoraModuleVisual::vectorPosition || kind == VelmoraModuleVisual::motionTrajectory)
    {
        // Needs the inputs made for the vector kinds. The position from the parameters is shown
        // when not live, and it is the fallback when the snapshot's coordinates are unusable.
        const auto base = currentVectorPosition (visual.getRefreshInputs()->vector, FrameReader{ frames });
        visual.shownVectorPosition = live ? liveVectorPosition (snapshot, base) : base;
    }

    // Must follow the updates above: taken earlier, it would hash the previous vector position and
    // the repaint would lag one refresh behind.
    const auto fingerprint = fingerprintOf (visual, frames);
    changed = changed || fingerprint != visual.stateFingerprint;
    // Stored even when a preview field already forced the repaint; otherwise the next refresh
    // would see the same difference and repaint again.
    visual.stateFingerprint = fingerprint;
    // One repaint for a preview field and the fingerprint changing together.
    if (changed)
        visual.repaint();
}
} // namespace velmor::ui
