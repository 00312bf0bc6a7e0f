/*
 * Pins the values the source readers and their small maths helpers give, above all where input
 * leaves its normal range. Results that must be reproduced exactly are compared with EXPECT_EQ or
 * by bit pattern, while computed curves get a tolerance. The tests can run in any order, since
 * each sets up its own input or takes the factory bank by const reference.
 */
#include "engine/sources/SourceReaders.h"
#include "engine/sources/FactoryCoreTables.h"
#include "engine/sources/SampleRowReader.h"
#include "engine/sources/TableRead.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>

namespace
{

TEST (SourceReaders, BankFrameAtPhaseOneReadsStepZero)
{
    const auto& bank = *velmor::getFactoryCoreTables();
    const auto selection = velmor::locateBankFrames (bank, 10, 0.5f);
    // Phase wraps to one cycle before the read, so 1.0 lands on 0.0 and -0.25 on 0.75, with no
    // difference at all in the result.
    EXPECT_EQ (velmor::readBankFrame (bank, selection, 1.0), velmor::readBankFrame (bank, selection, 0.0));
    EXPECT_EQ (velmor::readBankFrame (bank, selection, -0.25), velmor::readBankFrame (bank, selection, 0.75));
}

TEST (SourceReaders, FrameSelectionBlendsNeighbours)
{
    const auto& bank = *velmor::getFactoryCoreTables();
    const auto s = velmor::locateBankFrames (bank, 12, 0.5f);
    // Level 12 is asked for and 10 comes back, so callers must use the returned level. Position
    // 0.5 over four frames is 0.5 * 3 = 1.5: frames 1 and 2, half of each.
    EXPECT_EQ (s.bandLevel, 10);
    EXPECT_EQ (s.frameCount, 4);
    EXPECT_EQ (s.lowerFrame, 1);
    EXPECT_EQ (s.upperFrame, 2);
    EXPECT_FLOAT_EQ (s.fraction, 0.5f);

    const double phase = 0.1;
    // Positions 1/3 and 2/3 times the three steps between frames fall on frames 1 and 2
    // themselves, which gives each neighbour unblended.
    const float lower = velmor::readBankFrameInterpolated (bank, 10, phase, 1.0f / 3.0f);
    const float upper = velmor::readBankFrameInterpolated (bank, 10, phase, 2.0f / 3.0f);
    EXPECT_NEAR (velmor::readBankFrame (bank, s, phase), 0.5f * (lower + upper), 1.0e-5f);
}

TEST (SourceReaders, OneFrameBankIgnoresThePosition)
{
    velmor::WavetableBank bank;
    bank.frames.resize (1);
    // Entry i holds i / 2048, so a read at phase 0.25 falls on entry 512 and its value shows the
    // phase directly.
    for (auto& level : bank.frames[0].levels)
        for (size_t i = 0; i < level.size(); ++i)
            level[i] = static_cast<float> (i) / 2048.0f;

    EXPECT_EQ (velmor::readBankFrameInterpolated (bank, 3, 0.25, 0.0f),
               velmor::readBankFrameInterpolated (bank, 3, 0.25, 1.0f));
    EXPECT_FLOAT_EQ (velmor::readBankFrameInterpolated (bank, 3, 0.25, 0.7f), 0.25f);
}

TEST (SourceReaders, EmptyBankReadsZero)
{
    velmor::WavetableBank bank;
    EXPECT_EQ (velmor::readBankFrameInterpolated (bank, 5, 0.3, 0.5f), 0.0f);
}

TEST (SourceReaders, SampleFrameClampsTheNeighbourAndEndsAtTheLimit)
{
    velmor::SampleSourceData data;
    data.channels[0] = { 0.0f, 1.0f, 2.0f, 3.0f };
    data.channels[1] = data.channels[0];

    // Limit 0 means the whole row. At 3.5 the neighbour would be index 4, past the end, so index 3
    // is used twice and the blend stays 3.
    EXPECT_FLOAT_EQ (velmor::readSampleFrame (data, 0, 3.5, 0), 3.0f);
    EXPECT_EQ (velmor::readSampleFrame (data, 0, 4.0, 0), 0.0f);
    EXPECT_EQ (velmor::readSampleFrame (data, 0, -0.1, 0), 0.0f);
    // Limit 2 acts as the row's end: the neighbour of index 1 is held at 1, giving 1 where the
    // unlimited row would give 1.5. From position 2.0 on the read is zero.
    EXPECT_FLOAT_EQ (velmor::readSampleFrame (data, 0, 1.5, 2), 1.0f);
    EXPECT_EQ (velmor::readSampleFrame (data, 0, 2.0, 2), 0.0f);
}

TEST (SourceReaders, TheRowReaderReadsAsTheSampleFrameReader)
{
    // The grain players read their rows through SampleRowReader: every
    // position and limit must give readSampleFrame's bits, on rows of
    // unequal length and at the edges (negative, NaN, the last sample,
    // limits of 0, 1, inside and past the row).
    velmor::SampleSourceData data;
    for (int i = 0; i < 37; ++i)
        data.channels[0].push_back (std::sin (0.7f * static_cast<float> (i)) * (i == 5 ? -0.0f : 1.0f));
    for (int i = 0; i < 23; ++i)
        data.channels[1].push_back (0.3f - 0.05f * static_cast<float> (i));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (int channel = 0; channel < 2; ++channel)
    {
        const velmor::SampleRowReader reader (data, channel);
        // 22 and 23, and 36 and 37, are one short of and equal to the two row lengths. Comparing
        // bits also tells -0 from +0, which a float comparison would not.
        for (const int limit : { 0, 1, 2, 10, 22, 23, 36, 37, 100, -4 })
            for (const double position :
                 { -1.0, -0.25, 0.0, 0.5, 4.999, 5.0, 9.75, 21.5, 22.0, 22.9, 35.3, 36.0, 36.99, 37.0, 40.0, nan })
                EXPECT_EQ (std::bit_cast<uint32_t> (reader.at (position, limit)),
                           std::bit_cast<uint32_t> (velmor::readSampleFrame (data, channel, position, limit)))
                    << "channel " << channel << ", limit " << limit << ", position " << position;
    }
}

TEST (SourceReaders, TheSineTableReadInlineIsTheSineLookup)
{
    // The grain windows read the shared sine table inline: it must stay
    // what lookupSine gives, a quarter cycle on and at the window's edges.
    for (const double phase : { -1.75, -0.25, 0.0, 0.25, 0.2500001, 0.5, 0.999999, 1.0, 1.25, 3.7, 1.0e6 + 0.125 })
        EXPECT_EQ (std::bit_cast<uint32_t> (velmor::readTableRow (velmor::sineTable(), phase)),
                   std::bit_cast<uint32_t> (velmor::lookupSine (phase)))
            << phase;
}

TEST (SourceReaders, QuantizeToScale)
{
    struct Case
    {
        float in;
        // Bit n allows semitone n of the octave; 0 leaves the input unquantized.
        int32_t mask;
        float out;
    };
    // With only bit 0 set the targets are multiples of 12, and the tie at 6.0 goes down. Mask
    // 0b101 allows 0 and 2, so 1.4 goes to 2. 3000 is itself a multiple of 12, so its result of
    // 2400 shows the range limit.
    const Case cases[]{
        { 5.5f, 1, 0.0f },     { 6.0f, 1, 0.0f },     { 6.5f, 1, 12.0f }, { -0.4f, 1, 0.0f },
        { 1.4f, 0b101, 2.0f }, { 3.7f, 0xfff, 4.0f }, { 3.7f, 0, 3.7f },  { 3000.0f, 1, 2400.0f },
    };
    for (const auto& c : cases)
        EXPECT_EQ (velmor::quantizeToScale (c.in, c.mask), c.out) << c.in << " mask " << c.mask;

    EXPECT_TRUE (std::isnan (velmor::quantizeToScale (std::numeric_limits<float>::quiet_NaN(), 1)));
}

TEST (SourceReaders, GainLaws)
{
    EXPECT_EQ (velmor::percentToGain (-1.0, -1.5, 70.0), 1.0);
    EXPECT_EQ (velmor::percentToGain (0.0, -1.5, 70.0), 0.0);
    // Full percent is unity with the first pair of constants and 12 dB, a gain of about 3.98, with
    // the second; levelLawA and levelLawB reach the same two gains at 1.0.
    EXPECT_NEAR (velmor::percentToGain (100.0, -1.5, 70.0), 1.0, 1.0e-12);
    EXPECT_NEAR (velmor::percentToGain (100.0, -2.0, 82.0), std::pow (10.0, 12.0 / 20.0), 1.0e-9);
    EXPECT_EQ (velmor::levelLawA (1.0e-7), 0.0);
    EXPECT_NEAR (velmor::levelLawA (1.0), 1.0, 1.0e-12);
    EXPECT_NEAR (velmor::levelLawB (1.0), std::pow (10.0, 12.0 / 20.0), 1.0e-9);
}

TEST (SourceReaders, SafeRatio)
{
    EXPECT_FLOAT_EQ (velmor::safeRatio (0.25f, 0.5f), 1.0f);
    // A negative second argument or an infinite first one gives 0, so neither a negative nor a
    // non-finite value comes out.
    EXPECT_EQ (velmor::safeRatio (1.0f, -1.0f), 0.0f);
    EXPECT_EQ (velmor::safeRatio (std::numeric_limits<float>::infinity(), 0.0f), 0.0f);
}

TEST (SourceReaders, DriftCurveIgnoresLastPhasesUpToThreeCents)
{
    // The calls differ in their third and fourth arguments alone; at 3 cents these must not
    // matter, at 12 they must.
    EXPECT_EQ (velmor::driftCurve (0.1, 0.2, 0.3, 0.4, 3.0f), velmor::driftCurve (0.1, 0.2, 0.9, 0.7, 3.0f));
    EXPECT_NE (velmor::driftCurve (0.1, 0.2, 0.3, 0.4, 12.0f), velmor::driftCurve (0.1, 0.2, 0.9, 0.7, 12.0f));
}

TEST (SourceReaders, PulseWindowShape)
{
    // x = 2 (position - centre) / (width + 1); width 9 gives x = position / 5.
    EXPECT_NEAR (velmor::pulseWindow (0.0, 0.0, 9.0, false), 0.92, 0.01);
    // The window is lopsided: x = -0.5 gives 0.73 but x = 0.5 only 0.32. At 4.5, half the width,
    // it is already exactly zero although x is 0.9.
    EXPECT_NEAR (velmor::pulseWindow (-2.5, 0.0, 9.0, false), 0.73, 0.01);
    EXPECT_NEAR (velmor::pulseWindow (2.5, 0.0, 9.0, false), 0.32, 0.01);
    EXPECT_EQ (velmor::pulseWindow (4.5, 0.0, 9.0, false), 0.0);
}

TEST (SourceReaders, SCurveMeetsHalfAtTheMidpoint)
{
    EXPECT_NEAR (velmor::sCurve (0.5, 1.0), 0.5, 1.0e-12);
    EXPECT_EQ (velmor::sCurve (0.2, 0.0), 0.2);
}

TEST (SourceReaders, FeedbackRingClampsAndWraps)
{
    velmor::FeedbackRing ring;
    ring.delay = 2;
    velmor::pushFeedbackSample (ring, 20.0f);
    // NaN is stored as 0, as a plain clamp could let it through into the feedback; 20 is held to
    // 8.
    velmor::pushFeedbackSample (ring, std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ (ring.values[0], 8.0f);
    EXPECT_EQ (ring.values[1], 0.0f);
    // Two pushes with a delay of 2 bring the index back to 0.
    EXPECT_EQ (ring.index, 0);
}

TEST (SourceReaders, UnitRandomTraitsRanges)
{
    for (uint32_t seed : { 0u, 1u, 0x4F524741u, 0xffffffffu })
    {
        const velmor::UnitRandomTraits t (seed);
        EXPECT_GE (t.trait3, 0.35);
        EXPECT_LT (t.trait3, 0.50);
        EXPECT_GE (t.trait4, 0.20);
        EXPECT_LT (t.trait4, 0.30);
        // The exact match ties trait1 to this hash constant: changing it would change the trait
        // for existing seeds.
        EXPECT_EQ (t.trait1, velmor::hashUnitInterval (seed, 0x68e31da4u));
    }
}

} // namespace
