/*
 * Times velmor::buildSfzInstrument on generated files and reports how far the process's memory
 * peak rises. writeInstrument fills a new temporary folder with WAV files and an .sfz text that
 * names them, benchSfzBuild has the instrument built from it in timed runs, and the folder is
 * deleted at the end. The files are written before the timing and before the first memory reading,
 * so the buffers used for writing are already part of the baseline.
 */
#include "Bench.h"

#include "library/import/SfzInstrument.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_core/juce_core.h>

#include <cmath>
#include <sys/resource.h>

namespace
{

/** An instrument whose stereo float buffer holds 100 MB: eight stereo
    24-bit samples of 1,638,400 frames (13,107,200 frames of 8 bytes). */
constexpr int sampleFiles = 8;
constexpr int framesPerFile = 1638400;
constexpr double sampleRate = 48000.0;

juce::File writeInstrument (const juce::File& folder)
{
    juce::AudioBuffer<float> audio (2, framesPerFile);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < framesPerFile; ++i)
            audio.setSample (c, i, (float) (0.5 * std::sin (0.01 * i + c)));

    juce::String text;
    juce::WavAudioFormat wav;
    for (int f = 0; f < sampleFiles; ++f)
    {
        const auto file = folder.getChildFile ("s" + juce::String (f) + ".wav");
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (new juce::FileOutputStream (file), sampleRate, 2, 24, {}, 0));
        writer->writeFromAudioSampleBuffer (audio, 0, framesPerFile);
        // Each file covers 16 keys with its root 8 above the lowest, so the eight regions tile
        // keys 0 to 127 without overlap: f = 7 gives lokey 112, hikey 127 and pitch_keycenter 120.
        text << "<region>sample=" << file.getFileName() << " lokey=" << f * 16 << " hikey=" << f * 16 + 15
             << " pitch_keycenter=" << f * 16 + 8 << "\n";
    }

    const auto sfz = folder.getChildFile ("Big.sfz");
    sfz.replaceWithText (text);
    return sfz;
}

// ru_maxrss is a high-water mark, in kilobytes on Linux, and does not fall when memory is freed.
// The difference of two readings therefore shows only growth past the earlier peak.
long peakResidentKilobytes()
{
    rusage usage{};
    getrusage (RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

/** Building a 100 MB instrument from WAV files, as an import or a preset load does. */
void benchSfzBuild()
{
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getChildFile ("velmora-bench-" + juce::Uuid().toDashedString());
    folder.createDirectory();
    const auto sfz = writeInstrument (folder);

    const auto before = peakResidentKilobytes();
    // Stays 0 if no build succeeds; otherwise it holds the size from the last successful one.
    size_t bytes = 0;
    bench::report ("sfz: build a 100 MB instrument (8 stereo WAVs)",
                   bench::timeRepeated (3,
                                        [&]
                                        {
                                            juce::String error;
                                            const auto bank = velmor::buildSfzInstrument (sfz, error);
                                            if (bank == nullptr)
                                                std::printf ("  build failed: %s\n", error.toRawUTF8());
                                            else
                                                bytes = bank->sampleData->channels[0].size() * sizeof (float) * 2;
                                        }));
    std::printf ("  sample buffer: %.1f MB; peak resident growth: %.1f MB\n",
                 (double) bytes / 1.0e6,
                 (double) (peakResidentKilobytes() - before) / 1024.0);
    folder.deleteRecursively();
}

const bench::Registration sfzBuild ("library/sfzInstrumentBuild", benchSfzBuild);

} // namespace
