// The passes after a load: the collection layer, the category defaults and
// the macro templates, seen through the parameters and macro names they write.

#include "PresetManagerFixture.h"
#include "support/LayoutSound.h"

#include <cmath>

namespace
{

using AfterLoadPasses = velmor::test::PresetManagerFixture;

constexpr int modWheelSource = 6;
constexpr int firstMacroSource = 8;

class AfterLoadFixture : public velmor::test::PresetManagerFixture
{
protected:
    // Every case sets up the routes it needs on a sound whose routes are free.
    AfterLoadFixture() { velmor::test::restoreLayoutSound (*processor); }

    juce::String routeField (int route, const char* field) { return "mod" + juce::String (route) + field; }

    /** The first route (1..64) from the old-style source code to a destination, or 0. */
    int findRoute (int source, int destination)
    {
        for (int r = 1; r <= 64; ++r)
            if (plain (routeField (r, "Enabled")) >= 0.5f &&
                juce::roundToInt (plain (routeField (r, "Source"))) == source &&
                processor->modRouteSynthDestination (r - 1) == destination)
                return r;
        return 0;
    }

    /** The route a macro 0..7 drives, or 0. */
    int routeOfMacro (int macro)
    {
        for (int r = 1; r <= 64; ++r)
            if (plain (routeField (r, "Enabled")) >= 0.5f &&
                juce::roundToInt (plain (routeField (r, "Source"))) == macro + firstMacroSource)
                return r;
        return 0;
    }

    /** The macro carrying a name, or -1. */
    int macroNamed (const juce::String& name)
    {
        for (int m = 0; m < 8; ++m)
            if (processor->macroName (m) == name)
                return m;
        return -1;
    }

    /** An older preset file (no performance controls) of a category, loaded by id. */
    void loadOlderPreset (const juce::String& id,
                          const juce::String& category,
                          const std::map<juce::String, juce::String>& normalisedValues)
    {
        writeUserFile (
            id.fromFirstOccurrenceOf (":", false, false) + ".velmorapreset",
            documentText ("formatVersion=\"2\" presetId=\"" + id + "\" name=\"Older\" category=\"" + category + "\"",
                          normalisedValues));
        manager().rescanPresets();
        ASSERT_TRUE (manager().loadPresetById (id)) << manager().getStatus();
    }

    void disableLayerSources()
    {
        for (const char* id : { "osc2Enabled", "osc3Enabled", "osc4Enabled" })
            setPlain (id, 0.0f);
    }

