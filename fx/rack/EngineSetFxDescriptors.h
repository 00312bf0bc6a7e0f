#pragma once

#include "fx/rack/FxControlRecord.h"

#include <array>

namespace velmor
{

/** The controls of one sub-model of an engine-set effect (types 34 to 56).
    The catalogue reserves 16 placeholder controls per type and the slot
    parameters hold 0..1 positions; these rows give each position its real
    label, unit, range, default and curve. Plain value of static texts. */
struct EngineSetFxDescriptor
{
    static constexpr int maxRows = 32;

    const char* modelName = "";
    std::array<FxControlSpec, maxRows> rows {};
    int count = 0;
    int engineClass = 0;
    bool bandFlag = false;
};

/** The descriptor of a type 34..56 and a sub-model (the catalogue's mode
    index). A sub-model outside the type's range is clamped to it; a type
    outside 34..56 gives the empty descriptor. Pure and allocation-free:
    callable while a slot is configured on the audio thread. */
EngineSetFxDescriptor describeEngineSetFx (int fxType, int subModel) noexcept;

/** The default position 0..1 of each of the 32 rows; rows past the
    descriptor's count are 0. */
std::array<float, EngineSetFxDescriptor::maxRows> computeEngineSetFxDefaults (int fxType, int subModel) noexcept;

/** How many sub-models a type 34..56 has (0 for any other type). */
int engineSetFxSubModelCount (int fxType) noexcept;

} // namespace velmor
