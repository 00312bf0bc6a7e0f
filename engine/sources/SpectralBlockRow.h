#pragma once

namespace velmor
{

struct OscillatorUnit;

/** The unit plays spectral playback on the oscillator source kind of the
    wavetable engine (no Wave Circuit reading another source's output):
    renderBlockWithSide gives what renderSample and sideSample give one by
    one, the frames resynthesised as the block's read reaches them. The row
    rendersBlocksWithSide leaves out; the voice's run asks both. Audio
    thread. */
bool rendersSpectralBlocksWithSide (const OscillatorUnit& unit) noexcept;

} // namespace velmor