    juce::String normalisedText (const juce::String& id, float plainValue)
    {
        auto* parameter = processor->getParameterTree().getParameter (id);
        return juce::String (parameter->convertTo0to1 (plainValue), 9);
    }
};

//==============================================================================
struct CategoryCase
{
    const char* category;
    float cutoffHz;
    const char* sweepName; // slot 0
    float sweepAmount;     // its template amount
    const char* pitchName; // slot 5
    float pitchAmount;
    const char* attackName; // slot 3 (unless the pluck draw replaced it)
};

class MacroTemplateWords : public AfterLoadFixture, public testing::WithParamInterface<CategoryCase>
{
};

TEST_P (MacroTemplateWords, TheCategoryAndCutoffChooseTheTemplates)
{
    const auto& c = GetParam();
    setPlain ("filterCutoffHz", c.cutoffHz);
    manager().assignMacroTemplates (c.category, "user:fixed-identity");

    const auto checkSlot = [this] (const char* name, float amount)
    {
        const auto macro = macroNamed (name);
        ASSERT_GE (macro, 0) << name;
        const auto route = routeOfMacro (macro);
        ASSERT_GT (route, 0) << name;
        const auto written = plain (routeField (route, "Amount"));
        // The drawn amount is 86 % to 100 % of the template's.
        EXPECT_GE (std::abs (written), 0.86f * std::abs (amount) - 0.05f) << name;
        EXPECT_LE (std::abs (written), std::abs (amount) + 0.05f) << name;
        EXPECT_EQ (written > 0.0f, amount > 0.0f) << name;
        const auto macros = root().getChildWithName ("Macro2State");
        EXPECT_NEAR ((float) macros.getProperty ("route" + juce::String (route) + "Max"), written / 100.0f, 1.0e-3f);
        EXPECT_TRUE ((bool) macros.getProperty ("route" + juce::String (route) + "Enabled"));
    };

    checkSlot (c.sweepName, c.sweepAmount);
    checkSlot (c.pitchName, c.pitchAmount);
    if (macroNamed ("Pluck Decay") < 0)
        EXPECT_GE (macroNamed (c.attackName), 0);
    if (juce::String (c.attackName) == "Slow Bloom")
        EXPECT_LT (macroNamed ("Pluck Decay"), 0);

    // Macro 1 takes the highest free route.
    EXPECT_EQ (routeOfMacro (0), 64);
}

const CategoryCase categoryCases[] = {
    { "808 Kit", 1000.0f, "Bass Sweep", 83.0f, "Sub Drop", -42.0f, "Soft Attack" },
    { "DEEP BASS", 1000.0f, "Bass Sweep", 83.0f, "Sub Drop", -42.0f, "Soft Attack" },
    { "Lead", 2200.0f, "Filter Sweep", 83.0f, "Pitch Lift", 52.0f, "Soft Attack" },
    { "Lead", 2201.0f, "Filter Sweep", -84.0f, "Pitch Lift", 52.0f, "Soft Attack" },
    { "Evolving Texture", 1000.0f, "Filter Sweep", 83.0f, "Pitch Lift", 52.0f, "Slow Bloom" },
    { "Warm pad", 1000.0f, "Filter Sweep", 83.0f, "Pitch Lift", 52.0f, "Slow Bloom" },
};

INSTANTIATE_TEST_SUITE_P (Categories, MacroTemplateWords, testing::ValuesIn (categoryCases));

TEST_F (AfterLoadFixture, MacrosDrivingLiveRoutesAreNamedAfterThemAndKeepTheirRoutes)
{
    // Macro 3 drives route 5 to "Both Filter Cutoff" (36); macro 4 is the via of route 6.
    setPlain ("mod5Enabled", 1.0f);
    setPlain ("mod5Source", 10.0f);
    setPlain ("mod5Destination", 36.0f);
    setPlain ("mod5Amount", 40.0f);
    setPlain ("mod6Enabled", 1.0f);
    setPlain ("mod6Source", 1.0f);
    setPlain ("mod6Via", 11.0f);
    setPlain ("mod6Destination", 36.0f);
    setPlain ("mod6Amount", 40.0f);
    processor->setMacroName (1, "My Own");

    manager().assignMacroTemplates ("Lead", "user:x");
    EXPECT_EQ (processor->macroName (2), "Both Filter Cutoff");
    EXPECT_EQ (processor->macroName (3), "Both Filter Cutoff Depth");
    EXPECT_EQ (routeOfMacro (2), 5);
    EXPECT_NEAR (plain ("mod5Amount"), 40.0f, 0.01f);
    // Macro 2 had no route: it takes a template, and its name with it.
    EXPECT_NE (routeOfMacro (1), 0);
    EXPECT_NE (processor->macroName (1), "My Own");
}

//==============================================================================
TEST_F (AfterLoadFixture, ABrightCutoffIsCappedAndTheModWheelClosesIt)
{
    loadOlderPreset ("user:bright-bass", "Bass", { { "filterCutoffHz", normalisedText ("filterCutoffHz", 15000.0f) } });
    EXPECT_NEAR (plain ("filterCutoffHz"), 12000.0f, 1.0f);
    EXPECT_NEAR (plain ("filter1ManualReferenceHz"), 15000.0f, 1.0f);
    EXPECT_GE (plain ("filter1SceneCutoffEnabled"), 0.5f);
    EXPECT_GE (plain ("filter1Mix"), 80.0f);
    const auto route = findRoute (modWheelSource, 36);
    ASSERT_GT (route, 0);
    EXPECT_NEAR (plain (routeField (route, "Amount")), -94.0f, 0.01f);
    EXPECT_NEAR (plain (routeField (route, "SmoothingMs")), 12.0f, 0.01f);
    // A bass sound's second wheel route moves the ring amount.
    const auto ring = findRoute (modWheelSource, 14);
    ASSERT_GT (ring, 0);
    EXPECT_NEAR (plain (routeField (ring, "Amount")), 76.0f, 0.01f);
    EXPECT_GT (findRoute (modWheelSource, 33), 0);
}

TEST_F (AfterLoadFixture, ADarkCutoffIsRaisedAndTheModWheelOpensIt)
{
    loadOlderPreset ("user:dark-lead", "Lead", { { "filterCutoffHz", normalisedText ("filterCutoffHz", 300.0f) } });
    EXPECT_NEAR (plain ("filterCutoffHz"), 400.0f, 0.5f);
    EXPECT_NEAR (plain ("filter1ManualReferenceHz"), 300.0f, 0.5f);
    const auto route = findRoute (modWheelSource, 36);
    ASSERT_GT (route, 0);
    EXPECT_NEAR (plain (routeField (route, "Amount")), 84.0f, 0.01f);
    EXPECT_GT (findRoute (modWheelSource, 38), 0); // neither bass nor pad: Filter1 Drive
}

TEST_F (AfterLoadFixture, WithEveryRouteBusyTheWeakestIsReplacedTheEarliestOnATie)
{
    for (int r = 1; r <= 64; ++r)
    {
        setPlain (routeField (r, "Enabled"), 1.0f);
        setPlain (routeField (r, "SourceV6"), 1.0f);
        setPlain (routeField (r, "Amount"), r == 17 || r == 40 ? -3.0f : 50.0f);
    }

    ASSERT_TRUE (manager().assignModWheelRoute (36, -94.0f));
    EXPECT_EQ (findRoute (modWheelSource, 36), 17);
    EXPECT_NEAR (plain ("mod17SourceV6"), 0.0f, 1.0e-6f);
    EXPECT_NEAR (plain ("mod17Amount"), -94.0f, 0.01f);
    EXPECT_NEAR (plain ("mod40Amount"), -3.0f, 0.01f);
    EXPECT_NEAR (plain ("mod40SourceV6"), 1.0f, 1.0e-6f);

    // Asked again, the route it made is reused, not a second one added.
    ASSERT_TRUE (manager().assignModWheelRoute (36, -90.0f));
    EXPECT_EQ (findRoute (modWheelSource, 36), 17);
    EXPECT_NEAR (plain ("mod17Amount"), -90.0f, 0.01f);
    EXPECT_NEAR (plain ("mod40Amount"), -3.0f, 0.01f);
}

TEST_F (AfterLoadFixture, APresetLoadedTwiceGivesIdenticalValuesNamesAndLanes)
{
    const std::map<juce::String, juce::String> values{ { "filterCutoffHz", normalisedText ("filterCutoffHz", 900.0f) },
                                                       { "subEnabled", "1" } };
    loadOlderPreset ("user:twice", "Ambient Pad", values);

    std::map<juce::String, float> first;
    for (const auto& row : manager().getParameterReference())
        first[row.id] = normalised (row.id);
    const auto firstMacros = root().getChildWithName ("Macro2State").createCopy();

    // Another sound in between, then the same one again.
    loadOlderPreset ("user:between", "Bass", { { "filterCutoffHz", normalisedText ("filterCutoffHz", 5000.0f) } });
    ASSERT_TRUE (manager().loadPresetById ("user:twice"));

    for (const auto& row : manager().getParameterReference())
        EXPECT_EQ (normalised (row.id), first[row.id]) << row.id;
    EXPECT_TRUE (root().getChildWithName ("Macro2State").isEquivalentTo (firstMacros));
    EXPECT_NE (plain ("sceneCustom1Target"), 0.0f);
    EXPECT_NEAR (plain ("sceneCustom1Target"), 10.0f, 0.01f); // Filter 1 Cutoff
}

//==============================================================================
TEST_F (AfterLoadFixture, TheCollectionLayerNeedsACategoryOfItsTableExactly)
{
    VelmoraPresetManager::PresetEntry entry;
    entry.id = "factory:collection:v1:preset:layer-test";
    entry.bank = "Copper Ledger";
    disableLayerSources();
    setPlain ("oscillatorGain", -4.0f);
    setPlain ("osc2Gain", -60.0f);
    const auto untouchedSlot7 = normalised ("fxSlot7TypeCode");

    entry.category = "bass";
    manager().applyCollectionLayerDesign (entry);
    EXPECT_LT (plain ("osc2Enabled"), 0.5f);
    EXPECT_EQ (normalised ("fxSlot7TypeCode"), untouchedSlot7);

    entry.category = "Bass";
    manager().applyCollectionLayerDesign (entry);
    EXPECT_GE (plain ("osc2Enabled"), 0.5f);
    EXPECT_NEAR (plain ("osc2Gain"), -15.0f, 0.01f); // 8 dB below -4, limited to -28..-15
    EXPECT_GE (plain ("fxSlot7Enabled"), 0.5f);
    EXPECT_NE (normalised ("fxSlot7TypeCode"), untouchedSlot7);
}

TEST_F (AfterLoadFixture, TheEffectsLockKeepsTheEffectsButNotTheLayer)
{
    VelmoraPresetManager::PresetEntry entry;
    entry.id = "factory:collection:v1:preset:locked";
    entry.category = "Pad";
    disableLayerSources();
    root().setProperty ("lockFx", true, nullptr);
    const auto slot7 = normalised ("fxSlot7TypeCode");
    const auto slot8Mix = normalised ("fxSlot8Mix");
    const auto slot7Enabled = normalised ("fxSlot7Enabled");

    manager().applyCollectionLayerDesign (entry);
    EXPECT_GE (plain ("osc2Enabled"), 0.5f);
    EXPECT_EQ (normalised ("fxSlot7TypeCode"), slot7);
    EXPECT_EQ (normalised ("fxSlot8Mix"), slot8Mix);
    EXPECT_EQ (normalised ("fxSlot7Enabled"), slot7Enabled);
}

} // namespace

