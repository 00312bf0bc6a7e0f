#pragma once

namespace velmor
{

/** The per-block copy of every parameter value that the engine reads.
    The processor fills one on the audio thread in every block; it is plain,
    trivially copyable data. */
struct EngineParameterSnapshot
{
    bool sourceToFilters34[4] {};
    bool sourceToFilters34Alt[4] {};

    /** True when any source is routed to filters 3 and 4 by either of its switches. */
    bool usesFilters34() const noexcept
    {
        for (int i = 0; i < 4; ++i)
            if (sourceToFilters34[i] || sourceToFilters34Alt[i])
                return true;
        return false;
    }
};

} // namespace velmor
