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
    filter values it reads. When the block, the tuning slot and the rate hold,
    the live offsets, envelope set-up, LFO modulation and unit targets stand;
    of the rest only the steps whose inputs moved run again: the unison layout
    (the pans), the pitch (glide, bend) and the filters (glide, bend, the
    filter values). The smoothed values move only while the ramps' countdown
    runs, so while it stands at rest they are not even compared.
    Plain record, audio thread only. */
struct ControlUpdateMemo
{
    /** The smoothed values the update reads: the four source pans (unison
        layout), then filter 1 and 2 cutoff, resonance, cutoff spread and
        stereo fade, filter 3 and 4 cutoff, resonance, drive and mix. */
    static constexpr int panValueCount = 4;
    static constexpr int rampValueCount = 20;
    using RampValues = std::array<float, rampValueCount>;

    /** Every member is written whole when a key is built; no padding, so the
        key compares as bytes. */
    struct Key
    {
        double glidePitch;
        uint32_t parameterGeneration;
        int32_t noteCycleIndex;
        int32_t oversamplingFactor;
        float pitchBendSemitones;

        bool operator== (const Key& other) const noexcept { return std::memcmp (this, &other, sizeof (Key)) == 0; }
    };

    static_assert (sizeof (Key) == sizeof (double) + 4 * sizeof (int32_t),
                   "the key compares as bytes: it must hold no padding");

    Key key{};
    RampValues rampValues{};
    /** The ramps' countdown stood at rest at the last run: no smoothed value moved since. */
    bool rampsSettled = false;
    /** The last complete update ran without routes from offsets known +0; its key is stored. */
    bool valid = false;
    /** The block's generation as the last update, of either kind, left it:
        a later update can tell its own routes' write from any other. */
    uint32_t generationAtEnd = 0;
};

} // namespace velmor
