#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace velmor::ui
{
/** One titled card drawn behind a group of a page's controls. */
struct PageSection
{
    juce::Rectangle<int> area;
    juce::String title;
    juce::String subtitle;
    int accent = 0;
    bool emphasis = false;
};
} // namespace velmor::ui

/** The back-most child of a built page: the page's backdrop, title, subtitle
    and section cards. Takes no clicks. Message thread. */
class VelmoraPageBackground : public juce::Component
{
public:
    VelmoraPageBackground();

    void setTitles (const juce::String& title, const juce::String& subtitle);
    const juce::String& getTitle() const noexcept { return title; }
    const juce::String& getSubtitle() const noexcept { return subtitle; }
    void setSections (std::vector<velmor::ui::PageSection> sections);
    const std::vector<velmor::ui::PageSection>& getSections() const noexcept { return sections; }

    void paint (juce::Graphics& g) override;

private:
    juce::String title, subtitle;
    std::vector<velmor::ui::PageSection> sections;
};
