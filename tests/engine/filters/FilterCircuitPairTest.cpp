/*
 * Builds two identical pairs of filter channels, steps one pair through FilterCircuitPair and the
 * other channel by channel, and requires the same bits from both. stepBothWays carries one frame
 * down both routes, and the lockstep tests loop it over generated inputs while they compare the
 * circuits' states. Other tests drive CircuitModelLanes directly with circuits that do not pair,
 * and count allocations. The refused cases put two channels in a condition the pair step turns
 * down and check that the refusal changes neither output nor state, which stepBothWays relies on
 * when it falls back to processSample for the same frame.
 */
#include "engine/filters/CircuitModelLanes.h"
#include "engine/filters/FilterCircuitPair.h"
#include "engine/filters/FilterUnit.h"
#include "support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <utility>

// Both channels of a filter on the same solved circuit stepped together
// (FilterCircuitPair, the two circuits' solves side by side in one
// register's lanes) against the same two channels stepped one at a time:
// every output and every state must be the same bits.

namespace
{

using velmor::CircuitFilterModel;
using velmor::CircuitModelLanes;
using velmor::FilterCircuitPair;
using velmor::FilterUnit;

// Second argument of prepare for every channel here, while the first, the render rate, varies in
// the main lockstep test.
constexpr double hostRate = 48000.0;
constexpr float drive = 2.0f;
constexpr int driveStyle = 2;
constexpr int bypassMode = 3;

bool sameBits (float a, float b)
{
    // Unlike ==, this tells 0.0 from -0.0 and lets two NaNs with the same bits match, so a frame
    // that yields NaN can still be compared.
    return std::bit_cast<uint32_t> (a) == std::bit_cast<uint32_t> (b);
}

bool sameBits (double a, double b)
{
    return std::bit_cast<uint64_t> (a) == std::bit_cast<uint64_t> (b);
}

template <size_t n>
bool sameBits (const std::array<double, n>& a, const std::array<double, n>& b)
{
    for (size_t i = 0; i < n; ++i)
        if (!sameBits (a[i], b[i]))
            return false;
    return true;
}

/** True when every field a circuit's sample writes holds the same bits in both records. */
bool sameCircuitStates (const CircuitFilterModel& a, const CircuitFilterModel& b)
{
    for (size_t i = 0; i < a.sections.size(); ++i)
    {
        // The sections are compared field by field through sameBits, since a plain == would accept
        // states that differ in the sign of a zero.
        const auto& p = a.sections[i];
        const auto& q = b.sections[i];
        if (!(sameBits (p.bandState, q.bandState) && sameBits (p.lowState, q.lowState) && sameBits (p.band, q.band) &&
              sameBits (p.previousBand, q.previousBand) && sameBits (p.low, q.low) &&
              sameBits (p.previousLow, q.previousLow)))
            return false;
    }
    const auto& u = a.oversampler;
    const auto& v = b.oversampler;
    for (size_t i = 0; i < 3; ++i)
        if (!(sameBits (u.upStatesA[i], v.upStatesA[i]) && sameBits (u.upStatesB[i], v.upStatesB[i]) &&
              sameBits (u.downStatesA[i], v.downStatesA[i]) && sameBits (u.downStatesB[i], v.downStatesB[i])))
            return false;
    // lastNewtonPasses is part of the comparison, so the two solves must take the same number of
    // passes and not merely arrive at the same result. A field added to the model that a sample
    // writes has to be added here too, or a difference in it goes unnoticed until it reaches an
    // output.
    return sameBits (a.states, b.states) && sameBits (a.outputs, b.outputs) &&
           sameBits (a.previousOutputs, b.previousOutputs) && sameBits (a.preStates, b.preStates) &&
           sameBits (a.envelope, b.envelope) && sameBits (a.lastInput, b.lastInput) &&
           sameBits (a.dcTracker, b.dcTracker) && sameBits (u.delayedBranch, v.delayedBranch) &&
           sameBits (a.inputClipper.previous, b.inputClipper.previous) &&
           a.inputClipper.started == b.inputClipper.started &&
           sameBits (a.outputClipper.previous, b.outputClipper.previous) &&
           a.outputClipper.started == b.outputClipper.started && a.lastNewtonPasses == b.lastNewtonPasses;
}

/** One circuit: its model, response, revision, DC high-pass, slope and controls. */
struct CircuitCase
{
    // Also becomes the test's name through the suite's name generator, so it must be unique in the
    // table and hold only letters, digits and underscores.
    const char* label;
    int model;
    int mode;
    // Handed to setCircuitSettings together with dcHighPass; the table varies it only for model
    // 10, where 0, 1 and 2 select different circuits.
    int duoRevision;
    int dcHighPass;
    bool secondStage;
};

const CircuitCase circuitCases[] = {
    { "StateVariableLowPass", 4, 0, 0, 1, false },     { "StateVariableHighPass24", 4, 1, 0, 1, true },
    { "StateVariableBandPass", 4, 2, 0, 1, false },    { "StateVariableResponse4", 4, 4, 0, 1, true },
    { "PrismWithBothClippers", 11, 0, 0, 1, false },   { "PrismHighPass24", 11, 1, 0, 1, true },
    { "PalisadeDcHighPass0", 7, 0, 0, 0, false },      { "PalisadeDcHighPass1", 7, 0, 0, 1, false },
    { "PalisadeDcHighPass3", 7, 0, 0, 3, false },      { "ContourEnvelope", 8, 0, 0, 1, false },
    { "CompassWeightedLadder", 10, 0, 2, 1, false },  { "VoltageLowPass", 6, 0, 0, 1, false },
    { "CinderCoupledStages", 9, 0, 0, 1, false },     { "CompassCoupledPair", 10, 0, 0, 1, false },
    { "CompassStageLadder", 10, 0, 1, 1, false },
};

/** The Newton passes the channel's last solve took. */
int lastPasses (const FilterUnit& unit)
{
    // Model 6 keeps its pass count in voltageLadder and the other models in circuitModel, so
    // reading one place for all would compare a count the solve did not write.
    return unit.model == 6 ? unit.voltageLadder.lastNewtonPasses : unit.circuitModel.lastNewtonPasses;
}

/** A channel of the case at a render rate; the right channel (side 1) gets
    other controls, cutoff and resonance than the left one. */
std::unique_ptr<FilterUnit> circuitChannel (const CircuitCase& c, double rate, int side)
{
    auto unit = std::make_unique<FilterUnit>();
    unit->prepare (rate, hostRate);
    unit->setModel (c.model);
    unit->setMode (c.mode);
    unit->setSecondStage (c.secondStage);
    // Written straight into the circuit's record rather than through a setter, so it comes before
    // updateCoefficients, as does every other setting except cutoff and resonance.
    unit->circuitModel.rawControls = side == 0 ? std::array{ 0.6f, 0.4f } : std::array{ 0.15f, 0.85f };
    unit->setCircuitSettings (c.duoRevision, c.dcHighPass);
    unit->updateCoefficients();
    unit->setCutoffAndResonance (side == 0 ? 1500.0f : 700.0f, side == 0 ? 0.7f : 0.95f);
    return unit;
}

/** The left (side 0) or right input at frame n: two tones at different
    levels, with the values no circuit should keep on one side at a time. */
float inputAt (int n, int side)
{
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float inf = std::numeric_limits<float>::infinity();
    // The special values start at frame 700 on the left and 1300 on the right and last six frames,
    // so one channel gets them while the other has an ordinary tone. A value leaking from one lane
    // into the other would then show in the ordinary channel.
    const int special = side == 0 ? 700 : 1300;
    switch (n - special)
    {
        case 0:
            return inf;
        case 1:
            return nan;
        case 2:
            return 1.0e30f;
        case 3:
            return -std::numeric_limits<float>::denorm_min();
        case 4:
            return -0.0f;
        case 5:
            return 0.0f; // may meet the rest check: the pair steps aside
        default:
            break;
    }
    // The sign flips every seven frames: 1800 / 7 is 257, which is odd, so the stretch starts at
    // -40 and turns to 40 at frame 1806, where the quotient becomes 258.
    if (side == 1 && n >= 1800 && n < 1900)
        return 40.0f * ((n / 7) % 2 == 0 ? 1.0f : -1.0f); // past the input clamp, a diverging solve
    // The tones stay within 1.5 * 1.5 = 2.25 on the left and 0.4 * 1.5 = 0.6 on the right. The
    // second tone has twice the frequency on the right, so the lanes do not solve for the same
    // values. At frame 0 the left input is exactly 0.
    const double level = side == 0 ? 1.5 : 0.4;
    return static_cast<float> (level * (std::sin (0.031 * n + side) + 0.5 * std::sin (0.17 * n * (side + 1))));
}

using ChannelPair = std::array<std::unique_ptr<FilterUnit>, 2>;

/** One frame's outputs of the channels stepped together and one by one. */
struct FrameOutputs
{
    bool paired; ///< the pair step took the frame
    // Filled by the pair step when it takes the frame, otherwise by the two channels' own samples.
    std::array<float, 2> together;
    std::array<float, 2> apart;

