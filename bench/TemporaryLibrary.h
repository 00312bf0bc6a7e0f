#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

namespace bench
{

/** A library root in the temporary folder that the processors of a bench
    read while it lives: its Wavetables folder takes WAV files with their
    .velmorawt settings. Removes itself and the root variable when it ends.
    The folder is named after the process, so that benches run side by side
    never share (and delete) one another's root. */
class TemporaryLibrary
{
public:
    explicit TemporaryLibrary (const char* name);
    ~TemporaryLibrary();

    TemporaryLibrary (const TemporaryLibrary&) = delete;
    TemporaryLibrary& operator= (const TemporaryLibrary&) = delete;

    /** Writes Wavetables/<fileName> (32-bit float WAV at the rate) and its
        settings file; false when either could not be written. */
    bool writeSample (const juce::String& fileName,
                      const juce::AudioBuffer<float>& audio,
                      double rate,
                      const juce::String& settingsXml) const;

    bool isReady() const noexcept { return ready; }
    juce::String path() const { return root.getFullPathName(); }

private:
    juce::File root;
    bool ready = false;
};

} // namespace bench
