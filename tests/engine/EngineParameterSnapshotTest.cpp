/*
 * Pins the default values of a parameter snapshot, the byte-wise comparison and copying of its
 * synth block, and the helpers that turn control values into engine values. The default tests
 * compare a freshly built snapshot with literal numbers, so a changed default has to be changed
 * here as well. Equality of the synth block looks at raw bytes, which is reliable only if
 * construction defines the padding too, and one test covers just that. Copying a whole snapshot
 * shares ownership of the impulses in the effect slots, while the synth block is compared by
 * content.
 */
#include "engine/EngineParameterSnapshot.h"
#include "engine/snapshot/SnapshotConversions.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <memory>
#include <new>

namespace
{

using velmor::EngineParameterSnapshot;
using velmor::SynthParameterBlock;
namespace conv = velmor::snapshotconv;

// GoogleTest builds a new fixture object for each test, so a test may change its snapshot without
// affecting the others.
class DefaultSnapshot : public testing::Test
{
protected:
    std::unique_ptr<EngineParameterSnapshot> snapshot = std::make_unique<EngineParameterSnapshot>();
    // Bound to the object that snapshot owns, so snapshot has to be declared before it and must
    // not be reset while a test still reads synth. It is const: tests that write go through
    // snapshot->synth.
    const SynthParameterBlock& synth = snapshot->synth;
};

TEST_F (DefaultSnapshot, FiltersVoicesAndUnisonStartAtTheirDefaults)
{
    EXPECT_EQ (synth.filterPair.filter1.cutoffHz, 18000.0f);
    EXPECT_EQ (synth.filterPair.filter2.cutoffHz, 18000.0f);
    EXPECT_EQ (synth.filterPair.filter1.model, 1);
    EXPECT_EQ (synth.filterPair.filter1.driveStyle, 2);
    EXPECT_EQ (synth.filterPair.filter1.drive, 1.0f);
    EXPECT_EQ (synth.filterPair.filter1.mix, 1.0f);
    EXPECT_EQ (synth.filterPair.balance, 0.5f);
    EXPECT_EQ (synth.filterPair.voiceLimit, 16);
    EXPECT_FALSE (synth.filterPair.vectorOutputLimit);

    EXPECT_EQ (synth.sourceCore.unisonVoices[0], 1);
    EXPECT_EQ (synth.sourceCore.detuneCents[0], 12.0f);
    EXPECT_EQ (synth.sourceCore.stereoSpread[0], 0.75f);
    EXPECT_EQ (synth.sourceCore.gain[0], 0.5f);
    // Exact equality works for values such as 0.66 that binary cannot hold exactly, as long as the
    // default is stored as the same float literal. A default computed in another way could differ
    // in the last bit.
    EXPECT_EQ (synth.sourceCore.wavetablePosition[1], 0.66f);
    EXPECT_EQ (synth.sourceCore.wavetablePosition[2], 0.33f);
    EXPECT_EQ (synth.sourceCore.wavetablePosition[3], 1.0f);
    EXPECT_EQ (synth.filterRouting.subFilterRoute, 2);
    EXPECT_EQ (synth.filterRouting.noiseFilterRoute, 2);
    EXPECT_EQ (synth.filterRouting.qualityMode, 1);
}

TEST_F (DefaultSnapshot, RandomStreamSeedsAndBendRanges)
{
    const auto& streams = synth.randomStreams;
    EXPECT_EQ (streams.noteRandomStart, 321);
    EXPECT_EQ (streams.noteRandomStride, 407);
    EXPECT_EQ (streams.osc1PhaseFirst, 320);
    EXPECT_EQ (streams.osc1PhaseExtra, 403);
    EXPECT_EQ (streams.osc1PhaseStride, 407);
    EXPECT_EQ (streams.oscPhaseExtraOffset[0], 111);
    EXPECT_EQ (streams.oscPhaseExtraOffset[2], 333);
    EXPECT_EQ (streams.noisePhaseOffset, 422);

    const auto& notes = synth.noteHandling;
    EXPECT_EQ (notes.pitchBendRange, 2.0f);
    EXPECT_EQ (notes.mpeMemberBendRange, 48.0f);
    EXPECT_EQ (notes.mpeMasterBendRange, 2.0f);
    EXPECT_EQ (notes.midiInputChannel, 1);
    // Together with one master channel, 15 member channels use up the 16 MIDI channels.
    EXPECT_EQ (notes.mpeMemberChannels, 15);
    EXPECT_EQ (synth.envelopeBlock.modMidiCcNumber, 2);
}

TEST_F (DefaultSnapshot, EnvelopeDefaultsPerEnvelope)
{
    // The amp envelope lives with the note handling and not in the envelope block. Its velocity
    // amount is 1 and its tail amount 0, the reverse of the envelopes checked below.
    const auto& amp = synth.noteHandling.ampEnvelope;
    EXPECT_EQ (amp.attackSeconds, 0.01f);
    EXPECT_EQ (amp.decaySeconds, 0.15f);
    EXPECT_EQ (amp.sustain, 0.75f);
    EXPECT_EQ (amp.releaseSeconds, 0.25f);
    EXPECT_EQ (amp.velocityAmount, 1.0f);
    EXPECT_EQ (amp.tail.amount, 0.0f);
    EXPECT_TRUE (amp.tail.noRetrigger);

    struct Case
    {
        // The number handed to envelope() as it stands, not an array index.
        int envelope;
        float attack, decay, sustain, release;
    };
    // ENV 3 and ENV 4 have times and levels of their own, while 2, 5 and 8 share one set.
    const Case cases[] = { { 2, 0.01f, 0.25f, 0.0f, 0.25f }, { 3, 0.25f, 0.75f, 0.5f, 1.0f }, { 4, 0.005f, 0.3f, 0.0f, 0.5f },
                           { 5, 0.01f, 0.25f, 0.0f, 0.25f }, { 8, 0.01f, 0.25f, 0.0f, 0.25f } };

    for (const auto& c : cases)
    {
        const auto& env = synth.envelopeBlock.envelope (c.envelope);
        EXPECT_EQ (env.attackSeconds, c.attack) << "ENV " << c.envelope;
        EXPECT_EQ (env.decaySeconds, c.decay) << "ENV " << c.envelope;
        EXPECT_EQ (env.sustain, c.sustain) << "ENV " << c.envelope;
        EXPECT_EQ (env.releaseSeconds, c.release) << "ENV " << c.envelope;
        // Velocity and the tail settings are the same for all listed envelopes, so they are not
        // part of the table.
        EXPECT_EQ (env.velocity, 0.0f);
        EXPECT_EQ (env.tail.amount, 1.0f);
        EXPECT_TRUE (env.tail.noRetrigger);
        EXPECT_FALSE (env.tail.loop);
        EXPECT_FALSE (env.tail.adMode);
    }
}

TEST_F (DefaultSnapshot, ModulatorRecordDefaults)
{
    for (const auto& lfo : synth.lfoBlock.lfos)
    {
        EXPECT_EQ (lfo.waveform, 0);
        EXPECT_EQ (lfo.rateHz, 1.0f);
        EXPECT_EQ (lfo.triggerMode, 1);
        EXPECT_EQ (lfo.scope, 1);
        EXPECT_EQ (lfo.lumenShape, -1.0f);
        EXPECT_EQ (lfo.shiftBitCount, 0);
        EXPECT_EQ (lfo.flipProbability, 0.5f);
    }
    EXPECT_EQ (synth.lfoBlock.ratePosition[7], -1.0f);
    EXPECT_EQ (synth.lfoBlock.lfoLevels[0], 2.0f);

    // One level for each of the eight default points. The loop end, 7, is the index of the last
    // one, and the sustain point, 4, is the one at 0.75.
    const float levels[] = { 0.0f, 1.0f, 0.6f, 0.2f, 0.75f, 0.35f, 0.55f, 0.0f };
    for (const auto& mseg : synth.msegs)
    {
        EXPECT_EQ (mseg.pointCount, 8);
        EXPECT_EQ (mseg.loopEnd, 7);
        EXPECT_EQ (mseg.sustainPoint, 4);
        EXPECT_EQ (mseg.durationSeconds, 2.0f);
        EXPECT_EQ (mseg.functionRate, -1.0f);
        EXPECT_EQ (mseg.retriggerMode, 1);
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ (mseg.pointLevels[static_cast<size_t> (i)], levels[i]) << "point " << i;
        // Storage beyond the eight points in use must hold zero and not leftovers, since the block
        // is compared byte by byte.
        EXPECT_EQ (mseg.pointLevels[31], 0.0f);
    }

    const auto& bank = synth.sourceSwitches.sharedFmBank;
    EXPECT_EQ (bank.index, 0.35f);
    EXPECT_EQ (bank.feedback, 0.0f);
    EXPECT_EQ (bank.operators[2].ratio, 3.0f);
    EXPECT_EQ (bank.operators[3].level, 0.35f);

    EXPECT_EQ (synth.arpSequencer.arpRate, 2);
    EXPECT_EQ (synth.arpSequencer.seqLength, 16);
    EXPECT_EQ (synth.arpSequencer.chordIntervals[3], 12);
    // Step 31 lies past the default length of 16, so steps that are not played yet carry usable
    // defaults too.
    EXPECT_EQ (synth.arpSequencer.steps[31].gate, 0.8f);
}

TEST_F (DefaultSnapshot, CurveBanksAreFlatAtOneHalf)
{
    // All points share x = 0.5 as well as y = 0.5; they are not spread along the x axis.
    for (const auto& bank : synth.filterCurves)
        for (const auto& curve : bank.curves)
        {
            EXPECT_EQ (curve.value, 0.5f);
            for (const auto& point : curve.points)
            {
                EXPECT_EQ (point.x, 0.5f);
                EXPECT_EQ (point.y, 0.5f);
                EXPECT_EQ (point.shape, 6);
            }
        }
}

TEST_F (DefaultSnapshot, SourceBlocksAndFxRack)
{
    for (const auto& source : synth.sources)
    {
        EXPECT_EQ (source.model, 0);
        EXPECT_EQ (source.character, 0.35f);
        // 4095 is 2^12 - 1, so the twelve lowest bits are set.
        EXPECT_EQ (source.pitchScaleMask, 4095);
        EXPECT_EQ (source.keyHigh, 127);
        EXPECT_EQ (source.spectralHighHz, 20000.0f);
        EXPECT_EQ (source.lanes[15], 0.5f);
    }

    const auto& rack = snapshot->fxRack;
    EXPECT_EQ (rack.returnDb, -12.0f);
    EXPECT_EQ (rack.parallelMix, 0.5f);
    EXPECT_EQ (rack.splitFrequencyHz, 1000.0f);
    for (int i = 0; i < velmor::FxRackConfiguration::slotCount; ++i)
    {
        const auto& slot = rack.slots[static_cast<size_t> (i)];
        // The order starts as the identity: position i holds slot i.
        EXPECT_EQ (rack.order[static_cast<size_t> (i)], i);
        EXPECT_EQ (slot.impulse, nullptr);
        EXPECT_EQ (slot.index, -1);
        EXPECT_EQ (slot.gain, 1.0f);
        EXPECT_EQ (slot.legacy.delayTimeRightMs, 520.0f);
        EXPECT_EQ (slot.legacy.duskelToneHz, 7500.0f);
    }
    // Every slot has a gain of 1 by now, yet none counts as sounding, so the gain alone does not
    // make a slot sound.
    EXPECT_FALSE (rack.hasSoundingSlot());
    EXPECT_FALSE (snapshot->usesFilters34());
}

TEST_F (DefaultSnapshot, UsesFilters34FollowsEitherRouteSwitch)
{
    snapshot->synth.filterRouting.sourceFilter34Routes[2] = 1;
    EXPECT_TRUE (snapshot->usesFilters34());

    // Cleared first, so that only the second switch can make the next check true.
    snapshot->synth.filterRouting.sourceFilter34Routes[2] = 0;
    snapshot->synth.filterRouting.bothFilters34[3] = true;
    EXPECT_TRUE (snapshot->usesFilters34());
}

//==============================================================================
TEST (SynthParameterBlock, ConstructionDefinesEveryByteWhateverTheStorageHeld)
{
    // Placement new needs storage with the alignment of the type, which a plain byte array does
    // not promise.
    alignas (SynthParameterBlock) static unsigned char dirty[sizeof (SynthParameterBlock)];
    // A byte that construction leaves alone, padding included, keeps the 0xA5 pattern and shows up
    // as a difference from the heap-built block.
    std::memset (dirty, 0xA5, sizeof (dirty));
    // The global operator and the cast to void* select the standard placement form, which builds
    // the object in the given storage and allocates nothing.
    auto* fromDirty = ::new (static_cast<void*> (dirty)) SynthParameterBlock();

    auto clean = std::make_unique<SynthParameterBlock>();
    EXPECT_TRUE (SynthParameterBlock::sameBytes (*fromDirty, *clean));
    // Repeats the check with memcmp, so the result does not rest on sameBytes() alone.
    EXPECT_EQ (std::memcmp (fromDirty, clean.get(), sizeof (SynthParameterBlock)), 0);
}

TEST (SynthParameterBlock, ByteComparisonSeesEveryFieldChange)
{
    auto a = std::make_unique<SynthParameterBlock>();
    auto b = std::make_unique<SynthParameterBlock>();
    EXPECT_TRUE (*a == *b);

    // A single bool far into the route array is enough to break equality, so the comparison has to
    // cover the whole block.
    b->routes[71].viaInverted = true;
    EXPECT_FALSE (*a == *b);

    SynthParameterBlock::copyBytes (*a, *b);
    EXPECT_TRUE (*a == *b);

    // A difference of 1 Hz in 18000 counts: there is no tolerance. It also shows that the two
    // blocks stay separate after the copy.
    b->filterPair.filter1.cutoffHz = 17999.0f;
    EXPECT_FALSE (*a == *b);
}

TEST (EngineParameterSnapshot, CopyingSharesImpulsesAndCopiesTheSynthBlock)
{
    auto original = std::make_unique<EngineParameterSnapshot>();
    // The rack's impulse type is opaque here: an aliasing pointer carries the ownership to count.
    auto owner = std::make_shared<int> (1);
    // This pointer shares the count of owner although get() returns null, so comparing pointers
    // would say nothing about sharing.
    const std::shared_ptr<const velmor::ImpulseReverb> impulse (owner, nullptr);
    original->fxRack.slots[4].impulse = impulse;
    original->synth.noteHandling.voiceMode = 2;

    auto copy = std::make_unique<EngineParameterSnapshot> (*original);
    const auto& copied = copy->fxRack.slots[4].impulse;
    // If neither pointer orders before the other, both share one control block, and this holds for
    // null pointers as well.
    EXPECT_FALSE (copied.owner_before (impulse) || impulse.owner_before (copied));
    // The four owners are owner, impulse, the slot in the original and the slot in the copy.
    // Destroying both snapshots must bring the count back to two.
    EXPECT_EQ (owner.use_count(), 4);
    EXPECT_TRUE (copy->synth == original->synth);

    original.reset();
    copy.reset();
    EXPECT_EQ (owner.use_count(), 2);
}

//==============================================================================
TEST (SnapshotConversions, SwitchIsOnFromOneHalf)
{
    EXPECT_TRUE (conv::switchValue (0.5f));
    EXPECT_FALSE (conv::switchValue (0.4999f));
    EXPECT_TRUE (conv::switchValue (1.0f));
    // NaN counts as off; each ordered comparison with NaN is false.
    EXPECT_FALSE (conv::switchValue (std::numeric_limits<float>::quiet_NaN()));
}

TEST (SnapshotConversions, LevelsAtOrBelowTheSilenceFloorAreZero)
{
    // The floor of -100 dB belongs to silence. Just above it the level jumps to about 1e-5 instead
    // of rising smoothly from zero.
    EXPECT_EQ (conv::levelValue (-100.0f), 0.0f);
    EXPECT_EQ (conv::levelValue (-140.0f), 0.0f);
    EXPECT_EQ (conv::levelValue (-std::numeric_limits<float>::infinity()), 0.0f);
    EXPECT_EQ (conv::levelValue (std::numeric_limits<float>::quiet_NaN()), 0.0f);
    EXPECT_GT (conv::levelValue (-99.9f), 0.0f);
    // 10^(-99.9 / 20) is about 1.0116e-5. In the same way +6 dB gives 10^0.3, about 1.995 and not
    // exactly 2.
    EXPECT_NEAR (conv::levelValue (-99.9f), 1.0116e-5f, 1e-8f);
    EXPECT_EQ (conv::levelValue (0.0f), 1.0f);
    EXPECT_NEAR (conv::levelValue (6.0f), 1.9952623f, 1e-6f);
}

TEST (SnapshotConversions, ChoicesPercentsTimesAndPhases)
{
    EXPECT_EQ (conv::choiceValue (2.9f, 0, 4), 2);
    // Fractions are cut towards zero. Rounding down would give -1 here, which the range from -2 to
    // 4 would let through.
    EXPECT_EQ (conv::choiceValue (-0.9f, -2, 4), 0);
    EXPECT_EQ (conv::choiceValue (9.0f, 0, 4), 4);
    // NaN yields the lower bound, here 1, so the result is still a valid choice.
    EXPECT_EQ (conv::choiceValue (std::numeric_limits<float>::quiet_NaN(), 1, 4), 1);

    EXPECT_EQ (conv::percentValue (50.0f), 0.5f);
    // Percentages are clamped after scaling: 150 gives 1.0, and -150 gives -1.0 in the bipolar
    // form.
    EXPECT_EQ (conv::percentValue (150.0f), 1.0f);
    EXPECT_EQ (conv::bipolarPercentValue (-150.0f), -1.0f);
    EXPECT_EQ (conv::signedAmountValue (-50.0f), -0.5f);
    // Milliseconds become seconds, 250 / 1000 = 0.25, and degrees become a fraction of a cycle, 90
    // / 360 = 0.25.
    EXPECT_EQ (conv::timeValue (250.0f), 0.25f);
    EXPECT_EQ (conv::phaseValue (90.0f), 0.25f);
}

} // namespace
