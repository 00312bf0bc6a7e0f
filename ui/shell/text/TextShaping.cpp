#include "ui/shell/text/TextShaping.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

namespace velmor::ui
{
namespace
{
using Characters = std::vector<juce::juce_wchar>;

Characters toCharacters (const juce::String& text)
{
    Characters characters;
    characters.reserve ((size_t) text.length());
    for (auto p = text.getCharPointer(); !p.isEmpty();)
        characters.push_back (p.getAndAdvance());
    return characters;
}

juce::String toString (const Characters& characters)
{
    Characters terminated (characters);
    terminated.push_back (0);
    return juce::String (juce::CharPointer_UTF32 (terminated.data()));
}

bool inRange (juce::juce_wchar c, juce::juce_wchar first, juce::juce_wchar last) noexcept
{
    return c >= first && c <= last;
}

//==============================================================================
// Arabic joining

/** How a letter joins its neighbours: not at all, only to the letter before it
    in reading order (the one to its right), on both sides, or a join-causing tatweel. */
enum class Joining : std::uint8_t
{
    none,
    right,
    dual,
    causing
};

struct ArabicLetter
{
    juce::juce_wchar isolatedForm; // 0: the letter has no presentation forms
    Joining joining;
};

constexpr juce::juce_wchar firstTableLetter = 0x0621; // hamza
constexpr juce::juce_wchar lastTableLetter = 0x064A;  // yeh
constexpr juce::juce_wchar lam = 0x0644;
constexpr juce::juce_wchar tatweel = 0x0640;

/** U+0621 to U+064A: the isolated presentation form (the final, initial and
    medial forms follow it in that order) and the joining type. */
constexpr std::array<ArabicLetter, lastTableLetter - firstTableLetter + 1> arabicLetters{ {
    { 0xFE80, Joining::none },  // hamza
    { 0xFE81, Joining::right }, // alef with madda above
    { 0xFE83, Joining::right }, // alef with hamza above
    { 0xFE85, Joining::right }, // waw with hamza above
    { 0xFE87, Joining::right }, // alef with hamza below
    { 0xFE89, Joining::dual },  // yeh with hamza above
    { 0xFE8D, Joining::right }, // alef
    { 0xFE8F, Joining::dual },  // beh
    { 0xFE93, Joining::right }, // teh marbuta
    { 0xFE95, Joining::dual },  // teh
    { 0xFE99, Joining::dual },  // theh
    { 0xFE9D, Joining::dual },  // jeem
    { 0xFEA1, Joining::dual },  // hah
    { 0xFEA5, Joining::dual },  // khah
    { 0xFEA9, Joining::right }, // dal
    { 0xFEAB, Joining::right }, // thal
    { 0xFEAD, Joining::right }, // reh
    { 0xFEAF, Joining::right }, // zain
    { 0xFEB1, Joining::dual },  // seen
    { 0xFEB5, Joining::dual },  // sheen
    { 0xFEB9, Joining::dual },  // sad
    { 0xFEBD, Joining::dual },  // dad
    { 0xFEC1, Joining::dual },  // tah
    { 0xFEC5, Joining::dual },  // zah
    { 0xFEC9, Joining::dual },  // ain
    { 0xFECD, Joining::dual },  // ghain
    { 0, Joining::none },       // U+063B to U+063F: letters of other languages, drawn as they are
    { 0, Joining::none },       { 0, Joining::none },    { 0, Joining::none },
    { 0, Joining::none },       { 0, Joining::causing }, // tatweel
    { 0xFED1, Joining::dual },                           // feh
    { 0xFED5, Joining::dual },                           // qaf
    { 0xFED9, Joining::dual },                           // kaf
    { 0xFEDD, Joining::dual },                           // lam
    { 0xFEE1, Joining::dual },                           // meem
    { 0xFEE5, Joining::dual },                           // noon
    { 0xFEE9, Joining::dual },                           // heh
    { 0xFEED, Joining::right },                          // waw
    { 0xFEEF, Joining::right },                          // alef maksura
    { 0xFEF1, Joining::dual },                           // yeh
} };

enum FormOffset
{
    isolatedOffset = 0,
    finalOffset = 1,
    initialOffset = 2,
    medialOffset = 3
};

/** Lam followed by one of the four alefs: the isolated form of their ligature (the final form follows it). */
juce::juce_wchar lamAlefLigature (juce::juce_wchar alef) noexcept
{
    switch (alef)
    {
        case 0x0622:
            return 0xFEF5;
        case 0x0623:
            return 0xFEF7;
        case 0x0625:
            return 0xFEF9;
        case 0x0627:
            return 0xFEFB;
        default:
            return 0;
    }
}

/** Marks that sit on a letter and let it join through them. */
bool isTransparent (juce::juce_wchar c) noexcept
{
    return inRange (c, 0x064B, 0x065F) || c == 0x0670 || inRange (c, 0x06D6, 0x06DC) || inRange (c, 0x06DF, 0x06E4) ||
           c == 0x06E7 || c == 0x06E8 || inRange (c, 0x06EA, 0x06ED);
}

const ArabicLetter* letterOf (juce::juce_wchar c) noexcept
{
    return inRange (c, firstTableLetter, lastTableLetter) ? &arabicLetters[(size_t) (c - firstTableLetter)] : nullptr;
}

Joining joiningOf (juce::juce_wchar c) noexcept
{
    const auto* letter = letterOf (c);
    return letter != nullptr ? letter->joining : Joining::none;
}

bool joinsToFollowing (Joining j) noexcept
{
    return j == Joining::dual || j == Joining::causing;
}

bool joinsToPreceding (Joining j) noexcept
{
    return j != Joining::none;
}

/** The index of the nearest letter before (step -1) or after (step +1) i that is not a transparent mark, or -1. */
int neighbour (const Characters& line, int i, int step) noexcept
{
    for (int j = i + step; j >= 0 && j < (int) line.size(); j += step)
        if (!isTransparent (line[(size_t) j]))
            return j;
    return -1;
}

//==============================================================================
// Bidirectional classes and levels

enum class Bidi : std::uint8_t
{
    L,
    R,
    AL,
    EN,
    AN,
    ES,
    ET,
    CS,
    NSM,
    WS,
    ON
};

Bidi asciiClass (juce::juce_wchar c) noexcept
{
    if (c >= '0' && c <= '9')
        return Bidi::EN;
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))
        return Bidi::L;
    switch (c)
    {
        case '+':
        case '-':
            return Bidi::ES;
        case '#':
        case '$':
        case '%':
            return Bidi::ET;
        case ',':
        case '.':
        case '/':
        case ':':
            return Bidi::CS;
        case ' ':
        case '\t':
            return Bidi::WS;
        default:
            return Bidi::ON;
    }
}

