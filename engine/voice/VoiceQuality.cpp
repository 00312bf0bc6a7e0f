/*
 * Switches a voice to a new oversampling factor and re-derives what depends on the resulting
 * render rate, then supplies the per-frame stepping of the parameter ramps. setQualityMode fixes
 * renderRate first, because the prepare, design and retime helpers it calls next read that member
 * rather than take it as an argument. The noise, excitation, unit, filter, modulator and route
 * set-ups follow, then the ramps, and the nebula clouds after them. Both control countdowns are
 * zeroed before the envelopes, modulators, pitch and filters are configured again. advanceRamps
 * shares the ramps record with retimeRamps and steps most of it only while its countdown is
 * positive.
 */
#include "engine/voice/Voice.h"

#include "engine/sources/FactoryCoreTables.h"
#include "engine/voice/ControlReadRoutes.h"
#include "engine/voice/VoiceBiquad.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace velmor
{

namespace
{

constexpr double twoPi = 6.283185307179586;
constexpr double brownCornerHz = 20.0;
constexpr double characterFloorHz = 8000.0;
constexpr double maxModulatorRateHz = 768000.0;
constexpr double fallbackRateHz = 44100.0;
constexpr double frameSmoothingSeconds = 0.001;
constexpr double fmSmoothingSeconds = 0.015;
constexpr double changeOverSeconds = 0.005;
// Counted in base-rate samples, so control updates keep their spacing in time at each factor: 8
// frames at 1x, 16 at 2x and 32 at 4x all last 8 base samples.
constexpr int controlFramesPerBaseBlock = 8;
constexpr float nebulaGainScale = 0.40635f;

/** The grain count of a cloud follows the oversampling factor: 4 at 1x, 6 at 2x, 8 at 4x. */
int nebulaGrainCount (int oversamplingFactor) noexcept
{
    return oversamplingFactor == 1 ? 4 : oversamplingFactor == 2 ? 6 : 8;
}

// Mode 0 gives 1x and mode 2 gives 4x; mode 1 and any unknown value fall back to 2x.
int factorForQualityMode (int qualityMode) noexcept
{
    return qualityMode == 0 ? 1 : qualityMode == 2 ? 4 : 2;
}

// Clears the filter's memory and marks its design stale, since state and coefficients belong to
// the old rate. Rates below 8000 Hz are raised to that floor, so a 6000 Hz input runs the design
// at 8000.
void setToneFilterRate (ToneFilterState& filter, double rate) noexcept
{
    filter.filterRate = filter.tiltRate = std::clamp (rate, characterFloorHz, maxModulatorRateHz);
    filter.state = {};
    filter.designed = false;
    filter.cachedTilt = -1.0f;
}

/** Re-times a ramp; one still running keeps its target and steps left. */
void retime (LinearRamp& ramp, double rate, double seconds) noexcept
{
    ramp.prepare (rate, seconds);
}

template <size_t N>
void retime (std::array<LinearRamp, N>& ramps, double rate, double seconds) noexcept
{
    for (auto& ramp : ramps)
        retime (ramp, rate, seconds);
}

/** Advances a ramp one step, landing exactly on the target at the last step. */
void advance (LinearRamp& ramp) noexcept
{
    ramp.getNextValue();
}

template <size_t N>
void advance (std::array<LinearRamp, N>& ramps) noexcept
{
    for (auto& ramp : ramps)
        advance (ramp);
}

} // namespace

//==============================================================================
void Voice::setQualityMode (int qualityMode)
{
    // 1. Factor and render rate.
    oversamplingFactor = factorForQualityMode (qualityMode);
    renderRate = sampleRate * oversamplingFactor;

    // 2. Per-frame decays.
    frameSmoothing = static_cast<float> (std::exp (-1.0 / (renderRate * frameSmoothingSeconds)));
    // This is the fraction moved per frame, 1 minus the decay, whereas frameSmoothing holds the
    // decay itself. At 96000 Hz, 0.015 s is 1440 frames and the fraction about 0.00069; the 1 ms
    // decay is about 0.9896.
    fmSmoothingCoefficient = static_cast<float> (1.0 - std::exp (-1.0 / (renderRate * fmSmoothingSeconds)));

    // 3. to 5. Noise source, excitation stages and the noise tone biquad.
    prepareNoiseForRate();
    for (auto& stage : excitationStages)
        prepareExcitationForRate (stage);
    designNoiseToneFilter();

    // 6. Control block.
    controlBlock = controlFramesPerBaseBlock * oversamplingFactor;

    // 7. to 15. Units, filters, modulators, routes and anti-alias filters.
    prepareRates();

    // 16. to 19. Ramps, nebula clouds and the Zeved EZA motion.
    retimeRamps();
    // Must follow retimeRamps: the fade-in started here takes its length from the ramp's new
    // timing.
    prepareNebulaForRate();

    // 20. The next internal frame runs a control update.
    controlCountdown = 0;
    frameState.controlCountdown = 0;

    // 21. Reconfigure what depends on the rate.
    configureEnvelopes();
    configureModulators();
    updatePitch();
    updateFilters (false);
}

void Voice::prepareNoiseForRate() noexcept
{
    auto& noise = renderCoefficients;
    const double brownA = std::exp (-twoPi * brownCornerHz / renderRate);
    noise.brownA = static_cast<float> (brownA);
    // For a one-pole filter with feedback a, an input gain of sqrt(1 - a * a) keeps the variance
    // of white noise unchanged, so the brown level does not move with the rate. At 96000 Hz a is
    // about 0.9987 and b about 0.051. The difference is taken in double because a lies so close to
    // 1, and the max keeps the root's argument from going negative.
    noise.brownB = static_cast<float> (std::sqrt (std::max (0.0, 1.0 - brownA * brownA)));

    noise.character.prepare (renderRate);
    setToneFilterRate (noise.toneFilters[0], renderRate);
    setToneFilterRate (noise.toneFilters[1], renderRate);

    // Hold noise changes at no more than twice the base rate. From 48000 Hz, 1x and 2x give a hold
    // of one frame, while 4x gives 192000 / 96000 = 2 frames. Its tone filter is therefore set to
    // holdRate, not renderRate.
    const double holdRate = std::min (2.0 * sampleRate, renderRate);
    noise.holdLengthFrames = std::max (1, static_cast<int> (renderRate / holdRate + 0.5));
    setToneFilterRate (noise.toneFilters[2], holdRate);
    // The hold starts over from seedMix with no value or frame count carried across from the old
    // rate.
    noise.holdGenerator = seedMix;
    noiseState.held = 0.0f;
    noiseState.holdFramesLeft = 0;

    // White noise of fixed variance spreads over a wider band as the rate rises, so its density in
    // the audible band falls. The gain makes up for this with 2x as the reference: about 0.707 at
    // 1x, 1 at 2x and 1.414 at 4x.
    noise.densityGain = static_cast<float> (std::sqrt (0.5 * oversamplingFactor));
}

void Voice::prepareExcitationForRate (ExcitationStage& stage) noexcept
{
    const double r = std::max (renderRate, characterFloorHz);
    stage.sampleRate = r;

    const double brownA = std::exp (-twoPi * brownCornerHz / r);
    stage.brownCoefficients = { static_cast<float> (brownA),
                                static_cast<float> (std::sqrt (std::max (0.0, 1.0 - brownA * brownA))) };
    stage.character.prepare (r);
    stage.cachedTone = -1.0f;

    // The stage's own switch and controls are handed back to it, so a rate change keeps the
    // sound's settings while the stage is configured afresh. The rate and the cleared tone cache
    // have to be in place before this call.
    ExcitationSettings settings;
    settings.enabled = stage.enabled;
    settings.controls = stage.controls;
    configureExcitationStage (stage, settings);
}

void Voice::designNoiseToneFilter() noexcept
{
    const auto& extras = params.synth.voiceExtras;
    // Recorded even when the mode is 0, in which case the old coefficients stay untouched. Mode 1
    // is a low-pass, any other non-zero mode a high-pass.
    noiseToneRate = renderRate;

    if (extras.noiseToneMode != 0)
        designToneBiquad (noiseToneFilter.coefficients,
                          renderRate,
                          extras.noiseToneMode == 1 ? ToneResponse::lowPass : ToneResponse::highPass,
                          extras.noiseToneFrequencyHz,
                          extras.noiseToneQ);
}

void Voice::prepareRates()
{
    // 7. Oscillator units at the render rate; the sub follows source D's bank
    //    when it plays "Wavetable D", else the built-in tables.
    for (int s = 0; s < sourceCount; ++s)
        for (auto& unit : sourceUnits (s))
            unit.prepare (renderRate, banks[static_cast<size_t> (s)], sampleRate);

    const bool subFollowsD = params.synth.subNoise.subSource;
    subUnit.prepare (renderRate, subFollowsD ? banks[3] : getFactoryCoreTables(), 0.0);

    // 8. Filters 3 and 4, then filters 1 and 2.
    for (auto& filter : extraFilters->channels)
        filter.prepare (renderRate, sampleRate);
    for (auto& filter : mainFilters)
        filter.prepare (renderRate, sampleRate);

    // 9. and 10. Envelopes and followers.
    for (auto& envelope : envelopes)
        envelope.prepare (renderRate);
    for (auto& follower : envelopeFollowers)
    {
        follower.rate = std::max (renderRate, 1.0);
        // Drops the cached input and gain; cachedThreshold and the running level are kept.
        follower.cachedInput = -1.0f;
        follower.cachedGain = -1.0f;
    }

    // 11. and 12. LFOs and MSEGs (a NaN rate gives 44100 Hz).
    for (auto& lfo : lfos)
        lfo.prepare (renderRate);
    // Frames already counted but not yet stepped belong to the old rate and the old route compile.
    // They have to be caught up before either changes, or the MSEGs would cover them at the wrong
    // speed.
    catchUpMsegsAsRoutesRead (*this);
    msegs.setSampleRate (std::isnan (renderRate) ? fallbackRateHz : std::clamp (renderRate, 1.0, maxModulatorRateHz));

    // 13. Routes at the render rate; compiled again with their evaluation state cleared.
    routes.prepare (std::max (renderRate, 1.0));
    compileRoutes();
    routes.clearEvaluation();
    // Clearing the evaluation removes the settled values that the rest verdicts were based on. A
    // stale heldRoutesResting would make evaluateVoiceRoutes keep skipping those routes; with both
    // flags down, the next evaluation judges them anew.
    routesResting = false;
    heldRoutesResting = false;

    // 14. Anti-alias filters of the main output and the six sends.
    for (auto& filter : outputAntiAlias)
        filter.prepare (sampleRate, oversamplingFactor);
    for (auto& filter : sendAntiAlias)
        filter.prepare (sampleRate, oversamplingFactor);

    // 15. Output decimation.
    auto& decimation = frameState.decimation;
    // The whole record is reset, decay included, so the decay has to be computed after this line.
    // It uses sampleRate because the change-over offset fades per output sample: 5 ms at 48000 Hz
    // is 240 samples, a factor of about 0.9958.
    decimation = {};
    decimation.changeOverDecay =
        static_cast<float> (std::exp (-1.0 / (std::max (sampleRate, 1.0) * changeOverSeconds)));
    outputChangeOverDecay = decimation.changeOverDecay;
}

// A ramp in motion keeps its number of steps, so it ends sooner after a rise in rate: 480 steps
// left last 10 ms at 48000 Hz but 5 ms at 96000 Hz. For the same reason ramps.countdown, which
// counts frames, is left as it is.
void Voice::retimeRamps() noexcept
{
    const double rate = std::max (renderRate, 1.0);
    auto& r = ramps;

    retime (r.outputGain, rate, 0.010);
    retime (r.envelopeAmounts, rate, 0.005);
    retime (r.subLevel, rate, 0.015);
    retime (r.noiseLevel, rate, 0.015);
    retime (r.sourceLevels, rate, 0.015);
    retime (r.sourcePans, rate, 0.015);
    retime (r.warpAmounts, rate, 0.015);
    retime (routeRamps, rate, 0.015);
    retime (r.cutoffs, rate, 0.020);
    retime (r.resonances, rate, 0.020);
    retime (r.drives, rate, 0.012);
    retime (r.mixes, rate, 0.012);
    retime (r.balance, rate, 0.012);
    retime (r.branchPan, rate, 0.020);
    retime (r.cutoffSpreads, rate, 0.020);
    retime (r.stereoFades, rate, 0.020);
    retime (r.fmAmount, rate, 0.012);
    retime (r.ringAmount, rate, 0.012);
    retime (r.vectorX, rate, 0.012);
    retime (r.vectorY, rate, 0.012);
    retime (r.vectorAmount, rate, 0.020);
    retime (r.sculptWeights, rate, 0.030);
    retime (r.extraCutoffs, rate, 0.020);
    retime (r.extraResonances, rate, 0.020);
    retime (r.extraDrives, rate, 0.012);
    retime (r.extraMixes, rate, 0.012);
    r.extraRampsActive = false; // the next target update jumps the filter 3/4 ramps
    retime (nebulaAmountRamp, rate, 0.030);
    retime (dnaMotionRamp, rate, 0.030);
}

void Voice::prepareNebulaForRate() noexcept
{
    const auto& nebula = params.synth.voiceExtras.nebula;
    const float amount = std::clamp (nebula.amount, 0.0f, 1.0f);

    // 17. The cloud fades in from silence over its ramp time.
    nebulaAmountRamp.setCurrentAndTargetValue (0.0f);
    nebulaAmountRamp.setTargetValue (amount);

    // 18. The four clouds.
    const int grains = nebulaGrainCount (oversamplingFactor);
    for (auto& cloud : nebulaStates)
    {
        cloud.sampleRate = std::max (renderRate, 1.0);
        cloud.cachedBaseHz = -1.0;
        cloud.grainCount = grains;
        // Grains that are not correlated add in power, so the gain falls with the root of their
        // count: about 0.784 for 4 grains, 0.640 for 6 and 0.555 for 8.
        cloud.gain = 1.0f / std::sqrt (static_cast<float> (grains) * nebulaGainScale);
        cloud.copySettings (nebula);
        // Written after copySettings so that the clamped amount is the one that stands.
        cloud.amount = amount;
        cloud.generatorState = NebulaCloudState::generatorSeed;
        cloud.initialised = false;
    }

    // 19. The Zeved EZA motion jumps to its value.
    dnaMotionRamp.setCurrentAndTargetValue (std::clamp (params.synth.scene.soundDnaMotion, 0.0f, 1.0f));
}

//==============================================================================
void Voice::advanceRamps() noexcept
{
    // Outside the countdown, so the output gain moves even when the other ramps have settled.
    advance (ramps.outputGain);

    if (ramps.countdown < 1)
        return;

    // A countdown of N allows exactly N more steps. Code that starts one of the ramps below must
    // raise the countdown to at least that ramp's length, or the ramp stops short of its target.
    --ramps.countdown;
    auto& r = ramps;
    advance (r.subLevel);
    advance (r.noiseLevel);
    advance (r.sourceLevels);
    advance (r.sourcePans);

    const auto& routing = params.synth.filterRouting;
    // While filters 3 and 4 are out of use their ramps stand still although the countdown runs on,
    // so they can be left partway.
    if (routing.filter34Input || params.synth.voiceExtras.filters34InUse)
    {
        for (size_t k = 0; k < 2; ++k)
        {
            advance (r.extraCutoffs[k]);
            advance (r.extraResonances[k]);
            advance (r.extraDrives[k]);
            advance (r.extraMixes[k]);
        }
    }

    advance (r.cutoffs);
    advance (r.resonances);
    advance (r.drives);
    advance (r.mixes);
    advance (r.balance);
    advance (r.branchPan);
    advance (r.cutoffSpreads);
    advance (r.stereoFades);
    advance (r.fmAmount);
    advance (r.ringAmount);
    advance (r.warpAmounts);
    advance (r.vectorX);
    advance (r.vectorY);
    advance (r.vectorAmount);
    // The envelope amounts, route ramps, nebula amount and motion ramp are re-timed by retimeRamps
    // but not stepped in this method.
    advance (r.sculptWeights);
}

} // namespace velmor
