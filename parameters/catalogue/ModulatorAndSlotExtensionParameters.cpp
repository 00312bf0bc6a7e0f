// The second generation of the layout: scopes and extensions of LFOs 1 to 4,
// ENV 4 and the envelope curves, route curve modes, the 32-point MSEG editor,
// MIDI input and MPE, filter mix and the second filter model generation, and
// FX rack slots 1 to 8. The slot 1 rows go through the adders, which record
// them for the later copies to slots 9 to 16.

#include "parameters/DivisionChoices.h"
#include "parameters/catalogue/FirstGenerationCatalogueRows.h"
#include "parameters/catalogue/ParameterCatalogue.h"

#include <array>

namespace velmor::catalogue
{

namespace
{

using namespace rows;

// The last route number that fills {N} in the curve mode rows. Unit ranges passed to addRows are
// inclusive and start at 1 here, so raising this constant creates new parameters and lowering it
// removes ids.
constexpr int routeCount = 64;
constexpr int lfoCount = 4;
// Units 2 to 4 get the env{N} extension rows. The amplitude envelope has its own rows under the
// ampEnv ids, so it is not reached through this range.
constexpr int firstSecondaryEnvelope = 2;
constexpr int lastEnvelope = 4;
constexpr int msegCount = 2;
constexpr int msegPointCount = 32;
// The new point rows start one above this, at K = 9. A lower value would make this table declare
// point ids that the first generation already has, and a higher one would leave a gap in the
// numbering.
constexpr int firstGenerationMsegPoints = 8;
// Curves belong to the segments between points, so 8 points give 7 curves and the new curve rows
// start at K = 8. Deriving it from the point count keeps the two boundaries in step.
constexpr int firstGenerationMsegCurves = firstGenerationMsegPoints - 1;
// 32 points enclose 31 segments. This is the last K for both the curve and the segment type rows;
// there is no curve 32.
constexpr int msegSegmentCount = msegPointCount - 1;
constexpr int midiChannelCount = 16;
constexpr int mpeMemberChannelLimit = 15;
constexpr int midiControllerCount = 128;
constexpr int fxSlotCount = 8;
// A zero-based index into the list behind lfoDivisionChoices, not a musical value. Inserting or
// removing an entry before position 12 would silently move the default to another division.
constexpr int quarterNoteDivision = 12; // "1/4" in the 33 LFO divisions

// These ranges are shared by many rows, so an edit here reaches all of them. This one supplies
// plain numbers from 0 to 100 and also serves lfo{N}SlewMs, where they are milliseconds; widening
// it for a percentage would stretch the slew too.
constexpr auto percent = linear (0.0f, 100.0f, 0.01f);
constexpr auto bipolarPercent = linear (-100.0f, 100.0f, 0.01f);
constexpr auto degrees = linear (0.0f, 360.0f, 0.01f);
constexpr auto envelopeTimeMs = linear (0.0f, 5000.0f, 0.1f);
constexpr auto longTimeMs = linear (0.0f, 10000.0f, 0.1f);
// Serves the envelope curves and the MSEG segment curves alike. It spans the same limits as
// bipolarPercent but moves in steps of 0.1 instead of 0.01, so the two are not interchangeable.
constexpr auto envelopeCurve = linear (-100.0f, 100.0f, 0.1f);
// Unlike the linear ranges this takes a fourth value, the 1 Hz centre, which gives the slow rates
// more of the travel than a linear range would; there the middle would lie near 10 Hz.
constexpr auto lfoRateHz = centred (0.01f, 20.0f, 0.001f, 1.0f);
constexpr auto semitoneShift = linear (-24.0f, 24.0f, 0.01f);
constexpr auto modulationRateHz = linear (0.01f, 8.0f, 0.001f);

// The choice lists are functions because a juce::StringArray cannot be a constexpr value, while a
// function's address can be. The constexpr row tables therefore name the function, and the list is
// built when it is first called.
const juce::StringArray& globalPolyChoices()
{
    // The static local is constructed once and lives until the program ends, so the returned
    // reference stays valid. Row defaults are positions in this list: the scope rows pass 1, which
    // is "Poly". Reordering entries changes defaults without a compile error.
    static const juce::StringArray choices{ "Global", "Poly" };
    return choices;
}

/** "CC 0" to "CC 127". */
const juce::StringArray& controllerNumberChoices()
{
    // Both bounds are included, hence the minus one: 0 to 127 gives 128 entries. Because the list
    // starts at 0, the index equals the controller number, and the default of 2 in modMidiCcNumber
    // means "CC 2".
    static const juce::StringArray choices = numberedChoices ("CC ", 0, midiControllerCount - 1);
    return choices;
}

const juce::StringArray& routeCurveModeChoices()
{
    static const juce::StringArray choices{ "Power", "S-Curve" };
    return choices;
}

const juce::StringArray& lfoWaveExtensionChoices()
{
    // "Legacy" stands first here and in the other extension lists, and their rows default to index
    // 0. New entries belong at the end, so that the default and the existing indices keep their
    // meaning.
    static const juce::StringArray choices{ "Legacy", "Saw Down", "Sample & Hold" };
    return choices;
}

const juce::StringArray& legacyTransportChoices()
{
    static const juce::StringArray choices{ "Legacy", "Transport" };
    return choices;
}

// Shared by the switches for the extended LFO rate and the extended MSEG duration, so a change to
// the wording or order shows up in both.
const juce::StringArray& legacyExtendedChoices()
{
    static const juce::StringArray choices{ "Legacy", "Extended" };
    return choices;
}

// Forwards to the shared division list instead of holding a static of its own. Its length and
// order are therefore decided elsewhere, and quarterNoteDivision has to agree with them.
const juce::StringArray& lfoDivisionChoices()
{
    return lfoSyncDivisionChoices();
}

const juce::StringArray& bipolarUnipolarChoices()
{
    static const juce::StringArray choices{ "Bipolar", "Unipolar" };
    return choices;
}

const juce::StringArray& envelopeRetriggerChoices()
{
    static const juce::StringArray choices{ "From Zero", "From Current" };
    return choices;
}

const juce::StringArray& legacyEnvelopeChoices()
{
    static const juce::StringArray choices{ "Legacy", "Envelope" };
    return choices;
}

/** "2" to "32". */
const juce::StringArray& msegPointCountChoices()
{
    // The list starts at 2, so the point count is the index plus 2. The row default of 6 selects
    // "8", the number of first-generation points.
    static const juce::StringArray choices = numberedChoices ({}, 2, msegPointCount);
    return choices;
}

/** "1" to "32". */
const juce::StringArray& msegPointNumberChoices()
{
    // The number shown is the index plus 1. The loop start default of 0 is point 1, the loop end
    // default of 7 is point 8, and the sustain default of 4 is point 5.
    static const juce::StringArray choices = numberedChoices ({}, 1, msegPointCount);
    return choices;
}

const juce::StringArray& equalCustomChoices()
{
    static const juce::StringArray choices{ "Equal", "Custom" };
    return choices;
}

const juce::StringArray& msegGridChoices()
{
    static const juce::StringArray choices{ "Off", "1/4", "1/8", "1/16", "1/32" };
    return choices;
}

const juce::StringArray& msegSyncExtensionChoices()
{
    static const juce::StringArray choices{ "Legacy", "8 Bars", "16 Bars", "1/32", "1/64" };
    return choices;
}

const juce::StringArray& segmentTypeChoices()
{
    static const juce::StringArray choices{ "Smooth", "Linear", "Step" };
    return choices;
}

const juce::StringArray& midiInputModeChoices()
{
    static const juce::StringArray choices{ "Omni", "Channel", "MPE Lower", "MPE Upper" };
    return choices;
}

/** "1" to "16". */
const juce::StringArray& midiChannelChoices()
{
    // The index is one less than the channel shown: the default of 0 in midiInputChannel means
    // channel 1.
    static const juce::StringArray choices = numberedChoices ({}, 1, midiChannelCount);
    return choices;
}

/** "1" to "15": an MPE zone leaves one of the 16 channels to its master. */
const juce::StringArray& mpeMemberChannelChoices()
{
    // The member count is the index plus 1, so the default of 14 selects "15", the full zone.
    static const juce::StringArray choices = numberedChoices ({}, 1, mpeMemberChannelLimit);
    return choices;
}

const juce::StringArray& offSplitChoices()
{
    static const juce::StringArray choices{ "Off", "Split" };
    return choices;
}

const juce::StringArray& serialChainChoices()
{
    static const juce::StringArray choices{ "Legacy Inject", "Strict Chain" };
    return choices;
}

const juce::StringArray& filterModelV2Choices()
{
    // Filters 1 and 2 both use this list and the response, slope and vowel lists below, so an edit
    // changes the two filters together.
    static const juce::StringArray choices{ "Legacy", "Clean / Multi", "Ladder", "State Variable", "Formant", "Comb" };
    return choices;
}

const juce::StringArray& filterResponseV2Choices()
{
    static const juce::StringArray choices{ "Legacy", "LP",          "HP",     "BP",     "Notch",
                                            "Peak",   "Vowel Morph", "Comb +", "Comb -", "Bypass" };
    return choices;
}

const juce::StringArray& filterSlopeChoices()
{
    // Both slope rows default to index 1, which is "24 dB/oct".
    static const juce::StringArray choices{ "12 dB/oct", "24 dB/oct" };
    return choices;
}

const juce::StringArray& vowelChoices()
{
    // The two vowel rows of each filter default to different entries: index 0, "A", for vowel A
    // and index 3, "O", for vowel B.
    static const juce::StringArray choices{ "A", "E", "I", "O", "U" };
    return choices;
}

/** The rack mode kept its two identical entries; presets store index 1. */
const juce::StringArray& fxRackModeChoices()
{
    // The entries can only be told apart by index. A search by text finds the first, index 0,
    // while the fxRackMode row defaults to 1, so removing one entry would put that default outside
    // the list.
    static const juce::StringArray choices{ "Slots", "Slots" };
    return choices;
}

const juce::StringArray& fxSlotTypeChoices()
{
    static const juce::StringArray choices{ "Empty", "Distortion", "Chorus", "Phaser", "Delay", "Reverb" };
    return choices;
}

/** LFOs 1 to 4 keep the rates of their first-generation rate parameters. */
float lfoExtendedRateDefault (int lfo, int)
{
    // The entries for LFOs 3 and 4, 0.18 and 2.0, repeat the defaults of lfo3RateHz and lfo4RateHz
    // in the table below. Change them together.
    static constexpr std::array<float, lfoCount> ratesHz{ 1.0f, 0.35f, 0.18f, 2.0f };
    // LFO numbers start at 1 and array positions at 0: LFO 3 reads position 2 and gets 0.18 Hz.
    // The index is not checked, so the number must stay within 1 to lfoCount; a fifth LFO needs a
    // fifth rate.
    return ratesHz[static_cast<size_t> (lfo - 1)];
}

/** Point times spread evenly over the MSEG: 0 for the first point, 100 for the last. */
float msegPointTimeDefault (int, int point)
{
    constexpr float fullTime = 100.0f;
    // The casts matter: an integer division by 31 would give 0 for the first 31 points. Point 2
    // lands at about 3.23, point 17 at about 51.6, and point 32 at exactly 100. The spread covers
    // all 32 points whatever the point count row says, so point 8 defaults to about 22.6.
    return fullTime * static_cast<float> (point - 1) / static_cast<float> (msegPointCount - 1);
}

// These rows have no {N}, so each makes a single parameter. LFOs 3 and 4 are written out one by
// one and differ in their defaults: wave index 0 against 1, rate 0.18 Hz against 2 Hz, phase 180
// degrees against 0.
constexpr std::array scopeLfoAndEnvelopeRows{
    choiceRow ("lfo1Scope", "LFO 1 Scope", globalPolyChoices, 1),
    choiceRow ("lfo2Scope", "LFO 2 Scope", globalPolyChoices, 1),
    choiceRow ("mseg1Scope", "MSEG 1 Scope", globalPolyChoices, 1),
    choiceRow ("mseg2Scope", "MSEG 2 Scope", globalPolyChoices, 1),
    choiceRow ("lfo3Wave", "LFO 3 Wave", lfoWaveChoices, 0),
    floatRow ("lfo3RateHz", "LFO 3 Rate", lfoRateHz, 0.18f),
    floatRow ("lfo3PhaseDegrees", "LFO 3 Phase", degrees, 180.0f),
    choiceRow ("lfo3Retrigger", "LFO 3 Retrigger", freeRetrigChoices, 1),
    choiceRow ("lfo3Scope", "LFO 3 Scope", globalPolyChoices, 1),
    choiceRow ("lfo4Wave", "LFO 4 Wave", lfoWaveChoices, 1),
    floatRow ("lfo4RateHz", "LFO 4 Rate", lfoRateHz, 2.0f),
    floatRow ("lfo4PhaseDegrees", "LFO 4 Phase", degrees, 0.0f),
    choiceRow ("lfo4Retrigger", "LFO 4 Retrigger", freeRetrigChoices, 1),
    choiceRow ("lfo4Scope", "LFO 4 Scope", globalPolyChoices, 1),
    floatRow ("env4AttackMs", "ENV 4 Attack", envelopeTimeMs, 5.0f),
    floatRow ("env4DecayMs", "ENV 4 Decay", envelopeTimeMs, 300.0f),
    floatRow ("env4Sustain", "ENV 4 Sustain", percent, 0.0f),
    floatRow ("env4ReleaseMs", "ENV 4 Release", longTimeMs, 500.0f),
    choiceRow ("modMidiCcNumber", "Modulation MIDI CC", controllerNumberChoices, 2),
};

// {N} is filled with the route number, so this one row yields mod1CurveMode to mod64CurveMode, all
// defaulting to "Power".
constexpr std::array routeCurveModeRows{
    choiceRow ("mod{N}CurveMode", "Mod {N} Curve Mode", routeCurveModeChoices, 0),
};

// Ten rows for each of four LFOs make 40 parameters. The 1.0 Hz written in the extended rate row
// is only a placeholder, since withUnitDefault supplies a value per LFO. That rate reaches 40 Hz,
// twice the top of lfoRateHz, and is a separate parameter with its own switch.
constexpr std::array lfoExtensionRows{
    choiceRow ("lfo{N}WaveExtension", "LFO {N} Wave Extension", lfoWaveExtensionChoices, 0),
    choiceRow ("lfo{N}TransportRetrigger", "LFO {N} Transport Retrigger", legacyTransportChoices, 0),
    floatRow ("lfo{N}RateHz2", "LFO {N} Extended Rate", linear (0.01f, 40.0f, 0.001f), 1.0f)
        .withUnitDefault (lfoExtendedRateDefault),
    choiceRow ("lfo{N}UseRateHz2", "LFO {N} Extended Rate Active", legacyExtendedChoices, 0),
    choiceRow ("lfo{N}TempoSync", "LFO {N} Rate Mode", freeSyncChoices, 0),
    choiceRow ("lfo{N}SyncDivision", "LFO {N} Division", lfoDivisionChoices, quarterNoteDivision),
    choiceRow ("lfo{N}Polarity", "LFO {N} Polarity", bipolarUnipolarChoices, 0),
    floatRow ("lfo{N}DelayMs", "LFO {N} Delay", longTimeMs, 0.0f),
    floatRow ("lfo{N}FadeInMs", "LFO {N} Fade In", longTimeMs, 0.0f),
    floatRow ("lfo{N}SlewMs", "LFO {N} Slew", percent, 0.0f),
};

// The amplitude envelope has no velocity row of its own.
constexpr std::array ampEnvelopeExtensionRows{
    floatRow ("ampEnvHoldMs", "AMP ENV Hold", longTimeMs, 0.0f),
    floatRow ("ampEnvAttackCurve", "AMP ENV Attack Curve", envelopeCurve, 0.0f),
    floatRow ("ampEnvDecayCurve", "AMP ENV Decay Curve", envelopeCurve, 0.0f),
    floatRow ("ampEnvReleaseCurve", "AMP ENV Release Curve", envelopeCurve, 0.0f),
    choiceRow ("ampEnvRetrigger", "AMP ENV Retrigger", envelopeRetriggerChoices, 0),
};

// Six rows for envelopes 2 to 4, 18 parameters in all. They match the amplitude envelope rows
// above except for the added velocity, so a change to a shared setting usually belongs in both
// tables. The basic times and sustain of ENV 4 are in the first table.
constexpr std::array envelopeExtensionRows{
    floatRow ("env{N}HoldMs", "ENV {N} Hold", longTimeMs, 0.0f),
    floatRow ("env{N}AttackCurve", "ENV {N} Attack Curve", envelopeCurve, 0.0f),
    floatRow ("env{N}DecayCurve", "ENV {N} Decay Curve", envelopeCurve, 0.0f),
    floatRow ("env{N}ReleaseCurve", "ENV {N} Release Curve", envelopeCurve, 0.0f),
    floatRow ("env{N}Velocity", "ENV {N} Velocity", percent, 0.0f),
    choiceRow ("env{N}Retrigger", "ENV {N} Retrigger", envelopeRetriggerChoices, 0),
};

// Points 1 to 8 and curves 1 to 7 are first-generation parameters; this adds
// the rest of the 32-point editor.
constexpr std::array msegExtensionRows{
    choiceRow ("mseg{N}EnvelopeMode", "MSEG {N} Envelope Mode", legacyEnvelopeChoices, 0),
    choiceRow ("mseg{N}TransportRetrigger", "MSEG {N} Transport Retrigger", legacyTransportChoices, 0),
    choiceRow ("mseg{N}Polarity", "MSEG {N} Polarity", bipolarUnipolarChoices, 0),
    choiceRow ("mseg{N}PointCount", "MSEG {N} Point Count", msegPointCountChoices, 6),
    choiceRow ("mseg{N}UsePointTimes", "MSEG {N} Point Times", equalCustomChoices, 0),
    choiceRow ("mseg{N}Grid", "MSEG {N} Grid", msegGridChoices, 0),
    choiceRow ("mseg{N}LoopStart", "MSEG {N} Loop Start", msegPointNumberChoices, 0),
    choiceRow ("mseg{N}LoopEnd", "MSEG {N} Loop End", msegPointNumberChoices, 7),
    choiceRow ("mseg{N}SustainPoint", "MSEG {N} Sustain Point", msegPointNumberChoices, 4),
    choiceRow ("mseg{N}SyncExtension", "MSEG {N} Sync Extension", msegSyncExtensionChoices, 0),
    floatRow ("mseg{N}DurationMs2", "MSEG {N} Extended Duration", linear (10.0f, 60000.0f, 0.1f), 2000.0f),
    choiceRow ("mseg{N}UseDurationMs2", "MSEG {N} Extended Duration Active", legacyExtendedChoices, 0),
    floatRow ("mseg{N}Point{K}", "MSEG {N} Point {K}", bipolarPercent, 0.0f)
        .indexed (firstGenerationMsegPoints + 1, msegPointCount),
    floatRow ("mseg{N}Time{K}", "MSEG {N} Time {K}", linear (0.0f, 100.0f, 0.001f), 0.0f)
        .indexed (1, msegPointCount)
        .withUnitDefault (msegPointTimeDefault),
    floatRow ("mseg{N}Curve{K}", "MSEG {N} Curve {K}", envelopeCurve, 0.0f)
        .indexed (firstGenerationMsegCurves + 1, msegSegmentCount),
    choiceRow ("mseg{N}SegmentType{K}", "MSEG {N} Segment {K} Type", segmentTypeChoices, 0)
        .indexed (1, msegSegmentCount),
};

// MIDI input and MPE, filter mix and serial chain, the second filter model
// generation and the rack mode. The two bend ranges are the only ints.
constexpr std::array midiAndFilterModelRows{
    choiceRow ("midiInputMode", "MIDI Input Mode", midiInputModeChoices, 0),
    choiceRow ("midiInputChannel", "MIDI Input Channel", midiChannelChoices, 0),
    choiceRow ("mpeMemberChannels", "MPE Member Channels", mpeMemberChannelChoices, 14),
    intRow ("mpeMemberBendRange", "MPE Member Bend Range", 0, 96, 48),
    intRow ("mpeMasterBendRange", "MPE Master Bend Range", 0, 24, 2),
    floatRow ("filter1Mix", "Filter 1 Mix", percent, 100.0f),
    floatRow ("filter2Mix", "Filter 2 Mix", percent, 100.0f),
    floatRow ("filterBalance", "Filter Balance", percent, 50.0f),
    choiceRow ("filterSplitMode", "Filter Split Mode", offSplitChoices, 0),
    choiceRow ("filterStrictSerial", "Filter Serial Chain", serialChainChoices, 0),
    choiceRow ("filter1ModelV2", "Filter 1 Model 2", filterModelV2Choices, 0),
    choiceRow ("filter1ResponseV2", "Filter 1 Response 2", filterResponseV2Choices, 0),
    choiceRow ("filter1SlopeV2", "Filter 1 Slope", filterSlopeChoices, 1),
    choiceRow ("filter1VowelA", "Filter 1 Vowel A", vowelChoices, 0),
    choiceRow ("filter1VowelB", "Filter 1 Vowel B", vowelChoices, 3),
    floatRow ("filter1VowelMorph", "Filter 1 Vowel Morph", percent, 0.0f),
    floatRow ("filter1FormantShift", "Filter 1 Formant Shift", semitoneShift, 0.0f),
    choiceRow ("filter2ModelV2", "Filter 2 Model 2", filterModelV2Choices, 0),
    choiceRow ("filter2ResponseV2", "Filter 2 Response 2", filterResponseV2Choices, 0),
    choiceRow ("filter2SlopeV2", "Filter 2 Slope", filterSlopeChoices, 1),
    choiceRow ("filter2VowelA", "Filter 2 Vowel A", vowelChoices, 0),
    choiceRow ("filter2VowelB", "Filter 2 Vowel B", vowelChoices, 3),
    floatRow ("filter2VowelMorph", "Filter 2 Vowel Morph", percent, 0.0f),
    floatRow ("filter2FormantShift", "Filter 2 Formant Shift", semitoneShift, 0.0f),
    choiceRow ("fxRackMode", "FX Rack", fxRackModeChoices, 1),
};

// The slot enable switch is a two-entry choice, not a bool, so that slot 1
// is recorded and copied with the other slot settings.
constexpr std::array fxSlotBasicRows{
    choiceRow ("fxSlot{N}Type", "FX Slot {N} Type", fxSlotTypeChoices, 0),
    choiceRow ("fxSlot{N}Enabled", "FX Slot {N} On", offOnChoices, 1),
    floatRow ("fxSlot{N}InputDb", "FX Slot {N} Input", linear (-24.0f, 24.0f, 0.01f), 0.0f),
    floatRow ("fxSlot{N}OutputDb", "FX Slot {N} Output", linear (-24.0f, 12.0f, 0.01f), 0.0f),
    floatRow ("fxSlot{N}Mix", "FX Slot {N} Mix", percent, 100.0f),
};

// A slot carries the settings of all five effects at once, whichever type is chosen, so its
// parameter set does not depend on the type. That makes 19 rows per slot and 152 over eight slots.
// A new effect needs its rows here and an entry at the end of fxSlotTypeChoices.
constexpr std::array fxSlotEffectRows{
    choiceRow ("fxSlot{N}DistMode", "FX Slot {N} Distortion Mode", distortionModeChoices, 1),
    floatRow ("fxSlot{N}DistDriveDb", "FX Slot {N} Distortion Drive", linear (0.0f, 30.0f, 0.01f), 6.0f),
    floatRow ("fxSlot{N}DistOutputDb", "FX Slot {N} Distortion Output", linear (-24.0f, 12.0f, 0.01f), 0.0f),
    floatRow ("fxSlot{N}ChorusRateHz", "FX Slot {N} Chorus Rate", modulationRateHz, 0.35f),
    floatRow ("fxSlot{N}ChorusDepthMs", "FX Slot {N} Chorus Depth", linear (0.0f, 20.0f, 0.01f), 5.0f),
    floatRow ("fxSlot{N}ChorusDelayMs", "FX Slot {N} Chorus Delay", linear (1.0f, 35.0f, 0.01f), 12.0f),
    floatRow ("fxSlot{N}ChorusFeedback", "FX Slot {N} Chorus Feedback", linear (-80.0f, 80.0f, 0.01f), 10.0f),
    floatRow ("fxSlot{N}PhaserRateHz", "FX Slot {N} Phaser Rate", modulationRateHz, 0.22f),
    floatRow ("fxSlot{N}PhaserDepth", "FX Slot {N} Phaser Depth", percent, 65.0f),
    floatRow ("fxSlot{N}PhaserFeedback", "FX Slot {N} Phaser Feedback", linear (-90.0f, 90.0f, 0.01f), 15.0f),
    floatRow ("fxSlot{N}DelayTimeLeftMs", "FX Slot {N} Delay Left", linear (1.0f, 3000.0f, 0.1f), 360.0f),
    floatRow ("fxSlot{N}DelayTimeRightMs", "FX Slot {N} Delay Right", linear (1.0f, 3000.0f, 0.1f), 520.0f),
    floatRow ("fxSlot{N}DelayFeedback", "FX Slot {N} Delay Feedback", linear (0.0f, 94.0f, 0.01f), 34.0f),
    floatRow ("fxSlot{N}DelayCrossFeedback", "FX Slot {N} Delay Cross Feedback", linear (0.0f, 90.0f, 0.01f), 12.0f),
    floatRow (
        "fxSlot{N}DelayLowpassHz", "FX Slot {N} Delay Lowpass", centred (250.0f, 20000.0f, 0.01f, 5000.0f), 8500.0f),
    floatRow ("fxSlot{N}ReverbSize", "FX Slot {N} Reverb Size", percent, 58.0f),
    floatRow ("fxSlot{N}ReverbDamping", "FX Slot {N} Reverb Damping", percent, 42.0f),
    floatRow ("fxSlot{N}ReverbWidth", "FX Slot {N} Reverb Width", percent, 90.0f),
    floatRow ("fxSlot{N}ReverbPreDelayMs", "FX Slot {N} Reverb PreDelay", linear (0.0f, 180.0f, 0.1f), 12.0f),
};

} // namespace

// Passes the tables above to the context in a fixed sequence. Tables without {N} are added once;
// the others are repeated for an inclusive range of units, and indexed rows repeat again over K
// within each unit. Moving a call changes the order in which the parameters reach the context, and
// changing a range changes which ids exist.
void addModulatorAndSlotExtensionParameters (AdderContext& context)
{
    addRows (context, scopeLfoAndEnvelopeRows);
    addRows (context, routeCurveModeRows, 1, routeCount);
    addRows (context, lfoExtensionRows, 1, lfoCount);
    addRows (context, ampEnvelopeExtensionRows);
    addRows (context, envelopeExtensionRows, firstSecondaryEnvelope, lastEnvelope);
    // Each MSEG gets 12 single rows plus 24 points (9 to 32), 32 times, 24 curves (8 to 31) and 31
    // segment types, which is 123 parameters, or 246 for the two.
    addRows (context, msegExtensionRows, 1, msegCount);
    addRows (context, midiAndFilterModelRows);
    // The basic rows of all eight slots go in before the first effect row, so the settings of one
    // slot are not adjacent. Both calls must run before slot 1 is copied, because the copies are
    // made from the rows recorded here.
    addRows (context, fxSlotBasicRows, 1, fxSlotCount);
    addRows (context, fxSlotEffectRows, 1, fxSlotCount);
}

} // namespace velmor::catalogue
