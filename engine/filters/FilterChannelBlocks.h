#pragma once

#include "engine/filters/FourPoleLoop.h"
#include "engine/sources/FloatFlush.h"
#include "engine/sources/HalfbandOversampler2x.h"

#include <array>
#include <bit>
#include <cstdint>
#include <span>
#include <vector>

namespace velmor
{

struct CombLineMemory;

/** A ring of the comb circuit: the float input samples and the double output
    samples of one delay record, indexed by that record's write position. The
    samples live in the owner's line memory (CombLineMemory); the ring only
    views them and is empty while no memory is attached. */
struct CombCircuitRing
{
    std::span<float> inputs;
    std::span<double> outputs;

    int size() const noexcept { return static_cast<int> (inputs.size()); }

    /** Views length samples of each kind; null storage empties the ring. */
    void attach (float* inputStorage, double* outputStorage, int length) noexcept;

    /** Zeroes both rings. */
    void clear() noexcept;
};

/** One of the comb circuit's two delay records: its filter states and its
    place in the ring it runs on. */
struct CombCircuitDelay
{
    std::array<double, 4> states{};
    int writePosition = 0;
    int fillCount = 0; // samples written since the record was cleared, at most its ring's length - 1
    int delayLength = 0;

    /** Clears the states, the write position and the fill count. */
    void clearStates() noexcept;
};

/** The comb circuit of model 3: a fourth-order recursion with filtered taps
    at one and two times the delay length, a rate-warp one-pole and a tone
    section, run at the circuit's internal rate (twice the host rate). A change
    of delay length cross-fades between the two delay records. The channel
    designs its coefficients; `process` runs on the audio thread.

    Only one record at a time holds a long history: the record that is faded
    in starts empty and runs for one cross-fade, and the record faded out is
    cleared before it runs again. So the active record runs on the history
    ring, long enough for taps at twice the longest delay, and the record
    being faded in on a short ring of one cross-fade; at the hand-over its
    samples move into the history ring. Reads older than a record's fill
    count are zero, so the move gives the same taps as a ring of its own. */
struct CombCircuit
{
    /** The history ring's length: the taps reach 2 x 8192 + 4 samples back. */
    static constexpr int historyLength = 16400;

    /** Clears both records. Runs in prepare; the rings themselves are views
        that the owner's line memory attaches. */
    void clearRecords() noexcept;

    /** Samples of one length cross-fade at the internal rate: 5 ms, at least 16. */
    int crossfadeLength() const noexcept;

    /** One internal-rate sample: soft drive, delay cross-fade and the filter.
        Until the rings are attached (their block served) the circuit takes
        the block when it is there and returns 0 otherwise. */
    double process (float x) noexcept;

    /** One delay record's filter step. */
    double step (CombCircuitDelay& record, double x) noexcept;

    std::array<CombCircuitDelay, 2> delays;
    CombCircuitRing historyRing;   ///< the active record's ring
    CombCircuitRing crossfadeRing; ///< the ring of the record being faded in
    std::array<double, 29> coefficients{};
    double internalRate = 96000.0;
    double renderRate = 96000.0;
    double rateWarp = 0.0;
    double tonePrewarp = 0.0;
    double toneNormaliser = 1.0;
    double toneDamping = 1.0;
    double toneFrequencyMultiplier = 1.0;
    double angularStep = 0.0;
    double phaseTerm = 0.5;
    double drive = 1.0;
    int decimationPhase = 0;
    int rateDirection = 0;
    int activeDelay = 0;
    int targetLength = 1;
    int crossfadeCounter = 0;
    float cachedResonance = -1.0f;
    float cachedCharacter = -1.0f;
    float cachedLength = -1.0f;
    float cachedToneCutoff = -1.0f;
    float heldOutput = 0.0f;
    float heldInput = 0.0f;
    bool softDrive = true;
    HalfbandOversampler2x oversamplerA;
    HalfbandOversampler2x oversamplerB;
    int faultCounter = 0;
    int lengthChangeCounter = 0;
    CombLineMemory* lineMemory = nullptr; ///< attaches the rings once their block is served
};

/** The owner's design inputs of model 3's comb resonator: the comb mode
    (0..4, rounded down), the damping corner (Hz) and the dispersion (percent). */
struct CombResonatorInputs
{
    float mode = 0.0f;
    float dampingHz = 0.0f;
    float dispersionPercent = 0.0f;
};

/** Nonlinear state-variable path of model 0 (response HP only). */
struct NonlinearSvfPath
{
    double sampleRate = 48000.0;
    double cachedFrequencyHz = -1.0;
    double g = 0.1;
    double resonanceTerm = 0.0;
    double dampingBase = 2.58;
    double outputSlope = 1.33;
    double s1 = 0.0;
    double s2 = 0.0;
};

/** All-pass chain of models 14 to 17 with its optional 32-sample feedback delay. */
struct AllPassChain
{
    static constexpr int maxStages = 128;
    static constexpr int delaySize = 32;

    std::array<float, maxStages> stages{};
    int stageCount = 32;
    float coefficient = 0.0f;
    bool combFeedForward = false;
    float feedbackAmount = 0.0f;
    float feedbackState = 0.0f;
    bool delayMode = false;
    int delayWriteIndex = 0;
    int delayLength = 1;
    float delayOutputGain = 1.0f;
    std::array<float, delaySize> delay{};

    void clearStates() noexcept;
};

/** Comb line of models 3 and 19: 8192 samples with a one-pole damping. */
struct CombLine
{
    static constexpr int size = 8192;

    std::array<float, size> samples{};
    int writeIndex = 0;
    float dampingCoefficient = 0.0f;
    float dampingState = 0.0f;
};

struct FormantCache
{
    std::array<float, 5> inputs{}; // vowel A, vowel B, morph, shift, resonance
    bool valid = false;
};

struct OnePoleCache
{
    double cutoffHz = 0.0;
    double sampleRate = 0.0;
    bool valid = false;
};

} // namespace velmor
