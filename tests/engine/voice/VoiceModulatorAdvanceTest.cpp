/*
 * Compares two ways of moving a voice's modulators forward, the frame path
 * advanceModulationSources and the full evaluateModulationSources, and demands equal state bit for
 * bit. Two voices built from the same edit take one path each, for the same number of frames. The
 * frame path may let unread modulators fall behind, so the comparison first catches both voices
 * up, and source values are compared after a frame that is marked as reading them. Separate tests
 * cover the route offsets that the frame path fills and clears.
 */
#include "engine/voice/Voice.h"

#include <gtest/gtest.h>

#include <bit>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{

using velmor::Voice;

constexpr int osc1PanDestination = 7; // slot 10 of the offset record

// Builds a sounding voice. The edit runs before prepare and the configure calls so that they see
// the edited parameters, and the note starts last, with its modulators and envelopes already set
// up.
std::unique_ptr<Voice> preparedVoice (const std::function<void (Voice&)>& edit)
{
    auto voice = std::make_unique<Voice>();
    voice->params.synth.filterRouting.qualityMode = 0;
    edit (*voice);
    voice->prepare (48000.0, {});
    voice->configureModulators();
    voice->configureEnvelopes();
    voice->startNote (57, 0.7f, 1, 3);
    return voice;
}

// Comparing bits is stricter than comparing floats: 0.0 and -0.0 count as different, and a NaN
// matches itself when its bits agree.
uint32_t bitsOf (float x)
{
    return std::bit_cast<uint32_t> (x);
}

/** The state the modulators carry from frame to frame, bit for bit. */
void expectSameModulatorState (Voice& a, Voice& b, const std::string& where)
{
    for (size_t k = 0; k < a.lfos.size(); ++k)
    {
        // An unread LFO may hold steps it has not carried out yet, so its fields mean nothing for
        // the comparison until this call. It changes the LFO, which is why the voices are not
        // const here.
        a.lfos[k].catchUp();
        b.lfos[k].catchUp();
        EXPECT_EQ (std::bit_cast<uint64_t> (a.lfos[k].phase), std::bit_cast<uint64_t> (b.lfos[k].phase))
            << where << " LFO " << k;
        EXPECT_EQ (a.lfos[k].sampleCounter, b.lfos[k].sampleCounter) << where << " LFO " << k;
        EXPECT_EQ (a.lfos[k].randomState, b.lfos[k].randomState) << where << " LFO " << k;
        EXPECT_EQ (bitsOf (a.lfos[k].smoothedValue), bitsOf (b.lfos[k].smoothedValue)) << where << " LFO " << k;
        EXPECT_EQ (bitsOf (a.lfos[k].lorenzZOutput), bitsOf (b.lfos[k].lorenzZOutput)) << where << " LFO " << k;
    }
    // Envelopes can lag in the same way and must be brought up to date before their stage, level
    // and position are read.
    a.catchUpEnvelopes();
    b.catchUpEnvelopes();
    for (size_t k = 0; k < a.envelopes.size(); ++k)
    {
        EXPECT_EQ (a.envelopes[k].stage, b.envelopes[k].stage) << where << " ENV " << k + 1;
        EXPECT_EQ (bitsOf (a.envelopes[k].level), bitsOf (b.envelopes[k].level)) << where << " ENV " << k + 1;
        EXPECT_EQ (a.envelopes[k].stagePosition, b.envelopes[k].stagePosition) << where << " ENV " << k + 1;
    }
    EXPECT_EQ (bitsOf (a.fmSmoothedShared), bitsOf (b.fmSmoothedShared)) << where;
    for (size_t s = 0; s < a.fmSmoothedPerSource.size(); ++s)
        EXPECT_EQ (bitsOf (a.fmSmoothedPerSource[s]), bitsOf (b.fmSmoothedPerSource[s])) << where << " lane " << s;
    for (size_t k = 0; k < 4; ++k)
    {
        EXPECT_EQ (bitsOf (a.control.lfoHeldValues[k]), bitsOf (b.control.lfoHeldValues[k])) << where;
        EXPECT_EQ (bitsOf (a.ramps.envelopeAmounts[k].current), bitsOf (b.ramps.envelopeAmounts[k].current)) << where;
    }
    // Of the amounts a frame that reads no source keeps only ENV 1's, the output's depth.
    EXPECT_EQ (bitsOf (a.control.envelopeAmounts[0]), bitsOf (b.control.envelopeAmounts[0])) << where;
    EXPECT_EQ (bitsOf (a.frame.ampEnvelopeAmount), bitsOf (b.frame.ampEnvelopeAmount)) << where;
    // ASSERT stops at the first differing slot to avoid a flood of messages. It leaves this
    // helper, not the calling test.
    for (size_t k = 0; k < a.frame.offsets.size(); ++k)
        ASSERT_EQ (bitsOf (a.frame.offsets[k]), bitsOf (b.frame.offsets[k])) << where << " offset " << k;
}

