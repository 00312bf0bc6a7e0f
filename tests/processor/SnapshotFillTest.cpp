/*
 * Checks how stored parameter values turn into fields of the snapshot the engine reads. The large
 * table drives the whole path: set parameters on a shared processor, render, read one field of the
 * applied snapshot, then put the parameters back. The smaller tests go around parts of that path.
 * Some call the conversion rules with bare numbers, others fill a snapshot straight from the
 * cached parameter values with a context they build themselves, which lets them set route ranges,
 * scene words, batch state and hold words by hand. Rows of the table share one processor and so
 * depend on each other's clean-up, while the direct tests each build their own.
 */
#include "ProcessorTestRig.h"

#include "engine/modulation/Lfo.h"
#include "engine/modulation/ModulationRouteSet.h"
#include "fx/rack/FxTypeDefaults.h"
#include "processor/SnapshotFillRules.h"
#include "support/LayoutSound.h"

#include <cstring>
#include <functional>
#include <vector>

namespace
{

using velmor::SynthParameterBlock;

// One row of the table: what to set, where to look and what to find. A field is reduced to a
// single double so that every kind of value fits one comparison. Switches are written as 1 or 0,
// and a row that must check two fields at once packs them into decimal places. For example
// fxTarget * 10000 + destination with an expected 100000 means FX target 10 and destination 0, so
// a synth destination left uncleared would also show.
struct FieldCase
{
    // Also becomes the test's name, so it has to be unique in the table even after punctuation and
    // blanks have turned into underscores. The pointer is stored as it is, which works because the
    // rows pass string literals that live as long as the program.
    const char* label;
    // An empty list is meaningful: the row then checks what the field holds while nothing is set,
    // as with the ratio position that defaults to 1. Such a row gives the right answer only if the
    // rows before it have put back what they changed.
    std::vector<std::pair<const char*, float>> settings; ///< parameter id and plain value, set in order
    // Runs after the render, on the applied snapshot. The lambdas return int, float or double and
    // std::function widens the result, so an integer choice arrives exactly and a float such as
    // 0.4f arrives as about 0.400000006.
    std::function<double (const velmor::EngineParameterSnapshot&)> field;
    // Given in the unit of the engine's field, not of the parameter. Percentages are expected as
    // fractions (40 gives 0.4), milliseconds as seconds (250 gives 0.25) and decibels as gain: 20
    // dB is 10^(20/20) = 10, and 30 dB on the output gain is first limited to 24 dB, which gives
    // 10^1.2, about 15.849.
    double expected;

