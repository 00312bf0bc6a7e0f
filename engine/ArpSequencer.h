#pragma once

#include "engine/EngineEvent.h"
#include "engine/snapshot/ArpSequencerSettings.h"

#include <cstdint>

namespace velmor
{

/** The arpeggiator, chord memory and step sequencer: every block event passes
    through it before the voice event handler. So far it passes each event on
    unchanged and emits nothing from its tick; the patterns, chords and steps
    arrive with the arpeggiator. Audio thread only. */
struct ArpSequencer
{
    static constexpr uint32_t randomSeed = 0xA341316Cu;

    double sampleRate = 44100.0;
    double tempoBpm = 120.0;
    double beatsPerSample = 120.0 / (44100.0 * 60.0);
    double beatPosition = 0.0;
    bool synced = false;
    bool playing = false;
    bool transportRestartPending = false;
    uint32_t randomState = randomSeed;
    ArpSequencerSettings settings {};

    void configure (const ArpSequencerSettings& newSettings) noexcept { settings = newSettings; }
    void clearNotes() noexcept {}

    /** True while the arpeggiator or the step sequencer needs sample-accurate work. */
    bool isActive() const noexcept
    {
        return settings.arpEnabled || settings.seqEnabled || transportRestartPending;
    }

    /** Takes one block event; what it passes on or emits goes into the buffer. */
    void handleEvent (const EngineEvent& event, EngineEventBuffer& output) noexcept { output.append (event); }

    /** The per-sample clock; emits generated notes into the buffer. */
    void tick (EngineEventBuffer&) noexcept {}
};

} // namespace velmor
