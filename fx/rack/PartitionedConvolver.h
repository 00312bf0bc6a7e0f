#pragma once

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <vector>

namespace velmor
{

/** The tail of a long impulse response: everything from response sample 1024
    on, convolved by uniformly partitioned overlap-add with 1024-sample
    partitions and a 2048-point FFT. Its output lies exactly 1024 samples
    behind its input, which places partition 0 at response offset 1024, right
    after the 1024-sample head that the zero-latency engine plays.

    Each of the two lanes (one per rack runtime) keeps its own history,
    accumulator and overlap per channel, so the active rack and the standby
    rack can run one object side by side; the partition spectra are shared and
    read-only after construction.

    Built on the message thread (it allocates and transforms every partition);
    processBlock and resetLane run on the audio thread and allocate nothing.
    The work of one 1024-sample period, one spectral product per partition, is
    spread over its eight 128-sample steps; only the two transforms and the
    product with partition 0 fall on the eighth. */
class PartitionedConvolver
{
public:
    static constexpr int partitionSize = 1024;
    static constexpr int fftOrder = 11; ///< 2048 points: a partition and its zero padding
    static constexpr int fftSize = 1 << fftOrder;
    static constexpr int stepSize = 128;    ///< samples per processBlock call
    static constexpr int headLength = 1024; ///< response samples before partition 0
    static constexpr int laneCount = 2;
    static constexpr int channelCount = 2;

    /** One 2048-point spectrum of a real block in split planes, so that the
        products run as vector operations over whole planes; the Nyquist bin,
        whose imaginary part is always zero, is kept apart. */
    struct Spectrum
    {
        alignas (16) std::array<float, partitionSize> re{};
        alignas (16) std::array<float, partitionSize> im{}; ///< bin 0's entry is always 0
        float nyquist = 0.0f;

        void clear() noexcept;
    };

    /** The running state of one channel of one lane. */
    struct ChannelState
    {
        std::vector<Spectrum> history; ///< past input spectra, a frequency-domain delay line of P entries
        Spectrum accumulator;          ///< sum of the products for the next output period
        alignas (16) std::array<float, partitionSize> input{};
        alignas (16) std::array<float, partitionSize> output{};
        alignas (16) std::array<float, partitionSize> overlap{};
        int writeIndex = 0; ///< history entry where the next input spectrum goes
        int filled = 0;     ///< valid history entries, 0..P
        int position = 0;   ///< 0, 128, ..., 896 within the current period
    };

    /** Transforms the partitions of a response of more than 1024 samples with
        one or two channels (a mono response serves both channels). */
    explicit PartitionedConvolver (const juce::AudioBuffer<float>& impulse);

    /** One 128-sample step of a lane's channel: takes `input`, writes the
        tail's output for the same 128 samples. Audio thread. */
    void processBlock (int lane, int channel, const float* input, float* output) noexcept;

    /** Forgets the lane's past input and pending output. Audio thread. */
    void resetLane (int lane) noexcept;

    /** The spectrum of `count` samples (at most 1024) zero-padded to 2048 points. */
    void transformBlock (const float* samples, int count, Spectrum& target, float* scratch) const noexcept;

    /** A += X · H, bin by bin. */
    static void multiplyAccumulate (Spectrum& accumulator, const Spectrum& input, const Spectrum& partition) noexcept;

    int getPartitionCount() const noexcept { return partitionCount; }
    bool isStereoImpulse() const noexcept { return stereoImpulse; }

    /** Bytes held on the heap: the partition spectra and the lanes' histories. */
    size_t getMemoryBytes() const noexcept;

private:
    using Scratch = std::array<float, 2 * fftSize>; ///< the interleaved work buffer of one transform

    void finishPeriod (ChannelState& state, const Spectrum& firstPartition, Scratch& scratch) noexcept;

    juce::dsp::FFT fft{ fftOrder };
    int partitionCount = 0;
    bool stereoImpulse = false;
    std::array<std::vector<Spectrum>, channelCount> partitions; ///< per impulse channel; only [0] for a mono response
    std::array<std::array<ChannelState, channelCount>, laneCount> states;
    /** One work buffer per lane, so the lanes share no mutable memory. */
    alignas (16) std::array<Scratch, laneCount> scratch{};
};

} // namespace velmor
