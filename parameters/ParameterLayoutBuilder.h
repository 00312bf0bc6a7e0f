#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <vector>

namespace velmor
{

/** Where the builder puts parameters: the list that becomes the layout, and the
    filter-2 parameters that the filter replication copies for filters 3 and 4.

    The parameters are collected in a plain vector and moved into the JUCE
    layout once at the end, so building 23,661 parameters costs no repeated
    reallocation of the layout. */
struct AppendContext
{
    std::vector<std::unique_ptr<juce::RangedAudioParameter>> parameters;
    std::vector<juce::RangedAudioParameter*> filterTwoParameters;
};

/** The append context plus the FX slot 1 parameters that the slot replication
    copies for slots 9 to 16. */
struct AdderContext
{
    AppendContext append;
    std::vector<juce::RangedAudioParameter*> slotOneParameters;

    int size() const noexcept { return static_cast<int> (append.parameters.size()); }

    /** Moves every collected parameter into a JUCE layout in one step. */
    juce::AudioProcessorValueTreeState::ParameterLayout takeLayout();

    /** takeLayout with the parameters inside one unnamed group, whose tree
        nodes are made one after another (see adoptGroupAsParameterTree). */
    juce::AudioProcessorValueTreeState::ParameterLayout takeLayoutInOneGroup();
};

/** Ranges of float parameters. */
juce::NormalisableRange<float> linearRange (float start, float end, float interval);
juce::NormalisableRange<float> centredRange (float start, float end, float interval, float centre);
juce::NormalisableRange<float> skewedRange (float start, float end, float interval, float skew);
/** 0..1 with conversions that all give 0 and an interval of 1. */
juce::NormalisableRange<float> zeroRange();

/** True when the id is an FX slot 1 id ("fxSlot1" not followed by a digit). */
bool isFxSlotOneId (const juce::String& id);

/** Records the parameter in the slot-1 list when its id belongs to FX slot 1. */
void recordFxSlotOneParameter (std::vector<juce::RangedAudioParameter*>& slotOneParameters,
                               juce::RangedAudioParameter* parameter);

/** Takes ownership; remembers filter-2 parameters; appends to the list. */
juce::RangedAudioParameter* appendParameter (AppendContext& context,
                                             std::unique_ptr<juce::RangedAudioParameter> parameter);

juce::AudioParameterFloat* addFloatParameter (AdderContext& context,
                                              const juce::String& id,
                                              const juce::String& name,
                                              const juce::NormalisableRange<float>& range,
                                              float defaultValue);

juce::AudioParameterChoice* addChoiceParameter (AdderContext& context,
                                                const juce::String& id,
                                                const juce::String& name,
                                                const juce::StringArray& choices,
                                                int defaultIndex);

/** Int and bool parameters are appended directly and never recorded as slot-1 parameters. */
juce::AudioParameterInt* addIntParameter (AdderContext& context,
                                          const juce::String& id,
                                          const juce::String& name,
                                          int minimum,
                                          int maximum,
                                          int defaultValue);

juce::AudioParameterBool* addBoolParameter (AdderContext& context,
                                            const juce::String& id,
                                            const juce::String& name,
                                            bool defaultValue,
                                            bool automatable = true);

/** Float and choice parameters appended without being recorded as slot-1 parameters. */
juce::AudioParameterFloat* appendFloatParameter (AdderContext& context,
                                                 const juce::String& id,
                                                 const juce::String& name,
                                                 const juce::NormalisableRange<float>& range,
                                                 float defaultValue);

juce::AudioParameterChoice* appendChoiceParameter (AdderContext& context,
                                                   const juce::String& id,
                                                   const juce::String& name,
                                                   const juce::StringArray& choices,
                                                   int defaultIndex);

/** Copies every recorded slot-1 parameter for slots 9 to 16 through the adders. */
void replicateFxSlotOneParameters (AdderContext& context);

/** Clones every recorded filter-2 parameter for filters 3 and 4, except the
    cutoff, resonance and mode, which those filters have of their own. */
void replicateFilterTwoParameters (AppendContext& context);

} // namespace velmor
