#pragma once

#include <array>

namespace velmor::ui
{
/** The editor's pages: the tab index of the page container is the page number,
    and the page selector's item id is the page number + 1. */
enum class Page
{
    home,
    wavetable,
    synth,
    modulation,
    mseg,
    routing,
    character,
    fx,
    performance,
    arpSeq,
    output,
    filters,
    sourceSetup,
    voiceKeyboard
};

static constexpr int numPages = 14;
static constexpr int numNavigationButtons = 9;

struct PageInfo
{
    const char* tabName;
    const char* selectorText;
    int navigationGroup;
    const char* title; // empty for pages that draw their own heading
    const char* subtitle;
};

const std::array<PageInfo, numPages>& pageTable();
/** Selector items in display order (page numbers). */
const std::array<int, numPages>& selectorOrder();
/** The navigation group each of the nine detail-navigation buttons stands for. */
const std::array<int, numNavigationButtons>& navigationButtonGroups();
const std::array<const char*, numNavigationButtons>& navigationButtonTexts();
/** The index of the lit navigation button for a page, -1 when none. */
int navigationButtonForPage (int page, bool homeShowsVector) noexcept;
} // namespace velmor::ui
