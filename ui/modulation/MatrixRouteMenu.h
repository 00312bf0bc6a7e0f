#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The route menu of a matrix row ("..."), built for the route it shows.
    Message thread. */
namespace velmor::ui
{
struct MatrixRouteSnapshot;

/** The route menu's item ids; the menu lists them in the order 1, 2, 3, 5, 6, 7, 4. */
enum MatrixRouteMenuItem
{
    copyRouteItem = 1,
    pasteRouteItem = 2,
    duplicateRouteItem = 3,
    removeRouteItem = 4,
    sourceTransferItem = 5,
    viaTransferItem = 6,
    invertViaItem = 7
};

/** "MOD n" and its items: copy, duplicate, the source shape and remove need a
    source or a destination; paste needs a copied route; the via shape and Invert
    Via need a via as well (Invert Via ticked while the via is inverted). */
juce::PopupMenu buildMatrixRouteMenu (int route, const MatrixRouteSnapshot& snapshot, bool clipboardHoldsRoute);
} // namespace velmor::ui
