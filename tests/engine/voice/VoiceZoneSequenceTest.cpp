// The voice and a zone instrument on source A: note starts walk the source's
// round-robin counters and hand the tables to all 16 units, a key release
// starts the zone releases, the sample envelope reaches the units as the
// zones' envelope override, and none of it allocates.

#include "engine/EngineParameterSnapshot.h"
#include "engine/sources/SamplePlaybackBankBuilder.h"
#include "engine/voice/Voice.h"
#include "support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace
{

using velmor::Voice;

// Zone positions are sample indices and the bank uses this same rate, so one zone of 4800 samples
// lasts 0.1 s.
constexpr double engineRate = 48000.0;
constexpr int zoneLength = 4800;

/** Three round-robin zones of one group over all keys, looped, each its own constant level. */
velmor::WavetableBankPtr roundRobinBank()
{
    velmor::SampleSourceData data;
    data.settings.sampleMode = velmor::zoneInstrumentSampleMode;
    data.sampleRate = engineRate;
    // Both the channel data and the zones below are laid out in the same order: each channel gets
    // 14400 samples, 0.2 for the first 4800, then 0.4, then 0.6. A zone's level therefore tells
    // which one is heard.
    for (auto& row : data.channels)
        for (int z = 0; z < 3; ++z)
            row.insert (row.end(), zoneLength, 0.2f * static_cast<float> (z + 1));

    for (int z = 0; z < 3; ++z)
    {
        // For z = 1 the zone covers 4800 to 9600 and loops from 4900 to 9500, so the loop stays
        // 100 samples inside its own level. Sequence positions count from 1, not 0.
        velmor::SampleZone zone;
        zone.first = z * zoneLength;
        zone.end = zone.first + zoneLength;
        zone.loopStart = zone.first + 100;
        zone.loopEnd = zone.end - 100;
        zone.rate = engineRate;
        zone.sequenceGroup = 2;
        zone.sequenceLength = 3;
        zone.sequencePosition = z + 1;
        zone.releaseSeconds = 0.05f;
        data.zones.push_back (zone);
    }
    return velmor::buildSamplePlaybackBank (std::move (data), "round robin");
}

struct ZoneVoice
{
    // Declared before the voice, so it is destroyed after it: the voice is only given a plain
    // pointer to the bank.
    velmor::WavetableBankPtr bank = roundRobinBank();
    std::unique_ptr<Voice> voice = std::make_unique<Voice>();
    std::unique_ptr<velmor::EngineParameterSnapshot> snapshot = std::make_unique<velmor::EngineParameterSnapshot>();

    ZoneVoice()
    {
        // Only the first source is on, matching the single bank passed to prepare; the other three
        // bank pointers are null.
        snapshot->synth.sourceSwitches.sourceEnabled = { true, false, false, false };
        auto& source = snapshot->synth.sources[0];
        source.sampleEnvelope = true;
        source.sampleAttackSeconds = 0.01f;
        source.sampleDecaySeconds = 0.2f;
        source.sampleSustain = 0.5f;
        source.sampleReleaseSeconds = 0.3f;
        voice->prepare (engineRate, { bank.get(), nullptr, nullptr, nullptr });
        voice->applyParameters (*snapshot);
    }

    void render (int samples)
    {
        for (int i = 0; i < samples; ++i)
        {
            float left = 0.0f;
            float right = 0.0f;
            voice->renderSample (left, right, false, false, 0);
        }
    }
};

TEST (VoiceZoneSequences, NoteStartsWalkTheGroupAndEveryUnitTakesTheTables)
{
    ZoneVoice v;
    // The group has three positions, so the fourth note wraps back to 1.
    const int expected[] = { 1, 2, 3, 1 };
    for (int n = 0; n < 4; ++n)
    {
        v.voice->startNote (60, 0.8f, 1, static_cast<uint64_t> (n + 1));
        // Checking every unit after one note start also proves that the counter moves once per
        // note: a step per unit would give the units different positions.
        for (const auto& unit : v.voice->sourceUnits (0))
        {
            const auto& zone = unit.heldSamplePlayer()->zone;
            ASSERT_EQ (zone.selection.groupCount, 1) << "note " << n;
            EXPECT_EQ (zone.selection.sequenceGroups[0], 2);
            EXPECT_EQ (zone.selection.positions[0], expected[n]) << "note " << n;
            EXPECT_TRUE (zone.zonesChanged);
        }
        v.render (64);
        v.voice->release();
        v.render (64);
    }
}

// A negative clock means that no release has begun. The release sets it to exactly 0, and
// rendering moves it on.
TEST (VoiceZoneSequences, AKeyReleaseStartsTheZoneReleaseClocksOnce)
{
    ZoneVoice v;
    v.voice->startNote (60, 0.8f, 1, 1);
    v.render (32);
    for (const auto& unit : v.voice->sourceUnits (0))
        EXPECT_LT (unit.heldSamplePlayer()->zone.releaseClock, 0.0);

    v.voice->release();
    for (const auto& unit : v.voice->sourceUnits (0))
        EXPECT_EQ (unit.heldSamplePlayer()->zone.releaseClock, 0.0);
    v.render (48);
    const double running = v.voice->sourceUnits (0)[0].samplePlayerForRender()->zone.releaseClock;
    EXPECT_GT (running, 0.0);
    // Nothing is rendered between reading the clock and this second release, so an exact
    // comparison is right; a restart would show as 0.
    v.voice->release();
    EXPECT_EQ (v.voice->sourceUnits (0)[0].samplePlayerForRender()->zone.releaseClock, running)
        << "a running clock keeps going";
}

// No note is started here: applyParameters alone, called by the constructor, must bring the
// override to the units.
TEST (VoiceZoneSequences, TheSampleEnvelopeIsTheZonesOverride)
{
    ZoneVoice v;
    for (const auto& unit : v.voice->sourceUnits (0))
    {
        const auto& o = unit.heldSamplePlayer()->zone.envelopeOverride;
        EXPECT_TRUE (o.active);
        EXPECT_FLOAT_EQ (o.attack, 0.01f);
        EXPECT_FLOAT_EQ (o.decay, 0.2f);
        EXPECT_FLOAT_EQ (o.sustain, 0.5f);
        EXPECT_FLOAT_EQ (o.release, 0.3f);
    }

    v.snapshot->synth.sources[0].sampleEnvelope = false;
    v.voice->applyParameters (*v.snapshot);
    EXPECT_FALSE (v.voice->sourceUnits (0)[5].samplePlayerForRender()->zone.envelopeOverride.active);
}

TEST (VoiceZoneSequences, NoteStartsReleasesAndRenderingAllocateNothing)
{
    ZoneVoice v;
    v.voice->startNote (48, 0.8f, 1, 1);
    v.render (256);

    // Counting starts after the setup, the first note and 256 rendered samples, so allocations
    // made there are not counted.
    velmor::test::ScopedAllocationCounter counter;
    for (int n = 0; n < 6; ++n)
    {
        // The first pass starts a note while the earlier one is still held. Later passes start 256
        // samples, about 5 ms, after a release, well within the 0.3 s sample release.
        v.voice->startNote (48 + n, 0.7f, 1, static_cast<uint64_t> (n + 2));
        v.render (512);
        v.voice->release();
        v.render (256);
    }
    EXPECT_EQ (counter.allocations(), 0u);
}

} // namespace
