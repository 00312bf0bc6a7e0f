#pragma once

// Counting the filled slots of one source in an engine's on-demand state tables.

namespace velmor::test
{

/** Slots of one source, over every voice and unit, that hold a state. */
template <typename Table>
int filledSlotsOfSource (Table& table, int source)
{
    int n = 0;
    for (int v = 0; v < Table::voiceCount; ++v)
        for (int u = 0; u < Table::unitCount; ++u)
            n += table.slot (Table::slotIndex (source, v, u)).load() != nullptr ? 1 : 0;
    return n;
}

} // namespace velmor::test
