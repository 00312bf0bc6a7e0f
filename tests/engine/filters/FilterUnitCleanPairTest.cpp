/*
 * Holds the clean model's faster paths against plainer ones at three widths: one frame of a pair,
 * a chunk of mono frames of one pair, and two pairs side by side in lanes with an optional stereo
 * sum. Channels are built from a PairCase, driven and reference channels get the same edits at the
 * same point, and outputs and states are compared by bit pattern. The chunk tests take
 * processCleanPair as their reference, so they rest on the tests that tie it to processSample. A
 * run may take fewer frames than it is offered, or none; the loops then give one frame to
 * processCleanPair and offer the rest again.
 */
#include "engine/filters/ChainedCleanTwinLanes.h"
#include "engine/filters/FilterUnit.h"
#include "engine/filters/FilterUnitSampleSteps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

// The clean model's channel pair in one step (processCleanPair) against two
// channels that run processSample on their own: the same outputs and states
// on every sample, through mono and stereo stretches, silence, inputs the
// channel flushes, a channel held in bypass, entering and leaving bypass and
// settings that change under the running pair; and no step at all for a
// pair that is not the clean model's.

namespace
{

using velmor::FilterStageSwitch;
using velmor::FilterUnit;

constexpr double renderRate = 96000.0;
constexpr double hostRate = 48000.0;
// Two full rounds of the six 200-sample stretches in inputsAt.
constexpr int passageSamples = 2400;

using UnitEdit = std::function<void (FilterUnit&)>;

// Patterns are compared instead of values, because == takes +0 and -0 as equal and never finds a
// NaN equal to itself.
uint32_t bitsOf (float x)
{
    return std::bit_cast<uint32_t> (x);
}

/** Something done to all four channels (the pair and the reference pair) before a sample. */
struct PairEvent
{
    // The per-sample test applies the edit right before this sample. The chunk tests apply it
    // before the first frame of the chunk that holds this sample, to driven and reference channels
    // alike.
    int sample;
    UnitEdit apply;
};

// One scenario: how the channels are built and what is done to them on the way. Drive and style
// are not set on the unit; they are handed over with each sample.
struct PairCase
{
    const char* label;
    int mode;
    float drive;
    int driveStyle;
    UnitEdit setUp; ///< may be empty
    std::vector<PairEvent> events;
};

// Calls with the same case give channels that start alike, which is what lets a pair be held
// against its reference.
std::unique_ptr<FilterUnit> cleanUnit (const PairCase& c)
{
    auto unit = std::make_unique<FilterUnit>();
    unit->prepare (renderRate, hostRate);
    unit->setModel (0);
    unit->setMode (c.mode);
    unit->setSecondStage (false);
    // Runs after the second stage is switched off, so a case can switch it on, and before the
    // coefficients are computed. The check is needed because calling an empty std::function
    // throws.
    if (c.setUp)
        c.setUp (*unit);
    unit->updateCoefficients();
    // Comes after setUp, so a cutoff chosen there would be overwritten; a case that needs another
    // cutoff sets it with an event at sample 0.
    unit->setCutoffAndResonance (1800.0f, 0.5f);
    return unit;
}

/** Stretches of mono (the twin sharing), stereo, silence (the rest check),
    and inputs the channel flushes to 0 (subnormal, infinite, NaN). */
std::array<float, 2> inputsAt (int n)
{
    const auto tone = [n] (double hz)
    { return static_cast<float> (0.7 * std::sin (2.0 * std::numbers::pi * hz * n / renderRate)); };
    // Sample 450 gives 450 / 200 = 2, silence; sample 1650 gives 8 % 6 = 2, silence again.
    switch ((n / 200) % 6)
    {
        case 0:
        case 3:
            return { tone (220.0), tone (220.0) };
        case 1:
            return { tone (220.0), 0.6f * tone (330.0) };
        case 2:
            return { 0.0f, 0.0f };
        case 4:
            // Samples 809 and 2009, each with subnormal inputs before and after it.
            if (n % 200 == 9)
                return { std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN() };
            // Both magnitudes lie below the smallest normal float, about 1.18e-38, and the
            // opposite signs keep the raw inputs from being bit-equal.
            return { 1.0e-40f, -1.0e-41f };
        default:
            // On odd samples the inputs are equal, but on the even sample before, the right
            // channel got 0 while the left got the tone. Equal inputs alone must therefore not be
            // enough for sharing a sample: the states have to match too.
            return { tone (440.0), n % 2 == 0 ? 0.0f : tone (440.0) };
    }
}

/** Everything a clean channel's sample moves, by bit pattern. */
std::array<uint32_t, 10> recordOf (const FilterUnit& u)
{
    // The flags become 0 or 1 so that everything fits one array, which a single comparison can
    // check. The change counts are not in the record; the chunk tests compare them separately.
    return { bitsOf (u.lastOutput),         u.hasOutput ? 1u : 0u,        bitsOf (u.dryCurrent),
             u.changeOverPending ? 1u : 0u, bitsOf (u.changeOverOffset),  bitsOf (u.postFilterA.ic1eq),
             bitsOf (u.postFilterA.ic2eq),  bitsOf (u.postFilterB.ic1eq), bitsOf (u.postFilterB.ic2eq),
             bitsOf (u.cachedDrive) };
}

// A failed ASSERT returns from this helper only, so the calling test is marked as failed but its
// loop goes on.
void expectSameChannel (const FilterUnit& a, const FilterUnit& b, const std::string& label)
{
    ASSERT_EQ (recordOf (a), recordOf (b)) << label;
}

// The list is built on the first call and shared afterwards. Other tests take entry 0 as their
// plain clean low-pass without events, so that entry has to stay first.
const std::vector<PairCase>& pairCases()
{
    // The mode is captured by value, so the returned edit stays valid after this call ends.
    const auto toMode = [] (int mode) { return [mode] (FilterUnit& u) { u.setMode (mode); }; };
    static const std::vector<PairCase> cases{
        { "default low-pass", 0, 1.0f, 2, {}, {} },
        { "held in bypass", 3, 1.0f, 2, {}, {} },
        { "bypass driven hot", 3, 5.0f, 3, {}, {} },
        { "bypass with the second stage", 3, 1.0f, 2, [] (FilterUnit& u) { u.setSecondStage (true); }, {} },
        { "bypass with a band-pass post filter",
          0,
          1.0f,
          2,
          {},
          { { 1, [] (FilterUnit& u) { u.setMode (2); } }, { 2, [] (FilterUnit& u) { u.setMode (3); } } } },
        { "high-pass, second stage, soft clip", 1, 4.0f, 1, [] (FilterUnit& u) { u.setSecondStage (true); }, {} },
        { "band-pass, plain drive", 2, 2.0f, 0, {}, {} },
        { "notch, shaper off", 4, 3.0f, 7, {}, {} },
        { "low-pass, compensated",
          0,
          1.0f,
          2,
          [] (FilterUnit& u)
          {
              // The field is written directly, so markChanged has to announce it.
              u.resonanceCompensation = true;
              u.markChanged();
          },
          {} },
        { "bypass entered and left", 0, 1.0f, 2, {}, { { 500, toMode (3) }, { 1500, toMode (0) } } },
        { "bypass left and entered", 3, 1.0f, 2, {}, { { 500, toMode (1) }, { 1300, toMode (3) } } },
        { "mode change between responses and back", 0, 1.0f, 2, {}, { { 650, toMode (2) }, { 720, toMode (0) } } },
        { "cutoff swept at the control rate",
          0,
          1.0f,
          2,
          {},
          []()
          {
              // One edit every 32 samples, 75 in all: the cutoff climbs from 300 Hz at sample 0 to
              // 300 + 4 * 2368 = 9772 Hz at the last one. Each edit captures its own n, so it
              // keeps its cutoff after the loop has ended.
              std::vector<PairEvent> sweep;
              for (int n = 0; n < passageSamples; n += 32)
                  sweep.push_back ({ n, [n] (FilterUnit& u) { u.setCutoffAndResonance (300.0f + 4.0f * n, 0.7f); } });
              return sweep;
          }() },
        { "reset mid-run", 0, 1.0f, 2, {}, { { 900, [] (FilterUnit& u) { u.reset(); } } } },
        { "second stage switched on mid-run",
          0,
          1.0f,
          2,
          {},
          { { 700, [] (FilterUnit& u) { u.setSecondStage (true); } } } },
    };
    return cases;
}

TEST (FilterUnitCleanPair, GivesWhatEachChannelsOwnSampleGives)
{
    for (const auto& c : pairCases())
    {
        // The driven pair goes through processCleanPair and the references through processSample
        // alone, so the references never share a sample.
        auto left = cleanUnit (c);
        auto right = cleanUnit (c);
        auto referenceLeft = cleanUnit (c);
        auto referenceRight = cleanUnit (c);
        for (int n = 0; n < passageSamples; ++n)
        {
            // Edits come before the sample is computed, and all four channels get them, so the
            // pair has to notice a changed setting in the middle of its run.
            for (const auto& event : c.events)
                if (event.sample == n)
                    for (auto* unit : { left.get(), right.get(), referenceLeft.get(), referenceRight.get() })
                        event.apply (*unit);

            const auto in = inputsAt (n);
            // Starts from a value that makes an output left unwritten show up as a mismatch.
            std::array<float, 2> out{ -9.0f, -9.0f };
            // The pair has to accept every sample, including silence, flushed inputs and bypass;
            // for a clean pair, a refusal is a failure here.
            ASSERT_TRUE (FilterUnit::processCleanPair (*left, *right, in[0], in[1], c.drive, c.driveStyle, out))
                << c.label << " sample " << n;
            const std::string at = std::string (c.label) + " sample " + std::to_string (n);
            ASSERT_EQ (bitsOf (out[0]), bitsOf (referenceLeft->processSample (in[0], c.drive, c.driveStyle))) << at;
            ASSERT_EQ (bitsOf (out[1]), bitsOf (referenceRight->processSample (in[1], c.drive, c.driveStyle))) << at;
            // Checking the states on every sample catches a drift at the sample where it begins,
            // even if the output does not show it yet.
            expectSameChannel (*left, *referenceLeft, at + " left");
            expectSameChannel (*right, *referenceRight, at + " right");
        }
    }
}

TEST (FilterUnitCleanPair, APairThatIsNotTheCleanModelsIsLeftAlone)
{
    // Each change, made after the pair has run (so that its verdict would be
    // reused), must make it refuse the next sample and leave both channels as
    // they were; a switch written directly counts once markChanged() says so.
    struct Refusal
    {
        const char* label;
        UnitEdit change;
    };
    // Each entry is one edit that takes a channel out of what processCleanPair accepts. Entries
    // that write a field directly end with markChanged; those that use setters do not need it.
    const Refusal refusals[]{
        { "the ladder model", [] (FilterUnit& u) { u.setModel (1); } },
        { "suspended", [] (FilterUnit& u) { u.suspend(); } },
        { "a kernel", [] (FilterUnit& u) { u.setKernel (14); } },
        { "a stage", [] (FilterUnit& u) { u.setStageEnabled (FilterStageSwitch::tabledStage, true); } },
        { "the nonlinear high-pass",
          [] (FilterUnit& u)
          {
              u.setMode (1);
              u.setStageEnabled (FilterStageSwitch::nonlinearSvf, true);
          } },
        { "a band response",
          [] (FilterUnit& u)
          {
              u.response = 7;
              u.markChanged();
          } },
        { "the diffuser written directly",
          [] (FilterUnit& u)
          {
              u.diffuserEnabled = true;
              u.markChanged();
          } },
    };
    const PairCase& c = pairCases()[0];
    // Each edit is tried on either side, because one unfit channel has to stop the whole pair.
    for (const auto& refusal : refusals)
        for (const bool onLeft : { true, false })
        {
            auto left = cleanUnit (c);
            auto right = cleanUnit (c);
            std::array<float, 2> out{};
            // Four accepted mono samples first, so that there is an accepting verdict for the edit
            // to end.
            for (int n = 0; n < 4; ++n)
                ASSERT_TRUE (FilterUnit::processCleanPair (*left, *right, 0.3f, 0.3f, 1.0f, 2, out)) << refusal.label;

            refusal.change (onLeft ? *left : *right);
            // Recorded after the edit, so that whatever the edit itself moves is not blamed on the
            // refused call.
            const auto leftBefore = recordOf (*left);
            const auto rightBefore = recordOf (*right);
            // The accepted samples have written to out, so it is set again before checking that a
            // refusal writes nothing.
            out = { -9.0f, -9.0f };
            // The inputs differ this time, so the refusal has to hold for a stereo frame and not
            // just where twins would share.
            EXPECT_FALSE (FilterUnit::processCleanPair (*left, *right, 0.3f, 0.2f, 1.0f, 2, out))
                << refusal.label << (onLeft ? " on the left" : " on the right");
            EXPECT_EQ (bitsOf (out[0]), bitsOf (-9.0f)) << refusal.label;
            EXPECT_EQ (recordOf (*left), leftBefore) << refusal.label << " left";
            EXPECT_EQ (recordOf (*right), rightBefore) << refusal.label << " right";
        }
}

TEST (FilterUnitCleanPair, TwinsPartWhenEitherChannelMovesAlone)
{
    // The pair shares the sample of mono input; a channel run on its own in
    // between (or a state written with markChanged) must end the sharing.
    const PairCase& c = pairCases()[0];
    // Each move makes the two channels unequal in a different way: by an extra sample, by a state,
    // or by a setting. The input stays mono throughout, so the input cannot reveal the split.
    const std::vector<std::pair<const char*, UnitEdit>> moves{
        { "a sample of its own", [] (FilterUnit& u) { u.processSample (0.45f, 1.0f, 2); } },
        { "a state written",
          [] (FilterUnit& u)
          {
              u.postFilterA.ic1eq = 0.01f;
              u.markChanged();
          } },
        { "a cutoff of its own", [] (FilterUnit& u) { u.setCutoffAndResonance (900.0f, 0.5f); } },
    };
    for (const auto& [label, move] : moves)
        for (const bool onLeft : { true, false })
        {
            auto left = cleanUnit (c);
            auto right = cleanUnit (c);
            auto referenceLeft = cleanUnit (c);
            auto referenceRight = cleanUnit (c);
            std::array<float, 2> out{};
            for (int n = 0; n < 64; ++n)
            {
                // Samples 0 to 19 let the twins share; the remaining 44 have to come out as if the
                // channels had always run apart. The reference on the same side gets the same
                // move, so its own result moves along.
                if (n == 20)
                {
                    move (onLeft ? *left : *right);
                    move (onLeft ? *referenceLeft : *referenceRight);
                }
                const float x = 0.5f * std::sin (0.05f * static_cast<float> (n));
                ASSERT_TRUE (FilterUnit::processCleanPair (*left, *right, x, x, 1.0f, 2, out));
                ASSERT_EQ (bitsOf (out[0]), bitsOf (referenceLeft->processSample (x, 1.0f, 2))) << label << " " << n;
                ASSERT_EQ (bitsOf (out[1]), bitsOf (referenceRight->processSample (x, 1.0f, 2))) << label << " " << n;
            }
            // One look at the states after the last sample is enough to place the final record,
            // since both outputs were compared on every sample before it.
            expectSameChannel (*left, *referenceLeft, std::string (label) + " left");
            expectSameChannel (*right, *referenceRight, std::string (label) + " right");
        }
}

} // namespace