    // GoogleTest prints a parameter through this operator when a case is listed or fails. Without
    // it the report would show the raw bytes of the struct in place of the label.
    friend std::ostream& operator<< (std::ostream& out, const FieldCase& c) { return out << c.label; }
};

// The index counts from 0 while the parameter ids count from 1, so osc2 is source 1. The rows
// built on this check which id decides when several are set: osc1EngineV2 at 2 together with
// osc1EngineV3 at 1 must give model 6, the result of the V3 id, and the overtone switch gives 13
// whatever architecture is stored beside it.
double sourceModel (const velmor::EngineParameterSnapshot& s, int source)
{
    return s.synth.sources[(size_t) source].model;
}

// Index 0 is filter 3 and index 1 is filter 4. The reference points into the snapshot passed in,
// so use it before the next render changes that snapshot. These setups are filled on demand: a row
// that sets a filter 3 or 4 value must also route a source to that filter or turn the cascade on,
// or it reads the unfilled value, as the row expecting model 0 for a stored circuit 3 shows.
const velmor::Filter34Settings& filter34 (const velmor::EngineParameterSnapshot& s, int filter)
{
    return s.synth.filterRouting.filter34Setups[(size_t) filter];
}

/** An LFO's custom shape, read in the LFO's own word layout. */
velmor::LfoCustomShape lfoShape (const velmor::EngineParameterSnapshot& s, int lfo)
{
    // A local copy gives the points a properly typed and aligned object. Reading the snapshot's
    // word array through a cast pointer instead would break the aliasing rules of the language.
    velmor::LfoCustomShape shape;
    // Copies sizeof (shape) bytes, so the word array must be at least that long and the shape must
    // stay a plain, trivially copyable struct whose members keep the order of the words. Moving a
    // member of the shape without moving the words would make the LFO rows below read a time as a
    // level or a curve. The cast to void* tells the compiler that overwriting the object's bytes
    // is intended.
    std::memcpy (static_cast<void*> (&shape), s.synth.lfoBlock.lfos[(size_t) lfo].customPoints.data(), sizeof (shape));
    return shape;
}

// Index 0 is filter 1 and index 1 is filter 2. The snapshot also holds filterPair.filter1 and
// filter2, which other rows read, and both places must agree on the model: choice 5 of
// filter1ModelV2 is expected here as model code 3, the same number filterModelFromChoice gives for
// choice 5 in the rule test further down.
const velmor::Filter34Settings& filter12 (const velmor::EngineParameterSnapshot& s, int filter)
{
    return s.synth.filterPair.setups[(size_t) filter];
}

// GoogleTest calls this while it registers the tests, before the shared processor exists. The
// function may therefore only describe the work; anything that needs the processor has to wait
// inside a lambda until the test body runs. To cover a new parameter, add a row that sets every
// switch its field depends on, since many values are copied only while their switch, engine or
// slot type is active, and preferably a second row that proves the value is ignored otherwise.
std::vector<FieldCase> fieldCases()
{
    using S = velmor::EngineParameterSnapshot;
    // Ids count from 1 and arrays from 0, but some arrays start later: contours.triggerSource
    // begins at ENV 2, so env4 is element 2, while envelopeSync begins at ENV 1, so env4 is
    // element 3. Lists that must rise are checked with a falling pair: a loop start of 60 and end
    // of 20 must give an end of 0.6, not 0.2. Packed rows read digit by digit: lane 3 aimed at 12
    // expects 1251, which is destination 12 and source 51.
    return {
        // The full setups of filters 1 and 2 and their own conversions.
        { "filter 1 loop drive as a fraction",
          { { "filter1LoopDriveV36", 100.0f } },
          [] (const S& s) { return filter12 (s, 0).loopDrive; },
          1.0 },
        { "filter 2 output gain clamped to +24 dB",
          { { "filter2OutputGainV2", 30.0f } },
          [] (const S& s) { return filter12 (s, 1).outputGain; },
          std::pow (10.0, 24.0 / 20.0) },
        { "filter 1 comb P3 unchanged at its top",
          { { "filter1CombP3V56", 2000.0f } },
          [] (const S& s) { return filter12 (s, 0).comb[2]; },
          2000.0 },
        { "filter 2 vector frequency switch",
          { { "filter2VectorFrequencyV153", 1.0f } },
          [] (const S& s) { return filter12 (s, 1).vectorFrequency ? 1.0 : 0.0; },
          1.0 },
        { "filter 1 model follows its block record",
          { { "filter1ModelV2", 5.0f } },
          [] (const S& s) { return filter12 (s, 0).modelCode; },
          3.0 },
        { "filter 2 key tracking from its unnumbered-era id",
          { { "filter2KeyTracking", 50.0f } },
          [] (const S& s) { return filter12 (s, 1).keyTracking; },
          0.5 },
        // Source engine codes: the newest id of the family wins.
        { "engine from the oldest id", { { "osc2Engine", 3 } }, [] (const S& s) { return sourceModel (s, 1); }, 3 },
        { "EngineV2 wins over Engine",
          { { "osc2Engine", 3 }, { "osc2EngineV2", 6 } },
          [] (const S& s) { return sourceModel (s, 1); },
          5 },
        { "EngineV3 wins over EngineV2",
          { { "osc1EngineV2", 2 }, { "osc1EngineV3", 1 } },
          [] (const S& s) { return sourceModel (s, 0); },
          6 },
        { "an architecture wins over the engines",
          { { "osc3EngineV3", 1 }, { "osc3ArchitectureV4", 2 } },
          [] (const S& s) { return sourceModel (s, 2); },
          8 },
        { "the overtone switch wins over all",
          { { "osc4ArchitectureV4", 3 }, { "osc4OvertoneV17", 1 } },
          [] (const S& s) { return sourceModel (s, 3); },
          13 },
        { "an architecture's Wave becomes the table position",
          { { "osc2ArchitectureV4", 1 }, { "osc2Architecture7Wave", 40 } },
          [] (const S& s) { return s.synth.sourceCore.wavetablePosition[1]; },
          0.4f },
        { "engine detail values",
          { { "osc1EngineV2", 2 }, { "osc1EngineDetail1P2", 30 } },
          [] (const S& s) { return s.synth.sources[0].modelValues[1]; },
          0.3f },

        // Overtone partials and the partial-design copies.
        { "overtone partial level while the spectrum switch is on",
          { { "osc2OvertoneV17", 1 }, { "osc2PartialSpectrumV18", 1 }, { "osc2Partial3LevelV18", 40 } },
          [] (const S& s) { return s.synth.sources[1].partialLevels[2]; },
          0.4f },
        { "last overtone partial level",
          { { "osc1OvertoneV17", 1 }, { "osc1PartialSpectrumV18", 1 }, { "osc1Partial64LevelV18", 25 } },
          [] (const S& s) { return s.synth.sources[0].partialLevels[63]; },
          0.25f },
        { "overtone partial levels ignored with the spectrum off",
          { { "osc2OvertoneV17", 1 }, { "osc2PartialSpectrumV18", 0 }, { "osc2Partial3LevelV18", 40 } },
          [] (const S& s) { return s.synth.sources[1].partialLevels[2]; },
          0 },
        { "partial levels ignored outside the overtone engine",
          { { "osc2PartialSpectrumV18", 1 }, { "osc2Partial3LevelV18", 40 } },
          [] (const S& s) { return s.synth.sources[1].partialLevels[2]; },
          0 },
        { "overtone engine plays its own tilt",
          { { "osc3OvertoneV17", 1 }, { "osc3Architecture13Character", 70 }, { "osc3OvertoneCopy3V94", 20 } },
          [] (const S& s) { return s.synth.sources[2].character; },
          0.7f },
        { "an active partial design plays its copied tilt",
          { { "osc3OvertoneV17", 1 },
            { "osc3PartialStructureV19", 1 },
            { "osc3OvertoneDesignBankV94", 1 },
            { "osc3Architecture13Character", 70 },
            { "osc3OvertoneCopy3V94", 20 } },
          [] (const S& s) { return s.synth.sources[2].character; },
          0.2f },
        { "an active partial design's own levels switch brings its bands",
          { { "osc4OvertoneV17", 1 },
            { "osc4PartialStructureV19", 1 },
            { "osc4OvertoneDesignBankV94", 1 },
            { "osc4PartialSpectrumV18", 0 },
            { "osc4OvertoneCopy8V94", 1 },
            { "osc4OvertoneCopy9V94", 30 } },
          [] (const S& s) { return s.synth.sources[3].partialLevels[0]; },
          0.3f },

        // Wave-circuit and partial-structure values: copied while their switch is on or the core is 2.
        { "wave circuit value with its switch on",
          { { "osc2WaveCircuitV19", 1 }, { "osc2WaveCircuitP2V19", 3.5f } },
          [] (const S& s) { return s.synth.sources[1].waveCircuitValues[1]; },
          3.5f },
        { "wave circuit value ignored with its switch off",
          { { "osc2WaveCircuitP2V19", 3.5f } },
          [] (const S& s) { return s.synth.sources[1].waveCircuitValues[1]; },
          0 },
        { "last wave circuit value with synthesis core 2",
          { { "osc4SynthesisCoreV54", 2 }, { "osc4WaveCircuitP40V19", 3 } },
          [] (const S& s) { return s.synth.sources[3].waveCircuitValues[39]; },
          3 },
        { "partial structure value with its switch on",
          { { "osc3PartialStructureV19", 1 }, { "osc3PartialStructureP1V19", 64 } },
          [] (const S& s) { return s.synth.sources[2].partialStructureValues[0]; },
          64 },
        { "last partial structure value with synthesis core 2",
          { { "osc1SynthesisCoreV54", 2 }, { "osc1PartialStructureP38V19", 3 } },
          [] (const S& s) { return s.synth.sources[0].partialStructureValues[37]; },
          3 },
        { "partial structure value ignored with its switch off",
          { { "osc1PartialStructureP38V19", 3 } },
          [] (const S& s) { return s.synth.sources[0].partialStructureValues[37]; },
          0 },
        { "partial structure switch on",
          { { "osc4PartialStructureV19", 1 } },
          [] (const S& s) { return s.synth.sources[3].partialStructure ? 1 : 0; },
          1 },
        { "partial structure off while the overtone partial design is active",
          { { "osc4OvertoneV17", 1 }, { "osc4PartialStructureV19", 1 }, { "osc4OvertoneDesignBankV94", 1 } },
          [] (const S& s) { return s.synth.sources[3].partialStructure ? 1 : 0; },
          0 },
        { "partial design values not copied while the design is active",
          { { "osc4OvertoneV17", 1 },
            { "osc4PartialStructureV19", 1 },
            { "osc4OvertoneDesignBankV94", 1 },
            { "osc4PartialStructureP1V19", 64 } },
          [] (const S& s) { return s.synth.sources[3].partialStructureValues[0]; },
          0 },
        { "partial structure stays on with another design bank",
          { { "osc4OvertoneV17", 1 }, { "osc4PartialStructureV19", 1 }, { "osc4OvertoneDesignBankV94", 2 } },
          [] (const S& s) { return s.synth.sources[3].partialStructure ? 1 : 0; },
          1 },
        { "partial structure stays on without the overtone engine",
          { { "osc4PartialStructureV19", 1 }, { "osc4OvertoneDesignBankV94", 1 } },
          [] (const S& s) { return s.synth.sources[3].partialStructure ? 1 : 0; },
          1 },

        { "sample loop end never below its start",
          { { "osc2VectorLoopStartV90", 60 }, { "osc2VectorLoopEndV90", 20 } },
          [] (const S& s) { return s.synth.sources[1].loopEnd; },
          0.6f },
        { "sample key high never below key low",
          { { "osc1VectorKeyLowV90", 70 }, { "osc1VectorKeyHighV90", 50 } },
          [] (const S& s) { return s.synth.sources[0].keyHigh; },
          70 },
        { "sample transport from its mask bit",
          { { "vectorSampleTransportMaskV198", 4 } },
          [] (const S& s) { return s.synth.sources[2].sampleTransport ? 1 : 0; },
          1 },
        { "the transport bit leaves ratio tuning off",
          { { "vectorSampleTransportMaskV198", 4 } },
          [] (const S& s) { return s.synth.sources[2].ratioTuning ? 1 : 0; },
          0 },
        { "ratio tuning switch",
          { { "osc2VectorPitchV91", 1 } },
          [] (const S& s) { return s.synth.sources[1].ratioTuning ? 1 : 0; },
          1 },
        { "ratio reference defaults to the note",
          {},
          [] (const S& s) { return s.synth.sources[3].ratioReference; },
          4 },
        { "ratio reference source",
          { { "osc2VectorPitchSourceV91", 0 } },
          [] (const S& s) { return s.synth.sources[1].ratioReference; },
          0 },
        { "ratio position as stored",
          { { "osc3VectorPitchRatioV91", 3 } },
          [] (const S& s) { return s.synth.sources[2].ratioPosition; },
          3 },
        { "ratio position defaults to 1",
          {},
          [] (const S& s) { return s.synth.sources[0].ratioPosition; },
          1 },
        { "ratio frequency offset in Hz",
          { { "osc1VectorPitchHzV91", -250 } },
          [] (const S& s) { return s.synth.sources[0].ratioOffsetHz; },
          -250 },

        // Envelope triggers and sync.
        { "ENV 2 trigger source",
          { { "env2TriggerSourceV24", 1 } },
          [] (const S& s) { return s.synth.contours.triggerSource[0]; },
          1 },
        { "ENV 4 trigger source MSEG 2 cycle",
          { { "env4TriggerSourceV24", 6 } },
          [] (const S& s) { return s.synth.contours.triggerSource[2]; },
          6 },
        { "trigger source above the list is the last source",
          { { "env3TriggerSourceV24", 9 } },
          [] (const S& s) { return s.synth.contours.triggerSource[1]; },
          6 },
        { "ENV 3 grain trigger",
          { { "env3GrainTriggerV227", 4 } },
          [] (const S& s) { return s.synth.contours.grainTrigger[1]; },
          4 },
        { "ENV 2 cycle gate as a fraction",
          { { "env2CycleGateV68", 25 } },
          [] (const S& s) { return s.synth.contours.cycleGate[0]; },
          0.25f },
        { "ENV 1 tempo sync",
          { { "env1VectorSyncV147", 1 } },
          [] (const S& s) { return s.synth.contours.envelopeSync[0] ? 1 : 0; },
          1 },
        { "ENV 4 tempo sync",
          { { "env4VectorSyncV147", 1 } },
          [] (const S& s) { return s.synth.contours.envelopeSync[3] ? 1 : 0; },
          1 },

        // Unison laws of the sources.
        { "own unison mask unset stays negative",
          {},
          [] (const S& s) { return s.synth.voiceExtras.ownUnisonMask; },
          -1 },
        { "own unison mask",
          { { "oscillatorOwnUnisonMaskV16", 5 } },
          [] (const S& s) { return s.synth.voiceExtras.ownUnisonMask; },
          5 },
        { "vector stack switch",
          { { "osc3VectorStackV88", 1 } },
          [] (const S& s) { return s.synth.voiceExtras.vectorStack[2] ? 1 : 0; },
          1 },
        { "vector stack level switch",
          { { "osc1VectorStackLevelV159", 1 } },
          [] (const S& s) { return s.synth.voiceExtras.vectorStackLevel[0] ? 1 : 0; },
          1 },
        { "vector stack blend as a fraction",
          { { "osc2VectorBlendV88", 40 } },
          [] (const S& s) { return s.synth.voiceExtras.vectorStackBlend[1]; },
          0.4f },
        { "vector stack detune default",
          {},
          [] (const S& s) { return s.synth.voiceExtras.vectorStackDetune[3]; },
          0.25f },
        { "vector stack detune as a fraction",
          { { "osc4VectorDetuneV88", 80 } },
          [] (const S& s) { return s.synth.voiceExtras.vectorStackDetune[3]; },
          0.8f },
        { "spectrum chord stack switch",
          { { "osc2SpectrumChordStackV75", 1 } },
          [] (const S& s) { return s.synth.voiceExtras.spectrumChordStack[1] ? 1 : 0; },
          1 },
        { "grain gain in dB as a gain",
          { { "osc4VectorGrainGainV181", 24 } },
          [] (const S& s) { return s.synth.sources[3].grainGain; },
          15.848932f },
        { "spectral mask level",
          { { "osc3VectorSpectralMaskLevel16V93", 25 } },
          [] (const S& s) { return s.synth.sources[2].lanes[15]; },
          0.25f },

        // Per-source extras: spectral group, warp slots, pitch references and contours.
        { "lumen modal switch",
          { { "osc2LumenModalV206", 1 } },
          [] (const S& s) { return s.synth.sources[1].lumenModal ? 1 : 0; },
          1 },
        { "lumen resonator coarse as stored",
          { { "osc3LumenResonatorCoarseV217", -12 } },
          [] (const S& s) { return s.synth.sources[2].resonatorValues[1]; },
          -12 },
        { "spectrum smoothing switch",
          { { "osc4SpectrumSmoothPartialsV70", 1 } },
          [] (const S& s) { return s.synth.sources[3].spectrumSmoothPartials ? 1 : 0; },
          1 },
        { "second warp slot tap",
          { { "osc1Warp2TapV6", 5 } },
          [] (const S& s) { return s.synth.voiceExtras.warpSlotTaps[0][1]; },
          5 },
        { "first cross warp source",
          { { "osc3CrossWarp1Source", 2 } },
          [] (const S& s) { return s.synth.voiceExtras.crossWarp1Source[2]; },
          2 },
        { "fixed pitch note unset by default",
          {},
          [] (const S& s) { return s.synth.pitchReference.fixedPitchNote[1]; },
          -1 },
        { "extended transpose",
          { { "osc4ReferenceTransposeV6", -24 } },
          [] (const S& s) { return s.synth.pitchReference.referenceTranspose[3]; },
          -24 },
        { "initial mod wheel unset below 0",
          { { "vectorWheelStartV88", -1 } },
          [] (const S& s) { return s.synth.pitchReference.vectorWheelStart; },
          -1 },
        { "initial mod wheel as a fraction",
          { { "vectorWheelStartV88", 40 } },
          [] (const S& s) { return s.synth.pitchReference.vectorWheelStart; },
          0.4f },
        { "wide master tuning",
          { { "masterTuningSemitonesV197", -3.5f } },
          [] (const S& s) { return s.synth.pitchReference.masterTuningSemitones; },
          -3.5f },
        { "noise tone frequency",
          { { "noiseToneFrequencyV3", 2500 } },
          [] (const S& s) { return s.synth.voiceExtras.noiseToneFrequencyHz; },
          2500 },
        { "ENV 3 decay contour",
          { { "env3DecayContourV21", -0.5f } },
          [] (const S& s) { return s.synth.contours.envelopeContours[7]; },
          -0.5f },
        { "ENV 1 sustain contour",
          { { "env1SustainContourV145", 0.25f } },
          [] (const S& s) { return s.synth.contours.sustainContours[0]; },
          0.25f },
        { "amplifier envelope vector time switch",
          { { "ampEnvVectorTimeV98", 1 } },
          [] (const S& s) { return s.synth.contours.vectorTime[0] ? 1 : 0; },
          1 },
        { "discrete octave base",
          { { "osc2DiscreteOctaveBaseV146", -2 } },
          [] (const S& s) { return s.synth.contours.discreteOctaveBase[1]; },
          -2 },
        { "voice 8 tuning",
          { { "voice8TuningV149", 12.5f } },
          [] (const S& s) { return s.synth.contours.tunings[7]; },
          12.5f },
        { "voice snapshot start switch",
          { { "voiceSnapshotStartV25", 1 } },
          [] (const S& s) { return s.synth.noteHandling.voiceSnapshotStart ? 1 : 0; },
          1 },

        // Noise, random streams, the source graph and the excitation stages.
        { "noise sample start as stored",
          { { "noiseSampleStartV154", 0.3f } },
          [] (const S& s) { return s.synth.subNoise.sampleStart; },
          0.3f },
        { "noise stereo width as a fraction",
          { { "noiseStereoWidthV182", 40 } },
          [] (const S& s) { return s.synth.subNoise.stereoWidth; },
          0.4f },
        { "noise one-shot switch",
          { { "noiseSampleOneShotV154", 1 } },
          [] (const S& s) { return s.synth.subNoise.sampleOneShot ? 1 : 0; },
          1 },
        { "note random stride",
          { { "noteRandomStrideV171", 99 } },
          [] (const S& s) { return s.synth.randomStreams.noteRandomStride; },
          99 },
        { "phase stream seeds keep their defaults",
          {},
          [] (const S& s)
          {
              // Three defaults are checked in one row, so the lambda needs a body and a short name
              // for the block they share.
              const auto& r = s.synth.randomStreams;
              // Gives each default three decimal digits of its own: 321320422 reads as 321, 320
              // and 422. The split is clear while the values are whole numbers from 0 to 999. The
              // factors are double literals on purpose, because a float has 24 significant bits
              // and could not hold a nine-digit number exactly.
              return r.noteRandomStart * 1000000.0 + r.osc1PhaseFirst * 1000.0 + r.noisePhaseOffset;
          },
          321320422.0 },
        { "source 4 extra phase offset",
          { { "osc4PhaseExtraOffsetV175", 77 } },
          [] (const S& s) { return s.synth.randomStreams.oscPhaseExtraOffset[2]; },
          77 },
        { "audio graph node send as a cubic level",
          { { "audioGraphNode3Send2", 50 } },
          [] (const S& s) { return s.synth.voiceExtras.audioGraphNodes[3].sends[1]; },
          0.125f },
        { "audio graph node off the main path by its send-only bit",
          { { "audioGraphSendOnlyMaskV12", 8 } },
          [] (const S& s)
          {
              // The mask value 8 is 1 << 3, so it marks node 3 alone. Node 2 is read beside it to
              // prove that the neighbouring bit is left untouched.
              const auto& nodes = s.synth.voiceExtras.audioGraphNodes;
              // Tens stand for node 3 and units for node 2, so the expected 1 says that node 3 is
              // off the main path and node 2 still reaches it. A result of 11 would mean the bit
              // had no effect, 10 that it hit the neighbour, and 0 that it switched off both.
              return (nodes[3].reachesDestination ? 10 : 0) + (nodes[2].reachesDestination ? 1 : 0);
          },
          1 },
        { "audio graph node D destination",
          { { "audioGraphDDestinationV59", 3 } },
          [] (const S& s) { return s.synth.voiceExtras.audioGraphNodes[7].destination; },
          3 },
        { "audio graph node balance as a fraction",
          { { "audioGraphNode0Balance", 50 } },
          [] (const S& s) { return s.synth.audioGraph.nodeValues[0]; },
          0.5f },
        { "excitation stage 2 switch",
          { { "excitation2EnabledV23", 1 } },
          [] (const S& s) { return s.synth.voiceExtras.excitation[1].enabled ? 1 : 0; },
          1 },
        { "excitation stage 1 coarse as stored",
          { { "excitation1P4V23", 7 } },
          [] (const S& s) { return s.synth.voiceExtras.excitation[0].controls[3]; },
          7 },

        // Filter models and responses.
        { "classic filter takes its mode as response",
          { { "filter2Mode", 2 } },
          [] (const S& s) { return s.synth.filterPair.filter2.mode; },
          2 },
        { "model choice 3 is model 4",
          { { "filter1ModelV2", 3 } },
          [] (const S& s) { return s.synth.filterPair.filter1.model; },
          4 },
        { "model choice 5 defaults to response 7",
          { { "filter1ModelV2", 5 } },
          [] (const S& s) { return s.synth.filterPair.filter1.mode; },
          7 },
        { "response choice 9 is response 3",
          { { "filter1ModelV2", 1 }, { "filter1ResponseV2", 9 } },
          [] (const S& s) { return s.synth.filterPair.filter1.mode; },
          3 },
        { "a response the model lacks falls back",
          { { "filter2ModelV2", 3 }, { "filter2ResponseV2", 6 } },
          [] (const S& s) { return s.synth.filterPair.filter2.mode; },
          0 },
        { "circuit 6 is model 2",
          { { "filter2ModelV4", 6 } },
          [] (const S& s) { return s.synth.filterPair.filter2.model; },
          2 },
        { "circuit 3 is model 9",
          { { "filter1ModelV4", 3 } },
          [] (const S& s) { return s.synth.filterPair.filter1.model; },
          9 },
        { "kernel 2 is model 15",
          { { "filter1ModelV4", 3 }, { "filter1KernelV6", 2 } },
          [] (const S& s) { return s.synth.filterPair.filter1.model; },
          15 },
        { "feedback drive wins over the kernel",
          { { "filter1KernelV6", 2 }, { "filter1FeedbackDrive", 1 } },
          [] (const S& s) { return s.synth.filterPair.filter1.model; },
          20 },
        { "filter drive in dB as a gain",
          { { "filter2DriveDb", 20 } },
          [] (const S& s) { return s.synth.filterPair.filter2.drive; },
          10.0f },
        { "the last kernel switch that is on wins",
          { { "filter1VectorRingV94", 1 }, { "filter1VectorShelfV104", 1 } },
          [] (const S& s) { return s.synth.filterPair.filter1.vectorKernel; },
          12 },
        { "vector output unset without its law",
          { { "filter2VectorOutputV88", 50 } },
          [] (const S& s) { return s.synth.filterPair.vectorOutput[1]; },
          -1 },
        { "vector output with its law",
          { { "filter2VectorOutputV88", 50 }, { "filter2VectorOutputLawV88", 1 } },
          [] (const S& s) { return s.synth.filterPair.vectorOutput[1]; },
          0.5f },
        { "split mode makes routing 3",
          { { "filterSplitMode", 1 } },
          [] (const S& s) { return s.synth.filterPair.routing; },
          3 },
        { "a source routed to both filters 3 and 4",
          { { "osc2BothFilters34", 1 } },
          [] (const S& s) { return s.synth.filterRouting.sourceFilter34Routes[1] * 10 + (s.usesFilters34() ? 1 : 0); },
          31 },

        // Filters 3 and 4: resolved from their bound ids while a source feeds them or they are cascaded.
        { "filter 3 circuit 3 is model 9",
          { { "osc1SourceFilter", 1 }, { "filter3ModelV4", 3 } },
          [] (const S& s) { return filter34 (s, 0).modelCode; },
          9 },
        { "filter 3 circuit controls as fractions",
          { { "osc1SourceFilter", 1 }, { "filter3ModelV4", 2 }, { "filter3Circuit8P2", 40 } },
          [] (const S& s) { return filter34 (s, 0).circuitValues[1]; },
          0.4f },
        { "filter 3 not filled without a source or the cascade",
          { { "filter3ModelV4", 3 } },
          [] (const S& s) { return filter34 (s, 0).modelCode; },
          0 },
        { "filter 3 filled while cascaded",
          { { "filter34Input", 1 }, { "filter3ModelV4", 3 } },
          [] (const S& s) { return filter34 (s, 0).modelCode * 10 + (s.usesFilters34() ? 1 : 0); },
          91 },
        { "classic filter 3 plays its source filter's response",
          { { "osc1SourceFilter", 1 }, { "sourceFilter3Mode", 1 } },
          [] (const S& s) { return filter34 (s, 0).subMode; },
          1 },
        { "filter 4 feedback drive is model 20",
          { { "noiseSourceFilter", 2 }, { "filter4KernelV6", 2 }, { "filter4FeedbackDrive", 1 } },
          [] (const S& s) { return filter34 (s, 1).modelCode; },
          20 },
        { "filter 4 kernel 2 is model 15",
          { { "osc3BothFilters34", 1 }, { "filter4KernelV6", 2 } },
          [] (const S& s) { return filter34 (s, 1).modelCode; },
          15 },
        { "filter 4 band notch wins over the kernel",
          { { "osc3BothFilters34", 1 }, { "filter4KernelV6", 2 }, { "filter4BandNotchV8", 1 } },
          [] (const S& s) { return filter34 (s, 1).modelCode; },
          18 },
        { "filter 4 source cutoff in Hz",
          { { "subSourceFilter", 2 }, { "sourceFilter4Cutoff", 1000 } },
          [] (const S& s) { return filter34 (s, 1).cutoffHz; },
          1000 },
        { "filter 3 source resonance in percent",
          { { "osc2SourceFilter", 1 }, { "sourceFilter3Resonance", 50 } },
          [] (const S& s) { return filter34 (s, 0).resonance; },
          0.5f },
        { "filter 3 drive in dB as a gain",
          { { "osc2SourceFilter", 1 }, { "filter3DriveDb", 20 } },
          [] (const S& s) { return filter34 (s, 0).drive; },
          10.0f },
        { "filter 4 last kernel switch wins",
          { { "osc2SourceFilter", 2 }, { "filter4VectorRingV94", 1 }, { "filter4DiscreteStateV132", 1 } },
          [] (const S& s) { return filter34 (s, 1).kernel; },
          13 },
        { "filter 4 vector output with its law",
          { { "osc2SourceFilter", 2 }, { "filter4VectorOutputV88", 30 }, { "filter4VectorOutputLawV88", 1 } },
          [] (const S& s) { return filter34 (s, 1).vectorOutput; },
          0.3f },
        { "filter 3 last reverb value",
          { { "osc4SourceFilter", 1 }, { "filter3ReverbP3V226", 0.25f } },
          [] (const S& s) { return filter34 (s, 0).reverb[2]; },
          0.25f },

        // Graphic curves of filters 1 and 2: read only while their switch is on.
        { "filter 1 graphic curves stay flat with the graphic off",
          { { "filter1GraphicFrame2Node3PositionV164", 0.9f } },
          [] (const S& s) { return s.synth.filterCurves[0].curves[1].points[2].x; },
          0.5f },
        { "filter 1 graphic node position",
          { { "filter1GraphicV164", 1 }, { "filter1GraphicFrame2Node3PositionV164", 0.9f } },
          [] (const S& s) { return s.synth.filterCurves[0].curves[1].points[2].x; },
          0.9f },
        { "filter 2 graphic morph",
          { { "filter2GraphicV164", 1 }, { "filter2GraphicMorphV164", 0.3f } },
          [] (const S& s) { return s.synth.filterCurves[1].morph; },
          0.3f },
        { "filter 2 graphic frame gain",
          { { "filter2GraphicV164", 1 }, { "filter2GraphicFrame4GainV164", 0.8f } },
          [] (const S& s) { return s.synth.filterCurves[1].curves[3].value; },
          0.8f },
        { "filter 1 graphic node switch and band type",
          { { "filter1GraphicV164", 1 },
            { "filter1GraphicFrame4Node8EnabledV164", 1 },
            { "filter1GraphicFrame4Node8KindV166", 2 } },
          [] (const S& s)
          {
              // Frame 4 and node 8 of the ids are curve 3 and point 7 here, the last point the
              // rows of this table address, so a wrong stride between frames or nodes would show.
              const auto& point = s.synth.filterCurves[0].curves[3].points[7];
              // The expected 12 is kind 1 and shape 2. Note which id feeds which field: the
              // Enabled switch arrives as the point's kind and the id with Kind in its name
              // arrives as its shape. Swapped fields would give 21.
              return point.kind * 10 + point.shape;
          },
          12 },
        { "filter 2 graphic node strength",
          { { "filter2GraphicV164", 1 }, { "filter2GraphicFrame1Node1StrengthV164", 0.2f } },
          [] (const S& s) { return s.synth.filterCurves[1].curves[0].points[0].y; },
          0.2f },

        // Scenes: anchors, rows, lanes and the scene in force. The engine's copy
        // is read, so the cases on the scene in force leave the Init sound's
        // layers, which set every scene's own position and anchors in it.
        { "scene 2 anchor 1 Y as a fraction",
          { { "sceneAnchor21Y", 30 } },
          [] (const S& s) { return s.synth.scene.anchors[(2 * 4 + 1) * 2 + 1]; },
          0.3f },
        { "active anchors of the home scene bank",
          { { "sceneLayered", 0 }, { "homeSceneBank", 2 }, { "sceneAnchor23X", 40 } },
          [] (const S& s) { return s.synth.scene.activeAnchors[6]; },
          0.4f },
        { "active anchors of the custom scene",
          { { "sceneLayered", 0 }, { "homeSceneBank", 1 }, { "sceneCustomEnabled", 1 }, { "sceneAnchor30X", 20 } },
          [] (const S& s) { return s.synth.scene.activeAnchors[0] * 10 + s.synth.scene.sceneMode; },
          5 },
        { "tone row frequency as stored",
          { { "sceneToneB2", 1500 } },
          [] (const S& s) { return s.synth.scene.toneRows[5]; },
          1500 },
        { "tone row amount as a fraction",
          { { "sceneToneC1", 50 } },
          [] (const S& s) { return s.synth.scene.toneRows[8]; },
          0.5f },
        { "FX row first value as stored",
          { { "sceneFxD1", 12 } },
          [] (const S& s) { return s.synth.scene.fxRows[12]; },
          12 },
        { "FX row mix as a fraction",
          { { "sceneFxA3", 40 } },
          [] (const S& s) { return s.synth.scene.fxRows[2]; },
          0.4f },
        { "tone scene pitch offset",
          { { "sceneTonePitchC", -7 } },
          [] (const S& s) { return s.synth.scene.tonePitch[2]; },
          -7 },
        { "custom lane corner as a fraction",
          { { "sceneCustom5C", 80 } },
          [] (const S& s) { return s.synth.scene.laneCorners[4 * 4 + 2]; },
          0.8f },
        { "custom lane curve",
          { { "sceneCustom2Curve", 3 } },
          [] (const S& s) { return s.synth.scene.lanes[1].curve; },
          3 },
        { "stored depth of a scene not in force",
          { { "sceneLayerDepth1", 60 } },
          [] (const S& s) { return s.synth.scene.layerDepths[1]; },
          0.6f },
        { "the scene in force plays the pad morph",
          { { "vectorAmount", 30 }, { "sceneLayerDepth0", 60 } },
          [] (const S& s) { return s.synth.scene.layerDepths[0]; },
          0.3f },
        { "own XY plays the position of the scene in force",
          { { "sceneLayered", 0 }, { "sceneOwnXY", 1 }, { "homeSceneBank", 1 }, { "scenePosition1X", 20 } },
          [] (const S& s) { return s.synth.scene.vectorX * 10 + s.synth.scene.layerPositions[2]; },
          2.2f },
        { "without own XY every scene follows the pad",
          { { "sceneOwnXY", 0 }, { "vectorX", 70 }, { "scenePosition2X", 20 } },
          [] (const S& s) { return s.synth.scene.layerPositions[4]; },
          0.7f },
        { "relative FX scene switch",
          { { "sceneRelativeFx", 1 } },
          [] (const S& s) { return s.synth.scene.relativeFx ? 1 : 0; },
          1 },
        { "grain cloud size",
          { { "nebulaSize", 200 } },
          [] (const S& s) { return s.synth.voiceExtras.nebula.sizeMs; },
          200 },
        { "grain cloud spread as a fraction",
          { { "nebulaSpread", 40 } },
          [] (const S& s) { return s.synth.voiceExtras.nebula.spread; },
          0.4f },

        // Custom lanes with a modulation target act through routes 65..72.
        { "layered lane becomes a route from its lane source",
          { { "sceneLayered", 1 }, { "sceneCustom3ModTarget", 12 } },
          [] (const S& s) { return s.synth.routes[66].destination * 100 + s.synth.routes[66].source; },
          1251 },
        { "a routed lane's target is cleared",
          { { "sceneLayered", 1 }, { "sceneCustom3Target", 2 }, { "sceneCustom3ModTarget", 12 } },
          [] (const S& s) { return s.synth.scene.lanes[2].target; },
          0 },
        { "a lane outside the layers and the custom scene adds no route",
          { { "sceneLayered", 0 }, { "sceneCustomEnabled", 0 }, { "sceneCustom3ModTarget", 12 } },
          [] (const S& s) { return s.synth.routes[66].destination; },
          0 },
        { "custom scene lane with an FX target code",
          { { "sceneCustomEnabled", 1 }, { "sceneCustom8ModTarget", 16390 } },
          [] (const S& s) { return s.synth.routes[71].fxTarget * 10 + s.synth.routes[71].amount; },
          61 },
        { "filter 3 cutoff lane while its scene cutoff is on",
          { { "sceneLayered", 1 }, { "sceneCustom1ModTarget", 1735 } },
          [] (const S& s) { return s.synth.routes[64].destination; },
          1735 },
        { "filter 3 cutoff lane unrouted while its scene cutoff is off",
          { { "sceneLayered", 1 }, { "sceneCustom1ModTarget", 1735 }, { "filter3SceneCutoffEnabled", 0 } },
          [] (const S& s) { return s.synth.routes[64].destination; },
          0 },
        { "lane to an LFO rate becomes a rate target",
          { { "sceneLayered", 1 }, { "sceneCustom2ModTarget", 1804 } },
          [] (const S& s) { return s.synth.routes[65].rateTarget * 10000 + s.synth.routes[65].destination; },
          20000 },
        { "a lane code outside both ranges adds no route",
          { { "sceneLayered", 1 }, { "sceneCustom4ModTarget", 3000 } },
          [] (const S& s)
          { return s.synth.routes[67].destination + s.synth.routes[67].fxTarget + s.synth.routes[67].source; },
          0 },

        // Route destinations: the newest target id that holds a usable value wins.
        { "route wide synth target below an unset V2",
          { { "mod9SynthTargetWide", 12 } },
          [] (const S& s) { return s.synth.routes[8].destination; },
          12 },
        { "route V2 target beyond the destinations is ignored",
          { { "mod9SynthTargetV2", 3000 }, { "mod9SynthTargetWide", 12 } },
          [] (const S& s) { return s.synth.routes[8].destination; },
          12 },
        { "route V2 target wins",
          { { "mod9SynthTargetV2", 2026 }, { "mod9SynthTargetWide", 12 } },
          [] (const S& s) { return s.synth.routes[8].destination; },
          2026 },
        { "route stereo filter code",
          { { "mod9SynthTargetCode", 2 }, { "mod9Destination", 5 } },
          [] (const S& s) { return s.synth.routes[8].destination; },
          46 },
        { "route plain destination",
          { { "mod9Destination", 30 } },
          [] (const S& s) { return s.synth.routes[8].destination; },
          30 },
        { "route FX target wide minus 1 clears the synth destination",
          { { "mod10FxTargetWide", 11 }, { "mod10SynthTargetV2", 100 } },
          [] (const S& s) { return s.synth.routes[9].fxTarget * 10000 + s.synth.routes[9].destination; },
          100000 },
        { "route FX target wide 1 hides the older codes",
          { { "mod10FxTargetWide", 1 }, { "mod10FxTargetCode", 30 } },
          [] (const S& s) { return s.synth.routes[9].fxTarget; },
          0 },
        { "route FX target wide at its top is the last destination",
          { { "mod10FxTargetWide", 497 }, { "mod10FxTargetCode", 30 } },
          [] (const S& s) { return s.synth.routes[9].fxTarget; },
          496 },
        { "route FX target code minus 1",
          { { "mod10FxTargetCode", 255 } },
          [] (const S& s) { return s.synth.routes[9].fxTarget; },
          254 },
        { "route LFO rate destination becomes a rate target",
          { { "mod11SynthTargetV2", 1805 } },
          [] (const S& s) { return s.synth.routes[10].rateTarget * 10000 + s.synth.routes[10].destination; },
          30000 },

        // Route source versions: applied in order so the newest set one wins.
        { "route source from the oldest id",
          { { "mod3Source", 12 } },
          [] (const S& s) { return s.synth.routes[2].source; },
          12 },
        { "route SourceV6",
          { { "mod3Source", 12 }, { "mod3SourceV6", 2 } },
          [] (const S& s) { return s.synth.routes[2].source; },
          35 },
        { "route SourceV47 wins over V6",
          { { "mod3SourceV6", 2 }, { "mod3SourceV47", 1 } },
          [] (const S& s) { return s.synth.routes[2].source; },
          38 },
        { "route note event source",
          { { "mod5SourceNoteEventV151", 3 } },
          [] (const S& s) { return s.synth.routes[4].source; },
          46 },
        { "route Lorenz Z wins over all",
          { { "mod5SourceNoteEventV151", 3 }, { "mod5SourceLorenzZV167", 2 } },
          [] (const S& s) { return s.synth.routes[4].source; },
          48 },
        { "route via versions", { { "mod64ViaV47", 6 } }, [] (const S& s) { return s.synth.routes[63].via; }, 43 },
        { "route amount in percent",
          { { "mod7Amount", -50 } },
          [] (const S& s) { return s.synth.routes[6].amount; },
          -0.5f },

        // Units and groups.
        { "amplifier attack in seconds",
          { { "attackMs", 250 } },
          [] (const S& s) { return s.synth.noteHandling.ampEnvelope.attackSeconds; },
          0.25f },
        { "time scale multiplies the times",
          { { "attackMs", 250 }, { "ampEnvTimeScale", 4 } },
          [] (const S& s) { return s.synth.noteHandling.ampEnvelope.attackSeconds; },
          1.0f },
        { "a time scale above 1 marks long envelopes",
          { { "env3TimeScale", 2 } },
          [] (const S& s) { return s.synth.noteHandling.longEnvelopes ? 1 : 0; },
          1 },
        { "ENV 3 sustain",
          { { "env3Sustain", 40 } },
          [] (const S& s) { return s.synth.envelopeBlock.envelope (3).sustain; },
          0.4f },
        { "ENV 6 attack times its scale",
          { { "env6AttackMs", 100 }, { "env6TimeScale", 3 } },
          [] (const S& s) { return s.synth.envelopeBlock.envelope (6).attackSeconds; },
          0.3f },
        { "ENV 5..8 scales leave long envelopes alone",
          { { "env7TimeScale", 3 } },
          [] (const S& s) { return s.synth.noteHandling.longEnvelopes ? 1 : 0; },
          0 },
        { "ENV 8 follower input",
          { { "env8AudioFollowInputV219", 5 } },
          [] (const S& s) { return s.synth.contours.followers[3].input; },
          5 },
        { "vector motion mirror edges",
          { { "vectorMotionBoundary", 1 } },
          [] (const S& s) { return s.synth.vectorMotion.boundary; },
          1 },
        { "vector motion depth in percent",
          { { "vectorMotionDepthY", 40 } },
          [] (const S& s) { return s.synth.vectorMotion.depthY; },
          0.4f },
        { "vector motion switch",
          { { "vectorMotionEnabled", 1 } },
          [] (const S& s) { return s.synth.vectorMotion.enabled ? 1 : 0; },
          1 },
        { "vector motion extended shape 3 plays Horizontal",
          { { "vectorMotionShapeV84", 3 } },
          [] (const S& s) { return s.synth.vectorMotion.shape; },
          7 },
        { "vector motion recorded wins over Atom",
          { { "vectorMotionShapeV86", 1 }, { "vectorMotionRecorded", 1 } },
          [] (const S& s) { return s.synth.vectorMotion.shape; },
          4 },
        { "vector motion window start 90, end 50",
          { { "vectorMotionStart", 90 }, { "vectorMotionEnd", 50 } },
          [] (const S& s) { return s.synth.vectorMotion.windowStart; },
          0.49f },
        { "vector motion step mode drops smoothing",
          { { "vectorMotionSmooth", 60 }, { "vectorMotionInterpolationV84", 1 } },
          [] (const S& s) { return s.synth.vectorMotion.stepped ? 10 + s.synth.vectorMotion.smooth : 0; },
          10 },
        { "vector motion smoothing in percent",
          { { "vectorMotionSmooth", 60 } },
          [] (const S& s) { return s.synth.vectorMotion.smooth; },
          0.6f },
        { "vector motion steps index 4 is 24 steps",
          { { "vectorMotionStepsV84", 4 } },
          [] (const S& s) { return s.synth.vectorMotion.steps; },
          24 },
        { "vector motion skipped pauses",
          { { "vectorMotionPausesV87", 1 } },
          [] (const S& s) { return s.synth.vectorMotion.skipPauses ? 1 : 0; },
          1 },
        { "vector motion return blend",
          { { "vectorMotionReturn", 35 } },
          [] (const S& s) { return s.synth.vectorMotion.returnBlend; },
          0.35f },
        { "vector motion rotation in degrees",
          { { "vectorMotionRotate", -45 } },
          [] (const S& s) { return s.synth.vectorMotion.rotation; },
          -45.0f },
        { "sub octave V2 wins", { { "subOctaveV2", 3 } }, [] (const S& s) { return s.synth.subNoise.subOctave; }, -2 },
        { "noise extension adds 2",
          { { "noiseExtension", 4 } },
          [] (const S& s) { return s.synth.subNoise.noiseType; },
          6 },
        { "sequencer step gate",
          { { "seq5Gate", 2 } },
          [] (const S& s) { return s.synth.arpSequencer.steps[4].gate; },
          0.05f },
        { "LFO 6 rate", { { "lfo6RateV6", 3.5f } }, [] (const S& s) { return s.synth.lfoBlock.lfos[5].rateHz; }, 3.5f },
        { "LFO 2 first-note trigger",
          { { "lfo2FirstNoteV205", 1 } },
          [] (const S& s) { return s.synth.lfoBlock.lfos[1].triggerMode; },
          3 },
        { "MSEG point count adds 2",
          { { "mseg2PointCount", 5 } },
          [] (const S& s) { return s.synth.msegs[1].pointCount; },
          7 },
        { "voice limit choice",
          { { "voiceLimit", 4 } },
          [] (const S& s) { return s.synth.filterPair.voiceLimit; },
          64 },
        { "MPE zone flag",
          { { "midiInputMode", 3 } },
          [] (const S& s) { return s.synth.noteHandling.mpe ? 1 : 0; },
          1 },

        // LFO custom shapes: the count word, then 32 times, 32 levels and 32 curves.
        { "LFO custom point count",
          { { "lfo2CustomCountV2", 12 } },
          [] (const S& s) { return lfoShape (s, 1).pointCount; },
          12 },
        { "LFO custom point time as a fraction",
          { { "lfo1CustomX2V2", 40 } },
          [] (const S& s) { return lfoShape (s, 0).pointPhase[1]; },
          0.4f },
        { "LFO custom time never falls back",
          { { "lfo3CustomX2V2", 60 }, { "lfo3CustomX3V2", 30 } },
          [] (const S& s) { return lfoShape (s, 2).pointPhase[2]; },
          0.6f },
        { "LFO custom level as a fraction",
          { { "lfo4CustomY32V2", 75 } },
          [] (const S& s) { return lfoShape (s, 3).pointValue[31]; },
          0.75f },
        { "LFO custom curve",
          { { "lfo1CustomCurve5V2", -7 } },
          [] (const S& s) { return lfoShape (s, 0).pointCurve[4]; },
          -7 },
        { "newer LFO point count",
          { { "lfo6CountV6", 5 } },
          [] (const S& s) { return lfoShape (s, 5).pointCount; },
          5 },
        { "newer LFO time never falls back",
          { { "lfo8X1V6", 50 }, { "lfo8X2V6", 10 } },
          [] (const S& s) { return lfoShape (s, 7).pointPhase[1]; },
          0.5f },
        { "newer LFO level and curve",
          { { "lfo5Y3V6", 20 } },
          [] (const S& s) { return lfoShape (s, 4).pointValue[2]; },
          0.2f },
        { "newer LFO curve", { { "lfo7Curve4V6", 3 } }, [] (const S& s) { return lfoShape (s, 6).pointCurve[3]; }, 3 },

        { "transfer curve x never falls back",
          { { "modTransfer2X1V89", 60 }, { "modTransfer2X2V89", 30 } },
          [] (const S& s) { return s.synth.transferCurves[1].points[1]; },
          0.6f },
        { "transfer curve y after the 32 x values",
          { { "modTransfer3Y2V89", 40 } },
          [] (const S& s) { return s.synth.transferCurves[2].points[32 + 1]; },
          0.4f },
        { "transfer curve bends after the 32 y values",
          { { "modTransfer3Curve32V89", -250 } },
          [] (const S& s) { return s.synth.transferCurves[2].points[64 + 31]; },
          -250 },
        { "transfer curve count",
          { { "modTransfer16CountV89", 12 } },
          [] (const S& s) { return s.synth.transferCurves[15].pointCount; },
          12 },
        { "legacy delay feedback clamped",
          { { "fxDelayFeedback", 99 } },
          [] (const S& s) { return s.fxRack.legacy.delayFeedback; },
          0.94f },
        { "audio graph return level",
          { { "audioGraphReturn1LevelV6", 3 } },
          [] (const S& s) { return s.fxRack.returnLevels[1]; },
          3 },

        // FX slots: type from the type code, type controls only of the current type.
        { "slot type from its code",
          { { "fxSlot3TypeCode", 16 } },
          [] (const S& s) { return s.fxRack.slots[2].type; },
          15 },
        { "slot output clamped to 12 dB",
          { { "fxSlot3OutputDb", 18 } },
          [] (const S& s) { return s.fxRack.slots[2].outputDb; },
          12 },
        // Classic blocks and branded effects of every slot.
        { "slot classic chorus feedback as a fraction",
          { { "fxSlot4ChorusFeedback", 50 } },
          [] (const S& s) { return s.fxRack.slots[3].legacy.chorusFeedback; },
          0.5f },
        { "slot classic delay plays at full mix",
          { { "fxSlot4DelayTimeLeftMs", 250 } },
          [] (const S& s)
          { return s.fxRack.slots[3].legacy.delayMix * 1000 + s.fxRack.slots[3].legacy.delayTimeLeftMs; },
          1250 },
        { "slot classic delay division in beats",
          { { "fxSlot2DelayTempoSync", 1 }, { "fxSlot2DelaySyncLeftDivision", 12 } },
          [] (const S& s)
          { return s.fxRack.slots[1].legacy.delayValueA + (s.fxRack.slots[1].legacy.delayTempoSync ? 10 : 0); },
          11 },
        { "slot classic reverb pre-delay division in beats",
          { { "fxSlot9ReverbPreDelayDivision", 1 } },
          [] (const S& s) { return s.fxRack.slots[8].legacy.reverbValue; },
          1.5f / 32.0f },
        { "slot classic flanger stereo phase over 180 degrees",
          { { "fxSlot16FlangerStereoPhase", 90 } },
          [] (const S& s) { return s.fxRack.slots[15].legacy.flanger[4]; },
          0.5f },
        { "slot classic EQ mid gain",
          { { "fxSlot3EqMidGainDb", -6 } },
          [] (const S& s) { return s.fxRack.slots[2].legacy.eqMidGainDb; },
          -6 },
        { "slot branded twist as a fraction",
          { { "fxSlot5QuorrelTwist", 40 } },
          [] (const S& s) { return s.fxRack.slots[4].legacy.quorrelTwist; },
          0.4f },
        { "slot branded tone in Hz",
          { { "fxSlot5KettrixToneHz", 2000 } },
          [] (const S& s) { return s.fxRack.slots[4].legacy.kettrixToneHz; },
          2000 },
        { "slot branded mode switch",
          { { "fxSlot6DuskelMode", 1 } },
          [] (const S& s) { return s.fxRack.slots[5].duskelMode ? 1 : 0; },
          1 },

        // Slot processor and routing options.
        { "slot bus", { { "fxSlot12GraphBus", 2 } }, [] (const S& s) { return s.fxRack.slotBus[11]; }, 2 },
        { "slot split stage", { { "fxSlot1GraphStage", 3 } }, [] (const S& s) { return s.fxRack.slotStage[0]; }, 3 },
        { "slot processor override",
          { { "fxSlot2ProcessorV2", 4 } },
          [] (const S& s) { return s.fxRack.slots[1].processor; },
          4 },
        { "slot filter resonance as a fraction",
          { { "fxSlot3FilterResonanceV2", 40 } },
          [] (const S& s) { return s.fxRack.slots[2].filterResonance; },
          0.4f },
        { "slot utility width as a fraction up to 2",
          { { "fxSlot4UtilityWidthV2", 150 } },
          [] (const S& s) { return s.fxRack.slots[3].utilityWidth; },
          1.5f },
        { "slot EQ band 2 response",
          { { "fxSlot5EQType2V2", 2 } },
          [] (const S& s) { return s.fxRack.slots[4].eqBandType[1]; },
          2 },
        { "slot diffuser stages",
          { { "fxSlot6DiffuserStagesV4", 64 } },
          [] (const S& s) { return s.fxRack.slots[5].diffuserStages; },
          64 },
        { "slot output position as a fraction",
          { { "fxSlot7OutputPositionV2", 25 } },
          [] (const S& s) { return s.fxRack.slots[6].outputPosition; },
          0.25f },
        { "slot single compressor path",
          { { "fxSlot8SingleCompPathV170", 1 } },
          [] (const S& s) { return s.fxRack.slots[7].singleCompPath ? 1 : 0; },
          1 },
        { "slot utility width scale",
          { { "fxSlot9UtilityWidthScaleV162", 2.5f } },
          [] (const S& s) { return s.fxRack.slots[8].utilityWidthScale; },
          2.5f },

        // Type settings: only the slot's current type, with that type's extras.
        { "current type's settings carry its controls",
          { { "fxSlot8TypeCode", 15 }, { "fxSlot8SpaceP1", 20 } },
          [] (const S& s) { return s.fxRack.slots[7].settingsFor (14)->controlValues[0]; },
          20 },
        { "shimmer gate of the shimmer type",
          { { "fxSlot5TypeCode", 15 }, { "fxSlot5ShimmerGate", 1 } },
          [] (const S& s) { return s.fxRack.slots[4].settingsFor (14)->shimmerGate ? 1 : 0; },
          1 },
        { "shimmer tails stay on for another type",
          { { "fxSlot5TypeCode", 16 }, { "fxSlot5ShimmerTails", 0 } },
          [] (const S& s) { return s.fxRack.slots[4].settingsFor (15)->shimmerTails ? 1 : 0; },
          1 },
        { "tank controls of the shimmer type",
          { { "fxSlot7TypeCode", 15 }, { "fxSlot7TankCircuitV42", 1 }, { "fxSlot7TankSizeV42", 0.5f } },
          [] (const S& s) { return s.fxRack.slots[6].settingsFor (14)->tankValues[5]; },
          0.5f },
        { "echo variant of the echo type",
          { { "fxSlot6TypeCode", 16 }, { "fxSlot6EchoVariant", 1 } },
          [] (const S& s) { return s.fxRack.slots[5].settingsFor (15)->echoVariant; },
          1 },
        { "echo variant not read for another type",
          { { "fxSlot6TypeCode", 15 }, { "fxSlot6EchoVariant", 1 } },
          [] (const S& s) { return s.fxRack.slots[5].settingsFor (15)->echoVariant; },
          0 },
        { "mixer level as a fraction",
          { { "fxSlot10TypeCode", 18 }, { "fxSlot10MixerLevelV45", 50 } },
          [] (const S& s) { return s.fxRack.slots[9].settingsFor (17)->mixerLevel; },
          0.5f },
        { "contour EQ scale as a fraction",
          { { "fxSlot11TypeCode", 27 }, { "fxSlot11ContourEQScaleV39", 25 } },
          [] (const S& s) { return s.fxRack.slots[10].settingsFor (26)->contourEqScale; },
          0.25f },
        { "transfer multiband of the dynamics type",
          { { "fxSlot3TypeCode", 28 }, { "fxSlot3ReferenceMultibandV3", 1 } },
          [] (const S& s) { return s.fxRack.slots[2].settingsFor (27)->multibandTransfer ? 1 : 0; },
          1 },
        { "multiband silent start",
          { { "fxSlot3TypeCode", 28 }, { "fxSlot3MultibandGateV6", 1 } },
          [] (const S& s) { return s.fxRack.slots[2].settingsFor (27)->multibandSilentStart ? 1 : 0; },
          1 },
        { "multiband band gain from decibels",
          { { "fxSlot3TypeCode", 28 }, { "fxSlot3Band2GainV2", 6 } },
          [] (const S& s) { return s.fxRack.slots[2].settingsFor (27)->multibandGains[1]; },
          1.9952623f },
        { "multiband curve point",
          { { "fxSlot3TypeCode", 28 }, { "fxSlot3MultibandCurveB3P8V3", -12 } },
          [] (const S& s) { return s.fxRack.slots[2].settingsFor (27)->multibandCurve[23]; },
          -12 },
        { "drive compensation of the drive type",
          { { "fxSlot12TypeCode", 20 }, { "fxSlot12DriveCompensateV38", 1 } },
          [] (const S& s) { return s.fxRack.slots[11].settingsFor (19)->driveCompensate ? 1 : 0; },
          1 },
        { "drive stages of the vector effects type",
          { { "fxSlot13TypeCode", 35 }, { "fxSlot13OverdriveStagesV160", 6 } },
          [] (const S& s) { return s.fxRack.slots[12].settingsFor (34)->overdriveStages; },
          6 },
        { "drive stages not read for another type",
          { { "fxSlot13TypeCode", 36 }, { "fxSlot13OverdriveStagesV160", 6 } },
          [] (const S& s) { return s.fxRack.slots[12].settingsFor (34)->overdriveStages; },
          1 },
        { "slot quality reaches the current type's quality switch",
          { { "fxSlot12TypeCode", 20 }, { "fxSlot12Quality", 1 } },
          [] (const S& s) { return s.fxRack.slots[11].settingsFor (19)->highQuality ? 1 : 0; },
          1 },

        { "current type's first control",
          { { "fxSlot2TypeCode", 15 }, { "fxSlot2SpaceP1", 20 } },
          [] (const S& s) { return s.fxRack.slots[1].catalogueValues[0]; },
          20 },
        { "the source level law",
          { { "sourceLevelLaw", 1 } },
          [] (const S& s) { return s.synth.pitchReference.sourceLevelLaw ? 1 : 0; },
          1 },
        { "a node destination above the choices is bus 2",
          { { "audioGraphNode2Destination", 7 } },
          [] (const S& s) { return s.synth.voiceExtras.audioGraphNodes[2].destination; },
          4 },
        { "a node destination below the choices is main",
          { { "audioGraphNode2Destination", -1 } },
          [] (const S& s) { return s.synth.voiceExtras.audioGraphNodes[2].destination; },
          0 },
    };
}

// Runs the table rows against one processor. GoogleTest builds a new fixture object for each row,
// but the static rig outlives them, so parameter values carry over from row to row. The test body
// has to undo its own settings for that reason, and a row that forgets to list a parameter it
// depends on takes whatever the shared processor holds.
class SnapshotFieldTable : public testing::TestWithParam<FieldCase>
{
protected:
    // Called once, before the first row, and not between rows. Whatever is arranged here is the
    // common starting point, and afterwards only the resets at the end of the test body keep the
    // rows independent.
    static void SetUpTestSuite()
    {
        // Has to come first, because the next call works on the processor inside the rig.
        rig = new ProcessorTestRig();
        // Each case sets what it reads; no start-up route or scene lane adds to it.
        velmor::test::restoreLayoutSound (rig->processor);
    }
    // Called once after the last row. The rig is owned by the suite through a plain pointer, so
    // nothing else would release it, and it goes away here, while the test program is still
    // running, rather than during static destruction.
    static void TearDownTestSuite()
    {
        delete rig;
        // Leaves no dangling pointer behind. When the tests are repeated in one run, the suite is
        // set up again and assigns a new rig to this pointer.
        rig = nullptr;
    }

