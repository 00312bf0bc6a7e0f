#pragma once

#include <array>
#include <cstdint>
#include <cstring>

namespace velmor
{

/** Everything a partial design (the Overtone designer's, the Lumen harmonic
    source's) reads, for a design that reads neither the note's time nor a
    running motion: the 38 live controls, the fundamental's increment, the
    sample's ratio offset and window scale, and the renderer's option bits.
    Such a design is a pure function of these, so a design for inputs bit
    for bit the last one's would write the workspace's arrays as they stand,
    and its engine skips it. The offsets are kept plus +0, which turns -0
    into +0: the designs read them only inside |f (r + o + s w)|, where a
    zero's sign is lost. Plain data, owned by the engine's state; whatever
    lets another engine write the shared workspace forgets it. */
struct PartialDesignInputs
{
    std::array<float, 38> controls{};
    double increment = 0.0;
    double ratioOffset = 0.0;
    double windowScale = 0.0;
    uint32_t options = 0;
    /** 0: no design to compare with (the next one runs). */
    uint32_t held = 0;

    void forget() noexcept { held = 0; }

    /** True where these inputs match the held design's bit for bit; otherwise
        they become the held ones (the caller designs for them). */
    bool matchOrTake (const PartialDesignInputs& next) noexcept
    {
        PartialDesignInputs taken = next;
        taken.held = 1;
        if (held != 0 && std::memcmp (this, &taken, sizeof taken) == 0)
            return true;
        *this = taken;
        return false;
    }
};

// No padding: the byte comparison sees every field and nothing else.
static_assert (sizeof (PartialDesignInputs) == 38 * sizeof (float) + 3 * sizeof (double) + 2 * sizeof (uint32_t));

} // namespace velmor
