#include "engine/filters/FilterBitEquality.h"
#include "engine/filters/FilterUnit.h"

#include <array>
#include <cstddef>

// Twin channels on a record path (FilterRecordPath): the solved circuits and
// the clean model's response stages keep every state of their sample in one
// record of the channel. Two channels whose records are the same bits, in
// the same settings, give the same output and the same next record for the
// same input; so the second takes over the first one's whole record instead
// of running the sample. One row per record: its bit comparison and its
// take-over; a new record path joins with one row.

namespace velmor
{
namespace
{
using filterBits::same;

// Every field of each record is compared, the caches of its design included,
// so that taking the leader's whole record over changes nothing a sample of
// the follower's own would not. A field added to a record changes its size
// and stops the build here until its comparison below takes it in.
static_assert (sizeof (HalfbandOversampler2x) == 13 * sizeof (double), "compare the new field below");
static_assert (sizeof (CircuitFilterModel) == 520,
               "compare the new field in sameCircuit, and take it over in takeOverCircuitSample if a sample writes it");
static_assert (sizeof (VoltageLadderModel) == 264, "compare the new field in sameVoltageLadder");
static_assert (sizeof (SteepKernel) == 416, "compare the new field in sameSteepKernel");
static_assert (sizeof (TabledResponseStage) == 176, "compare the new field in sameTabledStage");
static_assert (sizeof (ResponseBiquadStage) == 120, "compare the new field in sameResponseBiquad");
static_assert (sizeof (ResponseCascadeStage) == 144, "compare the new field in sameResponseCascade");

bool sameValues (const double (&a)[3], const double (&b)[3]) noexcept
{
    return same (a[0], b[0]) && same (a[1], b[1]) && same (a[2], b[2]);
}

bool sameOversampler (const HalfbandOversampler2x& a, const HalfbandOversampler2x& b) noexcept
{
    return sameValues (a.upStatesA, b.upStatesA) && sameValues (a.upStatesB, b.upStatesB) &&
           sameValues (a.downStatesA, b.downStatesA) && sameValues (a.downStatesB, b.downStatesB) &&
           same (a.delayedBranch, b.delayedBranch);
}

bool sameClipper (const AdaaSoftClip& a, const AdaaSoftClip& b) noexcept
{
    return same (a.previous, b.previous) && a.started == b.started;
}

bool sameSection (const CircuitFilterModel::Section& a, const CircuitFilterModel::Section& b) noexcept
{
    return same (a.bandState, b.bandState) && same (a.lowState, b.lowState) && same (a.band, b.band) &&
           same (a.previousBand, b.previousBand) && same (a.low, b.low) && same (a.previousLow, b.previousLow);
}

bool sameCircuit (const CircuitFilterModel& a, const CircuitFilterModel& b) noexcept
{
    // The states first: they are what differs when anything does.
    return same (a.states, b.states) && same (a.outputs, b.outputs) && same (a.previousOutputs, b.previousOutputs) &&
           sameSection (a.sections[0], b.sections[0]) && sameSection (a.sections[1], b.sections[1]) &&
           same (a.dcTracker, b.dcTracker) && same (a.envelope, b.envelope) && same (a.lastInput, b.lastInput) &&
           same (a.preStates, b.preStates) && sameClipper (a.inputClipper, b.inputClipper) &&
           sameClipper (a.outputClipper, b.outputClipper) && sameOversampler (a.oversampler, b.oversampler) &&
           a.lastNewtonPasses == b.lastNewtonPasses && same (a.baseRate, b.baseRate) &&
           same (a.internalRate, b.internalRate) && same (a.g, b.g) && same (a.scaledG, b.scaledG) &&
           same (a.preStageCoefficient, b.preStageCoefficient) && same (a.highPassCoefficient, b.highPassCoefficient) &&
           same (a.dcCoefficient, b.dcCoefficient) && same (a.attackCoefficient, b.attackCoefficient) &&
           same (a.releaseCoefficient, b.releaseCoefficient) && same (a.cutoffHz, b.cutoffHz) &&
           same (a.resonance, b.resonance) && same (a.loopResonance, b.loopResonance) &&
           same (a.cachedCutoffHz, b.cachedCutoffHz) && same (a.cachedResonance, b.cachedResonance) &&
           a.circuitKind == b.circuitKind && a.oversamplingFactor == b.oversamplingFactor && a.response == b.response &&
           a.steep24Db == b.steep24Db && same (a.p1, b.p1) && same (a.p2, b.p2) && a.duoRevision == b.duoRevision &&
           a.dcHighPass == b.dcHighPass && same (a.rawControls, b.rawControls) &&
           a.rawDuoRevision == b.rawDuoRevision && a.rawDcHighPass == b.rawDcHighPass;
}

bool sameVoltageLadder (const VoltageLadderModel& a, const VoltageLadderModel& b) noexcept
{
    return same (a.states, b.states) && same (a.outputs, b.outputs) && same (a.previousOutputs, b.previousOutputs) &&
           same (a.loopInput, b.loopInput) && same (a.previousLoopInput, b.previousLoopInput) &&
           same (a.previousInput, b.previousInput) && same (a.dcTracker, b.dcTracker) &&
           a.lastNewtonPasses == b.lastNewtonPasses && same (a.sampleRate, b.sampleRate) && same (a.g, b.g) &&
           same (a.k, b.k) && same (a.inputGain, b.inputGain) && same (a.outputGain, b.outputGain) &&
           same (a.postGain, b.postGain) && same (a.highLoopWeight, b.highLoopWeight) &&
           same (a.lowCutoffWeight, b.lowCutoffWeight) && same (a.lowLoopWeight, b.lowLoopWeight) &&
           a.recompute == b.recompute && same (a.bias, b.bias) && same (a.saturatedBias, b.saturatedBias) &&
           same (a.dcCoefficient, b.dcCoefficient) && same (a.cachedEffectiveCutoffHz, b.cachedEffectiveCutoffHz) &&
           same (a.cachedDrive, b.cachedDrive) && same (a.cachedCutoffHz, b.cachedCutoffHz) &&
           same (a.cachedResonance, b.cachedResonance);
}

bool sameCascade (const SteepKernel::Cascade& a, const SteepKernel::Cascade& b) noexcept
{
    for (std::size_t i = 0; i < a.states.size(); ++i)
        if (!same (a.states[i], b.states[i]))
            return false;
    return same (a.g, b.g) && same (a.a1, b.a1) && same (a.a2, b.a2) && same (a.a3, b.a3);
}

bool sameSteepKernel (const SteepKernel& a, const SteepKernel& b) noexcept
{
    return sameCascade (a.cascadeA, b.cascadeA) && sameCascade (a.cascadeB, b.cascadeB) && a.response == b.response &&
           same (a.sampleRate, b.sampleRate) && same (a.cachedCutoffHz, b.cachedCutoffHz) &&
           same (a.cachedSpread, b.cachedSpread);
}

bool sameTabledSection (const TabledResponseStage::Section& a, const TabledResponseStage::Section& b) noexcept
{
    return same (a.ic1, b.ic1) && same (a.ic2, b.ic2) && same (a.g, b.g) && same (a.k, b.k) && same (a.a1, b.a1) &&
           same (a.a2, b.a2) && same (a.a3, b.a3);
}

bool sameTabledStage (const TabledResponseStage& a, const TabledResponseStage& b) noexcept
{
    return sameTabledSection (a.designed, b.designed) && sameTabledSection (a.fixedLow, b.fixedLow) &&
           same (a.highPassState, b.highPassState) && same (a.sampleRate, b.sampleRate) &&
           same (a.cachedCutoffHz, b.cachedCutoffHz) && same (a.cachedResonance, b.cachedResonance) &&
           same (a.amount, b.amount) && same (a.levelCompensation, b.levelCompensation) &&
           same (a.mixCoefficient, b.mixCoefficient) && same (a.highPassG, b.highPassG);
}

bool sameResponseBiquad (const ResponseBiquadStage& a, const ResponseBiquadStage& b) noexcept
{
    return same (a.states, b.states) && same (a.previousOutput, b.previousOutput) && a.response == b.response &&
           same (a.sampleRate, b.sampleRate) && same (a.cachedCutoffHz, b.cachedCutoffHz) &&
           same (a.cachedResonance, b.cachedResonance) && same (a.G, b.G) && same (a.k, b.k) &&
           same (a.solveFactor, b.solveFactor) && same (a.outputGain, b.outputGain) && same (a.emphasis, b.emphasis) &&
           a.steep == b.steep && a.onePoleSwitch == b.onePoleSwitch;
}

bool sameResponseCascade (const ResponseCascadeStage& a, const ResponseCascadeStage& b) noexcept
{
    for (std::size_t i = 0; i < a.sections.size(); ++i)
        if (!same (a.sections[i], b.sections[i]))
            return false;
    return same (a.onePoleState, b.onePoleState) && same (a.sampleRate, b.sampleRate) && same (a.g, b.g) &&
           same (a.k, b.k) && same (a.a1, b.a1) && same (a.a2, b.a2) && same (a.a3, b.a3) && same (a.level, b.level) &&
           same (a.cachedCutoffHz, b.cachedCutoffHz) && same (a.cachedResonance, b.cachedResonance) &&
           a.family == b.family && a.order == b.order && a.stageIndex == b.stageIndex && a.onePole == b.onePole;
}

/** The fields CircuitFilterModel::process writes: its input, follower,
    pre-stage, ladder, section, clipper and tracker states, the pass count
    and the oversampler. The coefficients, controls and caches are written
    only by the setters and the parameter step, which move the channel's
    count, so a twin that has just followed a sample holds them already. */
void takeOverCircuitSample (FilterUnit& follower, const FilterUnit& leader) noexcept
{
    auto& to = follower.circuitModel;
    const auto& from = leader.circuitModel;
    to.envelope = from.envelope;
    to.lastInput = from.lastInput;
    to.preStates = from.preStates;
    to.states = from.states;
    to.outputs = from.outputs;
    to.previousOutputs = from.previousOutputs;
    to.sections = from.sections;
    to.lastNewtonPasses = from.lastNewtonPasses;
    to.inputClipper = from.inputClipper;
    to.outputClipper = from.outputClipper;
    to.dcTracker = from.dcTracker;
    if (from.oversamplingFactor == 2)
        to.oversampler = from.oversampler;
}

/** One record path: the bit comparison of its record in two channels, the
    take-over of the whole record, and of the part a sample writes (for a
    twin that follows one sample). */
struct RecordTwinRow
{
    bool (*twins) (const FilterUnit&, const FilterUnit&) noexcept;
    void (*takeOver) (FilterUnit&, const FilterUnit&) noexcept;
    void (*followSample) (FilterUnit&, const FilterUnit&) noexcept;
};

template <auto member, auto compare>
bool recordTwins (const FilterUnit& a, const FilterUnit& b) noexcept
{
    return compare (a.*member, b.*member);
}

template <auto member>
void takeOverRecord (FilterUnit& follower, const FilterUnit& leader) noexcept
{
    follower.*member = leader.*member;
}

bool noRecordTwins (const FilterUnit&, const FilterUnit&) noexcept
{
    return false;
}

void takeOverNothing (FilterUnit&, const FilterUnit&) noexcept {}

template <auto member, auto compare>
constexpr RecordTwinRow recordRow() noexcept
{
    return { recordTwins<member, compare>, takeOverRecord<member>, takeOverRecord<member> };
}

/** By FilterRecordPath. */
constexpr std::array<RecordTwinRow, filterRecordPathCount> recordTwinRows{ {
    { noRecordTwins, takeOverNothing, takeOverNothing },
    { recordTwins<&FilterUnit::circuitModel, sameCircuit>, takeOverRecord<&FilterUnit::circuitModel>, takeOverCircuitSample },
    recordRow<&FilterUnit::voltageLadder, sameVoltageLadder>(),
    recordRow<&FilterUnit::steepKernel, sameSteepKernel>(),
    recordRow<&FilterUnit::tabledStage, sameTabledStage>(),
    recordRow<&FilterUnit::responseBiquad, sameResponseBiquad>(),
    recordRow<&FilterUnit::responseCascade, sameResponseCascade>(),
} };

const RecordTwinRow& rowOf (FilterRecordPath path) noexcept
{
    return recordTwinRows[static_cast<std::size_t> (path)];
}

} // namespace

bool FilterUnit::isRecordTwinOf (const FilterUnit& other) const noexcept
{
    // Everything a record path's sample reads besides its record: the
    // configuration that chooses the path, the drive shaper's cache, the dry
    // mix and the change-over. The sample moves nothing else of the channel
    // (the post filters and the other paths keep their states).
    const FilterRecordPath path = recordPath();
    return !suspended && !other.suspended && path != FilterRecordPath::none && path == other.recordPath() &&
           model == other.model && response == other.response && secondStage == other.secondStage &&
           same (cachedDrive, other.cachedDrive) && same (driveNormaliser, other.driveNormaliser) &&
           same (mixSmoothing, other.mixSmoothing) && same (dryTarget, other.dryTarget) &&
           same (dryCurrent, other.dryCurrent) && changeOverPending == other.changeOverPending &&
           same (changeOverOffset, other.changeOverOffset) &&
           (!changeOverPending || same (lastOutput, other.lastOutput)) && rowOf (path).twins (*this, other);
}

void FilterUnit::takeOverRecordFrom (const FilterUnit& twin) noexcept
{
    rowOf (recordPath()).takeOver (*this, twin);
}

void FilterUnit::copyRecordStatesFrom (const FilterUnit& twin) noexcept
{
    markChanged();
    rowOf (recordPath()).followSample (*this, twin);
    copyOutputStatesFrom (twin);
}

} // namespace velmor