    // A pointer and not an object, so that the processor is built when the suite starts and not
    // during static initialisation, when the order against other globals is not fixed. It is null
    // outside the time between set-up and tear-down.
    static ProcessorTestRig* rig;
};

// A static member that is not inline needs this one definition outside the class, or the program
// does not link.
ProcessorTestRig* SnapshotFieldTable::rig = nullptr;

// The steps must keep this order: set all parameters, render once, compare, reset. One render
// after the last setting means that the combination is judged as a whole, which is what the rows
// about one id winning over another need.
TEST_P (SnapshotFieldTable, ParameterReachesItsField)
{
    // The reference is to the parameter GoogleTest keeps for this case, so the ids inside it stay
    // valid through the reset loop at the end.
    const auto& c = GetParam();

    // Goes through the settings in the order they are written in the row, with plain values as in
    // the table: 40 for 40 percent, not 0.4.
    for (const auto& [id, plain] : c.settings)
        rig->setPlain (id, plain);

    // The comparison reads the applied snapshot, which belongs to rendering. Without this call the
    // row would be compared with what an earlier render left there.
    rig->render();
    // An EXPECT and not an ASSERT, because an ASSERT would leave the function on a mismatch and
    // skip the resets, and the next rows would then fail for a reason that is not theirs. The
    // tolerance is absolute: it absorbs float rounding, such as 0.4f against 0.4, and is still far
    // smaller than the step of 1 between integer choices or packed digits. A NaN in the field
    // fails the check.
    EXPECT_NEAR (c.field (rig->processor.getAppliedSnapshot()), c.expected, 1.0e-5);

    // Resets what this row set, and nothing else. No render follows, so the applied snapshot still
    // shows the row's values until the next row renders, which it does before it reads anything.
    for (const auto& setting : c.settings)
        rig->resetToDefault (setting.first);
}

// Makes one test for each row, all under the prefix Cases. The third argument supplies the last
// part of each test's name from its label, so a single row can be picked with a test filter by its
// meaning and does not change its name when rows are inserted above it.
INSTANTIATE_TEST_SUITE_P (Cases,
                          SnapshotFieldTable,
                          testing::ValuesIn (fieldCases()),
                          [] (const auto& info)
                          {
                              // GoogleTest accepts only letters, digits and underscores in a name
                              // and rejects duplicates. Each other character becomes one
                              // underscore, so "clamped to +24 dB" ends as clamped_to__24_dB, with
                              // two underscores for the blank and the plus sign. Two labels that
                              // differ only in punctuation would therefore collide.
                              std::string name;
                              // Walks the C string up to its closing zero. The cast to unsigned
                              // char in the body is needed because std::isalnum is undefined for a
                              // negative char, which a non-ASCII letter in a label can be.
                              for (const char* ch = info.param.label; *ch != 0; ++ch)
                                  name += std::isalnum ((unsigned char) *ch) ? *ch : '_';
                              return name;
                          });

// Checks the filter conversions as pure functions, without a processor. The field table covers a
// few of these values from end to end, so a failure here points at the rule itself, while a
// failure only there points at the way the rule is fed.
TEST (SnapshotFillRules, FilterChoicesMapAsTabled)
{
    // The index is the choice and the entry the expected model. Entry 0 equals the 7 passed as the
    // first argument below, the result expected for choice 0, while choices 1 to 5 select models
    // 0, 1, 4, 5 and 3. The order is not a simple shift, so reordering the choices changes the
    // sound of stored settings.
    const int models[] = { 7, 0, 1, 4, 5, 3 };
    // The streamed choice appears in the failure message, since the line number alone would not
    // tell which pass of the loop went wrong.
    for (int choice = 0; choice <= 5; ++choice)
        EXPECT_EQ (velmor::filterModelFromChoice (7, choice), models[choice]) << choice;

    // Choices 0 and 1 both give response 0, choices 2 and 3 give 1 and 2, choices 4 to 8 stand for
    // themselves, and response 3 is reached through choice 9. A shortcut such as subtracting 1
    // would be right for choices 1 to 3 and wrong from 4 on.
    const int responses[] = { 0, 0, 1, 2, 4, 5, 6, 7, 8, 3 };
    for (int choice = 0; choice <= 9; ++choice)
        EXPECT_EQ (velmor::filterResponseFromChoice (choice), responses[choice]) << choice;

    // The model comes first and the response second. Model 3 does not take response 2 and replaces
    // it with 7. This is the rule behind the table row in which model choice 5, which is model 3,
    // ends at response 7 when no response is set.
    EXPECT_EQ (velmor::validFilterResponse (3, 2), 7);
    // The counterpart to the line above: a response that model 3 does have passes through
    // unchanged.
    EXPECT_EQ (velmor::validFilterResponse (3, 8), 8);
    // The replacement depends on the model: it is 6 for model 5, 7 for model 3 and 0 for model 4
    // in the next line. A single common fallback would not satisfy all three.
    EXPECT_EQ (velmor::validFilterResponse (5, 0), 6);
    EXPECT_EQ (velmor::validFilterResponse (4, 5), 0);
    // Model 1 keeps response 3, the one that is reached through choice 9.
    EXPECT_EQ (velmor::validFilterResponse (1, 3), 3);
}

// Checks the small numeric helpers at their edges: an index below the list, values outside a range
// and NaN. The expected lengths are written as fractions, so the musical meaning of each one stays
// readable.
TEST (SnapshotFillRules, ShortDivisionsAndLevels)
{
    // An index below the list must not read outside it; the result expected is the shortest length
    // checked here, 1/32.
    EXPECT_DOUBLE_EQ (velmor::shortDivisionToBeats (-1), 1.0 / 32.0);
    // A dotted length, one and a half times 1/32, or 0.046875. The table row for the reverb
    // pre-delay division expects the same number for the same index.
    EXPECT_DOUBLE_EQ (velmor::shortDivisionToBeats (1), 1.5 / 32.0);
    // Evaluated from left to right: two thirds of 1/16, a triplet length of about 0.0417. The
    // decimal points matter, since 2 / 3 in integers would be 0.
    EXPECT_DOUBLE_EQ (velmor::shortDivisionToBeats (5), 2.0 / 3.0 / 16.0);
    EXPECT_DOUBLE_EQ (velmor::shortDivisionToBeats (9), 0.25);
    // The percentage becomes a fraction and is then cubed: 50 gives 0.5 * 0.5 * 0.5 = 0.125. The
    // audio graph send in the table expects the same value for 50.
    EXPECT_FLOAT_EQ (velmor::cubicLevel (50.0f), 0.125f);
    // NaN has to end as silence. If it passed into a level, it would spread through every sample
    // that level is multiplied with or added to.
    EXPECT_FLOAT_EQ (velmor::cubicLevel (NAN), 0.0f);
    // Comparisons with NaN are false, so a clamp made of plain comparisons can hand NaN back. This
    // helper is expected to answer with the lower limit instead.
    EXPECT_FLOAT_EQ (velmor::clampOrFloor (NAN, -1.0f, 1.0f), -1.0f);
    EXPECT_FLOAT_EQ (velmor::clampOrFloor (5.0f, -1.0f, 1.0f), 1.0f);
    EXPECT_FLOAT_EQ (velmor::normaliseToRange (0.25f, 8.0f, 8.0f), 1.0f);
    EXPECT_FLOAT_EQ (velmor::normaliseToRange (1.0f, 1.0f, 8.0f), 0.0f);
}

// Checks how the stored codes are limited. The arguments are floats because parameter values are
// floats, even when they stand for a choice.
TEST (SnapshotFillRules, FxTypeCodesAndVoiceLimits)
{
    // A type code is one more than the type, with 0 for no type. Codes 12 and 57 give types 11 and
    // 56, code 1 gives type 0, and the code just above the top, 58, falls back to 0 rather than to
    // the last type. The table relies on the same offset: it stores code 15 and then asks for the
    // settings of type 14.
    EXPECT_EQ (velmor::fxSlotTypeFromCode (0.0f), 0);
    EXPECT_EQ (velmor::fxSlotTypeFromCode (1.0f), 0);
    EXPECT_EQ (velmor::fxSlotTypeFromCode (5.0f), 0); // types 1..10 only through code 1
    EXPECT_EQ (velmor::fxSlotTypeFromCode (12.0f), 11);
    EXPECT_EQ (velmor::fxSlotTypeFromCode (57.0f), 56);
    EXPECT_EQ (velmor::fxSlotTypeFromCode (58.0f), 0);
    // The first argument is the choice, the second a limit that replaces it, with -1 for none.
    // Choices outside the list end at its limits of 4 and 64 voices.
    EXPECT_EQ (velmor::effectiveVoiceLimit (-3.0f, -1), 4);
    EXPECT_EQ (velmor::effectiveVoiceLimit (9.0f, -1), 64);
    // A limit of 12 is used as it is and wins over choice 2, so the result does not have to be one
    // of the choices.
    EXPECT_EQ (velmor::effectiveVoiceLimit (2.0f, 12), 12);
    // The flag picks which of the last two arguments counts: true takes the third, 2, and false
    // takes the fourth, 0. In both lines the picked value wins over the stored choice of 1.
    EXPECT_EQ (velmor::effectiveQualityMode (1.0f, true, 2, 0), 2);
    EXPECT_EQ (velmor::effectiveQualityMode (1.0f, false, 2, 0), 0);
    // With -1 in both places nothing replaces the choice, so the stored 5 decides and is limited
    // to 2, the highest mode expected here.
    EXPECT_EQ (velmor::effectiveQualityMode (5.0f, false, -1, -1), 2);
}

} // namespace

