#include "engine/snapshot/SynthParameterBlock.h"

#include <cstring>
#include <new>

namespace velmor
{

namespace
{

/** The canonical default record: zero-filled static storage into which the
    member defaults are constructed once, so that its gaps are zero. Built on
    first use (the engine's constructor, on the message thread). */
const SynthParameterBlock& defaultImage() noexcept
{
    alignas (SynthParameterBlock) static unsigned char storage[sizeof (SynthParameterBlock)] {};
    static const SynthParameterBlock* image = ::new (static_cast<void*> (storage))
        SynthParameterBlock (SynthParameterBlock::MemberDefaultsTag {});
    return *image;
}

} // namespace

SynthParameterBlock::SynthParameterBlock() noexcept
{
    std::memcpy (static_cast<void*> (this), static_cast<const void*> (&defaultImage()), sizeof (SynthParameterBlock));
}

void SynthParameterBlock::copyBytes (SynthParameterBlock& destination, const SynthParameterBlock& source) noexcept
{
    if (&destination != &source)
        std::memcpy (static_cast<void*> (&destination), static_cast<const void*> (&source), sizeof (SynthParameterBlock));
}

bool SynthParameterBlock::sameBytes (const SynthParameterBlock& a, const SynthParameterBlock& b) noexcept
{
    return std::memcmp (static_cast<const void*> (&a), static_cast<const void*> (&b), sizeof (SynthParameterBlock)) == 0;
}

} // namespace velmor