namespace
{

TEST (FilterUnitCleanPair, AChannelHeldInBypassAdvancesItsFilterAsItsOwnSampleWould)
{
    // Held in bypass the channel hands its input on and only advances its post
    // filter: the states must be those of the post filter run on the shaped
    // input, so that leaving bypass later sounds as it did. The shadow filter
    // runs StateVariableFilter::processSample itself; the pair and the
    // channel's own sample must both keep up with it.
    const PairCase held{ "held in bypass", 3, 1.0f, 2, {}, {} };
    auto left = cleanUnit (held);
    auto right = cleanUnit (held);
    auto alone = cleanUnit (held);
    // A copy of the filter as cleanUnit left it, so the shadow starts from the same settings and
    // states as the channel and then runs on by itself.
    velmor::StateVariableFilter shadow = alone->postFilterA;
    for (int n = 0; n < passageSamples; ++n)
    {
        const auto in = inputsAt (n);
        std::array<float, 2> out{};
        ASSERT_TRUE (FilterUnit::processCleanPair (*left, *right, in[0], in[1], 1.0f, 2, out));
        const float y = alone->processSample (in[0], 1.0f, 2);
        // In bypass the expected output is this flushed input, bit for bit, so an infinite or NaN
        // input has to come out as 0.
        const float x = velmor::flushFloat (in[0]);
        // Unity drive in style 2 shapes the input with fastTanh alone. The return value is
        // dropped, because in bypass the filter's output is not heard and just its states matter.
        shadow.processSample (velmor::fastTanh (x));
        const std::string at = "sample " + std::to_string (n);
        ASSERT_EQ (bitsOf (out[0]), bitsOf (x)) << at;
        ASSERT_EQ (bitsOf (y), bitsOf (x)) << at;
        // The right channel is left out: it is fed in[1], while the shadow and the lone channel
        // follow in[0].
        for (const FilterUnit* unit : { left.get(), alone.get() })
        {
            ASSERT_EQ (bitsOf (unit->postFilterA.ic1eq), bitsOf (shadow.ic1eq)) << at;
            ASSERT_EQ (bitsOf (unit->postFilterA.ic2eq), bitsOf (shadow.ic2eq)) << at;
        }
    }
    // If the states stayed at 0, the comparisons above would hold without proving that the filter
    // is advanced at all.
    EXPECT_NE (shadow.ic2eq, 0.0f) << "the passage should move the held filter";
}

} // namespace

