#include "EngineEventBuilders.h"
#include "voice/DefaultSoundSnapshot.h"

#include "engine/SynthEngine.h"
#include "fx/rack/FxRack.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace
{

using velmor::EngineEventType;
using velmor::EngineParameterSnapshot;
using velmor::FxRackConfiguration;
using velmor::SynthEngine;

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;
constexpr int utilityType = 20;
constexpr int utilityProcessor = 5;
constexpr int spectralType = 22; // 1024 samples of latency; at mix 0 it returns its input delayed
constexpr int spectralLatency = 1024;
constexpr int spaceReverbType = 14;
constexpr int shimmerMode = 6;

/** One engine playing the default sound; a note at the start of the first block
    and every sample of the left channel kept. */
struct EngineRun
{
    std::unique_ptr<SynthEngine> engine = std::make_unique<SynthEngine>();
    std::unique_ptr<EngineParameterSnapshot> snapshot =
        std::make_unique<EngineParameterSnapshot> (voicetest::defaultSoundSnapshot());
    std::vector<float> left;
    std::vector<float> right;

    explicit EngineRun (const std::function<void (FxRackConfiguration&)>& setUpRack = {})
    {
        if (setUpRack)
            setUpRack (snapshot->fxRack);
        engine->prepare (sampleRate, blockSize);
        engine->applyParameterSnapshot (*snapshot);
        engine->setOutputGain (1.0f);
        engine->reset();
        // As the processor does before the first block: the effects that need
        // sample memory get it, so that a first note sounds through them.
        engine->wantFxMemoryFor (*snapshot);
        engine->getActiveFxRack().serviceMemory();
    }

    void render (int blocks, const velmor::EngineEvent* events = nullptr, int numEvents = 0)
    {
        std::vector<float> l (blockSize), r (blockSize);
        for (int b = 0; b < blocks; ++b)
        {
            std::fill (l.begin(), l.end(), 0.0f);
            std::fill (r.begin(), r.end(), 0.0f);
            engine->renderBlock (l.data(), r.data(), blockSize, b == 0 ? events : nullptr, b == 0 ? numEvents : 0);
            left.insert (left.end(), l.begin(), l.end());
            right.insert (right.end(), r.begin(), r.end());
        }
    }

    void playNote (int blocks)
    {
        const auto on = enginetest::noteEvent (EngineEventType::noteOn, 60, 1, 0.5f);
        render (blocks, &on, 1);
    }
};

void utilitySlot (FxRackConfiguration& rack, int index, int branch, float gainDb)
{
    auto& slot = rack.slots[(size_t) index];
    slot.type = utilityType;
    slot.processor = utilityProcessor;
    slot.utilityGain = gainDb;
    rack.slotBranch[(size_t) index] = branch;
}

void delayingSlot (FxRackConfiguration& rack, int index, int branch)
{
    auto& slot = rack.slots[(size_t) index];
    slot.type = spectralType;
    slot.mix = 0.0f;
    rack.slotBranch[(size_t) index] = branch;
}

float peakOf (const std::vector<float>& x, size_t from, size_t to)
{
    float peak = 0.0f;
    for (size_t n = from; n < to && n < x.size(); ++n)
        peak = std::max (peak, std::abs (x[n]));
    return peak;
}

constexpr int noteBlocks = 24; // 6144 samples, well past both latencies

} // namespace

TEST (EngineFxStage, ParallelMixEndsGiveOneBranchAlignedToTheLargerLatency)
{
    // Branch A halves the signal with no latency of its own; branch B returns
    // it unchanged, 1024 samples late. At mix 0 the output is branch A alone,
    // delayed to meet B; at mix 1 it is branch B alone.
    struct Case
    {
        float mix;
        float gain;
        const char* label;
    };
    const Case cases[] = { { 0.0f, 0.5f, "mix 0, branch A" }, { 1.0f, 1.0f, "mix 1, branch B" } };

    EngineRun plain;
    plain.playNote (noteBlocks);
    ASSERT_GT (peakOf (plain.left, 0, plain.left.size()), 0.01f) << "the default sound plays";

    for (const auto& c : cases)
    {
        EngineRun parallel ([&c] (FxRackConfiguration& rack) {
            rack.routingMode = 1;
            rack.parallelMix = c.mix;
            utilitySlot (rack, 0, 0, -6.0206f);
            delayingSlot (rack, 1, 1);
        });
        parallel.playNote (noteBlocks);

        for (size_t n = 0; n < (size_t) spectralLatency; ++n)
            ASSERT_EQ (parallel.left[n], 0.0f) << c.label << ": the branches wait for the later one, sample " << n;
        for (size_t n = spectralLatency; n < parallel.left.size(); ++n)
            ASSERT_NEAR (parallel.left[n], c.gain * plain.left[n - spectralLatency], 2.0e-5f) << c.label << ", sample " << n;
    }
}

TEST (EngineFxStage, SendReturnWithoutReturnSlotsGivesTheMainChainTimesDry)
{
    // No branch-B slot: nothing returns, whatever the send and return levels.
    EngineRun plain;
    plain.playNote (noteBlocks);

    EngineRun sendReturn ([] (FxRackConfiguration& rack) {
        rack.routingMode = 2;
        rack.sendDb = 6.0f;
        rack.returnDb = 0.0f;
        rack.dryDb = -6.0206f;
        utilitySlot (rack, 0, 0, -6.0206f);
    });
    sendReturn.playNote (noteBlocks);

    for (size_t n = 0; n < plain.left.size(); ++n)
        ASSERT_NEAR (sendReturn.left[n], 0.25f * plain.left[n], 2.0e-5f) << "sample " << n;
}

