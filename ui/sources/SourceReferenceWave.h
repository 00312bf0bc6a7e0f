#pragma once

#include <array>

class VelmoraAudioProcessor;
namespace juce
{
class Component;
}

/** The 256-point reference wave an oscillator's wave display draws: the frame
    of the source's current table at its wave position (the bank's finest band
    level), read around one cycle; with `applyWarp` the phase goes through the
    source's warp mode (0..5) and amount first, except on an FM operator source,
    which is never warped. A source without a table gives silence. The frame
    component is where effective values will come from; the stored parameter
    values are read for now. Message thread. */
std::array<float, 256> velmorSourceReferenceWave (VelmoraAudioProcessor& processor,
                                                  int oscillator,
                                                  const juce::Component* frameSource,
                                                  bool applyWarp);
