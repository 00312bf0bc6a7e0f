// The hardware XY settings: sanitising and packing of the axis words, their
// tree form "HardwareXY", and the processor operations that store, apply, write
// and read them.

#include "processor/HardwareXyState.h"

#include "processor/SceneTargetWords.h"
#include "processor/StateValueReaders.h"
#include "processor/VelmoraAudioProcessor.h"

#include <cmath>

namespace velmor
{
namespace hardwarexy
{
namespace
{

// These names are the saved format: toTree writes them and fromTree looks them up. A renamed
// property would be missing from trees saved earlier and read as its fallback.
const juce::Identifier kTreeType{ "HardwareXY" };
const juce::Identifier kAxisType{ "Axis" };
const juce::Identifier kVersion{ "version" };
const juce::Identifier kEnabled{ "enabled" };
const juce::Identifier kAutoDepth{ "autoDepth" };
const juce::Identifier kSource{ "source" };
const juce::Identifier kController{ "controller" };
const juce::Identifier kChannel{ "channel" };
const juce::Identifier kInverted{ "inverted" };
const juce::Identifier kMinimum{ "minimum" };
const juce::Identifier kMaximum{ "maximum" };

static constexpr int kTreeVersion = 1;
// Sources above this become sourceNone in sanitiseAndPack, so a new source constant has to move
// this bound too. The word's three source bits hold values up to 7.
static constexpr int kLastSource = HardwareXyAxis::sourceChannelPressure;
static constexpr int kLastController = 127;
static constexpr int kLastPairController = 31;
static constexpr int kLastChannel = 16;

/** Smallest usable range, and the clamps that keep one end clear of the other.
    The gap is measured in single precision, as the axis stores its ends. */
static constexpr float kMinimumGap = 0.001f;
static constexpr float kHighestMinimum = 0.999f;
static constexpr float kLowestMaximum = 0.001f;

// The finite checks come first because an infinite maximum would otherwise pass the gap test. A
// reversed range gives a negative difference and fails.
bool rangeIsUsable (float minimum, float maximum) noexcept
{
    return std::isfinite (minimum) && std::isfinite (maximum) && maximum - minimum >= kMinimumGap;
}

// Expects an end already clamped to 0..1: 1.0 gives 65535, which just fills the mask, and anything
// larger would wrap. 0.5 gives 32767.5 and so 32768.
uint64_t rangeBits (float end) noexcept
{
    // std::lround rounds halves away from zero.
    return static_cast<uint64_t> (std::lround (static_cast<double> (end) * kRangeSteps)) & kRangeMask;
}

// An invalid child, as getChild returns for a missing position, fails the type test and gives the
// plain defaults, with controller 16 for either axis. Only a proper "Axis" child gets the per-axis
// fallback, 16 for X and 17 for Y.
HardwareXyAxis readAxis (const juce::ValueTree& child, int axisIndex)
{
    HardwareXyAxis axis;

    if (!child.hasType (kAxisType))
        return axis;

    axis.source = state::readWholeNumber (child[kSource], HardwareXyAxis::sourceNone);
    axis.controller = state::readWholeNumber (child[kController], HardwareXyAxis::defaultController + axisIndex);
    axis.channel = state::readWholeNumber (child[kChannel], 0);
    axis.inverted = state::readFlag (child[kInverted], false);
    axis.minimum = static_cast<float> (state::readNumber (child[kMinimum], 0.0));
    axis.maximum = static_cast<float> (state::readNumber (child[kMaximum], 1.0));
    return axis;
}

juce::ValueTree axisTree (const HardwareXyAxis& axis)
{
    juce::ValueTree child (kAxisType);
    child.setProperty (kSource, axis.source, nullptr);
    child.setProperty (kController, axis.controller, nullptr);
    child.setProperty (kChannel, axis.channel, nullptr);
    child.setProperty (kInverted, axis.inverted, nullptr);
    child.setProperty (kMinimum, static_cast<double> (axis.minimum), nullptr);
    child.setProperty (kMaximum, static_cast<double> (axis.maximum), nullptr);
    return child;
}

} // namespace

// The source is settled first because it decides the controller limit: controller 40 stays 40 for
// a single controller but becomes 31 for a pair. Every field then fits its bits, so the masks in
// the packing cut nothing off.
uint64_t sanitiseAndPack (HardwareXyAxis& axis) noexcept
{
    if (axis.source < 0 || axis.source > kLastSource)
        axis.source = HardwareXyAxis::sourceNone;

    const int lastController =
        axis.source == HardwareXyAxis::sourceControllerPair ? kLastPairController : kLastController;
    axis.controller = juce::jlimit (0, lastController, axis.controller);
    axis.channel = juce::jlimit (0, kLastChannel, axis.channel);

    // A range that is broken, reversed or too narrow to map anything is the full range.
    if (!rangeIsUsable (axis.minimum, axis.maximum))
    {
        axis.minimum = 0.0f;
        axis.maximum = 1.0f;
    }

    // Clamping after the first check keeps a range that lies partly outside 0..1: -0.5..0.0
    // becomes 0.0..0.001, which is still usable.
    axis.minimum = juce::jlimit (0.0f, kHighestMinimum, axis.minimum);
    axis.maximum = juce::jlimit (kLowestMaximum, 1.0f, axis.maximum);

    // Clamping can itself close the gap, hence the second check. 1.5..2.0 becomes 0.999..1.0,
    // whose single-precision difference is just under 0.001, so the axis falls back to 0..1.
    if (!rangeIsUsable (axis.minimum, axis.maximum))
    {
        axis.minimum = 0.0f;
        axis.maximum = 1.0f;
    }

    return (static_cast<uint64_t> (axis.controller) & kControllerMask) |
           ((static_cast<uint64_t> (axis.channel) & kChannelMask) << kChannelShift) |
           ((static_cast<uint64_t> (axis.source) & kSourceMask) << kSourceShift) |
           (static_cast<uint64_t> (axis.inverted ? 1 : 0) << kInvertedShift) |
           (rangeBits (axis.minimum) << kMinimumShift) | (rangeBits (axis.maximum) << kMaximumShift);
}

// Reads the bits as they are, without range checks, and relies on the word coming from
// sanitiseAndPack. Range ends of 0 and 1 return exactly, but 0.5 returns as 32768 / 65535, about
// 0.5000076, so an unpacked axis need not compare equal to the one that was packed.
HardwareXyAxis unpack (uint64_t word) noexcept
{
    HardwareXyAxis axis;
    axis.controller = static_cast<int> (word & kControllerMask);
    axis.channel = static_cast<int> ((word >> kChannelShift) & kChannelMask);
    axis.source = static_cast<int> ((word >> kSourceShift) & kSourceMask);
    axis.inverted = ((word >> kInvertedShift) & 1) != 0;
    axis.minimum = static_cast<float> ((word >> kMinimumShift) & kRangeMask) / static_cast<float> (kRangeSteps);
    axis.maximum = static_cast<float> ((word >> kMaximumShift) & kRangeMask) / static_cast<float> (kRangeSteps);
    return axis;
}

// The result is 0x0000FFFF00000010: maximum 65535 in bits 32-47, controller 16 in the low bits,
// zero elsewhere.
uint64_t defaultAxisWord() noexcept
{
    HardwareXyAxis axis;
    return sanitiseAndPack (axis);
}

juce::ValueTree toTree (const HardwareXySettings& settings)
{
    juce::ValueTree tree (kTreeType);
    tree.setProperty (kVersion, kTreeVersion, nullptr);
    tree.setProperty (kEnabled, settings.enabled, nullptr);
    tree.setProperty (kAutoDepth, settings.autoDepth, nullptr);
    // The children carry no axis name, so their order is the only thing that tells X from Y when
    // fromTree reads them back.
    tree.appendChild (axisTree (settings.x), nullptr);
    tree.appendChild (axisTree (settings.y), nullptr);
    return tree;
}

// A tree without a version reads as 0 and is refused like any other version.
bool isReadableTree (const juce::ValueTree& tree)
{
    return tree.hasType (kTreeType) && state::readWholeNumber (tree[kVersion], 0) == kTreeVersion;
}

HardwareXySettings fromTree (const juce::ValueTree& tree)
{
    HardwareXySettings settings;
    settings.enabled = state::readFlag (tree[kEnabled], false);
    settings.autoDepth = state::readFlag (tree[kAutoDepth], true);

    // The axes are the children at positions 0 and 1, whatever follows them.
    settings.x = readAxis (tree.getChild (0), 0);
    settings.y = readAxis (tree.getChild (1), 1);
    return settings;
}

} // namespace hardwarexy

// The words need a packed default because zero would unpack to controller 0 with the empty range
// 0..0.
HardwareXyState::HardwareXyState() noexcept
    : axisWords{ hardwarexy::defaultAxisWord(), hardwarexy::defaultAxisWord() }
{
}

} // namespace velmor

