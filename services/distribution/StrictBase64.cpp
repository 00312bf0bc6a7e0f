#include "services/distribution/StrictBase64.h"

#include <array>
#include <cstdint>

namespace velmor::services::distribution
{

namespace
{
constexpr size_t groupCharacters = 4;
constexpr size_t groupBytes = 3;
constexpr int notInAlphabet = -1;
constexpr char pad = '=';

/** The 6-bit value of each character of the alphabet; -1 elsewhere. */
constexpr std::array<int8_t, 256> makeDecodeTable()
{
    std::array<int8_t, 256> table{};

    for (auto& entry : table)
        entry = notInAlphabet;

    constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

    for (size_t i = 0; i < alphabet.size(); ++i)
        table[(unsigned char) alphabet[i]] = (int8_t) i;

    return table;
}

constexpr auto decodeTable = makeDecodeTable();

int valueOf (char c) noexcept
{
    return decodeTable[(unsigned char) c];
}
} // namespace

std::optional<juce::MemoryBlock> decodeBase64 (std::string_view text)
{
    if (text.empty() || text.size() % groupCharacters != 0)
        return std::nullopt;

    const auto groups = text.size() / groupCharacters;
    const auto lastGroup = text.substr (text.size() - groupCharacters);
    const size_t pads = lastGroup[3] != pad ? 0 : (lastGroup[2] == pad ? 2 : 1);

    juce::MemoryOutputStream out (groups * groupBytes);

    for (size_t g = 0; g < groups; ++g)
    {
        const auto group = text.substr (g * groupCharacters, groupCharacters);
        const bool isLast = g + 1 == groups;
        const auto dataCharacters = groupCharacters - (isLast ? pads : 0);

        uint32_t bits = 0;

        for (size_t i = 0; i < groupCharacters; ++i)
        {
            int value = 0;

            if (i < dataCharacters)
            {
                value = valueOf (group[i]);

                if (value == notInAlphabet)
                    return std::nullopt; // "=" inside the data counts as outside the alphabet
            }

            bits = (bits << 6) | (uint32_t) value;
        }

        // A pad leaves the low bits of the last data character unused: 4 bits with two pads,
        // 2 bits with one. They must be zero, or two spellings would decode alike.
        if (isLast && pads == 2 && (valueOf (group[1]) & 0x0f) != 0)
            return std::nullopt;

        if (isLast && pads == 1 && (valueOf (group[2]) & 0x03) != 0)
            return std::nullopt;

        const auto bytes = groupBytes - (isLast ? pads : 0);

        for (size_t i = 0; i < bytes; ++i)
            out.writeByte ((char) ((bits >> (16 - 8 * i)) & 0xff));
    }

    return out.getMemoryBlock();
}

} // namespace velmor::services::distribution
