#pragma once

#include "engine/FmOperatorBankSettings.h"
#include "engine/snapshot/CurveBank.h"
#include "engine/snapshot/EnvelopeSettings.h"
#include "engine/snapshot/Filter34Settings.h"
#include "engine/snapshot/VectorMotionSettings.h"
#include "engine/snapshot/SourceBlock.h"

#include <array>
#include <cstdint>

namespace velmor
{

/** The blocks of the synth parameter block, one record per block in the order
    in which the snapshot holds them. Units follow the snapshot conversions:
    times in seconds, percentages as 0..1, levels as linear gains. */

/** Settings of filter 1 or filter 2. */
struct FilterSettings
{
    int32_t mode = 0;               ///< response, from the mode or the versioned response
    int32_t modelOption = 0;        ///< the V3 model choice
    int32_t model = 1;              ///< the resolved model
    int32_t driveStyle = 2;         ///< 0..3
    float cutoffHz = 18000.0f;
    float levelContour = 0.0f;
    bool phaseNetwork = false;
    bool loopCoupled = false;
    bool lumenCircuit = false;
    bool ladderCircuit = false;
    int32_t vectorKernel = 0;
    float vectorKeyCenter = 60.0f;
    float resonance = 0.0f;
    float drive = 1.0f;             ///< linear gain
    float keyTracking = 0.0f;
    float mix = 1.0f;
    bool slope = false;
    bool dcoHighPass = false;
    uint8_t reserved[2] {};
};

/** Block 2: filters 1 and 2, their routing, the output levels and the voice limit. */
struct FilterPairBlock
{
    std::array<float, 2> vectorOutput { -1.0f, -1.0f }; ///< -1 = not set
    std::array<float, 4> pairValues { 0.5f, 0.5f, 1.0f, 1.0f };
    std::array<int32_t, 2> stepCounts { 32, 32 };
    std::array<float, 2> inputGains { 1.0f, 1.0f };
    FilterSettings filter1 {};
    FilterSettings filter2 {};
    float filter2VowelMorph = 0.0f;
    float filter2FormantShift = 0.0f;
    int32_t routing = 0;
    float stereoSpread = 0.0f;
    std::array<float, 2> cutoffSpreads {};
    bool filter1Stereo = true;
    bool filter2Stereo = true;
    bool filter1SceneCutoff = true;
    bool filter2SceneCutoff = true;
    float balance = 0.5f;
    bool strictSerial = false;
    uint8_t reserved0[3] {};
    float masterGain = 0.0f;
    float ampOutputDb = 0.0f;
    float vectorVoiceAmp = -1.0f;   ///< -1 = not set
    bool vectorOutputLimit = false; ///< clamps the engine output to -4..+4
    bool repeatedNote = false;
    uint8_t reserved1[2] {};
    int32_t voiceLimit = 16;        ///< 4, 8, 16, 32 or 64
    /** The full setups of filters 1 and 2 beside the fields above. */
    std::array<Filter34Settings, 2> setups {};
};

/** Block 4: source switches, wave values and the FM banks. */
struct SourceSwitchBlock
{
    std::array<bool, 4> sourceEnabled {};
    std::array<float, 4> waves {};
    bool subEnabled = false;
    bool noiseEnabled = false;
    uint8_t reserved[2] {};
    FmOperatorBankSettings sharedFmBank {};
    std::array<FmOperatorBankSettings, 4> sourceFmBanks {};
};

/** Block 5: the core values of the four sources. */
struct SourceCoreBlock
{
    std::array<float, 4> wavetablePosition { 0.0f, 0.66f, 0.33f, 1.0f };
    std::array<float, 4> positionLanes {};  ///< source 1 only
    std::array<float, 4> phase {};
    std::array<float, 4> randomPhase {};
    std::array<float, 4> unisonPhaseSpread {};
    std::array<int32_t, 4> unisonVoices { 1, 1, 1, 1 };
    std::array<float, 4> detuneCents { 12.0f, 12.0f, 12.0f, 12.0f };
    std::array<float, 4> stereoSpread { 0.75f, 0.75f, 0.75f, 0.75f };
    std::array<float, 4> pan {};
    std::array<int32_t, 4> coarseSemitones {};
    std::array<float, 4> fineCents {};
    std::array<float, 4> gain { 0.5f, 0.0f, 0.0f, 0.0f };
    std::array<int32_t, 4> warpMode {};
    std::array<float, 4> warpAmount {};
};

/** Block 6: audio graph and unison options. */
struct AudioGraphBlock
{
    bool referencePdUnipolar = false;
    bool audioGraphEnabled = false;
    bool audioGraphDEnabled = false;
    bool audioGraphBalanceLaw = false;
    float seriesToParallel = 0.0f;
    float voiceSend = 0.0f;
    std::array<float, 8> nodeValues {};
    std::array<float, 2> dValues {};
    bool independentUnison = false;
    uint8_t reserved[3] {};
};

/** Block 7: pitch references, velocity and stacking options. */
struct PitchReferenceBlock
{
    std::array<int32_t, 4> fixedPitchNote { -1, -1, -1, -1 }; ///< -1 = not set: the source plays the note
    std::array<int32_t, 4> referenceTranspose {};
    float vectorPitchOffset = 0.0f;
    float vectorWheelStart = -1.0f;  ///< -1 = not set
    float masterTuningSemitones = 0.0f;
    bool envelopeCurveLaw = false;
    bool sourceLevelLaw = false;    ///< levels and their offsets meet in the square-root domain
    uint8_t reserved0[2] {};
    float velocityFloor = 0.0f;
    float velocityCurve = 0.0f;
    std::array<float, 4> referenceUnison {};
    int32_t octaveStackMask = 0;
    std::array<bool, 4> postUnisonPan {};
    std::array<bool, 4> stackSpatial {};
};

/** Block 8: filters 3 and 4, source routing, FM and ring, the quality mode. */
struct FilterRoutingBlock
{
    static constexpr int routedInputs = 6; ///< sources A..D, sub, noise

