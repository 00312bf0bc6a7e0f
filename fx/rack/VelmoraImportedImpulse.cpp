/*
 * Convolves a stereo signal with an imported impulse response, taking and returning single samples
 * while the work is done 128 samples at a time. create() settles gain and rate, loads one head
 * engine per lane and, for a long response, builds one tail convolver that both lanes address by
 * index. From then on process() swaps each input sample for a finished one from the lane's block,
 * and processBlock() refills the block whenever it is full.
 */
#include "fx/rack/VelmoraImportedImpulse.h"

#include "fx/rack/ImpulsePreparation.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace velmor
{

ImportedImpulseLane::ImportedImpulseLane (juce::dsp::ConvolutionMessageQueue& queue)
    : headEngine (juce::dsp::Convolution::NonUniform{ headSize }, queue)
{
}

} // namespace velmor

namespace
{

using velmor::ImportedImpulseLane;

/** The response at rate b through JUCE's interpolating resampler: m = n b / a
    samples rendered in one block (ratio a / b). */
juce::AudioBuffer<float> convertRate (juce::AudioBuffer<float>& response, double a, double b)
{
    // Source samples consumed per output sample: 96000 to 48000 gives 2, so 1000 samples become
    // 500. The floor of 1 keeps a very short response from vanishing.
    const double ratio = a / b;
    const auto m = std::max (1, (int) std::nearbyint ((double) response.getNumSamples() / ratio));

    // The source reads the caller's buffer without copying it, so the response must stay alive and
    // unchanged until the block is rendered.
    juce::MemoryAudioSource source (response, false);
    juce::ResamplingAudioSource resampler (&source, false, response.getNumChannels());
    resampler.setResamplingRatio (ratio);
    resampler.prepareToPlay (m, a);

    juce::AudioBuffer<float> converted (response.getNumChannels(), m);
    converted.clear();
    resampler.getNextAudioBlock (juce::AudioSourceChannelInfo (&converted, 0, m));
    resampler.releaseResources();
    return converted;
}

} // namespace

// Members are built in declaration order, so the queue exists before the lanes' engines refer to
// it and is destroyed after them. Keep it ahead of the lanes in the class.
VelmoraImportedImpulse::VelmoraImportedImpulse (bool levelPrepared)
    : extraSampleDelay (levelPrepared)
    , lanes{ ImportedImpulseLane (queue), ImportedImpulseLane (queue) }
{
}

VelmoraImportedImpulse::~VelmoraImportedImpulse() = default;

std::shared_ptr<VelmoraImportedImpulse> VelmoraImportedImpulse::create (const juce::AudioBuffer<float>& impulse,
                                                                        double sourceRate,
                                                                        double targetRate,
                                                                        bool levelPrepared)
{
    // The constructor is private, which rules out std::make_shared here.
    std::shared_ptr<VelmoraImportedImpulse> object (new VelmoraImportedImpulse (levelPrepared));

    const double a = sourceRate, b = targetRate;
    // A level-prepared response keeps its level: g cancels the a / b that
    // the rate conversion below (or the head engine's own) applies.
    const float g = levelPrepared ? (float) (b / a) : 1.0f;
    // Judged by the length at the target rate: 6000 samples going from 44100 to 88200 count as
    // 12000 and get a tail, while exactly 8192 stay head-only.
    const bool isLong = (b / a) * impulse.getNumSamples() > longestHeadOnlyResponse;

    if (!isLong)
    {
        juce::AudioBuffer<float> head (impulse);
        head.applyGain (g);
        // The head engine converts from a to b itself and applies a / b while doing so, so the
        // samples go in at their source rate.
        object->loadHeads (head, a, b);
        return object;
    }

    juce::AudioBuffer<float> converted (impulse);
    if (levelPrepared)
        converted.applyGain (g);
    if (!velmor::sampleRatesMatch (a, b))
        converted = convertRate (converted, a, b);
    // Applied by hand because the engine sees equal rates on this path. From 96000 to 48000 it
    // doubles the taps; a level-prepared response was halved above and ends at unity.
    converted.applyGain ((float) (a / b));

    object->tail = std::make_unique<velmor::PartitionedConvolver> (converted);

    // Head and tail are cut from the same converted buffer, so they agree in rate and gain where
    // they join.
    const int headLength = std::min (ImportedImpulseLane::headSize, converted.getNumSamples());
    juce::AudioBuffer<float> head (converted.getNumChannels(), headLength);
    for (int c = 0; c < converted.getNumChannels(); ++c)
        head.copyFrom (c, 0, converted, c, 0, headLength);
    // Passing b twice keeps the engine from resampling or scaling the head a second time.
    object->loadHeads (head, b, b);
    object->memoryBytes += object->tail->getMemoryBytes();
    return object;
}

