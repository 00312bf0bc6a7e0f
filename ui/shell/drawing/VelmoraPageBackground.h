#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace velmor::ui
{
/** One titled card drawn behind a group of a page's controls. The accent is a
    palette accent role. */
struct PageSection
{
    juce::Rectangle<int> area;
    juce::String title;
    juce::String subtitle;
    int accent = 0;
    bool emphasis = false;
};

/** Whether a page title asks for the compact header (its decorative wave short). Pure. */
bool isCompactPageTitle (const juce::String& title);
} // namespace velmor::ui

/** The back-most child of a built page: the page's backdrop, header (title,
    subtitle, accent rule, optional wave) and section cards, in list order.
    Takes no clicks and is not accessible. Paints only under the editor's look
    and feel. Message thread. */
class VelmoraPageBackground : public juce::Component
{
public:
    using Section = velmor::ui::PageSection;

    VelmoraPageBackground();

    void setTitles (const juce::String& title, const juce::String& subtitle);
    const juce::String& getTitle() const noexcept { return title; }
    const juce::String& getSubtitle() const noexcept { return subtitle; }
    void setSections (std::vector<Section> sections);
    const std::vector<Section>& getSections() const noexcept { return sections; }
    /** The decorative header wave; the home page turns it on. */
    void setWaveShown (bool shown);
    bool isWaveShown() const noexcept { return wave; }

    void paint (juce::Graphics& g) override;

private:
    juce::String title, subtitle;
    std::vector<Section> sections;
    bool wave = false;
};