Bidi arabicBlockClass (juce::juce_wchar c) noexcept
{
    if (inRange (c, 0x0660, 0x0669) || c == 0x066B || c == 0x066C || inRange (c, 0x0600, 0x0605))
        return Bidi::AN;
    if (inRange (c, 0x06F0, 0x06F9))
        return Bidi::EN;
    if (c == 0x060C)
        return Bidi::CS;
    if (isTransparent (c))
        return Bidi::NSM;
    return Bidi::AL;
}

bool isDevanagariMark (juce::juce_wchar c) noexcept
{
    return inRange (c, 0x0900, 0x0902) || c == 0x093A || c == 0x093C || inRange (c, 0x0941, 0x0948) || c == 0x094D ||
           inRange (c, 0x0951, 0x0957) || inRange (c, 0x0962, 0x0963);
}

bool isThaiMark (juce::juce_wchar c) noexcept
{
    return c == 0x0E31 || inRange (c, 0x0E34, 0x0E3A) || inRange (c, 0x0E47, 0x0E4E);
}

/** The bidirectional class of a character for the scripts and symbols the editor draws. */
Bidi classOf (juce::juce_wchar c) noexcept
{
    if (c < 0x80)
        return asciiClass (c);
    if (c == 0x00A0)
        return Bidi::CS;
    if (inRange (c, 0x00A2, 0x00A5) || c == 0x00B0 || c == 0x00B1)
        return Bidi::ET;
    if (c == 0x00B2 || c == 0x00B3 || c == 0x00B9)
        return Bidi::EN;
    if (inRange (c, 0x00A1, 0x00BF) || c == 0x00D7 || c == 0x00F7)
        return Bidi::ON;
    if (inRange (c, 0x0300, 0x036F))
        return Bidi::NSM;
    if (inRange (c, 0x0591, 0x05C7))
        return (c == 0x05BE || c == 0x05C0 || c == 0x05C3 || c == 0x05C6) ? Bidi::R : Bidi::NSM;
    if (inRange (c, 0x05C8, 0x05FF) || inRange (c, 0xFB1D, 0xFB4F))
        return Bidi::R;
    if (inRange (c, 0x0600, 0x06FF))
        return arabicBlockClass (c);
    if (inRange (c, 0x0750, 0x077F) || inRange (c, 0x08A0, 0x08FF) || inRange (c, 0xFB50, 0xFDFF) ||
        inRange (c, 0xFE70, 0xFEFE))
        return Bidi::AL;
    if (isDevanagariMark (c) || isThaiMark (c))
        return Bidi::NSM;
    if (c == 0x0E3F || inRange (c, 0x20A0, 0x20CF) || inRange (c, 0x2030, 0x2034))
        return Bidi::ET;
    if (inRange (c, 0x2000, 0x200A) || c == 0x3000)
        return Bidi::WS;
    if (c == 0x200E)
        return Bidi::L;
    if (c == 0x200F)
        return Bidi::R;
    if (c == 0x2212)
        return Bidi::ES;
    if (inRange (c, 0x200B, 0x200D) || inRange (c, 0x2010, 0x2027) || inRange (c, 0x2190, 0x21FF))
        return Bidi::ON;
    return Bidi::L;
}

