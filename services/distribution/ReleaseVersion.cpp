/*
 * Turns version text into three bounded numbers and orders releases by those numbers, not by
 * spelling. Parsing yields either a fully checked value or a default one with valid false, and
 * isHigherRelease answers false unless both of its texts parse.
 */
#include "services/distribution/ReleaseVersion.h"

namespace velmor::services::distribution
{

namespace
{
/** "65535.65535.65535": the longest text the form allows. */
constexpr int maximumTextLength = 17;
constexpr int maximumPartDigits = 5;
constexpr int maximumPartValue = 65535;
constexpr int partCount = 3;

/** The value of one part, or -1 when it breaks the form. */
int parsePart (const juce::String& part)
{
    const auto digits = part.length();

    if (digits < 1 || digits > maximumPartDigits || !part.containsOnly ("0123456789"))
        return -1;

    if (digits > 1 && part[0] == '0')
        return -1;

    // The digit limit above keeps this at 99999 or less, so the conversion cannot overflow before
    // the range check: "65535" passes, "65536" gives -1.
    const auto value = part.getIntValue();
    return value <= maximumPartValue ? value : -1;
}
} // namespace

ReleaseVersion parseReleaseVersion (const juce::String& text)
{
    if (text.isEmpty() || text.length() > maximumTextLength)
        return {};

    // addTokens keeps empty pieces ("1..2" gives three), which parsePart then refuses.
    juce::StringArray parts;
    parts.addTokens (text, ".", {});

    if (parts.size() != partCount)
        return {};

    int values[partCount];

    for (int i = 0; i < partCount; ++i)
        if ((values[i] = parsePart (parts[i])) < 0)
            return {};

    return { values[0], values[1], values[2], true };
}

// The valid flag is not looked at, so a failed parse compares as 0.0.0. Parts compare as numbers:
// 1.10.0 is above 1.9.9 because 10 > 9.
int compareReleaseVersions (const ReleaseVersion& a, const ReleaseVersion& b) noexcept
{
    if (a.major != b.major)
        return a.major < b.major ? -1 : 1;

    if (a.minor != b.minor)
        return a.minor < b.minor ? -1 : 1;

    if (a.patch != b.patch)
        return a.patch < b.patch ? -1 : 1;

    return 0;
}

bool isHigherRelease (const juce::String& candidate, const juce::String& reference)
{
    const auto a = parseReleaseVersion (candidate);
    const auto b = parseReleaseVersion (reference);
    return a.valid && b.valid && compareReleaseVersions (a, b) > 0;
}

} // namespace velmor::services::distribution
