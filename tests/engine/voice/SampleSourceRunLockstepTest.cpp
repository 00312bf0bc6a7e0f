// Sampled sources on the voice's run path: a voice told its horizon renders a
// mono sample's units in blocks, and must play exactly what its twin plays
// frame by frame, sample for sample, through note start, held loops, the end
// of a one-shot sample, the resonator, unison, odd block sizes and the
// release. A stereo sample renders its side signal beside its output in the
// run, and its twin pans both frame by frame. Wavetable sources sounding
// beside a sampled A read their tables in one pass.

#include "engine/sources/GrainWindowRow.h"
#include "engine/sources/SamplePlaybackBankBuilder.h"
#include "engine/sources/SourcePlaybackStates.h"
#include "engine/voice/Voice.h"

#include "DefaultSoundSnapshot.h"
#include "HorizonPassage.h"
#include "NotePassages.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace
{

using velmor::Voice;
using voicetest::applyChange;
using voicetest::blocksOf;
using voicetest::blocksOfSizes;
using voicetest::defaultSoundSnapshot;
using voicetest::HorizonBlock;
using voicetest::HorizonCase;
using voicetest::HorizonVoice;
using voicetest::played;
using Snapshot = velmor::EngineParameterSnapshot;

// At this rate the 6000 sample frames last about 136 ms, so the tone's decay only takes its level
// from 0.6 to roughly 0.4. No part apart from the stretch of zeros is quiet enough to hide a
// difference.
constexpr double fileRate = 44100.0;
// The zone bounds in sampleBank and the index wrap in otherSideAt are worked out from this length.
// A much shorter sample would leave no room for the zones' loop margins of 400 and 300 frames.
constexpr int sampleLength = 6000;

/** A decaying 330 Hz tone with a stretch of signed zeros in it, so that the
    paths must agree on the zeros' signs as well. */
float toneAt (int i)
{
    // Even frames from 2000 to 2098 hold +0.0f and odd ones -0.0f. The two compare equal with ==,
    // so only a comparison of bits can tell them apart.
    if (i >= 2000 && i < 2100)
        return (i & 1) != 0 ? -0.0f : 0.0f;
    const double t = i / fileRate;
    return static_cast<float> (0.6 * std::exp (-3.0 * t) * std::sin (2.0 * std::numbers::pi * 330.0 * t));
}

// The second side is the tone read seven times as fast at half level, wrapping about every 857
// frames: frame 900 takes tone frame 6300 - 6000 = 300. As 7 and 6000 share no factor, each tone
// frame is used exactly once, and the two sides clearly differ.
float otherSideAt (int i)
{
    return 0.5f * toneAt ((i * 7) % sampleLength);
}

enum class Rows
{
    // Mono still fills both channels, with equal values; stereo differs from it in the second
    // channel alone.
    mono,
    stereo
};

// Builds the bank source A plays. The plain modes need just the settings and the two rows, while
// the grain clock and the zone instrument add their own data before the build. The caller owns the
// result and must keep it while a voice plays from it.
velmor::WavetableBankPtr sampleBank (int mode, Rows rows)
{
    velmor::SampleSourceData data;
    data.settings.sampleMode = mode;
    data.settings.sampleRoot = 64;
    data.sampleRate = fileRate;
    for (int c = 0; c < 2; ++c)
    {
        auto& row = data.channels[static_cast<size_t> (c)];
        row.resize (sampleLength);
        for (int i = 0; i < sampleLength; ++i)
            row[static_cast<size_t> (i)] = (c == 1 && rows == Rows::stereo) ? otherSideAt (i) : toneAt (i);
    }
    if (mode == velmor::grainClockSampleMode)
    {
        // A dense cloud of short grains spread across both sides.
        data.settings.grainsPerSecond = 300.0f;
        // With 300 grains a second of 8 ms each, about 300 x 0.008 = 2.4 grains sound at once on
        // average, so overlapping grains are exercised and not just single ones.
        data.settings.grainLengthMs = 8.0f;
        data.settings.grainOffsetRandom = 0.4f;
        data.settings.grainPanRandom = 0.8f;
    }
    if (mode == velmor::zoneInstrumentSampleMode)
    {
        // Two looped zones split at middle C, the upper one with a crossfade.
        for (int z = 0; z < 2; ++z)
        {
            velmor::SampleZone zone;
            // Zone 0 covers frames 0 to 3000 and loops from 400 to 2700; zone 1 covers 3000 to
            // 6000 and loops from 3400 to 5700. The signed zeros at 2000 lie inside the first
            // zone's loop, so they come round again while a note is held.
            zone.first = z * sampleLength / 2;
            zone.end = zone.first + sampleLength / 2;
            zone.loopStart = zone.first + 400;
            zone.loopEnd = zone.end - 300;
            // The 200-frame crossfade is shorter than the 400 frames that lie before the loop
            // start in its zone. Zone 0 has none, so a hard loop seam is covered as well.
            zone.crossfade = z == 1 ? 200 : 0;
            // The key ranges 0 to 59 and 60 to 127 meet without a gap or an overlap, so every MIDI
            // key belongs to exactly one zone.
            zone.lowKey = z == 0 ? 0 : 60;
            zone.highKey = z == 0 ? 59 : 127;
            zone.root = z == 0 ? 48 : 72;
            zone.rate = fileRate;
            // Equal temperament from A4: root 48 gives 440 x 2^(-21/12), about 130.8 Hz, and root
            // 72 gives about 523.3 Hz. It must stay in step with the root set above.
            zone.rootFrequency = 440.0 * std::exp2 ((zone.root - 69) / 12.0);
            zone.releaseSeconds = 0.05f;
            data.zones.push_back (zone);
        }
    }
    auto bank = velmor::buildSamplePlaybackBank (std::move (data), "run lockstep");
    // ASSERT_NE returns without a value and so cannot stand in a function that returns a bank.
    // EXPECT_NE records the failure and the function goes on to return the pointer.
    EXPECT_NE (bank, nullptr);
    return bank;
}

/** One twin's grain cloud states for source A's units, as the engine's slots
    hold them; with a window row, every state shares it (as the engine's do). */
struct GrainCloudSlots
{
    // The row is shared by address with the states, the states with the slots and the slots with
    // the voice's units. After bind the object must therefore stay where it is for as long as the
    // voice renders.
    std::unique_ptr<velmor::GrainWindowRow> row = std::make_unique<velmor::GrainWindowRow>();
    std::array<velmor::OscillatorUnit::GrainSlot, Voice::unitsPerSource> slots{};
    std::array<velmor::GrainCloudState, Voice::unitsPerSource> states{};

    // Gives every unit of source A (index 0) its own slot and state, so unison units never share a
    // cloud. Sources B to D are left as they are, since the cases put the sample on A alone.
    void bind (Voice& voice, bool withRow)
    {
        for (size_t u = 0; u < states.size(); ++u)
        {
            // A null row is what sets the reference twin apart: its states have no shared windows
            // to read. Equal output then also shows that sharing the row changes no sample.
            states[u].windowRow = withRow ? row.get() : nullptr;
            slots[u].store (&states[u]);
            voice.sourceUnits (0)[u].grainSlot = &slots[u];
        }
    }
};

// One passage of the table: mode and rows choose the bank, sound shapes the snapshot, and blocks
// say how the passage is cut up. The label appears in the failure messages.
struct SampleCase
{
    const char* label;
    int mode;
    Rows rows;
    std::function<void (Snapshot&)> sound;
    std::vector<HorizonBlock> blocks;
};

// Twelve blocks of 1015 frames in all, from a single frame up to 501. Most are no multiple of 4 or
// 8, so runs start and stop at uneven places.
std::vector<HorizonBlock> oddSizes()
{
    return blocksOfSizes ({ 37, 1, 2, 113, 255, 5, 64, 3, 17, 8, 9, 501 });
}

/** Source A alone, sounding on the sample; its start position from the wave position. */
void sourceAAlone (Snapshot& s, float start)
{
    // Writes all four switches, so a set-up that wants other sources to sound as well has to
    // switch them on after this call.
    s.synth.sourceSwitches.sourceEnabled = { true, false, false, false };
    s.synth.sourceCore.wavetablePosition[0] = start;
}

/** "Time playback" over a loop region of the sample, at the recorded speed. */
void timePlayback (Snapshot& s, int loopMode)
{
    auto& source = s.synth.sources[0];
    source.playback = true;
    // The cases pass 1 for a forward loop and 2 for ping-pong.
    source.loopMode = loopMode;
    // As fractions of the 6000 frames the region runs from 600 to 3600, which takes in the signed
    // zeros.
    source.loopStart = 0.1f;
    source.loopEnd = 0.6f;
    source.loopFade = 0.2f;
    source.scanRate = 1.0f;
}

/** The grain cloud in Overlap mode: four concurrent Hann grains of 5 ms
    scanning a forward loop over the whole sample. */
void grainCloud (Snapshot& s)
{
    auto& source = s.synth.sources[0];
    // This switches on the source's own cloud. It is separate from the grain clock, which comes
    // from the bank's sample mode; the cloud cases here set both.
    source.grain = true;
    source.grainDensity = 4.0f;
    // Four grains at once of 5 ms each means a new one about every 5 / 4 = 1.25 ms.
    source.grainLengthSeconds = 0.005f;
    source.loopMode = 1;
    source.loopStart = 0.0f;
    source.loopEnd = 1.0f;
    source.scanRate = 1.0f;
}

void resonator (Snapshot& s, bool sixBands, float mixPercent)
{
    auto& source = s.synth.sources[0];
    // Only the mix, the first value, varies between cases; the other three are fixed so that a
    // difference between cases comes from the mix or the model.
    source.resonatorValues = { mixPercent, 5.0f, 85.0f, 20.0f };
    // True takes the six-band model and false the eight-band one.
    source.lumenResonatorModel = sixBands;
}

// The list is built once, on the first call, and its order is part of the tests' names, because
// the parameter is an index into it. A function-local static also keeps it independent of the
// order in which globals are initialised.
const std::vector<SampleCase>& sampleCases()
{
    static const std::vector<SampleCase> cases{
        { "once: held past the sample's end",
          0,
          Rows::mono,
          [] (Snapshot& s) { sourceAAlone (s, 0.0f); },
          played (blocksOf (20, 256)) },
        { "once from the middle, odd block sizes",
          0,
          Rows::mono,
          [] (Snapshot& s) { sourceAAlone (s, 0.5f); },
          played (oddSizes()) },
        { "loop from a third in, odd block sizes",
          velmor::loopSampleMode,
          Rows::mono,
          [] (Snapshot& s) { sourceAAlone (s, 0.3f); },
          played (oddSizes()) },
        { "loop with three unison units",
          velmor::loopSampleMode,
          Rows::mono,
          [] (Snapshot& s)
          {
              sourceAAlone (s, 0.0f);
              // Three units read the same loop, so the run has to carry several read positions and
              // sum them as the twin does.
              s.synth.sourceCore.unisonVoices[0] = 3;
          },
          played (blocksOf (12, 256)) },
        { "loop through the six-band resonator",
          velmor::loopSampleMode,
          Rows::mono,
          [] (Snapshot& s)
          {
              sourceAAlone (s, 0.0f);
              resonator (s, true, 70.0f);
          },
          played (oddSizes()) },
        { "loop through the eight-band resonator",
          velmor::loopSampleMode,
          Rows::mono,
          [] (Snapshot& s)
          {
              sourceAAlone (s, 0.0f);
              // At a mix of 100 percent the dry signal cannot cover up an error in the resonator.
              resonator (s, false, 100.0f);
          },
          played (oddSizes()) },
        { "the resonator's model and mix change between blocks",
          velmor::loopSampleMode,
          Rows::mono,
          [] (Snapshot& s)
          {
              sourceAAlone (s, 0.0f);
              // The changes step through the switches one at a time and then together: eight bands
              // at 60 percent, six bands at the same mix, six bands at mix 0, then eight bands at
              // 40 percent. The last block changes nothing, so the state left behind is played on.
              resonator (s, false, 60.0f);
          },
          played ({ { 700, {} },
                    { 333, applyChange ([] (Snapshot& s) { resonator (s, true, 60.0f); }) },
                    { 500, applyChange ([] (Snapshot& s) { resonator (s, true, 0.0f); }) },
                    { 411, applyChange ([] (Snapshot& s) { resonator (s, false, 40.0f); }) },
                    { 256, {} } }) },
        { "a mono zone instrument, both zones",
          velmor::zoneInstrumentSampleMode,
          Rows::mono,
          [] (Snapshot& s) { sourceAAlone (s, 0.0f); },
          played (oddSizes()) },
        { "a mono zone instrument through the six-band resonator",
          velmor::zoneInstrumentSampleMode,
          Rows::mono,
          [] (Snapshot& s)
          {
              sourceAAlone (s, 0.0f);
              resonator (s, true, 50.0f);
          },
          played (blocksOf (10, 256)) },
        { "a stereo loop",
          velmor::loopSampleMode,
          Rows::stereo,
          [] (Snapshot& s) { sourceAAlone (s, 0.2f); },
          played (oddSizes()) },
        { "stereo once: held past the sample's end",
          0,
          Rows::stereo,
          [] (Snapshot& s) { sourceAAlone (s, 0.0f); },
          played (blocksOf (20, 256)) },
        { "stereo once from the middle, odd block sizes",
          1,
          Rows::stereo,
          [] (Snapshot& s) { sourceAAlone (s, 0.5f); },
          played (oddSizes()) },
        { "a stereo loop panned left",
          velmor::loopSampleMode,
          Rows::stereo,
          [] (Snapshot& s)
          {
              sourceAAlone (s, 0.1f);
              // An off-centre pan gives the two sides unequal gains, so swapped sides or a wrong
              // sign of the side signal would show.
              s.synth.sourceCore.pan[0] = -0.6f;
          },
          played (oddSizes()) },
        { "a stereo loop with three unison units spread apart",
          velmor::loopSampleMode,
          Rows::stereo,
          [] (Snapshot& s)
          {
              sourceAAlone (s, 0.0f);
              s.synth.sourceCore.unisonVoices[0] = 3;
              // Full spread puts the units at different pans, so one pan for the summed units
              // would not match the twin.
              s.synth.sourceCore.stereoSpread[0] = 1.0f;
          },
          played (blocksOf (12, 256)) },
        { "a stereo loop with two unison units panned together",
          velmor::loopSampleMode,
          Rows::stereo,
          [] (Snapshot& s)
          {
              sourceAAlone (s, 0.0f);
              s.synth.sourceCore.unisonVoices[0] = 2;
              // With no spread the units share a pan, the counterpart to the case above.
              s.synth.sourceCore.stereoSpread[0] = 0.0f;
          },
          played (oddSizes()) },
        { "a stereo loop through the six-band resonator",
          velmor::loopSampleMode,
          Rows::stereo,
          [] (Snapshot& s)
          {
              sourceAAlone (s, 0.0f);
              resonator (s, true, 70.0f);
          },
          played (oddSizes()) },
        { "a stereo loop through the eight-band resonator",
          velmor::loopSampleMode,
          Rows::stereo,
          [] (Snapshot& s)
          {
              sourceAAlone (s, 0.0f);
              resonator (s, false, 100.0f);
          },
          played (oddSizes()) },
        { "stereo: the resonator's model and mix change between blocks",
          velmor::loopSampleMode,
          Rows::stereo,
          [] (Snapshot& s)
          {
              sourceAAlone (s, 0.0f);
              // The same changes as in the mono passage, now with a side signal that must follow
              // them too.
              resonator (s, false, 60.0f);
          },
          played ({ { 700, {} },
                    { 333, applyChange ([] (Snapshot& s) { resonator (s, true, 60.0f); }) },
                    { 500, applyChange ([] (Snapshot& s) { resonator (s, true, 0.0f); }) },
                    { 411, applyChange ([] (Snapshot& s) { resonator (s, false, 40.0f); }) },
                    { 256, {} } }) },
        { "a stereo zone instrument, both zones",
          velmor::zoneInstrumentSampleMode,
          Rows::stereo,
          [] (Snapshot& s) { sourceAAlone (s, 0.0f); },
          played (oddSizes()) },
        { "a stereo zone instrument with three unison units, panned right",
          velmor::zoneInstrumentSampleMode,
          Rows::stereo,
          [] (Snapshot& s)
          {
              sourceAAlone (s, 0.0f);
              s.synth.sourceCore.unisonVoices[0] = 3;
              // The pan applies on top of the unison units and the zone's own loop, all in one
              // passage.
              s.synth.sourceCore.pan[0] = 0.5f;
          },
          played (blocksOf (10, 256)) },
        { "the grain clock on a mono sample (its grains pan)",
          velmor::grainClockSampleMode,
          Rows::mono,
          [] (Snapshot& s) { sourceAAlone (s, 0.1f); },
          played (oddSizes()) },
        { "the grain clock on a stereo sample through the six-band resonator",
          velmor::grainClockSampleMode,
          Rows::stereo,
          [] (Snapshot& s)
          {
              sourceAAlone (s, 0.1f);
              resonator (s, true, 50.0f);
          },
          played (blocksOf (10, 256)) },
        { "time playback: a forward loop with a crossfade on a stereo sample",
          velmor::loopSampleMode,
          Rows::stereo,
          [] (Snapshot& s)
          {
              sourceAAlone (s, 0.0f);
              timePlayback (s, 1);
          },
          played (oddSizes()) },
        { "time playback: ping-pong on a mono sample (the transport has a side)",
          velmor::loopSampleMode,
          Rows::mono,
          [] (Snapshot& s)
          {
              sourceAAlone (s, 0.0f);
              timePlayback (s, 2);
          },
          played (blocksOf (12, 256)) },
        { "the grain clock beside three sounding wavetable sources",
          velmor::grainClockSampleMode,
          Rows::stereo,
          [] (Snapshot& s)
          {
              sourceAAlone (s, 0.1f);
              // Has to follow sourceAAlone, which would otherwise switch the other three sources
              // off again.
              voicetest::wavetablesBesideA (s);
          },
          played (oddSizes()) },
        { "time playback beside three sounding wavetable sources",
          velmor::loopSampleMode,
          Rows::mono,
          [] (Snapshot& s)
          {
              sourceAAlone (s, 0.0f);
              timePlayback (s, 1);
              // Last for the same reason: the switches written by sourceAAlone come first.
              voicetest::wavetablesBesideA (s);
          },
          played (oddSizes()) },
        { "the grain cloud on a mono sample (one read serves both sides, the grains pan)",
          velmor::grainClockSampleMode,
          Rows::mono,
          [] (Snapshot& s)
          {
              sourceAAlone (s, 0.1f);
              grainCloud (s);
          },
          played (oddSizes()) },
        { "the grain cloud on a stereo sample with pitch random and a filled start",
          velmor::grainClockSampleMode,
          Rows::stereo,
          [] (Snapshot& s)
          {
              sourceAAlone (s, 0.3f);
              grainCloud (s);
              // grainCloud leaves the pitch random and the prime alone, so they are set here, and
              // this is the one case that covers them.
              s.synth.sources[0].grainPitchRandom = 5.0f;
              s.synth.sources[0].grainPrime = true;
          },
          played (blocksOf (12, 256)) },
        { "a stereo zone instrument through the eight-band resonator",
          velmor::zoneInstrumentSampleMode,
          Rows::stereo,
          [] (Snapshot& s)
          {
              sourceAAlone (s, 0.0f);
              resonator (s, false, 50.0f);
          },
          played (oddSizes()) },
    };
    return cases;
}

// The parameter is the index and not the case itself, so a test's name ends in its place in the
// list: /3 is the loop with three unison units.
class SampleSourceRunLockstep : public ::testing::TestWithParam<size_t>
{
};

TEST_P (SampleSourceRunLockstep, TheToldVoicePlaysItsFrameByFrameTwinExactly)
{
    const auto& c = sampleCases()[GetParam()];
    // Both twins read this one bank, so a difference cannot come from the sample data. It is
    // declared before the voices and thus outlives them.
    const auto bank = sampleBank (c.mode, c.rows);
    const HorizonCase passage{ c.label, c.sound, c.blocks, 0 };
    // The two voices get the same snapshot and passage; the flag alone makes one render ahead in
    // runs and the other frame by frame.
    HorizonVoice ahead (defaultSoundSnapshot(), passage, true);
    HorizonVoice reference (defaultSoundSnapshot(), passage, false);
    // The told voice's clouds share a window row; its twin's work out their own.
    GrainCloudSlots aheadGrains, referenceGrains;
    aheadGrains.bind (*ahead.voice, true);
    referenceGrains.bind (*reference.voice, false);
    // The bank goes to source A; the other three sources get none from here.
    voicetest::prepareTwins (ahead, reference, { bank.get(), nullptr, nullptr, nullptr });

    int samplesInRuns = 0;
    const auto difference =
        voicetest::playCountingRuns (ahead, reference, c.blocks, samplesInRuns, [] (size_t) { return std::string{}; });
    // An empty text means that no difference was found. The assertion ends the test at the first
    // one, as the checks below say nothing useful once the twins have parted.
    ASSERT_TRUE (difference.empty()) << c.label << ": " << difference;
    // Two silent voices would match as well, so the peak must exceed 0.001 for the match to count.
    EXPECT_GT (ahead.hash.peak, 1.0e-3f) << c.label << ": the passage should not be silent";

    // The runs must have carried every passage, the stereo ones with their side signal.
    EXPECT_GT (samplesInRuns, 0) << c.label;
}

// The range ends before size(), so a case added to the list is run without a change here.
INSTANTIATE_TEST_SUITE_P (Passages, SampleSourceRunLockstep, ::testing::Range<size_t> (0, sampleCases().size()));

} // namespace
