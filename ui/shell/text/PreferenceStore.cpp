/*
 * Keeps small text files in one preferences folder whose root can be swapped while running. A file
 * that is missing, too large or not valid UTF-8 reads as nothing, which the title-bar getter turns
 * into hidden. Writes go to a uniquely named sibling that is then moved over the target.
 */
#include "ui/shell/text/PreferenceStore.h"

#include "presets/factory/OutsideText.h"
#include "ui/shell/text/LanguagePreference.h"
#include "ui/shell/text/TextSizePreference.h"

namespace velmor::ui::preferences
{
namespace
{
constexpr const char* titleBarFileName = "standalone-title-bar.txt";

juce::File& rootOverride()
{
    static juce::File root;
    return root;
}
} // namespace

void setRootOverride (const juce::File& root)
{
    rootOverride() = root;
    // Language and text size were read below the former root, so both are read again.
    reload();
}

juce::File preferencesFolder()
{
    const auto& root = rootOverride();
    const auto base =
        root != juce::File() ? root : juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
    return base.getChildFile ("Kelvo").getChildFile ("Velmora").getChildFile ("Preferences");
}

std::optional<juce::String> readSmallFile (const juce::File& file)
{
    if (!file.existsAsFile() || file.getSize() > maximumFileBytes)
        return std::nullopt;

    juce::MemoryBlock bytes;
    // The size is checked again on the loaded bytes, since the file can grow between the first
    // check and the load.
    if (!file.loadFileAsData (bytes) || (juce::int64) bytes.getSize() > maximumFileBytes)
        return std::nullopt;
    return velmor::strictUtf8Text (bytes);
}

bool writeFileAtomically (const juce::File& file, const juce::String& text)
{
    if (!file.getParentDirectory().createDirectory().wasOk())
        return false;
    const auto temporary = file.getSiblingFile (file.getFileName() + ".tmp-" + juce::Uuid().toString());
    if (!temporary.replaceWithText (text, false, false, nullptr))
    {
        temporary.deleteFile();
        return false;
    }
    if (!temporary.moveFileTo (file))
    {
        temporary.deleteFile();
        return false;
    }
    return true;
}

bool isStandaloneTitleBarShown()
{
    const auto text = readSmallFile (preferencesFolder().getChildFile (titleBarFileName));
    // Only this word, with white space around it allowed, shows the bar; any other content reads
    // as hidden.
    return text.has_value() && text->trim() == "shown";
}

bool setStandaloneTitleBarShown (bool shown)
{
    return writeFileAtomically (preferencesFolder().getChildFile (titleBarFileName), shown ? "shown" : "hidden");
}

void reload()
{
    LanguagePreference::instance().reload();
    reloadTextSizePreference();
}

} // namespace velmor::ui::preferences
