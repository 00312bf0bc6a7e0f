#pragma once

#include <array>
#include <cstdint>

namespace velmor
{

/** The 2048-point transform tables of spectral playback: bit-reversal
    indices, twiddle factors, the analysis window and a fine sine table.
    Built once per process on first use (thread-safe), never freed and
    read-only afterwards, so any thread may read them. */
struct SpectralTransformTables
{
    static constexpr int size = 2048;
    static constexpr int sineSize = 8192;

    struct Twiddle
    {
        float cosine = 0.0f;
        float sine = 0.0f;
    };

    /** The 11-bit bit-reversed index of i. */
    std::array<int32_t, size> bitReverse{};
    /** For every half-size h = 1, 2, .., 1024 and j < h, entry h + j is
        (cos, sin) of pi j / h; entry 0 stays (0, 0). */
    std::array<Twiddle, size> twiddles{};
    /** The same twiddles as two rows (cosines, sines), for the transform's
        vector loops. */
    std::array<float, size> twiddleCosines{};
    std::array<float, size> twiddleSines{};
    /** Hann window scaled by 2/3 and by 1/2048. */
    std::array<float, size> window{};
    /** sin(2 pi k / 8192) for k = 0..8192. */
    std::array<float, sineSize + 1> sine{};

    /** The four sine entries a phasor reads at table index k: entries k and
        k + 1, then the cosine's, a quarter of the table further on (modulo
        its size), so one 16-byte load brings them all. */
    struct alignas (16) SineQuad
    {
        float sine = 0.0f;
        float sineNext = 0.0f;
        float cosine = 0.0f;
        float cosineNext = 0.0f;
    };
    /** The quads of k = 0..8191, copied from the sine row. */
    std::array<SineQuad, sineSize> sineQuads{};
};

const SpectralTransformTables& getSpectralTransformTables() noexcept;

/** The 2048-point complex radix-2 transform in place on split rows: reorder
    by bitReverse, then butterflies of sizes 2, 4, .., 2048 with the twiddles
    e^(+i pi j / h) on the upper input; an inverse DFT without the 1/2048
    factor. Real-time safe. */
void inverseTransform2048 (float* real, float* imaginary, const SpectralTransformTables& tables) noexcept;

/** The transform's butterflies alone, on rows already in bit-reversed
    order: inverseTransform2048 is the reorder and then this. Takes the lane
    form where the processor has it. Real-time safe. */
void transformButterflies2048 (float* real, float* imaginary, const SpectralTransformTables& tables) noexcept;

/** The butterflies one at a time, stage by stage: the path without AVX and
    the reference the lane form must match bit for bit. */
void transformButterflies2048Scalar (float* real, float* imaginary, const SpectralTransformTables& tables) noexcept;

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define VELMOR_SPECTRAL_LANES 1
/** True where the processor and the system support AVX, which the lane
    forms of the frame synthesis (the butterflies here, the bin phasors)
    need. */
bool spectralLanesAvailable() noexcept;

/** The butterflies eight at a time in AVX lanes: each butterfly takes the
    scalar form's operations in its order, so the rows come out bit for bit
    as transformButterflies2048Scalar leaves them. Needs AVX. */
void transformButterflies2048Lanes (float* real, float* imaginary, const SpectralTransformTables& tables) noexcept;

/** Where a transform's points go when they are added into two rings: ring
    entry (start + n) mod ringSize gains window[n] times point n, the left
    ring from the real row, the right from the imaginary row (the real row
    again with rightFromReal; with right null only the left ring gains,
    from the real row). start is a multiple of 512 (a quarter of the
    points); ringSize a power of two of at least 512. */
struct RingAdd
{
    float* left = nullptr;
    float* right = nullptr;
    const float* window = nullptr;
    int start = 0;
    int ringSize = 0;
    bool rightFromReal = false;
};

/** transformButterflies2048Lanes with its last two stages' points added
    into the rings as the ring add describes (each entry the product, then
    the sum), instead of stored: the rings come out bit for bit as the
    butterflies and then a scalar windowed add leave them. The rows are left
    holding the points before the last two stages. Needs AVX. */
void transformButterflies2048IntoRingsLanes (float* real,
                                             float* imaginary,
                                             const SpectralTransformTables& tables,
                                             const RingAdd& add) noexcept;

/** transformButterflies2048IntoRingsLanes on rows that have been through
    the stages of half-size 1, 2 and 4 already (as the packing with the
    small stages leaves them): the stages from half-size 8 on. Needs AVX. */
void transformWideStagesIntoRingsLanes (float* real,
                                        float* imaginary,
                                        const SpectralTransformTables& tables,
                                        const RingAdd& add) noexcept;
#else
#define VELMOR_SPECTRAL_LANES 0
#endif

} // namespace velmor
