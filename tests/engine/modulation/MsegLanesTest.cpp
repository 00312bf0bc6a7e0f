#include "engine/modulation/MsegLanes.h"
#include "engine/modulation/MsegFillForm.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

namespace
{

using velmor::Mseg;
using velmor::MsegLanes;
using velmor::MsegSettings;

constexpr int32_t smooth = 0;
constexpr int32_t linear = 1;
constexpr int32_t step = 2;
constexpr int32_t oneShot = 0;
constexpr int32_t loop = 1;
constexpr int32_t envelope = 2;
constexpr int lanes = MsegLanes::laneCount;

/** Selects a fill form for one scope and restores the default after it. */
struct FillForm
{
    explicit FillForm (bool wide) { velmor::setMsegWideFill (wide); }
    ~FillForm() { velmor::setMsegWideFill (true); }
    FillForm (const FillForm&) = delete;
    FillForm& operator= (const FillForm&) = delete;
};

/** The fill forms this machine can run: the two-lane form always, the wide one where available. */
std::vector<bool> fillForms()
{
    return velmor::msegWideFillAvailable() ? std::vector<bool>{ true, false } : std::vector<bool>{ false };
}

/** Four lanes and four single records given the same settings, clock and events. */
struct Pair
{
    MsegLanes lanes;
    std::array<Mseg, MsegLanes::laneCount> records;

