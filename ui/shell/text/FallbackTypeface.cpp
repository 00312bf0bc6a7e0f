/*
 * Builds one typeface out of several installed font families and turns their outlines into JUCE
 * glyphs on demand. The constructor asks fontconfig for the nearest face of each family, opens it
 * through a process-wide cache and records it with a scale. When JUCE lacks a glyph,
 * loadGlyphIfPossible takes the first recorded face that maps the character, feeds its outline
 * through OutlineSink and stores the path with addGlyph. Since typefaces share their FreeType
 * faces, one lock guards the work done on them.
 */
#include "ui/shell/text/FallbackTypeface.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <cstdlib>
#include <map>
#include <optional>
#include <unordered_set>
#include <vector>

namespace velmor::ui
{
namespace
{
/** FreeType's library object is not safe for use from two threads at once. Never
    destroyed: typefaces held in static caches release their faces at exit. */
juce::CriticalSection& freeTypeLock()
{
    static auto& lock = *new juce::CriticalSection();
    return lock;
}

FT_Library freeTypeLibrary()
{
    // A failed initialisation is kept as well: the static then stays null and sharedFace yields no
    // faces.
    static FT_Library library = []
    {
        FT_Library created = nullptr;
        return FT_Init_FreeType (&created) == 0 ? created : nullptr;
    }();
    return library;
}

struct FaceLocation
{
    juce::String file;
    int index = 0;
};

int integerOf (FcPattern* font, const char* object, int fallback)
{
    // Fontconfig writes the value only on success, so a property that is absent or not a number
    // leaves the fallback in place.
    int value = fallback;
    FcPatternGetInteger (font, object, 0, &value);
    return value;
}

/** The installed face of a family closest to the wanted weight, upright and of normal width. */
std::optional<FaceLocation> locateFace (const juce::String& family, bool bold)
{
    auto* pattern = FcPatternCreate();
    FcPatternAddString (pattern, FC_FAMILY, reinterpret_cast<const FcChar8*> (family.toRawUTF8()));
    auto* objects = FcObjectSetBuild (FC_FILE, FC_INDEX, FC_WEIGHT, FC_SLANT, FC_WIDTH, nullptr);
    // FcFontList returns only fonts that match the family and, unlike FcFontMatch, substitutes
    // nothing. A family that is not installed therefore gives an empty set, and the result is
    // nullopt.
    auto* fonts = FcFontList (nullptr, pattern, objects);
    FcObjectSetDestroy (objects);
    FcPatternDestroy (pattern);
    if (fonts == nullptr)
        return std::nullopt;

    const int wantedWeight = bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR;
    std::optional<FaceLocation> best;
    int bestDistance = std::numeric_limits<int>::max();
    for (int i = 0; i < fonts->nfont; ++i)
    {
        auto* font = fonts->fonts[i];
        FcChar8* file = nullptr;
        if (FcPatternGetString (font, FC_FILE, 0, &file) != FcResultMatch)
            continue;
        // Slant and width count more than weight: an upright face of the wrong weight beats an italic one.
        constexpr int slantPenalty = 1000, widthPenalty = 100;
        // For bold (200), an upright regular face (80) scores 120 and a bold italic one 1000, so
        // the upright face wins. On a tie the face listed first stays.
        const auto distance = std::abs (integerOf (font, FC_WEIGHT, FC_WEIGHT_REGULAR) - wantedWeight) +
                              (integerOf (font, FC_SLANT, FC_SLANT_ROMAN) != FC_SLANT_ROMAN ? slantPenalty : 0) +
                              (integerOf (font, FC_WIDTH, FC_WIDTH_NORMAL) != FC_WIDTH_NORMAL ? widthPenalty : 0);
        if (distance < bestDistance)
        {
            bestDistance = distance;
            // The file string belongs to the font set, so it is copied here before
            // FcFontSetDestroy frees it.
            best = FaceLocation{ juce::String (juce::CharPointer_UTF8 (reinterpret_cast<const char*> (file))),
                                 integerOf (font, FC_INDEX, 0) };
        }
    }
    FcFontSetDestroy (fonts);
    return best;
}

/** One FreeType face per installed file and face index for the whole process:
    every fallback typeface that lists a family shares its face, so the large CJK
    collections are opened once per weight. Faces stay open until the process
    ends, as JUCE's own font cache does. Call with the FreeType lock held. */
FT_Face sharedFace (const FaceLocation& location)
{
    static auto& faces = *new std::map<std::pair<juce::String, int>, FT_Face>();
    const auto key = std::make_pair (location.file, location.index);
    // A hit may be null: failures are cached too, so a file that cannot be used is opened only
    // once.
    if (const auto found = faces.find (key); found != faces.end())
        return found->second;
    // An opened face must also be scalable, have a non-zero em and an ascender above its
    // descender, because the constructor divides by both the em and the extent. It needs a Unicode
    // character map because memberFor looks glyphs up by character code.
    FT_Face face = nullptr;
    if (freeTypeLibrary() == nullptr ||
        FT_New_Face (freeTypeLibrary(), location.file.toRawUTF8(), location.index, &face) != 0)
        face = nullptr;
    else if ((face->face_flags & FT_FACE_FLAG_SCALABLE) == 0 || face->units_per_EM == 0 ||
             face->ascender <= face->descender || FT_Select_Charmap (face, FT_ENCODING_UNICODE) != 0)
    {
        FT_Done_Face (face);
        face = nullptr;
    }
    faces.emplace (key, face);
    return face;
}

/** Collects FreeType's outline segments into a JUCE path, y pointing down. */
struct OutlineSink
{
    juce::Path path;
    float scale = 1.0f;
    bool contourOpen = false;

