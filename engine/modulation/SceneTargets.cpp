/*
 * Holds the range and parameter behind each scene target code and converts between 0..1 and target
 * units. Codes serve directly as row indices, so the row order has to follow the sceneTarget
 * constants. Both conversions fetch their row through sceneTargetTable(), which builds the table
 * on first use, and they undo each other for values inside the range. The remaining functions
 * classify codes by their numbers alone and never touch the table.
 */
#include "engine/modulation/SceneState.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace velmor
{

namespace
{

constexpr int fxSlotCount = 16;
constexpr int fxSlotNameLength = 24;
constexpr int parameterIdLength = 16;

/** Rows 0..42, which the FX slot mixes 43..58 follow. */
constexpr SceneTargetRow fixedRows[]{
    { "Off", "", "", 0.0f, 1.0f, false },
    { "All OSC Pitch", "", "st", -24.0f, 24.0f, false },
    { "All OSC WT Position", "wavetablePosition", "%", 0.0f, 1.0f, false },
    { "All OSC Warp", "osc1WarpAmount", "%", 0.0f, 1.0f, false },
    { "All OSC Pan", "pan", "pan", -1.0f, 1.0f, false },
    { "All OSC Level", "oscillatorGain", "dB", -60.0f, 6.0f, false },
    { "FM", "fmAmount", "%", 0.0f, 1.0f, false },
    { "Ring", "ringAmount", "%", 0.0f, 1.0f, false },
    { "SUB Level", "subGain", "dB", -60.0f, 0.0f, false },
    { "Noise Level", "noiseGain", "dB", -60.0f, 0.0f, false },
    { "Filter 1 Cutoff", "filterCutoffHz", "Hz", 20.0f, 20000.0f, true },
    { "Filter 1 Resonance", "filterResonance", "%", 0.0f, 1.0f, false },
    { "Filter 1 Drive", "filterDriveDb", "dB", 0.0f, 30.0f, false },
    { "Filter 1 Mix", "filter1Mix", "%", 0.0f, 1.0f, false },
    { "Filter 2 Cutoff", "filter2CutoffHz", "Hz", 20.0f, 20000.0f, true },
    { "Filter 2 Resonance", "filter2Resonance", "%", 0.0f, 1.0f, false },
    { "Filter 2 Drive", "filter2DriveDb", "dB", 0.0f, 30.0f, false },
    { "Filter 2 Mix", "filter2Mix", "%", 0.0f, 1.0f, false },
    { "Sculpt Amount", "vectorSculptAmount", "%", 0.0f, 1.0f, false },
    { "Unison Detune", "detuneCents", "ct", 0.0f, 50.0f, false },
    { "Stereo Spread", "stereoSpread", "%", 0.0f, 1.0f, false },
    { "AMP Attack", "attackMs", "ms", 1.0f, 5000.0f, true },
    { "AMP Release", "releaseMs", "ms", 1.0f, 10000.0f, true },
    { "Zudezo Amount", "nebulaAmount", "%", 0.0f, 1.0f, false },
    { "Zudezo Size", "nebulaSize", "ms", 15.0f, 250.0f, true },
    { "Zudezo Spread", "nebulaSpread", "%", 0.0f, 1.0f, false },
    { "Zudezo Travel", "nebulaTravel", "%", 0.0f, 1.0f, false },
    { "OSC 1 WT Position", "wavetablePosition", "%", 0.0f, 1.0f, false },
    { "OSC 1 Warp", "osc1WarpAmount", "%", 0.0f, 1.0f, false },
    { "OSC 1 Pan", "pan", "pan", -1.0f, 1.0f, false },
    { "OSC 1 Level", "oscillatorGain", "dB", -60.0f, 6.0f, false },
    { "OSC 2 WT Position", "osc2WavetablePosition", "%", 0.0f, 1.0f, false },
    { "OSC 2 Warp", "osc2WarpAmount", "%", 0.0f, 1.0f, false },
    { "OSC 2 Pan", "osc2Pan", "pan", -1.0f, 1.0f, false },
    { "OSC 2 Level", "osc2Gain", "dB", -60.0f, 6.0f, false },
    { "OSC 3 WT Position", "osc3WavetablePosition", "%", 0.0f, 1.0f, false },
    { "OSC 3 Warp", "osc3WarpAmount", "%", 0.0f, 1.0f, false },
    { "OSC 3 Pan", "osc3Pan", "pan", -1.0f, 1.0f, false },
    { "OSC 3 Level", "osc3Gain", "dB", -60.0f, 6.0f, false },
    { "OSC 4 WT Position", "osc4WavetablePosition", "%", 0.0f, 1.0f, false },
    { "OSC 4 Warp", "osc4WarpAmount", "%", 0.0f, 1.0f, false },
    { "OSC 4 Pan", "osc4Pan", "pan", -1.0f, 1.0f, false },
    { "OSC 4 Level", "osc4Gain", "dB", -60.0f, 6.0f, false },
};
// Checks the number of rows but not their order: two swapped rows still compile, and each code
// then gets the other's range.
static_assert (std::size (fixedRows) == sceneTarget::firstFxSlotMix);
static_assert (sceneTarget::firstFxSlotMix + fxSlotCount == sceneTarget::count);

// The FX slot rows point into the character buffers of this same object, so a copy of the rows
// stays valid only as long as the original table lives.
struct SceneTargetTable
{
    std::array<SceneTargetRow, sceneTarget::count> rows{};
    char slotNames[fxSlotCount][fxSlotNameLength]{};
    char slotIds[fxSlotCount][parameterIdLength]{};

    SceneTargetTable() noexcept
    {
        std::copy (std::begin (fixedRows), std::end (fixedRows), rows.begin());
        for (int slot = 0; slot < fxSlotCount; ++slot)
        {
            // The longest results, "FX Slot 16 Mix" and "fxSlot16Mix", need 15 and 12 bytes with
            // their terminators and fit the 24 and 16 reserved. A longer pattern would be cut off
            // silently.
            std::snprintf (slotNames[slot], fxSlotNameLength, "FX Slot %d Mix", slot + 1);
            std::snprintf (slotIds[slot], parameterIdLength, "fxSlot%dMix", slot + 1);
            rows[static_cast<size_t> (sceneTarget::firstFxSlotMix + slot)] =
                SceneTargetRow{ slotNames[slot], slotIds[slot], "%", 0.0f, 1.0f, false };
        }
    }
};

} // namespace

const std::array<SceneTargetRow, sceneTarget::count>& sceneTargetTable() noexcept
{
    // Initialised once even when threads race for the first call. That call also formats the 32
    // slot strings; later ones only return the reference.
    static const SceneTargetTable table;
    return table.rows;
}

float sceneTargetValue (int code, float normalised) noexcept
{
    const auto& row = sceneTargetTable()[static_cast<size_t> (std::clamp (code, 0, sceneTarget::count - 1))];
    // NaN has to be replaced before the clamp, which would let it through; infinities simply land
    // on 0 or 1.
    const float v = std::clamp (std::isnan (normalised) ? 0.0f : normalised, 0.0f, 1.0f);
    // Interpolates between the logarithms of the limits, so equal steps multiply by equal ratios:
    // cutoff 20..20000 Hz at 0.5 gives about 632 Hz. A linear row such as All OSC Level, -60..6
    // dB, gives -27 dB at 0.5.
    if (row.logarithmic)
        return std::exp (std::log (row.maximum / row.minimum) * v + std::log (row.minimum));
    return row.minimum + (row.maximum - row.minimum) * v;
}

float normaliseSceneTargetValue (int code, float value) noexcept
{
    const auto& row = sceneTargetTable()[static_cast<size_t> (std::clamp (code, 0, sceneTarget::count - 1))];
    // Raising the value to the minimum keeps the ratio at 1 or above, so the logarithm is never
    // negative or infinite at the low end. A cutoff of 632 Hz gives ln 31.6 / ln 1000, about 0.5.
    // A NaN value passes through std::max here and is caught below.
    const float position =
        row.logarithmic ? std::log (std::max (value, row.minimum) / row.minimum) / std::log (row.maximum / row.minimum)
                        : (value - row.minimum) / (row.maximum - row.minimum);
    return std::isnan (position) ? 0.0f : std::clamp (position, 0.0f, 1.0f);
}

bool sceneTargetIsGain (int code) noexcept
{
    switch (code)
    {
        case sceneTarget::allLevel:
        case sceneTarget::subLevel:
        case sceneTarget::noiseLevel:
        case sceneTarget::filter1Drive:
        case sceneTarget::filter2Drive:
            return true;
        default:
            // The level is the fourth field of each oscillator group, which gives codes 30, 34, 38
            // and 42: (34 - 27) % 4 is 3. The upper bound matters, because FX slot code 46 also
            // leaves remainder 3.
            return code >= sceneTarget::firstOscillatorRow && code <= sceneTarget::lastOscillatorRow &&
                   (code - sceneTarget::firstOscillatorRow) % sceneTarget::oscillatorRowStride ==
                       sceneTarget::oscillatorLevel;
    }
}

bool SceneSetup::targetsOnlyHighIndices() const noexcept
{
    constexpr int fxBank = 2, customBank = 3;
    if (bank == fxBank)
        return true;
    if (bank != customBank)
        return false;

    bool any = false;
    for (const auto& entry : customEntries)
    {
        // Entries that are off or out of range count neither for nor against the result.
        if (entry.target < 1 || entry.target > sceneTarget::lastFxSlotMix)
            continue;
        // A single live target below the slot mixes settles the answer, whatever the other entries
        // hold.
        if (entry.target < sceneTarget::firstFxSlotMix)
            return false;
        any = true;
    }
    // A custom bank without live targets gives false. Targets 0, 45 and 50 give true; adding a 10
    // gives false.
    return any;
}

} // namespace velmor
