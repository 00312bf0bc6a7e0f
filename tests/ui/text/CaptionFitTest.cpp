/*
 * Walks the live editor in each catalogue language and reports translated captions too wide for
 * their control. For each locale the test sets the language, shows the pages and two extra views,
 * and lets collectOverflows measure whatever is showing at that moment. Findings are gathered
 * across all locales, so one failure lists them together.
 */
#include "../EditorTestSupport.h"

#include "ui/shell/controls/TextPropertyKeys.h"
#include "ui/shell/text/LanguagePreference.h"
#include "ui/shell/text/LocaleCatalogue.h"
#include "ui/shell/text/TextDrawing.h"
#include "ui/shell/text/Translation.h"

namespace
{
using velmor::test::EditorFixture;

constexpr int characterPage = 6;
constexpr int modulationPage = 3;
constexpr float minimumHorizontalScale = 0.72f; // how far the look and feel squeezes a caption before cutting it

// A component without the property counts as not literal, and so does null, which lets callers
// pass the parent of a label that has none.
bool isLiteral (const juce::Component* c)
{
    return c != nullptr && (bool) c->getProperties()[velmor::ui::textProperty::literalText];
}

/** Captions of visible buttons and one-line labels that do not fit their space even squeezed. */
void collectOverflows (juce::Component& component, juce::StringArray& overflows)
{
    if (component.isShowing())
    {
        auto& lf = component.getLookAndFeel();
        if (auto* button = dynamic_cast<juce::TextButton*> (&component); button != nullptr && !isLiteral (button))
        {
            const auto font = lf.getTextButtonFont (*button, button->getHeight());
            // These are the indents of JUCE's stock button text. With a font height of 15, a
            // button of 80 x 24 gets min(9, 2 + 12 / 2) = 8 on each side, which leaves 64; a
            // caption may then measure up to 64 / 0.72, about 88.
            const int fontHeight = juce::roundToInt (font.getHeight() * 0.6f);
            const int corner = juce::jmin (button->getHeight(), button->getWidth()) / 2;
            const int indent = juce::jmin (fontHeight, 2 + corner / 2);
            const auto width = (float) (button->getWidth() - 2 * indent);
            const auto text = velmor::ui::translateText (button->getButtonText());
            if (text.isNotEmpty() && velmor::ui::displayTextWidth (font, text) * minimumHorizontalScale > width)
                overflows.add (button->getButtonText() + " -> " + text);
        }
        if (auto* label = dynamic_cast<juce::Label*> (&component);
            label != nullptr && !isLiteral (label) && !isLiteral (label->getParentComponent()) &&
            dynamic_cast<juce::Slider*> (label->getParentComponent()) == nullptr)
        {
            const auto font = lf.getLabelFont (*label);
            const auto area = label->getBorderSize().subtractedFrom (label->getLocalBounds());
            const auto text = velmor::ui::translateText (label->getText());
            // An area with room for two lines at 1.15 times the font height is skipped. For a font
            // height of 14 the limit is 32.2.
            const bool oneLine = (float) area.getHeight() < font.getHeight() * 1.15f * 2.0f;
            if (oneLine && text.isNotEmpty() &&
                velmor::ui::displayTextWidth (font, text) * minimumHorizontalScale > (float) area.getWidth())
                overflows.add (label->getText() + " -> " + text);
        }
    }
    for (auto* child : component.getChildren())
        collectOverflows (*child, overflows);
}

TEST_F (EditorFixture, CaptionsFitTheirControlsInEveryLanguage)
{
    auto& e = openEditor();
    velmor::test::tolerateXErrorsOnce();
    // isShowing is true only below a visible window on the desktop; without these two calls
    // nothing would be measured and the test would pass empty.
    e.addToDesktop (0);
    e.setVisible (true);
    juce::StringArray report;
    for (const auto& locale : velmor::ui::getLocaleCatalogue().locales)
    {
        ASSERT_TRUE (velmor::ui::setPreferredLanguage (locale.code, false));
        juce::StringArray overflows;
        for (int page = 0; page < e.getNumPages(); ++page)
        {
            e.showPage (page);
            collectOverflows (e, overflows);
        }
        // Navigation opens the CHARACTER page in another view than its own filter, warp and unison view.
        e.showPage (characterPage);
        e.setToneView (0);
        collectOverflows (e, overflows);
        // The MODULATION page opens on its LFO view; its ENV view holds the envelope captions.
        e.showPage (modulationPage);
        e.showModulationView (1);
        collectOverflows (e, overflows);
        // Goes back to the LFO view, so that the page loop for the next locale measures it again.
        e.showModulationView (0);
        // A control that shows on several pages is collected each time. The comparison respects
        // case.
        overflows.removeDuplicates (false);
        for (const auto& o : overflows)
            report.add (locale.code + ": " + o);
    }
    EXPECT_TRUE (report.isEmpty()) << report.size() << " captions are cut off:\n" << report.joinIntoString ("\n");
}
} // namespace
