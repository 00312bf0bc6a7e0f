// The sample player's mono runs against its calls: data whose two rows are
// the same renders a run of samples with the left row and the resonator's
// left channel alone, and must give the same mid samples, the same side
// value and the same lasting state as one call per sample, for the plain
// modes, the zone instrument and both resonator models; a unit's blocks of
// such a sample must match its samples. Anything the runs do not cover is
// played call by call. The same passages on two different rows run with
// their side signal, which must match each call's side sample too.

#include "SampleClockFixture.h"
#include "ZoneInstrumentFixture.h"
#include "engine/sources/FactoryCoreTables.h"
#include "engine/sources/OscillatorUnit.h"
#include "engine/sources/SamplePlaybackBankBuilder.h"
#include "engine/sources/SamplePlayer.h"
#include "engine/sources/SampleResonatorBank.h"
#include "engine/sources/SampleResonatorForms.h"
#include "engine/sources/SampleResonatorRuns.h"
#include "engine/sources/SampleResonatorWideRuns.h"
#include "support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace
{

using velmor::SamplePlaybackData;
using velmor::SamplePlayerState;

// The render rate of all the tests here. MonoUnit and the sideless test also give it to their data
// as the sample's own rate, so there the pitch alone sets the step through the rows.
constexpr double rate = 48000.0;

// Comparing bits is stricter than ==, which takes 0.0 and -0.0 as equal, and it still works for a
// NaN, which is unequal even to itself. Both turn up in these passages, and the runs promise the
// same bits, not just close values.
uint32_t bitsOf (float x)
{
    return std::bit_cast<uint32_t> (x);
}

/** A decaying wobble with a stretch of signed zeros, never above 1. */
float wobble (int i)
{
    // Even samples of the stretch are 0.0 and odd ones -0.0. Adding 0.0 to -0.0 gives 0.0, so a
    // run that adds a term its calls do not add, or adds in another order, can show itself here in
    // the sign bit alone.
    if (i >= 300 && i < 340)
        return (i & 1) != 0 ? -0.0f : 0.0f;
    // From i = 0 on the size stays within 0.8, as the exponential starts at 1 and falls. That
    // keeps the samples far from the 99.0f the tests put into their buffers beforehand.
    return static_cast<float> (0.8 * std::exp (-0.002 * i) * std::sin (0.05 * i + 0.3 * std::sin (0.011 * i)));
}

/** What happens to both players before a block. */
using PlayerEdit = std::function<void (SamplePlayerState&)>;

// One run of the sample player, with an optional edit that both players get just before it. An
// empty edit stands for none, and the tests check for that first, because calling an empty
// std::function throws.
struct Block
{
    int frames;
    PlayerEdit before;
};

// One passage for both players. The data is a function, not a finished object, so that each test
// builds its own copy: withOwnRight writes into what it is given and would otherwise spoil the
// mono passages. The start is a fraction of the sample, 1.0f being its last sample.
struct RunCase
{
    const char* label;
    std::function<std::shared_ptr<SamplePlaybackData>()> data;
    PlayerEdit setup;
    double hz;
    float start;
    std::vector<Block> blocks;
    bool sounds = true; ///< false: the passage is silent (a pitch that is not a number)
};

// The flag is set by hand here, so it has to be true of the rows: the run may then read the left
// row alone. Whoever changes a row afterwards must clear it, as withOwnRight does.
std::shared_ptr<SamplePlaybackData> monoSample (int mode, int length = 700)
{
    auto data = sampletest::sample (length, mode, wobble);
    data->identicalChannels = true;
    return data;
}

// The zones' frame numbers count within rows of the given length. Most cases keep inside the
// default 4000; one passes 1200 for a zone that ends at 1800 on purpose.
std::shared_ptr<SamplePlaybackData> monoZones (std::vector<velmor::SampleZone> zones, int length = 4000)
{
    auto data = zonetest::instrument (length, wobble, std::move (zones));
    data->identicalChannels = true;
    return data;
}

// Starts from the fixture's plain zone and sets the loop alone. Nothing is checked here: the
// callers keep the loop inside the zone and the crossfade no longer than the stretch before the
// loop, for example 300 frames of crossfade in a zone from 2000 with its loop from 2400.
velmor::SampleZone loopedZone (int first, int end, int loopStart, int loopEnd, int crossfade)
{
    auto z = zonetest::plainZone (first, end);
    z.loopStart = loopStart;
    z.loopEnd = loopEnd;
    z.crossfade = crossfade;
    return z;
}

// Blocks of these lengths without edits; withEdit adds an edit to one of them afterwards.
std::vector<Block> sizes (std::initializer_list<int> frames)
{
    std::vector<Block> blocks;
    for (const int n : frames)
        blocks.push_back ({ n, {} });
    return blocks;
}

// Takes the blocks by value and hands them back, so calls can be nested to put edits on several
// blocks. The index at counts from 0 and must be below the number of blocks, as it is not checked.
// A second edit for the same block replaces the first.
std::vector<Block> withEdit (std::vector<Block> blocks, size_t at, PlayerEdit edit)
{
    blocks[at].before = std::move (edit);
    return blocks;
}

// Works on a player before its first sample or between two blocks, as a case needs. True picks the
// six-band model and false the eight-band one; the coarse setting is the same 3.0f in all the
// cases that come through here.
void resonate (SamplePlayerState& p, bool sixBands, float mix, float resonance, float inharmonicity)
{
    p.resonator.setModel (sixBands);
    p.resonator.mix = mix;
    p.resonator.resonance = resonance;
    p.resonator.coarse = 3.0f;
    p.resonator.inharmonicity = inharmonicity;
}

// A releaseClock below 0 means that the key is still held, and 0.0 starts the release. The check
// keeps a second release from setting a running clock back to its start.
void release (SamplePlayerState& p)
{
    if (p.zone.releaseClock < 0.0)
        p.zone.releaseClock = 0.0;
}

// The passages that the mono test plays as they are and sideCases plays again on two different
// rows. The list is built on the first call and then kept, so references to its cases stay valid
// between calls. Cases that begin with "hostile" give the player values no sound bank should hold.
const std::vector<RunCase>& runCases()
{
    // 800 samples in all, more than the 700 frames of a default monoSample. The lengths mix single
    // samples and tiny runs with ones just past 64 and 128 and with longer ones, so the state is
    // handed from run to run at many places. The edits below count these blocks from 0.
    const auto mixed = sizes ({ 1, 7, 64, 2, 129, 33, 256, 5, 300, 3 });
    static const std::vector<RunCase> cases{
        { "once from the start, past the end", [] { return monoSample (0); }, {}, 440.0, 0.0f, mixed },
        { "once from the last sample", [] { return monoSample (1); }, {}, 440.0, 1.0f, sizes ({ 1, 2, 40 }) },
        { "loop from the middle at a fractional step", [] { return monoSample (3); }, {}, 523.25, 0.5f, mixed },
        { "an unknown mode plays once", [] { return monoSample (7); }, {}, 311.0, 0.25f, mixed },
        { "a short sample looping again and again at a fractional step",
          [] { return monoSample (3, 37); },
          {},
          611.0,
          0.4f,
          mixed },
        { "loop with the level and sample gains (a negative gain)",
          []
          {
              // A negative gain also turns the sign of the zeros in the sample, so the bits of the
              // silent stretch depend on it too.
              auto d = monoSample (3);
              d->gain = -0.6f;
              return d;
          },
          [] (SamplePlayerState& p)
          {
              // Several gains at once, with values that do not round to simple fractions: a run
              // that leaves one out, or multiplies in another order than the calls, can end up
              // with other last bits.
              p.controls.lumenActive = true;
              p.controls.lumenPercent[1] = 40.0f;
              p.controls.levelGain = 0.7;
              p.controls.applySampleGain = true;
          },
          880.0,
          0.1f,
          mixed },
        { "loop through the six-band resonator",
          [] { return monoSample (3); },
          [] (SamplePlayerState& p) { resonate (p, true, 0.8f, 0.9f, 0.2f); },
          440.0,
          0.0f,
          mixed },
        { "loop through the eight-band resonator",
          [] { return monoSample (3); },
          [] (SamplePlayerState& p) { resonate (p, false, 1.0f, 0.7f, -0.4f); },
          300.0,
          0.0f,
          mixed },
        { "a sample that ends rings out in the six-band resonator until its states flush",
          [] { return monoSample (0, 200); },
          [] (SamplePlayerState& p) { resonate (p, true, 1.0f, 0.0f, 0.0f); },
          440.0,
          0.0f,
          sizes ({ 256, 1000, 1000, 1000, 1000, 1000, 1000, 1000 }) },
        { "the resonator switches model, mix and setting between runs",
          [] { return monoSample (3); },
          [] (SamplePlayerState& p) { resonate (p, false, 0.5f, 0.6f, 0.0f); },
          440.0,
          0.0f,
          withEdit (withEdit (withEdit (mixed, 3, [] (SamplePlayerState& p) { p.resonator.setModel (true); }),
                              5,
                              [] (SamplePlayerState& p) { p.resonator.mix = 0.0f; }),
                    7,
                    [] (SamplePlayerState& p)
                    {
                        // By now the edits have set the six-band model before block 3 and a mix of
                        // 0 before block 5. Blocks 5 and 6, 33 + 256 = 289 samples, play at that
                        // mix, and this one brings the resonator back with another resonance.
                        p.resonator.mix = 0.3f;
                        p.resonator.resonance = 1.0f;
                    }) },
        { "a forward loop with a crossfade and a second zone",
          []
          {
              // Lies on the second half of the rows with a loop and a crossfade of its own, so two
              // voices that read different places have to be mixed as the calls mix them.
              auto upper = loopedZone (2000, 4000, 2400, 3600, 300);
              return monoZones ({ loopedZone (0, 2000, 500, 1500, 100), upper });
          },
          {},
          440.0,
          0.0f,
          mixed },
        { "ping-pong, an attack and an end fade",
          []
          {
              auto z = loopedZone (0, 3000, 700, 1300, 0);
              z.pingPong = true;
              // 0.004 s is 192 samples at 48000, which falls inside the 129-sample block covering
              // samples 74 to 202. A change in the attack thus comes within a run and not on its
              // edge.
              z.attackSeconds = 0.004f;
              auto tail = zonetest::plainZone (3000, 3900);
              tail.tailAudible = true;
              return monoZones ({ z, tail });
          },
          {},
          600.0,
          0.0f,
          mixed },
        { "the loop seam's correction after a loop",
          []
          {
              auto z = loopedZone (0, 3000, 200, 500, 0);
              z.declickSamples = 40.0f;
              // The jump has to be the same on both channels here, because the passage is marked
              // as having identical channels. For the stereo tests withOwnRight works out another
              // value for the right.
              z.loopJumpLeft = z.loopJumpRight = 0.3f;
              return monoZones ({ z });
          },
          {},
          440.0,
          0.0f,
          mixed },
        { "a key release with a release sample and a zone release",
          []
          {
              auto z = loopedZone (0, 3500, 400, 1400, 50);
              // 0.01 s is 480 samples. The key goes up before block 4, after 74 samples, so this
              // length runs out near sample 554, inside the 300-sample block that covers samples
              // 497 to 796.
              z.releaseSeconds = 0.01f;
              z.releaseStart = 2000;
              return monoZones ({ z });
          },
          {},
          440.0,
          0.0f,
          withEdit (mixed, 4, release) },
        { "the envelope override with its release",
          [] { return monoZones ({ loopedZone (0, 3500, 400, 1400, 0) }); },
          [] (SamplePlayerState& p) {
              p.zone.envelopeOverride = { true, 0.002f, 0.01f, 0.4f, 0.005f };
          },
          440.0,
          0.0f,
          withEdit (mixed, 5, release) },
        { "a zone change lets the matching voice go on",
          [] { return monoZones ({ loopedZone (0, 3500, 400, 1400, 0) }); },
          {},
          500.0,
          0.3f,
          withEdit (mixed, 3, [] (SamplePlayerState& p) { p.zone.zonesChanged = true; }) },
        { "two unlooped zones read to their last samples at a fractional step, one ending at the rows' end",
          [] {
              // The second zone ends at frame 4000, which is also the length of the rows. A read
              // between two frames that looks one frame ahead has nothing there beyond frame 3999,
              // so the run must treat the edge just as the calls do.
              return monoZones ({ zonetest::plainZone (100, 2100), zonetest::plainZone (2100, 4000) });
          },
          {},
          523.25,
          0.9f,
          mixed },
        { "a short forward loop wrapping again and again at a fractional step",
          [] { return monoZones ({ loopedZone (0, 3000, 1000, 1012, 0) }); },
          {},
          611.0,
          0.98f,
          mixed },
        { "hostile: an unlooped zone whose end lies past the rows",
          [] { return monoZones ({ zonetest::plainZone (600, 1800) }, 1200); },
          {},
          523.25,
          0.3f,
          mixed },
        { "hostile: a negative pitch walks back past the rows' first sample",
          [] { return monoZones ({ zonetest::plainZone (200, 3000) }); },
          {},
          -523.25,
          0.0f,
          mixed },
        { "zones through the six-band resonator",
          [] { return monoZones ({ loopedZone (0, 3500, 400, 1400, 80) }); },
          [] (SamplePlayerState& p) { resonate (p, true, 0.6f, 0.8f, 0.0f); },
          440.0,
          0.0f,
          mixed },
        { "hostile: a negative root plays a backward step from the start again and again",
          []
          {
              auto d = monoSample (3);
              // With a pitch of 440.0 the ratio to this root is -1, so the position moves backward
              // and leaves the loop at its start instead of its end.
              d->rootFrequency = -440.0;
              return d;
          },
          {},
          440.0,
          0.5f,
          mixed },
        { "hostile: a pitch that is not a number",
          [] { return monoSample (3); },
          {},
          std::nan (""),
          0.0f,
          sizes ({ 5, 64 }),
          false },
        { "hostile: a zone with no usable rate beside one that plays",
          []
          {
              auto broken = loopedZone (0, 2000, 500, 1500, 0);
              // A rate of 0 leaves this zone without a usable step. The zone beside it must still
              // be heard, which is why the case keeps sounds at true.
              broken.rate = 0.0;
              return monoZones ({ broken, loopedZone (0, 3500, 400, 1400, 0) });
          },
          {},
          440.0,
          0.0f,
          mixed },
        { "hostile: zones at a NaN pitch, one of them with no usable rate",
          []
          {
              auto broken = loopedZone (0, 2000, 500, 1500, 0);
              // The same pair of zones, but now the pitch is not a number, so the good zone has no
              // usable step either. The case expects silence and passes false for sounds.
              broken.rate = 0.0;
              return monoZones ({ broken, loopedZone (0, 3500, 400, 1400, 0) });
          },
          {},
          std::nan (""),
          0.0f,
          sizes ({ 5, 64, 300 }),
          false },
        { "two different rows are played call by call",
          []
          {
              auto d = sampletest::sample (700, 3, wobble);
              // One frame that differs is enough to make these two different rows. The
              // identicalChannels flag is not set here as monoSample sets it, so the run may not
              // take the left row for both.
              d->channels[1][10] = 0.9f;
              return d;
          },
          [] (SamplePlayerState& p) { resonate (p, false, 0.5f, 0.5f, 0.0f); },
          440.0,
          0.0f,
          mixed },
        { "the grain clock is played call by call",
          []
          {
              auto d = monoSample (velmor::grainClockSampleMode);
              // 200 grains per second is one every 240 samples, and 5 ms is 240 samples as well,
              // so the 800 samples of the passage see several grains come and go. The random pan
              // gives equal rows a side signal all the same.
              d->settings.grainsPerSecond = 200.0f;
              d->settings.grainLengthMs = 5.0f;
              d->settings.grainPanRandom = 0.8f;
              return d;
          },
          {},
          440.0,
          0.0f,
          mixed },
    };
    return cases;
}

/** The first lasting field where the two players differ, or empty. The
    resonator's right channel is compared after both have taken a stereo
    call (the run lets it follow the left until then). */
std::string firstDifference (const SamplePlayerState& a, const SamplePlayerState& b)
{
    // Compares the bytes, so a NaN equals the same NaN and 0.0 differs from -0.0. The size comes
    // from the first argument, so both must have the same type; here they are the same field of
    // two players.
    const auto same = [] (const auto& x, const auto& y) { return std::memcmp (&x, &y, sizeof (x)) == 0; };
    if (!same (a.position, b.position))
        return "the position";
    if (bitsOf (a.sideOutput) != bitsOf (b.sideOutput))
        return "the side output";
    const auto& za = a.zone;
    const auto& zb = b.zone;
    if (za.voiceCount != zb.voiceCount || !same (za.zoneClock, zb.zoneClock) ||
        !same (za.releaseClock, zb.releaseClock))
        return "the zone clocks";
    // The counts are known to be equal at this point. Voices past the count are left out, and a
    // negative count compares none; without the max the loop would still end, but the rule would
    // be less plain.
    for (int v = 0; v < std::max (za.voiceCount, 0); ++v)
    {
        const auto& x = za.voices[static_cast<size_t> (v)];
        const auto& y = zb.voices[static_cast<size_t> (v)];
        if (!same (x.position, y.position) || x.direction != y.direction || x.looped != y.looped ||
            !same (x.releaseGain, y.releaseGain) || !same (x.releasePosition, y.releasePosition) ||
            !same (x.step, y.step))
            return "zone voice " + std::to_string (v);
    }
    const auto& ra = a.resonator;
    const auto& rb = b.resonator;
    // Looks at both models' states on both channels, whichever model is set: the modal resonators
    // belong to the six bands and the band filters to the eight. A run that disturbs the model it
    // does not use is found out too.
    for (size_t c = 0; c < 2; ++c)
    {
        for (size_t k = 0; k < ra.modalResonators[c].size(); ++k)
            if (!same (ra.modalResonators[c][k].ic1, rb.modalResonators[c][k].ic1) ||
                !same (ra.modalResonators[c][k].ic2, rb.modalResonators[c][k].ic2))
                return "modal state " + std::to_string (k) + " of channel " + std::to_string (c);
        for (size_t k = 0; k < ra.bandFilters[c].size(); ++k)
            if (!same (ra.bandFilters[c][k].ic1eq, rb.bandFilters[c][k].ic1eq) ||
                !same (ra.bandFilters[c][k].ic2eq, rb.bandFilters[c][k].ic2eq))
                return "band state " + std::to_string (k) + " of channel " + std::to_string (c);
    }
    return {};
}

// The parameter is an index into runCases(), so a test's name shows no more than a number. That is
// why the messages below carry the case's label.
class MonoSampleRun : public ::testing::TestWithParam<size_t>
{
};

// Two players get the same setup and the same edits and read the same data. One renders a block at
// a time through renderSamplePlayerRun, the other makes one renderSamplePlayer call per sample,
// and the bits are compared as they go.
TEST_P (MonoSampleRun, TheRunPlaysWhatItsCallsPlay)
{
    const auto& c = runCases()[GetParam()];
    const auto data = c.data();
    auto byRun = sampletest::player();
    auto byCall = sampletest::player();
    if (c.setup)
    {
        c.setup (byRun);
        c.setup (byCall);
    }

    // These arguments must stay the same as those in the braces of the renderSamplePlayerRun call
    // below: pitch, rate, start, 0.8f, 69 and the rest. A change to one side alone makes the two
    // players play different passages.
    const auto call = [&] (SamplePlayerState& p)
    { return velmor::renderSamplePlayer (p, *data, c.hz, rate, c.start, 0.8f, 69, {}, 0.0, true, false); };

    std::vector<float> run;
    float peak = 0.0f;
    for (size_t b = 0; b < c.blocks.size(); ++b)
    {
        const auto& block = c.blocks[b];
        if (block.before)
        {
            block.before (byRun);
            block.before (byCall);
        }
        // 99.0f lies far outside what the passages play, so a sample the run leaves unwritten
        // shows up as a difference instead of passing as silence or as the block before.
        run.assign (static_cast<size_t> (block.frames), 99.0f);
        // No side buffer is given, so the run writes the mid samples alone. Its side can then be
        // checked just once per block, by the value it leaves in sideOutput.
        velmor::renderSamplePlayerRun (
            byRun, *data, { c.hz, rate, c.start, 0.8f, 69, {}, 0.0, true }, run.data(), nullptr, block.frames);
        // The calls catch up with the run one sample at a time. The comparison is an ASSERT
        // because the state carries over: after the first difference the later samples would
        // differ as a consequence and say nothing new.
        for (int k = 0; k < block.frames; ++k)
        {
            const float y = call (byCall);
            ASSERT_EQ (bitsOf (run[static_cast<size_t> (k)]), bitsOf (y))
                << c.label << ": block " << b << ", sample " << k << ": " << run[static_cast<size_t> (k)] << " against "
                << y;
            // Taken from the calls, which are the reference, so that the check after the blocks
            // says whether the passage itself was heard.
            peak = std::max (peak, std::abs (y));
        }
        ASSERT_EQ (bitsOf (byRun.sideOutput), bitsOf (byCall.sideOutput)) << c.label << ": block " << b;
    }
    // Two silent players would agree on everything, so an audible passage has to reach a peak
    // above 0.001. The cases marked as silent must stay at exactly 0.
    if (c.sounds)
        EXPECT_GT (peak, 1.0e-3f) << c.label << ": the passage should sound";
    else
        EXPECT_EQ (peak, 0.0f) << c.label << ": the passage should be silent";

    // Calls after the runs: the run's player goes on as the other does.
    for (int k = 0; k < 64; ++k)
        ASSERT_EQ (bitsOf (call (byRun)), bitsOf (call (byCall))) << c.label << ": call " << k << " after the runs";
    // The states are compared here and not after each block: a mono run may leave the right
    // channel's states behind the left's, and the 64 calls above have brought them up to date on
    // both players.
    const auto difference = firstDifference (byRun, byCall);
    EXPECT_TRUE (difference.empty()) << c.label << ": " << difference;
}

// The end of the range comes from the list, so a case added to runCases() gets its test without a
// change here.
INSTANTIATE_TEST_SUITE_P (Cases, MonoSampleRun, ::testing::Range<size_t> (0, runCases().size()));

TEST (MonoSampleRun, TheResonatorsPortableAndWideRunsGiveTheSameBits)
{
    // Whichever form the processor takes, the other must agree with it:
    // both models, a ringing stretch and the flush of decayed states.
    const bool wide = velmor::sampleResonatorWideRuns;
    for (const bool sixBands : { false, true })
    {
        // 400 samples of sound, then 5600 of silence in which the bands ring out. The 24 runs of
        // 250 cover the 6000 samples exactly, so no run has to be cut short.
        std::vector<float> input (6000, 0.0f);
        for (size_t i = 0; i < 400; ++i)
            input[i] = wobble (static_cast<int> (i));
        std::vector<float> outputs[2];
        velmor::SampleResonatorBank banks[2];
        for (int form = 0; form < 2; ++form)
        {
            // A global that the banks look at when they run, which is why it is set before each
            // pass and why its old value was kept above.
            velmor::sampleResonatorWideRuns = form == 1;
            auto& bank = banks[form];
            bank.setModel (sixBands);
            bank.mix = 0.9f;
            bank.resonance = 0.0f; // the lowest Q: the ringing decays into the flush within the run
            bank.inharmonicity = 0.1f;
            outputs[form] = input;
            for (size_t at = 0; at < input.size(); at += 250)
                bank.processMonoRun (outputs[form].data() + at, 250, 261.6, rate);
        }
        // Put back before the assertions: a failed ASSERT leaves the test at once, and the flag
        // would then stay changed for the tests that follow.
        velmor::sampleResonatorWideRuns = wide;
        for (size_t i = 0; i < input.size(); ++i)
            ASSERT_EQ (bitsOf (outputs[0][i]), bitsOf (outputs[1][i])) << sixBands << ", sample " << i;
        for (size_t k = 0; k < banks[0].modalResonators[0].size(); ++k)
            EXPECT_EQ (std::bit_cast<uint64_t> (banks[0].modalResonators[0][k].ic1),
                       std::bit_cast<uint64_t> (banks[1].modalResonators[0][k].ic1));
        for (size_t k = 0; k < banks[0].bandFilters[0].size(); ++k)
            EXPECT_EQ (bitsOf (banks[0].bandFilters[0][k].ic1eq), bitsOf (banks[1].bandFilters[0][k].ic1eq));
        // Asks for exactly 0.0 and not just a small value. That shows that the flush took place
        // within the input; otherwise the two forms would have been compared on the ringing alone.
        EXPECT_EQ (sixBands ? banks[0].modalResonators[0][0].ic1 : banks[0].bandFilters[0][0].ic1eq, 0.0)
            << sixBands << ": the states should have decayed into the flush";
        // Sample 100 lies in the sounding part of the input. If the bank passed its input through
        // unchanged, the two forms would agree without having been tested.
        EXPECT_NE (outputs[0][100], input[100]) << sixBands << ": the bank should colour the input";
    }
}

/** A passage of the bank's mono runs: the model, the input, the run
    lengths (cycled over the input) and the states the bank starts from. */
struct ResonatorChunkCase
{
    const char* label;
    bool sixBands;
    // Must give the same value whenever it is asked for the same index: the pair test reads the
    // input a second time for its plain steps, after the paired run has written over its buffer.
    std::function<float (int)> input;
    int length;
    // When the list is used up it starts again, and the last run is cut to what is left. With {
    // 64, 77 } over 400 samples the sixth run is cut to 400 - 346 = 54.
    std::vector<int> runs;
    float resonance = 0.8f;
    /** Every band's two states on both channels, set after the bank's first
        call (0, 0: left as that call leaves them; the eight bands take them
        as floats). */
    std::array<double, 2> startStates{};
    /** The six bands' top two (4 and 5) states instead, where set: lanes of
        their own in the wide forms. */
    std::array<double, 2> topStartStates{};
};

// Builds the list anew on each call and returns it by value. ResonatorChunks therefore copies the
// case it wants, and ResonatorPairs keeps the whole list while it points into it. The order counts
// as well: modalPairCases picks some six-band cases by their place, so a case put in between moves
// them.
std::vector<ResonatorChunkCase> resonatorChunkCases()
{
    const auto tone = [] (int i)
    { return static_cast<float> (0.6 * std::sin (0.031 * i) + 0.2 * std::sin (0.17 * i)); };
    const auto silence = [] (int) { return 0.0f; };
    // Asks in this order, so an index that fits two of the patterns takes the first. A NaN comes
    // at sample 5, an infinity at 7 and a subnormal value at 11, all within the first run of 70.
    const auto awkward = [tone] (int i)
    {
        if (i % 97 == 5)
            return std::numeric_limits<float>::quiet_NaN();
        if (i % 89 == 7)
            return std::numeric_limits<float>::infinity();
        if (i % 83 == 11)
            return 1.0e-41f;
        return tone (i);
    };
    // The largest float is about 3.4e38, so two of these added with the same sign already overflow
    // a float. The signs go minus, plus, plus, so neighbours both add up and cancel.
    const auto loud = [] (int i) { return (i % 3 == 0 ? -3.0e38f : 3.0e38f); };
    std::vector<ResonatorChunkCase> cases;
    // Gives five cases for the six bands and then the same five for the eight. The six-band ones
    // take places 0 to 4 of the list, which modalPairCases counts on.
    for (const bool six : { true, false })
    {
        // Runs of every length around the chunk of 64 and its groups of 4 and 8.
        cases.push_back ({ "a held tone in runs across the chunk edges",
                           six,
                           tone,
                           1200,
                           { 1, 3, 4, 5, 7, 8, 9, 63, 64, 65, 128, 130, 257 } });
        // The ringing falls into the flush inside a chunk: that chunk is stepped again.
        cases.push_back ({ "a burst that decays into the flush",
                           six,
                           [] (int i) { return i < 90 ? 0.5f : 0.0f; },
                           9000,
                           { 250 },
                           0.0f });
        // The runs cover samples 0 to 63 and 64 to 163, so the tone, which sets in at sample 150,
        // begins in the middle of the second run and out of complete silence.
        cases.push_back (
            { "zeros, then a tone", six, [tone] (int i) { return i < 150 ? 0.0f : tone (i); }, 600, { 64, 100 } });
        // 70 is one chunk of 64 and 6 samples more, 130 is two chunks and 2 more. The odd values
        // thus meet the whole chunks as well as the leftovers behind them.
        cases.push_back ({ "non-finite and subnormal inputs", six, awkward, 700, { 70, 130 } });
        cases.push_back ({ "inputs near the largest float", six, loud, 400, { 64, 77 } });
    }
    // Faint ringing with nothing else sounding: a state that passes under
    // the floor inside a chunk is flushed, silencing its band.
    cases.push_back ({ "six bands: faint ringing that passes under the floor",
                       true,
                       silence,
                       3000,
                       { 64, 100 },
                       0.5f,
                       { 2.0e-27, 2.0e-27 } });
    // The bottom four bands start at 1.0e-24, 500 times above the 2.0e-27 of the top two, so that
    // the top two alone begin near the floor. A check that looks at the lanes of the bottom four
    // and forgets the others would be caught here.
    cases.push_back ({ "six bands: faint ringing in the top two bands only",
                       true,
                       silence,
                       3000,
                       { 64, 100 },
                       0.5f,
                       { 1.0e-24, 1.0e-24 },
                       { 2.0e-27, 2.0e-27 } });
    // The same the other way round: now the bottom four bands begin near the floor and the top two
    // well above it.
    cases.push_back ({ "six bands: faint ringing in the bottom four bands only",
                       true,
                       silence,
                       3000,
                       { 64, 100 },
                       0.5f,
                       { 2.0e-27, 2.0e-27 },
                       { 1.0e-24, 1.0e-24 } });
    cases.push_back ({ "eight bands: faint ringing that passes under the floor",
                       false,
                       silence,
                       3000,
                       { 64, 100 },
                       0.9f,
                       { 4.0e-37, 4.0e-37 } });
    // States far above the unflushed steps' bound: finite after the run's
    // first (plain) step, then 2l overflows inside the chunk.
    // The unflushed steps from the first chunk on.
    cases.push_back ({ "six bands: a tone over ringing states",
                       true,
                       tone,
                       1200,
                       { 64, 1, 130, 7, 257 },
                       0.8f,
                       { 1.0e-3, -2.0e-3 } });
    cases.push_back ({ "six bands: states near overflow", true, tone, 200, { 64, 40 }, 0.8f, { 7.0e307, -6.0e307 } });
    // The hex form 0x1p791 is exactly 2 to the power 791, so no decimal rounding can move the
    // start state to the other side of the bound that the label speaks of.
    cases.push_back (
        { "six bands: states just above the bound", true, tone, 200, { 64, 40 }, 0.8f, { 0x1p791, 0x1p791 } });
    // One state just below overflow, the other small: 2l overflows in the
    // first step while b stays finite, so only the plain steps' state goes
    // to infinity.
    cases.push_back ({ "six bands: the bottom four bands near overflow",
                       true,
                       tone,
                       200,
                       { 64, 40 },
                       0.8f,
                       { 1.0e-3, -1.2e308 },
                       { 1.0e-3, 1.0e-3 } });
    // The twin of the case above, with the large state in the top two bands. Twice -1.2e308 is
    // -2.4e308, beyond the largest double of about 1.8e308, while the state itself is still
    // finite.
    cases.push_back ({ "six bands: the top two bands near overflow",
                       true,
                       tone,
                       200,
                       { 64, 40 },
                       0.8f,
                       { 1.0e-3, 1.0e-3 },
                       { 1.0e-3, -1.2e308 } });
    // The eight bands hold floats, so their large states are of another order: -1.5e38 still fits
    // below the float limit of about 3.4e38, where the six-band figures would not.
    cases.push_back ({ "eight bands: states near overflow", false, tone, 200, { 64, 40 }, 0.0f, { -1.5e38, -1.5e38 } });
    cases.push_back (
        { "eight bands: states just above the bound", false, tone, 200, { 64, 40 }, 0.8f, { 0x1p125, 0x1p125 } });
    return cases;
}

class ResonatorChunks : public ::testing::TestWithParam<size_t>
{
};

/** The bank a case starts from at pitch hz: its model and settings, one
    call, then the case's start states (if any) on both channels. */
void startBank (velmor::SampleResonatorBank& bank, const ResonatorChunkCase& c, double hz)
{
    // Used by the chunk test and by the pair test, so that both begin a case in the same way. It
    // does not set the coarse control, which stays as a new bank has it.
    bank.setModel (c.sixBands);
    bank.mix = 0.9f;
    bank.resonance = c.resonance;
    bank.inharmonicity = 0.1f;
    // One sample of silence makes the bank take up its model, pitch and settings before the states
    // are written. The pair test needs this above all: runModalWidePair is handed the resonators
    // and the mix but no pitch, so the coefficients must already be in place.
    float first = 0.0f;
    bank.processMonoRun (&first, 1, hz, rate);
    // Two zeros mean that the case has no start states. The top two bands' own states are then not
    // looked at either, so a case that sets topStartStates has to set startStates as well.
    if (c.startStates == std::array<double, 2>{})
        return;
    const bool topOwn = c.topStartStates != std::array<double, 2>{};
    for (auto& channel : bank.modalResonators)
        for (size_t k = 0; k < channel.size(); ++k)
        {
            // Bands 4 and 5 take the states of their own if the case gives any; otherwise all six
            // bands start alike.
            const auto& states = topOwn && k >= 4 ? c.topStartStates : c.startStates;
            channel[k].ic1 = states[0];
            channel[k].ic2 = states[1];
        }
    for (auto& channel : bank.bandFilters)
        for (auto& f : channel)
        {
            f.ic1eq = static_cast<float> (c.startStates[0]);
            f.ic2eq = static_cast<float> (c.startStates[1]);
        }
}

// Plays one case three times on three new banks, each time with another form of the steps, and
// then holds the second and third against the first. The run lengths are the same in all three, so
// nothing but the form can make a difference.
TEST_P (ResonatorChunks, EveryFormGivesThePlainStepsBits)
{
    // The portable form, the wide form with every chunk flushed, and the
    // wide form with its unflushed chunks: outputs and states bit for bit.
    const auto c = resonatorChunkCases()[GetParam()];
    // The two flags as they stand now tell what this processor takes. They serve twice: as the
    // upper limit for each form below, and as the values to put back afterwards.
    const bool wide = velmor::sampleResonatorWideRuns;
    const bool fused = velmor::sampleResonatorFusedSteps;
    struct Form
    {
        bool wideRuns;
        bool fusedSteps;
    };
    const Form forms[] = { { false, false }, { true, false }, { true, true } };
    std::vector<float> outputs[3];
    velmor::SampleResonatorBank banks[3];
    for (size_t form = 0; form < 3; ++form)
    {
        // A flag is raised only where it was raised to begin with. On a processor without the wide
        // steps all three passes therefore take the portable form and agree with one another.
        velmor::sampleResonatorWideRuns = forms[form].wideRuns && wide;
        velmor::sampleResonatorFusedSteps = forms[form].fusedSteps && fused;
        auto& bank = banks[form];
        startBank (bank, c, 261.6);
        auto& out = outputs[form];
        out.resize (static_cast<size_t> (c.length));
        for (int i = 0; i < c.length; ++i)
            out[static_cast<size_t> (i)] = c.input (i);
        // Here at is the first sample of the run and r counts the runs, whose lengths it picks in
        // turn. The output buffer already holds the input, as the bank works in place.
        for (int at = 0, r = 0; at < c.length; ++r)
        {
            const int frames = std::min (c.runs[static_cast<size_t> (r) % c.runs.size()], c.length - at);
            bank.processMonoRun (out.data() + at, frames, 261.6, rate);
            at += frames;
        }
    }
    // As in the test above, the flags go back before the first ASSERT can leave the test.
    velmor::sampleResonatorWideRuns = wide;
    velmor::sampleResonatorFusedSteps = fused;

    for (size_t form = 1; form < 3; ++form)
    {
        for (size_t i = 0; i < outputs[0].size(); ++i)
            ASSERT_EQ (bitsOf (outputs[0][i]), bitsOf (outputs[form][i]))
                << c.label << ", form " << form << ", sample " << i;
        // The left channel is enough here. All the runs were mono, and after those the right
        // channel's states need not be up to date until a stereo call asks for them.
        for (size_t k = 0; k < banks[0].modalResonators[0].size(); ++k)
        {
            EXPECT_EQ (std::bit_cast<uint64_t> (banks[0].modalResonators[0][k].ic1),
                       std::bit_cast<uint64_t> (banks[form].modalResonators[0][k].ic1))
                << c.label << ", form " << form << ", band " << k;
            EXPECT_EQ (std::bit_cast<uint64_t> (banks[0].modalResonators[0][k].ic2),
                       std::bit_cast<uint64_t> (banks[form].modalResonators[0][k].ic2))
                << c.label << ", form " << form << ", band " << k;
        }
        for (size_t k = 0; k < banks[0].bandFilters[0].size(); ++k)
        {
            EXPECT_EQ (bitsOf (banks[0].bandFilters[0][k].ic1eq), bitsOf (banks[form].bandFilters[0][k].ic1eq))
                << c.label << ", form " << form << ", band " << k;
            EXPECT_EQ (bitsOf (banks[0].bandFilters[0][k].ic2eq), bitsOf (banks[form].bandFilters[0][k].ic2eq))
                << c.label << ", form " << form << ", band " << k;
        }
    }
}

INSTANTIATE_TEST_SUITE_P (Cases, ResonatorChunks, ::testing::Range<size_t> (0, resonatorChunkCases().size()));

#if VELMOR_RESONATOR_WIDE
/** Two six-band cases stepped as a pair at different pitches: a tone over
    ringing states (whose chunks take the unflushed steps from the first
    on) beside each six-band case and each case beside it, each case beside
    itself, and two pairs of cases whose chunks are both refused. */
std::vector<std::pair<size_t, size_t>> modalPairCases()
{
    std::vector<size_t> six;
    const auto cases = resonatorChunkCases();
    size_t ringing = 0;
    for (size_t i = 0; i < cases.size(); ++i)
        if (cases[i].sixBands)
        {
            six.push_back (i);
            // Finds its case by the label, so this text and the label in resonatorChunkCases()
            // have to be changed together.
            if (std::string (cases[i].label) == "six bands: a tone over ringing states")
                ringing = i;
        }
    std::vector<std::pair<size_t, size_t>> pairs;
    for (const size_t i : six)
    {
        // The ringing case leads beside each six-band case, itself included. The pairs the other
        // way round and of a case with itself are then left out for the ringing case, because they
        // would repeat that same pair.
        pairs.emplace_back (ringing, i);
        if (i != ringing)
        {
            pairs.emplace_back (i, ringing);
            pairs.emplace_back (i, i);
        }
    }
    // These count among the six-band cases and not in the whole list: 0 to 4 come from the loop
    // over both models, 5 to 7 are the faint ringing, 8 is the tone over ringing states, 9 and 10
    // are the large states.
    pairs.emplace_back (six[1], six[5]);  // the burst beside the faint ringing
    pairs.emplace_back (six[9], six[10]); // states near overflow beside those above the bound
    return pairs;
}

class ResonatorPairs : public ::testing::TestWithParam<size_t>
{
};

TEST_P (ResonatorPairs, EachRunOfAPairGivesItsPlainStepsBits)
{
    // Each run of the pair against the plain steps on its own, call by
    // call: outputs and states bit for bit, with every chunk flushed and
    // with the unflushed chunks (where one run's chunk is refused, both
    // step again). The runs are cut as the first case cuts them.
    if (!velmor::sampleResonatorWideRuns)
        GTEST_SKIP() << "the processor has no AVX2 and FMA";
    // Kept in a local for the whole test, because c holds pointers into it.
    const auto cases = resonatorChunkCases();
    const auto [first, second] = modalPairCases()[GetParam()];
    const ResonatorChunkCase* c[2] = { &cases[first], &cases[second] };
    // Two pitches give the two runs different coefficients. Even a case paired with itself then
    // shows it if the steps of one run take something from its partner.
    const double pitches[2] = { 261.6, 392.0 };
    // Both runs advance together by the same number of frames, so the shorter case sets the length
    // and the longer one is played in part.
    const int length = std::min (c[0]->length, c[1]->length);
    const bool fused = velmor::sampleResonatorFusedSteps;
    for (const bool fusedSteps : { false, true })
    {
        velmor::sampleResonatorFusedSteps = fusedSteps && fused;
        velmor::SampleResonatorBank paired[2];
        velmor::SampleResonatorBank alone[2];
        std::vector<float> outputs[2];
        for (size_t r = 0; r < 2; ++r)
        {
            startBank (paired[r], *c[r], pitches[r]);
            // Copied after the start, so the plain steps set out from exactly the same states and
            // coefficients as the pair.
            alone[r] = paired[r];
            outputs[r].resize (static_cast<size_t> (length));
            for (int i = 0; i < length; ++i)
                outputs[r][static_cast<size_t> (i)] = c[r]->input (i);
        }
        for (int at = 0, run = 0; at < length; ++run)
        {
            const int frames = std::min (c[0]->runs[static_cast<size_t> (run) % c[0]->runs.size()], length - at);
            // Works in place on the left channel's resonators of both banks. The pointers already
            // stand at the start of this run, so the first index is 0 each time. From here on the
            // input is gone from the buffers.
            velmor::runModalWidePair ({ &paired[0].modalResonators[0], outputs[0].data() + at, paired[0].mix },
                                      { &paired[1].modalResonators[0], outputs[1].data() + at, paired[1].mix },
                                      0,
                                      frames);
            // After every run: a state that differs for a while (one form
            // overflowing, the other not) may agree again by the end.
            for (size_t r = 0; r < 2; ++r)
            {
                // Puts the place of a failure into words. The text after an assertion is built
                // only when it fails, so the strings cost nothing in the thousands of comparisons
                // that hold.
                const auto where = [&] (int i)
                {
                    return std::string (c[r]->label) + " beside " + c[1 - r]->label + ", partner " +
                           std::to_string (r) + ", fused " + std::to_string (fusedSteps) + ", sample " +
                           std::to_string (i);
                };
                for (int i = at; i < at + frames; ++i)
                {
                    // The input is asked for again, since the pair has written its output over the
                    // buffer. The plain steps get it on both channels, and the left answer is the
                    // one compared.
                    float left = c[r]->input (i);
                    float right = left;
                    alone[r].process (left, right, pitches[r], rate);
                    ASSERT_EQ (bitsOf (left), bitsOf (outputs[r][static_cast<size_t> (i)])) << where (i);
                }
                for (size_t k = 0; k < alone[r].modalResonators[0].size(); ++k)
                {
                    // Both banks have now played up to at + frames, so their states may be
                    // compared here: the plain steps go sample by sample through the same run
                    // before this loop.
                    const auto& a = alone[r].modalResonators[0][k];
                    const auto& p = paired[r].modalResonators[0][k];
                    ASSERT_EQ (std::bit_cast<uint64_t> (a.ic1), std::bit_cast<uint64_t> (p.ic1))
                        << where (at + frames) << ", band " << k;
                    ASSERT_EQ (std::bit_cast<uint64_t> (a.ic2), std::bit_cast<uint64_t> (p.ic2))
                        << where (at + frames) << ", band " << k;
                }
            }
            at += frames;
        }
    }
    velmor::sampleResonatorFusedSteps = fused;
}

INSTANTIATE_TEST_SUITE_P (Cases, ResonatorPairs, ::testing::Range<size_t> (0, modalPairCases().size()));
#endif

TEST (MonoSampleRun, TheResonatorsMonoRunMatchesEqualPairsWhateverItsRightChannelHolds)
{
    // A stereo history leaves the right channel's states apart from the
    // left's: the mono run must then still give the left's answers and the
    // right's as process would.
    for (const bool sixBands : { false, true })
    {
        velmor::SampleResonatorBank byRun;
        byRun.setModel (sixBands);
        byRun.mix = 0.7f;
        byRun.resonance = 0.8f;
        for (int i = 0; i < 50; ++i)
        {
            float l = wobble (i);
            // Another part of the wobble with another sign and size, so that the two channels'
            // states differ when the mono run begins.
            float r = -0.5f * wobble (i + 7);
            byRun.process (l, r, 330.0, rate);
        }
        // Copied with its history, so both banks enter the comparison with the same two sets of
        // states.
        auto byCall = byRun;

        std::vector<float> samples (200);
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = wobble (static_cast<int> (i) + 100);
        // Copied before the run, which writes its answers over the input.
        auto expected = samples;
        byRun.processMonoRun (samples.data(), static_cast<int> (samples.size()), 330.0, rate);
        for (size_t i = 0; i < expected.size(); ++i)
        {
            float l = expected[i];
            // A mono run stands for calls with the same sample on both channels, so that is what
            // the calls are given.
            float r = expected[i];
            byCall.process (l, r, 330.0, rate);
            ASSERT_EQ (bitsOf (samples[i]), bitsOf (l)) << sixBands << ", sample " << i;
        }

        // Then a stereo pair, which must see each channel's own states.
        float l1 = 0.2f, r1 = -0.3f, l2 = 0.2f, r2 = -0.3f;
        // This is the first call on byRun after the mono run that needs the right channel's
        // states, and so the moment at which any it had put off must be made good. Different
        // inputs on the two sides keep an answer of one channel from passing for the other's.
        byRun.process (l1, r1, 330.0, rate);
        byCall.process (l2, r2, 330.0, rate);
        EXPECT_EQ (bitsOf (l1), bitsOf (l2)) << sixBands;
        EXPECT_EQ (bitsOf (r1), bitsOf (r2)) << sixBands;
    }
}

/** The case's data with a right row of its own (another wobble, its own
    signed zeros) and, in zones, a right seam offset of its own. */
std::shared_ptr<SamplePlaybackData> withOwnRight (std::shared_ptr<SamplePlaybackData> data, size_t rightLength = 0)
{
    // Writes into the object it is given and hands the same pointer back, so the caller should
    // pass data made for the purpose. A rightLength of 0 gives the right row the length of the
    // left.
    auto& right = data->channels[1];
    const auto length = data->channels[0].size();
    right.resize (rightLength > 0 ? rightLength : length);
    // Takes every fifth value of the wobble from 17 on and wraps at the left row's length. With
    // 700 frames the signed zeros first appear at samples 57 to 64 of the right row and not at 300
    // to 339. The max keeps an empty left row from being a division by zero.
    for (size_t i = 0; i < right.size(); ++i)
        right[i] = -0.6f * wobble (static_cast<int> ((i * 5 + 17) % std::max<size_t> (length, 1)));
    // The rows are no longer the same, and with the flag left on a run would be free to play the
    // left one for both.
    data->identicalChannels = false;
    // A left jump of 0.3 gives -0.1 on the right, and one of 0 gives 0.05, so the two sides differ
    // even in zones that set no jump.
    for (auto& z : data->zones)
        z.loopJumpRight = -0.5f * z.loopJumpLeft + 0.05f;
    return data;
}

// Much like RunCase, but the label is a string of its own, because sideCases puts a prefix in
// front of the mono passages' labels and there is no literal to point to.
struct SideCase
{
    std::string label;
    std::function<std::shared_ptr<SamplePlaybackData>()> data;
    PlayerEdit setup;
    double hz;
    float start;
    std::vector<Block> blocks;
    bool sounds;
};

/** Every mono passage on two different rows, and rows of unequal length. */
std::vector<SideCase> sideCases()
{
    std::vector<SideCase> cases;
    for (const auto& c : runCases())
    {
        // Captured by value below, so the new function owns the builder and does not depend on the
        // loop's c. Each call makes new data, which withOwnRight may change freely.
        auto make = c.data;
        cases.push_back ({ std::string ("two rows: ") + c.label,
                           [make] { return withOwnRight (make()); },
                           c.setup,
                           c.hz,
                           c.start,
                           c.blocks,
                           c.sounds });
    }
    const auto mixed = sizes ({ 1, 7, 64, 2, 129, 33, 256, 5, 300, 3 });
    // The right row has 500 frames against 700 on the left, so a position that is good for one row
    // may lie past the end of the other.
    cases.push_back ({ "a shorter right row, looped (played call by call)",
                       [] { return withOwnRight (monoSample (3), 500); },
                       {},
                       440.0,
                       0.0f,
                       mixed,
                       true });
    // The zone runs to frame 3500 and its loop from 400 to 1400, while the right row stops at
    // 2000. The zone as a whole fits the left row alone.
    cases.push_back ({ "a shorter right row under zones",
                       [] { return withOwnRight (monoZones ({ loopedZone (0, 3500, 400, 1400, 80) }), 2000); },
                       {},
                       440.0,
                       0.0f,
                       mixed,
                       true });
    cases.push_back ({ "the loop seam's correction differs on the right",
                       []
                       {
                           auto z = loopedZone (0, 3000, 200, 500, 0);
                           z.declickSamples = 40.0f;
                           // Sets the left jump and leaves the right one to withOwnRight, which
                           // makes it -0.5 * 0.3 + 0.05 = -0.1.
                           z.loopJumpLeft = 0.3f;
                           return withOwnRight (monoZones ({ z }));
                       },
                       {},
                       440.0,
                       0.0f,
                       mixed,
                       true });
    return cases;
}

class SampleRunWithSide : public ::testing::TestWithParam<size_t>
{
};

// The stereo form of the mono test: the run now gets a side buffer too, and each of its samples is
// compared with the sideOutput that the matching call leaves behind.
TEST_P (SampleRunWithSide, TheRunPlaysWhatItsCallsPlayOnBothSides)
{
    // Unlike runCases(), sideCases() returns a new list each time, so it is kept here for as long
    // as c refers to one of its cases.
    const auto cases = sideCases();
    const auto& c = cases[GetParam()];
    const auto data = c.data();
    // With the flag still on the test would go through the mono path again and prove nothing about
    // the side.
    ASSERT_FALSE (data->identicalChannels);
    auto byRun = sampletest::player();
    auto byCall = sampletest::player();
    if (c.setup)
    {
        c.setup (byRun);
        c.setup (byCall);
    }

    const auto call = [&] (SamplePlayerState& p)
    { return velmor::renderSamplePlayer (p, *data, c.hz, rate, c.start, 0.8f, 69, {}, 0.0, true, false); };

    std::vector<float> mid;
    std::vector<float> side;
    float sidePeak = 0.0f;
    float peak = 0.0f;
    for (size_t b = 0; b < c.blocks.size(); ++b)
    {
        const auto& block = c.blocks[b];
        if (block.before)
        {
            block.before (byRun);
            block.before (byCall);
        }
        mid.assign (static_cast<size_t> (block.frames), 99.0f);
        side.assign (static_cast<size_t> (block.frames), 99.0f);
        // As in the mono test, the values in the braces have to match the arguments of the call
        // above.
        velmor::renderSamplePlayerRun (
            byRun, *data, { c.hz, rate, c.start, 0.8f, 69, {}, 0.0, true }, mid.data(), side.data(), block.frames);
        for (int k = 0; k < block.frames; ++k)
        {
            const auto i = static_cast<size_t> (k);
            // Comes before the side is read: the call puts this sample's side into sideOutput, and
            // the next call writes over it.
            const float y = call (byCall);
            ASSERT_EQ (bitsOf (mid[i]), bitsOf (y))
                << c.label << ": block " << b << ", sample " << k << ": " << mid[i] << " against " << y;
            ASSERT_EQ (bitsOf (side[i]), bitsOf (byCall.sideOutput))
                << c.label << ": block " << b << ", side " << k << ": " << side[i] << " against " << byCall.sideOutput;
            peak = std::max (peak, std::abs (y));
            sidePeak = std::max (sidePeak, std::abs (byCall.sideOutput));
        }
        ASSERT_EQ (bitsOf (byRun.sideOutput), bitsOf (byCall.sideOutput)) << c.label << ": block " << b;
    }
    if (c.sounds)
    {
        EXPECT_GT (peak, 1.0e-3f) << c.label << ": the passage should sound";
        // Without this a side of zero on both players would pass, although the two rows were made
        // different.
        EXPECT_GT (sidePeak, 1.0e-3f) << c.label << ": the rows differ, so the side should sound";
    }
    else
        EXPECT_EQ (peak, 0.0f) << c.label << ": the passage should be silent";

    // The side is followed here as well, so that any lasting state of the right channel that the
    // run left wrong has 64 samples in which to be heard.
    for (int k = 0; k < 64; ++k)
    {
        ASSERT_EQ (bitsOf (call (byRun)), bitsOf (call (byCall))) << c.label << ": call " << k << " after the runs";
        ASSERT_EQ (bitsOf (byRun.sideOutput), bitsOf (byCall.sideOutput)) << c.label << ": side " << k;
    }
    const auto difference = firstDifference (byRun, byCall);
    EXPECT_TRUE (difference.empty()) << c.label << ": " << difference;
}

INSTANTIATE_TEST_SUITE_P (Cases, SampleRunWithSide, ::testing::Range<size_t> (0, sideCases().size()));

TEST (SampleRunWithSide, TheResonatorsStereoRunMatchesItsPairs)
{
    // After a mono history (the right following the left) and after a
    // stereo one, at both models, in the portable and the wide forms, and
    // across a coefficient change between runs.
    const bool wide = velmor::sampleResonatorWideRuns;
    for (const bool wideForm : { false, true })
        for (const bool sixBands : { false, true })
            for (const bool monoHistory : { false, true })
            {
                // On a processor without the wide steps both passes of the outer loop take the
                // portable form.
                velmor::sampleResonatorWideRuns = wideForm && wide;
                velmor::SampleResonatorBank byRun;
                byRun.setModel (sixBands);
                byRun.mix = 0.8f;
                byRun.resonance = 0.6f;
                std::vector<float> history (80);
                for (size_t i = 0; i < history.size(); ++i)
                    history[i] = wobble (static_cast<int> (i));
                // The two histories leave the bank in different conditions. After the mono run the
                // right channel's states may still be owed and the stereo run has to settle them
                // first; after the pairs each channel has states of its own.
                if (monoHistory)
                    byRun.processMonoRun (history.data(), static_cast<int> (history.size()), 330.0, rate);
                else
                    for (const float x : history)
                    {
                        float l = x;
                        float r = -0.4f * x;
                        byRun.process (l, r, 330.0, rate);
                    }
                auto byCall = byRun;

                // The second pitch goes on with the same banks, so new coefficients meet states
                // that still ring from the first 300 samples.
                for (const double hz : { 330.0, 415.0 })
                {
                    std::vector<float> left (300);
                    std::vector<float> right (300);
                    for (size_t i = 0; i < left.size(); ++i)
                    {
                        left[i] = wobble (static_cast<int> (i) + 200);
                        right[i] = 0.7f * wobble (static_cast<int> (i * 3) + 11);
                    }
                    // Copies of the input, taken before the run writes over it. The calls below
                    // then turn them into the expected output in place.
                    auto expectedLeft = left;
                    auto expectedRight = right;
                    velmor::processStereoResonatorRun (
                        byRun, left.data(), right.data(), static_cast<int> (left.size()), hz, rate);
                    for (size_t i = 0; i < left.size(); ++i)
                    {
                        byCall.process (expectedLeft[i], expectedRight[i], hz, rate);
                        ASSERT_EQ (bitsOf (left[i]), bitsOf (expectedLeft[i]))
                            << sixBands << monoHistory << wideForm << ", left " << i;
                        ASSERT_EQ (bitsOf (right[i]), bitsOf (expectedRight[i]))
                            << sixBands << monoHistory << wideForm << ", right " << i;
                    }
                }
                // Two like players that serve as carriers, so that firstDifference can compare the
                // two banks on both channels. Nothing else in them has been played.
                auto a = sampletest::player();
                auto b = sampletest::player();
                a.resonator = byRun;
                b.resonator = byCall;
                EXPECT_TRUE (firstDifference (a, b).empty()) << sixBands << monoHistory << wideForm;
            }
    velmor::sampleResonatorWideRuns = wide;
}

/** A unit on note 69 playing a bank of a mono sample (built by the bank
    builder), or with stereo of two different rows. */
struct MonoUnit
{
    // Declared before the unit on purpose: the unit is given the bare pointer, and members are
    // destroyed in reverse order, so the bank outlives the unit that reads it.
    velmor::WavetableBankPtr bank;
    velmor::OscillatorUnit unit;

    // The data is complete before it is moved into the builder, and the unit has its bank before
    // its note starts. SampleBankReturn takes a unit fresh from here as its measure of what a note
    // start leaves.
    MonoUnit (int mode, double hz, bool stereo = false)
    {
        velmor::SampleSourceData data;
        data.settings.sampleMode = mode;
        // The root is the note the unit plays. At 466.0 Hz against the 440 Hz of note 69 the step
        // is about 1.06, so the reads fall between the frames.
        data.settings.sampleRoot = 69;
        data.sampleRate = rate;
        // Both rows get the same wobble unless stereo is set. Then the right one is half as loud
        // and reads every third value from 40 on, wrapped at 3000.
        for (size_t c = 0; c < data.channels.size(); ++c)
            for (int i = 0; i < 3000; ++i)
                data.channels[c].push_back (stereo && c == 1 ? 0.5f * wobble ((i * 3 + 40) % 3000) : wobble (i));
        // The other modes play the rows without zones, so the zone is given to the zone instrument
        // alone.
        if (mode == velmor::zoneInstrumentSampleMode)
            data.zones = { loopedZone (0, 3000, 500, 2500, 120) };
        bank = velmor::buildSamplePlaybackBank (std::move (data), "mono");
        unit.prepare (rate, bank.get(), 0.0);
        unit.setFrequency (hz);
        unit.setNoteAndVelocity (0.9f, false, 69);
        unit.startNote (true);
    }
};

/** Where the reset of a sample player and its transport leave them apart:
    the name of the first field, or empty. */
std::string firstResetDifference (const velmor::OscillatorUnit& a, const velmor::OscillatorUnit& b)
{
    // Bytes again, as in firstDifference, which covers the fields a played sample moves. The rest
    // of this function adds what a reset has to put back besides: the grain clock, the zones'
    // bookkeeping and the transport.
    const auto same = [] (const auto& x, const auto& y) { return std::memcmp (&x, &y, sizeof (x)) == 0; };
    // Both units must hold a sample player, as the pointers are used without a check.
    const auto& pa = *a.heldSamplePlayer();
    const auto& pb = *b.heldSamplePlayer();
    if (auto difference = firstDifference (pa, pb); !difference.empty())
        return difference;
    if (!same (pa.grainCountdown, pb.grainCountdown) || !same (pa.scanOffset, pb.scanOffset) ||
        !same (pa.periodPhase, pb.periodPhase) || !same (pa.auxPhase, pb.auxPhase) ||
        pa.slotCounter != pb.slotCounter || pa.clockStarted != pb.clockStarted ||
        pa.grainSlotsUsed != pb.grainSlotsUsed)
        return "the grain clock";
    const auto& za = pa.zone;
    const auto& zb = pb.zone;
    if (za.captureCount != zb.captureCount || !same (za.lastFrequency, zb.lastFrequency) ||
        !same (za.lastRenderRate, zb.lastRenderRate) || za.zonesChanged != zb.zonesChanged)
        return "the zone bookkeeping";
    const auto& ta = a.scanState;
    const auto& tb = b.scanState;
    if (!same (ta.position, tb.position) || ta.direction != tb.direction || ta.finished != tb.finished ||
        !same (ta.sideOutput, tb.sideOutput))
        return "the transport";
    return {};
}

class SampleBankReturn : public ::testing::TestWithParam<int>
{
};

/** A note start on a wavetable bank leaves the sample player and transport
    as the sampled sound left them; a sample bank that comes back must find
    them as a note start on it would. Guards that a bank change resets them. */
TEST_P (SampleBankReturn, FindsThePlayersAsANoteStartLeavesThem)
{
    // The fresh unit is never rendered. It stays as its note start left it and is what the played
    // one is measured against at the end.
    const int mode = GetParam();
    MonoUnit fresh (mode, 466.0);
    MonoUnit played (mode, 466.0);
    for (int k = 0; k < 700; ++k)
        played.unit.renderSample (0.2f, 0.0, 0, 0.0f, 0.0f, 0, 0.0f, false);
    // The release and the 50 samples after it move the release state too, and not just the
    // positions and clocks that the first 700 samples have moved.
    played.unit.releaseNote();
    for (int k = 0; k < 50; ++k)
        played.unit.renderSample (0.2f, 0.0, 0, 0.0f, 0.0f, 0, 0.0f, false);
    // Makes sure there is something to reset. If the playing had changed nothing, the comparison
    // at the end would hold without any reset.
    ASSERT_FALSE (firstResetDifference (played.unit, fresh.unit).empty()) << "the sampled sound moved its players";

    auto& unit = played.unit;
    // The core tables are a wavetable bank, so the unit has no sample data now. The note played on
    // them must not be taken as a start of the sample player, which still holds what the sampled
    // sound left.
    unit.prepare (rate, velmor::getFactoryCoreTables(), 0.0);
    ASSERT_EQ (unit.sampleData(), nullptr);
    unit.setNoteAndVelocity (0.8f, false, 64);
    unit.startNote (true);
    for (int k = 0; k < 100; ++k)
        unit.renderSample (0.2f, 0.0, 0, 0.0f, 0.0f, 0, 0.0f, false);

    // No startNote follows, so it is the bank change itself that has to reset the players. The
    // bank is still alive in played, which has held it throughout.
    unit.prepare (rate, played.bank.get(), 0.0);
    // Compared with an empty string rather than through empty(), so that a failure prints the name
    // of the field that was left behind.
    EXPECT_EQ (firstResetDifference (unit, fresh.unit), "") << "mode " << mode;
}

INSTANTIATE_TEST_SUITE_P (Modes,
                          SampleBankReturn,
                          ::testing::Values (0, velmor::loopSampleMode, velmor::zoneInstrumentSampleMode));

// One way of playing a MonoUnit. The setup may be empty and works on the unit after its note has
// started; the warp mode and amount are passed to each render call and are not part of the unit's
// state here.
struct UnitCase
{
    const char* label;
    int mode;
    std::function<void (velmor::OscillatorUnit&)> setup;
    int warpMode;
    float warpAmount;
};

class MonoSampleUnitBlocks : public ::testing::TestWithParam<UnitCase>
{
};

// Two like units play 887 samples, one in blocks and one sample by sample. After each block the
// fields that carry over to the next are compared too, so a state that goes astray is found at the
// block where it happens.
TEST_P (MonoSampleUnitBlocks, RenderLikeTheirSamples)
{
    const auto& c = GetParam();
    MonoUnit byBlock (c.mode, 466.0);
    MonoUnit bySample (c.mode, 466.0);
    // Asked first, because the block form without a side is meant for units that answer yes here.
    ASSERT_TRUE (byBlock.unit.rendersBlocksWithoutSide()) << c.label;
    if (c.setup)
    {
        c.setup (byBlock.unit);
        c.setup (bySample.unit);
    }

    std::vector<float> block;
    int sample = 0;
    for (const int frames : { 3, 64, 1, 200, 17, 256, 90, 256 })
    {
        // The offset holds for a whole block and changes between blocks, as sample moves on in the
        // loop below: the blocks start at samples 0, 3, 67, 68 and so on, which gives 0, 0.03,
        // 0.04 and 0.05.
        const double offset = 0.01 * (sample % 7);
        block.assign (static_cast<size_t> (frames), 99.0f);
        byBlock.unit.renderBlock (block.data(), frames, 0.2f, offset, c.warpMode, c.warpAmount, 0, 0.0f);
        for (int k = 0; k < frames; ++k, ++sample)
        {
            // Takes the values of the block call, but in its own order and with some arguments
            // that the block form does not have. Both lists have to be changed together.
            const float y = bySample.unit.renderSample (0.2f, offset, c.warpMode, c.warpAmount, 0.0f, 0, 0.0f, false);
            ASSERT_EQ (bitsOf (block[static_cast<size_t> (k)]), bitsOf (y)) << c.label << ", sample " << sample;
            // Bits of 0u mean 0.0 exactly; a side of -0.0 would not pass.
            ASSERT_EQ (bitsOf (bySample.unit.sideSample()), 0u) << c.label << ", sample " << sample;
        }
        const auto& a = byBlock.unit;
        const auto& b = bySample.unit;
        ASSERT_EQ (std::memcmp (&a.phase, &b.phase, sizeof (a.phase)), 0) << c.label;
        // Covers the whole of driftPhases at once, as the size is that of the field and not of one
        // phase.
        ASSERT_EQ (std::memcmp (&a.driftPhases, &b.driftPhases, sizeof (a.driftPhases)), 0) << c.label;
        ASSERT_EQ (bitsOf (a.lastOutput), bitsOf (b.lastOutput)) << c.label;
        ASSERT_EQ (a.cycleWrapped, b.cycleWrapped) << c.label;
        ASSERT_EQ (bitsOf (a.sideSample()), bitsOf (b.sideSample())) << c.label;
    }
}

INSTANTIATE_TEST_SUITE_P (
    Cases,
    MonoSampleUnitBlocks,
    ::testing::Values (UnitCase{ "once", 0, {}, 0, 0.0f },
                       UnitCase{ "loop", velmor::loopSampleMode, {}, 0, 0.0f },
                       UnitCase{ "a zone instrument", velmor::zoneInstrumentSampleMode, {}, 0, 0.0f },
                       UnitCase{ "a zone instrument with a warp", velmor::zoneInstrumentSampleMode, {}, 2, 0.4f },
                       UnitCase{ "a zone instrument with drift",
                                 velmor::zoneInstrumentSampleMode,
                                 [] (velmor::OscillatorUnit& u)
                                 {
                                     // The target goes straight into the field after the note has
                                     // started, followed by unsettleControls, the same order as in
                                     // the other setups here that write a target.
                                     u.driftTarget = 6.0f;
                                     u.unsettleControls();
                                 },
                                 0,
                                 0.0f },
                       UnitCase{ "a zone instrument with its colour moving",
                                 velmor::zoneInstrumentSampleMode,
                                 [] (velmor::OscillatorUnit& u)
                                 {
                                     u.characterTarget = 0.7f;
                                     u.unsettleControls();
                                 },
                                 0,
                                 0.0f },
                       UnitCase{ "a zone instrument with a declick due",
                                 velmor::zoneInstrumentSampleMode,
                                 [] (velmor::OscillatorUnit& u)
                                 {
                                     // The wobble starts at 0, so a last output of 0.5 leaves the
                                     // due declick a step of about one half to work on from the
                                     // first sample.
                                     u.lastOutput = 0.5f;
                                     u.declickPending = true;
                                 },
                                 0,
                                 0.0f }));

class StereoSampleUnitBlocks : public ::testing::TestWithParam<UnitCase>
{
};

// The same comparison with rows that differ: the block form fills a side buffer, and each of its
// samples must equal what sideSample() gives after the matching renderSample.
TEST_P (StereoSampleUnitBlocks, RenderLikeTheirSamplesWithTheirSide)
{
    const auto& c = GetParam();
    MonoUnit byBlock (c.mode, 466.0, true);
    MonoUnit bySample (c.mode, 466.0, true);
    ASSERT_TRUE (byBlock.unit.rendersBlocksWithSide()) << c.label;
    if (c.setup)
    {
        c.setup (byBlock.unit);
        c.setup (bySample.unit);
    }

    std::vector<float> block;
    std::vector<float> side;
    int sample = 0;
    float sidePeak = 0.0f;
    for (const int frames : { 3, 64, 1, 200, 17, 256, 90, 256 })
    {
        const double offset = 0.01 * (sample % 7);
        block.assign (static_cast<size_t> (frames), 99.0f);
        side.assign (static_cast<size_t> (frames), 99.0f);
        byBlock.unit.renderBlockWithSide (
            block.data(), side.data(), frames, 0.2f, offset, c.warpMode, c.warpAmount, 0, 0.0f);
        for (int k = 0; k < frames; ++k, ++sample)
        {
            const auto i = static_cast<size_t> (k);
            const float y = bySample.unit.renderSample (0.2f, offset, c.warpMode, c.warpAmount, 0.0f, 0, 0.0f, false);
            // Read straight after the sample it belongs to, before the next renderSample replaces
            // it.
            const float d = bySample.unit.sideSample();
            ASSERT_EQ (bitsOf (block[i]), bitsOf (y)) << c.label << ", sample " << sample;
            ASSERT_EQ (bitsOf (side[i]), bitsOf (d)) << c.label << ", side " << sample;
            sidePeak = std::max (sidePeak, std::abs (d));
        }
        const auto& a = byBlock.unit;
        const auto& b = bySample.unit;
        ASSERT_EQ (std::memcmp (&a.phase, &b.phase, sizeof (a.phase)), 0) << c.label;
        ASSERT_EQ (std::memcmp (&a.driftPhases, &b.driftPhases, sizeof (a.driftPhases)), 0) << c.label;
        ASSERT_EQ (bitsOf (a.lastOutput), bitsOf (b.lastOutput)) << c.label;
        ASSERT_EQ (a.cycleWrapped, b.cycleWrapped) << c.label;
        ASSERT_EQ (bitsOf (a.sideSample()), bitsOf (b.sideSample())) << c.label;
    }
    // The last check over all the blocks: with a side of 0 on both units the comparisons above
    // would have shown nothing about it.
    EXPECT_GT (sidePeak, 1.0e-3f) << c.label << ": the rows differ, so the side should sound";
}

INSTANTIATE_TEST_SUITE_P (
    Cases,
    StereoSampleUnitBlocks,
    ::testing::Values (
        UnitCase{ "once", 0, {}, 0, 0.0f },
        UnitCase{ "loop", velmor::loopSampleMode, {}, 0, 0.0f },
        UnitCase{ "the grain clock", velmor::grainClockSampleMode, {}, 0, 0.0f },
        UnitCase{ "the grain clock through the six-band resonator",
                  velmor::grainClockSampleMode,
                  [] (velmor::OscillatorUnit& u) { resonate (*u.samplePlayerForRender(), true, 0.7f, 0.8f, 0.1f); },
                  0,
                  0.0f },
        UnitCase{ "the grain clock with time playback on",
                  velmor::grainClockSampleMode,
                  [] (velmor::OscillatorUnit& u) { u.settings.tail.sampleSourceSettings.transportOn = true; },
                  0,
                  0.0f },
        UnitCase{ "loop through the six-band resonator",
                  velmor::loopSampleMode,
                  [] (velmor::OscillatorUnit& u) { resonate (*u.samplePlayerForRender(), true, 0.7f, 0.8f, 0.1f); },
                  0,
                  0.0f },
        UnitCase{ "a zone instrument", velmor::zoneInstrumentSampleMode, {}, 0, 0.0f },
        UnitCase{ "a zone instrument through the eight-band resonator",
                  velmor::zoneInstrumentSampleMode,
                  [] (velmor::OscillatorUnit& u) { resonate (*u.samplePlayerForRender(), false, 0.6f, 0.5f, 0.0f); },
                  0,
                  0.0f },
        UnitCase{ "a zone instrument with a warp", velmor::zoneInstrumentSampleMode, {}, 2, 0.4f },
        UnitCase{ "a zone instrument with drift",
                  velmor::zoneInstrumentSampleMode,
                  [] (velmor::OscillatorUnit& u)
                  {
                      u.driftTarget = 6.0f;
                      u.unsettleControls();
                  },
                  0,
                  0.0f },
        UnitCase{ "a zone instrument with its colour moving (the side through its own finish)",
                  velmor::zoneInstrumentSampleMode,
                  [] (velmor::OscillatorUnit& u)
                  {
                      u.characterTarget = 0.7f;
                      u.unsettleControls();
                  },
                  0,
                  0.0f },
        UnitCase{ "a zone instrument with a declick due",
                  velmor::zoneInstrumentSampleMode,
                  [] (velmor::OscillatorUnit& u)
                  {
                      u.lastOutput = 0.5f;
                      u.declickPending = true;
                  },
                  0,
                  0.0f }));

/** Which sampled units the voice may render in blocks without a side
    signal: only those whose side is 0 at every sample. */
struct SidelessCase
{
    const char* label;
    int mode;
    bool stereoRows;
    bool transport;
    // The two answers are stated apart because they are not opposites: with spectral playback on,
    // both are false. No case expects both to be true.
    bool sideless;
    bool withSide;         ///< renders its blocks with a side signal beside them
    bool spectral = false; ///< spectral playback on (the data carries no frames)
};

class MonoSampleSideless : public ::testing::TestWithParam<SidelessCase>
{
};

// Goes through the bank builder and leaves identicalChannels alone, so the builder has to find out
// for itself whether the rows are the same.
TEST_P (MonoSampleSideless, OnlySamplesWithoutASideRenderBlocksWithoutIt)
{
    const auto& c = GetParam();
    velmor::SampleSourceData data;
    data.settings.sampleMode = c.mode;
    data.sampleRate = rate;
    for (auto& row : data.channels)
        for (int i = 0; i < 1000; ++i)
            row.push_back (wobble (i));
    if (c.stereoRows)
        data.channels[1][5] = 0.25f;
    if (c.mode == velmor::zoneInstrumentSampleMode)
        data.zones = { loopedZone (0, 1000, 100, 900, 0) };
    const auto bank = velmor::buildSamplePlaybackBank (std::move (data), "sideless");
    ASSERT_NE (bank, nullptr);

    velmor::OscillatorUnit unit;
    unit.prepare (rate, bank.get(), 0.0);
    // Set after prepare and without a note: the answers have to follow the bank and the settings
    // as they stand when asked.
    unit.settings.tail.sampleSourceSettings.transportOn = c.transport;
    unit.settings.tail.sampleSourceSettings.spectralPlayback = c.spectral;
    EXPECT_EQ (unit.rendersBlocksWithoutSide(), c.sideless) << c.label;
    EXPECT_EQ (unit.rendersBlocksWithSide(), c.withSide) << c.label;
}

INSTANTIATE_TEST_SUITE_P (
    Cases,
    MonoSampleSideless,
    ::testing::Values (
        SidelessCase{ "mono, once", 0, false, false, true, false },
        SidelessCase{ "mono, loop", velmor::loopSampleMode, false, false, true, false },
        SidelessCase{ "mono, unknown mode", 7, false, false, true, false },
        SidelessCase{ "mono zones", velmor::zoneInstrumentSampleMode, false, false, true, false },
        SidelessCase{ "mono zones with the transport on", velmor::zoneInstrumentSampleMode, false, true, true, false },
        SidelessCase{ "stereo, once", 1, true, false, false, true },
        SidelessCase{ "stereo loop", velmor::loopSampleMode, true, false, false, true },
        SidelessCase{ "stereo, unknown mode", 7, true, false, false, true },
        SidelessCase{ "stereo zones", velmor::zoneInstrumentSampleMode, true, false, false, true },
        SidelessCase{ "stereo zones with the transport on", velmor::zoneInstrumentSampleMode, true, true, false, true },
        SidelessCase{ "mono grain clock (its grains pan)", velmor::grainClockSampleMode, false, false, false, true },
        SidelessCase{ "stereo grain clock", velmor::grainClockSampleMode, true, false, false, true },
        SidelessCase{ "mono loop in time playback", velmor::loopSampleMode, false, true, false, true },
        SidelessCase{ "stereo loop in time playback", velmor::loopSampleMode, true, true, false, true },
        SidelessCase{ "stereo loop, spectral playback on", velmor::loopSampleMode, true, false, false, false, true },
        SidelessCase{
            "mono zones, spectral playback on", velmor::zoneInstrumentSampleMode, false, false, false, false, true }));

// The data, the players and the buffer are all made before the counter, so what it counts is the
// runs. One player takes the loop through the six bands, the other the zones through the eight,
// which covers both kinds of data and both models.
TEST (MonoSampleRun, RunsAllocateNothing)
{
    const auto loop = monoSample (3);
    const auto zones = monoZones ({ loopedZone (0, 3500, 400, 1400, 80) });
    auto p = sampletest::player();
    auto q = sampletest::player();
    resonate (p, true, 0.5f, 0.5f, 0.0f);
    resonate (q, false, 0.5f, 0.5f, 0.0f);
    std::vector<float> out (256);
    velmor::test::ScopedAllocationCounter counter;
    // 8 * 256 = 2048 samples for each player, several times the 700 frames of the looped sample.
    // The first run counts as well, so nothing may be allocated late, on first use.
    for (int b = 0; b < 8; ++b)
    {
        velmor::renderSamplePlayerRun (
            p, *loop, { 440.0, rate, 0.0f, 1.0f, 69, {}, 0.0, false }, out.data(), nullptr, 256);
        velmor::renderSamplePlayerRun (
            q, *zones, { 440.0, rate, 0.0f, 1.0f, 69, {}, 0.0, true }, out.data(), nullptr, 256);
    }
    EXPECT_EQ (counter.allocations(), 0u);
}

// The same check with the side buffer given and rows that differ, so that the stereo forms of the
// runs are held to it too.
TEST (SampleRunWithSide, RunsAllocateNothing)
{
    const auto loop = withOwnRight (monoSample (3));
    const auto zones = withOwnRight (monoZones ({ loopedZone (0, 3500, 400, 1400, 80) }));
    auto p = sampletest::player();
    auto q = sampletest::player();
    resonate (p, true, 0.5f, 0.5f, 0.0f);
    resonate (q, false, 0.5f, 0.5f, 0.0f);
    std::vector<float> mid (256);
    std::vector<float> side (256);
    // Last of the locals, since anything allocated after it, such as the two buffers above, would
    // be counted against the runs.
    velmor::test::ScopedAllocationCounter counter;
    for (int b = 0; b < 8; ++b)
    {
        velmor::renderSamplePlayerRun (
            p, *loop, { 440.0, rate, 0.0f, 1.0f, 69, {}, 0.0, false }, mid.data(), side.data(), 256);
        velmor::renderSamplePlayerRun (
            q, *zones, { 440.0, rate, 0.0f, 1.0f, 69, {}, 0.0, true }, mid.data(), side.data(), 256);
    }
    EXPECT_EQ (counter.allocations(), 0u);
}

} // namespace
