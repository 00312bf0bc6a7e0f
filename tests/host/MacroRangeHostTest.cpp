// Macro ranges and factory scene maps through the built Velmora.vst3, measured
// from the rendered sound: a route's range stored in the state block's
// "Macro2State" lets a macro move the first filter's cutoff both ways, and a
// factory scene map moves that cutoff with its own X.

#include "HostedPluginSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace
{

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;
constexpr int heldNote = 45; // A2, 110 Hz
constexpr int recordedSamples = 38400;
constexpr size_t settledSamples = 14400; // past the attack and the parameter glides
constexpr int windowSamples = 4096;
constexpr int highestBin = 1400; // about 16.4 kHz
constexpr int filter1CutoffDestination = 3;
constexpr int macro1Source = 8;

using Shape = std::function<void (VelmoraAudioProcessor&)>;
using MacroEdit = std::function<void (juce::XmlElement&)>;

void setPlain (VelmoraAudioProcessor& processor, const juce::String& id, float plain)
{
    auto* parameter = processor.getParameterTree().getParameter (id);
    ASSERT_NE (parameter, nullptr) << id;
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
}

/** The state block of the layout's plain sound shaped by `shape`, its
    "Macro2State" then edited by `macros`. */
juce::MemoryBlock soundBlock (const Shape& shape, const MacroEdit& macros)
{
    juce::MemoryBlock block;
    VelmoraAudioProcessor direct;
    velmor::test::restoreLayoutSound (direct);
    shape (direct);
    direct.getStateInformation (block);

    auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    if (xml == nullptr)
        return {};
    auto* state = xml->getChildByName ("Macro2State");
    if (state == nullptr)
        state = xml->createNewChildElement ("Macro2State");
    macros (*state);

    juce::MemoryBlock edited;
    juce::AudioProcessor::copyXmlToBinary (*xml, edited);
    return edited;
}

/** The settled left channel of a note held in a hosted instance restored from `block`. */
std::vector<float> heldNoteFrom (const juce::MemoryBlock& block)
{
    auto instance = hosttest::loadPrepared (sampleRate, blockSize);
    if (instance == nullptr || block.isEmpty())
        return {};

    const auto hostState = hosttest::hostStateCarrying (*instance, block);
    instance->setStateInformation (hostState.getData(), (int) hostState.getSize());
    const auto sound = hosttest::record (*instance, hosttest::noteOn (heldNote), recordedSamples, blockSize);
    instance->releaseResources();
    return { sound.left.begin() + (std::ptrdiff_t) settledSamples, sound.left.end() };
}

/** The mean spectral centroid of four consecutive windows. */
double centroidHz (const std::vector<float>& x)
{
    double sum = 0.0;
    constexpr int windows = 4;
    for (int w = 0; w < windows; ++w)
        sum += hosttest::spectralCentroidHz (x, (size_t) (w * windowSamples), windowSamples, highestBin, sampleRate);
    return sum / windows;
}

//==============================================================================
/** A saw through filter 1 at 1.5 kHz, route 1 from Macro 1 to that cutoff at amount 0. */
Shape macroRouteSound (float macroPercent, bool withRoute)
{
    return [=] (VelmoraAudioProcessor& p)
    {
        for (const auto* position :
             { "wavetablePosition", "osc2WavetablePosition", "osc3WavetablePosition", "osc4WavetablePosition" })
            setPlain (p, position, 200.0f / 3.0f); // the saw frame of the start-up bank
        setPlain (p, "filterCutoffHz", 1500.0f);
        setPlain (p, "macro1", macroPercent);
        if (withRoute)
        {
            setPlain (p, "mod1Source", (float) macro1Source);
            setPlain (p, "mod1Destination", (float) filter1CutoffDestination);
            setPlain (p, "mod1Amount", 0.0f);
        }
    };
}

MacroEdit route1Range (bool enabled)
{
    return [=] (juce::XmlElement& m)
    {
        m.setAttribute ("route1Enabled", enabled ? "1" : "0");
        m.setAttribute ("route1Min", "-0.5");
        m.setAttribute ("route1Max", "0.5");
    };
}

TEST (HostedMacroRange, TheStoredRangeLetsTheMacroMoveTheCutoffBothWays)
{
    const auto plain = centroidHz (heldNoteFrom (soundBlock (macroRouteSound (0.0f, false), route1Range (false))));
    const auto low = centroidHz (heldNoteFrom (soundBlock (macroRouteSound (0.0f, true), route1Range (true))));
    const auto high = centroidHz (heldNoteFrom (soundBlock (macroRouteSound (100.0f, true), route1Range (true))));
    ASSERT_GT (plain, 0.0);

    // Macro 1 at 0 plays the range's bottom (darker), at 100 its top (brighter).
    EXPECT_LT (low, 0.8 * plain) << "low " << low << " Hz, plain " << plain << " Hz";
    EXPECT_GT (high, 1.25 * plain) << "high " << high << " Hz, plain " << plain << " Hz";
}

TEST (HostedMacroRange, WithoutTheRangeAnAmountOfZeroChangesNothing)
{
    const auto plain = centroidHz (heldNoteFrom (soundBlock (macroRouteSound (100.0f, false), route1Range (false))));
    const auto routed = centroidHz (heldNoteFrom (soundBlock (macroRouteSound (100.0f, true), route1Range (false))));
    ASSERT_GT (plain, 0.0);
    EXPECT_NEAR (routed, plain, 0.03 * plain);
}

//==============================================================================
/** Noise alone through filter 1 at 18 kHz, with factory scene map `map` at X percent. */
Shape factoryMapSound (int map, float xPercent)
{
    return [=] (VelmoraAudioProcessor& p)
    {
        for (int source = 1; source <= 4; ++source)
            setPlain (p, "osc" + juce::String (source) + "Enabled", 0.0f);
        setPlain (p, "noiseEnabled", 1.0f);
        setPlain (p, "noiseGain", 0.0f);
        setPlain (p, "noiseFilterRoute", 0.0f); // filter 1
        setPlain (p, "filterCutoffHz", 18000.0f);
        setPlain (p, "sceneFactoryMap", (float) map);
        setPlain (p, "sceneFactory1X", xPercent);
        setPlain (p, "sceneFactory1Y", 100.0f);
        setPlain (p, "sceneFactory1Depth", 100.0f);
    };
}

TEST (HostedFactorySceneMap, MapOneMovesTheFirstCutoffWithItsX)
{
    const auto unchanged = [] (juce::XmlElement&) {};
    const auto open = centroidHz (heldNoteFrom (soundBlock (factoryMapSound (1, 0.0f), unchanged)));
    const auto moved = centroidHz (heldNoteFrom (soundBlock (factoryMapSound (1, 100.0f), unchanged)));
    const auto offAtLeft = centroidHz (heldNoteFrom (soundBlock (factoryMapSound (0, 0.0f), unchanged)));
    const auto offAtRight = centroidHz (heldNoteFrom (soundBlock (factoryMapSound (0, 100.0f), unchanged)));
    ASSERT_GT (open, 0.0);
    ASSERT_GT (offAtLeft, 0.0);

    // Corner A keeps the sound's cutoff; corner B plays it at 2000 / 12000 of that.
    EXPECT_LT (moved, 0.6 * open) << "corner B " << moved << " Hz, corner A " << open << " Hz";
    // Without the map its X moves nothing.
    EXPECT_NEAR (offAtRight, offAtLeft, 0.1 * offAtLeft);
}

} // namespace
