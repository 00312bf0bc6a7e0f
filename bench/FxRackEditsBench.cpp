#include "Bench.h"

#include "processor/VelmoraAudioProcessor.h"

#include <chrono>

namespace
{

constexpr int repeats = 10;

/** Every slot holds an effect and every slot parameter stands away from its
    default, so that clearing the rack writes all of them. */
void fillRack (VelmoraAudioProcessor& processor)
{
    for (auto* parameter : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            if (ranged->getParameterID().startsWith ("fxSlot"))
                ranged->setValueNotifyingHost (ranged->getDefaultValue() < 0.5f ? 0.7f : 0.3f);

    for (int slot = 0; slot < 16; ++slot)
    {
        auto* typeCode = processor.getParameterTree().getParameter ("fxSlot" + juce::String (slot + 1) + "TypeCode");
        typeCode->setValueNotifyingHost (typeCode->convertTo0to1 ((float) (15 + slot)));
    }
    processor.getParameterTree().copyState();
}

/** "Clear FX rack" on a full rack: the largest burst of parameter writes an edit makes, with its undo flushes. */
void benchClearFxRack()
{
    VelmoraAudioProcessor processor;
    std::vector<double> times;
    for (int i = 0; i < repeats; ++i)
    {
        fillRack (processor);
        const auto start = std::chrono::steady_clock::now();
        processor.clearFxRack();
        times.push_back (std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count());
    }
    bench::report ("clear FX rack (16 full slots, closed undo step)", times);
}

const bench::Registration clearFxRack ("processor/clearFxRack", benchClearFxRack);

/** Milliseconds of one call of `load`. */
template <typename Load>
double millisecondsOf (Load&& load)
{
    const auto start = std::chrono::steady_clock::now();
    load();
    return std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();
}

/** Loading a rack preset that sets every slot parameter away from its
    default, alternating with the default rack's preset so that every load
    writes, and each factory rack over a full rack. */
void benchLoadFxRackPreset()
{
    VelmoraAudioProcessor source;
    const auto defaultRack = source.createFxPreset (0, true);
    fillRack (source);
    const auto fullRack = source.createFxPreset (0, true);

    VelmoraAudioProcessor processor;
    std::vector<double> times;
    for (int i = 0; i < repeats; ++i)
    {
        times.push_back (millisecondsOf ([&] { processor.loadFxPreset (fullRack, 0); }));
        processor.loadFxPreset (defaultRack, 0);
    }
    bench::report ("load FX rack preset (16 full slots, one undo step)", times);

    for (int rack = 0; rack < 3; ++rack)
    {
        times.clear();
        for (int i = 0; i < repeats; ++i)
        {
            fillRack (processor);
            times.push_back (millisecondsOf ([&] { processor.loadFactoryFxRack (rack); }));
        }
        bench::report ("load factory FX rack " + std::to_string (rack) + " over a full rack", times);
    }
}

const bench::Registration loadFxRackPreset ("processor/loadFxRackPreset", benchLoadFxRackPreset);

} // namespace
