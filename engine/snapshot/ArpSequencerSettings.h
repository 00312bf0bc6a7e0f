/*
 * Plain settings records with defaults for the arpeggiator, chord and step sequencer, in which
 * single bytes are padded by hand to whole 32-bit words.
 */
#pragma once

#include <array>
#include <cstdint>

namespace velmor
{

/** One step of the step sequencer. */
struct ArpSequencerStep
{
    int32_t pitch = 0;          ///< semitones -24..24
    float velocity = 1.0f;
    float gate = 0.8f;          ///< 0.05..1
    float probability = 1.0f;
    int32_t ratchet = 1;        ///< 1..4
    float mod = 0.0f;
};

/** The arpeggiator, chord and step sequencer block of the snapshot. */
struct ArpSequencerSettings
{
    static constexpr int stepCount = 32;

    float tempoBpm = 120.0f;
    bool arpEnabled = false;
    // Together with the flag before it this fills one word. The explicit, zeroed bytes stand where
    // the compiler would otherwise insert padding with no defined value; reserved1 and reserved2
    // do the same.
    uint8_t reserved0[3] {};
    int32_t arpMode = 0;        ///< 0..4
    int32_t arpRate = 2;        ///< 0..5
    int32_t arpOctaves = 1;     ///< 1..4
    float arpGate = 0.75f;
    float arpSwing = 0.0f;
    bool holdSingle = false;
    bool chordEnabled = false;
    uint8_t reserved1[2] {};
    int32_t chordTranspose = 0;
    std::array<int32_t, 4> chordIntervals { 0, 4, 7, 12 };
    bool seqEnabled = false;
    uint8_t reserved2[3] {};
    int32_t seqRate = 2;
    int32_t seqLength = 16;
    std::array<ArpSequencerStep, stepCount> steps {};
};

} // namespace velmor