namespace
{

// The two getters treat a bad route index differently, and callers may depend on it. The synth
// getter answers 0, no destination, for an index outside the routes, while the FX getter falls
// back to a real route.
TEST (ModRouteDestinations, RouteIndicesOutsideTheMatrix)
{
    // A rig of its own keeps these routes away from the processor shared by the table, so nothing
    // has to be reset at the end.
    ProcessorTestRig rig;
    velmor::test::restoreLayoutSound (rig.processor); // no macro template holds route 64
    rig.setPlain ("mod64Destination", 7);
    // The code is stored one higher than the destination it names, so 5 is expected back as 4
    // below. That leaves 0 free to mean no target.
    rig.setPlain ("mod1FxTargetCode", 5);

    // The id mod64 is route index 63. The next line reads index 64, one past the routes that have
    // mod ids; it must give 0 and not the scene lane route that the snapshot keeps at that index.
    EXPECT_EQ (rig.processor.modRouteSynthDestination (63), 7);
    EXPECT_EQ (rig.processor.modRouteSynthDestination (64), 0);
    EXPECT_EQ (rig.processor.modRouteSynthDestination (-1), 0);
    EXPECT_EQ (rig.processor.modRouteFxDestination (0), 4);
    EXPECT_EQ (rig.processor.modRouteFxDestination (-5), 4); // clamped to route 0
}

/** Fills a snapshot straight from the processor's cached values with a context of the test's own. */
velmor::EngineParameterSnapshot fillWith (ProcessorTestRig& rig, const velmor::SnapshotFillContext& context)
{
    // Starts from a default snapshot on each call, so nothing in the result can be left over from
    // an earlier fill. It is returned by value and belongs to the caller.
    velmor::EngineParameterSnapshot snapshot;
    // A new cache on each call means that no scene block from an earlier fill can be kept. A test
    // about an open batch needs that memory, so it has to call the fill function itself with one
    // snapshot and one cache throughout.
    velmor::SnapshotBatchCache cache;
    // Reads the current parameter values without a render. That way the test decides everything in
    // the context, which the processor would otherwise supply.
    velmor::fillEngineSnapshot (snapshot, rig.processor.getParameterValueCache(), context, cache);
    return snapshot;
}

// A route can play between a minimum and a maximum when its source is a macro. The test checks
// that both conditions are required, a macro source and an enabled range, and that the limits are
// copied in either case.
TEST (SnapshotFillRouteRanges, AMacroRouteTakesTheRangeOfItsMirror)
{
    // The sources are floats because they are passed straight to setPlain as plain parameter
    // values.
    struct Case
    {
        const char* label;
        float source;
        bool mirrorEnabled;
        bool expectActive;
    };
    // Sources 8 to 15 are macros 1 to 8. The cases use both ends of that span and the values just
    // outside it, 7 and 16, so an off-by-one in either comparison is caught.
    const Case cases[] = {
        { "macro 1 source with its range on", 8, true, true },
        { "macro 8 source with its range on", 15, true, true },
        { "macro source with its range off", 8, false, false },
        { "a non-macro source ignores the range", 16, true, false },
        { "the source below the macros ignores the range", 7, true, false },
    };

    ProcessorTestRig rig;
    for (const auto& c : cases)
    {
        // Only the source changes from one pass to the next, and each pass overwrites it, so one
        // rig serves all the cases without a reset.
        rig.setPlain ("mod4Source", c.source);
        velmor::SnapshotFillContext context;
        // Index 3 is the route of the mod4 ids. The minimum of -3 lies outside the allowed span on
        // purpose, to show the clamp, and 0.25 lies inside it and must come through unchanged. The
        // context is new in each pass, so the other routes keep default ranges.
        context.routeRanges[3] = { c.mirrorEnabled, -3.0f, 0.25f };

        const auto snapshot = fillWith (rig, context);
        const auto& route = snapshot.synth.routes[3];
        // Only the active flag depends on the case. The two limits below are expected even for
        // sources that ignore them, so the flag has to be tested before the range is used.
        EXPECT_EQ (route.macroRouteActive, c.expectActive) << c.label;
        EXPECT_FLOAT_EQ (route.minimum, -1.0f) << c.label; // clamped to -1..1
        EXPECT_FLOAT_EQ (route.maximum, 0.25f) << c.label;
    }
}

// Whether a route is in range mode must follow from its final source, after all the newer source
// ids have been applied, and not from the oldest id alone.
TEST (SnapshotFillRouteRanges, ANewerSourceFamilyKeepsTheRouteOutOfRangeMode)
{
    // "Source" names Macro 1 and the range is on, but "SourceV6" makes the
    // route an LFO 6 route: with amount 0 it must stay silent, not play the range.
    ProcessorTestRig rig;
    velmor::test::restoreLayoutSound (rig.processor);
    rig.setPlain ("mod4Source", 8);
    rig.setPlain ("mod4SourceV6", 2);
    rig.setPlain ("mod4Destination", 3);
    // With an amount of 0 the route can be active only through its range, which makes the active
    // check below a direct test of range mode.
    rig.setPlain ("mod4Amount", 0);
    // The Lorenz id outranks the others, so it is put to 0 explicitly before the V6 id is judged.
    rig.setPlain ("mod4SourceLorenzZV167", 0);
    velmor::SnapshotFillContext context;
    // A range around zero and switched on, held unchanged for all three fills, so every difference
    // between the results comes from the source ids.
    context.routeRanges[3] = { true, -0.5f, 0.5f };

    // The route is copied, because fillWith returns a temporary snapshot that ends with this
    // statement. A reference into it could be left dangling.
    auto route = fillWith (rig, context).synth.routes[3];
    // SourceV6 at 2 gives source 35, as in the table row for mod3. The 8 stored in the oldest id
    // is still there but no longer decides.
    EXPECT_EQ (route.source, 35);
    EXPECT_FALSE (velmor::ModulationRouteSet::isActiveRoute (route));

    rig.setPlain ("mod4SourceLorenzZV167", 1);
    // SourceV6 is still 2 at this point. Source 47 therefore shows the Lorenz id winning over a
    // newer family that is also set, not only over the oldest id.
    route = fillWith (rig, context).synth.routes[3];
    EXPECT_EQ (route.source, 47);

    // The plain macro source with the same range is active through it.
    rig.setPlain ("mod4SourceV6", 0);
    // With both newer ids at 0 the choice falls back to the oldest one, which has held 8, the
    // first macro, since the start of the test.
    rig.setPlain ("mod4SourceLorenzZV167", 0);
    route = fillWith (rig, context).synth.routes[3];
    EXPECT_EQ (route.source, 8);
    // The amount is still 0, so it is the range of -0.5 to 0.5 that makes the route active.
    EXPECT_TRUE (velmor::ModulationRouteSet::isActiveRoute (route));
}

// Lane targets share one number space: codes from 16384 upwards name FX destinations by their
// distance from it, so 16400 is FX destination 16, just as 16390 in the table is 6.
TEST (SnapshotFillRouteRanges, ALaneAimedAtFxCode16400RoutesToFxDestination16)
{
    ProcessorTestRig rig;
    velmor::test::restoreLayoutSound (rig.processor);
    // Lanes become routes only while the layers or the custom scene are on. This switch satisfies
    // that condition, whatever the layout sound leaves set for the layers.
    rig.setPlain ("sceneCustomEnabled", 1);
    rig.setPlain ("sceneCustom5ModTarget", 16400);
    // The lane routes follow the 64 ordinary ones: lane 1 is index 64, so lane 5 is 68. The empty
    // braces pass a default context, as no ranges or scene words are needed.
    const auto route = fillWith (rig, {}).synth.routes[68];
    EXPECT_EQ (route.fxTarget, 16);
    // One route has one target, so the synth side has to stay 0 while the FX side is set.
    EXPECT_EQ (route.destination, 0);
    // Each lane has a source number of its own, 48 plus the lane: 53 for lane 5 here, and 51 for
    // lane 3 in the table.
    EXPECT_EQ (route.source, 53);
}

} // namespace

