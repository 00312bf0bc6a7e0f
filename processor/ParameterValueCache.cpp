/*
 * Fills a ParameterValueCache with pointers to the parameters' live values, so that a reader
 * follows a pointer instead of looking up an id. ParameterValueCache::resolve is the full walk:
 * the resolve functions build each entry's id as text and a Resolver asks the given lookup for it,
 * collecting the ids that give null. resolveByLayoutPosition avoids that text work for a layout
 * already seen. It runs the walk once against an array with one atomic per layout position,
 * records which position each entry took, keeps that for the process, and fills later caches by
 * copying pointers out of the layout's rawValues. So rawValues must be bound before it is called,
 * or it falls back to the walk by id.
 */
#include "processor/ParameterValueCache.h"

#include "engine/sources/OvertoneParameterIds.h"
#include "fx/rack/FxTypeCatalogue.h"
#include "processor/FxSlotFixedControls.h"
#include "processor/KeptLatest.h"
#include "processor/ParameterIndexMap.h"
#include "processor/ParameterValuePositions.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace velmor
{

namespace
{

// Indexed by the value number inside a graphic node, so the order here must be the order in which
// a node's values are read. A nodeValueCount above four would still build and leave null suffixes
// at the end.
constexpr const char* graphicNodeSuffixes[FilterBindingRecord::nodeValueCount] = {
    "EnabledV164", "PositionV164", "StrengthV164", "KindV166"
};

// The position in this list is the second index of FmBank::operators: operators[0][1] is the first
// operator's Level. Reordering the suffixes would bind ids to the wrong entries without any error.
constexpr const char* fmOperatorSuffixes[6] = { "Ratio", "Level", "Attack", "Decay", "Sustain", "Release" };

/** Where a resolve put each entry: the entry's byte offset in the cache and
    the value it took (see resolveByLayoutPosition). */
struct SlotRecorder
{
    // Start of the cache that offsets are measured from. It must be set before the first entry is
    // added, and the entries must lie inside that same object.
    const char* cache = nullptr;
    // Offset and value pairs in the order in which the entries were resolved.
    std::vector<std::pair<size_t, ParameterValuePointer>> slots;

    // Takes the entry by reference because its address is what gets recorded; a copy would have an
    // address outside the cache.
    void add (const ParameterValuePointer& slot, ParameterValuePointer value)
    {
        // The distance in bytes from the cache's start holds for any other ParameterValueCache
        // too, so an entry found 24 bytes in here is written 24 bytes in there.
        slots.emplace_back (static_cast<size_t> (reinterpret_cast<const char*> (&slot) - cache), value);
    }

    /** Every entry of a record that holds nothing but value pointers. */
    template <typename PointerRecord>
    void addRecord (const PointerRecord& record)
    {
        // Makes the walk below end exactly at the record's end. It checks the size alone: a record
        // with a pointer-sized member of another kind would pass and have that member recorded as
        // an entry.
        static_assert (sizeof (PointerRecord) % sizeof (ParameterValuePointer) == 0);
        const auto* bytes = reinterpret_cast<const char*> (&record);
        for (size_t at = 0; at < sizeof (PointerRecord); at += sizeof (ParameterValuePointer))
        {
            // The pointer is copied out of the record's bytes, so the walk needs neither the
            // member names nor an array of pointers at that address.
            ParameterValuePointer value = nullptr;
            std::memcpy (&value, bytes + at, sizeof (value));
            slots.emplace_back (static_cast<size_t> (bytes + at - cache), value);
        }
    }
};

/** The recorder of the resolve that runs on this thread, if one is recorded. */
thread_local SlotRecorder* activeSlotRecorder = nullptr;

/** Looks ids up in the tree and counts what it cannot find; with a recorder,
    notes where each entry went. Message thread. */
class Resolver
{
public:
    // The recorder is picked up here, once, so recording has to be switched on before the Resolver
    // is made. Because it comes from the thread and not from an argument, the separate Resolver in
    // bindFilterParameters reports to the same recorder. The lookup, the list and the counter are
    // held by reference and must outlive this object.
    Resolver (const ParameterValueLookup& l, juce::StringArray& missing, int& resolved)
        : lookup (l)
        , missingIds (missing)
        , resolvedCount (resolved)
        , slotRecorder (activeSlotRecorder)
    {
    }

    // Overwrites the entry in any case: an id that is not found leaves null in it, not the pointer
    // of an earlier resolve.
    void operator() (ParameterValuePointer& slot, const juce::String& id)
    {
        slot = lookup (id);
        // Counts the entries asked for, found or not; the number found is this count less the
        // missing ones.
        ++resolvedCount;

        // An id that two entries ask for is listed twice when it is missing, since the list counts
        // entries and not distinct ids.
        if (slot == nullptr)
            missingIds.add (id);
        // The entry is passed twice on purpose: the first argument gives its address, the second
        // the pointer it now holds.
        if (slotRecorder != nullptr)
            slotRecorder->add (slot, slot);
    }

private:
    const ParameterValueLookup& lookup;
    juce::StringArray& missingIds;
    // Refers to the caller's counter, which in ParameterValueCache::resolve is the cache's own
    // resolvedCount.
    int& resolvedCount;
    SlotRecorder* slotRecorder;
};

// Joins a prefix and a number without padding: "osc" and 2 give "osc2". The number is written as
// given, so callers with an index from 0 add the 1 themselves.
juce::String unit (const char* prefix, int number)
{
    return juce::String (prefix) + juce::String (number);
}

// Binds one bank of 5 shared entries and 4 operators of 6 entries, 29 in all. The same code serves
// the shared bank, whose prefix "fm4" gives "fm4Algorithm", and a source's own bank, where
// "osc2Fm4" gives "osc2Fm4Algorithm".
void resolveFmBank (Resolver& r, ParameterValueCache::FmBank& bank, const juce::String& prefix)
{
    r (bank.algorithm, prefix + "Algorithm");
    r (bank.index, prefix + "Index");
    r (bank.feedback, prefix + "Feedback");
    r (bank.modSource, prefix + "ModSource");
    r (bank.modDepth, prefix + "ModDepth");

    // Operators count from 0 in the array and from 1 in the id: op 0 with field 1 and the prefix
    // "fm4" is "fm4Op1Level".
    for (int op = 0; op < 4; ++op)
        for (int field = 0; field < 6; ++field)
            r (bank.operators[(size_t) op][(size_t) field],
               prefix + "Op" + juce::String (op + 1) + fmOperatorSuffixes[field]);
}

// Binds one source; number counts from 1. Nothing here picks between entries that exist in several
// versions, such as engine, engineV2 and engineV3: each gets its own pointer.
void resolveSource (Resolver& r, ParameterValueCache::Source& s, int number)
{
    const auto p = unit ("osc", number);
    // Six entries of source 1 have ids without the "osc1" prefix: wavetable position, phase, pan,
    // coarse, fine and gain. Its other ids are numbered like those of the other sources.
    const bool first = number == 1;

    r (s.enabled, p + "Enabled");
    r (s.wave, p + "Wave");
    r (s.wavetablePosition, first ? juce::String ("wavetablePosition") : p + "WavetablePosition");
    r (s.phaseDegrees, first ? juce::String ("phaseDegrees") : p + "PhaseDegrees");
    r (s.pan, first ? juce::String ("pan") : p + "Pan");
    r (s.coarseSemitones, first ? juce::String ("coarseSemitones") : p + "CoarseSemitones");
    r (s.fineCents, first ? juce::String ("fineCents") : p + "FineCents");
    // Here the word changes as well as the prefix: source 1 has "oscillatorGain", source 2
    // "osc2Gain".
    r (s.gain, first ? juce::String ("oscillatorGain") : p + "Gain");
    r (s.instrumentStart, p + "InstrumentStart");
    r (s.engine, p + "Engine");
    r (s.sourceShape, p + "SourceShape");
    r (s.character, p + "Character");
    r (s.drift, p + "Drift");
    r (s.engineV2, p + "EngineV2");
    r (s.engineV3, p + "EngineV3");
    r (s.architectureV4, p + "ArchitectureV4");
    r (s.overtoneV17, p + "OvertoneV17");
    r (s.synthesisCoreV54, p + "SynthesisCoreV54");
    r (s.waveCircuitV19, p + "WaveCircuitV19");
    r (s.partialStructureV19, p + "PartialStructureV19");
    r (s.overtoneDesignBankV94, p + "OvertoneDesignBankV94");

    // The loop below runs to overtoneControlCount and uses k in both overtoneControls and
    // overtoneDesign, so both arrays need that length. A changed count stops the build here
    // instead of leaving entries unbound or writing past the end.
    static_assert (std::tuple_size_v<decltype (s.overtoneControls)> == overtoneControlCount);
    for (int k = 0; k < overtoneControlCount; ++k)
    {
        // makeOvertoneParameterId is given the source counted from 0, so source 1 passes 0. Its
        // last argument separates the control's id from the design id of the same k.
        r (s.overtoneControls[(size_t) k], makeOvertoneParameterId (number - 1, k, false));
        r (s.overtoneDesign[(size_t) k], makeOvertoneParameterId (number - 1, k, true));
    }

    // The array's own size sets the number of ids asked for, so a longer array needs parameters to
    // match. Entry 0 of source 1 is "osc1WaveCircuitP1V19".
    for (size_t k = 0; k < s.waveCircuitValues.size(); ++k)
        r (s.waveCircuitValues[k], p + "WaveCircuitP" + juce::String (k + 1) + "V19");
    for (size_t k = 0; k < s.partialStructureValues.size(); ++k)
        r (s.partialStructureValues[k], p + "PartialStructureP" + juce::String (k + 1) + "V19");

    // Index a stands for architecture a + 7, so the rows are 7 to 13. For source 1, [0][0] is
    // "osc1Architecture7Shape" and [6][6] is "osc1Architecture13P3".
    static constexpr const char* architectureSuffixes[7] = { "Shape", "Wave", "Character", "Drift", "P1", "P2", "P3" };
    for (int a = 0; a < 7; ++a)
        for (int k = 0; k < 7; ++k)
            r (s.architectureControls[(size_t) a][(size_t) k],
               p + "Architecture" + juce::String (a + 7) + architectureSuffixes[k]);

    // Engine 4 (FM operators) has no detail controls; its entries point at engine 0's.
    for (int engine = 0; engine < 7; ++engine)
        for (int k = 0; k < 2; ++k)
            r (s.engineDetails[(size_t) engine][(size_t) k],
               p + "EngineDetail" + juce::String (engine == 4 ? 0 : engine) + "P" + juce::String (k + 1));

    r (s.fmOwn, p + "FmOwn");
    resolveFmBank (r, s.fm, p + "Fm4");
    r (s.unisonV2, p + "UnisonV2");
    r (s.detuneV2, p + "DetuneV2");
    r (s.spreadV2, p + "SpreadV2");
    r (s.randomPhaseV2, p + "RandomPhaseV2");
    r (s.referenceUnisonV6, p + "ReferenceUnisonV6");
    r (s.filterRoute, p + "FilterRoute");
    r (s.sourceFilter, p + "SourceFilter");
    r (s.bothFilters34, p + "BothFilters34");
    r (s.warpMode, p + "WarpMode");
    r (s.warpAmount, p + "WarpAmount");
    r (s.pitchQuantize, p + "PitchQuantizeV220");
    r (s.pitchScale, p + "PitchScaleV220");
}

// Binds the sampler entries of one source. They live in a record of their own but share the
// source's "osc" prefix and number.
void resolveSampler (Resolver& r, ParameterValueCache::SourceSampler& s, int number)
{
    const auto p = unit ("osc", number);
    // Pairs the address of an entry in this particular record with its suffix, so the table is
    // rebuilt on each call and cannot be static. Pairing by name keeps the order of the rows free:
    // moving a row changes nothing but the order of the lookups.
    const std::pair<ParameterValuePointer*, const char*> ids[] = {
        { &s.sample, "VectorSampleV88" },
        { &s.sampleAttack, "VectorSampleAttackV88" },
        { &s.sampleDecay, "VectorSampleDecayV88" },
        { &s.sampleSustain, "VectorSampleSustainV88" },
        { &s.sampleRelease, "VectorSampleReleaseV88" },
        { &s.playback, "VectorPlaybackV90" },
        { &s.loopMode, "VectorLoopModeV90" },
        { &s.loopStart, "VectorLoopStartV90" },
        { &s.loopEnd, "VectorLoopEndV90" },
        { &s.loopFade, "VectorLoopFadeV90" },
        { &s.randomStart, "VectorRandomStartV90" },
        { &s.keyLow, "VectorKeyLowV90" },
        { &s.keyHigh, "VectorKeyHighV90" },
        { &s.scanRate, "VectorScanRateV90" },
        { &s.freeze, "VectorFreezeV90" },
        { &s.spectralLow, "VectorSpectralLowV90" },
        { &s.spectralHigh, "VectorSpectralHighV90" },
        { &s.spectralMix, "VectorSpectralMixV90" },
        { &s.grain, "VectorGrainV92" },
        { &s.grainDensityMode, "VectorGrainDensityModeV92" },
        { &s.grainLength, "VectorGrainLengthV92" },
        { &s.grainDensity, "VectorGrainDensityV92" },
        { &s.grainPitchRandom, "VectorGrainPitchRandomV92" },
        { &s.grainKeyTrack, "VectorGrainKeyTrackV96" },
        { &s.spectralMask, "VectorSpectralMaskV93" },
        { &s.spectralMaskShift, "VectorSpectralMaskShiftV93" },
        { &s.spectralMaskMix, "VectorSpectralMaskMixV93" },
        { &s.pitch, "VectorPitchV91" },
        { &s.pitchSource, "VectorPitchSourceV91" },
        { &s.pitchRatio, "VectorPitchRatioV91" },
        { &s.pitchHz, "VectorPitchHzV91" },
        { &s.grainWindow, "VectorGrainWindowV180" },
        { &s.grainSkew, "VectorGrainSkewV180" },
        { &s.grainPrime, "VectorGrainPrimeV181" },
        { &s.grainGain, "VectorGrainGainV181" },
        { &s.grainPhaseLock, "GrainPhaseLockV15" },
    };

    // The prefix goes before each suffix as it stands, which gives "osc1VectorSampleV88". The
    // grain phase lock is the one row without "Vector": "osc1GrainPhaseLockV15".
    for (const auto& [slot, suffix] : ids)
        r (*slot, p + suffix);

    // The level's number stands before the version, so the last of source 1 is
    // "osc1VectorSpectralMaskLevel16V93".
    for (int k = 0; k < 16; ++k)
        r (s.spectralMaskLevels[(size_t) k], p + "VectorSpectralMaskLevel" + juce::String (k + 1) + "V93");
}

// Binds one filter's entries by name. ParameterValueCache::resolve also fills a
// FilterBindingRecord for filters 1 to 4, and where both ask for the same id they point at the
// same live value.
void resolveFilter (Resolver& r, ParameterValueCache::Filter& f, int number)
{
    const auto p = unit ("filter", number);
    // Filter 1 has unnumbered ids for its mode, cutoff, resonance, drive and key tracking, as in
    // "filterCutoffHz" beside "filter2CutoffHz". From the model on, filter 1 is numbered too.
    const bool first = number == 1;

    r (f.mode, first ? juce::String ("filterMode") : p + "Mode");
    r (f.cutoffHz, first ? juce::String ("filterCutoffHz") : p + "CutoffHz");
    r (f.resonance, first ? juce::String ("filterResonance") : p + "Resonance");
    r (f.driveDb, first ? juce::String ("filterDriveDb") : p + "DriveDb");
    r (f.keyTracking, first ? juce::String ("filterKeyTracking") : p + "KeyTracking");
    r (f.model, p + "Model");
    r (f.driveStyle, p + "DriveStyle");
    r (f.mix, p + "Mix");
    r (f.modelV2, p + "ModelV2");
    r (f.responseV2, p + "ResponseV2");
    r (f.slopeV2, p + "SlopeV2");
    r (f.modelV3, p + "ModelV3");
    r (f.modelV4, p + "ModelV4");
    r (f.dcoHpf, p + "DcoHpf");
    r (f.duoRevision, p + "DuoRevision");
    r (f.vowelA, p + "VowelA");
    r (f.vowelB, p + "VowelB");
    r (f.vowelMorph, p + "VowelMorph");
    r (f.formantShift, p + "FormantShift");
    r (f.modelV5, p + "ModelV5");
    r (f.kernelV6, p + "KernelV6");
    r (f.bandNotchV8, p + "BandNotchV8");
    r (f.feedbackDrive, p + "FeedbackDrive");
    r (f.allpassStagesV6, p + "AllpassStagesV6");
    r (f.lowHighBalanceV2, p + "LowHighBalanceV2");
    r (f.outputGainV2, p + "OutputGainV2");
    r (f.loopToneHz, p + "LoopToneHz");
    r (f.inputGainV3, p + "InputGainV3");
    r (f.cutoffSpread, p + "CutoffSpread");
    r (f.stereoEnabled, p + "StereoEnabled");
    r (f.sceneCutoffEnabled, p + "SceneCutoffEnabled");

    r (f.levelContour, p + "LevelContourV31");
    r (f.phaseNetwork, p + "PhaseNetworkV26");
    r (f.loopCoupled, p + "LoopCoupledV34");
    r (f.lumenCircuit, p + "LumenCircuitV211");
    r (f.ladderCircuit, p + "LadderCircuitV58");
    r (f.vectorKernel, p + "VectorKernelV88");
    r (f.vectorRing, p + "VectorRingV94");
    r (f.vectorFormants, p + "VectorFormantsV95");
    r (f.vectorContour, p + "VectorContourV100");
    r (f.vectorShelf, p + "VectorShelfV104");
    r (f.discreteState, p + "DiscreteStateV132");
    r (f.vectorOnePole, p + "VectorOnePoleV141");
    r (f.vectorKeyCenter, p + "VectorKeyCenterV88");
    r (f.vectorOutput, p + "VectorOutputV88");
    r (f.vectorOutputLaw, p + "VectorOutputLawV88");

    // Index c stands for circuit c + 7, so the five rows are circuits 7 to 11 with two values
    // each: [0][0] of filter 1 is "filter1Circuit7P1" and [4][1] is "filter1Circuit11P2".
    for (int c = 0; c < 5; ++c)
        for (int k = 0; k < 2; ++k)
            r (f.circuitValues[(size_t) c][(size_t) k],
               p + "Circuit" + juce::String (c + 7) + "P" + juce::String (k + 1));
}

// Binds one LFO from one of two families of ids. Both branches must write the same entries, or an
// LFO of one family would keep whatever its record held before.
void resolveLfo (Resolver& r, ParameterValueCache::Lfo& l, int number)
{
    const auto p = unit ("lfo", number);

    // LFOs 1 to 4 have a separate id for each entry of this block. The others have newer ids, and
    // some of their entries share one.
    if (number <= 4)
    {
        r (l.wave, p + "Wave");
        r (l.rateHz, p + "RateHz");
        r (l.phaseDegrees, p + "PhaseDegrees");
        r (l.retrigger, p + "Retrigger");
        r (l.scope, p + "Scope");
        r (l.waveExtension, p + "WaveExtension");
        r (l.transportRetrigger, p + "TransportRetrigger");
        r (l.rateHz2, p + "RateHz2");
        r (l.useRateHz2, p + "UseRateHz2");
        r (l.tempoSync, p + "TempoSync");
        r (l.syncDivision, p + "SyncDivision");
        r (l.polarity, p + "Polarity");
        r (l.delayMs, p + "DelayMs");
        r (l.fadeInMs, p + "FadeInMs");
        r (l.slewMs, p + "SlewMs");
        r (l.amount, p + "Amount");
        r (l.oneShot, p + "OneShot");
        r (l.skew, p + "Skew");
    }
    else
    {
        r (l.wave, p + "WaveV6");
        r (l.rateHz, p + "RateV6");
        r (l.phaseDegrees, p + "PhaseV6");
        r (l.retrigger, p + "RetriggerV6");
        r (l.scope, p + "ScopeV7");
        r (l.waveExtension, p + "EnabledV6"); // LFOs 5..8 have no wave extension; this entry holds their switch
        r (l.transportRetrigger, p + "TransportRetriggerV7");
        // The same id as rateHz above, so both entries point at one live value and a reader gets
        // the same rate from either.
        r (l.rateHz2, p + "RateV6");
        // Shares its live value with waveExtension above: switching such an LFO on also turns this
        // entry on, which does no harm to the rate because both rate entries are the same
        // parameter.
        r (l.useRateHz2, p + "EnabledV6");
        r (l.tempoSync, p + "TempoSyncV7");
        r (l.syncDivision, p + "SyncDivisionV7");
        r (l.polarity, p + "PolarityV7");
        r (l.delayMs, p + "DelayMsV7");
        r (l.fadeInMs, p + "FadeInMsV7");
        r (l.slewMs, p + "SlewMsV7");
        r (l.amount, p + "AmountV6");
        r (l.oneShot, p + "OneShotV6");
        r (l.skew, p + "SkewV7");
    }

    // The custom shape ids of LFOs 1..4 carry "Custom" and V2, those of LFOs 5..8 only V6.
    const bool older = number <= 4;
    // LFO 2 gives "lfo2CustomCountV2" and "lfo2CustomX1V2"; LFO 6 gives "lfo6CountV6" and
    // "lfo6X1V6".
    const auto pointPrefix = older ? p + "Custom" : p;
    const juce::String pointSuffix = older ? "V2" : "V6";
    r (l.customCount, pointPrefix + "Count" + pointSuffix);
    // The order is the second index of customPoints: 0 for X, 1 for Y, 2 for the curve.
    static constexpr const char* pointFields[3] = { "X", "Y", "Curve" };
    for (size_t k = 0; k < l.customPoints.size(); ++k)
        for (size_t field = 0; field < 3; ++field)
            r (l.customPoints[k][field], pointPrefix + pointFields[field] + juce::String (k + 1) + pointSuffix);

    // From here on the ids have one form for both families.
    r (l.firstNote, p + "FirstNoteV205");
    r (l.rateBase, p + "RateBaseV6");
    r (l.rateLaw, p + "RateLawV199");
    r (l.syncGrid, p + "SyncGridV200");
}

// Binds one envelope under the prefix p. For the amplifier, five entries take older ids without a
// prefix, and the other eleven use p like any envelope, as in "ampEnvHoldMs". resolveGlobal asks
// for the same five ids, so those entries of the amplifier envelope and of the global record point
// at the same live values.
void resolveEnvelope (Resolver& r, ParameterValueCache::Envelope& e, const juce::String& p, bool amplifier)
{
    r (e.attackMs, amplifier ? juce::String ("attackMs") : p + "AttackMs");
    r (e.decayMs, amplifier ? juce::String ("decayMs") : p + "DecayMs");
    // The amplifier's id names the unit, "sustainPercent", while the others end in "Sustain", as
    // in "env2Sustain".
    r (e.sustain, amplifier ? juce::String ("sustainPercent") : p + "Sustain");
    r (e.releaseMs, amplifier ? juce::String ("releaseMs") : p + "ReleaseMs");
    r (e.velocity, amplifier ? juce::String ("velocityAmount") : p + "Velocity");
    r (e.holdMs, p + "HoldMs");
    r (e.attackCurve, p + "AttackCurve");
    r (e.decayCurve, p + "DecayCurve");
    r (e.releaseCurve, p + "ReleaseCurve");
    r (e.retrigger, p + "Retrigger");
    r (e.loop, p + "Loop");
    r (e.amount, p + "Amount");
    r (e.delayMs, p + "DelayMs");
    r (e.adMode, p + "ADMode");
    r (e.loopSpeed, p + "LoopSpeed");
    r (e.timeScale, p + "TimeScale");
}

// Binds one multi-segment envelope. Its points and times have curvePointCount entries each,
// whatever pointCount currently says: the pointers stay valid when the number of points in use
// changes.
void resolveMseg (Resolver& r, ParameterValueCache::Mseg& m, int number)
{
    const auto p = unit ("mseg", number);
    r (m.mode, p + "Mode");
    r (m.rateMode, p + "RateMode");
    r (m.durationMs, p + "DurationMs");
    r (m.syncRate, p + "SyncRate");
    r (m.retrigger, p + "Retrigger");
    r (m.scope, p + "Scope");
    r (m.envelopeMode, p + "EnvelopeMode");
    r (m.transportRetrigger, p + "TransportRetrigger");
    r (m.polarity, p + "Polarity");
    r (m.curveLaw, p + "CurveLawV27");
    r (m.instantTimes, p + "InstantTimesV27");
    r (m.pointCount, p + "PointCount");
    r (m.usePointTimes, p + "UsePointTimes");
    r (m.loopStart, p + "LoopStart");
    r (m.loopEnd, p + "LoopEnd");
    r (m.sustainPoint, p + "SustainPoint");
    r (m.syncExtension, p + "SyncExtension");
    r (m.durationMs2, p + "DurationMs2");
    r (m.useDurationMs2, p + "UseDurationMs2");
    r (m.functionRate, p + "FunctionRateV216");
    r (m.functionSync, p + "FunctionSyncV225");
    r (m.functionSyncGrid, p + "FunctionSyncGridV225");

    // Array index 0 is the id's number 1: "mseg1Point1" and "mseg1Time1".
    for (int k = 0; k < ParameterValueCache::curvePointCount; ++k)
    {
        r (m.points[(size_t) k], p + "Point" + juce::String (k + 1));
        r (m.times[(size_t) k], p + "Time" + juce::String (k + 1));
    }

    // A curve and a segment type belong to the stretch between two neighbouring points, so there
    // is one fewer of them than of points. Asking for one more would report a missing id.
    for (int k = 0; k < ParameterValueCache::curvePointCount - 1; ++k)
    {
        r (m.curves[(size_t) k], p + "Curve" + juce::String (k + 1));
        r (m.segmentTypes[(size_t) k], p + "SegmentType" + juce::String (k + 1));
    }
}

// Binds one modulation route. Its source, via and target each exist in several versions with ids
// of their own; all are bound side by side, and choosing the one in force is left to the reader.
void resolveRoute (Resolver& r, ParameterValueCache::Route& route, int number)
{
    const auto p = unit ("mod", number);
    r (route.source, p + "Source");
    r (route.amount, p + "Amount");
    r (route.enabled, p + "Enabled");
    r (route.via, p + "Via");
    r (route.polarity, p + "Polarity");
    r (route.curve, p + "Curve");
    r (route.curveMode, p + "CurveMode");
    r (route.smoothingMs, p + "SmoothingMs");
    r (route.sourceV6, p + "SourceV6");
    r (route.viaV6, p + "ViaV6");
    r (route.sourceV47, p + "SourceV47");
    r (route.viaV47, p + "ViaV47");
    r (route.sourceNoteEvent, p + "SourceNoteEventV151");
    r (route.viaNoteEvent, p + "ViaNoteEventV151");
    r (route.sourceLorenzZ, p + "SourceLorenzZV167");
    r (route.viaLorenzZ, p + "ViaLorenzZV167");
    r (route.sourceCurve, p + "SourceCurveV2");
    r (route.viaCurve, p + "ViaCurveV2");
    r (route.sourceTransfer, p + "SourceTransferV89");
    r (route.viaTransfer, p + "ViaTransferV89");
    r (route.viaInverted, p + "ViaInvertedV90");
    r (route.squaredFxOutput, p + "SquaredFxOutputV2");
    r (route.rateTarget, p + "RateTargetV6");
    r (route.destination, p + "Destination");
    r (route.synthTargetCode, p + "SynthTargetCode");
    r (route.synthTargetWide, p + "SynthTargetWide");
    r (route.synthTargetV2, p + "SynthTargetV2");
    r (route.fxTarget, p + "FxTarget");
    r (route.fxTargetCode, p + "FxTargetCode");
    r (route.fxTargetWide, p + "FxTargetWide");
}

// Binds one effect slot: the controls that belong to the slot itself, then one table for each
// effect type that has one. A slot therefore holds pointers for types it is not set to, and a
// change of type needs no new lookup.
void resolveFxSlot (Resolver& r, ParameterValueCache::FxSlot& slot, int number)
{
    // Ties the array's length to the list of suffixes, so adding a suffix without an entry, or the
    // reverse, fails to build. The suffix's place in the list is its index in the array.
    static_assert (std::tuple_size_v<decltype (slot.fixedControls)> == fxFixedControlSuffixes.size());
    for (size_t k = 0; k < fxFixedControlSuffixes.size(); ++k)
        r (slot.fixedControls[k], unit ("fxSlot", number) + fxFixedControlSuffixes[k]);
    // The same tie for the option entries, whose index is the place in fxSlotOptionSuffixes.
    static_assert (std::tuple_size_v<decltype (slot.options)> == fxSlotOptionSuffixes.size());
    for (size_t k = 0; k < fxSlotOptionSuffixes.size(); ++k)
        r (slot.options[k], unit ("fxSlot", number) + fxSlotOptionSuffixes[k]);
    r (slot.utilityWidthScale, unit ("fxSlot", number) + "UtilityWidthScaleV162");
    r (slot.belowExpansion, unit ("fxSlot", number) + "BelowExpansionV161");
    r (slot.overdriveStages, unit ("fxSlot", number) + "OverdriveStagesV160");
    r (slot.multibandTransfer, unit ("fxSlot", number) + "ReferenceMultibandV3");
    r (slot.multibandSilentStart, unit ("fxSlot", number) + "MultibandGateV6");
    // Bands and points count from 1 as in their ids, and the index is worked back from them. Band
    // 2, point 3 goes to 8 * 1 + 3 - 1 = 10; the last one, band 3, point 8, goes to 23.
    for (int band = 1; band <= 3; ++band)
    {
        // The gain is stored at band - 1 while its id keeps the band's own number:
        // "fxSlot1Band1GainV2" is entry 0.
        r (slot.multibandGains[(size_t) band - 1], unit ("fxSlot", number) + "Band" + juce::String (band) + "GainV2");
        for (int point = 1; point <= 8; ++point)
            r (slot.multibandCurve[(size_t) (8 * (band - 1) + point - 1)],
               unit ("fxSlot", number) + "MultibandCurveB" + juce::String (band) + "P" + juce::String (point) + "V3");
    }

    const auto p = unit ("fxSlot", number);
    r (slot.type, p + "Type");
    r (slot.typeV2, p + "TypeV2");
    r (slot.typeCode, p + "TypeCode");
    r (slot.enabled, p + "Enabled");
    r (slot.inputDb, p + "InputDb");
    r (slot.outputDb, p + "OutputDb");
    r (slot.mix, p + "Mix");
    r (slot.holdCc, p + "HoldCc");
    r (slot.holdLatch, p + "HoldLatch");
    r (slot.quality, p + "Quality");
    r (slot.mixLaw, p + "MixLawV46");

    // Each table also gets a type id and two counts, which are plain values and not pointers. They
    // stay in the cache that findPositions clears, and this is how a cache filled by position
    // comes to have them.
    for (int table = 0; table < ParameterValueCache::fxTypeTableCount; ++table)
    {
        auto& entry = slot.typeTables[(size_t) table];
        // The index of a table is not the type's id; fxTypeOfTable translates, and the id is
        // stored so that a reader can tell which type the table is for.
        entry.typeId = ParameterValueCache::fxTypeOfTable (table);
        const auto& info = getFxTypeInfo (entry.typeId);
        const auto& details = getFxTypeControlTable (entry.typeId);
        // The type's key goes between the slot and the control, so the ids of two types in one
        // slot differ by that key.
        const auto key = p + info.key;

        // The limit keeps the loops below inside the fixed arrays if the catalogue names more
        // controls than they hold; controls past the limit get no entry.
        entry.controlCount = juce::jlimit (0, ParameterValueCache::maxFxMainControls, info.controlCount);
        entry.detailCount = juce::jlimit (0, ParameterValueCache::maxFxDetailControls, details.count);

        r (entry.mode, key + "Mode");

        // Entries from controlCount on are not touched and no id is asked for, so a type with few
        // controls reports nothing missing.
        for (int k = 0; k < entry.controlCount; ++k)
            r (entry.controls[(size_t) k], key + "P" + juce::String (k + 1));

        for (int k = 0; k < entry.detailCount; ++k)
            r (entry.details[(size_t) k], key + "D" + juce::String (k + 1));

        // The tone filter (type 33) has no tempo sync.
        if (entry.typeId != 33)
        {
            // For type 33 these two entries are left as they were. Asking for their ids would
            // count them as missing and make the whole resolve report a failure.
            r (entry.sync, key + "Sync");
            r (entry.division, key + "Division");
        }
    }
}

// Binds the entries that exist once per instrument. Their ids are complete, without a prefix or
// number added here.
void resolveGlobal (Resolver& r, ParameterValueCache::Global& g)
{
    // Some ids carry a version that the entry's name leaves out, such as glideOnDetached with
    // "glideOnDetachedV65", so an id cannot be derived from the name of its entry.
    const std::pair<ParameterValuePointer*, const char*> ids[] = {
        { &g.subEnabled, "subEnabled" },
        { &g.noiseEnabled, "noiseEnabled" },
        { &g.subFilterRoute, "subFilterRoute" },
        { &g.noiseFilterRoute, "noiseFilterRoute" },
        { &g.randomPhase, "randomPhase" },
        { &g.unisonPhaseSpread, "unisonPhaseSpread" },
        { &g.unisonVoices, "unisonVoices" },
        { &g.detuneCents, "detuneCents" },
        { &g.stereoSpread, "stereoSpread" },
        { &g.subWaveform, "subWaveform" },
        { &g.subOctave, "subOctave" },
        { &g.subSourceV2, "subSourceV2" },
        { &g.subOctaveV2, "subOctaveV2" },
        { &g.subGain, "subGain" },
        { &g.noiseGain, "noiseGain" },
        { &g.noiseType, "noiseType" },
        { &g.noiseExtension, "noiseExtension" },
        { &g.subSourceFilter, "subSourceFilter" },
        { &g.subBothFilters34, "subBothFilters34" },
        { &g.noiseSourceFilter, "noiseSourceFilter" },
        { &g.noiseBothFilters34, "noiseBothFilters34" },
        { &g.filterRouting, "filterRouting" },
        { &g.filterSplitMode, "filterSplitMode" },
        { &g.filterStrictSerial, "filterStrictSerial" },
        { &g.filterBalance, "filterBalance" },
        { &g.filterStereoSpread, "filterStereoSpread" },
        { &g.filter34Routing, "filter34Routing" },
        { &g.filter34SplitMode, "filter34SplitMode" },
        { &g.filter34StrictSerial, "filter34StrictSerial" },
        { &g.filter34Balance, "filter34Balance" },
        { &g.filter34StereoSpread, "filter34StereoSpread" },
        { &g.filter34Input, "filter34Input" },
        { &g.syncMode, "syncMode" },
        { &g.fmAmount, "fmAmount" },
        { &g.ringAmount, "ringAmount" },
        { &g.qualityMode, "qualityMode" },
        { &g.voiceLimit, "voiceLimit" },
        { &g.attackMs, "attackMs" },
        { &g.decayMs, "decayMs" },
        { &g.sustainPercent, "sustainPercent" },
        { &g.releaseMs, "releaseMs" },
        { &g.velocityAmount, "velocityAmount" },
        { &g.fixedVelocityEnabled, "fixedVelocityEnabled" },
        { &g.fixedVelocityLevel, "fixedVelocityLevel" },
        { &g.voiceMode, "voiceMode" },
        { &g.glideMs, "glideMs" },
        { &g.glideOnDetached, "glideOnDetachedV65" },
        { &g.retriggerMode, "retriggerMode" },
        { &g.masterGain, "masterGain" },
        { &g.patchTrimDb, "patchTrimDbV85" },
        { &g.ampOutputDb, "ampOutputDb" },
        { &g.pitchBendRange, "pitchBendRange" },
        { &g.midiInputMode, "midiInputMode" },
        { &g.midiInputChannel, "midiInputChannel" },
        { &g.mpeMemberChannels, "mpeMemberChannels" },
        { &g.mpeMemberBendRange, "mpeMemberBendRange" },
        { &g.mpeMasterBendRange, "mpeMasterBendRange" },
        { &g.modMidiCcNumber, "modMidiCcNumber" },
        { &g.finishEnabled, "finishEnabled" },
        { &g.finishBody, "finishBody" },
        { &g.finishAir, "finishAir" },
        { &g.finishDensity, "finishDensity" },
        { &g.finishWidth, "finishWidth" },
        { &g.finishMonoBass, "finishMonoBass" },
        { &g.finishGainMatch, "finishGainMatch" },
        { &g.finishMix, "finishMix" },
        { &g.finishTrim, "finishTrim" },
        { &g.performanceTempoBpm, "performanceTempoBpm" },
        { &g.noteClipEnabled, "noteClipEnabledV92" },
        { &g.noteClipInput, "noteClipInputV92" },
        { &g.arpEnabled, "arpEnabled" },
        { &g.arpMode, "arpMode" },
        { &g.arpRate, "arpRate" },
        { &g.arpOctaves, "arpOctaves" },
        { &g.arpGate, "arpGate" },
        { &g.arpHoldSingle, "arpHoldSingleV14" },
        { &g.arpSwing, "arpSwing" },
        { &g.chordEnabled, "chordEnabled" },
        { &g.chordTranspose, "chordTranspose" },
        { &g.seqEnabled, "seqEnabled" },
        { &g.seqRate, "seqRate" },
        { &g.seqLength, "seqLength" },
        { &g.vectorX, "vectorX" },
        { &g.vectorY, "vectorY" },
        { &g.vectorAmount, "vectorAmount" },
        { &g.vectorSculptMode, "vectorSculptMode" },
        { &g.vectorSculptAmount, "vectorSculptAmount" },
        { &g.soundDnaMass, "soundDnaMass" },
        { &g.soundDnaGrain, "soundDnaGrain" },
        { &g.soundDnaMotion, "soundDnaMotion" },
        { &g.homeSceneBank, "homeSceneBank" },
        { &g.sceneCustomEnabled, "sceneCustomEnabled" },
        { &g.sceneLayered, "sceneLayered" },
        { &g.sceneOwnXY, "sceneOwnXY" },
        { &g.vectorMotionEnabled, "vectorMotionEnabled" },
        { &g.fxRackParallelMix, "fxRackParallelMix" },
        { &g.fxLevelMatch, "fxLevelMatch" },
        { &g.fxSendDb, "fxSendDb" },
        { &g.fxReturnDb, "fxReturnDb" },
        { &g.fxDryDb, "fxDryDb" },
        { &g.unisonCurve, "unisonCurve" },
        { &g.unisonRandomDetune, "unisonRandomDetune" },
        { &g.unisonRandomPan, "unisonRandomPan" },
        { &g.sampleTransportMask, "vectorSampleTransportMaskV198" },
        { &g.vectorVoiceAmp, "vectorVoiceAmpV88" },
        { &g.vectorVoiceAmpLaw, "vectorVoiceAmpLawV88" },
        { &g.vectorOutputLimit, "vectorOutputLimitV88" },
        { &g.repeatedNote, "repeatedNoteV108" },
    };

    for (const auto& [slot, id] : ids)
        r (*slot, id);

    // The four intervals are numbered from 1: "chordInterval1" to "chordInterval4".
    for (int k = 0; k < 4; ++k)
        r (g.chordIntervals[(size_t) k], "chordInterval" + juce::String (k + 1));
}

// Binds the fixed chain of distortion, chorus, phaser, delay and reverb, plus the rack's mode.
// There is one such chain, so the ids have no slot number, unlike those of resolveFxSlot.
void resolveLegacyChain (Resolver& r, ParameterValueCache::LegacyChain& c)
{
    const std::pair<ParameterValuePointer*, const char*> ids[] = {
        { &c.distEnabled, "fxDistEnabled" },
        { &c.distMode, "fxDistMode" },
        { &c.distDriveDb, "fxDistDriveDb" },
        { &c.distMix, "fxDistMix" },
        { &c.distOutputDb, "fxDistOutputDb" },
        { &c.chorusEnabled, "fxChorusEnabled" },
        { &c.chorusRateHz, "fxChorusRateHz" },
        { &c.chorusDepthMs, "fxChorusDepthMs" },
        { &c.chorusDelayMs, "fxChorusDelayMs" },
        { &c.chorusFeedback, "fxChorusFeedback" },
        { &c.chorusMix, "fxChorusMix" },
        { &c.phaserEnabled, "fxPhaserEnabled" },
        { &c.phaserRateHz, "fxPhaserRateHz" },
        { &c.phaserDepth, "fxPhaserDepth" },
        { &c.phaserFeedback, "fxPhaserFeedback" },
        { &c.phaserMix, "fxPhaserMix" },
        { &c.delayEnabled, "fxDelayEnabled" },
        { &c.delayTimeLeftMs, "fxDelayTimeLeftMs" },
        { &c.delayTimeRightMs, "fxDelayTimeRightMs" },
        { &c.delayFeedback, "fxDelayFeedback" },
        { &c.delayCrossFeedback, "fxDelayCrossFeedback" },
        { &c.delayLowpassHz, "fxDelayLowpassHz" },
        { &c.delayMix, "fxDelayMix" },
        { &c.reverbEnabled, "fxReverbEnabled" },
        { &c.reverbSize, "fxReverbSize" },
        { &c.reverbDamping, "fxReverbDamping" },
        { &c.reverbWidth, "fxReverbWidth" },
        { &c.reverbPreDelayMs, "fxReverbPreDelayMs" },
        { &c.reverbMix, "fxReverbMix" },
        { &c.rackMode, "fxRackMode" },
    };

    for (const auto& [slot, id] : ids)
        r (*slot, id);
}

// Binds the routing of the audio graph. Two of the rows, referencePdUnipolar and
// independentUnison, have ids without the "audioGraph" prefix.
void resolveAudioGraph (Resolver& r, ParameterValueCache::AudioGraph& a)
{
    const std::pair<ParameterValuePointer*, const char*> ids[] = {
        { &a.enabled, "audioGraphEnabled" },
        { &a.seriesToParallel, "audioGraphSeriesToParallelV24" },
        { &a.splitEnabled, "audioGraphSplitEnabled" },
        { &a.splitFrequency, "audioGraphSplitFrequency" },
        { &a.sendOnlyMask, "audioGraphSendOnlyMaskV12" },
        { &a.dEnabled, "audioGraphDEnabledV59" },
        { &a.balanceLaw, "audioGraphBalanceLawV61" },
        { &a.dDestination, "audioGraphDDestinationV59" },
        { &a.dBalance, "audioGraphDBalanceV59" },
        { &a.dSend1, "audioGraphDSend1V59" },
        { &a.dSend2, "audioGraphDSend2V59" },
        { &a.dSendOnly, "audioGraphDSendOnlyV59" },
        { &a.mainParallel, "audioGraphMainParallelV37" },
        { &a.aux1After, "audioGraphAux1AfterV37" },
        { &a.aux2After, "audioGraphAux2AfterV37" },
        { &a.aux1Pass, "audioGraphAux1PassV37" },
        { &a.aux2Pass, "audioGraphAux2PassV37" },
        { &a.voiceSend, "audioGraphVoiceSendV37" },
        { &a.postSend, "audioGraphPostSendV37" },
        { &a.postSendLaw, "audioGraphPostSendLawV204" },
        { &a.cascade, "audioGraphCascadeV231" },
        { &a.referencePdUnipolar, "referencePdUnipolarV9" },
        { &a.independentUnison, "independentUnison" },
    };

    for (const auto& [slot, id] : ids)
        r (*slot, id);

    for (int k = 0; k < 3; ++k)
        r (a.returnLevels[(size_t) k],
           "audioGraphReturn" + juce::String (k) + "LevelV6"); // returns are numbered from 0
}

// Binds one transfer curve: its count and curvePointCount points, bound in full whatever the count
// says.
void resolveTransferCurve (Resolver& r, ParameterValueCache::TransferCurve& curve, int number)
{
    const auto p = unit ("modTransfer", number);
    r (curve.count, p + "CountV89");

    static constexpr const char* pointSuffixes[3] = { "X", "Y", "Curve" };
    // The field stands before the point's number and the version after it: points[0][0] of curve 1
    // is "modTransfer1X1V89".
    for (int k = 0; k < ParameterValueCache::curvePointCount; ++k)
        for (int field = 0; field < 3; ++field)
            r (curve.points[(size_t) k][(size_t) field], p + pointSuffixes[field] + juce::String (k + 1) + "V89");
}

// Fills the graphic frames of one filter. It serves both the cache's filterGraphics and the
// FilterBindingRecords; a filter present in both gets the same ids, and so the same live values,
// twice.
void resolveGraphicFrames (Resolver& r,
                           std::array<FilterBindingRecord::GraphicFrame, FilterBindingRecord::frameCount>& frames,
                           const juce::String& filterPrefix)
{
    for (int g = 0; g < FilterBindingRecord::frameCount; ++g)
    {
        auto& frame = frames[(size_t) g];
        const auto framePrefix = filterPrefix + "GraphicFrame" + juce::String (g + 1);
        r (frame.gain, framePrefix + "GainV164");

        // Frames and nodes count from 1 in the id, and the value's name comes from
        // graphicNodeSuffixes. For filter 1, the first value of the first node in the first frame
        // is "filter1GraphicFrame1Node1EnabledV164".
        for (int k = 0; k < FilterBindingRecord::nodeCount; ++k)
            for (int v = 0; v < FilterBindingRecord::nodeValueCount; ++v)
                r (frame.nodes[(size_t) k][(size_t) v],
                   framePrefix + "Node" + juce::String (k + 1) + graphicNodeSuffixes[v]);
    }
}

// Binds the graphic's switch and morph, then its frames. The frames are bound whether or not the
// switch is on.
void resolveFilterGraphic (Resolver& r, ParameterValueCache::FilterGraphic& graphic, int number)
{
    const auto p = unit ("filter", number);
    r (graphic.enabled, p + "GraphicV164");
    r (graphic.morph, p + "GraphicMorphV164");
    resolveGraphicFrames (r, graphic.frames, p);
}

// Binds the scene controls. The numbering differs by group: factory maps and custom lanes count
// from 1, scenes and anchors from 0, and tone and effect rows name their scene by letter.
void resolveScene (Resolver& r, ParameterValueCache::Scene& scene)
{
    r (scene.manualCustomPitch, "sceneManualCustomPitchV93");
    r (scene.customRelativeControls, "sceneCustomRelativeControls");
    r (scene.globalSculpt, "sceneGlobalSculpt");
    r (scene.relativeTone, "sceneRelativeTone");
    r (scene.relativeFx, "sceneRelativeFx");
    r (scene.nebulaAmount, "nebulaAmount");
    r (scene.nebulaSize, "nebulaSize");
    r (scene.nebulaSpread, "nebulaSpread");
    r (scene.nebulaTravel, "nebulaTravel");
    r (scene.factoryMap, "sceneFactoryMap");
    static constexpr const char* factoryAxes[3] = { "X", "Y", "Depth" };
    // Map 0 is numbered 1, so its three entries are "sceneFactory1X", "sceneFactory1Y" and
    // "sceneFactory1Depth".
    for (int map = 0; map < 4; ++map)
        for (int axis = 0; axis < 3; ++axis)
            r (scene.factoryScenes[(size_t) map][(size_t) axis], unit ("sceneFactory", map + 1) + factoryAxes[axis]);

    static constexpr const char* axes[2] = { "X", "Y" };
    for (int s = 0; s < ParameterValueCache::Scene::sceneCount; ++s)
    {
        const auto number = juce::String (s); // scenes and anchors count from 0
        // Scene 0 is A, scene 1 is B and so on, so one scene has both spellings:
        // "sceneLayerDepth0" and "sceneTonePitchA".
        const auto letter = juce::String::charToString (static_cast<juce::juce_wchar> ('A' + s));
        r (scene.layerDepths[(size_t) s], "sceneLayerDepth" + number);
        r (scene.tonePitch[(size_t) s], "sceneTonePitch" + letter);

        // In an anchor's id the scene and the anchor follow each other without a separator: scene
        // 0, anchor 3 is "sceneAnchor03X" and "sceneAnchor03Y". With four anchors the last digit
        // is the anchor.
        for (int axis = 0; axis < 2; ++axis)
        {
            r (scene.positions[(size_t) s][(size_t) axis], "scenePosition" + number + axes[axis]);
            for (int anchor = 0; anchor < 4; ++anchor)
                r (scene.anchors[(size_t) s][(size_t) anchor][(size_t) axis],
                   "sceneAnchor" + number + juce::String (anchor) + axes[axis]);
        }

        // Rows count from 1 after the letter: the first scene has "sceneToneA1" to "sceneToneA4"
        // and "sceneFxA1" to "sceneFxA4".
        for (int k = 0; k < 4; ++k)
        {
            r (scene.toneRows[(size_t) s][(size_t) k], "sceneTone" + letter + juce::String (k + 1));
            r (scene.fxRows[(size_t) s][(size_t) k], "sceneFx" + letter + juce::String (k + 1));
        }
    }

    static constexpr const char* corners[4] = { "A", "B", "C", "D" };
    // Lanes count from 1, and a corner is its bare letter after the number: the first lane's
    // corners are "sceneCustom1A" to "sceneCustom1D".
    for (int l = 0; l < ParameterValueCache::Scene::laneCount; ++l)
    {
        auto& lane = scene.lanes[(size_t) l];
        const auto p = unit ("sceneCustom", l + 1);
        r (lane.modTarget, p + "ModTarget");
        r (lane.target, p + "Target");
        r (lane.curve, p + "Curve");
        for (int c = 0; c < 4; ++c)
            r (lane.corners[(size_t) c], p + corners[c]);
    }
}

} // namespace

// Fills one filter's binding record and returns how many of its ids were not found; those entries
// are null. filterNumber counts from 1. The names of the missing ids stay in this function, so the
// caller learns their number only.
int bindFilterParameters (FilterBindingRecord& record, const ParameterValueLookup& lookup, int filterNumber)
{
    juce::StringArray missing;
    int resolved = 0;
    // A Resolver of its own, counting into locals. If the thread is being recorded it picks up the
    // active recorder, so the record's entries are noted like the rest of the cache.
    Resolver r (lookup, missing, resolved);
    const auto p = unit ("filter", filterNumber);
    // Filters 1 and 2 take their first three values from the common suffix list. Higher numbers
    // take them from "sourceFilter" ids instead, as in "sourceFilter3Cutoff".
    const bool mainFilter = filterNumber <= 2;

    // Filter 1's oldest ids carry no number: its mode, cutoff, resonance, drive and key tracking.
    constexpr int unnumberedEntries = 5;
    // Builds the id of value i from its suffix. For filter 1 the values 0 to 4 get "filter" and
    // those from 5 on get "filter1"; for another filter the number is always there.
    const auto idOf = [&] (int i)
    {
        const juce::String suffix (filterBindingSuffixes[(size_t) i]);
        return filterNumber == 1 && i < unnumberedEntries ? "filter" + suffix : p + suffix;
    };

    if (mainFilter)
    {
        for (int i = 0; i < 3; ++i)
            r (record.values[(size_t) i], idOf (i));
    }
    else
    {
        const auto source = unit ("sourceFilter", filterNumber);
        r (record.values[0], source + "Mode");
        r (record.values[1], source + "Cutoff");
        r (record.values[2], source + "Resonance");
    }

    // Starts at 3 because both branches above have filled 0 to 2. From here on filters 3 and 4
    // follow the same suffix list as 1 and 2.
    for (int i = 3; i < FilterBindingRecord::valueCount; ++i)
        r (record.values[(size_t) i], idOf (i));

    resolveGraphicFrames (r, record.frames, p);

    // Stops a debug build at the first record with an unknown id. In a release build the assertion
    // does nothing and the returned count is what tells the caller.
    jassert (missing.isEmpty());
    return missing.size();
}

// Asks the lookup for every id of the cache and returns how many were missing, 0 when each entry
// asked for has a pointer. On a failure the found entries are set all the same, the others are
// null, and missingIds names them.
int ParameterValueCache::resolve (const ParameterValueLookup& lookup)
{
    // Starting both results afresh lets a cache be resolved again, as resolveByLayoutPosition does
    // when it falls back to the walk by id.
    missingIds.clearQuick();
    resolvedCount = 0;
    Resolver r (lookup, missingIds, resolvedCount);

    // Arrays count from 0 and ids from 1, here and in the loops below, hence the + 1 in the calls.
    for (int s = 0; s < sourceCount; ++s)
    {
        resolveSource (r, sources[(size_t) s], s + 1);
        resolveSampler (r, samplers[(size_t) s], s + 1);
    }

    for (int f = 0; f < filterPairCount; ++f)
    {
        resolveFilter (r, filters[(size_t) f], f + 1);
        resolveFilterGraphic (r, filterGraphics[(size_t) f], f + 1);
    }

    resolveFmBank (r, sharedFm, "fm4");
    resolveGlobal (r, global);
    resolveScene (r, scene);

    // Filters 1 and 2 go to filter12[0] and [1], filters 3 and 4 to filter34[0] and [1].
    for (int f = 0; f < 4; ++f)
    {
        auto& record = f < 2 ? filter12[(size_t) f] : filter34[(size_t) (f - 2)];
        const int missingInRecord = bindFilterParameters (record, lookup, f + 1);
        // bindFilterParameters counts into a local of its own, so the record's share of
        // resolvedCount is added here as a fixed number. It does not follow a change in the
        // record's size by itself.
        resolvedCount += 224;
        // The record returns only a number, so its missing ids are listed by filter, once for
        // each, to keep the size of missingIds equal to the number of missing entries.
        for (int i = 0; i < missingInRecord; ++i)
            missingIds.add ("filter" + juce::String (f + 1) + " binding entry");
    }

    // The amplifier is envelope 1 and is kept apart; the seven that follow are "env2" to "env8",
    // so envelopes[0] is envelope 2.
    resolveEnvelope (r, ampEnvelope, "ampEnv", true);
    for (int e = 0; e < 7; ++e)
        resolveEnvelope (r, envelopes[(size_t) e], unit ("env", e + 2), false);

    // The followers belong to envelopes 5 to 8: envelopeFollowers[0] is "env5AudioFollowModeV219"
    // and its neighbours, and goes with envelopes[3].
    static constexpr const char* followerSuffixes[6] = { "Mode", "Input", "Gain", "Attack", "Release", "Threshold" };
    for (int e = 0; e < 4; ++e)
        for (int k = 0; k < 6; ++k)
            r (envelopeFollowers[(size_t) e][(size_t) k],
               unit ("env", e + 5) + "AudioFollow" + followerSuffixes[k] + "V219");

    const std::pair<ParameterValuePointer*, const char*> motionIds[] = {
        { &vectorMotion.rateMode, "vectorMotionRateMode" },
        { &vectorMotion.rateHz, "vectorMotionRateHz" },
        { &vectorMotion.syncRate, "vectorMotionSyncRate" },
        { &vectorMotion.depthX, "vectorMotionDepthX" },
        { &vectorMotion.depthY, "vectorMotionDepthY" },
        { &vectorMotion.phaseDegrees, "vectorMotionPhaseDegrees" },
        { &vectorMotion.retrigger, "vectorMotionRetrigger" },
        { &vectorMotion.direction, "vectorMotionDirection" },
        { &vectorMotion.pathPlay, "vectorMotionPathPlay" },
        { &vectorMotion.returnAmount, "vectorMotionReturn" },
        { &vectorMotion.playback, "vectorMotionPlayback" },
        { &vectorMotion.amount, "vectorMotionAmount" },
        { &vectorMotion.boundary, "vectorMotionBoundary" },
        { &vectorMotion.recorded, "vectorMotionRecorded" },
        { &vectorMotion.shape, "vectorMotionShape" },
        { &vectorMotion.shapeV84, "vectorMotionShapeV84" },
        { &vectorMotion.shapeV86, "vectorMotionShapeV86" },
        { &vectorMotion.interpolationV84, "vectorMotionInterpolationV84" },
        { &vectorMotion.stepsV84, "vectorMotionStepsV84" },
        { &vectorMotion.pausesV87, "vectorMotionPausesV87" },
        { &vectorMotion.smooth, "vectorMotionSmooth" },
        { &vectorMotion.rotate, "vectorMotionRotate" },
        { &vectorMotion.flipX, "vectorMotionFlipX" },
        { &vectorMotion.flipY, "vectorMotionFlipY" },
        { &vectorMotion.start, "vectorMotionStart" },
        { &vectorMotion.end, "vectorMotionEnd" },
    };
    for (const auto& [slot, id] : motionIds)
        r (*slot, id);

    for (int l = 0; l < lfoCount; ++l)
        resolveLfo (r, lfos[(size_t) l], l + 1);

    for (int m = 0; m < msegCount; ++m)
        resolveMseg (r, msegs[(size_t) m], m + 1);

    for (int route = 0; route < routeCount; ++route)
        resolveRoute (r, routes[(size_t) route], route + 1);

    // Binds the sequencer's steps, with the first one under "seq1". All steps are bound, whatever
    // length the sequence is set to.
    for (int step = 0; step < sequencerStepCount; ++step)
    {
        auto& s = steps[(size_t) step];
        const auto p = unit ("seq", step + 1);
        r (s.pitch, p + "Pitch");
        r (s.velocity, p + "Velocity");
        r (s.gate, p + "Gate");
        r (s.probability, p + "Probability");
        r (s.ratchet, p + "Ratchet");
        r (s.mod, p + "Mod");
    }

    // A macro's value has the bare id, "macro1", and its controller number the same id with "CC"
    // after it.
    for (int k = 0; k < macroCount; ++k)
    {
        r (macros[(size_t) k], unit ("macro", k + 1));
        r (macroControllers[(size_t) k], unit ("macro", k + 1) + "CC");
    }

    for (int slot = 0; slot < fxSlotCount; ++slot)
        resolveFxSlot (r, fxSlots[(size_t) slot], slot + 1);

    resolveLegacyChain (r, legacyChain);
    resolveAudioGraph (r, audioGraph);

    for (int curve = 0; curve < transferCurveCount; ++curve)
        resolveTransferCurve (r, transferCurves[(size_t) curve], curve + 1);

    // The extras are looked up without the Resolver. That has three effects: their missing ids
    // come back as a list to be added, their number is added to resolvedCount by hand below, and a
    // recorder does not see them, which is why findPositions records them itself.
    const auto missingExtras = resolveExtraValues (sourceExtras, globalExtras, lookup);
    missingIds.addArray (missingExtras);
    resolvedCount += 4 * 41 + 14 + 12 + 4 + 4 + 8;

    // Includes the filter records' lines and the extras, so 0 covers the whole cache.
    return missingIds.size();
}

namespace
{

/** The positions the first resolve of a layout found, kept for the rest of
    the process (see resolveByLayoutPosition). */
struct LayoutPositions
{
    /** Every layout id followed by a zero byte, in layout order. */
    std::string ids;
    /** The cache as that resolve left it, with every entry it wrote cleared:
        what it wrote besides the entries (the type tables' counts) is kept. */
    ParameterValueCache cleared;
    /** Byte offset of each entry in the cache, and the layout position it takes. */
    std::vector<std::pair<size_t, int>> entries;
};

// Joins the ids into one text for comparison. The zero after each id keeps the boundaries: "ab",
// "c" and "a", "bc" would otherwise both pack to "abc".
std::string packedIds (const juce::Array<juce::RangedAudioParameter*>& parameters)
{
    std::string ids;
    for (const auto* parameter : parameters)
    {
        ids.append (parameter->paramID.toRawUTF8());
        ids.push_back (0);
    }
    return ids;
}

// True when the parameters have exactly the packed ids in the same order. It compares in place,
// without building a second text, and stops at the first difference.
bool hasTheIds (const juce::Array<juce::RangedAudioParameter*>& parameters, const std::string& ids)
{
    size_t at = 0;
    for (const auto* parameter : parameters)
    {
        const auto* id = parameter->paramID.toRawUTF8();
        // The closing zero is part of the comparison. Without it "lfo1" would match the start of a
        // kept "lfo10".
        const auto bytes = std::strlen (id) + 1;
        // The length is checked first, so that the comparison cannot read past the end of the kept
        // text when the list is longer than the kept one.
        if (at + bytes > ids.size() || std::memcmp (ids.data() + at, id, bytes) != 0)
            return false;
        at += bytes;
    }
    // A list that matches but ends early leaves kept ids over; it is a different layout and must
    // not use the kept positions.
    return at == ids.size();
}

/** Resolves a cache of the layout against stand-in values, one per position,
    to learn which position every entry takes; null when an id is missing. */
std::shared_ptr<const LayoutPositions> findPositions (const ParameterIndexMap& layout)
{
    auto positions = std::make_shared<LayoutPositions>();
    // The resolve works directly on the cache that will be kept, so what it writes besides
    // pointers is already in place once the entries are cleared.
    auto& cache = positions->cleared;
    const auto count = static_cast<size_t> (layout.parameters.size());
    // One atomic for each layout position, of which only the address matters; the values are never
    // read. The array is freed when this function returns, so no pointer into it may stay in the
    // kept cache.
    const auto standIns = std::make_unique<std::atomic<float>[]> (count);
    const ParameterValueLookup lookUpStandIn = [&layout, &standIns] (const juce::String& id) -> ParameterValuePointer
    {
        const int position = layout.find (id);
        // An id's address in the array encodes its position. An id outside the layout gives null,
        // which the resolve counts as missing.
        return position >= 0 ? &standIns[static_cast<size_t> (position)] : nullptr;
    };

    SlotRecorder recorder;
    recorder.cache = reinterpret_cast<const char*> (&cache);
    // Switches the recorder on for this thread and off again however the block is left, so the
    // thread is never left with a pointer to the local recorder. It resets to null and not to an
    // earlier recorder, so recordings must not be nested.
    struct Recording
    {
        explicit Recording (SlotRecorder& r) { activeSlotRecorder = &r; }
        ~Recording() { activeSlotRecorder = nullptr; }
    };
    {
        // Must come before the resolve, whose Resolver reads the active recorder when it is made.
        const Recording recording (recorder);
        // One missing id gives up the whole result, so nothing incomplete is kept, and
        // resolveByLayoutPosition then resolves by id.
        if (cache.resolve (lookUpStandIn) != 0)
            return nullptr;
    }

    // The extras resolve without a Resolver; their records hold nothing but entries.
    for (const auto& extras : cache.sourceExtras)
        recorder.addRecord (extras);
    recorder.addRecord (cache.globalExtras);

    positions->entries.reserve (recorder.slots.size());
    for (const auto& [offset, value] : recorder.slots)
    {
        // Subtracting the array's start turns the address back into a position: an entry that
        // holds the address of element 37 takes position 37.
        const auto position = value - standIns.get();
        // Rejects an entry that would lie past the end of the cache or whose value is not an
        // element of the array. The extras are read from their records as they stand, so an entry
        // left null there is caught here. These checks are what allow the offsets and positions to
        // be used unchecked for writing later.
        if (offset + sizeof (ParameterValuePointer) > sizeof (ParameterValueCache) || value == nullptr ||
            position < 0 || static_cast<size_t> (position) >= count)
            return nullptr;

        positions->entries.emplace_back (offset, static_cast<int> (position));
        // Clears the entry, since its pointer leads into the array that is about to be freed. The
        // type tables' ids and counts, and resolvedCount, keep what the resolve wrote.
        const ParameterValuePointer none = nullptr;
        std::memcpy (reinterpret_cast<char*> (&cache) + offset, &none, sizeof (none));
    }

    // Stored last, for a result that is complete; hasTheIds compares later layouts with this text.
    positions->ids = packedIds (layout.parameters);
    return positions;
}

/** The positions of the layout resolved last, shared by every processor of the process. */
KeptLatest<LayoutPositions>& keptPositions()
{
    // Made on the first call and then the same object for each caller in the process.
    static KeptLatest<LayoutPositions> kept;
    return kept;
}

} // namespace

// Fills the cache from the layout and returns the number of missing entries, 0 on the quick path.
// Positions come from the kept result when the layout has the same ids in the same order,
// otherwise from a fresh findPositions.
int resolveByLayoutPosition (ParameterValueCache& cache, const ParameterIndexMap& layout)
{
    auto& kept = keptPositions();
    // The shared pointer held here keeps the positions alive while they are used, even if another
    // processor puts a different layout's in their place.
    auto positions = kept.get();

    // Positions mean something only for the id order they were found with: one parameter more near
    // the front would shift the entries behind it to their neighbours' values.
    if (positions == nullptr || !hasTheIds (layout.parameters, positions->ids))
    {
        // On failure this is null and the positions kept earlier are left in place, still valid
        // for their own layout.
        positions = findPositions (layout);
        if (positions != nullptr)
            kept.set (positions);
    }

    if (positions != nullptr)
    {
        // Replaces the whole cache, which brings the type tables' ids and counts, resolvedCount
        // and an empty list of missing ids. It has to come before the loop, as it sets the entries
        // to null.
        cache = positions->cleared;
        bool everyValueLive = true;
        for (const auto& [offset, position] : positions->entries)
        {
            // rawValues is empty until ParameterIndexMap::bindRawValues has run. The check then
            // gives null for each entry instead of reading past the end, and the walk by id below
            // takes over.
            const auto value = static_cast<size_t> (position) < layout.rawValues.size()
                                   ? layout.rawValues[static_cast<size_t> (position)]
                                   : nullptr;
            // One null is enough to make the result unusable, but the loop runs on; the entries
            // written so far are overwritten by the resolve below.
            everyValueLive = everyValueLive && value != nullptr;
            std::memcpy (reinterpret_cast<char*> (&cache) + offset, &value, sizeof (value));
        }

        // The usual way out: no id was built as text or looked up in the map, apart from the
        // comparison with the kept ids.
        if (everyValueLive)
            return 0;
    }

    // A layout with a missing id, or an entry without a live value: by id, so
    // that the missing ids are named as before.
    return cache.resolve ([&layout] (const juce::String& id) { return layout.findRawValue (id); });
}

} // namespace velmor
