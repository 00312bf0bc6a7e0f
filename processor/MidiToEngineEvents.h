#pragma once

#include "engine/EngineEvent.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cstdint>

namespace velmor
{

/** The MIDI input mode of one block: which channels pass and, in an MPE zone,
    which channel is the master and which are members. A per-block value. */
struct MidiInputContext
{
    static constexpr int allChannels = 0;
    static constexpr int oneChannel = 1;
    static constexpr int mpeLowerZone = 2;
    static constexpr int mpeUpperZone = 3;

    int mode = allChannels; ///< 0..3
    int channel = 1;        ///< 1..16, the chosen channel of mode 1
    int memberCount = 15;   ///< 1..15
    int masterChannel = 0;  ///< 0 outside an MPE zone
    int firstMember = 1;
    int lastMember = 16;

    /** From the plain values of midiInputMode, midiInputChannel and mpeMemberChannels. */
    static MidiInputContext fromParameters (float mode, float channelIndex, float memberChannelsIndex) noexcept;

    bool isZone() const noexcept { return masterChannel != 0; }
    bool isMaster (int ch) const noexcept { return isZone() && ch == masterChannel; }
    bool isMember (int ch) const noexcept { return ch >= firstMember && ch <= lastMember; }
    /** The input filter: mode 0 any channel, mode 1 the chosen one, zones master or member. */
    bool accepts (int ch) const noexcept;
};

/** What the MIDI conversion keeps between messages and blocks (audio thread). */
struct MidiConversionState
{
    static constexpr int macroCount = 8;

    uint32_t sustainMask = 0;                       ///< bit c-1 while channel c holds the pedal
    std::array<int, macroCount> macroControllers{}; ///< macro{N}CC of this block: controller + 1, 0 none
    std::array<float, macroCount> macroLiveValues{};
    uint8_t macroDrivenMask = 0; ///< macros currently driven by MIDI
    uint8_t macroMovedMask = 0;  ///< macros MIDI moved since the block last posted them
    bool macroChanged = false;   ///< a macro moved; the message thread writes it back
};

/** Turns one MIDI message into engine events, appended to `events` (full lists
    drop further events), without a latch filter; the block's own walk reads
    the buffer's bytes (convertMidiBytes). Allocates nothing. */
void convertMidiMessage (const juce::MidiMessage& message,
                         int sampleOffset,
                         const MidiInputContext& context,
                         MidiConversionState& state,
                         EngineEventList& events) noexcept;

/** What the pre-scan of a block's MIDI finds before any event is made. */
struct MidiPreScan
{
    bool playIntent = false; ///< a sounding note-on or a pressed sustain pedal
    bool allOffSeen = false; ///< controller 120 or 123
};

MidiPreScan preScanMidi (const juce::MidiBuffer& midi) noexcept;

/** Whether the buffer holds a message that a juce::MidiKeyboardState reads:
    a note-on, a note-off or all notes off (a message too short to tell
    counts as one). Read from the buffer's bytes; audio thread. */
bool holdsKeyboardMessages (const juce::MidiBuffer& midi) noexcept;

} // namespace velmor
