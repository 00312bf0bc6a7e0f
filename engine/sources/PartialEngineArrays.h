#pragma once

#include "engine/sources/PartialWorkspace.h"

#include <array>
#include <memory>
#include <new>

namespace velmor
{

/** The per-partial arrays of one unit's partial engines (the Lumen modal
    and harmonic sources and the Overtone engine): the shared workspace and
    the 512 partial phases, 16 KB. Only a unit that plays one of them needs
    them, so a voice unit holds them on demand (PartialArraySlots) and a
    private unit takes its own the first time it plays one
    (OscillatorUnit::takePartialArrays). Plain data; every value starts at 0. */
struct PartialEngineArrays
{
    static constexpr int phaseCount = PartialWorkspace::size;

    PartialWorkspace workspace;
    alignas (32) std::array<double, phaseCount> phases{};
};

/** A private unit's own partial arrays: none until first asked for, then
    made once (a failed allocation gives none). A copy of the unit copies
    them, so that it renders what the unit would. Not for the audio thread. */
class OwnPartialArrays
{
public:
    OwnPartialArrays() = default;
    OwnPartialArrays (const OwnPartialArrays& other)
        : arrays (copyOf (other))
    {
    }
    OwnPartialArrays& operator= (const OwnPartialArrays& other)
    {
        if (this != &other)
            arrays.reset (copyOf (other));
        return *this;
    }
    OwnPartialArrays (OwnPartialArrays&&) noexcept = default;
    OwnPartialArrays& operator= (OwnPartialArrays&&) noexcept = default;
    ~OwnPartialArrays() = default;

    /** The arrays, made on the first call; null when memory ran out. */
    PartialEngineArrays* take() noexcept
    {
        if (arrays == nullptr)
            arrays.reset (new (std::nothrow) PartialEngineArrays());
        return arrays.get();
    }

private:
    static PartialEngineArrays* copyOf (const OwnPartialArrays& other)
    {
        return other.arrays != nullptr ? new PartialEngineArrays (*other.arrays) : nullptr;
    }

    std::unique_ptr<PartialEngineArrays> arrays;
};

} // namespace velmor
