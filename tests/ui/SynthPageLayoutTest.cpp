// Where the SYNTH page puts its controls, sampled by component id, and the
// section titles that follow the shown oscillator pair, filter and envelope.

#include "EditorTestSupport.h"

#include "ui/shell/editor/SynthPageLayout.h"

namespace
{
using R = juce::Rectangle<int>;
constexpr int synthPage = 2;

struct Placed
{
    const char* id;
    R bounds;
};

// Puts every test on the SYNTH page and looks components up from that page down, so an equal id
// elsewhere in the editor cannot be picked up by mistake.
class SynthPageLayoutTest : public velmor::test::EditorFixture
{
protected:
    void SetUp() override
    {
        // The base setup has to run first, since openEditor relies on what the fixture prepares.
        EditorFixture::SetUp();
        openEditor().showPage (synthPage);
    }
    VelmoraAudioProcessorEditor& theEditor() { return dynamic_cast<VelmoraAudioProcessorEditor&> (*editor); }
    juce::Component& page() { return *theEditor().getPageComponent (synthPage); }
    juce::Component* byId (const juce::String& id) { return velmor::test::findComponentById (page(), id); }

    /** Where a knob placed in a knob cell lands. */
    static R knobIn (R cell)
    {
        // Places two throwaway components with the page's own helper and reads back where the knob
        // went. The table below therefore fixes the cells, while the knob's place inside its cell
        // may change in the helper without breaking these rows.
        juce::Component knob, caption;
        velmor::ui::placeLabelledKnob (knob, caption, cell);
        return knob.getBounds();
    }
};

TEST_F (SynthPageLayoutTest, ControlsSitWhereThePageTableSays)
{
    // Each rectangle is x, y, width, height, relative to the component's parent. The number at the
    // end of a control id is its slot and not its place on the page: slot 5 is DETUNE, well below
    // slot 10 in the right group.
    const std::vector<Placed> placed{
        { "synth.sourceEngines", { 472, 75, 140, 24 } },
        { "detail.synth.oscillatorPair", { 622, 75, 154, 24 } },
        { "detail.synth.oscLeft.preview", { 32, 112, 250, 172 } },
        { "detail.synth.oscRight.preview", { 822, 112, 250, 172 } },
        { "detail.synth.noiseType", { 714, 370, 160, 27 } },
        { "detail.synth.filter.summary", { 1032, 315, 190, 24 } },
        { "detail.synth.sceneCutoff", { 1236, 315, 82, 24 } },
        { "detail.synth.filter.character", { 1326, 315, 96, 24 } },
        { "detail.synth.filter", { 1432, 315, 134, 24 } },
        { "synth.envelope.mode", { 190, 537, 116, 22 } },
        { "synth.envelope", { 666, 536, 190, 24 } },
        { "synth.fixedVelocity", { 974, 680, 296, 28 } },
        { "synth.keyboard", { 20, 780, 1560, 90 } }, // the page width less 40
        { "synth.keyboard.latch", { 20, 880, 84, 26 } },
        { "synth.keyboard.release", { 112, 880, 96, 26 } },
        { "synth.keyboard.status", { 220, 880, 1360, 26 } },
        // Knobs by slot: WT POS and LEVEL of the left group, the right group's PAN,
        // DETUNE, NOISE, CUTOFF, MIX, MASTER, SUSTAIN and VEL AMOUNT.
        { "detail.synth.control.0", knobIn ({ 294, 113, 161, 88 }) },
        { "detail.synth.control.10", knobIn ({ 616, 201, 161, 88 }) },
        { "detail.synth.control.13", knobIn ({ 1406, 113, 161, 88 }) },
        { "detail.synth.control.5", knobIn ({ 316, 354, 95, 150 }) },
        { "detail.synth.control.18", knobIn ({ 726, 433, 140, 83 }) },
        { "detail.synth.control.19", knobIn ({ 1066, 356, 100, 150 }) },
        { "detail.synth.control.34", knobIn ({ 1466, 356, 100, 150 }) },
        { "detail.synth.control.29", knobIn ({ 1426, 578, 132, 160 }) },
        { "detail.synth.control.25", knobIn ({ 734, 572, 101, 88 }) },
        { "detail.synth.control.27", knobIn ({ 674, 665, 86, 82 }) },
    };
    for (const auto& p : placed)
    {
        auto* c = byId (p.id);
        // Stops at the first missing id, because the next line uses the pointer. A wrong rectangle
        // only reports, so one run lists all of those.
        ASSERT_NE (c, nullptr) << p.id;
        EXPECT_EQ (c->getBounds(), p.bounds) << p.id;
    }
    // The filter response menu fills its control cell (912, 358, 142, 100).
    auto* response = byId ("detail.synth.filter.response");
    ASSERT_NE (response, nullptr);
    // The menu is inset by 8 on each side of its cell, 912 + 8 = 920 and 142 - 16 = 126, and
    // starts 26 below the top, 358 + 26 = 384.
    EXPECT_EQ (response->getBounds(), R (920, 384, 126, 28));
}

TEST_F (SynthPageLayoutTest, NoTwoKnobsOrMenusOverlap)
{
    std::vector<juce::Component*> controls;
    for (auto* child : page().getChildren())
        if (child->isVisible() &&
            (dynamic_cast<juce::Slider*> (child) != nullptr || dynamic_cast<juce::ComboBox*> (child) != nullptr))
            controls.push_back (child);
    // An empty or nearly empty list would pass the pair check below without testing anything, so a
    // minimum count is required first.
    ASSERT_GT (controls.size(), 40u);
    // Starting j at i + 1 compares each pair once and never a control with itself. Rectangles that
    // merely share an edge do not intersect, so controls may touch.
    for (size_t i = 0; i < controls.size(); ++i)
        for (size_t j = i + 1; j < controls.size(); ++j)
            EXPECT_FALSE (controls[i]->getBounds().intersects (controls[j]->getBounds()))
                << controls[i]->getComponentID() << " " << controls[i]->getTitle() << " and "
                << controls[j]->getComponentID() << " " << controls[j]->getTitle();
}

TEST_F (SynthPageLayoutTest, SectionTitlesFollowPairFilterAndEnvelopeOnTheNextPass)
{
    auto& e = theEditor();
    // Reads the sections afresh on each call, so the same lambda serves before and after the
    // selections change.
    const auto titles = [&]
    {
        juce::StringArray t;
        for (const auto& s : e.getPageBackground (synthPage)->getSections())
            t.add (s.title);
        return t;
    };
    EXPECT_EQ (titles(),
               juce::StringArray (
                   { "OSC A", "OSC B", "UNISON / STEREO", "SUB / NOISE", "FILTER 1", "ENVELOPE 1", "VOICE / OUTPUT" }));
    auto* pair = dynamic_cast<juce::ComboBox*> (byId ("detail.synth.oscillatorPair"));
    auto* filter = dynamic_cast<juce::ComboBox*> (byId ("detail.synth.filter"));
    auto* envelope = dynamic_cast<juce::ComboBox*> (byId ("synth.envelope"));
    ASSERT_TRUE (pair != nullptr && filter != nullptr && envelope != nullptr);
    auto* cutoff = byId ("detail.synth.control.19");
    // Kept to show that choosing another filter changes what the knob belongs to and not where it
    // sits.
    const auto cutoffBounds = cutoff->getBounds();
    // The synchronous notification runs the listeners before the call returns, so no message loop
    // is needed. Item 2 is the second pair, which is why both oscillator titles change, to OSC C
    // and OSC D.
    pair->setSelectedId (2, juce::sendNotificationSync);
    filter->setSelectedId (2, juce::sendNotificationSync);
    envelope->setSelectedId (3, juce::sendNotificationSync);
    e.resized();
    EXPECT_EQ (titles(),
               juce::StringArray (
                   { "OSC C", "OSC D", "UNISON / STEREO", "SUB / NOISE", "FILTER 2", "ENVELOPE 3", "VOICE / OUTPUT" }));
    EXPECT_EQ (cutoff->getBounds(), cutoffBounds) << "the positions stay";
}

TEST_F (SynthPageLayoutTest, EachSelectorRetitlesItsSectionAtOnce)
{
    auto& e = theEditor();
    // The index follows the order of the titles: 0 is the left oscillator, 4 the filter and 5 the
    // envelope.
    const auto title = [&] (int section)
    { return e.getPageBackground (synthPage)->getSections()[(size_t) section].title; };
    struct Pick
    {
        const char* selector;
        int item, section;
        const char* shown;
    };
    // The pair, filter and envelope choices re-bind the knobs and then lay the page out themselves.
    for (const auto& pick : { Pick{ "detail.synth.oscillatorPair", 2, 0, "OSC C" },
                              Pick{ "detail.synth.filter", 2, 4, "FILTER 2" },
                              Pick{ "synth.envelope", 4, 5, "ENVELOPE 4" },
                              Pick{ "detail.synth.oscillatorPair", 1, 0, "OSC A" } })
    {
        // The last pick returns the pair to item 1, which shows that the title also changes back.
        // No resized() is called in this loop, so the title must come from the selector's own
        // handler.
        auto* box = dynamic_cast<juce::ComboBox*> (byId (pick.selector));
        ASSERT_NE (box, nullptr) << pick.selector;
        box->setSelectedId (pick.item, juce::sendNotificationSync);
        EXPECT_EQ (title (pick.section), juce::String (pick.shown)) << pick.selector;
    }
}

TEST (SynthSections, OutOfRangeSelectionsStillNameASection)
{
    // No selection here is valid, yet all seven sections must come back with usable titles. The
    // pair 7 gives the first pair and the filter -1 gives FILTER 1, but the envelope 9 gives the
    // last one, ENVELOPE 4, so a value that is too large does not fall back the same way
    // everywhere.
    const auto sections = velmor::ui::synthpage::sections (7, -1, 9);
    ASSERT_EQ (sections.size(), 7u);
    EXPECT_EQ (sections[0].title, "OSC A");
    EXPECT_EQ (sections[4].title, "FILTER 1");
    EXPECT_EQ (sections[5].title, "ENVELOPE 4");
    EXPECT_EQ (sections[1].subtitle, "OSCILLATOR SOURCE");
    EXPECT_TRUE (sections[0].emphasis);
    EXPECT_FALSE (sections[2].emphasis);
}
} // namespace