// Compares what a reader would see. This holds just after a frame that fills the sources; a frame
// path that skipped them may leave older values in the record.
void expectSameSources (const Voice& a, const Voice& b, const std::string& where)
{
    for (size_t k = 0; k < 4; ++k)
    {
        EXPECT_EQ (bitsOf (a.control.envelopeAmounts[k]), bitsOf (b.control.envelopeAmounts[k])) << where;
        EXPECT_EQ (bitsOf (a.frame.envelopeAmounts[k]), bitsOf (b.frame.envelopeAmounts[k])) << where;
    }
    // Goes through value (id) for the whole id range, so a source added to the enumeration is
    // compared without a change here.
    for (int id = 0; id < velmor::modSourceCount; ++id)
        EXPECT_EQ (bitsOf (a.control.sources.value (id)), bitsOf (b.control.sources.value (id)))
            << where << " source " << id;
    EXPECT_EQ (a.control.sources.invertedSourceMask, b.control.sources.invertedSourceMask) << where;
}

// One sound to run through both paths. The edit is called once per voice, so it must set the same
// state each time.
struct AdvanceCase
{
    const char* label;
    std::function<void (Voice&)> edit;
};

const std::vector<AdvanceCase>& advanceCases()
{
    static const std::vector<AdvanceCase> cases{
        { "default sound", [] (Voice&) {} },
        { "LFOs of every kind",
          [] (Voice& v)
          {
              auto& lfos = v.params.synth.lfoBlock.lfos;
              lfos[0].waveform = 5;
              lfos[0].rateHz = 31.0f;
              lfos[1].oneShot = true;
              lfos[1].rateHz = 25.0f;
              lfos[1].delaySeconds = 0.01f;
              lfos[2].chaos = true;
              lfos[3].smoothingSeconds = 0.02f;
              lfos[3].shiftBitCount = 4;
              lfos[3].shiftSeed = 12;
          } },
        { "first-note and global LFOs",
          [] (Voice& v)
          {
              v.params.synth.lfoBlock.lfos[0].triggerMode = 3;
              // Scope 0 makes this LFO global: the voice takes its value from the engine's
              // context, yet both paths must still agree about its own state.
              v.params.synth.lfoBlock.lfos[1].scope = 0;
          } },
        { "LFO 5 and 6 switched on",
          [] (Voice& v)
          {
              // The four flags stand for LFO 5 to 8, so the first two belong to lfos[4] and
              // lfos[5] below.
              v.params.synth.lfoBlock.lfo5to8Enabled = { true, true, false, false };
              v.params.synth.lfoBlock.lfos[4].rateHz = 9.0f;
              v.params.synth.lfoBlock.lfos[5].waveform = 3;
          } },
        { "looping envelopes and a negative amount",
          [] (Voice& v)
          {
              auto& env2 = v.params.synth.envelopeBlock.envelope (2);
              env2.tail.loop = true;
              env2.tail.adMode = true;
              env2.attackSeconds = 0.002f;
              env2.decaySeconds = 0.003f;
              auto& env5 = v.params.synth.envelopeBlock.envelope (5);
              env5.sustain = 0.4f;
              // ENV 5 keeps its amount in its own settings, while ENV 3 below takes it from the
              // ramp and the stored level.
              env5.tail.amount = -0.5f;
              v.params.synth.lfoBlock.envelopeLevels[2] = -0.4f;
              // Index 2 is ENV 3, not the ENV 2 that loops above. The ramp and the stored level go
              // together: the level allows a negative amount and the ramp supplies it.
              v.ramps.envelopeAmounts[2].setCurrentAndTargetValue (-0.4f);
          } },
        { "FM lanes reading velocity and LFO 1",
          [] (Voice& v)
          {
              auto& switches = v.params.synth.sourceSwitches;
              switches.sharedFmBank.modulationSource = 16;
              switches.sharedFmBank.modulationDepth = 0.5f;
              v.params.synth.voiceExtras.ownFmBank[2] = true;
              switches.sourceFmBanks[2].modulationSource = 1;
              switches.sourceFmBanks[2].modulationDepth = -1.0f;
          } },
        { "FM lanes decaying after their source went away",
          [] (Voice& v)
          {
              v.fmSmoothedShared = 0.25f;
              // The negative zero can be told from zero by the bit comparison alone, and the
              // unequal entries would show lanes being mixed up.
              v.fmSmoothedPerSource = { 0.25f, -0.0f, 0.5f, 0.25f };
              v.params.synth.voiceExtras.ownFmBank[2] = true;
          } },
    };
    return cases;
}

