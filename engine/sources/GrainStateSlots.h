#pragma once

#include "engine/sources/UnitStateSlots.h"

#include <memory>

namespace velmor
{

struct GrainCloudState;
struct GrainWindowRow;

/** The grain cloud states of an engine's voice units (64 grains, about
    2 KB each, held on demand as UnitStateSlots describes), and the one
    Hann window row all of them share: every voice renders on one thread.
    The processor fills a source's units in use when it installs a sample
    in the grain clock mode; a unit the cloud reaches later asks for its
    own. */
class GrainStateSlots : public UnitStateSlots<GrainCloudState>
{
public:
    GrainStateSlots();
    ~GrainStateSlots();

private:
    static void prepare (GrainCloudState& state, void* owner) noexcept;

    std::unique_ptr<GrainWindowRow> windowRow;
};

} // namespace velmor
