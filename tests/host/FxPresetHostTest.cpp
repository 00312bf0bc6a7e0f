// FX presets and factory racks through the built Velmora.vst3: a Character
// Delay saved from slot 3 as a .vmfx file and loaded into slot 7 of another
// processor, restored into the bundle, repeats the note at the same time and
// level; the "Ambient Send" factory rack gives a note a long tail on its
// return while "fxDryDb" sets the level of the dry note.

#include "HostedSlotFixture.h"

#include "presets/FxPresetFile.h"
#include "processor/FxPresetCommands.h"
#include "services/TemporaryFolder.h"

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
constexpr int ambientSendRack = 0;
constexpr double heldSeconds = 0.03;
constexpr double tailSeconds = 2.5;

class HostedFxPresets : public HostedSlot
{
protected:
    /** What a processor prepared by `edit` plays through the bundle after a state round trip. */
    std::vector<float> renderedBy (const std::function<void (VelmoraAudioProcessor&)>& edit)
    {
        VelmoraAudioProcessor processor;
        // A plucked Init sound: the note stops within a few milliseconds of its release.
        processor.setParameterIfChanged ("releaseMs", 1.0f);
        edit (processor);
        loadStateOf (processor);
        return playShortNote (note, heldSeconds, tailSeconds);
    }

    velmor::test::TemporaryFolder folder;
};

/** A clean Character Delay in slot 3, both channels at the one delay time. */
void delayInSlot3 (VelmoraAudioProcessor& p)
{
    p.applyFactoryFxVariation (2, characterDelayType, cleanEchoVariant, false, true);
    // The variant spreads the channels by 10 %; the spread at 0 repeats both together.
    p.setParameterIfChanged ("fxSlot3EchoP5", 0.0f);
}

TEST_F (HostedFxPresets, ADelaySavedFromSlot3AndLoadedIntoSlot7RepeatsTheSameEchoes)
{
    const auto dry = renderedBy ([] (VelmoraAudioProcessor&) {});
    const auto file = folder.child ("Character Delay.vmfx");
    const auto original = renderedBy (
        [&] (VelmoraAudioProcessor& p)
        {
            delayInSlot3 (p);
            ASSERT_TRUE (velmor::saveFxPresetFile (p, 2, false, file));
        });
    ASSERT_TRUE (file.existsAsFile());

    const auto loaded = renderedBy (
        [&] (VelmoraAudioProcessor& p)
        {
            ASSERT_TRUE (velmor::loadFxPresetFile (p, 6, false, file));
            ASSERT_EQ (p.getFxSlotType (6), characterDelayType);
            ASSERT_EQ (p.getFxSlotType (2), 0);
        });
    const auto restored = pluginStateOf (*instance);
    ASSERT_NE (restored, nullptr);

    const double dryLevel = rmsOf (dry, 0.0, heldSeconds);
    ASSERT_GT (dryLevel, 1.0e-3) << "the note sounds";
    const double dryOnset = onsetSeconds (dry, 0.0, 0.2);

    for (const auto* wet : { &original, &loaded })
    {
        const double echoMs = (onsetSeconds (*wet, 0.2, 0.6) - dryOnset) * 1000.0;
        EXPECT_NEAR (echoMs, cleanEchoMs, 3.0);
        EXPECT_GT (rmsOf (*wet, 0.3, 0.45), dryLevel * 0.1) << "the echo is there";
    }
    EXPECT_LT (rmsOf (dry, 0.3, 0.45), dryLevel * 1.0e-3);

    // Slot 7 plays what slot 3 played.
    const double echoLevel = rmsOf (original, 0.3, 0.45);
    EXPECT_NEAR (rmsOf (loaded, 0.3, 0.45), echoLevel, echoLevel * 0.02);
}

TEST_F (HostedFxPresets, AmbientSendRingsOnTheReturnAndTheDryLevelFollowsFxDry)
{
    const auto dry = renderedBy ([] (VelmoraAudioProcessor&) {});
    const auto ambient = renderedBy ([] (VelmoraAudioProcessor& p) { p.loadFactoryFxRack (ambientSendRack); });
    const auto quietDry = renderedBy (
        [] (VelmoraAudioProcessor& p)
        {
            p.loadFactoryFxRack (ambientSendRack);
            p.setParameterIfChanged ("fxDryDb", -60.0f);
        });

    const double dryLevel = rmsOf (dry, 0.0, heldSeconds);
    ASSERT_GT (dryLevel, 1.0e-3) << "the note sounds";

    // Long after the note the dry note is silent and the return still sounds.
    EXPECT_LT (rmsOf (dry, 1.5, 2.5), dryLevel * 1.0e-4);
    const double tail = rmsOf (ambient, 1.5, 2.5);
    EXPECT_GT (tail, dryLevel * 1.0e-3);

    // The dry level sets the note, not the return's tail.
    EXPECT_GT (rmsOf (ambient, 0.0, heldSeconds), 4.0 * rmsOf (quietDry, 0.0, heldSeconds));
    EXPECT_NEAR (rmsOf (quietDry, 1.5, 2.5), tail, tail * 0.25);
}

} // namespace
