// The processor's output stage after the engine: the preset-audition preview
// path, the mono fold-down, the peak meters, the vector display and the load
// meter. Audio thread; nothing here allocates or locks.

#include "processor/VelmoraAudioProcessor.h"

#include "engine/modulation/VectorCornerWeights.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace
{

// Edge mode 1 folds a modulated vector position back at the pad's edges; 0 clamps it.
constexpr int kMirrorEdges = 1, kClampEdges = 0;
// At 100 percent a block takes as long to render as it takes to play.
constexpr float kOverloadPercent = 100.0f;
// The load meter's smoothing: the block's share of a 0.5 s time constant.
constexpr double kLoadSmoothingPerSecond = 2.0;

} // namespace

void VelmoraAudioProcessor::applyPreviewPath (juce::AudioBuffer<float>& buffer,
                                              int numSamples,
                                              const PreviewDecision& preview,
                                              bool uiAllowed) noexcept
{
    float* left = buffer.getWritePointer (0);
    float* right = buffer.getNumChannels() > 1 ? buffer.getWritePointer (1) : nullptr;

    if (preview.auditionStart)
    {
        // The limiter starts without the memory of an earlier preview, and the ramp jumps to 0 so
        // that the audition fades in from silence.
        previewLimiter.reset();
        previewActive = true;
        editorNoteRamp.setCurrentAndTargetValue (0.0f);
    }

    // When permission ends, the preview stops at once, and this same block already takes the
    // branch without the limiter.
    if (previewActive && (!uiAllowed || !canPlayUiNotes (true)))
    {
        previewLimiter.reset();
        previewActive = false;
    }

    // Set in each block, so the gain returns to 1 by itself once the fade is no longer requested.
    editorNoteRamp.setTargetValue (preview.fading ? 0.0f : 1.0f);

    if (previewActive)
    {
        // Fading out acts after the limiter, fading in before it.
        for (int i = 0; i < numSamples; ++i)
        {
            float l = left[i];
            float r = right != nullptr ? right[i] : l;
            // The ramp advances once per sample and serves both channels. For a mono buffer r is a
            // copy of l, there to give the limiter its pair, and is then discarded.
            const float fade = editorNoteRamp.getNextValue();
            const float before = preview.fading ? 1.0f : fade;
            const float after = preview.fading ? fade : 1.0f;
            l *= before;
            r *= before;
            // When the limiter returns false, this sample is silenced in both channels.
            if (!previewLimiter.process (l, r))
                l = r = 0.0f;
            left[i] = l * after;
            if (right != nullptr)
                right[i] = r * after;
        }
    }
    else if (editorNoteRamp.current != 1.0f || editorNoteRamp.target != 1.0f)
    {
        // Reached only while the ramp is away from 1, so ordinary blocks pass through unchanged.
        for (int i = 0; i < numSamples; ++i)
        {
            const float fade = editorNoteRamp.getNextValue();
            left[i] *= fade;
            if (right != nullptr)
                right[i] *= fade;
        }
    }

    // Reports the end of the fade only once the gain is exactly 0. The exchange succeeds only if
    // the fade is still the current request, so a state set meanwhile by another thread is not
    // overwritten.
    if (preview.fading && editorNoteRamp.current == 0.0f)
    {
        int expected = previewFadeRequested;
        previewState.compare_exchange_strong (expected, previewSilent);
    }
}

void VelmoraAudioProcessor::foldToMono (juce::AudioBuffer<float>& buffer, int numSamples) noexcept
{
    // Offline rendering stays stereo: the ramp jumps to 0 with no fade, whatever the switch says.
    if (isNonRealtime())
        monoFoldRamp.setCurrentAndTargetValue (0.0f);
    else
        monoFoldRamp.setTargetValue (monoFoldOn.load (std::memory_order_relaxed) ? 1.0f : 0.0f);

    // Both values are tested because a fold that is just starting has current 0 and one that is
    // ending has target 0; either still needs the loop.
    if (buffer.getNumChannels() < 2 || (monoFoldRamp.current == 0.0f && monoFoldRamp.target == 0.0f))
        return;

    float* left = buffer.getWritePointer (0);
    float* right = buffer.getWritePointer (1);
    for (int i = 0; i < numSamples; ++i)
    {
        // Written as a blend so that a full fold gives both channels exactly the mid signal.
        const float amount = monoFoldRamp.getNextValue();
        // Mid is taken before either channel is written. Left 0.8 and right 0.2 give mid 0.5: at
        // amount 0.5 they become 0.65 and 0.35, at 1 both are 0.5.
        const float mid = (left[i] + right[i]) * 0.5f;
        left[i] = left[i] * (1.0f - amount) + mid * amount;
        right[i] = right[i] * (1.0f - amount) + mid * amount;
    }
}

float VelmoraAudioProcessor::channelPeak (const juce::AudioBuffer<float>& buffer, int channel, int numSamples) noexcept
{
    if (buffer.hasBeenCleared())
        return 0.0f;

    const float* samples = buffer.getReadPointer (channel);
    float peak = 0.0f;
    for (int i = 0; i < numSamples; ++i)
    {
        // A non-finite sample says nothing about the level and must not stick in a meter.
        const float magnitude = std::abs (samples[i]);
        // The comparison alone already rejects NaN; the finite test is there for infinity.
        if (magnitude > peak && std::isfinite (magnitude))
            peak = magnitude;
    }
    return peak;
}

