// The editor preference files (language.json, text-size.json and the
// stand-alone title bar switch), read the way an editor reads them again when
// the preferences folder changes. The first byte chooses the file; the rest is
// its content. Whatever a file holds, the readers must give a usable value.

#include "fuzz/FuzzSupport.h"

#include "ui/shell/text/LanguagePreference.h"
#include "ui/shell/text/PreferenceStore.h"
#include "ui/shell/text/TextSizePreference.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    using namespace velmor::fuzz;
    initialise();
    namespace prefs = velmor::ui::preferences;

    static constexpr const char* fileNames[] = { "language.json", "text-size.json", "standalone-title-bar.txt" };
    const auto folder = prefs::preferencesFolder();
    folder.deleteRecursively();
    folder.createDirectory();

    const auto* name = fileNames[size > 0 ? data[0] % 3 : 0];
    writeInput (folder.getChildFile (name), size > 0 ? data + 1 : data, size > 0 ? size - 1 : 0);

    prefs::reload();
    [[maybe_unused]] const bool titleBarShown = prefs::isStandaloneTitleBarShown();

    const auto language = velmor::ui::currentLanguageCode();
    check (language.isNotEmpty(), "the language preference gave no language");
    check (velmor::ui::normaliseLanguageCode (velmor::ui::preferredLanguageSetting()).isNotEmpty(),
           "the stored language choice is not a usable code");

    const auto step = velmor::ui::textSizeStep();
    check (step >= 0 && step < velmor::ui::TextSizePreference::numSteps, "the text size step is out of range");
    check (std::isfinite (velmor::ui::textScale()) && velmor::ui::textScale() >= 1.0f, "the text scale is not usable");
    return 0;
}
