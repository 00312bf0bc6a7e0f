/*
 * Renders fixed, awkward test material through the decimation code and hashes the exact bits of
 * what comes out. The direct tests feed one shared signal to the anti-alias filters or half-band
 * stages and add internal states to the hash as well, so a changed state counts even where the
 * output is the same. The engine tests play a fixed sequence of notes and parameter changes
 * through a full render. Each hash goes to a check against its recorded value, so the order in
 * which values are generated and added is part of what is pinned.
 */
#include "engine/EngineEvent.h"
#include "engine/SynthEngine.h"
#include "engine/sources/HalfbandOversampler2x.h"
#include "engine/voice/VoiceRecords.h"
#include "engine/voice/VoiceSampleRenderSteps.h"

#include "OutputHash.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdint>
#include <functional>
#include <limits>
#include <random>
#include <vector>

namespace
{

/** Pins the exact output and filter states of the three roads that bring a
    voice's oversampled frames down to the engine rate: the anti-alias pick
    path at 2x and 4x over runs of 1, 2, 63 and 64 samples, the half-band
    stages at 2x and 4x, and, through the engine, the half-band path with its
    hold armed and running out, the change-over between the paths and the
    quality changed between blocks. Inputs include zeros of both signs,
    subnormals, the normal limits, infinities and NaN. */
using velmor::AntiAliasFilter;
using velmor::HalfbandOversampler2x;
using voicetest::OutputHash;

// The low 32 bits go in before the high 32 bits. Swapping them would change the sequence of words
// behind each hash that contains doubles.
void addDouble (OutputHash& hash, double x)
{
    const auto bits = std::bit_cast<uint64_t> (x);
    hash.addWord (static_cast<uint32_t> (bits));
    hash.addWord (static_cast<uint32_t> (bits >> 32));
}

// The bit pattern is added, not the number, so zeros of either sign and NaNs with different bits
// count as different values.
void addFloat (OutputHash& hash, float x)
{
    hash.addWord (std::bit_cast<uint32_t> (x));
}

/** Specials first, then noise, loud noise, an impulse ringing out through the subnormal range. */
std::vector<float> awkwardSignal()
{
    constexpr auto limits = std::numeric_limits<float>{};
    std::vector<float> values{ 0.0f,
                               -0.0f,
                               1.0e-40f,
                               -1.0e-40f,
                               limits.min(),
                               -limits.min(),
                               limits.max(),
                               -limits.max(),
                               limits.infinity(),
                               -limits.infinity(),
                               1.0f,
                               limits.quiet_NaN(),
                               0.5f,
                               -limits.quiet_NaN(),
                               3.0e38f,
                               limits.denorm_min(),
                               0.25f };
    // The seed is fixed and one generator serves both noise ranges, so the 200 loud values depend
    // on the 2000 draws before them. Adding or removing a draw shifts each later one.
    std::mt19937 random (29);
    std::uniform_real_distribution<float> signal (-1.0f, 1.0f);
    std::uniform_real_distribution<float> loud (-40.0f, 40.0f);
    for (int i = 0; i < 2000; ++i)
        values.push_back (signal (random));
    for (int i = 0; i < 200; ++i)
        values.push_back (loud (random));
    values.push_back (0.9f);
    // The long silence lets the filters ring out after the 0.9 impulse. In total the signal has 17
    // + 2000 + 200 + 1 + 4000 + 1 + 37 = 6256 values.
    values.insert (values.end(), 4000, 0.0f);
    values.push_back (-1.0e-39f);
    values.insert (values.end(), 37, 0.0f);
    return values;
}

/** Frame f of the test signal: the signal forwards on the left, backwards on the right. */
std::array<float, 2> signalFrame (const std::vector<float>& signal, size_t f)
{
    // The index wraps at the end of the signal. With 6256 values, frame 0 pairs value 0 with value
    // 6255, and frame 6256 gives that same pair again. The signal must not be empty, because its
    // size is the divisor.
    return { signal[f % signal.size()], signal[signal.size() - 1 - f % signal.size()] };
}

// Adds the states side by side, section by section. The same order must be kept for the recorded
// hashes to hold.
void addFilterStates (OutputHash& hash, const std::array<AntiAliasFilter, 2>& filters)
{
    for (const auto& filter : filters)
        for (const auto& section : filter.sections)
            for (float s : section.state)
                addFloat (hash, s);
}

// Run lengths must lie between 1 and 64, since the render buffers hold 64 samples and a list of
// zeros would never use up the signal.
struct PickRoadCase
{
    const char* label;
    int leftFactor; ///< the filters' oversampling factors (1: frames pass through)
    int rightFactor;
    int framesPerSample;
    std::vector<int> runLengths; ///< taken in turn until the signal is used up
    uint64_t expectedHash;
};

OutputHash renderPickRoad (const PickRoadCase& c)
{
    std::array<AntiAliasFilter, 2> filters{};
    // The two sides are prepared for different sample rates, 48000 and 44100, and can also have
    // different factors.
    filters[0].prepare (48000.0, c.leftFactor);
    filters[1].prepare (44100.0, c.rightFactor);

    const auto signal = awkwardSignal();
    const auto n = static_cast<size_t> (c.framesPerSample);
    std::vector<std::array<float, 2>> frames (64 * n);
    std::vector<std::array<float, 2>> out (64);

    OutputHash hash;
    size_t frame = 0;
    // The signal is played through at least twice, and the last run may go past that. Runs of 64
    // at 2 frames a sample take 128 frames each, so the 12512 frames need 98 runs and end at frame
    // 12544, a little into a third pass.
    for (size_t run = 0; frame < 2 * signal.size(); ++run)
    {
        const int samples = c.runLengths[run % c.runLengths.size()];
        for (size_t f = 0; f < static_cast<size_t> (samples) * n; ++f)
            frames[f] = signalFrame (signal, frame + f);
        frame += static_cast<size_t> (samples) * n;

        velmor::sampleRender::antiAliasSampleRun (filters, frames.data(), samples, c.framesPerSample, out.data());
        for (size_t i = 0; i < static_cast<size_t> (samples); ++i)
        {
            addFloat (hash, out[i][0]);
            addFloat (hash, out[i][1]);
        }
        // States are added once per run, so the run lengths shape the hash even when the output
        // samples are the same. That is why cases differing only in run length have hashes of
        // their own.
        addFilterStates (hash, filters);
    }
    return hash;
}

const std::vector<PickRoadCase>& pickRoadCases()
{
    static const std::vector<PickRoadCase> cases{
        { "2x in runs of 64", 2, 2, 2, { 64 }, 0x35c89b3eae50a3ecull },
        { "2x in runs of 1", 2, 2, 2, { 1 }, 0x805abf80dd86bac5ull },
        { "2x in runs of 2", 2, 2, 2, { 2 }, 0xe0d9dfb5214c54bdull },
        { "2x in runs of 63", 2, 2, 2, { 63 }, 0x3f721cd946d7702aull },
        { "2x in runs of 1, 2, 63, 64 and 5", 2, 2, 2, { 1, 2, 63, 64, 5 }, 0xae2a7221768236e2ull },
        { "4x in runs of 64", 4, 4, 4, { 64 }, 0x5259efc33af6b019ull },
        { "4x in runs of 1, 2, 63 and 64", 4, 4, 4, { 1, 2, 63, 64 }, 0xbe11a4eba9d4f9cbull },
        { "2x filters one frame a sample in runs of 64 and 3", 2, 2, 1, { 64, 3 }, 0x0473169d93f57587ull },
        { "pass-through at two frames a sample", 1, 1, 2, { 64, 1 }, 0xebda49468d48265aull },
        { "left filtered, right passed through", 2, 1, 2, { 63, 2 }, 0xde838f9cf61236ffull },
    };
    return cases;
}

TEST (DecimationRoadRegression, PickRoadRunsMatchTheRecordedHashes)
{
    for (const auto& c : pickRoadCases())
        voicetest::expectRecordedHash ("pick road", c.label, renderPickRoad (c), c.expectedHash);
    voicetest::expectDistinctHashes (pickRoadCases());
}

TEST (DecimationRoadRegression, QualityChangesBetweenRunsMatchTheRecordedHash)
{
    // The same two filters live through all five qualities. Whatever prepare does to the states of
    // a filter that has already run is therefore part of the recorded result.
    std::array<AntiAliasFilter, 2> filters{};
    const auto signal = awkwardSignal();
    // Sized for the worst case of 64 samples at quality 4.
    std::vector<std::array<float, 2>> frames (64 * 4);
    std::vector<std::array<float, 2>> out (64);

    OutputHash hash;
    constexpr std::array<int, 5> qualities{ 2, 4, 1, 2, 4 };
    size_t frame = 0;
    for (int quality : qualities)
    {
        filters[0].prepare (48000.0, quality);
        filters[1].prepare (48000.0, quality);
        for (int run = 0; run < 9; ++run)
        {
            // Gives run lengths of 1, 18, 35, 52, 5, 22, 39, 56 and 9, all within the 64 samples
            // the buffers hold.
            const int samples = 1 + (run * 17) % 64;
            const auto count = static_cast<size_t> (samples * quality);
            for (size_t f = 0; f < count; ++f)
                frames[f] = signalFrame (signal, frame + f);
            // The position is carried across quality changes. Each quality renders 237 samples, so
            // the five take 237 * 13 = 3081 frames and the signal does not wrap.
            frame += count;
            velmor::sampleRender::antiAliasSampleRun (filters, frames.data(), samples, quality, out.data());
            for (size_t i = 0; i < static_cast<size_t> (samples); ++i)
            {
                addFloat (hash, out[i][0]);
                addFloat (hash, out[i][1]);
            }
            addFilterStates (hash, filters);
        }
    }
    voicetest::expectRecordedHash ("pick road", "qualities 2, 4, 1, 2, 4 between runs", hash, 0xaf0876e9881ee696ull);
}

// The factor may be at most 4, because the frames of one sample are gathered in arrays of four.
struct HalfbandCase
{
    const char* label;
    int factor;
    float scale; ///< applied to the test signal
    uint64_t expectedHash;
};

// Adds 13 doubles per stage, with the four state arrays interleaved by index. Looping over one
// array after another would give a different sequence.
void addStageStates (OutputHash& hash, const HalfbandOversampler2x& stage)
{
    for (int i = 0; i < 3; ++i)
    {
        addDouble (hash, stage.upStatesA[i]);
        addDouble (hash, stage.upStatesB[i]);
        addDouble (hash, stage.downStatesA[i]);
        addDouble (hash, stage.downStatesB[i]);
    }
    addDouble (hash, stage.delayedBranch);
}

OutputHash renderHalfbandRoad (const HalfbandCase& c)
{
    // Stages 0 and 1 belong to the left side and stages 2 and 3 to the right, so the sides share
    // no state.
    std::array<HalfbandOversampler2x, 4> stages{};
    const auto signal = awkwardSignal();
    const auto n = static_cast<size_t> (c.factor);

    OutputHash hash;
    // Covers the signal twice: 6256 samples at 2x and 3128 at 4x.
    for (size_t sample = 0; sample * n < 2 * signal.size(); ++sample)
    {
        std::array<float, 4> left{};
        std::array<float, 4> right{};
        for (size_t k = 0; k < n; ++k)
        {
            const auto frame = signalFrame (signal, sample * n + k);
            // The product is rounded to float. At a scale of 1.0e-20 the value 1.0 becomes
            // 1.0e-20, while 1.0e-40 is too small for any float and becomes zero. Infinities and
            // NaN pass through unchanged.
            left[k] = frame[0] * c.scale;
            right[k] = frame[1] * c.scale;
        }
        addFloat (hash, velmor::sampleRender::decimateFrames (stages[0], stages[1], left, c.factor));
        addFloat (hash, velmor::sampleRender::decimateFrames (stages[2], stages[3], right, c.factor));
        // States are sampled at every seventh output, starting with the first. All four stages are
        // added, whichever of them the factor uses.
        if (sample % 7 == 0)
            for (const auto& stage : stages)
                addStageStates (hash, stage);
    }
    return hash;
}

const std::vector<HalfbandCase>& halfbandCases()
{
    static const std::vector<HalfbandCase> cases{
        { "half-band stages at 2x", 2, 1.0f, 0x86ec445ba0da21ceull },
        { "half-band stages at 4x", 4, 1.0f, 0x97774ee133f5f052ull },
        { "half-band stages at 2x near the state floor", 2, 1.0e-20f, 0x1a7cb2cdb9d81725ull },
        { "half-band stages at 4x near the state floor", 4, 1.0e-22f, 0x2699b096bd730786ull },
    };
    return cases;
}

TEST (DecimationRoadRegression, HalfbandRoadMatchesTheRecordedHashes)
{
    for (const auto& c : halfbandCases())
        voicetest::expectRecordedHash ("half-band road", c.label, renderHalfbandRoad (c), c.expectedHash);
    voicetest::expectDistinctHashes (halfbandCases());
}

TEST (DecimationRoadRegression, HalfbandUpAndDownMatchTheRecordedHash)
{
    HalfbandOversampler2x stage;
    const auto signal = awkwardSignal();
    OutputHash hash;
    for (size_t i = 0; i < signal.size(); ++i)
    {
        double first = 0.0;
        double second = 0.0;
        stage.upsample (signal[i], first, second);
        addDouble (hash, first);
        addDouble (hash, second);
        // The pair just made by upsample goes straight back down through the same stage, so the up
        // and down states advance together, one step per input value.
        addDouble (hash, stage.downsample (first, second));
        if (i % 5 == 0)
            addStageStates (hash, stage);
    }
    voicetest::expectRecordedHash ("half-band road", "one stage up and back down", hash, 0xf2c9d0f7943e4e63ull);
}

/** Through the engine: the voice's own choice of road. */
using velmor::EngineParameterSnapshot;
using SnapshotEdit = std::function<void (EngineParameterSnapshot&)>;

// Block 0 starts the first two notes and the loop renders blocks 1 to 39. With the note-off block
// and the 16 empty blocks, a render has 57 blocks. Both change blocks must lie between 1 and 39 to
// take effect.
constexpr int heldBlocks = 40;
constexpr int changeBlock = 12;
constexpr int secondChangeBlock = 28;
constexpr int releasedBlocks = 16;

// The first edit is called without a check, so each case must supply one. The two later edits can
// be left as {}.
struct VoiceRoadCase
{
    const char* label;
    SnapshotEdit edit;
    SnapshotEdit change;      ///< at changeBlock (may be empty)
    SnapshotEdit laterChange; ///< at secondChangeBlock (may be empty)
    uint64_t expectedHash;
};

OutputHash renderVoiceRoad (const VoiceRoadCase& c)
{
    auto snapshot = voicetest::HashedRender::startingSnapshot();
    // The edit comes before the rig is built, so the engine starts with the case's settings and
    // does not switch to them while sounding.
    c.edit (*snapshot);
    voicetest::HashedRender rig (*snapshot);
    const auto applyChange = [&] (const SnapshotEdit& change)
    {
        // Calling an empty std::function throws, so a case without a change has to be caught here.
        if (!change)
            return;
        // Edits pile up on the one snapshot. A later change sees what the earlier ones left and
        // need only set the fields it alters.
        change (*snapshot);
        rig.engine->applyParameterSnapshot (*snapshot);
    };

    using Type = velmor::EngineEventType;
    using voicetest::noteEvent;
    rig.renderBlock ({ noteEvent (Type::noteOn, 48, 0.9f, 0), noteEvent (Type::noteOn, 55, 0.7f, 63) });
    for (int b = 1; b < heldBlocks; ++b)
    {
        // Changes are applied before the block is rendered. The starting settings cover blocks 0
        // to 11, the first change 12 to 27, and the second 28 onwards, including the release.
        if (b == changeBlock)
            applyChange (c.change);
        if (b == secondChangeBlock)
            applyChange (c.laterChange);
        std::vector<velmor::EngineEvent> events;
        // The third note starts at block 20, between the two changes, so a new voice begins under
        // the changed settings while the first two notes are still held.
        if (b == heldBlocks / 2)
            events.push_back (noteEvent (Type::noteOn, 67, 1.0f, 129));
        rig.renderBlock (events);
    }
    rig.renderBlock ({ noteEvent (Type::noteOff, 48, 0.0f, 1),
                       noteEvent (Type::noteOff, 55, 0.0f, 64),
                       noteEvent (Type::noteOff, 67, 0.0f, 200) });
    // Empty blocks keep the hash running over whatever sounds after the note-offs.
    for (int b = 0; b < releasedBlocks; ++b)
        rig.renderBlock ({});
    return rig.hash;
}

void quality (EngineParameterSnapshot& s, int mode)
{
    s.synth.filterRouting.qualityMode = mode;
}

void drivenFilter (EngineParameterSnapshot& s)
{
    s.synth.filterPair.filter1.model = 4;
    s.synth.filterPair.filter1.mix = 0.6f;
}

// Turns on the second source at half gain and pans the two sources to opposite sides, so left and
// right carry different signals.
void stereoPair (EngineParameterSnapshot& s)
{
    s.synth.sourceSwitches.sourceEnabled[1] = true;
    s.synth.sourceCore.gain[1] = 0.5f;
    s.synth.sourceCore.pan[0] = -0.8f;
    s.synth.sourceCore.pan[1] = 0.6f;
}

const std::vector<VoiceRoadCase>& voiceRoadCases()
{
    static const std::vector<VoiceRoadCase> cases{
        { "pick road at quality 1",
          [] (EngineParameterSnapshot& s) { quality (s, 1); },
          {},
          {},
          0xbaf17ab6818a002bull },
        { "pick road at quality 2, stereo",
          [] (EngineParameterSnapshot& s)
          {
              quality (s, 2);
              stereoPair (s);
          },
          {},
          {},
          0x774c9d956618b2c1ull },
        { "no decimation at quality 0, stereo",
          [] (EngineParameterSnapshot& s)
          {
              quality (s, 0);
              stereoPair (s);
          },
          {},
          {},
          0xbd36330adaad0f65ull },
        { "half-band hold at quality 1 runs out and re-arms",
          [] (EngineParameterSnapshot& s)
          {
              quality (s, 1);
              drivenFilter (s);
              stereoPair (s);
          },
          [] (EngineParameterSnapshot& s) { s.synth.filterPair.filter1.mix = 0.0f; },
          [] (EngineParameterSnapshot& s) { s.synth.filterPair.filter1.mix = 0.5f; },
          0x3a9025d692cc91b1ull },
        { "half-band hold at quality 2 runs out and re-arms",
          [] (EngineParameterSnapshot& s)
          {
              quality (s, 2);
              drivenFilter (s);
          },
          [] (EngineParameterSnapshot& s) { s.synth.filterPair.filter1.mode = 3; },
          [] (EngineParameterSnapshot& s) { s.synth.filterPair.filter1.mode = 0; },
          0x3ff7d63519750a5full },
        { "qualities 1, 2 and 0 between blocks over a driven filter",
          [] (EngineParameterSnapshot& s)
          {
              quality (s, 1);
              drivenFilter (s);
          },
          [] (EngineParameterSnapshot& s) { quality (s, 2); },
          [] (EngineParameterSnapshot& s) { quality (s, 0); },
          0x651e8eb74697f5afull },
        { "qualities 2 then 1 between blocks on the pick road",
          [] (EngineParameterSnapshot& s)
          {
              quality (s, 2);
              stereoPair (s);
          },
          [] (EngineParameterSnapshot& s) { quality (s, 1); },
          [] (EngineParameterSnapshot& s) { quality (s, 2); },
          0xced00cdb5735fec2ull },
        { "model engine source heard, then silenced",
          [] (EngineParameterSnapshot& s)
          {
              quality (s, 1);
              s.synth.sources[0].model = 8;
          },
          [] (EngineParameterSnapshot& s) { s.synth.sources[0].model = 0; },
          [] (EngineParameterSnapshot& s) { s.synth.sources[0].model = 9; },
          0xd6d653613b3d6cffull },
    };
    return cases;
}

TEST (DecimationRoadRegression, VoiceRoadsMatchTheRecordedHashes)
{
    for (const auto& c : voiceRoadCases())
        voicetest::expectRecordedHash ("voice road", c.label, renderVoiceRoad (c), c.expectedHash, 1.0e-3f);
    voicetest::expectDistinctHashes (voiceRoadCases());
}

} // namespace
