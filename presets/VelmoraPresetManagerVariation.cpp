// Controlled Random and Controlled Mutate on the current sound: collects the
// fixed list of sound controls, lets the pure computation move them, lifts
// quiet sources and asks the processor for a wavetable change, all as one
// named undo step. Message thread.

#include "engine/sources/WavetableBank.h"
#include "presets/ControlledVariation.h"
#include "presets/MatrixRouteFields.h"
#include "presets/VelmoraPresetManager.h"
#include "processor/VelmoraAudioProcessor.h"

#include <cmath>

namespace
{
constexpr int kSourceCount = 4;
constexpr int kFxSlotCount = 16;
constexpr int kLfoCount = 4;
constexpr int kWavetableEngine = 0;
constexpr float kSilentGainDb = -100.0f;
// The level rescue lifts the loudest active source to this level (dB).
constexpr float kRescueTargetDb = -15.0f;
// Wavetable selections change only at half the amount or more.
constexpr float kWavetableChangeAmount = 0.5f;

/** The effect types whose wet mix is a sound control: Space Reverb,
    Character Delay, Chorus / Ensemble, Phaser and Flanger Extended, Tap
    Field and Convolution Reverb. */
constexpr int kMixVariedFxTypes[] = { 14, 15, 23, 24, 25, 31, 32 };

using velmor::VariationControlKind;
using velmor::VariationSection;

// controls and ids run in parallel: entry i of both describes the same parameter, and a change's
// index is used to find its id. activeGains covers each active source, including those that play
// samples; anyShaped is set once one of them does not.
struct CollectedControls
{
    std::vector<velmor::VariationControl> controls;
    std::vector<juce::String> ids;
    std::vector<juce::String> activeGains;
    bool anyShaped = false;
};
} // namespace

float VelmoraPresetManager::readRaw (const juce::String& parameterId) const
{
    if (const auto* raw = parameterTree.getRawParameterValue (parameterId))
        return raw->load();

    return 0.0f;
}

namespace
{
class ControlCollector
{
public:
    ControlCollector (const VelmoraPresetManager& m, juce::AudioProcessorValueTreeState& t)
        : manager (m)
        , tree (t)
    {
    }

    bool exists (const juce::String& id) const { return tree.getParameter (id) != nullptr; }

    // An unknown id reads as 0, so tests such as filter1Mix > 0 or WarpMode >= 1 also skip
    // parameters that do not exist.
    float raw (const juce::String& id) const
    {
        const auto* value = tree.getRawParameterValue (id);
        return value != nullptr ? value->load() : 0.0f;
    }

    // Missing and locked parameters are left out silently, which is why callers can list ids
    // without checking them first.
    void add (const juce::String& id, VariationSection section, VariationControlKind kind)
    {
        auto* parameter = tree.getParameter (id);

        if (parameter == nullptr || manager.isParameterLocked (id))
            return;

        const auto& range = parameter->getNormalisableRange();
        velmor::VariationControl control;
        // Taken before the push, so it equals the control's position in both vectors;
        // applyControlledVariation relies on this to get from a change back to its id.
        control.index = collected.controls.size();
        control.section = static_cast<uint64_t> (section);
        control.kind = kind;
        control.current = raw (id);
        control.minimum = range.start;
        control.maximum = range.end;
        collected.controls.push_back (control);
        collected.ids.push_back (id);
    }

    CollectedControls collected;

private:
    const VelmoraPresetManager& manager;
    juce::AudioProcessorValueTreeState& tree;
};

// Skips controls of sources, filters and effects that are switched off, while LFO rates, decay and
// release are offered without such a test. The order of the calls fixes each control's index.
CollectedControls collectVariationControls (const VelmoraPresetManager& manager,
                                            juce::AudioProcessorValueTreeState& tree,
                                            const VelmoraAudioProcessor& processor)
{
    ControlCollector c (manager, tree);

    for (int source = 0; source < kSourceCount; ++source)
    {
        const auto prefix = "osc" + juce::String (source + 1);
        const auto gainId = velmor::sourceGainParameterId (source);
        // A source is active when its switch is on and its gain is above -100 dB; one without a
        // gain parameter passes on the switch alone.
        const auto active = c.exists (prefix + "Enabled") && c.raw (prefix + "Enabled") >= 0.5f &&
                            (!c.exists (gainId) || c.raw (gainId) > kSilentGainDb);

        if (!active)
            continue;

        // Recorded before the sample check, so a source that plays samples still takes part in the
        // level lift although its wave is not varied.
        c.collected.activeGains.push_back (gainId);
        const auto bank = processor.getSourceBank (source);
        const auto playsSamples =
            processor.getSourceEngine (source) == kWavetableEngine && bank != nullptr && bank->sampleData != nullptr;

        if (playsSamples)
            continue;

        c.collected.anyShaped = true;
        c.add (processor.getSourceControlParameterId (source, "Wave"),
               VariationSection::oscillators,
               VariationControlKind::wave);

        if (c.raw (prefix + "WarpMode") >= 1.0f)
            c.add (prefix + "WarpAmount", VariationSection::oscillators, VariationControlKind::warp);
    }

    // These controls are not per source, so one shaped source is enough; when the active sources
    // play only samples, they stay untouched.
    if (c.collected.anyShaped)
    {
        c.add ("soundDnaGrain", VariationSection::oscillators, VariationControlKind::grain);
        c.add ("soundDnaMotion", VariationSection::oscillators, VariationControlKind::motion);
        c.add ("stereoSpread", VariationSection::oscillators, VariationControlKind::spread);
    }

    if (c.raw ("filter1Mix") > 0.0f)
    {
        c.add ("filterCutoffHz", VariationSection::filters, VariationControlKind::cutoff);
        c.add ("filterResonance", VariationSection::filters, VariationControlKind::resonance);
        c.add ("filterDriveDb", VariationSection::filters, VariationControlKind::drive);
    }

    if (c.raw ("filter2Mix") > 0.0f)
    {
        c.add ("filter2CutoffHz", VariationSection::filters, VariationControlKind::cutoff);
        c.add ("filter2Resonance", VariationSection::filters, VariationControlKind::resonance);
        c.add ("filter2DriveDb", VariationSection::filters, VariationControlKind::drive);
    }

    for (int lfo = 1; lfo <= kLfoCount; ++lfo)
        c.add ("lfo" + juce::String (lfo) + "RateHz", VariationSection::modulation, VariationControlKind::lfoRate);

    for (int slot = 0; slot < kFxSlotCount; ++slot)
    {
        const auto prefix = "fxSlot" + juce::String (slot + 1);
        const auto type = processor.getFxSlotType (slot);
        const auto variedType = std::find (std::begin (kMixVariedFxTypes), std::end (kMixVariedFxTypes), type) !=
                                std::end (kMixVariedFxTypes);

        // A slot with either AbsoluteOutputV4 or ProcessorV2 set keeps its mix, as does one whose
        // type is not listed.
        if (c.exists (prefix + "Enabled") && c.raw (prefix + "Enabled") >= 0.5f &&
            c.raw (prefix + "AbsoluteOutputV4") < 0.5f && c.raw (prefix + "ProcessorV2") < 0.5f && variedType)
            c.add (prefix + "Mix", VariationSection::effects, VariationControlKind::fxMix);
    }

    c.add ("decayMs", VariationSection::voice, VariationControlKind::decay);
    c.add ("releaseMs", VariationSection::voice, VariationControlKind::release);
    // collected is a member, not a local variable, so without std::move the vectors would be
    // copied.
    return std::move (c.collected);
}
} // namespace

