#include "ui/sources/FilterResponseGather.h"

#include "processor/VelmoraAudioProcessor.h"

#include <cmath>

namespace velmor::ui
{
namespace
{
int truncatedParameter (VelmoraAudioProcessor& processor, const juce::String& id)
{
    const auto* raw = processor.getParameterTree().getRawParameterValue (id);
    const auto value = raw != nullptr ? raw->load() : 0.0f;
    return std::isfinite (value) ? (int) std::trunc (value) : 0;
}
} // namespace

FilterResponseInputs gatherFilterResponseInputs (VelmoraAudioProcessor& processor, int filterIndex)
{
    const auto prefix = "filter" + juce::String (juce::jlimit (0, 3, filterIndex) + 1);
    const auto read = [&] (const char* name) { return truncatedParameter (processor, prefix + name); };
    return resolveFilterSetup (read ("Model"),
                               read ("Mode"),
                               read ("ModelV2"),
                               read ("ResponseV2"),
                               read ("SlopeV2") != 0,
                               read ("ModelV3") != 0,
                               read ("ModelV4"),
                               read ("DuoRevision"),
                               read ("DcoHpf"),
                               0.0f,
                               0.0f);
}
} // namespace velmor::ui
