/*
 * Drives VelmoraAuditionStore from both of its sides on one thread, so the order of the calls
 * fixes how writer and audio callback interleave. The writer fills the slot that beginWrite
 * returns and hands it over with publish; mix takes the newest published slot, plays it across
 * successive blocks and reports whether anything sounded. A slot carries either rendered frames or
 * a bank with a note that sounds until released. A cancel or a newer slot fades out what plays,
 * while a disallowed mix or a reset cuts it at once.
 */
#include "AuditionFixtures.h"

#include "processor/VelmoraAuditionStore.h"
#include "support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace
{

using Slot = VelmoraAuditionStore::Slot;
constexpr int slotFrames = VelmoraAuditionStore::slotFrames;

/** Writes a slot whose every frame is left(i) / right(i) and publishes it. */
void publishSlot (VelmoraAuditionStore& store,
                  int frames,
                  const std::function<float (int)>& left,
                  const std::function<float (int)>& right = {})
{
    auto& slot = store.beginWrite();
    for (int i = 0; i < frames; ++i)
    {
        slot.left[(size_t) i] = left (i);
        // A mono slot gets zeros on the right, so hearing the left value there proves that mix
        // copies it across.
        slot.right[(size_t) i] = right ? right (i) : 0.0f;
    }
    slot.stereo = static_cast<bool> (right);
    slot.frameCount = frames;
    // Comes last: until this call mix does not see the slot.
    store.publish();
}

// By default the constant lasts the full 1.8 s, so in the shorter runs below it ends only when
// something stops it.
void publishConstant (VelmoraAuditionStore& store, float value, int frames = slotFrames)
{
    publishSlot (store, frames, [value] (int) { return value; });
}

// Unlike publishSlot this writes no frames: the note is produced from the bank as mix runs.
void publishInstrumentNote (VelmoraAuditionStore& store, const velmor::WavetableBankPtr& bank, int note = 69)
{
    auto& slot = store.beginWrite();
    slot.bank = bank;
    slot.note = note;
    slot.velocity = 127;
    slot.instrumentStamp = store.currentInstrumentCounter();
    store.publish();
}

struct Played
{
    std::vector<std::vector<float>> channels;
};

/** Mixes `samples` into silent blocks of `blockSize` and returns what came out. */
Played play (VelmoraAuditionStore& store, int samples, int channels = 2, int blockSize = 256, float gain = 1.0f)
{
    Played out;
    out.channels.resize ((size_t) channels);
    juce::AudioBuffer<float> buffer (channels, blockSize);
    // Rounds up to whole blocks: 44,100 samples in blocks of 256 come out as 44,288. Playback goes
    // on from where the previous call left it.
    for (int done = 0; done < samples; done += blockSize)
    {
        buffer.clear();
        store.mix (buffer, blockSize, true, gain);
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < blockSize; ++i)
                out.channels[(size_t) c].push_back (buffer.getSample (c, i));
    }
    return out;
}

class AuditionStore : public ::testing::Test
{
protected:
    std::unique_ptr<VelmoraAuditionStore> store = std::make_unique<VelmoraAuditionStore>();
};

} // namespace

TEST_F (AuditionStore, NothingPublishedIsSilentAndLeavesTheBufferClear)
{
    juce::AudioBuffer<float> buffer (2, 256);
    buffer.clear();
    EXPECT_FALSE (store->mix (buffer, 256, true, 1.0f));
    // clear() sets a flag in the JUCE buffer that asking for a write pointer resets, so mix has to
    // return before it touches the channels.
    EXPECT_TRUE (buffer.hasBeenCleared()) << "an idle audition must not mark the block as sounding";
}

TEST_F (AuditionStore, ThePublishedSlotPlaysOnceThenStops)
{
    // No value is zero, so soundingLength finds the exact end: 1,000 frames stop 232 samples into
    // the fourth block.
    publishSlot (*store, 1000, [] (int i) { return 0.001f * static_cast<float> (i % 7 + 1); });
    const auto out = play (*store, 2048);
    for (int i = 0; i < 1000; ++i)
        ASSERT_FLOAT_EQ (out.channels[0][(size_t) i], 0.001f * static_cast<float> (i % 7 + 1)) << i;
    EXPECT_EQ (auditiontest::soundingLength (out.channels[0]), 1000u);
    EXPECT_EQ (out.channels[1], out.channels[0]) << "a mono slot sounds on both sides";
    EXPECT_FALSE (store->isPlaying());
}

TEST_F (AuditionStore, TheTripleBufferNeverHandsTheWriterThePlayingSlot)
{
    // The audio thread plays A; the writer renders B, then C over it before
    // the audio thread looks again. The playing slot must stay A throughout,
    // and the next one taken must be the newest, C.
    publishConstant (*store, 0.1f);
    play (*store, 256);
    publishConstant (*store, 0.2f);
    publishConstant (*store, 0.3f);
    publishConstant (*store, 0.4f); // a third write reuses B's slot, never A's

    juce::AudioBuffer<float> buffer (2, 256);
    buffer.clear();
    // This block sees the newer slot and begins the stop fade. Its first sample still has full
    // weight, 240 / 240, so it shows the playing slot's own value.
    store->mix (buffer, 256, true, 1.0f);
    EXPECT_FLOAT_EQ (buffer.getSample (0, 0), 0.1f) << "the slot that plays was not written over";

    const auto after = play (*store, 2048);
    EXPECT_FLOAT_EQ (after.channels[0].back(), 0.4f) << "the newest published slot plays next";
}

