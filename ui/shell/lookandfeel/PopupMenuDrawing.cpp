// Popup menus in the interface language: item texts and section headers are
// translated when they are drawn and measured (not for a menu opened for a
// component with literal text), and right-to-left items are right-aligned in
// their text column while tick, icon, arrow and shortcut keep their places.

#include "ui/shell/lookandfeel/ControlLayout.h"
#include "ui/shell/lookandfeel/DrawnText.h"
#include "ui/shell/lookandfeel/VelmoraLookAndFeel.h"
#include "ui/shell/text/TextDrawing.h"
#include "ui/shell/text/TextShaping.h"

#include <cmath>

namespace
{
// Limit for squeezing item text; section headers use the shared drawn::minimumHorizontalScale
// instead.
constexpr float itemMinimumHorizontalScale = 0.85f;
constexpr float subMenuArrowToAscent = 0.6f; // JUCE sizes its sub-menu arrow from the font's ascent
constexpr float inactiveItemAlpha = 0.5f;

// Section headers as JUCE places them: indented, bold, on the lower part of their row.
constexpr int headerIndent = 12, headerWidthLoss = 16;
constexpr float headerHeightProportion = 0.8f;

// Drawing and measuring both ask this question of the same options, so a menu's widths are worked
// out for the text that is really shown.
bool isLiteralMenu (const juce::PopupMenu::Options& options)
{
    return velmor::ui::drawn::isLiteral (options.getTargetComponent());
}

bool hasNonEmptySubMenu (const juce::PopupMenu::Item& item)
{
    // An item with ID 0 counts as a sub-menu even when that menu is empty; an item with an ID of
    // its own needs at least one entry in it.
    return item.subMenu != nullptr && (item.itemID == 0 || item.subMenu->getNumItems() > 0);
}

const juce::Colour* customColour (const juce::PopupMenu::Item& item)
{
    // A default-constructed colour stands for "none set", so an item given exactly that colour
    // gets the normal text colour. The pointer leads into the item and is valid only while the
    // item lives.
    return item.colour != juce::Colour() ? &item.colour : nullptr;
}

void drawSectionHeader (juce::Graphics& g,
                        VelmoraLookAndFeel& lf,
                        const juce::Rectangle<int>& area,
                        const juce::String& shownName)
{
    g.setFont (lf.getPopupMenuFont().boldened());
    g.setColour (lf.findColour (juce::PopupMenu::headerTextColourId));
    // The width loss of 16 covers the indent of 12 and leaves 4 free on the right. A row of 200 by
    // 20 at x 0 gives a text box from x 12, 184 wide and 16 high, and the text sits on that box's
    // bottom edge.
    velmor::ui::drawDisplayText (g,
                                 shownName,
                                 { area.getX() + headerIndent,
                                   area.getY(),
                                   area.getWidth() - headerWidthLoss,
                                   (int) ((float) area.getHeight() * headerHeightProportion) },
                                 velmor::ui::justificationForText (shownName, juce::Justification::bottomLeft),
                                 1,
                                 velmor::ui::drawn::minimumHorizontalScale);
}
/** One item of a popup menu, as JUCE hands it to the look and feel. */
struct MenuItemLook
{
    bool separator, active, highlighted, ticked, subMenu;
    // A reference, like the pointers below: a look owns nothing and must not outlive the arguments
    // it was built from.
    const juce::String& shortcut;
    const juce::Drawable* icon;
    // Null means the look and feel's own text colour.
    const juce::Colour* colour;
};

/** JUCE draws the item's highlight, tick, icon, arrow and shortcut (or its
    separator line); the text, as given, goes through the editor's text drawing
    into the column JUCE would give it. */
void drawMenuItem (juce::Graphics& g,
                   VelmoraLookAndFeel& lf,
                   const juce::Rectangle<int>& area,
                   const MenuItemLook& item,
                   const juce::String& shownText)
{
    // The qualified name calls JUCE's version directly; a plain virtual call would come back
    // through the override to this function and never end. The text argument is left empty so that
    // JUCE does not paint the text a second time under ours.
    lf.juce::LookAndFeel_V4::drawPopupMenuItem (g,
                                                area,
                                                item.separator,
                                                item.active,
                                                item.highlighted,
                                                item.ticked,
                                                item.subMenu,
                                                {},
                                                item.shortcut,
                                                item.icon,
                                                item.colour);
    // A separator is finished once JUCE has drawn its line, and an item without text has nothing
    // left to add.
    if (item.separator || shownText.isEmpty())
        return;

    auto font = lf.getPopupMenuFont();
    // The height must be settled before the widths below, since both the ascent and the shortcut's
    // width follow from it.
    font.setHeight (velmor::ui::layout::popupItemFontHeight (area, font.getHeight()));
    // An ascent of 15 reserves 9 pixels for the arrow.
    const auto arrowWidth = item.subMenu ? juce::roundToInt (subMenuArrowToAscent * font.getAscent()) : 0;
    // Rounded up so that the reserved space is never narrower than the measured shortcut: 30.2
    // becomes 31.
    const auto shortcutWidth =
        item.shortcut.isNotEmpty() ? (int) std::ceil (font.getStringWidthFloat (item.shortcut)) : 0;
    const auto column = velmor::ui::layout::popupItemTextColumn (area, item.icon != nullptr, arrowWidth, shortcutWidth);

    // The highlight colour replaces even an item's custom colour, but only on an active item; a
    // highlighted inactive one keeps its own colour, dimmed. Multiplying the alpha preserves
    // transparency the colour already has: 0.8 becomes 0.4. Colour and font are set only now
    // because JUCE's drawing above changes both in the graphics context.
    if (item.highlighted && item.active)
        g.setColour (lf.findColour (juce::PopupMenu::highlightedTextColourId));
    else
        g.setColour ((item.colour != nullptr ? *item.colour : lf.findColour (juce::PopupMenu::textColourId))
                         .withMultipliedAlpha (item.active ? 1.0f : inactiveItemAlpha));
    g.setFont (font);
    velmor::ui::drawDisplayText (g,
                                 shownText,
                                 column,
                                 velmor::ui::justificationForText (shownText, juce::Justification::centredLeft),
                                 1,
                                 itemMinimumHorizontalScale);
}
} // namespace