namespace
{

/** Send/return with a Shimmer reverb as the only return and the dry path at
    its floor (-60 dB). The note feeds the reverb while the slot is on; then
    the slot is switched off, and the note is released or held on. Returns
    the left output from the switch on. */
std::vector<float> afterTheReturnIsSwitchedOff (bool hold, bool release)
{
    const auto setUp = [hold] (FxRackConfiguration& rack) {
        rack.routingMode = 2;
        rack.returnDb = 0.0f;
        rack.dryDb = -60.0f;
        auto& slot = rack.slots[1];
        slot.type = spaceReverbType;
        rack.slotBranch[1] = 1;
        auto& settings = *slot.settingsFor (spaceReverbType);
        settings.mode = shimmerMode;
        settings.tankCircuit = false;
        settings.shimmerTails = hold;
        settings.controlValues[0] = 20.0f; // decay, seconds
    };
    EngineRun run (setUp);
    run.playNote (48);

    run.snapshot->fxRack.slots[1].enabled = false;
    run.engine->applyParameterSnapshot (*run.snapshot);
    const size_t switched = run.left.size();
    const auto off = enginetest::noteEvent (EngineEventType::noteOff, 60, 1, 0.0f);
    run.render (static_cast<int> (3.5 * sampleRate / blockSize), &off, release ? 1 : 0);
    return { run.left.begin() + (std::ptrdiff_t) switched, run.left.end() };
}

} // namespace

TEST (EngineFxStage, AHeldShimmerReturnKeepsSoundingOnASilentSend)
{
    const size_t late = static_cast<size_t> (3.0 * sampleRate);
    const auto held = afterTheReturnIsSwitchedOff (true, true);
    EXPECT_GT (peakOf (held, late, held.size()), 1.0e-3f)
        << "the held return rings on though its slot is off and the note has gone";

    const auto cut = afterTheReturnIsSwitchedOff (false, true);
    EXPECT_LT (peakOf (cut, late, cut.size()), 1.0e-6f) << "without HOLD a switched-off return is silent";

    // With the note held on, only the dry path (x 0.001 of two voice signals,
    // so at most twice their peak) may differ: the return hears nothing more
    // once its slot is off.
    EngineRun plain;
    plain.playNote (48 + static_cast<int> (3.5 * sampleRate / blockSize));
    const float voicePeak = peakOf (plain.left, 0, plain.left.size());
    const auto sustained = afterTheReturnIsSwitchedOff (true, false);
    ASSERT_EQ (sustained.size(), held.size());
    for (size_t n = 0; n < held.size(); ++n)
        ASSERT_LE (std::abs (sustained[n] - held[n]), 0.0021f * voicePeak) << "sample " << n;
}

TEST (EngineFxStage, TheStandbyTailFadesLinearlyOverItsLastFifthOfASecond)
{
    // Two engines play and release the same note into a long echo. Once the
    // voice has gone, one hands its rack over and the other keeps it active:
    // the active one then runs its rack on silence, which is the tail at full
    // weight. The handed-over engine must give that tail sample for sample
    // until its last 9,600 samples, then the tail times remaining / 9,600.
    const auto setUp = [] (FxRackConfiguration& rack) {
        auto& slot = rack.slots[0];
        slot.type = utilityType;
        slot.processor = 8;
        slot.legacy.delayTimeLeftMs = 100.0f;
        slot.legacy.delayTimeRightMs = 100.0f;
        slot.legacy.delayFeedback = 1.0f;
        slot.filterFrequency = 20000.0f;
        slot.filterResonance = 0.005f;
        slot.mix = 1.0f;
    };
    EngineRun handedOver (setUp);
    EngineRun kept (setUp);
    const auto off = enginetest::noteEvent (EngineEventType::noteOff, 60, 1, 0.0f);
    const int releaseBlocks = static_cast<int> (3.0 * sampleRate / blockSize);
    for (auto* run : { &handedOver, &kept })
    {
        run->playNote (8);
        run->render (releaseBlocks, &off, 1);
    }
    ASSERT_EQ (handedOver.left, kept.left);

    handedOver.engine->handOverFxRack (true, 1.0f);
    const auto empty = std::make_unique<EngineParameterSnapshot>();
    handedOver.engine->applyParameterSnapshot (*empty);
    const int64_t tail = handedOver.engine->getStandbyTailSamples();
    ASSERT_EQ (tail, static_cast<int64_t> (30.0 * sampleRate));

    const size_t start = handedOver.left.size();
    const int tailBlocks = static_cast<int> (tail / blockSize) + 2;
    handedOver.render (tailBlocks);
    kept.render (tailBlocks);
    EXPECT_EQ (handedOver.engine->getStandbyTailSamples(), 0);

    const int fadeSamples = 9600;
    const size_t end = start + static_cast<size_t> (tail);
    ASSERT_GT (peakOf (kept.left, end - fadeSamples, end), 0.0f) << "the echo still rings when the fade starts";

    // The hand-over's short de-click settles long before the fade.
    for (size_t n = start + 4800; n < end; ++n)
    {
        const auto remaining = static_cast<int64_t> (end - n);
        const float weight = std::min (1.0f, static_cast<float> (remaining) / static_cast<float> (fadeSamples));
        ASSERT_NEAR (handedOver.left[n], weight * kept.left[n], 1.0e-6f * std::abs (kept.left[n]) + 1.0e-30f)
            << remaining << " samples before the tail ends";
    }
    EXPECT_EQ (peakOf (handedOver.left, end, handedOver.left.size()), 0.0f) << "nothing is left after the tail";
}
