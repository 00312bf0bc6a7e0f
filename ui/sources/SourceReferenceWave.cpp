/*
 * Builds one cycle of an oscillator's waveform for display by choosing a table frame from the
 * stored wave position and sampling it at 256 even phases. Each phase may be warped before it is
 * turned into a table position, and neighbouring table samples are blended linearly.
 */
#include "ui/sources/SourceReferenceWave.h"

#include "engine/sources/PhaseWarp.h"
#include "engine/sources/WavetableBank.h"
#include "processor/VelmoraAudioProcessor.h"

#include <cmath>

namespace
{
constexpr int fmOperatorsEngine = 4;
constexpr int lastSourceWarpMode = 5;
constexpr float percent = 100.0f;

float plainValue (VelmoraAudioProcessor& processor, const juce::String& id)
{
    const auto* raw = processor.getParameterTree().getRawParameterValue (id);
    const float v = raw != nullptr ? raw->load() : 0.0f;
    // NaN would pass through the later clamps and reach integer conversions, so non-finite values
    // become 0 here.
    return std::isfinite (v) ? v : 0.0f;
}
} // namespace

std::array<float, 256> velmorSourceReferenceWave (VelmoraAudioProcessor& processor,
                                                  int oscillator,
                                                  const juce::Component* frameSource,
                                                  bool applyWarp)
{
    juce::ignoreUnused (frameSource);
    std::array<float, 256> wave{};
    // Out-of-range oscillators use the nearest source: 7 reads source 3, whose parameter prefix is
    // "osc4".
    const int source = juce::jlimit (0, 3, oscillator);
    const auto bank = processor.getSourceBank (source);
    if (bank == nullptr || !bank->isValid())
        return wave;

    const float position =
        juce::jlimit (0.0f, 1.0f, plainValue (processor, processor.getSourceControlParameterId (source, "Wave")) / percent);
    // Frames are picked, not blended: with 5 frames, 50 percent gives 0.5 * 4 = frame 2, and 100
    // percent gives the last, frame 4.
    const int frame = juce::roundToInt (position * (float) (bank->frameCount() - 1));
    const float* row = bank->row (frame, velmor::WavetableFrame::levelCount - 1);

    const auto prefix = "osc" + juce::String (source + 1);
    const bool warped = applyWarp && processor.getSourceEngine (source) != fmOperatorsEngine;
    const int mode = warped ? juce::jlimit (0, lastSourceWarpMode, (int) plainValue (processor, prefix + "WarpMode")) : 0;
    const float amount = juce::jlimit (0.0f, 1.0f, plainValue (processor, prefix + "WarpAmount") / percent);

    for (size_t i = 0; i < wave.size(); ++i)
    {
        double phase = (double) i / (double) wave.size();
        if (mode != 0)
            phase = velmor::warpPhase (phase, mode, amount);
        const double at = juce::jlimit (0.0, 1.0, phase) * velmor::WavetableFrame::length;
        // The index stops one short of the length, yet index + 1 is read below, so a row needs a
        // readable sample at position length. A warped phase of exactly 1 gives fraction 1 and
        // returns that sample.
        const int index = juce::jlimit (0, velmor::WavetableFrame::length - 1, (int) at);
        const float fraction = (float) (at - index);
        wave[i] = row[index] + fraction * (row[index + 1] - row[index]);
    }
    return wave;
}
