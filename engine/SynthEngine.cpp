#include "engine/SynthEngine.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace velmor
{

void SynthEngine::prepare (double newSampleRate, int newMaxBlockSize)
{
    sampleRate = newSampleRate > 0.0 && std::isfinite (newSampleRate) ? newSampleRate : 44100.0;
    maxBlockSize = std::max (0, newMaxBlockSize);
    reset();
}

void SynthEngine::reset() noexcept {}

void SynthEngine::softReset (bool) noexcept {}

void SynthEngine::resetFxTails() noexcept {}

void SynthEngine::syncToHostTransport (double tempoBpm, double, bool) noexcept
{
    setFreeTempo (tempoBpm);
}

void SynthEngine::beginHostTransportBlock() noexcept {}

void SynthEngine::setFreeTempo (double tempoBpm) noexcept
{
    freeTempoBpm = std::isfinite (tempoBpm) ? std::clamp (tempoBpm, 20.0, 400.0) : 120.0;
}

void SynthEngine::setSourceBanks (const std::array<WavetableBankPtr, 4>& banks) noexcept
{
    for (size_t i = 0; i < banks.size(); ++i)
    {
        if (sourceBanks[i] != banks[i])
        {
            sourceBanks[i] = banks[i];
            ++sourceBankChangeCount;
        }
    }
}

void SynthEngine::applyParameterSnapshot (const EngineParameterSnapshot&) noexcept {}

void SynthEngine::clearPendingSnapshot() noexcept {}

void SynthEngine::handOverFxRack (bool, float) noexcept {}

void SynthEngine::setOutputGain (float linearGain) noexcept
{
    outputGain = std::isfinite (linearGain) ? std::clamp (linearGain, 0.0f, 4.0f) : 0.0f;
}

void SynthEngine::renderBlock (float* left, float* right, int numSamples, const EngineEvent*, int) noexcept
{
    if (numSamples <= 0)
        return;

    if (left != nullptr)
        std::memset (left, 0, sizeof (float) * static_cast<size_t> (numSamples));
    if (right != nullptr)
        std::memset (right, 0, sizeof (float) * static_cast<size_t> (numSamples));
}

void SynthEngine::adaptControlInterval (double loadRatio, int activeVoices) noexcept
{
    if (activeVoices <= 0)
    {
        controlIntervalSamples = 64;
        smoothedVoiceLoad = 0.0;
        return;
    }

    if (activeVoices < 4 || ! std::isfinite (loadRatio) || loadRatio <= 0.0)
        return;

    const double perVoiceLoad = std::min (loadRatio, 1.5) / activeVoices;
    smoothedVoiceLoad += (perVoiceLoad - smoothedVoiceLoad) * 0.08;
    const double interval = smoothedVoiceLoad > 0.0 ? 0.64 / smoothedVoiceLoad : 64.0;
    controlIntervalSamples = static_cast<int> (std::clamp (interval, 8.0, 64.0));
}

} // namespace velmor