bool isStrong (Bidi b) noexcept
{
    return b == Bidi::L || b == Bidi::R || b == Bidi::AL;
}

bool isNeutral (Bidi b) noexcept
{
    return b == Bidi::WS || b == Bidi::ON;
}

/** The strong direction a class counts as beside neutrals: numbers count as right-to-left. */
Bidi directionForNeutrals (Bidi b) noexcept
{
    return (b == Bidi::L) ? Bidi::L : Bidi::R;
}

/** The first strong class before index i, or the paragraph's direction. */
Bidi strongBefore (const std::vector<Bidi>& types, int i, Bidi paragraph) noexcept
{
    for (int j = i - 1; j >= 0; --j)
        if (isStrong (types[(size_t) j]))
            return types[(size_t) j];
    return paragraph;
}

void resolveWeakTypes (std::vector<Bidi>& types, Bidi paragraph)
{
    const int n = (int) types.size();
    // Marks take the class of what they sit on; numbers after Arabic letters are Arabic numbers.
    for (int i = 0; i < n; ++i)
        if (types[(size_t) i] == Bidi::NSM)
            types[(size_t) i] = i == 0 ? paragraph : types[(size_t) i - 1];
    for (int i = 0; i < n; ++i)
        if (types[(size_t) i] == Bidi::EN && strongBefore (types, i, paragraph) == Bidi::AL)
            types[(size_t) i] = Bidi::AN;
    std::replace (types.begin(), types.end(), Bidi::AL, Bidi::R);

    // One separator between two numbers of a kind joins them: 1.5, 3/8, 1+2.
    for (int i = 1; i + 1 < n; ++i)
    {
        const auto before = types[(size_t) i - 1], after = types[(size_t) i + 1];
        auto& t = types[(size_t) i];
        if (before == Bidi::EN && after == Bidi::EN && (t == Bidi::ES || t == Bidi::CS))
            t = Bidi::EN;
        else if (before == Bidi::AN && after == Bidi::AN && t == Bidi::CS)
            t = Bidi::AN;
    }
    // Terminators (%, currency) next to a number belong to it.
    for (int i = 0; i < n; ++i)
    {
        if (types[(size_t) i] != Bidi::ET)
            continue;
        int end = i;
        while (end < n && types[(size_t) end] == Bidi::ET)
            ++end;
        const bool touchesNumber =
            (i > 0 && types[(size_t) i - 1] == Bidi::EN) || (end < n && types[(size_t) end] == Bidi::EN);
        if (touchesNumber)
            std::fill (types.begin() + i, types.begin() + end, Bidi::EN);
        i = end - 1;
    }
    for (auto& t : types)
        if (t == Bidi::ES || t == Bidi::ET || t == Bidi::CS)
            t = Bidi::ON;
    // Numbers in left-to-right text are simply left-to-right.
    for (int i = 0; i < n; ++i)
        if (types[(size_t) i] == Bidi::EN && strongBefore (types, i, paragraph) == Bidi::L)
            types[(size_t) i] = Bidi::L;
}

