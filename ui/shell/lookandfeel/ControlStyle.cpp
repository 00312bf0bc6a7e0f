/*
 * Translates small role numbers into what a control needs: style properties on a button, or a font
 * height passed to localisedFont. Buttons carry their role only as properties, which the drawing
 * code reads later.
 */
#include "ui/shell/lookandfeel/ControlStyle.h"

#include "ui/shell/text/LocalisedFont.h"

namespace velmor::ui
{
namespace
{
// Heights of the text roles in points; roles not listed use the body height.
constexpr float smallPrintHeight = 9.0f;  // role 0
constexpr float captionHeight = 11.0f;    // roles 1 and 2
constexpr float bodyHeight = 12.0f;       // roles 3, 4 and any other
constexpr float subheadingHeight = 13.0f; // role 5
constexpr float headingHeight = 15.0f;    // role 6
constexpr float titleHeight = 16.0f;      // role 7
constexpr float largeTitleHeight = 19.0f; // role 8

float heightForTextRole (int role) noexcept
{
    switch (role)
    {
        case 0:
            return smallPrintHeight;
        case 1:
        case 2:
            return captionHeight;
        case 5:
            return subheadingHeight;
        case 6:
            return headingHeight;
        case 7:
            return titleHeight;
        case 8:
            return largeTitleHeight;
        default:
            return bodyHeight;
    }
}
} // namespace

// Writes all four properties on every call, so a button can change role without keeping a flag of
// the old one. For example, primaryChromeButton sets primaryAction and chromeControl to true and
// the other two to false. Other properties, such as power or fxRow, are left as they are.
void setButtonRole (juce::Button& button, int role)
{
    auto& properties = button.getProperties();
    properties.set (styleProperty::quiet, role == quietButton || role == quietChromeButton);
    properties.set (styleProperty::primaryAction, role == primaryButton || role == primaryChromeButton);
    properties.set (styleProperty::destructiveAction, role == destructiveButton);
    properties.set (styleProperty::chromeControl, role == primaryChromeButton || role == quietChromeButton);
}

juce::Font fontForTextRole (int role, int styleFlags)
{
    return localisedFont (heightForTextRole (role), styleFlags);
}

} // namespace velmor::ui
