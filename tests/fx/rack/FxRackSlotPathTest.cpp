/*
 * Runs single rack slots sample by sample and compares the output, or the state the rack keeps for
 * the slot, with hand-worked values or the test signal itself. A test edits the fixture's own
 * configuration, which reaches the rack only through configure() or the fixture's apply(). apply()
 * also resets, so every ramp starts at its target, while configure() alone leaves ramps gliding;
 * the fade and ramp tests depend on that difference. Tests with a delay line or a spectral frame
 * call serviceMemory() after apply() and before the first sample. Sample counts are written for
 * the fixture's 48 kHz rate.
 */
#include "FxRackTestSupport.h"

#include "fx/rack/ImpulseReverb.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

using namespace velmor;
using velmor::test::RackFixture;
using velmor::test::testSignal;

namespace
{

/** Runs one slot over a rendered signal and returns left and right outputs interleaved. */
std::vector<float> renderSlot (FxRack& rack, int slotIndex, int samples)
{
    std::vector<float> out;
    // The signal restarts at n = 0 on each call, so frame n lands at out[2n] and out[2n + 1] and
    // can be checked against testSignal (n).
    for (int n = 0; n < samples; ++n)
    {
        float l, r;
        testSignal (n, l, r);
        rack.processSlot (slotIndex, l, r);
        out.push_back (l);
        out.push_back (r);
    }
    return out;
}

/** A convolution object that scales its lane's input by 2 (enough to see the wet path). */
class DoublingImpulse : public ImpulseReverb
{
public:
    // Counts resets per lane so that a test can tell which lane the rack addressed; lane must be 0
    // or 1, the size of the array.
    void reset (int lane) noexcept override { resets[lane]++; }
    void process (int, float& left, float& right) noexcept override
    {
        // Works in place with no latency, so the wet part shows in the very sample that fed it.
        left *= 2.0f;
        right *= 2.0f;
    }
    int resets[2]{};
};

} // namespace

TEST (FxRackSlotPath, EmptySlotIsBitExactAndStillGlidesItsRamps)
{
    RackFixture f;
    f.apply();
    // The mix changes after apply() and goes in through configure() alone, which leaves the ramp
    // with steps to count. Another apply() here would snap it and leave nothing to observe.
    f.slot (0).mix = 0.5f;
    f.rack->configure (*f.config);
    const int stepsBefore = f.rack->slots[0].mixRamp.stepsLeft;

    for (int n = 0; n < 64; ++n)
    {
        float l, r, el, er;
        testSignal (n, l, r);
        testSignal (n, el, er);
        f.rack->processSlot (0, l, r);
        ASSERT_EQ (l, el);
        ASSERT_EQ (r, er);
    }
    // A slot without an effect still advances its ramp by one step per sample: 64 samples, 64
    // steps.
    EXPECT_EQ (f.rack->slots[0].mixRamp.stepsLeft, stepsBefore - 64);

    float l = 0.3f, r = 0.2f;
    f.rack->processSlot (16, l, r);
    EXPECT_EQ (l, 0.3f);
}

TEST (FxRackSlotPath, MixOneIsWetOnlyAndMixZeroIsDry)
{
    struct Case
    {
        float mix;
        float expectedGain;
        const char* label;
    };
    // -6.0206 dB is 10^(-6.0206 / 20) = 0.5, so the wet-only case must give half the input. At mix
    // 0 the same utility gain is configured but must not be heard.
    const Case cases[] = { { 1.0f, 0.5f, "wet only: the utility's -6 dB" }, { 0.0f, 1.0f, "dry unchanged" } };
    for (const auto& c : cases)
    {
        RackFixture f;
        f.slot (0).type = 20;
        f.slot (0).processor = 5;
        f.slot (0).utilityGain = -6.0206f;
        f.slot (0).mix = c.mix;
        f.apply();
        const auto out = renderSlot (*f.rack, 0, 64);
        for (int n = 0; n < 64; ++n)
        {
            float l, r;
            testSignal (n, l, r);
            ASSERT_NEAR (out[(size_t) (2 * n)], l * c.expectedGain, 1.0e-6f) << c.label;
        }
    }
}

