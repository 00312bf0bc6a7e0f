#pragma once

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

class VelmoraAudioProcessor;

namespace velmor::compiledBankGenerator
{

/** One preset file that earlier releases copied into the user's collection
    folders: its file name and its exact bytes. */
struct SeededCopy
{
    std::string fileName;
    std::string bytes;
};

/** The 46 seeded copies, in table order. Deterministic; needs no processor. */
std::vector<SeededCopy> seededCopies();

/** The whole source text of the compiled bank tables for this processor's
    layout: the schema of its first 8270 host parameters less the eight macro
    controller assignments, the 440 programs and their overrides, the twelve
    run digests of the later layout steps, the selection digest and the
    seeded-copy table. The same layout always gives the same bytes.
    Message thread; it edits the processor's state while it works. */
std::string generateCompiledBankSource (VelmoraAudioProcessor& processor);

} // namespace velmor::compiledBankGenerator
