/*
 * Copies cached parameter values into the synth parameter block: four sources first, then the sub,
 * noise, filter routing, audio graph and unison settings. fillSources drives it, and for each
 * source it picks an engine, reads that engine's controls, then fills the FM bank, the core, the
 * sampler and the circuit values. The order matters because later steps replace earlier results:
 * an architecture's own wave replaces the plain one and then becomes the table position, and the
 * first source's unison values give way to global ones. Some value sets are written only while
 * their switch asks for them, and otherwise stay as the block held them.
 */
#include "engine/sources/OvertoneParameterIds.h"
#include "engine/sources/SourceEngineDescriptors.h"
#include "processor/SnapshotFillParts.h"

namespace velmor::snapshotfill
{

namespace
{

// Architecture 7 plus firstArchitectureCode; resolveSourceEngine stores this code and architecture
// 7 together.
constexpr int overtoneEngine = 13;
constexpr int fmOperatorEngine = 4;
constexpr int firstArchitectureCode = 6; ///< code = architecture + 6

// Codes 0..6 go with architecture 0. That zero is what sends fillSourceModel down the path of the
// plain engine details.
struct EngineChoice
{
    int code = 0;
    int architecture = 0; ///< 0 none, else 1..7 (engine codes 7..13)
};

// With this core both value sets are copied even while their own switches are off.
constexpr int lumenSynthesisCore = 2;
constexpr int lastRatioReference = 4; ///< 0..3 a source, 4 the played note

// The copy loops take their bound from the block's array and index the cache's array with it, so
// the two sizes must agree or the read would run past the end.
static_assert (std::tuple_size_v<decltype (ParameterValueCache::Source::waveCircuitValues)> ==
               SourceBlock::waveCircuitValueCount);
static_assert (std::tuple_size_v<decltype (ParameterValueCache::Source::partialStructureValues)> ==
               SourceBlock::partialStructureValueCount);

/** True while the Overtone source edits its own partial design: the design
    then owns the structure values, so the plain partial structure is off. */
bool isOvertonePartialDesignActive (const ParameterValueCache::Source& s) noexcept
{
    // The bank number is truncated, so 1.0 up to just under 2.0 counts as bank 1. fillSourceModel
    // and fillCircuitAndStructure both ask this function, which keeps the choice of controls and
    // the structure switch in step.
    return on (s.overtoneV17) && value (s.synthesisCoreV54) < 1.5f && on (s.partialStructureV19) &&
           static_cast<int> (value (s.overtoneDesignBankV94)) == 1;
}

/** The wave-circuit and partial-structure switches, and their values when a
    switch is on or the synthesis core is 2 (which reads both sets). */
void fillCircuitAndStructure (SourceBlock& block, const ParameterValueCache::Source& s) noexcept
{
    block.spectralCore = choice (s.synthesisCoreV54, 0, 2);
    const bool coreReadsAll = block.spectralCore == lumenSynthesisCore;

    // The stored switch stays false when core 2 alone causes the copy, so a true flag still means
    // that the parameter is on.
    block.waveCircuit = on (s.waveCircuitV19);
    if (block.waveCircuit || coreReadsAll)
        for (size_t k = 0; k < block.waveCircuitValues.size(); ++k)
            block.waveCircuitValues[k] = value (s.waveCircuitValues[k]);

    block.partialStructure = on (s.partialStructureV19) && !isOvertonePartialDesignActive (s);
    if (block.partialStructure || coreReadsAll)
        for (size_t k = 0; k < block.partialStructureValues.size(); ++k)
            block.partialStructureValues[k] = value (s.partialStructureValues[k]);
}

/** The source engine code: the newest id of the family wins. */
EngineChoice resolveSourceEngine (const ParameterValueCache::Source& s) noexcept
{
    // The checks run from the oldest id to the newest, and each one that is set overwrites the
    // code before it. Reordering them would change which id wins.
    EngineChoice result;
    result.code = choice (s.engine, 0, 4);

    // Here 0 means not chosen and the rest count from one: a choice of 3 gives code 2, and 6 gives
    // code 5.
    if (const int v2 = choice (s.engineV2, 0, 6); v2 > 0)
        result.code = v2 - 1;

    if (on (s.engineV3))
        result.code = 6;

    if (on (s.overtoneV17))
    {
        result.code = overtoneEngine;
        result.architecture = 7;
    }
    else if (const int architecture = choice (s.architectureV4, 0, 6); architecture > 0)
    {
        // Architecture 1 becomes code 7 and 6 becomes 12. Code 13 comes from the Overtone switch
        // alone, which is tested first and hides this id.
        result.architecture = architecture;
        result.code = architecture + firstArchitectureCode;
    }

    return result;
}

// wave arrives holding the source's plain wave value and is replaced only when an architecture is
// active, so the caller must set it beforehand.
void fillSourceModel (SourceBlock& block, float& wave, const ParameterValueCache::Source& s) noexcept
{
    const auto engine = resolveSourceEngine (s);
    block.model = engine.code;
    block.sourceShape = choice (s.sourceShape, 0, 3);
    block.character = value (s.character) * 0.01f;
    block.drift = value (s.drift);

    if (engine.architecture == 0)
    {
        // The FM operator engine has no detail pair read here; its modelValues stay as they were,
        // and its settings come through readFmBank.
        if (engine.code != fmOperatorEngine)
        {
            const auto& detail = s.engineDetails[(size_t) std::clamp (engine.code, 0, 6)];
            block.modelValues[0] = value (detail[0]) * 0.01f;
            block.modelValues[1] = value (detail[1]) * 0.01f;
        }
        return;
    }

    // Architectures 7..13: the block of the architecture's own controls; an
    // Overtone source editing its partial design plays the design's copies.
    const bool design = engine.code == overtoneEngine && isOvertonePartialDesignActive (s);
    // Both lists share one layout: 0 shape, 1 wave, 2 character, 3 drift, 4..6 the model values.
    // An Overtone source without an active design still reads its architecture entry.
    const auto control = [&] (size_t k) {
        return design ? s.overtoneDesign[k]
                      : s.architectureControls[(size_t) (engine.code - firstArchitectureEngine)][k];
    };
    const auto& descriptor = sourceArchitectureDescriptor (engine.code);
    block.sourceShape = choice (control (0), 0, 3);
    wave = value (control (1)) * 0.01f;
    block.character = value (control (2)) * 0.01f;
    block.drift = value (control (3));

    // Each control is scaled by its own descriptor range: in a range of -1 to 1, a value of 0.5
    // gives 0.75. An empty range gives 0.
    for (size_t k = 0; k < 3; ++k)
        block.modelValues[k] =
            normaliseToRange (descriptor.controls[k].minimum, descriptor.controls[k].maximum, value (control (4 + k)));

    if (engine.code != overtoneEngine)
        return;

    // The partial levels follow while the spectrum switch (or the design's own) is on.
    const auto& levels = design ? s.overtoneDesign : s.overtoneControls;
    // In design mode either switch is enough, yet the levels then come from the design's list even
    // if the main switch turned them on.
    block.partialsOn =
        on (s.overtoneControls[overtoneSpectrumIndex]) || (design && on (s.overtoneDesign[overtoneSpectrumIndex]));
    if (block.partialsOn)
        for (size_t k = 0; k < block.partialLevels.size(); ++k)
            block.partialLevels[k] = value (levels[overtoneSpectrumIndex + 1 + k]) * 0.01f;
}

// Serves both the four per-source banks and the shared bank, so a change of scaling here reaches
// all five.
void readFmBank (FmOperatorBankSettings& bank, const ParameterValueCache::FmBank& p) noexcept
{
    // Truncates toward zero rather than rounding, so 2.9 selects 2.
    bank.algorithm = static_cast<int32_t> (std::trunc (value (p.algorithm)));
    bank.index = value (p.index) * 0.01f;
    bank.feedback = value (p.feedback) * 0.01f;
    bank.modulationSource = static_cast<int32_t> (std::trunc (value (p.modSource)));
    bank.modulationDepth = value (p.modDepth) * 0.01f;

    for (size_t op = 0; op < 4; ++op)
    {
        // The position in the array gives the meaning: ratio, level, attack, decay, sustain,
        // release. Times are scaled by 0.001, so 250 becomes 0.25; the ratio is taken as it is.
        const auto& o = p.operators[op];
        auto& target = bank.operators[op];
        target.ratio = value (o[0]);
        target.level = value (o[1]) * 0.01f;
        target.attack = value (o[2]) * 0.001f;
        target.decay = value (o[3]) * 0.001f;
        target.sustain = value (o[4]) * 0.01f;
        target.release = value (o[5]) * 0.001f;
    }
}

// These are first values for some fields: fillSources later replaces the table position of
// architecture sources and most unison fields of source index 0.
void fillSourceCore (SynthParameterBlock& synth, const ParameterValueCache& values, size_t n) noexcept
{
    const auto& s = values.sources[n];
    auto& core = synth.sourceCore;

    core.wavetablePosition[n] = percent (s.wavetablePosition);
    core.phase[n] = snapshotconv::phaseValue (value (s.phaseDegrees));
    core.pan[n] = bipolar (s.pan);
    core.coarseSemitones[n] = static_cast<int32_t> (std::trunc (value (s.coarseSemitones)));
    core.fineCents[n] = value (s.fineCents);
    core.gain[n] = level (s.gain);
    core.warpMode[n] = static_cast<int32_t> (std::trunc (value (s.warpMode)));
    core.warpAmount[n] = value (s.warpAmount);

    // Unison: the versioned per-source count, replaced by the reference count when set.
    int unison = choice (s.unisonV2, 1, 8);
    // A reference of 0 leaves the versioned count in place. With a count of 4 and a reference of
    // 12 the result is 12, so the reference can go past the older limit of 8.
    if (const int reference = choice (s.referenceUnisonV6, 0, 16); reference > 0)
        unison = std::max (reference, 1);
    core.unisonVoices[n] = unison;
    core.detuneCents[n] = clamped (s.detuneV2, 0.0f, 200.0f);
    core.stereoSpread[n] = scaledClamped (s.spreadV2, 0.01f, -1.0f, 1.0f);
    core.randomPhase[n] = scaledClamped (s.randomPhaseV2, 0.01f, 0.0f, 1.0f);
}

/** The sample player, grain cloud, spectral mask and grain phase lock of one source. */
void fillSampler (SourceBlock& block, const ParameterValueCache::SourceSampler& s, int transportMask, size_t n) noexcept
{
    block.sampleEnvelope = on (s.sample);
    block.sampleAttackSeconds = value (s.sampleAttack) * 0.001f;
    block.sampleDecaySeconds = value (s.sampleDecay) * 0.001f;
    block.sampleSustain = value (s.sampleSustain) * 0.01f;
    block.sampleReleaseSeconds = value (s.sampleRelease) * 0.001f;

    // One parameter carries three states: below 0.5 both flags are off, from 0.5 the first is on,
    // and from 1.5 both are on.
    const float playback = value (s.playback);
    block.playback = playback >= 0.5f;
    block.playbackSecondFlag = playback >= 1.5f;
    block.loopMode = choice (s.loopMode, 0, 2);
    // Bit n belongs to source index n: a mask of 5 (binary 0101) turns this on for indices 0 and
    // 2.
    block.sampleTransport = ((transportMask >> n) & 1) != 0;
    block.loopStart = value (s.loopStart) * 0.01f;
    // Keeps the loop from ending before it starts: a start of 60 and an end of 40 give 0.6 for
    // both. loopStart must therefore be stored first.
    block.loopEnd = std::max (value (s.loopEnd) * 0.01f, block.loopStart);
    block.loopFade = value (s.loopFade) * 0.01f;
    block.randomStart = value (s.randomStart) * 0.01f;
    block.keyLow = choice (s.keyLow, 0, 127);
    // The lower limit is the keyLow stored just above, so these two lines must keep their order.
    block.keyHigh = choice (s.keyHigh, block.keyLow, 127);
    block.scanRate = value (s.scanRate) * 0.01f;
    block.freeze = on (s.freeze);
    block.spectralLowHz = value (s.spectralLow);
    // The low edge bounds the high one, so the band can shrink to zero width but not turn over.
    block.spectralHighHz = std::max (value (s.spectralHigh), block.spectralLowHz);
    block.spectralMix = value (s.spectralMix) * 0.01f;

    block.grain = on (s.grain);
    block.grainDensityMode = on (s.grainDensityMode);
    block.grainLengthSeconds = value (s.grainLength) * 0.001f;
    block.grainDensity = value (s.grainDensity);
    block.grainPitchRandom = value (s.grainPitchRandom);
    block.grainKeyTrack = on (s.grainKeyTrack);
    const float window = value (s.grainWindow);
    // The finite test comes before lround, whose result is unspecified for NaN or infinity. Other
    // values round first and are then limited: 0.5 gives 1, and 1.7 rounds to 2 and ends as 1.
    block.grainWindow = std::isfinite (window) ? std::clamp (static_cast<int32_t> (std::lround (window)), 0, 1) : 0;
    block.grainSkew = clamped (s.grainSkew, -100.0f, 100.0f);
    block.grainPrime = on (s.grainPrime);
    block.grainGain = clampedDbGain (s.grainGain);

    // The spectral mask's 16 levels travel in the source's lanes.
    block.lanesOn = on (s.spectralMask);
    // Shift, mix and levels are copied whether or not the mask is on, unlike the circuit and
    // partial values.
    block.laneValue = value (s.spectralMaskShift);
    block.lanePercent = value (s.spectralMaskMix) * 0.01f;
    for (size_t k = 0; k < block.lanes.size(); ++k)
        block.lanes[k] = value (s.spectralMaskLevels[k]) * 0.01f;

    // Ratio tuning: the reference 4 ("Note") is the source's own played pitch.
    block.ratioTuning = on (s.pitch);
    block.ratioReference = choice (s.pitchSource, 0, lastRatioReference);
    block.ratioPosition = value (s.pitchRatio);
    block.ratioOffsetHz = value (s.pitchHz);

    const int lock = choice (s.grainPhaseLock, 0, 2);
    // Choice 2 sets both flags, so strict implies locked; choice 1 sets only the first.
    block.grainPhaseLock = lock >= 1;
    block.grainPhaseLockStrict = lock == 2;
}

} // namespace

void fillSources (SynthParameterBlock& synth, const ParameterValueCache& values) noexcept
{
    const auto& g = values.global;
    auto& switches = synth.sourceSwitches;

    for (size_t n = 0; n < 4; ++n)
    {
        const auto& s = values.sources[n];
        auto& block = synth.sources[n];

        switches.sourceEnabled[n] = on (s.enabled);
        // Must precede fillSourceModel, which receives this element by reference and may overwrite
        // it; the table position of an architecture source is then taken from the result.
        switches.waves[n] = value (s.wave) * 0.01f;
        fillSourceModel (block, switches.waves[n], s);
        readFmBank (switches.sourceFmBanks[n], s.fm);
        synth.voiceExtras.ownFmBank[n] = on (s.fmOwn);
        fillSourceCore (synth, values, n);
        fillSampler (block, values.samplers[n], choice (g.sampleTransportMask, 0, 15), n);
        // Where time and spectral playback start: the instrument start control.
        block.playbackPosition = percent (s.instrumentStart);

        // An architecture source plays its Wave value as the table position.
        if (block.model > 6)
            synth.sourceCore.wavetablePosition[n] = std::clamp (switches.waves[n], 0.0f, 1.0f);

        // Sets block.spectralCore, which is copied into voiceExtras below, so it has to run before
        // that copy.
        fillCircuitAndStructure (block, s);
        block.pitchQuantize = on (s.pitchQuantize);
        // 4095 is twelve set bits, the widest mask accepted.
        block.pitchScaleMask = choice (s.pitchScale, 0, 4095);
        synth.voiceExtras.synthesisCore[n] = block.spectralCore;
        synth.contours.pitchQuantize[n] = block.pitchQuantize;
        synth.contours.pitchScaleMask[n] = block.pitchScaleMask;
        synth.filterRouting.sourceFilterRoute[n] = choice (s.filterRoute, 0, 3);
    }

    // Source 1 keeps its oldest unison ids.
    auto& core = synth.sourceCore;
    // Has to follow the loop, which also writes index 0 of these arrays except unisonPhaseSpread;
    // moved before it, the global values would be lost.
    core.randomPhase[0] = percent (g.randomPhase);
    core.unisonPhaseSpread[0] = percent (g.unisonPhaseSpread);
    core.unisonVoices[0] = choice (g.unisonVoices, 1, 16);
    core.detuneCents[0] = value (g.detuneCents);
    core.stereoSpread[0] = percent (g.stereoSpread);

    readFmBank (switches.sharedFmBank, values.sharedFm);
    switches.subEnabled = on (g.subEnabled);
    switches.noiseEnabled = on (g.noiseEnabled);

    auto& subNoise = synth.subNoise;
    subNoise.subWaveform = choice (g.subWaveform, 0, 1);
    // The older id gives -1 or -2. The newer one replaces it when it is above 0: 1 gives 0, 3
    // gives -2 and 5 gives -4.
    subNoise.subOctave = value (g.subOctave) < 0.5f ? -1 : -2;
    subNoise.subOctaveV2 = choice (g.subOctaveV2, 0, 5);
    if (subNoise.subOctaveV2 > 0)
        subNoise.subOctave = 1 - subNoise.subOctaveV2;
    subNoise.subSource = on (g.subSourceV2);
    subNoise.subGain = level (g.subGain);
    subNoise.noiseGain = level (g.noiseGain);
    subNoise.noiseType = choice (g.noiseType, 0, 2);
    // Extensions 1..12 continue after the base types 0..2 and become 3..14; 0 keeps the base type.
    if (const int extension = choice (g.noiseExtension, 0, 12); extension > 0)
        subNoise.noiseType = extension + 2;

    auto& routing = synth.filterRouting;
    routing.subFilterRoute = choice (g.subFilterRoute, 0, 3);
    routing.noiseFilterRoute = choice (g.noiseFilterRoute, 0, 3);
    routing.syncMode = choice (g.syncMode, 0, 1);
    routing.fmAmount = percent (g.fmAmount);
    routing.ringAmount = percent (g.ringAmount);

    const auto& a = values.audioGraph;
    auto& graph = synth.audioGraph;
    graph.referencePdUnipolar = on (a.referencePdUnipolar);
    graph.audioGraphEnabled = on (a.enabled);
    graph.audioGraphDEnabled = on (a.dEnabled);
    graph.audioGraphBalanceLaw = on (a.balanceLaw);
    graph.seriesToParallel = percent (a.seriesToParallel);
    graph.voiceSend = value (a.voiceSend) * 0.01f;
    graph.independentUnison = on (a.independentUnison);

    synth.voiceExtras.unisonCurve = percent (g.unisonCurve);
    synth.voiceExtras.unisonRandomDetune = clamped (g.unisonRandomDetune, 0.0f, 50.0f);
    synth.voiceExtras.unisonRandomPan = percent (g.unisonRandomPan);
}

} // namespace velmor::snapshotfill