TEST (FxRackSlotPath, ConvolutionWithoutImpulseIsAnExact128SampleDelay)
{
    RackFixture f;
    f.slot (2).type = 32;
    f.apply();
    const auto out = renderSlot (*f.rack, 2, 600);
    for (int n = 0; n < 600; ++n)
    {
        // The first 128 frames must be exactly zero. From there the expected frame is the signal
        // 128 samples earlier, so n = 130 is compared with testSignal (2). The comparison is
        // exact, which rules out any scaling or interpolation on the way.
        float l = 0.0f, r = 0.0f;
        if (n >= 128)
            testSignal (n - 128, l, r);
        ASSERT_EQ (out[(size_t) (2 * n)], l) << n;
        ASSERT_EQ (out[(size_t) (2 * n + 1)], r) << n;
    }
}

TEST (FxRackSlotPath, ConvolutionUsesTheRacksLaneAndAlignsItsDry)
{
    auto impulse = std::make_shared<DoublingImpulse>();
    RackFixture f;
    // The fixture's constructor prepared the rack it built for lane 0. This one replaces it on
    // lane 1, so it has to be prepared again before apply() configures it.
    f.rack = std::make_unique<FxRack> (1);
    f.rack->prepare (velmor::test::rackTestRate);
    f.slot (0).type = 32;
    f.slot (0).impulse = impulse;
    f.slot (0).mix = 0.5f;
    f.apply();
    // The number of resets on the rack's own lane is left open, at least one, but lane 0 must not
    // be touched at all.
    EXPECT_GE (impulse->resets[1], 1);
    EXPECT_EQ (impulse->resets[0], 0);

    float l = 1.0f, r = 1.0f;
    f.rack->processSlot (0, l, r);
    // A dry half that was not held back would add 1 x 0.5 and give 1.5 here.
    EXPECT_FLOAT_EQ (l, 1.0f) << "wet 2 x 0.5, dry still silent for 128 samples";
}

TEST (FxRackSlotPath, SpectralSlotDelaysItsDryBy1024Samples)
{
    RackFixture f;
    f.slot (0).type = 22;
    f.slot (0).mix = 0.5f;
    auto& spectral = *f.slot (0).settingsFor (22);
    spectral.mode = 1;                // "Formant Shift"
    spectral.controlValues[3] = 0.0f; // FORMANT 0: the frame returns its input
    f.apply();
    // The memory is served once type 22 is configured and before any sample runs; the test stops
    // here if that does not report success.
    ASSERT_TRUE (f.rack->serviceMemory());
    std::vector<float> out;
    for (int n = 0; n < 1100; ++n)
    {
        // A single impulse makes the alignment visible: two halves of 0.5 that meet at sample 1024
        // add up to 1.0, while halves that arrive apart would leave two separate peaks of 0.5.
        float l = n == 0 ? 1.0f : 0.0f, r = 0.0f;
        f.rack->processSlot (0, l, r);
        out.push_back (l);
    }
    EXPECT_EQ (out[0], 0.0f) << "neither half sounds before the frame's latency";
    EXPECT_NEAR (out[1024], 1.0f, 1.0e-5f) << "the wet and the dry half together, 1024 samples later";
    EXPECT_EQ (out[512], 0.0f);
}

TEST (FxRackSlotPath, AbsoluteOutputPositions)
{
    struct Case
    {
        float position;
        float offset;
        bool absolute;
        float expectedDb;
        const char* label;
    };
    // The gain is the square of position / 0.5. At the top that is (1.0 / 0.5)^2 = 4, or 20 log10
    // (4) = 12.0412 dB. The third row would read about -12 dB if its position of 0.25 counted, so
    // 0 dB shows that relative mode ignores it.
    const Case cases[] = {
        { 0.5f, 0.0f, true, 0.0f, "absolute at the centre is unity" },
        { 1.0f, 0.0f, true, 12.0412f, "absolute at the top is +12 dB" },
        { 0.25f, 0.0f, false, 0.0f, "relative without an offset ignores the position" },
        { 0.5f, 0.5f, false, 12.0412f, "a relative offset to the top: (1 / 0.5)^2" },
    };
    for (const auto& c : cases)
    {
        RackFixture f;
        f.slot (0).type = 20;
        f.slot (0).absoluteOutput = c.absolute;
        f.slot (0).outputPosition = c.position;
        f.apply();
        // The offset is not part of the configuration. It is written straight into the rack's
        // modulation array, at index 132, after apply() has configured and reset the rack.
        f.rack->modulation[(size_t) (100 + 2 * 16 + 0)] = c.offset;
        float l = 0.25f, r = 0.25f;
        f.rack->processSlot (0, l, r);
        EXPECT_NEAR (20.0f * std::log10 (l / 0.25f), c.expectedDb, 0.01f) << c.label;
    }
}

