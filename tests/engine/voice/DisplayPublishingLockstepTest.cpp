/*
 * Plays the same passage on two voices and compares them bit for bit, one allowed to render ahead
 * in runs and one stepping sample by sample. A table supplies the parameter setup, publishing
 * interval and note events of each passage, and the parameterised test picks one row by index.
 * playLockstep builds both voices from that row, gives them equal events at block starts, compares
 * every sample, and compares the display words after publishing blocks. Its counts let the test
 * reject a passage that exercised no run.
 */
#include "engine/EngineDisplaySnapshot.h"
#include "engine/EngineParameterSnapshot.h"
#include "engine/modulation/ModSources.h"
#include "engine/voice/Voice.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{

using velmor::EngineDisplaySnapshot;
using velmor::EngineParameterSnapshot;
using velmor::Voice;

/** Unread modulator runs while the voice's display record is valid, against
    a twin that renders every sample with a horizon of one (which begins no
    run): twin voices play each passage, the publishing block's last sample
    fills the display record, and both must agree bit for bit in every output
    sample and in every display snapshot taken after a publishing block. The
    twin with the horizon must have rendered samples inside runs while its
    display record was valid. */

constexpr std::array<int, 6> blockSizes{ 300, 57, 512, 2, 128, 241 };
// Six passes through the six block sizes: 6 x 1240 = 7440 samples, or 155 ms at 48 kHz. An event
// numbered 36 or higher would never be applied.
constexpr int blockCount = 36;

// Comparing bits rather than floats tells 0.0 from -0.0, and lets two NaNs with the same bits
// count as equal, which == would not.
uint32_t bitsOf (float x)
{
    return std::bit_cast<uint32_t> (x);
}

// Applied to both voices before the first sample of its block; events sharing a block run in list
// order.
struct VoiceEvent
{
    int block;
    std::function<void (Voice&)> apply;
};

struct LockstepCase
{
    const char* label;
    std::function<void (EngineParameterSnapshot&)> setup;
    // Must not be zero, as it divides the block number. Block 0 publishes whatever the interval;
    // an interval of 3 publishes 12 of the 36 blocks.
    int publishEvery; ///< blocks whose last sample publishes: every this many
    std::vector<VoiceEvent> events;
};

/** A voice at 48 kHz holding note 57, source 1 on. */
struct TwinVoice
{
    std::unique_ptr<Voice> voice = std::make_unique<Voice>();
    std::unique_ptr<EngineParameterSnapshot> snapshot = std::make_unique<EngineParameterSnapshot>();

    // The source is switched on before setup runs, so a case can still override it. The parameters
    // are applied before the note starts, so the note begins with the case's sound.
    explicit TwinVoice (const std::function<void (EngineParameterSnapshot&)>& setup)
    {
        snapshot->synth.sourceSwitches.sourceEnabled[0] = true;
        setup (*snapshot);
        voice->prepare (48000.0, {});
        voice->applyParameters (*snapshot);
        voice->startNote (57, 0.8f, 1, 1);
    }
};

void lfoShapes (EngineParameterSnapshot& s)
{
    auto& lfos = s.synth.lfoBlock.lfos;
    const std::array<int, 4> waveforms{ 1, 5, 2, 0 };
    const std::array<float, 4> rates{ 6.5f, 19.0f, 0.7f, 2.9f };
    for (size_t k = 0; k < 4; ++k)
    {
        lfos[k].waveform = waveforms[k];
        lfos[k].rateHz = rates[k];
    }
    lfos[2].smoothingSeconds = 0.02f;
    // 0.04 s is 1920 samples; counted from the first note's start, the delay ends inside block 8,
    // which covers samples 1597 to 2108, rather than at a block boundary.
    lfos[3].delaySeconds = 0.04f;
    lfos[3].triggerMode = 0;
}

void movingEnvelopes (EngineParameterSnapshot& s)
{
    auto& block = s.synth.envelopeBlock;
    // The times and levels scale with n, so the envelopes change stage at different moments:
    // envelope 2 attacks for 30 ms, envelope 8 for 120 ms.
    for (int n = 2; n <= 8; ++n)
    {
        auto& e = block.envelope (n);
        e.attackSeconds = 0.015f * static_cast<float> (n);
        e.decaySeconds = 0.02f * static_cast<float> (n);
        e.sustain = 0.1f * static_cast<float> (n);
        e.releaseSeconds = 0.04f * static_cast<float> (n);
    }
    block.envelope (5).tail.loop = true;
    auto& amp = s.synth.noteHandling.ampEnvelope;
    amp.attackSeconds = 0.03f;
    amp.decaySeconds = 0.06f;
    amp.sustain = 0.7f;
    amp.releaseSeconds = 0.08f;
}

void lfosAndEnvelopes (EngineParameterSnapshot& s)
{
    lfoShapes (s);
    movingEnvelopes (s);
}

