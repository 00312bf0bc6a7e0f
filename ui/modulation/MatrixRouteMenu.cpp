/*
 * Builds the popup menu for one matrix row from its snapshot, enabling only the items that make
 * sense for it; acting on the chosen id is left to the caller.
 */
#include "ui/modulation/MatrixRouteMenu.h"

#include "ui/modulation/MatrixRoutes.h"
#include "ui/shell/text/Translation.h"

namespace velmor::ui
{
juce::PopupMenu buildMatrixRouteMenu (int route, const MatrixRouteSnapshot& s, bool clipboardHoldsRoute)
{
    // One end is enough, so a half-set route can still be copied or removed. A via alone does not
    // count.
    const bool assigned = s.source > 0 || s.synthDestination > 0 || s.fxDestination > 0;
    const bool withVia = assigned && s.via > 0;
    juce::PopupMenu menu;
    menu.addSectionHeader (translateWithArgs ("MOD %1", { juce::String (route + 1) }));
    menu.addItem (copyRouteItem, translateText ("Copy route"), assigned);
    menu.addItem (pasteRouteItem, translateText ("Paste route"), clipboardHoldsRoute);
    menu.addItem (duplicateRouteItem, translateText ("Duplicate to first empty slot"), assigned);
    menu.addSeparator();
    menu.addItem (sourceTransferItem, translateText ("Source transfer shape..."), assigned);
    menu.addItem (viaTransferItem, translateText ("Via transfer shape..."), withVia);
    // The tick follows the stored flag even while the item is disabled for want of a via.
    menu.addItem (invertViaItem, translateText ("Invert Via"), withVia, s.viaInverted >= 0.5f);
    menu.addSeparator();
    menu.addItem (removeRouteItem, translateText ("Remove route"), assigned);
    return menu;
}
} // namespace velmor::ui
