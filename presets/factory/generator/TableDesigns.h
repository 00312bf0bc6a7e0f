#pragma once

#include <functional>
#include <vector>

/* The factory tables as designs: each names a table, gives the layout
   confidence its settings file states and draws the frame at each morph
   position. Every table is its own morph, from its first frame to its last.
   Build tool only. */

namespace velmor::factoryContent
{

struct TableDesign
{
    const char* name;
    /** The layout confidence the table's settings file carries. */
    float confidence;
    std::function<std::vector<double> (double t)> frameAt;
};

/** The 20 tables of the compiled collection, in pack-table order. */
const std::vector<TableDesign>& collectionDesigns();

/** The 8 starter tables, in file-name order ("VM WT 01 - " ...). */
const std::vector<TableDesign>& starterDesigns();

} // namespace velmor::factoryContent
