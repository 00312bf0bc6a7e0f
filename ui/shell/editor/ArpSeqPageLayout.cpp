/*
 * Computes the fixed rectangles, section titles, ids and captions of a page with arpeggiator,
 * chord and step sequencer controls. The grid rectangles share one column formula, so a step's
 * select button and its lane values line up. The other controls come from a hand-written table in
 * the same page coordinates as the sections, so moving a section means moving its rows too. The
 * functions keep no state beyond constant tables.
 */
#include "ui/shell/editor/ArpSeqPageLayout.h"

#include <array>

namespace velmor::ui::arpseqpage
{
namespace
{
constexpr int stepPitch = 88, groupGap = 10, stepsPerGroup = 4, gridLeft = 122;
constexpr int laneTop = 447, lanePitch = 55;

// Clamps before the modulo, since a negative step would leave a negative remainder. Step 20 gives
// column 4; step 40 is held to 31 and gives column 15.
int column (int step) noexcept { return juce::jlimit (0, numSteps - 1, step) % stepsPerPage; }
// The integer division adds one gap for each completed group: column 3 starts at 88 * 3 + 122 =
// 386, column 4 at 88 * 4 + 10 + 122 = 484.
int columnX (int j) noexcept { return stepPitch * j + groupGap * (j / stepsPerGroup) + gridLeft; }
} // namespace

std::vector<PageSection> sections()
{
    return { { { 20, 70, 840, 180 }, "ARPEGGIATOR", {}, 0, true },
             { { 870, 70, 710, 180 }, "CHORD MEMORY", "ONE-FINGER CHORD / TRANSPOSE / INTERVALS", 2, false },
             { { 20, 260, 1560, 105 }, "PATTERN / BANK", "PAGE / STORE / LOAD / COPY / RANDOM / ROTATE", 1, false },
             { { 20, 375, 1560, 460 },
               "32-STEP SEQUENCER",
               "PITCH / VELOCITY / GATE / PROBABILITY / RATCHET / MOD->MACRO 8",
               0,
               true } };
}

juce::Rectangle<int> groupBand (int band) noexcept
{
    // 362 is four step pitches plus one group gap and 122 repeats gridLeft, so band 1 starts at
    // 484, exactly with column 4. Change these numbers together with the step constants.
    return { 122 + 362 * juce::jlimit (0, numGroupBands - 1, band), 417, 352, 360 };
}

float groupBandAlpha (int band) noexcept { return band % 2 == 0 ? 0.04f : 0.075f; }

juce::Rectangle<int> stepSelect (int step) noexcept { return { columnX (column (step)), 419, 88, 22 }; }

juce::Rectangle<int> laneValue (int lane, int step) noexcept
{
    // Insets the 88 unit column by 2 on both sides, leaving 4 units between neighbours in a group.
    // Lane 5 starts at 447 + 55 * 5 = 722.
    return { columnX (column (step)) + 2, laneTop + lanePitch * juce::jlimit (0, numLanes - 1, lane), 84, 28 };
}

juce::Rectangle<int> laneLabel (int lane) noexcept
{
    return { 38, laneTop + lanePitch * juce::jlimit (0, numLanes - 1, lane), 78, 28 };
}

juce::String stepSelectId (int step)
{
    return "seq.step." + juce::String (juce::jlimit (0, numSteps - 1, step) + 1) + ".select";
}

const char* laneCaption (int lane) noexcept
{
    static constexpr std::array<const char*, numLanes> captions{ "PITCH / st", "VEL / %",  "GATE / %",
                                                                 "PROB / %",   "RATCHET", "MOD / %" };
    return captions[(size_t) juce::jlimit (0, numLanes - 1, lane)];
}

const std::vector<Placement>& placements()
{
    using C = PagePlacement::Cell;
    // Built on the first call and shared afterwards, so the returned reference stays valid.
    // ArpSeqPageControls::placed describes what each row places, so keep the two in step when rows
    // change.
    static const std::vector<Placement> table{
        { "ARP", { 34, 116, 128, 94 }, C::control },
        { "MODE", { 166, 116, 144, 94 }, C::control },
        { "RATE", { 314, 116, 128, 94 }, C::control },
        { "performance.generator.arpHoldSingleV14", { 166, 213, 165, 25 } },
        { "TEMPO", { 450, 114, 98, 122 }, C::knob },
        { "OCT", { 550, 114, 88, 122 }, C::knob },
        { "GATE", { 640, 114, 98, 122 }, C::knob },
        { "SWING", { 740, 114, 98, 122 }, C::knob },
        { "performance.noteClip.open", { 700, 77, 140, 26 } },
        { "CHORD", { 884, 116, 118, 94 }, C::control },
        { "TRANS", { 1006, 114, 110, 122 }, C::knob },
        { "I1", { 1124, 114, 108, 122 }, C::knob },
        { "I2", { 1232, 114, 108, 122 }, C::knob },
        { "I3", { 1340, 114, 108, 122 }, C::knob },
        { "I4", { 1448, 114, 108, 122 }, C::knob },
        { "SEQUENCER", { 32, 296, 130, 64 }, C::control },
        { "SEQ RATE", { 166, 296, 130, 64 }, C::control },
        { "seq.length", { 300, 294, 96, 66 }, C::knob },
        { "STEP PAGE", { 412, 298, 72, 18 } },
        { "seq.page", { 412, 319, 96, 28 } },
        { "BANK", { 520, 298, 54, 18 } },
        { "seq.bank", { 520, 319, 96, 28 } },
        { "STORE", { 624, 319, 62, 28 } },
        { "LOAD", { 690, 319, 62, 28 } },
        { "COPY", { 770, 319, 62, 28 } },
        { "PASTE", { 836, 319, 64, 28 } },
        { "CLEAR", { 904, 319, 64, 28 } },
        { "seq.random", { 972, 319, 74, 28 } },
        { "ROT <", { 1050, 319, 64, 28 } },
        { "> ROT", { 1118, 319, 64, 28 } },
        { "seq.melodies", { 1198, 319, 120, 28 } },
        { "seq.patternStatus", { 1326, 314, 236, 34 } },
        { "seq.selection", { 44, 797, 1512, 32 } },
        { "visual 14", { 142, 758, 1400, 25 } },
    };
    return table;
}
} // namespace velmor::ui::arpseqpage