TEST_F (AuditionStore, AWavetableLengthAuditionLastsOnePointEightSecondsAtEveryRate)
{
    for (const double rate : { 22050.0, 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        SCOPED_TRACE (rate);
        store = std::make_unique<VelmoraAuditionStore>();
        store->setPlaybackRate (rate);
        publishConstant (*store, 0.25f);
        // Two seconds leave room for the 1.8. At 96 kHz the 86,400 frames spread over 172,800
        // samples, at 22.05 kHz over 39,690.
        const auto out = play (*store, static_cast<int> (rate * 2.0), 2, 512);
        const double seconds = static_cast<double> (auditiontest::soundingLength (out.channels[0])) / rate;
        EXPECT_NEAR (seconds, 1.8, 1.5 / rate);
    }
}

TEST_F (AuditionStore, OtherOutputRatesInterpolateLinearlyBetweenFrames)
{
    // Each output sample advances half a frame: sample 3 reads frame 1.5 and expects 1.5e-5.
    // Repeating frames would be off by 0.5e-5, five times the tolerance.
    store->setPlaybackRate (96000.0);
    publishSlot (*store, slotFrames, [] (int i) { return static_cast<float> (i) * 1.0e-5f; });
    const auto out = play (*store, 4096);
    for (size_t j = 0; j < 4096; ++j)
        ASSERT_NEAR (out.channels[0][j], static_cast<float> (j) * 0.5e-5f, 1.0e-6f) << j;
}

TEST_F (AuditionStore, OutputChannelsTakeTheSidesOrTheirMean)
{
    struct Case
    {
        int channels;
        std::vector<float> expected;
    };
    // One channel gets (0.4 + 0.2) / 2; a third channel repeats the right side.
    const Case cases[] = { { 1, { 0.3f } }, { 2, { 0.4f, 0.2f } }, { 3, { 0.4f, 0.2f, 0.2f } } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.channels);
        store = std::make_unique<VelmoraAuditionStore>();
        publishSlot (
            *store, 1000, [] (int) { return 0.4f; }, [] (int) { return 0.2f; });
        const auto out = play (*store, 256, c.channels, 256, 0.5f);
        for (int ch = 0; ch < c.channels; ++ch)
            EXPECT_FLOAT_EQ (out.channels[(size_t) ch][100], c.expected[(size_t) ch] * 0.5f) << "channel " << ch;
    }
}

TEST_F (AuditionStore, ANewerAuditionFadesTheFirstOutInFiveMillisecondsThenStarts)
{
    publishConstant (*store, 0.5f);
    play (*store, 512);
    publishConstant (*store, -0.25f);

    const int fade = store->stopFadeLength();
    ASSERT_EQ (fade, 240);
    const auto out = play (*store, 1024);
    // The ramp runs from 240/240 at the first sample to 1/240 at the last, with nothing of the new
    // slot mixed in: its opposite sign would pull the values off the line.
    for (int i = 0; i < fade; ++i)
        ASSERT_NEAR (out.channels[0][(size_t) i], 0.5f * static_cast<float> (fade - i) / fade, 1.0e-6f) << i;
    EXPECT_FLOAT_EQ (out.channels[0][(size_t) fade], -0.25f) << "the new audition starts right after the fade";
    EXPECT_FLOAT_EQ (out.channels[0][1000], -0.25f);
}

TEST_F (AuditionStore, CancellingFadesWhatPlaysAndDropsWhatIsPublished)
{
    publishConstant (*store, 0.5f);
    play (*store, 256);
    store->cancelAuditions();
    const auto faded = play (*store, 1024);
    EXPECT_GT (faded.channels[0][0], 0.45f) << "a cancel fades, it does not click";
    EXPECT_EQ (auditiontest::soundingLength (faded.channels[0]), (size_t) store->stopFadeLength());

    // Written before a cancel, taken after it: never heard.
    publishConstant (*store, 0.5f);
    store->cancelAuditions();
    const auto dropped = play (*store, 1024);
    EXPECT_EQ (auditiontest::peak (dropped.channels[0], 0, 1024), 0.0f);

    // Written after the cancel: heard.
    publishConstant (*store, 0.5f);
    // Sample 10 is already at full level: the store adds no fade-in, so a soft start has to be
    // part of the rendered frames.
    EXPECT_FLOAT_EQ (play (*store, 256).channels[0][10], 0.5f);
}

