#pragma once

#include <array>
#include <cstdint>

namespace velmor
{

/** Flag bits of a circuit: which of the filter's circuit selectors it uses
    besides its two controls. */
namespace filterCircuitFlags
{
inline constexpr std::uint32_t usesInputHighPass = 1u << 0; // "filter{F}DcoHpf"
inline constexpr std::uint32_t usesRevision = 1u << 1;      // "filter{F}DuoRevision"
} // namespace filterCircuitFlags

/** One user filter circuit (filter models 7 to 11): its name, its two circuit
    controls with their descriptions and defaults, and its flag word. Constant
    data read by the parameter layout and the editor; safe from any thread. */
struct FilterCircuitDescriptor
{
    const char* name;
    std::array<const char*, 2> controlLabels;
    std::array<const char*, 2> controlDescriptions;
    /** Defaults of the two controls as fractions 0..1; the parameters show them as percent. */
    std::array<float, 2> controlDefaults;
    std::uint32_t flags;
};

inline constexpr int firstFilterCircuitModel = 7;
inline constexpr int lastFilterCircuitModel = 11;
inline constexpr int filterCircuitCount = lastFilterCircuitModel - firstFilterCircuitModel + 1;

/** Rows for circuits 7 to 11, in model order. */
inline constexpr std::array<FilterCircuitDescriptor, filterCircuitCount> filterCircuitDescriptors{ {
    { "Palisade",
      { "LOW BODY", "STAGE COLOR" },
      { "Restore the lower register before the four-stage resonant circuit.",
        "Change the OTA stage current and its level-dependent compression." },
      { 0.3f, 0.25f },
      filterCircuitFlags::usesInputHighPass },
    { "Contour",
      { "BIAS", "SAG" },
      { "Shift the OTA operating point for asymmetric harmonic colour.",
        "Let the input level load the circuit supply, bending its cutoff dynamically." },
      { 0.2f, 0.15f },
      0u },
    { "Cinder",
      { "BITE", "AC COUPLING" },
      { "Change the nonlinear diode current and resonant edge.",
        "Raise the input coupling corner to tighten the low end before the ladder." },
      { 0.35f, 0.25f },
      0u },
    { "Compass",
      { "LOW CUT", "FEEDBACK COLOR" },
      { "Remove low frequencies independently of the resonant low-pass cutoff.",
        "Change the saturation and damping inside the selected feedback circuit." },
      { 0.05f, 0.35f },
      filterCircuitFlags::usesRevision },
    { "Prism",
      { "PRE CLIP", "POST DRIVE" },
      { "Drive the input and nonlinear state-variable integrators before filtering.",
        "Add a separate antialiased saturation stage after the filter." },
      { 0.25f, 0.2f },
      0u },
} };

} // namespace velmor