TEST (FxRackSlotPath, DisablingFadesToDryIn12ms)
{
    RackFixture f;
    f.slot (0).type = 20;
    f.slot (0).processor = 5;
    f.slot (0).utilityGain = -60.0f;
    f.apply();
    // configure() without a reset starts the fade; apply() would snap the slot to its disabled
    // state and skip it.
    f.slot (0).enabled = false;
    f.rack->configure (*f.config);

    // 0.012 x 48000 = 576 samples. The first one runs before the loop and the loop adds 575, so
    // the last check falls on the sample where the fade ends.
    const int fadeSamples = static_cast<int> (0.012 * velmor::test::rackTestRate);
    float l = 1.0f, r = 1.0f;
    f.rack->processSlot (0, l, r);
    // One sample into the fade the output is still close to the wet level, and -60 dB is a gain of
    // 0.001.
    EXPECT_LT (l, 0.01f);
    for (int n = 1; n < fadeSamples; ++n)
    {
        // processSlot() overwrites its arguments, so the input is set again for each sample.
        l = r = 1.0f;
        f.rack->processSlot (0, l, r);
    }
    // The comparison is exact: the fade has to land on the dry signal, not just near it.
    EXPECT_EQ (l, 1.0f);
}

TEST (FxRackSlotPath, ShimmerTailsKeepSoundingWhileDisabled)
{
    RackFixture f;
    f.slot (0).type = 14;
    f.slot (0).settingsFor (14)->mode = 6; // "Shimmer"
    f.slot (0).mix = 1.0f;
    f.apply();
    f.slot (0).enabled = false;
    f.rack->configure (*f.config);
    EXPECT_TRUE (holdsShimmerTails (f.rack->config.slots[0]));
    // 2000 samples outlast the 576 of the 12 ms fade, so the active ramp has reached zero by the
    // check below.
    for (int n = 0; n < 2000; ++n)
    {
        float l = 0.5f, r = 0.5f;
        f.rack->processSlot (0, l, r);
    }
    // The disabled slot feeds silence to its effect; with shimmer tails the
    // wet part is not faded, the dry part returns as the slot fades out.
    EXPECT_EQ (f.rack->slots[0].activeRamp.current, 0.0f);

    // The mode changes while the slot is still disabled and without a reset, so the active ramp
    // stays at zero and the very next sample must already be dry.
    f.slot (0).settingsFor (14)->mode = 1; // "Hall"
    f.rack->configure (*f.config);
    EXPECT_FALSE (holdsShimmerTails (f.rack->config.slots[0]));
    float l = 0.5f, r = 0.5f;
    f.rack->processSlot (0, l, r);
    EXPECT_EQ (l, 0.5f) << "a faded-out Hall slot returns its dry signal";
}

TEST (FxRackSlotPath, BrandedStagesWithoutAmountPassTheInput)
{
    RackFixture f;
    f.slot (0).type = 12;
    f.slot (0).legacy.kettrixMetal = 0.0f;
    f.slot (0).legacy.kettrixAttack = 0.0f;
    f.slot (0).legacy.kettrixRaw = 0.0f;
    f.slot (1).type = 13;
    f.slot (1).legacy.duskelHeat = 0.0f;
    f.slot (1).legacy.duskelBody = 0.0f;
    f.slot (1).legacy.duskelPressure = 0.0f;
    // The tone is the one setting here that is not zero; at 18000 Hz it must leave the samples
    // bit-exact as well.
    f.slot (1).legacy.duskelToneHz = 18000.0f;
    f.slot (2).type = 11;
    f.slot (2).legacy.quorrelTwist = 0.0f;
    f.slot (2).legacy.quorrelBite = 0.0f;
    f.slot (2).legacy.quorrelCoupling = 0.0f;
    f.apply();
    // The slots are not chained: each one gets its own test signal from n = 0, so a failure points
    // at a single stage.
    for (const int slotIndex : { 0, 1, 2 })
    {
        const auto out = renderSlot (*f.rack, slotIndex, 256);
        for (int n = 0; n < 256; ++n)
        {
            float l, r;
            testSignal (n, l, r);
            ASSERT_EQ (out[(size_t) (2 * n)], l) << "slot " << slotIndex;
            ASSERT_EQ (out[(size_t) (2 * n + 1)], r) << "slot " << slotIndex;
        }
    }
}

