#pragma once

#include "engine/snapshot/LfoSettings.h"

#include <array>
#include <cmath>
#include <cstdint>

namespace velmor
{

/** The skewed sine-to-triangle morph: morph 0 is a sine, 1 a triangle in phase
    with it; skew (0..1, 0.5 symmetric) moves the waveform's midpoint. */
float shapedPhaseValue (double phase, float morph, float skew) noexcept;

/** The free rate law of the normalised rate position: 0.01 Hz at 0 up to
    200 Hz at 1 (exponential), for editor displays. */
float lfoRateFromNormalised (float position) noexcept;

/** The linear slew of an LFO's amount: one step per output sample, landing
    exactly on the target at the last step. */
struct LfoAmountRamp
{
    double sampleRate = 44100.0;
    double rampSeconds = 0.015;
    float current = 1.0f;
    float target = 1.0f;
    float step = 0.0f;
    int32_t stepsLeft = 0;

    void jumpTo (float value) noexcept;
    float advance() noexcept;
};

/** The user-drawn shape of an LFO, as the settings record carries it: a point
    count (2 or more selects the shape) and up to 32 points of phase, value and
    segment curve. Copied word for word from the settings. */
struct LfoCustomShape
{
    static constexpr int maxPoints = 32;

    int32_t pointCount = 0;
    std::array<float, maxPoints> pointPhase{};
    std::array<float, maxPoints> pointValue{};
    std::array<float, maxPoints> pointCurve{};
};

static_assert (sizeof (LfoCustomShape) == sizeof (float) * 97, "the custom shape is the settings' 97 words");

/** One low-frequency oscillator: free or tempo-synced rate, six waveforms, a
    continuous morph, a custom shape, a sine-to-triangle blend, skew, a
    shift-register bit pattern, a Lorenz chaos mode, start delay, fade-in,
    one-shot, output smoothing and a slewed amount.

    The engine owns 8 global LFOs, every voice 8 per-voice LFOs; editor previews
    build their own. A plain record used only by the thread that owns it; it
    allocates nothing, locks nothing and never fails.

    Per sample the owner calls configure (on a new snapshot), setTempo,
    nextValue (or advanceDeferred), and then passes modulation results to
    setRate / setRateModulation / setPhaseModulation / setAmountModulation, so
    modulation computed in one sample acts from the next. */
struct Lfo
{
    static constexpr double defaultSampleRate = 44100.0;
    static constexpr double defaultTempoBpm = 120.0;
    static constexpr uint32_t defaultRandomSeed = 0xa341316cu;

    enum Waveform : int32_t
    {
        sine = 0,
        triangle = 1,
        sawUp = 2,
        square = 3,
        sawDown = 4,
        sampleAndHold = 5,
    };

    enum RetriggerMode : int32_t
    {
        freeRunning = 0,
        noteRetrigger = 1,
        transportRetrigger = 2,
        firstNote = 3,
    };

    float morph = -1.0f;
    uint32_t morphSeed = 0;
    LfoCustomShape shape{};
    double sampleRate = defaultSampleRate;
    double tempoBpm = defaultTempoBpm;
    double phase = 0.0;
    double startPhase = 0.0;
    double phaseIncrement = 1.0 / defaultSampleRate;
    float rateHz = 1.0f;
    float lastRatePosition = -1.0f;
    float lastRatePositionHz = 0.01f;
    float rateModulationOctaves = 0.0f;
    float phaseModulation = 0.0f;
    float syncBeats = 1.0f;
    float syncBeatsOverride = 0.0f;
    float delaySeconds = 0.0f;
    float fadeInSeconds = 0.0f;
    float smoothingSeconds = 0.0f;
    float smoothedValue = 0.0f;
    float smoothingCoefficient = 1.0f;
    float randomValue = 0.0f;
    float amount = 1.0f;
    LfoAmountRamp amountRamp{};
    bool running = false;
    bool bipolarAmount = false;
    float amountModulation = 0.0f;
    float symmetry = 0.0f;
    bool oneShot = false;
    bool oneShotDone = false;
    double oneShotProgress = 0.0;
    uint32_t randomState = defaultRandomSeed;
    uint64_t sampleCounter = 0;
    uint64_t delaySamples = 0;
    uint64_t fadeSamples = 0;
    bool tempoSync = false;
    int32_t retriggerMode = noteRetrigger;
    bool heldAtStart = false;
    int32_t polarity = 0;
    int32_t waveform = sine;
    bool blendShape = false;
    float blendAmount = 0.0f;
    bool chaos = false;
    float lorenzZOutput = 0.0f;
    double lorenzX = -9.4507713;
    double lorenzY = -8.40631458;
    double lorenzZ = 29.94424321;
    double lorenzTimeScale = 2.0;
    double lorenzRho = 28.0;
    double lorenzOutputScale = 0.05;
    bool alternateInitialState = false;
    int32_t bitCount = 0;
    float bitProbability = 0.5f;
    uint32_t bitRegister = 4;
    uint32_t seed = 0;
    bool evaluationPending = false;
    double pendingPhase = 0.0;
    float pendingRandomValue = 0.0f;
    uint32_t pendingRandomState = 0;
    uint64_t pendingCounter = 0;

    // Samples of an LFO that nobody reads, counted by advanceUnread and
    // stepped exactly by catchUp before anything reads or changes the LFO.
    static constexpr uint32_t maxSkippedSamples = 1024;
    uint32_t skippedSamples = 0;

    /** Sets the sample rate (1..768000 Hz, 44100 when non-finite). */
    void prepare (double newSampleRate) noexcept;

    /** Full restart: engine reset, voice hard reset, preview start. */
    void reset() noexcept;

    /** Transport restart: as a retriggering noteOn, unconditionally. */
    void restart() noexcept;

