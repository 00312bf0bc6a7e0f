/*
 * Turns a rack configuration into running state: clamped settings, ramp targets, processor set-up
 * per slot, latencies, meter values and memory requests. Both configure() overloads end in
 * configureContent(), which copies the record into the rack's own config, repairs it and then sets
 * up slot after slot. prepare() sizes everything for a sample rate and then runs configure(),
 * serviceMemory() and reset() in that order. The later steps read the clamped config, not the
 * caller's record. The audio side hands its peaks over through the atomic held meters, which
 * getMeterLevels() reads.
 */
#include "fx/rack/FxRack.h"

#include "fx/rack/FxTypeCatalogue.h"
#include "fx/rack/FxTypeDefaults.h"
#include "fx/rack/ImpulseReverb.h"
#include "fx/rack/dsp/FxMixLaw.h"
#include "fx/rack/dsp/LevelLaws.h"
#include "fx/rack/dsp/ShaperTable.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <utility>

namespace velmor
{
namespace
{

constexpr double twoPi = 2.0 * std::numbers::pi;
constexpr double dcBlockerHz = 12.0;
// Time constant of a smoother whose coefficient prepare() works out for steps of 16 samples.
constexpr double keySmoothingSeconds = 0.015;
constexpr double levelMatchSeconds = 0.5;
constexpr float rackRampSeconds = 0.015f;
constexpr float parallelMixRampSeconds = 0.02f;
constexpr float slotGainRampSeconds = 0.01f;
constexpr float slotMixRampSeconds = 0.015f;
constexpr float slotActiveRampSeconds = 0.012f;
constexpr float routingFadeSeconds = 0.005f;
constexpr float minimumRackDb = -60.0f;
constexpr float maximumRackDb = 12.0f;
constexpr double fallbackRackRate = 48000.0; ///< for a rate that is not finite
// One more than the 1024 samples of spectralFormantLatency.
constexpr int minimumDryDelay = 1025;
// Also the latency of the lookahead limiter in slotLatency(), so the dry delay and the reported
// latency must both follow this value.
constexpr double dryCompensationSeconds = 0.005;
constexpr double outputDelaySeconds = 0.00125;
constexpr int minimumBranchLatency = 1024;
// About 1 / sqrt(2), the Butterworth value, which gives a split filter no peak at its corner.
constexpr float splitQ = 0.70710856f;
constexpr double meterInputRelease = 0.35;
constexpr double meterReductionRelease = 0.6;
constexpr float meterFloorDb = -72.0f;
constexpr float meterCeilingDb = 24.0f;

constexpr int spectralFormantType = 22;
constexpr int lookaheadLimiterType = 29;
constexpr int convolutionType = 32;
constexpr int toneFilterType = 33;
constexpr int spectralFormantLatency = 1024;

constexpr int toneFilterModeCount = 7;
constexpr int toneFilterCombMode = 5;
constexpr int toneFilterLp24Mode = 1;
// Indexed by the Tone Filter's mode, giving the filter's response. Modes 0, 1 and 6 share response
// 0: mode 1 differs by its second stage, mode 6 by how its cutoff is set. Mode 5 also switches the
// model to the comb.
constexpr std::array<int, toneFilterModeCount> toneFilterResponses{ 0, 0, 1, 2, 4, 7, 0 };

float clampOr (float value, float lowest, float highest, float fallback) noexcept
{
    // The test for NaN has to come first, because std::clamp would hand a NaN straight through.
    // Infinities end at the limits: +inf in -60..12 gives 12.
    return std::isnan (value) ? fallback : std::clamp (value, lowest, highest);
}

float onePoleCoefficient (double seconds, double rate) noexcept
{
    // The share of the remaining distance covered per sample; 0.5 s at 48 kHz gives about 1 /
    // 24000.
    return static_cast<float> (1.0 - std::exp (-1.0 / (seconds * rate)));
}

bool isSelectableType (int32_t type) noexcept
{
    // 0 is the empty slot; 1 to 10 are refused, so configureSlot() turns them into 0.
    return type == 0 || (type >= 11 && type <= 56);
}

bool isSlotEngineType (int32_t type) noexcept
{
    // The gaps are the types played by other parts of the slot: 11 to 13 by the branded stages, 32
    // by the impulse object and 33 by the filter processor.
    return (type >= 14 && type <= 31) || (type >= 34 && type <= 56);
}

/** The filters' comb lines are wanted only while the slot runs the filter
    processor on the comb model (a unit wants them for its model alone, and
    a slot keeps its filters' model while it runs another processor). */
void wantFilterLines (FxRackSlot& slot, const FxSlotConfig& c) noexcept
{
    // Reads unit.model, so configureSlot() calls this after its setModel() step. The wish is
    // written as false too, which is how leaving the comb gives the lines up.
    for (auto& unit : slot.filter)
        unit.lineMemory.setWanted (c.processor == 1 && unit.model == static_cast<int> (FilterModel::comb));
}

/** The processor and filter model that configure() gives a slot of this
    configuration (its steps 1 and 4), for the memory a sound about to play wants. */
std::pair<int, int> processorAndFilterModelOf (const FxSlotConfig& c) noexcept
{
    // The configuration has not been through configureSlot() yet, so its limits are repeated here.
    // Both places must change together, or the memory requested ahead would not match what the
    // slot then runs.
    const int32_t type = isSelectableType (c.type) ? c.type : 0;
    if (type == toneFilterType)
    {
        const int mode = std::clamp (c.settingsFor (toneFilterType)->mode, 0, toneFilterModeCount - 1);
        return { 1, mode == toneFilterCombMode ? static_cast<int> (FilterModel::comb) : 0 };
    }
    // Types from 34 up run without a processor whatever the record says: type 40 with processor 8
    // gives 0, and so asks for no delay lines.
    const int processor = type >= 34 ? 0 : std::clamp (c.processor, 0, 8);
    return { processor, std::clamp (c.filterModel, 0, filterModelCount - 1) };
}

float levelDb (float value) noexcept
{
    // Zero, negative and non-finite levels all read as the floor, which keeps the logarithm
    // defined. A level of 0.5 gives about -6 dB, and 0.00001 would be -100 dB and stops at -72.
    if (!std::isfinite (value) || value <= 0.0f)
        return meterFloorDb;
    return std::clamp (20.0f * std::log10 (std::max (value, 1.0e-9f)), meterFloorDb, meterCeilingDb);
}

QuorrelSettings quorrelSettingsOf (const FxSlotConfig& slot) noexcept
{
    const auto& legacy = slot.legacy;
    // Filled by position, so the order must follow the members of QuorrelSettings. The last two
    // values come from the slot itself, the ones before them from its legacy record.
    return { true,
             legacy.quorrelTwist,
             legacy.quorrelBodyHz,
             legacy.quorrelBite,
             legacy.quorrelCoupling,
             legacy.quorrelKeepLow,
             slot.quorrelCharacter,
             slot.quorrelQuality };
}

KettrixSettings kettrixSettingsOf (const FxSlotConfig& slot) noexcept
{
    const auto& legacy = slot.legacy;
    return { legacy.kettrixMetal, legacy.kettrixToneHz,  legacy.kettrixAttack,
             legacy.kettrixRaw,   legacy.kettrixKeepLow, legacy.kettrixQuality };
}

DuskelSettings duskelSettingsOf (const FxSlotConfig& slot) noexcept
{
    const auto& legacy = slot.legacy;
    // The last two values, the kept low end and the mode, belong to the slot and not to its legacy
    // record.
    return { legacy.duskelHeat,   legacy.duskelBody,  legacy.duskelPressure,
             legacy.duskelToneHz, slot.duskelKeepLow, slot.duskelMode };
}

// Picks the law by priority, first match wins: circuits that force a law, the slot's explicit
// choice, the class of an engine-set type, the legacy law, and last the plain mixLaw switch.
// configureSlot() must have settled type and processor before, since both decide whether the
// engine runs.
int32_t selectMixLaw (const FxSlotConfig& slot) noexcept
{
    const auto* settings = slot.settingsFor (slot.type);
    const bool engineRuns = slot.processor == 0 && slot.type >= 14 && slot.type <= 56 && slot.type != convolutionType;

    if (engineRuns && settings != nullptr)
    {
        // These two checks stand before the explicit choice, so not even vectorMix can change the
        // law of such a slot.
        if ((slot.type == 27 && settings->bandsCircuit) || (slot.type == 35 && settings->mode == 3))
            return static_cast<int32_t> (FxMixLaw::wetOnly);
        if (slot.type == 25 && settings->lumenFlanger != 0 && settings->mode != 1)
            return static_cast<int32_t> (FxMixLaw::sineCosine);
    }

    // vectorMix is stored one higher than the law, so that 0 can mean no choice: 1 selects law 0,
    // and 0 gives -1 and falls through.
    const int32_t explicitLaw = slot.vectorMix - 1;
    if (explicitLaw >= 0)
        return explicitLaw;

    if (engineRuns && slot.type >= 34 && settings != nullptr)
        return engineSetFxClass (slot.type, settings->mode);

    if (slot.legacyMixLaw >= 1)
        return slot.legacyMixLaw;
    return slot.mixLaw != 0 ? static_cast<int32_t> (FxMixLaw::squaredSine) : static_cast<int32_t> (FxMixLaw::linear);
}

/** Index of a main control by its label, or -1. */
int findControl (int type, const char* name) noexcept
{
    const auto& info = getFxTypeInfo (type);
    // Compares the label exactly, including case, and looks at the main controls alone. With equal
    // labels the first one counts.
    for (int i = 0; i < info.controlCount; ++i)
        if (std::strcmp (info.controls[(size_t) i].name, name) == 0)
            return i;
    return -1;
}

// A control that releaseHeldControls() sets to zero. The index is -1 when the catalogue has no
// such label, and the user of the entry must check for that.
struct HeldControl
{
    int type;
    int control;
};

// The controls that hold an effect's sound forever: Space Reverb "FREEZE",
// Granular / Glitch "HOLD", Spectral / Formant "HOLD". Looked up while the
// program starts, so that a handover on the audio thread only reads them.
const std::array<HeldControl, 3> heldControls{
    { { 14, findControl (14, "FREEZE") }, { 21, findControl (21, "HOLD") }, { 22, findControl (22, "HOLD") } }
};

} // namespace

// Starts a linear ramp from the present value, so a change of target in mid-ramp causes no jump.
void setRampTarget (LinearRamp& ramp, float target) noexcept
{
    // Compares with the target and not with the current value. A repeated configure therefore
    // leaves a running ramp alone instead of stretching it with every call.
    if (std::abs (target - ramp.target) < 1.0e-6f)
        return;

    // Written as a negated comparison so that a NaN length also takes the direct jump.
    if (!(ramp.rampSeconds > 0.0))
    {
        ramp.setCurrentAndTargetValue (target);
        return;
    }

    ramp.target = target;
    // At least one step, so the division below cannot be by zero when the ramp is shorter than a
    // sample. From 0.25 to 1 in 480 steps, each step is 0.75 / 480 = 0.0015625.
    ramp.stepsLeft = std::max (1, static_cast<int> (ramp.rampSeconds * ramp.sampleRate));
    ramp.step = (target - ramp.current) / static_cast<float> (ramp.stepsLeft);
}

bool holdsShimmerTails (const FxSlotConfig& slot) noexcept
{
    constexpr int spaceReverbType = 14;
    constexpr int shimmerMode = 6;
    if (slot.type != spaceReverbType)
        return false;
    // The mode counts only while the tank circuit is off; with the tank on, the answer is false
    // even in mode 6.
    const auto& settings = *slot.settingsFor (spaceReverbType);
    return !settings.tankCircuit && settings.mode == shimmerMode && settings.shimmerTails;
}

//==============================================================================
FxRack::FxRack (int rackIndex) noexcept
    : instance (rackIndex)
{
    levelMatchGain = 1.0f;
    // The one ramp that gets a length here; prepare() sets the length of every ramp again for the
    // actual rate.
    routingFade.prepare (sampleRate, routingFadeSeconds);
    routingFade.setCurrentAndTargetValue (1.0f);
    parallelMixRamp.setCurrentAndTargetValue (config.parallelMix);
    sendRamp.setCurrentAndTargetValue (1.0f);
    returnRamp.setCurrentAndTargetValue (decibelsToGain (config.returnDb));
    dryRamp.setCurrentAndTargetValue (1.0f);
    // Fills each slot's configuration with the type defaults before anything reads it; prepare()
    // later configures from this same record.
    for (auto& slotConfig : config.slots)
        applyFxTypeDefaultTable (slotConfig);
    for (auto& slot : slots)
    {
        // The filters' comb lines are wanted only while a filter runs the
        // comb model; the rack's service reserves and frees them.
        for (auto& unit : slot.filter)
            unit.lineMemory.servedOnDemand = true;
        slot.inputGainRamp.setCurrentAndTargetValue (1.0f);
        slot.outputGainRamp.setCurrentAndTargetValue (1.0f);
        slot.mixRamp.setCurrentAndTargetValue (1.0f);
    }
}

// Sizes all delays, ramps and stages for the rate, then brings the rack to a silent start. The
// closing order matters: configure() states which memory blocks are wanted, serviceMemory() serves
// them, and reset() jumps the ramps to the targets of the clamped configuration.
void FxRack::prepare (double newSampleRate)
{
    // The shaper curves of the slots' own shaper are built on their first
    // use, once per process; asking for them here keeps that first use off
    // the audio thread (the slot engines ask for the tables they use).
    getShaperTable();

    // A rate that is not finite would size the delay lines without bound: the
    // whole rack then runs at the stages' fallback rate instead.
    const double rate = std::isfinite (newSampleRate) ? std::max (newSampleRate, 1.0) : fallbackRackRate;
    sampleRate = rate;
    // The 16 makes this the coefficient for one update every 16 samples: at 48 kHz, 1 - exp(-16 /
    // 720) is about 0.022.
    keySmoothing = static_cast<float> (1.0 - std::exp (-16.0 / (keySmoothingSeconds * rate)));
    // Pole of the DC blocker, about 0.9984 at 48 kHz; the closer to 1, the lower its corner.
    dcCoefficient = std::exp (-twoPi * dcBlockerHz / rate);
    levelMatchCoefficient = onePoleCoefficient (levelMatchSeconds, rate);

    sendRamp.prepare (rate, rackRampSeconds);
    returnRamp.prepare (rate, rackRampSeconds);
    dryRamp.prepare (rate, rackRampSeconds);
    parallelMixRamp.prepare (rate, parallelMixRampSeconds);
    routingFade.prepare (rate, routingFadeSeconds);

    for (auto& slot : slots)
    {
        slot.quorrel.prepare (newSampleRate);
        slot.kettrix.prepare (newSampleRate);
        slot.duskel.prepare (newSampleRate);
        slot.engine.prepare (rate, false);
        // The clean delay's lines, sized for this rate and served on demand;
        // a block kept from a prepare at the same rate starts silent again.
        slot.delay.prepareOn (rate, nullptr);
        slot.delayLines.letGo();
        slot.delayLines.setBlockSize (StereoFeedbackDelay::floatsNeeded (rate) * sizeof (float));
        if (slot.attachDelayLines())
            slot.delay.clear();
        slot.drive.prepare (rate);

        for (auto& unit : slot.filter)
            unit.prepare (rate, 0.0);

        // At 48 kHz five milliseconds are 240 samples, so the minimum of 1025 decides; above 204.8
        // kHz the time does.
        slot.dryDelay.setSize (
            std::max (minimumDryDelay, static_cast<int> (std::ceil (dryCompensationSeconds * rate)) + 1));
        slot.outputDelay.setSize (std::max (2, static_cast<int> (std::ceil (outputDelaySeconds * rate)) + 1));

        slot.inputGainRamp.prepare (rate, slotGainRampSeconds);
        slot.outputGainRamp.prepare (rate, slotGainRampSeconds);
        slot.mixRamp.prepare (rate, slotMixRampSeconds);
        slot.activeRamp.prepare (rate, slotActiveRampSeconds);
    }

    // A branch may hold every slot, and updateLatency() adds the latencies within a branch. The
    // line therefore has room for the largest delay times the number of slots, plus one sample.
    const int branchSize =
        std::max (minimumBranchLatency, static_cast<int> (std::ceil (dryCompensationSeconds * rate))) * slotCount + 1;
    for (auto& delay : branchDelay)
        delay.setSize (branchSize);

    for (auto& filter : splitFilter)
        filter.setSampleRate (rate);

    // Passing the rack's own record skips the copy and works out coefficients, limits and ramps
    // again for the new rate.
    configure (config);
    serviceMemory();

    // reset() below clears the slot's current type alone; these four are cleared whatever type the
    // slot holds.
    for (auto& slot : slots)
        for (const int type : { 11, 12, 13, 14 })
            slot.resetForType (type);

    reset();
}

// Clears the signal history and jumps every ramp to its target, so playback starts without a fade
// from old values. It takes the settings from config and copies nothing in, so the rack must have
// been configured first for new settings to count.
void FxRack::reset() noexcept
{
    keyNoteOffset = 0.0f;
    for (auto& filter : splitFilter)
        filter.reset();
    inputPower = outputPower = 0.0f;
    levelMatchGain = 1.0f;
    peak.fill (0.0f);
    for (auto& meter : held)
        meter.store (0.0f, std::memory_order_relaxed);

    parallelMixRamp.setCurrentAndTargetValue (clampOr (config.parallelMix, 0.0f, 1.0f, 0.0f));
    for (auto& delay : branchDelay)
        delay.restart();
    // With the history cleared there is nothing to fade out, so a pending change of routing takes
    // effect at once.
    activeRoutingMode = config.routingMode;
    routingFade.setCurrentAndTargetValue (1.0f);
    routingHoldSamples = 0;

    // config keeps the send, return and dry levels as they came in, so each use has to clamp them,
    // here and in retargetRackRampsAndSplit(). A send of 20 dB gives 12, and NaN gives 0 dB.
    sendRamp.setCurrentAndTargetValue (decibelsToGain (clampOr (config.sendDb, minimumRackDb, maximumRackDb, 0.0f)));
    returnRamp.setCurrentAndTargetValue (
        decibelsToGain (clampOr (config.returnDb, minimumRackDb, maximumRackDb, 0.0f)));
    dryRamp.setCurrentAndTargetValue (decibelsToGain (clampOr (config.dryDb, minimumRackDb, maximumRackDb, 0.0f)));

    for (int i = 0; i < slotCount; ++i)
    {
        auto& slot = slots[(size_t) i];
        const auto& slotConfig = config.slots[(size_t) i];

        slot.resetForType (slotConfig.type);
        if (slot.impulse != nullptr)
            slot.impulse->reset (instance);
        // Recording the type here keeps the next configureSlot() from seeing a type change and
        // clearing the slot a second time.
        slot.currentType = slotConfig.type;
        slot.dryDelay.restart();
        slot.outputDelay.restart();
        slot.dcState.fill (0.0);
        slot.coefficientCounter = 0;
        slot.cutoffWasModulated = false;
        slot.clearProcessorStates();
        wantFilterLines (slot, slotConfig);

        slot.inputGainRamp.setCurrentAndTargetValue (decibelsToGain (slotConfig.inputDb));
        slot.outputGainRamp.setCurrentAndTargetValue (decibelsToGain (slotConfig.outputDb));
        slot.mixRamp.setCurrentAndTargetValue (clampOr (slotConfig.mix, 0.0f, 1.0f, 0.0f));
        slot.activeRamp.setCurrentAndTargetValue (slotIsActive (i) ? 1.0f : 0.0f);
    }

    updateEmptySlotsRampSamples();
}

// An empty type still counts as active when a processor is chosen. The answer sets the target of
// activeRamp, so a disabled slot fades out instead of stopping dead.
bool FxRack::slotIsActive (int slotIndex) const noexcept
{
    const auto& slot = config.slots[(size_t) slotIndex];
    return slot.enabled && (slot.type != 0 || slot.processor != 0);
}

// Takes no key, so configuredKey stays 0 and the next keyed call does the full work.
void FxRack::configure (const FxRackConfiguration& configuration) noexcept
{
    configureContent (configuration, false);
}

// The common path of every configure: copy, repair the record, set up the slots, then derive
// latency and rack ramps. With sameContent, slots already at rest are merely refreshed and the
// rack's targets are left alone. copiedSlots has one bit per slot whose content is taken over.
void FxRack::configureContent (const FxRackConfiguration& configuration,
                               bool sameContent,
                               uint32_t copiedSlots) noexcept
{
    // The previous impulse objects stay alive until this call returns, so a
    // released object is never destroyed while a slot still points at it.
    std::array<std::shared_ptr<const ImpulseReverb>, slotCount> previousImpulses;
    // A caller may pass config itself; then there is nothing to copy and no impulse object can be
    // released.
    if (&configuration != &config)
    {
        for (int i = 0; i < slotCount; ++i)
            if ((copiedSlots & (1u << i)) != 0)
                previousImpulses[(size_t) i] = config.slots[(size_t) i].impulse;
        copyFxRackConfiguration (config, configuration, copiedSlots);
    }
    // Cleared before the work; the keyed overload sets it again once this call has returned.
    configuredKey = 0;

    anySlotActive = false;
    // Starts at zero because every slot below raises it to its longest running ramp.
    tailCountdown = 0;
    config.routingMode = std::clamp (config.routingMode, 0, 2);
    // activeRoutingMode still names the old routing here; a new mode first sends the fade towards
    // silence.
    if (config.routingMode != activeRoutingMode)
        setRampTarget (routingFade, 0.0f);
    config.parallelMix = clampOr (config.parallelMix, 0.0f, 1.0f, 0.0f);
    setRampTarget (parallelMixRamp, config.parallelMix);
    for (auto& branch : config.slotBranch)
        branch = std::clamp (branch, 0, 2);

    // Repairs order into a permutation: an entry that is out of range or a repeat takes the lowest
    // slot still unused. With four slots, 2, 2, 9, 0 becomes 2, 0, 1, 3. Without this, one slot
    // could run twice and another not at all.
    std::array<bool, slotCount> used{};
    for (auto& entry : config.order)
    {
        if (entry < 0 || entry >= slotCount || used[(size_t) entry])
            entry = static_cast<int32_t> (std::find (used.begin(), used.end(), false) - used.begin());
        used[(size_t) entry] = true;
    }

    for (int i = 0; i < slotCount; ++i)
    {
        if (sameContent && restsEmpty (i))
            refreshEmptySlot (i);
        else
            configureSlot (i);
    }

    // Must follow the slots, since slotLatency() asks each engine which type it was configured
    // for.
    updateLatency();

    // The same content gives the same targets and split settings as the
    // last configure, and only configure() and reset() (which jumps to the
    // same targets) write them: setting them again changes nothing.
    if (!sameContent)
        retargetRackRampsAndSplit();

    updateEmptySlotsRampSamples();
}

bool FxRack::restsEmpty (int slotIndex) const noexcept
{
    // What configureSlot() leaves on an empty slot, so that doing it again
    // changes nothing. (Its mix law follows the configuration, and only
    // configureSlot() writes it.)
    const auto& c = config.slots[(size_t) slotIndex];
    // Looks at the slot's own state as well as the configuration, because a slot that has just
    // been emptied still needs one full configureSlot() to let go of its old type.
    const auto& slot = slots[(size_t) slotIndex];
    return c.type == 0 && c.processor == 0 && slot.currentType == 0 && !slot.dcBlockEnabled && !slot.analogPath &&
           slot.impulse == nullptr;
}

void FxRack::refreshEmptySlot (int slotIndex) noexcept
{
    // configureSlot() on an empty slot whose configuration was configured
    // before: its clamps and ramp targets are set already; what remains is
    // the slot engine's memory wish and the longest running ramp.
    auto& slot = slots[(size_t) slotIndex];
    slot.engine.setMemoryWanted (false);
    // configureContent() has set the countdown back to zero, so a resting slot must report its
    // ramps again or a running fade would be missed.
    tailCountdown = std::max ({ tailCountdown,
                                slot.inputGainRamp.stepsLeft,
                                slot.outputGainRamp.stepsLeft,
                                slot.mixRamp.stepsLeft,
                                slot.activeRamp.stepsLeft });
}

void FxRack::retargetRackRampsAndSplit() noexcept
{
    setRampTarget (sendRamp, decibelsToGain (clampOr (config.sendDb, minimumRackDb, maximumRackDb, 0.0f)));
    setRampTarget (returnRamp, decibelsToGain (clampOr (config.returnDb, minimumRackDb, maximumRackDb, 0.0f)));
    setRampTarget (dryRamp, decibelsToGain (clampOr (config.dryDb, minimumRackDb, maximumRackDb, 0.0f)));

    for (int channel = 0; channel < 2; ++channel)
    {
        for (int k = 0; k < 4; ++k)
        {
            // Four filters per channel, two low-pass and then two high-pass: index 4 * 1 + 2 = 6
            // is the right channel's first high-pass.
            auto& filter = splitFilter[(size_t) (4 * channel + k)];
            filter.mode = k < 2 ? StateVariableFilter::lowPass : StateVariableFilter::highPass;
            // Keeps the split below half the sample rate; at 48 kHz the limit is 21600 Hz.
            const auto upper = static_cast<float> (0.45 * filter.sampleRate);
            filter.setParameters (clampOr (config.splitFrequencyHz, 10.0f, upper, 1000.0f), splitQ);
        }
    }
}

// Leaves -1 as soon as one slot has a type or a processor. Otherwise the result is the number of
// samples until the last ramp of the empty slots has ended, with 0 when all are at rest.
void FxRack::updateEmptySlotsRampSamples() noexcept
{
    emptySlotsRampSamples = 0;
    for (int i = 0; i < slotCount; ++i)
    {
        const auto& c = config.slots[(size_t) i];
        if (c.type != 0 || c.processor != 0)
        {
            emptySlotsRampSamples = -1;
            return;
        }

        const auto& slot = slots[(size_t) i];
        emptySlotsRampSamples = std::max ({ emptySlotsRampSamples,
                                            slot.inputGainRamp.stepsLeft,
                                            slot.outputGainRamp.stepsLeft,
                                            slot.mixRamp.stepsLeft,
                                            slot.activeRamp.stepsLeft });
    }
}

// Saves work when the caller can name its content by a key. A key of 0 means unknown and matches
// nothing. If configuredKey is 7, a call with key 7 copies nothing; key 9 with previous key 7 and
// movedSlots 4 copies slot 2 alone; key 9 with previous key 5 copies every slot.
void FxRack::configure (const FxRackConfiguration& configuration,
                        uint64_t contentKey,
                        uint64_t previousKey,
                        uint32_t movedSlots) noexcept
{
    const bool sameContent = contentKey != 0 && contentKey == configuredKey;
    // The rack's copy of a slot that did not move is the clamped content
    // under previousKey, which the copy from `configuration` would only
    // clamp again; the rest of the record is copied whole either way.
    const bool slotsKnown = contentKey != 0 && previousKey != 0 && previousKey == configuredKey;
    configureContent (
        sameContent ? config : configuration, sameContent, slotsKnown ? movedSlots : FxRackConfiguration::everySlot);
    // Set last, because configureContent() clears it.
    configuredKey = contentKey;
}

// Clamps one slot's configuration in place and brings its ramps, processors and engine into line
// with it. The order carries meaning: type and Tone Filter rewrite processor and filter fields
// that all later steps read, and currentType is updated at the very end so that the type change
// can still be detected.
void FxRack::configureSlot (int slotIndex) noexcept
{
    auto& slot = slots[(size_t) slotIndex];
    auto& c = config.slots[(size_t) slotIndex];
    const double rate = sampleRate;
    const auto upperHz = static_cast<float> (0.45 * rate);

    // 1. Type: the legacy fixed types and anything unknown become Empty.
    if (!isSelectableType (c.type))
        c.type = 0;
    // Engine-set types bring their own processing, so a processor left over from an earlier type
    // is dropped. Type 34 alone may keep the record's absoluteOutput.
    if (c.type >= 34)
    {
        c.processor = 0;
        c.mixLaw = 0;
        if (c.type != 34)
            c.absoluteOutput = false;
    }

    // 2. Levels and their ramps.
    c.inputDb = clampOr (c.inputDb, -24.0f, 24.0f, 0.0f);
    c.outputDb = clampOr (c.outputDb, -24.0f, 12.0f, 0.0f);
    c.mix = clampOr (c.mix, 0.0f, 1.0f, 0.0f);
    c.processor = std::clamp (c.processor, 0, 8);

    // 4. The Tone Filter runs as the Filter processor.
    if (c.type == toneFilterType)
    {
        const auto& settings = *c.settingsFor (toneFilterType);
        const int mode = std::clamp (settings.mode, 0, toneFilterModeCount - 1);
        // Translates the Tone Filter's controls into the general filter fields, overwriting what
        // the record held there. Resonance and key tracking come as percent: 50 becomes 0.5.
        c.processor = 1;
        c.filterModel = mode == toneFilterCombMode ? 3 : 0;
        c.filterMode = toneFilterResponses[(size_t) mode];
        c.filterSlope24 = mode == toneFilterLp24Mode;
        c.filterFrequency = clampOr (settings.controlValues[0], 20.0f, 22000.0f, 1000.0f);
        c.filterResonance = clampOr (settings.controlValues[1] * 0.01f, 0.0f, 1.0f, 0.0f);
        c.filterDrive = clampOr (settings.controlValues[2], 0.0f, 24.0f, 0.0f);
        c.keyTrack = clampOr (settings.controlValues[3] * 0.01f, 0.0f, 1.0f, 0.0f);
        c.filterOutputGain = 0.0f;
        c.absoluteOutput = false;
        c.mixLaw = 0;
    }

    // Stands after the steps that clear absoluteOutput, so vectorOutput wins over both of them.
    if (c.vectorOutput)
        c.absoluteOutput = true;

    // Asked only now because the processor, which slotIsActive() reads, has its final value from
    // here on.
    const bool active = slotIsActive (slotIndex);
    setRampTarget (slot.inputGainRamp, decibelsToGain (c.inputDb));
    setRampTarget (slot.outputGainRamp, decibelsToGain (c.outputDb));
    setRampTarget (slot.mixRamp, c.mix);
    setRampTarget (slot.activeRamp, active ? 1.0f : 0.0f);

    // 6. The output DC blocker of the single-comp path.
    const bool dcBlock = c.singleCompPath && c.type == 28;
    // Cleared on a switch in either direction, so the blocker does not start from a value left by
    // older sound.
    if (dcBlock != slot.dcBlockEnabled)
        slot.dcState.fill (0.0);
    slot.dcBlockEnabled = dcBlock;

    // 7. Activity and the longest running ramp.
    anySlotActive = anySlotActive || c.processor != 0 || c.type != 0;
    tailCountdown = std::max ({ tailCountdown,
                                slot.inputGainRamp.stepsLeft,
                                slot.outputGainRamp.stepsLeft,
                                slot.mixRamp.stepsLeft,
                                slot.activeRamp.stepsLeft });

    // 8. The analog drive path.
    const bool analog = c.processor >= 2 && c.processor <= 4 && c.shaperType == 4;
    // The change is detected against the last configure. A repeated call with the same settings
    // keeps the filter states and so does not interrupt the sound.
    if (analog != slot.analogPath)
    {
        slot.drive.clearState();
        slot.eq[0].clearStates();
        slot.coefficientCounter = 0;
    }
    slot.analogPath = analog;

    // 9..13. Processor set-up. The clean delay's lines are wanted only while it runs.
    slot.setDelayLinesWanted (c.processor == 8);
    if (c.processor == 8)
    {
        // The clean delay has no filter fields of its own: it borrows the slot's filter frequency,
        // and the resonance times 10.
        const auto& legacy = c.legacy;
        StereoFeedbackDelaySettings settings{ legacy.delayTimeLeftMs, legacy.delayTimeRightMs, legacy.delayFeedback,
                                              legacy.delayTempoBpm,   c.delayRouting,          c.referenceMode == 3 };
        slot.delay.configure (settings, c.filterFrequency, c.filterResonance * 10.0f);
    }

    // The shaper's filter shares eq[0] with the analog path and the equaliser, so it is designed
    // only when the analog path is off. Resonance becomes the Q: 0.5 gives 5, 0 gives 0.05, and 3
    // stops at 20.
    if (c.processor >= 2 && c.processor <= 4 && c.shaperFilter != 0 && !analog)
        slot.eq[0].design (rate,
                           c.filterMode == 1 ? biquadType::highPass : biquadType::lowPass,
                           clampOr (c.filterFrequency, 10.0f, upperHz, 1000.0f),
                           0.0f,
                           std::min (std::max (c.filterResonance * 10.0f, 0.05f), 20.0f));

    if (c.processor == 6)
    {
        // The values come from type 26's settings whatever type the slot holds.
        const auto& eqSettings = *c.settingsFor (26);
        const auto& values = eqSettings.controlValues;
        c.eqBandType[0] = std::clamp (c.eqBandType[0], 0, 2);
        c.eqBandType[1] = std::clamp (c.eqBandType[1], 0, 2);
        // The band type is an index into these: shelf, peak, then a filter that cuts off the outer
        // end. The clamps above keep it within the three entries. Values 0 to 2 feed the low band,
        // 3 to 5 the high one.
        constexpr std::array<int, 3> lowBandTypes{ biquadType::lowShelf, biquadType::peak, biquadType::highPass };
        constexpr std::array<int, 3> highBandTypes{ biquadType::highShelf, biquadType::peak, biquadType::lowPass };
        slot.eq[0].design (rate, lowBandTypes[(size_t) c.eqBandType[0]], values[0], values[1], values[2]);
        slot.eq[1].design (rate, highBandTypes[(size_t) c.eqBandType[1]], values[3], values[4], values[5]);
    }

    if (c.processor == 7)
    {
        // The limit of 0.4 times the rate keeps the angle well below a quarter turn, where the
        // tangent grows without bound.
        const double f = std::clamp (
            std::isnan (c.filterFrequency) ? 1000.0 : static_cast<double> (c.filterFrequency), 10.0, 0.4 * rate);
        const double t = std::tan (std::numbers::pi * f / rate);
        // First-order all-pass coefficient. At a quarter of the sample rate t is 1 and the result
        // 0; at 1 kHz and 48 kHz it is about -0.877.
        slot.diffuserCoefficient = static_cast<float> ((t - 1.0) / (t + 1.0));
    }

    if (c.processor == 1)
    {
        const bool keyedToneFilter =
            c.type == toneFilterType && c.settingsFor (toneFilterType)->mode == toneFilterModeCount - 1;
        for (auto& unit : slot.filter)
        {
            unit.setModel (std::clamp (c.filterModel, 0, filterModelCount - 1));
            unit.setMode (std::clamp (c.filterMode, 0, 8));
            unit.setSecondStage (c.filterSlope24);
            // 0 stands for the default of 32 stages; other values are limited, so 200 becomes 128
            // and -5 becomes 1.
            unit.allPass.stageCount = c.diffuserStages == 0 ? 32 : std::clamp (c.diffuserStages, 1, 128);
            unit.updateCoefficients();
            // In the Tone Filter's last mode, cutoff and resonance are not written here, and a
            // configure leaves those of the units as they are.
            if (!keyedToneFilter)
                unit.setCutoffAndResonance (c.filterFrequency, c.filterResonance);
        }
    }

    // 14. Branded stages.
    if (c.type == 11)
        slot.quorrel.configure (quorrelSettingsOf (c));
    else if (c.type == 12)
        slot.kettrix.configure (kettrixSettingsOf (c));
    else if (c.type == 13)
        slot.duskel.configure (duskelSettingsOf (c));

    // 15. The impulse object of a convolution slot.
    auto* impulse = c.type == convolutionType ? const_cast<ImpulseReverb*> (c.impulse.get()) : nullptr;
    // Compares pointers, so configuring again with the same impulse lets its tail ring on. The
    // const_cast above is needed because the record holds the object as const while reset()
    // changes it.
    if (impulse != slot.impulse)
    {
        slot.impulse = impulse;
        if (impulse != nullptr)
            impulse->reset (instance);
        slot.dryDelay.restart();
    }

    // 16. The slot engine. Its sample block is wanted only while the slot
    // holds a type the engine plays; the message thread serves the change.
    const bool engineType = isSlotEngineType (c.type);
    slot.engine.setMemoryWanted (engineType);
    // The wish for memory is stated for every type, which also withdraws it, but other types must
    // not reach the engine's configure().
    if (engineType)
        slot.engine.configure (c.type, makeFxEngineSettings (*c.settingsFor (c.type)));

    // 17. A type change clears the state of a type that ran before.
    if (c.type != slot.currentType)
    {
        // A type the slot has not run before has no old state to clear. The branded stages and the
        // Tone Filter are cleared on every change to them.
        if (slot.typeSeen[(size_t) c.type] || (c.type >= 11 && c.type <= 13) || c.type == toneFilterType)
            slot.resetForType (c.type);
        // The new type may have another latency, so the dry signal delayed for the old one is
        // dropped.
        slot.dryDelay.restart();
    }

    wantFilterLines (slot, c);

    // 18. Mix law.
    const int32_t law = selectMixLaw (c);
    // -1 lies outside the 0..1 of a clamped mix, so no mix value can match the cache and gains of
    // the old law are not reused.
    if (law != slot.mixLaw)
        slot.cachedMix = -1.0f;
    slot.mixLaw = law;
    slot.currentType = c.type;
}

int FxRack::slotLatency (int slotIndex) const noexcept
{
    const int32_t type = config.slots[(size_t) slotIndex].type;
    if (type == convolutionType)
        return ImpulseReverb::latencySamples;
    if (type < 14 || type == toneFilterType)
        return 0;

    // Type and rate are read from the engine, so the result describes what is actually set up. At
    // 48 kHz the limiter gives 0.005 * 48000 = 240 samples.
    const auto& engine = slots[(size_t) slotIndex].engine;
    if (engine.getType() == spectralFormantType)
        return spectralFormantLatency;
    if (engine.getType() == lookaheadLimiterType)
        return static_cast<int> (std::ceil (dryCompensationSeconds * engine.getSampleRate()));
    return 0;
}

void FxRack::updateLatency() noexcept
{
    latencyA = latencyB = latencyPost = 0;
    for (int i = 0; i < slotCount; ++i)
    {
        const int amount = slotLatency (i);
        switch (config.slotBranch[(size_t) i])
        {
            case 0:
                latencyA += amount;
                break;
            case 1:
                latencyB += amount;
                break;
            // Branch 2, the part after the two branches; configureContent() has limited the values
            // to 0..2.
            default:
                latencyPost += amount;
                break;
        }
    }

    // Parallel branches run side by side, so the longer one counts; otherwise their delays add up.
    // With 1024 in A and 240 in B that is 1024 or 1264.
    latencyMain = config.routingMode == static_cast<int32_t> (FxRoutingMode::parallel) ? std::max (latencyA, latencyB)
                                                                                       : latencyA + latencyB;
    reportedLatency = latencyMain + latencyPost;
}

// The light path for moving mixes: it copies a handful of values and retargets the mix ramps
// without setting up the slots again.
void FxRack::updateSlotMixTargets (const FxRackConfiguration& configuration) noexcept
{
    // config no longer matches the content the key stood for, so the next keyed configure must not
    // take its shortcuts.
    configuredKey = 0;
    config.legacy.distortionDriveDb = configuration.legacy.distortionDriveDb;
    config.legacy.chorusMix = configuration.legacy.chorusMix;
    config.legacy.delayMix = configuration.legacy.delayMix;
    config.legacy.reverbMix = configuration.legacy.reverbMix;

    for (int i = 0; i < slotCount; ++i)
    {
        auto& slotConfig = config.slots[(size_t) i];
        const auto& source = configuration.slots[(size_t) i];
        slotConfig.legacy.distortionDriveDb = source.legacy.distortionDriveDb;
        slotConfig.mix = clampOr (source.mix, 0.0f, 1.0f, 0.0f);
        setRampTarget (slots[(size_t) i].mixRamp, slotConfig.mix);
    }

    // A mix ramp may just have started on an empty slot, which makes the stored count too short.
    updateEmptySlotsRampSamples();
}

void FxRack::releaseHeldControls() noexcept
{
    for (auto& slotConfig : config.slots)
    {
        for (const auto& held : heldControls)
        {
            // A label that was not found is -1, which would become a huge index in the cast below.
            if (held.control < 0)
                continue;
            // Cleared in every slot, whatever its current type, so a hold cannot come back when
            // the slot later changes to that type.
            slotConfig.settingsFor (held.type)->controlValues[(size_t) held.control] = 0.0f;
            // The engine's copy of the current type's values follows the same rule.
            if (slotConfig.type == held.type)
                slotConfig.catalogueValues[(size_t) held.control] = 0.0f;
        }
    }

    // Applies the zeros to the engines; as config itself is passed, nothing is copied over them.
    configure (config);
}

//==============================================================================
void FxRack::updatePeak (float& peakValue, float left, float right) noexcept
{
    const float value = std::max (std::abs (left), std::abs (right));
    // A result that is not finite is skipped, since one such sample would otherwise stay in the
    // meter.
    if (std::isfinite (value))
        peakValue = std::max (peakValue, value);
}

void FxRack::decayMeters (int numSamples) noexcept
{
    // An empty block counts as one sample.
    const double n = std::max (numSamples, 1);
    // Release per block, not per sample: 480 samples at 48 kHz multiply a held level by about
    // 0.972, and a held reduction by about 0.983.
    const auto fast = static_cast<float> (std::clamp (std::exp (-n / (meterInputRelease * sampleRate)), 0.0, 1.0));
    const auto slow = static_cast<float> (std::clamp (std::exp (-n / (meterReductionRelease * sampleRate)), 0.0, 1.0));

    for (int i = 0; i < meterCount; ++i)
    {
        const float value = std::isfinite (peak[(size_t) i]) ? std::max (peak[(size_t) i], 0.0f) : 0.0f;
        // The meters lie in groups of slotCount: inputs, outputs, then reductions. The branch and
        // output meters use the fast release as well.
        const bool reduction = i >= 2 * slotCount && i < 3 * slotCount;
        auto& meter = held[(size_t) i];
        // Rises at once and falls slowly. Load and store are two separate steps, so this relies on
        // one thread at a time writing the meters.
        meter.store (std::max (meter.load (std::memory_order_relaxed) * (reduction ? slow : fast), value),
                     std::memory_order_relaxed);
    }
}

void FxRack::getMeterLevels (FxRackMeterLevels& levels) const noexcept
{
    // Each meter is read on its own, so one set of levels may mix values from two neighbouring
    // blocks.
    const auto heldAt = [this] (int i) { return held[(size_t) i].load (std::memory_order_relaxed); };
    for (int i = 0; i < slotCount; ++i)
    {
        levels.inputDb[(size_t) i] = levelDb (heldAt (i));
        levels.outputDb[(size_t) i] = levelDb (heldAt (slotCount + i));
        // Passed on without levelDb(), because a reduction is not a linear level; what is not
        // finite reads as 0.
        const float reduction = heldAt (2 * slotCount + i);
        levels.reductionDb[(size_t) i] = std::isfinite (reduction) ? std::max (reduction, 0.0f) : 0.0f;
    }
    levels.branchADb = levelDb (heldAt (branchAMeter));
    levels.branchBDb = levelDb (heldAt (branchBMeter));
    levels.outputDbRack = levelDb (heldAt (outputMeter));
}

bool FxRack::serviceMemory() const noexcept
{
    // Every block hands over through its own atomics, so serving changes
    // nothing the audio thread reads without them.
    auto& servedSlots = const_cast<std::array<FxRackSlot, slotCount>&> (slots);
    bool allReserved = true;
    for (auto& slot : servedSlots)
    {
        // service() stands before the && so that it runs for every block even after one has
        // reported false.
        allReserved = slot.engine.getMemory().service() && allReserved;
        allReserved = slot.delayLines.service() && allReserved;
        for (auto& unit : slot.filter)
            allReserved = unit.lineMemory.service() && allReserved;
    }
    return allReserved;
}

// Asks ahead for the memory a coming configuration will need. It only adds wishes, because the
// present sound may still use its blocks; configureSlot() withdraws those no longer needed.
void FxRack::wantMemoryFor (const FxRackConfiguration& configuration) noexcept
{
    for (int i = 0; i < slotCount; ++i)
    {
        const auto& c = configuration.slots[(size_t) i];
        auto& slot = slots[(size_t) i];
        if (isSlotEngineType (c.type))
            slot.engine.setMemoryWanted (true);

        const auto [processor, filterModel] = processorAndFilterModelOf (c);
        if (processor == 8)
            slot.delayLines.setWanted (true);
        if (processor == 1 && filterModel == static_cast<int> (FilterModel::comb))
            for (auto& unit : slot.filter)
                unit.lineMemory.setWanted (true);
    }
}

bool FxRack::needsMemoryService() const noexcept
{
    for (const auto& slot : slots)
    {
        // Covers the same three kinds of block as serviceMemory(), but only asks and changes
        // nothing. A new kind of block must be added in both places.
        if (slot.engine.getMemory().needsService() || slot.delayLines.needsService())
            return true;
        for (const auto& unit : slot.filter)
            if (unit.lineMemory.needsService())
                return true;
    }
    return false;
}

} // namespace velmor