    int32_t filter34Routing = 0;
    float filter34StereoSpread = 0.0f;
    float filter34Balance = 0.0f;
    bool filter34StrictSerial = false;
    bool filter34Input = false;
    uint8_t reserved0[2] {};
    std::array<int32_t, routedInputs> sourceFilter34Routes {};
    std::array<bool, routedInputs> bothFilters34 {};
    uint8_t reserved1[2] {};
    std::array<int32_t, 4> sourceFilterRoute {};  ///< 0..3
    int32_t subFilterRoute = 2;
    int32_t noiseFilterRoute = 2;
    int32_t syncMode = 0;
    float fmAmount = 0.0f;
    float ringAmount = 0.0f;
    int32_t qualityMode = 1;                      ///< 0..2
    /** Filters 3 and 4: filled only while a source feeds them or they are cascaded. */
    std::array<Filter34Settings, 2> filter34Setups {};
};

/** One custom scene lane: its target, curve and modulation target. */
struct SceneLane
{
    int32_t target = 0;
    float curve = 0.0f;
    int32_t modTarget = 0;
};

/** Block 9: scenes and the vector pad. */
struct SceneBlock
{
    static constexpr int layerCount = 4;
    static constexpr int laneCount = 8;
    static constexpr int cornerCount = 4;

    float vectorX = 0.5f;
    float vectorY = 0.5f;
    float vectorAmount = 0.0f;
    int32_t vectorSculptMode = 0;
    float vectorSculptAmount = 0.0f;
    std::array<float, 2> sculptWriteBack {}; ///< the sculpt offset of custom scenes, then the sculpt that the tone scene added
    float soundDnaMass = 0.0f;
    float soundDnaGrain = 0.0f;
    float soundDnaMotion = 0.0f;
    int32_t sceneMode = 0;          ///< homeSceneBank 0..2, or 3 for the custom scene
    float sceneDepth = 0.0f;
    bool customRelativeControls = false;
    bool globalSculpt = false;
    bool layered = false;
    bool relativeTone = false;
    bool relativeFx = false;
    bool manualCustomPitch = false;
    bool layerHold = false;         ///< keeps the layer words of the display as the processor set them
    uint8_t reserved0 = 0;
    std::array<float, layerCount> layerDepths {};
    std::array<float, layerCount * 2> layerPositions {};
    std::array<float, cornerCount * 2> cornerValues {};
    std::array<float, laneCount> referenceValues {};
    std::array<SceneLane, laneCount> lanes {};
    std::array<float, 4> tonePitch {};
    bool vectorMotionEnabled = false;
    uint8_t reserved1[3] {};

