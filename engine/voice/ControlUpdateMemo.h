#pragma once

#include <array>
#include <cstdint>
#include <cstring>

namespace velmor
{

/** What a voice's control-rate update read at its last complete run, so that
    an update whose every input repeats can keep what that run derived.

    Without a route, with the frame's offsets known +0 and no note start
    pending, the update derives everything from the parameter block (its
    generation stands for its contents), the played pitch (glide position,
    bend, the tuning slot), the oversampling factor and the smoothed pan and
    filter values it reads. When all of those hold bit for bit, running the
    update again would store the same live offsets, unit targets, LFO
    modulation, unison layout, pitch and filter settings: only the drift
    sample and the countdown move on. When only the played pitch or the
    smoothed values moved, just the steps that read them run again: the
    unison layout (the pans), the pitch (glide, bend) and the filters (glide,
    bend, the filter values). Plain record, audio thread only. */
struct ControlUpdateMemo
{
    /** The smoothed values the update reads: the four source pans (unison
        layout), then filter 1 and 2 cutoff, resonance, cutoff spread and
        stereo fade, filter 3 and 4 cutoff, resonance, drive and mix. */
    static constexpr int panValueCount = 4;
    static constexpr int rampValueCount = 20;

    /** Every member is written whole when a key is built; no padding, so the
        key compares as bytes. */
    struct Key
    {
        double glidePitch;
        uint32_t parameterGeneration;
        int32_t noteCycleIndex;
        int32_t oversamplingFactor;
        float pitchBendSemitones;
        std::array<float, rampValueCount> rampValues;

        bool operator== (const Key& other) const noexcept { return std::memcmp (this, &other, sizeof (Key)) == 0; }
    };

    static_assert (sizeof (Key) == sizeof (double) + 4 * sizeof (int32_t) + rampValueCount * sizeof (float),
                   "the key compares as bytes: it must hold no padding");

    Key key{};
    /** The last complete update ran without routes from offsets known +0; its key is stored. */
    bool valid = false;
};

} // namespace velmor
