#pragma once

#include <juce_core/juce_core.h>

namespace velmor::services::distribution
{

/** A release version "major.minor.patch" as releases are numbered.

    The text form is strict so that two spellings never name one release:
    exactly three parts separated by ".", at most 17 characters in all, each
    part 1 to 5 decimal digits without a leading zero (unless it is "0") and
    at most 65,535. Any thread; plain value. */
struct ReleaseVersion
{
    int major = 0;
    int minor = 0;
    int patch = 0;
    bool valid = false;
};

/** The version the text names; valid is false for any text outside the form above. */
ReleaseVersion parseReleaseVersion (const juce::String& text);

/** Negative, 0 or positive as a is lower than, equal to or higher than b (major first). */
int compareReleaseVersions (const ReleaseVersion& a, const ReleaseVersion& b) noexcept;

/** True when both texts parse and `candidate` is the higher release. */
bool isHigherRelease (const juce::String& candidate, const juce::String& reference);

} // namespace velmor::services::distribution
