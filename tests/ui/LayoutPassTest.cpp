// A layout pass over an unchanged editor leaves every component where it is:
// each control gets its final rectangle, visibility and parent once, never a
// first one that a later step of the same pass takes back. A component that
// moves while its page is showing asks the window system whether the window is
// minimised and repaints, so a pass that moves controls back and forth is slow
// on the page the user looks at.

#include "EditorTestSupport.h"

#include <map>
#include <typeinfo>

namespace
{
/** Records the components below a root whose bounds, visibility or parent change. */
class ChangeRecorder : private juce::ComponentListener
{
public:
    explicit ChangeRecorder (juce::Component& root) { watch (root); }

    ~ChangeRecorder() override
    {
        for (auto& [component, name] : watched)
            if (auto* c = component.getComponent())
                c->removeComponentListener (this);
    }

    std::vector<juce::String> moved, shownOrHidden, reparented;

private:
    void watch (juce::Component& c)
    {
        c.addComponentListener (this);
        watched.emplace_back (&c, describe (c));
        for (auto* child : c.getChildren())
            watch (*child);
    }

    static juce::String describe (juce::Component& c)
    {
        auto id = c.getComponentID();
        if (id.isEmpty())
            id = c.getName();
        if (id.isEmpty())
            id = typeid (c).name();
        if (auto* parent = c.getParentComponent())
            id << " in " << (parent->getComponentID().isNotEmpty() ? parent->getComponentID() : parent->getName());
        return id;
    }

    void componentMovedOrResized (juce::Component& c, bool, bool) override { moved.push_back (describe (c)); }
    void componentVisibilityChanged (juce::Component& c) override { shownOrHidden.push_back (describe (c)); }
    void componentParentHierarchyChanged (juce::Component& c) override { reparented.push_back (describe (c)); }

    std::vector<std::pair<juce::Component::SafePointer<juce::Component>, juce::String>> watched;
};

juce::String listed (const std::vector<juce::String>& names)
{
    std::map<juce::String, int> counts;
    for (const auto& n : names)
        ++counts[n];
    juce::String text;
    for (const auto& [n, count] : counts)
        text << "\n  " << n << " x" << count;
    return text;
}

class LayoutPassTest : public velmor::test::EditorFixture
{
};

TEST_F (LayoutPassTest, ASecondPassOnEveryPageChangesNothing)
{
    auto& e = openEditorOnDesktop();
    for (int page = 0; page < e.getNumPages(); ++page)
    {
        e.showPage (page);
        e.resized();
        ChangeRecorder recorder (e);
        e.resized();
        EXPECT_TRUE (recorder.moved.empty()) << "page " << page << " moved:" << listed (recorder.moved);
        EXPECT_TRUE (recorder.shownOrHidden.empty())
            << "page " << page << " showed or hid:" << listed (recorder.shownOrHidden);
        EXPECT_TRUE (recorder.reparented.empty()) << "page " << page << " reparented:" << listed (recorder.reparented);
    }
}
} // namespace

namespace
{
// The macro area in edit mode shows its learn buttons on its own page, while
// the VOICE / KEYBOARD workspace carries them and shows them in both modes:
// neither may undo the other within one pass.
TEST_F (LayoutPassTest, ASecondPassWithTheMacrosInEditModeChangesNothing)
{
    auto& e = openEditorOnDesktop();
    e.showPage (8);
    auto* configure = dynamic_cast<juce::Button*> (e.getPageComponent (8)->findChildWithID ("macro.configure"));
    ASSERT_NE (configure, nullptr);
    configure->setToggleState (true, juce::dontSendNotification);
    for (const int page : { 8, 13, 8, 0 })
    {
        e.showPage (page);
        e.resized();
        ChangeRecorder recorder (e);
        e.resized();
        EXPECT_TRUE (recorder.moved.empty()) << "page " << page << " moved:" << listed (recorder.moved);
        EXPECT_TRUE (recorder.shownOrHidden.empty())
            << "page " << page << " showed or hid:" << listed (recorder.shownOrHidden);
        EXPECT_TRUE (recorder.reparented.empty()) << "page " << page << " reparented:" << listed (recorder.reparented);
    }
    auto* learn = e.getPageComponent (8)->findChildWithID ("macro.3.learn");
    ASSERT_NE (learn, nullptr);
    EXPECT_EQ (learn->getParentComponent(), e.getPageComponent (8)) << "back home after page 13";
    EXPECT_TRUE (learn->isVisible()) << "edit mode shows it";
}
} // namespace