    static constexpr int sceneValueCount = 4; ///< values per tone or FX scene row

    bool ownXY = false;               ///< each scene keeps its own pad position
    bool lanesHaveModTargets = false; ///< the custom lanes act through their routes
    uint8_t reserved2[2] {};
    /** Anchor A of scene S as (x, y) at (S x 4 + A) x 2; the catalogue's starting corners. */
    std::array<float, layerCount * cornerCount * 2> anchors { 0, 1, 1, 1, 0, 0, 1, 0, 0, 1, 1, 1, 0, 0, 1, 0,
                                                              0, 1, 1, 1, 0, 0, 1, 0, 0, 1, 1, 1, 0, 0, 1, 0 };
    std::array<float, cornerCount * 2> activeAnchors { 0, 1, 1, 1, 0, 0, 1, 0 }; ///< those of the scene in force
    /** Corner A..D of custom lane L at L x 4 + corner, as fractions. */
    std::array<float, laneCount * cornerCount> laneCorners { 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f,
                                                             0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f,
                                                             0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f,
                                                             0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f };
    float scenePitchShift = 0.0f;     ///< semitones that the tone scene added to every source
    /** Value K of tone scene row L ("A".."D") at L x 4 + K: a fraction, Hz, a fraction, as stored. */
    std::array<float, layerCount * sceneValueCount> toneRows { 0.15f, 18000.0f, 0.0f,  0.0f, 0.65f, 8000.0f,  0.35f, 4.0f,
                                                               0.45f, 2000.0f,  0.6f,  8.0f, 0.9f,  12000.0f, 0.15f, 2.0f };
    /** Value K of FX scene row L at L x 4 + K: as stored, then three fractions. */
    std::array<float, layerCount * sceneValueCount> fxRows { 0.0f,  0.08f, 0.12f, 0.1f,  9.0f, 0.12f, 0.06f, 0.25f,
                                                             14.0f, 0.28f, 0.16f, 0.1f, 2.0f, 0.35f, 0.48f, 0.55f };
};

/** Block 11: sub oscillator and noise. */
struct SubNoiseBlock
{
    int32_t subWaveform = 0;
    int32_t subOctave = -1;
    int32_t subOctaveV2 = 0;
    bool subSource = false;
    uint8_t reserved0[3] {};
    float subGain = 0.0f;
    float noiseGain = 0.0f;
    int32_t noiseType = 0;
    bool rateDensity = false;
    bool vectorModulation = false;
    bool envelopeNoteStartModulation = false;
    bool vectorWhiteTap = false;
    bool directSampleClock = false;
    bool sampleOneShot = false;
    bool sampleKeyTrack = false;
    uint8_t reserved1 = 0;
    float samplePitchPosition = 0.5f;
    float sampleStart = 0.0f;
    float sampleRandomStart = 0.0f;
    float stereoWidth = 0.0f;
};

/** One envelope follower of ENV 5..8. */
struct EnvelopeFollowerSettings
{
    bool enabled = false;
    uint8_t reserved[3] {};
    int32_t input = 0;              ///< 0..8
    float gainDb = 0.0f;
    float attackMs = 5.0f;
    float releaseMs = 300.0f;
    float thresholdDb = -50.0f;
};

/** Block 12: envelope contours, followers, pitch quantisers and per-source contours. */
struct ContourBlock
{
    std::array<float, 12> envelopeContours {}; ///< attack, decay, release of ENV 1..4
    std::array<EnvelopeFollowerSettings, 4> followers {};
    std::array<bool, 4> pitchQuantize {};
    std::array<int32_t, 4> pitchScaleMask { 4095, 4095, 4095, 4095 };
    std::array<float, 4> sustainContours {};
    std::array<int32_t, 4> discreteOctaveBase {};
    std::array<float, 4> octaveContour {};
    std::array<bool, 4> vectorTime {};
    std::array<float, 8> tunings {};
    float envelopeDurationPosition = 0.5f;
    std::array<bool, 4> envelopeSync {};       ///< ENV 1..4 replace their times by tempo-synced lengths
    /** ENV 2..4: what starts them. A trigger source 0 "Note" starts the
        envelope with the note; 1..4 at each wrap of LFO 1..4, 5 and 6 at
        each wrap of MSEG 1 and 2. A grain trigger 1..4 restarts it with each
        cycle of OSC A..D's first unit. The cycle gate is the fraction of the
        cycle after which a cycle-started envelope releases (0: no gate). */
    std::array<int32_t, 3> triggerSource {};
    std::array<int32_t, 3> grainTrigger {};
    std::array<float, 3> cycleGate {};
};

/** Block 13: the amplifier envelope, note handling, MIDI input and macros. */
struct NoteHandlingBlock
{
    bool voiceSnapshotStart = false;
    bool longEnvelopes = false;     ///< some time scale of ENV 1..4 is above 1
    uint8_t reserved0[2] {};
    AmpEnvelopeSettings ampEnvelope {};
    int32_t voiceMode = 0;          ///< 0 poly, 1 mono, 2 legato
    float glideSeconds = 0.0f;
    bool glideOnDetached = false;
    uint8_t reserved1[3] {};
    int32_t retriggerMode = 0;
    float pitchBendRange = 2.0f;
    bool mpe = false;
    uint8_t reserved2[3] {};
    int32_t midiInputMode = 0;      ///< 0..3
    int32_t midiInputChannel = 1;   ///< 1..16
    int32_t mpeMemberChannels = 15; ///< 1..15
    float mpeMemberBendRange = 48.0f;
    float mpeMasterBendRange = 2.0f;
    std::array<float, 8> macros {};
};

/** Block 19: the finish stage. */
struct FinishBlock
{
    float enabled = 0.0f;
    float body = 0.0f;
    float air = 0.0f;
    float density = 0.0f;
    float width = 0.0f;
    float monoBass = 0.0f;
    float mix = 0.0f;
    float trim = 0.0f;
    float gainMatch = 0.0f;
};

/** Block 20: fixed velocity. */
struct VelocityBlock
{
    bool fixedVelocityEnabled = false;
    uint8_t reserved[3] {};
    int32_t fixedVelocityLevel = 0; ///< 0..127
};

/** Block 22: the note-random and phase streams. */
struct RandomStreamBlock
{
    int32_t velocityInputTransfer = 0;
    bool vectorNoteRandom = false;
    uint8_t reserved0[3] {};
    int32_t noteRandomStart = 321;
    int32_t noteRandomStride = 407;
    bool osc1PhaseStream = false;
    uint8_t reserved1[3] {};
    int32_t osc1PhaseFirst = 320;
    int32_t osc1PhaseExtra = 403;
    int32_t osc1PhaseStride = 407;
    int32_t voiceInitRandomDraws = 0;
    int32_t noteOffRandomDraws = 0;
    float referenceRandomReleaseSeconds = 0.0f;
    int32_t reserved2 = 0;
    std::array<bool, 3> oscPhaseStream {};  ///< sources 2..4
    uint8_t reserved3 = 0;
    std::array<int32_t, 3> oscPhaseExtraOffset { 111, 222, 333 };
    bool noisePhaseStream = false;
    uint8_t reserved4[3] {};
    int32_t noisePhaseOffset = 422;