namespace
{

TEST (FilterUnitCleanPair, SettledTwinsFollowTheDriveTheyAreGiven)
{
    // The settled twins' one-step sample holds only at unity tanh drive,
    // which the owner hands over on every sample, and on a sounding input:
    // any other drive or style, or a silent input (where a channel at rest
    // stays as it is), must take the full steps, in bypass and fully wet;
    // so must the twins while a change-over or a dry glide runs.
    struct DriveStretch
    {
        int fromSample;
        float drive;
        int driveStyle;
    };
    // Has to stay sorted by start. Unity tanh drive (1.0, style 2) returns between the other
    // settings, so the short step has to be left and taken up again several times.
    const DriveStretch stretches[]{ { 0, 1.0f, 2 },   { 300, 2.5f, 2 }, { 400, 1.0f, 1 }, { 500, 1.0f, 2 },
                                    { 600, 1.0f, 0 }, { 650, 1.0f, 2 }, { 700, 8.0f, 3 }, { 760, 1.0f, 2 } };
    for (const int mode : { 0, 3 })
    {
        const PairCase c{ mode == 0 ? "wet" : "held in bypass", mode, 1.0f, 2, {}, {} };
        auto left = cleanUnit (c);
        auto right = cleanUnit (c);
        auto referenceLeft = cleanUnit (c);
        auto referenceRight = cleanUnit (c);
        // A long silence at the end lets the states decay to rest.
        for (int n = 0; n < 3200; ++n)
        {
            // The last stretch already begun wins: at sample 450 the entries starting at 0, 300
            // and 400 all match in turn, which leaves drive 1.0 in style 1.
            DriveStretch now = stretches[0];
            for (const auto& stretch : stretches)
                if (n >= stretch.fromSample)
                    now = stretch;
            // The wet case goes to mode 2 at sample 120 and back to 0 at 180; the held case goes
            // to mode 0 and back to 3. Sample 120 falls on a sounding input and 180 on a silent
            // one, so both kinds meet a transition.
            if (n == 120 || n == 180)
                for (auto* unit : { left.get(), right.get(), referenceLeft.get(), referenceRight.get() })
                    unit->setMode (n == 120 ? (mode == 0 ? 2 : 0) : mode); // a change-over, or a dry glide
            if (n == 2500)
                for (auto* unit : { left.get(), right.get(), referenceLeft.get(), referenceRight.get() })
                {
                    // States at rest as -0: a silent sample must leave them as they are.
                    unit->postFilterA.ic1eq = -0.0f;
                    // Adding +0 to -0 gives +0, so a filter step run on silence could change the
                    // sign bit. The record compares bits and would show it, where == would not.
                    unit->postFilterA.ic2eq = -0.0f;
                    unit->markChanged();
                }
            // Every fourth block of 50 is silent, for example 150 to 199. The long silence covers
            // 900 to 3099, so the -0 states written at 2500 face 600 zero inputs; the tone then
            // returns from 3100 to 3149.
            const bool silent = (n / 50) % 4 == 3 || (n >= 900 && n < 3100);
            const float x = silent ? 0.0f : 0.6f * std::sin (0.021f * static_cast<float> (n));
            std::array<float, 2> out{};
            ASSERT_TRUE (FilterUnit::processCleanPair (*left, *right, x, x, now.drive, now.driveStyle, out));
            const std::string at = std::string (c.label) + " sample " + std::to_string (n);
            ASSERT_EQ (bitsOf (out[0]), bitsOf (referenceLeft->processSample (x, now.drive, now.driveStyle))) << at;
            ASSERT_EQ (bitsOf (out[1]), bitsOf (referenceRight->processSample (x, now.drive, now.driveStyle))) << at;
            expectSameChannel (*left, *referenceLeft, at + " left");
            expectSameChannel (*right, *referenceRight, at + " right");
        }
    }
}

} // namespace