TEST_F (AuditionStore, NotAllowedStopsAtOnceAndDropsThePublishedSlot)
{
    publishConstant (*store, 0.5f);
    play (*store, 256);
    // One slot plays and another waits when the disallowed block arrives, and that single block
    // must dispose of both.
    publishConstant (*store, 0.3f);

    juce::AudioBuffer<float> buffer (2, 256);
    buffer.clear();
    EXPECT_FALSE (store->mix (buffer, 256, false, 1.0f));
    EXPECT_EQ (buffer.getMagnitude (0, 256), 0.0f);
    EXPECT_FALSE (store->isPlaying());

    // Allowed again (the transport stopped): the slot published before is gone.
    EXPECT_EQ (auditiontest::peak (play (*store, 4096).channels[0], 0, 4096), 0.0f);
}

TEST_F (AuditionStore, ResetPlaybackStopsAndForgetsThePublishedSlot)
{
    publishConstant (*store, 0.5f);
    play (*store, 256);
    publishConstant (*store, 0.3f);
    store->resetPlayback();
    EXPECT_FALSE (store->isPlaying());
    EXPECT_EQ (auditiontest::peak (play (*store, 1024).channels[0], 0, 1024), 0.0f);
}

TEST_F (AuditionStore, AnInstrumentNoteSoundsUntilReleasedWithItsEnvelopes)
{
    const auto bank = auditiontest::loopedSineInstrument();
    publishInstrumentNote (*store, bank);

    const auto held = play (*store, 48000 * 3);
    ASSERT_TRUE (store->isInstrumentNotePlaying());
    const auto& left = held.channels[0];

    // A 1 ms attack: sample k of the first 48 is scaled by k / 48.
    EXPECT_EQ (left[0], 0.0f);
    // Samples 0 to 11 are scaled by at most 11/48, about 0.23, which stays below the 0.26 allowed.
    EXPECT_LT (auditiontest::peak (left, 0, 12), 0.2f * 0.8f * 0.26f);
    // It outlasts a rendered audition's 1.8 s, at the note's pitch and 0.2 x mid level.
    EXPECT_NEAR (auditiontest::peak (left, 48000 * 2, 48000 * 3), 0.2f * 0.8f, 0.01f);
    EXPECT_NEAR (auditiontest::crossingFrequency (left, 48000, 48000 * 3, 48000.0), 440.0, 0.5);

    store->releaseInstrumentNote();
    const auto release = play (*store, 12288);
    EXPECT_FALSE (store->isInstrumentNotePlaying());
    const size_t releaseLength = auditiontest::soundingLength (release.channels[0]);
    EXPECT_NEAR (static_cast<double> (releaseLength), 0.12 * 48000.0, 10.0) << "a 120 ms release";
    // Linear: halfway through, the level is about half.
    EXPECT_NEAR (auditiontest::peak (release.channels[0], 2880 - 120, 2880 + 120), 0.08f, 0.012f);
}

TEST_F (AuditionStore, AnInstrumentNotePitchFollowsItsKeyAtEveryOutputRate)
{
    for (const double rate : { 44100.0, 96000.0 })
    {
        SCOPED_TRACE (rate);
        store = std::make_unique<VelmoraAuditionStore>();
        store->setPlaybackRate (rate);
        publishInstrumentNote (*store, auditiontest::loopedSineInstrument(), 81);
        const auto out = play (*store, static_cast<int> (rate));
        // Key 81 is an octave above 69. A step that ignored the output rate would give 808.5 Hz at
        // 44.1 kHz and 1,760 Hz at 96 kHz.
        EXPECT_NEAR (auditiontest::crossingFrequency (out.channels[0], 1000, out.channels[0].size(), rate), 880.0, 1.0);
    }
}

TEST_F (AuditionStore, ANewAuditionCutsAnInstrumentNoteWithTheStopFade)
{
    publishInstrumentNote (*store, auditiontest::loopedSineInstrument());
    play (*store, 4096);
    publishConstant (*store, 0.05f);
    const auto out = play (*store, 1024);
    EXPECT_FALSE (store->isInstrumentNotePlaying());
    // A 120 ms release would still be sounding here, 250 samples in. The exact 0.05 shows that the
    // 5 ms fade was used.
    EXPECT_FLOAT_EQ (out.channels[0][(size_t) store->stopFadeLength() + 10], 0.05f);
}

TEST_F (AuditionStore, MixingAllocatesNothing)
{
    publishInstrumentNote (*store, auditiontest::loopedSineInstrument());
    juce::AudioBuffer<float> buffer (2, 256);
    // Created after the bank, the note and the buffer, whose construction allocates. The publish
    // at block 20 is inside the counted stretch as well.
    velmor::test::ScopedAllocationCounter counter;
    for (int block = 0; block < 40; ++block)
    {
        if (block == 10)
            store->releaseInstrumentNote();
        // The release begun at block 10 needs 5,760 samples, or 22.5 blocks, so this slot arrives
        // while the note is still fading.
        if (block == 20)
            publishConstant (*store, 0.1f, 2000);
        if (block == 30)
            store->cancelAuditions();
        store->mix (buffer, 256, true, 1.0f);
    }
    store->mix (buffer, 256, false, 1.0f);
    EXPECT_EQ (counter.allocations(), 0u);
}