// Only raises the stored peaks: with 0.5 stored, a peak of 0.3 changes nothing and 0.7 replaces
// it. The floats are kept as their bit patterns, so they are converted back before comparing.
void VelmoraAudioProcessor::updatePeakMeters (float leftPeak, float rightPeak) noexcept
{
    const auto raise = [] (std::atomic<uint32_t>& word, float peak)
    {
        const float magnitude = std::isfinite (peak) ? std::abs (peak) : 0.0f;
        auto current = word.load();
        // A failed exchange reloads current, so the loop ends either with this peak stored or on
        // finding a value at least as high.
        while (std::bit_cast<float> (current) < magnitude &&
               !word.compare_exchange_weak (current, std::bit_cast<uint32_t> (magnitude)))
        {
        }
    };

    raise (outputPeakLeft, leftPeak);
    raise (outputPeakRight, rightPeak);
}

void VelmoraAudioProcessor::publishVectorDisplay() noexcept
{
    const auto& g = valueCache->global;
    const int edgeMode = velmor::readValue (valueCache->vectorMotion.boundary) >= 0.5f ? kMirrorEdges : kClampEdges;
    const float offsetX = engine.getVectorMotionX();
    const float offsetY = engine.getVectorMotionY();

    vectorDisplay.offsetX.store (offsetX, std::memory_order_relaxed);
    vectorDisplay.offsetY.store (offsetY, std::memory_order_relaxed);
    // The shown position is the parameter with the engine's motion offset applied under the chosen
    // edge mode; the bare offsets are stored separately.
    vectorDisplay.x.store (velmor::applyModulationOffset (velmor::readValue (g.vectorX), offsetX, edgeMode),
                           std::memory_order_relaxed);
    vectorDisplay.y.store (velmor::applyModulationOffset (velmor::readValue (g.vectorY), offsetY, edgeMode),
                           std::memory_order_relaxed);
    vectorDisplay.third.store (engine.getVectorMotionThird(), std::memory_order_relaxed);
    vectorDisplay.flag.store (engine.getVectorMotionFlag(), std::memory_order_relaxed);
    vectorDisplay.valid.store (true);
}

// startTicks has to be taken before rendering begins. Work done after this call is not part of the
// measured load.
void VelmoraAudioProcessor::measureLoad (int numSamples, int64_t startTicks) noexcept
{
    const double renderSeconds =
        juce::Time::highResolutionTicksToSeconds (juce::Time::getHighResolutionTicks() - startTicks);
    // The lower limit of 1 avoids dividing by a sample rate of 0.
    const double blockSeconds = numSamples / std::max (blockState->sampleRate, 1.0);

    // The exchange consumes a request exactly once. It comes before the early return, so an empty
    // block carries out the reset too.
    if (loadMeter.resetRequested.exchange (false))
    {
        loadMeter.smoothedPercent.store (0.0f);
        loadMeter.peakPercent.store (0.0f);
        loadMeter.overloads.store (0);
    }

    if (blockSeconds <= 0.0)
        return;

    // The load ratio of this block steers the next block's control interval.
    blockState->lastLoadRatio = renderSeconds / blockSeconds;
    const float load = (float) (renderSeconds * 100.0 / blockSeconds);
    const float smoothed = loadMeter.smoothedPercent.load (std::memory_order_relaxed);
    // Derived from the block's duration, so the meter settles at the same speed for any block
    // size. A 10 ms block gives about 0.0198, moving a reading of 0 towards 25 by about 0.5.
    const auto coefficient = (float) (1.0 - std::exp (-kLoadSmoothingPerSecond * blockSeconds));
    loadMeter.smoothedPercent.store (smoothed + (load - smoothed) * coefficient, std::memory_order_relaxed);
    // Load and store are two steps, so this relies on no other thread writing the peak; a reset
    // goes through resetRequested instead.
    loadMeter.peakPercent.store (std::max (loadMeter.peakPercent.load (std::memory_order_relaxed), load),
                                 std::memory_order_relaxed);
    loadMeter.activeVoices.store (engine.countActiveVoices(), std::memory_order_relaxed);
    loadMeter.voiceLimit.store (engine.getCurrentSnapshot().synth.filterPair.voiceLimit, std::memory_order_relaxed);
    if (load > kOverloadPercent)
        loadMeter.overloads.fetch_add (1, std::memory_order_relaxed);
}

// Each value is loaded on its own, so one result can combine readings from two neighbouring
// blocks.
VelmoraAudioProcessor::LoadReadings VelmoraAudioProcessor::getLoadReadings() const noexcept
{
    return { loadMeter.smoothedPercent.load(),
             loadMeter.peakPercent.load(),
             loadMeter.activeVoices.load(),
             loadMeter.voiceLimit.load(),
             loadMeter.overloads.load() };
}

VelmoraAudioProcessor::VectorDisplayReadings VelmoraAudioProcessor::getVectorDisplay() const noexcept
{
    return { vectorDisplay.x.load(),       vectorDisplay.y.load(),     vectorDisplay.offsetX.load(),
             vectorDisplay.offsetY.load(), vectorDisplay.third.load(), vectorDisplay.flag.load(),
             vectorDisplay.valid.load() };
}
