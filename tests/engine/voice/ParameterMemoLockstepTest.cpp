#include "DefaultSoundSnapshot.h"
#include "OutputHash.h"

#include "engine/SynthEngine.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

// Parameter application keeps what the last application gave the source
// units and the route set's transfer shapes while their inputs repeat bit for
// bit. An engine whose voices forget both before every block is the
// reference: a passage of note starts, releases, steals and parameter changes
// must sound the same on both, sample for sample.
namespace
{

using velmor::EngineEvent;
using velmor::EngineEventType;
using velmor::EngineParameterSnapshot;
using velmor::SynthEngine;
using velmor::VoicePool;

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;
constexpr int chordNotes = 8;
constexpr int lowestNote = 48;
constexpr int chordPeriodBlocks = 24;
constexpr int releaseAfterBlocks = 18;
constexpr int passageBlocks = 6 * chordPeriodBlocks;
constexpr int changedSnapshotBlock = 3 * chordPeriodBlocks + 5;

void forgetParameterMemos (SynthEngine& engine)
{
    auto& pool = engine.getVoicePool();
    for (int v = 0; v < VoicePool::voiceCount; ++v)
    {
        auto& voice = pool[v];
        for (auto& memo : voice.sourceSettingsMemos)
            memo.unitsHoldApplied = false;
        voice.routeShapeSourceValid = false;
    }
}

bool anyMemoHolds (SynthEngine& engine)
{
    auto& pool = engine.getVoicePool();
    for (int v = 0; v < VoicePool::voiceCount; ++v)
        for (const auto& memo : pool[v].sourceSettingsMemos)
            if (memo.unitsHoldApplied)
                return true;
    return false;
}

/** The default sound with a source's character and a transfer shape moved:
    parameter application must take both, memo or not. */
std::unique_ptr<EngineParameterSnapshot> changedSnapshot (const EngineParameterSnapshot& base)
{
    auto changed = std::make_unique<EngineParameterSnapshot> (base);
    changed->synth.sources[0].character = 0.8f;
    auto& shape = changed->synth.transferCurves[2];
    shape.pointCount = 2.0f;
    shape.points[1] = 1.0f;                                       // second point's x
    shape.points[velmor::ModTransferCurve::maxPoints + 1] = 0.5f; // second point's y
    return changed;
}

std::vector<EngineEvent> eventsOfBlock (int block)
{
    std::vector<EngineEvent> events;
    const int inPeriod = block % chordPeriodBlocks;
    // Every other chord starts a block early, on top of the previous chord's releases.
    const bool early = (block / chordPeriodBlocks) % 2 == 1;
    for (int k = 0; k < chordNotes; ++k)
    {
        const int note = lowestNote + 3 * k + (block / chordPeriodBlocks) % 3;
        if (inPeriod == (early ? chordPeriodBlocks - 1 : 0))
            events.push_back (voicetest::noteEvent (EngineEventType::noteOn, note, 0.7f, 17 * k));
        if (inPeriod == releaseAfterBlocks)
            events.push_back (voicetest::noteEvent (EngineEventType::noteOff, note, 0.0f, 9 * k));
    }
    return events;
}

TEST (ParameterMemoLockstep, NoteStartsReleasesStealsAndChangesSoundAsWithoutMemos)
{
    auto snapshot = std::make_unique<EngineParameterSnapshot> (voicetest::defaultSoundSnapshot());
    snapshot->synth.filterPair.voiceLimit = 12; // chords of 8 over a limit of 12 steal releasing voices
    const auto changed = changedSnapshot (*snapshot);

    auto fast = std::make_unique<SynthEngine>();
    auto reference = std::make_unique<SynthEngine>();
    for (auto* engine : { fast.get(), reference.get() })
    {
        engine->prepare (sampleRate, blockSize);
        engine->applyParameterSnapshot (*snapshot);
    }

    std::array<float, blockSize> fastLeft{}, fastRight{}, referenceLeft{}, referenceRight{};
    bool memoSeen = false;
    float peak = 0.0f;
    for (int block = 0; block < passageBlocks; ++block)
    {
        if (block == changedSnapshotBlock)
        {
            fast->applyParameterSnapshot (*changed);
            reference->applyParameterSnapshot (*changed);
        }

        const auto events = eventsOfBlock (block);
        forgetParameterMemos (*reference);
        fastLeft.fill (0.0f);
        fastRight.fill (0.0f);
        referenceLeft.fill (0.0f);
        referenceRight.fill (0.0f);
        fast->renderBlock (fastLeft.data(), fastRight.data(), blockSize, events.data(), (int) events.size());
        reference->renderBlock (
            referenceLeft.data(), referenceRight.data(), blockSize, events.data(), (int) events.size());
        memoSeen = memoSeen || anyMemoHolds (*fast);

        for (int i = 0; i < blockSize; ++i)
        {
            ASSERT_EQ (std::bit_cast<uint32_t> (fastLeft[(size_t) i]),
                       std::bit_cast<uint32_t> (referenceLeft[(size_t) i]))
                << "block " << block << " sample " << i;
            ASSERT_EQ (std::bit_cast<uint32_t> (fastRight[(size_t) i]),
                       std::bit_cast<uint32_t> (referenceRight[(size_t) i]))
                << "block " << block << " sample " << i;
            peak = std::max (peak, std::abs (fastLeft[(size_t) i]));
        }
    }

    // The changed shape feeds no route of the default sound: its sanitised form is compared directly.
    for (int v = 0; v < VoicePool::voiceCount; ++v)
        EXPECT_EQ (std::memcmp (fast->getVoicePool()[v].routes.shapes.data(),
                                reference->getVoicePool()[v].routes.shapes.data(),
                                sizeof (fast->getVoicePool()[v].routes.shapes)),
                   0)
            << "voice " << v;

    EXPECT_TRUE (memoSeen) << "the passage never kept a source's settings, so it checked nothing";
    EXPECT_GT (peak, 1.0e-3f) << "the passage must sound";
}

} // namespace
