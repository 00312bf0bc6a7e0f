#include "engine/EngineParameterSnapshot.h"
#include "engine/voice/Voice.h"

#include "FilterConfigurationProbe.h"
#include "HorizonPassage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{

using velmor::EngineParameterSnapshot;
using velmor::Voice;
using voicetest::configuredFilters;
using voicetest::feedFilters34;

/** A note start configures the filters for the new note and keeps the
    inputs it configured them from, so that the note's first control update,
    finding the same inputs, keeps the configuration. Each passage starts,
    restarts, releases and glides notes on a voice as the engine does
    (parameters applied, then the note started) and plays it twice: as usual,
    and with the configuration keys forgotten before every frame, so that
    every control update configures the filters in full. Both must agree bit
    for bit after every frame. */
constexpr double engineRate = 48000.0;
constexpr int passageFrames = 2400;

constexpr int velocitySource = 5;
constexpr int bothCutoffDestination = 36;

using SnapshotEdit = std::function<void (EngineParameterSnapshot&)>;

void trackKeys (EngineParameterSnapshot& s)
{
    for (auto* filter : { &s.synth.filterPair.filter1, &s.synth.filterPair.filter2 })
    {
        filter->keyTracking = 1.0f;
        filter->cutoffHz = 700.0f;
        filter->resonance = 0.4f;
    }
}

/** A note start at a frame: the snapshot edit applied before it (as a
    parameter change the engine hands over at the start), then the note. */
struct NoteStart
{
    int frame;
    int note;
    float velocity;
    double glideFromPitch = -1.0;
    float glideSeconds = 0.0f;
    SnapshotEdit edit = [] (EngineParameterSnapshot&) {};
};

constexpr int releaseFrame = 1500;

struct StartCase
{
    const char* label;
    SnapshotEdit setup;
    std::vector<NoteStart> starts;
};

std::vector<NoteStart> startRestartAndGlide()
{
    return { { 0, 57, 0.8f },
             { 700, 64, 0.5f },
             { 1300, 45, 1.0f },
             { 1900, 52, 0.7f, 64.0, 0.05f } };
}

std::vector<StartCase> startCases()
{
    const auto sourceOnly = [] (EngineParameterSnapshot&) {};
    auto changedModels = startRestartAndGlide();
    changedModels[1].edit = [] (EngineParameterSnapshot& s)
    {
        s.synth.filterPair.filter1.model = 2;
        s.synth.filterPair.filter2.mode = 1;
    };
    changedModels[2].edit = [] (EngineParameterSnapshot& s) { s.synth.filterPair.filter1.model = 0; };

    return {
        { "plain_sound", sourceOnly, startRestartAndGlide() },
        { "key_tracked_filters", trackKeys, startRestartAndGlide() },
        { "filters_3_and_4_fed",
          [] (EngineParameterSnapshot& s)
          {
              trackKeys (s);
              feedFilters34 (s);
          },
          startRestartAndGlide() },
        { "velocity_route_to_both_cutoffs",
          [] (EngineParameterSnapshot& s)
          {
              trackKeys (s);
              voicetest::addSourceRoute (s, velocitySource, bothCutoffDestination, 0.6f);
          },
          startRestartAndGlide() },
        { "models_and_modes_changed_at_restarts", trackKeys, changedModels },
    };
}

struct PlayedVoice
{
    std::unique_ptr<Voice> voice = std::make_unique<Voice>();
    std::unique_ptr<EngineParameterSnapshot> snapshot = std::make_unique<EngineParameterSnapshot>();
    std::array<float, 2> output{};
    uint64_t stamp = 0;

    explicit PlayedVoice (const SnapshotEdit& setup)
    {
        snapshot->synth.routes = {};
        snapshot->synth.sourceSwitches.sourceEnabled[0] = true;
        setup (*snapshot);
        voice->prepare (engineRate, {});
    }

    void start (const NoteStart& start)
    {
        start.edit (*snapshot);
        voice->applyParameters (*snapshot);
        voice->startNote (start.note, start.velocity, 1, ++stamp, start.glideFromPitch, start.glideSeconds);
    }

    void renderFrame()
    {
        output = {};
        voice->renderFrame (output[0], output[1]);
    }
};

class NoteStartFilterConfiguration : public ::testing::TestWithParam<size_t>
{
};

TEST_P (NoteStartFilterConfiguration, AgreesWithAConfigurationInFullAtEveryControlUpdate)
{
    const auto cases = startCases();
    const auto& c = cases[GetParam()];
    PlayedVoice tracked (c.setup);
    PlayedVoice reference (c.setup);

    float loudest = 0.0f;
    for (int n = 0; n < passageFrames; ++n)
    {
        for (const auto& start : c.starts)
            if (start.frame == n)
                for (auto* played : { &tracked, &reference })
                    played->start (start);
        if (n == releaseFrame)
            for (auto* played : { &tracked, &reference })
                played->voice->release();

        reference.voice->outputState.filterCache.mainValid = false;
        reference.voice->outputState.filterCache.extraValid = false;
        tracked.renderFrame();
        reference.renderFrame();

        ASSERT_TRUE (configuredFilters (*tracked.voice) == configuredFilters (*reference.voice))
            << c.label << ": the configuration differs at frame " << n;
        ASSERT_EQ (std::memcmp (tracked.output.data(), reference.output.data(), sizeof (tracked.output)), 0)
            << c.label << ": output differs at frame " << n;
        loudest = std::max ({ loudest, std::abs (tracked.output[0]), std::abs (tracked.output[1]) });
    }

    EXPECT_GT (loudest, 1.0e-3f) << c.label << ": the passage should sound";

    EXPECT_TRUE (tracked.voice->isActive()) << c.label << ": the passage should end sounding";
}

INSTANTIATE_TEST_SUITE_P (Passages,
                          NoteStartFilterConfiguration,
                          ::testing::Range<size_t> (0, startCases().size()),
                          [] (const auto& info) { return std::string (startCases()[info.param].label); });

} // namespace