void resolveNeutralTypes (std::vector<Bidi>& types, Bidi paragraph)
{
    const int n = (int) types.size();
    for (int i = 0; i < n; ++i)
    {
        if (!isNeutral (types[(size_t) i]))
            continue;
        int end = i;
        while (end < n && isNeutral (types[(size_t) end]))
            ++end;
        const auto before = i > 0 ? directionForNeutrals (types[(size_t) i - 1]) : paragraph;
        const auto after = end < n ? directionForNeutrals (types[(size_t) end]) : paragraph;
        std::fill (types.begin() + i, types.begin() + end, before == after ? before : paragraph);
        i = end - 1;
    }
}

/** A right-to-left letter's marks come before it once the run is reversed; glyphs
    are drawn one after another, so a mark must follow its letter to sit on it.
    Reversing each letter-and-marks group now keeps it in order after the run's reversal. */
void keepMarksAfterTheirLetters (std::vector<juce::juce_wchar>& characters,
                                 const std::vector<Bidi>& originalTypes,
                                 const std::vector<int>& levels)
{
    const int n = (int) characters.size();
    for (int i = 1; i < n; ++i)
    {
        const auto level = levels[(size_t) i];
        if (originalTypes[(size_t) i] != Bidi::NSM || (level & 1) == 0 || originalTypes[(size_t) i - 1] == Bidi::NSM ||
            levels[(size_t) i - 1] != level)
            continue;
        int end = i;
        while (end < n && originalTypes[(size_t) end] == Bidi::NSM && levels[(size_t) end] == level)
            ++end;
        std::reverse (characters.begin() + i - 1, characters.begin() + end);
        i = end - 1;
    }
}

juce::juce_wchar mirrored (juce::juce_wchar c) noexcept
{
    switch (c)
    {
        case '(':
            return ')';
        case ')':
            return '(';
        case '[':
            return ']';
        case ']':
            return '[';
        case '{':
            return '}';
        case '}':
            return '{';
        case '<':
            return '>';
        case '>':
            return '<';
        case 0x00AB:
            return 0x00BB;
        case 0x00BB:
            return 0x00AB;
        default:
            return c;
    }
}

//==============================================================================
// Devanagari

constexpr juce::juce_wchar shortI = 0x093F;
constexpr juce::juce_wchar virama = 0x094D;
constexpr juce::juce_wchar nukta = 0x093C;

bool isDevanagariConsonant (juce::juce_wchar c) noexcept
{
    return inRange (c, 0x0915, 0x0939) || inRange (c, 0x0958, 0x095F) || inRange (c, 0x0978, 0x097F);
}

/** The index where the consonant cluster ending just before i starts, or -1. */
int clusterStart (const Characters& line, int i) noexcept
{
    int j = i - 1;
    if (j >= 0 && line[(size_t) j] == nukta)
        --j;
    if (j < 0 || !isDevanagariConsonant (line[(size_t) j]))
        return -1;
    // Earlier consonants joined by a virama (with a nukta of their own) belong to the cluster.
    while (true)
    {
        int k = j - 1;
        if (k < 0 || line[(size_t) k] != virama)
            break;
        --k;
        if (k >= 0 && line[(size_t) k] == nukta)
            --k;
        if (k < 0 || !isDevanagariConsonant (line[(size_t) k]))
            break;
        j = k;
    }
    return j;
}

bool needsShaping (const juce::String& text) noexcept
{
    for (auto p = text.getCharPointer(); !p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        if (inRange (c, 0x0590, 0x08FF) || inRange (c, 0xFB1D, 0xFEFE) || c == shortI)
            return true;
    }
    return false;
}
} // namespace

