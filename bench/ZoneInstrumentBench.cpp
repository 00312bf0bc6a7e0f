#include "Bench.h"
#include "HeldNotesBench.h"
#include "TemporaryLibrary.h"

#include "processor/VelmoraAudioProcessor.h"

#include <cmath>
#include <cstdio>
#include <numbers>

namespace
{

constexpr double fileRate = 48000.0;
constexpr int zoneSamples = 48000; // one second per zone
constexpr int loopStart = 4800;
constexpr int loopEnd = 43200; // 0.8 s of loop; whole cycles of both zones' 200 and 300 Hz
constexpr const char* entryId = "user:ZoneBench.wav";

/** Two looped zones split at middle C, each a sine at its own root: a low and a high layer. */
juce::String settingsText()
{
    juce::String text ("<VelmoraWavetable sampleMode=\"4\" sampleRoot=\"60\">");
    const int keys[2][3] = { { 0, 59, 48 }, { 60, 127, 72 } };
    for (int z = 0; z < 2; ++z)
    {
        const int first = z * zoneSamples;
        text << "<Zone first=\"" << first << "\" end=\"" << first + zoneSamples << "\" loopStart=\""
             << first + loopStart << "\" loopEnd=\"" << first + loopEnd << "\" lowKey=\"" << keys[z][0]
             << "\" highKey=\"" << keys[z][1] << "\" root=\"" << keys[z][2]
             << "\" rate=\"48000\" releaseSeconds=\"0.3\"/>";
    }
    return text + "</VelmoraWavetable>";
}

/** stereo writes a right channel that differs (a quieter sine a quarter cycle later). */
bool writeInstrument (const bench::TemporaryLibrary& library, bool stereo)
{
    juce::AudioBuffer<float> audio (stereo ? 2 : 1, 2 * zoneSamples);
    const double hz[2] = { 200.0, 300.0 };
    for (int z = 0; z < 2; ++z)
        for (int i = 0; i < zoneSamples; ++i)
        {
            const double cycles = hz[z] * i / fileRate;
            audio.setSample (0, z * zoneSamples + i, (float) (0.5 * std::sin (2.0 * std::numbers::pi * cycles)));
            if (stereo)
                audio.setSample (
                    1, z * zoneSamples + i, (float) (0.4 * std::sin (2.0 * std::numbers::pi * (cycles + 0.25))));
        }

    return library.writeSample ("ZoneBench.wav", audio, fileRate, settingsText());
}

/** 64 held notes with source A on a looped two-zone instrument in a temporary library root. */
void renderZoneNotes (int notes, int repeats, bool stereo = false)
{
    const bench::TemporaryLibrary library ("zonebench");
    if (!library.isReady() || !writeInstrument (library, stereo))
    {
        std::printf ("  could not write the instrument under %s\n", library.path().toRawUTF8());
        return;
    }

    bench::renderHeldNotes (
        stereo ? "source A on a looped two-zone stereo instrument" : "source A on a looped two-zone instrument",
        [] (VelmoraAudioProcessor& processor)
        {
            processor.getWavetableLibrary().rescan();
            juce::String error;
            if (!processor.setSourceWavetable (0, entryId, error, false))
                std::printf ("  the instrument did not load: %s\n", error.toRawUTF8());
        },
        notes,
        repeats);
}

const bench::Registration zoneInstrument ("sources/zoneInstrument64", [] { renderZoneNotes (64, 5); });
const bench::Registration quickZoneInstrument ("sources/quickZoneInstrument8", [] { renderZoneNotes (8, 1); });
const bench::Registration stereoZoneInstrument ("sources/stereoZoneInstrument64",
                                                [] { renderZoneNotes (64, 5, true); });
const bench::Registration quickStereoZoneInstrument ("sources/quickStereoZoneInstrument8",
                                                     [] { renderZoneNotes (8, 1, true); });

} // namespace
