// The oldest families of the layout: sources 1 to 4, filters 1 and 2, the
// amplitude envelope and envelopes 2 and 3, LFOs 1 and 2, the legacy fixed
// effects, macros, arpeggiator and chord memory, the step sequencer, the vector
// pad, MSEGs 1 and 2 and the modulation routes. Source 1, filter 1 and the
// amplitude envelope keep the bare ids they were published with.

#include "parameters/catalogue/FirstGenerationCatalogueRows.h"
#include "parameters/catalogue/ParameterCatalogue.h"

#include <array>

namespace velmor::catalogue
{

namespace
{

using namespace rows;

// Last route number. Only the final call in addFirstGenerationParameters uses it, so a change here
// lengthens or shortens the end of what that function adds.
constexpr int routeCount = 64;
// Serves as the last unit of the early routes and, plus one, as the first unit of the later ones,
// so the two groups cannot overlap or leave a gap. Another value would move route parameters to a
// different place in the layout.
constexpr int firstGenerationRouteCount = 8;
constexpr int macroCount = 8;
// Sizes the table in chordIntervalDefault and also bounds the units that read it. Raising it
// without adding values there would give the extra intervals a default of 0.
constexpr int chordIntervalCount = 4;
// Also the upper limit of seqLength, so the length can never be set beyond the steps that have
// parameters.
constexpr int sequencerStepCount = 32;
// Sizes the outer array in msegPointDefault as well as the unit loop. A higher count needs another
// shape there, or the new MSEG starts with every point at 0.
constexpr int firstGenerationMsegCount = 2;
constexpr int msegPointCount = 8;
// One curve for each gap between neighbouring points: 8 points give curves 1 to 7.
constexpr int msegCurveCount = msegPointCount - 1;
constexpr int midiControllerCount = 128;

// Ranges that many rows share.
constexpr auto percent = linear (0.0f, 100.0f, 0.01f);
// The fine tuning rows of the four sources use this range too, where -100 to 100 is read as cents.
// Changing it for the sake of pan or modulation amounts would also change how far the sources can
// be detuned.
constexpr auto bipolarPercent = linear (-100.0f, 100.0f, 0.01f);
// Both ends are included, so 0 and 360 are separate values for the same angle.
constexpr auto degrees = linear (0.0f, 360.0f, 0.01f);
// OSC1 starts at -6 dB; the other sources, the sub and the noise start at the bottom value of -100
// dB. If the lower limit were raised, those defaults would fall outside the range.
constexpr auto levelDb = linear (-100.0f, 0.0f, 0.01f);
// Shared by attack and decay of the amplitude envelope and of envelopes 2 and 3. Release has its
// own range below, which reaches twice as far: 10 seconds instead of 5.
constexpr auto envelopeTimeMs = linear (0.0f, 5000.0f, 0.1f);
constexpr auto releaseTimeMs = linear (0.0f, 10000.0f, 0.1f);
// The centre puts 1000 Hz at half travel. On a linear range it would sit at about 0.05, since
// (1000 - 20) / (20000 - 20) is 0.049, and the low frequencies would be squeezed into the first
// few percent.
constexpr auto cutoffHz = centred (20.0f, 20000.0f, 0.01f, 1000.0f);
constexpr auto lfoRateHz = centred (0.01f, 20.0f, 0.001f, 1.0f);
constexpr auto filterDriveDb = linear (0.0f, 24.0f, 0.01f);
// Used by the chorus and the phaser. Unlike the LFO rates it has no skew, so equal travel changes
// the rate by an equal number of Hz.
constexpr auto modulationRateHz = linear (0.01f, 8.0f, 0.001f);
// Half travel is 30 ms; without the skew it would be 100 ms. The start of 0 is also the default of
// the smoothing row.
constexpr auto routeSmoothingMs = centred (0.0f, 200.0f, 0.01f, 30.0f);

// This list and the ones below follow one pattern: a function-local static is built on the first
// call and lives until the program ends, so the returned reference stays valid. The functions
// match the ChoiceList pointer type, which lets a constexpr row name a list that can only be built
// at run time.
const juce::StringArray& sineSquareChoices()
{
    static const juce::StringArray choices{ "Sine", "Square" };
    return choices;
}

const juce::StringArray& subOctaveChoices()
{
    static const juce::StringArray choices{ "-1", "-2" };
    return choices;
}

// The position of each entry matters, because rows refer to it by number: filterMode starts at
// index 0, "LP", while filter2Mode starts at index 3, "Bypass". Putting a new type before "Bypass"
// would silently change the default of filter 2.
const juce::StringArray& filterTypeChoices()
{
    static const juce::StringArray choices{ "LP", "HP", "BP", "Bypass" };
    return choices;
}

const juce::StringArray& voiceModeChoices()
{
    static const juce::StringArray choices{ "Poly", "Mono", "Legato" };
    return choices;
}

const juce::StringArray& retriggerModeChoices()
{
    static const juce::StringArray choices{ "Full", "Envelope", "Legato" };
    return choices;
}

const juce::StringArray& filterRoutingChoices()
{
    static const juce::StringArray choices{ "Parallel", "Serial 1->2", "Serial 2->1" };
    return choices;
}

// Shared by the four filter route rows, each of which starts at index 0, "Filter 1".
const juce::StringArray& sourceFilterRouteChoices()
{
    static const juce::StringArray choices{ "Filter 1", "Filter 2", "Both", "Direct" };
    return choices;
}

const juce::StringArray& syncModeChoices()
{
    static const juce::StringArray choices{ "Off", "OSC1 -> OSC2" };
    return choices;
}

/** Index = modulation source id 0 to 33. */
const juce::StringArray& modulationSourceChoices()
{
    // The mod{N}Source and mod{N}Via rows both use this list, so an entry added here appears in
    // both, and index 0 means no source in either. The entries are not grouped by kind: "LFO 3" is
    // index 28, far from "LFO 2" at index 2. Moving it next to its sibling would shift each entry
    // between them by one and break the match between index and source id.
    static const juce::StringArray choices{ "None",
                                            "LFO 1",
                                            "LFO 2",
                                            "ENV 2",
                                            "ENV 3",
                                            "Velocity",
                                            "Mod Wheel",
                                            "Aftertouch",
                                            "Macro 1",
                                            "Macro 2",
                                            "Macro 3",
                                            "Macro 4",
                                            "Macro 5",
                                            "Macro 6",
                                            "Macro 7",
                                            "Macro 8",
                                            "MSEG 1",
                                            "MSEG 2",
                                            "AMP ENV",
                                            "Key Track",
                                            "Note Random",
                                            "Gate",
                                            "Pitch Bend",
                                            "Channel Pressure",
                                            "Poly Pressure",
                                            "Vector Motion X",
                                            "Vector Motion Y",
                                            "MPE Timbre",
                                            "LFO 3",
                                            "LFO 4",
                                            "ENV 4",
                                            "Release Velocity",
                                            "MIDI CC",
                                            "MPE Pressure" };
    return choices;
}

/** Index = modulation destination id 0 to 44. */
const juce::StringArray& modulationDestinationChoices()
{
    // The order has to follow the ids rather than the names. "Filter1 Cutoff" is 3 and "Filter2
    // Cutoff" is 11, while "Filter1 Drive" only comes at 38. An entry inserted in the middle would
    // make each later index select the neighbouring destination, so the last id, 44 for "Filter
    // Balance", is a quick check that the list still lines up.
    static const juce::StringArray choices{ "None",
                                            "OSC1 WT Pos",
                                            "OSC2 WT Pos",
                                            "Filter1 Cutoff",
                                            "Filter1 Resonance",
                                            "OSC1 Pitch",
                                            "OSC2 Pitch",
                                            "OSC1 Pan",
                                            "OSC2 Pan",
                                            "OSC1 Level",
                                            "OSC2 Level",
                                            "Filter2 Cutoff",
                                            "Filter2 Resonance",
                                            "FM Amount",
                                            "Ring Amount",
                                            "OSC1 Warp",
                                            "OSC2 Warp",
                                            "OSC3 WT Pos",
                                            "OSC4 WT Pos",
                                            "OSC3 Pitch",
                                            "OSC4 Pitch",
                                            "OSC3 Pan",
                                            "OSC4 Pan",
                                            "OSC3 Level",
                                            "OSC4 Level",
                                            "OSC3 Warp",
                                            "OSC4 Warp",
                                            "Vector X",
                                            "Vector Y",
                                            "Vector Morph",
                                            "All OSC WT Pos",
                                            "All OSC Pitch",
                                            "All OSC Warp",
                                            "Amp Level",
                                            "Sub Level",
                                            "Noise Level",
                                            "Both Filter Cutoff",
                                            "Both Filter Resonance",
                                            "Filter1 Drive",
                                            "Filter1 Mix",
                                            "Filter1 Key Track",
                                            "Filter2 Drive",
                                            "Filter2 Mix",
                                            "Filter2 Key Track",
                                            "Filter Balance" };
    return choices;
}

// The default of qualityMode is index 1, "NORMAL 2x", not the first entry.
const juce::StringArray& qualityChoices()
{
    static const juce::StringArray choices{ "ECO 1x", "NORMAL 2x", "HIGH 4x" };
    return choices;
}

const juce::StringArray& filterModelChoices()
{
    static const juce::StringArray choices{ "Clean SVF", "Ladder 24", "OTA 12", "Comb" };
    return choices;
}

// Both drive style rows start at index 2, "Tanh". The distortion effect has a separate list in
// which "Tanh" is index 1, so indices cannot be carried from one list to the other.
const juce::StringArray& driveStyleChoices()
{
    static const juce::StringArray choices{ "Clean", "Soft Clip", "Tanh", "Asymmetric" };
    return choices;
}

// Shared by the warp mode rows of all four sources, which start at "Off".
const juce::StringArray& warpModeChoices()
{
    static const juce::StringArray choices{ "Off", "Bend +", "Bend -", "Asym", "PWM", "Fold" };
    return choices;
}

/** "Off", then "CC 0" to "CC 127". */
const juce::StringArray& macroControllerChoices()
{
    // The lambda runs once, when the static is initialised, because the list needs more than one
    // step to build.
    static const juce::StringArray choices = []
    {
        juce::StringArray list{ "Off" };
        // Since "Off" takes index 0, the choice index is the controller number plus 1: CC 0 is
        // index 1, CC 74 is index 75 and CC 127 is index 128, the last of 129 entries. Code that
        // turns the index back into a controller number has to subtract 1 after ruling out 0.
        list.addArray (numberedChoices ("CC ", 0, midiControllerCount - 1));
        return list;
    }();
    return choices;
}

const juce::StringArray& arpModeChoices()
{
    static const juce::StringArray choices{ "Up", "Down", "Up/Down", "Random", "Order" };
    return choices;
}

// Used by the arpeggiator and the step sequencer, both of which start at index 2, "1/16". The
// triplet rates stand at the end, so the list is not sorted by duration.
const juce::StringArray& stepRateChoices()
{
    static const juce::StringArray choices{ "1/4", "1/8", "1/16", "1/32", "1/8T", "1/16T" };
    return choices;
}

const juce::StringArray& vectorMotionShapeChoices()
{
    static const juce::StringArray choices{ "Orbit", "Figure 8", "Diamond", "Random Smooth" };
    return choices;
}

// Used by the vector motion and the MSEGs, with index 2, "1 Bar", as the default in both. The same
// index means "1/16" in the step rate list above, so the two lists are not interchangeable.
const juce::StringArray& barSyncRateChoices()
{
    static const juce::StringArray choices{ "4 Bars", "2 Bars", "1 Bar", "1/2", "1/4", "1/8", "1/16", "1/8T", "1/16T" };
    return choices;
}

const juce::StringArray& motionDirectionChoices()
{
    static const juce::StringArray choices{ "Clockwise", "Counter-clockwise" };
    return choices;
}

const juce::StringArray& msegModeChoices()
{
    static const juce::StringArray choices{ "One Shot", "Loop" };
    return choices;
}

const juce::StringArray& routePolarityChoices()
{
    static const juce::StringArray choices{ "Native", "Bipolar", "Unipolar", "Invert" };
    return choices;
}

/** Chord memory starts as a major triad with the octave: 0, 4, 7, 12 semitones. */
float chordIntervalDefault (int interval, int)
{
    // The interval number is the unit, which counts from 1, hence the subtraction: interval 3
    // reads element 2 and gets 7. An interval of 0 would wrap to a huge index, so a row using this
    // function has to be added with units 1 to 4. The unnamed second parameter is there to fit the
    // UnitDefault type. The floats are rounded to whole semitones when the integer parameter is
    // added.
    static constexpr std::array<float, chordIntervalCount> semitones{ 0.0f, 4.0f, 7.0f, 12.0f };
    return semitones[static_cast<size_t> (interval - 1)];
}

/** The two factory MSEG shapes, points 1 to 8 in percent. */
float msegPointDefault (int mseg, int point)
{
    // The outer index is the MSEG and the inner one the point. Both shapes begin and end at 0; the
    // first stays at or above 0 while the second swings to both sides, which is why the point rows
    // need the bipolar range.
    static constexpr std::array<std::array<float, msegPointCount>, firstGenerationMsegCount> shapes{ {
        { 0.0f, 100.0f, 60.0f, 20.0f, 75.0f, 35.0f, 55.0f, 0.0f },
        { 0.0f, -60.0f, 80.0f, -20.0f, 60.0f, -80.0f, 30.0f, 0.0f },
    } };
    // Both numbers count from 1. Point 3 of MSEG 2 reads shapes[1][2], which is 80. Nothing checks
    // the bounds, so the units and indices given to the row must stay within the two counts.
    return shapes[static_cast<size_t> (mseg - 1)][static_cast<size_t> (point - 1)];
}

// Sources 1 and 2, sub and noise, filter 1, amplitude envelope, voice, LFOs 1
// and 2, envelopes 2 and 3, filter 2, routing, sync, FM and ring.
constexpr std::array sourceAndFilterRows{
    floatRow ("wavetablePosition", "OSC1 Wavetable Position", percent, 0.0f),
    floatRow ("phaseDegrees", "OSC1 Phase", degrees, 0.0f),
    floatRow ("randomPhase", "Random Phase", percent, 0.0f),
    floatRow ("unisonPhaseSpread", "Unison Phase Spread", percent, 35.0f),
    intRow ("unisonVoices", "Unison Voices", 1, 8, 1),
    floatRow ("detuneCents", "Unison Detune", linear (0.0f, 50.0f, 0.01f), 12.0f),
    floatRow ("stereoSpread", "Stereo Spread", percent, 75.0f),
    floatRow ("pan", "OSC1 Pan", bipolarPercent, 0.0f),
    intRow ("coarseSemitones", "OSC1 Coarse", -24, 24, 0),
    floatRow ("fineCents", "OSC1 Fine", bipolarPercent, 0.0f),
    floatRow ("oscillatorGain", "OSC1 Level", levelDb, -6.0f),
    floatRow ("osc2WavetablePosition", "OSC2 Wavetable Position", percent, 66.0f),
    floatRow ("osc2PhaseDegrees", "OSC2 Phase", degrees, 0.0f),
    floatRow ("osc2Pan", "OSC2 Pan", bipolarPercent, 0.0f),
    intRow ("osc2CoarseSemitones", "OSC2 Coarse", -24, 24, 0),
    floatRow ("osc2FineCents", "OSC2 Fine", bipolarPercent, 0.0f),
    floatRow ("osc2Gain", "OSC2 Level", levelDb, -100.0f),
    choiceRow ("subWaveform", "Sub Waveform", sineSquareChoices, 0),
    choiceRow ("subOctave", "Sub Octave", subOctaveChoices, 0),
    floatRow ("subGain", "Sub Level", levelDb, -100.0f),
    floatRow ("noiseGain", "Noise Level", levelDb, -100.0f),
    choiceRow ("filterMode", "Filter Type", filterTypeChoices, 0),
    floatRow ("filterCutoffHz", "Filter Cutoff", cutoffHz, 18000.0f),
    floatRow ("filterResonance", "Filter Resonance", percent, 0.0f),
    floatRow ("filterDriveDb", "Filter Drive", filterDriveDb, 0.0f),
    floatRow ("filterKeyTracking", "Filter Key Tracking", percent, 0.0f),
    floatRow ("attackMs", "Amp Attack", envelopeTimeMs, 10.0f),
    floatRow ("decayMs", "Amp Decay", envelopeTimeMs, 150.0f),
    floatRow ("sustainPercent", "Amp Sustain", percent, 75.0f),
    floatRow ("releaseMs", "Amp Release", releaseTimeMs, 250.0f),
    floatRow ("velocityAmount", "Velocity Amount", percent, 100.0f),
    choiceRow ("voiceMode", "Voice Mode", voiceModeChoices, 0),
    floatRow ("glideMs", "Glide", linear (0.0f, 2000.0f, 0.1f), 0.0f),
    choiceRow ("retriggerMode", "Retrigger Mode", retriggerModeChoices, 0),
    floatRow ("masterGain", "Master Gain", linear (-100.0f, 6.0f, 0.01f), -12.0f),
    choiceRow ("lfo1Wave", "LFO 1 Wave", lfoWaveChoices, 0),
    floatRow ("lfo1RateHz", "LFO 1 Rate", lfoRateHz, 1.0f),
    floatRow ("lfo1PhaseDegrees", "LFO 1 Phase", degrees, 0.0f),
    choiceRow ("lfo1Retrigger", "LFO 1 Retrigger", freeRetrigChoices, 1),
    choiceRow ("lfo2Wave", "LFO 2 Wave", lfoWaveChoices, 1),
    floatRow ("lfo2RateHz", "LFO 2 Rate", lfoRateHz, 0.35f),
    floatRow ("lfo2PhaseDegrees", "LFO 2 Phase", degrees, 90.0f),
    choiceRow ("lfo2Retrigger", "LFO 2 Retrigger", freeRetrigChoices, 1),
    floatRow ("env2AttackMs", "ENV 2 Attack", envelopeTimeMs, 10.0f),
    floatRow ("env2DecayMs", "ENV 2 Decay", envelopeTimeMs, 250.0f),
    floatRow ("env2Sustain", "ENV 2 Sustain", percent, 0.0f),
    floatRow ("env2ReleaseMs", "ENV 2 Release", releaseTimeMs, 250.0f),
    floatRow ("env3AttackMs", "ENV 3 Attack", envelopeTimeMs, 250.0f),
    floatRow ("env3DecayMs", "ENV 3 Decay", envelopeTimeMs, 750.0f),
    floatRow ("env3Sustain", "ENV 3 Sustain", percent, 50.0f),
    floatRow ("env3ReleaseMs", "ENV 3 Release", releaseTimeMs, 1000.0f),
    choiceRow ("filter2Mode", "Filter 2 Type", filterTypeChoices, 3),
    floatRow ("filter2CutoffHz", "Filter 2 Cutoff", cutoffHz, 18000.0f),
    floatRow ("filter2Resonance", "Filter 2 Resonance", percent, 0.0f),
    floatRow ("filter2DriveDb", "Filter 2 Drive", filterDriveDb, 0.0f),
    floatRow ("filter2KeyTracking", "Filter 2 Key Tracking", percent, 0.0f),
    choiceRow ("filterRouting", "Filter Routing", filterRoutingChoices, 0),
    choiceRow ("osc1FilterRoute", "OSC1 Filter Route", sourceFilterRouteChoices, 0),
    choiceRow ("osc2FilterRoute", "OSC2 Filter Route", sourceFilterRouteChoices, 0),
    choiceRow ("syncMode", "Oscillator Sync", syncModeChoices, 0),
    floatRow ("fmAmount", "OSC2 to OSC1 FM", percent, 0.0f),
    floatRow ("ringAmount", "Ring Mod Amount", percent, 0.0f),
};

// Source, destination and amount of one route. Routes 1 to 8 got these first;
// their remaining settings follow much later in the layout.
constexpr ParameterRow routeSourceRow = choiceRow ("mod{N}Source", "Mod {N} Source", modulationSourceChoices, 0);
// Destination and source both start at "None" and the amount at 0, so a new route connects nothing
// until it is set up.
constexpr ParameterRow routeDestinationRow =
    choiceRow ("mod{N}Destination", "Mod {N} Destination", modulationDestinationChoices, 0);
constexpr ParameterRow routeAmountRow = floatRow ("mod{N}Amount", "Mod {N} Amount", bipolarPercent, 0.0f);

// createdByBuilder returns a changed copy and leaves the shared row as it was. Each table that
// reuses these rows therefore has to apply it again, as fullRouteRows does; without it the choice
// and float rows would go through the recording adders.
constexpr std::array routeTargetRows{
    routeSourceRow.createdByBuilder(),
    routeDestinationRow.createdByBuilder(),
    routeAmountRow.createdByBuilder(),
};

// Quality, filter models and drive styles, source warps, unison extras, the
// legacy fixed effects and the pitch bend range.
constexpr std::array qualityAndLegacyFxRows{
    choiceRow ("qualityMode", "Quality", qualityChoices, 1),
    choiceRow ("filter1Model", "Filter 1 Model", filterModelChoices, 0),
    choiceRow ("filter1DriveStyle", "Filter 1 Drive Style", driveStyleChoices, 2),
    choiceRow ("filter2Model", "Filter 2 Model", filterModelChoices, 0),
    choiceRow ("filter2DriveStyle", "Filter 2 Drive Style", driveStyleChoices, 2),
    choiceRow ("osc1WarpMode", "OSC1 Warp Mode", warpModeChoices, 0),
    floatRow ("osc1WarpAmount", "OSC1 Warp Amount", percent, 0.0f),
    choiceRow ("osc2WarpMode", "OSC2 Warp Mode", warpModeChoices, 0),
    floatRow ("osc2WarpAmount", "OSC2 Warp Amount", percent, 0.0f),
    floatRow ("unisonCurve", "Unison Curve", percent, 0.0f),
    floatRow ("unisonRandomDetune", "Unison Random Detune", linear (0.0f, 50.0f, 0.01f), 0.0f),
    floatRow ("unisonRandomPan", "Unison Random Pan", percent, 0.0f),
    choiceRow ("fxDistEnabled", "FX Distortion", offOnChoices, 0),
    choiceRow ("fxDistMode", "FX Distortion Mode", distortionModeChoices, 1),
    floatRow ("fxDistDriveDb", "FX Distortion Drive", linear (0.0f, 30.0f, 0.01f), 6.0f),
    floatRow ("fxDistMix", "FX Distortion Mix", percent, 35.0f),
    floatRow ("fxDistOutputDb", "FX Distortion Output", linear (-24.0f, 12.0f, 0.01f), 0.0f),
    choiceRow ("fxChorusEnabled", "FX Chorus", offOnChoices, 0),
    floatRow ("fxChorusRateHz", "FX Chorus Rate", modulationRateHz, 0.35f),
    floatRow ("fxChorusDepthMs", "FX Chorus Depth", linear (0.0f, 20.0f, 0.01f), 5.0f),
    floatRow ("fxChorusDelayMs", "FX Chorus Delay", linear (1.0f, 35.0f, 0.01f), 12.0f),
    floatRow ("fxChorusFeedback", "FX Chorus Feedback", linear (-80.0f, 80.0f, 0.01f), 10.0f),
    floatRow ("fxChorusMix", "FX Chorus Mix", percent, 25.0f),
    choiceRow ("fxPhaserEnabled", "FX Phaser", offOnChoices, 0),
    floatRow ("fxPhaserRateHz", "FX Phaser Rate", modulationRateHz, 0.22f),
    floatRow ("fxPhaserDepth", "FX Phaser Depth", percent, 65.0f),
    floatRow ("fxPhaserFeedback", "FX Phaser Feedback", linear (-90.0f, 90.0f, 0.01f), 15.0f),
    floatRow ("fxPhaserMix", "FX Phaser Mix", percent, 25.0f),
    choiceRow ("fxDelayEnabled", "FX Delay", offOnChoices, 0),
    floatRow ("fxDelayTimeLeftMs", "FX Delay Left", linear (1.0f, 3000.0f, 0.1f), 360.0f),
    floatRow ("fxDelayTimeRightMs", "FX Delay Right", linear (1.0f, 3000.0f, 0.1f), 520.0f),
    floatRow ("fxDelayFeedback", "FX Delay Feedback", linear (0.0f, 94.0f, 0.01f), 34.0f),
    floatRow ("fxDelayCrossFeedback", "FX Delay Cross Feedback", linear (0.0f, 90.0f, 0.01f), 12.0f),
    floatRow ("fxDelayLowpassHz", "FX Delay Lowpass", centred (250.0f, 20000.0f, 0.01f, 5000.0f), 8500.0f),
    floatRow ("fxDelayMix", "FX Delay Mix", percent, 24.0f),
    choiceRow ("fxReverbEnabled", "FX Reverb", offOnChoices, 0),
    floatRow ("fxReverbSize", "FX Reverb Size", percent, 58.0f),
    floatRow ("fxReverbDamping", "FX Reverb Damping", percent, 42.0f),
    floatRow ("fxReverbWidth", "FX Reverb Width", percent, 90.0f),
    floatRow ("fxReverbPreDelayMs", "FX Reverb PreDelay", linear (0.0f, 180.0f, 0.1f), 12.0f),
    floatRow ("fxReverbMix", "FX Reverb Mix", percent, 20.0f),
    intRow ("pitchBendRange", "Pitch Bend Range", 1, 48, 2),
};

// The unit loop finishes one macro before the next, so the layout runs macro1, macro1CC, macro2,
// macro2CC and so on, 16 parameters for 8 macros. The value and its controller are neighbours, not
// two separate blocks.
constexpr std::array macroRows{
    floatRow ("macro{N}", "Macro {N}", percent, 0.0f).createdByBuilder(),
    choiceRow ("macro{N}CC", "Macro {N} MIDI CC", macroControllerChoices, 0).createdByBuilder(),
};

// These rows have no "{N}" and are added once. Only arpRate is marked for the builder; the other
// float and choice rows go through the adders, and the integer rows are appended in any case.
constexpr std::array arpeggiatorRows{
    floatRow ("performanceTempoBpm", "Performance Tempo", linear (40.0f, 240.0f, 0.01f), 120.0f),
    choiceRow ("arpEnabled", "Arpeggiator", offOnChoices, 0),
    choiceRow ("arpMode", "Arpeggiator Mode", arpModeChoices, 0),
    choiceRow ("arpRate", "Arpeggiator Rate", stepRateChoices, 2).createdByBuilder(),
    intRow ("arpOctaves", "Arpeggiator Octaves", 1, 4, 1),
    floatRow ("arpGate", "Arpeggiator Gate", linear (5.0f, 100.0f, 0.01f), 75.0f),
    floatRow ("arpSwing", "Arpeggiator Swing", linear (0.0f, 75.0f, 0.01f), 0.0f),
    choiceRow ("chordEnabled", "Chord Memory", offOnChoices, 0),
    intRow ("chordTranspose", "Chord Transpose", -24, 24, 0),
};

// The 0 in the row is a placeholder that is never used, because the default function replaces it.
// The four intervals share the row but start at 0, 4, 7 and 12 semitones.
constexpr std::array chordIntervalRows{
    intRow ("chordInterval{N}", "Chord Interval {N}", -24, 24, 0).withUnitDefault (chordIntervalDefault),
};

// The length starts at 16 although 32 steps exist. Steps 17 to 32 still have their parameters,
// since the step table is expanded for each step regardless of the length.
constexpr std::array sequencerRows{
    choiceRow ("seqEnabled", "Step Sequencer", offOnChoices, 0),
    choiceRow ("seqRate", "Step Sequencer Rate", stepRateChoices, 2).createdByBuilder(),
    intRow ("seqLength", "Step Sequencer Length", 1, sequencerStepCount, 16),
};

// Expanded per step, which keeps the six settings of a step together: 32 steps give 192
// parameters. The gate starts at 5 percent rather than 0, and the ratchet at 1, so neither can be
// set to nothing; velocity and probability can go down to 0.
constexpr std::array sequencerStepRows{
    intRow ("seq{N}Pitch", "Step {N} Pitch", -24, 24, 0),
    floatRow ("seq{N}Velocity", "Step {N} Velocity", percent, 100.0f),
    floatRow ("seq{N}Gate", "Step {N} Gate", linear (5.0f, 100.0f, 0.01f), 80.0f),
    floatRow ("seq{N}Probability", "Step {N} Probability", percent, 100.0f),
    intRow ("seq{N}Ratchet", "Step {N} Ratchet", 1, 4, 1),
    floatRow ("seq{N}Mod", "Step {N} Mod Lane", percent, 0.0f),
};

// Sources 3 and 4 (added in one go, so not a loop over the source rows of 1 and
// 2) and the vector pad with its motion.
constexpr std::array sourceThreeFourAndVectorRows{
    floatRow ("osc3WavetablePosition", "OSC3 Wavetable Position", percent, 33.0f),
    floatRow ("osc3PhaseDegrees", "OSC3 Phase", degrees, 0.0f),
    floatRow ("osc3Pan", "OSC3 Pan", bipolarPercent, 0.0f),
    intRow ("osc3CoarseSemitones", "OSC3 Coarse", -24, 24, 0),
    floatRow ("osc3FineCents", "OSC3 Fine", bipolarPercent, 0.0f),
    floatRow ("osc3Gain", "OSC3 Level", levelDb, -100.0f),
    choiceRow ("osc3WarpMode", "OSC3 Warp Mode", warpModeChoices, 0),
    floatRow ("osc3WarpAmount", "OSC3 Warp Amount", percent, 0.0f),
    choiceRow ("osc3FilterRoute", "OSC3 Filter Route", sourceFilterRouteChoices, 0),
    floatRow ("osc4WavetablePosition", "OSC4 Wavetable Position", percent, 100.0f),
    floatRow ("osc4PhaseDegrees", "OSC4 Phase", degrees, 0.0f),
    floatRow ("osc4Pan", "OSC4 Pan", bipolarPercent, 0.0f),
    intRow ("osc4CoarseSemitones", "OSC4 Coarse", -24, 24, 0),
    floatRow ("osc4FineCents", "OSC4 Fine", bipolarPercent, 0.0f),
    floatRow ("osc4Gain", "OSC4 Level", levelDb, -100.0f),
    choiceRow ("osc4WarpMode", "OSC4 Warp Mode", warpModeChoices, 0),
    floatRow ("osc4WarpAmount", "OSC4 Warp Amount", percent, 0.0f),
    choiceRow ("osc4FilterRoute", "OSC4 Filter Route", sourceFilterRouteChoices, 0),
    floatRow ("vectorX", "Vector X", percent, 50.0f),
    floatRow ("vectorY", "Vector Y", percent, 50.0f),
    floatRow ("vectorAmount", "Vector Morph", percent, 0.0f),
    choiceRow ("vectorMotionEnabled", "Vector Motion", offOnChoices, 0),
    choiceRow ("vectorMotionShape", "Vector Motion Shape", vectorMotionShapeChoices, 0),
    choiceRow ("vectorMotionRateMode", "Vector Motion Rate Mode", freeSyncChoices, 0),
    floatRow ("vectorMotionRateHz", "Vector Motion Rate", centred (0.01f, 20.0f, 0.001f, 0.5f), 0.2f),
    choiceRow ("vectorMotionSyncRate", "Vector Motion Sync Rate", barSyncRateChoices, 2),
    floatRow ("vectorMotionDepthX", "Vector Motion Depth X", percent, 100.0f),
    floatRow ("vectorMotionDepthY", "Vector Motion Depth Y", percent, 100.0f),
    floatRow ("vectorMotionPhaseDegrees", "Vector Motion Phase", degrees, 0.0f),
    choiceRow ("vectorMotionRetrigger", "Vector Motion Retrigger", freeRetrigChoices, 0),
    choiceRow ("vectorMotionDirection", "Vector Motion Direction", motionDirectionChoices, 0),
};

// Two kinds of number meet here: "{N}" is the MSEG and "{K}" the point or curve inside it. One
// MSEG yields 5 single settings, 8 points and 7 curves, 20 parameters in all, and MSEG 1 is
// complete before MSEG 2 begins. The points take their defaults from msegPointDefault, while each
// curve starts at 0. The indexed and withUnitDefault calls change different fields of the copied
// row, so their order makes no difference.
constexpr std::array msegRows{
    choiceRow ("mseg{N}Mode", "MSEG {N} Mode", msegModeChoices, 0),
    choiceRow ("mseg{N}RateMode", "MSEG {N} Rate Mode", freeSyncChoices, 0),
    floatRow ("mseg{N}DurationMs", "MSEG {N} Duration", centred (50.0f, 20000.0f, 0.1f, 2000.0f), 2000.0f),
    choiceRow ("mseg{N}SyncRate", "MSEG {N} Sync Rate", barSyncRateChoices, 2).createdByBuilder(),
    choiceRow ("mseg{N}Retrigger", "MSEG {N} Retrigger", freeRetrigChoices, 1),
    floatRow ("mseg{N}Point{K}", "MSEG {N} Point {K}", bipolarPercent, 0.0f)
        .indexed (1, msegPointCount)
        .withUnitDefault (msegPointDefault),
    floatRow ("mseg{N}Curve{K}", "MSEG {N} Curve {K}", bipolarPercent, 0.0f).indexed (1, msegCurveCount),
};

// Routes start switched on, so choosing a source, a destination and an amount is enough to use
// one. The default is stored as 1.0 and turned back into true by the 0.5 threshold in addOne.
constexpr ParameterRow routeEnabledRow = boolRow ("mod{N}Enabled", "Mod {N} On", true);
// Marked once at the definition, so both route tables below take over the builder flag without
// repeating it, unlike the source, destination and amount rows.
constexpr ParameterRow routeViaRow =
    choiceRow ("mod{N}Via", "Mod {N} Via", modulationSourceChoices, 0).createdByBuilder();
constexpr ParameterRow routePolarityRow = choiceRow ("mod{N}Polarity", "Mod {N} Polarity", routePolarityChoices, 0);
constexpr ParameterRow routeCurveRow = floatRow ("mod{N}Curve", "Mod {N} Curve", bipolarPercent, 0.0f);
constexpr ParameterRow routeSmoothingRow = floatRow ("mod{N}SmoothingMs", "Mod {N} Smoothing", routeSmoothingMs, 0.0f);

// Routes 1 to 8 already have their source, destination and amount.
constexpr std::array routeExtensionRows{
    routeEnabledRow, routeViaRow, routePolarityRow, routeCurveRow, routeSmoothingRow,
};

// Begins with the rows of routeTargetRows and ends with those of routeExtensionRows, in the same
// order. A setting added to routes in general has to go into this table and one of those two, or
// the early and late routes will differ in what they offer.
constexpr std::array fullRouteRows{
    routeSourceRow.createdByBuilder(),
    routeDestinationRow.createdByBuilder(),
    routeAmountRow.createdByBuilder(),
    routeEnabledRow,
    routeViaRow,
    routePolarityRow,
    routeCurveRow,
    routeSmoothingRow,
};

} // namespace

// The sequence of calls fixes the layout order, so a table moved here moves its parameters as
// well. Tables whose patterns contain "{N}" need the overload with a unit range; the short one
// would leave the placeholder in the ids.
void addFirstGenerationParameters (AdderContext& context)
{
    addRows (context, sourceAndFilterRows);
    // Adds 24 parameters: source, destination and amount of route 1, then of route 2, up to route
    // 8.
    addRows (context, routeTargetRows, 1, firstGenerationRouteCount);
    addRows (context, qualityAndLegacyFxRows);
    addRows (context, macroRows, 1, macroCount);
    addRows (context, arpeggiatorRows);
    addRows (context, chordIntervalRows, 1, chordIntervalCount);
    addRows (context, sequencerRows);
    addRows (context, sequencerStepRows, 1, sequencerStepCount);
    addRows (context, sourceThreeFourAndVectorRows);
    addRows (context, msegRows, 1, firstGenerationMsegCount);
    // Completes routes 1 to 8 with 5 settings each, 40 parameters. They are kept apart from the
    // first three because merging the two calls would shift the position of everything between
    // them.
    addRows (context, routeExtensionRows, 1, firstGenerationRouteCount);
    // Routes 9 to 64 get their 8 settings in one piece, 56 times 8 or 448 parameters. Together
    // with the 24 and 40 above this makes 512, the same 8 settings for each of the 64 routes.
    addRows (context, fullRouteRows, firstGenerationRouteCount + 1, routeCount);
}

} // namespace velmor::catalogue
