#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

/** The editor's vocabulary of effect types: display, family and colour of a
    type and variant, the readers of a rack slot's variant and mode, and the
    FX type and effect preset menus with the decoder of their item ids.
    Pure functions of their arguments and of the FX type catalogue, except the
    two readers, which read the parameter tree. Message thread. */
namespace velmor::ui
{
/** Menu item ids shared by the type and the preset menu. */
namespace fxmenu
{
static constexpr int variantBase = 1000;    ///< 1000 + 32 x type + variant
static constexpr int variationBase = 11000; ///< preset menu: the mode with its named factory variation
static constexpr int variantsPerType = 32;
static constexpr int stackUnisonItem = 1742; ///< type 23, variant 6
static constexpr int stackUnisonVariant = 6;
} // namespace fxmenu

/** The twelve families in menu order. */
const juce::StringArray& fxFamilies();

juce::String fxTypeDisplayName (int type, int variant);
/** One of the twelve families, "Engine Sets" or "FX". */
juce::String fxFamilyName (int type, int variant);
/** The accent index 0..9 of the family. */
int fxFamilyColourIndex (int type, int variant);

/** The variant that colours and pictures use: the stack-unison circuit of
    type 23 (6 or -1), the Mode of types 34..56 (0 when absent), else -1. */
int readFxSlotVariant (juce::AudioProcessorValueTreeState& tree, int slot, int type);
/** The effective mode of a slot: -1 below type 14; 6 for type 23 with its
    stack-unison circuit on; 8 or 9 for the echo engines of type 15; else the
    Mode parameter truncated (-1 when absent). */
int readFxSlotMode (juce::AudioProcessorValueTreeState& tree, int slot, int type);

/** Every selectable type and variant grouped by family, under a header with
    the title; the current type and variant are ticked. */
juce::PopupMenu buildFxTypeMenu (const juce::String& title, int currentType, int currentVariant);
/** The named starting points of every type, grouped by family. */
juce::PopupMenu buildFxPresetMenu();
/** The preset items of one type (one mode when variant >= 0). */
juce::PopupMenu buildFxPresetItems (int type, int variant);

struct FxMenuChoice
{
    int type = 0; ///< 0: nothing was chosen
    int variant = -1;
};
FxMenuChoice decodeFxMenuItemId (int itemId);
} // namespace velmor::ui
