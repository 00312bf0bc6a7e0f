#include "fx/rack/PartitionedConvolver.h"

#include <algorithm>

namespace velmor
{

namespace
{

constexpr int binCount = PartitionedConvolver::partitionSize; ///< bins 0..1023 in the planes, 1024 is the Nyquist bin
constexpr int stepsPerPeriod = PartitionedConvolver::partitionSize / PartitionedConvolver::stepSize;

static_assert (PartitionedConvolver::partitionSize % PartitionedConvolver::stepSize == 0);
static_assert (PartitionedConvolver::fftSize == 2 * PartitionedConvolver::partitionSize);

} // namespace

void PartitionedConvolver::Spectrum::clear() noexcept
{
    re.fill (0.0f);
    im.fill (0.0f);
    nyquist = 0.0f;
}

PartitionedConvolver::PartitionedConvolver (const juce::AudioBuffer<float>& impulse)
{
    const int length = impulse.getNumSamples();
    const int channels = std::clamp (impulse.getNumChannels(), 1, channelCount);
    partitionCount = std::max (0, (length - 1) / partitionSize);
    stereoImpulse = impulse.getNumChannels() == channelCount;

    for (int c = 0; c < channels; ++c)
    {
        auto& spectra = partitions[(size_t) c];
        spectra.resize ((size_t) partitionCount);
        const float* samples = impulse.getReadPointer (c);

        for (int j = 0; j < partitionCount; ++j)
        {
            const int first = headLength + partitionSize * j;
            transformBlock (
                samples + first, std::min (partitionSize, length - first), spectra[(size_t) j], scratch[0].data());
        }
    }

    for (auto& lane : states)
        for (auto& state : lane)
            state.history.resize ((size_t) partitionCount);
}

void PartitionedConvolver::transformBlock (const float* samples,
                                           int count,
                                           Spectrum& target,
                                           float* work) const noexcept
{
    const int n = std::clamp (count, 0, partitionSize);
    std::copy (samples, samples + n, work);
    std::fill (work + n, work + 2 * fftSize, 0.0f);
    fft.performRealOnlyForwardTransform (work);

    // The transform leaves all 2048 bins interleaved. For a real block bin k
    // is the conjugate of bin 2048 - k, so its imaginary part is the negated
    // imaginary part found at index 2 (2048 - k) + 1.
    for (int k = 0; k < binCount; ++k)
    {
        target.re[(size_t) k] = work[2 * k];
        target.im[(size_t) k] = k == 0 ? 0.0f : -work[2 * fftSize + 1 - 2 * k];
    }
    target.nyquist = work[fftSize];
}

void PartitionedConvolver::multiplyAccumulate (Spectrum& a, const Spectrum& x, const Spectrum& h) noexcept
{
    using juce::FloatVectorOperations;
    FloatVectorOperations::addWithMultiply (a.re.data(), x.re.data(), h.re.data(), binCount);
    FloatVectorOperations::subtractWithMultiply (a.re.data(), x.im.data(), h.im.data(), binCount);
    FloatVectorOperations::addWithMultiply (a.im.data(), x.re.data(), h.im.data(), binCount);
    FloatVectorOperations::addWithMultiply (a.im.data(), x.im.data(), h.re.data(), binCount);
    a.nyquist += x.nyquist * h.nyquist;
}

void PartitionedConvolver::processBlock (int lane, int channel, const float* in, float* out) noexcept
{
    if (partitionCount == 0)
    {
        std::fill (out, out + stepSize, 0.0f);
        return;
    }

    auto& state = states[(size_t) lane][(size_t) channel];
    const auto& spectra = partitions[stereoImpulse ? (size_t) channel : 0];

    std::copy (in, in + stepSize, state.input.data() + state.position);
    std::copy (state.output.data() + state.position, state.output.data() + state.position + stepSize, out);

    const int done = state.position;
    state.position += stepSize;

    // Partitions 1..q for the next period, an even share in every step: over
    // the eight steps the ranges d q / 1024 + 1 .. (d + 128) q / 1024 meet
    // each of them exactly once. History entry writeIndex + i is the input
    // spectrum of i periods ago.
    const int q = std::min (state.filled, partitionCount - 1);
    const int first = done * q / partitionSize + 1;
    const int last = (done + stepSize) * q / partitionSize;
    for (int i = first; i <= last; ++i)
    {
        int slot = state.writeIndex + i;
        if (slot >= partitionCount)
            slot -= partitionCount;
        multiplyAccumulate (state.accumulator, state.history[(size_t) slot], spectra[(size_t) i]);
    }

    if (state.position == partitionSize)
        finishPeriod (state, spectra[0], scratch[(size_t) lane]);
}

void PartitionedConvolver::finishPeriod (ChannelState& state, const Spectrum& firstPartition, Scratch& work) noexcept
{
    auto& newest = state.history[(size_t) state.writeIndex];
    transformBlock (state.input.data(), partitionSize, newest, work.data());
    multiplyAccumulate (state.accumulator, newest, firstPartition);

    // The conjugate-symmetric full spectrum of the accumulated products.
    const auto& a = state.accumulator;
    work[0] = a.re[0];
    work[1] = 0.0f;
    work[fftSize] = a.nyquist;
    work[fftSize + 1] = 0.0f;
    for (int k = 1; k < binCount; ++k)
    {
        work[(size_t) (2 * k)] = a.re[(size_t) k];
        work[(size_t) (2 * k + 1)] = a.im[(size_t) k];
        work[(size_t) (2 * fftSize - 2 * k)] = a.re[(size_t) k];
        work[(size_t) (2 * fftSize + 1 - 2 * k)] = -a.im[(size_t) k];
    }
    fft.performRealOnlyInverseTransform (work.data()); // scaled by 1/2048

    // Overlap-add: the first half completes this period's output, the second
    // half waits for the next one.
    for (int k = 0; k < partitionSize; ++k)
        state.output[(size_t) k] = state.overlap[(size_t) k] + work[(size_t) k];
    std::copy (work.begin() + partitionSize, work.begin() + fftSize, state.overlap.begin());

    state.accumulator.clear();
    state.position = 0;
    state.writeIndex = (state.writeIndex <= 0 ? partitionCount : state.writeIndex) - 1;
    state.filled = std::min (state.filled + 1, partitionCount);
}

void PartitionedConvolver::resetLane (int lane) noexcept
{
    // The input block and the history stay: with `filled` at 0 no old
    // history entry takes part until it has been written again.
    for (auto& state : states[(size_t) lane])
    {
        state.writeIndex = state.filled = state.position = 0;
        state.output.fill (0.0f);
        state.overlap.fill (0.0f);
        state.accumulator.clear();
    }
}

size_t PartitionedConvolver::getMemoryBytes() const noexcept
{
    size_t spectra = 0;
    for (const auto& channel : partitions)
        spectra += channel.capacity();
    for (const auto& lane : states)
        for (const auto& state : lane)
            spectra += state.history.capacity();
    return spectra * sizeof (Spectrum);
}

} // namespace velmor
