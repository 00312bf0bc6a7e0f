/*
 * Plays the same passage on two voices side by side, one built with the horizon and one without,
 * and checks them after each sample and each block. The unhorizoned voice also supplies the hash
 * that is held against the recorded one, so a change that moves both voices alike is still
 * noticed. Counters taken along the way show that the runs were really used. A separate test steps
 * a single voice through the fade of its cloud amount and then compares the output with and
 * without the cloud.
 */
#include "engine/voice/Voice.h"

#include "DefaultSoundSnapshot.h"
#include "HorizonPassage.h"
#include "OutputHash.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdint>
#include <string>
#include <vector>

namespace
{

using voicetest::appendBlocks;
using voicetest::applyChange;
using voicetest::defaultSoundSnapshot;
using voicetest::HorizonBlock;
using voicetest::HorizonCase;
using voicetest::HorizonVoice;
using voicetest::releaseNote;
using voicetest::startNote;
using Snapshot = velmor::EngineParameterSnapshot;

/** The frame's fixed steps around the stages' runs: a voice told its render
    horizon (so that the modulators and the sources render through runs)
    against a twin told nothing, sample for sample, with the glide, the
    motion ramp and the drift phase moving, at each quality, through release,
    retrigger and a legato glide. The twin's output is pinned, and the drift
    phase of both must carry the same bits after every block. */

void motion (Snapshot& s, float amount)
{
    s.synth.scene.soundDnaMotion = amount;
}

// The hook runs later, when the block is played, so it captures its arguments by value; references
// would point at parameters that are long gone.
HorizonBlock glideTo (int samples, int note, float seconds, uint64_t stamp)
{
    return { samples,
             [=] (velmor::Voice& v, Snapshot&)
             { v.startLegatoNote (note, 0.7f, 1, stamp, seconds, false, false, false, nullptr); } };
}

// Like glideTo, but a fresh note that starts at fromPitch and takes the given seconds to reach its
// own pitch, so the glide is already moving in the first block.
HorizonBlock startGliding (int samples, int note, double fromPitch, float seconds, uint64_t stamp)
{
    return { samples, [=] (velmor::Voice& v, Snapshot&) { v.startNote (note, 0.8f, 1, stamp, fromPitch, seconds); } };
}

/** Start, blocks of 256 with the motion moving and a legato glide, a retrigger, release and tail. */
std::vector<HorizonBlock> movingPassage()
{
    // Positions in this list matter to callers that replace hooks by index. Index 0 starts the
    // note, 7 raises the motion, 12 glides, 18 drops the motion, 23 retriggers and 28 releases;
    // the blocks between have no hook.
    std::vector<HorizonBlock> blocks{ startGliding (256, 50, 43.0, 0.02f, 1) };
    appendBlocks (blocks, 6, 256);
    blocks.push_back ({ 200, applyChange ([] (Snapshot& s) { motion (s, 0.9f); }) });
    appendBlocks (blocks, 4, 173);
    // The motion is still set to 0.9 here and goes to 0 only six blocks later, so the pitch glide
    // and the motion overlap.
    blocks.push_back (glideTo (256, 57, 0.03f, 2));
    appendBlocks (blocks, 5, 256);
    blocks.push_back ({ 64, applyChange ([] (Snapshot& s) { motion (s, 0.0f); }) });
    appendBlocks (blocks, 4, 97);
    blocks.push_back ({ 256, startNote (45, 0.6f, 3) });
    appendBlocks (blocks, 4, 256);
    blocks.push_back ({ 256, releaseNote() });
    appendBlocks (blocks, 20, 256);
    return blocks;
}

void cloudAmount (Snapshot& s, float amount)
{
    s.synth.voiceExtras.nebula.amount = amount;
}

void quality (Snapshot& s, int mode)
{
    s.synth.filterRouting.qualityMode = mode;
}

// The hash in each row is that of the voice without a horizon. When the sound is changed on
// purpose, the comparison of the two voices can still pass while these values need recording
// again; the failure message prints the new one in hex.
const std::vector<HorizonCase>& frameStepCases()
{
    static const std::vector<HorizonCase> cases{
        { "quality 0", [] (Snapshot& s) { quality (s, 0); }, movingPassage(), 0xebde5869cde001f7ull },
        { "quality 1", [] (Snapshot& s) { quality (s, 1); }, movingPassage(), 0x6cd60f363f8861dfull },
        { "quality 2", [] (Snapshot& s) { quality (s, 2); }, movingPassage(), 0xaad083953ff588abull },
        { "quality 1 with motion from the start",
          [] (Snapshot& s)
          {
              quality (s, 1);
              motion (s, 0.4f);
          },
          movingPassage(),
          0x4cd6590d1207332bull },
        { "quality 2 with the cloud fading in at each note",
          [] (Snapshot& s)
          {
              quality (s, 2);
              cloudAmount (s, 0.6f);
          },
          movingPassage(),
          0xac2c64aa78fe37caull },
        { "quality changes between blocks",
          [] (Snapshot& s) { motion (s, 0.6f); },
          [] ()
          {
              auto blocks = movingPassage();
              // Indexes 3 and 10 are plain blocks, one of the first 256s and one of the 173s.
              // Writing to 0, 7, 12, 18, 23 or 28 instead would overwrite a note or motion change,
              // and a block inserted earlier in movingPassage shifts them all.
              blocks[3].before = applyChange ([] (Snapshot& s) { quality (s, 2); });
              blocks[10].before = applyChange ([] (Snapshot& s) { quality (s, 0); });
              return blocks;
          }(),
          0xe1e058c086328a23ull },
    };
    return cases;
}

class FrameStepRun : public ::testing::TestWithParam<size_t>
{
};

TEST_P (FrameStepRun, MatchesTheTwinWithoutAHorizonAndItsRecordedOutput)
{
    const auto& c = frameStepCases()[GetParam()];
    HorizonVoice ahead (defaultSoundSnapshot(), c, true);
    HorizonVoice single (defaultSoundSnapshot(), c, false);
    int modulatorRunSamples = 0;
    int sourceRunSamples = 0;

    const auto difference = voicetest::playSideBySide (
        ahead,
        single,
        c.blocks,
        [&] (size_t, int)
        {
            // Counts the samples after which a run still has frames left. Without such samples the
            // two voices would agree for the trivial reason that neither rendered ahead.
            modulatorRunSamples += ahead.voice->unreadRunFramesLeft > 0 ? 1 : 0;
            sourceRunSamples += ahead.voice->sourceRender.runFramesLeft > 0 ? 1 : 0;
            // An empty string means no difference; this hook only counts.
            return std::string{};
        },
        [&] (size_t)
        {
            // Compares bits instead of values, so +0 and -0 count as different and a tiny rounding
            // drift is not forgiven.
            if (std::bit_cast<uint64_t> (ahead.voice->control.driftPhase) !=
                std::bit_cast<uint64_t> (single.voice->control.driftPhase))
                return std::string ("the drift phases");
            // An unread run must be used up by the end of the block, since the next block's hook
            // may change what it was computed from.
            return ahead.voice->unreadRunFramesLeft == 0 ? std::string{} : std::string ("an open unread run");
        });
    ASSERT_TRUE (difference.empty()) << c.label << ": " << difference;

    EXPECT_GT (modulatorRunSamples, 0) << c.label << ": the passage should render through modulator runs";
    EXPECT_GT (sourceRunSamples, 0) << c.label << ": the passage should render through source runs";
    EXPECT_EQ (single.hash.value, c.expectedHash) << c.label << ": got 0x" << std::hex << single.hash.value;
}

// The upper bound is exclusive: indexes 0 to 5 cover the six rows. A row added to the table runs
// only once this number is raised.
INSTANTIATE_TEST_SUITE_P (Cases, FrameStepRun, ::testing::Range<size_t> (0, 6));

/** A note's cloud amount fades in from 0 over 15 ms of frames at the render
    rate, one step a frame, whether the voice renders through runs or frame
    by frame; once there the clouds are heard over the sources. */
TEST (FrameStepCloud, TheCloudAmountReachesItsValueFifteenMillisecondsIntoEachNoteAndIsHeard)
{
    constexpr float amount = 0.6f;
    constexpr double fadeSeconds = 0.015;
    for (int mode : { 0, 1, 2 })
    {
        const auto withCloud = [mode, amount] (Snapshot& s)
        {
            quality (s, mode);
            cloudAmount (s, amount);
        };
        for (bool horizon : { true, false })
        {
            // Only the setup of this case is used; the samples are rendered by hand below, so it
            // has no blocks and no hash.
            const HorizonCase c{ "cloud", withCloud, {}, 0 };
            HorizonVoice v (defaultSoundSnapshot(), c, horizon);
            // A reference to the voice's own ramp, so each read below sees its value after the
            // latest sample.
            const auto& ramp = v.voice->nebulaAmountRamp;
            v.voice->startNote (57, 0.8f, 1, 1);
            const int framesPerSample = v.voice->oversamplingFactor;
            // With an engine rate of 48000 and a factor of 2, for example, this is 0.015 * 48000 *
            // 2 = 1440 frames, or 720 samples.
            const int fadeFrames = static_cast<int> (fadeSeconds * HorizonVoice::engineRate * framesPerSample);
            const HorizonBlock block{ 64, {} };
            std::array<float, 2> out{};
            int frames = 0;
            // Stops one sample short of the end. With 1440 frames at 2 a sample, the last pass
            // ends at 1438, where the ramp must still be below its target; the loop after it
            // renders the remaining sample.
            while (frames + framesPerSample < fadeFrames)
            {
                // The sample number wraps at 64 to match the block's length, so a new block begins
                // every 64 samples.
                v.renderSample (frames / framesPerSample % 64, block, out);
                frames += framesPerSample;
                ASSERT_GT (ramp.current, 0.0f) << "mode " << mode << " frame " << frames;
                ASSERT_LT (ramp.current, amount) << "mode " << mode << " frame " << frames;
            }
            while (frames < fadeFrames)
            {
                v.renderSample (frames / framesPerSample % 64, block, out);
                frames += framesPerSample;
            }
            // Exact equality: the ramp has to land on the amount itself, as a value merely close
            // to it would fail.
            EXPECT_EQ (ramp.current, amount) << "mode " << mode << (horizon ? ", through runs" : ", frame by frame");
        }

        // The same note with and without the cloud, 40 ms in.
        const auto play = [mode] (float cloud)
        {
            const auto setup = [mode, cloud] (Snapshot& s)
            {
                quality (s, mode);
                cloudAmount (s, cloud);
            };
            const HorizonCase c{ "cloud", setup, {}, 0 };
            HorizonVoice v (defaultSoundSnapshot(), c, true);
            std::vector<HorizonBlock> passage{ { 256, startNote (57, 0.8f, 1) } };
            appendBlocks (passage, 7, 256);
            v.play (passage);
            return v.hash.value;
        };
        EXPECT_NE (play (amount), play (0.0f)) << "mode " << mode << ": the cloud should change the sound";
    }
}

} // namespace