//==============================================================================
uint64_t VelmoraAudioProcessor::sanitiseHardwareXyAxis (velmor::HardwareXyAxis& axis) noexcept
{
    return velmor::hardwarexy::sanitiseAndPack (axis);
}

velmor::HardwareXyAxis VelmoraAudioProcessor::unpackHardwareXyAxis (uint64_t word) noexcept
{
    return velmor::hardwarexy::unpack (word);
}

velmor::HardwareXySettings VelmoraAudioProcessor::unpackHardwareXySettings() const noexcept
{
    // Four separate loads, not one snapshot: each axis is consistent in itself, but a call that
    // overlaps storeHardwareXySettings can see one new axis beside an old one, or the switch
    // briefly off.
    velmor::HardwareXySettings settings;
    settings.enabled = hardwareXy.enabled.load();
    settings.autoDepth = hardwareXy.autoDepth.load();
    settings.x = unpackHardwareXyAxis (hardwareXy.axisWords[0].load());
    settings.y = unpackHardwareXyAxis (hardwareXy.axisWords[1].load());
    return settings;
}

void VelmoraAudioProcessor::storeHardwareXySettings (const velmor::HardwareXySettings& settings) noexcept
{
    // Disabled while the two words change, so that no message is mapped with
    // one old and one new axis.
    hardwareXy.enabled.exchange (false);

    // The sanitiser changes its argument in place, so each axis is copied to leave the caller's
    // settings untouched.
    auto x = settings.x;
    hardwareXy.axisWords[0].exchange (sanitiseHardwareXyAxis (x));
    auto y = settings.y;
    hardwareXy.axisWords[1].exchange (sanitiseHardwareXyAxis (y));

    hardwareXy.autoDepth.exchange (settings.autoDepth);
    // The switch goes last: a thread that sees the true stored here also sees both new axis words
    // and the new autoDepth.
    hardwareXy.enabled.exchange (settings.enabled);
}

