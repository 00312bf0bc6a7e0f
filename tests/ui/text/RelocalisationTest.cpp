/*
 * Switches the interface language over a small component tree and checks which captions,
 * placeholders and fonts follow. The fixture builds the tree under German; the tests call
 * relocaliseComponentTree on its root and read back titles, properties or rendered pixels. After a
 * change of language the tree is relocalised again before anything is read. Components that are
 * editable or carry an exempting property stand beside plain ones for contrast.
 */
#include "../EditorTestSupport.h"

#include "ui/shell/controls/TextPropertyKeys.h"
#include "ui/shell/text/LanguagePreference.h"
#include "ui/shell/text/Relocalisation.h"
#include "ui/shell/text/Translation.h"

namespace
{
namespace textProperty = velmor::ui::textProperty;

class RelocalisationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        velmor::ui::initialiseLocalisation();
        ASSERT_TRUE (velmor::ui::setPreferredLanguage ("de", false));
        for (auto* child :
             std::initializer_list<juce::Component*>{ &browse, &literal, &caption, &editable, &field, &latin })
            root.addAndMakeVisible (child);
        root.setSize (400, 200);
        field.setBounds (0, 0, 300, 30);
        latin.setBounds (0, 40, 300, 30);
        editable.setEditable (true);
        literal.getProperties().set (textProperty::literalText, true);
        latin.getProperties().set (textProperty::fixedLatinInput, true);
        // Both editors hold the same Latin text, so a picture that changes later points to the
        // font. The false keeps setText from sending a change message.
        for (auto* editor : { &field, &latin })
            editor->setText ("Velmora Abc 123", false);
    }

    velmor::test::ScopedPreferenceRoot preferences;
    // Declared before its children and therefore destroyed after them, so each child can still
    // leave its parent in its own destructor.
    juce::Component root;
    juce::TextButton browse{ "BROWSE" }, literal{ "BROWSE" };
    juce::Label caption{ {}, "LEVEL" }, editable{ {}, "LEVEL" };
    juce::TextEditor field, latin;
};

TEST_F (RelocalisationTest, CaptionsGetTranslatedTitlesUnlessLiteralOrEditable)
{
    velmor::ui::relocaliseComponentTree (root);
    EXPECT_EQ (browse.getTitle(), "BROWSER");
    EXPECT_EQ (caption.getTitle(), "PEGEL");
    EXPECT_EQ (literal.getTitle(), "");
    EXPECT_EQ (editable.getTitle(), "");
    EXPECT_EQ (browse.getButtonText(), "BROWSE") << "the caption itself is translated only when drawn";
}

TEST_F (RelocalisationTest, PlaceholderFollowsTheLanguageFromItsEnglishText)
{
    velmor::ui::setLocalisedPlaceholder (field, "Select page", juce::Colours::orange);
    EXPECT_EQ (field.getTextToShowWhenEmpty(), "Seite wählen");
    // The English source stays in the properties, and the French lookup below starts from it, not
    // from the German text on show.
    EXPECT_EQ (field.getProperties()[textProperty::placeholder].toString(), "Select page");

    ASSERT_TRUE (velmor::ui::setPreferredLanguage ("fr", false));
    velmor::ui::relocaliseComponentTree (root);
    EXPECT_EQ (field.getTextToShowWhenEmpty(), "Choisir une page");
    // The property holds the colour as a signed int. Opaque orange, 0xffffa500, is negative in
    // that form; the cast back to uint32 restores the same bits.
    EXPECT_EQ ((juce::uint32) (int) field.getProperties()[textProperty::placeholderColour],
               juce::Colours::orange.getARGB());
}

TEST_F (RelocalisationTest, TextEditorsTakeTheScriptsFontUnlessTheyKeepLatinInput)
{
    const auto picture = [] (juce::TextEditor& editor)
    { return editor.createComponentSnapshot (editor.getLocalBounds()).convertedToFormat (juce::Image::ARGB); };
    // Walks the bounds of the first image only, so both must have the same size. The editors are
    // not resized between pictures.
    const auto same = [] (const juce::Image& a, const juce::Image& b)
    {
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return false;
        return true;
    };
    // The reference pictures follow a pass under German, so only the switch to Japanese lies
    // between them and the later ones.
    velmor::ui::relocaliseComponentTree (root);
    const auto fieldBefore = picture (field), latinBefore = picture (latin);
    const auto designFont = field.getFont();

    ASSERT_TRUE (velmor::ui::setPreferredLanguage ("ja", false));
    velmor::ui::relocaliseComponentTree (root);
    EXPECT_FALSE (same (picture (field), fieldBefore)) << "the text did not take the Japanese face";
    EXPECT_TRUE (same (picture (latin), latinBefore)) << "a Latin-only field changed its font";
    EXPECT_EQ (field.getFont(), designFont) << "the editor's own font must stay the design font";
}
} // namespace
