#pragma once

#include "parameters/ParameterLayoutBuilder.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

namespace velmor
{

/** Builds every automatable parameter of the instrument in its fixed order.
    Deterministic: each call gives the same ids, names, ranges, defaults and
    choices. Message thread; called once per processor. */
juce::AudioProcessorValueTreeState::ParameterLayout buildParameterLayout();

/** buildParameterLayout for the processor: the same parameters in the same
    order, held by one unnamed group whose tree nodes follow one another in
    memory. The processor's constructor then makes that group its parameter
    tree (adoptGroupAsParameterTree), so the tree is flat as before.

    A host wrapper that looks each parameter up in the tree (JUCE's VST3
    client does, for its unit: a search over the parameters before it, for
    every parameter) then walks nodes side by side instead of one node in
    every few hundred bytes. Message thread. */
juce::AudioProcessorValueTreeState::ParameterLayout buildParameterLayoutInOneGroup();

/** Makes the one unnamed group of a processor built from
    buildParameterLayoutInOneGroup its whole parameter tree: the parameters
    keep their order, indices, objects and listeners, and every one sits in
    the tree's root again (so a VST3 host sees them in the root unit, as
    with a flat layout). Call it in the constructor, before any host or
    editor sees the tree. Message thread. */
void adoptGroupAsParameterTree (juce::AudioProcessor& processor);

/** Moves the nodes of a processor's flat parameter tree into `holder`,
    leaving the processor's tree empty while its flat parameter list, the
    parameters' indices, objects and listeners stay as they are.

    JUCE's VST3 client finds each parameter's unit by searching the tree
    from its start, once per parameter: over 23,661 parameters that search
    costs about as much as the rest of a host's load. In a flat tree every
    parameter sits in the root unit, and an empty tree gives every parameter
    the root unit too, so a host sees the same units and parameters. Only a
    tree whose root holds parameters alone is moved; any other is left.
    Call it in the constructor after adoptGroupAsParameterTree, and give the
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
