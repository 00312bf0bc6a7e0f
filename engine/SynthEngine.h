#pragma once

#include "engine/EngineEvent.h"
#include "engine/EngineParameterSnapshot.h"
#include "engine/sources/WavetableBank.h"

#include <array>
#include <cstdint>

namespace velmor
{

/** The whole DSP object graph of one instance: voices, modulators and the two
    FX rack runtimes. Built once with the processor; prepare() runs on the
    message thread while no block renders, renderBlock() on the audio thread
    (no allocation, no lock, no I/O). */
class SynthEngine
{
public:
    static constexpr int maxVoices = 64;

    SynthEngine() = default;

    /** Message thread: afterwards blocks of up to maxBlockSize render at sampleRate. */
    void prepare (double sampleRate, int maxBlockSize);

    /** Silences every voice and effect tail. */
    void reset() noexcept;

    /** The reset of a sound change while playing. */
    void softReset (bool motionAudition) noexcept;

    /** Resets both FX rack runtimes and marks the engine silent. */
    void resetFxTails() noexcept;

    void syncToHostTransport (double tempoBpm, double ppqPosition, bool playing) noexcept;
    void beginHostTransportBlock() noexcept;

    /** Clamps to 20..400 BPM (120 when not finite). */
    void setFreeTempo (double tempoBpm) noexcept;
    double getFreeTempo() const noexcept { return freeTempoBpm; }

    /** Installs the per-source banks (null means the built-in bank). */
    void setSourceBanks (const std::array<WavetableBankPtr, 4>& banks) noexcept;
    uint64_t getSourceBankChangeCount() const noexcept { return sourceBankChangeCount; }

    void applyParameterSnapshot (const EngineParameterSnapshot& snapshot) noexcept;
    void clearPendingSnapshot() noexcept;
    void handOverFxRack (bool preserveTails, float tailGain) noexcept;

    /** Clamps to 0..4. */
    void setOutputGain (float linearGain) noexcept;
    float getOutputGain() const noexcept { return outputGain; }

    /** Renders numSamples into left (and right when not null), consuming events by offset. */
    void renderBlock (float* left, float* right, int numSamples, const EngineEvent* events, int numEvents) noexcept;

    int countActiveVoices() const noexcept { return 0; }
    void adaptControlInterval (double loadRatio, int activeVoices) noexcept;
    int getControlInterval() const noexcept { return controlIntervalSamples; }

    int getFxLatencySamples() const noexcept { return fxLatencySamples; }

    double getSampleRate() const noexcept { return sampleRate; }
    int getMaxBlockSize() const noexcept { return maxBlockSize; }

private:
    double sampleRate = 44100.0;
    int maxBlockSize = 0;
    double freeTempoBpm = 120.0;
    float outputGain = 1.0f;
    int controlIntervalSamples = 64;
    double smoothedVoiceLoad = 0.0;
    int fxLatencySamples = 0;
    uint64_t sourceBankChangeCount = 0;
    std::array<WavetableBankPtr, 4> sourceBanks;
};

} // namespace velmor
