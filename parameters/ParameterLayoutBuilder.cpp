/*
 * Creates JUCE parameter objects, collects them in order in a context and at the end moves them
 * into a layout. The adders give ownership to the context's list and return a plain pointer to the
 * new object; on the way, ids of FX slot 1 and filter 2 are noted in side lists. The two
 * replication functions read those side lists to make the parameters of further slots and filters,
 * so they must run after the originals have been added. Taking the layout moves the objects out
 * and empties the context.
 */
#include "parameters/ParameterLayoutBuilder.h"

#include "parameters/TextReplace.h"

namespace velmor
{

namespace
{

constexpr int fxSlotPrefixLength = 7;  // "fxSlot1"
constexpr int filterPrefixLength = 7;  // "filter2"
// The longest text asked of getName; a longer source name would reach its copies cut off.
constexpr int slotNameLength = 128;
constexpr int filterNameLength = 1024;

juce::ParameterID makeId (const juce::String& id)
{
    // The 1 is JUCE's version hint for the parameter. Every parameter made in this file gets the
    // same one, copies included.
    return juce::ParameterID { id, 1 };
}

float defaultInPlainUnits (const juce::RangedAudioParameter& parameter)
{
    // getDefaultValue is normalised to 0..1, while the parameter constructors expect real units.
    // For a choice of four entries with default index 2, the stored default is 2/3 and this gives
    // back 2.
    return parameter.convertFrom0to1 (parameter.getDefaultValue());
}

/** Drops what a context collected once its parameters have moved on. */
void forgetCollected (AdderContext& context)
{
    // After a take, the first list holds only null pointers, and the other two point at objects
    // the layout now owns. Clearing all three brings size() back to 0 and leaves no pointer that
    // could outlive its parameter.
    context.append.parameters.clear();
    context.append.filterTwoParameters.clear();
    context.slotOneParameters.clear();
}

} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout AdderContext::takeLayout()
{
    // The layout's iterator constructor moves the unique_ptrs out of the vector, so the parameter
    // objects keep their addresses and only their owner changes.
    juce::AudioProcessorValueTreeState::ParameterLayout layout (append.parameters.begin(), append.parameters.end());
    forgetCollected (*this);
    return layout;
}

juce::AudioProcessorValueTreeState::ParameterLayout AdderContext::takeLayoutInOneGroup()
{
    // Every parameter exists already, so nothing else is allocated between
    // two of the group's nodes: they follow one another in memory.
    auto group = std::make_unique<juce::AudioProcessorParameterGroup>();
    // addChild takes ownership and makes one tree node per parameter, in list order. The vector
    // keeps its null pointers until forgetCollected runs.
    for (auto& parameter : append.parameters)
        group->addChild (std::move (parameter));

    // The layout receives a single item, the group, which has neither id nor name;
    // adoptGroupAsParameterTree recognises it by exactly that.
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (std::move (group));
    forgetCollected (*this);
    return layout;
}

juce::NormalisableRange<float> linearRange (float start, float end, float interval)
{
    return { start, end, interval, 1.0f };
}

juce::NormalisableRange<float> centredRange (float start, float end, float interval, float centre)
{
    // The centre must lie strictly between start and end. The skew is chosen so that the
    // normalised value 0.5 lands on it: with 0..100 and centre 25 the skew becomes 0.5, and 0.5
    // then maps to 0.5 squared, which is 25.
    juce::NormalisableRange<float> range { start, end, interval, 1.0f };
    range.setSkewForCentre (centre);
    return range;
}

juce::NormalisableRange<float> skewedRange (float start, float end, float interval, float skew)
{
    // The final false makes the skew bend the range from its start instead of symmetrically around
    // its middle. A skew below 1 gives the low values more of the travel, a skew above 1 the high
    // ones.
    return { start, end, interval, skew, false };
}

juce::NormalisableRange<float> zeroRange()
{
    // Serves as conversion from 0..1, conversion to 0..1 and snapping alike, so whatever is set,
    // the value stays 0. The functions are part of the range and go along when a replicated
    // parameter copies it.
    const auto zero = [] (float, float, float) { return 0.0f; };
    juce::NormalisableRange<float> range { 0.0f, 1.0f, zero, zero, zero };
    // The constructor taking conversion functions has no interval argument, so it is set
    // afterwards.
    range.interval = 1.0f;
    return range;
}

bool isFxSlotOneId (const juce::String& id)
{
    // The digit test separates slot 1 from slots 10 to 16: "fxSlot1Mix" passes, "fxSlot10Mix"
    // fails on its "0". An id of exactly "fxSlot1" also passes, because the index then reads the
    // string's terminator. Shorter ids fail startsWith first and are never indexed.
    return id.startsWith ("fxSlot1") && ! juce::CharacterFunctions::isDigit (id[fxSlotPrefixLength]);
}

void recordFxSlotOneParameter (std::vector<juce::RangedAudioParameter*>& slotOneParameters,
                               juce::RangedAudioParameter* parameter)
{
    // The list does not own what it points to. The pointers stay valid while the parameter vector
    // grows, since that moves the unique_ptrs and not the objects.
    if (isFxSlotOneId (parameter->getParameterID()))
        slotOneParameters.push_back (parameter);
}

juce::RangedAudioParameter* appendParameter (AppendContext& context,
                                             std::unique_ptr<juce::RangedAudioParameter> parameter)
{
    // Taken before the move below, which leaves `parameter` null.
    auto* raw = parameter.get();

    if (raw->getParameterID().startsWith ("filter2"))
        context.filterTwoParameters.push_back (raw);

    // The position in this vector is the parameter's position in the layout, so the order of the
    // add calls is the order a host sees.
    context.parameters.push_back (std::move (parameter));
    return raw;
}

// Skips the slot-1 list even when the id would qualify, so such a parameter is not copied to slots
// 9 to 16. A filter-2 id is still noted, by appendParameter.
juce::AudioParameterFloat* appendFloatParameter (AdderContext& context,
                                                 const juce::String& id,
                                                 const juce::String& name,
                                                 const juce::NormalisableRange<float>& range,
                                                 float defaultValue)
{
    auto parameter = std::make_unique<juce::AudioParameterFloat> (makeId (id), name, range, defaultValue);
    auto* raw = parameter.get();
    // From here the context owns the object; the returned pointer is good only as long as that
    // parameter lives.
    appendParameter (context.append, std::move (parameter));
    return raw;
}

juce::AudioParameterChoice* appendChoiceParameter (AdderContext& context,
                                                   const juce::String& id,
                                                   const juce::String& name,
                                                   const juce::StringArray& choices,
                                                   int defaultIndex)
{
    auto parameter = std::make_unique<juce::AudioParameterChoice> (makeId (id), name, choices, defaultIndex);
    auto* raw = parameter.get();
    appendParameter (context.append, std::move (parameter));
    return raw;
}

juce::AudioParameterFloat* addFloatParameter (AdderContext& context,
                                              const juce::String& id,
                                              const juce::String& name,
                                              const juce::NormalisableRange<float>& range,
                                              float defaultValue)
{
    auto parameter = std::make_unique<juce::AudioParameterFloat> (makeId (id), name, range, defaultValue);
    auto* raw = parameter.get();
    // Noted here and not in appendParameter, which also serves the parameters that must stay out
    // of slot replication.
    recordFxSlotOneParameter (context.slotOneParameters, raw);
    appendParameter (context.append, std::move (parameter));
    return raw;
}

juce::AudioParameterChoice* addChoiceParameter (AdderContext& context,
                                                const juce::String& id,
                                                const juce::String& name,
                                                const juce::StringArray& choices,
                                                int defaultIndex)
{
    auto parameter = std::make_unique<juce::AudioParameterChoice> (makeId (id), name, choices, defaultIndex);
    auto* raw = parameter.get();
    recordFxSlotOneParameter (context.slotOneParameters, raw);
    appendParameter (context.append, std::move (parameter));
    return raw;
}

// Both limits are inclusive. Slot replication rebuilds choices as choices and everything else as
// floats, so an int noted there would come back as a float; this is why the slot-1 list is
// bypassed.
juce::AudioParameterInt* addIntParameter (AdderContext& context,
                                          const juce::String& id,
                                          const juce::String& name,
                                          int minimum,
                                          int maximum,
                                          int defaultValue)
{
    auto parameter = std::make_unique<juce::AudioParameterInt> (makeId (id), name, minimum, maximum, defaultValue);
    auto* raw = parameter.get();
    appendParameter (context.append, std::move (parameter));
    return raw;
}

juce::AudioParameterBool* addBoolParameter (AdderContext& context,
                                            const juce::String& id,
                                            const juce::String& name,
                                            bool defaultValue,
                                            bool automatable)
{
    // Whether a host may automate the switch can be set only through the attributes object.
    auto attributes = juce::AudioParameterBoolAttributes().withAutomatable (automatable);
    auto parameter = std::make_unique<juce::AudioParameterBool> (makeId (id), name, defaultValue, attributes);
    auto* raw = parameter.get();
    appendParameter (context.append, std::move (parameter));
    return raw;
}

void replicateFxSlotOneParameters (AdderContext& context)
{
    // The copies start "fxSlot9".."fxSlot16", so they are never recorded and the
    // list does not change while it is walked; a copy of the list keeps that
    // obvious.
    const auto recorded = context.slotOneParameters;

    // The slot is the outer loop, so all copies for slot 9 come first, then those for slot 10,
    // each set in the order in which the slot-1 parameters were added.
    for (int slot = 9; slot <= 16; ++slot)
    {
        const auto slotText = juce::String (slot);

        for (auto* source : recorded)
        {
            // Cuts off "fxSlot1" and keeps the rest: "fxSlot1Mix" gives "Mix" and, for slot 9, the
            // id "fxSlot9Mix".
            const auto suffix = source->getParameterID().substring (fxSlotPrefixLength);
            const auto id = "fxSlot" + slotText + suffix;
            const auto name =
                replaceEvery (source->getName (slotNameLength), "FX Slot 1 ", "FX Slot " + slotText + " ");
            const auto defaultValue = defaultInPlainUnits (*source);

            // A choice needs its list of texts as well as a range, so it is told apart by its
            // actual type. Its default is a whole index by now, so the cast loses nothing.
            if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (source))
                addChoiceParameter (context, id, name, choice->choices, static_cast<int> (defaultValue));
            else
                addFloatParameter (context, id, name, source->getNormalisableRange(), defaultValue);
        }
    }
}