juce::String joinArabicLetters (const juce::String& line)
{
    const auto in = toCharacters (line);
    Characters out;
    out.reserve (in.size());
    for (int i = 0; i < (int) in.size(); ++i)
    {
        const auto c = in[(size_t) i];
        const auto* letter = letterOf (c);
        if (letter == nullptr || letter->isolatedForm == 0)
        {
            out.push_back (c);
            continue;
        }
        const auto previous = neighbour (in, i, -1);
        const auto next = neighbour (in, i, +1);
        const bool joinsBefore =
            previous >= 0 && joinsToFollowing (joiningOf (in[(size_t) previous])) && joinsToPreceding (letter->joining);

        if (c == lam && next >= 0 && lamAlefLigature (in[(size_t) next]) != 0)
        {
            out.push_back (lamAlefLigature (in[(size_t) next]) + (joinsBefore ? finalOffset : isolatedOffset));
            // Marks between the two letters stay; the alef itself is part of the ligature.
            for (int j = i + 1; j < next; ++j)
                out.push_back (in[(size_t) j]);
            i = next;
            continue;
        }

        const bool joinsAfter =
            next >= 0 && joinsToFollowing (letter->joining) && joinsToPreceding (joiningOf (in[(size_t) next]));
        const int offset = joinsBefore && joinsAfter ? medialOffset
                           : joinsBefore             ? finalOffset
                           : joinsAfter              ? initialOffset
                                                     : isolatedOffset;
        out.push_back (letter->isolatedForm + (juce::juce_wchar) offset);
    }
    return toString (out);
}

juce::String reorderLineForDisplay (const juce::String& line)
{
    auto characters = toCharacters (line);
    const int n = (int) characters.size();
    std::vector<Bidi> types ((size_t) n);
    for (int i = 0; i < n; ++i)
        types[(size_t) i] = classOf (characters[(size_t) i]);

    const auto firstStrong = std::find_if (types.begin(), types.end(), isStrong);
    const bool rightToLeftParagraph = firstStrong != types.end() && *firstStrong != Bidi::L;
    const auto paragraph = rightToLeftParagraph ? Bidi::R : Bidi::L;
    const auto originalTypes = types;
    resolveWeakTypes (types, paragraph);
    resolveNeutralTypes (types, paragraph);

    const int paragraphLevel = rightToLeftParagraph ? 1 : 0;
    std::vector<int> levels ((size_t) n);
    for (int i = 0; i < n; ++i)
    {
        const auto t = types[(size_t) i];
        if (paragraphLevel == 0)
            levels[(size_t) i] = t == Bidi::R ? 1 : (t == Bidi::AN || t == Bidi::EN) ? 2 : 0;
        else
            levels[(size_t) i] = t == Bidi::R ? 1 : 2;
    }
    // White space at the end of the line stays at the paragraph's level.
    for (int i = n - 1; i >= 0 && originalTypes[(size_t) i] == Bidi::WS; --i)
        levels[(size_t) i] = paragraphLevel;

    for (int i = 0; i < n; ++i)
        if ((levels[(size_t) i] & 1) != 0)
            characters[(size_t) i] = mirrored (characters[(size_t) i]);
    keepMarksAfterTheirLetters (characters, originalTypes, levels);

    const int highest = n > 0 ? *std::max_element (levels.begin(), levels.end()) : 0;
    for (int level = highest; level >= 1; --level)
        for (int i = 0; i < n; ++i)
        {
            if (levels[(size_t) i] < level)
                continue;
            int end = i;
            while (end < n && levels[(size_t) end] >= level)
                ++end;
            std::reverse (characters.begin() + i, characters.begin() + end);
            i = end;
        }
    return toString (characters);
}

juce::String placeDevanagariShortI (const juce::String& line)
{
    auto characters = toCharacters (line);
    for (int i = 0; i < (int) characters.size(); ++i)
    {
        if (characters[(size_t) i] != shortI)
            continue;
        const auto start = clusterStart (characters, i);
        if (start < 0)
            continue;
        std::rotate (characters.begin() + start, characters.begin() + i, characters.begin() + i + 1);
    }
    return toString (characters);
}

bool containsRightToLeftLetters (const juce::String& text)
{
    for (auto p = text.getCharPointer(); !p.isEmpty();)
    {
        const auto b = classOf (p.getAndAdvance());
        if (b == Bidi::R || b == Bidi::AL)
            return true;
    }
    return false;
}

juce::String shapeForDisplay (const juce::String& logicalText)
{
    if (!needsShaping (logicalText))
        return logicalText;
    juce::StringArray lines;
    lines.addTokens (logicalText, "\n", {});
    for (auto& line : lines)
        line = reorderLineForDisplay (joinArabicLetters (placeDevanagariShortI (line)));
    return lines.joinIntoString ("\n");
}

} // namespace velmor::ui
