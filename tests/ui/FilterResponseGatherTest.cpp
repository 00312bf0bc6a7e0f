// Gathering a filter's response inputs the way the engine resolves them, and
// the rules the response, slope, drive and vowel menus follow from them; then
// the ROUTING and CHARACTER pages applying those rules.

#include "EditorTestSupport.h"

#include "ui/sources/FilterResponseGather.h"
#include "ui/sources/FilterResponseMenus.h"

#include <map>

namespace
{
using velmor::FilterResponse;
using velmor::ui::FilterResponseInputs;
using Values = std::map<juce::String, float>;

constexpr int lp = (int) FilterResponse::lowPass, hp = (int) FilterResponse::highPass,
              bypass = (int) FilterResponse::bypass, notch = (int) FilterResponse::notch,
              peak = (int) FilterResponse::peak;

// Values are plain, not normalised, and an id missing from the map reads 0 rather than the
// parameter's default. Each test therefore lists only the parameters that matter to it.
FilterResponseInputs gather (int filter, const Values& values)
{
    return velmor::ui::gatherFilterResponseInputs (filter,
                                                   [&values] (const juce::String& id)
                                                   {
                                                       const auto found = values.find (id);
                                                       return found != values.end() ? found->second : 0.0f;
                                                   });
}

TEST (FilterResponseGather, CircuitsReadTheirTwoControlsAndOtaClassicReadsNone)
{
    // The V4 model value 5 selects model 11, whose two controls are stored as percentages: 40
    // becomes 0.4 and 75 becomes 0.75.
    const auto prism =
        gather (0, { { "filter1ModelV4", 5.0f }, { "filter1Circuit11P1", 40.0f }, { "filter1Circuit11P2", 75.0f } });
    EXPECT_EQ (prism.model, 11);
    EXPECT_FLOAT_EQ (prism.circuitP1, 0.4f);
    EXPECT_FLOAT_EQ (prism.circuitP2, 0.75f);

    // A control value is stored for this circuit as well, but it must be ignored: the 40 reads
    // back as 0. The V4 value 6 maps onto model 2, and modelCode 3 tells the circuit apart.
    const auto ota = gather (1, { { "filter2ModelV4", 6.0f }, { "filter2Circuit12P1", 40.0f } });
    EXPECT_EQ (ota.model, 2);
    EXPECT_EQ (ota.modelCode, 3);
    EXPECT_FLOAT_EQ (ota.circuitP1, 0.0f);
}

TEST (FilterResponseGather, LegacyModesComeFromEachFiltersOwnModeParameter)
{
    // Filter 1's first-generation mode is "filterMode"; filter 2's "filter2Mode".
    EXPECT_EQ (gather (0, { { "filterMode", 1.0f } }).response, hp);
    // Mode 3 is bypass in filter 1's first-generation parameter, while the same number means notch
    // for filter 3 in the next test. The two lists must not share one mapping.
    EXPECT_EQ (gather (0, { { "filterMode", 3.0f } }).response, bypass);
    EXPECT_EQ (gather (1, { { "filter2Mode", 1.0f } }).response, hp);
    // With every parameter at 0, filter 1 falls back to the legacy model. Filters 3 and 4 do not,
    // as the next test shows.
    EXPECT_TRUE (gather (0, {}).legacyModel);
}

TEST (FilterResponseGather, FiltersThreeAndFourPlayTheirOwnModeOnTheCleanModel)
{
    const auto notchMode = gather (2, { { "sourceFilter3Mode", 3.0f } });
    EXPECT_EQ (notchMode.model, 0);
    EXPECT_EQ (notchMode.response, notch);
    EXPECT_FALSE (notchMode.legacyModel);
    // Mode 3 alone would give a notch, as it does for filter 3 above. A non-zero V2 response takes
    // precedence over it, and 2 there is high-pass.
    EXPECT_EQ (gather (3, { { "sourceFilter4Mode", 3.0f }, { "filter4ResponseV2", 2.0f } }).response, hp);
}

TEST (FilterResponseGather, KernelSwitchesDecideTheOfferedResponses)
{
    const Values clean{ { "filter1ModelV2", 1.0f }, { "filter1ResponseV2", 5.0f } }; // Clean / Multi, Peak
    EXPECT_EQ (gather (0, clean).response, peak);

    // Every variant starts from its own copy of the clean settings, so switches set for one case
    // do not leak into the next.
    auto onePole = clean;
    onePole["filter1VectorRingV94"] = 1.0f;
    onePole["filter1VectorOnePoleV141"] = 1.0f;
    // The slope is asked for on purpose: the one-pole kernel has to refuse it, along with the peak
    // response that the clean settings select.
    onePole["filter1SlopeV2"] = 1.0f;
    const auto kernel = gather (0, onePole);
    EXPECT_EQ (kernel.kernel, 14) << "the later switch wins";
    EXPECT_FALSE (kernel.steepSlope);
    EXPECT_TRUE (kernel.isResponseAvailable (hp));
    EXPECT_FALSE (kernel.isResponseAvailable (peak));

    // Feedback drive replaces the chosen high-pass with low-pass, yet bypass, value 9, still gets
    // through. The 40 all-pass stages are held to the upper limit of 6.
    auto feedback = clean;
    feedback["filter1FeedbackDrive"] = 1.0f;
    feedback["filter1ResponseV2"] = 2.0f; // HP
    feedback["filter1AllpassStagesV6"] = 40.0f;
    const auto driven = gather (0, feedback);
    EXPECT_EQ (driven.response, lp);
    EXPECT_EQ (driven.allpassStages, 6);
    feedback["filter1ResponseV2"] = 9.0f;
    EXPECT_EQ (gather (0, feedback).response, bypass);

    auto phase = clean;
    phase["filter1KernelV6"] = 1.0f;
    phase["filter1SteepSplitV64"] = 1.0f;
    phase["filter1PhaseBlendV66"] = 1.0f;
    phase["filter1CascadeCircuitV62"] = 1.0f;
    const auto blocked = gather (0, phase);
    // The negated OR passes only if all three options are off. Each was switched on above, so it
    // is the V6 kernel that blocks them.
    EXPECT_FALSE (blocked.steepSplit || blocked.phaseBlend || blocked.cascadeCircuit);

    auto split = clean;
    split["filter1SteepSplitV64"] = 1.0f;
    split["filter1PhaseBlendV66"] = 1.0f;
    // Without the V6 kernel the steep split is accepted, and it then rules out the phase blend
    // that is also switched on.
    const auto steep = gather (0, split);
    EXPECT_TRUE (steep.steepSplit);
    EXPECT_FALSE (steep.phaseBlend);
    EXPECT_EQ (steep.response, lp) << "a peak under steep split becomes low-pass";
}

TEST (FilterResponseGather, LadderCircuitAndClampedOptions)
{
    const Values ladder{ { "filter1ModelV2", 2.0f },
                         { "filter1LadderCircuitV58", 1.0f },
                         { "filter1ResponseV2", 9.0f } };
    const auto bypassed = gather (0, ladder);
    EXPECT_EQ (bypassed.response, bypass);
    EXPECT_FALSE (bypassed.legacyModel);
    // No slope parameter is set in the map, so the steep slope here follows from the ladder
    // circuit itself.
    EXPECT_TRUE (bypassed.steepSlope);

    // Percentages are divided by 100 before the limits apply: 150 becomes 1.5 and is held at 0.98,
    // while a loop drive of 250 passes as 2.5. Zero stages rise to 1, the lower end of the range
    // whose upper end is 6.
    const auto clamped = gather (0,
                                 { { "filter1PhaseFeedbackV22", 150.0f },
                                   { "filter1AllpassStagesV6", 0.0f },
                                   { "filter1LoopDriveV36", 250.0f } });
    EXPECT_FLOAT_EQ (clamped.phaseFeedback, 0.98f);
    EXPECT_EQ (clamped.allpassStages, 1);
    EXPECT_FLOAT_EQ (clamped.loopDrive, 2.5f);
}

TEST (FilterResponseMenus, SlopeDriveVowelAndKnobRules)
{
    struct Case
    {
        int model, response;
        bool slope, drives, vowels, cutoff;
    };
    // The two rows for model 0 differ only in response, which shows that the slope depends on both
    // fields. Bypass turns all four rules off, and the vowel morph row trades the cutoff knob for
    // the vowel controls.
    for (const auto& c : { Case{ 0, lp, true, true, false, true },
                           Case{ 0, peak, false, true, false, true },
                           Case{ 1, bypass, false, false, false, false },
                           Case{ 4, notch, true, true, false, true },
                           Case{ 5, (int) FilterResponse::vowelMorph, false, true, true, false },
                           Case{ 6, lp, false, false, false, true },
                           Case{ 11, hp, true, true, false, true } })
    {
        // Only model and response are set, and every other input keeps its default, so the rules
        // are tested without any kernel switch.
        FilterResponseInputs inputs;
        inputs.model = c.model;
        inputs.response = c.response;
        EXPECT_EQ (velmor::ui::isSlopeSelectable (inputs), c.slope) << c.model << "/" << c.response;
        EXPECT_EQ (velmor::ui::areDriveStylesActive (inputs), c.drives) << c.model;
        EXPECT_EQ (velmor::ui::areVowelControlsActive (inputs), c.vowels) << c.model;
        EXPECT_EQ (velmor::ui::isFilterKnobActive (inputs, true), c.cutoff) << c.model;
    }
    EXPECT_EQ (velmor::ui::fullResponseItemFor (bypass), 10);
    EXPECT_EQ (velmor::ui::fullResponseItemFor (notch), 5);
    // A value with no menu item gives 0, the id a JUCE combo box uses for no selection.
    EXPECT_EQ (velmor::ui::fullResponseItemFor (9), 0);
}

class FilterResponsePagesTest : public velmor::test::EditorFixture
{
protected:
    void setPlain (const char* id, float value)
    {
        auto* p = processor->getParameterTree().getParameter (id);
        // A failed ASSERT in a helper returns from the helper only. The calling test carries on,
        // so an unknown id shows up as this failure and perhaps more after it.
        ASSERT_NE (p, nullptr) << id;
        p->setValueNotifyingHost (p->convertTo0to1 (value));
    }
};

TEST_F (FilterResponsePagesTest, RoutingResponseItemsFollowFilterTwosModel)
{
    auto& e = openEditor();
    e.showPage (5);
    setPlain ("filter2ModelV2", 2.0f); // Ladder
    setPlain ("filter2ResponseV2", 1.0f);
    // The refresh is called directly, so the checks below do not depend on a timer or a message
    // callback having run.
    e.refreshFilter2ResponseControls();
    auto* box = dynamic_cast<juce::ComboBox*> (velmor::test::findComponentById (e, "routing.filter2.response"));
    ASSERT_NE (box, nullptr);
    // Items are addressed by id, which starts at 1. With the ladder model, only ids 1 and 4 of the
    // nine checked may stay enabled.
    for (int item = 1; item <= 9; ++item)
        EXPECT_EQ (box->isItemEnabled (item), item == 1 || item == 4) << "item " << item;
    EXPECT_EQ (box->getName(), "filter2ResponseV2");

    setPlain ("filter2ModelV2", 0.0f);
    setPlain ("filter2ModelV3", 1.0f); // Voltage LP: the drive caption reads HEAT
    e.refreshFilter2ResponseControls();
    bool heat = false;
    // A lambda declared with auto cannot name itself in its own initialiser, so the recursive walk
    // goes through a std::function captured by reference. It searches the whole editor and does
    // not look at visibility.
    std::function<void (juce::Component&)> walk = [&] (juce::Component& c)
    {
        if (auto* l = dynamic_cast<juce::Label*> (&c); l != nullptr && l->getText() == "HEAT")
            heat = true;
        for (auto* child : c.getChildren())
            walk (*child);
    };
    walk (e);
    EXPECT_TRUE (heat);
}

TEST_F (FilterResponsePagesTest, CharacterSlopeFollowsTheModel)
{
    auto& e = openEditor();
    e.showPage (6);
    e.setToneView (0);
    // The lambda runs at once and yields the combo box titled "F1 SLOPE", or null if there is
    // none. The pointer is kept across the refreshes below, so a refresh has to update this box in
    // place, not replace it.
    const auto slope = [&]
    {
        juce::ComboBox* found = nullptr;
        std::function<void (juce::Component&)> walk = [&] (juce::Component& c)
        {
            if (auto* b = dynamic_cast<juce::ComboBox*> (&c); b != nullptr && b->getTitle() == "F1 SLOPE")
                found = b;
            for (auto* child : c.getChildren())
                walk (*child);
        };
        walk (e);
        return found;
    }();
    ASSERT_NE (slope, nullptr);
    setPlain ("filter1ModelV2", 4.0f); // Formant: no slope
    e.refreshFilterResponseControls();
    EXPECT_FALSE (slope->isEnabled());
    // Going from a model without a slope to one with it checks that the refresh enables the box
    // again as well as disabling it.
    setPlain ("filter1ModelV2", 1.0f); // Clean / Multi with LP
    setPlain ("filter1ResponseV2", 1.0f);
    e.refreshFilterResponseControls();
    EXPECT_TRUE (slope->isEnabled());
}
} // namespace