void VelmoraAudioProcessor::dropHardwareXyLearnAndTargets() noexcept
{
    // Zero means no request. Both callers run this before storing, so a pending learn or
    // calibration is withdrawn before the new axis words go in.
    hardwareXy.learnRequest.exchange (0);
    hardwareXy.calibrating.exchange (false);
    publishSceneTargets();
}

// The settings are live before the file is written, and a failed save does not roll them back. The
// result reports only the save, so it is true whenever `save` is false.
bool VelmoraAudioProcessor::applyHardwareXySettings (const velmor::HardwareXySettings& settings, bool save)
{
    dropHardwareXyLearnAndTargets();
    storeHardwareXySettings (settings);
    return save ? saveMidiXyFile() : true;
}

juce::ValueTree VelmoraAudioProcessor::writeHardwareXy() const
{
    // Written from the packed words, so the tree holds the sanitised and rounded values, not those
    // the caller first passed in.
    return velmor::hardwarexy::toTree (unpackHardwareXySettings());
}

void VelmoraAudioProcessor::readHardwareXyState (const juce::ValueTree& tree)
{
    // An unreadable tree leaves the current settings, and any learn in progress, as they are; it
    // does not reset them to defaults.
    if (!velmor::hardwarexy::isReadableTree (tree))
        return;

    const auto settings = velmor::hardwarexy::fromTree (tree);
    dropHardwareXyLearnAndTargets();
    storeHardwareXySettings (settings);
}
