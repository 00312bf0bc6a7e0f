#pragma once

#include "engine/modulation/Lfo.h"
#include "ui/shell/visuals/ParameterReader.h"

#include <vector>

/** What an LFO picture shows, as rules of the LFO's parameters: the settings of
    the preview LFO run for one paint, its curve, and the footer texts. Pure apart
    from the preview LFO each call builds for itself. */
namespace velmor::ui::lfopicture
{
/** Steps of the full picture and of the compact curve. */
static constexpr int fullSteps = 1024;
static constexpr int compactSteps = 128;

struct PictureSettings
{
    int waveform = 0; ///< 0..5
    bool unipolar = false;
    bool oneShot = false;
    bool lorenz = false;
    bool vectorState = false;
    bool circuit = false;
    float morph = 0.0f;
    float level = 1.0f;      ///< -1..1
    float symmetry = 0.0f;   ///< skew / 100
    float startPhase = 0.0f; ///< cycles
    float startPhaseDegrees = 0.0f;
    float shownRateHz = 1.0f;
    bool animated = false;
    float previewPhase = 0.0f;
    velmor::LfoCustomShape curve{};
};

/** The waveform 0..5: LFOs 5-8 their "WaveV6" (0..5); LFOs 1-4 the wave
    extension (1 gives 4, more gives 5), else "Wave" (0..3). index is 0..7. */
int waveform (const ParameterReader& value, int index);

/** The level -1..1: "LevelV47" / 100 when the state holds it and it is at most
    100, else the amount / 100. */
float level (const ParameterReader& value, int index, bool stateHoldsLevel);

/** The settings the picture of LFO index runs its preview with. */
PictureSettings readSettings (const ParameterReader& value,
                              int index,
                              bool stateHoldsLevel,
                              bool animated,
                              float previewPhase,
                              float previewRateHz,
                              double tempoBpm);

/** The preview LFO's output for the full picture (fullSteps values) or the compact curve. */
std::vector<float> curveValues (const PictureSettings& settings, bool full);

/** "LORENZ", or "PHASE  " and the start phase in degrees in its shortest form with a degree sign. */
juce::String footerLeft (const PictureSettings& settings);
/** The start phase in degrees in its shortest form with a degree sign. */
juce::String phaseDegreesText (const PictureSettings& settings);
/** "2 s / ONE SHOT", or "2 s / " and the shown rate with three decimals and " Hz". */
juce::String footerRight (const PictureSettings& settings);
/** The one-shot playhead's place 0..1 across the plot, or a negative value when none is drawn. */
float playheadPosition (const PictureSettings& settings);
} // namespace velmor::ui::lfopicture