// Works out everything first and touches parameters only once it is known that there is something
// to apply. Returns the changed controls plus the replaced wavetables, or 0 when there was nothing
// to do.
int VelmoraPresetManager::applyControlledVariation (uint32_t seed,
                                                    float amountPercent,
                                                    bool randomise,
                                                    const std::array<bool, 6>& locks)
{
    velmor::VariationOptions options;
    options.seed = seed;
    options.amount = velmor::variationAmountFraction (amountPercent);
    options.randomise = randomise;
    options.locks = locks;

    const auto collected = collectVariationControls (*this, parameterTree, processor);
    const auto changes = velmor::computeControlledVariation (collected.controls, options);
    // The section's enum value serves as its position in the lock array. This lock also blocks the
    // level lift and the wavetable change.
    const auto oscillatorsLocked = locks[static_cast<size_t> (VariationSection::oscillators)];

    float lift = 0.0f;

    if (options.amount > 0.0f && !collected.activeGains.empty() && !oscillatorsLocked)
    {
        auto peak = kSilentGainDb;

        for (const auto& id : collected.activeGains)
            peak = std::max (peak, readRaw (id));

        // The loudest active source sets the lift, and the others get the same offset, which keeps
        // their balance. Gains of -30 and -24 dB give a peak of -24 and a lift of 9, so they are
        // set to -21 and -15; a peak of -6 gives a lift of 0.
        lift = std::max (0.0f, kRescueTargetDb - peak);
    }

    const auto changeWavetables = randomise && options.amount >= kWavetableChangeAmount && collected.anyShaped &&
                                  !oscillatorsLocked && wavetableRandomiser != nullptr;

    // Returning before beginNewTransaction keeps an empty step out of the undo history.
    if (changes.empty() && !changeWavetables && !(lift > 0.0f))
    {
        statusText = "Controlled mutation made no changes.";
        return 0;
    }

    // Flushing before the named transaction keeps values that are still pending out of this undo
    // step; the second flush, after the changes, brings the new ones into it.
    flushParameterValues();
    undoManager.beginNewTransaction (randomise ? "Controlled Random" : "Controlled Mutate");
    const auto wavetablesReplaced = changeWavetables ? wavetableRandomiser (seed, options.amount, randomise) : 0;

    int controlsChanged = 0;

    for (const auto& change : changes)
    {
        const auto& id = collected.ids[(size_t) change.index];
        // The value is read before and after setting, so a change that left the parameter where it
        // was is not counted.
        const auto before = readRaw (id);
        setParameterRealValue (id, change.value);
        const auto after = readRaw (id);

        if (std::isnan (before) || std::isnan (after) || before != after)
            ++controlsChanged;
    }

    if (lift > 0.0f)
    {
        for (const auto& id : collected.activeGains)
        {
            setParameterRealValue (id, readRaw (id) + lift);
            ++controlsChanged;
        }
    }

    flushParameterValues();

    if (onPresetLoaded)
        onPresetLoaded();

    // Opens a new unnamed transaction so that later edits do not join this undo step.
    undoManager.beginNewTransaction();
    statusText = juce::String (randomise ? "Randomized " : "Mutated ") + juce::String (controlsChanged) +
                 " sound controls and " + juce::String (wavetablesReplaced) + " wavetable selections (seed " +
                 juce::String (seed) + ").";
    return controlsChanged + wavetablesReplaced;
}
