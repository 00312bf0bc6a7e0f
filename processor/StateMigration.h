#pragma once

#include "processor/ParameterIndexMap.h"

#include <juce_data_structures/juce_data_structures.h>

#include <unordered_set>

namespace velmor::state
{

/** The ids of the PARAM children (and any other child with an "id") of a state
    tree that is about to be installed. Lives for one state load. */
class PresentIds
{
public:
    explicit PresentIds (const juce::ValueTree& tree);

    bool contains (const juce::String& id) const { return ids.count (id) != 0; }
    void add (const juce::String& id) { ids.insert (id); }
    size_t size() const noexcept { return ids.size(); }

private:
    std::unordered_set<juce::String> ids;
};

/** Fills the parameters that blocks of older versions lack, before the tree is
    installed. The parameter layout only grows: a block written before a family
    existed has no PARAM child for it, and installing it would leave those
    parameters at whatever this instance held. The steps name every family whose
    absent value must take its default (or, for the four envelope amounts, a
    value derived from the legacy velocity amounts they replace); every other
    absent parameter keeps its current value.

    Added children go to the end of the tree and into `present`, so no step adds
    an id twice. Ids that the layout does not hold are skipped. Message thread
    (or the host's state thread); touches only the tree passed in. */
void migrateOlderState (juce::ValueTree& tree, PresentIds& present, const ParameterIndexMap& layout);

/** True when an id belongs to a family that the rule table of the migration
    fills with defaults. */
bool matchesDefaultFamilyRule (const juce::String& id);

/** The slot number of an "fxSlot" id (the digits after the six letters), or 0. */
int fxSlotNumberOfId (const juce::String& id);

/** Adds a PARAM child with the parameter's current value for every layout
    parameter that the tree still lacks. Installing a tree gives a parameter
    without a child its default, so this is what lets such a parameter keep the
    value it had in this instance. Run after migrateOlderState. */
void keepCurrentValuesOfAbsentParameters (juce::ValueTree& tree, PresentIds& present, const ParameterIndexMap& layout);

/** Makes every PARAM value of a known parameter a finite number inside its
    range: text that is not a finite number is replaced by the parameter's
    current value (so the load leaves it alone), a number outside the range is
    limited to it. Children of unknown ids are left as they are. */
void sanitiseParameterValues (juce::ValueTree& tree, const ParameterIndexMap& layout);

/** A parameter's default in its own units. */
float defaultPlainValue (const juce::RangedAudioParameter& parameter);

} // namespace velmor::state
