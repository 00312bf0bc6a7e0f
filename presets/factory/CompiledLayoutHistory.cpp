// The layouts that followed the one the compiled programs were built for.
// Each step names the parameters its layout appended, where they sit in host
// order and what range, choices and default they have; a program resets every
// one of them to that default, so a bank binds only while they all hold.

#include "fx/rack/FxTypeCatalogue.h"
#include "presets/factory/CompiledFactoryBank.h"
#include "presets/factory/Sha256Text.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <mutex>
#include <string>
#include <unordered_map>

namespace velmor
{

namespace
{

// Checks that the parameters a host lists from index 8270 on are those the compiled bank expects,
// one layout step after another. buildSteps writes the table of steps; runLayoutHistory walks it
// in order and gives each step to the Tone Filter check, a digest run, single expectations, or a
// run followed by expectations. Parameters that pass are collected in the bank's
// appendedParameters, while the first mismatch writes a sentence to the validation's message and
// ends the walk. A run starts where the previous step's count ended, so the order of the table is
// part of its meaning. The digest functions further down keep matched texts in one locked table
// for the whole process.
constexpr float kUnchecked = std::numeric_limits<float>::quiet_NaN();

// Decides which checks apply: numeric and floating compare the range, choice compares the list of
// names instead, and toggle checks only the type and the default. numeric accepts any ranged
// parameter class, while the others demand their own JUCE class.
enum class Kind
{
    numeric,  ///< any ranged parameter: range start, end, interval, skew, no symmetric skew
    floating, ///< an AudioParameterFloat: start and end, interval only when stated
    choice,   ///< an AudioParameterChoice with exactly the stated names
    toggle    ///< an AudioParameterBool
};

/** One appended parameter and what its layout gave it. */
struct Expectation
{
    juce::String id;
    int hostIndex = 0;
    Kind kind = Kind::numeric;
    // For a numeric or floating parameter start and end are compared exactly, while an interval or
    // skew of kUnchecked is skipped. Choice and toggle expectations leave all four untouched,
    // because checkExpectation does not read them for those kinds.
    float start = 0.0f, end = 1.0f, interval = kUnchecked, skew = 1.0f;
    /** The normalised default, or the plain default within plainTolerance when that is set. */
    float normalisedDefault = 0.0f;
    float plainDefault = 0.0f;
    // While this is NaN the normalised default is compared exactly and plainDefault is not read.
    // Setting it switches to the plain value, which suits defaults whose normalised form is not a
    // round float: 1500 in 100 to 6000 is 1400 / 5900, about 0.2373.
    float plainTolerance = kUnchecked;
    juce::StringArray choices;
    /** The sentence of a missing, misplaced or wrong-kind parameter, then of a wrong range, default or choice list. */
    juce::String identityMessage, rangeMessage;
    // These override the range sentence for a wrong default or a wrong choice list only. The
    // identity sentence has no fallback, so an expectation without one would fail with an empty
    // message.
    juce::String defaultMessage, choiceMessage; // empty: rangeMessage
    bool messageNamesId = false;
};

// One layout's additions. The check is picked by the fields: toneFilter excludes everything else,
// a runDigest of 0 or more checks a run first, and then the expectations are checked, so a step
// can hold both a run and expectations.
struct Step
{
    // The total number of host parameters once this step is in place, not the number it adds. It
    // is one past the step's last host index and the start of a run in the next step.
    int count = 0;
    std::vector<Expectation> expectations;
    /** A run checked by digest instead: its first host index and index into the expected digests. */
    int runDigest = -1;
    // True digests whole descriptor lines (default, range, skew, choices); false digests the ids
    // alone, so a changed range would not alter that digest.
    bool descriptorRun = false;
    // Sends the run through CompiledFactoryBank::checkAppendedDescriptors, which has its own fixed
    // sentences. The two run messages below are therefore read only when this is false.
    bool sharedRoutine = false;
    juce::String runIdentityMessage, runDigestMessage;
    bool digestMessageNamesDigest = false;
    bool toneFilter = false;
};

// Puts the unit number into an id pattern: "osc{n}GrainPhaseLockV15" with 3 gives
// "osc3GrainPhaseLockV15". A pattern without {n} comes back unchanged, which lets a step with a
// single parameter use the same helpers with units 1 to 1.
juce::String unit (const char* pattern, int n)
{
    return juce::String (pattern).replace ("{n}", juce::String (n));
}

// Leaves skew at 1 and the normalised default at 0, so unless a caller changes it the expected
// default is the start of the range. For a range of -1 to 127 that means a default of -1, not 0.
Expectation numeric (juce::String id, int hostIndex, float start, float end, float interval)
{
    Expectation e;
    e.id = std::move (id);
    e.hostIndex = hostIndex;
    e.start = start;
    e.end = end;
    e.interval = interval;
    return e;
}

// Builds on numeric but leaves interval and skew unchecked; a caller that cares about either sets
// it on the result. Setting skew also makes checkExpectation reject a symmetric skew.
Expectation floating (juce::String id, int hostIndex, float start, float end)
{
    auto e = numeric (std::move (id), hostIndex, start, end, kUnchecked);
    e.kind = Kind::floating;
    e.skew = kUnchecked;
    return e;
}

// Makes checkExpectation convert the parameter's default to its plain value and accept it within
// the tolerance, both ends included. The normalisedDefault already in the expectation is then
// ignored.
Expectation plainDefault (Expectation e, float value, float tolerance)
{
    e.plainDefault = value;
    e.plainTolerance = tolerance;
    return e;
}

// The default is given as a normalised position, which for a choice is its index divided by the
// number of names less one. Index 1 of six names is 1 / 5 = 0.2, and the 0 used when nothing is
// passed is the first name.
Expectation choice (juce::String id, int hostIndex, juce::StringArray names, float normalisedDefault = 0.0f)
{
    Expectation e;
    e.id = std::move (id);
    e.hostIndex = hostIndex;
    e.kind = Kind::choice;
    e.choices = std::move (names);
    e.normalisedDefault = normalisedDefault;
    return e;
}

// Sets only the identity and range sentences, so separate default or choice sentences can be put
// on the expectation before or after this call.
Expectation withMessages (Expectation e, const char* identity, const char* range)
{
    e.identityMessage = identity;
    e.rangeMessage = range;
    return e;
}

/** A step of n units whose parameters follow one another in host order. */
Step unitStep (int count,
               int firstHostIndex,
               int firstUnit,
               int lastUnit,
               const std::function<Expectation (int n, int hostIndex)>& make,
               const char* identity,
               const char* range)
{
    Step step;
    step.count = count;

    // Both unit bounds are included and the first unit sits at firstHostIndex whatever its number.
    // For units 2 to 4 starting at 23636, unit 2 is at 23636 and unit 4 at 23638. A null range
    // message reuses the identity message for both kinds of failure.
    for (int n = firstUnit; n <= lastUnit; ++n)
        step.expectations.push_back (
            withMessages (make (n, firstHostIndex + n - firstUnit), identity, range != nullptr ? range : identity));

    return step;
}

Step choiceStep (int count,
                 int firstHostIndex,
                 const char* pattern,
                 int firstUnit,
                 int lastUnit,
                 juce::StringArray names,
                 const char* message)
{
    // The lambda may capture by reference because unitStep calls make before it returns and does
    // not keep it. names is copied for each unit and must not be moved, or the units after the
    // first would expect an empty list.
    return unitStep (
        count,
        firstHostIndex,
        firstUnit,
        lastUnit,
        [&] (int n, int index) { return choice (unit (pattern, n), index, names); },
        message,
        nullptr);
}

Step numericStep (int count,
                  int firstHostIndex,
                  const char* pattern,
                  int firstUnit,
                  int lastUnit,
                  float start,
                  float end,
                  float interval,
                  const char* identity,
                  const char* range)
{
    return unitStep (
        count,
        firstHostIndex,
        firstUnit,
        lastUnit,
        [&] (int n, int index) { return numeric (unit (pattern, n), index, start, end, interval); },
        identity,
        range);
}

// Describes a run with its own sentences, checked by checkInlineRun. The run's first index is not
// stated here: runOf takes it from the count of the step before, so moving or inserting a step
// shifts the run.
Step runStep (int count, int digestIndex, bool descriptors, const char* identity, const char* digest)
{
    Step step;
    step.count = count;
    step.runDigest = digestIndex;
    step.descriptorRun = descriptors;
    step.runIdentityMessage = identity;
    step.runDigestMessage = digest;
    return step;
}

// A descriptor run without messages, since checkAppendedDescriptors supplies fixed ones.
Step sharedRun (int count, int digestIndex)
{
    Step step;
    step.count = count;
    step.runDigest = digestIndex;
    step.descriptorRun = true;
    step.sharedRoutine = true;
    return step;
}

/** One float control of a unit that repeats per unit: the id's tail, range and plain default. */
struct UnitPart
{
    const char* idTail;
    float start, end, plainDefault;
};

/** A step of units with the same parts each, the parts of one unit side by
    side in host order; id = pattern with the unit number, then the part's tail. */
Step partStep (int count,
               int firstHostIndex,
               const char* pattern,
               int firstUnit,
               int lastUnit,
               std::initializer_list<UnitPart> parts,
               float tolerance,
               const char* message)
{
    Step step;
    step.count = count;
    // Counts on across units instead of being computed from n, so the order of the parts in the
    // list is the expected host order. With six parts for units 5 to 8 from 23544, unit 5 takes
    // 23544 to 23549, unit 6 starts at 23550 and unit 8 ends at 23567, one below the step's count.
    int index = firstHostIndex;

    for (int n = firstUnit; n <= lastUnit; ++n)
        for (const auto& part : parts)
            step.expectations.push_back (
                withMessages (plainDefault (floating (unit (pattern, n) + part.idTail, index++, part.start, part.end),
                                            part.plainDefault,
                                            tolerance),
                              message,
                              message));

    return step;
}

// Joins two sets of expectations into one layout step. Only the expectations of more are taken;
// its count and run settings are dropped, so the count of the first step must already cover both.
Step append (Step step, const Step& more)
{
    step.expectations.insert (step.expectations.end(), more.expectations.begin(), more.expectations.end());
    return step;
}

// Writes the table in the order the layouts grew. Counts must rise from step to step, because
// runLayoutHistory stops at the first count above the host's and uses the previous count as a
// run's start. For steps made of expectations the count should equal one past the highest host
// index, as in 8270 + 32 = 8302 for the first step.
std::vector<Step> buildSteps()
{
    std::vector<Step> steps;
    const auto add = [&steps] (Step step) { steps.push_back (std::move (step)); };

    {
        Step echo;
        echo.count = 8302;
        for (int n = 1; n <= 16; ++n)
        {
            // Two parameters per slot lie side by side: slot 1 has 8270 and 8271, slot 16 has 8300
            // and 8301. The start 8270 is the same number that runLayoutHistory and
            // compiledDigestRuns begin with, so the three have to agree.
            const int index = 8270 + 2 * (n - 1);
            echo.expectations.push_back (withMessages (
                plainDefault (numeric (unit ("fxSlot{n}EchoD9", n), index, 0.0f, 100.0f, 0.01f), 0.0f, 0.001f),
                "Compiled bank appended control identity/order mismatch",
                "Compiled bank appended control default/range mismatch"));
            echo.expectations.push_back (withMessages (
                plainDefault (
                    numeric (unit ("fxSlot{n}EchoD10", n), index + 1, 100.0f, 6000.0f, 1.0f), 1500.0f, 0.001f),
                "Compiled bank appended control identity/order mismatch",
                "Compiled bank appended control default/range mismatch"));
        }
        add (std::move (echo));
    }

    // Covers host indices 8302 to 10480 by their ids alone; it is the only run here that does not
    // digest descriptor lines.
    add (runStep (10481, 0, false, "Compiled bank extension ID mismatch", "Compiled bank extension order mismatch"));
    add (numericStep (10483,
                      10481,
                      "filter{n}BandNotchV8",
                      1,
                      2,
                      0.0f,
                      1.0f,
                      1.0f,
                      "Compiled bank band/notch control identity mismatch",
                      "Compiled bank band/notch control default/range mismatch"));
    add (numericStep (10484,
                      10483,
                      "referencePdUnipolarV9",
                      1,
                      1,
                      0.0f,
                      1.0f,
                      1.0f,
                      "Compiled bank unipolar PD control identity mismatch",
                      "Compiled bank unipolar PD control default/range mismatch"));
    add (numericStep (10500,
                      10484,
                      "fxSlot{n}ReferenceModeV10",
                      1,
                      16,
                      0.0f,
                      3.0f,
                      1.0f,
                      "Compiled bank reference FX control identity mismatch",
                      "Compiled bank reference FX control default/range mismatch"));
    // One layout appended two kinds of parameter, so both halves carry the count 10505: four
    // oscillator controls at 10500 to 10503 and the noise control at 10504. Splitting them into
    // two steps would add a layout with count 10504 to compiledLayoutHistoryCounts.
    add (append (numericStep (10505,
                              10500,
                              "osc{n}FixedPitchNoteV11",
                              1,
                              4,
                              -1.0f,
                              127.0f,
                              1.0f,
                              "Compiled bank fixed-pitch control identity mismatch",
                              "Compiled bank fixed-pitch control default/range mismatch"),
                 numericStep (10505,
                              10504,
                              "noiseSamplePlaybackV11",
                              1,
                              1,
                              0.0f,
                              1.0f,
                              1.0f,
                              "Compiled bank sample noise control identity mismatch",
                              "Compiled bank sample noise control default/range mismatch")));
    add (numericStep (10506,
                      10505,
                      "audioGraphSendOnlyMaskV12",
                      1,
                      1,
                      0.0f,
                      127.0f,
                      1.0f,
                      "Compiled bank graph send-only control identity mismatch",
                      "Compiled bank graph send-only control default/range mismatch"));
    add (numericStep (10507,
                      10506,
                      "oscillatorOctaveStackMaskV13",
                      1,
                      1,
                      0.0f,
                      15.0f,
                      1.0f,
                      "Compiled bank octave stack control identity mismatch",
                      "Compiled bank octave stack control default/range mismatch"));
    add (numericStep (10508,
                      10507,
                      "arpHoldSingleV14",
                      1,
                      1,
                      0.0f,
                      1.0f,
                      1.0f,
                      "Compiled bank ARP hold control identity mismatch",
                      "Compiled bank ARP hold control default/range mismatch"));
    add (numericStep (10512,
                      10508,
                      "osc{n}GrainPhaseLockV15",
                      1,
                      4,
                      0.0f,
                      2.0f,
                      1.0f,
                      "Compiled bank grain phase lock identity mismatch",
                      "Compiled bank grain phase lock default/range mismatch"));
    add (numericStep (10513,
                      10512,
                      "oscillatorOwnUnisonMaskV16",
                      1,
                      1,
                      -1.0f,
                      15.0f,
                      1.0f,
                      "Compiled bank oscillator unison identity mismatch",
                      "Compiled bank oscillator unison default/range mismatch"));
    add (numericStep (10517,
                      10513,
                      "osc{n}InstrumentStart",
                      1,
                      4,
                      0.0f,
                      100.0f,
                      0.01f,
                      "Compiled bank instrument start identity mismatch",
                      "Compiled bank instrument start default/range mismatch"));
    {
        // Holds no expectations: checkToneFilter builds the ids and ranges from the effect type
        // catalogue. The count has to match the constants there, 10517 + 16 slots of 5 parameters
        // = 10597.
        Step tone;
        tone.count = 10597;
        tone.toneFilter = true;
        add (std::move (tone));
    }
    add (choiceStep (10599,
                     10597,
                     "filter{n}FeedbackDrive",
                     1,
                     2,
                     { "Saved circuit", "Feedback Drive" },
                     "Compiled bank Feedback Drive parameter identity mismatch"));
    {
        auto loop = numericStep (10601,
                                 10599,
                                 "filter{n}LoopToneHz",
                                 1,
                                 2,
                                 0.0f,
                                 20000.0f,
                                 1.0f,
                                 "Compiled bank Loop Tone parameter identity mismatch",
                                 "Compiled bank Loop Tone range mismatch");
        for (auto& e : loop.expectations)
        {
            // numeric expects a linear range, so the skew is put in here. With JUCE's skew formula
            // the middle of the control reads 20000 * 0.5^(1 / 0.32), about 2293 Hz, and a linear
            // range would fail the check.
            e.skew = 0.32f;
            e.defaultMessage = e.identityMessage;
        }
        add (std::move (loop));
    }
    // The run spans 10601 to 17803, starting at the count of the Loop Tone step just above.
    add (runStep (17804,
                  1,
                  true,
                  "Compiled bank Spectrum/Vector control identity mismatch",
                  "Compiled bank Spectrum/Vector descriptor mismatch"));
    {
        Step vector;
        vector.count = 17807;
        const char* message = "Compiled bank Vector Step control mismatch: ";
        vector.expectations = {
            withMessages (choice ("vectorMotionShapeV84",
                                  17804,
                                  { "Use saved shape",
                                    "Square",
                                    "Triangle",
                                    "Horizontal",
                                    "Vertical",
                                    "Double Orbit",
                                    "Butterfly",
                                    "Rose",
                                    "Zigzag" }),
                          message,
                          message),
            withMessages (choice ("vectorMotionInterpolationV84", 17805, { "Smooth", "Step" }), message, message),
            withMessages (
                choice ("vectorMotionStepsV84", 17806, { "4", "8", "12", "16", "24", "32" }, 0.2f), message, message),
        };
        // The three controls share one sentence that ends in a colon, so the id is added to tell
        // which of them failed.
        for (auto& e : vector.expectations)
            e.messageNamesId = true;
        add (std::move (vector));
    }
    {
        auto trim = numericStep (17808,
                                 17807,
                                 "patchTrimDbV85",
                                 1,
                                 1,
                                 -60.0f,
                                 60.0f,
                                 0.01f,
                                 "Compiled bank Patch Trim identity/order mismatch",
                                 "Compiled bank Patch Trim default/range mismatch");
        // The middle of -60 to 60, that is 0 dB. It is compared exactly, which works because 0.5
        // has an exact float value.
        trim.expectations[0].normalisedDefault = 0.5f;
        add (std::move (trim));
    }
    add (choiceStep (17809,
                     17808,
                     "vectorMotionShapeV86",
                     1,
                     1,
                     { "Use saved shape", "Atom" },
                     "Compiled bank Atom motion identity/order/default mismatch"));
    {
        Step capture;
        capture.count = 17811;
        const char* message = "Compiled bank Vector Capture identity/order/default mismatch";
        capture.expectations = {
            withMessages (
                choice ("vectorMotionCaptureV87", 17809, { "Continuous", "Points + gestures" }), message, message),
            withMessages (choice ("vectorMotionPausesV87", 17810, { "Keep pauses", "Skip pauses" }), message, message),
        };
        add (std::move (capture));
    }
    {
        auto circuit = runStep (21271,
                                2,
                                true,
                                "Compiled bank independent circuit identity mismatch",
                                "Compiled bank independent circuit descriptor mismatch: ");
        circuit.digestMessageNamesDigest = true;
        add (std::move (circuit));
    }
    add (sharedRun (22264, 3));
    {
        auto tuning = numericStep (22265,
                                   22264,
                                   "masterTuningSemitonesV197",
                                   1,
                                   1,
                                   -128.0f,
                                   128.0f,
                                   0.0001f,
                                   "Compiled bank wide master tuning identity mismatch",
                                   "Compiled bank wide master tuning descriptor mismatch");
        // The middle of -128 to 128, so the expected default is 0 semitones; the 0 that numeric
        // leaves would mean -128.
        tuning.expectations[0].normalisedDefault = 0.5f;
        add (std::move (tuning));
    }
    add (numericStep (22266,
                      22265,
                      "vectorSampleTransportMaskV198",
                      1,
                      1,
                      0.0f,
                      15.0f,
                      1.0f,
                      "Compiled bank Vector sample transport identity mismatch",
                      "Compiled bank Vector sample transport descriptor mismatch"));
    add (numericStep (22268,
                      22266,
                      "filter{n}ManualReferenceHz",
                      1,
                      2,
                      0.0f,
                      20000.0f,
                      0.01f,
                      "Compiled bank manual cutoff identity mismatch",
                      "Compiled bank manual cutoff descriptor mismatch"));
    {
        Step pitch;
        pitch.count = 22269;
        Expectation e;
        e.id = "sceneManualCustomPitchV93";
        e.hostIndex = 22268;
        // A toggle has no range or names to compare, so being an AudioParameterBool and having a
        // normalised default of 0, which is off, is all that is asked. The range sentence then
        // serves for a wrong default.
        e.kind = Kind::toggle;
        pitch.expectations.push_back (withMessages (
            e, "Compiled bank CUSTOM pitch descriptor mismatch", "Compiled bank CUSTOM pitch descriptor mismatch"));
        add (std::move (pitch));
    }
    add (sharedRun (22561, 4));
    add (sharedRun (22592, 5));
    add (sharedRun (23039, 6));
    {
        Step lfo;
        lfo.count = 23055;
        // The host order is two blocks of eight, rate laws at 23039 to 23046 and sync grids at
        // 23047 to 23054, but the expectations are listed in pairs per LFO. Each one carries its
        // own host index, so the check is unaffected, yet appendedParameters receives these
        // sixteen in pair order rather than host order.
        for (int n = 1; n <= 8; ++n)
        {
            lfo.expectations.push_back (
                withMessages (choice (unit ("lfo{n}RateLawV199", n), 23039 + n - 1, { "Vector", "Spectrum" }),
                              "Compiled bank LFO rate contour descriptor mismatch",
                              "Compiled bank LFO rate contour descriptor mismatch"));
            lfo.expectations.push_back (withMessages (choice (unit ("lfo{n}SyncGridV200", n),
                                                              23047 + n - 1,
                                                              { "All divisions", "Straight", "Triplet", "Dotted" }),
                                                      "Compiled bank Spectrum sync grid descriptor mismatch",
                                                      "Compiled bank Spectrum sync grid descriptor mismatch"));
        }
        add (std::move (lfo));
    }
    add (choiceStep (23059,
                     23055,
                     "osc{n}PartialEdgesV201",
                     1,
                     4,
                     { "Classic", "Clean" },
                     "Compiled bank harmonic modulator descriptor mismatch"));
    add (choiceStep (23075,
                     23059,
                     "fxSlot{n}TankWidthLawV202",
                     1,
                     16,
                     { "Stereo width", "Mid/side balance" },
                     "Compiled bank reverb width descriptor mismatch"));
    add (choiceStep (23079,
                     23075,
                     "osc{n}PartialStereoV203",
                     1,
                     4,
                     { "Classic", "Centered motion" },
                     "Compiled bank harmonic motion panning descriptor mismatch"));
    add (choiceStep (23080,
                     23079,
                     "audioGraphPostSendLawV204",
                     1,
                     1,
                     { "Curved", "Linear" },
                     "Compiled bank post-main send descriptor mismatch"));
    add (choiceStep (23088,
                     23080,
                     "lfo{n}FirstNoteV205",
                     1,
                     8,
                     { "Use trigger setting", "First note" },
                     "Compiled bank first-note trigger descriptor mismatch"));
    add (sharedRun (23320, 7));
    {
        auto lumen = choiceStep (23356,
                                 23352,
                                 "filter{n}LumenCircuitV211",
                                 1,
                                 4,
                                 { "Off", "Resonant high-pass 6" },
                                 "Compiled bank Lumen filter circuit descriptor mismatch");
        // Turns the choice step into a mixed one. runOf ends the run at the first expectation's
        // host index, so 23352 serves both as the start of the four choices and as the end of the
        // run.
        lumen.runDigest = 8; // 23320..23351 first, by the shared routine
        lumen.descriptorRun = true;
        lumen.sharedRoutine = true;
        add (std::move (lumen));
    }
    add (sharedRun (23368, 9));
    add (sharedRun (23376, 10));
    add (choiceStep (23380,
                     23376,
                     "osc{n}LumenWindowGainV214",
                     1,
                     4,
                     { "Classic", "Additive" },
                     "Compiled bank Lumen window gain descriptor mismatch"));
    add (sharedRun (23396, 11));
    // No plain default is set, so the normalised default must be exactly 0, which in the range -1
    // to 1 is -1. Interval and skew are left unchecked.
    add (unitStep (
        23400,
        23396,
        1,
        4,
        [] (int n, int index) { return floating (unit ("mseg{n}FunctionRateV216", n), index, -1.0f, 1.0f); },
        "Compiled bank Function rate descriptor mismatch",
        nullptr));
    // Each part is the id's tail, then start, end and plain default. Step and skew of these
    // controls are not compared, and the defaults need only lie within the stated tolerance.
    add (partStep (23416,
                   23400,
                   "osc{n}LumenResonator",
                   1,
                   4,
                   { { "MixV217", 0, 100, 0 },
                     { "CoarseV217", -36, 36, 0 },
                     { "ResonanceV217", 0, 100, 30 },
                     { "InharmonicityV217", -100, 100, 0 } },
                   0.0001f,
                   "Compiled bank Lumen resonator descriptor mismatch"));
    add (partStep (23544,
                   23416,
                   "fxSlot{n}StackUnison",
                   1,
                   16,
                   { { "V218", 0, 1, 0 },
                     { "P1V218", 1, 8, 5 },
                     { "P2V218", 0, 100, 30 },
                     { "P3V218", 0, 1, 0.5f },
                     { "P4V218", 0, 100, 100 },
                     { "P5V218", 10, 20000, 20 },
                     { "P6V218", 20, 22000, 20000 },
                     { "P7V218", 0, 1, 1 } },
                   0.001f,
                   "Compiled bank Stack Unison descriptor mismatch"));
    add (partStep (23568,
                   23544,
                   "env{n}AudioFollow",
                   5,
                   8,
                   { { "ModeV219", 0, 1, 0 },
                     { "InputV219", 0, 8, 0 },
                     { "GainV219", 0, 24, 0 },
                     { "AttackV219", 0, 1000, 5 },
                     { "ReleaseV219", 5, 10000, 300 },
                     { "ThresholdV219", -50, 0, -50 } },
                   0.001f,
                   "Compiled bank Audio Follow descriptor mismatch"));
    {
        Step scale;
        scale.count = 23576;
        // Quantize and scale alternate per oscillator: oscillator 1 has 23568 and 23569,
        // oscillator 4 has 23574 and 23575. The scale's default is the top of its range, 4095,
        // while quantize defaults to 0.
        for (int n = 1; n <= 4; ++n)
        {
            auto quantize =
                plainDefault (floating (unit ("osc{n}PitchQuantizeV220", n), 23568 + 2 * (n - 1), 0, 1), 0, 0.001f);
            auto pitchScale =
                plainDefault (floating (unit ("osc{n}PitchScaleV220", n), 23569 + 2 * (n - 1), 0, 4095), 4095, 0.001f);
            // floating leaves the interval unchecked, so whole-number steps have to be asked for
            // explicitly on both.
            quantize.interval = pitchScale.interval = 1.0f;
            scale.expectations.push_back (withMessages (quantize,
                                                        "Compiled bank Pitch Scale descriptor mismatch",
                                                        "Compiled bank Pitch Scale descriptor mismatch"));
            scale.expectations.push_back (withMessages (pitchScale,
                                                        "Compiled bank Pitch Scale descriptor mismatch",
                                                        "Compiled bank Pitch Scale descriptor mismatch"));
        }
        add (std::move (scale));
    }
    add (partStep (23588,
                   23576,
                   "lfo{n}Lumen",
                   1,
                   4,
                   { { "ShapeV221", -1, 3, -1 }, { "SmoothV221", -1, 4000, -1 }, { "SeedV221", 0, 16777215, 0 } },
                   0.001f,
                   "Compiled bank Lumen LFO descriptor mismatch"));
    add (unitStep (
        23596,
        23588,
        1,
        8,
        [] (int n, int index)
        {
            // The end of the range is 2^24 - 1, and a float holds every whole number up to there
            // exactly, so steps of 1 stay distinct over the whole range.
            auto e = floating (unit ("lfo{n}ShiftSeedV222", n), index, 0.0f, 16777215.0f);
            e.interval = 1.0f;
            return e;
        },
        "Compiled bank Shift Seed descriptor mismatch",
        nullptr));
    add (unitStep (
        23600,
        23596,
        1,
        4,
        [] (int n, int index)
        {
            // The normalised default of 0 stands for the start of the range, so the expected plain
            // default is -1.
            auto e = floating (unit ("osc{n}LumenGrainStartWidthV223", n), index, -1.0f, 100.0f);
            e.interval = 0.001f;
            return e;
        },
        "Compiled bank Grain Start Width descriptor mismatch",
        nullptr));
    add (choiceStep (23616,
                     23600,
                     "fxSlot{n}ShimmerWidthLawV224",
                     1,
                     16,
                     { "Saved Shimmer", "Lumen Shimmer" },
                     "Compiled bank Shimmer width descriptor mismatch"));
    {
        Step sync;
        sync.count = 23624;
        for (int n = 1; n <= 4; ++n)
        {
            auto position = floating (unit ("mseg{n}FunctionSyncV225", n), 23616 + 2 * (n - 1), -1.0f, 1.0f);
            position.interval = 0.000001f;
            // Stating the skew makes the range count as linear and also turns on the symmetric
            // skew check, which floating parameters skip otherwise.
            position.skew = 1.0f;
            sync.expectations.push_back (withMessages (position,
                                                       "Compiled bank Function Sync descriptor mismatch",
                                                       "Compiled bank Function Sync descriptor mismatch"));
            // The grid's own default is its second choice ("Straight"), as the parameter model gives it.
            sync.expectations.push_back (withMessages (choice (unit ("mseg{n}FunctionSyncGridV225", n),
                                                               23617 + 2 * (n - 1),
                                                               { "All", "Straight", "Triplet", "Dotted" },
                                                               1.0f / 3.0f),
                                                       "Compiled bank Function Sync grid descriptor mismatch",
                                                       "Compiled bank Function Sync grid descriptor mismatch"));
        }
        add (std::move (sync));
    }
    {
        Step reverb;
        reverb.count = 23636;
        const char* identity = "Compiled bank Reverb filter identity/default mismatch";
        for (int n = 1; n <= 4; ++n)
        {
            // Each filter has three neighbours, its circuit choice and then the two controls.
            // Filter 1 has 23624 to 23626 and filter 4 ends at 23635, one below the count.
            const int index = 23624 + 3 * (n - 1);
            auto circuit =
                withMessages (choice (unit ("filter{n}ReverbP1V226", n), index, { "Saved filter", "Lumen Reverb" }),
                              identity,
                              "Compiled bank Reverb filter range mismatch");
            circuit.choiceMessage = "Compiled bank Reverb filter circuit mismatch";
            circuit.defaultMessage = identity;
            reverb.expectations.push_back (circuit);

            // k = 0 gives the id ending in P2V226 with range 0 to 100, and k = 1 gives P3V226 with
            // range 0 to 48. A wrong default of either is reported with the identity sentence, and
            // only a wrong range with the range one.
            for (int k = 0; k < 2; ++k)
            {
                auto control = floating (unit ("filter{n}ReverbP", n) + juce::String (k + 2) + "V226",
                                         index + 1 + k,
                                         0.0f,
                                         k == 0 ? 100.0f : 48.0f);
                control.interval = 0.001f;
                control.skew = 1.0f;
                auto checked = withMessages (control, identity, "Compiled bank Reverb filter range mismatch");
                checked.defaultMessage = identity;
                reverb.expectations.push_back (checked);
            }
        }
        add (std::move (reverb));
    }
    add (choiceStep (23639,
                     23636,
                     "env{n}GrainTriggerV227",
                     2,
                     4,
                     { "Saved gate", "OSC A grains", "OSC B grains", "OSC C grains", "OSC D grains" },
                     "Compiled bank grain-envelope trigger descriptor mismatch"));
    add (choiceStep (23643,
                     23639,
                     "osc{n}LumenWindowOrderV228",
                     1,
                     4,
                     { "Before profile", "After profile" },
                     "Compiled bank harmonic window order descriptor mismatch"));
    add (choiceStep (23647,
                     23643,
                     "osc{n}LumenResonatorModelV229",
                     1,
                     4,
                     { "Saved eight-band", "Harmonic six-band" },
                     "Compiled bank sample resonator circuit descriptor mismatch"));
    add (choiceStep (23651,
                     23647,
                     "osc{n}LumenSourceLevelsV230",
                     1,
                     4,
                     { "Saved overlap gain", "Lumen source levels" },
                     "Compiled bank sample source level descriptor mismatch"));
    add (choiceStep (23652,
                     23651,
                     "audioGraphCascadeV231",
                     1,
                     1,
                     { "Saved returns", "Main into Bus 2" },
                     "Compiled bank FX cascade descriptor mismatch"));
    add (choiceStep (23656,
                     23652,
                     "osc{n}LumenSmoothLevelsV232",
                     1,
                     4,
                     { "Saved direct", "Smooth 2 ms" },
                     "Compiled bank source gain smoothing descriptor mismatch"));
    add (choiceStep (23660,
                     23656,
                     "osc{n}LumenNormaliseSampleV233",
                     1,
                     4,
                     { "Preserve file level", "Peak normalise" },
                     "Compiled bank sample normalisation descriptor mismatch"));
    add (choiceStep (23661,
                     23660,
                     "filter34Input",
                     1,
                     1,
                     { "Source routes", "Main sum after Filters 1 / 2" },
                     "Compiled bank Filters 3 / 4 input descriptor mismatch"));
    return steps;
}

// The table is built on the first call, and C++ makes that initialisation safe when several
// threads arrive together. Nothing changes it afterwards, so the references handed out stay valid
// and can be read without a lock.
const std::vector<Step>& steps()
{
    static const std::vector<Step> table = buildSteps();
    return table;
}

/** The run of a digest step: [previous count, count), except the Lumen filter
    step, whose run ends before its four named choices. */
CompiledDigestRun runOf (const Step& step, int previousCount)
{
    // For the Lumen step the previous count is 23320 and the first choice sits at 23352, so the
    // run is [23320, 23352), 32 parameters. The expectations' first entry must therefore be the
    // one with the lowest host index, and the run must come before it in host order.
    return { previousCount,
             step.expectations.empty() ? step.count : step.expectations.front().hostIndex,
             step.descriptorRun };
}

// The expected value has to be the second argument, since only a NaN there means unchecked. The
// isnan test is needed because NaN is not equal to anything, itself included, so a plain
// comparison would reject every unchecked field.
bool same (float a, float b)
{
    return std::isnan (b) || a == b;
}

using Bank = CompiledFactoryBank;

// Returns false so that a check can record its sentence and leave in one statement. The callers
// return at once, so the message describes the first mismatch in checking order.
bool fail (Bank::Validation& v, const juce::String& text)
{
    *v.message = text;
    return false;
}

/** The parameter of `id` when the host list holds exactly it at `hostIndex`. */
juce::RangedAudioParameter* found (Bank::Validation& v, const juce::String& id, int hostIndex)
{
    // The host parameter at hostIndex is the one a lookup by id finds when it
    // has this id and no earlier host parameter has it (see repeatsEarlierId).
    const auto& host = *v.hostParameters;
    // The bounds come first because they guard both the repeat table and getUnchecked, which does
    // no range check of its own in release builds.
    if (hostIndex < 0 || hostIndex >= host.size() || v.repeatsEarlierId[(size_t) hostIndex])
        return nullptr;

    auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (host.getUnchecked (hostIndex));
    return parameter != nullptr && parameter->paramID == id ? parameter : nullptr;
}

// Checks type, then names or range, then default, and reports only the first that is wrong. The
// order matters: the range and default are read through the pointer, which may be used only once
// the type test has ruled out null.
bool checkExpectation (Bank& bank, Bank::Validation& v, const Expectation& e)
{
    const auto suffix = e.messageNamesId ? e.id : juce::String();
    const auto rangeMessage = e.rangeMessage + suffix;
    const auto defaultMessage = (e.defaultMessage.isNotEmpty() ? e.defaultMessage : e.rangeMessage) + suffix;
    const auto choiceMessage = (e.choiceMessage.isNotEmpty() ? e.choiceMessage : e.rangeMessage) + suffix;
    auto* parameter = found (v, e.id, e.hostIndex);

    const bool rightKind =
        parameter != nullptr && (e.kind == Kind::numeric ||
                                 (e.kind == Kind::floating && dynamic_cast<juce::AudioParameterFloat*> (parameter)) ||
                                 (e.kind == Kind::choice && dynamic_cast<juce::AudioParameterChoice*> (parameter)) ||
                                 (e.kind == Kind::toggle && dynamic_cast<juce::AudioParameterBool*> (parameter)));

    if (!rightKind)
        return fail (v, e.identityMessage + suffix);

    const auto& range = parameter->getNormalisableRange();
    const auto normalisedDefault = parameter->getDefaultValue();

    if (e.kind == Kind::choice)
    {
        if (static_cast<juce::AudioParameterChoice*> (parameter)->choices != e.choices)
            return fail (v, choiceMessage);
    }
    else if (e.kind != Kind::toggle)
    {
        // Floats are compared exactly because both sides are meant to come from the same literals;
        // a range that differs in the last bit is a mismatch. A symmetric skew is refused for
        // every numeric parameter, but for a floating one only if its skew was stated.
        if (range.start != e.start || range.end != e.end || !same (range.interval, e.interval) ||
            !same (range.skew, e.skew) || (e.kind == Kind::numeric && range.symmetricSkew) ||
            (e.kind == Kind::floating && !std::isnan (e.skew) && range.symmetricSkew))
            return fail (v, rangeMessage);
    }

    // The exact comparison is between normalised values, the tolerant one between plain values in
    // the parameter's own unit. For the default of 1500 with tolerance 0.001, a converted
    // 1500.0005 passes and 1500.01 fails.
    const bool defaultHolds =
        std::isnan (e.plainTolerance)
            ? normalisedDefault == e.normalisedDefault
            : std::abs (parameter->convertFrom0to1 (normalisedDefault) - e.plainDefault) <= e.plainTolerance;
    if (!defaultHolds)
        return fail (v, defaultMessage);

    // Reached only after every check has passed. Parameters added before a later mismatch stay in
    // the list, as nothing here takes them out again.
    bank.appendedParameters.push_back (parameter);
    return true;
}

/** Mode names and four controls of every slot's Tone Filter, against the effect type catalogue. */
bool checkToneFilter (Bank& bank, Bank::Validation& v)
{
    constexpr int toneFilterType = 33;
    constexpr int firstHostIndex = 10517;
    constexpr int parametersPerSlot = 5;
    constexpr float cutoffCentreHz = 1100.0f;
    constexpr float plainTolerance = 0.011f;
    const auto& info = getFxTypeInfo (toneFilterType);

    // Has to come before the loops, which read controls 0 to 3 of the catalogue entry and expect
    // exactly five parameters per slot.
    if (info.controlCount != 4)
        return fail (v, "Compiled bank Tone Filter control count mismatch");

    juce::StringArray modes;
    for (int m = 0; m < info.modeCount; ++m)
        modes.add (info.modeNames[(size_t) m]);

    for (int n = 1; n <= 16; ++n)
    {
        const auto prefix = "fxSlot" + juce::String (n) + info.key;
        // The mode comes first and controls P1 to P4 follow it. Slot 1 takes 10517 to 10521 and
        // slot 16 takes 10592 to 10596.
        const int slotIndex = firstHostIndex + parametersPerSlot * (n - 1);
        auto* mode = dynamic_cast<juce::AudioParameterChoice*> (found (v, prefix + "Mode", slotIndex));

        // The cast to the base class is needed because JUCE overrides getDefaultValue as a private
        // member of AudioParameterChoice. The number of names is compared here and their text
        // next, so a missing mode and a changed order get different sentences.
        if (mode == nullptr || static_cast<juce::AudioProcessorParameter*> (mode)->getDefaultValue() != 0.0f ||
            mode->choices.size() != modes.size())
            return fail (v, "Compiled bank Tone Filter mode identity mismatch");
        if (mode->choices != modes)
            return fail (v, "Compiled bank Tone Filter mode order mismatch");
        bank.appendedParameters.push_back (mode);

        for (int k = 1; k <= 4; ++k)
        {
            auto* control = found (v, prefix + "P" + juce::String (k), slotIndex + k);
            if (control == nullptr)
                return fail (v, "Compiled bank Tone Filter control identity mismatch");

            // Catalogue rows keep the parameter's step in their curve value.
            const auto& row = info.controls[(size_t) (k - 1)];
            const auto& range = control->getNormalisableRange();
            // Only P1 is skewed, by the formula of JUCE's setSkewForCentre, so that 1100 lies at
            // the middle of the control. A row of 20 to 20000, for instance, would give log(0.5) /
            // log(1080 / 19980), about 0.238. The centre has to lie inside the row's range for the
            // logarithm to be usable.
            const float skew =
                k == 1 ? std::log (0.5f) / std::log ((cutoffCentreHz - row.minimum) / (row.maximum - row.minimum))
                       : 1.0f;

            // Range values and skew must match to the last bit, so the skew above has to be worked
            // out in float just as the parameter's own is. Only the default has a tolerance,
            // because it passes through the skewed conversion.
            if (range.start != row.minimum || range.end != row.maximum || range.interval != row.curve ||
                range.symmetricSkew || range.skew != skew ||
                std::abs (control->convertFrom0to1 (control->getDefaultValue()) - row.defaultValue) > plainTolerance)
                return fail (v, "Compiled bank Tone Filter default/range mismatch");

            bank.appendedParameters.push_back (control);
        }
    }

    return true;
}

/** The identity of every parameter of a run (a ranged parameter that its own
    id finds, an id not seen before), appended as it passes; its text of id or
    descriptor lines in `text`. */
bool collectRun (
    Bank& bank, Bank::Validation& v, CompiledDigestRun run, const juce::String& identityMessage, std::string& text)
{
    const auto& host = *v.hostParameters;

    for (int index = run.first; index < run.end; ++index)
    {
        // An index beyond the host list gives null rather than a read out of range, and the null
        // test below stops before the repeat table is read at that index.
        auto* parameter = index < host.size() ? dynamic_cast<juce::RangedAudioParameter*> (host[index]) : nullptr;

        // The set keeps a view into the parameter's own id text, not a copy, so the parameters
        // must outlive it. It belongs to the validation and lasts across runs, so an id that an
        // earlier run inserted fails here too. The insertion is itself the test: second is false
        // when the id was already there.
        if (parameter == nullptr || v.repeatsEarlierId[(size_t) index] ||
            !v.idSet.insert (std::string_view (parameter->paramID.toRawUTF8())).second)
            return fail (v, identityMessage);

        if (run.descriptors)
        {
            appendCompiledDescriptorLine (text, *parameter);
        }
        else
        {
            // The line end closes each id, so ids "ab", "c" and "a", "bc" give different texts.
            // The expected digest covers these bytes in host order, and swapping two parameters
            // changes it.
            text += parameter->paramID.toRawUTF8();
            text += '\n';
        }
        // Happens before the digest is known, so when the digest then fails, the run's parameters
        // are already in the list.
        bank.appendedParameters.push_back (parameter);
    }

    return true;
}

/** A run checked inline, with its own identity and digest sentences. */
bool checkInlineRun (Bank& bank, Bank::Validation& v, const Step& step, CompiledDigestRun run)
{
    std::string text;
    if (!collectRun (bank, v, run, step.runIdentityMessage, text))
        return false;

    // runDigest is used as an index without a check, so it must stay within the expected digests;
    // checkInlineRun is called only for steps where it is 0 or more.
    if (compiledTextHasDigest (text, getCompiledBankExpectations().runDigests[(size_t) step.runDigest]))
        return true;

    // On failure the digest of the text found is worked out again for the message, but only for a
    // step that asks for it; the others add an empty string.
    const auto digest =
        step.digestMessageNamesDigest ? juce::String (sha256Hex (text.data(), text.size())) : juce::String();
    return fail (v, step.runDigestMessage + digest);
}

} // namespace

// Gives the parameter totals at which a layout is complete, in rising order: 8302, 10481, 10483
// and so on up to 23661. The starting 8270 is not in the list.
const std::vector<int>& compiledLayoutHistoryCounts()
{
    static const std::vector<int> counts = []
    {
        std::vector<int> list;
        for (const auto& step : steps())
            list.push_back (step.count);
        return list;
    }();
    return counts;
}

// Entry i is the run whose text expected digest i covers. The table must use each index from 0 to
// 11 exactly once: an index of 12 would write outside the array, and an unused one would leave an
// empty run from 0 to 0.
const std::array<CompiledDigestRun, 12>& compiledDigestRuns()
{
    static const std::array<CompiledDigestRun, 12> runs = []
    {
        std::array<CompiledDigestRun, 12> list{};
        // Follows the same walk as runLayoutHistory so both find the same runs. The first step has
        // no run, so the first one recorded starts at 8302: entry 0 is [8302, 10481) and entry 1
        // is [10601, 17804).
        int previous = 8270;
        for (const auto& step : steps())
        {
            if (step.runDigest >= 0)
                list[(size_t) step.runDigest] = runOf (step, previous);
            // Updated for every step, not just those with a run, because a run begins after
            // whatever step precedes it.
            previous = step.count;
        }
        return list;
    }();
    return runs;
}

namespace
{

/** Appends the choice names joined with U+001F (one byte in UTF-8), the text of a choice digest. */
void appendJoinedChoices (std::string& text, const juce::AudioParameterChoice& choice)
{
    // Without a separator the lists "AB", "C" and "A", "BC" would join to the same text and share
    // a digest. It stands only between names, so a list of one name is just that name.
    constexpr char kSeparator = '\x1f';
    for (int i = 0; i < choice.choices.size(); ++i)
    {
        if (i > 0)
            text += kSeparator;
        text += choice.choices[i].toRawUTF8();
    }
}

std::string joinedChoices (const juce::AudioParameterChoice& choice)
{
    std::string text;
    appendJoinedChoices (text, choice);
    return text;
}

/** Texts whose digest was found, by that digest. Only a text that matched the
    digest asked for is kept, so it holds at most one text per digest of the
    tables in use. */
struct VerifiedTexts
{
    // Guards byDigest, which every bank in the process shares.
    std::mutex lock;
    std::unordered_map<std::string, std::string> byDigest;
};

VerifiedTexts& verifiedTexts()
{
    static VerifiedTexts texts;
    return texts;
}

} // namespace

// Gives the digest of the joined names, or an empty string for a parameter that is not a choice. A
// choice with no names still gets a digest, that of the empty text, so the two cases stay apart.
std::string compiledChoiceDigest (const juce::RangedAudioParameter& parameter)
{
    const auto* choice = dynamic_cast<const juce::AudioParameterChoice*> (&parameter);
    if (choice == nullptr)
        return {};

    const auto joined = joinedChoices (*choice);
    return sha256Hex (joined.data(), joined.size());
}

// Compares the whole text with one already proven for this digest and hashes only when that fails,
// so checking the same layout again costs a text comparison instead of a SHA-256. The digests are
// compared as text, so expectedDigest must be written exactly as sha256Hex writes it.
bool compiledTextHasDigest (std::string_view text, std::string_view expectedDigest)
{
    auto& verified = verifiedTexts();
    std::string digest (expectedDigest);

    {
        const std::scoped_lock held (verified.lock);
        const auto found = verified.byDigest.find (digest);
        // The text is compared, not just the digest looked up: knowing a digest says nothing about
        // the text in hand. A different text falls through to the hash below.
        if (found != verified.byDigest.end() && found->second == text)
            return true;
    }

    // Hashed outside the lock: two constructing threads may both hash a new
    // text, and the first to finish keeps it.
    if (sha256Hex (text.data(), text.size()) != expectedDigest)
        return false;

    const std::scoped_lock held (verified.lock);
    // try_emplace leaves an entry that another thread added in the meantime as it is. The text is
    // copied into the table, as the view may point to a caller's temporary string.
    verified.byDigest.try_emplace (std::move (digest), text);
    return true;
}

bool compiledChoicesHaveDigest (const juce::RangedAudioParameter& parameter, std::string_view expectedDigest)
{
    const auto* choice = dynamic_cast<const juce::AudioParameterChoice*> (&parameter);
    // A parameter that is not a choice matches only when no digest is expected. The reverse does
    // not hold: a choice checked against an empty digest fails, since a hash is never empty.
    if (choice == nullptr)
        return expectedDigest.empty();

    return compiledTextHasDigest (joinedChoices (*choice), expectedDigest);
}

void appendCompiledDescriptorLine (std::string& text, const juce::RangedAudioParameter& parameter)
{
    // A TAB and the eight lower-case hex digits of the float's bit pattern,
    // most significant first (what "%08x" writes, without the formatter's cost:
    // this runs for every appended parameter of every binding).
    const auto bits = [&text] (float value)
    {
        // Bit patterns keep the text exact, with no rounding or locale: 1.0 is written as 3f800000
        // and 0.5 as 3f000000. They also separate 0.0 (00000000) from -0.0 (80000000), which an
        // ordinary float comparison treats as equal.
        constexpr int kHexDigits = 8;
        uint32_t pattern = 0;
        std::memcpy (&pattern, &value, sizeof (pattern));
        char field[1 + kHexDigits];
        field[0] = '\t';
        // d counts hex digits from the lowest, so they are filled in from the right: d = 0 goes to
        // field[8] and d = 7 to field[1], just after the TAB. Shifting the integer makes the text
        // the same on either byte order.
        for (int d = 0; d < kHexDigits; ++d)
            field[kHexDigits - d] = "0123456789abcdef"[(pattern >> (4 * d)) & 0xfu];
        text.append (field, sizeof (field));
    };

    const auto& range = parameter.getNormalisableRange();
    // The digests cover these exact bytes, so the order and form of the fields are fixed: id,
    // normalised default, start, end, interval, skew, symmetric flag, choices. Adding or moving
    // one would change the digest of every descriptor run.
    text += parameter.paramID.toRawUTF8();
    bits (parameter.getDefaultValue());
    bits (range.start);
    bits (range.end);
    bits (range.interval);
    bits (range.skew);
    // The TAB after the flag is written for every kind of parameter, so a line without choices
    // ends in a TAB and a line end. A toggle and a choice thus have the same number of fields.
    text += range.symmetricSkew ? "\t1\t" : "\t0\t";

    if (const auto* choice = dynamic_cast<const juce::AudioParameterChoice*> (&parameter))
        appendJoinedChoices (text, *choice);

    text += '\n';
}

// The same line as a string of its own; the appending form lets collectRun build a long run in one
// buffer.
std::string compiledDescriptorLine (const juce::RangedAudioParameter& parameter)
{
    std::string line;
    appendCompiledDescriptorLine (line, parameter);
    return line;
}

// Checks the run [firstHostIndex, endHostIndex) for the steps marked sharedRoutine. collectRun
// must succeed first, since it builds the text that is then compared with the digest.
bool CompiledFactoryBank::checkAppendedDescriptors (int firstHostIndex, int endHostIndex, const char* expectedDigest)
{
    // Dereferenced without a test, so this may be called only while validation is set, which
    // runLayoutHistory does for the length of its walk.
    auto& v = *validation;
    std::string text;

    if (!collectRun (*this,
                     v,
                     { firstHostIndex, endHostIndex, true },
                     "Compiled bank reference control identity mismatch",
                     text))
        return false;

    if (!compiledTextHasDigest (text, expectedDigest))
        return fail (v, "Compiled bank appended descriptor mismatch");

    return true;
}

bool runLayoutHistory (CompiledFactoryBank& bank, CompiledFactoryBank::Validation& v, int hostCount)
{
    // The number of parameters before the first step. The lambda below captures it by reference
    // and so sees the value left by the last step that passed.
    int previous = 8270;
    // Lends the validation to the bank for checkAppendedDescriptors, which does not receive it as
    // an argument. Both ways out of the loop clear it again, so the bank keeps no pointer to an
    // object that belongs to the caller.
    bank.validation = &v;
    const auto& expected = getCompiledBankExpectations().runDigests;

    const auto passes = [&] (const Step& step)
    {
        // Returns straight away, so a run or expectations put on a Tone Filter step would not be
        // checked.
        if (step.toneFilter)
            return checkToneFilter (bank, v);

        if (step.runDigest >= 0)
        {
            // The run comes before the expectations because it lies before them in host order,
            // which also keeps appendedParameters in that order for the Lumen step.
            const auto run = runOf (step, previous);
            const bool runPasses =
                step.sharedRoutine
                    ? bank.checkAppendedDescriptors (run.first, run.end, expected[(size_t) step.runDigest])
                    : checkInlineRun (bank, v, step, run);
            if (!runPasses)
                return false;
        }

        for (const auto& e : step.expectations)
            if (!checkExpectation (bank, v, e))
                return false;

        return true;
    };

    for (const auto& step : steps())
    {
        // A host built for an earlier layout ends the walk without an error. With 10500 parameters
        // the step of count 10500 is still checked and the one of 10505 ends the loop. A step is
        // checked whole or not at all, so parameters past the last complete step are not looked at
        // here.
        if (step.count > hostCount)
            break;

        if (!passes (step))
        {
            bank.validation = nullptr;
            return false;
        }

        // Moves on only after the step has passed, since the lambda needs the old value to find
        // that step's run.
        previous = step.count;
    }

    bank.validation = nullptr;
    return true;
}

} // namespace velmor
