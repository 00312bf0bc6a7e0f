/*
 * Keeps the fixed tables for pages, selector order and navigation buttons, and works out which
 * button is lit. The page table is indexed by page number, so its rows must stay in the order of
 * the Page enum. The navigation group joins pages to buttons: a page names its group, and the
 * button tables are searched for it.
 */
#include "ui/shell/editor/PageSet.h"

#include <cstddef>

namespace velmor::ui
{
// Several pages may name one group and then light the same button: WAVETABLE, SYNTH, CHARACTER and
// SOURCE SETUP all use 6.
const std::array<PageInfo, numPages>& pageTable()
{
    static constexpr std::array<PageInfo, numPages> table{ {
        { "HOME", "Home", 0, "", "" },
        { "WAVETABLE", "Wavetable", 6, "", "" },
        { "SYNTH",
          "Synth / Voice",
          6,
          "SYNTH / VOICE",
          "Oscillators A-D, shared unison, sub/noise, Filters 1-2, amp envelope and voice behaviour." },
        { "MODULATION", "Modulation", 3, "MODULATION", "Choose a modulation editor. Draw custom shapes in MSEG." },
        { "MSEG", "MSEG", 3, "", "" },
        { "ROUTING",
          "Vector / Routing",
          5,
          "VECTOR / ROUTING",
          "Filter 2, oscillator-to-filter routing, cross-modulation, Vivera Vize position and global Vector Motion." },
        { "CHARACTER",
          "Tone / Character",
          6,
          "TONE / CHARACTER",
          "Filter models, oscillator Warp and shared unison character." },
        { "FX",
          "FX Rack",
          7,
          "FX RACK",
          "Build an effects chain, edit each processor and arrange its position in the signal path." },
        { "PERFORMANCE",
          "Macros / MIDI",
          8,
          "MACROS / MIDI",
          "Eight performance macros with MIDI Learn plus expressive controller settings." },
        { "ARP / SEQ",
          "ARP / Sequencer",
          9,
          "ARP / CHORD / SEQUENCER",
          "Tempo-synced performance generation, chord memory, pattern workflow and 32-step modulation sequencing." },
        { "OUTPUT", "Output / Finish", 10, "", "" },
        { "FILTERS", "Filters", 11, "FILTERS", "Choose a filter pair to edit its circuits, responses and routing." },
        { "SOURCE SETUP",
          "Sources / Unison",
          6,
          "SOURCES",
          "Shared oscillator stack, cross-modulation and independent auxiliary sources." },
        { "VOICE / KEYBOARD",
          "Perform / Voice",
          8,
          "PERFORM / VOICE",
          "Voice allocation, note behaviour and audition keyboard. MIDI and macro assignments remain in PERFORM." },
    } };
    return table;
}

// Holds each page number from 0 to 13 once; a number left out would drop its page from the order.
const std::array<int, numPages>& selectorOrder()
{
    static constexpr std::array<int, numPages> order{ 0, 2, 6, 3, 7, 4, 5, 8, 1, 9, 10, 11, 12, 13 };
    return order;
}

// Entry i belongs to the text at index i in navigationButtonTexts, so both arrays must be
// reordered together. These are group numbers, not page numbers.
const std::array<int, numNavigationButtons>& navigationButtonGroups()
{
    static constexpr std::array<int, numNavigationButtons> groups{ 0, 6, 3, 11, 5, 7, 9, 8, 10 };
    return groups;
}

const std::array<const char*, numNavigationButtons>& navigationButtonTexts()
{
    static constexpr std::array<const char*, numNavigationButtons> texts{ "HOME",    "SOURCES", "MOD",
                                                                          "FILTERS", "VECTOR",  "FX",
                                                                          "ARP/SEQ", "PERFORM", "OUTPUT" };
    return texts;
}

// Page 12 has group 6, found at index 1, so SOURCES lights. Page 0 normally gives HOME, but with
// homeShowsVector it takes group 5 and lights index 4, VECTOR.
int navigationButtonForPage (int page, bool homeShowsVector) noexcept
{
    if (page < 0 || page >= numPages)
        return -1;
    const auto group = (page == 0 && homeShowsVector) ? 5 : pageTable()[(std::size_t) page].navigationGroup;
    const auto& groups = navigationButtonGroups();
    for (int i = 0; i < numNavigationButtons; ++i)
        if (groups[(std::size_t) i] == group)
            return i;
    // Reached only by a group without a button; the groups now in the page table all have one.
    return -1;
}
} // namespace velmor::ui
