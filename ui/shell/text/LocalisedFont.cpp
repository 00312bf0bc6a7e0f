#include "ui/shell/text/LocalisedFont.h"

#include "ui/shell/text/FallbackTypeface.h"
#include "ui/shell/text/LanguagePreference.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <map>

namespace velmor::ui
{
namespace
{
/** A logical face (a Windows face name the interface asks for) and the installed
    families that cover the same scripts here. Segoe UI also covers Arabic. */
struct FaceMapping
{
    const char* logicalFace;
    std::array<const char*, 2> families;
};

constexpr std::array<FaceMapping, 7> faceMappings{ {
    { "Segoe UI", { "Noto Sans", "Noto Sans Arabic" } },
    { "Nirmala UI", { "Noto Sans Devanagari", nullptr } },
    { "Leelawadee UI", { "Noto Sans Thai", nullptr } },
    { "Microsoft YaHei", { "Noto Sans CJK SC", nullptr } },
    { "Microsoft JhengHei", { "Noto Sans CJK TC", nullptr } },
    { "Yu Gothic", { "Noto Sans CJK JP", nullptr } },
    { "Malgun Gothic", { "Noto Sans CJK KR", nullptr } },
} };

/** Symbols none of the Noto families above carry may still be in DejaVu. */
constexpr const char* lastResortFamily = "DejaVu Sans";

struct LanguageFace
{
    const char* code;
    const char* face;
};

constexpr std::array<LanguageFace, 6> languageFaces{ {
    { "ja", "Yu Gothic" },
    { "ko", "Malgun Gothic" },
    { "zh-Hans", "Microsoft YaHei" },
    { "zh-Hant", "Microsoft JhengHei" },
    { "hi", "Nirmala UI" },
    { "th", "Leelawadee UI" },
} };

constexpr const char* defaultLogicalFace = "Segoe UI";

const FaceMapping* findMapping (const juce::String& logicalFace)
{
    for (const auto& mapping : faceMappings)
        if (logicalFace == mapping.logicalFace)
            return &mapping;
    return nullptr;
}

/** The look and feel JUCE consults for every typeface while it is the default. */
class TypefaceResolvingLookAndFeel final : public juce::LookAndFeel_V4, private juce::DeletedAtShutdown
{
public:
    ~TypefaceResolvingLookAndFeel() override
    {
        if (&juce::LookAndFeel::getDefaultLookAndFeel() == this)
            juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
        instance() = nullptr;
    }

    juce::Typeface::Ptr getTypefaceForFont (const juce::Font& font) override { return typefaceForFont (font); }

    static TypefaceResolvingLookAndFeel*& instance()
    {
        static TypefaceResolvingLookAndFeel* current = nullptr;
        return current;
    }
};
} // namespace

juce::String typefaceNameForLanguage (const juce::String& languageCode)
{
    for (const auto& entry : languageFaces)
        if (languageCode == entry.code)
            return entry.face;
    return {};
}

juce::Font localisedFont (float height, int styleFlags)
{
    const auto face = typefaceNameForLanguage (currentLanguageCode());
    return juce::Font (face.isNotEmpty() ? face : juce::Font::getDefaultSansSerifFontName(), height, styleFlags);
}

const juce::StringArray& fallbackTypefaceNames()
{
    static const auto names = []
    {
        juce::StringArray list;
        for (const auto& mapping : faceMappings)
            list.add (mapping.logicalFace);
        return list;
    }();
    return names;
}

juce::StringArray installedFamiliesFor (const juce::String& logicalFace)
{
    juce::StringArray families;
    const auto addFamiliesOf = [&families] (const FaceMapping& mapping)
    {
        for (const auto* family : mapping.families)
            if (family != nullptr && isFontFamilyInstalled (family))
                families.addIfNotAlreadyThere (family);
    };
    if (const auto* own = findMapping (logicalFace))
        addFamiliesOf (*own);
    for (const auto& mapping : faceMappings)
        addFamiliesOf (mapping);
    if (isFontFamilyInstalled (lastResortFamily))
        families.addIfNotAlreadyThere (lastResortFamily);
    return families;
}

juce::Typeface::Ptr typefaceForFont (const juce::Font& font)
{
    auto name = font.getTypefaceName();
    if (name == juce::Font::getDefaultSansSerifFontName())
        name = defaultLogicalFace;
    if (findMapping (name) == nullptr)
        return juce::Font::getDefaultTypefaceForFont (font);

    // One typeface per logical face and weight for the life of the process; JUCE's
    // own cache holds only a few and asks again after evicting one.
    static std::map<std::pair<juce::String, bool>, juce::Typeface::Ptr> made;
    static juce::CriticalSection lock;
    const juce::ScopedLock scoped (lock);
    const auto key = std::make_pair (name, font.isBold());
    if (const auto found = made.find (key); found != made.end())
        return found->second;

    const auto families = installedFamiliesFor (name);
    if (families.isEmpty())
        return juce::Font::getDefaultTypefaceForFont (font);
    juce::Typeface::Ptr typeface (new FallbackTypeface (name, font.isBold(), families));
    made.emplace (key, typeface);
    return typeface;
}

void installTypefaceResolution()
{
    auto& resolver = TypefaceResolvingLookAndFeel::instance();
    if (resolver == nullptr)
    {
        // The desktop must exist before the resolver, so that the resolver is
        // deleted first when JUCE shuts down.
        juce::ignoreUnused (juce::Desktop::getInstance());
        resolver = new TypefaceResolvingLookAndFeel();
    }
    if (&juce::LookAndFeel::getDefaultLookAndFeel() != resolver)
    {
        juce::LookAndFeel::setDefaultLookAndFeel (resolver);
        juce::Typeface::clearTypefaceCache();
    }
}

} // namespace velmor::ui
