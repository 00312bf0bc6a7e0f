#pragma once

/** Pure rules of the editor's hooks on its footer buttons and wave displays. */
namespace velmor::ui
{
/** The footer's MIDI LEARN and MIDI CLEAR as one mode: off, learning, or
    learning in clear mode (a click removes a control's controller). */
struct MidiLearnMode
{
    bool learning = false;
    bool clearing = false;
};

/** A press of MIDI LEARN (clearButton false) or MIDI CLEAR (true): pressing the
    button of the mode in force ends learning; any other press enters that
    button's mode. Pure. */
constexpr MidiLearnMode nextMidiLearnMode (MidiLearnMode current, bool clearButton) noexcept
{
    const bool inThisMode = current.learning && current.clearing == clearButton;
    if (inThisMode)
        return {};
    return { true, clearButton };
}

/** Whether a wave display captions its source with the architecture's name:
    any engine above the plain wavetable, a special architecture (above 1000)
    or a wavetable source using the wave circuit. Pure. */
constexpr bool showsArchitectureCaption (int engine, int architecture, bool usesWaveCircuit) noexcept
{
    constexpr int lastPlainArchitecture = 1000;
    return engine > 0 || architecture > lastPlainArchitecture || usesWaveCircuit;
}
} // namespace velmor::ui