void VelmoraImportedImpulse::loadHeads (const juce::AudioBuffer<float>& head, double headRate, double targetRate)
{
    using juce::dsp::Convolution;
    // The promised maximum block is 128 samples, which is exactly what processBlock() hands over
    // each time.
    const juce::dsp::ProcessSpec spec{ targetRate, (juce::uint32) ImportedImpulseLane::blockSize, 2 };

    // prepare() runs the queued load on this thread before it builds the
    // engine, so each lane plays its response from the first block.
    for (auto& lane : lanes)
    {
        lane.headEngine.loadImpulseResponse (juce::AudioBuffer<float> (head),
                                             headRate,
                                             Convolution::Stereo::yes,
                                             Convolution::Trim::no,
                                             Convolution::Normalise::no);
        lane.headEngine.prepare (spec);
    }

    // Counts one copy per lane, at the length passed in: a stereo head of 1024 samples adds 2 x 2
    // x 1024 x 4 = 16384 bytes.
    memoryBytes += lanes.size() * (size_t) head.getNumChannels() * (size_t) head.getNumSamples() * sizeof (float);
}

// Clears the convolution history as well as the finished samples still waiting in the block;
// otherwise up to 128 old samples would play after a reset. The index must be 0 or 1 and is not
// checked.
void VelmoraImportedImpulse::reset (int laneIndex) noexcept
{
    auto& lane = lanes[(size_t) laneIndex];
    lane.headEngine.reset();
    if (tail != nullptr)
        tail->resetLane (laneIndex);
    for (auto& channel : lane.block)
        channel.fill (0.0f);
    lane.delayedLeft = lane.delayedRight = 0.0f;
    lane.position = 0;
}

void VelmoraImportedImpulse::process (int laneIndex, float& left, float& right) noexcept
{
    auto& lane = lanes[(size_t) laneIndex];
    auto& slotLeft = lane.block[0][(size_t) lane.position];
    auto& slotRight = lane.block[1][(size_t) lane.position];

    // The block position holds last block's convolved sample; this input takes its place.
    float outLeft = std::exchange (slotLeft, left);
    float outRight = std::exchange (slotRight, right);

    if (extraSampleDelay)
    {
        // Holds each output for one more call, so it leaves 129 calls after its input.
        outLeft = std::exchange (lane.delayedLeft, outLeft);
        outRight = std::exchange (lane.delayedRight, outRight);
    }

    left = outLeft;
    right = outRight;

    // The block is convolved in the call that fills it, so that call carries the cost for all 128
    // samples.
    if (++lane.position == ImportedImpulseLane::blockSize)
    {
        processBlock (lane, laneIndex);
        lane.position = 0;
    }
}

void VelmoraImportedImpulse::processBlock (ImportedImpulseLane& lane, int laneIndex) noexcept
{
    constexpr int n = ImportedImpulseLane::blockSize;
    alignas (16) float tailOutput[2][n];

    // The tail reads the block's input before the head engine overwrites it.
    if (tail != nullptr)
        for (int c = 0; c < 2; ++c)
            tail->processBlock (laneIndex, c, lane.block[(size_t) c].data(), tailOutput[c]);

    float* channels[] = { lane.block[0].data(), lane.block[1].data() };
    juce::dsp::AudioBlock<float> audio (channels, 2, (size_t) n);
    lane.headEngine.process (juce::dsp::ProcessContextReplacing<float> (audio));

    // The head engine has replaced the block with its own output, so the tail is added to it only
    // now.
    if (tail != nullptr)
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::add (lane.block[(size_t) c].data(), tailOutput[c], n);
}
