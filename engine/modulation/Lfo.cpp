/*
 * Produces a low-frequency modulation signal one sample at a time from a waveform, a shift
 * register or a Lorenz attractor. nextValue evaluates the current state, shapes, smooths and
 * scales the result, and moves the phase on. advanceDeferred moves the phase on but saves what the
 * evaluation needs, and captureShapeChange carries it out later if the value is wanted. Setters
 * such as setWaveform and setPolarity therefore call captureShapeChange before they change
 * anything, so a deferred sample still gets the settings it was stepped with. Rate, tempo, sync
 * and rate modulation all meet in updateIncrement, which turns them into phase per sample.
 */
#include "engine/modulation/Lfo.h"

#include "engine/modulation/LfoRandom.h"
#include "engine/modulation/ModulationCurves.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace velmor
{

namespace
{
constexpr double maxSampleRate = 768000.0;
constexpr double amountRampSeconds = 0.005;
constexpr float smoothingActiveSeconds = 1.0e-6f;
constexpr float amountChangeThreshold = 1.0e-6f;
constexpr float minimumSyncBeats = 0.0416667f; // just above 1/24 beat
constexpr float maximumSyncBeats = 96.0f;
constexpr float maximumSyncBeatsOverride = 128.0f;
constexpr float minimumOverrideBeats = 0.001f;
constexpr double minimumModulatedRateHz = 0.001;
constexpr double maximumModulatedRateHz = 160.0;
constexpr double maximumChaosRateHz = 15.0;
constexpr double oneShotEndTolerance = 1.0e-12;
constexpr uint32_t defaultRetriggerState = 0x28f2889au; // one xorshift step of the default seed
constexpr uint32_t defaultBitRegister = 4;
constexpr uint32_t seedMask = 0xFFFFFFu;

// The Lorenz attractor's classic constants and the integration bounds.
constexpr double lorenzSigma = 10.0;
constexpr double lorenzBeta = 8.0 / 3.0;
// Caps the attractor time covered in one sample, which bounds advanceLorenz to about 200
// sub-steps.
constexpr double lorenzMaxStep = 4.0;
constexpr double lorenzSubStep = 0.02;
constexpr double attractorStartX = -9.4507713;
constexpr double attractorStartY = -8.40631458;
constexpr double attractorStartZ = 29.94424321;

uint32_t bitMask (int32_t count) noexcept
{
    // Shifting a 32-bit value by 32 is undefined in C++, so the full width is handled apart. A
    // count of 4 gives 15.
    if (count >= 32)
        return 0xFFFFFFFFu;
    if (count <= 0)
        return 0;
    return (1u << count) - 1u;
}

} // namespace

//==============================================================================
//==============================================================================
void LfoAmountRamp::jumpTo (float value) noexcept
{
    current = target = value;
    step = 0.0f;
    stepsLeft = 0;
}

float LfoAmountRamp::advance() noexcept
{
    if (stepsLeft <= 0)
        return target;

    // The last step assigns the target itself, so rounding errors from the repeated additions do
    // not remain in the amount.
    if (--stepsLeft == 0)
        current = target;
    else
        current += step;

    return current;
}

//==============================================================================
void Lfo::prepare (double newSampleRate) noexcept
{
    // A deferred sample is evaluated before the sample rate changes, while the delay and fade
    // lengths in samples still match its counter.
    catchUp();
    captureShapeChange();
    sampleRate = std::isfinite (newSampleRate) ? std::clamp (newSampleRate, 1.0, maxSampleRate) : defaultSampleRate;

    amountRamp.sampleRate = std::max (sampleRate, 1.0);
    amountRamp.rampSeconds = amountRampSeconds;
    // A ramp in progress keeps its number of remaining steps and gets a new step size for the
    // distance left, so it still lands on the target.
    if (amountRamp.stepsLeft > 0)
        amountRamp.step = (amountRamp.target - amountRamp.current) / static_cast<float> (amountRamp.stepsLeft);

    // These three read sampleRate and must run after it is set.
    updateIncrement();
    updateSmoothingCoefficient();
    recomputeDelayAndFade();
}

// Returns to the state before the first sample: modulation, ramp, counters and random state start
// afresh, while the settings stay. A deferred evaluation is dropped, since smoothedValue is zeroed
// anyway.
void Lfo::reset() noexcept
{
    catchUp();
    heldAtStart = (retriggerMode == firstNote);
    evaluationPending = false;

    if (rateModulationOctaves != 0.0f)
    {
        rateModulationOctaves = 0.0f;
        updateIncrement();
    }

    amountRamp.jumpTo (amount);
    phaseModulation = 0.0f;
    // Until the next step sets this again, amount changes jump instead of ramping.
    running = false;
    phase = startPhase;
    amountModulation = 0.0f;
    oneShotProgress = 0.0;
    oneShotDone = false;
    sampleCounter = 0;
    smoothedValue = 0.0f;
    lorenzZOutput = 0.0f;

    // With a seed, the shift register starts from the seeded random state. Without one it starts
    // from a fixed pattern, and the random state comes from morphSeed or, if that is 0, from the
    // default seed.
    uint32_t registerBase = defaultBitRegister;
    if (seed != 0)
    {
        randomState = lfoRandom::xorshiftStep (seed);
        registerBase = randomState;
    }
    else
    {
        randomState = lfoRandom::xorshiftStep (morphSeed != 0 ? morphSeed : defaultRandomSeed);
    }

    randomValue = lfoRandom::randomValueOf (randomState);
    // The mask keeps the register within bitCount bits; with a count of 0 it becomes 0.
    bitRegister = registerBase & bitMask (bitCount);

    if (chaos)
        moveLorenzToInitialPoint();
}

// Starts the cycle again for a note. Unlike reset, it keeps the amount ramp, the modulation
// offsets and the running flag.
void Lfo::restart() noexcept
{
    catchUp();
    phase = startPhase;
    evaluationPending = false;
    oneShotProgress = 0.0;
    oneShotDone = false;
    sampleCounter = 0;
    smoothedValue = 0.0f;

    // Without a shift register the random sequence starts from the same fixed state at each
    // restart. With one, the register and random state carry on, so its pattern continues across
    // notes.
    if (bitCount == 0)
        setDefaultRandomState();

    if (chaos)
        moveLorenzToInitialPoint();
}

void Lfo::noteOn (bool newNote) noexcept
{
    // An LFO waiting for its first note starts on any call, even when newNote is false. Otherwise
    // only a new note in noteRetrigger mode restarts it, so in firstNote mode later notes leave it
    // running.
    if (!heldAtStart && !(newNote && retriggerMode == noteRetrigger))
        return;

    restart();
    heldAtStart = false;
}

//==============================================================================
void Lfo::configure (const LfoSettings& settings, uint32_t newSeed, bool amountImmediately) noexcept
{
    catchUp();
    const bool seedChanged = (newSeed != seed);
    if (seedChanged)
    {
        captureShapeChange();
        seed = newSeed;
        reseed (newSeed);
    }

    const int32_t newBitCount = std::clamp (settings.shiftBitCount, 0, 32);
    if (newBitCount != bitCount || seedChanged)
    {
        captureShapeChange();
        uint32_t newRegister = defaultBitRegister;
        // Changing the width of an active register keeps its low bits: 0xB5 at 8 bits becomes 0x5
        // at 4. A new seed, or a register that was off, loads a fresh pattern instead.
        if (bitCount > 0 && !seedChanged)
            newRegister = bitRegister;
        else if (seed != 0)
            newRegister = randomState;

        bitCount = newBitCount;
        bitRegister = newRegister & bitMask (newBitCount);
    }

    bitProbability =
        std::isfinite (settings.flipProbability) ? std::clamp (settings.flipProbability, 0.0f, 1.0f) : 0.5f;

    setWaveform (settings.waveform);
    setShape (settings.shapeCircuit, settings.shapeMorph);

    const float newMorph = std::isfinite (settings.lumenShape) ? std::clamp (settings.lumenShape, -1.0f, 3.0f) : -1.0f;
    // A negative morph means off, and the seed is then taken as 0. Otherwise the seed is cut to
    // its low 24 bits.
    const uint32_t newMorphSeed = newMorph < 0.0f ? 0u : (static_cast<uint32_t> (settings.lumenSeed) & seedMask);
    if (newMorph != morph || newMorphSeed != morphSeed)
    {
        captureShapeChange();
        // Reseeds when the seed changes or the morph is switched on or off. Moving the morph
        // within 0..3 leaves the random sequence running.
        if (newMorphSeed != morphSeed || (newMorph >= 0.0f) != (morph >= 0.0f))
        {
            morphSeed = newMorphSeed;
            reseed (newMorphSeed);
        }
        morph = newMorph;
    }

    setChaosMode (settings.chaos);

    // Moves the attractor at once, even mid-cycle. setChaosMode above may have placed it with the
    // old choice, so this has to come after it.
    if (settings.vectorState != alternateInitialState)
    {
        alternateInitialState = settings.vectorState;
        moveLorenzToInitialPoint();
    }

    // A non-finite value keeps the current rate. The comparison uses the clamped value, so a
    // repeated out-of-range setting causes no recalculation.
    if (std::isfinite (settings.rateHz))
    {
        const float newRate = std::clamp (settings.rateHz, 0.01f, 40.0f);
        if (newRate != rateHz)
        {
            rateHz = newRate;
            updateIncrement();
        }
    }

    if (settings.tempoSync != tempoSync)
    {
        tempoSync = settings.tempoSync;
        updateIncrement();
    }

    if (std::isfinite (settings.syncBeats))
    {
        const float beats = std::clamp (settings.syncBeats, minimumSyncBeats, maximumSyncBeats);
        if (beats != syncBeats)
        {
            syncBeats = beats;
            updateIncrement();
        }
    }

    if (std::isfinite (settings.vectorSyncBeats))
    {
        // 0 is allowed here and means no override; updateIncrement then uses syncBeats.
        const float beats = std::clamp (settings.vectorSyncBeats, 0.0f, maximumSyncBeatsOverride);
        if (beats != syncBeatsOverride)
        {
            syncBeatsOverride = beats;
            updateIncrement();
        }
    }

    setStartPhase (settings.startPhase);

    const int32_t newMode = std::clamp (settings.triggerMode, 0, 3);
    if (newMode != retriggerMode)
    {
        retriggerMode = newMode;
        // Leaving firstNote mode releases an LFO that is still waiting. Entering it stops the
        // output until the next noteOn.
        heldAtStart = false;
        if (newMode == firstNote)
        {
            phase = startPhase;
            heldAtStart = true;
            lorenzZOutput = 0.0f;
        }
    }

    setPolarity (settings.bipolar ? 1 : 0);

    if (std::isfinite (settings.delaySeconds))
    {
        const float delay = std::clamp (settings.delaySeconds, 0.0f, 10.0f);
        if (delay != delaySeconds)
        {
            captureShapeChange();
            delaySeconds = delay;
            recomputeDelayAndFade();
        }
    }

    setFadeInSeconds (settings.fadeInSeconds);

    // A negative value, or a NaN, fails this test and selects the setting in seconds. The two have
    // different ranges: this one reaches 0.4 seconds, the other 0.1.
    if (settings.lumenSmoothing >= 0.0f)
        setSmoothAmount (settings.lumenSmoothing);
    else
        setSmoothingSeconds (settings.smoothingSeconds);

    setAmount (settings.amount, amountImmediately);
    setOneShot (settings.oneShot);
    setSymmetry (settings.symmetry);

    // The points are copied as raw bytes, so both sides must have the same layout. The assertion
    // checks the size at compile time, but not the order of the fields.
    static_assert (sizeof (settings.customPoints) == sizeof (shape));
    std::memcpy (static_cast<void*> (&shape), settings.customPoints.data(), sizeof (shape));
}

//==============================================================================
void Lfo::setTempo (double bpm) noexcept
{
    if (bpm != tempoBpm)
    {
        tempoBpm = bpm;
        // updateIncrement calls catchUp before it replaces phaseIncrement, so this setter needs no
        // call of its own.
        updateIncrement();
    }
}

void Lfo::setRateHz (float hz) noexcept
{
    catchUp();
    if (!std::isfinite (hz))
        return;

    const float clamped = std::clamp (hz, 0.01f, 40.0f);
    if (clamped != rateHz)
    {
        rateHz = clamped;
        updateIncrement();
    }
}

void Lfo::setRateExtended (float hz, bool extended) noexcept
{
    catchUp();
    if (!std::isfinite (hz))
        return;

    // Unlike setRateHz, this accepts 0, which stops the phase as long as there is no tempo sync or
    // rate modulation.
    const float clamped = std::clamp (hz, 0.0f, extended ? 200.0f : 100.0f);
    if (clamped != rateHz)
    {
        rateHz = clamped;
        updateIncrement();
    }
}

// Takes a control position instead of a rate. Under tempo sync, the exponential law turns it into
// a beat length that overrides syncBeats, and the older law has no effect. Without sync, both laws
// give a rate in Hz.
void Lfo::setRate (float position, bool exponentialLaw, int32_t grid) noexcept
{
    if (tempoSync)
    {
        if (!exponentialLaw)
            return;

        const float beats = syncDivisionBeats (position, grid);
        if (!std::isfinite (beats))
            return;

        // A result of 0 switches the override off, so syncBeats applies again.
        const float clamped = std::clamp (beats, 0.0f, maximumSyncBeatsOverride);
        if (clamped != syncBeatsOverride)
        {
            syncBeatsOverride = clamped;
            updateIncrement();
        }
        return;
    }

    float newRate;
    if (exponentialLaw)
    {
        // The converted rate is kept with its position, so repeated calls with the same position
        // skip the conversion.
        if (position != lastRatePosition)
        {
            lastRatePosition = position;
            lastRatePositionHz = lfoRateFromNormalised (position);
        }
        newRate = std::clamp (lastRatePositionHz, 0.0f, 200.0f);
    }
    else
    {
        // The older law: 100 x position^4, multiplied out in this order.
        newRate = std::clamp (((100.0f * position) * position) * position * position, 0.0f, 100.0f);
    }

    if (std::isfinite (newRate) && newRate != rateHz)
    {
        rateHz = newRate;
        updateIncrement();
    }
}

void Lfo::setStartPhase (float newPhase) noexcept
{
    catchUp();
    if (!std::isfinite (newPhase))
        return;

    // Taking off the floor wraps into one cycle: 1.25 becomes 0.25 and -0.25 becomes 0.75.
    double wrapped = static_cast<double> (newPhase) - std::floor (static_cast<double> (newPhase));
    if (wrapped < 0.0)
        wrapped += 1.0;
    // A tiny negative phase such as -1e-20 rounds to exactly 1.0 after the subtraction, which lies
    // outside the cycle.
    if (wrapped >= 1.0)
        wrapped = 0.0;

    startPhase = wrapped;
    // A running LFO keeps its phase; the new start applies from the next restart.
    if (heldAtStart)
        phase = startPhase;
}

void Lfo::setWaveform (int32_t newWaveform) noexcept
{
    catchUp();
    const int32_t clamped = std::clamp (newWaveform, 0, 5);
    if (clamped != waveform)
    {
        captureShapeChange();
        waveform = clamped;
    }
}

void Lfo::setShape (bool enabled, float newBlendAmount) noexcept
{
    catchUp();
    const float clamped = std::isfinite (newBlendAmount) ? std::clamp (newBlendAmount, 0.0f, 1.0f) : 0.0f;
    if (enabled != blendShape || clamped != blendAmount)
    {
        captureShapeChange();
        blendAmount = clamped;
        blendShape = enabled;
    }
}

void Lfo::setChaosMode (bool enabled) noexcept
{
    catchUp();
    if (enabled == chaos)
        return;

    captureShapeChange();
    chaos = enabled;

    if (enabled)
    {
        // Increment times sample rate gives back the rate in Hz, with sync and modulation
        // included. The constants have to be set here because updateIncrement refreshes them only
        // while chaos is on.
        updateLorenzConstants (std::clamp (phaseIncrement * sampleRate, 0.0, maximumChaosRateHz));
        moveLorenzToInitialPoint();
    }
}

void Lfo::setPolarity (int32_t newPolarity) noexcept
{
    catchUp();
    const int32_t clamped = std::clamp (newPolarity, 0, 1);
    if (clamped != polarity)
    {
        captureShapeChange();
        polarity = clamped;
    }
}

void Lfo::setFadeInSeconds (float seconds) noexcept
{
    catchUp();
    if (!std::isfinite (seconds))
        return;

    const float clamped = std::clamp (seconds, 0.0f, 10.0f);
    if (clamped != fadeInSeconds)
    {
        captureShapeChange();
        fadeInSeconds = clamped;
        recomputeDelayAndFade();
    }
}

void Lfo::setSmoothingSeconds (float seconds) noexcept
{
    catchUp();
    if (!std::isfinite (seconds))
        return;

    const float clamped = std::clamp (seconds, 0.0f, 0.1f);
    if (clamped != smoothingSeconds)
    {
        captureShapeChange();
        smoothingSeconds = clamped;
        updateSmoothingCoefficient();
    }
}

void Lfo::setSmoothAmount (float smoothAmount) noexcept
{
    catchUp();
    const float clamped = std::isfinite (smoothAmount) ? std::clamp (smoothAmount, 0.0f, 4.0f) : 0.0f;
    // The range 0..4 becomes 0..0.4 seconds.
    const float seconds = 0.1f * clamped;
    if (seconds != smoothingSeconds)
    {
        captureShapeChange();
        smoothingSeconds = seconds;
        updateSmoothingCoefficient();
    }
}

void Lfo::setAmount (float newAmount, bool immediately) noexcept
{
    catchUp();
    // The flag sets the lower limit in effectiveAmount: 0 here, -1 after setAmountBipolar. A
    // non-finite amount keeps the present one.
    bipolarAmount = false;
    applyAmount (std::isfinite (newAmount) ? std::clamp (newAmount, 0.0f, 1.0f) : amount, immediately);
}

void Lfo::setAmountBipolar (float newAmount, bool immediately) noexcept
{
    catchUp();
    bipolarAmount = true;
    applyAmount (std::isfinite (newAmount) ? std::clamp (newAmount, -1.0f, 1.0f) : amount, immediately);
}

void Lfo::setOneShot (bool enabled) noexcept
{
    catchUp();
    if (enabled != oneShot)
    {
        // The phase is not moved, so a one-shot switched on mid-cycle runs one full cycle from
        // where it stands.
        oneShot = enabled;
        oneShotProgress = 0.0;
        oneShotDone = false;
    }
}

void Lfo::setSymmetry (float newSymmetry) noexcept
{
    catchUp();
    if (!std::isfinite (newSymmetry))
        return;

    const float clamped = std::clamp (newSymmetry, -1.0f, 1.0f);
    if (clamped != symmetry)
    {
        captureShapeChange();
        symmetry = clamped;
    }
}

void Lfo::changeRateModulation (float octaves) noexcept
{
    // The offset is in octaves, so 1 doubles the rate and -1 halves it.
    rateModulationOctaves = octaves;
    updateIncrement();
}

void Lfo::changePhaseModulation (float offset) noexcept
{
    // Evaluates a deferred sample before the offset changes.
    captureShapeChange();
    phaseModulation = offset;
}

void Lfo::clearModulation() noexcept
{
    catchUp();
    if (rateModulationOctaves != 0.0f)
    {
        rateModulationOctaves = 0.0f;
        updateIncrement();
    }

    if (phaseModulation != 0.0f)
    {
        captureShapeChange();
        phaseModulation = 0.0f;
    }

    amountModulation = 0.0f;
}

//==============================================================================
float Lfo::nextValue() noexcept
{
    catchUp();
    // From here on, amount changes ramp instead of jumping.
    running = true;

    if (heldAtStart)
    {
        // The output is silent while waiting, but the ramp goes on, so the amount has settled by
        // the time the first note arrives if enough samples have passed.
        amountRamp.advance();
        return 0.0f;
    }

    // Smoothing builds on the previous output, so a deferred sample must be evaluated first.
    // Without smoothing its value would be overwritten below, and it is simply dropped.
    const bool smoothing = smoothingSeconds > smoothingActiveSeconds;
    if (smoothing)
        captureShapeChange();
    evaluationPending = false;

    // During the delay the counter runs but the phase stands still, so the cycle begins when the
    // delay ends. With smoothing on, an earlier value decays towards 0.
    if (sampleCounter < delaySamples)
    {
        lorenzZOutput = 0.0f;
        ++sampleCounter;
        amountRamp.advance();
        smoothedValue = smoothing ? smoothedValue + (0.0f - smoothedValue) * smoothingCoefficient : 0.0f;
        return smoothedValue * effectiveAmount();
    }

    // Scales the attractor's z into 0..1: a z of 30 gives 0.55.
    lorenzZOutput = chaos ? static_cast<float> (std::clamp (0.02 * lorenzZ - 0.05, 0.0, 1.0)) : 0.0f;

    float value;
    // The shift register takes precedence over the attractor, and the attractor over the waveform.
    // The register is spread over -1..1: with 4 bits, 0 gives -1 and 15 gives 1. ldexp computes
    // the power of two in floating point, so 32 bits work too.
    if (bitCount >= 1)
        value = static_cast<float> (2.0 * bitRegister / (std::ldexp (1.0, bitCount) - 1.0) - 1.0);
    else if (chaos)
        value = static_cast<float> (std::clamp (lorenzOutputScale * lorenzX, -1.0, 1.0));
    else
        value = evaluateWaveform (phase, randomValue, randomState);

    value = shapedOutput (value, sampleCounter);

    // The value above belongs to the phase before this step. A finished one-shot no longer moves,
    // so it holds its last phase.
    if (!(oneShot && oneShotDone))
        advancePhase();

    ++sampleCounter;
    amountRamp.advance();
    smoothedValue = smoothing ? smoothedValue + (value - smoothedValue) * smoothingCoefficient : value;
    return smoothedValue * effectiveAmount();
}

void Lfo::advanceDeferred() noexcept
{
    catchUp();
    running = true;

    if (heldAtStart)
    {
        amountRamp.advance();
        return;
    }

    // These modes go through the full evaluation at each sample. The branch must come before the
    // ramp is advanced below, because nextValue advances it itself.
    if (chaos || bitCount > 0 || morph >= 0.0f || smoothingSeconds > smoothingActiveSeconds)
    {
        nextValue();
        return;
    }

    amountRamp.advance();

    if (sampleCounter < delaySamples)
    {
        ++sampleCounter;
        smoothedValue = 0.0f;
        evaluationPending = false;
        return;
    }

    // Saved before advancePhase, which may replace the random value. The counter is kept as well,
    // because the fade depends on it. A pending sample from an earlier call is overwritten, since
    // only the latest output matters without smoothing.
    pendingRandomValue = randomValue;
    pendingRandomState = randomState;
    pendingPhase = phase;
    pendingCounter = sampleCounter;
    evaluationPending = true;

    if (!(oneShot && oneShotDone))
        advancePhase();
    ++sampleCounter;
}

void Lfo::captureShapeChange() noexcept
{
    catchUp();
    if (!evaluationPending)
        return;

    // Reads the current settings, so callers must call this before changing them. The result can
    // go straight into smoothedValue because samples are deferred only while smoothing is off.
    smoothedValue =
        shapedOutput (evaluateWaveform (pendingPhase, pendingRandomValue, pendingRandomState), pendingCounter);
    evaluationPending = false;
}

bool Lfo::stepsPhaseOnly() const noexcept
{
    // True when a step comes down to advancePhase and the sample counter: no wait, delay, ramp,
    // one-shot, smoothing or special generator is in play.
    return !heldAtStart && !chaos && bitCount <= 0 && morph < 0.0f && !(smoothingSeconds > smoothingActiveSeconds) &&
           amountRamp.stepsLeft <= 0 && !oneShot && sampleCounter >= delaySamples;
}

//==============================================================================
void Lfo::updateIncrement() noexcept
{
    catchUp();
    double rate;
    if (tempoSync)
    {
        // At 120 bpm, a length of 0.5 beats gives 4 Hz. The lower limits keep the division away
        // from 0.
        const double beats = syncBeatsOverride > 0.0f ? std::max (syncBeatsOverride, minimumOverrideBeats)
                                                      : std::max (syncBeats, minimumSyncBeats);
        rate = tempoBpm / 60.0 / beats;
    }
    else
    {
        rate = rateHz;
    }

    // The limits apply only with modulation, so an unmodulated rate of 200 Hz passes unchanged.
    // With modulation, a rate of 0 is raised to 0.001 Hz.
    if (rateModulationOctaves != 0.0f)
        rate = std::clamp (rate * std::exp2 (static_cast<double> (rateModulationOctaves)),
                           minimumModulatedRateHz,
                           maximumModulatedRateHz);

    phaseIncrement = rate / sampleRate;

    if (chaos)
        updateLorenzConstants (std::clamp (rate, 0.0, maximumChaosRateHz));
}

//==============================================================================
void Lfo::reseed (uint32_t value) noexcept
{
    // A xorshift generator started at 0 yields only zeros, so 0 is replaced by the default seed.
    randomState = lfoRandom::xorshiftStep (value != 0 ? value : defaultRandomSeed);
    randomValue = lfoRandom::randomValueOf (randomState);
}

void Lfo::setDefaultRandomState() noexcept
{
    randomState = defaultRetriggerState;
    randomValue = lfoRandom::randomValueOf (randomState);
}

void Lfo::moveLorenzToInitialPoint() noexcept
{
    if (alternateInitialState)
    {
        lorenzX = 0.0;
        lorenzY = 1.0;
        lorenzZ = 1.0;
    }
    else
    {
        lorenzX = attractorStartX;
        lorenzY = attractorStartY;
        lorenzZ = attractorStartZ;
    }
}

void Lfo::updateLorenzConstants (double rate) noexcept
{
    // At rate 0 the time scale is 2, rho is 28 and the output scale is 0.05, so an x of 20 reaches
    // full output. Higher rates raise rho slightly and lower the output scale.
    lorenzTimeScale = 2.0 - 0.0027934858 * rate;
    lorenzRho = 28.0 + 0.0847813 * rate;
    lorenzOutputScale = 2.0 / ((0.0046097 * rate + 0.010585) * rate + 40.0);
}

void Lfo::recomputeDelayAndFade() noexcept
{
    // Both times are clamped to 0..10 seconds by their setters, so the conversion to unsigned is
    // valid. Half a second at 48000 Hz gives 24000 samples.
    delaySamples = static_cast<uint64_t> (std::llround (static_cast<double> (delaySeconds) * sampleRate));
    fadeSamples = static_cast<uint64_t> (std::llround (static_cast<double> (fadeInSeconds) * sampleRate));
}

void Lfo::updateSmoothingCoefficient() noexcept
{
    // One-pole coefficient for a time constant in samples: 0.01 seconds at 48000 Hz is 480 samples
    // and gives about 0.0021. The minimum of 1 sample avoids dividing by 0 when the time is 0.
    smoothingCoefficient = static_cast<float> (
        1.0 - std::exp (-1.0 / std::max (static_cast<double> (smoothingSeconds) * sampleRate, 1.0)));
}

void Lfo::applyAmount (float newAmount, bool immediately) noexcept
{
    amount = newAmount;

    if (!running || immediately)
    {
        amountRamp.jumpTo (newAmount);
        return;
    }

    // Compares with the ramp's target, not its current value, so sending the same amount again
    // during a ramp does not start it over.
    if (std::abs (newAmount - amountRamp.target) < amountChangeThreshold)
        return;

    setAmountTarget (newAmount);
}

void Lfo::setAmountTarget (float value) noexcept
{
    amountRamp.target = value;

    if (!(amountRamp.rampSeconds > 0.0))
    {
        amountRamp.jumpTo (value);
        return;
    }

    // 5 ms at 48000 Hz gives 240 steps. The ramp starts from the current value, so a new target in
    // mid-ramp causes no jump.
    const double steps = std::max (1.0, std::trunc (amountRamp.rampSeconds * amountRamp.sampleRate));
    amountRamp.stepsLeft = static_cast<int32_t> (std::min (steps, 2147483647.0));
    amountRamp.step = (value - amountRamp.current) / static_cast<float> (amountRamp.stepsLeft);
}

float Lfo::effectiveAmount() const noexcept
{
    // Modulation is added after the ramp and the sum is clamped, so it cannot push the amount past
    // its limits.
    return std::clamp (amountRamp.current + amountModulation, bipolarAmount ? -1.0f : 0.0f, 1.0f);
}

float Lfo::shapedOutput (float value, uint64_t counter) const noexcept
{
    // Maps -1..1 to 0..1, so -0.5 becomes 0.25. This comes before the fade, which therefore rises
    // from 0 and not from the middle of the range.
    if (polarity == 1)
        value = (value + 1.0f) * 0.5f;

    if (fadeSamples > 0)
    {
        // Subtracted as doubles, because unsigned values would wrap if the counter were below the
        // delay. With a delay of 50 and a fade of 100 samples, counter 75 gives a gain of 0.25.
        const double elapsed = static_cast<double> (counter) - static_cast<double> (delaySamples);
        value *= static_cast<float> (std::clamp (elapsed / static_cast<double> (fadeSamples), 0.0, 1.0));
    }

    return value;
}

void Lfo::advancePhase() noexcept
{
    double increment = phaseIncrement;
    bool ends = false;

    if (oneShot)
    {
        // The last step is shortened to finish exactly one cycle: at progress 0.9, an increment of
        // 0.25 becomes 0.1. The tolerance absorbs rounding, since ten additions of 0.1 stop just
        // short of 1 and would otherwise cost an extra step.
        const double remaining = std::max (1.0 - oneShotProgress, 0.0);
        ends = increment >= remaining - oneShotEndTolerance;
        increment = std::min (remaining, increment);
        oneShotProgress = ends ? 1.0 : oneShotProgress + increment;
    }

    const double oldPhase = phase;
    double newPhase = phase + increment;
    bool wrapped = newPhase >= 1.0;
    // Removing the floor also handles an increment above one cycle: 2.3 becomes 0.3.
    if (wrapped)
        newPhase -= std::floor (newPhase);

    if (ends)
    {
        // Park just before the point where the cycle began.
        if (newPhase < oneShotEndTolerance)
        {
            newPhase = std::nextafter (1.0, 0.0);
            // A cycle that began at 0 ends just below 1, so it does not count as wrapped and no
            // new random value or register shift follows.
            wrapped = false;
        }
        else
        {
            newPhase = std::nextafter (newPhase, -std::numeric_limits<double>::infinity());
        }
        oneShotDone = true;
    }

    phase = newPhase;

    if (bitCount > 0 && wrapped)
    {
        advanceBitRegister();
    }
    else
    {
        // Above 2 the morph draws a new random value twice per cycle, at the middle and at the
        // wrap. The sample-and-hold waveform draws once per cycle, and only while the morph is
        // off.
        const bool morphRenews = morph > 2.0f && (wrapped || (oldPhase < 0.5 && newPhase >= 0.5));
        const bool sampleAndHoldRenews = morph < 0.0f && waveform == sampleAndHold && wrapped;
        if (morphRenews || sampleAndHoldRenews)
        {
            randomState = lfoRandom::xorshiftStep (randomState);
            randomValue = lfoRandom::randomValueOf (randomState);
        }
    }

    if (chaos)
        advanceLorenz (increment);
}

void Lfo::advanceBitRegister() noexcept
{
    uint32_t flip = 0;
    // At probability 1 the returning bit is always inverted, and at 0 it is not, so the pattern
    // repeats every bitCount shifts. Neither case uses up a random number.
    if (bitProbability >= 1.0f)
    {
        flip = 1;
    }
    else if (bitProbability > 0.0f)
    {
        randomState = lfoRandom::xorshiftStep (randomState);
        flip = bitProbability > static_cast<float> (randomState & seedMask) / 16777215.0f ? 1u : 0u;
    }

    // The top bit comes back in at the bottom: with 4 bits and no flip, 0100 becomes 1000 and then
    // 0001. bitCount must be at least 1 here, which advancePhase checks before calling.
    const uint32_t fedBack = ((bitRegister >> (bitCount - 1)) & 1u) ^ flip;
    bitRegister = ((bitRegister << 1) | fedBack) & bitMask (bitCount);
}

void Lfo::advanceLorenz (double increment) noexcept
{
    // The time step is divided into parts of at most about 0.02 to keep the integration stable:
    // 0.05 is done in 3 parts. An increment of 0 runs one part of length 0 and leaves the point
    // where it is.
    const double h = std::min (increment * lorenzTimeScale, lorenzMaxStep);
    const int steps = 1 + static_cast<int> (std::floor (h / lorenzSubStep));
    const double dt = h / steps;
    const double rho = lorenzRho;

    const auto derivative = [rho] (double x, double y, double z, double& dx, double& dy, double& dz)
    {
        dx = lorenzSigma * (y - x);
        dy = x * (rho - z) - y;
        dz = x * y - lorenzBeta * z;
    };

    for (int i = 0; i < steps; ++i)
    {
        // One classic fourth-order Runge-Kutta step. The four slopes all start from the old point,
        // so x, y and z may be updated only after the last slope is known.
        double k1x, k1y, k1z, k2x, k2y, k2z, k3x, k3y, k3z, k4x, k4y, k4z;
        derivative (lorenzX, lorenzY, lorenzZ, k1x, k1y, k1z);
        derivative (lorenzX + 0.5 * dt * k1x, lorenzY + 0.5 * dt * k1y, lorenzZ + 0.5 * dt * k1z, k2x, k2y, k2z);
        derivative (lorenzX + 0.5 * dt * k2x, lorenzY + 0.5 * dt * k2y, lorenzZ + 0.5 * dt * k2z, k3x, k3y, k3z);
        derivative (lorenzX + dt * k3x, lorenzY + dt * k3y, lorenzZ + dt * k3z, k4x, k4y, k4z);
        lorenzX += dt / 6.0 * (k1x + 2.0 * k2x + 2.0 * k3x + k4x);
        lorenzY += dt / 6.0 * (k1y + 2.0 * k2y + 2.0 * k3y + k4y);
        lorenzZ += dt / 6.0 * (k1z + 2.0 * k2z + 2.0 * k3z + k4z);
    }
}

} // namespace velmor
