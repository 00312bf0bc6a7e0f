#include "engine/sources/SourceReaders.h"
#include "engine/voice/ExcitationStageRun.h"
#include "engine/voice/Voice.h"
#include "engine/voice/VoiceBiquad.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace
{

using velmor::ExcitationSettings;
using velmor::ExcitationStage;
using velmor::Voice;
using Frame = std::array<float, 2>;
using Render = void (*) (ExcitationStage&, double, Frame*, int) noexcept;

/** A stage in each mode and filter set-up, configured by a voice at 48 kHz
    without oversampling and restarted as a note start does. */
struct StageCase
{
    const char* label;
    std::function<void (ExcitationSettings&)> edit;
    uint64_t recordedHash; ///< of 6000 frames rendered one by one at note 57
};

void setControl (ExcitationSettings& s, int control, float value)
{
    s.controls[static_cast<size_t> (control)] = value;
}

const std::vector<StageCase>& stageCases()
{
    static const std::vector<StageCase> cases{
        { "a white noise burst", [] (ExcitationSettings&) {}, 0xb8970bb8d7e18271ull },
        { "pink decaying noise two octaves down through a band-pass tone",
          [] (ExcitationSettings& s)
          {
              setControl (s, ExcitationStage::mode, 3.0f);
              setControl (s, ExcitationStage::noiseColour, 1.0f);
              setControl (s, ExcitationStage::coarse, -24.0f);
              setControl (s, ExcitationStage::toneMode, 3.0f);
              setControl (s, ExcitationStage::tone, 1500.0f);
              setControl (s, ExcitationStage::toneQ, 4.0f);
          },
          0x317fde3018b00e37ull },
        { "band-passed stereo noise, key follow 50, panned",
          [] (ExcitationSettings& s)
          {
              setControl (s, ExcitationStage::noiseColour, 16.0f);
              setControl (s, ExcitationStage::keyFollow, 50.0f);
              setControl (s, ExcitationStage::fine, 37.0f);
              setControl (s, ExcitationStage::pan, 0.6f);
          },
          0xcd7f047dd1a2e3fbull },
        { "band-passed noise below its pitch, high-passed",
          [] (ExcitationSettings& s)
          {
              setControl (s, ExcitationStage::noiseColour, 16.0f);
              setControl (s, ExcitationStage::coarse, -7.0f);
              setControl (s, ExcitationStage::toneMode, 2.0f);
              setControl (s, ExcitationStage::tone, 900.0f);
          },
          0xd1a8ef8bcd82d097ull },
        { "stereo white, a texture colour rounded from 14.5",
          [] (ExcitationSettings& s) { setControl (s, ExcitationStage::noiseColour, 14.5f); },
          0xcf69642872689bfcull },
        { "a struck bar with a pitch drop",
          [] (ExcitationSettings& s)
          {
              setControl (s, ExcitationStage::mode, 2.0f);
              setControl (s, ExcitationStage::pitchDrop, 12.0f);
              setControl (s, ExcitationStage::dropTime, 30.0f);
          },
          0xea398864fa9c4c83ull },
        { "a struck bar, low-passed, the mode rounded from 1.5",
          [] (ExcitationSettings& s)
          {
              setControl (s, ExcitationStage::mode, 1.5f);
              setControl (s, ExcitationStage::decay, 3000.0f);
              setControl (s, ExcitationStage::toneMode, 1.0f);
              setControl (s, ExcitationStage::tone, 2500.0f);
          },
          0x693b0b00923a5583ull },
        { "an FM impact with its index decaying",
          [] (ExcitationSettings& s)
          {
              setControl (s, ExcitationStage::mode, 1.0f);
              setControl (s, ExcitationStage::fmIndex, 5.0f);
              setControl (s, ExcitationStage::modRatio, 2.5f);
              setControl (s, ExcitationStage::pitchDrop, -5.0f);
          },
          0x6e5ed677e368a3cdull },
        { "a steady FM tone near the band limit",
          [] (ExcitationSettings& s)
          {
              setControl (s, ExcitationStage::mode, 4.0f);
              setControl (s, ExcitationStage::coarse, 36.0f);
              setControl (s, ExcitationStage::fmIndex, 1.0f);
              setControl (s, ExcitationStage::modRatio, 3.0f);
          },
          0x0061036aec5b12e7ull },
        { "band-passed noise above its pitch, decaying, low-pass tone",
          [] (ExcitationSettings& s)
          {
              setControl (s, ExcitationStage::mode, 3.0f);
              setControl (s, ExcitationStage::noiseColour, 16.0f);
              setControl (s, ExcitationStage::keyFollow, 0.0f);
              setControl (s, ExcitationStage::coarse, 5.0f);
              setControl (s, ExcitationStage::toneMode, 1.0f);
              setControl (s, ExcitationStage::tone, 3000.0f);
          },
          0xb22b51a30155ce64ull },
        { "band-passed noise an octave down, decaying, no tone",
          [] (ExcitationSettings& s)
          {
              setControl (s, ExcitationStage::mode, 3.0f);
              setControl (s, ExcitationStage::noiseColour, 16.0f);
              setControl (s, ExcitationStage::keyFollow, 0.0f);
              setControl (s, ExcitationStage::coarse, -12.0f);
              setControl (s, ExcitationStage::decay, 60.0f);
          },
          0x74f2e0806a2f378bull },
        { "band-passed noise at its pitch by key follow, band-pass tone, panned left",
          [] (ExcitationSettings& s)
          {
              setControl (s, ExcitationStage::noiseColour, 16.0f);
              setControl (s, ExcitationStage::coarse, 3.0f);
              setControl (s, ExcitationStage::toneMode, 3.0f);
              setControl (s, ExcitationStage::tone, 4000.0f);
              setControl (s, ExcitationStage::toneQ, 2.0f);
              setControl (s, ExcitationStage::pan, -0.8f);
          },
          0x125bf890b669b7b3ull },
        { "band-passed noise decaying through a low-pass tone below the smallest normal float",
          [] (ExcitationSettings& s)
          {
              setControl (s, ExcitationStage::mode, 3.0f);
              setControl (s, ExcitationStage::noiseColour, 16.0f);
              setControl (s, ExcitationStage::decay, 1.0f);
              setControl (s, ExcitationStage::toneMode, 1.0f);
              setControl (s, ExcitationStage::tone, 2000.0f);
          },
          0x948293ac4ed1f649ull },
    };
    return cases;
}

struct ConfiguredStage
{
    std::unique_ptr<Voice> voice = std::make_unique<Voice>();
    std::unique_ptr<velmor::EngineParameterSnapshot> snapshot = std::make_unique<velmor::EngineParameterSnapshot>();

    explicit ConfiguredStage (const StageCase& c)
    {
        voice->params.synth.filterRouting.qualityMode = 0;
        snapshot->synth.filterRouting.qualityMode = 0;
        voice->prepare (48000.0, {});
        auto& settings = snapshot->synth.voiceExtras.excitation[0];
        settings.enabled = true;
        c.edit (settings);
        voice->applyParameters (*snapshot);
        stage().restart (24680u);
    }

    ExcitationStage& stage() { return voice->excitationStages[0]; }
};

uint64_t hashFrames (const std::vector<Frame>& frames)
{
    uint64_t h = 1469598103934665603ull;
    for (const auto& f : frames)
        for (const float v : f)
        {
            h ^= std::bit_cast<uint32_t> (v);
            h *= 1099511628211ull;
        }
    return h;
}

constexpr int recordedFrames = 6000;
constexpr double recordedNote = 57.0;

TEST (ExcitationRunTest, EachModeKeepsItsRecordedSound)
{
    for (const auto& c : stageCases())
    {
        ConfiguredStage configured (c);
        std::vector<Frame> out (recordedFrames);
        for (auto& f : out)
            f = configured.stage().render (recordedNote);
        const uint64_t h = hashFrames (out);
        std::printf ("[ExcitationRun] %-64s 0x%016llxull\n", c.label, static_cast<unsigned long long> (h));
        EXPECT_EQ (h, c.recordedHash) << c.label;
    }
}

TEST (ExcitationRunTest, LongRunsKeepTheRecordedSound)
{
    // Whole blocks and one run of every frame: the filter states and the
    // designs a run holds across its frames give the frame by frame bits.
    for (const int length : { 256, recordedFrames })
        for (const auto& c : stageCases())
        {
            ConfiguredStage configured (c);
            std::vector<Frame> out (recordedFrames);
            for (int start = 0; start < recordedFrames; start += length)
                velmor::renderExcitationRun (
                    configured.stage(), recordedNote, out.data() + start, std::min (length, recordedFrames - start));
            EXPECT_EQ (hashFrames (out), c.recordedHash) << c.label << ", runs of " << length;
        }
}

/** Band-passed stereo noise at pitch 0: no low-pass, no tone. */
StageCase bandPassedAtItsPitch()
{
    return { "band-passed stereo noise at its pitch",
             [] (ExcitationSettings& s)
             {
                 setControl (s, ExcitationStage::noiseColour, 16.0f);
                 setControl (s, ExcitationStage::keyFollow, 0.0f);
             },
             0 };
}

/** A frame of band-passed stereo noise at pitch 0 (no low-pass, no tone)
    by the scalar section steps: two white draws, the five sections' sum per
    channel, halved, levelled and panned. */
Frame scalarBandPassedFrame (ExcitationStage& s)
{
    const float left = velmor::nextWhiteNoise (s.noise);
    const float right = velmor::nextWhiteNoise (s.noise);
    Frame sum{};
    for (auto& section : s.noiseBandPasses)
    {
        sum[0] += velmor::runBiquadChannel (section.coefficients, section.states[0], left);
        sum[1] += velmor::runBiquadChannel (section.coefficients, section.states[1], right);
    }
    return { sum[0] * 0.5f * s.levelGain * s.panLeft, sum[1] * 0.5f * s.levelGain * s.panRight };
}

TEST (ExcitationRunTest, BandPassesStepAndFlushAsTheScalarSection)
{
    // Band-passed stereo noise at pitch 0 (no low-pass), the sections'
    // states set to values the flush must clear or keep; three frames of a
    // run against the scalar section step on the same white draws.
    const StageCase bandPassed = bandPassedAtItsPitch();
    ConfiguredStage configured (bandPassed);
    auto& stage = configured.stage();
    stage.render (60.0); // designs the sections

    constexpr float inf = std::numeric_limits<float>::infinity();
    const std::array<float, 8> held{ inf,     -inf,     std::numeric_limits<float>::quiet_NaN(),
                                     FLT_MAX, -FLT_MAX, 1.0e-40f,
                                     -0.0f,   FLT_MIN };
    for (size_t k = 0; k < stage.noiseBandPasses.size(); ++k)
        for (size_t c = 0; c < 2; ++c)
            stage.noiseBandPasses[k].states[c] = { held[(2 * k + c) % held.size()],
                                                   held[(2 * k + c + 3) % held.size()] };

    ExcitationStage expected = stage;
    std::array<Frame, 3> want{};
    for (auto& f : want)
        f = scalarBandPassedFrame (expected);

    std::array<Frame, 3> got{};
    velmor::renderExcitationRun (stage, 60.0, got.data(), static_cast<int> (got.size()));
    for (size_t i = 0; i < got.size(); ++i)
        EXPECT_EQ (std::memcmp (&got[i], &want[i], sizeof (Frame)), 0)
            << "frame " << i << ": " << got[i][0] << ", " << got[i][1] << " against " << want[i][0] << ", "
            << want[i][1];
    for (size_t k = 0; k < stage.noiseBandPasses.size(); ++k)
        EXPECT_EQ (std::memcmp (&stage.noiseBandPasses[k].states,
                                &expected.noiseBandPasses[k].states,
                                sizeof (stage.noiseBandPasses[k].states)),
                   0)
            << "band-pass " << k;
}

TEST (ExcitationRunTest, AStretchHoldingAValueThatIsNotANormalFloatTakesTheFlushes)
{
    // After 40 frames a section's state is set to a value whose next steps
    // overflow or lose their sign and magnitude; the run's next 70 frames
    // (three stretches between the filters' refreshes) in both forms against
    // the scalar section steps on the same white draws.
    const StageCase bandPassed = bandPassedAtItsPitch();
    constexpr float inf = std::numeric_limits<float>::infinity();
    const std::array<float, 5> held{ inf, -inf, std::numeric_limits<float>::quiet_NaN(), FLT_MAX, -FLT_MAX };
    for (const Render render : { &velmor::renderExcitationRun, &velmor::renderExcitationRunPortable })
        for (size_t k = 0; k < ExcitationStage::bandPassCount; ++k)
            for (size_t c = 0; c < 2; ++c)
                for (const float value : held)
                {
                    ConfiguredStage configured (bandPassed);
                    auto& stage = configured.stage();
                    std::array<Frame, 40> lead{};
                    render (stage, 60.0, lead.data(), static_cast<int> (lead.size()));
                    stage.noiseBandPasses[k].states[c][k % 2] = value;

                    ExcitationStage expected = stage;
                    std::array<Frame, 70> want{}, got{};
                    for (auto& f : want)
                        f = scalarBandPassedFrame (expected);
                    render (stage, 60.0, got.data(), static_cast<int> (got.size()));
                    const auto where = [&] {
                        return "section " + std::to_string (k) + ", channel " + std::to_string (c) + ", state " +
                               std::to_string (value);
                    };
                    ASSERT_EQ (std::memcmp (&got, &want, sizeof (got)), 0) << where();
                    for (size_t j = 0; j < stage.noiseBandPasses.size(); ++j)
                        ASSERT_EQ (std::memcmp (&stage.noiseBandPasses[j].states,
                                                &expected.noiseBandPasses[j].states,
                                                sizeof (stage.noiseBandPasses[j].states)),
                                   0)
                            << where() << ", band-pass " << j;
                    ASSERT_EQ (stage.noise.generatorState, expected.noise.generatorState) << where();
                }
}

/** Band-passed stereo noise an octave below its pitch: the low-pass, no tone. */
StageCase bandPassedBelowItsPitch()
{
    return { "band-passed stereo noise an octave below its pitch",
             [] (ExcitationSettings& s)
             {
                 setControl (s, ExcitationStage::noiseColour, 16.0f);
                 setControl (s, ExcitationStage::keyFollow, 0.0f);
                 setControl (s, ExcitationStage::coarse, -12.0f);
             },
             0 };
}

/** A frame of band-passed stereo noise below its pitch (the low-pass, no
    tone) by the scalar section steps: two white draws, the five sections'
    sum per channel, halved, low-passed, levelled and panned. */
Frame scalarLowPassedFrame (ExcitationStage& s)
{
    const float left = velmor::nextWhiteNoise (s.noise);
    const float right = velmor::nextWhiteNoise (s.noise);
    Frame sum{};
    for (auto& section : s.noiseBandPasses)
    {
        sum[0] += velmor::runBiquadChannel (section.coefficients, section.states[0], left);
        sum[1] += velmor::runBiquadChannel (section.coefficients, section.states[1], right);
    }
    Frame y{};
    for (size_t c = 0; c < 2; ++c)
        y[c] = velmor::runBiquadChannel (s.noiseLowPass.coefficients, s.noiseLowPass.states[c], sum[c] * 0.5f);
    return { y[0] * s.levelGain * s.panLeft, y[1] * s.levelGain * s.panRight };
}

/** A change to a low-passed stage after its first frames, on the last
    band-pass (beside the low-pass in the run's lanes) or the low-pass. */
struct LowPassedDisturbance
{
    std::string label;
    std::function<void (velmor::StereoBiquadSection&)> apply;
};

std::vector<LowPassedDisturbance> lowPassedDisturbances()
{
    constexpr float inf = std::numeric_limits<float>::infinity();
    std::vector<LowPassedDisturbance> cases;
    for (const float value : { inf, -inf, std::numeric_limits<float>::quiet_NaN(), FLT_MAX, -FLT_MAX })
        for (size_t c = 0; c < 2; ++c)
            for (size_t j = 0; j < 2; ++j)
                cases.push_back ({ "state " + std::to_string (j) + " of channel " + std::to_string (c) + " at " +
                                       std::to_string (value),
                                   [=] (velmor::StereoBiquadSection& section) { section.states[c][j] = value; } });
    // Cleared states and feed-forward coefficients this small make the
    // section's outputs and states subnormal, which the flushes clear.
    cases.push_back ({ "cleared, its feed-forward coefficients scaled to subnormal outputs",
                       [] (velmor::StereoBiquadSection& section)
                       {
                           section.states = {};
                           for (size_t k = 0; k < 3; ++k)
                               section.coefficients[k] *= 1.0e-38f;
                       } });
    return cases;
}

TEST (ExcitationRunTest, ALowPassedStretchHoldingAValueThatIsNotANormalFloatTakesTheFlushes)
{
    // Below its pitch the low-pass runs beside the last band-pass. After 40
    // frames that band-pass or the low-pass takes a state whose next steps
    // overflow, or coefficients that give subnormal values the flushes must
    // clear; the next 70 frames (three stretches between the refreshes, which
    // keep the designs at an unmoved pitch) in both forms against the scalar
    // section steps on the same white draws.
    const StageCase lowPassed = bandPassedBelowItsPitch();
    constexpr size_t lastBandPass = ExcitationStage::bandPassCount - 1;
    for (const Render render : { &velmor::renderExcitationRun, &velmor::renderExcitationRunPortable })
        for (const bool inLowPass : { false, true })
            for (const auto& disturbance : lowPassedDisturbances())
            {
                ConfiguredStage configured (lowPassed);
                auto& stage = configured.stage();
                std::array<Frame, 40> lead{};
                render (stage, 60.0, lead.data(), static_cast<int> (lead.size()));
                disturbance.apply (inLowPass ? stage.noiseLowPass : stage.noiseBandPasses[lastBandPass]);

                ExcitationStage expected = stage;
                std::array<Frame, 70> want{}, got{};
                for (auto& f : want)
                    f = scalarLowPassedFrame (expected);
                render (stage, 60.0, got.data(), static_cast<int> (got.size()));
                const std::string where =
                    std::string (inLowPass ? "the low-pass" : "the last band-pass") + ", " + disturbance.label;
                ASSERT_EQ (std::memcmp (&got, &want, sizeof (got)), 0) << where;
                for (size_t k = 0; k < stage.noiseBandPasses.size(); ++k)
                    ASSERT_EQ (std::memcmp (&stage.noiseBandPasses[k].states,
                                            &expected.noiseBandPasses[k].states,
                                            sizeof (stage.noiseBandPasses[k].states)),
                               0)
                        << where << ", band-pass " << k;
                ASSERT_EQ (std::memcmp (
                               &stage.noiseLowPass.states, &expected.noiseLowPass.states, sizeof (stage.noiseLowPass.states)),
                           0)
                    << where << ", the low-pass";
                ASSERT_EQ (stage.noise.generatorState, expected.noise.generatorState) << where;
            }
}

/** The first state two stages hold apart, or null. */
const char* stageDifference (const ExcitationStage& a, const ExcitationStage& b)
{
    const auto same = [] (const auto& x, const auto& y) { return std::memcmp (&x, &y, sizeof (x)) == 0; };
    if (!same (a.time, b.time) || !same (a.carrierPhase, b.carrierPhase) || !same (a.modulatorPhase, b.modulatorPhase))
        return "the time or the phases";
    if (!same (a.decays, b.decays))
        return "the decays";
    if (a.noise.generatorState != b.noise.generatorState || !same (a.noise.rows, b.noise.rows) ||
        !same (a.noise.brown, b.noise.brown))
        return "the noise generator";
    if (a.refreshCounter != b.refreshCounter || !same (a.lastNoiseFilterPitch, b.lastNoiseFilterPitch))
        return "the noise filters' refresh";
    if (!same (a.toneFilter, b.toneFilter) || !same (a.noiseLowPass, b.noiseLowPass))
        return "the tone filter or the low-pass";
    for (size_t k = 0; k < a.noiseBandPasses.size(); ++k)
        if (!same (a.noiseBandPasses[k], b.noiseBandPasses[k]))
            return "a band-pass";
    return nullptr;
}

/** A stage's runs of lengths[k] frames at notes[k] in turn by render
    against single renders: after every run the same state, and the same
    frames. */
template <size_t count>
void expectRunsGiveSingleRenders (const StageCase& c,
                                  const std::array<int, count>& lengths,
                                  const std::array<double, count>& notes,
                                  Render render)
{
    ConfiguredStage single (c);
    ConfiguredStage runs (c);
    std::vector<Frame> one, many;
    for (size_t k = 0; k < lengths.size(); ++k)
    {
        const auto n = static_cast<size_t> (lengths[k]);
        for (size_t i = 0; i < n; ++i)
            one.push_back (single.stage().render (notes[k]));
        many.resize (many.size() + n);
        render (runs.stage(), notes[k], many.data() + many.size() - n, lengths[k]);
        const char* difference = stageDifference (single.stage(), runs.stage());
        ASSERT_EQ (difference, nullptr) << c.label << ": " << difference << " after run " << k;
    }
    ASSERT_EQ (one.size(), many.size());
    for (size_t i = 0; i < one.size(); ++i)
        ASSERT_EQ (std::memcmp (&one[i], &many[i], sizeof (Frame)), 0) << c.label << ": frame " << i;
}

TEST (ExcitationRunTest, RunsGiveTheFramesOfSingleRenders)
{
    // Runs of these lengths in turn, the note moving between some of them
    // (a glide or a pitch offset moves it between the frame output's chunks).
    const std::array<int, 9> lengths{ 1, 7, 64, 300, 2, 33, 512, 31, 129 };
    const std::array<double, 9> notes{ 57.0, 57.0, 57.25, 57.25, 45.0, 45.0, 45.0, 81.5, 81.5 };
    for (const auto& c : stageCases())
        expectRunsGiveSingleRenders (c, lengths, notes, &velmor::renderExcitationRun);
}

TEST (ExcitationRunTest, TheBaselineFormGivesTheRecordedSoundAndTheStatesOfTheDefaultForm)
{
    // The run in the baseline instructions alone (on a processor with AVX2
    // the default form takes wider lanes): the same frames, the recorded
    // hash over runs that cross the noise filters' refreshes, and after every
    // run the same state; then with the note moving between runs.
    const std::array<int, 6> lengths{ 1, 31, 33, 64, 256, 5615 };
    for (const auto& c : stageCases())
    {
        ConfiguredStage baseline (c);
        ConfiguredStage standard (c);
        std::vector<Frame> a (recordedFrames), b (recordedFrames);
        size_t at = 0;
        for (size_t k = 0; k < lengths.size(); ++k)
        {
            velmor::renderExcitationRunPortable (baseline.stage(), recordedNote, a.data() + at, lengths[k]);
            velmor::renderExcitationRun (standard.stage(), recordedNote, b.data() + at, lengths[k]);
            at += static_cast<size_t> (lengths[k]);
            const char* difference = stageDifference (baseline.stage(), standard.stage());
            ASSERT_EQ (difference, nullptr) << c.label << ": " << difference << " after run " << k;
        }
        ASSERT_EQ (at, a.size());
        EXPECT_EQ (hashFrames (a), c.recordedHash) << c.label;
        EXPECT_EQ (std::memcmp (a.data(), b.data(), a.size() * sizeof (Frame)), 0) << c.label;

        // Then the note moving: a new design inside a run.
        for (const double note : { 45.5, 45.5, 81.0, 63.0 })
        {
            std::array<Frame, 45> x{}, y{};
            velmor::renderExcitationRunPortable (baseline.stage(), note, x.data(), static_cast<int> (x.size()));
            velmor::renderExcitationRun (standard.stage(), note, y.data(), static_cast<int> (y.size()));
            ASSERT_EQ (std::memcmp (&x, &y, sizeof (x)), 0) << c.label << ", note " << note;
            ASSERT_EQ (stageDifference (baseline.stage(), standard.stage()), nullptr) << c.label << ", note " << note;
        }
    }
}

/** The bar's value (before its level and pan) from its state as the partials' sum reads it through
    lookupSine: a fundamental and partials at 2.756 and 5.404 times it,
    levels 0.7, 0.2 and 0.1, the upper two by their own decays. */
float barValueFromState (const ExcitationStage& s)
{
    const double phi = s.carrierPhase;
    const auto& d = s.decays;
    const double y = (velmor::lookupSine (2.756 * phi) * 0.2 * d[ExcitationStage::secondPartialDecay] +
                      velmor::lookupSine (phi) * 0.7 +
                      velmor::lookupSine (5.404 * phi) * 0.1 * d[ExcitationStage::thirdPartialDecay]) *
                     d[ExcitationStage::amplitudeDecay];
    return static_cast<float> (y);
}

/** barValueFromState levelled and panned. */
Frame barFrameFromState (const ExcitationStage& s)
{
    const float v = barValueFromState (s);
    return { v * s.levelGain * s.panLeft, v * s.levelGain * s.panRight };
}

/** Bars at a pitch that stands over their runs (no pitch drop), which a run
    may take several frames at a time. */
std::vector<StageCase> steadyBarCases()
{
    return {
        { "a plain struck bar", [] (ExcitationSettings& s) { setControl (s, ExcitationStage::mode, 2.0f); }, 0 },
        { "a struck bar, long, high-passed and panned",
          [] (ExcitationSettings& s)
          {
              setControl (s, ExcitationStage::mode, 2.0f);
              setControl (s, ExcitationStage::decay, 5000.0f);
              setControl (s, ExcitationStage::toneMode, 2.0f);
              setControl (s, ExcitationStage::tone, 700.0f);
              setControl (s, ExcitationStage::toneQ, 3.0f);
              setControl (s, ExcitationStage::pan, -0.4f);
          },
          0 },
        { "a short struck bar high up, its partials past the band limit",
          [] (ExcitationSettings& s)
          {
              setControl (s, ExcitationStage::mode, 2.0f);
              setControl (s, ExcitationStage::decay, 2.0f);
              setControl (s, ExcitationStage::coarse, 40.0f);
          },
          0 },
    };
}

TEST (ExcitationRunTest, ABarReadsTheSineTableAsLookupSineFromAnyCarrierPhase)
{
    // Phases in the usual range, at its ends and past them: a phase near
    // the wrap, near twice it, far beyond it (the partials' phases then pass
    // 2^31), negative and not finite, for the carrier and the modulator; on
    // a bar whose pitch drops and on one whose pitch stands.
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();
    const std::array<double, 11> phases{ 0.0,   0.8125, 999999.9, 1000000.0, 1999999.7, 2000000.0,
                                         4.0e8, 1.0e15, -0.3,     nan,       inf };
    const auto& droppingBar = stageCases()[5];
    ASSERT_NE (std::string (droppingBar.label).find ("bar"), std::string::npos);
    for (const auto& bar : { droppingBar, steadyBarCases()[0] })
        for (const double phase : phases)
        {
            ConfiguredStage configured (bar);
            auto& stage = configured.stage();
            for (int i = 0; i < 50; ++i)
                stage.render (57.0);
            stage.carrierPhase = phase;
            stage.modulatorPhase = phase; // the bar steps it too
            ExcitationStage runStage = stage;

            std::array<Frame, 11> single{}, run{};
            for (size_t i = 0; i < single.size(); ++i)
            {
                const Frame want = barFrameFromState (stage);
                single[i] = stage.render (57.0);
                ASSERT_EQ (std::memcmp (&single[i], &want, sizeof (Frame)), 0)
                    << bar.label << ", phase " << phase << ", frame " << i << ": " << single[i][0] << " against "
                    << want[0];
            }
            velmor::renderExcitationRun (runStage, 57.0, run.data(), static_cast<int> (run.size()));
            EXPECT_EQ (std::memcmp (&single, &run, sizeof (run)), 0) << bar.label << ", phase " << phase;
            EXPECT_EQ (stageDifference (stage, runStage), nullptr) << bar.label << ", phase " << phase;
        }
}

TEST (ExcitationRunTest, ASteadyBarsRunsGiveTheFramesAndStatesOfSingleRendersInBothForms)
{
    // Runs of these lengths in turn (whole groups of frames and the frames
    // left over), the note moving between some of them, in the default form
    // and the baseline form against single renders: the same frames, and
    // after every run the same state.
    const std::array<int, 10> lengths{ 1, 3, 4, 5, 8, 13, 256, 2, 999, 7 };
    const std::array<double, 10> notes{ 57.0, 57.0, 57.0, 60.5, 60.5, 60.5, 33.0, 33.0, 96.0, 96.0 };
    for (const auto& c : steadyBarCases())
        for (const Render render : { &velmor::renderExcitationRun, &velmor::renderExcitationRunPortable })
        {
            SCOPED_TRACE (render == &velmor::renderExcitationRun ? "the default form" : "the baseline form");
            expectRunsGiveSingleRenders (c, lengths, notes, render);
        }
}

TEST (ExcitationRunTest, ALowPassedBarStepsEachChannelsToneStatesAsTheScalarSection)
{
    // The tone filter's channels may hold different states (stereo noise
    // before the mode turned to the bar): the run steps each channel's own
    // states by the scalar section on the bar's sum, tiny values flushing,
    // and leaves the states the scalar steps leave.
    constexpr float tiny = 1.0e-39f;
    const std::array<std::array<std::array<float, 2>, 2>, 4> held{ {
        { { { 0.25f, -0.125f }, { -0.5f, 0.75f } } },
        { { { tiny, -tiny }, { 0.0f, tiny } } },
        { { { -0.3f, tiny }, { tiny, 0.6f } } },
        { { { 1.0e-30f, 0.0f }, { -1.0e-30f, -tiny } } },
    } };
    const auto& bar = stageCases()[6];
    ASSERT_NE (std::string (bar.label).find ("low-passed"), std::string::npos);
    for (size_t h = 0; h < held.size(); ++h)
        for (const int frames : { 1, 5, 256 })
            for (const double envelope : { 0.5, 1.0e-38 }) // the second takes the bar under the smallest normal float
            {
                ConfiguredStage configured (bar);
                auto& stage = configured.stage();
                for (int i = 0; i < 50; ++i)
                    stage.render (57.0);
                stage.toneFilter.states = held[h];
                stage.decays[ExcitationStage::amplitudeDecay] = envelope;
                ExcitationStage runStage = stage;
                auto tone = stage.toneFilter;

                std::vector<Frame> want (static_cast<size_t> (frames)), got (want.size());
                for (auto& f : want)
                {
                    const float v = barValueFromState (stage);
                    for (size_t c = 0; c < 2; ++c)
                        f[c] = velmor::runBiquadChannel (tone.coefficients, tone.states[c], v) * stage.levelGain *
                               (c == 0 ? stage.panLeft : stage.panRight);
                    stage.render (57.0);
                }
                velmor::renderExcitationRun (runStage, 57.0, got.data(), frames);
                const auto where = [&]
                {
                    return "held states " + std::to_string (h) + ", " + std::to_string (frames) + ", envelope " +
                           std::to_string (envelope);
                };
                EXPECT_EQ (std::memcmp (want.data(), got.data(), want.size() * sizeof (Frame)), 0) << where();
                EXPECT_EQ (std::memcmp (&tone.states, &runStage.toneFilter.states, sizeof (tone.states)), 0) << where();
                EXPECT_EQ (stageDifference (stage, runStage), nullptr) << where();
            }
}

TEST (ExcitationRunTest, AStageThatIsOffGivesSilenceAndKeepsItsState)
{
    ConfiguredStage configured (stageCases()[1]);
    auto& stage = configured.stage();
    for (int i = 0; i < 100; ++i)
        stage.render (60.0);
    stage.enabled = false;
    const ExcitationStage before = stage;
    std::vector<Frame> out (40, Frame{ 1.0f, -1.0f });
    velmor::renderExcitationRun (stage, 60.0, out.data(), static_cast<int> (out.size()));
    for (const auto& f : out)
        EXPECT_TRUE (f[0] == 0.0f && f[1] == 0.0f && !std::signbit (f[0]) && !std::signbit (f[1]));
    EXPECT_EQ (stageDifference (before, stage), nullptr);
}

} // namespace