//==============================================================================
// The passes with the words the start-up and Init sounds are to use: a
// bright cutoff capped with the wheel closing it, and all eight macros given
// a template with a route.
TEST_F (AfterLoadFixture, TheInitWordsCapTheCutoffAndGiveEveryMacroATemplate)
{
    manager().applyCategoryRoutingDefaults ("Init", {});
    manager().assignMacroTemplates ("Init", "Init");

    EXPECT_NEAR (plain ("filterCutoffHz"), 12000.0f, 1.0f);
    const auto wheel = findRoute (modWheelSource, 36);
    ASSERT_GT (wheel, 0);
    EXPECT_NEAR (plain (routeField (wheel, "Amount")), -94.0f, 0.01f);

    for (int m = 0; m < 8; ++m)
    {
        EXPECT_GT (routeOfMacro (m), 0) << "macro " << m;
        EXPECT_FALSE (processor->macroName (m).isEmpty()) << "macro " << m;
    }
}

//==============================================================================
namespace
{

/** What the routing defaults and macro templates of the "Init" category give
    a sound: the checks of a new instance and of a loaded Init sound. */
struct InitPassesSeen
{
    float cutoffHz;
    float wheelAmount;
    juce::StringArray macroNames;
    int macrosWithRoutes;
};

} // namespace

