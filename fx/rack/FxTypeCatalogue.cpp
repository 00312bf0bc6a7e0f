/*
 * Holds the static description of the effect types and answers lookups by type id. Constant rows
 * carry the texts, modes, ranges and defaults; on first use they are joined into one catalogue
 * array, where an entry's position plus the first catalogue id is its type id. Main controls come
 * from a per-type row list or from generic 0..1 rows, while detail controls live in separate
 * tables chosen by id alone. Lookups return references to data that lasts for the whole program,
 * so callers need not copy or free anything. Row order is part of the data: moving a row changes
 * which type or control number it describes.
 */
#include "fx/rack/FxTypeCatalogue.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <span>

namespace velmor
{

namespace
{

/** The row that fills unused main and detail slots. */
constexpr FxControlSpec kEmptyRow { "", "", 0.0f, 1.0f, 0.0f, 0.001f };

/** Step of the generic 0..1 rows: fine enough that a stored position survives
    the parameter's snapping. */
constexpr float kGenericControlStep = 0.000001f;

// These ids must agree with the position of the matching entry in kFxTypeRows, counted from id 14.
// SpectrumSet stands at index 21, which gives 14 + 21 = 35. An entry inserted before it shifts
// every later id and leaves this constant pointing at a neighbour, with no build error as long as
// the total count is adjusted.
constexpr int kSpectrumSetTypeId = 35;
// VectorEnsemble stands at index 39, so 14 + 39 = 53. The id selects both its main-row defaults
// and its own detail table.
constexpr int kVectorEnsembleTypeId = 53;
// The inclusive range 34..41 runs from VectorSet to VectorTap. Types in it share one generic
// detail table; from 42 upwards the detail table is empty, except for type 53.
constexpr int kFirstGenericDetailTypeId = 34;
constexpr int kLastGenericDetailTypeId = 41;
// Must not exceed kMaxFxMainControls, because the generic detail rows are copied from an array of
// that size.
constexpr int kGenericDetailRowCount = 16;

/** The built-in names of the ids that have no catalogue entry. */
constexpr const char* kBuiltInFxTypeNames[] = {
    "Empty",   "Distortion", "Chorus",     "Phaser",     "Delay",   "Reverb",  "Dimension",
    "Flanger", "3-Band EQ",  "Compressor", "Limiter",    "Quorrel", "KETTRIX", "DUSKEL",
};
// getFxTypeName indexes this array directly with the type id, so a missing or extra name has to
// stop the build. The 14 names cover ids 0 to 13.
static_assert (std::size (kBuiltInFxTypeNames) == kLastBuiltInFxTypeId + 1);

// The array size is fixed by the constant and not by the list. Raising kMaxFxMainControls without
// adding names would still build and leave null pointers at the end. The generic detail rows reuse
// these names too.
constexpr const char* kGenericControlNames[kMaxFxMainControls] = {
    "CONTROL 1", "CONTROL 2",  "CONTROL 3",  "CONTROL 4",  "CONTROL 5",  "CONTROL 6",  "CONTROL 7",  "CONTROL 8",
    "CONTROL 9", "CONTROL 10", "CONTROL 11", "CONTROL 12", "CONTROL 13", "CONTROL 14", "CONTROL 15", "CONTROL 16",
};

/** Main-row defaults of the generic rows: row 1 for most engine sets, rows 1..4
    for the spectrum set, rows 1..5 for the vector ensemble. */
constexpr float kGenericFirstControlDefault = 0.3f;
constexpr float kSpectrumSetDefaults[] = { 0.33333334f, 0.375f, 1.0f, 0.5f };
// Applied by fillMainControls after the generic rows are built. Row 1 goes from 0.3 to 0.42857143,
// rows 2 to 5 go from 0 to 0.5, and row 6, the last one this type counts as used, stays at 0.
constexpr float kVectorEnsembleDefaults[] = { 0.42857143f, 0.5f, 0.5f, 0.5f, 0.5f };

/** One catalogue type as written: texts, modes (null-terminated by the array's
    unused slots), the number of used main controls and the tempo flag. */
struct FxTypeRow
{
    // Neither text can be derived from the other: the key VectorPeak is shown as Contour Peak, and
    // VectorDiscrete as Contour State. A renamed display text therefore does not call for a new
    // key.
    const char* key;
    const char* displayName;
    // The category does not decide how the controls are built; the type id does. Vocoder is listed
    // under Spectral, yet its id 56 lies above the engine-set start, so it receives generic main
    // rows.
    const char* category;
    const char* description;
    // Slots after the last name are null because aggregate initialization zeroes them. Names have
    // to be written without gaps, since only their number is stored beside them. A row that used
    // every slot would have no closing null, so readers should go by modeCount.
    std::array<const char*, kMaxFxModes> modeNames;
    // Entered by hand and not checked against kMainControlRows. For types 14 to 33 it has to equal
    // the number of rows listed there: LimitV2 says 3 and has three rows, Impulse says 0 and has
    // none. For the later types it tells how many of the generic rows are in use, such as 2 for
    // VectorRing.
    int controlCount;
    // Set per type and not per mode, so it holds for all modes of a type alike. Among the entries
    // in the Engine Sets category only SpectrumPitchEcho sets it.
    bool tempoSyncable;
};

// clang-format off
constexpr FxTypeRow kFxTypeRows[] = {
    { "Space", "Space Reverb", "Reverb",
      "Acoustic and creative spaces. Shimmer adds granular pitch, size motion and an input HOLD; other modes freeze the late network.",
      { "Room", "Hall", "Plate", "Spring", "Cave", "Cosmic", "Shimmer", "Reverse", "Gated", "Dual", "Ducked", "Distorted" },
      16, false },
    { "Echo", "Character Delay", "Delay",
      "Character changes the feedback path or playback. Feedback Bloom adds gradual regeneration with REGEN and RISE in DETAIL; zero REGEN preserves the saved delay.",
      { "Tape", "BBD", "Reverse", "Multi-Tap", "Modulated", "Ducked", "Band", "Filter Pong", "Clean Echo", "Diffuse Taps" },
      7, true },
    { "Pitch", "Pitch / Harmony", "Pitch",
      "Chromatic intervals, scale-degree harmony (monophonic tracking), octaves, detune, doubler and crystal echo.",
      { "Pitch Shift", "Chromatic Harmony", "Diatonic Harmony", "Octaver", "Micro Detune", "Doubler", "Crystal Echo" },
      7, false },
    { "Stereo", "Stereo Tools", "Stereo",
      "Width, Haas, modulated doubling, mono bass, M/S balance and channel polarity.",
      { "Width", "Haas", "Doubler", "Mono Bass", "Mid / Side", "Polarity" },
      7, false },
    { "Motion", "Motion / Ring", "Modulation",
      "Amplitude, pan, pitch, rotary crossover, envelope wah, ring modulation and quadrature frequency shifting.",
      { "Tremolo", "Harmonic Tremolo", "Auto Pan", "Vibrato", "Rotary", "Auto Wah", "Ring Mod", "Frequency Shifter" },
      7, true },
    { "Fuzz", "Fuzz / Drive", "Distortion",
      "Fuzz, hard clipping, rectification and independent multiband saturation, with envelope-driven supply sag.",
      { "Fuzz", "Hard Clip", "Rectifier", "Multiband" },
      7, false },
    { "LoFi", "Lo-Fi", "Lo-Fi",
      "Quantization, held samples, interpolated wow/flutter, noise, vinyl clicks and VHS dropouts.",
      { "Bitcrusher", "Sample Reducer", "Cassette", "Vinyl", "VHS" },
      7, false },
    { "Buffer", "Granular / Glitch", "Granular",
      "Four windowed grains, captured beat repeats, retrigger, reversed slices, scan-rate stretching and held audio.",
      { "Granular Delay", "Stutter", "Retrigger", "Reverse", "Time Stretch", "Buffer Freeze" },
      7, true },
    { "Spectral", "Spectral / Formant", "Spectral",
      "1024-point phase-vocoder freeze and envelope warping. Formant mode changes the spectral envelope, preserving carriers.",
      { "Spectral Freeze", "Formant Shift" },
      5, false },
    { "Ensemble", "Chorus / Ensemble", "Modulation",
      "Selectable 2-6 voices, tri-phase ensemble and dimension-style widening.",
      { "Multi Voice", "Tri Chorus", "Dimension I", "Dimension II", "Dimension III", "Dimension IV" },
      7, true },
    { "Sweep", "Phaser Extended", "Modulation",
      "Selectable all-pass stage count, center, sweep depth, stereo phase and synchronized LFO.",
      { "2 Stages", "4 Stages", "8 Stages", "12 Stages", "16 Stages" },
      7, true },
    { "Comb", "Flanger Extended", "Modulation",
      "Conventional and through-zero sweep: delayed reference and swept delay cross in time.",
      { "Classic", "Through Zero", "Negative" },
      7, true },
    { "ParamEQ", "4-Band Parametric EQ", "EQ / Dynamics",
      "Four independent bell bands. Band modes bypass a band without changing the other bands.",
      { "All Bands", "Bypass Band 1", "Bypass Band 2", "Bypass Band 3", "Bypass Band 4" },
      16, false },
    { "Dynamics", "Dynamics Tools", "EQ / Dynamics",
      "Gate, expander, three-band compression, dynamic band attenuation and transient shaping.",
      { "Gate", "Expander", "Multiband Compressor", "Dynamic EQ", "Transient Shaper" },
      7, false },
    { "CompV2", "Compressor Extended", "EQ / Dynamics",
      "Stereo-linked peak/RMS detectors, optional adaptive release and high-pass filtering of the internal sidechain.",
      { "Peak", "RMS", "Peak Auto Release", "RMS Auto Release" },
      7, false },
    { "LimitV2", "Lookahead Limiter", "EQ / Dynamics",
      "Fixed 5 ms lookahead, stereo peak horizon and optional 4x cubic inter-sample peak detection. Latency is reported.",
      { "Sample Peak", "Inter-sample Peak" },
      3, false },
    { "Resonance", "Tuned Resonance", "Pitch",
      "Four independently tuned resonant delays with rhythmic placement, signed resonance and stereo diffusion.",
      { "Harmonic", "Hollow", "Dispersed" },
      16, true },
    { "TapField", "Tap Field", "Delay",
      "Dense stereo tap clouds with independent timing, level taper, diffusion, swell and rhythmic chopping.",
      { "Free Spacing", "Rhythmic Grid" },
      14, true },
    { "Impulse", "Convolution Reverb", "Reverb",
      "Recreate a space from an imported mono or stereo impulse response.",
      { "Impulse Response" },
      0, false },
    { "ToneFilter", "Tone Filter", "Filter",
      "Stereo filter for this point in the FX chain. LP Key follows the last played note with C4 as the reference.",
      { "LP 12", "LP 24", "HP 12", "BP 12", "Notch", "Comb", "LP Key" },
      4, false },
    { "VectorSet", "Vector Effects", "Engine Sets",
      "Independent effect processors for the Vector synthesis path.",
      { "Saturation", "Stereo Delay", "Dual Equalizer", "Resonant Filter", "Phase Network", "Stereo Level", "Three-Band Transfer" },
      16, false },
    { "SpectrumSet", "Spectrum Effects", "Engine Sets",
      "Independent effect processors for the Spectrum synthesis path.",
      { "Characteristic Drive", "Five-Band Equalizer", "Diffusion Tank", "Up/Down Bands", "Peak Dynamics", "Vowel Network", "Contour Mixer", "Cycle Folder", "Bucket Chorus" },
      16, false },
    { "VectorSpread", "Vector Stereo", "Engine Sets",
      "Independent quadrature stereo spread and output conditioning with a fourth-order mono bass crossover.",
      { "Stereo Spread", "Output Stage" },
      16, false },
    { "SpectrumMotion", "Spectrum Motion", "Engine Sets",
      "Independent modulated delay circuits with all-pass interpolation and separate feedback paths.",
      { "Phase Chorus", "Inverse Chorus" },
      16, false },
    { "SpectrumShaper", "Spectrum Shaper", "Engine Sets",
      "Coupled nonlinear curves and a separate resonant filter with selectable slope and placement.",
      { "Exponential", "Rounded Clip", "Cubic Drive", "Tape Curve", "Germanium", "Dual Fold", "Howl", "Phase Fold" },
      16, false },
    { "VectorPhase", "Vector Phase", "Engine Sets",
      "Independent eight-stage feedback network with a dedicated insert amount curve.",
      { "Feedback Phase", "Inverse Phase" },
      16, false },
    { "VectorDynamics", "Vector Dynamics", "Engine Sets",
      "Linked three-band dynamics with independent detector and recovery controls for each band.",
      { "Power Detector", "Level Detector" },
      16, false },
    { "VectorTap", "Vector Tap Filter", "Engine Sets",
      "First-stage response with resonance from a four-stage feedback loop.",
      { "Low Pass", "High Pass" },
      16, false },
    { "VectorResonantPhase", "Vector Resonant Phase", "Engine Sets",
      "Two all-pass stages with a shared feedback loop and a phase difference output.",
      { "Phase Cut" },
      3, false },
    { "SpectrumGainDynamics", "Spectrum Gain Dynamics", "Engine Sets",
      "Linked peak detector with independent gain attack and release.",
      { "Gain Dynamics" },
      8, false },
    { "SpectrumPitchEcho", "Spectrum Pitch Echo", "Engine Sets",
      "Stereo pitched repeats with separate delay offset and octave feedback.",
      { "Standard", "Upper Feedback", "Lower Feedback" },
      8, true },
    { "VectorEcho", "Vector Echo", "Engine Sets",
      "Independent stereo, bouncing and serial echoes with musical periods, offsets and up to 16 seconds per line.",
      { "Stereo Time", "Stereo Clock", "Bounce Time", "Bounce Clock", "Serial Time", "Serial Clock" },
      7, false },
    { "VectorShift", "Vector Shift", "Engine Sets",
      "Independent analytic frequency translation with opposite stereo sidebands and a feedback path.",
      { "Time", "Clock" },
      10, false },
    { "VectorTone", "Vector Tone", "Engine Sets",
      "Independent resonant ladder and state-variable insert filters with calibrated response and drive laws.",
      { "Ladder 6", "Ladder 12", "Ladder 18", "Ladder 24", "Low 12", "Low 24", "High 12", "High 24", "Band 12", "Band 24", "Resonant A", "Resonant E", "Comb Bank", "Vocal Bands" },
      4, false },
    { "VectorEqualizer", "Vector Equalizer", "Engine Sets",
      "Independent two-band shelves, bells and cuts with distinct resonance laws and full bandwidth modulation.",
      { "Dual Band" },
      8, false },
    { "VectorRing", "Vector Ring", "Engine Sets",
      "Independent sinusoidal carrier modulation with calibrated drive and a shared stereo clock.",
      { "Ring" },
      2, false },
    { "VectorFormants", "Vector Formants", "Engine Sets",
      "Independent moving formant resonators with a calibrated position and structure grid.",
      { "Vowel Bank" },
      4, false },
    { "Contour24", "Contour 24", "Engine Sets",
      "Independent four-pole low-pass, notch and high-pass morph with shared stereo tap controls.",
      { "Contour 24" },
      4, false },
    { "ContourShelf", "Contour Shelf", "Engine Sets",
      "Independent resonant shelf with a cubic cut/boost law and a transparent midpoint.",
      { "Shelf" },
      4, false },
    { "VectorEnsemble", "Vector Ensemble", "Engine Sets",
      "Independent triangular delay voices with separate stereo dimension and internal amount controls.",
      { "Ensemble" },
      6, false },
    { "VectorPeak", "Contour Peak", "Engine Sets",
      "Independent two-step resonant peak filter with interpolated input and separate variation gain.",
      { "Peak 12" },
      4, false },
    { "VectorDiscrete", "Contour State", "Engine Sets",
      "Independent interpolated state circuit with separate stage damping and variation gain.",
      { "Low 12", "Low 24", "High 12", "High 24", "Band 12", "Band 24" },
      4, false },
    { "Vocoder", "Vocoder", "Spectral",
      "The rack input is the carrier. Analyse its own envelope or send a separate modulator to voice Aux 1 or Aux 2 in the audio routing graph.",
      { "Modern", "Vintage", "Dirty" },
      11, false },
};
// clang-format on
static_assert (std::size (kFxTypeRows) == kCatalogueFxTypeCount);

/** The used main controls of types 14..33, in type and control order. */
struct MainControlRow
{
    // Rows are matched by this id and not by position in the list, so the groups could stand in
    // any order. Within one id the order counts: the first match becomes P1, the second P2. A row
    // inserted in the middle of a group renumbers all controls after it.
    int typeId;
    // The values are name, unit text, lowest, highest, default and step. On/off controls use the
    // range 0..1 with step 1, as FREEZE does, and whole-number choices also use step 1. Names are
    // not unique within a type: type 30 has VOICE 2 as P5 in semitones and again as P14 in dB, so
    // a control has to be identified by its number.
    FxControlSpec spec;
};

// clang-format off
constexpr MainControlRow kMainControlRows[] = {
    { 14, { "DECAY", " s", 0.1f, 30.0f, 3.0f, 0.001f } }, // P1
    { 14, { "SIZE", " %", 0.0f, 100.0f, 60.0f, 0.001f } }, // P2
    { 14, { "DAMPING", " Hz", 200.0f, 18000.0f, 7500.0f, 0.001f } }, // P3
    { 14, { "DIFFUSION", " %", 0.0f, 100.0f, 70.0f, 0.001f } }, // P4
    { 14, { "WIDTH", " %", 0.0f, 100.0f, 90.0f, 0.001f } }, // P5
    { 14, { "PREDELAY", " ms", 0.0f, 180.0f, 12.0f, 0.001f } }, // P6
    { 14, { "FREEZE", "", 0.0f, 1.0f, 0.0f, 1.0f } }, // P7
    { 14, { "LOW CUT", " Hz", 20.0f, 2000.0f, 80.0f, 0.001f } }, // P8
    { 14, { "DUCK", " %", 0.0f, 100.0f, 50.0f, 0.001f } }, // P9
    { 14, { "PITCH", " st", -12.0f, 12.0f, 12.0f, 0.01f } }, // P10
    { 14, { "SHIFT MIX", " %", 0.0f, 100.0f, 50.0f, 0.001f } }, // P11
    { 14, { "MOD S&H / TRI", " %", -100.0f, 100.0f, 0.0f, 0.1f } }, // P12
    { 14, { "MOD RATE", " Hz", 0.01f, 10.0f, 0.2f, 0.001f } }, // P13
    { 14, { "GATE THRESH", " dB", -90.0f, 0.0f, -45.0f, 0.1f } }, // P14
    { 14, { "GATE ATTACK", " ms", 0.1f, 1000.0f, 10.0f, 0.1f } }, // P15
    { 14, { "GATE RELEASE", " ms", 1.0f, 4000.0f, 400.0f, 0.1f } }, // P16
    { 15, { "TIME", " ms", 1.0f, 3000.0f, 375.0f, 0.001f } }, // P1
    { 15, { "FEEDBACK", " %", 0.0f, 94.0f, 35.0f, 0.001f } }, // P2
    { 15, { "TONE", " Hz", 250.0f, 20000.0f, 6500.0f, 0.001f } }, // P3
    { 15, { "CHARACTER", " %", 0.0f, 100.0f, 50.0f, 0.001f } }, // P4
    { 15, { "SPREAD", " %", -90.0f, 90.0f, 25.0f, 0.001f } }, // P5
    { 15, { "DUCK", " %", 0.0f, 100.0f, 50.0f, 0.001f } }, // P6
    { 15, { "TAPS", "", 2.0f, 8.0f, 4.0f, 1.0f } }, // P7
    { 16, { "SHIFT / STEPS", " st", -24.0f, 24.0f, 7.0f, 0.01f } }, // P1
    { 16, { "VOICES", "", 1.0f, 4.0f, 2.0f, 1.0f } }, // P2
    { 16, { "DETUNE", " ct", 0.0f, 50.0f, 9.0f, 0.001f } }, // P3
    { 16, { "WINDOW", " ms", 15.0f, 120.0f, 60.0f, 0.001f } }, // P4
    { 16, { "ROOT C=0", "", 0.0f, 11.0f, 0.0f, 1.0f } }, // P5
    { 16, { "SCALE", "", 0.0f, 5.0f, 0.0f, 1.0f } }, // P6
    { 16, { "FEEDBACK", " %", 0.0f, 85.0f, 25.0f, 0.001f } }, // P7
    { 17, { "WIDTH", " %", 0.0f, 200.0f, 140.0f, 0.001f } }, // P1
    { 17, { "DELAY", " ms", 0.0f, 40.0f, 15.0f, 0.001f } }, // P2
    { 17, { "BALANCE", " %", -100.0f, 100.0f, 0.0f, 0.001f } }, // P3
    { 17, { "BASS", " Hz", 20.0f, 400.0f, 180.0f, 0.001f } }, // P4
    { 17, { "DETUNE", " ct", 0.0f, 30.0f, 8.0f, 0.001f } }, // P5
    { 17, { "ROTATION", " deg", -180.0f, 180.0f, 0.0f, 0.001f } }, // P6
    { 17, { "OUTPUT", " dB", -12.0f, 12.0f, 0.0f, 0.001f } }, // P7
    { 18, { "RATE", " Hz", 0.01f, 20.0f, 2.0f, 0.001f } }, // P1
    { 18, { "DEPTH", " %", 0.0f, 100.0f, 70.0f, 0.001f } }, // P2
    { 18, { "FREQUENCY", " Hz", 20.0f, 8000.0f, 800.0f, 0.001f } }, // P3
    { 18, { "FEEDBACK", " %", -90.0f, 90.0f, 15.0f, 0.001f } }, // P4
    { 18, { "SHAPE", "", 0.0f, 3.0f, 0.0f, 1.0f } }, // P5
    { 18, { "STEREO", " deg", 0.0f, 180.0f, 90.0f, 0.001f } }, // P6
    { 18, { "DRIVE / SHIFT", " %", 0.0f, 100.0f, 50.0f, 0.001f } }, // P7
    { 19, { "DRIVE", " dB", 0.0f, 36.0f, 18.0f, 0.001f } }, // P1
    { 19, { "TONE", " Hz", 200.0f, 20000.0f, 7500.0f, 0.001f } }, // P2
    { 19, { "BIAS", " %", -100.0f, 100.0f, 15.0f, 0.001f } }, // P3
    { 19, { "SAG", " %", 0.0f, 100.0f, 25.0f, 0.001f } }, // P4
    { 19, { "LOW GAIN", " dB", -12.0f, 12.0f, 0.0f, 0.001f } }, // P5
    { 19, { "HIGH GAIN", " dB", -12.0f, 12.0f, 0.0f, 0.001f } }, // P6
    { 19, { "CROSSOVER", " Hz", 100.0f, 8000.0f, 900.0f, 0.001f } }, // P7
    { 20, { "BITS", "", 2.0f, 24.0f, 8.0f, 1.0f } }, // P1
    { 20, { "SAMPLE RATE", " Hz", 1000.0f, 48000.0f, 12000.0f, 0.001f } }, // P2
    { 20, { "WOW", " %", 0.0f, 100.0f, 40.0f, 0.001f } }, // P3
    { 20, { "NOISE", " %", 0.0f, 100.0f, 15.0f, 0.001f } }, // P4
    { 20, { "CRACKLE", " %", 0.0f, 100.0f, 15.0f, 0.001f } }, // P5
    { 20, { "TONE", " Hz", 200.0f, 20000.0f, 6500.0f, 0.001f } }, // P6
    { 20, { "DROPOUT", " %", 0.0f, 100.0f, 15.0f, 0.001f } }, // P7
    { 21, { "SIZE", " ms", 5.0f, 500.0f, 100.0f, 0.001f } }, // P1
    { 21, { "PITCH", " st", -24.0f, 24.0f, 0.0f, 0.001f } }, // P2
    { 21, { "DENSITY", " %", 0.0f, 100.0f, 70.0f, 0.001f } }, // P3
    { 21, { "SPRAY", " %", 0.0f, 100.0f, 30.0f, 0.001f } }, // P4
    { 21, { "SPEED", " x", -2.0f, 2.0f, 1.0f, 0.001f } }, // P5
    { 21, { "HOLD", "", 0.0f, 1.0f, 0.0f, 1.0f } }, // P6
    { 21, { "FEEDBACK", " %", 0.0f, 85.0f, 15.0f, 0.001f } }, // P7
    { 22, { "HOLD", "", 0.0f, 1.0f, 0.0f, 1.0f } }, // P1
    { 22, { "BLUR", " %", 0.0f, 100.0f, 0.0f, 0.001f } }, // P2
    { 22, { "TILT", " dB", -12.0f, 12.0f, 0.0f, 0.001f } }, // P3
    { 22, { "FORMANT", " st", -12.0f, 12.0f, 4.0f, 0.001f } }, // P4
    { 22, { "OUTPUT", " dB", -12.0f, 12.0f, 0.0f, 0.001f } }, // P5
    { 23, { "RATE", " Hz", 0.01f, 8.0f, 0.35f, 0.001f } }, // P1
    { 23, { "DEPTH", " ms", 0.0f, 20.0f, 4.0f, 0.001f } }, // P2
    { 23, { "DELAY", " ms", 1.0f, 35.0f, 14.0f, 0.001f } }, // P3
    { 23, { "FEEDBACK", " %", -80.0f, 80.0f, 10.0f, 0.001f } }, // P4
    { 23, { "WIDTH", " %", 0.0f, 100.0f, 90.0f, 0.001f } }, // P5
    { 23, { "VOICES", "", 2.0f, 6.0f, 4.0f, 1.0f } }, // P6
    { 23, { "SHAPE", "", 0.0f, 3.0f, 0.0f, 1.0f } }, // P7
    { 24, { "RATE", " Hz", 0.01f, 8.0f, 0.25f, 0.001f } }, // P1
    { 24, { "DEPTH", " %", 0.0f, 100.0f, 70.0f, 0.001f } }, // P2
    { 24, { "CENTER", " Hz", 40.0f, 10000.0f, 900.0f, 0.001f } }, // P3
    { 24, { "FEEDBACK", " %", -90.0f, 90.0f, 30.0f, 0.001f } }, // P4
    { 24, { "STEREO", " deg", 0.0f, 180.0f, 90.0f, 0.001f } }, // P5
    { 24, { "SHAPE", "", 0.0f, 3.0f, 0.0f, 1.0f } }, // P6
    { 24, { "OUTPUT", " dB", -12.0f, 12.0f, 0.0f, 0.001f } }, // P7
    { 25, { "RATE", " Hz", 0.01f, 8.0f, 0.2f, 0.001f } }, // P1
    { 25, { "DEPTH", " ms", 0.0f, 8.0f, 4.0f, 0.001f } }, // P2
    { 25, { "DELAY", " ms", 0.1f, 10.0f, 2.0f, 0.001f } }, // P3
    { 25, { "FEEDBACK", " %", -90.0f, 90.0f, 35.0f, 0.001f } }, // P4
    { 25, { "STEREO", " deg", 0.0f, 180.0f, 120.0f, 0.001f } }, // P5
    { 25, { "WIDTH", " %", 0.0f, 100.0f, 90.0f, 0.001f } }, // P6
    { 25, { "SHAPE", "", 0.0f, 3.0f, 0.0f, 1.0f } }, // P7
    { 26, { "B1 FREQ", " Hz", 20.0f, 20000.0f, 100.0f, 0.001f } }, // P1
    { 26, { "B1 GAIN", " dB", -18.0f, 18.0f, 0.0f, 0.001f } }, // P2
    { 26, { "B1 Q", "", 0.2f, 8.0f, 0.7f, 0.001f } }, // P3
    { 26, { "B2 FREQ", " Hz", 20.0f, 20000.0f, 450.0f, 0.001f } }, // P4
    { 26, { "B2 GAIN", " dB", -18.0f, 18.0f, 0.0f, 0.001f } }, // P5
    { 26, { "B2 Q", "", 0.2f, 8.0f, 0.9f, 0.001f } }, // P6
    { 26, { "B3 FREQ", " Hz", 20.0f, 20000.0f, 2000.0f, 0.001f } }, // P7
    { 26, { "B3 GAIN", " dB", -18.0f, 18.0f, 0.0f, 0.001f } }, // P8
    { 26, { "B3 Q", "", 0.2f, 8.0f, 0.9f, 0.001f } }, // P9
    { 26, { "B4 FREQ", " Hz", 20.0f, 20000.0f, 8000.0f, 0.001f } }, // P10
    { 26, { "B4 GAIN", " dB", -18.0f, 18.0f, 0.0f, 0.001f } }, // P11
    { 26, { "B4 Q", "", 0.2f, 8.0f, 0.7f, 0.001f } }, // P12
    { 26, { "B1 ON", "", 0.0f, 1.0f, 1.0f, 1.0f } }, // P13
    { 26, { "B2 ON", "", 0.0f, 1.0f, 1.0f, 1.0f } }, // P14
    { 26, { "B3 ON", "", 0.0f, 1.0f, 1.0f, 1.0f } }, // P15
    { 26, { "B4 ON", "", 0.0f, 1.0f, 1.0f, 1.0f } }, // P16
    { 27, { "THRESHOLD", " dB", -60.0f, 0.0f, -24.0f, 0.001f } }, // P1
    { 27, { "RATIO", " x", 1.0f, 20.0f, 4.0f, 0.001f } }, // P2
    { 27, { "ATTACK", " ms", 0.1f, 200.0f, 5.0f, 0.001f } }, // P3
    { 27, { "RELEASE", " ms", 10.0f, 2000.0f, 150.0f, 0.001f } }, // P4
    { 27, { "LOW SPLIT", " Hz", 40.0f, 2000.0f, 250.0f, 0.001f } }, // P5
    { 27, { "HIGH SPLIT", " Hz", 1000.0f, 12000.0f, 4000.0f, 0.001f } }, // P6
    { 27, { "MAKEUP", " dB", -12.0f, 24.0f, 0.0f, 0.001f } }, // P7
    { 28, { "THRESHOLD", " dB", -60.0f, 0.0f, -18.0f, 0.001f } }, // P1
    { 28, { "RATIO", " x", 1.0f, 20.0f, 4.0f, 0.001f } }, // P2
    { 28, { "ATTACK", " ms", 0.1f, 200.0f, 10.0f, 0.001f } }, // P3
    { 28, { "RELEASE", " ms", 10.0f, 2000.0f, 120.0f, 0.001f } }, // P4
    { 28, { "KNEE", " dB", 0.0f, 24.0f, 6.0f, 0.001f } }, // P5
    { 28, { "MAKEUP", " dB", -12.0f, 24.0f, 0.0f, 0.001f } }, // P6
    { 28, { "DETECTOR HP", " Hz", 20.0f, 2000.0f, 20.0f, 0.001f } }, // P7
    { 29, { "THRESHOLD", " dB", -36.0f, 0.0f, -3.0f, 0.001f } }, // P1
    { 29, { "CEILING", " dB", -12.0f, 0.0f, -0.3f, 0.001f } }, // P2
    { 29, { "RELEASE", " ms", 10.0f, 2000.0f, 80.0f, 0.001f } }, // P3
    { 30, { "TIME", " ms", 20.0f, 3000.0f, 500.0f, 0.001f } }, // P1
    { 30, { "RESONANCE", " %", 0.0f, 98.0f, 78.0f, 0.001f } }, // P2
    { 30, { "DECAY", " s", 0.05f, 20.0f, 2.5f, 0.001f } }, // P3
    { 30, { "ROOT", " MIDI", 24.0f, 96.0f, 48.0f, 1.0f } }, // P4
    { 30, { "VOICE 2", " st", -24.0f, 24.0f, 7.0f, 0.01f } }, // P5
    { 30, { "VOICE 3", " st", -24.0f, 24.0f, 12.0f, 0.01f } }, // P6
    { 30, { "VOICE 4", " st", -24.0f, 24.0f, 19.0f, 0.01f } }, // P7
    { 30, { "RHYTHM", " %", 0.0f, 100.0f, 65.0f, 0.001f } }, // P8
    { 30, { "FEEDBACK", " %", 0.0f, 85.0f, 25.0f, 0.001f } }, // P9
    { 30, { "DAMPING", " Hz", 300.0f, 18000.0f, 7000.0f, 0.001f } }, // P10
    { 30, { "WIDTH", " %", 0.0f, 100.0f, 90.0f, 0.001f } }, // P11
    { 30, { "DIFFUSION", " %", 0.0f, 100.0f, 25.0f, 0.001f } }, // P12
    { 30, { "VOICE 1", " dB", -60.0f, 6.0f, 0.0f, 0.001f } }, // P13
    { 30, { "VOICE 2", " dB", -60.0f, 6.0f, 0.0f, 0.001f } }, // P14
    { 30, { "VOICE 3", " dB", -60.0f, 6.0f, 0.0f, 0.001f } }, // P15
    { 30, { "VOICE 4", " dB", -60.0f, 6.0f, 0.0f, 0.001f } }, // P16
    { 31, { "LENGTH", " ms", 1.0f, 4000.0f, 900.0f, 0.001f } }, // P1
    { 31, { "FEEDBACK", " %", 0.0f, 85.0f, 25.0f, 0.001f } }, // P2
    { 31, { "TONE", " Hz", 250.0f, 20000.0f, 9000.0f, 0.001f } }, // P3
    { 31, { "DIFFUSION", " %", 0.0f, 100.0f, 45.0f, 0.001f } }, // P4
    { 31, { "SPREAD", " %", -90.0f, 90.0f, 25.0f, 0.001f } }, // P5
    { 31, { "DUCK", " %", 0.0f, 100.0f, 0.0f, 0.001f } }, // P6
    { 31, { "TAPS", "", 1.0f, 64.0f, 32.0f, 1.0f } }, // P7
    { 31, { "SPACING", " %", -100.0f, 100.0f, 0.0f, 0.001f } }, // P8
    { 31, { "TAPER", " %", -100.0f, 100.0f, 0.0f, 0.001f } }, // P9
    { 31, { "PREDELAY", " ms", 0.0f, 1000.0f, 0.0f, 0.001f } }, // P10
    { 31, { "SWELL", " ms", 0.0f, 1000.0f, 0.0f, 0.001f } }, // P11
    { 31, { "CHOP DEPTH", " %", 0.0f, 100.0f, 0.0f, 0.001f } }, // P12
    { 31, { "CHOP RATE", " Hz", 0.05f, 20.0f, 2.0f, 0.001f } }, // P13
    { 31, { "WIDTH", " %", 0.0f, 100.0f, 100.0f, 0.001f } }, // P14
    { 33, { "CUTOFF", " Hz", 20.0f, 22000.0f, 3200.0f, 0.01f } }, // P1
    { 33, { "RESONANCE", " %", 0.0f, 100.0f, 12.0f, 0.01f } }, // P2
    { 33, { "DRIVE", " dB", 0.0f, 24.0f, 0.0f, 0.01f } }, // P3
    { 33, { "KEY TRACK", " %", 0.0f, 100.0f, 100.0f, 0.01f } }, // P4
};

// The own detail tables, D1 onwards.
constexpr FxControlSpec kSpaceDetailRows[] = {
    { "LOW DECAY", " x", 0.25f, 4.0f, 1.0f, 0.001f }, // D1
    { "HIGH DECAY", " x", 0.1f, 4.0f, 0.7f, 0.001f }, // D2
    { "LOW CROSSOVER", " Hz", 80.0f, 1200.0f, 250.0f, 0.001f }, // D3
    { "HIGH CROSSOVER", " Hz", 1200.0f, 12000.0f, 4500.0f, 0.001f }, // D4
    { "EARLY / LATE", " %", 0.0f, 100.0f, 25.0f, 0.001f }, // D5
    { "MOD DEPTH", " ms", 0.0f, 2.0f, 0.18f, 0.001f }, // D6
    { "MOD RATE", " Hz", 0.01f, 3.0f, 0.17f, 0.001f }, // D7
    { "BUILDUP", " %", 0.0f, 100.0f, 35.0f, 0.001f }, // D8
    { "SPRING TENSION", " %", 0.0f, 100.0f, 60.0f, 0.001f }, // D9
    { "SPRINGS", "", 1.0f, 3.0f, 3.0f, 1.0f }, // D10
    { "GATE HOLD", " ms", 10.0f, 2000.0f, 250.0f, 0.001f }, // D11
    { "GATE FADE", " ms", 5.0f, 2000.0f, 120.0f, 0.001f }, // D12
    { "REVERSE RISE", " ms", 20.0f, 2000.0f, 400.0f, 0.001f }, // D13
    { "EARLY SPREAD", " %", 0.0f, 100.0f, 75.0f, 0.001f }, // D14
    { "DUAL BALANCE", " %", 0.0f, 100.0f, 50.0f, 0.001f }, // D15
    { "DUAL DECAY", " x", 0.25f, 4.0f, 1.37f, 0.001f }, // D16
    { "LOW LEVEL", " dB", -12.0f, 12.0f, 0.0f, 0.01f }, // D17
    { "MID LEVEL", " dB", -12.0f, 12.0f, 0.0f, 0.01f }, // D18
    { "HIGH LEVEL", " dB", -12.0f, 12.0f, 0.0f, 0.01f }, // D19
    { "EARLY TONE", " Hz", 500.0f, 20000.0f, 20000.0f, 1.0f }, // D20
    { "TANK DRIVE", " dB", 0.0f, 24.0f, 0.0f, 0.01f }, // D21
    { "HIGH CUT", " Hz", 20.0f, 20000.0f, 20000.0f, 1.0f }, // D22
};

// Detail rows for type 15. REGEN defaults to 0, and the type's description promises that zero
// REGEN preserves the saved delay, so a different default would contradict that text. The motion
// depth, drive, cross feed and diffusion rows start at 0 as well, while FLUTTER starts at 15 %.
constexpr FxControlSpec kEchoDetailRows[] = {
    { "MOTION DEPTH", " ms", 0.0f, 8.0f, 0.0f, 0.001f }, // D1
    { "MOTION RATE", " Hz", 0.01f, 8.0f, 0.35f, 0.001f }, // D2
    { "REPEAT TONE", " Hz", 500.0f, 20000.0f, 18000.0f, 1.0f }, // D3
    { "REPEAT LOW CUT", " Hz", 10.0f, 1000.0f, 20.0f, 1.0f }, // D4
    { "DRIVE", " dB", 0.0f, 24.0f, 0.0f, 0.01f }, // D5
    { "FLUTTER", " %", 0.0f, 100.0f, 15.0f, 0.001f }, // D6
    { "CROSS FEED", " %", 0.0f, 100.0f, 0.0f, 0.001f }, // D7
    { "REPEAT DIFFUSION", " %", 0.0f, 100.0f, 0.0f, 0.001f }, // D8
    { "REGEN", " %", 0.0f, 100.0f, 0.0f, 0.01f }, // D9
    { "RISE", " ms", 100.0f, 6000.0f, 1500.0f, 1.0f }, // D10
};

// Detail rows for type 16. Paired A and B rows share a range but often not a default: DELAY A
// starts at 80 ms and DELAY B at 120 ms, REVERSE A at 300 ms and REVERSE B at 450 ms. Swapping two
// rows of a pair therefore changes values as well as labels. FEEDBACK B repeats the range and
// default of the main FEEDBACK control, 0..85 % and 25 %.
constexpr FxControlSpec kPitchDetailRows[] = {
    { "SHIFT B", " st", -24.0f, 24.0f, -12.0f, 0.01f }, // D1
    { "DELAY A", " ms", 0.0f, 1000.0f, 80.0f, 0.001f }, // D2
    { "DELAY B", " ms", 0.0f, 1000.0f, 120.0f, 0.001f }, // D3
    { "FEEDBACK B", " %", 0.0f, 85.0f, 25.0f, 0.001f }, // D4
    { "BALANCE A/B", " %", 0.0f, 100.0f, 50.0f, 0.001f }, // D5
    { "CROSS FEED", " %", 0.0f, 60.0f, 0.0f, 0.001f }, // D6
    { "SMEAR", " %", 0.0f, 100.0f, 35.0f, 0.001f }, // D7
    { "REVERB", " %", 0.0f, 100.0f, 30.0f, 0.001f }, // D8
    { "REVERB DECAY", " s", 0.1f, 20.0f, 3.0f, 0.001f }, // D9
    { "REVERSE A", " ms", 20.0f, 1000.0f, 300.0f, 0.001f }, // D10
    { "REVERSE B", " ms", 20.0f, 1000.0f, 450.0f, 0.001f }, // D11
    { "WIDTH", " %", 0.0f, 100.0f, 100.0f, 0.001f }, // D12
    { "DETUNE A OFFSET", " ct", -50.0f, 50.0f, 0.0f, 0.01f }, // D13
    { "DETUNE B OFFSET", " ct", -50.0f, 50.0f, 0.0f, 0.01f }, // D14
    { "TONE", " Hz", 500.0f, 20000.0f, 14000.0f, 1.0f }, // D15
    { "MOTION DEPTH", " ct", 0.0f, 25.0f, 0.0f, 0.01f }, // D16
    { "MOTION RATE", " Hz", 0.01f, 5.0f, 0.13f, 0.001f }, // D17
    { "MICRO DELAY A", " ms", 0.0f, 250.0f, 0.0f, 0.01f }, // D18
    { "MICRO DELAY B", " ms", 0.0f, 250.0f, 0.0f, 0.01f }, // D19
    { "LOW CUT", " Hz", 20.0f, 1000.0f, 20.0f, 1.0f }, // D20
};

// Detail rows for type 23. The lookup goes by type id alone, so all six modes of the type get the
// same twelve rows. The three DEPTH rows are percentages with 100 as the default and room up to
// 150, so their default is not the upper limit.
constexpr FxControlSpec kEnsembleDetailRows[] = {
    { "TONE", " Hz", 500.0f, 20000.0f, 14000.0f, 1.0f }, // D1
    { "LOW CUT", " Hz", 10.0f, 1000.0f, 20.0f, 1.0f }, // D2
    { "DRIFT", " %", 0.0f, 100.0f, 20.0f, 0.001f }, // D3
    { "STEREO PHASE", " deg", 0.0f, 180.0f, 62.28f, 0.01f }, // D4
    { "SECOND RATE", " Hz", 0.01f, 8.0f, 0.17f, 0.001f }, // D5
    { "SECOND DEPTH", " ms", 0.0f, 4.0f, 0.2f, 0.001f }, // D6
    { "DEPTH L", " %", 0.0f, 150.0f, 100.0f, 0.001f }, // D7
    { "DEPTH C", " %", 0.0f, 150.0f, 100.0f, 0.001f }, // D8
    { "DEPTH R", " %", 0.0f, 150.0f, 100.0f, 0.001f }, // D9
    { "CROSS FEED", " %", 0.0f, 50.0f, 15.0f, 0.001f }, // D10
    { "CENTER LEVEL", " dB", -12.0f, 6.0f, 0.0f, 0.01f }, // D11
    { "DRIVE", " dB", 0.0f, 18.0f, 0.0f, 0.01f }, // D12
};

// Detail rows for type 24. ENVELOPE DEPTH is signed, with its default of 0 in the middle of
// -100..100. DEPTH MOTION and RATE MOTION also start at 0, although MOTION RATE has a default of
// 0.13 Hz.
constexpr FxControlSpec kSweepDetailRows[] = {
    { "STAGE SPREAD", " oct", 0.0f, 3.0f, 0.65f, 0.001f }, // D1
    { "FEEDBACK TONE", " Hz", 500.0f, 20000.0f, 10000.0f, 1.0f }, // D2
    { "LOW CUT", " Hz", 10.0f, 1000.0f, 40.0f, 1.0f }, // D3
    { "DRIVE", " dB", 0.0f, 18.0f, 0.0f, 0.01f }, // D4
    { "ENVELOPE DEPTH", " %", -100.0f, 100.0f, 0.0f, 0.001f }, // D5
    { "DEPTH MOTION", " %", 0.0f, 100.0f, 0.0f, 0.001f }, // D6
    { "RATE MOTION", " %", 0.0f, 100.0f, 0.0f, 0.001f }, // D7
    { "MOTION RATE", " Hz", 0.01f, 8.0f, 0.13f, 0.001f }, // D8
};

// Detail rows for type 25. FEEDBACK TONE, LOW CUT and DRIVE have the same ranges and defaults as
// in the type 24 table but sit one place earlier, at D1 to D3 instead of D2 to D4. A detail number
// thus has a meaning only together with its type id.
constexpr FxControlSpec kCombDetailRows[] = {
    { "FEEDBACK TONE", " Hz", 500.0f, 20000.0f, 10000.0f, 1.0f }, // D1
    { "LOW CUT", " Hz", 10.0f, 1000.0f, 40.0f, 1.0f }, // D2
    { "DRIVE", " dB", 0.0f, 18.0f, 0.0f, 0.01f }, // D3
    { "SECOND DEPTH", " ms", 0.0f, 4.0f, 0.0f, 0.001f }, // D4
    { "SECOND RATE", " Hz", 0.01f, 8.0f, 0.17f, 0.001f }, // D5
    { "TZ INVERT", "", 0.0f, 1.0f, 1.0f, 1.0f }, // D6
};

// Detail rows for type 53. D2 to D8 are seven left phases and D9 to D15 seven right ones; the
// names within a side are identical, so only the position tells them apart. The phases carry step
// 0, whereas D1 and D16 are 0/1 switches with step 1.
constexpr FxControlSpec kVectorEnsembleDetailRows[] = {
    { "STORED INITIAL PHASES", "", 0.0f, 1.0f, 0.0f, 1.0f }, // D1
    { "INITIAL PHASE L", "cycles", 0.0f, 1.0f, 0.0f, 0.0f }, // D2
    { "INITIAL PHASE L", "cycles", 0.0f, 1.0f, 0.0f, 0.0f }, // D3
    { "INITIAL PHASE L", "cycles", 0.0f, 1.0f, 0.0f, 0.0f }, // D4
    { "INITIAL PHASE L", "cycles", 0.0f, 1.0f, 0.0f, 0.0f }, // D5
    { "INITIAL PHASE L", "cycles", 0.0f, 1.0f, 0.0f, 0.0f }, // D6
    { "INITIAL PHASE L", "cycles", 0.0f, 1.0f, 0.0f, 0.0f }, // D7
    { "INITIAL PHASE L", "cycles", 0.0f, 1.0f, 0.0f, 0.0f }, // D8
    { "INITIAL PHASE R", "cycles", 0.0f, 1.0f, 0.0f, 0.0f }, // D9
    { "INITIAL PHASE R", "cycles", 0.0f, 1.0f, 0.0f, 0.0f }, // D10
    { "INITIAL PHASE R", "cycles", 0.0f, 1.0f, 0.0f, 0.0f }, // D11
    { "INITIAL PHASE R", "cycles", 0.0f, 1.0f, 0.0f, 0.0f }, // D12
    { "INITIAL PHASE R", "cycles", 0.0f, 1.0f, 0.0f, 0.0f }, // D13
    { "INITIAL PHASE R", "cycles", 0.0f, 1.0f, 0.0f, 0.0f }, // D14
    { "INITIAL PHASE R", "cycles", 0.0f, 1.0f, 0.0f, 0.0f }, // D15
    { "REFERENCE DIMENSION", "", 0.0f, 1.0f, 0.0f, 1.0f }, // D16
};

// clang-format on

constexpr FxControlTable makeDetailTable (std::span<const FxControlSpec> rows)
{
    // Runs at compile time for the tables below. A list longer than the table's row array would
    // write past its end during constant evaluation, which the compiler rejects, so an oversized
    // list cannot reach a running program.
    FxControlTable table;
    // Placeholders go in first, so that rows past the end of a short list still hold valid empty
    // texts and a 0..1 range. For the six rows of type 25, everything from the seventh row on is a
    // placeholder.
    table.rows.fill (kEmptyRow);
    std::copy (rows.begin(), rows.end(), table.rows.begin());
    // The count is what separates real rows from placeholders; it follows the length of the list,
    // so adding a row to a list needs no second edit.
    table.count = static_cast<int> (rows.size());
    return table;
}

// An empty list gives count 0 and placeholders throughout. Types without detail controls share
// this one table, so a lookup never has to return a null pointer.
constexpr FxControlTable kEmptyDetailTable = makeDetailTable ({});
// These tables are constants with static storage, which is why getFxTypeControlTable can return
// references to them. A new table needs both a line here and a case in that function's switch;
// without the case the type keeps the empty table.
constexpr FxControlTable kSpaceDetailTable = makeDetailTable (kSpaceDetailRows);
constexpr FxControlTable kEchoDetailTable = makeDetailTable (kEchoDetailRows);
constexpr FxControlTable kPitchDetailTable = makeDetailTable (kPitchDetailRows);
constexpr FxControlTable kEnsembleDetailTable = makeDetailTable (kEnsembleDetailRows);
constexpr FxControlTable kSweepDetailTable = makeDetailTable (kSweepDetailRows);
constexpr FxControlTable kCombDetailTable = makeDetailTable (kCombDetailRows);
constexpr FxControlTable kVectorEnsembleDetailTable = makeDetailTable (kVectorEnsembleDetailRows);

// Counts every non-null slot and does not stop at the first null. For names without gaps this is
// the length of the list: 4 for Fuzz, 14 for VectorTone, 1 for Impulse. With a gap the count would
// no longer match the index range that holds the names.
int countModes (const std::array<const char*, kMaxFxModes>& modeNames) noexcept
{
    return static_cast<int> (std::count_if (modeNames.begin(), modeNames.end(), [] (const char* name) { return name != nullptr; }));
}

// Fills the whole main-control array of one entry, used or not, and leaves controlCount to the
// caller. Low ids collect their own rows from kMainControlRows; the others get generic rows, with
// extra defaults for types 35 and 53.
void fillMainControls (FxTypeInfo& info, int typeId) noexcept
{
    if (typeId < kFirstEngineSetFxTypeId)
    {
        // Built-in types: their own rows, then placeholders.
        info.controls.fill (kEmptyRow);
        // Index of the next free control and also the number of rows found so far. Type 29 ends
        // with next at 3: indices 0 to 2 hold THRESHOLD, CEILING and RELEASE, and the rest stay
        // placeholders.
        int next = 0;

        // Scans the complete list for each type, which is affordable because the catalogue is
        // built only once. The bound on next keeps surplus rows from being written past the array;
        // they would be dropped without a message.
        for (const auto& row : kMainControlRows)
            if (row.typeId == typeId && next < kMaxFxMainControls)
                info.controls[static_cast<size_t> (next++)] = row.spec;

        return;
    }

    // Engine-set types only reserve parameters here; their real rows depend on
    // the mode and come from their descriptors.
    info.controls = makeGenericFxControls (typeId == kSpectrumSetTypeId);

    // Has to follow the assignment above, which replaces the whole array and would wipe these
    // defaults. Only the default changes; name, range and step remain generic.
    if (typeId == kVectorEnsembleTypeId)
        for (size_t i = 0; i < std::size (kVectorEnsembleDefaults); ++i)
            info.controls[i].defaultValue = kVectorEnsembleDefaults[i];
}

// Joins kFxTypeRows with the main controls into the form that callers see. The result is returned
// by value and kept by getFxTypeInfo, so this work is done once.
std::array<FxTypeInfo, kCatalogueFxTypeCount> buildCatalogue() noexcept
{
    std::array<FxTypeInfo, kCatalogueFxTypeCount> catalogue {};

    for (int index = 0; index < kCatalogueFxTypeCount; ++index)
    {
        // The index is valid for both arrays because the static_assert after kFxTypeRows ties
        // their sizes together.
        const auto& row = kFxTypeRows[index];
        auto& info = catalogue[static_cast<size_t> (index)];

        // Only pointers are copied here. They refer to string literals, which live as long as the
        // program, so the entries stay valid without owning any text.
        info.key = row.key;
        info.displayName = row.displayName;
        info.category = row.category;
        info.description = row.description;
        info.modeNames = row.modeNames;
        info.modeCount = countModes (row.modeNames);
        info.controlCount = row.controlCount;
        info.tempoSyncable = row.tempoSyncable;
        // Turns the position back into a type id. Index 0 is type 14 and finds its sixteen own
        // rows; index 19 is type 33 and finds four; index 21 is type 35 and takes the generic path
        // with the spectrum defaults.
        fillMainControls (info, kFirstCatalogueFxTypeId + index);
    }

    return catalogue;
}

// Builds the detail table shared by types 34 to 41. It has the names, range and step of the
// generic main rows but starts every control at 0. It is built at run time because
// makeGenericFxControls is not constexpr.
FxControlTable buildGenericDetailTable() noexcept
{
    FxControlTable table;
    // The table has room for more than the 16 generic rows, as the 22 rows for type 14 show, so
    // the remainder needs placeholders.
    table.rows.fill (kEmptyRow);

    // The argument has no effect on the result, since the loop overwrites every default that it
    // copies.
    const auto generic = makeGenericFxControls (false);

    for (int i = 0; i < kGenericDetailRowCount; ++i)
    {
        table.rows[static_cast<size_t> (i)] = generic[static_cast<size_t> (i)];
        // Clears the 0.3 that the first generic row brings along; the other rows are at 0 already.
        // Without this line D1 would start at 0.3.
        table.rows[static_cast<size_t> (i)].defaultValue = 0.0f;
    }

    table.count = kGenericDetailRowCount;
    return table;
}

} // namespace

// Returns a fresh array by value, so a caller may change defaults in its copy without affecting
// other types. The defaults are laid down in layers: 0 for all rows, then 0.3 for row 1, then the
// spectrum values if asked for. The name pointers refer to static text and stay valid after the
// array is gone.
std::array<FxControlSpec, kMaxFxMainControls> makeGenericFxControls (bool spectrumSetDefaults) noexcept
{
    std::array<FxControlSpec, kMaxFxMainControls> controls {};

    for (size_t i = 0; i < controls.size(); ++i)
        controls[i] = FxControlSpec { kGenericControlNames[i], "", 0.0f, 1.0f, 0.0f, kGenericControlStep };

    // Must come after the loop, which sets all defaults to 0, and before the spectrum values,
    // which replace this one as well.
    controls[0].defaultValue = kGenericFirstControlDefault;

    if (spectrumSetDefaults)
        for (size_t i = 0; i < std::size (kSpectrumSetDefaults); ++i)
            controls[i].defaultValue = kSpectrumSetDefaults[i];

    return controls;
}

// Never fails: an id outside the catalogue gets the nearest entry. Id 5 yields the entry of type
// 14, and id 100 yields that of type 56. The caller cannot tell this from a real match, so code
// that may hold a built-in or unknown id has to check the range first, as getFxTypeName does.
const FxTypeInfo& getFxTypeInfo (int typeId) noexcept
{
    // Built on the first call and kept until the program ends. The language guarantees that
    // simultaneous first calls construct it only once. That first call bears the cost of the
    // build, and a thread arriving meanwhile waits for it.
    static const auto catalogue = buildCatalogue();
    // Clamping comes before the subtraction, so the index lies between 0 and the last entry even
    // for negative ids.
    const int index = std::clamp (typeId, kFirstCatalogueFxTypeId, kLastFxTypeId) - kFirstCatalogueFxTypeId;
    return catalogue[static_cast<size_t> (index)];
}

// Returns the same table on every call; like the catalogue, it is created on first use and then
// only read. getFxTypeControlTable calls this for types 34 to 41, so the first such lookup also
// does the building.
const FxControlTable& initGenericFxControlTable() noexcept
{
    static const auto table = buildGenericDetailTable();
    return table;
}

// Unlike getFxTypeInfo, this does not clamp. An unknown id such as 100 gets the empty table, and
// so does a known type without detail rows, such as 17. A count of 0 therefore does not show
// whether the id is valid.
const FxControlTable& getFxTypeControlTable (int typeId) noexcept
{
    // Handles the whole range before the switch, so a case added below for an id from 34 to 41
    // would never be reached.
    if (typeId >= kFirstGenericDetailTypeId && typeId <= kLastGenericDetailTypeId)
        return initGenericFxControlTable();

    switch (typeId)
    {
        // The literal ids follow the order of kFxTypeRows, just like the named constants. If an
        // entry moves, its case here has to move too, or the type gets the detail rows of another.
        case 14: return kSpaceDetailTable;
        case 15: return kEchoDetailTable;
        case 16: return kPitchDetailTable;
        case 23: return kEnsembleDetailTable;
        case 24: return kSweepDetailTable;
        case 25: return kCombDetailTable;
        // Id 53 lies above the generic range, so it passes the check at the top and arrives here.
        case kVectorEnsembleTypeId: return kVectorEnsembleDetailTable;
        default: return kEmptyDetailTable;
    }
}

// Picks the source of the name by range: id 8 gives 3-Band EQ from the built-in list, id 24 gives
// Phaser Extended from the catalogue, and -1 gives Empty. The result is never null and points to
// static text that the caller must not free.
const char* getFxTypeName (int typeId) noexcept
{
    // Both bounds are needed because the id is used as an array index without further checks.
    if (typeId >= kEmptyFxTypeId && typeId <= kLastBuiltInFxTypeId)
        return kBuiltInFxTypeNames[typeId];

    // The range check keeps ids that are too high away from the clamping in getFxTypeInfo, which
    // would otherwise give them the name of the last type.
    if (typeId >= kFirstCatalogueFxTypeId && typeId <= kLastFxTypeId)
        return getFxTypeInfo (typeId).displayName;

    return kBuiltInFxTypeNames[kEmptyFxTypeId];
}

// Bends a 0..1 position into a curve that rises slowly at first and steeply towards the end, with
// 0 and 1 staying where they are. The formula is (e^(2.15x) - 1) / (e^2.15 - 1). For x = 0.5 that
// is about 1.930 / 7.585, or 0.254.
float exponentialTaper215 (float x) noexcept
{
    static constexpr double kSteepness = 2.15;

    // Needed before the clamp, since comparisons with NaN are false and std::clamp would hand it
    // back unchanged. Infinities need no such check; they clamp to 0 or 1.
    if (std::isnan (x))
        return 0.0f;

    const double clamped = std::clamp (static_cast<double> (x), 0.0, 1.0);
    // expm1 keeps its precision near 0, where computing the exponential and then subtracting 1
    // would lose digits. At x = 1 numerator and denominator are equal, so the result is exactly 1.
    return static_cast<float> (std::expm1 (kSteepness * clamped) / std::expm1 (kSteepness));
}

} // namespace velmor