    bool same() const { return sameBits (together[0], apart[0]) && sameBits (together[1], apart[1]); }
};

/** One frame of inputs a and b through `paired` (the pair step where it
    takes them, else each channel's own sample) and through `apart`. */
FrameOutputs stepBothWays (ChannelPair& paired, ChannelPair& apart, float a, float b)
{
    FrameOutputs o{};
    // The pair step is asked first and has to leave both channels untouched when it returns false,
    // because the next lines then run the same frame through them. A partial step before the
    // refusal would advance a channel twice.
    o.paired = FilterCircuitPair::process (*paired[0], *paired[1], a, b, drive, driveStyle, o.together);
    if (!o.paired)
        o.together = { paired[0]->processSample (a, drive, driveStyle), paired[1]->processSample (b, drive, driveStyle) };
    // The reference channels never go through the pair step, whichever way the first pair went.
    o.apart[0] = apart[0]->processSample (a, drive, driveStyle);
    o.apart[1] = apart[1]->processSample (b, drive, driveStyle);
    return o;
}

class CircuitPairLockstep : public testing::TestWithParam<CircuitCase>
{
};

TEST_P (CircuitPairLockstep, GivesWhatTheChannelsOneByOneGive)
{
    const auto& c = GetParam();
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
    {
        const std::string where = std::string (c.label) + " at " + std::to_string (static_cast<int> (rate)) + " Hz";
        // paired and apart are built with the same arguments, so each channel has a twin in the
        // other pair with the same starting state. Left and right differ from each other on
        // purpose, which makes swapped lanes visible.
        ChannelPair paired{ circuitChannel (c, rate, 0), circuitChannel (c, rate, 1) };
        ChannelPair apart{ circuitChannel (c, rate, 0), circuitChannel (c, rate, 1) };
        int pairedFrames = 0;
        bool passesDiffered = false;
        constexpr int frames = 3000;
        for (int n = 0; n < frames; ++n)
        {
            // The cutoff moves on the left, the controls on both, and the
            // right glides into a bypass and back out (its dry mix moves).
            if (n % 64 == 0)
                for (auto* u : { paired[0].get(), apart[0].get() })
                    u->setCutoffAndResonance (static_cast<float> (400.0 + 2.5 * n), 0.7f);
            // As with each change in this loop, both twins get it before the frame is stepped; a
            // change applied to one pair alone would make them part for a reason unrelated to the
            // pair step.
            if (n == 1500)
                for (auto* u : { paired[0].get(), apart[0].get(), paired[1].get(), apart[1].get() })
                {
                    u->circuitModel.rawControls = { 0.9f, 0.05f };
                    u->updateCoefficients();
                }
            // The bypass is requested for 60 frames only, from 2200 to 2259, and then the case's
            // own mode returns.
            if (n == 2200 || n == 2260)
                for (auto* u : { paired[1].get(), apart[1].get() })
                    u->setMode (n == 2200 ? bypassMode : c.mode);

            const auto o = stepBothWays (paired, apart, inputAt (n, 0), inputAt (n, 1));
            pairedFrames += o.paired ? 1 : 0;
            ASSERT_TRUE (o.same()) << where << ", frame " << n << ": " << o.together[0] << " / " << o.apart[0] << ", "
                                   << o.together[1] << " / " << o.apart[1];
            // Sticky over the whole run: one frame with unequal pass counts on left and right is
            // enough.
            passesDiffered |= lastPasses (*paired[0]) != lastPasses (*paired[1]);
            // Outputs are checked at each frame, the full states only at frames 99, 199 and so on
            // up to 2999, the last one.
            if (n % 100 == 99)
                for (size_t i = 0; i < 2; ++i)
                {
                    ASSERT_TRUE (sameCircuitStates (paired[i]->circuitModel, apart[i]->circuitModel))
                        << where << ", channel " << i << ", frame " << n;
                    // A record whose path is none is excused from being a twin here, but not in
                    // the check after the loop, which allows no exception.
                    ASSERT_TRUE (paired[i]->isRecordTwinOf (*apart[i]) || paired[i]->recordPath() == velmor::FilterRecordPath::none)
                        << where << ", channel " << i << ", frame " << n;
                    ASSERT_EQ (paired[i]->changeCounts(), apart[i]->changeCounts()) << where << ", channel " << i;
                }
        }
        // More than 2700 of the 3000 frames must have been paired for the run to count. The margin
        // covers frames the pair step may decline, such as those with a zero input; without this
        // bound, a pair step that refused everything would pass, as both routes would then be the
        // same code.
        for (size_t i = 0; i < 2; ++i)
        {
            EXPECT_TRUE (paired[i]->isRecordTwinOf (*apart[i])) << where << ", channel " << i;
            EXPECT_EQ (lastPasses (*paired[i]), lastPasses (*apart[i])) << where;
        }
        // Most frames take the pair step, and the lanes' Newton passes part
        // ways at some of them (one lane settled, the other still solving).
        EXPECT_GT (pairedFrames, frames * 9 / 10) << where;
        EXPECT_TRUE (passesDiffered) << where;
    }
}

/** True when some integrator state of the circuit is exactly 0. */
bool holdsAFlushedState (const CircuitFilterModel& m)
{
    // An exact comparison is meant: a state that has merely decayed to a tiny value does not count
    // as flushed. A -0.0 does count, since it equals 0.0.
    for (const double s : m.states)
        if (s == 0.0)
            return true;
    for (const auto& section : m.sections)
        if (section.bandState == 0.0 || section.lowState == 0.0)
            return true;
    return false;
}

TEST_P (CircuitPairLockstep, FaintInputsFlushTheStatesAlike)
{
    // A loud start, then a long faint tail far below the state floor: the
    // states decay through it and are flushed to 0 in both forms alike.
    const auto& c = GetParam();
    ChannelPair paired{ circuitChannel (c, hostRate, 0), circuitChannel (c, hostRate, 1) };
    ChannelPair apart{ circuitChannel (c, hostRate, 0), circuitChannel (c, hostRate, 1) };
    constexpr int loudFrames = 300;
    constexpr int frames = 4000;
    int pairedFrames = 0;
    bool flushed = false;
    for (int n = 0; n < frames; ++n)
    {
        // The pattern 1, -0.5, -0.5 sums to zero over three frames, so the tail feeds no constant
        // offset into the circuit. Its values are tiny but still normal floats, not zeros or
        // subnormals, which the pair step refuses in the cases further down.
        const float faint = (n % 3 == 0 ? 1.0f : -0.5f) * 1.0e-30f;
        const auto o = stepBothWays (paired,
                                     apart,
                                     n < loudFrames ? inputAt (n, 0) : faint,
                                     n < loudFrames ? inputAt (n, 1) : -faint);
        pairedFrames += o.paired ? 1 : 0;
        ASSERT_TRUE (o.same()) << c.label << ", frame " << n;
        // States are compared at every frame here, since the two forms must flush at the same
        // sample and a comparison every hundred frames could miss a flush that came early in one
        // of them.
        for (size_t i = 0; i < 2; ++i)
            ASSERT_TRUE (sameCircuitStates (paired[i]->circuitModel, apart[i]->circuitModel))
                << c.label << ", channel " << i << ", frame " << n;
        // Frames of the loud start are left out because a state can be 0 there before any signal
        // has reached it.
        flushed |= n >= loudFrames && holdsAFlushedState (paired[0]->circuitModel);
    }
    // At least 3601 of the 4000 frames must be paired, so that the flushing seen is that of the
    // pair step.
    EXPECT_GT (pairedFrames, frames * 9 / 10) << c.label;
    EXPECT_TRUE (flushed) << c.label;
}

INSTANTIATE_TEST_SUITE_P (Circuits,
                          CircuitPairLockstep,
                          testing::ValuesIn (circuitCases),
                          [] (const testing::TestParamInfo<CircuitCase>& info) { return std::string (info.param.label); });

TEST (CircuitPairLockstep, RecordsThatDoNotPairRunOneAfterTheOther)
{
    // processPair on two records the lanes do not take together (other
    // circuits, other Compass revisions) gives each record's own process.
    const CircuitCase cinder{ "Cinder", 9, 0, 0, 1, false };
    const CircuitCase compassPair{ "CompassPair", 10, 0, 0, 1, false };
    const CircuitCase compassLadder{ "CompassLadder", 10, 0, 1, 1, false };
    const CircuitCase compassWeighted{ "CompassWeighted", 10, 0, 2, 1, false };
    for (const auto& [first, second] : { std::pair{ cinder, compassPair },
                                         std::pair{ compassPair, compassLadder },
                                         std::pair{ compassLadder, compassWeighted } })
    {
        const std::string label = std::string (first.label) + " beside " + second.label;
        auto a = circuitChannel (first, 48000.0, 0);
        auto b = circuitChannel (second, 48000.0, 1);
        auto ra = circuitChannel (first, 48000.0, 0);
        auto rb = circuitChannel (second, 48000.0, 1);
        // Confirms that the lanes really decline these two records; otherwise the loop would test
        // the paired solve instead of the one-after-the-other route.
        ASSERT_FALSE (CircuitModelLanes::pairs (a->circuitModel, b->circuitModel)) << label;
        for (int n = 0; n < 500; ++n)
        {
            // Works on the circuit records alone, without the FilterUnit sample around them, so
            // drive and drive style play no part. With 500 frames the inputs stop short of the
            // special values at 700.
            const auto y = CircuitModelLanes::processPair (a->circuitModel, b->circuitModel, inputAt (n, 0), inputAt (n, 1));
            ASSERT_EQ (std::bit_cast<uint64_t> (y[0]), std::bit_cast<uint64_t> (ra->circuitModel.process (inputAt (n, 0))));
            ASSERT_EQ (std::bit_cast<uint64_t> (y[1]), std::bit_cast<uint64_t> (rb->circuitModel.process (inputAt (n, 1))));
        }
    }
}

TEST (CircuitPairLockstep, StepsAllocateNothing)
{
    auto left = circuitChannel (circuitCases[1], 48000.0, 0);
    auto right = circuitChannel (circuitCases[1], 48000.0, 1);
    int paired = 0;
    // Created after both channels, whose construction allocates, so that it counts only what
    // happens from here on.
    velmor::test::ScopedAllocationCounter counter;
    for (int n = 0; n < 4000; ++n)
    {
        std::array<float, 2> y{};
        // The left input stays between 0.2 and 0.8 and the right one is always -0.2. Neither is
        // ever zero, which is why all 4000 frames can be expected to pair.
        paired += FilterCircuitPair::process (*left, *right, 0.3f * std::sin (0.01f * n) + 0.5f, -0.2f, drive, driveStyle, y)
                      ? 1
                      : 0;
    }
    EXPECT_EQ (counter.allocations(), 0u);
    EXPECT_EQ (paired, 4000);
}

//==============================================================================
// Pairs the step must leave to the channels one by one.

struct RefusedCase
{
    const char* label;
    float leftInput;
    float rightInput;
    // Brings the two channels into the refused condition; left empty where the inputs alone cause
    // the refusal.
    std::function<void (FilterUnit& left, FilterUnit& right)> twist;
};

// Changes only the model and mode of a channel that is already built; the slope, controls, cutoff
// and resonance are not set again.
void toModel (FilterUnit& unit, int model, int mode)
{
    unit.setModel (model);
    unit.setMode (mode);
    unit.updateCoefficients();
}

// Each twist starts from two channels of the first circuit case, model 4 in mode 0 without the
// second stage, which have already run 64 frames. A case should disturb one condition only, so
// that the refusal can be traced to it.
const RefusedCase refusedCases[] = {
    { "left_suspended", 0.5f, -0.5f, [] (FilterUnit& l, FilterUnit&) { l.suspend(); } },
    { "right_suspended", 0.5f, -0.5f, [] (FilterUnit&, FilterUnit& r) { r.suspend(); } },
    { "a_zero_input_may_rest", 0.0f, -0.5f, {} },
    { "a_subnormal_input_flushes_to_zero", 0.5f, std::numeric_limits<float>::denorm_min(), {} },
    { "two_circuits", 0.5f, -0.5f, [] (FilterUnit&, FilterUnit& r) { toModel (r, 7, 0); } },
    { "the_voltage_ladder_beside_a_circuit", 0.5f, -0.5f, [] (FilterUnit&, FilterUnit& r) { toModel (r, 6, 0); } },
    { "slopes_differ",
      0.5f,
      -0.5f,
      [] (FilterUnit&, FilterUnit& r)
      {
          r.setSecondStage (true);
          r.updateCoefficients();
      } },
    { "cinder_beside_compass",
      0.5f,
      -0.5f,
      [] (FilterUnit& l, FilterUnit& r)
      {
          toModel (l, 9, 0);
          toModel (r, 10, 0);
      } },
    { "compass_revisions_differ",
      0.5f,
      -0.5f,
      [] (FilterUnit& l, FilterUnit& r)
      {
          for (FilterUnit* u : { &l, &r })
          {
              // Both channels move to model 10 first and then get revisions 2 and 1, so that the
              // revision is the difference under test and not the model.
              toModel (*u, 10, 0);
              u->setCircuitSettings (u == &l ? 2 : 1, 1);
              u->updateCoefficients();
          }
      } },
    { "a_response_model_4_passes_on", 0.5f, -0.5f, [] (FilterUnit& l, FilterUnit&) { toModel (l, 4, 5); } },
    { "a_network", 0.5f, -0.5f, [] (FilterUnit& l, FilterUnit&) { l.setDiffuser (1.0f, 20.0f, 0.0f); } },
    { "settled_bypass",
      0.5f,
      -0.5f,
      [] (FilterUnit& l, FilterUnit&)
      {
          l.setMode (bypassMode);
          // Runs until the mix is exactly dry and the change-over offset exactly 0, as a bypass
          // still gliding is not the settled case. The limit of 200000 samples keeps the test from
          // hanging if that point is never reached.
          for (int n = 0; n < 200000 && (l.dryCurrent != 1.0f || l.changeOverOffset != 0.0f); ++n)
              l.processSample (0.1f, 1.0f, 0);
      } },
};

class CircuitPairRefused : public testing::TestWithParam<RefusedCase>
{
};

TEST_P (CircuitPairRefused, ChangesNothing)
{
    const auto& c = GetParam();
    auto left = circuitChannel (circuitCases[0], 48000.0, 0);
    auto right = circuitChannel (circuitCases[0], 48000.0, 1);
    // Running the channels first moves their states away from the starting values, so an unwanted
    // reset or step would be visible afterwards.
    for (int n = 0; n < 64; ++n)
        for (auto* u : { left.get(), right.get() })
            u->processSample (0.25f, drive, driveStyle);
    // Calling an empty std::function throws, and the cases without a twist hold one.
    if (c.twist)
        c.twist (*left, *right);
    // Snapshots by value, taken after the twist because the twist itself may step or change a
    // channel; only what the refused call does may count.
    const CircuitFilterModel leftCircuit = left->circuitModel;
    const CircuitFilterModel rightCircuit = right->circuitModel;
    const auto counts = std::array{ left->changeCounts(), right->changeCounts() };
    const auto outputs = std::array{ left->lastOutput, right->lastOutput };

    // A marker that shows whether the refused call wrote to the output, even if it wrote zeros.
    std::array<float, 2> output{ 7.0f, 7.0f };
    EXPECT_FALSE (FilterCircuitPair::process (*left, *right, c.leftInput, c.rightInput, drive, driveStyle, output))
        << c.label;
    EXPECT_EQ (output, (std::array{ 7.0f, 7.0f })) << c.label;
    EXPECT_EQ (left->changeCounts(), counts[0]) << c.label;
    EXPECT_EQ (right->changeCounts(), counts[1]) << c.label;
    // The comparison covers the circuit records; lastOutput and the change counts live in the
    // channel around them and are checked separately.
    EXPECT_TRUE (sameCircuitStates (left->circuitModel, leftCircuit) && sameCircuitStates (right->circuitModel, rightCircuit))
        << c.label;
    EXPECT_TRUE (sameBits (left->lastOutput, outputs[0]) && sameBits (right->lastOutput, outputs[1])) << c.label;
}

INSTANTIATE_TEST_SUITE_P (Cases,
                          CircuitPairRefused,
                          testing::ValuesIn (refusedCases),
                          [] (const testing::TestParamInfo<RefusedCase>& info)
                          { return std::string (info.param.label); });

} // namespace
