#pragma once

#include "processor/ParameterValueCache.h"

struct ParameterIndexMap;

namespace velmor
{

/** ParameterValueCache::resolve through the index map's layout positions and
    live values: the same entries, missing ids and count as a resolve by id.

    Which position each entry takes depends on the layout's ids alone, so the
    positions are found once per process, by the first resolve of a layout,
    and kept; a later resolve of a layout with the same ids in the same order
    takes them, builds no id and looks nothing up by id. Any other layout, or
    one where an entry finds no live value, is resolved by id as before.
    Message thread (or a constructing thread); after bindRawValues. */
int resolveByLayoutPosition (ParameterValueCache& cache, const ParameterIndexMap& layout);

} // namespace velmor
