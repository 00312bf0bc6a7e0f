// The host state block: setStateInformation on a prepared processor, as a host
// restoring a project does, then one rendered block that must be finite. A
// refused block (or another plug-in's) must leave the parameters and the state
// tree exactly as they were.

#include "fuzz/FuzzSupport.h"

#include "processor/StateBlockCodec.h"
#include "processor/VelmoraAudioProcessor.h"

#include <cmath>

namespace
{
/** The state every accepted block is undone to. */
const juce::MemoryBlock& setUp()
{
    static const auto baseline = velmor::fuzz::saveState (velmor::fuzz::sharedProcessor());
    return baseline;
}
} // namespace

// The set-up that takes seconds runs before the first input, outside its time limit.
extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    setUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    using namespace velmor::fuzz;
    const auto& baseline = setUp();
    auto& processor = sharedProcessor();

    // The codec decides alone whether the block is refused; it keeps no state.
    const auto read = velmor::state::readStateBlock (data, size);
    const bool ours = read.tree.isValid() && read.tree.hasType (processor.getParameterTree().state.getType());

    const ProcessorSnapshot before (processor);

    processor.setStateInformation (data, (int) size);
    dispatchPendingMessages();

    if (!ours)
        check (before.matches (processor), "a refused state block changed the processor's state");

    for (auto* parameter : processor.getParameters())
        check (std::isfinite (parameter->getValue()) && parameter->getValue() >= 0.0f && parameter->getValue() <= 1.0f,
               "a restored parameter is outside 0..1");

    renderOneFiniteBlock (processor);

    if (ours)
        restoreState (processor, baseline);

    return 0;
}