    void apply (int k, const MsegSettings& settings)
    {
        lanes.applySettings (k, settings);
        records[static_cast<size_t> (k)].applySettings (settings);
    }
    void setSampleRate (double rate)
    {
        lanes.setSampleRate (rate);
        for (auto& record : records)
        {
            record.sampleRate = rate;
            record.updateIncrement();
        }
    }
    void setTempo (double bpm)
    {
        lanes.setTempo (bpm);
        for (auto& record : records)
        {
            record.tempoBpm = bpm;
            record.updateIncrement();
        }
    }
    void release (int k)
    {
        lanes.setReleased (k, true);
        records[static_cast<size_t> (k)].released = true;
    }
    void setPosition (int k, double position)
    {
        lanes.setPosition (k, position);
        records[static_cast<size_t> (k)].position = position;
    }
    void advanceBy (uint64_t steps)
    {
        lanes.advanceBy (steps);
        for (auto& record : records)
            record.advanceBy (steps);
    }
};

/** Eight points of varied levels, every segment of `type`, on a short cycle. */
MsegSettings shapeOf (int32_t mode, int32_t type, float durationSeconds)
{
    MsegSettings settings;
    settings.mode = mode;
    settings.durationSeconds = durationSeconds;
    settings.pointLevels = { -0.8f, 1.0f, 0.3f, -0.25f, 0.9f, 0.05f, -1.0f, 0.4f };
    settings.segmentTypes.fill (type);
    settings.loopStart = 2;
    settings.loopEnd = 6;
    settings.sustainPoint = 3;
    return settings;
}

//==============================================================================
struct StraightCase
{
    const char* label;
    std::function<void (Pair&)> setUp;
    std::function<void (Pair&, int)> atStep; ///< events along the run
};

class MsegLanesStraight : public testing::TestWithParam<StraightCase>
{
};

/** Every step's value and position, through the four-lane step and through
    the one-lane steps the engine takes for some of its MSEGs. */
TEST_P (MsegLanesStraight, FollowTheSingleRecordBitForBit)
{
    const auto& c = GetParam();
    for (const bool wide : fillForms())
        for (const bool someLanes : { false, true })
        {
            const FillForm form (wide);
            Pair pair;
            pair.setSampleRate (4800.0);
            c.setUp (pair);
            for (int i = 0; i < 6000; ++i)
            {
                c.atStep (pair, i);
                std::array<float, lanes> values{};
                if (someLanes)
                {
                    pair.lanes.nextValuesOf (values.data(), 0b0101u);
                    pair.lanes.nextValuesOf (values.data(), 0b1010u);
                }
                else
                    pair.lanes.nextValues (values.data());

                for (int k = 0; k < lanes; ++k)
                {
                    auto& record = pair.records[static_cast<size_t> (k)];
                    const float expected = record.nextValue();
                    ASSERT_EQ (values[static_cast<size_t> (k)], expected)
                        << c.label << ", lane " << k << ", step " << i << (someLanes ? ", lane by lane" : "")
                        << (wide ? ", wide fill" : ", two-lane fill");
                    ASSERT_EQ (pair.lanes.position (k), record.position) << c.label << ", lane " << k << ", step " << i;
                }
            }
        }
}

void eachLane (Pair& pair, int32_t mode, int32_t type, float seconds, bool unipolar = false)
{
    for (int k = 0; k < lanes; ++k)
    {
        auto settings = shapeOf (mode, type, seconds + 0.07f * static_cast<float> (k));
        settings.bipolar = unipolar;
        pair.apply (k, settings);
    }
}

const auto noEvents = [] (Pair&, int) {};

INSTANTIATE_TEST_SUITE_P (
    Cases,
    MsegLanesStraight,
    testing::Values (
        StraightCase{ "one shot, linear, to its end and held there",
                      [] (Pair& p) { eachLane (p, oneShot, linear, 0.3f); },
                      noEvents },
        StraightCase{ "loop, linear, many wraps", [] (Pair& p) { eachLane (p, loop, linear, 0.1f); }, noEvents },
        StraightCase{ "loop, default smooth segments without a curve, unipolar",
                      [] (Pair& p) { eachLane (p, loop, smooth, 0.13f, true); },
                      noEvents },
        StraightCase{ "steps hold their start levels", [] (Pair& p) { eachLane (p, loop, step, 0.2f); }, noEvents },
        StraightCase{ "envelope waits at its sustain point, then the release runs on",
                      [] (Pair& p) { eachLane (p, envelope, linear, 0.25f); },
                      [] (Pair& p, int i)
                      {
                          if (i == 3000)
                              for (int k = 0; k < lanes; ++k)
                                  p.release (k);
                      } },
        StraightCase{ "custom point times",
                      [] (Pair& p)
                      {
                          for (int k = 0; k < lanes; ++k)
                          {
                              auto s = shapeOf (loop, linear, 0.2f);
                              s.usePointTimes = true;
                              s.pointTimes = { 0.0f, 0.05f, 0.1f + 0.1f * static_cast<float> (k), 0.5f, 0.51f, 0.7f,
                                               0.9f, 1.0f };
                              p.apply (k, s);
                          }
                      },
                      noEvents },
        StraightCase{ "positions set, counted steps, tempo and settings changed along the way",
                      [] (Pair& p)
                      {
                          for (int k = 0; k < lanes; ++k)
                          {
                              auto s = shapeOf (loop, linear, 0.2f);
                              s.rateMode = k % 2; // synced lanes follow the tempo
                              p.apply (k, s);
                          }
                      },
                      [] (Pair& p, int i)
                      {
                          if (i == 500)
                              p.setPosition (1, 0.93);
                          if (i == 1200)
                              p.advanceBy (777);
                          if (i == 2000)
                              p.setTempo (97.0);
                          if (i == 2600)
                          {
                              auto s = shapeOf (oneShot, linear, 0.15f);
                              s.pointLevels[2] = -0.6f;
                              p.apply (2, s);
                          }
                          if (i == 4000)
                              p.setPosition (3, 0.0);
                      } }));

//==============================================================================
/** One call of the lanes and one step of each record: `each (value, record)`
    sees every lane's value with its record at the value's position. Returns
    whether every lane then stands where its record does. */
template <typename Each>
bool stepAlongside (Pair& pair, Each&& each)
{
    std::array<float, lanes> values{};
    pair.lanes.nextValues (values.data());
    bool together = true;
    for (int k = 0; k < lanes; ++k)
    {
        auto& record = pair.records[static_cast<size_t> (k)];
        each (values[static_cast<size_t> (k)], record);
        record.advance();
        together = together && pair.lanes.position (k) == record.position;
    }
    return together;
}

/** The exact value of a power-law segment in double precision. */
double exactCurvedValue (const velmor::MsegCurvedSegment& curve, double position)
{
    const double t = std::clamp ((position - curve.origin) * curve.scale, 0.0, 1.0);
    const double k = static_cast<double> (curve.curve);
    const double shape = curve.law == velmor::MsegCurveLaw::powerRise ? std::pow (t, k) : 1.0 - std::pow (1.0 - t, k);
    const double value = curve.level + curve.delta * shape;
    return curve.unipolar ? (value + 1.0) * 0.5 : value;
}

struct CurveCase
{
    const char* label;
    float curve;   ///< the segment curve: the exponent is 1 + 5 |curve|, rising for a positive curve
    float seconds; ///< the cycle
    bool unipolar;
};

class MsegLanesCurved : public testing::TestWithParam<CurveCase>
{
};

/** Every step of a whole loop stays within the stated tolerance of the exact
    law (plus the float the value is given in), and the lane steps exactly as
    the single record does. */
TEST_P (MsegLanesCurved, StayWithinTheToleranceOfTheExactLaw)
{
    const auto& c = GetParam();
    Pair pair;
    pair.setSampleRate (48000.0);
    for (int k = 0; k < lanes; ++k)
    {
        auto settings = shapeOf (loop, smooth, c.seconds * (1.0f + 0.1f * static_cast<float> (k)));
        settings.segmentCurves.fill (c.curve);
        settings.bipolar = c.unipolar;
        pair.apply (k, settings);
    }

    const int steps = static_cast<int> (1.2 * c.seconds * 48000.0 * 1.3);
    double worst = 0.0;
    bool allCurved = true;
    for (int i = 0; i < steps; ++i)
    {
        ASSERT_TRUE (stepAlongside (pair,
                                    [&] (float value, const Mseg& record)
                                    {
                                        const auto run = record.runAt (record.position);
                                        allCurved = allCurved && run.curved;
                                        const double exact = exactCurvedValue (run.curve, record.position);
                                        worst = std::max (worst, std::abs (static_cast<double> (value) - exact));
                                    }))
            << c.label;
        ASSERT_TRUE (allCurved) << c.label;
    }
    // Half a float step at 1 on top of the cubic's tolerance.
    EXPECT_LE (worst, MsegLanes::valueTolerance + 6.0e-8) << c.label;
}

INSTANTIATE_TEST_SUITE_P (Cases,
                          MsegLanesCurved,
                          testing::Values (CurveCase{ "barely curved, rising (t^1.05)", 0.01f, 0.5f, false },
                                           CurveCase{ "t^1.5", 0.1f, 0.3f, false },
                                           CurveCase{ "t^3, a cubic", 0.4f, 0.4f, false },
                                           CurveCase{ "t^3.5", 0.5f, 0.2f, true },
                                           CurveCase{ "t^6, slow", 1.0f, 2.0f, false },
                                           CurveCase{ "t^6, fast", 1.0f, 0.02f, false },
                                           CurveCase{ "falling, 1 - (1 - t)^1.5", -0.1f, 0.3f, false },
                                           CurveCase{ "falling, 1 - (1 - t)^3.5", -0.5f, 0.5f, true },
                                           CurveCase{ "falling, 1 - (1 - t)^6", -1.0f, 1.0f, false }));

//==============================================================================
/** Curved shapes whose segments alternate rising and falling laws, each lane
    of its own settings. */
struct SpanCase
{
    const char* label;
    double sampleRate;
    std::function<MsegSettings (int)> settingsOf; ///< lane -> its settings
    double cycles;                                ///< how many cycles of the slowest lane to step
    double startAt = -1.0;                        ///< where every lane starts (from 0 where negative)
};

/** Rising and falling curves of `sizes` taken in turn, shifted by the lane,
    on a looping cycle of `seconds` plus a little more for each lane. */
MsegSettings alternatingCurves (int lane, float seconds, std::initializer_list<float> sizes)
{
    MsegSettings s = shapeOf (loop, smooth, seconds * (1.0f + 0.05f * static_cast<float> (lane)));
    const std::vector<float> table (sizes);
    for (size_t g = 0; g < s.segmentCurves.size(); ++g)
    {
        const float size = table[(g + static_cast<size_t> (lane)) % table.size()];
        s.segmentCurves[g] = g % 2 == 0 ? size : -size;
    }
    return s;
}

/** The exact value of the run under a position: the law of a curved run, the line of any other. */
double exactValueAt (const Mseg& record)
{
    const auto run = record.runAt (record.position);
    return run.curved ? exactCurvedValue (run.curve, record.position) : run.intercept + run.slope * record.position;
}

/** Half a float step at the largest value within twice the tolerance of `exact`. */
double halfFloatStepNear (double exact)
{
    const auto top = static_cast<float> (std::abs (exact) + 2.0 * MsegLanes::valueTolerance);
    return 0.5 * static_cast<double> (std::nextafter (top, 2.0f * top + 1.0f) - top);
}

class MsegLanesCurvedSpans : public testing::TestWithParam<SpanCase>
{
};

/** Every value of every step, through both fill forms, is within the stated
    tolerance of the exact law plus the rounding to float: over spans that
    start where a segment starts (the restart after a segment end), run into
    a falling law's steep end and a steep rising law's top, and wrap at the
    loop end. The lane also steps exactly as the single record does. */
TEST_P (MsegLanesCurvedSpans, StayWithinTheToleranceAtEveryStep)
{
    const auto& c = GetParam();
    for (const bool wide : fillForms())
    {
        FillForm form (wide);
        Pair pair;
        pair.setSampleRate (c.sampleRate);
        for (int k = 0; k < lanes; ++k)
        {
            pair.apply (k, c.settingsOf (k));
            if (c.startAt >= 0.0)
                pair.setPosition (k, c.startAt);
        }

        double slowest = 0.0;
        for (const auto& record : pair.records)
            slowest = std::max (slowest, 1.0 / record.increment);
        const auto steps = static_cast<int> (c.cycles * slowest);

        double worst = 0.0;
        for (int i = 0; i < steps; ++i)
            ASSERT_TRUE (stepAlongside (pair,
                                        [&worst] (float value, const Mseg& record)
                                        {
                                            const double exact = exactValueAt (record);
                                            const double off = std::abs (static_cast<double> (value) - exact);
                                            worst = std::max (worst, off - halfFloatStepNear (exact));
                                        }))
                << c.label << ", step " << i;
        EXPECT_LE (worst, MsegLanes::valueTolerance) << c.label << (wide ? ", wide fill" : ", two-lane fill");
    }
}

INSTANTIATE_TEST_SUITE_P (
    Cases,
    MsegLanesCurvedSpans,
    testing::Values (
        SpanCase{
            "curves of 0.1 to 1, short cycles at 96 kHz",
            96000.0,
            [] (int k) {
                return alternatingCurves (k, 0.3f, { 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0.9f, 1.0f });
            },
            1.2 },
        SpanCase{ "curves of 0.1 to 1, a long cycle at 48 kHz (the longest spans)",
                  48000.0,
                  [] (int k) {
                      return alternatingCurves (k, 4.2f, { 1.0f, 0.9f, 0.7f, 0.5f, 0.3f, 0.1f });
                  },
                  1.05 },
        SpanCase{ "the steepest and the mildest laws side by side, unipolar",
                  48000.0,
                  [] (int k)
                  {
                      auto s = alternatingCurves (k, 0.8f, { 1.0f, 0.1f, 0.02f });
                      s.bipolar = true;
                      return s;
                  },
                  2.2 },
        SpanCase{ "exponents about 4 (3.75, 4, 4.25) between full-range levels",
                  48000.0,
                  [] (int k)
                  {
                      auto s = alternatingCurves (k, 1.5f, { 0.55f, 0.6f, 0.65f });
                      s.pointLevels = { -1.0f, 1.0f, -1.0f, 1.0f, -1.0f, 1.0f, -1.0f, 1.0f };
                      return s;
                  },
                  1.1 },
        SpanCase{ "a segment of a few steps between long ones, custom times",
                  96000.0,
                  [] (int k)
                  {
                      auto s = alternatingCurves (k, 0.6f, { 0.9f, 0.35f, 0.75f });
                      s.usePointTimes = true;
                      s.pointTimes = { 0.0f, 0.3f, 0.3002f, 0.5f, 0.5001f, 0.8f, 0.97f, 1.0f };
                      return s;
                  },
                  1.6 },
        SpanCase{ "one shot to its end, then held",
                  48000.0,
                  [] (int k)
                  {
                      auto s = alternatingCurves (k, 0.25f, { 0.8f, 0.15f, 0.45f, 1.0f });
                      s.mode = oneShot;
                      return s;
                  },
                  1.5 },
        SpanCase{ "rising t^6 from a hair past its start, where u^2 is below the smallest double",
                  48000.0,
                  [] (int k)
                  {
                      auto s = alternatingCurves (k, 0.4f, { 1.0f });
                      s.mode = oneShot;
                      return s;
                  },
                  0.3,
                  1.0e-170 }));

//==============================================================================
TEST (MsegLanes, TheFourLaneStepGivesWhatTheOneLaneStepsGive)
{
    // Lanes 0 and 2 curved, 1 and 3 straight: every lane takes the cubic form
    // while a curved run is on, in both forms.
    std::array<MsegLanes, 2> twins;
    for (auto& twin : twins)
    {
        twin.setSampleRate (9000.0);
        for (int k = 0; k < lanes; ++k)
        {
            auto settings = shapeOf (loop, k % 2 == 0 ? smooth : linear, 0.2f + 0.05f * static_cast<float> (k));
            settings.segmentCurves.fill (k == 0 ? 0.7f : -0.3f);
            twin.applySettings (k, settings);
        }
    }
    for (int i = 0; i < 5000; ++i)
    {
        std::array<float, lanes> together{}, apart{};
        twins[0].nextValues (together.data());
        for (int k = 0; k < lanes; ++k)
            twins[1].nextValuesOf (apart.data(), 1u << k);
        ASSERT_EQ (together, apart) << "step " << i;
    }
}

TEST (MsegLanes, ACurvedLaneWaitingAtItsSustainPointHoldsTheExactLevel)
{
    Pair pair;
    pair.setSampleRate (4800.0);
    auto settings = shapeOf (envelope, smooth, 0.2f);
    settings.segmentCurves.fill (0.6f);
    settings.sustainPoint = 2;
    settings.pointLevels[2] = 0.3f;
    pair.apply (0, settings);

    std::array<float, lanes> values{};
    for (int i = 0; i < 2000; ++i)
    {
        pair.lanes.nextValues (values.data());
        pair.records[0].advance();
    }
    EXPECT_EQ (pair.lanes.position (0), 2.0 / 7.0);
    EXPECT_EQ (pair.records[0].position, 2.0 / 7.0);
    EXPECT_EQ (values[0], pair.records[0].currentValue()) << "the record's own value, not the cubic's";
    EXPECT_FLOAT_EQ (values[0], 0.3f);

    pair.lanes.setReleased (0, true);
    for (int i = 0; i < 2000; ++i)
        pair.lanes.nextValues (values.data());
    EXPECT_EQ (pair.lanes.position (0), 1.0) << "released, it runs to its end";
    EXPECT_EQ (values[0], 0.4f);
}

TEST (MsegLanes, TheExponentialLawIsTheSingleRecordsValueAtEveryStep)
{
    Pair pair;
    pair.setSampleRate (4800.0);
    for (int k = 0; k < lanes; ++k)
    {
        auto settings = shapeOf (loop, smooth, 0.3f + 0.1f * static_cast<float> (k));
        settings.curveLaw = true;
        settings.segmentCurves.fill (k % 2 == 0 ? 0.004f : -0.002f);
        pair.apply (k, settings);
    }
    for (int i = 0; i < 4000; ++i)
    {
        std::array<float, lanes> values{};
        pair.lanes.nextValues (values.data());
        for (int k = 0; k < lanes; ++k)
            ASSERT_EQ (values[static_cast<size_t> (k)], pair.records[static_cast<size_t> (k)].nextValue())
                << k << ", " << i;
    }
}

TEST (MsegLanes, LanesOutsideTheStepMaskKeepTheirPositionsAndValues)
{
    MsegLanes msegs;
    msegs.setSampleRate (1000.0);
    for (int k = 0; k < lanes; ++k)
        msegs.applySettings (k, shapeOf (loop, linear, 0.5f));

    std::array<float, lanes> values{ 7.0f, 7.0f, 7.0f, 7.0f };
    for (int i = 0; i < 100; ++i)
        msegs.nextValuesOf (values.data(), 0b0010u);
    EXPECT_NEAR (msegs.position (1), 100.0 / 500.0, 1.0e-12);
    for (const int k : { 0, 2, 3 })
    {
        EXPECT_EQ (msegs.position (k), 0.0) << k;
        EXPECT_EQ (values[static_cast<size_t> (k)], 7.0f) << k;
    }
}

TEST (MsegLanes, ARecordViewShowsTheLanesPositionAndRelease)
{
    MsegLanes msegs;
    msegs.setPosition (2, 0.625);
    msegs.setReleased (2, true);
    EXPECT_EQ (msegs[2].position, 0.625);
    EXPECT_TRUE (msegs[2].released);
    EXPECT_FALSE (msegs[1].released);
    EXPECT_EQ (msegs[1].increment, 1.0 / 88200.0) << "the default record";
}

TEST (MsegLanes, ANotANumberPositionReadsAsTheStart)
{
    MsegLanes msegs;
    msegs.setPosition (0, std::nan (""));
    EXPECT_EQ (msegs.currentValue (0), 0.0f);
    EXPECT_EQ (msegs.position (0), 0.0);
}

//==============================================================================
/** Two MsegLanes given the same settings and events: `ahead` is read four
    lanes at a time, so that it takes its steps ahead; `alone` is read lane by
    lane, which takes every step on its own. */
struct AheadTwins
{
    std::array<MsegLanes, 2> twins;
    MsegLanes& ahead = twins[0];
    MsegLanes& alone = twins[1];