TEST_F (AfterLoadFixture, ANewInstanceAndTheInitSoundBothTakeTheRoutingDefaultsAndMacroTemplates)
{
    const auto seen = [this]
    {
        InitPassesSeen s{ plain ("filterCutoffHz"), 0.0f, {}, 0 };
        if (const auto route = findRoute (modWheelSource, 36); route > 0)
            s.wheelAmount = plain (routeField (route, "Amount"));
        for (int m = 0; m < 8; ++m)
        {
            s.macroNames.add (processor->macroName (m));
            s.macrosWithRoutes += routeOfMacro (m) > 0 ? 1 : 0;
        }
        return s;
    };

    // The fixture put its processor on the layout sound; a new one starts as a host makes it.
    processor = std::make_unique<VelmoraAudioProcessor>();
    const auto atStartUp = seen();
    EXPECT_NEAR (atStartUp.cutoffHz, 12000.0f, 1.0f) << "the layout's bright cutoff is capped";
    EXPECT_NEAR (atStartUp.wheelAmount, -94.0f, 0.01f) << "and the mod wheel closes it";
    EXPECT_EQ (atStartUp.macrosWithRoutes, 8);
    EXPECT_FALSE (atStartUp.macroNames.contains ({}));

    // Init after an edit that removes both: the same passes give the same sound back.
    setPlain ("filterCutoffHz", 500.0f);
    for (int r = 1; r <= 64; ++r)
        setPlain (routeField (r, "Enabled"), 0.0f);
    ASSERT_EQ (findRoute (modWheelSource, 36), 0);

    manager().loadInitPreset();
    const auto afterInit = seen();
    EXPECT_NEAR (afterInit.cutoffHz, atStartUp.cutoffHz, 1.0f);
    EXPECT_NEAR (afterInit.wheelAmount, atStartUp.wheelAmount, 0.01f);
    EXPECT_EQ (afterInit.macroNames, atStartUp.macroNames);
    EXPECT_EQ (afterInit.macrosWithRoutes, 8);
}
