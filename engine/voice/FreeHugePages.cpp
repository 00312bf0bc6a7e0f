#include "engine/voice/FreeHugePages.h"

#include <cstdio>
#include <limits>

#if defined(__linux__)
#include <unistd.h>
#endif

namespace velmor
{

namespace
{

bool isSpace (char c) noexcept
{
    return c == ' ' || c == '\t';
}

/** Moves past blanks, then reads one unsigned decimal from text at position at.
    False when none starts there or it overflows. */
bool readCount (std::string_view line, std::size_t& at, std::size_t& value) noexcept
{
    while (at < line.size() && isSpace (line[at]))
        ++at;
    if (at == line.size() || line[at] < '0' || line[at] > '9')
        return false;

    value = 0;
    for (; at < line.size() && line[at] >= '0' && line[at] <= '9'; ++at)
    {
        const auto digit = static_cast<std::size_t> (line[at] - '0');
        if (value > (std::numeric_limits<std::size_t>::max() - digit) / 10)
            return false;
        value = value * 10 + digit;
    }
    return true;
}

/** The huge pages one "Node N, zone NAME c0 c1 ..." line holds; 0 for any other line. */
std::size_t hugePagesOfLine (std::string_view line, int hugePageOrder) noexcept
{
    constexpr std::string_view zoneMark = ", zone";
    if (line.substr (0, 5) != "Node ")
        return 0;
    const auto mark = line.find (zoneMark);
    if (mark == std::string_view::npos)
        return 0;

    std::size_t at = mark + zoneMark.size();
    while (at < line.size() && isSpace (line[at]))
        ++at;
    const std::size_t nameStart = at;
    while (at < line.size() && !isSpace (line[at]))
        ++at;
    const auto zone = line.substr (nameStart, at - nameStart);
    if (zone.empty() || zone == "DMA")
        return 0;

    std::size_t total = 0, count = 0;
    int order = 0;
    for (; readCount (line, at, count); ++order)
    {
        if (order < hugePageOrder)
            continue;
        const int above = order - hugePageOrder;
        if (above >= std::numeric_limits<std::size_t>::digits ||
            count > (std::numeric_limits<std::size_t>::max() >> above))
            return 0;
        const std::size_t pages = count << above;
        if (pages > std::numeric_limits<std::size_t>::max() - total)
            return 0;
        total += pages;
    }

    // Anything after the counts but blanks, or no counts at all, is not a zone line.
    while (at < line.size() && isSpace (line[at]))
        ++at;
    return at == line.size() && order > 0 ? total : 0;
}

} // namespace

std::size_t freeHugePagesInBuddyInfo (std::string_view text, int hugePageOrder) noexcept
{
    if (hugePageOrder < 0)
        return 0;

    std::size_t total = 0;
    while (!text.empty())
    {
        const auto end = text.find ('\n');
        if (end == std::string_view::npos)
            break; // a line the text cuts off
        const std::size_t pages = hugePagesOfLine (text.substr (0, end), hugePageOrder);
        total = pages > std::numeric_limits<std::size_t>::max() - total ? std::numeric_limits<std::size_t>::max()
                                                                        : total + pages;
        text.remove_prefix (end + 1);
    }
    return total;
}

std::size_t freeHugePages() noexcept
{
#if defined(__linux__)
    constexpr long smallPageBytes = 4096;
    constexpr int hugePageOrder = 9; // 2 MB in 4 KB pages
    if (::sysconf (_SC_PAGESIZE) != smallPageBytes)
        return 0;

    std::FILE* file = std::fopen ("/proc/buddyinfo", "r");
    if (file == nullptr)
        return 0;

    // A few lines per memory node; text past the buffer is left out, which
    // can only count too few.
    char text[16384];
    const std::size_t length = std::fread (text, 1, sizeof (text), file);
    std::fclose (file);
    return freeHugePagesInBuddyInfo (std::string_view (text, length), hugePageOrder);
#else
    return 0;
#endif
}

} // namespace velmor
