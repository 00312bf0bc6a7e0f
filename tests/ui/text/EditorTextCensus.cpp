/*
 * Collects an editor's texts into one sorted set by two routes. An observer on the translation
 * hears what the paint code looks up while pages, drawers and hidden components are drawn, and a
 * walk over the component tree reads what the controls themselves hold. The observer is cleared
 * once the drawing is done; the tools menu, the status lines and the latch button are then read
 * directly. Both routes and the menu reader pass through one filter that drops blank texts, and
 * the set merges duplicates.
 */
#include "EditorTextCensus.h"

#include "../EditorTestSupport.h"

#include "ui/shell/controls/TextPropertyKeys.h"
#include "ui/shell/text/Translation.h"

namespace velmor::test
{
namespace
{
constexpr int characterPage = 6;

bool isLiteral (const juce::Component& component)
{
    // A component without the property gives a void var, which converts to false, so controls
    // count as translatable unless marked.
    return (bool) component.getProperties()[ui::textProperty::literalText];
}

void add (std::set<juce::String>& texts, const juce::String& text)
{
    // Trimming only decides whether the text is blank. The text goes in untrimmed, so " A" and "A"
    // are two entries.
    if (text.trim().isNotEmpty())
        texts.insert (text);
}

void collectControlTexts (juce::Component& component, std::set<juce::String>& texts)
{
    // The mark reaches one level down: a child of a marked component is literal, a grandchild is
    // not unless its own parent is marked.
    const bool literal = isLiteral (component) ||
                         (component.getParentComponent() != nullptr && isLiteral (*component.getParentComponent()));
    // A literal label's tooltip that repeats its own text (a preset name) is literal too.
    const auto* ownLabel = dynamic_cast<juce::Label*> (&component);
    if (auto* tooltipClient = dynamic_cast<juce::SettableTooltipClient*> (&component))
        if (!(literal && ownLabel != nullptr && tooltipClient->getTooltip() == ownLabel->getText()))
            add (texts, tooltipClient->getTooltip());
    if (!literal)
    {
        if (auto* button = dynamic_cast<juce::Button*> (&component))
            add (texts, button->getButtonText());
        // A label inside a slider or combo box shows the current value or choice, and an editable
        // label holds what the user typed, so neither is a caption.
        if (auto* label = dynamic_cast<juce::Label*> (&component);
            label != nullptr && dynamic_cast<juce::Slider*> (label->getParentComponent()) == nullptr &&
            dynamic_cast<juce::ComboBox*> (label->getParentComponent()) == nullptr && !label->isEditable())
            add (texts, label->getText());
        if (auto* box = dynamic_cast<juce::ComboBox*> (&component))
        {
            for (int i = 0; i < box->getNumItems(); ++i)
                add (texts, box->getItemText (i));
            add (texts, box->getTextWhenNothingSelected());
        }
        add (texts, component.getProperties()[ui::textProperty::placeholder].toString());
    }
    for (auto* child : component.getChildren())
        collectControlTexts (*child, texts);
}

/** Draws every component below the root that is hidden, so the texts it paints are seen too. */
void paintHiddenComponents (juce::Component& component)
{
    for (auto* child : component.getChildren())
    {
        // An empty area has nothing to draw. A snapshot leaves out hidden children, so the
        // recursion below goes on under drawn and skipped components alike.
        if (!child->isVisible() && !child->getLocalBounds().isEmpty())
            juce::ignoreUnused (child->createComponentSnapshot (child->getLocalBounds()));
        paintHiddenComponents (*child);
    }
}
} // namespace

void collectMenuTexts (const juce::PopupMenu& menu, std::set<juce::String>& texts)
{
    for (juce::PopupMenu::MenuItemIterator items (menu); items.next();)
    {
        const auto& item = items.getItem();
        // Separators carry no text and are dropped by the blank check.
        add (texts, item.text);
        if (item.subMenu != nullptr)
            collectMenuTexts (*item.subMenu, texts);
    }
}

std::set<juce::String> collectEditorTexts (VelmoraAudioProcessorEditor& editor)
{
    std::set<juce::String> texts;
    // The lambda holds a reference to the local set, so the observer must be removed before this
    // function returns.
    ui::setTranslationObserverForTesting ([&texts] (const juce::String& text) { add (texts, text); });
    const auto snapshot = [&editor] { juce::ignoreUnused (editor.createComponentSnapshot (editor.getLocalBounds())); };

    for (int page = 0; page < editor.getNumPages(); ++page)
    {
        editor.showPage (page);
        snapshot();
    }
    // The CHARACTER page's own view: navigation opens that page in another view.
    editor.showPage (characterPage);
    editor.setToneView (0);
    snapshot();
    editor.setSaveDrawerVisible (true);
    snapshot();
    editor.setPresetBrowserVisible (true);
    snapshot();
    editor.setCompareDrawerVisible (true);
    snapshot();
    editor.setCompareDrawerVisible (false);
    paintHiddenComponents (editor);
    ui::setTranslationObserverForTesting (nullptr);

    collectControlTexts (editor, texts);
    collectMenuTexts (editor.buildToolsMenu(), texts);

    // Status lines and readouts that only appear after an action.
    static constexpr int statusItems[] = { 20, 21, 22, 23, 24, 40, 41, 42, 43, 570, 571, 572, 580, 581, 582, 583, 590 };
    for (const auto id : statusItems)
    {
        // The status is read after each action, because a later one can replace the line.
        editor.handleToolsMenuResult (id);
        add (texts, editor.getStatusText());
    }
    // Two clicks show the button in both states and leave its toggle state as it was. Setting the
    // state sends no notification, so the handler is called by hand.
    if (auto* latch = dynamic_cast<juce::Button*> (findComponentById (editor, "global.latch")))
        for (int click = 0; click < 2; ++click)
        {
            latch->setToggleState (!latch->getToggleState(), juce::dontSendNotification);
            latch->onClick();
            collectControlTexts (editor, texts);
        }
    return texts;
}
} // namespace velmor::test
