#include "Bench.h"

#include "processor/StateBlockCodec.h"
#include "processor/VelmoraAudioProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace
{

/** A full state: every parameter moved from its default (to `away` or its
    mirror image), so that the block holds no default-only shortcuts. */
juce::MemoryBlock fullStateBlock (VelmoraAudioProcessor& source, float away = 0.7f)
{
    for (auto* parameter : source.getParameters())
        parameter->setValueNotifyingHost (parameter->getDefaultValue() < 0.5f ? away : 1.0f - away);

    juce::MemoryBlock block;
    source.getStateInformation (block);
    return block;
}

/** Save and restore of a full state. */
void benchStateSaveAndRestore()
{
    VelmoraAudioProcessor source;
    auto block = fullStateBlock (source);
    bench::report ("state save (getStateInformation)",
                   bench::timeRepeated (10, [&] { source.getStateInformation (block); }));
    std::printf ("  block: %zu bytes for %d parameters\n", block.getSize(), source.getParameters().size());

    bench::report ("state block read and parse",
                   bench::timeRepeated (10, [&] { velmor::state::readStateBlock (block.getData(), block.getSize()); }));

    VelmoraAudioProcessor target;
    bench::report (
        "state restore (setStateInformation)",
        bench::timeRepeated (10, [&] { target.setStateInformation (block.getData(), (int) block.getSize()); }));

    // An older block: everything but the first generation's PARAM children missing,
    // so that every migration step adds its children.
    auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    int kept = 0;
    for (auto* child = xml->getFirstChildElement(); child != nullptr;)
    {
        auto* next = child->getNextElement();
        if (child->hasTagName ("PARAM") && ++kept > 1500)
            xml->removeChildElement (child, true);
        child = next;
    }

    juce::MemoryBlock older;
    juce::AudioProcessor::copyXmlToBinary (*xml, older);
    bench::report (
        "state restore with migration (1,500 PARAM children present)",
        bench::timeRepeated (10, [&] { target.setStateInformation (older.getData(), (int) older.getSize()); }));
}

/** The restore of a full block alone, for profiling. */
void benchFullStateRestore()
{
    VelmoraAudioProcessor source;
    const auto block = fullStateBlock (source);
    VelmoraAudioProcessor target;
    bench::report (
        "state restore (setStateInformation)",
        bench::timeRepeated (10, [&] { target.setStateInformation (block.getData(), (int) block.getSize()); }));
}

/** Restores of two full blocks in turn, so that every restore changes every
    parameter (a repeated restore of one block changes none). */
void benchAlternatingStateRestore()
{
    VelmoraAudioProcessor first;
    const auto firstBlock = fullStateBlock (first, 0.7f);
    VelmoraAudioProcessor second;
    const auto secondBlock = fullStateBlock (second, 0.6f);

    VelmoraAudioProcessor target;
    bool useFirst = true;
    bench::report ("state restore, every parameter changing (setStateInformation)",
                   bench::timeRepeated (10,
                                        [&]
                                        {
                                            const auto& block = useFirst ? firstBlock : secondBlock;
                                            target.setStateInformation (block.getData(), (int) block.getSize());
                                            useFirst = !useFirst;
                                        }));
}

/** The save of a full block alone, for profiling. */
void benchFullStateSave()
{
    VelmoraAudioProcessor source;
    auto block = fullStateBlock (source);
    bench::report ("state save (getStateInformation)",
                   bench::timeRepeated (10, [&] { source.getStateInformation (block); }));
}

const bench::Registration stateSaveAndRestore ("processor/stateSaveAndRestore", benchStateSaveAndRestore);
const bench::Registration stateRestoreOnly ("processor/stateRestoreFull", benchFullStateRestore);
const bench::Registration stateRestoreChanging ("processor/stateRestoreChanging", benchAlternatingStateRestore);
const bench::Registration stateSaveOnly ("processor/stateSaveFull", benchFullStateSave);

} // namespace
