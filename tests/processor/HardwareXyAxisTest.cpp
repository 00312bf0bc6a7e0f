/*
 * Covers the packing of one hardware axis into a 64-bit word and the saving of both axes as a
 * tree. sanitiseAndPack limits the axis it is given in place and returns the word; unpack turns a
 * word back into an axis, so the two together show what survives. The word keeps the range as two
 * 16-bit fractions of 65535, which costs a little precision. Reading a tree replaces whatever is
 * missing or foreign with defaults.
 */
#include "processor/HardwareXyState.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{

using velmor::HardwareXyAxis;
namespace hardwarexy = velmor::hardwarexy;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInfinity = std::numeric_limits<float>::infinity();

HardwareXyAxis makeAxis (int source, int controller, int channel, float minimum, float maximum, bool inverted = false)
{
    HardwareXyAxis axis;
    axis.source = source;
    axis.controller = controller;
    axis.channel = channel;
    axis.minimum = minimum;
    axis.maximum = maximum;
    axis.inverted = inverted;
    return axis;
}

// The minimum sits in bits 16 to 31 and the maximum in bits 32 to 47, each scaled so that 65535
// means 1.0.
uint64_t minimumBits (uint64_t word)
{
    return (word >> 16) & 0xffff;
}

uint64_t maximumBits (uint64_t word)
{
    return (word >> 32) & 0xffff;
}

struct SanitiseCase
{
    const char* label;
    HardwareXyAxis input;
    int source, controller, channel;
    uint64_t minimumBits, maximumBits;
};

TEST (HardwareXyAxisWord, SanitisesEveryFieldIntoRange)
{
    // A 14-bit pair also uses controller + 32, so its first half can be 31 at most. Fractions are
    // rounded: 0.5 gives 32767.5 and is stored as 32768, 0.001 gives 65.535 and is stored as 66.
    const SanitiseCase cases[] = {
        { "14-bit pair on controller 64 keeps 31", makeAxis (2, 64, 1, 0.0f, 1.0f), 2, 31, 1, 0, 65535 },
        { "source 7 is no source", makeAxis (7, 10, 1, 0.0f, 1.0f), 0, 10, 1, 0, 65535 },
        { "negative source is no source", makeAxis (-1, 10, 1, 0.0f, 1.0f), 0, 10, 1, 0, 65535 },
        { "controller 200 keeps 127", makeAxis (1, 200, 1, 0.0f, 1.0f), 1, 127, 1, 0, 65535 },
        { "negative controller keeps 0", makeAxis (1, -5, 1, 0.0f, 1.0f), 1, 0, 1, 0, 65535 },
        { "channel 20 keeps 16", makeAxis (1, 1, 20, 0.0f, 1.0f), 1, 1, 16, 0, 65535 },
        { "channel -3 keeps 0", makeAxis (1, 1, -3, 0.0f, 1.0f), 1, 1, 0, 0, 65535 },
        { "gap below 0.001 is the full range", makeAxis (1, 1, 1, 0.5f, 0.5005f), 1, 1, 1, 0, 65535 },
        { "1.2..1.5 clamps to a gap just below 0.001", makeAxis (1, 1, 1, 1.2f, 1.5f), 1, 1, 1, 0, 65535 },
        { "0.2..0.8 survives", makeAxis (1, 1, 1, 0.2f, 0.8f), 1, 1, 1, 13107, 52428 },
        { "NaN minimum is the full range", makeAxis (1, 1, 1, kNaN, 0.5f), 1, 1, 1, 0, 65535 },
        { "infinite maximum is the full range", makeAxis (1, 1, 1, 0.2f, kInfinity), 1, 1, 1, 0, 65535 },
        { "reversed range is the full range", makeAxis (1, 1, 1, 0.8f, 0.2f), 1, 1, 1, 0, 65535 },
        { "negative minimum clamps to 0", makeAxis (1, 1, 1, -0.5f, 0.5f), 1, 1, 1, 0, 32768 },
        { "smallest gap at the bottom survives", makeAxis (1, 1, 1, 0.0f, 0.001f), 1, 1, 1, 0, 66 },
        { "0.998..1 survives", makeAxis (1, 1, 1, 0.998f, 1.0f), 1, 1, 1, 65404, 65535 },
        { "0.9995..3 clamps to a gap below 0.001", makeAxis (1, 1, 1, 0.9995f, 3.0f), 1, 1, 1, 0, 65535 },
    };

    for (const auto& c : cases)
    {
        auto axis = c.input;
        const auto word = hardwarexy::sanitiseAndPack (axis);
        const auto unpacked = hardwarexy::unpack (word);

        EXPECT_EQ (unpacked.source, c.source) << c.label;
        EXPECT_EQ (unpacked.controller, c.controller) << c.label;
        EXPECT_EQ (unpacked.channel, c.channel) << c.label;
        EXPECT_EQ (minimumBits (word), c.minimumBits) << c.label;
        EXPECT_EQ (maximumBits (word), c.maximumBits) << c.label;
        EXPECT_EQ (word >> 48, 0u) << c.label;

        // The axis is sanitised in place to what the word holds.
        EXPECT_EQ (axis.source, c.source) << c.label;
        EXPECT_EQ (axis.controller, c.controller) << c.label;
        EXPECT_EQ (axis.channel, c.channel) << c.label;
        // One step of the stored range is about 1.5e-5, and rounding misses by half a step at
        // most, which stays within 1e-5.
        EXPECT_NEAR (axis.minimum, (float) c.minimumBits / 65535.0f, 1.0e-5f) << c.label;
        EXPECT_NEAR (axis.maximum, (float) c.maximumBits / 65535.0f, 1.0e-5f) << c.label;
    }
}