namespace
{

uint64_t stampedWord (uint32_t stamp, float value)
{
    uint32_t bits = 0;
    // Takes the bits of the float as they are. A numeric cast would turn 0.8 into 0 and lose the
    // value.
    std::memcpy (&bits, &value, sizeof (bits));
    // The stamp is widened before the shift, because shifting a 32-bit value by 32 places is
    // undefined.
    return (static_cast<uint64_t> (stamp) << 32) | bits;
}

// A value moved from hardware reaches the snapshot before it has been written to its parameter.
// Comparing the live word with the pushed one tells whether the parameter is already up to date,
// and this test checks both outcomes on the same rig.
TEST (SnapshotFillSceneTargets, AnUnpushedHardwareMoveWinsOverItsParameter)
{
    ProcessorTestRig rig;
    velmor::test::restoreLayoutSound (rig.processor); // no start-up route moves the vector amount
    rig.setPlain ("sceneOwnXY", 0); // the initial sound gives every scene its own position
    rig.setPlain ("vectorX", 30);
    rig.setPlain ("sceneLayerDepth2", 10);

    // All words start at zero in both arrays, so every target counts as pushed until the test
    // changes one of the pair.
    velmor::SceneTargetWords live{}, pushed{};
    velmor::SnapshotFillContext context;
    // The context keeps pointers to the arrays. Later writes to live are therefore seen by the
    // next fill without setting the context again, and both arrays must outlive each fill.
    context.sceneTargets = &live;
    context.pushedSceneTargets = &pushed;

    // Pushed words equal to their live words: the parameters decide.
    live[4][velmor::kSceneTargetX] = stampedWord (3, 0.8f);
    // Row 4 is the pad itself, rows 0 to 3 are the scenes. Stamp and value are the same on both
    // sides, so the 0.8 has to be ignored and the parameter's 30 percent expected.
    pushed[4][velmor::kSceneTargetX] = stampedWord (3, 0.8f);
    auto scene = fillWith (rig, context).synth.scene;
    EXPECT_FLOAT_EQ (scene.vectorX, 0.3f);
    EXPECT_FLOAT_EQ (scene.layerDepths[2], 0.1f);

    // A newer stamp that was not pushed yet: the words decide.
    live[4][velmor::kSceneTargetX] = stampedWord (4, 0.8f);
    // The word for the scene in force has to move two fields, the pad's amount and that scene's
    // layer depth. Both are checked below, because they are stored separately and would otherwise
    // disagree.
    live[0][velmor::kSceneTargetDepth] = stampedWord (5, 0.25f); // the scene in force (bank 0)
    // The pushed array is left alone, so its stamps now trail behind. For the pad's X even the
    // value is the same on both sides, 0.8, which shows that the stamp alone is enough to mark a
    // move as not yet pushed.
    live[2][velmor::kSceneTargetDepth] = stampedWord (6, 0.9f);
    scene = fillWith (rig, context).synth.scene;
    EXPECT_FLOAT_EQ (scene.vectorX, 0.8f);
    EXPECT_FLOAT_EQ (scene.vectorAmount, 0.25f);
    EXPECT_FLOAT_EQ (scene.layerDepths[0], 0.25f);
    // Scene 2 still has 10 percent in its parameter, so 0.9 can only come from the word.
    EXPECT_FLOAT_EQ (scene.layerDepths[2], 0.9f);
    EXPECT_FLOAT_EQ (scene.layerPositions[0], 0.8f); // scenes follow the moved pad without own XY
}

// Several scene parameters may be changed as one group, and the engine must not play half of it.
// An odd generation means a batch is open and an even one that it is closed. During an open batch
// the last complete scene block stays in use, together with the lane routes derived from it.
TEST (SnapshotFillSceneTargets, AnOpenBatchKeepsTheLastScenesAndTheirLaneRoutes)
{
    ProcessorTestRig rig;
    rig.setPlain ("sceneLayered", 1);
    // Lane 6 feeds route index 69, so its target follows the lane and shows whether routes and
    // scenes are held back together.
    rig.setPlain ("sceneCustom6ModTarget", 20);
    rig.setPlain ("sceneAnchor10X", 40);

    // The context takes the counter by pointer, so the assignments below are seen by the next
    // fill. It starts even, which allows the first fill to take the values.
    std::atomic<uint64_t> generation{ 2 };
    velmor::SnapshotFillContext context;
    context.batchGeneration = &generation;
    velmor::SnapshotBatchCache cache;
    // The same snapshot and cache go through all three fills. The second fill can keep earlier
    // scenes only because they are still held in these objects; a new pair would have nothing to
    // keep.
    velmor::EngineParameterSnapshot snapshot;
    velmor::fillEngineSnapshot (snapshot, rig.processor.getParameterValueCache(), context, cache);
    // Stops here if the first fill did not route the lane. Without that starting value, the later
    // check that nothing changed would mean nothing.
    ASSERT_EQ (snapshot.synth.routes[69].destination, 20);

    // Half-way through a batch: the scene block, and so the lane routes, stay as they were.
    generation = 3;
    // These changes arrive while the generation is 3, so they are stored in the parameters but
    // must not appear in the next fill.
    rig.setPlain ("sceneCustom6ModTarget", 30);
    rig.setPlain ("sceneAnchor10X", 90);
    velmor::fillEngineSnapshot (snapshot, rig.processor.getParameterValueCache(), context, cache);
    EXPECT_EQ (snapshot.synth.routes[69].destination, 20);
    // Scene 1, anchor 0, X is element (1 * 4 + 0) * 2 + 0 = 8. It still shows the 40 percent from
    // before the batch.
    EXPECT_FLOAT_EQ (snapshot.synth.scene.anchors[8], 0.4f);

    // Even again: the batch is complete. No parameter is set a second time, so the new values must
    // be picked up from what was stored during the batch, and both the route and the anchor have
    // to change in the same fill.
    generation = 4;
    velmor::fillEngineSnapshot (snapshot, rig.processor.getParameterValueCache(), context, cache);
    EXPECT_EQ (snapshot.synth.routes[69].destination, 30);
    EXPECT_FLOAT_EQ (snapshot.synth.scene.anchors[8], 0.9f);
}

} // namespace

