#pragma once

// Builds parameter id strings, so this header needs juce::String from
// juce_core. Message thread only: the audio thread never looks parameters up
// by id.
#include <juce_core/juce_core.h>

#include <array>

namespace velmor
{

/** Number of Overtone-engine controls per source: seven engine controls, the
    spectrum switch and the 64 partial levels. */
inline constexpr int overtoneControlCount = 72;

/** Index of the spectrum switch among the Overtone controls; the partial
    levels follow it. */
inline constexpr int overtoneSpectrumIndex = 7;

/** The id of Overtone control `index` (0..71) of source `source` (0..3, not
    clamped; callers pass valid sources).

    Without the copy switch: "osc" + (source + 1) followed by
    "Architecture13" + Shape/Wave/Character/Drift/P1/P2/P3 for indices 0..6,
    "PartialSpectrumV18" for index 7, and "Partial" + (index - 7) + "LevelV18"
    for the partial levels. With the copy switch the id names the control's
    copy in the partial-design set: "OvertoneCopy" + (index + 1) + "V94". */
inline juce::String makeOvertoneParameterId (int source, int index, bool copy)
{
    static constexpr std::array<const char*, overtoneSpectrumIndex> engineControlNames{ "Shape", "Wave", "Character",
                                                                                        "Drift", "P1",   "P2",
                                                                                        "P3" };

    const auto prefix = "osc" + juce::String (source + 1);

    if (copy)
        return prefix + "OvertoneCopy" + juce::String (index + 1) + "V94";

    if (index >= 0 && index < overtoneSpectrumIndex)
        return prefix + "Architecture13" + engineControlNames[static_cast<size_t> (index)];

    if (index == overtoneSpectrumIndex)
        return prefix + "PartialSpectrumV18";

    return prefix + "Partial" + juce::String (index - overtoneSpectrumIndex) + "LevelV18";
}

} // namespace velmor
