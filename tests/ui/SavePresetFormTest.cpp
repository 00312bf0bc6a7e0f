// The save-preset form reader: what a user typed or dragged arrives in the
// preset record trimmed, cut to the field limits and rounded, and the bank
// ids are those of the moment of reading.

#include "EditorTestSupport.h"

#include "ui/shell/editor/SavePresetForm.h"

#include <cmath>

namespace
{
namespace form = velmor::ui::savepresetform;

// Both strings hold UTF-8 bytes, so the test converts them with fromUTF8. The accented case would
// not survive being read as plain ASCII.
struct TextCase
{
    const char* typed;
    const char* stored;
};

class FormNameReading : public ::testing::TestWithParam<TextCase>
{
};

TEST_P (FormNameReading, NameArrivesTrimmedWithInnerSpacesKept)
{
    form::FormValues values;
    values.name = juce::String::fromUTF8 (GetParam().typed);
    EXPECT_EQ (form::readForm (values).name, juce::String::fromUTF8 (GetParam().stored));
}

// Tabs, carriage returns and line feeds count as space at the ends, so a name of nothing else
// becomes empty. The two spaces inside "Glass  Bells" stay two. Trimming is all that happens to
// the characters: path-like text and the control character \x01 come through unchanged.
INSTANTIATE_TEST_SUITE_P (Texts,
                          FormNameReading,
                          ::testing::Values (TextCase{ "  Deep Pad  ", "Deep Pad" },
                                             TextCase{ "\tGlass  Bells\t\n", "Glass  Bells" },
                                             TextCase{ "\r\n", "" },
                                             TextCase{ "../../Presets/evil", "../../Presets/evil" },
                                             TextCase{ "\xc3\x89t\xc3\xa9 ", "\xc3\x89t\xc3\xa9" },
                                             TextCase{ "Lead\x01", "Lead\x01" }));

TEST (SavePresetForm, SliderValuesRoundHalfToEvenWithinTheRange)
{
    // A half goes to the even neighbour, so 49.5 and 50.5 both give 50, while 51.5 gives 52.
    // Rounding halves upwards would fail on 50.5. Values beyond the ends are held to 0 and 100.
    EXPECT_EQ (form::roundedSliderValue (49.5), 50);
    EXPECT_EQ (form::roundedSliderValue (50.5), 50);
    EXPECT_EQ (form::roundedSliderValue (49.4), 49);
    EXPECT_EQ (form::roundedSliderValue (51.5), 52);
    EXPECT_EQ (form::roundedSliderValue (130.0), 100);
    EXPECT_EQ (form::roundedSliderValue (-4.0), 0);
    // NaN compares false with both ends of the range, so a plain clamp cannot be relied on to
    // catch it. The expected result is the middle value, 50.
    EXPECT_EQ (form::roundedSliderValue (std::nan ("")), 50);
}

TEST (SavePresetForm, EveryFieldFillsItsRecordFieldAndTheRestKeepsDefaults)
{
    form::FormValues values;
    values.name = " N ";
    values.typeText = "  Pad ";
    // The order in this list is the contract: author, bank, character, genre, tags, description.
    // Swapping two entries in the form would put text in the wrong record field without a compile
    // error.
    values.texts = { " Ann ", " B1 ", " Warm ", " Ambient ", " soft  dark ", "  Line one\nLine two  " };
    // The order is brightness, motion, cpu. The two halves show the even rule again: 12.5 goes
    // down to 12 and 77.5 goes up to 78.
    values.sliders = { 12.5, 77.5, 100.0 };
    values.mpe = true;
    // One id for each of the four sources, by index. The empty second id stands for an unknown
    // bank and must not overwrite the default already in the record.
    values.bankIds = { "user:a.wav", "", "factory:core", "user:piano.velmorainst" };
    const auto entry = form::readForm (values);
    EXPECT_EQ (entry.name, "N");
    EXPECT_EQ (entry.category, "Pad");
    EXPECT_EQ (entry.author, "Ann");
    EXPECT_EQ (entry.bank, "B1");
    EXPECT_EQ (entry.character, "Warm");
    EXPECT_EQ (entry.genre, "Ambient");
    EXPECT_EQ (entry.tags, "soft  dark");
    EXPECT_EQ (entry.description, "Line one\nLine two");
    EXPECT_EQ (entry.brightness, 12);
    EXPECT_EQ (entry.motion, 78);
    EXPECT_EQ (entry.cpu, 100);
    EXPECT_TRUE (entry.mpe);
    EXPECT_EQ (entry.wavetableIds[0], "user:a.wav");
    EXPECT_EQ (entry.wavetableIds[1], "factory:core") << "an unknown bank keeps the fresh record's id";
    EXPECT_EQ (entry.wavetableIds[3], "user:piano.velmorainst");
    // The form has no input for these three, so they must still hold their default, empty values
    // after reading.
    EXPECT_TRUE (entry.id.isEmpty());
    EXPECT_TRUE (entry.packNames.isEmpty());
    EXPECT_EQ (entry.file, juce::File());
}

TEST (SavePresetForm, TextsOverTheirLimitsAreCut)
{
    // Each text is longer than its limit, so the length after reading shows the cut: 300
    // characters of tags become 192 and 900 of description become 768. Indices 4 and 5 are tags
    // and description.
    form::FormValues values;
    values.name = juce::String::repeatedString ("x", 80);
    values.texts[4] = juce::String::repeatedString ("t", 300);
    values.texts[5] = juce::String::repeatedString ("d", 900);
    const auto entry = form::readForm (values);
    EXPECT_EQ (entry.name.length(), form::nameLimit);
    EXPECT_EQ (entry.tags.length(), 192);
    EXPECT_EQ (entry.description.length(), 768);
}

using SavePresetFormEditorTest = velmor::test::EditorFixture;

TEST_F (SavePresetFormEditorTest, ReadsTheControlsAndTheBanksOfTheMomentWithoutChangingThem)
{
    auto& e = openEditor();
    auto* name = findAs<juce::TextEditor> ("preset.save.name");
    auto* brightness = findAs<juce::Slider> ("preset.save.brightness");
    auto* tags = findAs<juce::TextEditor> ("preset.save.tags");
    ASSERT_TRUE (name != nullptr && brightness != nullptr && tags != nullptr);
    name->setText ("  Night Drive ");
    tags->setText (" a b ");
    // The value is set without telling any listener, so the read below has to take it from the
    // slider itself.
    brightness->setValue (49.5, juce::dontSendNotification);

    VelmoraPresetManager::PresetEntry entry;
    // This value is put in the caller's record beforehand, to show that reading replaces the whole
    // record and does not merge into it.
    entry.genre = "left over";
    e.readSavePresetForm (entry);
    EXPECT_EQ (entry.name, "Night Drive");
    EXPECT_EQ (entry.tags, "a b");
    EXPECT_TRUE (entry.genre.isEmpty()) << "the record starts fresh";
    for (int source = 0; source < 4; ++source)
        EXPECT_EQ (entry.wavetableIds[(size_t) source], processor->getSourceBankId (source));
    EXPECT_EQ (name->getText(), "  Night Drive ") << "reading changes no control";
    EXPECT_EQ (entry.brightness, 50) << "the slider's 49.5 rounds to the even neighbour";

    // A bank loaded after the form was first read is the one the next read gives.
    juce::String loaded, error;
    // Takes the first table that differs from the one on source 2 and also loads. The id is
    // compared first, so the current table is never loaded again, and a table that fails to load
    // is passed over.
    for (const auto& table : processor->getWavetableLibrary().getEntries())
        if (table.id != processor->getSourceBankId (2) && processor->setSourceWavetable (2, table.id, error, false))
        {
            loaded = table.id;
            break;
        }
    ASSERT_TRUE (loaded.isNotEmpty()) << "the library holds a second table";
    ASSERT_EQ (processor->getSourceBankId (2), loaded);
    // The same record is read a second time. Source 2 must give the new id while source 0 still
    // matches the processor.
    e.readSavePresetForm (entry);
    EXPECT_EQ (entry.wavetableIds[2], loaded);
    EXPECT_EQ (entry.wavetableIds[0], processor->getSourceBankId (0));
}

TEST_F (SavePresetFormEditorTest, DrawerChildrenSitAtTheirTableRectangles)
{
    openEditor();
    auto* drawer = findById ("preset.save.drawer");
    ASSERT_NE (drawer, nullptr);
    // Bounds are relative to each component's own parent, so the rectangles of the children do not
    // include the drawer's offset of 820, 78. The description spans 20 to 740, which leaves 20 on
    // both sides of a drawer 760 wide, and the mpe control ends at 740 too.
    EXPECT_EQ (drawer->getBounds(), juce::Rectangle<int> (820, 78, 760, 720));
    EXPECT_EQ (findById ("preset.save.name")->getBounds(), juce::Rectangle<int> (20, 66, 350, 32));
    EXPECT_EQ (findById ("preset.save.description")->getBounds(), juce::Rectangle<int> (20, 322, 720, 82));
    EXPECT_EQ (findById ("preset.save.cpu")->getBounds(), juce::Rectangle<int> (500, 438, 150, 34));
    EXPECT_EQ (findById ("preset.save.mpe")->getBounds(), juce::Rectangle<int> (665, 438, 75, 34));
    EXPECT_EQ (findById ("preset.save.commit")->getBounds(), juce::Rectangle<int> (423, 660, 145, 34));
}
} // namespace
