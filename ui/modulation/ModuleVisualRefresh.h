#pragma once

#include "ui/modulation/LfoPreview.h"
#include "ui/shell/visuals/ResolvedParameter.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

class VelmoraAudioProcessor;
class VelmoraModuleVisual;

namespace velmor
{
struct EngineDisplaySnapshot;
}

namespace velmor::ui
{
/** What the refresh of one visual reads beyond its watched ids, resolved once
    when the visual's ids are set, so that the pass at the timer rate builds no
    id strings and looks nothing up by name. Only the members of the visual's
    kind are filled. */
struct ModuleVisualRefreshInputs
{
    static constexpr int numFxSlots = 16;

    // LFO visuals.
    ResolvedParameter lorenz, vectorState, startPhase;
    LfoPreviewInputs<ResolvedParameter> lfo;
    // Vector visuals.
    VectorPositionInputs<ResolvedParameter> vector;
    // Signal flow and FX chain: the slots' raw type codes, as the processor's
    // slot type getter reads them (no frames).
    std::array<const std::atomic<float>*, numFxSlots> fxTypeCodes{};

    /** Macro visuals: the saved macro block of the processor's state, found by a
        walk over the state's children (one per parameter) only when the state
        tree was replaced, its number of children changed or the block left it.
        A lookup cache, not shown state; the block's names and colours are read
        on every pass. */
    struct MacroBlockCache
    {
        juce::ValueTree state, block;
        int stateChildren = -1;
    };
    mutable MacroBlockCache macroBlock;
};

/** The processor's saved macro block (names and colours), looked up again
    only when the cache says the state changed; invalid while the state has none. */
const juce::ValueTree& findMacroBlock (VelmoraAudioProcessor& processor,
                                       ModuleVisualRefreshInputs::MacroBlockCache& cache);

/** The refresh inputs of a visual of its kind and unit; null for kinds that
    read nothing beyond their watched ids. */
std::unique_ptr<ModuleVisualRefreshInputs> makeModuleVisualRefreshInputs (const VelmoraModuleVisual& visual);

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
