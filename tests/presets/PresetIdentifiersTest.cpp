/*
 * Checks the three ways a preset id is made: a readable slug for factory names, a 64-bit hash of
 * the path for user files without an id of their own, and a random one for new user presets. The
 * first two are compared with exact strings, because the same input must give the same id each
 * time; the random ones are checked for form and for repeats.
 */
#include "presets/PresetIdentifiers.h"

#include <gtest/gtest.h>

namespace
{

struct FactoryIdCase
{
    const char* label;
    std::string name;
    std::string expected;
};

// Letters are lowered, each run of other bytes becomes one dash, and no dash stays at either end.
// "  Soft -- Pad!! " thus gives soft-pad. If nothing is left, the slug is "preset", so differently
// named presets made only of punctuation share an id.
TEST (PresetIdentifiers, FactoryIdsAreSlugsOfTheNameBytes)
{
    const FactoryIdCase cases[] = {
        { "init", "Init", "factory:init" },
        { "blanks and punctuation", "  Soft -- Pad!! ", "factory:soft-pad" },
        { "digits", "Bass 808", "factory:bass-808" },
        { "punctuation only", "!!!", "factory:preset" },
        { "empty", "", "factory:preset" },
        { "non-ASCII letter",
          "P\xc3\xa4"
          "d",
          "factory:p-d" },
        { "leading separator", "--Lead", "factory:lead" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (velmor::makeFactoryPresetId (c.name), c.expected) << c.label;

    // The literal is split because a hex escape takes as many hex digits as follow, and d is one.
    // Both bytes of the accented letter fall into one run and give a single dash.
    EXPECT_EQ (velmor::factoryPresetIdForName (juce::String::fromUTF8 ("P\xc3\xa4"
                                                                       "d")),
               "factory:p-d");
}

TEST (PresetIdentifiers, LegacyIdsArePublishedFnv1aValues)
{
    // With no bytes to mix in, the result is the FNV-1a offset basis itself.
    EXPECT_EQ (velmor::legacyPresetIdFromBytes (""), "user:legacy:cbf29ce484222325");
    EXPECT_EQ (velmor::legacyPresetIdFromBytes ("a"), "user:legacy:af63dc4c8601ec8c");
    EXPECT_EQ (velmor::legacyPresetIdFromBytes ("foobar"), "user:legacy:85944171f73967e8");
}

TEST (PresetIdentifiers, LegacyIdOfAFileIgnoresTheSlashDirection)
{
    const auto path = juce::String ("/tmp/velmora/Presets/Pad.velmorapreset");
    // The id comes from the text of the full path, so moving or renaming a file gives it another
    // id. No file is created at this path here.
    EXPECT_EQ (velmor::makeLegacyUserPresetId (juce::File (path)),
               juce::String (velmor::legacyPresetIdFromBytes (path.toStdString())));
    EXPECT_EQ (
        velmor::legacyPresetIdFromBytes (path.replaceCharacter ('/', '\\').replaceCharacter ('\\', '/').toStdString()),
        velmor::legacyPresetIdFromBytes (path.toStdString()));
}

TEST (PresetIdentifiers, FreshUserIdsAreVersion4UuidsWithoutDashes)
{
    std::set<juce::String> seen;

    for (int i = 0; i < 64; ++i)
    {
        const auto id = velmor::makeFreshUserPresetId();
        // 5 characters for "user:" plus 32 hex digits. Stopping here on a wrong length keeps the
        // indexing below in range.
        ASSERT_EQ (id.length(), 37) << id;
        ASSERT_TRUE (id.startsWith ("user:"));
        const auto hex = id.substring (5);
        EXPECT_TRUE (hex.containsOnly ("0123456789abcdef")) << id;
        // Without dashes the version digit of a UUID is at position 12 and the variant digit at
        // 16. The variant's top two bits are 10, which leaves 8, 9, a or b.
        EXPECT_EQ (hex[12], '4') << id;
        EXPECT_TRUE (juce::String ("89ab").containsChar (hex[16])) << id;
        seen.insert (id);
    }

    EXPECT_EQ (seen.size(), 64u);
}

} // namespace
