// Assigning a source onto a destination as a matrix route: reuse of the route
// that links them, the first empty route otherwise (started plain), the scope
// and validation refusals, a full matrix, one undo step, the status text.

#include "MatrixRouteFixture.h"

#include "parameters/ModulationDestinations.h"
#include "ui/modulation/MatrixRouteAssignment.h"
#include "ui/modulation/MatrixRoutes.h"
#include "ui/shell/editor/ModulationPageControls.h"

namespace
{
// Plain parameter values, not indices: sources go into "modNSource" and the first three
// destinations into "modNDestination". fxSlotMix counts in a separate range and is passed as the
// FX argument, so its 5 does not clash with velocity's 5.
constexpr int lfo1 = 1, env2 = 3, velocity = 5, modWheel = 6, macro1 = 8, macro3 = 10;
constexpr int filter1Cutoff = 3, filter1Resonance = 4, lfo2Rate = 62, fxSlotMix = 5;

// Builds on a matrix the fixture has emptied. Parameters a test needs beforehand are written
// first, then open() shows the editor and clears the undo history, and assign() and status() work
// on the editor it returns.
class RouteAssignmentTest : public velmor::test::MatrixRouteFixture
{
protected:
    void SetUp() override
    {
        MatrixRouteFixture::SetUp();
        // Both LFOs start in scope 0. The refusal that names LFO 2's scope depends on it, because
        // there LFO 2's rate has to count as a shared target.
        set ("lfo1Scope", 0.0f);
        set ("lfo2Scope", 0.0f);
    }
    // Takes the same scoped edit as the fixture's route(), whereas set() goes through the host
    // notification. The edit lives for this one value only.
    void write (const juce::String& id, float value)
    {
        velmor::ui::ModulationRouteEdit edit (tree());
        edit.write (id, value);
    }
    VelmoraAudioProcessorEditor& open()
    {
        auto& e = openEditor();
        e.showPage (3);
        e.showModulationView (2);
        // Comes last, so that neither the test's preparation nor opening the pages leaves an undo
        // step behind. The canUndo() check on refusals relies on that.
        settleUndo();
        return e;
    }
    // Returns the route's index from 0, or -1 when nothing was assigned. Index 0 is the route
    // whose ids start with "mod1". An f of 0 means no FX target.
    int assign (VelmoraAudioProcessorEditor& e, int s, int d, int f = 0)
    {
        return velmor::ui::assignModulationRoute (e, s, d, f, juce::Time::getMillisecondCounterHiRes());
    }
    juce::String status (VelmoraAudioProcessorEditor& e) { return e.getModulationPageControls()->status.getText(); }
};

TEST_F (RouteAssignmentTest, ASecondDropOfTheSameLinkReusesItsRoute)
{
    auto& e = open();
    EXPECT_EQ (assign (e, lfo1, filter1Cutoff), 0);
    EXPECT_EQ (plain ("mod1Source"), (float) lfo1);
    EXPECT_EQ (plain ("mod1Destination"), (float) filter1Cutoff);
    // The fixture left the amount at 0, which is what lets the first depth in. An amount other
    // than 0 is kept, as the next test shows with 25.
    EXPECT_EQ (plain ("mod1Amount"), 85.0f) << "a new route gets its first depth";
    EXPECT_EQ (plain ("mod1Enabled"), 1.0f);
    EXPECT_EQ (status (e), "MOD 1: LFO 1 -> Filter1 Cutoff  +85.0%");
    EXPECT_EQ (e.getStatusText(), status (e));
    EXPECT_EQ ((int) e.getProperties()[velmor::ui::lastAssignedRouteProperty], 0);
    EXPECT_EQ (processor->getUndoManager().getUndoDescription(), "Assign modulation route");

    write ("mod1Amount", -30.0f);
    EXPECT_EQ (assign (e, lfo1, filter1Cutoff), 0);
    EXPECT_EQ (plain ("mod1Amount"), -30.0f) << "a reused route keeps its depth";
    EXPECT_EQ (status (e), "MOD 1: LFO 1 -> Filter1 Cutoff  -30.0%");
    // Route 2 still without a source shows that the second call did not open another route for the
    // same link.
    EXPECT_EQ (plain ("mod2Source"), 0.0f);

    // The step undoes as one.
    processor->getUndoManager().undo();
    // Two undos have to cover the first assignment, the depth write and the second assignment
    // together, bringing source and destination back to the fixture's 0.
    processor->getUndoManager().undo();
    EXPECT_EQ (plain ("mod1Source"), 0.0f);
    EXPECT_EQ (plain ("mod1Destination"), 0.0f);
}

TEST_F (RouteAssignmentTest, ANewRouteKeepsNothingOfAnEarlierUseOfItsSlot)
{
    // These leftovers do not make the route occupied: its source and destination are still 0, so
    // it remains the first empty one and the assignment lands on it.
    write ("mod1ViaV6", 2.0f);
    write ("mod1Curve", 30.0f);
    write ("mod1SourceTransferV89", 4.0f);
    write ("mod1Amount", 25.0f);
    // Counts routes from 0, so this is the macro range of the same "mod1" route.
    processor->setModulationRoute (0, 0.1f, 0.2f, true);
    auto& e = open();
    EXPECT_EQ (assign (e, env2, filter1Resonance), 0);
    EXPECT_EQ (plain ("mod1ViaV6"), 0.0f);
    EXPECT_EQ (plain ("mod1Curve"), 0.0f);
    EXPECT_EQ (plain ("mod1SourceTransferV89"), 0.0f);
    EXPECT_EQ (plain ("mod1Amount"), 25.0f) << "a depth already set stays";
    EXPECT_FALSE (processor->modRouteSnapshot (0).rangeEnabled) << "a non-macro source clears the macro range";
}

TEST_F (RouteAssignmentTest, AMacroGetsItsFirstDepthAsARange)
{
    auto& e = open();
    EXPECT_EQ (assign (e, macro3, filter1Cutoff), 0);
    EXPECT_EQ (plain ("mod1Amount"), 85.0f);
    const auto range = processor->modRouteSnapshot (0);
    EXPECT_TRUE (range.rangeEnabled);
    EXPECT_FLOAT_EQ (range.rangeMin, 0.0f);
    // The range is held as a fraction while the amount is in percent: 85.0 becomes 0..0.85, and
    // the status text shows it as percent again.
    EXPECT_FLOAT_EQ (range.rangeMax, 0.85f);
    EXPECT_TRUE (status (e).endsWith ("  0.0%..85.0%")) << status (e);
}

TEST_F (RouteAssignmentTest, RefusalsSayWhyAndWriteNothing)
{
    // The lookup gives a position among the parameter destinations. Adding the offset turns it
    // into the number that routes and assign() use.
    const int masterGain = velmor::kFirstParameterDestination + velmor::findModDestinationByParameterId ("masterGain");
    // A route of the mod wheel to the master gain through a per-voice via.
    write ("mod3Source", (float) modWheel);
    // The link sits in the SynthTargetV2 field here, not in Destination, so the search for a route
    // to reuse has to look at this field too. Route 3 is used so that route 1 stays empty for the
    // last assignment.
    write ("mod3SynthTargetV2", (float) masterGain);
    write ("mod3Via", (float) velocity);
    auto& e = open();
    struct Case
    {
        const char* name;
        int source, d, f;
        juce::String message;
    };
    // The mod wheel case has a source that is accepted by itself; the velocity via already stored
    // on route 3 causes the refusal, hence the different message. An empty message means that only
    // the -1 is checked.
    const std::array<Case, 5> cases{ {
        { "a per-voice source on an FX target",
          env2,
          0,
          fxSlotMix,
          "ROUTE BLOCKED: use a Global source for a shared target, or set the destination LFO to Poly on MOD." },
        { "a per-voice source on a global-only target",
          velocity,
          masterGain,
          0,
          "ROUTE BLOCKED: use a Global source for a shared target, or set the destination LFO to Poly on MOD." },
        { "a per-voice source on a global LFO's rate",
          velocity,
          lfo2Rate,
          0,
          "ROUTE BLOCKED / LFO 2 / SCOPE: Poly (HOME / MOD)" },
        { "the reused route's via is per voice",
          modWheel,
          masterGain,
          0,
          "ROUTE BLOCKED: Poly Source/Via cannot target a Global-only destination." },
        { "no destination", lfo1, 0, 0, "" },
    } };
    for (const auto& c : cases)
    {
        // The first two cases expect the same text, so a message left from the case before would
        // hide one that was not set.
        e.getModulationPageControls()->transientStatus.clear();
        EXPECT_EQ (assign (e, c.source, c.d, c.f), -1) << c.name;
        if (c.message.isNotEmpty())
        {
            EXPECT_EQ (status (e), c.message) << c.name;
            EXPECT_TRUE (e.getModulationPageControls()->transientError) << c.name;
        }
    }
    // Route 3 is skipped because the test itself gave it a source.
    for (int r = 1; r <= 64; ++r)
        if (r != 3)
            EXPECT_EQ (plain ("mod" + juce::String (r) + "Source"), 0.0f) << r;
    // The writes to route 3 came before open() cleared the history, so a step found here could
    // only come from a refused assignment.
    EXPECT_FALSE (processor->getUndoManager().canUndo());

    // A global source on the FX target is written there, with no synth destination.
    EXPECT_EQ (assign (e, macro1, 0, fxSlotMix), 0);
    EXPECT_EQ (plain ("mod1FxTarget"), (float) fxSlotMix);
    EXPECT_EQ (plain ("mod1Destination"), 0.0f);
}

TEST_F (RouteAssignmentTest, AFullMatrixIsReported)
{
    // Every route holds the same link, which differs from the one assigned first, so there is
    // neither a route to reuse nor an empty one.
    for (int r = 1; r <= 64; ++r)
    {
        write ("mod" + juce::String (r) + "Source", (float) modWheel);
        write ("mod" + juce::String (r) + "Destination", (float) filter1Resonance);
    }
    auto& e = open();
    EXPECT_EQ (assign (e, lfo1, filter1Cutoff), -1);
    EXPECT_EQ (status (e), "MATRIX FULL: remove or reuse a route before assigning.");
    EXPECT_EQ (e.getStatusText(), status (e));
    EXPECT_EQ (plain ("mod1Source"), (float) modWheel);
    // Reuse is looked for before fullness is reported. With 64 equal links the lowest index is
    // returned.
    EXPECT_EQ (assign (e, modWheel, filter1Resonance), 0) << "the link that exists is still found";
}
} // namespace
