/*
 * Compile-time tables list the controls of FX types 34 to 56, and three lookup functions at the
 * end read them. A type number selects a list of sub-models, and the sub-model index selects one
 * entry, which points at one or two blocks of rows and may carry single-row changes. A description
 * is built by copying the blocks in order and then applying the changes, so a row's place in its
 * table is the index by which callers address that control. The default values are taken from that
 * finished description, not from the raw tables. The tables are constant and there is no mutable
 * state here, so the functions can be called in any order.
 */
#include "fx/rack/EngineSetFxDescriptors.h"

#include "fx/rack/FxTypeCatalogue.h"

#include <algorithm>

namespace velmor
{

namespace
{

//==============================================================================
// Rows that follow a pattern per band are generated at compile time.

struct Label
{
    // Zero-filled, which is what terminates the joined text. A label may have at most 23
    // characters; a longer one would write past the array, which a constant expression rejects at
    // compile time.
    char text[24] {};
};

// Copies both strings without their terminators and relies on the zero fill for the final one.
// "LOW" and " BELOW" fill positions 0 to 8, and position 9 is still 0.
constexpr Label joinLabel (const char* first, const char* second)
{
    Label label;
    int n = 0;
    for (const char* c = first; *c != 0; ++c)
        label.text[n++] = *c;
    for (const char* c = second; *c != 0; ++c)
        label.text[n++] = *c;
    return label;
}

// The order here is the order of the generated rows: all low-band controls come first, then mid,
// then high.
constexpr const char* bandNames[] = { "LOW", "MID", "HIGH" };
// Kept by hand next to the names: it sizes the label arrays and bounds the loop that indexes
// bandNames, so both have to change together.
constexpr int bandCount = 3;

/** One control of every band: the band name is put in front of its label. */
struct BandControl
{
    // Begins with a space, because joinLabel puts nothing between the band name and the suffix.
    const char* labelSuffix;
    const char* unit;
    float minimum;
    float maximum;
    float defaultValue;
    // Handed on unchanged as the last value of the row; the tables use 0, -1 and positive numbers
    // here.
    float curve;
};

// Lays the labels out band by band, at band * PerBand + i. With eight controls per band, index 9
// is band 1, control 1: "MID @ -60".
template <size_t PerBand>
constexpr std::array<Label, bandCount * PerBand> makeBandLabels (const BandControl (&controls)[PerBand])
{
    std::array<Label, bandCount * PerBand> labels {};
    for (int band = 0; band < bandCount; ++band)
        for (size_t i = 0; i < PerBand; ++i)
            labels[band * PerBand + i] = joinLabel (bandNames[band], controls[i].labelSuffix);
    return labels;
}

// Pairs each label with the control it was made from; Count comes from the label array, so the two
// stay the same length. The labels are passed in as a named constant of static storage rather than
// built here, so that a row referring to the text instead of copying it stays valid.
template <size_t PerBand, size_t Count>
constexpr std::array<FxControlSpec, Count> makeBandRows (const BandControl (&controls)[PerBand],
                                                         const std::array<Label, Count>& labels)
{
    std::array<FxControlSpec, Count> rows {};
    for (size_t i = 0; i < Count; ++i)
    {
        // The remainder undoes the layout of makeBandLabels: the controls repeat for each band, so
        // with eight per band row 9 uses control 1 again. Both functions must keep the same order.
        const auto& control = controls[i % PerBand];
        rows[i] = { labels[i].text, control.unit, control.minimum, control.maximum, control.defaultValue, control.curve };
    }
    return rows;
}

// Three-band transfer: eight gain points per band at these input levels.
constexpr BandControl transferPoints[] = {
    { " @ -80", "dB", -60.0f, 48.0f, 0.0f, 0.0f },    { " @ -60", "dB", -60.0f, 48.0f, 0.0f, 0.0f },
    { " @ -50.46", "dB", -60.0f, 48.0f, 0.0f, 0.0f }, { " @ -40", "dB", -60.0f, 48.0f, 0.0f, 0.0f },
    { " @ -30.46", "dB", -60.0f, 48.0f, 0.0f, 0.0f }, { " @ -20", "dB", -60.0f, 48.0f, 0.0f, 0.0f },
    { " @ -10.46", "dB", -60.0f, 48.0f, 0.0f, 0.0f }, { " @ 0", "dB", -60.0f, 48.0f, 0.0f, 0.0f },
};
// Three bands of eight points give 24 labels, from "LOW @ -80" to "HIGH @ 0".
constexpr auto transferLabels = makeBandLabels (transferPoints);
constexpr auto transferPointRows = makeBandRows (transferPoints, transferLabels);

// Up/down band dynamics of the spectrum set.
constexpr BandControl upDownBandControls[] = {
    { " BELOW", " dB", -80.0f, 0.0f, -36.0f, 0.0f },       { " ABOVE", " dB", -80.0f, 0.0f, -6.0f, 0.0f },
    { " UP RATIO", "", 0.25f, 101.0f, 1.0f, 9.75f },       { " DOWN RATIO", "", 0.75f, 101.0f, 1.5f, 9.75f },
    { " OUT", " dB", -24.0f, 24.0f, 0.0f, 0.0f },
};
constexpr auto upDownBandLabels = makeBandLabels (upDownBandControls);
// Fifteen rows, five per band; rows35BandsTail continues at row 15.
constexpr auto upDownBandRows = makeBandRows (upDownBandControls, upDownBandLabels);

// Linked band dynamics of the vector set.
constexpr BandControl linkedBandControls[] = {
    { " BELOW", "dB", -100.0f, 40.0f, -24.0f, 0.0f }, { " ABOVE", "dB", -100.0f, 40.0f, -6.0f, 0.0f },
    { " UP", "%", 0.0f, 100.0f, 0.0f, 0.0f },         { " RATIO", "x", 1.0f, 1000.0f, 1.0f, -1.0f },
    { " GAIN", "dB", -48.0f, 48.0f, 0.0f, 0.0f },
};
constexpr auto linkedBandLabels = makeBandLabels (linkedBandControls);
// Fifteen rows, five per band; rows40Shared continues at row 15.
constexpr auto linkedBandRows = makeBandRows (linkedBandControls, linkedBandLabels);

//==============================================================================
// The listed rows of every sub-model, in row order.

constexpr FxControlSpec rows34Saturation[] = {
    { "DRIVE", "%", 0.0f, 100.0f, 30.0f, 0.0f },
    { "CIRCUIT", "", 0.0f, 16.0f, 4.0f, 0.0f },
    { "FILTER POSITION", "", 0.0f, 2.0f, 0.0f, 0.0f },
    { "FILTER FREQUENCY", "Hz", 10.0f, 22000.0f, 1000.0f, -1.0f },
    { "FILTER Q", "", 0.05f, 10.0f, 0.7f, 0.0f },
    { "HIGH PASS", "", 0.0f, 1.0f, 0.0f, 0.0f },
    { "SAVED CURVE", "", 0.0f, 2.0f, 0.0f, 0.0f },
};

// FEEDBACK ends at 94 % here, while rows45Time lets it reach 100 %, so the two delay lists are not
// interchangeable.
constexpr FxControlSpec rows34StereoDelay[] = {
    { "LEFT", "ms", 1.0f, 3000.0f, 250.0f, -1.0f },
    { "RIGHT", "ms", 1.0f, 3000.0f, 375.0f, -1.0f },
    { "FEEDBACK", "%", 0.0f, 94.0f, 35.0f, 0.0f },
    { "TONE", "Hz", 10.0f, 22000.0f, 1200.0f, -1.0f },
    { "Q", "", 0.05f, 10.0f, 0.7f, 0.0f },
    { "PING PONG", "", 0.0f, 1.0f, 0.0f, 0.0f },
};

// The type selectors stand at the end, after both bands, so a band's controls are not one
// contiguous group.
constexpr FxControlSpec rows34DualEqualizer[] = {
    { "LOW FREQ", "Hz", 10.0f, 22000.0f, 120.0f, -1.0f },
    { "LOW GAIN", "dB", -24.0f, 24.0f, 0.0f, 0.0f },
    { "LOW Q", "", 0.05f, 10.0f, 0.7f, 0.0f },
    { "HIGH FREQ", "Hz", 10.0f, 22000.0f, 5000.0f, -1.0f },
    { "HIGH GAIN", "dB", -24.0f, 24.0f, 0.0f, 0.0f },
    { "HIGH Q", "", 0.05f, 10.0f, 0.7f, 0.0f },
    { "LOW TYPE", "", 0.0f, 2.0f, 0.0f, 0.0f },
    { "HIGH TYPE", "", 0.0f, 2.0f, 0.0f, 0.0f },
};

constexpr FxControlSpec rows34ResonantFilter[] = {
    { "CUTOFF", "Hz", 10.0f, 22000.0f, 1600.0f, -1.0f },
    { "RESONANCE", "%", 0.0f, 100.0f, 20.0f, 0.0f },
    { "DRIVE", "dB", 0.0f, 36.0f, 0.0f, 0.0f },
    { "RESPONSE", "", 0.0f, 8.0f, 0.0f, 0.0f },
    { "SLOPE 24", "", 0.0f, 1.0f, 0.0f, 0.0f },
    { "CIRCUIT", "", 0.0f, 10.0f, 0.0f, 0.0f },
    { "LOW / HIGH", "%", 0.0f, 100.0f, 50.0f, 0.0f },
    { "OUTPUT", "dB", -60.0f, 30.0f, 0.0f, 0.0f },
    { "PHASE STAGES", "", 1.0f, 128.0f, 32.0f, 0.0f },
};

constexpr FxControlSpec rows34PhaseNetwork[] = {
    { "FREQUENCY", "Hz", 10.0f, 22000.0f, 800.0f, -1.0f },
    { "STAGES", "", 1.0f, 128.0f, 32.0f, 0.0f },
};

constexpr FxControlSpec rows34StereoLevel[] = {
    { "LEVEL", "dB", -60.0f, 24.0f, 0.0f, 0.0f },
    { "WIDTH", "%", 0.0f, 200.0f, 100.0f, 0.0f },
};

// Follows the 24 transfer points, so LOW CROSSOVER is row 24 and SILENCE GATE row 28. The
// crossover ranges overlap from 100 to 4000 Hz, so the table itself does not keep the low one
// below the high one.
constexpr FxControlSpec rows34TransferTail[] = {
    { "LOW CROSSOVER", "Hz", 20.0f, 4000.0f, 120.0f, -1.0f },
    { "HIGH CROSSOVER", "Hz", 100.0f, 18000.0f, 2500.0f, -1.0f },
    { "ATTACK", "ms", 0.1f, 1000.0f, 90.0f, -1.0f },
    { "RELEASE", "ms", 0.1f, 3000.0f, 100.0f, -1.0f },
    { "SILENCE GATE", "", 0.0f, 1.0f, 1.0f, 0.0f },
};

// CIRCUIT counts from 1 here but from 0 in rows34Saturation; a circuit number cannot be carried
// over between the two.
constexpr FxControlSpec rows35CharacteristicDrive[] = {
    { "CIRCUIT", "", 1.0f, 7.0f, 3.0f, 0.0f },
    { "DRIVE", "dB", 0.0f, 48.0f, 18.0f, 0.0f },
    { "AUTO GAIN", "", 0.0f, 1.0f, 1.0f, 0.0f },
    { "OUTPUT", "dB", -24.0f, 3.0f, -10.5f, 0.0f },
};

// Labels repeat from band to band, so only the row index tells the bands apart: band b, counted
// from 0, has its frequency at 3b, gain at 3b + 1 and Q at 3b + 2. The 4000 Hz default is thus row
// 9, and SCALE is row 15. The first and last bands have narrower frequency ranges than the three
// between them.
constexpr FxControlSpec rows35FiveBandEqualizer[] = {
    { "FREQUENCY", "Hz", 50.0f, 500.0f, 120.0f, 6.0f },
    { "GAIN", "dB", -24.0f, 24.0f, 0.0f, 0.0f },
    { "Q", "", 0.1f, 20.0f, 0.70710677f, 0.0f },
    { "FREQUENCY", "Hz", 40.0f, 20000.0f, 480.0f, 6.0f },
    { "GAIN", "dB", -24.0f, 24.0f, 0.0f, 0.0f },
    { "Q", "", 0.1f, 20.0f, 0.70710677f, 0.0f },
    { "FREQUENCY", "Hz", 40.0f, 20000.0f, 1600.0f, 6.0f },
    { "GAIN", "dB", -24.0f, 24.0f, 0.0f, 0.0f },
    { "Q", "", 0.1f, 20.0f, 0.70710677f, 0.0f },
    { "FREQUENCY", "Hz", 40.0f, 20000.0f, 4000.0f, 6.0f },
    { "GAIN", "dB", -24.0f, 24.0f, 0.0f, 0.0f },
    { "Q", "", 0.1f, 20.0f, 0.70710677f, 0.0f },
    { "FREQUENCY", "Hz", 1000.0f, 10000.0f, 8000.0f, 6.0f },
    { "GAIN", "dB", -24.0f, 24.0f, 0.0f, 0.0f },
    { "Q", "", 0.1f, 20.0f, 0.70710677f, 0.0f },
    { "SCALE", "%", 0.0f, 100.0f, 100.0f, 0.0f },
};

// DECAY and DAMPING both stop short of 100 %, at 92.5 and 99.95.
constexpr FxControlSpec rows35DiffusionTank[] = {
    { "PREDELAY", " ms", 0.0f, 200.0f, 20.0f, 3.0f },
    { "DECAY", " %", 0.0f, 92.5f, 46.0f, 0.0f },
    { "DAMPING", " %", 0.0f, 99.95f, 60.0f, 0.0f },
    { "HIGH CUT", " Hz", 100.0f, 20000.0f, 15000.0f, 6.0f },
    { "LOW CUT", " Hz", 30.0f, 10000.0f, 200.0f, 6.0f },
    { "SIZE", "", 0.1f, 1.9f, 1.0f, 0.0f },
    { "WIDTH", " %", 0.0f, 100.0f, 100.0f, 0.0f },
    { "MOTION DEPTH", " ms", 0.0f, 2.0f, 0.27f, 0.0f },
    { "MOTION RATE", " Hz", 0.01f, 5.0f, 1.0f, 0.0f },
    { "MOTION PHASE", " deg", 0.0f, 360.0f, 0.0f, 0.0f },
    { "STEREO PHASE", " deg", 0.0f, 360.0f, 90.0f, 0.0f },
    { "MOTION OFFSET", " ms", -1.0f, 1.0f, 0.0f, 0.0f },
    { "RIGHT RATE", " x", 0.5f, 2.0f, 1.0f, 0.0f },
};

// Follows the 15 band rows, so AMOUNT is row 15 and KNEE row 24. There are switches for the low
// and high bands but none for the mid band.
constexpr FxControlSpec rows35BandsTail[] = {
    { "AMOUNT", " %", 0.0f, 100.0f, 100.0f, 0.0f },
    { "LOW / MID", " Hz", 30.0f, 3000.0f, 150.0f, 0.0f },
    { "MID / HIGH", " Hz", 300.0f, 15000.0f, 2500.0f, 0.0f },
    { "ATTACK", " ms", 0.02f, 200.0f, 2.0f, 0.0f },
    { "RELEASE", " ms", 1.0f, 5000.0f, 45.0f, 0.0f },
    { "INPUT", " dB", -24.0f, 24.0f, 0.0f, 0.0f },
    { "OUTPUT", " dB", -24.0f, 24.0f, 0.0f, 0.0f },
    { "LOW BAND", "", 0.0f, 1.0f, 1.0f, 0.0f },
    { "HIGH BAND", "", 0.0f, 1.0f, 1.0f, 0.0f },
    { "KNEE", " dB", 0.0f, 40.0f, 20.0f, 0.0f },
};

constexpr FxControlSpec rows35PeakDynamics[] = {
    { "THRESHOLD", " dB", -60.0f, 20.0f, -18.0f, 0.0f },
    { "RATIO", " x", 1.0f, 100.0f, 4.0f, 9.0f },
    { "ATTACK", " ms", 0.01f, 1000.0f, 1.0f, 10.0f },
    { "RELEASE", " ms", 1.0f, 2000.0f, 100.0f, 3.0f },
    { "KNEE", " dB", 0.0f, 24.0f, 0.0f, 0.0f },
    { "OUTPUT", " dB", -24.0f, 24.0f, 0.0f, 0.0f },
    { "AUTO GAIN", "", 0.0f, 1.0f, 0.0f, 0.0f },
};

// SHIFT and FOCUS are factors whose default 1 is the geometric middle of 0.1 to 10. DRY starts at
// its minimum of -120 dB.
constexpr FxControlSpec rows35VowelNetwork[] = {
    { "MORPH", "%", 0.0f, 100.0f, 0.0f, 0.0f },
    { "SHIFT", "x", 0.1f, 10.0f, 1.0f, -1.0f },
    { "FOCUS", "x", 0.1f, 10.0f, 1.0f, -1.0f },
    { "DRY", "dB", -120.0f, 0.0f, -120.0f, 0.0f },
};

constexpr FxControlSpec rows35ContourMixer[] = {
    { "LEVEL", "%", 0.0f, 100.0f, 66.995056f, 0.0f },
};

// TRIANGLE sits in row 1 with the range and default of phaseFoldTriangle, although that change
// belongs to the shaper list.
constexpr FxControlSpec rows35CycleFolder[] = {
    { "DRIVE", "dB", 0.0f, 36.0f, 12.0f, 0.0f },
    { "TRIANGLE", "", 0.0f, 1.0f, 0.0f, 0.0f },
    { "OUTPUT", "dB", -24.0f, 24.0f, 0.0f, 0.0f },
};

constexpr FxControlSpec rows35BucketChorus[] = {
    { "RATE", "Hz", 0.01f, 10.0f, 0.452f, -1.0f },
    { "DEPTH", "ms", 0.0f, 6.0f, 0.633f, 0.0f },
    { "STEREO PHASE", "deg", 0.0f, 180.0f, 23.3f, 0.0f },
    { "START PHASE", "deg", 0.0f, 360.0f, 0.0f, 0.0f },
};

constexpr FxControlSpec rows36StereoSpread[] = {
    { "SIZE", "%", 0.0f, 100.0f, 0.0f, 0.0f },
    { "AMOUNT", "%", 0.0f, 100.0f, 100.0f, 0.0f },
    { "MOTION", "Hz", 0.01f, 4.0f, 0.454875f, -1.0f },
    { "START PHASE", "deg", 0.0f, 360.0f, 0.0f, 0.0f },
};

// Starts with the same two rows as rows34StereoLevel and adds the bass controls after them.
constexpr FxControlSpec rows36OutputStage[] = {
    { "LEVEL", "dB", -60.0f, 24.0f, 0.0f, 0.0f },
    { "WIDTH", "%", 0.0f, 200.0f, 100.0f, 0.0f },
    { "MONO BASS", "", 0.0f, 1.0f, 0.0f, 0.0f },
    { "CROSSOVER", "Hz", 20.0f, 2000.0f, 120.0f, -1.0f },
    { "LOW CUT", "Hz", 10.0f, 22000.0f, 100.0f, -1.0f },
    { "CUT ENABLE", "", 0.0f, 1.0f, 0.0f, 0.0f },
};

// Used by both chorus sub-models of spectrumMotion, so an edit here changes both.
constexpr FxControlSpec rows37Motion[] = {
    { "DELAY", "ms", 0.6f, 20.0f, 13.1f, 0.0f },
    { "DEPTH", "ms", 0.0f, 10.0f, 2.2f, 0.0f },
    { "RATE", "Hz", 0.1f, 5.0f, 0.58f, 1.0f },
    { "FEEDBACK", "%", 0.0f, 90.0f, 11.5f, 0.0f },
    { "STEREO", "", 0.0f, 1.0f, 1.0f, 0.0f },
    { "SINE / TRIANGLE", "", 0.0f, 1.0f, 0.0f, 0.0f },
    { "START PHASE", "deg", -360.0f, 360.0f, 0.0f, 0.0f },
};

// Shared by all eight shaper sub-models. AUTO GAIN has to stay in row 1, because phaseFoldTriangle
// replaces that row by index in the last sub-model; moving it would make the change overwrite
// another control.
constexpr FxControlSpec rows38Shaper[] = {
    { "DRIVE", "dB", 0.0f, 48.0f, 18.0f, 0.0f },
    { "AUTO GAIN", "", 0.0f, 1.0f, 1.0f, 0.0f },
    { "OUTPUT", "dB", -24.0f, 3.0f, -10.5f, 0.0f },
    { "FILTER ENABLE", "", 0.0f, 1.0f, 0.0f, 0.0f },
    { "FREQUENCY", "Hz", 20.0f, 20000.0f, 1000.0f, 6.0f },
    { "Q", "", 0.5f, 15.0f, 0.70710677f, 5.0f },
    { "LP / AP / HP / BP / NOTCH", "", 0.0f, 4.0f, 0.0f, 0.0f },
    { "SLOPE (12 dB STEPS)", "", 1.0f, 3.0f, 1.0f, 0.0f },
    { "POST FILTER", "", 0.0f, 1.0f, 0.0f, 0.0f },
    { "DARK", "", 0.0f, 1.0f, 0.0f, 0.0f },
};

constexpr FxControlSpec rows39Phase[] = {
    { "FREQUENCY", "Hz", 20.0f, 20000.0f, 800.0f, -1.0f },
    { "SPREAD", "%", 0.0f, 100.0f, 100.0f, 0.0f },
    { "FEEDBACK", "%", 0.0f, 100.0f, 0.0f, 0.0f },
};

// Follows the 15 linked band rows, so AMOUNT is row 15. The three timing controls of band b,
// counted from 0, start at row 18 + 3b: LOW at 18, MID at 21, HIGH at 24. Their RECOVERY defaults
// shorten as the band rises: 30, 3 and 0.15 ms.
constexpr FxControlSpec rows40Shared[] = {
    { "AMOUNT", "%", 0.0f, 100.0f, 100.0f, 0.0f },
    { "LOW CROSSOVER", "Hz", 20.0f, 4000.0f, 128.0f, -1.0f },
    { "HIGH CROSSOVER", "Hz", 100.0f, 18000.0f, 2500.0f, -1.0f },
    { "LOW DET ATTACK", "ms", 0.0001f, 3000.0f, 3.5f, -1.0f },
    { "LOW DET RELEASE", "ms", 0.0001f, 3000.0f, 5.0f, -1.0f },
    { "LOW RECOVERY", "ms", 0.0001f, 3000.0f, 30.0f, -1.0f },
    { "MID DET ATTACK", "ms", 0.0001f, 3000.0f, 3.5f, -1.0f },
    { "MID DET RELEASE", "ms", 0.0001f, 3000.0f, 5.0f, -1.0f },
    { "MID RECOVERY", "ms", 0.0001f, 3000.0f, 3.0f, -1.0f },
    { "HIGH DET ATTACK", "ms", 0.0001f, 3000.0f, 3.5f, -1.0f },
    { "HIGH DET RELEASE", "ms", 0.0001f, 3000.0f, 5.0f, -1.0f },
    { "HIGH RECOVERY", "ms", 0.0001f, 3000.0f, 0.15f, -1.0f },
    { "GAIN ATTACK", "ms", 0.0001f, 1000.0f, 0.01f, -1.0f },
    { "INPUT", "dB", -48.0f, 48.0f, 0.0f, 0.0f },
    { "OUTPUT", "dB", -48.0f, 48.0f, 0.0f, 0.0f },
    { "MAX BOOST", "dB", 0.0f, 60.0f, 40.0f, 0.0f },
    { "MAX CUT", "dB", 0.0f, 60.0f, 40.0f, 0.0f },
};

constexpr FxControlSpec rows41TapFilter[] = {
    { "CUTOFF", "Hz", 8.1758f, 22093.889f, 1300.0f, -1.0f },
    { "RESONANCE", "%", 0.0f, 100.0f, 8.0f, 0.0f },
    { "DRIVE", "dB", 0.0f, 32.0f, 0.0f, 0.0f },
};

constexpr FxControlSpec rows42ResonantPhase[] = {
    { "CUTOFF", "Hz", 8.1758f, 22093.889f, 425.0f, -1.0f },
    { "RESONANCE", "%", 0.0f, 100.0f, 35.0f, 0.0f },
    { "DRIVE", "dB", 0.0f, 32.0f, 0.0f, 0.0f },
};

// THRESHOLD and RATIO match rows35PeakDynamics, but the detector and the gain each have their own
// attack and release, so the later rows do not line up.
constexpr FxControlSpec rows43GainDynamics[] = {
    { "THRESHOLD", "dB", -60.0f, 20.0f, -18.0f, 0.0f },
    { "RATIO", "x", 1.0f, 100.0f, 4.0f, 9.0f },
    { "DETECT ATTACK", "ms", 0.01f, 1000.0f, 0.65f, -1.0f },
    { "DETECT RELEASE", "ms", 0.01f, 2000.0f, 1.0f, -1.0f },
    { "GAIN ATTACK", "ms", 0.01f, 1000.0f, 10.0f, -1.0f },
    { "GAIN RELEASE", "ms", 0.01f, 2000.0f, 50.0f, -1.0f },
    { "DETECTOR TRIM", "dB", -24.0f, 24.0f, 0.0f, 0.0f },
    { "OUTPUT", "dB", -24.0f, 24.0f, 0.0f, 0.0f },
};

constexpr FxControlSpec rows44PitchEcho[] = {
    { "TIME", "ms", 16.0f, 2000.0f, 122.0f, 3.0f },
    { "PITCH", "st", -24.0f, 24.0f, 0.0f, 0.0f },
    { "FEEDBACK", "%", 0.0f, 100.0f, 25.0f, 0.0f },
    { "JITTER", "ms", 0.0f, 500.0f, 3.31f, 3.0f },
    { "LOW CUT", "Hz", 20.0f, 20000.0f, 20.0f, -1.0f },
    { "HIGH CUT", "Hz", 20.0f, 20000.0f, 20000.0f, -1.0f },
    { "TIME OFFSET", "ms", -20.0f, 20.0f, 0.0f, 0.0f },
    { "DETUNE", "ct", -100.0f, 100.0f, 0.0f, 0.0f },
};

// LEFT and RIGHT must stay rows 0 and 1, because clockLeft and clockRight replace them by index in
// every second sub-model of vectorEcho.
constexpr FxControlSpec rows45Time[] = {
    { "LEFT", "ms", 1.0f, 4000.0f, 250.0f, -1.0f },
    { "RIGHT", "ms", 1.0f, 4000.0f, 375.0f, -1.0f },
    { "FEEDBACK", "%", 0.0f, 100.0f, 35.0f, 0.0f },
    { "TONE", "Hz", 10.0f, 22000.0f, 1200.0f, -1.0f },
    { "BANDWIDTH", "oct", 0.75f, 6.75f, 6.75f, 0.0f },
    { "LEFT OFFSET", "x", 0.125f, 4.0f, 1.0f, 0.0f },
    { "RIGHT OFFSET", "x", 0.125f, 4.0f, 1.0f, 0.0f },
};

// TIME must stay row 5, the index that shiftClockTime replaces.
constexpr FxControlSpec rows46Shift[] = {
    { "SHIFT", "%", -100.0f, 100.0f, 0.0f, 0.0f },
    { "RANGE", "Hz", 0.01f, 16000.0f, 100.0f, -1.0f },
    { "WIDTH", "%", 0.0f, 100.0f, 100.0f, 0.0f },
    { "DIRECTION", "%", -100.0f, 100.0f, 0.0f, 0.0f },
    { "FEEDBACK", "%", 0.0f, 100.0f, 0.0f, 0.0f },
    { "TIME", "ms", 1.0f, 6800.0f, 250.0f, -1.0f },
    { "BALANCE", "%", -100.0f, 100.0f, 0.0f, 0.0f },
    { "BLUR", "%", 0.0f, 100.0f, 0.0f, 0.0f },
    { "MONO INPUT", "", 0.0f, 1.0f, 0.0f, 0.0f },
    { "SWAP SIDES", "", 0.0f, 1.0f, 0.0f, 0.0f },
};

// Exactly three rows: combLoopColour is appended as row 3 for one sub-model. A fourth row added
// here would be overwritten there.
constexpr FxControlSpec rows47Tone[] = {
    { "CUTOFF", "Hz", 8.175799f, 22093.889f, 1000.0f, -1.0f },
    { "RESONANCE", "%", 0.0f, 100.0f, 10.0f, 0.0f },
    { "DRIVE", "%", 0.0f, 100.0f, 0.0f, 0.0f },
};

// The order differs from the parameters of VocalBands::configure, which are vowel, structure,
// resonance, drive, and the values are percentages where configure takes 0 to 1. Values have to be
// matched by meaning, not by position.
constexpr FxControlSpec rows47VocalBands[] = {
    { "VOWEL", "%", 0.0f, 100.0f, 50.0f, 0.0f },
    { "RESONANCE", "%", 0.0f, 100.0f, 10.0f, 0.0f },
    { "DRIVE", "%", 0.0f, 100.0f, 0.0f, 0.0f },
    { "STRUCTURE", "%", 0.0f, 100.0f, 50.0f, 0.0f },
};

// Same row order as rows34DualEqualizer, but with resonance in percent in place of Q.
constexpr FxControlSpec rows48DualBand[] = {
    { "LOW FREQ", "Hz", 10.0f, 22000.0f, 100.0f, -1.0f },
    { "LOW GAIN", "dB", -24.0f, 24.0f, 0.0f, 0.0f },
    { "LOW RESONANCE", "%", 0.0f, 100.0f, 50.0f, 0.0f },
    { "HIGH FREQ", "Hz", 10.0f, 22000.0f, 5000.0f, -1.0f },
    { "HIGH GAIN", "dB", -24.0f, 24.0f, 0.0f, 0.0f },
    { "HIGH RESONANCE", "%", 0.0f, 100.0f, 50.0f, 0.0f },
    { "LOW TYPE", "", 0.0f, 2.0f, 0.0f, 0.0f },
    { "HIGH TYPE", "", 0.0f, 2.0f, 0.0f, 0.0f },
};

constexpr FxControlSpec rows49Ring[] = {
    { "CARRIER", "Hz", 8.175799f, 22093.889f, 1000.0f, -1.0f },
    { "DRIVE", "%", 0.0f, 100.0f, 0.0f, 0.0f },
};

// Equal to rows47VocalBands row for row, yet a separate table, so a change to one has to be
// repeated if both are to stay alike.
constexpr FxControlSpec rows50VowelBank[] = {
    { "VOWEL", "%", 0.0f, 100.0f, 50.0f, 0.0f },
    { "RESONANCE", "%", 0.0f, 100.0f, 10.0f, 0.0f },
    { "DRIVE", "%", 0.0f, 100.0f, 0.0f, 0.0f },
    { "STRUCTURE", "%", 0.0f, 100.0f, 50.0f, 0.0f },
};

// The default of 50 % is the middle of the LP / NOTCH / HP range.
constexpr FxControlSpec rows51Contour24[] = {
    { "CUTOFF", "Hz", 8.175799f, 22093.889f, 1000.0f, -1.0f },
    { "RESONANCE", "%", 0.0f, 100.0f, 10.0f, 0.0f },
    { "DRIVE", "%", 0.0f, 100.0f, 0.0f, 0.0f },
    { "LP / NOTCH / HP", "%", 0.0f, 100.0f, 50.0f, 0.0f },
};

constexpr FxControlSpec rows52ContourShelf[] = {
    { "CUTOFF", "Hz", 8.175799f, 22093.889f, 1000.0f, -1.0f },
    { "RESONANCE", "%", 0.0f, 100.0f, 10.0f, 0.0f },
    { "DRIVE", "%", 0.0f, 100.0f, 0.0f, 0.0f },
    { "CUT / BOOST", "%", 0.0f, 100.0f, 50.0f, 0.0f },
};

constexpr FxControlSpec rows53VectorEnsemble[] = {
    { "VOICES", "", 1.0f, 8.0f, 4.0f, 0.0f },
    { "RATE", "%", 0.0f, 100.0f, 50.0f, 0.0f },
    { "DETUNE", "%", 0.0f, 100.0f, 50.0f, 0.0f },
    { "ENSEMBLE MIX", "%", 0.0f, 100.0f, 50.0f, 0.0f },
    { "DIMENSION SIZE", "%", 0.0f, 100.0f, 50.0f, 0.0f },
    { "DIMENSION MIX", "%", 0.0f, 100.0f, 0.0f, 0.0f },
};

constexpr FxControlSpec rows54ContourPeak[] = {
    { "CUTOFF", "Hz", 8.175799f, 22093.889f, 1000.0f, -1.0f },
    { "RESONANCE", "%", 0.0f, 100.0f, 10.0f, 0.0f },
    { "DRIVE", "%", 0.0f, 100.0f, 0.0f, 0.0f },
    { "VARIATION", "%", 0.0f, 100.0f, 0.0f, 0.0f },
};

// Shared by all six sub-models of contourState.
constexpr FxControlSpec rows55State[] = {
    { "CUTOFF", "Hz", 8.175799f, 22093.889f, 1000.0f, -1.0f },
    { "RESONANCE", "%", 0.0f, 100.0f, 10.0f, 0.0f },
    { "DRIVE", "%", 0.0f, 100.0f, 0.0f, 0.0f },
    { "VARIATION", "%", 0.0f, 100.0f, 0.0f, 0.0f },
};

// Row order has to equal the indices in vocoderControl, by which VocoderFx::configure reads its
// vector: BANDWIDTH is 0 and MODULATOR is 10. BANDS is a plain range here; configure rounds it to
// a multiple of four, so 18 gives 18 x 0.25 = 4.5, rounded to 5, hence 20 bands.
constexpr FxControlSpec rows56Vocoder[] = {
    { "BANDWIDTH", "%", 10.0f, 400.0f, 100.0f, 0.0f },
    { "FORMANT", "st", -24.0f, 24.0f, 0.0f, 0.0f },
    { "DECAY", "ms", 5.0f, 1500.0f, 100.0f, -1.0f },
    { "FREQUENCY TILT", "%", -100.0f, 100.0f, 0.0f, 0.0f },
    { "GATE", "%", 0.0f, 100.0f, 0.0f, 0.0f },
    { "SIBILANCE", "%", 0.0f, 100.0f, 0.0f, 0.0f },
    { "BANDS", "", 4.0f, 40.0f, 20.0f, 0.0f },
    { "LOW BOUND", "Hz", 20.0f, 16000.0f, 20.0f, -1.0f },
    { "HIGH BOUND", "Hz", 40.0f, 20000.0f, 20000.0f, -1.0f },
    { "CARRIER ENHANCE", "", 0.0f, 1.0f, 1.0f, 0.0f },
    { "MODULATOR", "", 0.0f, 2.0f, 0.0f, 0.0f },
};

//==============================================================================
// Sub-models: their name (null where the name is the catalogue's mode name),
// up to two blocks of rows, and rows that differ from those blocks.

struct RowBlock
{
    // Not owned: points into one of the constant tables above. Null together with a count of 0 is
    // the empty block, which copies nothing.
    const FxControlSpec* rows = nullptr;
    int count = 0;
};

// Takes the length from the array type, so adding a row to a table needs no count to be updated.
template <size_t N>
constexpr RowBlock block (const FxControlSpec (&rows)[N])
{
    return { rows, static_cast<int> (N) };
}

// The same for generated rows. It keeps the address of the array's data, so the argument must be a
// constant of static storage, not a temporary.
template <size_t N>
constexpr RowBlock block (const std::array<FxControlSpec, N>& rows)
{
    return { rows.data(), static_cast<int> (N) };
}

/** A row that replaces, or (past the blocks) appends to, the listed rows; 0-based. */
struct RowChange
{
    // -1 marks an unused slot, which describeEngineSetFx skips.
    int row = -1;
    FxControlSpec spec {};
};

// Initialised by position in the lists below, so member order matters: entries that need an engine
// class write {} for an absent second block and for absent changes to reach it.
struct SubModel
{
    // When null, the mode name at this entry's own index is used, so such lists must keep the
    // order of the catalogue's modes.
    const char* name;
    RowBlock first;
    // Its rows continue directly after the first block, so lengthening the first block shifts the
    // index of each row in this one.
    RowBlock second {};
    // Applied in this order after both blocks have been copied, and at most two per sub-model.
    RowChange changes[2] {};
    int engineClass = 0;
    // Set only by "Up/Down Bands".
    bool bandFlag = false;
};

// Swaps the millisecond range for QN, from 1/128 to 8. The default becomes 0.5 instead of 250 ms.
constexpr RowChange clockLeft { 0, { "LEFT", "QN", 0.0078125f, 8.0f, 0.5f, -1.0f } };
constexpr RowChange clockRight { 1, { "RIGHT", "QN", 0.0078125f, 8.0f, 1.0f, -1.0f } };
// Takes the place of AUTO GAIN in rows38Shaper, so the default of row 1 goes from 1 to 0.
constexpr RowChange phaseFoldTriangle { 1, { "TRIANGLE", "", 0.0f, 1.0f, 0.0f, 0.0f } };
constexpr RowChange shiftClockTime { 5, { "TIME", "QN", 0.0078125f, 8.0f, 1.0f, -1.0f } };
// Row 3 lies just past the three rows of rows47Tone, so this change appends and the count becomes
// 4.
constexpr RowChange combLoopColour { 3, { "LOOP COLOUR", "%", 0.0f, 100.0f, 50.0f, 0.0f } };

constexpr int vectorEffectsClass = 4;

// The position in this list is the sub-model index. The last entry joins 24 generated rows and 5
// further ones, 29 in all.
constexpr SubModel vectorEffects[] = {
    { "Saturation", block (rows34Saturation), {}, {}, vectorEffectsClass },
    { "Stereo Delay", block (rows34StereoDelay), {}, {}, vectorEffectsClass },
    { "Dual Equalizer", block (rows34DualEqualizer), {}, {}, vectorEffectsClass },
    { "Resonant Filter", block (rows34ResonantFilter), {}, {}, vectorEffectsClass },
    { "Phase Network", block (rows34PhaseNetwork), {}, {}, vectorEffectsClass },
    { "Stereo Level", block (rows34StereoLevel), {}, {}, vectorEffectsClass },
    { "Three-Band Transfer", block (transferPointRows), block (rows34TransferTail), {}, vectorEffectsClass },
};

// "Up/Down Bands" spells out engine class 0 only because the band flag comes after it.
constexpr SubModel spectrumEffects[] = {
    { "Characteristic Drive", block (rows35CharacteristicDrive) },
    { "Five-Band Equalizer", block (rows35FiveBandEqualizer) },
    { "Diffusion Tank", block (rows35DiffusionTank), {}, {}, 2 },
    { "Up/Down Bands", block (upDownBandRows), block (rows35BandsTail), {}, 0, true },
    { "Peak Dynamics", block (rows35PeakDynamics) },
    { "Vowel Network", block (rows35VowelNetwork) },
    { "Contour Mixer", block (rows35ContourMixer) },
    { "Cycle Folder", block (rows35CycleFolder) },
    { "Bucket Chorus", block (rows35BucketChorus), {}, {}, 1 },
};

constexpr SubModel vectorStereo[] = {
    { "Stereo Spread", block (rows36StereoSpread) },
    { "Output Stage", block (rows36OutputStage) },
};

constexpr SubModel spectrumMotion[] = {
    { "Phase Chorus", block (rows37Motion), {}, {}, 1 },
    { "Inverse Chorus", block (rows37Motion), {}, {}, 1 },
};

// The first seven entries are identical and differ only by index and catalogue name; the eighth
// trades AUTO GAIN for TRIANGLE.
constexpr SubModel spectrumShaper[] = {
    { nullptr, block (rows38Shaper) }, { nullptr, block (rows38Shaper) }, { nullptr, block (rows38Shaper) },
    { nullptr, block (rows38Shaper) }, { nullptr, block (rows38Shaper) }, { nullptr, block (rows38Shaper) },
    { nullptr, block (rows38Shaper) }, { nullptr, block (rows38Shaper), {}, { phaseFoldTriangle } },
};

constexpr SubModel vectorPhase[] = {
    { "Feedback Phase", block (rows39Phase), {}, {}, 5 },
    { "Inverse Phase", block (rows39Phase), {}, {}, 5 },
};

// The longest descriptions in this table: 15 band rows and 17 shared ones make 32. Any row added
// to either block has to fit within maxRows, since copyBlock drops the rest without notice.
constexpr SubModel vectorDynamics[] = {
    { "Linked Power Bands", block (linkedBandRows), block (rows40Shared) },
    { "Linked Level Bands", block (linkedBandRows), block (rows40Shared) },
};

constexpr SubModel vectorTapFilter[] = {
    { "First Tap Low Pass", block (rows41TapFilter) },
    { "First Tap High Pass", block (rows41TapFilter) },
};

constexpr SubModel vectorResonantPhase[] = { { "Resonant Phase", block (rows42ResonantPhase) } };
constexpr SubModel spectrumGainDynamics[] = { { "Gain Dynamics", block (rows43GainDynamics) } };

constexpr SubModel spectrumPitchEcho[] = {
    { nullptr, block (rows44PitchEcho) },
    { nullptr, block (rows44PitchEcho) },
    { nullptr, block (rows44PitchEcho) },
};

// Odd indices take their times in QN, even ones in milliseconds; each pair otherwise has the same
// rows.
constexpr SubModel vectorEcho[] = {
    { nullptr, block (rows45Time) }, { nullptr, block (rows45Time), {}, { clockLeft, clockRight } },
    { nullptr, block (rows45Time) }, { nullptr, block (rows45Time), {}, { clockLeft, clockRight } },
    { nullptr, block (rows45Time) }, { nullptr, block (rows45Time), {}, { clockLeft, clockRight } },
};

// Both entries carry the same name, so only the index and the unit of TIME tell them apart.
constexpr SubModel vectorShift[] = {
    { "Analytic Shift", block (rows46Shift) },
    { "Analytic Shift", block (rows46Shift), {}, { shiftClockTime } },
};

// Fourteen entries: 0 to 11 have the plain tone rows, 12 adds LOOP COLOUR, and 13, "Vocal Bands",
// has its own rows and a fixed name.
constexpr SubModel vectorTone[] = {
    { nullptr, block (rows47Tone) }, { nullptr, block (rows47Tone) }, { nullptr, block (rows47Tone) },
    { nullptr, block (rows47Tone) }, { nullptr, block (rows47Tone) }, { nullptr, block (rows47Tone) },
    { nullptr, block (rows47Tone) }, { nullptr, block (rows47Tone) }, { nullptr, block (rows47Tone) },
    { nullptr, block (rows47Tone) }, { nullptr, block (rows47Tone) }, { nullptr, block (rows47Tone) },
    { nullptr, block (rows47Tone), {}, { combLoopColour } },
    { "Vocal Bands", block (rows47VocalBands) },
};

constexpr SubModel vectorEqualizer[] = { { "Dual Band", block (rows48DualBand) } };
constexpr SubModel vectorRing[] = { { "Ring", block (rows49Ring) } };
constexpr SubModel vectorFormants[] = { { "Vowel Bank", block (rows50VowelBank) } };
constexpr SubModel contour24[] = { { "Contour 24", block (rows51Contour24) } };
constexpr SubModel contourShelf[] = { { "Contour Shelf", block (rows52ContourShelf) } };
constexpr SubModel vectorEnsemble[] = { { "Vector Ensemble", block (rows53VectorEnsemble) } };
constexpr SubModel contourPeak[] = { { "Contour Peak", block (rows54ContourPeak) } };

constexpr SubModel contourState[] = {
    { nullptr, block (rows55State) }, { nullptr, block (rows55State) }, { nullptr, block (rows55State) },
    { nullptr, block (rows55State) }, { nullptr, block (rows55State) }, { nullptr, block (rows55State) },
};

// Three equal entries, as many as VocoderFx has modes, so the rows and the name are the same
// whichever index is asked for.
constexpr SubModel vocoder[] = {
    { "Vocoder", block (rows56Vocoder) },
    { "Vocoder", block (rows56Vocoder) },
    { "Vocoder", block (rows56Vocoder) },
};

struct TypeModels
{
    const SubModel* models;
    int count;
};

// A list cannot have zero length, so count is at least 1; the clamp in describeEngineSetFx depends
// on that.
template <size_t N>
constexpr TypeModels models (const SubModel (&list)[N])
{
    return { list, static_cast<int> (N) };
}

constexpr int firstEngineSetType = 34;
constexpr int lastEngineSetType = 56;

// Indexed by type number minus 34: type 47 is entry 13, vectorTone. A new type goes at the end,
// together with a higher lastEngineSetType.
constexpr TypeModels engineSetTypes[] = {
    models (vectorEffects),       models (spectrumEffects),   models (vectorStereo),    models (spectrumMotion),
    models (spectrumShaper),      models (vectorPhase),       models (vectorDynamics),  models (vectorTapFilter),
    models (vectorResonantPhase), models (spectrumGainDynamics), models (spectrumPitchEcho), models (vectorEcho),
    models (vectorShift),         models (vectorTone),        models (vectorEqualizer), models (vectorRing),
    models (vectorFormants),      models (contour24),         models (contourShelf),    models (vectorEnsemble),
    models (contourPeak),         models (contourState),      models (vocoder),
};

// Requires 56 - 34 + 1 = 23 entries, which keeps the lookups inside the table. It catches a
// missing or extra entry but not two that are swapped.
static_assert (std::size (engineSetTypes) == lastEngineSetType - firstEngineSetType + 1);

// Appends at the current count, so a second call continues where the first one stopped. Rows
// beyond maxRows are left out silently.
void copyBlock (EngineSetFxDescriptor& descriptor, const RowBlock& rows) noexcept
{
    for (int i = 0; i < rows.count && descriptor.count < EngineSetFxDescriptor::maxRows; ++i)
        descriptor.rows[(size_t) descriptor.count++] = rows.rows[i];
}

} // namespace

// Gives 0 for a type outside 34 to 56, which lets a caller tell such types from the engine-set
// ones, whose count is at least 1.
int engineSetFxSubModelCount (int fxType) noexcept
{
    if (fxType < firstEngineSetType || fxType > lastEngineSetType)
        return 0;

    return engineSetTypes[fxType - firstEngineSetType].count;
}

EngineSetFxDescriptor describeEngineSetFx (int fxType, int subModel) noexcept
{
    EngineSetFxDescriptor descriptor;

    // Has to come before the table access below, which subtracts the first type without checking.
    // A type outside the range returns the descriptor in its initial state.
    if (fxType < firstEngineSetType || fxType > lastEngineSetType)
        return descriptor;

    const auto& type = engineSetTypes[fxType - firstEngineSetType];
    // An index outside the list falls back to the nearest end: type 46 has two sub-models, so 5
    // becomes 1 and -3 becomes 0.
    const int index = std::clamp (subModel, 0, type.count - 1);
    const auto& model = type.models[index];

    // A name in the table wins over the catalogue's. If both are null, modelName keeps its initial
    // value.
    if (model.name != nullptr)
        descriptor.modelName = model.name;
    else if (const char* modeName = getFxTypeInfo (fxType).modeNames[(size_t) index])
        descriptor.modelName = modeName;

    copyBlock (descriptor, model.first);
    copyBlock (descriptor, model.second);

    // Must run after the blocks are copied; earlier, the copies would overwrite the changes.
    for (const auto& change : model.changes)
    {
        // Skips unused slots and keeps the write below inside the rows array.
        if (change.row < 0 || change.row >= EngineSetFxDescriptor::maxRows)
            continue;

        descriptor.rows[(size_t) change.row] = change.spec;
        // Replacing a listed row leaves the count alone, as row 1 of 7 gives max(7, 2) = 7, while
        // appending row 3 to three rows gives max(3, 4) = 4. A change should not skip past the
        // end, or the rows between would be counted without having been filled.
        descriptor.count = std::max (descriptor.count, change.row + 1);
    }

    descriptor.engineClass = model.engineClass;
    descriptor.bandFlag = model.bandFlag;
    return descriptor;
}

// Converts each row's default with that row's own convertTo0to1, so the result is in normalised
// form and not in the units of the tables. Entries past the described rows stay 0.
std::array<float, EngineSetFxDescriptor::maxRows> computeEngineSetFxDefaults (int fxType, int subModel) noexcept
{
    // Going through the full description applies the index clamp and the row changes: for type 45,
    // sub-model 1, LEFT is converted from 0.5 in its QN range, not from 250 ms.
    const auto descriptor = describeEngineSetFx (fxType, subModel);
    std::array<float, EngineSetFxDescriptor::maxRows> defaults {};

    for (int i = 0; i < descriptor.count; ++i)
        defaults[(size_t) i] = descriptor.rows[(size_t) i].convertTo0to1 (descriptor.rows[(size_t) i].defaultValue);

    return defaults;
}

} // namespace velmor