TEST (HardwareXyAxisWord, PacksTheFieldsAtTheirBits)
{
    auto axis = makeAxis (3, 5, 9, 0.25f, 0.75f, true);
    // The controller takes bits 0 to 6, the channel starts at bit 7, the source at bit 12, and the
    // inverted flag is bit 15. 0.25 * 65535 = 16383.75 rounds to 16384, and 0.75 * 65535 =
    // 49151.25 rounds to 49151.
    const uint64_t expected =
        5u | (9u << 7) | (3u << 12) | (1u << 15) | (uint64_t (16384) << 16) | (uint64_t (49151) << 32);

    EXPECT_EQ (hardwarexy::sanitiseAndPack (axis), expected);

    const auto unpacked = hardwarexy::unpack (expected);
    EXPECT_EQ (unpacked.source, 3);
    EXPECT_EQ (unpacked.controller, 5);
    EXPECT_EQ (unpacked.channel, 9);
    EXPECT_TRUE (unpacked.inverted);
    EXPECT_FLOAT_EQ (unpacked.minimum, 16384.0f / 65535.0f);
    EXPECT_FLOAT_EQ (unpacked.maximum, 49151.0f / 65535.0f);
}

TEST (HardwareXyAxisWord, EverySourceAndChannelSurvivesPacking)
{
    for (int source = 0; source <= 4; ++source)
    {
        for (int channel = 0; channel <= 16; ++channel)
        {
            for (const bool inverted : { false, true })
            {
                // For the pair source 127 would be cut to 31, so the highest controller that
                // survives is used.
                const int controller = source == 2 ? 31 : 127;
                auto axis = makeAxis (source, controller, channel, 0.0f, 1.0f, inverted);
                const auto unpacked = hardwarexy::unpack (hardwarexy::sanitiseAndPack (axis));

                // Full equality is possible because 0 and 1 are stored exactly; other limits may
                // come back rounded.
                EXPECT_EQ (unpacked, axis) << "source " << source << " channel " << channel;
            }
        }
    }
}

TEST (HardwareXyAxisWord, DefaultAxisListensToNothingOnController16)
{
    const auto axis = hardwarexy::unpack (hardwarexy::defaultAxisWord());

    EXPECT_EQ (axis, HardwareXyAxis());
    EXPECT_EQ (axis.source, 0);
    EXPECT_EQ (axis.controller, 16);
    EXPECT_EQ (axis.channel, 0);
    EXPECT_EQ (axis.minimum, 0.0f);
    EXPECT_EQ (axis.maximum, 1.0f);
    EXPECT_FALSE (axis.inverted);
}