namespace
{

// Checks two inputs that reach the FX rack through the context and not through a parameter: the
// routing mode and the words for a hold button that has been pressed but is not yet in its
// parameter.
TEST (SnapshotFillFxContext, RoutingModeAndPendingHoldWords)
{
    ProcessorTestRig rig;
    rig.setPlain ("fxSlot1TypeCode", 15); // type 14
    // The seventh control, element 6 below, is the one the hold word replaces. Storing 0 here
    // means that a result of 1 can only have come from the word.
    rig.setPlain ("fxSlot1SpaceP7", 0);
    rig.setPlain ("fxSlot2TypeCode", 15);

    velmor::SnapshotFillContext context;
    // Above the highest mode on purpose; it is expected back limited to 2.
    context.fxRoutingMode = 5;
    // A hold word is the slot's type times 2 plus the state of the button, so 29 means type 14 and
    // pressed. Carrying the type lets the fill recognise a word meant for an effect that is no
    // longer in the slot, like the 43 for type 21 in the next slot.
    context.fxHoldWords[0] = 14 * 2 + 1; // hold pressed on a type 14 slot
    context.fxHoldWords[1] = 21 * 2 + 1; // a word of another type changes nothing

    const auto snapshot = fillWith (rig, context);
    EXPECT_EQ (snapshot.fxRack.routingMode, 2);
    EXPECT_FLOAT_EQ (snapshot.fxRack.slots[0].settingsFor (14)->controlValues[6], 1.0f);
    // The second slot has to show its own stored value, whatever that is by default, so the
    // expected side is read from the same parameter cache and not written as a number.
    EXPECT_FLOAT_EQ (snapshot.fxRack.slots[1].settingsFor (14)->controlValues[6],
                     velmor::readValue (rig.processor.getParameterValueCache().fxSlots[1].typeTables[0].controls[6]));
}

// The snapshot keeps settings for each type of a slot, not only for the current one. This test
// checks that the types nobody has selected hold their catalogue defaults, so a lookup for such a
// type finds usable values and not zeros.
TEST (SnapshotFillFxContext, EveryTypeOfAnIdleSlotHoldsItsCatalogueDefaults)
{
    ProcessorTestRig rig;
    rig.render();
    // A reference into the processor's applied snapshot. It stays meaningful because nothing is
    // rendered after this line.
    const auto& slot = rig.processor.getAppliedSnapshot().fxRack.slots[3];

    int checked = 0;
    // The type numbers have gaps, so the loop runs over a range wider than the highest type, 56,
    // and passes over numbers without defaults.
    for (int type = 0; type < 64; ++type)
    {
        const auto* defaults = velmor::getFxTypeDefaults (type);
        if (defaults == nullptr)
            continue;
        const auto* settings = slot.settingsFor (type);
        // An ASSERT, since the pointer is used in the following lines and a null one would crash
        // the whole test program instead of failing this test.
        ASSERT_NE (settings, nullptr) << "type " << type;
        EXPECT_EQ (settings->mode, defaults->mode) << "type " << type;
        EXPECT_EQ (settings->stageValues, defaults->stageValues) << "type " << type;
        // Compared one by one, so a failure names the control, and with a tolerance for float
        // rounding. The stage values above are compared as a whole and must match exactly.
        for (size_t c = 0; c < defaults->controlValues.size(); ++c)
            EXPECT_FLOAT_EQ (settings->controlValues[c], defaults->controlValues[c])
                << "type " << type << " control " << c;
        ++checked;
    }
    // Keeps the loop from passing without checking anything, which would happen if the lookup
    // returned null for every type. Adding a type to the catalogue or removing one means changing
    // this number too.
    EXPECT_EQ (checked, 42);
}

} // namespace