    /** Note retrigger: acts while held at start, or for a new note in note-retrigger mode. */
    void noteOn (bool newNote) noexcept;

    /** Applies a settings record (fields as the snapshot holds them: lumenShape
        is the morph, lumenSmoothing the smooth amount, lumenSeed the morph seed,
        shapeCircuit and shapeMorph the blend shape, vectorState the alternate
        chaos start, vectorSyncBeats the sync-beats override, shift* the bit
        pattern, bipolar the Polarity switch that makes the output unipolar, and
        customPoints the custom shape word for word). newSeed is the random
        seed (the settings' shiftSeed, or a per-note seed the voice derives);
        0 means none. */
    void configure (const LfoSettings& settings, uint32_t newSeed, bool amountImmediately) noexcept;

    void setTempo (double bpm) noexcept;
    void setRateHz (float hz) noexcept;
    void setRateExtended (float hz, bool extended) noexcept;
    /** Normalised rate position; called per sample while a rate position is active. */
    void setRate (float position, bool exponentialLaw, int32_t grid) noexcept;
    void setStartPhase (float newPhase) noexcept;
    void setWaveform (int32_t newWaveform) noexcept;
    void setShape (bool enabled, float newBlendAmount) noexcept;
    void setChaosMode (bool enabled) noexcept;
    void setPolarity (int32_t newPolarity) noexcept;
    void setFadeInSeconds (float seconds) noexcept;
    void setSmoothingSeconds (float seconds) noexcept;
    void setSmoothAmount (float smoothAmount) noexcept;
    void setAmount (float newAmount, bool immediately) noexcept;
    void setAmountBipolar (float newAmount, bool immediately) noexcept;
    void setOneShot (bool enabled) noexcept;
    void setSymmetry (float newSymmetry) noexcept;

    // The control rate sets the rate, phase and amount offsets at every
    // update: an unchanged offset returns here, before any call. Only a change
    // of the phase increment or the phase offset (through updateIncrement and
    // captureShapeChange) steps the counted samples first; the amount offset
    // acts on the output alone.
    void setRateModulation (float octaves) noexcept
    {
        const float value = std::isfinite (octaves) ? octaves : 0.0f;
        if (value != rateModulationOctaves)
            changeRateModulation (value);
    }

    void setPhaseModulation (float offset) noexcept
    {
        const float value = std::isfinite (offset) ? offset : 0.0f;
        if (value != phaseModulation)
            changePhaseModulation (value);
    }

    void setAmountModulation (float offset) noexcept { amountModulation = std::isfinite (offset) ? offset : 0.0f; }

    void clearModulation() noexcept;

    /** Advances one sample and returns the output. */
    float nextValue() noexcept;

    /** Advances one sample without evaluating the waveform (for per-voice LFOs
        that no destination reads in this sample). */
    void advanceDeferred() noexcept;

    /** One sample of an LFO that no destination reads in this sample: counts
        it and leaves the steps to catchUp, which every operation that reads
        the stepped state or changes how it steps calls first, so the state is
        the one advanceDeferred would have left. An LFO
        waiting for the first note steps at once (the engine's FX hand-over
        writes its fields directly). At most maxSkippedSamples stay counted. */
    void advanceUnread() noexcept
    {
        if (retriggerMode == firstNote)
        {
            advanceDeferred();
            return;
        }
        if (++skippedSamples >= maxSkippedSamples)
            catchUp();
    }

    /** As advanceUnread, for an owner that bounds the count itself: it calls
        catchUp at least every maxSkippedSamples of these samples. */
    void countUnread() noexcept
    {
        if (retriggerMode == firstNote)
            advanceDeferred();
        else
            ++skippedSamples;
    }

    /** Samples counted together by an owner that bounds the count itself, as
        that many countUnread calls on an LFO that is not waiting for the first note. */
    void countUnread (uint32_t samples) noexcept { skippedSamples += samples; }

    /** Steps every counted sample as advanceDeferred does. */
    void catchUp() noexcept
    {
        if (skippedSamples != 0)
            replaySkippedSamples();
    }

    /** catchUp on each of four LFOs (a voice's LFO 1..4): those with the
        same count that step only their phase step together. */
    static void catchUpTogether (Lfo* four) noexcept;

    /** Resolves a deferred evaluation into smoothedValue with the current settings. */
    void captureShapeChange() noexcept;

    /** Waveform value -1..1 at a phase, before polarity, fade, smoothing and amount. */
    float evaluateWaveform (double atPhase, float heldRandomValue, uint32_t heldRandomState) const noexcept;

    /** Recomputes phaseIncrement and, in chaos mode, the Lorenz constants. */
    void updateIncrement() noexcept;

private:
    void replaySkippedSamples() noexcept;
    bool replaysPhaseOnly() const noexcept;
    void finishPhaseReplay (double lastPhase, uint32_t count) noexcept;
    void changeRateModulation (float octaves) noexcept;
    void changePhaseModulation (float offset) noexcept;
    bool stepsPhaseOnly() const noexcept;
    void reseed (uint32_t value) noexcept;
    void setDefaultRandomState() noexcept;
    void moveLorenzToInitialPoint() noexcept;
    void updateLorenzConstants (double rate) noexcept;
    void recomputeDelayAndFade() noexcept;
    void updateSmoothingCoefficient() noexcept;
    void applyAmount (float newAmount, bool immediately) noexcept;
    void setAmountTarget (float value) noexcept;
    float effectiveAmount() const noexcept;
    float shapedOutput (float value, uint64_t counter) const noexcept;
    void advancePhase() noexcept;
    void advanceBitRegister() noexcept;
    void advanceLorenz (double increment) noexcept;
    float customShapeValue (double atPhase) const noexcept;
};

} // namespace velmor
