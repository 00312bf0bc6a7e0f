#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace velmor::ui::inspector
{
/** The editor's one content component: holds every editor child on the 1600 x 1000
    design canvas and carries the editor scale as its transform. It owns every
    call-out opened from within it: a call-out is shown inside the host, kept modal
    while it is open (controls whose id, or an ancestor's id, starts with
    "quickMod." still take clicks), and deleted, box first and panel second, on a
    later message after it was hidden. Deleting the host ends and deletes every
    call-out at once; a clean-up that arrives afterwards does nothing.
    Message thread only. */
class Host : public juce::Component, private juce::ComponentListener
{
public:
    Host();
    ~Host() override;

    /** Called after each call-out has been shown. */
    std::function<void()> onCalloutShown;

    /** The call-out box of a hosted panel: modal, but lets quick-modulation controls through. */
    class InspectorBox : public juce::CallOutBox
    {
    public:
        using juce::CallOutBox::CallOutBox;
        bool canModalEventBeSentToComponent (const juce::Component* target) override;
    };

    /** Shows a panel in a modal call-out pointing at an area of the host. */
    InspectorBox& openCallout (std::unique_ptr<juce::Component> content, juce::Rectangle<int> targetArea);

    /** Call-outs still owned (open, or hidden and waiting for their clean-up). */
    int getNumCallouts() const noexcept { return (int) entries.size(); }

    /** The component id of every hosted call-out box (the look and feel draws them in the inspector style). */
    static constexpr const char* calloutComponentId = "velmor.inspector.callout";

private:
    struct Entry
    {
        std::unique_ptr<juce::Component> content;
        std::unique_ptr<InspectorBox> box; // refers to content; destroyed first
    };

    void componentVisibilityChanged (juce::Component& component) override;
    void removeHiddenCallouts();

    std::vector<std::unique_ptr<Entry>> entries;

    JUCE_DECLARE_NON_COPYABLE (Host)
};

/** Opens a panel in a call-out of the host, pointing at the anchor (an anchor inside the host). */
juce::CallOutBox& showCallout (Host& host, juce::Component& anchor, std::unique_ptr<juce::Component> content);

/** A tab strip for multi-page panels: one quiet toggle button per page sharing the
    strip's width with 8-pixel gaps. */
class Pages : public juce::Component
{
public:
    Pages();
    ~Pages() override;

    /** Receives the index of a page the user chose. */
    std::function<void (int)> onPageSelected;

    /** Replaces the tabs: ids are the prefix and 1, 2, 3 ...; page 0 is selected without notification. */
    void configure (const juce::StringArray& titles, const juce::String& componentIdPrefix, int accentRole);
    /** Selects a page (clamped to the pages there are) and, when asked, notifies. */
    void selectPage (int index, bool notify);
    int getSelectedIndex() const noexcept { return selectedIndex; }
    int getNumPages() const noexcept { return (int) tabButtons.size(); }
    juce::TextButton* getTabButton (int index) const;

    void resized() override;

    static constexpr int tabGap = 8;

private:
    int selectedIndex = 0;
    std::vector<std::unique_ptr<juce::TextButton>> tabButtons;

    JUCE_DECLARE_NON_COPYABLE (Pages)
};

/** Makes a panel's "X" close button: it dismisses the call-out the panel sits in
    (nothing when there is none). The panel lays it out itself. */
void configureCloseButton (juce::TextButton& button, juce::Component& panel);
} // namespace velmor::ui::inspector

namespace velmor::ui
{
/** Opens a panel as a call-out pointing at the anchor: inside the nearest content
    host among the anchor's ancestors, which owns it; without one, as JUCE's own
    call-out inside the anchor's top-level component (or on the desktop when the
    anchor is itself top-level), which JUCE owns and deletes. */
juce::CallOutBox& showPanelCallout (juce::Component& anchor, std::unique_ptr<juce::Component> content);
} // namespace velmor::ui
