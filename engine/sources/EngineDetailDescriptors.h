#pragma once

#include <array>

namespace velmor
{

/** The two detail controls and the character control of one of the modelled
    engines 0 to 6. Constant data, shared by the parameter layout (labels and
    defaults of the "EngineDetail" parameters) and the editor (captions and
    hints). Safe to read from any thread. */
struct EngineDetailDescriptor
{
    const char* characterLabel;
    std::array<const char*, 2> controlLabels;
    std::array<const char*, 2> controlDescriptions;
    /** Defaults of the two detail controls as fractions 0..1; the parameters
        show them as percent. */
    std::array<float, 2> controlDefaults;
};

inline constexpr int engineDetailCount = 7;

/** The engine that keeps its detail controls in its FM operator bank, so the
    layout builds no "EngineDetail" parameters for it. */
inline constexpr int fmOperatorsEngine = 4;

/** Display names of engines 0 to 6, indexed by engine. */
inline constexpr std::array<const char*, engineDetailCount> engineDetailNames{
    "Wavetable", "Vintage", "Hard Digital", "Electric", "FM Operators", "Voltage", "Poly Circuit",
};

/** One row per engine 0 to 6, in engine order. The FM Operators row edits the
    operator bank's index and second ratio, whose defaults belong to the bank,
    so its two stored fractions are unused placeholders. */
inline constexpr std::array<EngineDetailDescriptor, engineDetailCount> engineDetailDescriptors{ {
    { "SPECTRAL COLOR",
      { "PHASE BEND", "FORMANT MIX" },
      { "Bend the phase of the selected wavetable. Zero retains the original table.",
        "Blend a pitch-tracking resonant band into the table; adds a focused vocal colour." },
      { 0.0f, 0.0f } },
    { "BODY",
      { "SUB LEVEL", "PULSE BLEND" },
      { "Add a phase-locked square suboscillator one octave below the DCO. Zero removes the sub layer.",
        "Mix an independent-width pulse layer with the selected DCO shape." },
      { 0.2f, 0.15f } },
    { "PHASE MIX",
      { "HARMONIC STACK", "PHASE BEND" },
      { "Add octave and fifth-related wave layers while retaining the selected base shape.",
        "Bend the digital oscillator phase; the amount retreats near Nyquist." },
      { 0.0f, 0.0f } },
    { "BRIGHTNESS",
      { "FORMANT", "RING COLOR" },
      { "Move a harmonic formant through the spectrum of the selected source shape.",
        "Blend a harmonic ring-modulated layer into the electric source." },
      { 0.0f, 0.0f } },
    { "OPERATOR COLOR",
      { "INDEX", "RATIO 2" },
      { "Phase modulation depth in this oscillator's current SHARED or OWN operator bank.",
        "Operator 2 frequency ratio in this oscillator's current SHARED or OWN bank. Integer ratios are harmonic; "
        "fractional ratios add metallic intervals." },
      { 0.0f, 0.0f } },
    { "VCO COLOR",
      { "VCO DRIVE", "CONTOUR" },
      { "Soft asymmetric saturation after the measured VCO source; zero is the dry measured profile.",
        "Bend the selected VCO shape without making all shapes share one WAVE endpoint." },
      { 0.0f, 0.0f } },
    { "COUPLING",
      { "OSC BALANCE", "REGEN" },
      { "Balance two independently running analog-style oscillators. The second is gently detuned.",
        "Feed a bounded circuit return into the nonlinear low-pass stage for a more aggressive body." },
      { 0.5f, 0.12f } },
} };

} // namespace velmor
