#include "ProcessorTestRig.h"
#include "support/LayoutSound.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{

// Routes from the wheel and a macro add exactly 0 while both sit at 0; the
// voices then render them as a sound without routes. These passages play such
// a sound against the same sound with one more route that never rests (an
// LFO through channel pressure, which stays 0 and so adds 0 too): that voice
// evaluates its routes every frame, so both must render the same samples.

constexpr int sourceLfo1 = 1;
constexpr int sourceModWheel = 6;
constexpr int sourceAftertouch = 7;
constexpr int sourceMacro1 = 8;
constexpr int destinationBothFilterCutoffs = 36;
constexpr int destinationFilter1Drive = 38;

enum class ExtraRoute
{
    none,
    wakeful, ///< an LFO through channel pressure: evaluated every frame, adds 0
};

struct Event
{
    int block;
    int wheel; ///< -1: none
    bool release;
};

struct RestCase
{
    const char* label;
    bool withRoutes;
    std::vector<Event> events;
};

void route (ProcessorTestRig& rig, int n, int source, int destination, float amount, int via = 0)
{
    const juce::String prefix = "mod" + juce::String (n);
    rig.setPlain (prefix + "Source", static_cast<float> (source));
    rig.setPlain (prefix + "Destination", static_cast<float> (destination));
    rig.setPlain (prefix + "Amount", amount);
    rig.setPlain (prefix + "SmoothingMs", 12.0f);
    if (via != 0)
        rig.setPlain (prefix + "Via", static_cast<float> (via));
}

/** Plays a six-note chord for 60 blocks of 512 with the case's events and returns every sample. */
std::vector<float> play (const RestCase& c, ExtraRoute extra)
{
    auto rig = std::make_unique<ProcessorTestRig>();
    velmor::test::restoreLayoutSound (rig->processor); // routes 1 to 3 are the case's own
    rig->setPlain ("filterCutoffHz", 6000.0f);
    rig->setPlain ("filterResonance", 30.0f);
    if (c.withRoutes)
    {
        route (*rig, 1, sourceModWheel, destinationBothFilterCutoffs, -94.0f);
        route (*rig, 2, sourceMacro1, destinationFilter1Drive, 50.0f);
    }
    if (extra == ExtraRoute::wakeful)
        route (*rig, 3, sourceLfo1, destinationFilter1Drive, 40.0f, sourceAftertouch);

    rig->render();
    constexpr int notes[] = { 36, 43, 48, 55, 60, 64 };
    for (const int note : notes)
        rig->midi.addEvent (juce::MidiMessage::noteOn (1, note, static_cast<juce::uint8> (100)), 17);

    std::vector<float> samples;
    for (int block = 0; block < 60; ++block)
    {
        for (const auto& e : c.events)
        {
            if (e.block != block)
                continue;
            if (e.wheel >= 0)
                rig->midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, e.wheel), 101);
            if (e.release)
                for (const int note : notes)
                    rig->midi.addEvent (juce::MidiMessage::noteOff (1, note), 301);
        }
        rig->render();
        for (int channel = 0; channel < 2; ++channel)
            samples.insert (samples.end(),
                            rig->buffer.getReadPointer (channel),
                            rig->buffer.getReadPointer (channel) + rig->buffer.getNumSamples());
    }
    return samples;
}

bool sameBits (const std::vector<float>& a, const std::vector<float>& b)
{
    return a.size() == b.size() && std::memcmp (a.data(), b.data(), a.size() * sizeof (float)) == 0;
}

class RestingRoutes : public ::testing::TestWithParam<RestCase>
{
};

TEST_P (RestingRoutes, RenderAsRoutesEvaluatedEveryFrame)
{
    const auto& c = GetParam();
    const auto resting = play (c, ExtraRoute::none);
    const auto everyFrame = play (c, ExtraRoute::wakeful);

    double energy = 0.0;
    for (const float s : resting)
        energy += static_cast<double> (s) * s;
    ASSERT_GT (energy, 1.0) << c.label << ": the chord should sound";
    EXPECT_TRUE (sameBits (resting, everyFrame)) << c.label;
}

const RestCase restCases[] = {
    { "no routes", false, {} },
    { "wheel and macro routes at rest", true, {} },
    { "the wheel moves and returns", true, { { 10, 100, false }, { 25, 0, false } } },
    { "the wheel moves while the chord rings out", true, { { 12, 64, false }, { 30, -1, true }, { 40, 0, false } } },
    { "a release while the routes rest", true, { { 20, -1, true } } },
};

INSTANTIATE_TEST_SUITE_P (Cases,
                          RestingRoutes,
                          ::testing::ValuesIn (restCases),
                          [] (const auto& info)
                          {
                              std::string name = info.param.label;
                              for (auto& ch : name)
                                  if (!std::isalnum (static_cast<unsigned char> (ch)))
                                      ch = '_';
                              return name;
                          });

TEST (RestingRoutes, AtRestTheyRenderAsTheSoundWithoutThem)
{
    const auto without = play ({ "without", false, {} }, ExtraRoute::none);
    const auto withRoutes = play ({ "with", true, {} }, ExtraRoute::none);
    EXPECT_TRUE (sameBits (without, withRoutes));
}

TEST (RestingRoutes, AMovedWheelStillMovesTheSound)
{
    const auto still = play ({ "still", true, {} }, ExtraRoute::none);
    const auto moved = play ({ "moved", true, { { 10, 127, false } } }, ExtraRoute::none);
    EXPECT_FALSE (sameBits (still, moved));
}

} // namespace
