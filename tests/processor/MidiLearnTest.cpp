/*
 * Drives the learn modes and the controller table of one VelmoraAudioProcessor directly, with no
 * audio block or MIDI buffer. A test starts learns, hands a controller number and value to
 * assignLearnedController, then reads the pending learns and the mapping words back. A mapping
 * word holds the parameter index plus one in its upper 32 bits and the last controller value plus
 * one in its lower 32, so zero means unbound. Learns share the processor's state, and starting one
 * can drop another, so the order of calls decides what a test sees.
 */
#include "ProcessorStateSupport.h"
#include "UserFolderSupport.h"

#include "processor/MidiMappingState.h"

#include <gtest/gtest.h>

namespace
{

using velmor::midimapping::boundWord;

// Each test gets its own processor, so no learn, binding or highlighted source carries over from
// another test. The members depend on their order: userFolder is built before the processor and
// outlives it, and parameter is looked up in the finished processor.
class MidiLearn : public testing::Test
{
protected:
    /** Arms every learn and a calibration so that a row shows what it cancels. */
    void armEverything()
    {
        auto settings = processor.unpackHardwareXySettings();
        settings.x.source = velmor::HardwareXyAxis::sourceController;
        processor.applyHardwareXySettings (settings, false);

        // The order matters because a later start can cancel an earlier learn. The macro and
        // modulation starts drop a waiting parameter learn, so it is set again after them; setting
        // it leaves the macro and modulation learns waiting. The calibration comes last because a
        // hardware XY learn would end it.
        processor.setParameterLearnTarget (parameter);
        processor.beginHardwareXyLearn (0);
        processor.beginMacroCcLearn (3);
        processor.beginModulationCcLearn();
        processor.setParameterLearnTarget (parameter);
        ASSERT_TRUE (processor.beginHardwareXyCalibration());
    }

