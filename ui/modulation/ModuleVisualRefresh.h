#pragma once

#include <cstdint>

class VelmoraModuleVisual;

namespace velmor
{
struct EngineDisplaySnapshot;
}

namespace velmor::ui
{
/** The refresh of one module visual at the editor's timer rate: brings the LFO
    preview fields, the shown vector position and a hosted envelope editor's
    live display up to date, then repaints the visual only when one of the
    preview fields or the fingerprint of what it shows changed. live is true
    while visual feedback is on and the snapshot keeps advancing. Message thread. */
void refreshLfoPreview (VelmoraModuleVisual& visual, const velmor::EngineDisplaySnapshot& snapshot, bool live);

/** The 64-bit fingerprint of what a visual shows now: the frame values of its
    watched ids and the kind's own state. */
uint64_t moduleVisualFingerprint (const VelmoraModuleVisual& visual);
} // namespace velmor::ui