//==============================================================================
juce::ValueTree treeOf (const char* xmlText)
{
    const auto xml = juce::parseXML (juce::String (xmlText));
    return xml != nullptr ? juce::ValueTree::fromXml (*xml) : juce::ValueTree();
}

TEST (HardwareXyTree, WritesVersionSwitchesAndTwoAxes)
{
    velmor::HardwareXySettings settings;
    // 0.25 and 0.5 are exact in binary, so the tree read back can be compared without tolerance.
    // Only Y is set; X has to come through with its defaults.
    settings.y = makeAxis (4, 0, 3, 0.25f, 0.5f, true);

    const auto tree = hardwarexy::toTree (settings);

    EXPECT_TRUE (tree.hasType ("HardwareXY"));
    EXPECT_EQ (tree.getPropertyName (0).toString(), "version");
    EXPECT_EQ ((int) tree["version"], 1);
    EXPECT_FALSE ((bool) tree["enabled"]);
    EXPECT_TRUE ((bool) tree["autoDepth"]);
    ASSERT_EQ (tree.getNumChildren(), 2);

    const auto y = tree.getChild (1);
    EXPECT_TRUE (y.hasType ("Axis"));
    // The order of the properties is part of the check, so inserting one in the middle breaks the
    // test.
    const juce::StringArray order{ "source", "controller", "channel", "inverted", "minimum", "maximum" };
    ASSERT_EQ (y.getNumProperties(), order.size());
    for (int i = 0; i < order.size(); ++i)
        EXPECT_EQ (y.getPropertyName (i).toString(), order[i]);

    EXPECT_EQ ((int) y["source"], 4);
    EXPECT_EQ ((int) y["channel"], 3);
    EXPECT_TRUE ((bool) y["inverted"]);
    EXPECT_DOUBLE_EQ ((double) y["maximum"], 0.5);
    EXPECT_EQ (hardwarexy::fromTree (tree), settings);
}

// The version is compared as a number, so "1.0" counts as 1, whereas a missing version or a word
// does not.
TEST (HardwareXyTree, ReadsOnlyVersionOneOfItsOwnType)
{
    const struct
    {
        const char* label;
        const char* xml;
        bool readable;
    } cases[] = {
        { "version 1", R"(<HardwareXY version="1"/>)", true },
        { "version written as 1.0", R"(<HardwareXY version="1.0"/>)", true },
        { "version 2", R"(<HardwareXY version="2"/>)", false },
        { "version missing", R"(<HardwareXY enabled="1"/>)", false },
        { "version not a number", R"(<HardwareXY version="one"/>)", false },
        { "another type", R"(<MidiXY version="1"/>)", false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (hardwarexy::isReadableTree (treeOf (c.xml)), c.readable) << c.label;
}

TEST (HardwareXyTree, MissingAndForeignChildrenKeepTheirDefaults)
{
    const auto oneAxis = hardwarexy::fromTree (treeOf (R"(<HardwareXY version="1"><Axis source="1"/></HardwareXY>)"));
    EXPECT_EQ (oneAxis.x.source, 1);
    EXPECT_EQ (oneAxis.x.controller, 16);
    EXPECT_EQ (oneAxis.y, HardwareXyAxis()) << "the second axis gets controller 16";

    // The fallback controller depends on whether the child exists. An Axis child without the
    // property gets 16 + its index, so 17 for Y, but an axis with no child at all keeps 16.
    const auto bare = hardwarexy::fromTree (treeOf (R"(<HardwareXY version="1"><Axis/><Axis/></HardwareXY>)"));
    EXPECT_EQ (bare.x.controller, 16);
    EXPECT_EQ (bare.y.controller, 17) << "an Axis child without a controller reads 16 + its position";
    EXPECT_FALSE (bare.enabled);
    EXPECT_TRUE (bare.autoDepth);

    // Places count all children, not just the Axis ones: the foreign child uses up place 0,
    // leaving X at its defaults, and the Axis behind it becomes Y.
    const auto foreignFirst =
        hardwarexy::fromTree (treeOf (R"(<HardwareXY version="1"><Note source="3"/><Axis source="3"/></HardwareXY>)"));
    EXPECT_EQ (foreignFirst.x, HardwareXyAxis());
    EXPECT_EQ (foreignFirst.y.source, 3);
}

} // namespace
