// The engine's use of its vector motion player: the snapshot's settings reach
// it, the block tempo drives its sync, note starts retrigger it, and the
// per-sample motion allocates nothing.

#include "VectorMotionPathBuilders.h"

#include "engine/EngineEvent.h"
#include "engine/EngineParameterSnapshot.h"
#include "engine/SynthEngine.h"
#include "support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
// 480 samples are 10 ms at 48 kHz, so the render times used below (0.25, 0.3, 0.05 and 0.02 s) are
// whole numbers of blocks.
constexpr int block = 480;

// Builds a circular motion of one turn per second at full depth. The tests expect it to start at X
// = 0.5, Y = 0 and to follow half the cosine and half the sine of the angle, so positions can be
// worked out from the rendered time alone.
std::unique_ptr<velmor::EngineParameterSnapshot> orbitSnapshot (int retrigger)
{
    auto snapshot = std::make_unique<velmor::EngineParameterSnapshot>();
    auto& motion = snapshot->synth.vectorMotion;
    motion.enabled = true;
    motion.shape = 0;
    motion.rateHz = 1.0f;
    motion.depthX = motion.depthY = 1.0f;
    motion.amount = 1.0f;
    motion.retrigger = retrigger;
    return snapshot;
}

// Renders whole blocks until the requested time is reached; a time that is not a multiple of 10 ms
// is rounded up to the next block.
void renderSeconds (velmor::SynthEngine& engine, double seconds)
{
    static std::vector<float> left (block), right (block); // sized once, outside any allocation count
    for (int done = 0; done < (int) (seconds * rate); done += block)
        engine.renderBlock (left.data(), right.data(), block, nullptr, 0);
}

// Renders a single sample with the note in it, so the motion has moved on by just 1/48000 s when
// the caller reads its position. The output goes to locals on the stack, which keeps the call
// usable inside an allocation count.
void playNote (velmor::SynthEngine& engine)
{
    velmor::EngineEvent note;
    note.type = static_cast<int> (velmor::EngineEventType::noteOn);
    note.note = 60;
    note.velocity = 0.8f;
    float left = 0.0f, right = 0.0f;
    engine.renderBlock (&left, &right, 1, &note, 1);
}

TEST (EngineVectorMotion, SnapshotDrivesTheMotion)
{
    auto engine = std::make_unique<velmor::SynthEngine>();
    engine->prepare (rate, block);
    const auto snapshot = orbitSnapshot (0);
    engine->applyParameterSnapshot (*snapshot);
    renderSeconds (*engine, 0.25);
    // 0.25 s at 1 Hz is a quarter turn: 0.5 * cos (90 degrees) = 0 and 0.5 * sin (90 degrees) =
    // 0.5.
    EXPECT_NEAR (engine->getVectorMotionX(), 0.0f, 1e-3f);
    EXPECT_NEAR (engine->getVectorMotionY(), 0.5f, 1e-3f);
}

TEST (EngineVectorMotion, NoteStartsRetriggerOnlyWhenAsked)
{
    for (const int retrigger : { 0, 1 })
    {
        auto engine = std::make_unique<velmor::SynthEngine>();
        engine->prepare (rate, block);
        engine->applyParameterSnapshot (*orbitSnapshot (retrigger));
        renderSeconds (*engine, 0.3);
        playNote (*engine);
        // Without a retrigger the orbit stands at 108 degrees after 0.3 s, so X is about -0.155.
        // With one it is back at its start, 0.5. The tolerance of 2e-3 covers the one extra sample
        // that playNote renders.
        const float expected = retrigger == 1 ? 0.5f : 0.5f * (float) std::cos (2.0 * 3.14159265358979 * 0.3);
        EXPECT_NEAR (engine->getVectorMotionX(), expected, 2e-3f) << "retrigger " << retrigger;
    }
}

TEST (EngineVectorMotion, TheBlockTempoReachesThePlayer)
{
    auto engine = std::make_unique<velmor::SynthEngine>();
    engine->prepare (rate, block);
    auto snapshot = orbitSnapshot (0);
    snapshot->synth.vectorMotion.rateMode = 1;
    snapshot->synth.vectorMotion.syncRate = 7; // 1/8T
    engine->applyParameterSnapshot (*snapshot);
    engine->setFreeTempo (120.0);
    // 120 bpm is two beats a second and an eighth triplet fits three times into a beat, which
    // makes 6 cycles a second.
    EXPECT_NEAR (engine->getVectorMotionPlayer().cycleRate(), 6.0, 1e-9);
    // A tempo that is not a number must be ignored, leaving the player at the last valid 120.
    engine->setFreeTempo (std::nan (""));
    EXPECT_EQ (engine->getVectorMotionPlayer().tempoBpm(), 120.0);
}

TEST (EngineVectorMotion, RecordedMotionAllocatesNothing)
{
    auto engine = std::make_unique<velmor::SynthEngine>();
    engine->prepare (rate, block);
    // Retrigger is on so that each playNote in the counted loop also exercises the restart of the
    // motion.
    auto snapshot = orbitSnapshot (1);
    auto& motion = snapshot->synth.vectorMotion;
    motion.shape = 4;
    motion.pathPlay = true;
    motion.skipPauses = true;
    motion.path = velmor::test::diagonalPath (256);
    motion.path.revision = 2;
    engine->applyParameterSnapshot (*snapshot);
    // This first call also creates the static buffers in renderSeconds; if it were dropped, their
    // allocation would fall inside the count below.
    renderSeconds (*engine, 0.05);

    velmor::test::ScopedAllocationCounter counter;
    for (int round = 0; round < 10; ++round)
    {
        // motion refers into the snapshot, so the edits reach the engine with the next apply. The
        // revision climbs from 2 to 22 in steps of two, so each round brings a new one.
        motion.path.revision += 2;       // a new publication restarts with a return
        motion.rotation = 10.0f * round; // a shaping change cross-fades
        engine->applyParameterSnapshot (*snapshot);
        renderSeconds (*engine, 0.02);
        playNote (*engine);
    }
    EXPECT_EQ (counter.allocations(), 0u);
    EXPECT_EQ (counter.deallocations(), 0u);
    // Confirms that the player was moving, since a motion that never ran would allocate nothing
    // either.
    EXPECT_NE (engine->getVectorMotionX(), 0.0f);
}

} // namespace