// The parameter is an index into advanceCases().
class VoiceModulatorAdvance : public ::testing::TestWithParam<size_t>
{
};

// The frame path advances the modulators exactly as the full evaluation does,
// and the sources read afterwards are the same.
TEST_P (VoiceModulatorAdvance, MatchesTheFullEvaluation)
{
    const auto& c = advanceCases()[GetParam()];
    // Both voices come from the same edit and the same note, so any difference later on comes from
    // the path taken.
    auto framePath = preparedVoice (c.edit);
    auto fullPath = preparedVoice (c.edit);

    for (int run = 0; run < 6; ++run)
    {
        // The runs last 150, 187, 224, 261, 298 and 335 frames. Uneven lengths let the
        // interruptions fall at different points of whatever the frame path has put off.
        for (int i = 0; i < 150 + 37 * run; ++i)
        {
            framePath->advanceModulationSources();
            fullPath->evaluateModulationSources();
        }
        // The control update's LFO offsets interrupt the unread runs.
        for (auto* voice : { framePath.get(), fullPath.get() })
            for (auto& lfo : voice->lfos)
                lfo.setRateModulation (0.1f * static_cast<float> (run % 3));

        const std::string where = std::string (c.label) + ", run " + std::to_string (run);
        // Compared before the reading frame below, while the frame path has just gone through a
        // run of frames without the display reading.
        expectSameModulatorState (*framePath, *fullPath, where);

        // A frame that reads (the display's last frame) sees the same sources.
        framePath->frame.lastFrame = true;
        // The flag makes this one frame fill its sources. The other voice takes one step as well,
        // so both stay at the same frame count.
        framePath->advanceModulationSources();
        // Must be cleared again, or the frames of the next run would be reading frames and the
        // lagging path would go untested.
        framePath->frame.lastFrame = false;
        fullPath->evaluateModulationSources();
        expectSameSources (*framePath, *fullPath, where);
    }

    // Both voices release after the same 1455 + 6 frames, so the envelopes enter the release stage
    // from equal levels.
    framePath->release();
    fullPath->release();
    for (int i = 0; i < 3000; ++i)
    {
        framePath->advanceModulationSources();
        fullPath->evaluateModulationSources();
    }
    expectSameModulatorState (*framePath, *fullPath, std::string (c.label) + ", released");
}

// One index for each of the seven sounds, 0 to 6. The count has to grow with the table.
INSTANTIATE_TEST_SUITE_P (Sounds, VoiceModulatorAdvance, ::testing::Range<size_t> (0, 7));

TEST (VoiceModulatorAdvanceOffsets, RouteOffsetsAreClearedOnceTheRoutesAreGone)
{
    auto voice = preparedVoice ([] (Voice&) {});
    auto& route = voice->params.synth.routes[0];
    route.enabled = true;
    route.source = velmor::modSourceVelocity;
    route.destination = osc1PanDestination;
    route.amount = 0.5f;
    voice->routes.compile (voice->params.synth.routes);

    voice->advanceModulationSources();
    // Needed for the second half: if the route had never produced an offset, finding zeros later
    // would prove nothing.
    ASSERT_NE (voice->frame.offsets[10], 0.0f);

    route.enabled = false;
    // Disabling the route in the parameters is not enough; the voice follows the compiled routes
    // until they are compiled again.
    voice->routes.compile (voice->params.synth.routes);
    voice->advanceModulationSources();
    // Bits of 0 mean positive zero, so a leftover -0.0 in any slot fails too.
    for (size_t k = 0; k < voice->frame.offsets.size(); ++k)
        EXPECT_EQ (bitsOf (voice->frame.offsets[k]), 0u) << k;
}

TEST (VoiceModulatorAdvanceOffsets, RoutedFramesFillTheSourcesTheRoutesRead)
{
    auto voice = preparedVoice ([] (Voice&) {});
    auto& route = voice->params.synth.routes[0];
    route.enabled = true;
    route.source = velmor::modSourceLfo1;
    route.destination = osc1PanDestination;
    route.amount = 1.0f;
    voice->routes.compile (voice->params.synth.routes);
    // Comes after compile because it works out from the compiled routes which LFOs are read.
    // Without it LFO 1 could still count as unread and leave its source at 0.
    voice->refreshLfoUsage();

    // Gives the LFO time to move away from where it starts, so a nonzero source shows that it is
    // running.
    for (int i = 0; i < 500; ++i)
        voice->advanceModulationSources();
    EXPECT_NE (voice->control.sources.lfo1, 0.0f);
    // With an amount of 1 the offset equals the source, which ties the slot to the value filled in
    // during the same frame.
    EXPECT_FLOAT_EQ (voice->frame.offsets[10], voice->control.sources.lfo1);
}

} // namespace
