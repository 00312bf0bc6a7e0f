#pragma once

#include "engine/filters/Contour24Kernel.h"
#include "engine/filters/ContourOneKernel.h"
#include "engine/filters/ContourShelfKernel.h"
#include "engine/filters/ContourStateKernel.h"
#include "engine/filters/VectorFormantKernel.h"
#include "engine/filters/VectorLadderKernel.h"
#include "engine/filters/VectorResonantKernel.h"
#include "engine/filters/VectorRingKernel.h"
#include "engine/filters/VectorSvfKernel.h"

#include <array>
#include <cstdint>

namespace velmor
{

/** Kernels of the Clean model (model 0 only). */
enum class FilterKernel : int
{
    none = 0,
    vectorSvf,
    vectorLadder1,
    vectorLadder2,
    vectorLadder3,
    vectorLadder4,
    vectorResonantA,
    vectorResonantE,
    vectorResonantM,
    vectorRing,
    vectorFormants,
    contour24,
    contourShelf,
    contourState,
    contourOne
};

inline constexpr int filterKernelCount = 15;

/** The drive amount of the Vector Formants kernel, kept by its owner: the
    kernel drive law of the linear drive, recomputed when the drive changes;
    and the inputs of its last design by sample, which the next sample's
    design skips while they stand. */
struct VectorFormantDrive
{
    float amount = 0.0f;
    float cachedDrive = -1.0f;
    std::array<float, 4> designedInputs{ -1.0f, -1.0f, -1.0f, -1.0f }; ///< position, structure, resonance, amount

    float follow (float drive) noexcept;
};

/** Every kernel record of a filter channel at once, so that a kernel change
    never allocates: the records stay inline in their owner (a filter channel,
    an effect stage, a response graph). The owner prepares them with its
    rate and reaches them through the kernel table (filterKernelRows). */
struct FilterKernelBank
{
    VectorSvfKernel vectorSvf;
    VectorLadderKernel vectorLadder;
    VectorResonantKernel vectorResonant;
    VectorRingKernel vectorRing;
    Contour24Kernel contour24;
    ContourShelfKernel contourShelf;
    ContourStateKernel contourState;
    ContourOneKernel contourOne;
    VectorFormantKernel vectorFormants;
    VectorFormantDrive formantDrive;

    /** Bit r set: record r (see heldRecordBit) may hold states that are not
        clear. Every sample, run, twin follow and take-over through the kernel
        table sets its record's bit; clearStates clears only the records whose
        bit is set, so that a bank at rest costs one read to clear. A code
        path that writes a record's states past the table sets the bit itself. */
    uint16_t heldRecords = allHeldRecords;
    static constexpr uint16_t allHeldRecords = 0x1ffu;

    /** Each record at its rate: the Vector kernels and Contour 24 and Shelf
        at the rate (at least 8 kHz), Contour State and One at the rate
        clamped to 8 kHz .. 384 kHz. Builds the formant table on first use. */
    void prepare (double sampleRate);

    /** Clears every record's states (the ring's carrier starts again), keeps the designs. */
    void clearStates() noexcept;
};

/** The bit of FilterKernelBank::heldRecords for each record of the bank. */
namespace heldRecordBit
{
inline constexpr uint16_t vectorSvf = 1u << 0;
inline constexpr uint16_t vectorLadder = 1u << 1;
inline constexpr uint16_t vectorResonant = 1u << 2;
inline constexpr uint16_t vectorRing = 1u << 3;
inline constexpr uint16_t contour24 = 1u << 4;
inline constexpr uint16_t contourShelf = 1u << 5;
inline constexpr uint16_t contourState = 1u << 6;
inline constexpr uint16_t contourOne = 1u << 7;
inline constexpr uint16_t vectorFormants = 1u << 8;
} // namespace heldRecordBit

/** What a kernel design reads of its owner. */
struct FilterKernelDesign
{
    int kernel = 0;
    int response = 0;
    bool secondStage = false;
    float cutoffHz = 1000.0f;
    float resonance = 0.0f;
    float vowelPosition = 0.5f;
    float vowelStructure = 0.5f;
};

/** What a kernel's sample reads of its owner: the input, the linear drive,
    the balance of the Contour kernels and the Vector Formants inputs. */
struct FilterKernelSample
{
    float input = 0.0f;
    float drive = 1.0f;
    float balance = 0.5f;
    float vowelPosition = 0.5f;
    float vowelStructure = 0.5f;
    float resonance = 0.0f;
};

/** One kernel of the family: its name, the responses it runs on, and the
    design, sample and rest check of its record in the bank. */
struct FilterKernelRow
{
    using DesignStep = void (*) (FilterKernelBank&, const FilterKernelDesign&) noexcept;
    using SampleStep = float (*) (FilterKernelBank&, const FilterKernelSample&) noexcept;
    /** `frames` samples of the record with the same settings (the sample's
        input left unread): output[i] is what process gives for input[i],
        every state where the samples in turn leave it. */
    using RunStep = void (*) (
        FilterKernelBank&, const FilterKernelSample&, const float* input, float* output, int frames) noexcept;

    const char* name;
    uint32_t responses; ///< bit r: runs on response r; anyFilterResponse: on every response
    DesignStep design;
    SampleStep process;
    /** True when a silent input gives silence and moves no state, so the sample may be skipped. */
    bool (*restsOnSilence) (const FilterKernelBank&) noexcept;
    /** True when two banks hold this kernel in the same design and states, bit for bit. */
    bool (*twins) (const FilterKernelBank&, const FilterKernelBank&) noexcept;
    /** Takes over this kernel's states from a twin that has just run the sample. */
    void (*followTwin) (FilterKernelBank&, const FilterKernelBank&) noexcept;
    /** Takes over this kernel's whole record from a twin that has run any number of samples. */
    void (*takeOver) (FilterKernelBank&, const FilterKernelBank&) noexcept;
    RunStep run;
};

inline constexpr uint32_t anyFilterResponse = 0xffffffffu;

/** The kernel table, by kernel number (row 0 is "none" and runs on no response). */
extern const std::array<FilterKernelRow, filterKernelCount> filterKernelRows;

/** True when the kernel runs on the response; otherwise the owner's other paths do. */
inline bool filterKernelRunsOn (int kernel, int response) noexcept
{
    if (kernel <= 0 || kernel >= filterKernelCount)
        return false;
    const uint32_t responses = filterKernelRows[static_cast<std::size_t> (kernel)].responses;
    if (responses == anyFilterResponse)
        return true;
    return response >= 0 && response < 32 && ((responses >> response) & 1u) != 0u;
}

} // namespace velmor
