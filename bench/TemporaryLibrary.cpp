/*
 * Builds a throwaway library folder and points an environment variable at it for the object's
 * lifetime. The constructor creates the folder and sets the variable, writeSample adds pairs of
 * audio and settings files, and the destructor clears the variable and deletes the tree.
 */
#include "TemporaryLibrary.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdlib>
#include <memory>
#include <unistd.h>

namespace bench
{

namespace
{
constexpr const char* rootVariable = "VELMORA_REFERENCE_LIBRARY_ROOT";
constexpr int floatBits = 32;
} // namespace

TemporaryLibrary::TemporaryLibrary (const char* name)
    : root (juce::File::getSpecialLocation (juce::File::tempDirectory)
                .getNonexistentChildFile (juce::String (name) + "-" + juce::String ((int) ::getpid()), ""))
{
    // createDirectory also makes missing parents, so this one call creates the root too. The
    // variable is set only if it succeeds.
    ready = root.getChildFile ("Wavetables").createDirectory().wasOk();
    if (ready)
        ::setenv (rootVariable, root.getFullPathName().toRawUTF8(), 1);
}

TemporaryLibrary::~TemporaryLibrary()
{
    ::unsetenv (rootVariable);
    root.deleteRecursively();
}

bool TemporaryLibrary::writeSample (const juce::String& fileName,
                                    const juce::AudioBuffer<float>& audio,
                                    double rate,
                                    const juce::String& settingsXml) const
{
    const auto wav = root.getChildFile ("Wavetables").getChildFile (fileName);
    juce::WavAudioFormat format;
    std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (
        new juce::FileOutputStream (wav), rate, (unsigned int) audio.getNumChannels(), floatBits, {}, 0));
    // The checks short-circuit, so the settings are written only once the audio has been; Pad.wav
    // is paired with Pad.velmorawt.
    return writer != nullptr && writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()) &&
           wav.withFileExtension ("velmorawt").replaceWithText (settingsXml);
}

} // namespace bench