    // Maps font units to typeface units and flips y, which FreeType counts upwards. With a scale
    // of 0.0005, (1000, 1400) becomes (0.5, -0.7).
    juce::Point<float> map (const FT_Vector* v) const { return { (float) v->x * scale, -(float) v->y * scale }; }

    // FreeType reports where a contour starts but not where it ends, so each new start closes the
    // contour before it; the last one is left to loadGlyphIfPossible. All four callbacks return 0
    // because any other value stops the decomposition.
    static int moveTo (const FT_Vector* to, void* user)
    {
        auto& sink = *static_cast<OutlineSink*> (user);
        if (sink.contourOpen)
            sink.path.closeSubPath();
        sink.path.startNewSubPath (sink.map (to));
        sink.contourOpen = true;
        return 0;
    }
    static int lineTo (const FT_Vector* to, void* user)
    {
        auto& sink = *static_cast<OutlineSink*> (user);
        sink.path.lineTo (sink.map (to));
        return 0;
    }
    static int conicTo (const FT_Vector* control, const FT_Vector* to, void* user)
    {
        auto& sink = *static_cast<OutlineSink*> (user);
        sink.path.quadraticTo (sink.map (control), sink.map (to));
        return 0;
    }
    static int cubicTo (const FT_Vector* control1, const FT_Vector* control2, const FT_Vector* to, void* user)
    {
        auto& sink = *static_cast<OutlineSink*> (user);
        sink.path.cubicTo (sink.map (control1), sink.map (control2), sink.map (to));
        return 0;
    }
};
} // namespace

struct FallbackTypeface::Members
{
    struct Member
    {
        juce::String family;
        FT_Face face = nullptr; // shared, see sharedFace
        float scale = 1.0f;     // font units -> the typeface's height of 1.0
    };

    std::vector<Member> list;
    // Characters that no member maps or whose glyph could not be loaded or decomposed. Entries are
    // not removed, so a character stays missing for the life of this typeface.
    std::unordered_set<juce::juce_wchar> missing;

