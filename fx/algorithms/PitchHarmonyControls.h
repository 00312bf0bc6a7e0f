#pragma once

namespace velmor
{

/** Indices of the Pitch / Harmony controls in the slot's main (catalogue)
    and detail control arrays. */
namespace pitchControl
{
inline constexpr int shift = 0, voices = 1, detune = 2, window = 3, root = 4, scale = 5, feedback = 6;
}
namespace pitchDetail
{
inline constexpr int shiftB = 0, delayA = 1, delayB = 2, feedbackB = 3, balance = 4, crossFeed = 5, smear = 6,
                     reverb = 7, reverbDecay = 8, reverseA = 9, reverseB = 10, width = 11, detuneOffsetA = 12,
                     detuneOffsetB = 13, tone = 14, motionDepth = 15, motionRate = 16, microDelayA = 17,
                     microDelayB = 18, lowCut = 19;
}

} // namespace velmor
