/*
 * Writes a generated sine into a temporary sample library, then hands renderHeldNotes a setup step
 * that loads it on the new processor. The library object lives on this function's stack, so it
 * outlasts the whole render.
 */
#include "HeldSampleNotes.h"

#include "HeldNotesBench.h"
#include "TemporaryLibrary.h"

#include "processor/VelmoraAudioProcessor.h"

#include <cmath>
#include <cstdio>
#include <numbers>

namespace bench
{

namespace
{
constexpr double fileRate = 48000.0;
constexpr int sampleLength = 48000; // one second of a 250 Hz sine: whole cycles loop cleanly
constexpr double sineHz = 250.0;
} // namespace

void renderHeldSampleNotes (const char* label,
                            const char* fileName,
                            const char* settingsXml,
                            const std::function<void (VelmoraAudioProcessor&)>& controls,
                            int notes,
                            int repeats,
                            bool stereo)
{
    const TemporaryLibrary library ("samplebench");
    juce::AudioBuffer<float> audio (stereo ? 2 : 1, sampleLength);
    for (int i = 0; i < sampleLength; ++i)
    {
        // Phase is counted in cycles: at 250 Hz and 48 kHz one cycle takes 192 samples, so adding
        // 0.25 below puts the right channel 48 samples ahead in phase.
        const double cycles = sineHz * i / fileRate;
        audio.setSample (0, i, (float) (0.5 * std::sin (2.0 * std::numbers::pi * cycles)));
        if (stereo)
            audio.setSample (1, i, (float) (0.4 * std::sin (2.0 * std::numbers::pi * (cycles + 0.25))));
    }
    if (!library.isReady() || !library.writeSample (fileName, audio, fileRate, settingsXml))
    {
        std::printf ("  could not write the sample under %s\n", library.path().toRawUTF8());
        return;
    }

    renderHeldNotes (
        label,
        [&] (VelmoraAudioProcessor& processor)
        {
            // The rescan comes before the lookup by name, so that the library has seen the file
            // just written.
            processor.getWavetableLibrary().rescan();
            juce::String error;
            // A failed load only prints its reason; the controls are still applied and the notes
            // are still rendered and timed.
            if (!processor.setSourceWavetable (0, juce::String ("user:") + fileName, error, false))
                std::printf ("  the sample did not load: %s\n", error.toRawUTF8());
            controls (processor);
        },
        notes,
        repeats);
}

} // namespace bench