    // Glyph index 0 is FreeType's answer for an unmapped character, so the search moves on to the
    // next family. The pointer refers into list and stays valid because list does not change after
    // construction. Call with the FreeType lock held.
    const Member* memberFor (juce::juce_wchar character) const
    {
        for (const auto& member : list)
            if (FT_Get_Char_Index (member.face, (FT_ULong) character) != 0)
                return &member;
        return nullptr;
    }
};

FallbackTypeface::FallbackTypeface (const juce::String& name, bool bold, const juce::StringArray& families)
    : juce::CustomTypeface()
    , members (std::make_unique<Members>())
{
    const juce::ScopedLock lock (freeTypeLock());
    float emFraction = 0.0f; // the first family's em as a fraction of its ascent plus descent
    float ascentFraction = 0.8f;
    for (const auto& family : families)
    {
        const auto location = locateFace (family, bold);
        auto* face = location.has_value() ? sharedFace (*location) : nullptr;
        if (face == nullptr)
            continue;
        const auto extent = (float) (face->ascender - face->descender);
        // The first family that yields a usable face sets the metrics, even if it is not the first
        // one listed. With an em of 1000, ascender 1050 and descender -350, the extent is 1400,
        // emFraction about 0.714 and ascentFraction 0.75.
        if (members->list.empty())
        {
            emFraction = (float) face->units_per_EM / extent;
            ascentFraction = (float) face->ascender / extent;
        }
        // Dividing by each face's own em gives all families the same em height: with emFraction
        // 0.714, an em of 1000 units and one of 2048 units both come out 0.714 high.
        members->list.push_back ({ family, face, emFraction / (float) face->units_per_EM });
    }
    setCharacteristics (name, bold ? "Bold" : "Regular", ascentFraction, L' ');
}

// Defined here because the unique_ptr needs the complete Members type. The faces are not released,
// as other typefaces may be using them.
FallbackTypeface::~FallbackTypeface() = default;

// Needs no lock: it reads only names that are fixed once the constructor has finished.
juce::StringArray FallbackTypeface::getMemberFamilies() const
{
    juce::StringArray families;
    for (const auto& member : members->list)
        families.add (member.family);
    return families;
}

juce::String FallbackTypeface::familyForCharacter (juce::juce_wchar character) const
{
    const juce::ScopedLock lock (freeTypeLock());
    const auto* member = members->memberFor (character);
    return member != nullptr ? member->family : juce::String();
}

bool FallbackTypeface::loadGlyphIfPossible (juce::juce_wchar character)
{
    // Held to the end, because FT_Load_Glyph fills the one glyph slot of a shared face. Another
    // typeface loading from that face would overwrite the outline and advance before they are read
    // below.
    const juce::ScopedLock lock (freeTypeLock());
    if (members->missing.count (character) != 0)
        return false;
    const auto* member = members->memberFor (character);
    const auto glyphIndex = member != nullptr ? FT_Get_Char_Index (member->face, (FT_ULong) character) : 0;
    if (member == nullptr ||
        FT_Load_Glyph (member->face, glyphIndex, FT_LOAD_NO_SCALE | FT_LOAD_NO_BITMAP | FT_LOAD_NO_HINTING) != 0 ||
        member->face->glyph->format != FT_GLYPH_FORMAT_OUTLINE)
    {
        members->missing.insert (character);
        return false;
    }

    OutlineSink sink;
    sink.scale = member->scale;
    // Zero initialisation also sets shift and delta to 0, so the callbacks receive the coordinates
    // unchanged, in font units as FT_LOAD_NO_SCALE leaves them.
    FT_Outline_Funcs funcs{};
    funcs.move_to = &OutlineSink::moveTo;
    funcs.line_to = &OutlineSink::lineTo;
    funcs.conic_to = &OutlineSink::conicTo;
    funcs.cubic_to = &OutlineSink::cubicTo;
    if (FT_Outline_Decompose (&member->face->glyph->outline, &funcs, &sink) != 0)
    {
        members->missing.insert (character);
        return false;
    }
    // A blank glyph such as a space opens no contour; it is still added, with an empty path and
    // its advance.
    if (sink.contourOpen)
        sink.path.closeSubPath();
    addGlyph (character, sink.path, (float) member->face->glyph->metrics.horiAdvance * member->scale);
    return true;
}

bool isFontFamilyInstalled (const juce::String& family)
{
    const juce::ScopedLock lock (freeTypeLock());
    // The weight only ranks the faces found, so any installed face of the family counts, whether
    // regular or bold.
    return locateFace (family, false).has_value();
}

} // namespace velmor::ui
