/*
 * Walks a component tree depth first and derives fonts, placeholders and accessibility titles
 * again for the current language. Placeholders come from the English text and colour that
 * setLocalisedPlaceholder stores on the editor, titles from a button's or label's own caption. The
 * walk leaves these sources untranslated, so it can run again after every change of language.
 */
#include "ui/shell/text/Relocalisation.h"

#include "ui/shell/controls/TextPropertyKeys.h"
#include "ui/shell/text/LocalisedFont.h"
#include "ui/shell/text/Translation.h"

namespace velmor::ui
{
namespace
{
void relocaliseTextEditor (juce::TextEditor& editor)
{
    const auto& properties = editor.getProperties();
    if (properties.contains (textProperty::placeholder))
        editor.setTextToShowWhenEmpty (translateText (properties[textProperty::placeholder].toString()),
                                       juce::Colour ((juce::uint32) (int) properties[textProperty::placeholderColour]));
    if (!(bool) properties[textProperty::fixedLatinInput])
    {
        // The editor's own font stays the design font, so the next change starts from it again.
        const auto design = editor.getFont();
        editor.applyFontToAllText (localisedFont (design.getHeight(), design.getStyleFlags()), false);
    }
}

/** The caption that gives a component its accessibility title, or empty. */
juce::String captionOf (juce::Component& component)
{
    if (auto* button = dynamic_cast<juce::Button*> (&component))
        return button->getButtonText();
    // An editable label holds text the user can change, so it yields no caption and its title is
    // left alone.
    if (auto* label = dynamic_cast<juce::Label*> (&component))
        if (!label->isEditableOnSingleClick() && !label->isEditableOnDoubleClick())
            return label->getText();
    return {};
}

void relocaliseComponent (juce::Component& component)
{
    if (auto* editor = dynamic_cast<juce::TextEditor*> (&component))
        relocaliseTextEditor (*editor);
    // An unset property reads as false, so a caption is translated unless its component is marked.
    if (!(bool) component.getProperties()[textProperty::literalText])
        if (const auto caption = captionOf (component); caption.isNotEmpty())
            component.setTitle (translateText (caption));
    for (auto* child : component.getChildren())
        relocaliseComponent (*child);
}
} // namespace

void relocaliseComponentTree (juce::Component& root)
{
    relocaliseComponent (root);
}

void setLocalisedPlaceholder (juce::TextEditor& editor, const juce::String& englishText, juce::Colour colour)
{
    editor.getProperties().set (textProperty::placeholder, englishText);
    // Stored as a signed int and cast back through juce::uint32 when relocalising: opaque white,
    // 0xFFFFFFFF, is kept as -1 and comes back unchanged.
    editor.getProperties().set (textProperty::placeholderColour, (int) colour.getARGB());
    editor.setTextToShowWhenEmpty (translateText (englishText), colour);
}

} // namespace velmor::ui
