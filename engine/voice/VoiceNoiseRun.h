#pragma once

#include <array>

namespace velmor
{

struct Voice;

/** The voice's next frames noise pairs (the heard left and right, through
    the tone filter and the noise level) into out: the values, in order, and
    the state that many single noise frames leave, the generators, the hold
    tap and the tone filter included. The noise type, routing switches and
    level stand over the run. The cross modulation tap keeps the run's last
    frame. Real-time safe. */
void renderNoisePairs (Voice& voice, std::array<float, 2>* out, int frames) noexcept;

/** True when every pair renderNoisePairs gives from the voice's present
    settings and state is finite, known without rendering them: a plain
    colour (white, pink or brown, clamped to [-1, 1] from rows and states
    of bounded size) without the tone filter or the density gain, at a
    bounded level. False says nothing. Real-time safe. */
bool noisePairsFinite (const Voice& voice) noexcept;

} // namespace velmor
