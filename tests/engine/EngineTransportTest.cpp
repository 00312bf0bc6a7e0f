#include "EngineEventBuilders.h"
#include "engine/SynthEngine.h"
#include "support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{

using velmor::EngineEvent;
using velmor::EngineEventType;
using velmor::EngineParameterSnapshot;
using velmor::SynthEngine;

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;

/** An engine with engine LFO 1 in transport trigger mode and LFO 2 free
    running, both global so that they run every sample. */
class EngineTransport : public testing::Test
{
protected:
    void SetUp() override
    {
        auto& lfos = snapshot->synth.lfoBlock.lfos;
        lfos[0].scope = 0;
        lfos[0].triggerMode = 2;
        lfos[0].rateHz = 3.0f;
        lfos[1].scope = 0;
        lfos[1].triggerMode = 0;
        lfos[1].rateHz = 3.0f;
        engine->prepare (sampleRate, blockSize);
        engine->applyParameterSnapshot (*snapshot);
        engine->setOutputGain (1.0f);
    }

    void render (int blocks, const std::vector<EngineEvent>& events = {})
    {
        for (int b = 0; b < blocks; ++b)
            engine->renderBlock (left.data(),
                                 right.data(),
                                 blockSize,
                                 b == 0 ? events.data() : nullptr,
                                 b == 0 ? static_cast<int> (events.size()) : 0);
    }

    std::unique_ptr<SynthEngine> engine = std::make_unique<SynthEngine>();
    std::unique_ptr<EngineParameterSnapshot> snapshot = std::make_unique<EngineParameterSnapshot>();
    std::vector<float> left = std::vector<float> (blockSize), right = std::vector<float> (blockSize);
};

TEST_F (EngineTransport, TransportStartRestartsOnlyTransportTriggeredLfos)
{
    engine->syncToHostTransport (120.0, 0.0, false);
    render (20);
    const double freePhase = engine->getLfo (1).phase;
    ASSERT_GT (engine->getLfo (0).phase, 0.01);
    ASSERT_GT (freePhase, 0.01);

    engine->syncToHostTransport (120.0, 0.0, true);
    EXPECT_EQ (engine->getLfo (0).phase, engine->getLfo (0).startPhase);
    EXPECT_GT (engine->getLfo (1).phase, 0.01);

    // Playing on is no new start.
    render (20);
    engine->syncToHostTransport (120.0, 20.0 * blockSize / 24000.0, true);
    EXPECT_GT (engine->getLfo (0).phase, 0.01);
}

TEST_F (EngineTransport, HostTempoReachesTheArpeggiatorClampedAndNanGives120)
{
    engine->syncToHostTransport (1.0e9, 0.0, true);
    EXPECT_EQ (engine->getArpSequencer().tempoBpm, 400.0);
    engine->syncToHostTransport (std::nan (""), 0.0, true);
    EXPECT_EQ (engine->getArpSequencer().tempoBpm, 120.0);
    engine->setFreeTempo (10.0);
    EXPECT_EQ (engine->getArpSequencer().tempoBpm, 20.0);
    EXPECT_DOUBLE_EQ (engine->getArpSequencer().beatsPerSample, 20.0 / (sampleRate * 60.0));
}

TEST_F (EngineTransport, BlockWithoutHostPositionLeavesTheGrid)
{
    engine->syncToHostTransport (120.0, 4.0, true);
    EXPECT_TRUE (engine->getArpSequencer().synced);
    engine->beginHostTransportBlock();
    EXPECT_FALSE (engine->getArpSequencer().synced);
    EXPECT_FALSE (engine->getArpSequencer().playing);
    EXPECT_EQ (engine->getArpSequencer().lastGridStep, velmor::ArpSequencer::noGridStep);
}

TEST_F (EngineTransport, ArpeggiatorPlaysVoicesAndTheEngineNeverHoldsThePedal)
{
    snapshot->synth.arpSequencer.arpEnabled = true;
    engine->applyParameterSnapshot (*snapshot);
    engine->setFreeTempo (120.0);

    using enginetest::noteEvent;
    using enginetest::valueEvent;
    render (1,
            { valueEvent (EngineEventType::sustain, 1, 1.0f),
              noteEvent (EngineEventType::noteOn, 60),
              noteEvent (EngineEventType::noteOn, 64) });
    EXPECT_FALSE (engine->isSustainOn (1));
    EXPECT_EQ (engine->countActiveVoices(), 1); // one generated note at a time
    render (30);                                // past the second step (6000 samples)
    EXPECT_GE (engine->countActiveVoices(), 1);
    EXPECT_FALSE (engine->isSustainOn (1));
}

TEST_F (EngineTransport, GeneratedNotesRenderWithoutAllocating)
{
    using enginetest::noteEvent;
    std::vector<EngineEvent> keys, releases;
    for (int k = 0; k < 16; ++k)
    {
        keys.push_back (noteEvent (EngineEventType::noteOn, 48 + k));
        releases.push_back (noteEvent (EngineEventType::noteOff, 48 + k));
    }

    // Chords over four octaves at 1/32 with four ratchets a step, a host
    // jump, then both generators off with the keys held (flush and replay).
    const auto playPassage = [&]
    {
        auto& arp = snapshot->synth.arpSequencer;
        arp.arpEnabled = arp.seqEnabled = arp.chordEnabled = true;
        arp.arpOctaves = 4;
        arp.arpRate = arp.seqRate = 3;
        for (auto& step : arp.steps)
            step.ratchet = 4;
        engine->applyParameterSnapshot (*snapshot);
        engine->syncToHostTransport (120.0, 0.0, true);
        render (40, keys);
        engine->syncToHostTransport (120.0, 8.0, true);
        render (4);
        arp.arpEnabled = arp.seqEnabled = false;
        engine->applyParameterSnapshot (*snapshot);
        render (4);
        render (20, releases);
    };

    playPassage(); // warm-up: the voices' first notes
    velmor::test::ScopedAllocationCounter counter;
    playPassage();
    EXPECT_EQ (counter.allocations(), 0u);
    EXPECT_EQ (counter.deallocations(), 0u);
}

} // namespace
