#include "ui/shell/text/PreferenceStore.h"

#include <array>

namespace velmor::ui::preferences
{
namespace
{
constexpr const char* languageFileName = "language.json";
constexpr const char* textSizeFileName = "text-size.json";
constexpr const char* titleBarFileName = "standalone-title-bar.txt";
constexpr const char* systemLanguage = "system";
constexpr std::array<int, numTextSizeSteps> textSizePercentages{ 100, 110, 120, 130 };

struct State
{
    juce::File rootOverride;
    bool loaded = false;
    juce::String language{ systemLanguage };
    int textStep = 0;
    std::atomic<int> languageChanges{ 0 };
    std::atomic<int> textSizeChanges{ 0 };
};

State& state()
{
    static State s;
    return s;
}

juce::var readJson (const juce::File& file)
{
    const auto text = readSmallFile (file);
    if (!text.has_value())
        return {};
    juce::var parsed;
    if (juce::JSON::parse (*text, parsed).failed() || !parsed.isObject())
        return {};
    return parsed;
}

bool isPlausibleLanguageCode (const juce::String& code)
{
    return code == systemLanguage || (code.length() >= 2 && code.length() <= 16 &&
                                      code.containsOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ-_"));
}

void ensureLoaded()
{
    auto& s = state();
    if (s.loaded)
        return;
    s.loaded = true;
    s.language = systemLanguage;
    s.textStep = 0;

    const auto language = readJson (preferencesFolder().getChildFile (languageFileName));
    if (language.isObject())
    {
        const auto code = language["language"].toString();
        if (isPlausibleLanguageCode (code))
            s.language = code;
    }

    const auto textSize = readJson (preferencesFolder().getChildFile (textSizeFileName));
    if (textSize.isObject() && textSize["percentage"].isInt())
    {
        const int percentage = (int) textSize["percentage"];
        for (int step = 0; step < numTextSizeSteps; ++step)
            if (textSizePercentages[(size_t) step] == percentage)
                s.textStep = step;
    }
}

juce::String versionedJson (const juce::String& key, const juce::var& value)
{
    auto* object = new juce::DynamicObject();
    object->setProperty ("version", formatVersion);
    object->setProperty (key, value);
    return juce::JSON::toString (juce::var (object), true);
}
} // namespace

void setRootOverride (const juce::File& root)
{
    state().rootOverride = root;
    reload();
}

juce::File preferencesFolder()
{
    const auto& root = state().rootOverride;
    const auto base =
        root != juce::File() ? root : juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
    return base.getChildFile ("Kelvo").getChildFile ("Velmora").getChildFile ("Preferences");
}

std::optional<juce::String> readSmallFile (const juce::File& file)
{
    if (!file.existsAsFile() || file.getSize() > maximumFileBytes)
        return std::nullopt;
    return file.loadFileAsString();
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

juce::String preferredLanguage()
{
    ensureLoaded();
    return state().language;
}

bool setPreferredLanguage (const juce::String& code, bool writeFile)
{
    ensureLoaded();
    auto& s = state();
    const auto accepted = isPlausibleLanguageCode (code) ? code : juce::String (systemLanguage);
    if (accepted != s.language)
    {
        s.language = accepted;
        ++s.languageChanges;
    }
    if (!writeFile)
        return true;
    return writeFileAtomically (preferencesFolder().getChildFile (languageFileName),
                                versionedJson ("language", accepted));
}

int languageRevision() noexcept
{
    return state().languageChanges.load();
}

int textSizeStep()
{
    ensureLoaded();
    return state().textStep;
}

int textSizePercentage()
{
    return textSizePercentages[(size_t) textSizeStep()];
}

float textSizeFactor()
{
    return (float) textSizePercentage() / 100.0f;
}

bool setTextSizeStep (int step, bool writeFile)
{
    ensureLoaded();
    auto& s = state();
    const auto clamped = juce::jlimit (0, numTextSizeSteps - 1, step);
    if (clamped != s.textStep)
    {
        s.textStep = clamped;
        ++s.textSizeChanges;
    }
    if (!writeFile)
        return true;
    return writeFileAtomically (preferencesFolder().getChildFile (textSizeFileName),
                                versionedJson ("percentage", textSizePercentages[(size_t) clamped]));
}

int textSizeRevision() noexcept
{
    return state().textSizeChanges.load();
}

bool isStandaloneTitleBarShown()
{
    const auto text = readSmallFile (preferencesFolder().getChildFile (titleBarFileName));
    return text.has_value() && text->trim() == "shown";
}

bool setStandaloneTitleBarShown (bool shown)
{
    return writeFileAtomically (preferencesFolder().getChildFile (titleBarFileName), shown ? "shown" : "hidden");
}

void reload()
{
    auto& s = state();
    s.loaded = false;
    ++s.languageChanges;
    ++s.textSizeChanges;
}

} // namespace velmor::ui::preferences
