// Which routes may run: the scope of sources and routes, the destinations that
// refuse per-voice routes, the reasons a route is refused, the scene-aware
// destination labels; in the editor the WARNINGS view and a refused paste.

#include "MatrixRouteFixture.h"

#include "parameters/ModulationDestinations.h"
#include "ui/modulation/MatrixRoutes.h"
#include "ui/modulation/ModulationRouteScope.h"
#include "ui/shell/editor/ModulationPageControls.h"

#include <limits>

namespace
{
using velmor::ui::MatrixRouteSnapshot;
using velmor::ui::RouteScopeSettings;

// Source numbers as a route stores them. The value 0 marks an unset source or via, and the editor
// test also passes none as a destination, where 0 means unset too.
constexpr int none = 0, lfo1 = 1, velocity = 5, modWheel = 6, macro1 = 8, msegSource1 = 16;
// Vector X, Y and Morph are destinations 27, 28 and 29, whose label and scope depend on the scene
// settings. Numbers 62 and 83 belong to LFO 2 and LFO 3, so whether a per-voice route may reach
// them depends on that LFO's own scope.
constexpr int filter1Cutoff = 3, vectorX = 27, vectorMorph = 29, lfo2Rate = 62, lfo3Phase = 83;
// Rate positions are a separate run of LFO destinations, from 1803 for LFO 1 to 1810 for LFO 8, so
// LFO 3 is 1803 + 2 = 1805.
constexpr int lfo3RatePosition = 1805;
constexpr int fxSlotInput = 5;
// These texts are compared for exact equality, so new wording in the validator must be copied
// here.
constexpr const char* polyToGlobal = "Poly Source/Via cannot target a Global-only destination.";
constexpr const char* fxGlobalOnly = "FX rack targets are Global-only. Change Source/Via scope to Global.";
constexpr const char* unavailable = "Route data is unavailable.";

// Adds the offset at which parameter destinations start to the position found in the table. A
// failed lookup stays -1 instead of being offset, because the sum would look like a real
// destination number.
int parameterDestination (const char* id)
{
    const int k = velmor::findModDestinationByParameterId (id);
    return k < 0 ? -1 : velmor::kFirstParameterDestination + k;
}

/** A parameter destination owned by the modulator with this prefix ("mseg2", "lfo1"), found in the table. */
int ownedDestination (const std::string& prefix)
{
    // The first match in table order wins, so a caller may rely on which modulator owns the result
    // but not on which of its parameters it is.
    for (const auto& entry : velmor::modDestinationParameterIndex())
    {
        const std::string id (entry.parameterId);
        // The character after the prefix must not be a digit, so "mseg2" does not match an id that
        // begins "mseg21". The size test drops an id equal to the prefix, and the cast is needed
        // because std::isdigit is undefined for negative char values. Ids containing RateBase are
        // passed over.
        if (id.rfind (prefix, 0) == 0 && id.size() > prefix.size() &&
            !std::isdigit ((unsigned char) id[prefix.size()]) && id.find ("RateBase") == std::string::npos)
            return velmor::kFirstParameterDestination + entry.destinationIndex;
    }
    return -1;
}

// Depends on the default member values of RouteScopeSettings. Tests start from this baseline and
// switch single modulators to Poly, so a changed default would shift what they check.
RouteScopeSettings globalModulators()
{
    RouteScopeSettings s; // every LFO and MSEG global, OSC MIX scene bank
    return s;
}

// The rows below fill this aggregate by position, so reordering or inserting a field means editing
// each row.
struct ValidationCase
{
    const char* name;
    int source, via, destination, fx;
    /** LFO 1..8 set to Poly (bit n - 1), MSEG 1..4 (bits 8..11). */
    int polyMask;
    // Bank 0 is OSC MIX, 1 is TONE and 2 is FX.
    float sceneBank;
    bool expected;
    juce::String reason;
};

RouteScopeSettings settingsOf (const ValidationCase& c)
{
    auto s = globalModulators();
    // For polyMask 0b10, the shift by n = 1 leaves 1, so lfoScope[1] (LFO 2) becomes Poly while
    // the other LFOs stay Global.
    for (int n = 0; n < 8; ++n)
        s.lfoScope[(size_t) n] = (c.polyMask >> n) & 1 ? 1.0f : 0.0f;
    // The MSEG bits follow the eight LFO bits, so MSEG 2 would be bit 9, a mask of 512.
    for (int n = 0; n < 4; ++n)
        s.msegScope[(size_t) n] = (c.polyMask >> (8 + n)) & 1 ? 1.0f : 0.0f;
    s.homeSceneBank = c.sceneBank;
    return s;
}

class RouteValidationTable : public ::testing::TestWithParam<ValidationCase>
{
};

TEST_P (RouteValidationTable, GivesTheResultAndItsReason)
{
    const auto& c = GetParam();
    MatrixRouteSnapshot route;
    // A default snapshot counts as invalid and would be refused as unavailable before its source
    // or destination mattered.
    route.valid = true;
    route.source = c.source;
    route.via = c.via;
    route.synthDestination = c.destination;
    route.fxDestination = c.fx;
    // Starts with leftover text so that accepted rows, which expect an empty reason, prove that
    // the validator clears it and does not merely leave it untouched.
    juce::String reason = "stale";
    EXPECT_EQ (velmor::ui::validateModulationRoute (settingsOf (c), route, reason), c.expected) << c.name;
    EXPECT_EQ (reason, c.reason) << c.name;
}

// Looked up during static initialisation, so the destination table must already be usable at that
// point.
const int masterGain = parameterDestination ("masterGain");

// Rows come in contrasting groups where one input decides the result. Velocity is per voice and is
// refused by masterGain and by FX targets, even as a via or with a synth destination beside the FX
// target. A Poly LFO is accepted at both, since it then runs globally. For LFO destinations the
// target LFO's own bit decides: mask 0b10 opens LFO 2, while 0b11 sets only LFO 1 and 2, so LFO 3
// still refuses. Vector X refuses velocity in bank 2 but not in bank 0.
INSTANTIATE_TEST_SUITE_P (
    Routes,
    RouteValidationTable,
    ::testing::Values (
        ValidationCase{ "no source", none, none, filter1Cutoff, 0, 0, 0, true, "" },
        ValidationCase{ "no destination", velocity, none, 0, 0, 0, 0, true, "" },
        ValidationCase{ "poly source to a plain destination", velocity, none, filter1Cutoff, 0, 0, 0, true, "" },
        ValidationCase{
            "poly source to a global-only destination", velocity, none, masterGain, 0, 0, 0, false, polyToGlobal },
        ValidationCase{ "global source to a global-only destination", modWheel, none, masterGain, 0, 0, 0, true, "" },
        ValidationCase{
            "poly via to a global-only destination", modWheel, velocity, masterGain, 0, 0, 0, false, polyToGlobal },
        ValidationCase{
            "a Poly LFO to a global-only destination runs globally", lfo1, none, masterGain, 0, 0b1, 0, true, "" },
        ValidationCase{ "poly source to an FX target", velocity, none, 0, fxSlotInput, 0, 0, false, fxGlobalOnly },
        ValidationCase{ "poly via to an FX target", modWheel, velocity, 0, fxSlotInput, 0, 0, false, fxGlobalOnly },
        ValidationCase{ "FX target beside a synth destination",
                        velocity,
                        none,
                        filter1Cutoff,
                        fxSlotInput,
                        0,
                        0,
                        false,
                        fxGlobalOnly },
        ValidationCase{ "a Poly LFO to an FX target runs globally", lfo1, none, 0, fxSlotInput, 0b1, 0, true, "" },
        ValidationCase{ "global source to an FX target", macro1, none, 0, fxSlotInput, 0, 0, true, "" },
        ValidationCase{ "poly source to a global LFO's rate",
                        velocity,
                        none,
                        lfo2Rate,
                        0,
                        0,
                        0,
                        false,
                        "LFO 2 / SCOPE: Poly (HOME / MOD)" },
        ValidationCase{ "poly source to a Poly LFO's rate", velocity, none, lfo2Rate, 0, 0b10, 0, true, "" },
        ValidationCase{ "global source to a global LFO's rate", macro1, none, lfo2Rate, 0, 0, 0, true, "" },
        ValidationCase{ "poly source to a global LFO's phase",
                        velocity,
                        none,
                        lfo3Phase,
                        0,
                        0b11,
                        0,
                        false,
                        "LFO 3 / SCOPE: Poly (HOME / MOD)" },
        ValidationCase{ "poly source to a global LFO's rate position",
                        velocity,
                        none,
                        lfo3RatePosition,
                        0,
                        0,
                        0,
                        false,
                        "LFO 3 / SCOPE: Poly (HOME / MOD)" },
        ValidationCase{
            "poly source to Vector X in the FX scene", velocity, none, vectorX, 0, 0, 2, false, polyToGlobal },
        ValidationCase{ "poly source to Vector X in the OSC MIX scene", velocity, none, vectorX, 0, 0, 0, true, "" },
        ValidationCase{ "global source to Vector X in the FX scene", modWheel, none, vectorX, 0, 0, 2, true, "" }));

TEST (RouteValidation, AnInvalidSnapshotIsRefusedAsUnavailable)
{
    juce::String reason;
    EXPECT_FALSE (velmor::ui::validateModulationRoute (globalModulators(), MatrixRouteSnapshot{}, reason));
    EXPECT_EQ (reason, unavailable);
}

TEST (RouteScope, SourcesFollowTheirColumnOrTheirOwnSetting)
{
    auto settings = globalModulators();
    EXPECT_TRUE (velmor::ui::isSourcePerVoice (settings, velocity));
    EXPECT_FALSE (velmor::ui::isSourcePerVoice (settings, modWheel));
    EXPECT_FALSE (velmor::ui::isSourcePerVoice (settings, lfo1));
    settings.lfoScope[0] = 1.0f;
    EXPECT_TRUE (velmor::ui::isSourcePerVoice (settings, lfo1));
    // Some sources are extra outputs of a modulator and have no setting of their own, so number 47
    // must give the same answer as LFO 1.
    EXPECT_TRUE (velmor::ui::isSourcePerVoice (settings, 47)) << "LFO 1's Lorenz Z follows LFO 1";
    // NaN marks an absent setting, and a source without a setting counts as global, even though it
    // was Poly a moment before.
    settings.lfoScope[0] = std::numeric_limits<float>::quiet_NaN(); // the setting is missing
    EXPECT_FALSE (velmor::ui::isSourcePerVoice (settings, lfo1));
    settings.msegScope[0] = 1.0f;
    EXPECT_TRUE (velmor::ui::isSourcePerVoice (settings, msegSource1));
}

TEST (RouteScope, AModulatorsOwnParametersRefusePerVoiceRoutesWhileItIsGlobal)
{
    const int msegParameter = ownedDestination ("mseg2");
    // Stops here if the table has no matching id, because the checks below would otherwise run on
    // -1.
    ASSERT_GT (msegParameter, 0);
    auto settings = globalModulators();
    EXPECT_FALSE (velmor::ui::isDestinationScopeCompatible (settings, msegParameter, true));
    EXPECT_TRUE (velmor::ui::isDestinationScopeCompatible (settings, msegParameter, false));
    // The scope arrays count from 0, so index 1 is MSEG 2, the owner of the destination under
    // test.
    settings.msegScope[1] = 1.0f;
    EXPECT_TRUE (velmor::ui::isDestinationScopeCompatible (settings, msegParameter, true));
    settings.lfoScope[1] = std::numeric_limits<float>::quiet_NaN();
    EXPECT_TRUE (velmor::ui::isDestinationScopeCompatible (settings, lfo2Rate, true))
        << "a missing Scope setting refuses nothing";
    // Destination 0 is incompatible here, yet a route with velocity and no destination passes
    // validation. The validator therefore has to let unset destinations through rather than rely
    // on this answer.
    EXPECT_FALSE (velmor::ui::isDestinationScopeCompatible (settings, 0, false)) << "no destination";
}

TEST (RouteScope, CustomScenesOfOnlyEffectTargetsRefusePerVoiceVectorRoutes)
{
    auto settings = globalModulators();
    settings.sceneCustomEnabled = 1.0f;
    // The zeros are empty slots and do not count as synth targets, leaving 44 and 50, both
    // effects, to decide the result.
    settings.sceneCustomTargets = { 44, 50, 0, 0, 0, 0, 0, 0 };
    EXPECT_FALSE (velmor::ui::isDestinationScopeCompatible (settings, vectorX, true));
    // A single synth target is enough to let the per-voice route through, although the two effect
    // targets remain.
    settings.sceneCustomTargets[2] = 7; // one synth target among them
    EXPECT_TRUE (velmor::ui::isDestinationScopeCompatible (settings, vectorX, true));
}

TEST (RouteScope, TheSceneTargetsAreLabelledByTheirBank)
{
    auto settings = globalModulators();
    EXPECT_EQ (velmor::ui::modDestinationLabel (settings, vectorMorph), "OSC MIX MORPH");
    settings.homeSceneBank = 1.0f;
    EXPECT_EQ (velmor::ui::modDestinationLabel (settings, vectorMorph), "TONE DEPTH");
    settings.homeSceneBank = 9.0f; // clamped to the FX bank
    EXPECT_EQ (velmor::ui::modDestinationLabel (settings, vectorX), "FX X");
    // Custom scenes take precedence over the bank, which is still 9 at this point and would
    // otherwise give an FX label.
    settings.sceneCustomEnabled = 1.0f;
    EXPECT_EQ (velmor::ui::modDestinationLabel (settings, 28), "CUSTOM Y");
    EXPECT_EQ (velmor::ui::modDestinationLabel (settings, filter1Cutoff), "Filter1 Cutoff");
}

TEST (RouteScope, LfoDestinationsAndTheirHints)
{
    // Several runs of numbers lead to the same index: 64 and 88 both belong to LFO 4, index 3.
    // Number 65 lies just past a run and gives -1, so callers must test for a negative index
    // before using it on the scope arrays.
    EXPECT_EQ (velmor::ui::lfoIndexOfDestination (1803), 0);
    EXPECT_EQ (velmor::ui::lfoIndexOfDestination (1810), 7);
    EXPECT_EQ (velmor::ui::lfoIndexOfDestination (64), 3);
    EXPECT_EQ (velmor::ui::lfoIndexOfDestination (88), 3);
    EXPECT_EQ (velmor::ui::lfoIndexOfDestination (65), -1);
    EXPECT_EQ (velmor::ui::lfoScopeHint (1810), "LFO 8 / SCOPE: Poly (HOME / MOD)");
    // The hint shows the index plus one, so a destination without an LFO, index -1, reads "LFO 0".
    // The text is only meaningful for LFO destinations.
    EXPECT_EQ (velmor::ui::lfoScopeHint (filter1Cutoff), "LFO 0 / SCOPE: Poly (HOME / MOD)");
}

// In the editor: the WARNINGS view and the paste refuse what validation refuses.
class MatrixValidationTest : public velmor::test::MatrixRouteFixture
{
protected:
    // LFO 2 is pinned to Global after the base setup, so the refusal of velocity to its rate does
    // not hang on the parameter's default.
    void SetUp() override
    {
        MatrixRouteFixture::SetUp();
        set ("lfo2Scope", 0.0f);
    }
};

TEST_F (MatrixValidationTest, WarningsListsTheRoutesValidationRefuses)
{
    // Route indices count from 0 here, while the interface and the parameter ids count from 1, so
    // index 1 is the route shown as 2.
    route (0, modWheel, filter1Cutoff, 40.0f);  // fine
    route (1, velocity, lfo2Rate, 40.0f);       // LFO 2 is global: refused with the scope hint
    route (2, velocity, 0, 40.0f, fxSlotInput); // poly to an FX target
    route (3, 22, 6, 40.0f);                    // pitch bend to OSC2 Pitch: a warning only
    route (4, velocity, none, 40.0f);           // incomplete: nothing to refuse
    auto& e = openEditor();
    e.showPage (3);
    e.showModulationView (2);
    auto& c = *e.getModulationPageControls();
    // The synchronous notification runs the filter's change handling before the call returns, so
    // the next line already sees the filtered rows.
    c.viewFilter.setSelectedId (3, juce::sendNotificationSync);
    EXPECT_EQ (e.collectVisibleMatrixRows(), (std::vector<int>{ 1, 2, 3 }));
    juce::String reason;
    EXPECT_FALSE (e.validateModulationRoute (velmor::ui::readMatrixRoute (tree(), 1), reason));
    EXPECT_EQ (reason, "LFO 2 / SCOPE: Poly (HOME / MOD)");
    // With the filter active, rows[0] is the first visible route, index 1, and not route index 0.
    EXPECT_TRUE (c.rows[0].number.getText().endsWith ("!")) << "route 2 shows its conflict";
}

TEST_F (MatrixValidationTest, APasteOfARefusedRouteIsBlockedWithItsReasonAndWritesNothing)
{
    const int masterGainDestination = parameterDestination ("masterGain");
    ASSERT_GT (masterGainDestination, 0);
    // The fixture stores the refused route directly, so the copy has something to take that a
    // paste must reject.
    route (0, velocity, masterGainDestination, 40.0f);
    auto& e = openEditor();
    e.showPage (3);
    e.showModulationView (2);
    auto& c = *e.getModulationPageControls();
    // One time value is handed to all three menu actions, so no time passes between them as far as
    // they can tell.
    const double now = juce::Time::getMillisecondCounterHiRes();
    velmor::ui::runMatrixRouteMenuItem (e, 0, 1, now); // copy
    velmor::ui::runMatrixRouteMenuItem (e, 5, 2, now); // paste onto route 6
    EXPECT_EQ (c.status.getText(), juce::String ("PASTE BLOCKED: ") + polyToGlobal);
    EXPECT_EQ (e.getStatusText(), juce::String ("PASTE BLOCKED: ") + polyToGlobal);
    // Index 5 is the route whose parameters begin with "mod6". Zero in both source and target
    // shows that the paste was stopped before a partial write.
    EXPECT_EQ (plain ("mod6Source"), 0.0f);
    EXPECT_EQ (plain ("mod6SynthTargetV2"), 0.0f);
    // The duplicate would land in the next route, so mod2Source staying 0 shows that this path is
    // checked before writing too.
    velmor::ui::runMatrixRouteMenuItem (e, 0, 3, now); // duplicate
    EXPECT_EQ (c.status.getText(), juce::String ("DUPLICATE BLOCKED: ") + polyToGlobal);
    EXPECT_EQ (plain ("mod2Source"), 0.0f);
}
TEST_F (MatrixValidationTest, TheSceneTargetsAreNamedInTheRowsByTheActiveSceneBank)
{
    route (0, modWheel, vectorMorph, 40.0f);
    {
        // The block ends the edit object's life before the editor is opened, and the later bank
        // change is scoped in the same way.
        velmor::ui::ModulationRouteEdit edit (tree());
        edit.write ("sceneCustomEnabled", 0.0f);
        edit.write ("homeSceneBank", 0.0f);
    }
    auto& e = openEditor();
    e.showPage (3);
    e.showModulationView (2);
    // Held by reference across the refresh below, which works only while a refresh updates the
    // existing row controls instead of replacing them.
    auto& destination = e.getModulationPageControls()->rows[0].destination;
    EXPECT_EQ (destination.getText(), "OSC MIX MORPH");
    {
        velmor::ui::ModulationRouteEdit edit (tree());
        edit.write ("homeSceneBank", 1.0f);
    }
    e.refreshModulationMatrixRows();
    EXPECT_EQ (destination.getText(), "TONE DEPTH");
    // Item ids are the destination number plus one, because a JUCE ComboBox reserves id 0 for no
    // selection. Vector X is therefore item 28, and its new name shows that the whole list is
    // relabelled, not just the selected entry.
    EXPECT_EQ (destination.getItemText (destination.indexOfItemId (vectorX + 1)), "TONE X");
    EXPECT_EQ (e.modDestinationLabel (vectorMorph), "TONE DEPTH");
}
} // namespace
