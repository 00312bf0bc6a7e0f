// Rack edits made in a processor as the editor makes them, saved, and
// restored into the built Velmora.vst3: the echoes of a short note arrive at
// the Character Delay's time, the Space Reverb "Hall" leaves a tail between
// and after them, and after "Clear FX rack" the same note plays dry.

#include "HostedSlotFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

namespace
{

using namespace hosttest;

constexpr int note = 60;
constexpr int characterDelayType = 15;
constexpr int cleanEchoVariant = 8;   // a plain repeat, without tape wobble
constexpr double cleanEchoMs = 365.0; // its delay time
constexpr int spaceReverbType = 14;
constexpr int hallVariant = 1;
constexpr double heldSeconds = 0.03;
constexpr double tailSeconds = 2.5;

class HostedRackEdits : public HostedSlot
{
protected:
    /** A hosted instance restored from the state of a processor that `edit` changed. */
    void loadEditedState (const std::function<void (VelmoraAudioProcessor&)>& edit)
    {
        VelmoraAudioProcessor editor;
        edit (editor);
        loadStateOf (editor);
    }

    /** The short note and what follows it, both channels mixed. */
    std::vector<float> playShortNote() { return HostedSlot::playShortNote (note, heldSeconds, tailSeconds); }
};

/** Delay, then the hall, as the editor builds them: both added, the delay
    moved to the front of the chain and the hall put on branch B. */
void buildEchoIntoHall (VelmoraAudioProcessor& p)
{
    const int hall = p.addFxEffect (spaceReverbType, hallVariant);
    const int delay = p.addFxEffect (characterDelayType, cleanEchoVariant);
    ASSERT_EQ (hall, 0);
    ASSERT_EQ (delay, 1);
    p.reorderFxChain (delay, 0);
    p.setFxSlotBranch (hall, 1);
    // Both channels repeat at the one delay time (the variant spreads them by 10 %).
    p.setParameterIfChanged ("fxSlot2EchoP5", 0.0f);
}

/** A plucked Init sound: the note stops within a few milliseconds of its release. */
void shortRelease (VelmoraAudioProcessor& p)
{
    p.setParameterIfChanged ("releaseMs", 1.0f);
}

TEST_F (HostedRackEdits, EchoesArriveAtTheDelayTimeAndTheHallRingsOn)
{
    loadEditedState (shortRelease);
    const auto dry = playShortNote();

    loadEditedState (
        [] (VelmoraAudioProcessor& p)
        {
            shortRelease (p);
            buildEchoIntoHall (p);
        });
    const auto restored = pluginStateOf (*instance);
    ASSERT_NE (restored, nullptr);
    const auto* rack = restored->getChildByName ("FxRackState");
    ASSERT_NE (rack, nullptr);
    EXPECT_EQ (rack->getIntAttribute ("position1"), 1) << "the delay leads the chain";
    EXPECT_EQ (rack->getIntAttribute ("position2"), 0);
    EXPECT_EQ (rack->getIntAttribute ("slot1Branch"), 1);
    const auto wet = playShortNote();

    const double dryLevel = rmsOf (dry, 0.0, heldSeconds);
    ASSERT_GT (dryLevel, 1.0e-3) << "the note sounds";

    // The first echo: the note again after the delay time.
    const double echoMs = (onsetSeconds (wet, 0.2, 0.6) - onsetSeconds (dry, 0.0, 0.2)) * 1000.0;
    EXPECT_NEAR (echoMs, cleanEchoMs, 3.0);

    // Between the note's end and its first echo, and long after the note,
    // the dry note is silent while the hall still sounds.
    const double gapFrom = 0.2, gapTo = cleanEchoMs / 1000.0 - 0.02;
    EXPECT_LT (rmsOf (dry, gapFrom, gapTo), dryLevel * 1.0e-3);
    EXPECT_GT (rmsOf (wet, gapFrom, gapTo), dryLevel * 1.0e-2);
    EXPECT_LT (rmsOf (dry, 2.0, 2.5), dryLevel * 1.0e-3);
    EXPECT_GT (rmsOf (wet, 2.0, 2.5), dryLevel * 1.0e-3);
}

TEST_F (HostedRackEdits, AfterClearingTheRackTheNoteIsDry)
{
    loadEditedState (shortRelease);
    const auto dry = playShortNote();

    loadEditedState (
        [] (VelmoraAudioProcessor& p)
        {
            shortRelease (p);
            buildEchoIntoHall (p);
            p.clearFxRack();
        });
    const auto cleared = playShortNote();

    ASSERT_EQ (cleared.size(), dry.size());
    double largest = 0.0;
    for (size_t i = 0; i < dry.size(); ++i)
        largest = std::max (largest, (double) std::abs (cleared[i] - dry[i]));
    EXPECT_LT (largest, 1.0e-6) << "the cleared rack plays the note as an empty rack does";
}

} // namespace