// No options arrive here, so there is no target component to ask about literal text and the text
// is always translated.
void VelmoraLookAndFeel::drawPopupMenuItem (juce::Graphics& g,
                                            const juce::Rectangle<int>& area,
                                            bool isSeparator,
                                            bool isActive,
                                            bool isHighlighted,
                                            bool isTicked,
                                            bool hasSubMenu,
                                            const juce::String& text,
                                            const juce::String& shortcutKeyText,
                                            const juce::Drawable* icon,
                                            const juce::Colour* textColour)
{
    // The values are matched to the fields by position. The first five are all bools, so a swapped
    // pair would compile and quietly draw the wrong state.
    const MenuItemLook item{ isSeparator, isActive,        isHighlighted, isTicked,
                             hasSubMenu,  shortcutKeyText, icon,          textColour };
    drawMenuItem (g, *this, area, item, velmor::ui::translateText (text));
}

// Goes straight to drawMenuItem rather than through drawPopupMenuItem, which would translate the
// text of a literal menu as well.
void VelmoraLookAndFeel::drawPopupMenuItemWithOptions (juce::Graphics& g,
                                                       const juce::Rectangle<int>& area,
                                                       bool highlighted,
                                                       const juce::PopupMenu::Item& item,
                                                       const juce::PopupMenu::Options& options)
{
    // The highlight is the only state that comes from the caller; the rest is read from the item,
    // which keeps ownership of its image.
    const MenuItemLook look{ item.isSeparator,
                             item.isEnabled,
                             highlighted,
                             item.isTicked,
                             hasNonEmptySubMenu (item),
                             item.shortcutKeyDescription,
                             item.image.get(),
                             customColour (item) };
    drawMenuItem (g, *this, area, look, velmor::ui::drawn::shownText (item.text, isLiteralMenu (options)));
}

// Translates in every case, as there are no options that could mark the menu as literal.
void VelmoraLookAndFeel::drawPopupMenuSectionHeader (juce::Graphics& g,
                                                     const juce::Rectangle<int>& area,
                                                     const juce::String& sectionName)
{
    drawSectionHeader (g, *this, area, velmor::ui::translateText (sectionName));
}

void VelmoraLookAndFeel::drawPopupMenuSectionHeaderWithOptions (juce::Graphics& g,
                                                                const juce::Rectangle<int>& area,
                                                                const juce::String& sectionName,
                                                                const juce::PopupMenu::Options& options)
{
    // The name is made ready before drawSectionHeader, which picks the justification from the text
    // as shown and not from the untranslated name.
    drawSectionHeader (g, *this, area, velmor::ui::drawn::shownText (sectionName, isLiteralMenu (options)));
}

// Only the text is changed before JUCE measures it; JUCE writes the size through the two reference
// parameters. A change to how item text is translated when drawn has to be made here too, or the
// menu's width will no longer suit its items.
void VelmoraLookAndFeel::getIdealPopupMenuItemSize (
    const juce::String& text, bool isSeparator, int standardMenuItemHeight, int& idealWidth, int& idealHeight)
{
    // Measured as drawn: translated and shaped (joined Arabic is narrower than its letters).
    juce::LookAndFeel_V4::getIdealPopupMenuItemSize (velmor::ui::shapeForDisplay (velmor::ui::translateText (text)),
                                                     isSeparator,
                                                     standardMenuItemHeight,
                                                     idealWidth,
                                                     idealHeight);
}

void VelmoraLookAndFeel::getIdealPopupMenuItemSizeWithOptions (const juce::String& text,
                                                               bool isSeparator,
                                                               int standardMenuItemHeight,
                                                               int& idealWidth,
                                                               int& idealHeight,
                                                               const juce::PopupMenu::Options& options)
{
    // The ordinary case reuses the translating measurement above. The return matters: without it
    // the measurement below would overwrite the size with that of the untranslated text.
    if (!isLiteralMenu (options))
    {
        getIdealPopupMenuItemSize (text, isSeparator, standardMenuItemHeight, idealWidth, idealHeight);
        return;
    }
    // Literal text is still shaped, because only its translation is left out and joined letters
    // change its width.
    juce::LookAndFeel_V4::getIdealPopupMenuItemSize (
        velmor::ui::shapeForDisplay (text), isSeparator, standardMenuItemHeight, idealWidth, idealHeight);
}