    statetest::ScopedUserFolder userFolder;
    VelmoraAudioProcessor processor;
    const int parameter = processor.findParameterIndex ("masterGain");
};

TEST_F (MidiLearn, StartingOneLearnCancelsWhatTheTableSays)
{
    // A missing id would give a negative index, and -1 is also how the processor reports that no
    // parameter learn waits, so the checks below could not tell the two apart.
    ASSERT_GE (parameter, 0);

    processor.setParameterLearnTarget (parameter);
    processor.beginMacroCcLearn (5);
    EXPECT_EQ (processor.getParameterLearnTarget(), -1);
    EXPECT_EQ (processor.currentLearnTarget(), 5);

    // A macro learn and a modulation-controller learn wait together.
    processor.beginModulationCcLearn();
    EXPECT_EQ (processor.currentLearnTarget(), 5);
    EXPECT_TRUE (processor.isModulationCcLearnActive());

    // A hardware XY learn cancels every other learn and a calibration.
    armEverything();
    EXPECT_TRUE (processor.isHardwareXyCalibrating());
    // The return value is the axis plus one, so axis 1 gives 2. The lowest two bits of the request
    // word carry the same number, and a request word of 0 means that no learn waits.
    EXPECT_EQ (processor.beginHardwareXyLearn (1), 2);
    EXPECT_EQ (processor.getParameterLearnTarget(), -1);
    EXPECT_EQ (processor.currentLearnTarget(), -1);
    EXPECT_FALSE (processor.isModulationCcLearnActive());
    EXPECT_FALSE (processor.isHardwareXyCalibrating());
    EXPECT_EQ (processor.getHardwareXyLearnRequest() & 3u, 2u);

    // A macro or modulation learn cancels the hardware XY learn and a parameter learn only.
    armEverything();
    // Macro 1 takes the place of macro 3, which armEverything left waiting, while the modulation
    // learn and the calibration go on.
    processor.beginMacroCcLearn (1);
    EXPECT_EQ (processor.getHardwareXyLearnRequest(), 0u);
    EXPECT_EQ (processor.getParameterLearnTarget(), -1);
    EXPECT_TRUE (processor.isModulationCcLearnActive());
    EXPECT_TRUE (processor.isHardwareXyCalibrating());

    armEverything();
    processor.beginModulationCcLearn();
    EXPECT_EQ (processor.getHardwareXyLearnRequest(), 0u);
    EXPECT_EQ (processor.getParameterLearnTarget(), -1);
    EXPECT_EQ (processor.currentLearnTarget(), 3);

    // Cancelling touches its own learn only.
    armEverything();
    // Cancelling returns the macro that was waiting, here 3 from armEverything, and then -1 once
    // nothing is left. Taking the modulation learn works alike with true and then false, so one
    // learn can't be consumed twice.
    EXPECT_EQ (processor.cancelMacroCcLearn(), 3);
    EXPECT_EQ (processor.cancelMacroCcLearn(), -1);
    EXPECT_TRUE (processor.isModulationCcLearnActive());
    EXPECT_EQ (processor.getParameterLearnTarget(), parameter);
    EXPECT_TRUE (processor.takeModulationCcLearn());
    EXPECT_FALSE (processor.takeModulationCcLearn());
    EXPECT_EQ (processor.getParameterLearnTarget(), parameter);
    EXPECT_TRUE (processor.isHardwareXyCalibrating());
}

TEST_F (MidiLearn, EveryLearnStarterClearsTheHighlightedSourceAndCancelsKeepIt)
{
    struct Case
    {
        const char* name;
        void (*operation) (VelmoraAudioProcessor&);
        int expected;
    };
    // The lambdas capture nothing, which lets them convert to the plain function pointer in Case.
    // The rows run in order on one processor, so each one also checks what its predecessor left
    // behind.
    const Case cases[] = {
        { "macro learn", [] (VelmoraAudioProcessor& p) { p.beginMacroCcLearn (2); }, -1 },
        { "modulation learn", [] (VelmoraAudioProcessor& p) { p.beginModulationCcLearn(); }, -1 },
        { "XY learn", [] (VelmoraAudioProcessor& p) { p.beginHardwareXyLearn (1); }, -1 },
        { "macro cancel", [] (VelmoraAudioProcessor& p) { p.cancelMacroCcLearn(); }, 17 },
        { "modulation take", [] (VelmoraAudioProcessor& p) { p.takeModulationCcLearn(); }, 17 },
    };
    int previous = -1; // none at construction
    for (const auto& c : cases)
    {
        // The exchange plants 17 and returns the former value. The row after "macro learn" gets -1
        // back, while the one after "macro cancel" gets 17, because a cancel leaves the highlight
        // alone.
        EXPECT_EQ (processor.exchangeHighlightedModulationSource (17), previous) << c.name;
        previous = c.expected;
        c.operation (processor);
        EXPECT_EQ (processor.highlightedModulationSource(), c.expected) << c.name;
    }
}

TEST_F (MidiLearn, MacroIndexesAreClamped)
{
    // Indexes are limited to 0 to 7: -3 becomes 0 and 9 becomes 7.
    processor.beginMacroCcLearn (-3);
    EXPECT_EQ (processor.currentLearnTarget(), 0) << "a negative index waits for the first macro";
    processor.beginMacroCcLearn (9);
    EXPECT_EQ (processor.currentLearnTarget(), 7);
}

TEST_F (MidiLearn, EachHardwareXyLearnTakesANewGeneration)
{
    processor.beginHardwareXyLearn (0);
    const auto first = processor.getHardwareXyLearnRequest();
    EXPECT_EQ (first & 3u, 1u);

    EXPECT_EQ (processor.beginHardwareXyLearn (7), 2) << "axes above 1 count as Y";
    const auto second = processor.getHardwareXyLearnRequest();
    EXPECT_EQ (second & 3u, 2u);
    // The bits above the axis count the learns. If the first word is 4g + 1, the second is 4(g +
    // 1) + 2, so a repeated learn on the same axis still gives a different word.
    EXPECT_EQ ((second >> 2), (first >> 2) + 1);

    EXPECT_EQ (processor.beginHardwareXyLearn (-4), 1);
}

TEST_F (MidiLearn, MacroAndModulationControllersReadFromTheirParameters)
{
    auto* macroCc = processor.getParameterTree().getParameter ("macro3CC");
    ASSERT_NE (macroCc, nullptr);
    EXPECT_EQ (processor.macroCcNumber (2), -1) << "0 means no controller";

    // The macro parameter stores the controller number plus one, which leaves 0 free for none: 21
    // reads back as controller 20. Ids count macros from 1 and the methods from 0, so "macro3CC"
    // belongs to index 2.
    processor.setParameterIfChanged ("macro3CC", 21.0f);
    EXPECT_EQ (processor.macroCcNumber (2), 20);

    processor.beginMacroCcLearn (2);
    processor.resetMacroCc (2);
    EXPECT_EQ (processor.macroCcNumber (2), -1);
    EXPECT_EQ (processor.currentLearnTarget(), -1) << "its pending learn is cancelled";

    processor.beginMacroCcLearn (4);
    processor.resetMacroCc (2);
    EXPECT_EQ (processor.currentLearnTarget(), 4) << "another macro's learn stays";

    // Unlike the macro parameters, this one holds the controller number itself, with no offset: 74
    // stays 74.
    processor.setParameterIfChanged ("modMidiCcNumber", 74.0f);
    EXPECT_EQ (processor.modulationCcNumber(), 74);
}

//==============================================================================
struct AssignCase
{
    int controller;
    bool binds;
};

TEST_F (MidiLearn, OnlyLearnableControllersBindOrFeed)
{
    // The refused numbers are the sustain pedal, the ends of the channel mode range 120 to 127,
    // and two values outside MIDI's 0 to 127. The accepted ones sit at the edges next to them.
    const AssignCase cases[] = { { 64, false }, { 120, false }, { 127, false }, { -1, false }, { 300, false },
                                 { 119, true }, { 0, true },    { 63, true },   { 65, true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.controller);
        // A successful binding uses up the learn, so each row has to arm it again.
        processor.setParameterLearnTarget (parameter);
        EXPECT_EQ (processor.assignLearnedController (c.controller, 10), c.binds);

        if (c.binds)
        {
            // The value is stored plus one: 10 gives 11 in the lower half. The second call finds
            // no learn waiting, so it only replaces the value with 20 + 1 and keeps the parameter
            // in the upper half.
            EXPECT_EQ (processor.getMidiMappingWord (c.controller), boundWord (parameter) | 11u);
            EXPECT_TRUE (processor.assignLearnedController (c.controller, 20)) << "a bound controller is fed";
            EXPECT_EQ (processor.getMidiMappingWord (c.controller), boundWord (parameter) | 21u);
        }
        else
        {
            EXPECT_EQ (processor.getParameterLearnTarget(), parameter)
                << "a refused controller leaves the learn waiting";
            // The whole table is searched, so a number such as 300 that wrapped round to a valid
            // slot would show up here.
            for (int controller = 0; controller < 128; ++controller)
                EXPECT_EQ (processor.getMidiMappingWord (controller) >> 32, 0u) << controller;
        }

        // Frees the controller after a bound row and ends the learn that a refused row left
        // waiting, so the next row starts clean.
        processor.clearParameterMidiMappings (parameter);
    }
}

TEST_F (MidiLearn, ANewBindingReplacesTheParametersOldOne)
{
    const int other = processor.findParameterIndex ("velocityAmount");
    ASSERT_GE (other, 0);

    processor.setParameterLearnTarget (parameter);
    ASSERT_TRUE (processor.assignLearnedController (7, 5));
    processor.setParameterLearnTarget (parameter);
    ASSERT_TRUE (processor.assignLearnedController (21, 99));

    // The whole word goes to zero, including the value 5 that controller 7 had delivered. Learning
    // keeps one controller for a parameter.
    EXPECT_EQ (processor.getMidiMappingWord (7), 0u) << "the parameter lets go of controller 7";
    EXPECT_EQ (processor.getMidiMappingWord (21), boundWord (parameter) | 100u);
    EXPECT_EQ (processor.getParameterLearnTarget(), -1) << "the learn is taken";

    // Binding the controller to another parameter replaces its former one.
    processor.setParameterLearnTarget (other);
    ASSERT_TRUE (processor.assignLearnedController (21, 0));
    // A value of 0 is stored as 1, so a controller at its lowest position differs from one that
    // has sent nothing since it was bound.
    EXPECT_EQ (processor.getMidiMappingWord (21), boundWord (other) | 1u);
}

TEST_F (MidiLearn, AnUnboundControllerWithoutALearnChangesNothing)
{
    // Nothing is bound to controller 21, so the value 64 is dropped and not kept for a later
    // binding.
    EXPECT_FALSE (processor.assignLearnedController (21, 64));
    EXPECT_EQ (processor.getMidiMappingWord (21), 0u);
}

TEST_F (MidiLearn, LearnClicksOfTheEditor)
{
    processor.setParameterLearnTarget (parameter);
    EXPECT_EQ (processor.getParameterLearnTarget(), parameter);

    // An unknown id doesn't leave the former target in place: the learn that was waiting ends.
    processor.setParameterLearnTarget (processor.findParameterIndex ("noSuchParameter"));
    EXPECT_EQ (processor.getParameterLearnTarget(), -1);
    processor.setParameterLearnTarget (1 << 30);
    EXPECT_EQ (processor.getParameterLearnTarget(), -1) << "an index past the list waits for nothing";

    // The clearing mode releases every controller of the parameter and ends the learn.
    processor.setParameterLearnTarget (parameter);
    processor.assignLearnedController (7, 1);
    // The first learn was used up by binding controller 7. Arming it again gives the clearing call
    // both a binding and a waiting learn to remove.
    processor.setParameterLearnTarget (parameter);
    processor.clearParameterMidiMappings (parameter);
    EXPECT_EQ (processor.getParameterLearnTarget(), -1);
    EXPECT_EQ (processor.getMidiMappingWord (7), 0u);
}

} // namespace
