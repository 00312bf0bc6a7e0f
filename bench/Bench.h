#pragma once

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace bench
{

/** One named measurement. Each bench file registers its own with a static Registration. */
struct Entry
{
    std::string name;
    std::function<void()> run;
};

std::vector<Entry>& registry();

struct Registration
{
    Registration (std::string name, std::function<void()> run) { registry().push_back ({ std::move (name), std::move (run) }); }
};

/** Runs fn `repeats` times and returns the times in milliseconds. */
inline std::vector<double> timeRepeated (int repeats, const std::function<void()>& fn)
{
    std::vector<double> times;
    for (int i = 0; i < repeats; ++i)
    {
        const auto start = std::chrono::steady_clock::now();
        fn();
        const auto end = std::chrono::steady_clock::now();
        times.push_back (std::chrono::duration<double, std::milli> (end - start).count());
    }
    return times;
}

void report (const std::string& what, const std::vector<double>& millis);

} // namespace bench
