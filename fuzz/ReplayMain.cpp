// Runs one fuzz target once over every file of its seed corpus, without the
// fuzzer: the corpus replay that the normal build runs as a test. Each target's
// entry point is compiled here under its own name (see CMakeLists.txt).
//
//   velmora_fuzz_replay <target> <file or folder>...

#include <juce_core/juce_core.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#define VELMORA_FUZZ_TARGET(name) extern "C" int name##Input (const uint8_t*, size_t);
#include "fuzz/FuzzTargets.inc"
#undef VELMORA_FUZZ_TARGET

namespace
{
using Entry = int (*) (const uint8_t*, size_t);

struct Target
{
    const char* name;
    Entry entry;
};

const Target targets[] = {
#define VELMORA_FUZZ_TARGET(name) { #name, name##Input },
#include "fuzz/FuzzTargets.inc"
#undef VELMORA_FUZZ_TARGET
};

Entry findTarget (const char* name)
{
    for (const auto& target : targets)
        if (std::strcmp (target.name, name) == 0)
            return target.entry;
    return nullptr;
}

juce::Array<juce::File> inputsOf (const juce::File& path)
{
    juce::Array<juce::File> files;
    if (path.isDirectory())
        for (const auto& entry : juce::RangedDirectoryIterator (path, false, "*", juce::File::findFiles))
            files.add (entry.getFile());
    else
        files.add (path);

    files.sort();
    return files;
}
} // namespace

int main (int argc, char** argv)
{
    const auto entry = argc >= 3 ? findTarget (argv[1]) : nullptr;
    if (entry == nullptr)
    {
        std::fprintf (stderr, "usage: velmora_fuzz_replay <target> <file or folder>...\n");
        return 2;
    }

    int inputs = 0;
    for (int arg = 2; arg < argc; ++arg)
        for (const auto& file : inputsOf (juce::File::getCurrentWorkingDirectory().getChildFile (argv[arg])))
        {
            juce::MemoryBlock bytes;
            if (!file.loadFileAsData (bytes))
            {
                std::fprintf (stderr, "cannot read %s\n", file.getFullPathName().toRawUTF8());
                return 1;
            }

            std::vector<uint8_t> copy (static_cast<const uint8_t*> (bytes.getData()),
                                       static_cast<const uint8_t*> (bytes.getData()) + bytes.getSize());
            entry (copy.data(), copy.size());
            ++inputs;
        }

    std::printf ("%s: %d inputs replayed\n", argv[1], inputs);
    return inputs > 0 ? 0 : 1;
}