namespace
{

/** Mono stretches (the twins' shared sample) broken by a frame the run
    cannot take: silence, a flushed value, a stereo stretch; and a stretch
    of normal inputs so small that the post filters' values fall below the
    smallest normal float, which their flushes must clear. */
std::array<float, 2> chainedInputsAt (int n)
{
    // In radians per frame, with the phase carried through all the breaks below.
    const float tone = 0.7f * std::sin (0.037f * static_cast<float> (n));
    // Tested first, so the breaks below do not occur between frames 1200 and 2199 and long runs on
    // tiny inputs are possible.
    if (n >= 1200 && n < 2200)
    {
        // Ranges from 0.5e-37 to 2.5e-37, still above the smallest normal float of about 1.18e-38,
        // so the input itself is not flushed.
        const float tiny = 1.0e-37f * (1.5f + std::sin (0.05f * static_cast<float> (n)));
        return { tiny, tiny };
    }
    // Frames 41, 138, 235 and so on. The three periods differ, so the breaks drift against each
    // other and leave mono stretches of many lengths between them.
    if (n % 97 == 41)
        return { 0.0f, 0.0f };
    if (n % 131 == 77)
        return { 1.0e-40f, 1.0e-40f };
    if (n % 211 == 5)
        return { std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity() };
    // The two inputs differ in their bits here, so the chunk loops end their mono stretch before
    // such a frame.
    if (n >= 2250 && n < 2350)
        return { tone, 0.5f * tone };
    return { tone, tone };
}

/** Takes the lanes' SSE2 or AVX form for a test's length. */
struct LaneFormTaken
{
    // takeVexForm hands back the setting it replaces, which is kept for the destructor.
    explicit LaneFormTaken (bool vex)
        : before (velmor::ChainedCleanTwinLanes::takeVexForm (vex))
    {
    }
    // Runs on every way out of the scope, also when a failed ASSERT returns early, so the chosen
    // form does not leak into the next test. The object needs a name: a temporary would put the
    // old form back at once.
    ~LaneFormTaken() { velmor::ChainedCleanTwinLanes::takeVexForm (before); }
    bool before;
};

void expectChainedTwinsOverAChunkGiveWhatTheFramesOneByOneGive()
{
    // The chunk run of twins on both post filters chained against the pair's
    // frame by frame steps: the same outputs, every state and count after
    // each chunk, through frames it must leave to the pair, a change-over, a
    // dry glide, a reset and settings moved under it; and it must have taken
    // most of the mono frames where the pair settles.
    struct ChainedCase
    {
        PairCase pair;
        int minimumRunFrames; ///< 0: the run must take none
    };
    const auto toMode = [] (int mode) { return [mode] (FilterUnit& u) { u.setMode (mode); }; };
    const auto chained = [] (FilterUnit& u) { u.setSecondStage (true); };
    // runChainedCleanTwins is given no drive or style, so every case keeps to unity drive in style
    // 2, the setting its one-step sample is made for. The last case lacks the second stage and has
    // to be refused on every frame.
    const std::vector<ChainedCase> cases{
        { { "two-stage low-pass", 0, 1.0f, 2, chained, {} }, passageSamples / 2 },
        { { "two-stage high-pass", 1, 1.0f, 2, chained, {} }, passageSamples / 2 },
        { { "two-stage low-pass, compensated",
            0,
            1.0f,
            2,
            [] (FilterUnit& u)
            {
                u.setSecondStage (true);
                u.resonanceCompensation = true;
                u.markChanged();
            },
            {} },
          passageSamples / 2 },
        { { "two-stage, held in bypass", 3, 1.0f, 2, chained, {} }, passageSamples / 2 },
        { { "two-stage, a change-over, a dry glide, a reset and a cutoff move",
            0,
            1.0f,
            2,
            chained,
            { { 400, toMode (2) },
              { 700, toMode (0) },
              { 1100, toMode (3) },
              { 1500, toMode (0) },
              { 1800, [] (FilterUnit& u) { u.reset(); } },
              { 2000, [] (FilterUnit& u) { u.setCutoffAndResonance (600.0f, 0.8f); } } } },
          passageSamples / 4 },
        { { "one stage", 0, 1.0f, 2, {}, {} }, 0 },
    };
    // One round covers 366 frames. Lengths of 1, odd lengths and long ones make chunk borders fall
    // at changing places, so nothing may depend on where a chunk starts.
    const int chunkLengths[]{ 1, 2, 7, 64, 3, 256, 33 };

    for (const auto& c : cases)
    {
        const PairCase& p = c.pair;
        auto left = cleanUnit (p);
        auto right = cleanUnit (p);
        auto referenceLeft = cleanUnit (p);
        auto referenceRight = cleanUnit (p);
        int runFrames = 0;
        int n = 0;
        for (int chunk = 0; n < passageSamples; ++chunk)
        {
            // Cuts the last chunk to what is left: the final 256 becomes 127.
            const int length = std::min (chunkLengths[chunk % 7], passageSamples - n);
            // An event inside a chunk moves to the chunk's start: the one at 400 takes effect
            // before frame 376, where the chunk holding frames 376 to 439 begins. The references
            // move with it, so both sides still agree on the point.
            for (const auto& event : p.events)
                if (event.sample >= n && event.sample < n + length)
                    for (auto* unit : { left.get(), right.get(), referenceLeft.get(), referenceRight.get() })
                        event.apply (*unit);

            std::vector<std::array<float, 2>> in;
            for (int i = 0; i < length; ++i)
                in.push_back (chainedInputsAt (n + i));
            std::vector<std::array<float, 2>> expected (in.size());
            // The references finish the whole chunk first. They share no channel with the driven
            // pair, so their results can be kept and compared afterwards.
            for (size_t i = 0; i < in.size(); ++i)
                ASSERT_TRUE (FilterUnit::processCleanPair (
                    *referenceLeft, *referenceRight, in[i][0], in[i][1], p.drive, p.driveStyle, expected[i]));

            // The owner's loop: mono frames to the run while it takes them,
            // any other frame to the pair.
            size_t i = 0;
            while (i < in.size())
            {
                std::vector<float> mono;
                // Gathers the frames from i up to the first stereo one. Silent and flushed frames
                // count as mono here, so the run itself has to stop ahead of them.
                for (size_t k = i; k < in.size() && bitsOf (in[k][0]) == bitsOf (in[k][1]); ++k)
                    mono.push_back (in[k][0]);
                std::vector<float> out (mono.size(), -9.0f);
                const auto before = std::make_pair (recordOf (*left), recordOf (*right));
                // Returns how many frames it took from the front, which may be fewer than offered.
                // An empty list means that frame i is stereo, and the run is not called.
                const size_t run =
                    mono.empty()
                        ? 0
                        : FilterUnit::runChainedCleanTwins (*left, *right, mono.data(), out.data(), mono.size());
                if (run == 0)
                {
                    // A run that takes nothing must leave no trace, or the pair's step below would
                    // start from a changed state.
                    ASSERT_EQ (before, std::make_pair (recordOf (*left), recordOf (*right))) << p.label;
                    std::array<float, 2> y{};
                    // Exactly one frame goes to the pair before the run is offered the rest. This
                    // keeps the loop moving, and lets the pair settle after an edit so that a
                    // later run can be accepted.
                    ASSERT_TRUE (
                        FilterUnit::processCleanPair (*left, *right, in[i][0], in[i][1], p.drive, p.driveStyle, y));
                    const std::string at =
                        std::string (p.label) + " frame " + std::to_string (n + static_cast<int> (i));
                    ASSERT_EQ (bitsOf (y[0]), bitsOf (expected[i][0])) << at;
                    ASSERT_EQ (bitsOf (y[1]), bitsOf (expected[i][1])) << at;
                    ++i;
                    continue;
                }
                for (size_t k = 0; k < run; ++k, ++i)
                {
                    const std::string at =
                        std::string (p.label) + " frame " + std::to_string (n + static_cast<int> (i));
                    // The run writes one output per frame, which stands for both channels, so it
                    // has to match the left and the right reference.
                    ASSERT_EQ (bitsOf (out[k]), bitsOf (expected[i][0])) << at << " (run)";
                    ASSERT_EQ (bitsOf (out[k]), bitsOf (expected[i][1])) << at << " (run)";
                }
                runFrames += static_cast<int> (run);
            }
            const std::string at = std::string (p.label) + " after frame " + std::to_string (n + length - 1);
            expectSameChannel (*left, *referenceLeft, at + " left");
            expectSameChannel (*right, *referenceRight, at + " right");
            // The counts have to advance as they do frame by frame, because reused verdicts depend
            // on noticing that a channel has changed.
            ASSERT_EQ (left->changeCounts(), referenceLeft->changeCounts()) << at << " left";
            ASSERT_EQ (right->changeCounts(), referenceRight->changeCounts()) << at << " right";
            n += length;
        }
        // Without this check a run that always returned 0 would pass, since the pair's steps would
        // then do all the work. For a two-stage case the run has to take more than 1200 of the
        // 2400 frames, or more than 600 with the transitions.
        if (c.minimumRunFrames > 0)
            EXPECT_GT (runFrames, c.minimumRunFrames) << p.label;
        else
            EXPECT_EQ (runFrames, 0) << p.label;
    }
}

TEST (FilterUnitCleanPair, ChainedTwinsOverAChunkGiveWhatTheFramesOneByOneGive)
{
    const LaneFormTaken form (true);
    expectChainedTwinsOverAChunkGiveWhatTheFramesOneByOneGive();
}

TEST (FilterUnitCleanPair, ChainedTwinsOverAChunkInTheSse2LanesGiveWhatTheFramesOneByOneGive)
{
    // Same cases and limits as the test above, with the other lane form chosen for the length of
    // the test.
    const LaneFormTaken form (false);
    expectChainedTwinsOverAChunkGiveWhatTheFramesOneByOneGive();
}

} // namespace

