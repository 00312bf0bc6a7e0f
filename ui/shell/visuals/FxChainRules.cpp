/*
 * Sorts occupied rack positions into three lanes and supplies the texts drawn for them. Sorting
 * comes first, because boxText needs the size of the lane an entry landed in to decide whether the
 * name still fits. Nothing here keeps state between calls.
 */
#include "ui/shell/visuals/FxChainRules.h"

#include "fx/rack/FxTypeCatalogue.h"

namespace velmor::ui::fxchain
{
namespace
{
constexpr int firstTabledType = 36;
constexpr std::array<const char*, 20> tabledNames{
    "Stereo Spread",      "Modulated Chorus",    "Waveshaper Drive",        "Feedback Phaser",
    "Three-Band Dynamics", "Resonant Tap Filter", "Two-Stage Phaser",        "Peak Compressor",
    "Pitch Echo",         "Stereo Echo",         "Frequency Shifter",       "Ladder and State Filters",
    "Dual-Band Equalizer", "Ring Modulator",     "Moving Formant Filter",   "24 dB Morph Filter",
    "Resonant Shelf EQ",  "Stereo Ensemble",     "Resonant Peak Filter",    "State Variable Filter",
};
} // namespace

Lanes sortIntoLanes (const std::vector<ChainEntry>& entries, bool parallel)
{
    Lanes lanes;
    for (const auto& entry : entries)
    {
        // A branch outside 0..2 goes to the nearest lane, which keeps the array index valid: 7
        // becomes POST, -1 becomes lane 0.
        const int branch = juce::jlimit (0, 2, entry.branch);
        const int lane = parallel ? branch : (branch == postLane ? postLane : 0);
        lanes[(size_t) lane].push_back (entry);
    }
    return lanes;
}

juce::String effectName (int type)
{
    if (type == 12)
        return "Kettrix";
    if (type == 13)
        return "Duskel";
    // The table covers types 36 to 55: 38 gives index 2, "Waveshaper Drive", while 56 goes on to
    // the catalogue.
    if (type >= firstTabledType && type < firstTabledType + (int) tabledNames.size())
        return tabledNames[(size_t) (type - firstTabledType)];
    return velmor::getFxTypeName (type);
}

juce::String boxText (const ChainEntry& entry, int entriesInLane)
{
    // Position 0 reads "01"; padding never shortens, so position 99 reads "100".
    const auto number = juce::String (entry.position + 1).paddedLeft ('0', 2);
    if (entriesInLane > maximumNamedEntries)
        return number;
    return number + " / " + effectName (entry.type);
}

juce::String titleText (bool parallel)
{
    return parallel ? "SIGNAL FLOW / PARALLEL A + B" : "SIGNAL FLOW / LINEAR";
}
} // namespace velmor::ui::fxchain
