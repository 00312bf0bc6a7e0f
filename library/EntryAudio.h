#pragma once

#include "library/VelmoraWavetableLibrary.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace velmor
{

/** Longest audio, in samples per channel, that the library reads. */
inline constexpr juce::int64 maximumLibraryAudioSamples = juce::int64 (1) << 24;

/** The sample-playback bank of an entry whose sampleMode is not 0, or null
    with one sentence in `error`. Decodes the whole file; message thread. */
WavetableBankPtr buildEntrySamplePlaybackBank (const VelmoraWavetableLibrary::Entry& entry, juce::String& error);

/** A WAV reader on the stream (which it takes over), kept only for mono or
    stereo audio of 1..2^24 samples at a positive rate; null with one
    sentence otherwise. */
std::unique_ptr<juce::AudioFormatReader> openWavReader (std::unique_ptr<juce::InputStream> stream, juce::String& error);

} // namespace velmor
