#include "engine/modulation/Envelope.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace velmor
{

namespace
{
constexpr float zeroTimeSeconds = 1.0e-5f;
constexpr float linearCurveThreshold = 1.0e-5f;
constexpr float shortTimeLimitSeconds = 60.0f;
constexpr float longTimeLimitSeconds = 768.0f;
constexpr float delayLimitSeconds = 60.0f;
constexpr double maxSampleRate = 768000.0;
constexpr double defaultSampleRate = 44100.0;
constexpr double sustainGlideSeconds = static_cast<double> (0.005f); // 220 steps at 44.1 kHz
constexpr float exponentialCurveSteepness = 10.0f;
constexpr float powerCurveSteepness = 5.0f;

bool isZeroTime (float seconds) noexcept
{
    return seconds <= zeroTimeSeconds;
}

void takeFinite (float& field, float value) noexcept
{
    if (std::isfinite (value))
        field = value;
}
} // namespace

int32_t Envelope::lengthOf (float seconds) const noexcept
{
    const double samples =
        std::min (static_cast<double> (seconds) * timeScale * sampleRate, static_cast<double> (maxStageSamples));
    return std::max<int32_t> (1, static_cast<int32_t> (std::lround (samples)));
}

void Envelope::goIdle() noexcept
{
    stage = idle;
    level = 0.0f;
    stageStartLevel = 0.0f;
    stageTarget = 1.0f;
    stagePosition = 0;
    stageLength = 1;
    curveOrigin = 0;
    sustainGlideSteps = 0;
    gate = false;
    loopRelease = false;
    cycleRestarted = false;
}

void Envelope::beginStage (int32_t newStage, float seconds, float target) noexcept
{
    catchUp();
    stageStartLevel = level;
    stage = newStage;
    stagePosition = 0;
    curveOrigin = 0;
    sustainGlideSteps = 0;
    stageTarget = target;
    stageLength = lengthOf (seconds);
}

void Envelope::startDelayOrAttack() noexcept
{
    catchUp();
    if (isZeroTime (delaySeconds))
    {
        startAttack();
        return;
    }

    beginStage (delay, delaySeconds, level);
}

void Envelope::startAttack() noexcept
{
    catchUp();
    if (!isZeroTime (attackSeconds))
    {
        beginStage (attack, attackSeconds, 1.0f);
        return;
    }

    level = 1.0f;
    if (!isZeroTime (holdSeconds))
        beginStage (hold, holdSeconds, 1.0f);
    else
        startDecay();
}

void Envelope::finishAttack() noexcept
{
    catchUp();
    if (!isZeroTime (holdSeconds))
        beginStage (hold, holdSeconds, 1.0f);
    else
        startDecay();
}

void Envelope::startDecay() noexcept
{
    catchUp();
    if (isZeroTime (decaySeconds))
    {
        if (!adMode)
        {
            level = sustainLevel;
            finishDecay();
            return;
        }

        if (!(loop && gate))
        {
            level = 0.0f;
            finishDecay();
            return;
        }
        // A looping AD contour still spends (at least) one sample in its decay.
    }

    beginStage (decay, decaySeconds, adMode ? 0.0f : sustainLevel);
}

void Envelope::finishDecay() noexcept
{
    catchUp();
    if (adMode)
    {
        if (loop && gate)
        {
            loopRelease = false;
            cycleRestarted = true;
            startDelayOrAttack();
        }
        else
        {
            goIdle();
        }
        return;
    }

    if (loop && gate)
    {
        loopRelease = true;
        beginStage (release, releaseSeconds, 0.0f);
        return;
    }

    stage = sustain;
    sustainGlideSteps = 0;
}

void Envelope::noteOn (bool restartFromZero) noexcept
{
    catchUp();
    if (restartFromZero)
        level = 0.0f;

    gate = true;
    loopRelease = false;
    cycleRestarted = false;
    startDelayOrAttack();
}

void Envelope::noteOff() noexcept
{
    catchUp();
    if (stage == idle || !gate)
        return;

    gate = false;

    if (stage == release)
    {
        loopRelease = false;
        if (isZeroTime (releaseSeconds))
            goIdle();
        return;
    }

    if (!adMode)
    {
        if (isZeroTime (releaseSeconds))
            goIdle();
        else
            beginStage (release, releaseSeconds, 0.0f);
        return;
    }

    if (loop)
    {
        // The cycling stops: decay to 0 from wherever the level is.
        if (isZeroTime (decaySeconds))
            goIdle();
        else
            beginStage (decay, decaySeconds, 0.0f);
    }
}

float Envelope::curveShape (float t, float curve) const noexcept
{
    if (std::abs (curve) <= linearCurveThreshold)
        return t;

    if (curveLaw)
    {
        const float k = exponentialCurveSteepness * curve;
        return std::expm1 (k * t) / std::expm1 (k);
    }

    const float power = powerCurveSteepness * std::abs (curve) + 1.0f;
    if (curve > 0.0f)
        return std::pow (t, power);
    return 1.0f - std::pow (1.0f - t, power);
}

float Envelope::stageCurve() const noexcept
{
    if (stage == attack)
        return attackCurve;
    if (stage == decay)
        return decayCurve;
    return releaseCurve;
}

void Envelope::finishMovingStage() noexcept
{
    level = stageTarget;

    if (stage == attack)
    {
        finishAttack();
    }
    else if (stage == decay)
    {
        finishDecay();
    }
    else if (loopRelease && gate && loop)
    {
        loopRelease = false;
        cycleRestarted = true;
        startDelayOrAttack();
    }
    else
    {
        goIdle();
    }
}

float Envelope::advanceStage() noexcept
{
    switch (stage)
    {
        case idle:
            return 0.0f;

        case hold:
            ++stagePosition;
            level = 1.0f;
            if (stagePosition >= stageLength)
                startDecay();
            return level;

        case sustain:
            if (sustainGlideSteps > 0)
            {
                level += (sustainLevel - level) / static_cast<float> (sustainGlideSteps);
                --sustainGlideSteps;
            }
            else
            {
                level = sustainLevel;
            }

            if (loop && gate)
            {
                loopRelease = true;
                beginStage (release, releaseSeconds, 0.0f);
            }
            return level;

        case delay:
        {
            ++stagePosition;
            const float heldLevel = level;
            if (stagePosition >= stageLength)
                startAttack(); // the attack's first step comes with the next sample
            return heldLevel;
        }

        case attack:
        case decay:
        case release:
        default:
        {
            ++stagePosition;
            const float t = std::clamp (static_cast<float> (stagePosition - curveOrigin) /
                                            static_cast<float> (stageLength - curveOrigin),
                                        0.0f,
                                        1.0f);
            level = stageStartLevel + (stageTarget - stageStartLevel) * curveShape (t, stageCurve());

            if (stagePosition >= stageLength)
                finishMovingStage();
            return level;
        }
    }
}

void Envelope::stepInsideStage (float* levels, int32_t samples) noexcept
{
    if (samples <= 0)
        return;
    cycleRestarted = false;

    // Hold stands at 1 and delay at its level; a moving stage's level is a
    // function of the position, as advanceStage takes it.
    if (stage == hold || stage == delay)
    {
        if (stage == hold)
            level = 1.0f;
        std::fill_n (levels, samples, level);
        stagePosition += samples;
        return;
    }

    const float curve = stageCurve();
    const float span = static_cast<float> (stageLength - curveOrigin);
    const float start = stageStartLevel;
    const float distance = stageTarget - stageStartLevel;
    const int32_t first = stagePosition - curveOrigin;
    if (std::abs (curve) <= linearCurveThreshold)
    {
        int32_t i = 0;
#if defined(__SSE2__)
        // Four steps a time: every lane takes the scalar steps (the position
        // is at least 1 past the origin, so t lies in (0, 1] before the
        // clamp's upper bound, and min gives what the clamp gives).
        const __m128 spans = _mm_set1_ps (span);
        const __m128 starts = _mm_set1_ps (start);
        const __m128 distances = _mm_set1_ps (distance);
        const __m128 ones = _mm_set1_ps (1.0f);
        for (; i + 4 <= samples; i += 4)
        {
            const __m128i k = _mm_add_epi32 (_mm_set1_epi32 (first + i + 1), _mm_set_epi32 (3, 2, 1, 0));
            const __m128 t = _mm_min_ps (_mm_div_ps (_mm_cvtepi32_ps (k), spans), ones);
            _mm_storeu_ps (levels + i, _mm_add_ps (starts, _mm_mul_ps (distances, t)));
        }
#endif
        for (; i < samples; ++i)
        {
            const float t = std::clamp (static_cast<float> (first + i + 1) / span, 0.0f, 1.0f);
            levels[i] = start + distance * t;
        }
    }
    else
    {
        for (int32_t i = 0; i < samples; ++i)
        {
            const float t = std::clamp (static_cast<float> (first + i + 1) / span, 0.0f, 1.0f);
            levels[i] = start + distance * curveShape (t, curve);
        }
    }
    stagePosition += samples;
    level = levels[samples - 1];
}

void Envelope::replaySkippedSamples() noexcept
{
    auto count = skippedSamples;
    skippedSamples = 0;

    while (count > 0)
    {
        // At rest every further sample leaves the state as one sample does.
        if (stage == idle)
        {
            cycleRestarted = false;
            return;
        }
        if (stage == sustain && sustainGlideSteps <= 0 && !(loop && gate))
        {
            cycleRestarted = false;
            level = sustainLevel;
            return;
        }

        // Inside a timed stage a sample only moves the position (the moving
        // stages' level is a function of it, hold's is 1, delay's is held), so
        // the samples before the last one that stays inside the stage jump
        // there; that last one and any stage change step in full.
        if (stage != sustain && count > 1)
        {
            const int32_t inside = stageLength - 1 - stagePosition; ///< samples that end before the stage does
            if (inside > 0)
            {
                const auto jump = std::min (count - 1, static_cast<uint32_t> (inside));
                stagePosition += static_cast<int32_t> (jump);
                count -= jump;
            }
        }

        cycleRestarted = false;
        advanceStage();
        --count;
    }
}

void Envelope::retime() noexcept
{
    float seconds;
    float target;

    switch (stage)
    {
        case attack:
            seconds = attackSeconds;
            target = 1.0f;
            break;
        case hold:
            seconds = holdSeconds;
            target = 1.0f;
            break;
        case decay:
            seconds = decaySeconds;
            target = adMode ? 0.0f : sustainLevel;
            break;
        case release:
            seconds = releaseSeconds;
            target = 0.0f;
            break;
        case delay:
            seconds = delaySeconds;
            target = level;
            break;
        default:
            return;
    }

    const int32_t oldLength = std::max<int32_t> (stageLength, 1);
    const int32_t newLength = lengthOf (seconds);
    const auto scaled = std::lround (static_cast<double> (newLength) * stagePosition / oldLength);
    const auto newPosition = static_cast<int32_t> (std::clamp<long> (scaled, 0, newLength - 1));

    stageLength = newLength;
    stagePosition = curveOrigin = newPosition;
    stageTarget = target;
    stageStartLevel = level;
}

void Envelope::prepare (double newSampleRate) noexcept
{
    catchUp();
    const double rate =
        std::isfinite (newSampleRate) ? std::clamp (newSampleRate, 1.0, maxSampleRate) : defaultSampleRate;
    if (rate == sampleRate)
        return;

    if (sustainGlideSteps > 0)
        sustainGlideSteps = std::max<int32_t> (
            1, static_cast<int32_t> (std::lround (static_cast<double> (sustainGlideSteps) * rate / sampleRate)));

    sampleRate = rate;
    retime();
}

void Envelope::setParameters (const EnvelopeParameters& settings) noexcept
{
    catchUp();
    const Envelope old = *this;

    takeFinite (attackSeconds, settings.attackSeconds);
    takeFinite (decaySeconds, settings.decaySeconds);
    takeFinite (sustainLevel, settings.sustainLevel);
    takeFinite (releaseSeconds, settings.releaseSeconds);
    takeFinite (holdSeconds, settings.holdSeconds);
    takeFinite (attackCurve, settings.attackCurve);
    takeFinite (decayCurve, settings.decayCurve);
    takeFinite (releaseCurve, settings.releaseCurve);
    loop = settings.loop;
    takeFinite (delaySeconds, settings.delaySeconds);
    adMode = settings.adMode;
    takeFinite (loopSpeed, settings.loopSpeed);
    curveLaw = settings.curveLaw;
    longTimes = settings.longTimes;

    const float timeLimit = longTimes ? longTimeLimitSeconds : shortTimeLimitSeconds;
    attackSeconds = std::clamp (attackSeconds, 0.0f, timeLimit);
    decaySeconds = std::clamp (decaySeconds, 0.0f, timeLimit);
    releaseSeconds = std::clamp (releaseSeconds, 0.0f, timeLimit);
    holdSeconds = std::clamp (holdSeconds, 0.0f, timeLimit);
    sustainLevel = std::clamp (sustainLevel, 0.0f, 1.0f);
    attackCurve = std::clamp (attackCurve, -1.0f, 1.0f);
    decayCurve = std::clamp (decayCurve, -1.0f, 1.0f);
    releaseCurve = std::clamp (releaseCurve, -1.0f, 1.0f);
    delaySeconds = std::clamp (delaySeconds, 0.0f, delayLimitSeconds);
    loopSpeed = std::clamp (loopSpeed, -1.0f, 1.0f);

    bool timeScaleChanged = false;
    if (loopSpeed != old.loopSpeed || loop != old.loop)
    {
        const float newScale = (loop && loopSpeed != 0.0f) ? std::exp2 (-2.0f * loopSpeed) : 1.0f;
        timeScaleChanged = (newScale != timeScale);
        timeScale = newScale;
    }

    const bool sustainChanged = sustainLevel != old.sustainLevel;
    bool inputsChanged = false;
    switch (stage)
    {
        case delay:
            inputsChanged = delaySeconds != old.delaySeconds;
            break;
        case attack:
            inputsChanged = attackSeconds != old.attackSeconds || attackCurve != old.attackCurve;
            break;
        case hold:
            inputsChanged = holdSeconds != old.holdSeconds;
            break;
        case decay:
            inputsChanged = decaySeconds != old.decaySeconds || decayCurve != old.decayCurve || adMode != old.adMode ||
                            (sustainChanged && !adMode);
            break;
        case release:
            inputsChanged = releaseSeconds != old.releaseSeconds || releaseCurve != old.releaseCurve;
            break;
        default:
            break;
    }

    if (inputsChanged || timeScaleChanged)
        retime();

    if (stage == sustain)
    {
        if (adMode)
            beginStage (decay, decaySeconds, 0.0f);
        else if (sustainChanged)
            sustainGlideSteps = std::max<int32_t> (
                1,
                static_cast<int32_t> (
                    std::lround (std::min (sampleRate * sustainGlideSeconds, static_cast<double> (maxStageSamples)))));
    }
}

} // namespace velmor
