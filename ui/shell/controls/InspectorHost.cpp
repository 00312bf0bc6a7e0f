/*
 * Opens call-outs over a host component, which owns each box and its content until the box hides.
 * Opening stores an entry, listens to the box and makes it modal; hiding posts a message that
 * drops the entry. Pages is a row of tab buttons with one selected. The free functions tie a close
 * button to the box around its panel and find the host for an anchor, with JUCE's own call-outs as
 * the fallback.
 */
#include "ui/shell/controls/InspectorHost.h"

#include "ui/shell/controls/PropertyKeys.h"
#include "ui/shell/lookandfeel/ControlStyle.h"

#include <algorithm>

namespace velmor::ui::inspector
{
namespace
{
constexpr float calloutArrowSize = 10.0f;
const juce::String quickModulationPrefix{ "quickMod." };
} // namespace

Host::Host()
{
    setComponentID ("contentHost");
}

Host::~Host()
{
    // Newest first, so nested modal boxes unwind from the top. The listener comes off before
    // anything else, so no visibility change during teardown calls back into a host that is being
    // destroyed.
    for (auto it = entries.rbegin(); it != entries.rend(); ++it)
    {
        (*it)->box->removeComponentListener (this);
        (*it)->box->exitModalState (0);
    }
    entries.clear();
}

// A modal box blocks events to components outside it. The exception is a target that has the quick
// modulation prefix in its own id or an ancestor's, so those controls keep working while a
// call-out is open.
bool Host::InspectorBox::canModalEventBeSentToComponent (const juce::Component* target)
{
    for (auto* c = target; c != nullptr; c = c->getParentComponent())
        if (c->getComponentID().startsWith (quickModulationPrefix))
            return true;
    return false;
}

Host::InspectorBox& Host::openCallout (std::unique_ptr<juce::Component> content, juce::Rectangle<int> targetArea)
{
    auto entry = std::make_unique<Entry>();
    entry->content = std::move (content);
    // The box only refers to its content, so the entry has to own both.
    entry->box = std::make_unique<InspectorBox> (*entry->content, targetArea, this);
    auto& box = *entry->box;
    box.setComponentID (calloutComponentId);
    box.setArrowSize (calloutArrowSize);
    box.updatePosition (targetArea, getLocalBounds());
    // The outside click that closes the box is used up, so it does not also press the control
    // under the mouse.
    box.setDismissalMouseClicksAreAlwaysConsumed (true);
    box.addComponentListener (this);
    entries.push_back (std::move (entry));
    // The last argument keeps JUCE from deleting the box on dismissal; the entry already owns it,
    // and a second delete would follow.
    box.enterModalState (true, nullptr, false);
    if (onCalloutShown)
        onCalloutShown();
    return box;
}

void Host::componentVisibilityChanged (juce::Component& component)
{
    if (component.isVisible())
        return;
    // The box is inside its own hide call: it is dropped on a later message, and
    // only while this host still exists.
    juce::MessageManager::callAsync (
        [host = juce::Component::SafePointer<Host> (this)]
        {
            if (host != nullptr)
                host->removeHiddenCallouts();
        });
}

void Host::removeHiddenCallouts()
{
    // One pass drops every box hidden so far, so when two hide before the first message runs, the
    // second message finds nothing to do. Visible boxes keep their opening order.
    const auto firstHidden = std::stable_partition (
        entries.begin(), entries.end(), [] (const std::unique_ptr<Entry>& e) { return e->box->isVisible(); });
    std::vector<std::unique_ptr<Entry>> dropped (std::make_move_iterator (firstHidden),
                                                 std::make_move_iterator (entries.end()));
    // The hidden entries leave the list before any of them is destroyed, so code run by a
    // content's destructor never meets a half-removed entry there.
    entries.erase (firstHidden, entries.end());
    for (auto& entry : dropped)
    {
        entry->box->removeComponentListener (this);
        entry.reset();
    }
}

juce::CallOutBox& showCallout (Host& host, juce::Component& anchor, std::unique_ptr<juce::Component> content)
{
    return host.openCallout (std::move (content), host.getLocalArea (&anchor, anchor.getLocalBounds()));
}

// ---------------------------------------------------------------------------------------------

Pages::Pages() = default;

Pages::~Pages() = default;

// Replaces the tabs. Component ids count from 1 while page indices count from 0, so the prefix
// "tab" names page 0 "tab1". The first page is selected without calling onPageSelected.
void Pages::configure (const juce::StringArray& titles, const juce::String& componentIdPrefix, int accentRole)
{
    tabButtons.clear();
    for (int i = 0; i < titles.size(); ++i)
    {
        auto button = std::make_unique<juce::TextButton> (titles[i]);
        button->setButtonText (titles[i]);
        button->setComponentID (componentIdPrefix + juce::String (i + 1));
        button->setTitle (titles[i]);
        auto& properties = button->getProperties();
        properties.set (property::accentRole, accentRole);
        properties.set (styleProperty::quiet, true);
        properties.set (styleProperty::primaryAction, false);
        properties.set (styleProperty::destructiveAction, false);
        properties.set (styleProperty::chromeControl, false);
        button->onClick = [this, i] { selectPage (i, true); };
        addAndMakeVisible (*button);
        tabButtons.push_back (std::move (button));
    }
    if (!tabButtons.empty())
    {
        selectedIndex = 0;
        for (size_t i = 0; i < tabButtons.size(); ++i)
            tabButtons[i]->setToggleState (i == 0, juce::dontSendNotification);
    }
    // New buttons need bounds even when the component's own size has not changed.
    resized();
}

void Pages::selectPage (int index, bool notify)
{
    if (tabButtons.empty())
        return;
    // Out-of-range indices go to the nearest tab: with three tabs, 7 selects 2 and -1 selects 0.
    // Selecting the current page again still notifies.
    selectedIndex = juce::jlimit (0, (int) tabButtons.size() - 1, index);
    for (size_t i = 0; i < tabButtons.size(); ++i)
        tabButtons[i]->setToggleState ((int) i == selectedIndex, juce::dontSendNotification);
    if (notify && onPageSelected)
        onPageSelected (selectedIndex);
}

juce::TextButton* Pages::getTabButton (int index) const
{
    return juce::isPositiveAndBelow (index, (int) tabButtons.size()) ? tabButtons[(size_t) index].get() : nullptr;
}

void Pages::resized()
{
    const auto n = (int) tabButtons.size();
    const auto width = getWidth(), height = getHeight();
    for (int i = 0; i < n; ++i)
    {
        // Each edge is computed from the full width, so rounding never adds up: 100 pixels and
        // three tabs give edges 0, 33, 66 and 100. The gap is taken from every tab but the last,
        // which reaches the right edge.
        const auto x = i * width / n;
        const auto next = (i + 1) * width / n;
        tabButtons[(size_t) i]->setBounds (x, 0, next - x - (i + 1 < n ? tabGap : 0), height);
    }
}

// ---------------------------------------------------------------------------------------------

void configureCloseButton (juce::TextButton& button, juce::Component& panel)
{
    button.setButtonText ("X");
    button.setTitle ("Close panel");
    button.setTooltip ("Close panel (Esc)");
    setButtonRole (button, quietButton);
    // The enclosing box is looked up at click time, since the panel need not be inside one yet.
    // The safe pointer covers a button that outlives its panel.
    button.onClick = [safePanel = juce::Component::SafePointer<juce::Component> (&panel)]
    {
        if (safePanel == nullptr)
            return;
        for (auto* c = safePanel->getParentComponent(); c != nullptr; c = c->getParentComponent())
        {
            if (auto* box = dynamic_cast<juce::CallOutBox*> (c))
            {
                box->dismiss();
                return;
            }
        }
    };
    panel.addAndMakeVisible (button);
}
} // namespace velmor::ui::inspector

namespace velmor::ui
{
// Looks for the nearest Host above the anchor, whose entry then owns the content. Without one,
// JUCE launches a call-out that deletes itself.
juce::CallOutBox& showPanelCallout (juce::Component& anchor, std::unique_ptr<juce::Component> content)
{
    for (auto* c = anchor.getParentComponent(); c != nullptr; c = c->getParentComponent())
        if (auto* host = dynamic_cast<inspector::Host*> (c))
            return inspector::showCallout (*host, anchor, std::move (content));

    // An anchor without a parent has no component to hold the box, so the box goes on the desktop
    // and the target area is in screen coordinates.
    if (anchor.getParentComponent() == nullptr)
        return juce::CallOutBox::launchAsynchronously (std::move (content), anchor.getScreenBounds(), nullptr);
    auto* top = anchor.getTopLevelComponent();
    // The target area must be in the coordinates of the component that is passed as the parent.
    return juce::CallOutBox::launchAsynchronously (
        std::move (content), top->getLocalArea (&anchor, anchor.getLocalBounds()), top);
}
} // namespace velmor::ui
