#include "Bench.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <numeric>

namespace bench
{

std::vector<Entry>& registry()
{
    static std::vector<Entry> entries;
    return entries;
}

void report (const std::string& what, const std::vector<double>& millis)
{
    if (millis.empty())
        return;

    auto sorted = millis;
    std::sort (sorted.begin(), sorted.end());
    const double mean = std::accumulate (sorted.begin(), sorted.end(), 0.0) / static_cast<double> (sorted.size());
    std::printf ("%-52s median %9.3f ms  mean %9.3f ms  worst %9.3f ms  (n=%zu)\n",
                 what.c_str(),
                 sorted[sorted.size() / 2],
                 mean,
                 sorted.back(),
                 sorted.size());
}

} // namespace bench

// Usage: velmora_bench [substring]   runs every measurement whose name contains it.
int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    const std::string filter = argc > 1 ? argv[1] : "";

    for (const auto& entry : bench::registry())
        if (filter.empty() || entry.name.find (filter) != std::string::npos)
            entry.run();

    return 0;
}
