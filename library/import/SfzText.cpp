/*
 * Reads SFZ text into one opcode map per region and converts single opcode values to numbers,
 * notes or strings. Text flows from the loaded file through comment removal into a token scan;
 * each token goes to a section stack that decides which map receives the opcodes. A region copies
 * the inherited maps at its header, so opcodes of a section must stand before the regions that
 * should get them. The typed getters are independent of the scan: they look up one name, return
 * the fallback when it is absent and throw when the text is malformed or out of range.
 */
#include "library/import/SfzText.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

namespace velmor
{

namespace
{

[[noreturn]] void fail (const juce::String& sentence)
{
    throw std::runtime_error (sentence.toStdString());
}

[[noreturn]] void failInvalid (const juce::String& name, const juce::String& value)
{
    fail ("Invalid SFZ " + name + ": " + value);
}

//==============================================================================
// Lines

/** The text with comments cut and each line trimmed; a line that starts with
    "#" is an include or define directive, which is refused. */
juce::String withoutComments (const juce::String& text)
{
    juce::StringArray lines;
    lines.addLines (text);

    juce::String joined;
    for (const auto& raw : lines)
    {
        // The cut is made wherever "//" stands, inside a value too: "sample=a//b.wav" is read as
        // "sample=a".
        const auto comment = raw.indexOf ("//");
        const auto line = (comment >= 0 ? raw.substring (0, comment) : raw).trim();

        // Tested after trimming, so an indented directive is caught as well, while a "#" further
        // along the line, as in "key=c#4", is left alone.
        if (line.startsWithChar ('#'))
            fail ("SFZ include and macro directives are not supported.");

        // The line break stays as white space, which lets an opcode at the start of the next line
        // be recognised as a new token.
        joined << line << '\n';
    }
    return joined;
}

//==============================================================================
// Tokens

bool isSpace (char c) noexcept
{
    // Compares plain ASCII instead of calling std::isspace, which depends on the locale and is
    // undefined for negative char values such as UTF-8 bytes may have.
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

bool isLetter (char c) noexcept
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

bool isNameCharacter (char c) noexcept
{
    return isLetter (c) || (c >= '0' && c <= '9');
}

/** One token: a section header ("<name" before its ">") or an opcode name
    with everything up to and including its "=". */
struct Token
{
    bool header = false;
    size_t begin = 0; ///< first character of the match
    size_t end = 0;   ///< one past the match
    std::string name;
};

/** Header at `at`: "<" and letters directly followed by ">". */
bool matchHeader (const std::string& text, size_t at, Token& token)
{
    if (text[at] != '<')
        return false;

    auto i = at + 1;
    while (i < text.size() && isLetter (text[i]))
        ++i;

    if (i == at + 1 || i >= text.size() || text[i] != '>')
        return false;

    // `end` is the position of ">" itself. The next search starts there and uses that character as
    // the boundary before an opcode, so "<region>key=60" works without a space.
    token = { true, at, i, text.substr (at + 1, i - at - 1) };
    return true;
}

/** Opcode name starting exactly at `at`, then optional white space and "=". */
bool matchAssignment (const std::string& text, size_t matchBegin, size_t at, Token& token)
{
    // The length test is needed because nextToken passes `at` + 1, which may lie past the last
    // character.
    if (at >= text.size() || !isLetter (text[at]))
        return false;

    auto i = at + 1;
    while (i < text.size() && isNameCharacter (text[i]))
        ++i;

    // Kept before the white space is skipped, so "key = 60" yields the name "key" without the
    // blank.
    const auto nameEnd = i;
    while (i < text.size() && isSpace (text[i]))
        ++i;

    if (i >= text.size() || text[i] != '=')
        return false;

    token = { false, matchBegin, i + 1, text.substr (at, nameEnd - at) };
    return true;
}

/** The first token at or after `from`. An opcode name counts only at the
    very start of the text or right after white space or a header's ">", so
    "sample=a=b.wav" keeps "a=b.wav" as one value. */
bool nextToken (const std::string& text, size_t from, Token& token)
{
    // A value is not matched itself; it is what lies between two tokens. In "sample=my piano.wav
    // key=60" the blank before "piano" starts no assignment, as "." follows the name instead of
    // "=", so the value is "my piano.wav".
    for (auto at = from; at < text.size(); ++at)
    {
        if (matchHeader (text, at, token))
            return true;

        if (at == 0 && matchAssignment (text, 0, 0, token))
            return true;

        if ((isSpace (text[at]) || text[at] == '>') && matchAssignment (text, at, at + 1, token))
            return true;
    }
    return false;
}

juce::String valueText (const std::string& text, size_t begin, size_t end)
{
    // Trimming comes first, so the quotes are found at the ends; blanks inside the quotes are then
    // kept.
    auto value = juce::String::fromUTF8 (text.data() + begin, (int) (end - begin)).trim();

    if (value.length() >= 2 && value.startsWithChar ('"') && value.endsWithChar ('"'))
        value = value.substring (1, value.length() - 1);

    return value;
}

//==============================================================================
// Sections

/** The maps of the sections a region inherits from and the header counter
    that tells round-robin sets apart. */
class SectionStack
{
public:
    // A new header empties its own map and those below it: a new group forgets the last group, and
    // a new global also forgets master and group. Control is not emptied and does not advance the
    // counter.
    void header (const juce::String& name)
    {
        if (name == "control")
            current = &control;
        else if (name == "global")
            restart (global, { &global, &master, &group });
        else if (name == "master")
            restart (master, { &master, &group });
        else if (name == "group")
            restart (group, { &group });
        else if (name == "region")
            startRegion();
        else
            fail ("Unsupported SFZ section: " + name);
    }

    // Writes to the section opened last, or to global before any header. A repeated opcode
    // replaces the earlier value.
    void opcode (const juce::String& name, const juce::String& value) { (*current)[name] = value; }

    std::vector<SfzRegion> finish()
    {
        if (regions.empty())
            fail ("The SFZ file has no sample regions.");
        return std::move (regions);
    }

private:
    void restart (SfzRegion& section, std::initializer_list<SfzRegion*> cleared)
    {
        // Counting starts at 1, so the first global, master or group header gives 2. That keeps
        // inherited round-robin sets below a header apart from group 1.
        ++headerCount;
        for (auto* map : cleared)
            map->clear();
        current = &section;
    }

    void startRegion()
    {
        if ((int) regions.size() >= maximumSfzRegions)
            fail ("An instrument supports up to 1024 SFZ regions.");

        // Later layers overwrite earlier ones: volume=-6 in global and volume=-3 in group give -3.
        // The region's own opcodes arrive after this copy and so win over all layers.
        auto region = control;
        for (const auto* layer : { &global, &master, &group })
            for (const auto& [name, value] : *layer)
                region[name] = value;

        // Regions that inherit a round-robin length share the group of the
        // headers above them; one that sets the length itself gets group 1.
        if (region.count ("seq_length") != 0 && region.count ("velmor_sequence_group") == 0)
            region["velmor_sequence_group"] = juce::String (headerCount);

        regions.push_back (std::move (region));
        // Taken anew after each push_back, because a growing vector moves its elements and would
        // leave an older pointer dangling.
        current = &regions.back();
    }

    SfzRegion control, global, master, group;
    std::vector<SfzRegion> regions;
    // Points into this object, so a copied SectionStack would still write to the maps of the
    // original.
    SfzRegion* current = &global;
    int headerCount = 1;
};

const juce::String* findOpcode (const SfzRegion& region, const juce::String& name)
{
    const auto found = region.find (name);
    return found != region.end() ? &found->second : nullptr;
}

/** Digits after an optional "+" and an optional "-"; nothing else. */
bool parseWholeInteger (const juce::String& text, long long& value)
{
    auto s = text.toStdString();
    size_t i = 0;
    if (i < s.size() && s[i] == '+')
        ++i;
    const bool negative = i < s.size() && s[i] == '-';
    if (negative)
        ++i;
    // Refuses empty text and a sign without digits.
    if (i >= s.size())
        return false;

    long long magnitude = 0;
    constexpr long long limit = std::numeric_limits<int>::max();
    for (; i < s.size(); ++i)
    {
        if (s[i] < '0' || s[i] > '9')
            return false;
        magnitude = magnitude * 10 + (s[i] - '0');
        // One more than the largest int is let through so that -2147483648 can be read; the
        // positive 2147483648 fails the final test. Stopping here keeps long digit strings from
        // overflowing `magnitude`.
        if (magnitude > limit + 1)
            return false; // no overflow: far beyond every opcode's range
    }
    value = negative ? -magnitude : magnitude;
    return value >= std::numeric_limits<int>::min() && value <= limit;
}

/** One whole decimal or scientific literal: digits with an optional point,
    an optional exponent; no hexadecimal, infinity or NaN spellings. */
bool isDecimalLiteral (const std::string& s)
{
    size_t i = 0;
    if (i < s.size() && s[i] == '-')
        ++i;

    int digits = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9')
        ++i, ++digits;
    if (i < s.size() && s[i] == '.')
        for (++i; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i)
            ++digits;
    // Digits on either side of the point are enough, so "5." and ".5" pass, while "-" and "." are
    // refused.
    if (digits == 0)
        return false;

    if (i < s.size() && (s[i] == 'e' || s[i] == 'E'))
    {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-'))
            ++i;
        int exponentDigits = 0;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9')
            ++i, ++exponentDigits;
        if (exponentDigits == 0)
            return false;
    }
    return i == s.size();
}

/** Semitones of a note letter above C. */
int letterSemitone (juce::juce_wchar letter) noexcept
{
    switch (juce::CharacterFunctions::toUpperCase (letter))
    {
        case 'C':
            return 0;
        case 'D':
            return 2;
        case 'E':
            return 4;
        case 'F':
            return 5;
        case 'G':
            return 7;
        case 'A':
            return 9;
        case 'B':
            return 11;
        default:
            return -1;
    }
}

// The octave limits are wider than the MIDI range, and the finished note is checked again: "b#-2"
// is 12 - 12 = 0 and passes, "c10" is 132 and is refused.
constexpr int lowestOctave = -2;
constexpr int highestOctave = 10;
constexpr int highestMidiNote = 127;
constexpr int semitonesPerOctave = 12;

} // namespace

//==============================================================================
std::vector<SfzRegion> parseSfzRegions (const juce::File& sfz)
{
    if (!sfz.hasFileExtension ("sfz") || !sfz.existsAsFile() || sfz.getSize() > maximumSfzFileBytes)
        fail ("Choose a valid SFZ file (up to 1 MiB).");

    juce::MemoryBlock bytes;
    // The size is checked again on the bytes read, since the file may have grown after the first
    // test.
    if (!sfz.loadFileAsData (bytes) || (juce::int64) bytes.getSize() > maximumSfzFileBytes)
        fail ("Choose a valid SFZ file (up to 1 MiB).");

    return parseSfzText (juce::String::createStringFromData (bytes.getData(), (int) bytes.getSize()));
}

std::vector<SfzRegion> parseSfzText (const juce::String& text)
{
    // Offsets are byte positions in UTF-8. Tokens begin and end at ASCII characters, so cutting a
    // value between them cannot split a multi-byte character.
    const auto joined = withoutComments (text).toStdString();
    SectionStack sections;

    Token token;
    bool found = nextToken (joined, 0, token);
    while (found)
    {
        Token next;
        // Looks one token ahead because a value ends where the next token begins, or at the end of
        // the text.
        const bool hasNext = nextToken (joined, token.end, next);
        const auto name = juce::String::fromUTF8 (token.name.data(), (int) token.name.size());

        if (token.header)
            sections.header (name);
        else
            sections.opcode (name, valueText (joined, token.end, hasNext ? next.begin : joined.size()));

        token = next;
        found = hasNext;
    }

    return sections.finish();
}

int parseSfzInteger (const juce::String& name, const juce::String& text, int minimum, int maximum)
{
    long long value = 0;
    if (!parseWholeInteger (text, value) || value < minimum || value > maximum)
        failInvalid (name, text);
    return (int) value;
}

int sfzIntOpcode (const SfzRegion& region, const juce::String& name, int fallback, int minimum, int maximum)
{
    const auto* text = findOpcode (region, name);
    return text != nullptr ? parseSfzInteger (name, *text, minimum, maximum) : fallback;
}

float sfzFloatOpcode (const SfzRegion& region, const juce::String& name, float fallback, float minimum, float maximum)
{
    const auto* text = findOpcode (region, name);
    if (text == nullptr)
        return fallback;

    auto literal = text->toStdString();
    if (!literal.empty() && literal[0] == '+')
        literal.erase (0, 1);

    double value = 0.0;
    const auto* last = literal.data() + literal.size();
    // Must come before std::from_chars, which would also accept spellings such as "inf" and "nan".
    // A leading "+" was removed because from_chars refuses it.
    if (!isDecimalLiteral (literal))
        failInvalid (name, *text);

    const auto [end, status] = std::from_chars (literal.data(), last, value);
    // The range is tested in double, before narrowing: 1.00000001 is refused for a maximum of 1,
    // although it would round to 1 as a float.
    if (status != std::errc() || end != last || !std::isfinite (value) || value < minimum || value > maximum)
        failInvalid (name, *text);

    return (float) value;
}

int sfzNoteOpcode (const SfzRegion& region, const juce::String& name, int fallback)
{
    const auto* text = findOpcode (region, name);
    if (text == nullptr)
        return fallback;

    // Empty text takes the number path, where the integer parser refuses it.
    const auto semitone = text->isEmpty() ? -1 : letterSemitone (text->getCharPointer()[0]);
    if (semitone < 0)
        return parseSfzInteger (name, *text, 0, highestMidiNote);

    int note = semitone;
    auto rest = text->substring (1);
    if (rest.startsWithChar ('#'))
        ++note, rest = rest.substring (1);
    else if (rest.startsWithChar ('b'))
        --note, rest = rest.substring (1);

    // C4 is 0 + 12 * 5 = 60, and both f#4 and gb4 give 6 + 60 = 66. The first letter was already
    // taken as the note, so "bb3" is B flat and "b3" is plain B.
    note += semitonesPerOctave * (parseSfzInteger ("octave", rest, lowestOctave, highestOctave) + 1);

    if (note < 0 || note > highestMidiNote)
        fail ("SFZ note is outside the MIDI range: " + *text);

    return note;
}

juce::String sfzStringOpcode (const SfzRegion& region, const juce::String& name, const juce::String& fallback)
{
    const auto* text = findOpcode (region, name);
    return text != nullptr ? *text : fallback;
}

} // namespace velmor
