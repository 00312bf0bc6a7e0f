/*
 * Runs two identically configured Lfos side by side: one steps every sample with
 * advanceDeferred(), the other mostly counts samples with advanceUnread() and steps them later.
 * After each run both receive the same interruption, the counting one catches up, and their states
 * have to agree bit for bit. The table of cases supplies the settings, and the test parameter is
 * an index into it. A separate test covers when the count stays at 0 and where it is folded back.
 */
#include "engine/modulation/Lfo.h"

#include <gtest/gtest.h>

#include <bit>
#include <functional>
#include <string>
#include <vector>

namespace
{

using namespace velmor;

/** Every field the sample steps touch, compared bit for bit. */
void expectSameState (const Lfo& a, const Lfo& b, const std::string& where)
{
    // Floating-point fields are compared as integers because == would accept +0 for -0 and would
    // reject a NaN that is identical on both sides.
    EXPECT_EQ (std::bit_cast<uint64_t> (a.phase), std::bit_cast<uint64_t> (b.phase)) << where;
    EXPECT_EQ (a.sampleCounter, b.sampleCounter) << where;
    EXPECT_EQ (a.randomState, b.randomState) << where;
    EXPECT_EQ (std::bit_cast<uint32_t> (a.randomValue), std::bit_cast<uint32_t> (b.randomValue)) << where;
    EXPECT_EQ (a.bitRegister, b.bitRegister) << where;
    EXPECT_EQ (a.evaluationPending, b.evaluationPending) << where;
    EXPECT_EQ (std::bit_cast<uint64_t> (a.pendingPhase), std::bit_cast<uint64_t> (b.pendingPhase)) << where;
    EXPECT_EQ (a.pendingCounter, b.pendingCounter) << where;
    EXPECT_EQ (a.pendingRandomState, b.pendingRandomState) << where;
    EXPECT_EQ (std::bit_cast<uint32_t> (a.smoothedValue), std::bit_cast<uint32_t> (b.smoothedValue)) << where;
    EXPECT_EQ (std::bit_cast<uint32_t> (a.amountRamp.current), std::bit_cast<uint32_t> (b.amountRamp.current)) << where;
    EXPECT_EQ (a.amountRamp.stepsLeft, b.amountRamp.stepsLeft) << where;
    EXPECT_EQ (std::bit_cast<uint64_t> (a.lorenzX), std::bit_cast<uint64_t> (b.lorenzX)) << where;
    EXPECT_EQ (std::bit_cast<uint32_t> (a.lorenzZOutput), std::bit_cast<uint32_t> (b.lorenzZOutput)) << where;
    EXPECT_EQ (a.oneShotDone, b.oneShotDone) << where;
    EXPECT_EQ (a.heldAtStart, b.heldAtStart) << where;
    EXPECT_EQ (a.running, b.running) << where;
}

// One settings variant. The edit is applied to a default LfoSettings, so it lists only what
// differs from it.
struct UnreadCase
{
    const char* label;
    std::function<void (LfoSettings&)> edit;
};

const std::vector<UnreadCase>& unreadCases()
{
    // Built once on the first call and kept for the whole program, so the reference returned stays
    // valid. The number of entries has to match the range where the suite is instantiated.
    static const std::vector<UnreadCase> cases{
        { "plain sine", [] (LfoSettings&) {} },
        { "fast sample and hold",
          [] (LfoSettings& s)
          {
              s.waveform = Lfo::sampleAndHold;
              s.rateHz = 40.0f;
          } },
        { "delay then fade-in",
          [] (LfoSettings& s)
          {
              // At the test's 1000 Hz this is a delay of 4 samples and a fade of 10, so both
              // phases end within the early runs.
              s.delaySeconds = 0.004f;
              s.fadeInSeconds = 0.01f;
              s.rateHz = 13.0f;
          } },
        { "one-shot ending inside the run",
          [] (LfoSettings& s)
          {
              s.oneShot = true;
              // 40 Hz at 1000 Hz is a cycle of 25 samples, so the one-shot finishes while samples
              // are being counted.
              s.rateHz = 40.0f;
          } },
        { "output smoothing", [] (LfoSettings& s) { s.smoothingSeconds = 0.01f; } },
        { "chaos", [] (LfoSettings& s) { s.chaos = true; } },
        { "bit pattern",
          [] (LfoSettings& s)
          {
              s.shiftBitCount = 6;
              s.shiftSeed = 99;
              s.rateHz = 35.0f;
          } },
        { "morph with renewals",
          [] (LfoSettings& s)
          {
              s.lumenShape = 2.5f;
              s.lumenSeed = 5;
              s.rateHz = 30.0f;
          } },
        { "waiting for the first note", [] (LfoSettings& s) { s.triggerMode = Lfo::firstNote; } },
    };
    return cases;
}

class LfoUnread : public ::testing::TestWithParam<size_t>
{
};

// Counting unread samples and catching up gives exactly the state of stepping
// every sample, across the operations that interrupt a run.
TEST_P (LfoUnread, CatchingUpMatchesStepping)
{
    const auto& c = unreadCases()[GetParam()];
    LfoSettings settings;
    c.edit (settings);

    Lfo stepped;
    Lfo counted;
    for (auto* lfo : { &stepped, &counted })
    {
        // A low sample rate lets delays, cycles and one-shots complete within the few hundred
        // samples of the test.
        lfo->prepare (1000.0);
        lfo->configure (settings, 0, true);
        lfo->reset();
    }

    // Each entry changes something that later steps depend on. Samples counted before such a
    // change have to be stepped with the old values, so each of these calls has to settle the
    // count itself. The configure entry reads settings by reference, which outlives the list.
    const std::vector<std::function<void (Lfo&)>> interruptions{
        [] (Lfo& lfo) { lfo.setRateModulation (0.5f); },
        [] (Lfo& lfo) { lfo.setPhaseModulation (0.25f); },
        [] (Lfo& lfo) { lfo.setAmountBipolar (-0.5f, false); }, // starts the amount slew
        [&settings] (Lfo& lfo)
        {
            auto changed = settings;
            changed.waveform = Lfo::sawUp;
            lfo.configure (changed, 0, false);
        },
        [] (Lfo& lfo) { lfo.noteOn (true); },
        [] (Lfo& lfo) { lfo.setTempo (97.0); },
    };

    // Runs of different lengths, some beyond the counted limit, each ended by an interruption.
    const int runLengths[] = { 1, 7, 63, 64, 65, 200, 3, 130 };
    int run = 0;
    for (const int length : runLengths)
    {
        for (int i = 0; i < length; ++i)
        {
            stepped.advanceDeferred();
            counted.advanceUnread();
            // The count is folded back into real steps before it can reach the limit, so even the
            // run of 200 has to stay below it after every call.
            ASSERT_LT (counted.skippedSamples, Lfo::maxSkippedSamples) << c.label;
        }
        // Six interruptions serve eight runs, so the first two come round again, now on a state
        // that the others have already altered.
        const auto& interrupt = interruptions[static_cast<size_t> (run) % interruptions.size()];
        interrupt (stepped);
        interrupt (counted);
        // A reader steps what is still counted; steps counted across a change
        // of the settings would step with the new ones and show here.
        counted.catchUp();
        expectSameState (stepped, counted, std::string (c.label) + ", run " + std::to_string (run));
        ++run;
    }

    // A reader after a run sees the same value.
    for (int i = 0; i < 50; ++i)
    {
        stepped.advanceDeferred();
        counted.advanceUnread();
    }
    // No catchUp() is called here: nextValue() has to step the counted samples by itself before it
    // returns a value.
    EXPECT_EQ (std::bit_cast<uint32_t> (stepped.nextValue()), std::bit_cast<uint32_t> (counted.nextValue())) << c.label;
    expectSameState (stepped, counted, std::string (c.label) + ", after reading");
}

// The range is half open and gives the indices 0 to 8, one for each of the nine cases. A new case
// needs a larger end value here, or it will not run.
INSTANTIATE_TEST_SUITE_P (Shapes, LfoUnread, ::testing::Range<size_t> (0, 9));

// While an Lfo waits for its first note there is nothing to step, so its count stays at 0.
TEST (LfoUnreadCount, FirstNoteLfosAndTheLimitKeepTheCountBounded)
{
    Lfo waiting;
    LfoSettings settings;
    settings.triggerMode = Lfo::firstNote;
    waiting.configure (settings, 0, true);
    for (int i = 0; i < 10; ++i)
        waiting.advanceUnread();
    EXPECT_EQ (waiting.skippedSamples, 0u); // the engine writes these fields directly

    Lfo running;
    // Makes one call fewer than the limit, so the count stands just below it. The next call
    // reaches the limit, steps everything at once and clears the count, which is why sampleCounter
    // then holds the full number.
    for (uint32_t i = 1; i < Lfo::maxSkippedSamples; ++i)
        running.advanceUnread();
    EXPECT_EQ (running.skippedSamples, Lfo::maxSkippedSamples - 1);
    running.advanceUnread();
    EXPECT_EQ (running.skippedSamples, 0u);
    EXPECT_EQ (running.sampleCounter, Lfo::maxSkippedSamples);
}

} // namespace