    /** A phase stream of oscillator 1..4 or of the noise source is on. */
    bool anyPhaseStream() const noexcept
    {
        return osc1PhaseStream || oscPhaseStream[0] || oscPhaseStream[1] || oscPhaseStream[2] || noisePhaseStream;
    }

    /** A reference sequence is on: the note-random sequence or a phase stream. */
    bool anyReferenceSequence() const noexcept { return vectorNoteRandom || anyPhaseStream(); }
};

/** The settings of one excitation stage: its switch and nineteen controls in
    the order MODE, LEVEL, TRIM, COARSE, FINE, KEY FOLLOW, DECAY, FM INDEX,
    MOD RATIO, MOD DECAY, PITCH DROP, DROP TIME, NOISE COLOUR, TONE, TONE Q,
    TONE MODE, PAN, ROUTE, LEVEL RANGE. */
struct ExcitationSettings
{
    static constexpr int controlCount = 19;

    bool enabled = false;
    uint8_t reserved[3] {};
    std::array<float, controlCount> controls { 0.0f,   0.66995054f, -12.0f, 0.0f,   0.0f, 100.0f, 400.0f,
                                               3.0f,   0.05f,       150.0f, 0.0f,   40.0f, 0.0f, 20000.0f,
                                               0.7071f, 0.0f,       0.0f,   0.0f,   12.0f };
};

/** The NEBULA grain-cloud controls shared by the four sources. */
struct NebulaSettings
{
    float amount = 0.0f;        ///< 0..1
    float sizeMs = 80.0f;       ///< grain length, 15..250 ms
    float spread = 0.65f;       ///< 0..1
    float travel = 0.35f;       ///< 0..1
};

/** One node of the source graph as the voice tests it: active when it reaches
    a destination of 2 ("Direct") or above, or when either send is non-zero. */
struct AudioGraphNodeRecord
{
    bool reachesDestination = false;
    uint8_t reserved[3] {};
    int32_t destination = 0;
    std::array<float, 2> sends {};
};

/** Values that the voice reads by parameter id and that have no place in the
    blocks above: warp slots, cross-warp sources, synthesis cores, unison
    shaping, whether filters 3 and 4 are in use, the per-source FM bank
    switches, the NEBULA cloud, the noise tone filter, the two excitation
    stages, the vector corner points and the source-graph nodes. */
struct VoiceExtrasBlock
{
    static constexpr int audioGraphNodeCount = 8; ///< seven nodes and OSC D

