/*
 * Describes the controls of source engines 7 to 13 as constant rows, and maps engine and
 * architecture ids to rows, display names and Lumen variants. Two small builders fill the control
 * entries, so that continuous controls and choices share one record type. Lookups by engine clamp
 * the id and thus give a result for any int, while lookups by architecture answer an id they do
 * not list with null or -1, which the caller must test. Engine ids and architecture ids are
 * separate number spaces: engine 12 is architecture 13. The strings are literals, so nothing here
 * is owned or freed.
 */
#pragma once

#include "engine/sources/EngineDetailDescriptors.h"

#include <algorithm>
#include <array>

namespace velmor
{

/** One of the three engine controls P1, P2, P3 of a source architecture:
    either a continuous control in its unit or a choice of up to three items. */
struct ArchitectureControlDescriptor
{
    const char* label;
    const char* help;
    // For a choice, the range is that of the item index, 0 to 2, not a value in a unit.
    float minimum;
    float maximum;
    // Step comes before default here, while SourceControlSpec puts the default before its
    // interval. Both are floats, so a row copied from one layout to the other would compile with
    // the two swapped.
    float step;
    float defaultValue;
    // Empty, not null, where the value has no unit, as for a choice or for the "SPACING" and
    // "PARTIALS" controls.
    const char* unit;
    // 1 for a choice, 0 for a continuous control; it tells a reader whether choices and
    // choiceCount carry anything.
    int isChoice;
    // Item text in index order, so the stored value 1 means the second item. A continuous control
    // holds three empty strings.
    std::array<const char*, 3> choices;
    // 3 for a choice and 0 for a continuous control, as the two builders set it.
    int choiceCount;
};

/** One source architecture (engines 7 to 13, "Reed" to "Overtone"): its name,
    the label and help of its Character control, the help of its Wave control,
    its three engine controls and the defaults of its Wave, Character and Drift
    parameters and of its base-wave choice. Constant data read by the parameter
    layout, the editor and (through `sourceArchitectureDescriptor`) the audio
    thread; safe to read from any thread. */
struct SourceEngineDescriptor
{
    const char* name;
    const char* characterLabel;
    const char* characterHelp;
    const char* waveHelp;
    // Elements 0, 1 and 2 are P1, P2 and P3. What a position means depends on the engine: P1 is
    // "SUB LEVEL" for "Reed" but "SPACING" for "Overtone", so a stored P1 value makes sense only
    // together with its engine.
    std::array<ArchitectureControlDescriptor, 3> controls;
    // This and the next two defaults are neighbouring floats filled by position in each row;
    // exchanging two of them would compile without a warning and change the sound of a fresh
    // source.
    float waveDefault;      // percent
    float characterDefault; // percent
    float driftDefault;     // cents
    int shapeDefault;       // index into "Saw", "Pulse", "Triangle", "Sine"
};

/** The name the sound-source code uses for the same row. */
using SourceArchitectureDescriptor = SourceEngineDescriptor;

// Engines below this id have no row in this table; getSourceEngineName uses the same bound to
// choose between its two name lists.
inline constexpr int firstArchitectureEngine = 7;
inline constexpr int lastArchitectureEngine = 13;
// 13 - 7 + 1 = 7, which is also the extent of the row array. Raising the last engine without
// adding a row would compile and leave a final row with null strings, so the two must change
// together.
inline constexpr int architectureEngineCount = lastArchitectureEngine - firstArchitectureEngine + 1;

namespace detail
{

// Builds a control with a plain numeric range. The values are stored as given, so the caller must
// keep the default between minimum and maximum and in the same unit: the -0.07 of "SECOND TUNE" in
// "Foundry" is in semitones, or 7 cents down.
constexpr ArchitectureControlDescriptor continuousControl (
    const char* label, const char* help, float minimum, float maximum, float step, float defaultValue, const char* unit)
{
    return { label, help, minimum, maximum, step, defaultValue, unit, 0, { "", "", "" }, 0 };
}

// Builds a control whose value is the index of one of exactly three items. defaultIndex counts
// from 0 and must be 0, 1 or 2; "SUB RANGE" passes 0 and so starts at "-1 OCT SQUARE".
constexpr ArchitectureControlDescriptor
choiceControl (const char* label, const char* help, std::array<const char*, 3> choices, int defaultIndex)
{
    // The range 0 to 2 in steps of 1 and the count of 3 belong together and must change as one.
    // The cast is needed because brace initialisation rejects an implicit int to float conversion
    // of a parameter.
    return { label, help, 0.0f, 2.0f, 1.0f, static_cast<float> (defaultIndex), "", 1, choices, 3 };
}

} // namespace detail

/** Rows for engines 7 to 13, in engine order. */
inline constexpr std::array<SourceEngineDescriptor, architectureEngineCount> sourceEngineDescriptors{ {
    { "Reed",
      "EDGE",
      "Change the oscillator's edge curvature and mixer colour while retaining the selected wave.",
      "Change pulse width or shape-specific harmonic travel without converging to another base wave.",
      { {
          detail::continuousControl ("SUB LEVEL",
                                     "Mix a clock-divided sub oscillator into the single-source circuit.",
                                     0.0f,
                                     100.0f,
                                     0.01f,
                                     35.0f,
                                     "%"),
          detail::choiceControl ("SUB RANGE",
                                 "Choose the pitch and pulse width of the clock-divided sub oscillator.",
                                 { "-1 OCT SQUARE", "-2 OCT SQUARE", "-2 OCT PULSE" },
                                 0),
          detail::continuousControl ("PULSE BLEND",
                                     "Add a separate pulse-width component locked to the source clock.",
                                     0.0f,
                                     100.0f,
                                     0.01f,
                                     25.0f,
                                     "%"),
      } },
      25.0f,
      30.0f,
      0.2f,
      0 },
    { "Ember",
      "BITE",
      "Move from a restrained oscillator edge to asymmetric harmonic bite.",
      "Change the selected wave's pulse width or asymmetric edge shape.",
      { {
          detail::continuousControl ("ACCENT DECAY",
                                     "Set the decay time of the velocity-sensitive source accent.",
                                     25.0f,
                                     1000.0f,
                                     0.1f,
                                     150.0f,
                                     "ms"),
          detail::continuousControl ("ACCENT",
                                     "Add a velocity-sensitive transient to source amplitude and harmonic edge; it "
                                     "does not change either main filter.",
                                     0.0f,
                                     100.0f,
                                     0.01f,
                                     35.0f,
                                     "%"),
          detail::continuousControl ("SLIDE",
                                     "Set this source's pitch slide on overlapping legato notes. Separate attacks "
                                     "retain their immediate played pitch.",
                                     0.0f,
                                     300.0f,
                                     0.1f,
                                     80.0f,
                                     "ms"),
      } },
      20.0f,
      40.0f,
      0.2f,
      0 },
    { "Crosswind",
      "OSC BALANCE",
      "Balance the two oscillator outputs. Sync and ring use the oscillators independently of their audible level.",
      "Change pulse width or shape-specific travel in both oscillator circuits.",
      { {
          detail::continuousControl (
              "SECOND TUNE",
              "Tune the second oscillator relative to the first; it also sets the sync and ring intervals.",
              -24.0f,
              24.0f,
              0.01f,
              7.0f,
              "st"),
          detail::continuousControl ("RING",
                                     "Mix a band-limited ring product of the two oscillators into the source.",
                                     0.0f,
                                     100.0f,
                                     0.01f,
                                     0.0f,
                                     "%"),
          detail::continuousControl (
              "SYNC",
              "Blend in a genuinely phase-reset slave oscillator, retaining its own tuning and waveform.",
              0.0f,
              100.0f,
              0.01f,
              25.0f,
              "%"),
      } },
      25.0f,
      50.0f,
      0.3f,
      0 },
    { "Foundry",
      "MIXER DRIVE",
      "Drive the summed three-oscillator mixer with bounded asymmetric saturation.",
      "Change the selected base wave's width or harmonic contour in all three circuits.",
      { {
          detail::continuousControl ("SECOND TUNE",
                                     "Tune the second running oscillator relative to the first.",
                                     -24.0f,
                                     24.0f,
                                     0.01f,
                                     -0.07f,
                                     "st"),
          detail::continuousControl ("THIRD TUNE",
                                     "Tune the third running oscillator relative to the first.",
                                     -24.0f,
                                     24.0f,
                                     0.01f,
                                     0.09f,
                                     "st"),
          detail::continuousControl (
              "LAYER BALANCE",
              "Redistribute the second and third oscillators while retaining both circuits in the mix.",
              0.0f,
              100.0f,
              0.01f,
              50.0f,
              "%"),
      } },
      20.0f,
      30.0f,
      0.6f,
      0 },
    { "Prism",
      "SPECTRAL TILT",
      "Shape the harmonic balance of the classic and table layers without changing their pitch.",
      "Scan the selected wavetable and shape the classic layer; both are part of this three-clock source.",
      { {
          detail::continuousControl ("STACK SPREAD",
                                     "Spread the second and third oscillator clocks around the centre pitch.",
                                     0.0f,
                                     50.0f,
                                     0.01f,
                                     8.0f,
                                     "ct"),
          detail::continuousControl (
              "CROSS MOD",
              "Apply audio-rate phase modulation from the upper clock, with a pitch-dependent anti-alias limit.",
              0.0f,
              100.0f,
              0.01f,
              15.0f,
              "%"),
          detail::continuousControl ("TABLE BLEND",
                                     "Blend the selected table into the three-oscillator source. At 100% the "
                                     "classic base-wave selector has no audio role.",
                                     0.0f,
                                     100.0f,
                                     0.01f,
                                     25.0f,
                                     "%"),
      } },
      35.0f,
      35.0f,
      0.2f,
      0 },
    { "Lumen",
      "DCO BODY",
      "Change the stable-clock source's harmonic body and soft mixer colour.",
      "Change pulse width or shape-specific harmonic contour while the source components remain clock locked.",
      { {
          detail::continuousControl ("SUB LEVEL",
                                     "Mix a clock-divided square one octave below the main source.",
                                     0.0f,
                                     100.0f,
                                     0.01f,
                                     18.0f,
                                     "%"),
          detail::continuousControl ("PULSE BLEND",
                                     "Mix a pulse component locked to the same stable clock as the selected base "
                                     "wave.",
                                     0.0f,
                                     100.0f,
                                     0.01f,
                                     35.0f,
                                     "%"),
          detail::continuousControl ("MOTION",
                                     "Add slow pulse-width and shape motion without detuning the stable source "
                                     "clock.",
                                     0.0f,
                                     100.0f,
                                     0.01f,
                                     20.0f,
                                     "%"),
      } },
      25.0f,
      35.0f,
      0.15f,
      0 },
    { "Overtone",
      "TILT",
      "Redistribute energy between low and high partials in the live oscillator bank.",
      "Move the spectral comb or modal window across the live partials. ENV, LFO and MSEG routes can animate it.",
      { {
          detail::continuousControl ("SPACING",
                                     "Set the interval between independently running partials. Integer spacing is "
                                     "harmonic; fractional spacing gives metallic modes.",
                                     0.25f,
                                     8.0f,
                                     0.001f,
                                     1.0f,
                                     ""),
          detail::continuousControl (
              "PARTIALS",
              "Choose the number of live sine oscillators, with Nyquist protection for each partial.",
              1.0f,
              256.0f,
              1.0f,
              32.0f,
              ""),
          detail::continuousControl ("RING TIME",
                                     "Independent modal decay: higher modes fade faster, and the fundamental also "
                                     "decays. Set 0 (Sustain) for a continuous source controlled by the AMP "
                                     "envelope. ENV Loop does not restart this decay.",
                                     0.0f,
                                     8000.0f,
                                     0.1f,
                                     0.0f,
                                     "ms"),
      } },
      0.0f,
      35.0f,
      0.0f,
      0 },
} };

/** The row of an architecture engine; the engine is clamped to 7..13, so any
    id gives a row. Real-time safe. */
constexpr const SourceEngineDescriptor& sourceArchitectureDescriptor (int engine) noexcept
{
    // Clamping comes before the subtraction, so the row stays within 0..6. Engine 9 gives row 2,
    // "Crosswind"; engine 3 is raised to 7 and gives row 0, "Reed"; engine 20 is lowered to 13 and
    // gives row 6, "Overtone". A caller that must tell the lower engines apart has to check the id
    // first, since they get "Reed" too.
    const int row = std::clamp (engine, firstArchitectureEngine, lastArchitectureEngine) - firstArchitectureEngine;
    // The reference is to constant data with static lifetime, so it may be kept.
    return sourceEngineDescriptors[static_cast<size_t> (row)];
}

/** The display name of source engine 0..13: engines 0..6 from their fixed
    list, 7..13 from their descriptor rows; a negative id gives "Wavetable"
    and an id above 13 "Overtone". Constant text; any thread. */
constexpr const char* getSourceEngineName (int engine) noexcept
{
    // Only the lower bound needs clamping here, because larger ids go to the other branch: -3
    // reads element 0 and 6 reads element 6. engineDetailNames must therefore hold at least seven
    // names in engine order.
    if (engine < firstArchitectureEngine)
        return engineDetailNames[static_cast<size_t> (std::max (engine, 0))];
    // Ids above 13 are clamped inside the call, so no check is needed here.
    return sourceArchitectureDescriptor (engine).name;
}

/** Architecture ids: what the editor shows as a source's architecture.
    Engines 1..11 are engine + 1 and have no constant of their own. */
namespace sourcearchitecture
{
inline constexpr int wavetable = 1;         ///< engine 0 as a plain wavetable
// Engine 4 is architecture 5 and engine 11 is architecture 12. The constants for engines 12 and 13
// follow the same sum, 13 and 14.
inline constexpr int engineOffset = 1;      ///< engines 1..11 are architecture engine + 1
inline constexpr int lumenDco = 13;         ///< engine 12
inline constexpr int overtone = 14;         ///< engine 13 without Lumen or partials
// Ids from 1001 up mark variants that share an engine with another architecture. They lie far from
// the engine + 1 values, so the engine cannot be found by subtracting engineOffset.
inline constexpr int vectorTable = 1001;    ///< engine 0, source kind 1
inline constexpr int lumenWavetable = 1002; ///< engine 0, source kind 2, no Lumen sample
inline constexpr int lumenHarmonic = 1003;  ///< engine 13, source kind 2, not modal
// Shown under its own name, but not a Lumen variant: lumenVariantIndex gives -1 for it, as it does
// for waveCircuit.
inline constexpr int overtonePartials = 1004;
inline constexpr int waveCircuit = 1005;
// Lumen variant 3, though its id does not follow directly on lumenHarmonic's 1003; the gap is why
// the variant index is looked up and not computed.
inline constexpr int lumenModal = 1006;
inline constexpr int lumenSample = 1007;
} // namespace sourcearchitecture

/** The display name of an architecture that has one of its own; null for
    the ids that show their engine's name (2..12 and 14). */
constexpr const char* sourceArchitectureDisplayName (int architecture) noexcept
{
    namespace a = sourcearchitecture;
    switch (architecture)
    {
        case a::wavetable:
            return "Wavetable";
        // Engine 12 alone would read "Lumen", which would not set it apart from the other four
        // Lumen variants.
        case a::lumenDco:
            return "Lumen / DCO";
        case a::vectorTable:
            return "Vector Table";
        case a::lumenWavetable:
            return "Lumen / Wavetable";
        case a::lumenHarmonic:
            return "Lumen / Harmonic";
        case a::overtonePartials:
            return "Overtone Partials";
        case a::waveCircuit:
            return "Wave Circuit";
        case a::lumenModal:
            return "Lumen / Modal";
        case a::lumenSample:
            return "Lumen / Sample";
        default:
            // Ids that belong to no architecture, such as 0 or 1008, also end here, so null does
            // not prove that an engine name exists. For 2..12 and 14 the name is that of engine id
            // - 1: 12 gives engine 11, "Prism".
            return nullptr;
    }
}

/** Which of the five Lumen variants an architecture is: 13 gives 0, 1002 1,
    1003 2, 1006 3, 1007 4, every other id -1. */
constexpr int lumenVariantIndex (int architecture) noexcept
{
    namespace a = sourcearchitecture;
    // The result is a dense index 0..4 in the order of the cases. Anything stored by that index
    // depends on this order, so a new variant should take 5 and leave the others in place.
    switch (architecture)
    {
        case a::lumenDco:
            return 0;
        case a::lumenWavetable:
            return 1;
        case a::lumenHarmonic:
            return 2;
        case a::lumenModal:
            return 3;
        case a::lumenSample:
            return 4;
        default:
            // Not a usable index; test for it before reading an array with the result. It also
            // covers "Overtone", 14, although lumenHarmonic runs on the same engine 13.
            return -1;
    }
}

} // namespace velmor
