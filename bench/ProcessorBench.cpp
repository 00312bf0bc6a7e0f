#include "Bench.h"

#include "processor/VelmoraAudioProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace
{

void benchConstruction()
{
    bench::report ("processor construct + destroy",
                   bench::timeRepeated (10, [] { VelmoraAudioProcessor processor; }));

    std::unique_ptr<VelmoraAudioProcessor> kept;
    bench::report ("processor construct only", bench::timeRepeated (5, [&] { kept = std::make_unique<VelmoraAudioProcessor>(); }));
    std::printf ("  parameters: %d\n", kept->getParameters().size());
}

/** The first and the second construction of a process: the first also does
    the work that every process does once (the factory collection's check).
    Meaningful only as the process's first measurement: run it alone. */
void benchFirstConstructions()
{
    for (const char* which : { "first processor construction of the process", "second processor construction" })
    {
        std::unique_ptr<VelmoraAudioProcessor> kept;
        bench::report (which, bench::timeRepeated (1, [&] { kept = std::make_unique<VelmoraAudioProcessor>(); }));
    }
}

void benchHostLoad()
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, VELMORA_VST3_BUNDLE);

    if (found.isEmpty())
    {
        std::printf ("VST3 bundle not found at %s\n", VELMORA_VST3_BUNDLE);
        return;
    }

    bench::report ("VST3 host: load + create + destroy instance",
                   bench::timeRepeated (5, [&]
                                        {
                                            juce::String error;
                                            auto instance = format.createInstanceFromDescription (*found[0], 48000.0, 512, error);
                                        }));
}

const bench::Registration construction ("processor/construction", benchConstruction);
const bench::Registration firstConstructions ("processor/firstConstructions", benchFirstConstructions);
const bench::Registration hostLoad ("processor/hostLoad", benchHostLoad);

} // namespace
