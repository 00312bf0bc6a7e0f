#pragma once

#include "fx/rack/ImpulseReverb.h"
#include "fx/rack/PartitionedConvolver.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <memory>

namespace velmor
{

/** One lane's running state: its own head engine over its own copy of the
    head response, and the 128-sample block in which input collects while the
    previous block's output is handed back. */
struct ImportedImpulseLane
{
    static constexpr int headSize = 1024; ///< response samples the head engine plays without latency
    static constexpr int blockSize = 128;

    explicit ImportedImpulseLane (juce::dsp::ConvolutionMessageQueue& queue);

    juce::dsp::Convolution headEngine;
    alignas (16) std::array<std::array<float, blockSize>, 2> block{};
    int position = 0; ///< 0..127, the next sample of `block`
    float delayedLeft = 0.0f, delayedRight = 0.0f;
};

} // namespace velmor

/** An impulse response, converted to the processing rate, that a Convolution
    Reverb slot plays. The first 1024 samples run in JUCE's zero-latency
    non-uniform convolution; a response longer than 8192 samples runs from
    sample 1024 on in the own PartitionedConvolver. Input is collected in
    128-sample blocks, so an input sample returns convolved 128 calls later
    (129 for objects built level-prepared, which add one sample of delay).

    Built whole by create() on the message thread (the responses are loaded
    into both head engines and the engines prepared before it returns), then
    immutable but for the two lanes: each rack runtime runs the lane of its
    own index, so the standby rack's tail and the active rack's new sound never
    share convolution state. process() and reset() run on the audio thread and
    allocate nothing; the object is released on the message thread. Each
    object owns the message queue (with its background thread) that its head
    engines use. */
class VelmoraImportedImpulse : public velmor::ImpulseReverb
{
public:
    /** Responses longer than this, after rate conversion, get the partitioned tail. */
    static constexpr int longestHeadOnlyResponse = 8192;

    ~VelmoraImportedImpulse() override;

    /** Builds an object from a response of one or two channels at `sourceRate`
        for processing at `targetRate`. Without `levelPrepared` the response is
        scaled by sourceRate / targetRate (its taps keep about the same sum, and
        the convolution the same loudness, across rates); with it the response
        keeps its level. Message thread. */
    static std::shared_ptr<VelmoraImportedImpulse>
    create (const juce::AudioBuffer<float>& impulse, double sourceRate, double targetRate, bool levelPrepared);

    void reset (int lane) noexcept override;
    void process (int lane, float& left, float& right) noexcept override;

    bool hasTail() const noexcept { return tail != nullptr; }
    int getTailPartitionCount() const noexcept { return tail != nullptr ? tail->getPartitionCount() : 0; }
    bool addsSampleDelay() const noexcept { return extraSampleDelay; }

    /** Bytes held for the response: the tail's spectra and the head engines' copies. */
    size_t getMemoryBytes() const noexcept { return memoryBytes; }

private:
    explicit VelmoraImportedImpulse (bool levelPrepared);

    void loadHeads (const juce::AudioBuffer<float>& head, double headRate, double targetRate);
    void processBlock (velmor::ImportedImpulseLane& lane, int laneIndex) noexcept;

    juce::dsp::ConvolutionMessageQueue queue;
    std::unique_ptr<velmor::PartitionedConvolver> tail;
    bool extraSampleDelay = false;
    std::array<velmor::ImportedImpulseLane, 2> lanes;
    size_t memoryBytes = 0;
};
