#include "Bench.h"

#include "processor/VelmoraAudioProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace
{

void benchConstruction()
{
    bench::report ("processor construct + destroy", bench::timeRepeated (10, [] { VelmoraAudioProcessor processor; }));

    // Each construction is timed alone: the previous processor is gone before it starts.
    std::vector<double> constructOnly;
    int parameterCount = 0;
    for (int i = 0; i < 5; ++i)
    {
        std::unique_ptr<VelmoraAudioProcessor> kept;
        constructOnly.push_back (
            bench::timeRepeated (1, [&] { kept = std::make_unique<VelmoraAudioProcessor>(); }).front());
        parameterCount = kept->getParameters().size();
    }
    bench::report ("processor construct only", constructOnly);
    std::printf ("  parameters: %d\n", parameterCount);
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

/** Fresh-process part of processor/hostLoad: what a host does when it opens a
    project with the plug-in. The first instance loads the bundle (the
    library's own start-up included) through JUCE's VST3 hosting and creates
    the instance; a second instance then comes from the loaded module.
    Prints four times in milliseconds: first load and create, its destroy,
    second create, its destroy. */
int hostLoadChild (const std::vector<std::string>& arguments)
{
    if (arguments.size() != 1)
        return 1;

    const auto xml = juce::parseXML (juce::File (arguments.front()));
    juce::PluginDescription description;
    if (xml == nullptr || !description.loadFromXml (*xml))
        return 1;

    juce::VST3PluginFormat format;
    std::vector<double> times;
    for (int instance = 0; instance < 2; ++instance)
    {
        std::unique_ptr<juce::AudioPluginInstance> created;
        juce::String error;
        times.push_back (
            bench::timeRepeated (
                1, [&] { created = format.createInstanceFromDescription (description, 48000.0, 256, error); })
                .front());
        if (created == nullptr)
        {
            std::fprintf (stderr, "VST3 instance not created: %s\n", error.toRawUTF8());
            return 1;
        }
        times.push_back (bench::timeRepeated (1, [&] { created.reset(); }).front());
    }

    std::printf ("%.6f %.6f %.6f %.6f\n", times[0], times[1], times[2], times[3]);
    return 0;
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

    // Each round is a new process, so the bundle is really loaded: in this
    // process JUCE keeps the module open once the scan above has loaded it.
    const juce::TemporaryFile descriptionFile (".xml");
    if (!found[0]->createXml()->writeTo (descriptionFile.getFile()))
    {
        std::printf ("could not write the plug-in description\n");
        return;
    }

    std::vector<double> loadAndCreate, firstDestroy, loadCreateDestroy, secondCreate, secondDestroy;
    for (int round = 0; round < 5; ++round)
    {
        double first = 0.0, destroyed = 0.0, second = 0.0, secondDestroyed = 0.0;
        const auto printed =
            bench::runChild ("processor/hostLoad", { descriptionFile.getFile().getFullPathName().toStdString() });
        if (std::sscanf (printed.c_str(), "%lf %lf %lf %lf", &first, &destroyed, &second, &secondDestroyed) != 4)
        {
            std::printf ("VST3 host round %d failed\n", round);
            return;
        }
        loadAndCreate.push_back (first);
        firstDestroy.push_back (destroyed);
        loadCreateDestroy.push_back (first + destroyed);
        secondCreate.push_back (second);
        secondDestroy.push_back (secondDestroyed);
    }

    bench::report ("VST3 host, new process: load bundle + create", loadAndCreate);
    bench::report ("VST3 host, new process: destroy that instance", firstDestroy);
    bench::report ("VST3 host, new process: load + create + destroy", loadCreateDestroy);
    bench::report ("VST3 host, loaded module: create a second", secondCreate);
    bench::report ("VST3 host, loaded module: destroy the second", secondDestroy);
}

/** The one construction that callgrind counts (--toggle-collect=*constructCounted*). */
[[gnu::noinline]] std::unique_ptr<VelmoraAudioProcessor> constructCounted()
{
    return std::make_unique<VelmoraAudioProcessor>();
}

/** For instruction counts: the second construction of a process (the first
    has done the work every process does once), without its destruction. */
void countConstruction()
{
    auto first = std::make_unique<VelmoraAudioProcessor>();
    first.reset();
    auto counted = constructCounted();
    std::printf ("counted: second construction, %d parameters\n", counted->getParameters().size());
}

const bench::Registration construction ("processor/construction", benchConstruction);
const bench::Registration countedConstruction ("processor/countedConstruction", countConstruction);
const bench::Registration firstConstructions ("processor/firstConstructions", benchFirstConstructions);
const bench::Registration hostLoad ("processor/hostLoad", benchHostLoad);
const bench::ChildRegistration hostLoadInNewProcess ("processor/hostLoad", hostLoadChild);

} // namespace