TEST (FxRackSlotPath, NonFiniteInputIsFlushed)
{
    RackFixture f;
    f.slot (0).type = 20;
    f.slot (0).processor = 6;
    f.apply();
    float l = std::numeric_limits<float>::quiet_NaN(), r = std::numeric_limits<float>::infinity();
    f.rack->processSlot (0, l, r);
    EXPECT_EQ (l, 0.0f);
    EXPECT_EQ (r, 0.0f);
    // A NaN or infinity kept in a feedback state would not decay by itself, so ordinary samples
    // follow to show that none was stored.
    l = r = 0.5f;
    for (int n = 0; n < 10; ++n)
        f.rack->processSlot (0, l, r);
    EXPECT_TRUE (std::isfinite (l));
}

//==============================================================================
TEST (FxSlotProcessors, HardClipAtDriveZeroHalvesAndClips)
{
    RackFixture f;
    f.slot (0).processor = 4;
    f.slot (0).type = 20;
    f.apply();
    const auto& slot = f.rack->slots[0];
    const auto& config = f.rack->config.slots[0];
    // The input is halved before it is clipped: 0.5 gives 0.25, while 4.0 becomes 2.0, passes the
    // limit and stops at 0.8333333, with the same limit below zero.
    EXPECT_FLOAT_EQ (slot.shapeSample (config, 0.5f, 0.0f), 0.25f);
    EXPECT_FLOAT_EQ (slot.shapeSample (config, 4.0f, 0.0f), 0.8333333f);
    EXPECT_FLOAT_EQ (slot.shapeSample (config, -4.0f, 0.0f), -0.8333333f);

    // auto makes a copy here, so the edits below leave the rack's own configuration alone.
    auto tube = config;
    tube.processor = 2;
    tube.shaperType = 20;
    EXPECT_EQ (slot.shapeSample (tube, 0.7f, 0.5f), 0.7f) << "shaper type 20 passes unshaped";
}

TEST (FxSlotProcessors, UtilityGainAndWidth)
{
    struct Case
    {
        float gainDb;
        float width;
        float inL;
        float inR;
        float outL;
        float outR;
        const char* label;
    };
    // At width 0 both sides get the mean, (0.3 - 0.1) / 2 = 0.1. -60 dB is a factor of 0.001,
    // which turns 0.5 into 0.0005.
    const Case cases[] = {
        { 0.0f, 1.0f, 0.3f, -0.1f, 0.3f, -0.1f, "unity" },
        { 0.0f, 0.0f, 0.3f, -0.1f, 0.1f, 0.1f, "mono" },
        { -60.0f, 1.0f, 1.0f, 0.5f, 0.001f, 0.0005f, "-60 dB" },
    };
    for (const auto& c : cases)
    {
        RackFixture f;
        f.slot (0).type = 20;
        f.slot (0).processor = 5;
        f.slot (0).utilityGain = c.gainDb;
        f.slot (0).utilityWidth = c.width;
        f.apply();
        float l = c.inL, r = c.inR;
        f.rack->processSlot (0, l, r);
        EXPECT_NEAR (l, c.outL, 1.0e-6f) << c.label;
        EXPECT_NEAR (r, c.outR, 1.0e-6f) << c.label;
    }
}

