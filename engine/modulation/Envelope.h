#pragma once

#include <bit>
#include <cstdint>

namespace velmor
{

/** The settings an envelope's owner (a voice or an oscillator unit) fills from
    its parameter snapshot. Times in seconds, curves -1..1. */
struct EnvelopeParameters
{
    float attackSeconds = 0.01f;
    float decaySeconds = 0.15f;
    float sustainLevel = 0.75f;
    float releaseSeconds = 0.25f;
    float holdSeconds = 0.0f;
    float attackCurve = 0.0f;
    float decayCurve = 0.0f;
    float releaseCurve = 0.0f;
    bool loop = false;
    float delaySeconds = 0.0f;
    bool adMode = false;
    float loopSpeed = 0.0f;
    bool curveLaw = false;
    bool longTimes = false;
};

/** The contour generator: delay, attack, hold, decay, sustain and release,
    with curved moving stages, an AD mode without sustain, a loop mode that
    cycles while the note is held, and a loop speed scaling every stage time.

    Every voice owns 8 (ENV 1 shapes the amplitude: a voice sounds exactly
    while it is not idle), every oscillator unit 4 more. A plain record on the
    audio thread: integer stage counters, no allocation, no failure. The owner
    calls prepare on a new sample rate, setParameters on a new snapshot, noteOn
    and noteOff for its note, and nextSample once per sample (or skipUnread
    for a sample whose level nobody reads). */
struct Envelope
{
    enum Stage : int32_t
    {
        idle = 0,
        attack = 1,
        hold = 2,
        decay = 3,
        sustain = 4,
        release = 5,
        delay = 6,
    };

    static constexpr int32_t maxStageSamples = 2147483646;

    double sampleRate = 44100.0;
    float attackSeconds = 0.01f;
    float decaySeconds = 0.15f;
    float sustainLevel = 0.75f;
    float releaseSeconds = 0.25f;
    float holdSeconds = 0.0f;
    float attackCurve = 0.0f;
    float decayCurve = 0.0f;
    float releaseCurve = 0.0f;
    bool loop = false;
    float delaySeconds = 0.0f;
    bool adMode = false;
    float loopSpeed = 0.0f;
    bool curveLaw = false;
    bool longTimes = false;
    int32_t stage = idle;
    float level = 0.0f;
    float stageStartLevel = 0.0f;
    float stageTarget = 1.0f;
    int32_t stagePosition = 0;
    int32_t stageLength = 1;
    int32_t curveOrigin = 0;
    int32_t sustainGlideSteps = 0;
    bool gate = false;
    bool loopRelease = false;
    bool cycleRestarted = false;
    float timeScale = 1.0f;

    /** Sets the sample rate (1..768000 Hz, 44100 when non-finite) and re-times the running stage. */
    void prepare (double newSampleRate) noexcept;

    /** Applies new settings; non-finite values keep the previous ones. */
    void setParameters (const EnvelopeParameters& settings) noexcept;

    /** Gate on: starts from the delay or the attack, from 0 when restartFromZero. */
    void noteOn (bool restartFromZero) noexcept;

    /** Gate off: release (or, in AD mode, let the contour finish). */
    void noteOff() noexcept;

    /** Advances one sample and returns the level. A settled sustain (most
        samples of a held note) and idle are handled here inline; every other
        stage steps in advanceStage. */
    float nextSample() noexcept
    {
        if (stage == sustain && sustainGlideSteps <= 0 && !(loop && gate))
        {
            skippedSamples = 0; // counted samples leave a settled sustain as it is
            cycleRestarted = false;
            level = sustainLevel;
            return level;
        }
        catchUp();
        cycleRestarted = false;
        if (stage == idle)
            return 0.0f;
        return advanceStage();
    }

    /** Exactly `samples` calls of nextSample, each level into levels[i], for
        an envelope inside a timed stage (delay, attack, hold, decay or
        release) with no counted samples, whose steps all stay short of the
        stage's end: samples <= stageLength - stagePosition - 1. */
    void stepInsideStage (float* levels, int32_t samples) noexcept;

    void beginStage (int32_t newStage, float seconds, float target) noexcept;
    void startDelayOrAttack() noexcept;
    void startAttack() noexcept;
    void finishAttack() noexcept;
    void startDecay() noexcept;
    void finishDecay() noexcept;

    /** The stage as the last step left it: an envelope with counted samples
        answers for the state before them (call catchUp first). */
    bool isIdle() const noexcept { return stage == idle; }

    /** Silences the envelope at once (voice reset); the settings stay and
        counted samples are dropped. */
    void reset() noexcept
    {
        skippedSamples = 0;
        goIdle();
    }

    // Samples of an envelope that nobody reads, counted by skipUnread and
    // stepped exactly by catchUp, which every operation that reads or changes
    // the envelope calls first. The owner bounds the count: it calls catchUp
    // at least every maxSkippedSamples samples.
    static constexpr uint32_t maxSkippedSamples = 1024;
    uint32_t skippedSamples = 0;

    /** One sample whose level nobody reads: counted, stepped by catchUp. */
    void skipUnread() noexcept { ++skippedSamples; }

    /** True when a step leaves the state exactly as it is: idle, or a
        settled sustain already on its level, with no restart flag to clear.
        Such an envelope need not count unread samples, and the samples it
        counted change nothing either (dropRestingCount). */
    bool restsUnread() const noexcept
    {
        if (cycleRestarted)
            return false;
        if (stage == idle)
            return true;
        return stage == sustain && sustainGlideSteps <= 0 && !(loop && gate) &&
               std::bit_cast<uint32_t> (level) == std::bit_cast<uint32_t> (sustainLevel);
    }

    /** Forgets the counted samples of an envelope that rests (restsUnread):
        stepping them would leave it as it is. */
    void dropRestingCount() noexcept { skippedSamples = 0; }

    /** Adds samples whose level nobody reads to the count (the owner's bound holds). */
    void skipUnread (uint32_t samples) noexcept { skippedSamples += samples; }

    /** Steps every counted sample exactly as nextSample does. */
    void catchUp() noexcept
    {
        if (skippedSamples != 0)
            replaySkippedSamples();
    }

private:
    int32_t lengthOf (float seconds) const noexcept;
    void goIdle() noexcept;
    void retime() noexcept;
    float stageCurve() const noexcept;
    float curveShape (float t, float curve) const noexcept;
    void finishMovingStage() noexcept;
    float advanceStage() noexcept;
    void replaySkippedSamples() noexcept;
};

} // namespace velmor
