#include "ui/shell/text/LocalisedFont.h"

#include <array>
#include <utility>

namespace velmor::ui
{
namespace
{
// Logical face -> installed families to try, most specific first.
struct FaceMapping
{
    const char* logicalFace;
    std::array<const char*, 3> candidates;
};

constexpr std::array<FaceMapping, 7> faceMappings{ {
    { "Segoe UI", { "Segoe UI", "Noto Sans", "DejaVu Sans" } },
    { "Nirmala UI", { "Nirmala UI", "Noto Sans Devanagari", "Noto Sans" } },
    { "Leelawadee UI", { "Leelawadee UI", "Noto Sans Thai", "Noto Sans" } },
    { "Microsoft YaHei", { "Microsoft YaHei", "Noto Sans CJK SC", "Noto Sans" } },
    { "Microsoft JhengHei", { "Microsoft JhengHei", "Noto Sans CJK TC", "Noto Sans" } },
    { "Yu Gothic", { "Yu Gothic", "Noto Sans CJK JP", "Noto Sans" } },
    { "Malgun Gothic", { "Malgun Gothic", "Noto Sans CJK KR", "Noto Sans" } },
} };

constexpr const char* interfaceFace = "Segoe UI";

const juce::StringArray& installedFamilies()
{
    static const auto families = juce::Font::findAllTypefaceNames();
    return families;
}
} // namespace

juce::String resolveTypefaceName (const juce::String& logicalFaceName)
{
    const auto& installed = installedFamilies();
    for (const auto& mapping : faceMappings)
    {
        if (logicalFaceName != mapping.logicalFace)
            continue;
        for (auto* candidate : mapping.candidates)
            if (installed.contains (candidate))
                return candidate;
    }
    if (installed.contains (logicalFaceName))
        return logicalFaceName;
    return juce::Font::getDefaultSansSerifFontName();
}

juce::Font localisedFont (float height, bool bold)
{
    static const auto faceName = resolveTypefaceName (interfaceFace);
    return juce::Font (faceName, height, bold ? juce::Font::bold : juce::Font::plain);
}

} // namespace velmor::ui