TEST (FxSlotProcessors, DiffuserStageCounts)
{
    // An impulse through n first-order all-passes with coefficient c starts with c^n.
    struct Case
    {
        int stages;
        int effective;
    };
    // A count of 0 stands for 32 stages, 500 is cut to 128, and 3 is taken as it is.
    const Case cases[] = { { 0, 32 }, { 500, 128 }, { 3, 3 } };
    for (const auto& c : cases)
    {
        RackFixture f;
        f.slot (0).type = 20;
        f.slot (0).processor = 7;
        f.slot (0).diffuserStages = c.stages;
        f.slot (0).filterFrequency = 20000.0f;
        f.apply();
        // The coefficient is read back from the slot, so the test pins the number of stages and
        // not how the frequency sets the coefficient. With c = 0.9, three stages would give 0.729.
        const float coefficient = f.rack->slots[0].diffuserCoefficient;
        float l = 1.0f, r = 0.0f;
        f.rack->processSlot (0, l, r);
        EXPECT_NEAR (l, std::pow (coefficient, (float) c.effective), 1.0e-5f) << c.stages;
    }
}

TEST (FxSlotProcessors, CleanStereoDelayPingPong)
{
    RackFixture f;
    auto& s = f.slot (0);
    s.type = 20;
    s.processor = 8;
    s.legacy.delayTimeLeftMs = 10.0f;
    s.legacy.delayTimeRightMs = 20.0f;
    s.legacy.delayFeedback = 0.5f;
    s.delayRouting = 1;
    s.filterFrequency = 2000.0f;
    s.filterResonance = 0.005f; // Q 0.05: a wide band
    f.apply();
    ASSERT_TRUE (f.rack->serviceMemory());
    // 10 ms and 20 ms at 48 samples per ms.
    const int left = 480, right = 960;
    std::vector<float> outL, outR;
    for (int n = 0; n < 2000; ++n)
    {
        float l = n == 0 ? 1.0f : 0.0f, r = 0.0f;
        f.rack->processSlot (0, l, r);
        outL.push_back (l);
        outR.push_back (r);
    }
    // Returns the index of the largest magnitude, the earliest one on a tie. A silent range
    // returns its start, so a missing echo reads as 0 and fails the checks below.
    const auto loudest = [] (const std::vector<float>& v, int from, int to)
    {
        int best = from;
        for (int i = from; i < to; ++i)
            if (std::abs (v[(size_t) i]) > std::abs (v[(size_t) best]))
                best = i;
        return best;
    };
    // The left impulse sounds on the left after 480 samples, then crosses and sounds on the right
    // after 480 + 960 = 1440. The next left echo would come at 1920, outside the window searched
    // here.
    EXPECT_NEAR (loudest (outL, 0, 1000), left, 2);
    EXPECT_NEAR (loudest (outR, 0, 1800), left + right, 2);
    for (int i = 0; i < left + 100; ++i)
        ASSERT_EQ (outR[(size_t) i], 0.0f);
}

TEST (FxSlotProcessors, ToneFilterKeyTrackGlidesAnOctaveUp)
{
    RackFixture f;
    auto& s = f.slot (0);
    s.type = 33;
    auto& settings = *s.settingsFor (33);
    settings.mode = 6; // "LP Key"
    settings.controlValues[0] = 1000.0f;
    settings.controlValues[1] = 10.0f;
    settings.controlValues[3] = 100.0f;
    f.apply();
    // The note offset is set on the rack after apply(), so the key pitch starts at 0 and has to
    // glide.
    f.rack->keyNoteOffset = 12.0f; // note 72

    // Sixteen samples make one step of the glide. From 0 towards 12 that step reaches 12 x
    // keySmoothing, which is the formula below with an exponent of one step. Silence is enough as
    // input, since the glide does not depend on the signal.
    for (int n = 0; n < 16; ++n)
    {
        float l = 0.0f, r = 0.0f;
        f.rack->processSlot (0, l, r);
    }
    const float afterOneStep = f.rack->slots[0].keyPitch;
    EXPECT_NEAR (afterOneStep, 12.0f * (1.0f - std::pow (1.0f - f.rack->keySmoothing, 1.0f)), 1.0e-4f);

    for (int n = 0; n < 48000; ++n)
    {
        float l = 0.0f, r = 0.0f;
        f.rack->processSlot (0, l, r);
    }
    EXPECT_NEAR (f.rack->slots[0].keyPitch, 12.0f, 1.0e-3f);
    // Twelve semitones at 100 % key tracking double the cutoff: 1000 Hz x 2^(12 / 12) = 2000 Hz.
    EXPECT_NEAR (f.rack->slots[0].filter[0].cutoffHz, 2000.0f, 5.0f);
}