    std::array<std::array<int32_t, 2>, 4> warpSlotTypes {}; ///< 0..22
    std::array<std::array<int32_t, 2>, 4> warpSlotTaps {};  ///< 0..8
    std::array<int32_t, 4> crossWarp1Source {};             ///< 0..5
    std::array<int32_t, 4> crossWarp2Source {};             ///< 0..4
    std::array<int32_t, 4> synthesisCore {};                ///< 0..2
    float unisonCurve = 0.0f;
    float unisonRandomDetune = 0.0f;
    float unisonRandomPan = 0.0f;
    bool filters34InUse = false;
    std::array<bool, 4> ownFmBank {};                        ///< the source plays its own FM bank
    uint8_t reserved[3] {};
    NebulaSettings nebula {};
    int32_t noiseToneMode = 0;                               ///< 0 off, 1 low-pass, 2 high-pass
    float noiseToneFrequencyHz = 1000.0f;
    float noiseToneQ = 0.7071f;
    std::array<ExcitationSettings, 2> excitation {};
    /** Corners (x, y) in the order top left, top right, bottom left, bottom right. */
    std::array<float, 8> vectorCorners { 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 1.0f, 0.0f };
    std::array<AudioGraphNodeRecord, audioGraphNodeCount> audioGraphNodes {};
    /** Bit s: source s runs its own unison; -1 when the sound sets no mask. */
    int32_t ownUnisonMask = -1;
    std::array<bool, 4> vectorStack {};        ///< the source detunes its own unison by the stack law
    std::array<bool, 4> vectorStackLevel {};   ///< calibrated side-voice levels of the stack
    std::array<bool, 4> spectrumChordStack {}; ///< a Lumen chord stack sounds its notes undetuned
    std::array<float, 4> vectorStackBlend { 0.75f, 0.75f, 0.75f, 0.75f }; ///< 0..1
    std::array<float, 4> vectorStackDetune { 0.25f, 0.25f, 0.25f, 0.25f }; ///< 0..1
};

} // namespace velmor