VoiceEvent releaseAt (int block)
{
    return { block, [] (Voice& v) { v.release(); } };
}

VoiceEvent retriggerAt (int block)
{
    return { block, [] (Voice& v) { v.startNote (60, 0.6f, 1, 2); } };
}

// In the rows that publish every second or third block, the events fall in blocks that do not
// publish and the next block does. The retrigger at 14 with an interval of 3, for instance, is
// first seen in the record of block 15.
const std::vector<LockstepCase>& lockstepCases()
{
    static const std::vector<LockstepCase> cases{
        { "unread LFOs, every block publishes", lfoShapes, 1, { releaseAt (30) } },
        { "unread LFOs, every third block publishes", lfoShapes, 3, { retriggerAt (14), releaseAt (29) } },
        { "moving envelopes and LFOs, every block publishes", lfosAndEnvelopes, 1, { releaseAt (20) } },
        { "moving envelopes and LFOs, every second block publishes, retriggered",
          lfosAndEnvelopes,
          2,
          { retriggerAt (9), releaseAt (25) } },
        { "a global LFO with free-running per-voice ones",
          [] (EngineParameterSnapshot& s)
          {
              lfoShapes (s);
              s.synth.lfoBlock.lfos[1].scope = 0;
              s.synth.lfoBlock.lfos[0].triggerMode = 0;
          },
          1,
          { releaseAt (27) } },
    };
    return cases;
}

/** The first word of the two voices' display snapshots that differs, or -1. */
int firstDisplayDifference (const Voice& a, const Voice& b)
{
    EngineDisplaySnapshot x;
    EngineDisplaySnapshot y;
    a.fillDisplaySnapshot (x);
    b.fillDisplaySnapshot (y);
    for (size_t w = 0; w < x.words.size(); ++w)
        if (x.words[w] != y.words[w])
            return static_cast<int> (w);
    return -1;
}

struct LockstepCounts
{
    int samplesInRunsWhileShown = 0;
    int publishedBlocks = 0;
};

// Stops at the first mismatch, since later samples would mostly repeat it. The checks are EXPECT
// because GoogleTest's ASSERT macros cannot be used in a function that returns a value.
LockstepCounts playLockstep (const LockstepCase& c)
{
    TwinVoice ahead (c.setup);
    TwinVoice single (c.setup);
    LockstepCounts counts;

    for (int b = 0; b < blockCount; ++b)
    {
        for (const auto& event : c.events)
            if (event.block == b)
            {
                event.apply (*ahead.voice);
                event.apply (*single.voice);
            }

        const bool publishingBlock = b % c.publishEvery == 0;
        const int samples = blockSizes[static_cast<size_t> (b) % blockSizes.size()];
        for (int j = 0; j < samples; ++j)
        {
            const bool publishing = publishingBlock && j == samples - 1;
            std::array<float, 2> a{};
            std::array<float, 2> s{};
            // The horizon counts down to the block's end: in a block of 57 it is 57 at the first
            // sample and 1 at the last. The publishing sample therefore always has a horizon of
            // one.
            ahead.voice->renderHorizonSamples = samples - j;
            ahead.voice->renderSample (a[0], a[1], publishing, false, 0);
            single.voice->renderSample (s[0], s[1], publishing, false, 0);
            if (ahead.voice->displayStateValid && ahead.voice->unreadRunFramesLeft > 0)
                ++counts.samplesInRunsWhileShown;
            const bool same = bitsOf (a[0]) == bitsOf (s[0]) && bitsOf (a[1]) == bitsOf (s[1]);
            EXPECT_TRUE (same) << c.label << ": block " << b << " sample " << j;
            if (!same)
                return counts;
        }
        ahead.voice->renderHorizonSamples = 1;

        if (publishingBlock)
        {
            ++counts.publishedBlocks;
            const int word = firstDisplayDifference (*ahead.voice, *single.voice);
            EXPECT_EQ (word, -1) << c.label << ": display word " << word << " differs after block " << b;
            if (word != -1)
                return counts;
        }
    }
    return counts;
}

class DisplayPublishingLockstep : public ::testing::TestWithParam<size_t>
{
};

TEST_P (DisplayPublishingLockstep, RunsWhileShownMatchTheSampleBySampleRender)
{
    const auto& c = lockstepCases()[GetParam()];
    const auto counts = playLockstep (c);
    // Without these two checks a passage that never published, or never entered a run, would pass
    // with nothing compared of what the test is about.
    EXPECT_GT (counts.publishedBlocks, 1) << c.label;
    EXPECT_GT (counts.samplesInRunsWhileShown, 0) << c.label << ": no unread run while the display record was valid";
}

// The upper bound is the number of rows in lockstepCases(). A row added there is not played until
// this bound is raised, and a bound past the table would index outside it.
INSTANTIATE_TEST_SUITE_P (Passages, DisplayPublishingLockstep, ::testing::Range<size_t> (0, 5));

} // namespace