namespace
{

using velmor::ChainedCleanTwinLanes;

void expectTwoChainedPairsSideBySideGiveWhatEachPairsFramesGive()
{
    // Two pairs run side by side in lanes against each pair's frame by frame
    // steps: their own settings and inputs (breaks that fall on different
    // frames), the same outputs, states and counts, and on the summed runs
    // each frame's sum as the scalar steps give it; a run both pairs cannot
    // take changes neither.
    struct SideBySideCase
    {
        // Channels 0 and 1 belong to the first pair and 2 and 3 to the second, which is why the
        // code below divides a channel's index by 2.
        std::array<PairCase, 2> pairs;
        int minimumRunFrames; ///< 0: the run must take none
    };
    const auto toMode = [] (int mode) { return [mode] (FilterUnit& u) { u.setMode (mode); }; };
    const auto chained = [] (FilterUnit& u) { u.setSecondStage (true); };
    const auto compensated = [] (FilterUnit& u)
    {
        u.setSecondStage (true);
        u.resonanceCompensation = true;
        u.markChanged();
    };
    // Used as an event at sample 0, because cleanUnit sets its own cutoff after setUp has run.
    // Both values are captured by copy.
    const auto cutoff = [] (float hz, float resonance)
    { return [hz, resonance] (FilterUnit& u) { u.setCutoffAndResonance (hz, resonance); }; };
    const PairCase lowPass{ "low-pass", 0, 1.0f, 2, chained, {} };
    // The limits are lower than for a single pair, because a frame that either pair cannot take is
    // lost to both. In the last two cases one pair is never fit for the run, so the fit pair
    // beside it must not be run either.
    const std::vector<SideBySideCase> cases{
        { { lowPass, PairCase{ "high-pass at 300 Hz", 1, 1.0f, 2, chained, { { 0, cutoff (300.0f, 0.9f) } } } },
          passageSamples / 3 },
        { { PairCase{ "compensated at 9 kHz", 0, 1.0f, 2, compensated, { { 0, cutoff (9000.0f, 1.0f) } } },
            PairCase{ "held in bypass", 3, 1.0f, 2, chained, {} } },
          passageSamples / 3 },
        { { PairCase{ "a change-over, a dry glide, a reset and a cutoff move",
                      0,
                      1.0f,
                      2,
                      chained,
                      { { 400, toMode (2) },
                        { 700, toMode (0) },
                        { 1100, toMode (3) },
                        { 1500, toMode (1) },
                        { 1800, [] (FilterUnit& u) { u.reset(); } },
                        { 2000, cutoff (600.0f, 0.8f) } } },
            PairCase{ "low-pass at 40 Hz", 0, 1.0f, 2, chained, { { 0, cutoff (40.0f, 0.2f) } } } },
          passageSamples / 6 },
        { { lowPass, PairCase{ "one stage", 0, 1.0f, 2, {}, {} } }, 0 },
        { { PairCase{ "a band-pass post filter", 0, 1.0f, 2, chained, { { 0, toMode (2) } } }, lowPass }, 0 },
    };
    const int chunkLengths[]{ 1, 2, 7, 64, 3, 256, 33 };
    // The second pair's input is the first one's, later and quieter, so that
    // its breaks fall elsewhere.
    const auto inputsOf = [] (size_t p, int n)
    {
        // With the shift of 59, the silent input that the first pair meets at frame 138 reaches
        // the second pair at frame 79.
        const auto in = chainedInputsAt (p == 0 ? n : n + 59);
        // The factor 0.8 keeps each kind of input what it was: the tiny ones stay normal, at
        // 0.4e-37 or more, and the subnormal and infinite ones stay so.
        return p == 0 ? in : std::array<float, 2>{ 0.8f * in[0], 0.8f * in[1] };
    };

    // Summed runs again with only the last frame's pair outputs asked for.
    for (const bool lastOutputsOnly : { false, true })
    for (const auto& c : cases)
    {
        const std::string label = std::string (c.pairs[0].label) + " beside " + c.pairs[1].label +
                                  (lastOutputsOnly ? ", last pair outputs only" : "");
        std::array<std::unique_ptr<FilterUnit>, 4> units, references;
        for (size_t u = 0; u < 4; ++u)
        {
            units[u] = cleanUnit (c.pairs[u / 2]);
            references[u] = cleanUnit (c.pairs[u / 2]);
        }
        // Reads the channels at the moment of the call, since they are captured by reference.
        const auto recordsOf = [&units]
        {
            std::array<std::array<uint32_t, 10>, 4> r;
            for (size_t u = 0; u < 4; ++u)
                r[u] = recordOf (*units[u]);
            return r;
        };
        int runFrames = 0;
        int n = 0;
        for (int chunk = 0; n < passageSamples; ++chunk)
        {
            const int length = std::min (chunkLengths[chunk % 7], passageSamples - n);
            // Each pair has its own events, so an edit reaches just the two channels of that pair
            // and their references.
            for (size_t u = 0; u < 4; ++u)
                for (const auto& event : c.pairs[u / 2].events)
                    if (event.sample >= n && event.sample < n + length)
                    {
                        event.apply (*units[u]);
                        event.apply (*references[u]);
                    }

            std::array<std::vector<std::array<float, 2>>, 2> in, expected;
            for (size_t p = 0; p < 2; ++p)
            {
                const PairCase& pc = c.pairs[p];
                for (int i = 0; i < length; ++i)
                {
                    in[p].push_back (inputsOf (p, n + i));
                    // Adds the slot that the call below fills through back().
                    expected[p].emplace_back();
                    ASSERT_TRUE (FilterUnit::processCleanPair (*references[2 * p],
                                                               *references[2 * p + 1],
                                                               in[p].back()[0],
                                                               in[p].back()[1],
                                                               pc.drive,
                                                               pc.driveStyle,
                                                               expected[p].back()));
                }
            }

            // The owner's loop: the frames where both pairs are mono to the
            // run while it takes them, any other frame to each pair.
            size_t i = 0;
            while (i < in[0].size())
            {
                std::array<std::vector<float>, 2> mono;
                for (size_t k = i; k < in[0].size(); ++k)
                {
                    // A frame is offered to the lanes only if both pairs are mono on it; the first
                    // one that is not ends the list for both.
                    if (bitsOf (in[0][k][0]) != bitsOf (in[0][k][1]) || bitsOf (in[1][k][0]) != bitsOf (in[1][k][1]))
                        break;
                    mono[0].push_back (in[0][k][0]);
                    mono[1].push_back (in[1][k][0]);
                }
                std::array<std::vector<float>, 2> out{ std::vector<float> (mono[0].size(), -9.0f),
                                                       std::vector<float> (mono[1].size(), -9.0f) };
                // Each entry names the pair's left and right channel, its mono input and its one
                // output buffer. The pointers refer to the vectors above, which must not be
                // resized before the run has finished.
                const std::array<ChainedCleanTwinLanes::Pair, 2> pairs{
                    ChainedCleanTwinLanes::Pair{ units[0].get(), units[1].get(), mono[0].data(), out[0].data() },
                    ChainedCleanTwinLanes::Pair{ units[2].get(), units[3].get(), mono[1].data(), out[1].data() }
                };
                // Every other chunk also takes the sum that follows the
                // pairs, each lane on its own settings and input.
                const bool summed = chunk % 2 == 1;
                // One input per channel, in the order first left, first right, second left, second
                // right. The factors differ, so a lane that read its neighbour's input would give
                // another sum. As there are seven chunk lengths, an odd number, each length is
                // summed in one round and plain in the next.
                std::vector<std::array<float, 4>> sumInputs;
                for (size_t k = 0; k < mono[0].size(); ++k)
                    sumInputs.push_back ({ 1.3f * in[0][i + k][0],
                                           -0.7f * in[0][i + k][1],
                                           0.9f * in[1][i + k][0],
                                           in[1][i + k][1] + 0.25f });
                std::vector<std::array<float, 2>> sums (mono[0].size(), { -9.0f, -9.0f });
                const ChainedCleanTwinLanes::PairSum sum{ { 0.75f, 0.6f, 0.3f, 0.9f },
                                                          { 1.1f, 0.9f, 1.3f, 0.7f },
                                                          { 0.8f, 0.65f, 0.45f, 0.55f },
                                                          sumInputs.data(),
                                                          sums.data(),
                                                          false,
                                                          lastOutputsOnly };
                // Covers all four channels, because a refusal caused by one pair has to leave the
                // other untouched as well.
                const auto before = recordsOf();
                // Both forms return the number of frames taken, the same for both pairs, so one
                // index can move through the two inputs together.
                const size_t run = mono[0].empty() ? 0
                                   : summed ? ChainedCleanTwinLanes::runSummed (pairs.data(), sum, mono[0].size())
                                            : ChainedCleanTwinLanes::run (pairs.data(), 2, mono[0].size());
                if (run == 0)
                {
                    // Holds for the plain and the summed run alike.
                    ASSERT_EQ (before, recordsOf()) << label;
                    for (size_t p = 0; p < 2; ++p)
                    {
                        std::array<float, 2> y{};
                        ASSERT_TRUE (FilterUnit::processCleanPair (*units[2 * p],
                                                                   *units[2 * p + 1],
                                                                   in[p][i][0],
                                                                   in[p][i][1],
                                                                   c.pairs[p].drive,
                                                                   c.pairs[p].driveStyle,
                                                                   y));
                        const std::string at = label + ", pair " + std::to_string (p) + " frame " +
                                               std::to_string (n + static_cast<int> (i));
                        ASSERT_EQ (bitsOf (y[0]), bitsOf (expected[p][i][0])) << at;
                        ASSERT_EQ (bitsOf (y[1]), bitsOf (expected[p][i][1])) << at;
                    }
                    // The frame is done for both pairs, so they stay in step and the lanes can be
                    // offered the next one.
                    ++i;
                    continue;
                }
                for (size_t k = 0; k < run; ++k, ++i)
                {
                    // With last outputs only, a summed run of 7 frames has its pair outputs
                    // compared at k = 6 alone; its sums are still compared on all seven.
                    const bool pairOutputsRead = !(summed && lastOutputsOnly) || k + 1 == run;
                    for (size_t p = 0; p < 2 && pairOutputsRead; ++p)
                    {
                        const std::string at = label + ", pair " + std::to_string (p) + " frame " +
                                               std::to_string (n + static_cast<int> (i)) + " (run)";
                        ASSERT_EQ (bitsOf (out[p][k]), bitsOf (expected[p][i][0])) << at;
                        ASSERT_EQ (bitsOf (out[p][k]), bitsOf (expected[p][i][1])) << at;
                    }
                    if (!summed)
                        continue;
                    // The scalar form of the sum: each lane blends its input x with the pair's
                    // output y, then applies its two gains. With x = 1, y = 0 and a mix of 0.75
                    // the blend is (0 - 1) * 0.75 + 1 = 0.25. The order of operations is part of
                    // the expected result, since rounding depends on it and the bits are compared.
                    std::array<float, 4> terms{};
                    for (size_t lane = 0; lane < 4; ++lane)
                    {
                        // The left output serves both lanes of a pair, as the two channels give
                        // the same value on a frame that the run has taken.
                        const float y = expected[lane / 2][i][0];
                        // Indexed by k, from the start of the offered stretch, while expected is
                        // indexed by i, from the start of the chunk.
                        const float x = sumInputs[k][lane];
                        terms[lane] = ((y - x) * sum.mixes[lane] + x) * sum.outputGains[lane] * sum.balance[lane];
                    }
                    const std::string at = label + ", sum at frame " + std::to_string (n + static_cast<int> (i));
                    // Lanes 0 and 2 form the left side, 1 and 3 the right. For two numbers the
                    // order of the sum changes nothing; it can matter to the bits when both terms
                    // are NaN.
                    ASSERT_EQ (bitsOf (sums[k][0]), bitsOf (terms[2] + terms[0])) << at;
                    ASSERT_EQ (bitsOf (sums[k][1]), bitsOf (terms[3] + terms[1])) << at;
                }
                runFrames += static_cast<int> (run);
            }
            const std::string at = label + " after frame " + std::to_string (n + length - 1);
            for (size_t u = 0; u < 4; ++u)
            {
                // Checked at the end of each chunk, when runs and single steps have covered the
                // same frames as the references.
                expectSameChannel (*units[u], *references[u], at + " channel " + std::to_string (u));
                ASSERT_EQ (units[u]->changeCounts(), references[u]->changeCounts()) << at << " channel " << u;
            }
            n += length;
        }
        // As with one pair, this shows that the lanes did real work, or, where the limit is 0,
        // that they refused every time.
        if (c.minimumRunFrames > 0)
            EXPECT_GT (runFrames, c.minimumRunFrames) << label;
        else
            EXPECT_EQ (runFrames, 0) << label;
    }
}

TEST (FilterUnitCleanPair, TwoChainedPairsSideBySideGiveWhatEachPairsFramesGive)
{
    const LaneFormTaken form (true);
    expectTwoChainedPairsSideBySideGiveWhatEachPairsFramesGive();
}

TEST (FilterUnitCleanPair, TwoChainedPairsSideBySideInTheSse2LanesGiveWhatEachPairsFramesGive)
{
    const LaneFormTaken form (false);
    expectTwoChainedPairsSideBySideGiveWhatEachPairsFramesGive();
}

TEST (FilterUnitCleanPair, ThePairSumKeepsTheSameNaNsInEveryEncoding)
{
    // The sum that follows two pairs, fed terms that are NaN with their own
    // payloads, infinite or of both signs, two frames at a time or one by
    // one (odd and even run lengths): the AVX form keeps, frame by frame,
    // the NaN the SSE2 form keeps where both terms of a side are NaN, and
    // every other bit.
    if (!velmor::ChainedCleanTwinLanes::takesVexForm())
        GTEST_SKIP() << "no AVX form on this processor";
    // The constant is a quiet NaN with an empty payload, so 0x30 gives 0x7fc00030. Payloads have
    // to stay below 0x400000 to leave the exponent and the quiet bit alone.
    const auto nanWith = [] (uint32_t payload) { return std::bit_cast<float> (0x7fc00000u | payload); };
    const float inf = std::numeric_limits<float>::infinity();
    const auto sumInputAt = [&] (size_t k) -> std::array<float, 4>
    {
        const float t = 0.3f * std::sin (0.21f * static_cast<float> (k));
        switch (k % 5)
        {
            // Both left lanes are NaN with payloads that change with k: at k = 5 they are 6 and
            // 0x2005. The result then tells which of the two survived, and on which frame.
            case 0: return { nanWith (1u + static_cast<uint32_t> (k)), t, nanWith (0x2000u + static_cast<uint32_t> (k)), -t };
            // The same clash on the right side, with fixed payloads.
            case 1: return { t, nanWith (0x30u), -t, nanWith (0x41u) };
            // An infinite x turns into NaN within its own term, since (y - inf) * mix + inf adds
            // -inf to inf. The left side therefore meets two NaNs that arose in the arithmetic.
            case 2: return { inf, t, -inf, t };
            // The left side has one NaN beside a finite term; the right side has a NaN born from
            // -inf beside one with a given payload.
            case 3: return { nanWith (0x55u), -inf, t, nanWith (0x66u) };
            default: return { t, -t, 0.5f * t, 2.0f * t };
        }
    };
    const size_t runLengths[]{ 1, 2, 3, 16, 17, 33, 64, 255 };
    for (const bool lastOutputsOnly : { false, true })
        for (const size_t length : runLengths)
        {
            // Entry 0 holds the AVX sums and entry 1 the SSE2 sums of the same run length.
            std::array<std::vector<std::array<float, 2>>, 2> sums;
            for (const bool vex : { true, false })
            {
                // Lives for one pass of the loop, so building the channels, settling them and
                // running them all happen under the same form.
                const LaneFormTaken form (vex);
                const PairCase lowPass{ "low-pass", 0, 1.0f, 2, [] (FilterUnit& u) { u.setSecondStage (true); }, {} };
                std::array<std::unique_ptr<FilterUnit>, 4> units;
                // New channels for each form, so both forms start from the same states and the
                // sums can be compared directly.
                for (auto& unit : units)
                    unit = cleanUnit (lowPass);
                // A few frames one by one settle each pair as twins.
                for (int n = 0; n < 8; ++n)
                    for (size_t p = 0; p < 2; ++p)
                    {
                        std::array<float, 2> y{};
                        // Starts at 0.1 for the first pair and 0.2 for the second and rises from
                        // there, so no settling frame is silent.
                        const float x = 0.1f * static_cast<float> (n + 1 + static_cast<int> (p));
                        ASSERT_TRUE (FilterUnit::processCleanPair (*units[2 * p], *units[2 * p + 1], x, x, 1.0f, 2, y));
                    }
                std::array<std::vector<float>, 2> mono;
                std::vector<std::array<float, 4>> sumInputs;
                for (size_t k = 0; k < length; ++k)
                {
                    // The offset of 0.2 keeps frame 0 away from sin(0) = 0, a silent input at
                    // which the run would stop.
                    mono[0].push_back (0.6f * std::sin (0.05f * static_cast<float> (k) + 0.2f));
                    mono[1].push_back (0.4f * std::cos (0.03f * static_cast<float> (k) + 0.1f));
                    sumInputs.push_back (sumInputAt (k));
                }
                // The run needs these buffers to write to, but just the sums are compared here;
                // the tests above cover the pair outputs.
                std::array<std::vector<float>, 2> out{ std::vector<float> (length), std::vector<float> (length) };
                const std::array<ChainedCleanTwinLanes::Pair, 2> pairs{
                    ChainedCleanTwinLanes::Pair{ units[0].get(), units[1].get(), mono[0].data(), out[0].data() },
                    ChainedCleanTwinLanes::Pair{ units[2].get(), units[3].get(), mono[1].data(), out[1].data() }
                };
                auto& taken = sums[vex ? 0 : 1];
                taken.assign (length, { -9.0f, -9.0f });
                const ChainedCleanTwinLanes::PairSum sum{ { 0.75f, 0.6f, 0.3f, 0.9f },
                                                          { 1.1f, 0.9f, 1.3f, 0.7f },
                                                          { 0.8f, 0.65f, 0.45f, 0.55f },
                                                          sumInputs.data(),
                                                          taken.data(),
                                                          false,
                                                          lastOutputsOnly };
                // Every frame has to be taken. After a shorter run both forms could leave the same
                // -9 in the remaining sums, which would then compare as equal.
                ASSERT_EQ (ChainedCleanTwinLanes::runSummed (pairs.data(), sum, length), length)
                    << "run of " << length;
            }
            // Compared by bits, since two NaNs are never equal by value and the payload is the
            // very thing in question.
            for (size_t k = 0; k < length; ++k)
                for (size_t side = 0; side < 2; ++side)
                    ASSERT_EQ (bitsOf (sums[0][k][side]), bitsOf (sums[1][k][side]))
                        << "run of " << length << (lastOutputsOnly ? ", last pair outputs only" : "") << ", frame "
                        << k << ", side " << side;
        }
}

} // namespace
