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
    Registration (std::string name, std::function<void()> run)
    {
        registry().push_back ({ std::move (name), std::move (run) });
    }
};

/** A measurement that must run in a fresh process: `velmora_bench --child NAME ARGS...`
    runs it alone (see runChild). It receives ARGS and returns the process's exit code. */
struct ChildEntry
{
    std::string name;
    std::function<int (const std::vector<std::string>&)> run;
};

std::vector<ChildEntry>& childRegistry();

struct ChildRegistration
{
    ChildRegistration (std::string name, std::function<int (const std::vector<std::string>&)> run)
    {
        childRegistry().push_back ({ std::move (name), std::move (run) });
    }
};

/** Runs the child entry `name` in a new process of this program with the given
    arguments and returns what it printed, or an empty text when it could not
    start or failed. */
std::string runChild (const std::string& name, const std::vector<std::string>& arguments);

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