// Copies only what is in the list at the time of the call, which is why the family that uses it
// comes last in the layout order: a filter-2 parameter added later would get no counterpart for
// filters 3 and 4.
void replicateFilterTwoParameters (AppendContext& context)
{
    const auto recorded = context.filterTwoParameters;

    for (int filter = 3; filter <= 4; ++filter)
    {
        const auto idPrefix = "filter" + juce::String (filter);
        const auto namePrefix = "Filter " + juce::String (filter);

        for (auto* source : recorded)
        {
            const auto suffix = source->getParameterID().substring (filterPrefixLength);

            // Whole suffixes are compared, so "filter2CutoffHz" is left out while
            // "filter2CutoffSpread" is still cloned. Cloning the three would give the layout
            // duplicate ids.
            if (suffix == "CutoffHz" || suffix == "Resonance" || suffix == "Mode")
                continue;

            const auto id = makeId (idPrefix + suffix);
            // The true ignores case, so "FILTER 2 Drive" also becomes "Filter 3 Drive".
            const auto name = source->getName (filterNameLength).replace ("Filter 2", namePrefix, true);
            const auto defaultValue = defaultInPlainUnits (*source);
            std::unique_ptr<juce::RangedAudioParameter> copy;

            // The concrete type has to be kept, because it decides how the parameter converts,
            // steps and shows its values. Whatever is not a choice, bool or int is rebuilt as a
            // float with the source's own range.
            if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (source))
                copy = std::make_unique<juce::AudioParameterChoice> (id, name, choice->choices, static_cast<int> (defaultValue));
            else if (dynamic_cast<juce::AudioParameterBool*> (source) != nullptr)
                copy = std::make_unique<juce::AudioParameterBool> (id, name, defaultValue >= 0.5f);
            else if (dynamic_cast<juce::AudioParameterInt*> (source) != nullptr)
                copy = std::make_unique<juce::AudioParameterInt> (id,
                                                                  name,
                                                                  static_cast<int> (source->getNormalisableRange().start),
                                                                  static_cast<int> (source->getNormalisableRange().end),
                                                                  static_cast<int> (defaultValue));
            else
                copy = std::make_unique<juce::AudioParameterFloat> (id, name, source->getNormalisableRange(), defaultValue);

            // Clones go straight into the list, never through appendParameter.
            context.parameters.push_back (std::move (copy));
        }
    }
}

} // namespace velmor
