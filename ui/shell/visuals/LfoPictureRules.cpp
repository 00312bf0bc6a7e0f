/*
 * Condenses an LFO's parameters into one settings snapshot and derives the curve, the footer texts
 * and the playhead place from it. Parameters are read only while the snapshot is built, so results
 * taken from the same snapshot agree with each other. Each curve comes from a fresh preview LFO
 * that is set up, reset and then stepped once per value.
 */
#include "ui/shell/visuals/LfoPictureRules.h"

#include "ui/modulation/LfoPreview.h"
#include "ui/shell/visuals/WatchedParameters.h"

#include <cmath>

namespace velmor::ui::lfopicture
{
namespace
{
constexpr int firstNewerLfo = 4;
constexpr float percent = 0.01f;
constexpr float degreesPerCycle = 360.0f;

enum Position
{
    wavePosition = 0,
    phasePosition = 1,
    extensionPosition = 2,
    polarityPosition = 3,
    amountPosition = 4,
    skewPosition = 5,
    oneShotPosition = 6,
};

// Cuts toward zero, so 2.9 gives 2. The finite check must come first, since converting NaN or
// infinity to int is undefined.
int truncated (float value)
{
    return std::isfinite (value) ? (int) value : 0;
}

float finiteOr (float value, float fallback)
{
    return std::isfinite (value) ? value : fallback;
}

float watched (const ParameterReader& value, int index, int position)
{
    return value (visuals::lfoWatchedId (index, position));
}

juce::String prefixOf (int index)
{
    return "lfo" + juce::String (index + 1);
}
} // namespace

int waveform (const ParameterReader& value, int index)
{
    if (index >= firstNewerLfo)
        return juce::jlimit (0, 5, truncated (watched (value, index, wavePosition)));
    // For indexes 0 to 3 a positive extension overrides the wave: extension 0 with wave 2.7 gives
    // 2, extension 3 gives 5 whatever the wave holds.
    const int extension = truncated (watched (value, index, extensionPosition));
    if (extension == 1)
        return 4;
    if (extension > 1)
        return 5;
    return juce::jlimit (0, 3, truncated (watched (value, index, wavePosition)));
}

float level (const ParameterReader& value, int index, bool stateHoldsLevel)
{
    const float stored = value (prefixOf (index) + "LevelV47");
    // A stored 101 is rejected, so with an amount of 30 the level is 0.3. There is no lower test
    // here: a stored -250 is accepted and the clamp below makes it -1.
    const float chosen = stateHoldsLevel && std::isfinite (stored) && stored <= 100.0f
                             ? stored
                             : finiteOr (watched (value, index, amountPosition), 0.0f);
    return juce::jlimit (-1.0f, 1.0f, chosen * percent);
}

PictureSettings readSettings (const ParameterReader& value,
                              int index,
                              bool stateHoldsLevel,
                              bool animated,
                              float previewPhase,
                              float previewRateHz,
                              double tempoBpm)
{
    const auto prefix = prefixOf (index);
    PictureSettings s;
    s.waveform = waveform (value, index);
    // Switches are on from 0.5 upward; NaN compares false and so reads as off.
    s.unipolar = watched (value, index, polarityPosition) >= 0.5f;
    s.oneShot = watched (value, index, oneShotPosition) >= 0.5f;
    s.lorenz = value (prefix + "LorenzV73") >= 0.5f;
    s.vectorState = value (prefix + "VectorStateV168") >= 0.5f;
    s.level = level (value, index, stateHoldsLevel);
    s.symmetry = finiteOr (watched (value, index, skewPosition), 0.0f) * percent;
    s.circuit = value (prefix + "ShapeCircuitV55") >= 0.5f;
    s.morph = finiteOr (value (prefix + "ShapeMorphV55"), 0.0f);
    s.startPhaseDegrees = finiteOr (watched (value, index, phasePosition), 0.0f);
    // The degrees stay for the footer and the cycles go to the LFO: 90 degrees gives 0.25.
    s.startPhase = s.startPhaseDegrees / degreesPerCycle;
    s.curve = readLfoShapeParameters (value, prefix);
    s.animated = animated;
    s.previewPhase = finiteOr (previewPhase, 0.0f);
    s.shownRateHz = animated ? finiteOr (previewRateHz, 1.0f) : effectiveLfoRateHz (value, prefix, tempoBpm);
    return s;
}

std::vector<float> curveValues (const PictureSettings& s, bool full)
{
    const int steps = full ? fullSteps : compactSteps;
    velmor::Lfo lfo;
    configurePreviewLfo (lfo, steps, s.shownRateHz, s.lorenz, s.vectorState);
    // The full picture starts a running one-shot LFO from its start phase (the
    // playhead shows where it is); the compact curve always follows the engine.
    const bool followPhase = s.animated && (!full || !s.oneShot);
    lfo.setStartPhase (followPhase ? s.previewPhase : s.startPhase);
    lfo.setWaveform (s.waveform);
    if (full)
        lfo.setShape (s.circuit, s.morph);
    lfo.setPolarity (s.unipolar ? 1 : 0);
    lfo.setAmount (s.level, true);
    // reset falls at a different point in each sequence: here after the circuit shape and before
    // symmetry, one-shot and curve, in the compact case the other way round. Moving a setter
    // across it can change the picture.
    if (full)
        lfo.reset();
    lfo.setSymmetry (s.symmetry);
    lfo.setOneShot (s.oneShot);
    lfo.shape = s.curve;
    if (!full)
    {
        lfo.reset();
        lfo.setShape (s.circuit, s.morph);
    }
    std::vector<float> values ((size_t) steps);
    for (auto& v : values)
    {
        const float next = lfo.nextValue();
        // Clamping alone would let NaN through into the path, so a non-finite step is drawn on the
        // centre line.
        v = std::isfinite (next) ? juce::jlimit (-1.0f, 1.0f, next) : 0.0f;
    }
    return values;
}

juce::String footerLeft (const PictureSettings& s)
{
    if (s.lorenz)
        return "LORENZ";
    return "PHASE  " + phaseDegreesText (s);
}

juce::String phaseDegreesText (const PictureSettings& s)
{
    // The bytes are UTF-8 and need the explicit pointer type, because juce::String takes a plain
    // char literal as ASCII.
    return juce::String (s.startPhaseDegrees, 0, false) + juce::String (juce::CharPointer_UTF8 ("\xc2\xb0"));
}

juce::String footerRight (const PictureSettings& s)
{
    if (s.oneShot)
        return "2 s / ONE SHOT";
    return "2 s / " + juce::String (s.shownRateHz, 3) + " Hz";
}

float playheadPosition (const PictureSettings& s)
{
    if (!s.animated || !s.oneShot)
        return -1.0f;
    // The divisor is the number of cycles in two seconds: at 2 Hz a phase of 1 lies at 1 / 4 =
    // 0.25. The lower bound prevents a division by zero at rate 0.
    return juce::jlimit (0.0f, 1.0f, s.previewPhase / juce::jmax (2.0f * s.shownRateHz, 0.001f));
}
} // namespace velmor::ui::lfopicture
