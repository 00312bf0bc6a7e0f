// The convolution object against direct convolution, its timing, lanes and
// reset, and the preparation steps before it (rate conversion, peak level,
// minimum phase, the design's scale limits).

#include "fx/rack/ImpulsePreparation.h"
#include "fx/rack/VelmoraImportedImpulse.h"
#include "support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace
{

// Tests that pass this as both rates leave the response unconverted, so its taps can be compared
// directly with the output.
constexpr double rate = 48000.0;
// Delay of the object in samples. SpikeTiming writes the resulting delays as plain numbers, 128
// for a spike at index 0, so changing this constant means changing that list too.
constexpr int latency = velmor::ImpulseReverb::latencySamples;

using Signal = std::vector<float>;

// The seed makes a signal repeatable within a run, so two objects can be fed identical noise,
// while different seeds keep channels and lanes distinguishable.
Signal randomSignal (int length, uint32_t seed, float amplitude)
{
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> value (-amplitude, amplitude);
    Signal s ((size_t) length);
    for (auto& x : s)
        x = value (random);
    return s;
}

// Needs at least one channel, and none longer than the first: the buffer takes its length from
// channels[0].
juce::AudioBuffer<float> bufferOf (const std::vector<Signal>& channels)
{
    juce::AudioBuffer<float> b ((int) channels.size(), (int) channels[0].size());
    for (size_t c = 0; c < channels.size(); ++c)
        b.copyFrom ((int) c, 0, channels[c].data(), (int) channels[c].size());
    return b;
}

/** Sample n of x convolved with h. */
double directSample (const Signal& x, const float* h, int hLength, int n)
{
    double sum = 0.0;
    // The bounds keep both indices valid: n - k must lie inside x and k inside h. With 4396 input
    // samples and n = 5000, k starts at 605, where n - k is 4395, the last input sample.
    for (int k = std::max (0, n - (int) x.size() + 1); k <= std::min (n, hLength - 1); ++k)
        sum += (double) h[k] * x[(size_t) (n - k)];
    return sum;
}

struct StereoRun
{
    Signal left, right;
};

/** Feeds one lane `samples` calls of the inputs (zero past their end). */
StereoRun run (VelmoraImportedImpulse& object, int lane, const Signal& left, const Signal& right, int samples)
{
    StereoRun out;
    for (int n = 0; n < samples; ++n)
    {
        // Zeros after the end let the rest of the response ring out, and an empty signal gives
        // silence on that channel.
        float l = n < (int) left.size() ? left[(size_t) n] : 0.0f;
        float r = n < (int) right.size() ? right[(size_t) n] : 0.0f;
        // process replaces both samples in place, so l and r hold the output from here on.
        object.process (lane, l, r);
        out.left.push_back (l);
        out.right.push_back (r);
    }
    return out;
}

// length is in taps. expectTail is true for lengths above 8192, and 8193 is the shortest such
// case.
struct ConvolutionCase
{
    int length;
    int channels;
    bool levelPrepared;
    bool expectTail;
};

class ConvolutionMatchesDirect : public testing::TestWithParam<ConvolutionCase>
{
};

// Both lanes run at once on different input, as the two racks do after a
// handover; each must equal the direct convolution of its own input, in the
// head-only path and through the partitioned tail.
TEST_P (ConvolutionMatchesDirect, BothLanesEqualDirectConvolutionOfTheirOwnInput)
{
    const auto c = GetParam();
    std::vector<Signal> channels;
    // A different seed per channel gives a stereo response two different sides, so using the wrong
    // side for an output would fail.
    for (int ch = 0; ch < c.channels; ++ch)
        channels.push_back (randomSignal (c.length, 11u + (uint32_t) ch, 0.05f));
    const auto response = bufferOf (channels);

    auto object = VelmoraImportedImpulse::create (response, rate, rate, c.levelPrepared);
    ASSERT_NE (object, nullptr);
    EXPECT_EQ (object->hasTail(), c.expectTail);

    const int inputLength = 4 * 1024 + 300;
    const Signal inputs[2][2] = { { randomSignal (inputLength, 1u, 0.5f), randomSignal (inputLength, 2u, 0.5f) },
                                  { randomSignal (inputLength, 3u, 0.5f), randomSignal (inputLength, 4u, 0.5f) } };
    // A level-prepared object answers one sample later, 129 instead of 128. The flag does not
    // rescale the taps here, as the output is compared with the same response in both cases.
    const int delay = latency + (c.levelPrepared ? 1 : 0);
    // Long enough for the full convolution, which has length + inputLength - 1 samples, to leave
    // the object after its delay.
    const int total = c.length + inputLength + delay;

    StereoRun outputs[2];
    // The lanes alternate on every sample, so state shared between them by mistake would mix their
    // inputs and break the comparison.
    for (int n = 0; n < total; ++n)
        for (int lane = 0; lane < 2; ++lane)
        {
            float l = n < inputLength ? inputs[lane][0][(size_t) n] : 0.0f;
            float r = n < inputLength ? inputs[lane][1][(size_t) n] : 0.0f;
            object->process (lane, l, r);
            outputs[lane].left.push_back (l);
            outputs[lane].right.push_back (r);
        }

    // Windows at the start, across the head / tail seam and in the tail.
    for (int lane = 0; lane < 2; ++lane)
        for (const int start : { 0, 900, c.length / 2, c.length + inputLength - 700 })
            for (int n = start; n < start + 400 && n + delay < total; ++n)
                for (int ch = 0; ch < 2; ++ch)
                {
                    // A mono response serves both outputs: with one channel the index is min (ch,
                    // 0) = 0.
                    const float* h = response.getReadPointer (std::min (ch, c.channels - 1));
                    const double expected = directSample (inputs[lane][ch], h, c.length, n);
                    const auto& got = ch == 0 ? outputs[lane].left : outputs[lane].right;
                    // The expected sample n appears delay samples later in the output. Direct
                    // summation costs up to one multiplication per tap, so only windows are
                    // compared and not the complete run.
                    ASSERT_NEAR (got[(size_t) (n + delay)], expected, 2.0e-4)
                        << "lane " << lane << " channel " << ch << " sample " << n;
                }
}

INSTANTIATE_TEST_SUITE_P (ImportedImpulse,
                          ConvolutionMatchesDirect,
                          testing::Values (ConvolutionCase{ 3000, 1, false, false },
                                           ConvolutionCase{ 6000, 2, true, false },
                                           ConvolutionCase{ 8193, 2, false, true },
                                           ConvolutionCase{ 11000, 1, false, true },
                                           ConvolutionCase{ 12500, 2, true, true }));

// Tests the switch on both sides: 8192 taps run without a tail and 8193 with one. The single extra
// tap brings eight partitions, so the tail also covers taps below the limit.
TEST (ImportedImpulse, TheTailStartsPast8192SamplesWithEightPartitionsForOneMore)
{
    auto atLimit = VelmoraImportedImpulse::create (juce::AudioBuffer<float> (2, 8192), rate, rate, false);
    EXPECT_FALSE (atLimit->hasTail());

    auto past = VelmoraImportedImpulse::create (juce::AudioBuffer<float> (2, 8193), rate, rate, false);
    EXPECT_TRUE (past->hasTail());
    EXPECT_EQ (past->getTailPartitionCount(), 8);
}

// Convolving with this delays a signal by index samples and leaves its level alone. The index must
// be below length.
Signal spikeAt (int length, int index)
{
    Signal s ((size_t) length, 0.0f);
    s[(size_t) index] = 1.0f;
    return s;
}

// expectedDelay is the spike index plus 128, plus 1 when level-prepared: 1100 + 128 + 1 = 1229.
struct SpikeCase
{
    int length;
    int spike;
    bool levelPrepared;
    int expectedDelay;
};

class SpikeTiming : public testing::TestWithParam<SpikeCase>
{
};

TEST_P (SpikeTiming, AnInputComesBackAtTheSpikePlusTheBlockLatency)
{
    const auto c = GetParam();
    auto object =
        VelmoraImportedImpulse::create (bufferOf ({ spikeAt (c.length, c.spike) }), rate, rate, c.levelPrepared);
    // The spikes sit at 10 on the left and 20 on the right, so swapped or summed channels would
    // put a peak in the wrong place. The 200 extra samples leave room for both.
    const auto out = run (*object, 0, spikeAt (64, 10), spikeAt (64, 20), c.expectedDelay + 200);

    for (size_t n = 0; n < out.left.size(); ++n)
    {
        // A mono response convolves both channels, each with its own input.
        EXPECT_NEAR (out.left[n], n == (size_t) (10 + c.expectedDelay) ? 1.0f : 0.0f, 1.0e-5) << n;
        EXPECT_NEAR (out.right[n], n == (size_t) (20 + c.expectedDelay) ? 1.0f : 0.0f, 1.0e-5) << n;
    }
}

INSTANTIATE_TEST_SUITE_P (ImportedImpulse,
                          SpikeTiming,
                          testing::Values (SpikeCase{ 1, 0, false, 128 },
                                           SpikeCase{ 1, 0, true, 129 },
                                           SpikeCase{ 10000, 5000, false, 5128 }, // through the tail
                                           SpikeCase{ 10000, 1100, true, 1229 }));

TEST (ImportedImpulse, AfterResetALaneForgetsItsInputAndLeavesTheOtherLaneAlone)
{
    const auto response = bufferOf ({ randomSignal (12000, 5u, 0.05f), randomSignal (12000, 6u, 0.05f) });
    auto object = VelmoraImportedImpulse::create (response, rate, rate, false);
    auto reference = VelmoraImportedImpulse::create (response, rate, rate, false);
    const auto noise = randomSignal (6000, 7u, 0.5f);

    // Lane 1 of both objects plays the same input; lane 0 of one of them is
    // fed, then reset: lane 1 must not notice.
    run (*object, 0, noise, noise, 6000);
    object->reset (0);

    // 20000 samples outlast the 12000-tap response plus the latency, so anything left from before
    // the reset would come out here. The comparison with zero is exact.
    const auto silent = run (*object, 0, {}, {}, 20000);
    for (size_t n = 0; n < silent.left.size(); ++n)
        ASSERT_EQ (silent.left[n], 0.0f) << n;

    object->reset (0);
    // Feeding the lane again after a second reset shows that it restarts with the full latency:
    // the first 128 outputs hold no signal.
    const auto fresh = run (*object, 0, noise, noise, 300);
    for (int n = 0; n < latency; ++n)
        EXPECT_EQ (fresh.left[(size_t) n], 0.0f);

    // Both objects start lane 1 from its initial state here, and the only difference between them
    // is what lane 0 did. Equality is therefore exact, without a tolerance.
    const auto lane1 = run (*object, 1, noise, noise, 14000);
    const auto expected = run (*reference, 1, noise, noise, 14000);
    EXPECT_EQ (lane1.left, expected.left);
    EXPECT_EQ (lane1.right, expected.right);
}

TEST (ImportedImpulse, ProcessAndResetAllocateNothing)
{
    // 20000 taps are enough for a tail, so the partitioned path is counted along with the head.
    const auto response = bufferOf ({ randomSignal (20000, 8u, 0.05f), randomSignal (20000, 9u, 0.05f) });
    auto object = VelmoraImportedImpulse::create (response, rate, rate, true);
    float sink = 0.0f;

    // Counting starts after the response and the object exist, because building them allocates.
    // Inside the loop only process may run, since a growing vector would be counted too.
    velmor::test::ScopedAllocationCounter counter;
    for (int n = 0; n < 10000; ++n)
        for (int lane = 0; lane < 2; ++lane)
        {
            float l = 0.1f * (float) (n % 7), r = -l;
            object->process (lane, l, r);
            // Uses the outputs without storing them; the final check also fails if a NaN or
            // infinity came out at any call.
            sink += l + r;
        }
    object->reset (0);
    object->reset (1);
    EXPECT_EQ (counter.allocations(), 0u);
    EXPECT_EQ (counter.deallocations(), 0u);
    EXPECT_TRUE (std::isfinite (sink));
}

/** The plateau a box response shows when a unit spike passes through the object. */
float boxPlateau (const std::shared_ptr<VelmoraImportedImpulse>& object, int boxLength)
{
    // A unit spike returns the response itself, so the output is the converted box after the
    // latency.
    const auto out = run (*object, 0, spikeAt (1, 0), spikeAt (1, 0), boxLength + 400);
    // Reads half way into the box, far from its edges, where rate conversion can ripple. Going
    // from 44.1 to 48 kHz stretches 4000 samples to about 4354, so index 2000 is well inside.
    return out.left[(size_t) (latency + 1 + boxLength / 2)];
}

class RateConversionLevel : public testing::TestWithParam<int>
{
};

// 44.1 kHz responses at 48 kHz: without peak normalisation the taps are
// scaled by 44100 / 48000 so the sum stays; with it the converted peak is 1.
TEST_P (RateConversionLevel, PlainResponsesKeepTheirSumAndPeakNormalisedOnesReachOne)
{
    const int length = GetParam();
    const auto box = bufferOf ({ Signal ((size_t) length, 0.5f) });

    const auto plain = velmor::prepareImportedImpulse (box, 44100.0, rate, 1.0, false, nullptr);
    // 0.5 * 44100 / 48000 is about 0.459. The box has more taps after conversion, and lower ones
    // keep the sum.
    EXPECT_NEAR (boxPlateau (plain, length), 0.5f * 44100.0f / 48000.0f, 2.0e-3);

    const auto peaked = velmor::prepareImportedImpulse (box, 44100.0, rate, 1.0, true, nullptr);
    EXPECT_NEAR (boxPlateau (peaked, length), 1.0f, 2.0e-3);
}

INSTANTIATE_TEST_SUITE_P (ImportedImpulse, RateConversionLevel, testing::Values (4000, 20000)); // head only, with tail

// Compares magnitudes, so a negative peak counts too. On a tie the earliest index wins, and an
// empty signal gives 0.
int loudestSample (const Signal& s)
{
    return (int) std::distance (
        s.begin(),
        std::max_element (s.begin(), s.end(), [] (float a, float b) { return std::abs (a) < std::abs (b); }));
}

// The expected place is the spike index times the scale actually used: 999 * 5 = 4995, 19000 *
// 0.05 = 950 and 500 * 2 = 1000.
struct DesignScaleCase
{
    double scale;
    int length;
    int spike;
    int expectedSpike; ///< where the stretched spike lies
};

class DesignScaleLimits : public testing::TestWithParam<DesignScaleCase>
{
};

TEST_P (DesignScaleLimits, TheDesignStretchIsLimitedToAFiftiethToFiveTimes)
{
    const auto c = GetParam();
    // The design keeps its default values, so the scale is the one setting that varies between the
    // cases.
    const velmor::ImpulseDesign design;
    auto object = velmor::prepareImportedImpulse (
        bufferOf ({ spikeAt (c.length, c.spike) }), rate, rate, c.scale, false, &design);
    const auto out = run (*object, 0, spikeAt (1, 0), {}, c.expectedSpike + 400);
    // Subtracting the latency turns the output position back into a tap index. The two samples of
    // tolerance allow for the stretched spike falling between taps.
    EXPECT_NEAR (loudestSample (out.left) - latency, c.expectedSpike, 2);
}

INSTANTIATE_TEST_SUITE_P (ImportedImpulse,
                          DesignScaleLimits,
                          testing::Values (DesignScaleCase{ 10.0, 1000, 999, 4995 },   // used as 5
                                           DesignScaleCase{ 0.01, 20000, 19000, 950 }, // used as 0.05
                                           DesignScaleCase{ 2.0, 1000, 500, 1000 }));

// 0.1 s at 48 kHz is 4800 samples, and -60 dB is a factor of 0.001. The box is constant, so the
// ratio of its output at 4800 to that at 0 is the decay alone, and any overall level cancels.
TEST (ImportedImpulse, TheDesignDecayReachesMinus60DecibelsAtItsTime)
{
    velmor::ImpulseDesign design;
    design.decaySeconds = 0.1;
    auto object = velmor::prepareImportedImpulse (bufferOf ({ Signal (9600, 0.5f) }), rate, rate, 1.0, false, &design);
    const auto out = run (*object, 0, spikeAt (1, 0), {}, 9600 + 400);
    EXPECT_NEAR (out.left[(size_t) latency + 4800] / out.left[(size_t) latency], 0.001f, 1.0e-4);
}

TEST (ImpulsePreparation, MinimumPhaseMovesADelayedSpikeToTheStart)
{
    auto delayed = bufferOf ({ spikeAt (256, 100) });
    // Works in place. A delayed spike has the same flat magnitude as one at index 0, and the
    // latter is its minimum-phase form.
    velmor::makeMinimumPhase (delayed);
    EXPECT_NEAR (delayed.getSample (0, 0), 1.0f, 1.0e-3);
    for (int i = 1; i < 256; ++i)
        ASSERT_NEAR (delayed.getSample (0, i), 0.0f, 1.0e-3) << i;
}

TEST (ImpulsePreparation, MinimumPhaseKeepsTheEnergyAndPutsMoreOfItFirst)
{
    // A decaying noise response, as rooms give: its minimum-phase version
    // ends well inside the same length.
    auto original = randomSignal (1000, 12u, 0.3f);
    // The envelope falls to exp (-5), about 0.007, by the end, so little energy is lost where the
    // shaped response is cut to the same length.
    for (size_t i = 0; i < original.size(); ++i)
        original[i] *= std::exp (-(float) i / 200.0f);
    // bufferOf copies the samples, so original stays unshaped for the comparison below.
    auto shaped = bufferOf ({ original });
    velmor::makeMinimumPhase (shaped);

    // The minimum-phase response leads every other one of the same magnitude
    // in energy from the start up to any time (until the end of the length
    // cuts off the little it carries past it).
    double energyIn = 0.0, energyOut = 0.0;
    for (int i = 0; i < 1000; ++i)
    {
        const double x = original[(size_t) i], y = shaped.getSample (0, i);
        energyIn += x * x;
        energyOut += y * y;
        // The running sums must keep their order at each of the first 300 samples. Further on both
        // approach the total and the cut at the end could tip the balance.
        if (i < 300)
            ASSERT_GE (energyOut, energyIn) << i;
        // After 11 samples the shaped response must hold more than twice the energy, which a
        // response left unchanged would fail.
        if (i == 10)
            EXPECT_GT (energyOut, 2.0 * energyIn);
    }
    EXPECT_NEAR (energyOut, energyIn, 0.02 * energyIn);
}

// Doubling the rate gives 4 * 2 = 8 samples, and output j reads the ramp at j / 2: j = 3 lies
// between 1 and 2 and gives 1.5. At j = 7 the position 3.5 is half way from 3 to 0, again 1.5.
TEST (ImpulsePreparation, LinearResamplingLengthAndValues)
{
    const auto ramp = bufferOf ({ Signal{ 0.0f, 1.0f, 2.0f, 3.0f } });
    const auto doubled = velmor::resampleImpulseLinear (ramp, 24000.0, 48000.0);
    ASSERT_EQ (doubled.getNumSamples(), 8);
    const float expected[] = { 0.0f, 0.5f, 1.0f, 1.5f, 2.0f, 2.5f, 3.0f, 1.5f }; // past the end it meets 0
    for (int j = 0; j < 8; ++j)
        EXPECT_FLOAT_EQ (doubled.getSample (0, j), expected[j]) << j;

    // Four samples at 48 kHz converted to 1 Hz would round down to none, so the length is held at
    // one.
    EXPECT_EQ (velmor::resampleImpulseLinear (ramp, 48000.0, 1.0).getNumSamples(), 1)
        << "never shorter than one sample";
    // nextafter gives the next double above 48000, a difference too small to mean a real
    // conversion, so the length must stay 4.
    EXPECT_EQ (velmor::resampleImpulseLinear (ramp, 48000.0, std::nextafter (48000.0, 49000.0)).getNumSamples(), 4)
        << "rates equal within rounding copy the response";
}

} // namespace
