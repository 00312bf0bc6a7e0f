/*
 * Feeds kernel buddy allocator listings to freeHugePagesInBuddyInfo and checks the number of huge
 * pages it finds free. A free block of order n holds 2^(n - hugePageOrder) huge pages, and the
 * expected value is the sum over the orders from the huge one up and over the zones that count.
 * The table mixes well-formed texts with broken ones, each becoming a named test.
 */
#include "engine/voice/FreeHugePages.h"

#include <gtest/gtest.h>

#include <string_view>

namespace
{

struct BuddyCase
{
    // Becomes part of the test's name, so it must be unique and hold only letters, digits and
    // underscores.
    const char* name;
    // A view that owns nothing; the string literals used here live as long as the program.
    std::string_view text;
    // The order of one huge page in base pages: 9 means 512 pages, which is 2 MB with 4 KB pages.
    int hugePageOrder;
    std::size_t pages;
};

class FreeHugePagesInBuddyInfo : public testing::TestWithParam<BuddyCase>
{
};

TEST_P (FreeHugePagesInBuddyInfo, CountsTheFreeBlocksOfTheHugeOrderAndAbove)
{
    const auto& c = GetParam();
    EXPECT_EQ (velmor::freeHugePagesInBuddyInfo (c.text, c.hugePageOrder), c.pages);
}

// One node as a 4 KB-page kernel prints it, orders 0..10: DMA32 gives
// 30 + 2 * 715 and Normal 267 + 2 * 638; the DMA zone is left out.
constexpr std::string_view oneNode =
    "Node 0, zone      DMA      0      0      0      0      0      0      0      0      1      1      3 \n"
    "Node 0, zone    DMA32    305    282    297    256    160     87     41     35     25     30    715 \n"
    "Node 0, zone   Normal      5      5  24795  15105   4916   5023   4095   2452   1045    267    638 \n";

// The sums follow the lines. In two_nodes the first line gives 4, the second 2 * 2 and the third 1
// + 1 * 2. A broken line is dropped whole: in a_word_among_the_counts the 3 stands before the bad
// word yet adds nothing, leaving the 1 of the next line. A last line without a line end is treated
// the same way, so only 3 + 1 * 2 remains of a_last_line_the_text_cuts_off. In one_node the DMA
// line would have added 1 + 3 * 2 = 7.
INSTANTIATE_TEST_SUITE_P (
    Texts,
    FreeHugePagesInBuddyInfo,
    testing::Values (BuddyCase{ "one_node", oneNode, 9, 1460 + 1543 },
                     BuddyCase{ "two_nodes_and_a_movable_zone",
                                "Node 0, zone   Normal  1 1 1 1 1 1 1 1 1 4 0\n"
                                "Node 1, zone   Normal  0 0 0 0 0 0 0 0 0 0 2\n"
                                "Node 1, zone  Movable  9 9 9 9 9 9 9 9 9 1 1\n",
                                9,
                                4 + 4 + 3 },
                     // Kernels with a larger top order: a block of order 11 holds four 2 MB pages.
                     BuddyCase{ "a_twelfth_order", "Node 0, zone Normal 0 0 0 0 0 0 0 0 0 1 1 5\n", 9, 1 + 2 + 20 },
                     BuddyCase{ "another_huge_order", "Node 0, zone Normal 7 3 2 1\n", 2, 2 + 2 },
                     BuddyCase{ "no_order_as_high_as_a_huge_page", "Node 0, zone Normal 1 2 3 4 5 6 7 8 9\n", 9, 0 },
                     BuddyCase{ "tabs_and_no_trailing_blank", "Node 0, zone\tNormal\t0 0 0 0 0 0 0 0 0 3 1\n", 9, 5 },
                     // Lines that do not read as a zone and its counts count nothing; the others still count.
                     BuddyCase{ "a_word_among_the_counts",
                                "Node 0, zone Normal 0 0 0 0 0 0 0 0 0 3 x 1\n"
                                "Node 0, zone DMA32 0 0 0 0 0 0 0 0 0 1 0\n",
                                9,
                                1 },
                     BuddyCase{ "a_negative_count", "Node 0, zone Normal 0 0 0 0 0 0 0 0 0 -3 1\n", 9, 0 },
                     BuddyCase{ "a_count_past_the_largest_number",
                                "Node 0, zone Normal 0 0 0 0 0 0 0 0 0 99999999999999999999999 1\n"
                                "Node 0, zone DMA32 0 0 0 0 0 0 0 0 0 2 0\n",
                                9,
                                2 },
                     BuddyCase{ "a_zone_without_counts", "Node 0, zone Normal\n", 9, 0 },
                     BuddyCase{ "a_zone_without_a_name", "Node 0, zone\n", 9, 0 },
                     BuddyCase{ "not_a_node_line", "Zone 0, zone Normal 0 0 0 0 0 0 0 0 0 3 1\n", 9, 0 },
                     BuddyCase{ "a_last_line_the_text_cuts_off",
                                "Node 0, zone Normal 0 0 0 0 0 0 0 0 0 3 1\nNode 0, zone DMA32 0 0 0 0 0 0 0 0 0 3 1",
                                9,
                                5 },
                     BuddyCase{ "no_text", "", 9, 0 },
                     BuddyCase{ "a_negative_order", oneNode, -1, 0 }),
    [] (const testing::TestParamInfo<BuddyCase>& info) { return info.param.name; });

} // namespace
