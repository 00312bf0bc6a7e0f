#include "engine/sources/FactoryCoreTables.h"

namespace velmor
{

const WavetableBank* getFactoryCoreTables() noexcept
{
    static const WavetableBank coreTables {};
    return &coreTables;
}

} // namespace velmor
