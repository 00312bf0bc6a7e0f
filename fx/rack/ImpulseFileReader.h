#pragma once

#include <juce_core/juce_core.h>

#include <memory>

class VelmoraImportedImpulse;

namespace velmor
{

struct ImpulseDesign;

/** The limits an impulse file must keep: one or two channels, 1 to
    2,304,000 samples (12 s at 192 kHz), 8 to 192 kHz, at most 12 seconds. */
struct ImpulseFileLimits
{
    static constexpr int maximumChannels = 2;
    static constexpr juce::int64 maximumSamples = 2304000;
    static constexpr double minimumRate = 8000.0;
    static constexpr double maximumRate = 192000.0;
    static constexpr double maximumSeconds = 12.0;
};

/** The sentences the impulse library reports. */
namespace impulsetext
{
inline constexpr const char* notInLibrary = "Choose an impulse response from the library.";
inline constexpr const char* unsupportedFile = "Choose a mono or stereo WAV, FLAC or AIFF impulse up to 12 seconds.";
inline constexpr const char* unreadable = "Could not read the impulse response.";
} // namespace impulsetext

/** Reads a WAV, FLAC or AIFF response within the limits and prepares it for
    `targetRate` with the slot's scale, peak flag and design (null: none).
    Infinite and NaN samples become silence. Null with `error` set when the
    file is missing, outside the limits or unreadable. Message thread. */
std::shared_ptr<VelmoraImportedImpulse> loadImpulseFile (const juce::File& file,
                                                         double targetRate,
                                                         double scale,
                                                         juce::String& error,
                                                         bool peakNormalise,
                                                         const ImpulseDesign* design);

} // namespace velmor
