/*
 * Holds the two lists of measurements, runs the selected ones and prints their timings.
 * Registration objects fill the lists during static initialisation, before main walks them in
 * whatever order they were added. With --child, main runs one entry of the second list instead and
 * passes its return value on as the exit code, which runChild reads in the parent process.
 */
#include "Bench.h"

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <algorithm>
#include <numeric>

namespace bench
{

std::vector<Entry>& registry()
{
    // Built on the first call, so a Registration in another source file can add to it whatever
    // order the files' statics are initialised in.
    static std::vector<Entry> entries;
    return entries;
}

std::vector<ChildEntry>& childRegistry()
{
    static std::vector<ChildEntry> entries;
    return entries;
}

std::string runChild (const std::string& name, const std::vector<std::string>& arguments)
{
    juce::StringArray command;
    command.add (juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName());
    command.add ("--child");
    command.add (name);
    for (const auto& argument : arguments)
        command.add (argument);

    juce::ChildProcess child;
    if (!child.start (command, juce::ChildProcess::wantStdOut))
        return {};

    // Read before waiting: a child that fills the output pipe would block, and a wait placed first
    // would never end.
    const auto output = child.readAllProcessOutput();
    child.waitForProcessToFinish (-1);
    return child.getExitCode() == 0 ? output.toStdString() : std::string{};
}

void report (const std::string& what, const std::vector<double>& millis)
{
    if (millis.empty())
        return;

    auto sorted = millis;
    std::sort (sorted.begin(), sorted.end());
    const double mean = std::accumulate (sorted.begin(), sorted.end(), 0.0) / static_cast<double> (sorted.size());
    // The median is the upper middle for an even count: with 10 times it is the sixth smallest.
    std::printf ("%-52s median %9.3f ms  mean %9.3f ms  worst %9.3f ms  (n=%zu)\n",
                 what.c_str(),
                 sorted[sorted.size() / 2],
                 mean,
                 sorted.back(),
                 sorted.size());
}

} // namespace bench

// Usage: velmora_bench [substring]   runs every measurement whose name contains it.
//        velmora_bench --child NAME ...  runs one measurement's fresh-process part (see runChild).
int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juce;

    if (argc > 2 && std::string (argv[1]) == "--child")
    {
        const std::vector<std::string> arguments (argv + 3, argv + argc);
        for (const auto& entry : bench::childRegistry())
            if (entry.name == argv[2])
                return entry.run (arguments);
        std::fprintf (stderr, "no child measurement named %s\n", argv[2]);
        return 1;
    }

    const std::string filter = argc > 1 ? argv[1] : "";

    for (const auto& entry : bench::registry())
        if (filter.empty() || entry.name.find (filter) != std::string::npos)
            entry.run();

    return 0;
}
