#pragma once

#include "parameters/ParameterLayoutBuilder.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <vector>

namespace velmor
{

/** Builds every automatable parameter of the instrument in its fixed order.
    Deterministic: each call gives the same ids, names, ranges, defaults and
    choices. Message thread; called once per processor. */
juce::AudioProcessorValueTreeState::ParameterLayout buildParameterLayout();

/** The parameters of buildParameterLayout, in the same order, as a plain
    list: for a processor that hands them to its parameter tree one by one
    (see installParameterState). Message thread. */
std::vector<std::unique_ptr<juce::RangedAudioParameter>> buildParameterList();

/** Moves the nodes of a processor's flat parameter tree into `holder`,
    leaving the processor's tree empty while its flat parameter list, the
    parameters' indices, objects and listeners stay as they are.

    JUCE's VST3 client finds each parameter's unit by searching the tree
    from its start, once per parameter: over 23,661 parameters that search
    costs about as much as the rest of a host's load. In a flat tree every
    parameter sits in the root unit, and an empty tree gives every parameter
    the root unit too, so a host sees the same units and parameters. Only a
    tree whose root holds parameters alone is moved; any other is left.
    Call it in the constructor once the parameters are added, and give the
    nodes back with returnParameterNodes before the processor is destroyed.
    Message thread. */
void holdParameterNodesApart (juce::AudioProcessor& processor, juce::AudioProcessorParameterGroup& holder);

/** Gives the nodes taken by holdParameterNodesApart back to the processor's
    tree, so the parameters end with the processor as before. Message
    thread. */
void returnParameterNodes (juce::AudioProcessor& processor, juce::AudioProcessorParameterGroup& holder);

/** One family of the catalogue and the layout positions it occupies. */
struct ParameterFamilyBounds
{
    const char* name;
    int begin;
    int end;
};

/** The catalogue's families in layout order, with their positions. */
std::vector<ParameterFamilyBounds> parameterFamilyBounds();

} // namespace velmor
