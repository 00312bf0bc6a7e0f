#pragma once

#include <juce_core/juce_core.h>

#include <array>

namespace velmor::ui::synthpage
{
static constexpr int numKnobs = 35;
static constexpr int numChoiceRows = 6;
static constexpr int numOscillatorColumns = 6;
static constexpr int numFilterKnobs = 5;
static constexpr int numEnvelopeKnobs = 9;
static constexpr int envelopeRetriggerRow = 5;

struct KnobSlot
{
    const char* caption;
    const char* suffix;
    const char* firstParameterId;
};

struct ChoiceRow
{
    const char* caption;
    const char* parameterId;
};

const std::array<KnobSlot, numKnobs>& knobSlots();
const std::array<ChoiceRow, numChoiceRows>& choiceRows();

/** Knob slots of the left and right oscillator groups: wave, phase, pan, pitch, fine, level. */
const std::array<int, numOscillatorColumns>& oscillatorSlots (int side);
/** The parameter of oscillator 0..3 (A..D) for a column of the group. */
juce::String oscillatorParameterId (int oscillator, int column);

/** The modulation destination a drop on an oscillator knob assigns, and its
    display name ("OSC C PAN"); column as for oscillatorParameterId. */
int oscillatorDestination (int oscillator, int column);
juce::String oscillatorDisplayName (int oscillator, int column);
/** The display name of the wave knob's second binding: "OSC A START" for a
    source playing an instrument, else "OSC A WAVE". */
juce::String waveDisplayName (int oscillator, bool instrument);

/** Knob slots 19, 20, 21, 22, 34 and their parameters for filter 0 or 1. */
const std::array<int, numFilterKnobs>& filterSlots();
juce::String filterParameterId (int filter, int column);
/** Destination and display name ("FILTER 2 KEY TRACK") of a filter knob. */
int filterDestination (int filter, int column);
juce::String filterDisplayName (int filter, int column);

/** Knob slots 23, 30, 24, 25, 26, 31, 32, 33, 27 and their parameters for envelope 0..3. */
const std::array<int, numEnvelopeKnobs>& envelopeSlots();
juce::String envelopeParameterId (int envelope, int column);
juce::String envelopeRetriggerId (int envelope);
/** The destination of an envelope knob column, -1 for the columns whose
    overlays keep theirs (only ATTACK, DECAY and RELEASE have one), and its
    display name ("ENV 3 DECAY"). */
int envelopeDestination (int envelope, int column);
juce::String envelopeDisplayName (int envelope, int column);
/** BASE LEVEL's destination (the envelope's amount) and its name ("ENV 2 AMOUNT"). */
int baseLevelDestination (int envelope);
juce::String baseLevelDisplayName (int envelope);
/** "ampEnv" for envelope 0, else "env2" to "env4". */
juce::String envelopePrefix (int envelope);

/** What an oscillator's wave knob shows for its source: enabled or not, its
    caption and its tooltip. */
struct WaveKnobContext
{
    bool active = true;
    juce::String caption;
    juce::String tooltip;
};
/** bankFrames counts the frames of the table the engine reads (0 when it reads none);
    prismP3 is the raw value of the Prism engine's P3 control. */
WaveKnobContext waveKnobContext (int engine, bool instrument, int bankFrames, float prismP3);
} // namespace velmor::ui::synthpage
