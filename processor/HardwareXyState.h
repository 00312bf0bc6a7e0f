#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <atomic>
#include <cstdint>

namespace velmor
{

/** One hardware XY axis: the MIDI control that moves the vector pad along X or Y. */
struct HardwareXyAxis
{
    /** What the axis listens to. */
    static constexpr int sourceNone = 0;
    static constexpr int sourceController = 1;
    static constexpr int sourceControllerPair = 2; // 14-bit: controller 0..31 with controller + 32
    static constexpr int sourcePitchBend = 3;
    static constexpr int sourceChannelPressure = 4;
    static constexpr int defaultController = 16;

    int source = sourceNone;
    int controller = defaultController; // 0..127, or 0..31 for a controller pair
    int channel = 0;                    // 1..16; 0 listens on every channel
    float minimum = 0.0f;               // incoming value that maps to 0
    float maximum = 1.0f;               // incoming value that maps to 1
    bool inverted = false;

    bool operator== (const HardwareXyAxis&) const = default;
};

/** The hardware XY controller settings as the editor and the saved forms see them. */
struct HardwareXySettings
{
    bool enabled = false;
    bool autoDepth = true; // a hardware move raises a scene depth of 0 or less to 1
    HardwareXyAxis x;
    HardwareXyAxis y;

    bool operator== (const HardwareXySettings&) const = default;
};

/** The axis word that crosses to the audio thread in one atomic:
    bits 0-6 controller, 7-11 channel, 12-14 source, 15 inverted,
    16-31 minimum x 65535, 32-47 maximum x 65535, 48-63 zero. */
namespace hardwarexy
{
static constexpr int kChannelShift = 7;
static constexpr int kSourceShift = 12;
static constexpr int kInvertedShift = 15;
static constexpr int kMinimumShift = 16;
static constexpr int kMaximumShift = 32;
static constexpr uint64_t kControllerMask = 0x7f;
static constexpr uint64_t kChannelMask = 0x1f;
static constexpr uint64_t kSourceMask = 0x7;
static constexpr uint64_t kRangeMask = 0xffff;
static constexpr double kRangeSteps = 65535.0;

/** Brings every field into range (see the .cpp) and packs the axis. The axis
    is changed in place to what the word holds before rounding. Any thread;
    allocates nothing. */
uint64_t sanitiseAndPack (HardwareXyAxis& axis) noexcept;

/** The fields of a word; the range ends read back with a resolution of 1/65535. */
HardwareXyAxis unpack (uint64_t word) noexcept;

/** The word of an axis that listens to nothing: controller 16, every channel, range 0..1. */
uint64_t defaultAxisWord() noexcept;

/** The "HardwareXY" tree of settings: "version" 1, the two switches and two "Axis" children. */
juce::ValueTree toTree (const HardwareXySettings& settings);

/** True when the tree is one this version reads: type "HardwareXY" and "version" 1. */
bool isReadableTree (const juce::ValueTree& tree);

/** The settings of a readable tree. A missing or differently typed axis child
    leaves that axis at its defaults; broken numbers are left for the sanitiser. */
HardwareXySettings fromTree (const juce::ValueTree& tree);
} // namespace hardwarexy

/** The processor's hardware XY state: the packed axes and switches that the
    audio thread reads for every MIDI message, and the learn and calibration
    words that the message thread arms and the audio thread completes. Every
    field is a single atomic word; no lock is involved. */
struct HardwareXyState
{
    HardwareXyState() noexcept;

    std::atomic<uint64_t> axisWords[2];
    std::atomic<bool> enabled{ false };
    std::atomic<bool> autoDepth{ true };
    std::atomic<bool> calibrating{ false };
    std::atomic<uint64_t> learnRequest{ 0 }; // (generation << 2) | (axis + 1); 0 = none
    std::atomic<int32_t> learnGeneration{ 0 };
    std::atomic<float> observedMinimum[2]{};
    std::atomic<float> observedMaximum[2]{};
    std::atomic<float> lastValue[2]{};

    JUCE_DECLARE_NON_COPYABLE (HardwareXyState)
};

} // namespace velmor
