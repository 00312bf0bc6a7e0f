#pragma once

#include "fx/algorithms/FxStereoBiquadSection.h"

#include <array>

namespace velmor
{

/** The output stage of Vector Stereo: an optional 24 dB/octave low cut on
    both channels, a mid/side width (WIDTH x the slot's width scale) with an
    optional fourth-order high-pass on the side signal (mono bass), and an
    output level.

    Sections 0 and 1 form the low cut, 2 and 3 the side crossover (only their
    left states are used). Held by value in the slot engine, which sets the
    rate in prepare, clears the states on reset, sets the width scale and
    configures every 16 samples. Plain record; no allocation. */
struct StereoOutputStageFx
{
    /** The control vector's rows. */
    enum Control
    {
        level = 0,     ///< "LEVEL" dB
        width = 1,     ///< "WIDTH" %
        monoBass = 2,  ///< "MONO BASS", on at 0.5
        crossover = 3, ///< "CROSSOVER" Hz
        lowCut = 4,    ///< "LOW CUT" Hz
        cutEnable = 5, ///< "CUT ENABLE", on at 0.5
    };

    /** Stores the rate and forgets the designs. */
    void prepare (double rate) noexcept
    {
        sampleRate = rate;
        designedCrossoverHz = designedLowCutHz = -1.0f;
    }
    void clearStates() noexcept;

    /** The width scale of the slot's settings: 0..4, 1 when not finite. */
    void setWidthScale (float scale) noexcept;

    /** Reads rows 0..5 and designs both filters; the states stay. */
    void configure (const std::array<float, 32>& v) noexcept;

    void processSample (float& left, float& right) noexcept;

    double sampleRate = 48000.0;
    std::array<FxStereoBiquadSection, 4> sections{};
    float gain = 1.0f;
    float widthFactor = 1.0f; ///< WIDTH / 100
    float widthScale = 1.0f;
    bool monoBassOn = false;
    bool cutOn = false;
    /** The frequencies the sections were designed for (-1: none yet). */
    float designedCrossoverHz = -1.0f, designedLowCutHz = -1.0f;
};

} // namespace velmor
