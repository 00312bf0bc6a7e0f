#pragma once

#include "processor/ParameterIndexMap.h"

#include <juce_data_structures/juce_data_structures.h>

#include <unordered_set>
#include <vector>

namespace velmor::state
{

/** layout.find (id), trying layout position `expected` first. In a block the
    instrument writes, and in the live tree, many PARAM children follow the
    one before them in layout order (about half for the full layout), so a
    walk over them that expects each at the position after the one before
    finds those by one comparison of ids instead of a hash map lookup. Exact:
    a match at `expected` is what find gives only while no two layout
    parameters share an id, so with a repeated id every lookup goes through
    find. Any `expected` (also past the end) is allowed. */
int findInLayoutOrder (const ParameterIndexMap& layout, const juce::String& id, int expected);

/** layout.find (id), through the layout's packed id table once it is made
    (ParameterIndexMap::makeIdTable), which gives the same positions faster. */
int findLayoutPosition (const ParameterIndexMap& layout, const juce::String& id);

/** The layout position of every child of a state tree that is being loaded,
    found once for the load instead of once per step: the position of the
    child's "id" read as text (of an empty text when it has none), -1 where
    the layout lacks it. The steps of a load only append children (the
    migration adds what a block lacks); a child appended after this was made
    is looked up when asked for. Lives for one state load. */
class ChildPositions
{
public:
    ChildPositions (const juce::ValueTree& tree, const ParameterIndexMap& layout);

    /** The position of the tree's child at `childIndex`. */
    int of (int childIndex) const;

private:
    juce::ValueTree tree;
    const ParameterIndexMap& layout;
    std::vector<int> positions;
};

/** The ids of the PARAM children (and any other child with an "id") of a state
    tree that is about to be installed. Lives for one state load.

    Given the layout, the ids of layout parameters are kept as one flag per
    layout position (a lookup in the layout's hash map, no string set), so
    that it also tells at once whether the block holds every parameter of the
    layout; other ids go to a set of their own. */
class PresentIds
{
public:
    explicit PresentIds (const juce::ValueTree& tree, const ParameterIndexMap* layout = nullptr);

    /** The same, with the children's layout positions already found. */
    PresentIds (const juce::ValueTree& tree, const ParameterIndexMap& layout, const ChildPositions& positions);

    bool contains (const juce::String& id) const;
    void add (const juce::String& id);

    /** add, for the layout parameter at a position (a child read as a record). */
    void addLayoutPosition (int layoutIndex) { add (juce::String(), layoutIndex); }

    /** add and contains, with the id's layout position (-1 when the layout
        lacks it) already found; without a layout the position is not used. */
    void add (const juce::String& id, int layoutIndex);
    bool contains (const juce::String& id, int layoutIndex) const;
    bool hasLayout() const noexcept { return layout != nullptr; }
    size_t size() const noexcept { return presentLayoutCount + otherIds.size(); }

    /** True when every parameter of the layout has an id in the tree (never without a layout). */
    bool holdsEveryLayoutId() const noexcept;

private:
    const ParameterIndexMap* layout = nullptr;
    std::vector<bool> layoutIdPresent;
    size_t presentLayoutCount = 0;
    std::unordered_set<juce::String> otherIds;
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

/** matchesDefaultFamilyRule by trying every rule of the table in turn, without
    passing over the rules that an id's first or last byte rules out: the
    plain definition that the quicker lookup must agree with. */
bool matchesDefaultFamilyRuleTryingEveryRule (const juce::String& id);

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

/** The same, with the children's layout positions already found. */
void sanitiseParameterValues (juce::ValueTree& tree, const ParameterIndexMap& layout, const ChildPositions& positions);

/** A parameter's default in its own units. */
float defaultPlainValue (const juce::RangedAudioParameter& parameter);

} // namespace velmor::state