    template <typename Each>
    void both (Each&& each)
    {
        for (auto& twin : twins)
            each (twin);
    }
};

struct AheadCase
{
    const char* label;
    std::function<MsegSettings (int)> settingsOf; ///< lane -> its settings
    double sampleRate;
    /** Events before step i, given to both twins; returns true where the
        step only advances (no values) instead of reading. */
    std::function<bool (AheadTwins&, int)> atStep;
};

class MsegLanesAhead : public testing::TestWithParam<AheadCase>
{
};

void runAheadCase (const AheadCase& c);

/** Steps taken ahead give each call's values and positions bit for bit,
    whatever lands between two calls inside a fill: positions set, the
    release, settings, tempo and rate, counted steps, steps without values,
    one-lane reads and value reads without a step. */
TEST_P (MsegLanesAhead, GiveWhatSteppingOneCallAtATimeGives)
{
    const auto& c = GetParam();
    for (const bool wide : fillForms())
    {
        SCOPED_TRACE (wide ? "wide fill" : "two-lane fill");
        const FillForm form (wide);
        runAheadCase (c);
    }
}

void runAheadCase (const AheadCase& c)
{
    AheadTwins t;
    t.both (
        [&] (MsegLanes& m)
        {
            m.setSampleRate (c.sampleRate);
            for (int k = 0; k < lanes; ++k)
                m.applySettings (k, c.settingsOf (k));
        });

    for (int i = 0; i < 9000; ++i)
    {
        const bool advanceOnly = c.atStep (t, i);
        for (int k = 0; k < lanes; ++k)
            ASSERT_EQ (t.ahead.position (k), t.alone.position (k))
                << c.label << ", lane " << k << ", before step " << i;

        if (advanceOnly)
        {
            t.ahead.advance();
            t.alone.advance();
            continue;
        }
        std::array<float, lanes> together{}, apart{};
        t.ahead.nextValues (together.data());
        for (int k = 0; k < lanes; ++k)
            t.alone.nextValuesOf (apart.data(), 1u << k);
        for (int k = 0; k < lanes; ++k)
            ASSERT_EQ (together[static_cast<size_t> (k)], apart[static_cast<size_t> (k)])
                << c.label << ", lane " << k << ", step " << i;
    }
    for (int k = 0; k < lanes; ++k)
    {
        EXPECT_EQ (t.ahead.position (k), t.alone.position (k)) << c.label << ", lane " << k;
        EXPECT_EQ (t.ahead[k].released, t.alone[k].released) << c.label << ", lane " << k;
    }
}

MsegSettings aheadShape (int32_t mode, int32_t type, float seconds, int lane)
{
    auto s = shapeOf (mode, type, seconds + 0.011f * static_cast<float> (lane));
    if (type == smooth)
        for (size_t g = 0; g < s.segmentCurves.size(); ++g)
            s.segmentCurves[g] = (g + static_cast<size_t> (lane)) % 3 == 0 ? 0.0f : (g % 2 == 0 ? 0.6f : -0.35f);
    return s;
}

/** Curved spans a few calls long end inside nearly every fill: a call of
    another kind lands on about half the steps, scattered over the fill's
    steps, and so right after a run ended, before the next fill, as often as
    anywhere. Reads compare the twins. */
bool mixedCallAt (AheadTwins& t, int i)
{
    const uint32_t pick = (static_cast<uint32_t> (i) * 2654435761u) >> 26; // 0..63, scattered
    const int lane = i % lanes;
    const uint32_t laneBit = 1u << lane;
    switch (pick % 16)
    {
        case 0:
        {
            std::array<float, lanes> a{}, b{};
            t.ahead.nextValuesOf (a.data(), laneBit);
            t.alone.nextValuesOf (b.data(), laneBit);
            EXPECT_EQ (a[static_cast<size_t> (lane)], b[static_cast<size_t> (lane)]) << "one-lane read at step " << i;
            return false;
        }
        case 1:
            EXPECT_EQ (t.ahead.currentValue (lane), t.alone.currentValue (lane)) << "value read at step " << i;
            return false;
        case 2:
        {
            // Three lanes read, one left out, all four stepped: the one left
            // out is located when it is read again (a curved lane's span
            // starts there), so both twins take this call alike.
            std::array<float, lanes> a{}, b{};
            t.ahead.nextValues (a.data(), MsegLanes::allLanes & ~laneBit);
            t.alone.nextValues (b.data(), MsegLanes::allLanes & ~laneBit);
            for (int k = 0; k < lanes; ++k)
            {
                if (k != lane)
                {
                    EXPECT_EQ (a[static_cast<size_t> (k)], b[static_cast<size_t> (k)])
                        << "three-lane read at step " << i << ", lane " << k;
                }
            }
            return false;
        }
        case 3:
            EXPECT_EQ (t.ahead[lane].position, t.alone[lane].position) << "record view at step " << i;
            return false;
        case 4:
            if (pick < 16)
                t.both ([lane, i] (MsegLanes& m) { m.setPosition (lane, 0.001 * static_cast<double> (i % 997)); });
            else
                t.both ([lane] (MsegLanes& m) { m.applySettings (lane, aheadShape (loop, smooth, 0.05f, lane)); });
            return false;
        case 5:
            t.both ([lane, i] (MsegLanes& m) { m.setReleased (lane, i % 3000 > 1500); });
            return false;
        case 6:
        case 7:
            return true;
        default:
            return false;
    }
}

/** Events at steps that fall inside fills: never at a multiple of the fill's length. */
bool at (int i, std::initializer_list<int> steps)
{
    return std::find (steps.begin(), steps.end(), i) != steps.end();
}

INSTANTIATE_TEST_SUITE_P (
    Cases,
    MsegLanesAhead,
    testing::Values (
        AheadCase{ "straight loops, every call reads",
                   [] (int k) { return aheadShape (loop, linear, 0.05f, k); },
                   48000.0,
                   [] (AheadTwins&, int) { return false; } },
        AheadCase{ "straight loops, positions set and counted steps inside fills",
                   [] (int k) { return aheadShape (loop, linear, 0.07f, k); },
                   48000.0,
                   [] (AheadTwins& t, int i)
                   {
                       if (at (i, { 5, 1203, 4001 }))
                           t.both ([] (MsegLanes& m) { m.setPosition (1, 0.9371); });
                       if (at (i, { 37, 2222 }))
                           t.both ([] (MsegLanes& m) { m.advanceBy (301); });
                       if (at (i, { 3, 77, 78, 79, 6007 }))
                           t.both ([] (MsegLanes& m) { m.resetPosition (3); });
                       return i % 23 == 7 || (i > 5000 && i < 5040);
                   } },
        AheadCase{ "envelopes at their sustain point, released inside a fill",
                   [] (int k) { return aheadShape (envelope, linear, 0.04f, k); },
                   48000.0,
                   [] (AheadTwins& t, int i)
                   {
                       if (at (i, { 2003, 2004, 2009, 2021 }))
                           t.both ([i] (MsegLanes& m) { m.setReleased ((i - 2003) % lanes, true); });
                       if (at (i, { 6013 }))
                           t.both (
                               [] (MsegLanes& m)
                               {
                                   for (int k = 0; k < lanes; ++k)
                                   {
                                       m.setReleased (k, false);
                                       m.resetPosition (k);
                                   }
                               });
                       return false;
                   } },
        AheadCase{ "curved segments, tempo and rate changed inside fills",
                   [] (int k)
                   {
                       auto s = aheadShape (loop, smooth, 0.06f, k);
                       s.rateMode = k % 2;
                       return s;
                   },
                   96000.0,
                   [] (AheadTwins& t, int i)
                   {
                       if (at (i, { 1001, 4003 }))
                           t.both ([i] (MsegLanes& m) { m.setTempo (i < 2000 ? 131.0 : 77.5); });
                       if (at (i, { 2501 }))
                           t.both ([] (MsegLanes& m) { m.setSampleRate (44100.0); });
                       if (at (i, { 3005 }))
                           t.both ([] (MsegLanes& m) { m.setTempo (77.5); }); // an unchanged tempo too
                       return i % 11 == 3;
                   } },
        AheadCase{ "exponential law and one shots, settings changed and repeated inside fills",
                   [] (int k)
                   {
                       auto s = aheadShape (k % 2 == 0 ? loop : oneShot, smooth, 0.03f, k);
                       s.curveLaw = true;
                       s.segmentCurves.fill (k % 2 == 0 ? 0.004f : -0.003f);
                       return s;
                   },
                   48000.0,
                   [] (AheadTwins& t, int i)
                   {
                       if (at (i, { 1501, 1502, 1503 }))
                           t.both ([] (MsegLanes& m) { m.applySettings (0, aheadShape (loop, smooth, 0.02f, 0)); });
                       if (at (i, { 3333 }))
                           t.both ([] (MsegLanes& m) { m.applySettings (2, aheadShape (loop, linear, 0.02f, 2)); });
                       return false;
                   } },
        AheadCase{ "one-lane reads and reads without a step between four-lane calls",
                   [] (int k) { return aheadShape (loop, k < 2 ? linear : smooth, 0.05f, k); },
                   48000.0,
                   [] (AheadTwins& t, int i)
                   {
                       if (i % 97 == 13)
                       {
                           std::array<float, lanes> a{}, b{};
                           t.ahead.nextValuesOf (a.data(), 0b0100u);
                           t.alone.nextValuesOf (b.data(), 0b0100u);
                           EXPECT_EQ (a[2], b[2]) << "one-lane read at step " << i;
                       }
                       if (i % 89 == 5)
                           EXPECT_EQ (t.ahead.currentValue (1), t.alone.currentValue (1)) << "value read at step " << i;
                       if (i % 41 == 9)
                           EXPECT_EQ (t.ahead[3].position, t.alone[3].position) << "record view at step " << i;
                       return false;
                   } },
        AheadCase{ "short curved spans in loops and an envelope, calls of every kind between four-lane calls",
                   [] (int k)
                   {
                       auto s = aheadShape (k == 3 ? envelope : loop, smooth, 0.05f, k);
                       s.segmentCurves.fill (k % 2 == 0 ? 0.9f : -0.15f);
                       return s;
                   },
                   48000.0,
                   mixedCallAt }));

TEST (MsegLanesAhead, ALaneLeftUnreadIsLocatedOnlyWhenItIsRead)
{
    // Lane 2 is not read: its NaN position stays unlocated (and NaN) while
    // the others step ahead; once read, it starts from 0.
    Pair pair;
    pair.setSampleRate (48000.0);
    for (int k = 0; k < lanes; ++k)
        pair.apply (k, aheadShape (loop, linear, 0.05f, k));
    pair.lanes.setPosition (2, std::nan (""));
    for (int i = 0; i < 200; ++i)
    {
        std::array<float, lanes> values{};
        pair.lanes.nextValues (values.data(), 0b1011u);
        for (const int k : { 0, 1, 3 })
        {
            auto& record = pair.records[static_cast<size_t> (k)];
            ASSERT_EQ (values[static_cast<size_t> (k)], record.nextValue()) << "lane " << k << ", step " << i;
            ASSERT_EQ (pair.lanes.position (k), record.position) << "lane " << k << ", step " << i;
        }
        ASSERT_TRUE (std::isnan (pair.lanes.position (2))) << "step " << i;
    }
    std::array<float, lanes> values{};
    pair.lanes.nextValues (values.data());
    pair.records[2].position = 0.0;
    EXPECT_EQ (values[2], pair.records[2].nextValue());
    EXPECT_EQ (pair.lanes.position (2), pair.records[2].position);
}

TEST (MsegLanesAhead, ALaneReadAgainInsideAFillIsLocatedAtItsPosition)
{
    // Lane 2 is moved and then left unread, so the fills step it unlocated;
    // a call inside a fill that reads it again gets its value at the step it
    // is at, for both fill forms.
    for (const bool wide : fillForms())
    {
        const FillForm form (wide);
        Pair pair;
        pair.setSampleRate (48000.0);
        for (int k = 0; k < lanes; ++k)
            pair.apply (k, aheadShape (loop, linear, 0.05f, k));
        pair.setPosition (2, 0.37);
        for (int i = 0; i < 400; ++i)
        {
            const uint32_t read = i < 105 || (i >= 200 && i < 251) ? 0b1011u : MsegLanes::allLanes;
            if (i == 200)
                pair.setPosition (2, 0.81);
            std::array<float, lanes> values{};
            pair.lanes.nextValues (values.data(), read);
            for (int k = 0; k < lanes; ++k)
            {
                auto& record = pair.records[static_cast<size_t> (k)];
                const float expected = record.nextValue();
                if ((read >> k & 1u) != 0)
                    ASSERT_EQ (values[static_cast<size_t> (k)], expected)
                        << "lane " << k << ", step " << i << (wide ? ", wide fill" : ", two-lane fill");
                ASSERT_EQ (pair.lanes.position (k), record.position)
                    << "lane " << k << ", step " << i << (wide ? ", wide fill" : ", two-lane fill");
            }
        }
    }
}

//==============================================================================
struct NewSettingsCase
{
    const char* label;
    int32_t type;
    float curve;
    std::function<void (MsegSettings&)> change; ///< what the new settings change; the point times stay
};

class MsegLanesNewSettings : public testing::TestWithParam<NewSettingsCase>
{
};

/** Settings that change a segment's shape while the lanes stand inside it
    take effect at once: from there on the lanes give what lanes given the
    new settings at the same positions give. */
TEST_P (MsegLanesNewSettings, AreFollowedFromThePositionsTheLanesHad)
{
    const auto& c = GetParam();
    const auto before = [&c] (int k)
    {
        auto s = shapeOf (loop, c.type, 0.11f + 0.013f * static_cast<float> (k));
        s.segmentCurves.fill (c.curve);
        return s;
    };
    const auto after = [&c, &before] (int k)
    {
        auto s = before (k);
        c.change (s);
        return s;
    };

    for (const bool wide : fillForms())
    {
        const FillForm form (wide);
        for (const int changeAt : { 150, 1337, 2901, 4444 })
        {
            MsegLanes changed;
            changed.setSampleRate (48000.0);
            for (int k = 0; k < lanes; ++k)
                changed.applySettings (k, before (k));
            std::array<float, lanes> values{};
            for (int i = 0; i < changeAt; ++i)
                changed.nextValues (values.data());
            for (int k = 0; k < lanes; ++k)
                changed.applySettings (k, after (k));

            MsegLanes fresh;
            fresh.setSampleRate (48000.0);
            for (int k = 0; k < lanes; ++k)
            {
                fresh.applySettings (k, after (k));
                fresh.setPosition (k, changed.position (k));
            }

            for (int i = 0; i < 1500; ++i)
            {
                std::array<float, lanes> expected{};
                changed.nextValues (values.data());
                fresh.nextValues (expected.data());
                for (int k = 0; k < lanes; ++k)
                {
                    ASSERT_EQ (values[static_cast<size_t> (k)], expected[static_cast<size_t> (k)])
                        << c.label << ", changed at " << changeAt << ", lane " << k << ", step " << i
                        << (wide ? ", wide fill" : ", two-lane fill");
                    ASSERT_EQ (changed.position (k), fresh.position (k));
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P (
    Cases,
    MsegLanesNewSettings,
    testing::Values (
        NewSettingsCase{ "curved segments' levels",
                         smooth,
                         0.7f,
                         [] (MsegSettings& s)
                         {
                             for (auto& level : s.pointLevels)
                                 level = 0.5f * level - 0.2f;
                         } },
        NewSettingsCase{ "curves turned over", smooth, 0.7f, [] (MsegSettings& s) { s.segmentCurves.fill (-0.25f); } },
        NewSettingsCase{ "straight segments' levels",
                         linear,
                         0.0f,
                         [] (MsegSettings& s) { s.pointLevels[3] = s.pointLevels[4] = 0.6f; } },
        NewSettingsCase{ "curved segments become steps", smooth, 0.3f, [] (MsegSettings& s) { s.segmentTypes.fill (step); } },
        NewSettingsCase{ "the polarity", smooth, -0.5f, [] (MsegSettings& s) { s.bipolar = !s.bipolar; } },
        NewSettingsCase{ "the exponential law",
                         smooth,
                         0.5f,
                         [] (MsegSettings& s)
                         {
                             s.curveLaw = true;
                             s.segmentCurves.fill (0.004f);
                         } }));

/** A lane moved from inside a segment to the point where it ends, or where
    it starts, takes the run there, as lanes that stood nowhere before: at
    the end of a step segment the value jumps to the next level. */
TEST (MsegLanesRuns, APositionSetOnAPointTakesTheRunThatStartsThere)
{
    for (const int32_t type : { linear, smooth, step })
    {
        for (const bool toEnd : { true, false })
        {
            const auto settingsOf = [type] (int k)
            {
                auto s = shapeOf (loop, type, 0.2f + 0.02f * static_cast<float> (k));
                s.segmentCurves.fill (k % 2 == 0 ? 0.6f : -0.4f);
                return s;
            };
            MsegLanes moved;
            MsegLanes fresh;
            for (auto* m : { &moved, &fresh })
            {
                m->setSampleRate (48000.0);
                for (int k = 0; k < lanes; ++k)
                    m->applySettings (k, settingsOf (k));
            }
            std::array<float, lanes> values{}, expected{};
            for (int i = 0; i < 2000 + 300 * static_cast<int> (toEnd); ++i)
                moved.nextValues (values.data());
            for (int k = 0; k < lanes; ++k)
            {
                const Mseg& record = moved[k];
                size_t s = 0;
                while (record.pointPositions[s + 1] <= record.position)
                    ++s;
                const double point = record.pointPositions[toEnd ? s + 1 : s];
                moved.setPosition (k, point);
                fresh.setPosition (k, point);
            }
            for (int i = 0; i < 200; ++i)
            {
                moved.nextValues (values.data());
                fresh.nextValues (expected.data());
                for (int k = 0; k < lanes; ++k)
                    ASSERT_EQ (values[static_cast<size_t> (k)], expected[static_cast<size_t> (k)])
                        << "segment type " << type << (toEnd ? ", segment end" : ", segment start")
                        << ", lane " << k << ", step " << i;
            }
        }
    }
}

//==============================================================================
/** Where each lane starts, from its record (increment, limits, point positions). */
using StartOf = std::function<double (const Mseg&, int lane)>;

struct FillPositionCase
{
    const char* label;
    int32_t mode;
    int32_t type;
    StartOf start;
};

class MsegLanesFillPositions : public testing::TestWithParam<FillPositionCase>
{
};

/** Each call's values and positions, as one fill form gives them. */
struct FillTrace
{
    std::vector<std::array<float, lanes>> values;
    std::vector<std::array<double, lanes>> positions;
};

/** Runs one case in the fill form now selected. Straight and step runs give
    the single record's values, which adds its increment step after step;
    curved runs follow the lanes' cubic, so they are only traced. */
FillTrace traceFillCase (const FillPositionCase& c, const char* form)
{
    constexpr int steps = 4000;
    Pair pair;
    pair.setSampleRate (48000.0);
    for (int k = 0; k < lanes; ++k)
    {
        auto settings = shapeOf (c.mode, c.type, 0.05f + 0.013f * static_cast<float> (k));
        if (c.type == smooth)
            for (size_t g = 0; g < settings.segmentCurves.size(); ++g)
                settings.segmentCurves[g] = g % 2 == 0 ? 0.45f : -0.3f;
        pair.apply (k, settings);
    }
    for (int k = 0; k < lanes; ++k)
        pair.setPosition (k, c.start (pair.records[static_cast<size_t> (k)], k));

    FillTrace trace;
    trace.values.resize (steps);
    trace.positions.resize (steps);
    for (size_t i = 0; i < steps; ++i)
    {
        pair.lanes.nextValues (trace.values[i].data());
        for (int k = 0; k < lanes; ++k)
        {
            const auto lane = static_cast<size_t> (k);
            trace.positions[i][lane] = pair.lanes.position (k);
            auto& record = pair.records[lane];
            const float expected = record.nextValue();
            if (c.type == smooth)
                continue;
            EXPECT_EQ (trace.values[i][lane], expected) << c.label << ", lane " << k << ", step " << i << ", " << form;
            EXPECT_EQ (trace.positions[i][lane], record.position)
                << c.label << ", lane " << k << ", step " << i << ", " << form;
            if (trace.values[i][lane] != expected || trace.positions[i][lane] != record.position)
                return trace;
        }
    }
    return trace;
}

/** A fill adds the increment step after step, testing every step against
    the lanes' boundaries or, where a bound shows that no lane can reach one
    within the fill, none of them. Lanes started just short of a binade edge,
    a segment end or the loop end cross it inside a fill (at a different
    step in each lane); every value and position stays that of adding step
    after step, and both fill forms give the same. */
TEST_P (MsegLanesFillPositions, AreTheChainedSumsBitForBit)
{
    const auto& c = GetParam();
    FillTrace twoLane;
    {
        const FillForm form (false);
        twoLane = traceFillCase (c, "two-lane fill");
    }
    if (!velmor::msegWideFillAvailable())
        return;
    const FillTrace wide = traceFillCase (c, "wide fill");
    ASSERT_EQ (wide.values.size(), twoLane.values.size());
    for (size_t i = 0; i < wide.values.size(); ++i)
        for (size_t k = 0; k < static_cast<size_t> (lanes); ++k)
        {
            ASSERT_EQ (wide.values[i][k], twoLane.values[i][k]) << c.label << ", lane " << k << ", step " << i;
            ASSERT_EQ (wide.positions[i][k], twoLane.positions[i][k]) << c.label << ", lane " << k << ", step " << i;
        }
}

/** A start from which the step after a whole fill reaches `edge` only
    through the rounding of the chained sums: start + capacity x increment,
    rounded once, stays short of it. 0 where no start near the edge does. */
double startRoundedIntoEdge (double edge, double increment)
{
    double start = edge - velmor::msegFillSteps * increment;
    for (int ulps = 0; ulps < 256; ++ulps)
        start = std::nextafter (start, 0.0);
    for (int ulps = 0; ulps < 512; ++ulps, start = std::nextafter (start, 1.0))
    {
        double chained = start;
        for (int n = 0; n < velmor::msegFillSteps; ++n)
            chained += increment;
        if (start + velmor::msegFillSteps * increment < edge && !(chained < edge))
            return start;
    }
    return 0.0;
}

/** Where the chained sums of a fill round up into the loop end, the fill
    stops before that step and the lanes wrap there as the single record
    does: a fill may skip its per-step tests only on a bound that covers the
    rounding of every step. */
TEST (MsegLanesFillBound, AWholeFillRoundedUpIntoTheLoopEndStopsThere)
{
    for (const bool wide : fillForms())
    {
        const FillForm form (wide);
        // The first clip length whose increment leaves such a start.
        Pair pair;
        pair.setSampleRate (48000.0);
        double start = 0.0;
        for (int j = 0; j < 400 && start == 0.0; ++j)
        {
            for (int k = 0; k < lanes; ++k)
                pair.apply (k, shapeOf (loop, linear, 0.05f + 0.001f * static_cast<float> (j)));
            start = startRoundedIntoEdge (pair.records[0].stepLimit (false), pair.records[0].increment);
        }
        ASSERT_NE (start, 0.0) << "no clip length gives a start that rounds into the loop end";
        for (int k = 0; k < lanes; ++k)
            pair.setPosition (k, start);

        for (int i = 0; i < 3 * velmor::msegFillSteps; ++i)
        {
            std::array<float, lanes> values{};
            pair.lanes.nextValues (values.data());
            for (int k = 0; k < lanes; ++k)
            {
                auto& record = pair.records[static_cast<size_t> (k)];
                ASSERT_EQ (values[static_cast<size_t> (k)], record.nextValue())
                    << "lane " << k << ", step " << i << (wide ? ", wide fill" : ", two-lane fill");
                ASSERT_EQ (pair.lanes.position (k), record.position)
                    << "lane " << k << ", step " << i << (wide ? ", wide fill" : ", two-lane fill");
            }
        }
    }
}

/** `steps` and a half increments short of `edge`: the lane crosses it on step `steps` + 1. */
double shortOf (double edge, const Mseg& record, double steps)
{
    return edge - (steps + 0.5) * record.increment;
}

INSTANTIATE_TEST_SUITE_P (
    Cases,
    MsegLanesFillPositions,
    testing::Values (
        FillPositionCase{ "inside one binade", loop, linear, [] (const Mseg&, int k) { return 0.27 + 0.05 * k; } },
        FillPositionCase{ "every lane's binade ends inside the first fill",
                          loop,
                          linear,
                          [] (const Mseg& r, int k) { return shortOf (0.5, r, 2.0 + 4.0 * k); } },
        FillPositionCase{ "binade edges of a quarter, an eighth and a sixteenth",
                          loop,
                          linear,
                          [] (const Mseg& r, int k)
                          {
                              const std::array<double, lanes> edges{ 0.25, 0.125, 0.0625, 0.5 };
                              return shortOf (edges[static_cast<size_t> (k)], r, 5.0 + 3.0 * k);
                          } },
        FillPositionCase{ "binade edges at the fill's last step and just after it",
                          loop,
                          linear,
                          [] (const Mseg& r, int k)
                          {
                              const double edge = k < 2 ? 0.5 : 0.25;
                              return shortOf (edge, r, velmor::msegFillSteps - 1 + k % 2);
                          } },
        FillPositionCase{ "the loop end inside a fill",
                          loop,
                          linear,
                          [] (const Mseg& r, int k) { return shortOf (r.stepLimit (false), r, 1.0 + 5.0 * k); } },
        FillPositionCase{ "the loop end and a segment end at a whole fill's last step and just after it",
                          loop,
                          linear,
                          [] (const Mseg& r, int k)
                          {
                              const double loopEnd = r.stepLimit (false);
                              switch (k)
                              {
                                  case 0: return shortOf (loopEnd, r, velmor::msegFillSteps - 1);
                                  case 1: return shortOf (loopEnd, r, velmor::msegFillSteps);
                                  case 2: return shortOf (r.pointPositions[3], r, velmor::msegFillSteps - 1);
                                  default: return loopEnd - velmor::msegFillSteps * r.increment; // a few ulps either side
                              }
                          } },
        FillPositionCase{ "the loop end a few ulps from a whole fill's last step",
                          loop,
                          linear,
                          [] (const Mseg& r, int k)
                          {
                              double start = r.stepLimit (false) - velmor::msegFillSteps * r.increment;
                              for (int ulps = 0; ulps < k; ++ulps)
                                  start = std::nextafter (start, k == 3 ? 0.0 : 1.0);
                              return start;
                          } },
        FillPositionCase{ "a segment end inside a fill",
                          loop,
                          linear,
                          [] (const Mseg& r, int k)
                          { return shortOf (r.pointPositions[static_cast<size_t> (3 + k % 2)], r, 3.0 + 2.0 * k); } },
        FillPositionCase{
            "from the start, where binades hold few steps", loop, linear, [] (const Mseg&, int) { return 0.0; } },
        FillPositionCase{ "one lane at rest at its end, the others moving",
                          oneShot,
                          linear,
                          [] (const Mseg& r, int k) { return k == 0 ? shortOf (1.0, r, 6.0) : 0.3 + 0.02 * k; } },
        FillPositionCase{ "curved runs across binade edges",
                          loop,
                          smooth,
                          [] (const Mseg& r, int k) { return shortOf (0.5, r, 7.0 + 2.0 * k); } },
        FillPositionCase{ "step segments across binade edges",
                          loop,
                          step,
                          [] (const Mseg& r, int k) { return shortOf (0.25, r, 1.0 + 6.0 * k); } }),
    [] (const testing::TestParamInfo<FillPositionCase>& info) { return "case" + std::to_string (info.index); });

} // namespace
