/*
 * Builds a sorted reference list of a processor's parameters, giving each a group title and a
 * description worked out from its id. Titles and descriptions come from constant tables of rules
 * tried from top to bottom, so the order of the entries is part of their meaning.
 * parameterGroupTitle goes through several tables in a fixed sequence, describeParameter through
 * one, and both have a fallback text for ids that no rule matches. buildParameterReference
 * collects the entries and then sorts them by group and name.
 */
#include "parameters/ParameterReference.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace velmor
{

namespace
{

// The longest name asked of a parameter; anything beyond it is cut off in the reference.
constexpr int referenceNameLength = 128;

/** How a rule tests an id: a case-sensitive prefix or suffix, an exact
    comparison, or a case-insensitive substring (the rule's words are lower
    case and are looked up in a lower-case copy of the id made once). */
enum class Test
{
    starts,
    ends,
    is,
    contains,
};

struct Condition
{
    // One test applies to all words of the condition. A rule that needs two kinds of test, such as
    // a prefix and a suffix, uses two conditions.
    Test test;
    std::vector<const char*> words;  // any one of them matches

    // Both spellings of the id are passed in so that the lower-case copy is made once per lookup
    // and not once per rule. With no words the condition never matches.
    bool matches (const juce::String& id, const juce::String& lowerId) const
    {
        return std::any_of (words.begin(),
                            words.end(),
                            [&] (const char* word)
                            {
                                switch (test)
                                {
                                    case Test::starts: return id.startsWith (word);
                                    case Test::ends: return id.endsWith (word);
                                    case Test::is: return id == word;
                                    // Only this test reads the lower-case copy, so a word with a
                                    // capital letter could never be found here. "cutoff" is found
                                    // in "filter1CutoffHz" because the copy reads
                                    // "filter1cutoffhz".
                                    case Test::contains: return std::strstr (lowerId.toRawUTF8(), word) != nullptr;
                                }
                                // Not reached for the four enumerators, which all return above; it
                                // gives the lambda a result on every path.
                                return false;
                            });
    }
};

/** A rule matches when all its conditions do; the first matching rule wins. */
struct Rule
{
    // Alternatives go into the words of one condition, requirements that must hold together into
    // separate conditions. An empty list would match every id.
    std::vector<Condition> conditions;
    // Points to a string literal, so it needs no owner and stays valid for the whole run.
    const char* text;

    bool matches (const juce::String& id, const juce::String& lowerId) const
    {
        return std::all_of (conditions.begin(),
                            conditions.end(),
                            [&] (const Condition& c) { return c.matches (id, lowerId); });
    }
};

/** Families with one title per unit: the unit's prefix gives its own title. */
struct NumberedGroup
{
    // The two lists run in parallel: the title at a position belongs to the prefix at the same
    // position. A new prefix therefore needs its title in the same place.
    std::vector<const char*> prefixes;
    std::vector<const char*> titles;
};

const std::vector<NumberedGroup>& numberedGroups()
{
    // Built on the first call and then shared. C++ makes the initialisation of a local static
    // thread-safe, and the table is const afterwards. The other tables work the same way.
    static const std::vector<NumberedGroup> table = {
    { { "lfo1", "lfo2", "lfo3", "lfo4" }, { "LFO 1", "LFO 2", "LFO 3", "LFO 4" } },
    { { "env2", "env3", "env4" }, { "ENV 2", "ENV 3", "ENV 4" } },
    { { "mseg1", "mseg2" }, { "MSEG 1", "MSEG 2" } },
    };
    return table;
}

// Looked up before the trailing rules, so an id such as "osc2UnisonVoices" is filed under "OSC 2"
// although it also contains "unison".
const std::vector<NumberedGroup>& numberedSourceGroups()
{
    static const std::vector<NumberedGroup> table = {
    { { "osc1", "osc2", "osc3", "osc4" }, { "OSC 1", "OSC 2", "OSC 3", "OSC 4" } },
    };
    return table;
}

const std::vector<NumberedGroup>& legacyFxGroups()
{
    static const std::vector<NumberedGroup> table = {
    { { "fxDist", "fxChorus", "fxPhaser", "fxDelay", "fxReverb" },
      { "FX / Distortion", "FX / Chorus", "FX / Phaser", "FX / Delay", "FX / Reverb" } },
    };
    return table;
}

const char* findNumberedTitle (const std::vector<NumberedGroup>& groups, const juce::String& id)
{
    for (const auto& group : groups)
    {
        // Advances together with the prefix. For "env3AttackMs" the LFO group fails, "env2" fails
        // and moves the title on to "ENV 3", then "env3" matches and that title is returned.
        auto title = group.titles.begin();
        for (const auto* prefix : group.prefixes)
        {
            if (id.startsWith (prefix))
                return *title;
            ++title;
        }
    }
    // Null means that no prefix fitted and tells parameterGroupTitle to try its next table.
    return nullptr;
}

// Group rules in their order of precedence; the numbered families sit at
// their places in between (see parameterGroupTitle).
const std::vector<Rule>& leadingGroupRules()
{
    // Placed first so that the prefix outweighs every word later in the id: a "mod" parameter
    // stays in the matrix group even if its id contains "unison".
    static const std::vector<Rule> table = {
    { { { Test::starts, { "nebula" } } }, "Zeved EZA / Zudezo" },
    { { { Test::starts, { "mod" } } }, "Modulation Matrix" },
    };
    return table;
}

// Shares its title with a trailing rule that lists exact ids. Equal titles form one group when
// sorted, however they were reached.
const std::vector<Rule>& middleGroupRules()
{
    static const std::vector<Rule> table = {
    { { { Test::starts, { "fm4" } } }, "Cross Mod" },
    };
    return table;
}

const std::vector<Rule>& filterGroupRules()
{
    // These have to come before the trailing rules, whose plain "filter" prefix would otherwise
    // claim "filterRouting" and every "filter2" id for "Filter 1".
    static const std::vector<Rule> table = {
    { { { Test::is,
          { "filterRouting", "filterBalance", "filterSplitMode", "filterStrictSerial", "filterStereoSpread",
            "filter34Input" } } },
      "Filter Routing" },
    { { { Test::starts, { "filter2" } } }, "Filter 2" },
    { { { Test::starts, { "fxRack", "fxSlot" } } }, "FX / Slot Rack" },
    };
    return table;
}

const std::vector<Rule>& trailingGroupRules()
{
    // Order matters inside this table too. "unison" anywhere in the id is tested before the "sub",
    // "noise" and "filter" prefixes, and "filter" takes whatever filter ids the earlier rules have
    // left.
    static const std::vector<Rule> table = {
    { { { Test::starts, { "vector" } } }, "Vivera Vize" },
    { { { Test::starts, { "macro" } } }, "Performance / Macros" },
    { { { Test::starts, { "arp" } } }, "Performance / Arpeggiator" },
    { { { Test::starts, { "chord" } } }, "Performance / Chord" },
    { { { Test::starts, { "seq" } } }, "Performance / Sequencer" },
    { { { Test::is, { "performanceTempoBpm" } } }, "Performance / Clock" },
    { { { Test::is, { "pitchBendRange" } } }, "Performance" },
    { { { Test::is,
          { "wavetablePosition", "phaseDegrees", "randomPhase", "pan", "coarseSemitones", "fineCents",
            "oscillatorGain", "osc1FilterRoute", "osc1WarpMode", "osc1WarpAmount" } } },
      "OSC 1" },
    { { { Test::contains, { "unison" } } }, "Unison" },
    { { { Test::is, { "detuneCents", "stereoSpread" } } }, "Unison" },
    { { { Test::starts, { "sub", "noise" } } }, "Sub / Noise" },
    { { { Test::starts, { "filter" } } }, "Filter 1" },
    { { { Test::is, { "syncMode", "fmAmount", "ringAmount" } } }, "Cross Mod" },
    { { { Test::is, { "attackMs", "decayMs", "sustainPercent", "releaseMs", "ampEnvAmount", "velocityAmount" } } },
      "Amp" },
    { { { Test::is, { "voiceMode", "fixedVelocityEnabled", "fixedVelocityLevel", "glideMs", "retriggerMode" } } },
      "Voice" },
    { { { Test::is, { "qualityMode" } } }, "Engine" },
    { { { Test::is, { "masterGain" } } }, "Master" },
    { { { Test::starts, { "finish" } } }, "Output / Finish" },
    };
    return table;
}

/** Stable sort by group title, then by name, both in natural order ignoring
    case. Natural comparison is costly and the list has tens of thousands of
    entries, so the few group titles are ranked once and the names are
    compared as upper-case copies made once (case-sensitive natural order of
    upper-case copies equals case-insensitive natural order of the originals). */
void sortByGroupThenName (ParameterReference& reference)
{
    // Holds each distinct title once. Adding here and indexOf below both compare case-sensitively,
    // so every entry finds its own title again.
    juce::StringArray groups;
    for (const auto& entry : reference)
        groups.addIfNotAlreadyThere (entry.group);

    // After this sort a title's index is its rank. Natural order compares digits as numbers, so a
    // title ending in 2 comes before the same title ending in 10.
    std::sort (groups.begin(), groups.end(), [] (const juce::String& a, const juce::String& b)
               { return a.compareNatural (b, false) < 0; });

    struct Key
    {
        int groupRank;
        juce::String upperName;
        size_t index;
    };

    std::vector<Key> keys;
    keys.reserve (reference.size());
    for (size_t i = 0; i < reference.size(); ++i)
        keys.push_back ({ groups.indexOf (reference[i].group), reference[i].name.toUpperCase(), i });

    // Stable, so entries with the same group and name stay in the order of the processor's
    // parameter list. The cheap rank comparison comes first, and names are compared only within a
    // group.
    std::stable_sort (keys.begin(), keys.end(), [] (const Key& a, const Key& b)
                      {
                          if (a.groupRank != b.groupRank)
                              return a.groupRank < b.groupRank;
                          return a.upperName.compareNatural (b.upperName, true) < 0;
                      });

    ParameterReference sorted;
    sorted.reserve (reference.size());
    // Every index occurs exactly once among the keys, so no entry is moved from twice. The entries
    // may be emptied now because the sort has finished and used only the keys.
    for (const auto& key : keys)
        sorted.push_back (std::move (reference[key.index]));

    // Hands the sorted entries to the caller's list; the emptied originals are destroyed with
    // `sorted`.
    reference.swap (sorted);
}

// Returns the text of the first rule that matches, or null so that the caller can go on to another
// table or a fallback.
const char* firstMatch (const std::vector<Rule>& rules, const juce::String& id, const juce::String& lowerId)
{
    for (const auto& rule : rules)
        if (rule.matches (id, lowerId))
            return rule.text;
    return nullptr;
}

const std::vector<Rule>& descriptionRules()
{
    // Narrow rules stand above the broad substring rules that would also match.
    // "filter2CutoffSpread" gets its own text before "cutoff" is tried, "lfo1Amount" is caught
    // before the general "amount", and "curvemode" must precede "curve". A substring is found
    // inside longer words as well, so a new rule or id should be checked against everything above
    // it.
    static const std::vector<Rule> table = {
    { { { Test::is, { "ampOutputDb" } } },
      "Amplifier output level before the effect rack. Independent of source mixer levels, filter overload, FINISH "
      "bypass and final Master." },
    { { { Test::starts, { "lfo" } }, { Test::ends, { "Amount" } } },
      "Scales the complete modulation source. Each route keeps its own depth and direction. Zero mutes modulation "
      "while the generator clock continues; 100% preserves the original depth." },
    { { { Test::starts, { "lfo" } }, { Test::ends, { "OneShot" } } },
      "Loop repeats continuously. One Shot runs one cycle from the current trigger phase, then holds its endpoint. "
      "The configured Note/Transport trigger restarts it." },
    { { { Test::starts, { "lfo" } }, { Test::ends, { "Skew" } } },
      "Warps waveform symmetry without changing its cycle length. Zero keeps the original shape. Square becomes pulse "
      "width; Sample & Hold ignores skew." },
    { { { Test::is, { "ampEnvAmount" } } },
      "Base amplitude depth plus Amount modulation. Vel Amount adds an independent contribution from note velocity. "
      "The total is limited to 100%." },
    { { { Test::starts, { "env" } }, { Test::ends, { "Amount" } } },
      "Base envelope depth plus Amount modulation. Vel Amount adds an independent contribution from note velocity. "
      "The total is limited to 100%." },
    { { { Test::starts, { "finish" } } },
      "Controls the optional post-FX, pre-Master Output Finish processor. Default-off preserves existing sounds." },
    { { { Test::is, { "filterStereoSpread" } } },
      "Moves Filter 1 and Filter 2 toward opposite sides in Parallel or Split routing. Zero retains the original "
      "stereo image; serial routing ignores this control." },
    { { { Test::is, { "filter1CutoffSpread", "filter2CutoffSpread" } } },
      "Separates left/right cutoff frequencies by this total interval in semitones, around the current Cutoff. "
      "Positive values put the higher cutoff on the right. Zero preserves the original sound." },
    { { { Test::is, { "filter1StereoEnabled", "filter2StereoEnabled" } } },
      "Enables stereo cutoff separation. OFF matches left/right cutoffs while retaining L/R Spread and its modulation "
      "assignments." },
    { { { Test::is, { "filter1SceneCutoffEnabled", "filter2SceneCutoffEnabled" } } },
      "Allows scenes to control cutoff." },
    { { { Test::is, { "sceneCustomRelativeControls" } } }, "Base controls offset CUSTOM scenes relative to corner A." },
    { { { Test::starts, { "mod" } }, { Test::ends, { "SynthTargetCode" } } },
      "Stores an extended synth destination while preserving the original host automation range of the legacy "
      "destination selector." },
    { { { Test::contains, { "wavetable" } } }, "Controls position inside the active wavetable." },
    { { { Test::contains, { "cutoff" } } }, "Controls filter cutoff frequency." },
    { { { Test::contains, { "resonance" } } }, "Controls filter resonance or feedback." },
    { { { Test::contains, { "drive" } } }, "Controls nonlinear gain and saturation before or inside the filter model." },
    { { { Test::contains, { "warp" } } }, "Controls oscillator phase-domain waveform warping." },
    { { { Test::contains, { "unison" } } }, "Controls multi-oscillator unison behaviour." },
    { { { Test::contains, { "pan" } } }, "Controls stereo panorama position." },
    { { { Test::contains, { "level", "gain" } } }, "Controls signal level." },
    { { { Test::contains, { "attack" } } }, "Controls envelope attack time." },
    { { { Test::contains, { "decay" } } }, "Controls envelope decay time." },
    { { { Test::contains, { "sustain" } } }, "Controls envelope sustain level." },
    { { { Test::contains, { "release" } } }, "Controls envelope release time." },
    { { { Test::contains, { "rate" } } }, "Controls modulation rate." },
    { { { Test::contains, { "phase" } } }, "Controls oscillator or modulation phase." },
    { { { Test::starts, { "mod" } }, { Test::contains, { "enabled" } } },
      "Enables or bypasses this modulation route without deleting its settings." },
    { { { Test::contains, { "source" } } }, "Selects the primary modulation source." },
    { { { Test::starts, { "mod" } }, { Test::contains, { "fxtarget" } } },
      "Selects an append-only Global FX rack target without changing the frozen Phase 4 destination list." },
    { { { Test::contains, { "destination" } } }, "Selects the modulation destination." },
    { { { Test::contains, { "via" } } }, "Selects a secondary source that scales the routing depth." },
    { { { Test::contains, { "polarity" } } }, "Chooses native, bipolar, unipolar or inverted source interpretation." },
    { { { Test::contains, { "curvemode" } }, { Test::starts, { "mod" } } },
      "Selects the route curve family: legacy-compatible Power or symmetric S-Curve." },
    { { { Test::contains, { "curve" } }, { Test::starts, { "mod" } } },
      "Shapes the selected modulation curve; zero is linear." },
    { { { Test::contains, { "smoothing", "lag" } } }, "Applies per-routing lag/smoothing to modulation changes." },
    { { { Test::contains, { "amount" } } }, "Controls bipolar modulation depth." },
    { { { Test::is, { "qualityMode" } } }, "Selects internal DSP quality and oversampling factor." },
    };
    return table;
}

} // namespace

// The result depends on the id alone. The sequence of lookups below is the precedence between
// tables: "filter2Drive" passes the first four without a match and gets "Filter 2" from the filter
// rules, before the trailing "filter" rule can see it.
juce::String parameterGroupTitle (const juce::String& id)
{
    const auto lowerId = id.toLowerCase();

    if (const auto* title = firstMatch (leadingGroupRules(), id, lowerId))
        return title;
    if (const auto* title = findNumberedTitle (numberedGroups(), id))
        return title;
    if (const auto* title = firstMatch (middleGroupRules(), id, lowerId))
        return title;
    if (const auto* title = findNumberedTitle (numberedSourceGroups(), id))
        return title;
    if (const auto* title = firstMatch (filterGroupRules(), id, lowerId))
        return title;
    if (const auto* title = findNumberedTitle (legacyFxGroups(), id))
        return title;
    if (const auto* title = firstMatch (trailingGroupRules(), id, lowerId))
        return title;
    // Also a group of its own in the sorted list, placed by its title like any other.
    return "Other";
}

juce::String describeParameter (const juce::String& id, const juce::String& name)
{
    // For example, "env2AttackMs" fails the envelope rule that wants the ending "Amount" and goes
    // on to the substring "attack", which gives the envelope attack text.
    if (const auto* text = firstMatch (descriptionRules(), id, id.toLowerCase()))
        return text;
    return "Velmora parameter: " + name;
}

void buildParameterReference (const juce::AudioProcessor& processor, ParameterReference& reference)
{
    // Refills the caller's list from nothing, so calling it again replaces the entries instead of
    // adding to them.
    reference.clear();
    // Reads the flat parameter list and not the parameter tree, so it also works while
    // holdParameterNodesApart keeps the tree empty.
    const auto& parameters = processor.getParameters();
    reference.reserve ((size_t) parameters.size());

    for (auto* parameter : parameters)
    {
        // Only hosted parameters offer getParameterID. Others are skipped, so the reference can be
        // shorter than the processor's list and a position in it is not a parameter index.
        const auto* withId = dynamic_cast<const juce::HostedAudioProcessorParameter*> (parameter);

        if (withId == nullptr)
            continue;

        const auto id = withId->getParameterID();
        const auto name = parameter->getName (referenceNameLength);
        // The values are matched to the entry's fields by position, so their order must follow the
        // declaration. The default is stored normalised, 0..1, not in the parameter's own units.
        reference.push_back ({ id,
                               name,
                               parameterGroupTitle (id),
                               parameter->getLabel(),
                               describeParameter (id, name),
                               parameter->getDefaultValue(),
                               parameter->getNumSteps(),
                               parameter->isDiscrete() });
    }

    // Has to wait until all entries are collected, because the group ranks are worked out from the
    // full set of titles.
    sortByGroupThenName (reference);
}

} // namespace velmor
