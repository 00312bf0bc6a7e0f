#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

class VelmoraAudioProcessor;
namespace velmor
{
struct FxRackMeterLevels;
}

/** The FX RACK page's "SIGNAL / LEVEL" box: input, output and either gain
    reduction (dynamics effects) or the rack's output level of the selected
    slot, as three bars with their dB readouts.

    Display only: it takes no clicks and writes nothing. The editor owns it
    (through the FX page's controls) and, on every timer tick, hands it a copy
    of the processor's published rack meters with the selected slot's type
    and family colour; it keeps that copy and repaints. Message thread only. */
class VelmoraFxTelemetryPanel : public juce::Component
{
public:
    static constexpr int numSlots = 16;
    static constexpr int numRows = 3;
    static constexpr float floorDb = -72.0f;

    struct Levels
    {
        float inputDb = floorDb, outputDb = floorDb, thirdDb = floorDb;
    };

    VelmoraFxTelemetryPanel();

    /** Copies the meters, clamps the slot to 0..15 and keeps the slot's type and accent index, then repaints. */
    void update (const velmor::FxRackMeterLevels& meters, int slot, int effectType, int familyColourIndex);

    /** The editor's tick: update() from the active rack's held meters (read
        through the rack's own lock-free accessor) and slot 0..15's type,
        variant and family colour. */
    void refresh (VelmoraAudioProcessor& processor, int slot);

    void paint (juce::Graphics& g) override;

    int getSelectedSlot() const noexcept { return selectedSlot; }
    int getEffectType() const noexcept { return effectType; }
    int getFamilyColourIndex() const noexcept { return familyColourIndex; }
    /** The selected slot's row values: IN, OUT, then GR or RACK. */
    Levels getShownLevels() const noexcept;
    /** Row 0..2's caption: "IN", "OUT", then "GR" for a dynamics type, else "RACK". */
    juce::String rowLabel (int row) const;
    /** Row 0..2's readout text. */
    juce::String rowValueText (int row) const;

    /** True for the types whose third row shows gain reduction: 9, 10, 13 and 27..29. */
    static bool showsGainReduction (int effectType) noexcept;
    /** "-inf dB" for a level at or below -71.95 dB (never for a reduction), else one decimal and " dB". */
    static juce::String valueText (float valueDb, bool reduction);
    /** The filled share 0..1 of a bar: reductions over 0..24 dB, levels over -72..+6 dB; 0 when not finite. */
    static float barFraction (float valueDb, bool reduction) noexcept;

private:
    struct SlotLevels
    {
        float inputDb = floorDb, outputDb = floorDb, reductionDb = 0.0f;
    };
    std::array<SlotLevels, numSlots> slotLevels{};
    /** The rack totals: branch A, branch B and the rack output. */
    std::array<float, 3> rackLevels{ floorDb, floorDb, floorDb };
    int selectedSlot = 0;
    int effectType = 0;
    int familyColourIndex = 0;

    float rowValue (int row) const noexcept;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VelmoraFxTelemetryPanel)
};
