#pragma once

#include "library/LibraryTestSupport.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <numbers>
#include <stdexcept>
#include <string>
#include <vector>

namespace velmor::test
{

/** Writes the channels with one of JUCE's writers: "wav", "flac" or "aiff". */
inline bool writeAudio (const juce::File& file,
                        const std::vector<std::vector<float>>& channels,
                        double sampleRate = 48000.0,
                        int bits = 24)
{
    file.deleteFile();
    std::unique_ptr<juce::AudioFormat> format;
    if (file.hasFileExtension ("flac"))
        format = std::make_unique<juce::FlacAudioFormat>();
    else if (file.hasFileExtension ("aif;aiff"))
        format = std::make_unique<juce::AiffAudioFormat>();
    else
        format = std::make_unique<juce::WavAudioFormat>();

    const auto length = channels.empty() ? 0 : (int) channels[0].size();
    juce::AudioBuffer<float> audio ((int) channels.size(), length);
    for (size_t c = 0; c < channels.size(); ++c)
        audio.copyFrom ((int) c, 0, channels[c].data(), length);

    auto stream = std::make_unique<juce::FileOutputStream> (file);
    std::unique_ptr<juce::AudioFormatWriter> writer (
        format->createWriterFor (stream.get(), sampleRate, (unsigned int) channels.size(), bits, {}, 0));
    if (writer == nullptr)
        return false;
    stream.release(); // the writer owns it now
    return writer->writeFromAudioSampleBuffer (audio, 0, length);
}

/** `frames` samples of a sine of `hz` at `sampleRate`, amplitude `level`. */
inline std::vector<float> sineSamples (int frames, double hz, double sampleRate, double level = 0.5)
{
    std::vector<float> x ((size_t) frames);
    for (int i = 0; i < frames; ++i)
        x[(size_t) i] = (float) (level * std::sin (2.0 * std::numbers::pi * hz * i / sampleRate));
    return x;
}

/** A band-limited square: the odd harmonics k of `hz` below `highestHz`, each at 1/k. */
inline std::vector<float>
squareSamples (int frames, double hz, double sampleRate, double level = 0.4, double highestHz = 16000.0)
{
    std::vector<float> x ((size_t) frames, 0.0f);
    for (int k = 1; k * hz < highestHz; k += 2)
        for (int i = 0; i < frames; ++i)
            x[(size_t) i] += (float) (level / k * std::sin (2.0 * std::numbers::pi * k * hz * i / sampleRate));
    return x;
}

/** The sentence a call throws as std::runtime_error, or "" when it does not throw. */
template <typename Call>
std::string sentenceOf (Call&& call)
{
    try
    {
        call();
    }
    catch (const std::runtime_error& failure)
    {
        return failure.what();
    }
    return {};
}

/** Writes a file of bytes (header-only WAVs claim more frames than they hold). */
inline bool writeBytes (const juce::File& file, const juce::MemoryBlock& bytes)
{
    file.deleteFile();
    return file.replaceWithData (bytes.getData(), bytes.getSize());
}

} // namespace velmor::test
