/*
 * Checks how a voice turns its filter settings and modulation into the state of its filter
 * channels. The first tests call the free functions for cutoff spread, reference warp, contour,
 * key tracking and stage gain directly. The later ones prepare a voice, place its ramps at rest,
 * write offsets, route outputs or a note pitch, and call updateFilters. The results are then read
 * from the main and extra channels, the stage gains and the display words. Passing true to
 * updateFilters lets it skip a filter whose inputs have not changed, and the last tests compare
 * that path with a full configuration bit for bit.
 */
#include "engine/modulation/ModOffsetBlock.h"
#include "engine/voice/Voice.h"
#include "engine/voice/VoiceFilterSetup.h"
#include "processor/VelmoraAudioProcessor.h"
#include "support/LayoutSound.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

namespace
{

using velmor::Voice;

constexpr double hostRate = 48000.0;
constexpr float nan = std::numeric_limits<float>::quiet_NaN();
const std::array<const velmor::WavetableBank*, 4> nullBanks{};

// Offset slots of the named destinations used below.
const int filter1KeyTrackSlot = velmor::modDestinationSlot (40).slot;  // "Filter1 Key Track"
const int bothFilterCutoffSlot = velmor::modDestinationSlot (36).slot; // "Both Filter Cutoff"
const int filter1ResonanceSlot = velmor::modDestinationSlot (4).slot;  // "Filter1 Resonance"
// Route outputs are addressed by row: 1760 - 93 gives row 1667 here, which addRouteOutput stores
// with its offset.
constexpr int filter3DriveRow = 1760 - 93;                             // "Filter 3 Drive"
constexpr int filter3CutoffRow = 1735 - 93;

constexpr int cutoff1Word = 1074;
constexpr int cutoff2Word = 1075;
// The word after this one is compared too, as resonance1Word + 1, in the cached-against-full test.
constexpr int resonance1Word = 1076;

/** A prepared voice whose filter ramps sit at the given filter 1 and 2 settings. */
std::unique_ptr<Voice> voiceWithCutoffs (float cutoff1Hz, float cutoff2Hz)
{
    auto voice = std::make_unique<Voice>();
    voice->params.synth.filterRouting.qualityMode = 1;
    voice->prepare (hostRate, nullBanks);
    auto& r = voice->ramps;
    // Cutoff ramps hold octaves, not Hz: 1000 Hz is stored as log2 (1000), about 9.966. Setting
    // current and target together leaves nothing to smooth, so a single update sees the final
    // value.
    r.cutoffs[0].setCurrentAndTargetValue (std::log2 (cutoff1Hz));
    r.cutoffs[1].setCurrentAndTargetValue (std::log2 (cutoff2Hz));
    for (auto* ramp : { &r.resonances[0],
                        &r.resonances[1],
                        &r.cutoffSpreads[0],
                        &r.cutoffSpreads[1],
                        &r.stereoFades[0],
                        &r.stereoFades[1] })
        ramp->setCurrentAndTargetValue (0.0f);
    // Note 60 equals the key center that the tests set, so key tracking adds nothing until a test
    // moves the pitch.
    voice->glidePitch = { 60.0, 60.0 };
    return voice;
}

void addRouteOutput (Voice& voice, int row, float offset)
{
    auto& live = voice.control.routeOutput;
    // The entries in use are those below count, so the new one goes at index count before count
    // grows. Repeated calls append and do not replace.
    live.entries[static_cast<size_t> (live.count)] = { row, offset };
    ++live.count;
}

// Measures the steady-state gain of a sine as output RMS over input RMS. It runs audio through the
// unit and so changes its state.
double rmsGain (velmor::FilterUnit& unit, double hz, double rate)
{
    double in = 0.0, out = 0.0;
    // The run lasts 0.2 s and only its second half is summed, so the filter's start-up transient
    // stays out of the result. At 440 Hz that half holds 44 whole cycles.
    const int frames = static_cast<int> (rate / 5.0);
    for (int n = 0; n < frames; ++n)
    {
        const auto x = static_cast<float> (std::sin (2.0 * 3.141592653589793 * hz * n / rate));
        const float y = unit.processSample (x, 1.0f, 2);
        if (n >= frames / 2)
        {
            in += static_cast<double> (x) * x;
            out += static_cast<double> (y) * y;
        }
    }
    // Both sums cover the same frames, so the frame count cancels and no mean is needed.
    return std::sqrt (out / in);
}

//==============================================================================
struct SpreadCase
{
    const char* label;
    float cutoffHz, spread, left, right;
};

TEST (VoiceFilterConfiguration, CutoffSpreadPlacesTheChannelsApart)
{
    // Half the spread goes to each side: 12 semitones on 1000 Hz give 1000 x 2^-0.5 = 707.1 on the
    // left and 1000 x 2^0.5 = 1414.2 on the right. Each side is then clamped by itself: 12 Hz with
    // a spread of 24 would put the left at 6 Hz, which becomes 10, while the right reaches 24. A
    // NaN spread acts as zero.
    const SpreadCase cases[]{
        { "12 semitones on 1000 Hz", 1000.0f, 12.0f, 707.1068f, 1414.2136f },
        { "right channel clamps at 20 kHz", 15000.0f, 12.0f, 10606.602f, 20000.0f },
        { "negative spread swaps the sides", 1000.0f, -12.0f, 1414.2136f, 707.1068f },
        { "spread beyond 24 clamps", 1000.0f, 48.0f, 500.0f, 2000.0f },
        { "zero spread", 1000.0f, 0.0f, 1000.0f, 1000.0f },
        { "NaN spread", 1000.0f, nan, 1000.0f, 1000.0f },
        { "left clamps at 10 Hz", 12.0f, 24.0f, 10.0f, 24.0f },
    };

    for (const auto& c : cases)
    {
        const auto pair = velmor::spreadCutoffPair (c.cutoffHz, c.spread);
        // The tolerance scales with the expected value, so 10 Hz and 20 kHz are held to the same
        // relative accuracy.
        EXPECT_NEAR (pair[0], c.left, c.left * 1.0e-5f) << c.label;
        EXPECT_NEAR (pair[1], c.right, c.right * 1.0e-5f) << c.label;
    }
}

struct WarpCase
{
    const char* label;
    float referenceHz, knobHz, cutoffHz, expected;
};

TEST (VoiceFilterConfiguration, ReferenceWarpDrawsTheCutoffByTheKnobsDistance)
{
    // With the knob at the reference the cutoff passes through unchanged; otherwise a cutoff equal
    // to the reference lands on the knob's value. At the ends of the range the knob wins outright,
    // so 5000 Hz still gives 20 Hz. In the last case a reference of 100 Hz acts as 400, which
    // equals the knob, and 1500 Hz passes.
    const WarpCase cases[]{
        { "knob at the reference passes modulation", 1000.0f, 1000.0f, 3210.0f, 3210.0f },
        { "knob at 250 Hz without modulation", 1000.0f, 250.0f, 1000.0f, 250.0f },
        { "knob at 4 kHz without modulation", 1000.0f, 4000.0f, 1000.0f, 4000.0f },
        { "knob at the low limit", 1000.0f, 20.0f, 5000.0f, 20.0f },
        { "knob at the high limit", 1000.0f, 20000.0f, 50.0f, 20000.0f },
        { "reference below 20 Hz is off", 10.0f, 250.0f, 777.0f, 777.0f },
        { "the reference is clamped to 400 Hz", 100.0f, 400.0f, 1500.0f, 1500.0f },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (velmor::warpCutoffToReference (c.referenceHz, std::log2 (c.knobHz), c.cutoffHz),
                     c.expected,
                     c.expected * 1.0e-3f)
            << c.label;
}

TEST (VoiceFilterConfiguration, ContourOffsetOfZeroKeepsAndOfOneOpensTheCutoff)
{
    for (const float cutoff : { 20.0f, 250.0f, 1000.0f, 9000.0f, 20000.0f })
    {
        // An offset of zero must return the very same float, hence the exact comparison, while
        // full offsets reach 20 kHz or 20 Hz from any of these cutoffs.
        EXPECT_EQ (velmor::offsetCutoffContour (cutoff, 0.0f), cutoff);
        EXPECT_NEAR (velmor::offsetCutoffContour (cutoff, 1.0f), 20000.0f, 0.05f) << cutoff;
        EXPECT_NEAR (velmor::offsetCutoffContour (cutoff, -1.0f), 20.0f, 1.0e-3f) << cutoff;
    }
    // A small positive offset raises, a negative one lowers.
    EXPECT_GT (velmor::offsetCutoffContour (1000.0f, 0.05f), 1000.0f);
    // Together with the check above, this fixes the direction for small offsets, which the
    // end-point checks would not catch.
    EXPECT_LT (velmor::offsetCutoffContour (1000.0f, -0.05f), 1000.0f);
}

struct KeyTrackCase
{
    const char* label;
    double note;
    float pitchOffset, keyCenter, centerModulation, tracking, trackOffset, semitones;
};

TEST (VoiceFilterConfiguration, KeyTrackingFollowsTheNoteFromTheKeyCenter)
{
    // The result is the distance from note plus pitch offset to the center, times the tracking
    // amount plus its offset held within 0 to 2. One octave at 1 + 5 therefore gives 12 x 2 = 24.
    // Center modulation spans 127 keys: 12/127 moves a center of 60 to 72, and 120 with full
    // modulation stops at 127, leaving 72 - 127 = -55.
    const KeyTrackCase cases[]{
        { "100 % one octave above the center", 72.0, 0.0f, 60.0f, 0.0f, 1.0f, 0.0f, 12.0f },
        { "offset beyond 2 stops at 2", 72.0, 0.0f, 60.0f, 0.0f, 1.0f, 5.0f, 24.0f },
        { "negative amount stops at 0", 72.0, 0.0f, 60.0f, 0.0f, 0.5f, -3.0f, 0.0f },
        { "pitch offset adds to the note", 60.0, 12.0f, 60.0f, 0.0f, 0.5f, 0.0f, 6.0f },
        { "center modulation moves the center", 72.0, 0.0f, 60.0f, 12.0f / 127.0f, 1.0f, 0.0f, 0.0f },
        { "center clamps at 127", 72.0, 0.0f, 120.0f, 1.0f, 1.0f, 0.0f, -55.0f },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (velmor::filterKeyTrackingSemitones (
                         c.note, c.pitchOffset, c.keyCenter, c.centerModulation, c.tracking, c.trackOffset),
                     c.semitones,
                     1.0e-4f)
            << c.label;
}

// The arguments are the gain as set, the output law value and the level contour. A law value of -1
// turns the law off, which differs from 0.
TEST (VoiceFilterConfiguration, StageOutputGainLawAndLevelContour)
{
    // No law and no contour: the gain as set.
    EXPECT_FLOAT_EQ (velmor::filterStageOutputGain (0.5f, -1.0f, 0.0f), 0.5f);
    // Output law value 0.5 gives 4 x 0.25 = unity on top of the gain.
    EXPECT_FLOAT_EQ (velmor::filterStageOutputGain (2.0f, 0.5f, 0.0f), 2.0f);
    // A law value of 0 is a real setting and gives 4 x 0 = 0, so the stage is silent whatever its
    // gain.
    EXPECT_FLOAT_EQ (velmor::filterStageOutputGain (1.0f, 0.0f, 0.0f), 0.0f);
    // A contour of +1 reaches the top of the 82 dB range (+12 dB), -1 silences.
    EXPECT_NEAR (velmor::filterStageOutputGain (1.0f, -1.0f, 1.0f), std::pow (10.0f, 12.0f / 20.0f), 1.0e-3f);
    // Full negative contour must give exactly zero and not just the bottom of the dB range, so the
    // comparison has no tolerance.
    EXPECT_EQ (velmor::filterStageOutputGain (1.0f, -1.0f, -1.0f), 0.0f);
    // At 0 dB the contour starts from x = 70/82: a tiny contour barely moves the gain.
    EXPECT_NEAR (velmor::filterStageOutputGain (1.0f, -1.0f, 1.0e-6f), 1.0f, 1.0e-3f);
    // The range runs from -70 to +12 dB, so unity gain sits at 70/82, about 0.854, with room to
    // move both ways.
    EXPECT_GT (velmor::filterStageOutputGain (1.0f, -1.0f, 0.05f), 1.0f);
    EXPECT_LT (velmor::filterStageOutputGain (1.0f, -1.0f, -0.05f), 1.0f);
}

//==============================================================================
/** The synth block that the processor builds from every parameter at its default. */
velmor::EngineParameterSnapshot defaultParameterSnapshot()
{
    VelmoraAudioProcessor processor;
    velmor::test::restoreLayoutSound (processor); // filter 1 at the layout's cutoff
    processor.prepareToPlay (hostRate, 512);
    // The buffer has the same 512 frames that prepareToPlay announced.
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);
    // The snapshot is held by value, because the processor is destroyed when this function
    // returns.
    velmor::EngineParameterSnapshot snapshot = processor.getAppliedSnapshot();
    processor.releaseResources();
    return snapshot;
}

TEST (VoiceFilterConfiguration, DefaultFilter1PassesA440HzToneAtItsOwnResponse)
{
    // This test takes the whole path from the processor's defaults to the sound of the configured
    // channel, and compares it with a channel set up by hand.
    const auto defaults = defaultParameterSnapshot();
    const auto& filter1 = defaults.synth.filterPair.filter1;

    auto voice = std::make_unique<Voice>();
    voice->prepare (hostRate, nullBanks);
    voice->applyParameters (defaults);
    // The smoothed filter values at rest, as the ramps hold them: cutoff in octaves, resonance as stored.
    voice->ramps.cutoffs[0].setCurrentAndTargetValue (std::log2 (std::max (10.0f, filter1.cutoffHz)));
    // The ramps are set after applyParameters and placed at rest, so that smoothing cannot leave
    // the update below with a value still on its way.
    voice->ramps.resonances[0].setCurrentAndTargetValue (filter1.resonance);
    voice->glidePitch = { 69.0, 69.0 };
    voice->updateFilters (false);

    auto& configured = voice->mainFilters[0];
    EXPECT_EQ (configured.model, filter1.model);
    EXPECT_EQ (configured.mode, filter1.mode);
    // Key tracking shifts the cutoff by semitones / 12 octaves. With full tracking and a center of
    // 57, note 69 would double it.
    const float keyedHz = std::max (10.0f, filter1.cutoffHz) *
                          std::exp2 ((69.0f - filter1.vectorKeyCenter) * filter1.keyTracking / 12.0f);
    // The voice also holds the cutoff at 0.45 of the render rate, which would be 21600 Hz at 48
    // kHz.
    EXPECT_NEAR (
        configured.cutoffHz, std::min (keyedHz, static_cast<float> (0.45 * voice->renderRate)), keyedHz * 1.0e-4f);

    // The same model and settings on a fresh channel give the reference response.
    velmor::FilterUnit reference;
    // The reference runs at the voice's render rate, not simply the host rate, since the same
    // cutoff gives other coefficients at another rate.
    reference.prepare (voice->renderRate, hostRate);
    reference.setModel (filter1.model);
    reference.setMode (filter1.mode);
    reference.setKernel (filter1.vectorKernel);
    // Model 1 gets its second stage whatever the slope flag says; the reference follows the same
    // rule, or the two responses would differ.
    reference.setSecondStage (filter1.slope || filter1.model == 1);
    reference.updateCoefficients();
    reference.setCutoffAndResonance (keyedHz, filter1.resonance);

    const double expected = rmsGain (reference, 440.0, voice->renderRate);
    const double measured = rmsGain (configured, 440.0, voice->renderRate);
    EXPECT_NEAR (measured, expected, 1.0e-4);
    // Equal gains alone would also hold for two silent filters, so this asks for an audible tone
    // as well.
    EXPECT_GT (measured, 0.5) << "the default filter passes the tone";
}

TEST (VoiceFilterConfiguration, KeyTrackingAndCutoffOffsetsReachTheChannels)
{
    struct Case
    {
        const char* label;
        double note;
        float keyTrackOffset, bothCutoffSemitones, expected1, expected2;
    };
    // Tracking of 1 at note 72 adds 12 semitones, so 1000 Hz becomes 2000. An offset of 5 stops
    // the amount at 2, adding 24 semitones for 4000 Hz. Filter 2 keeps its default tracking and
    // stays at 500 Hz until the shared cutoff offset doubles it.
    const Case cases[]{
        { "note 72 at 100 % raises filter 1 an octave", 72.0, 0.0f, 0.0f, 2000.0f, 500.0f },
        { "key-track offset beyond 2 stops at 2", 72.0, 5.0f, 0.0f, 4000.0f, 500.0f },
        { "both-filter cutoff moves both", 60.0, 0.0f, 12.0f, 2000.0f, 1000.0f },
    };

    for (const auto& c : cases)
    {
        auto voice = voiceWithCutoffs (1000.0f, 500.0f);
        voice->params.synth.filterPair.filter1.keyTracking = 1.0f;
        voice->params.synth.filterPair.filter1.vectorKeyCenter = 60.0f;
        // Both pitch entries get the same note, so no glide is under way when the filters are
        // updated.
        voice->glidePitch = { c.note, c.note };
        voice->frame.offsets[filter1KeyTrackSlot] = c.keyTrackOffset;
        voice->frame.offsets[bothFilterCutoffSlot] = c.bothCutoffSemitones;
        voice->updateFilters (false);

        // Channels 0 and 1 belong to filter 1, channels 2 and 3 to filter 2. Without a spread both
        // channels of a filter share one cutoff.
        EXPECT_NEAR (voice->mainFilters[0].cutoffHz, c.expected1, c.expected1 * 1.0e-4f) << c.label;
        EXPECT_NEAR (voice->mainFilters[1].cutoffHz, c.expected1, c.expected1 * 1.0e-4f) << c.label;
        EXPECT_NEAR (voice->mainFilters[2].cutoffHz, c.expected2, c.expected2 * 1.0e-4f) << c.label;
        EXPECT_NEAR (voice->displayState.getFloat (cutoff1Word), c.expected1, c.expected1 * 1.0e-4f) << c.label;
        EXPECT_NEAR (voice->displayState.getFloat (cutoff2Word), c.expected2, c.expected2 * 1.0e-4f) << c.label;
    }
}

TEST (VoiceFilterConfiguration, StereoSpreadSplitsTheChannelsByTheFade)
{
    auto voice = voiceWithCutoffs (1000.0f, 1000.0f);
    // Both filters get the same 12-semitone spread and differ only in their stereo fade, so a
    // difference in the result comes from the fade.
    voice->ramps.cutoffSpreads[0].setCurrentAndTargetValue (12.0f);
    voice->ramps.stereoFades[0].setCurrentAndTargetValue (1.0f);
    voice->ramps.cutoffSpreads[1].setCurrentAndTargetValue (12.0f);
    voice->ramps.stereoFades[1].setCurrentAndTargetValue (0.0f);
    voice->updateFilters (false);

    EXPECT_NEAR (voice->mainFilters[0].cutoffHz, 707.1068f, 0.01f);
    EXPECT_NEAR (voice->mainFilters[1].cutoffHz, 1414.2136f, 0.01f);
    EXPECT_NEAR (voice->mainFilters[2].cutoffHz, 1000.0f, 0.01f) << "stereo off: no spread";
    EXPECT_NEAR (voice->mainFilters[3].cutoffHz, 1000.0f, 0.01f);
    EXPECT_NEAR (voice->displayState.getFloat (cutoff1Word), 1000.0f, 0.01f) << "the keyed cutoff, before the spread";
}

TEST (VoiceFilterConfiguration, ResonanceOffsetsAreClampedToTheUnitRange)
{
    auto voice = voiceWithCutoffs (1000.0f, 1000.0f);
    voice->ramps.resonances[0].setCurrentAndTargetValue (0.6f);
    // 0.6 + 0.7 = 1.3 is clamped to 1, and the display word shows the clamped value as well.
    voice->frame.offsets[filter1ResonanceSlot] = 0.7f;
    voice->updateFilters (false);
    EXPECT_FLOAT_EQ (voice->mainFilters[0].resonance, 1.0f);
    EXPECT_FLOAT_EQ (voice->displayState.getFloat (resonance1Word), 1.0f);

    // The ramp still holds 0.6, so the sum is -0.3 and is clamped to 0.
    voice->frame.offsets[filter1ResonanceSlot] = -0.9f;
    voice->updateFilters (false);
    EXPECT_FLOAT_EQ (voice->mainFilters[0].resonance, 0.0f);
}

TEST (VoiceFilterConfiguration, TheCacheSkipsUnchangedInputsOnly)
{
    auto voice = voiceWithCutoffs (1000.0f, 1000.0f);
    // This first call has no matching earlier inputs, so it configures the filters even with the
    // cache allowed, and it records what later calls compare with.
    voice->updateFilters (true);
    EXPECT_NEAR (voice->mainFilters[0].cutoffHz, 1000.0f, 0.01f);

    // Unchanged keyed inputs: the pair is not configured again.
    voice->mainFilters[0].cutoffHz = 123.0f;
    voice->updateFilters (true);
    EXPECT_EQ (voice->mainFilters[0].cutoffHz, 123.0f);

    // A changed ramp value, or a call without the cache, configures again.
    voice->ramps.cutoffs[0].setCurrentAndTargetValue (std::log2 (2000.0f));
    voice->updateFilters (true);
    EXPECT_NEAR (voice->mainFilters[0].cutoffHz, 2000.0f, 0.05f);

    // The ramps still hold 2000 Hz, so a cached call would keep this mark. Passing false has to
    // overwrite it.
    voice->mainFilters[0].cutoffHz = 123.0f;
    voice->updateFilters (false);
    EXPECT_NEAR (voice->mainFilters[0].cutoffHz, 2000.0f, 0.05f);
}

TEST (VoiceFilterConfiguration, ExtraFilterDriveModulationMultipliesAndClamps)
{
    struct Case
    {
        const char* label;
        float drive, modulation, expected;
    };
    // The modulation is an exponent on 16: 1.5 x 16 = 24, while 3 x 16 = 48 passes the ceiling of
    // 10^(30/20) = 31.62. A modulation of -1 takes 2.0 below unity, where the drive stops at 1.
    const Case cases[]{
        { "+1 multiplies by 16", 1.5f, 1.0f, 24.0f },
        { "then clamps at +30 dB", 3.0f, 1.0f, 31.622778f },
        { "no modulation keeps the drive", 2.0f, 0.0f, 2.0f },
        { "never below unity", 2.0f, -1.0f, 1.0f },
    };

    for (const auto& c : cases)
    {
        auto voice = voiceWithCutoffs (1000.0f, 1000.0f);
        // Filters 3 and 4 are configured only while they are in use. Without this switch the stage
        // gains checked below would not follow the ramps.
        voice->params.synth.filterRouting.filter34Input = true;
        auto& r = voice->ramps;
        for (size_t k = 0; k < 2; ++k)
        {
            r.extraCutoffs[k].setCurrentAndTargetValue (std::log2 (1000.0f));
            r.extraResonances[k].setCurrentAndTargetValue (0.0f);
            r.extraDrives[k].setCurrentAndTargetValue (c.drive);
            r.extraMixes[k].setCurrentAndTargetValue (0.5f);
        }
        // Only filter 3's row is written, so filter 4 serves as the control and must keep the
        // plain drive.
        addRouteOutput (*voice, filter3DriveRow, c.modulation);
        voice->updateFilters (false);
        EXPECT_NEAR (voice->filterStageGains[0], c.expected, 1.0e-4f) << c.label;
        EXPECT_NEAR (voice->filterStageGains[1], c.drive, 1.0e-4f) << c.label << " (filter 4 unmodulated)";
        EXPECT_FLOAT_EQ (voice->filterStageGains[2], 0.5f) << c.label;
    }
}

TEST (VoiceFilterConfiguration, ExtraFilterCutoffModulationIsClampedToTheAudibleRange)
{
    auto voice = voiceWithCutoffs (1000.0f, 1000.0f);
    voice->params.synth.filterRouting.filter34Input = true;
    auto& r = voice->ramps;
    for (size_t k = 0; k < 2; ++k)
    {
        r.extraCutoffs[k].setCurrentAndTargetValue (std::log2 (1000.0f));
        r.extraDrives[k].setCurrentAndTargetValue (1.0f);
    }
    // 1000 Hz raised by ten octaves would be 1,024,000 Hz, far enough to show the 20 kHz limit.
    addRouteOutput (*voice, filter3CutoffRow, 1.0f); // +10 octaves
    voice->updateFilters (false);
    EXPECT_NEAR (voice->extraFilter (0).cutoffHz, 20000.0f, 1.0f);
    // Index 2 belongs to filter 4, which has no route and stays at its ramp's cutoff.
    EXPECT_NEAR (voice->extraFilter (2).cutoffHz, 1000.0f, 0.05f);
}

TEST (VoiceFilterConfiguration, FiltersThreeAndFourStayUntouchedWhileUnused)
{
    auto voice = voiceWithCutoffs (1000.0f, 1000.0f);
    // The helper leaves filter34Input at its default, so this mark survives only if the update
    // passes over the extra filters.
    voice->extraFilter (0).cutoffHz = 321.0f;
    voice->updateFilters (false);
    EXPECT_EQ (voice->extraFilter (0).cutoffHz, 321.0f);
}

//==============================================================================
/** A voice with the default sound's filter 1 and a formant filter 2, both
    key-tracking at note 60, with filter 2's channels spread apart; the caller
    moves one input after a first update. */
std::unique_ptr<Voice> defaultFilterVoice()
{
    constexpr int formantModel = 5;
    // The defaults are built once and shared by the parameterized cases, sparing a processor run
    // for each voice. They are const; the changes below go to the voice's own parameters.
    static const auto defaults = defaultParameterSnapshot();
    auto voice = std::make_unique<Voice>();
    voice->prepare (hostRate, nullBanks);
    voice->applyParameters (defaults);
    auto& pair = voice->params.synth.filterPair;
    pair.filter2.model = formantModel;
    for (auto* filter : { &pair.filter1, &pair.filter2 })
    {
        // Tracking has to be non-zero, or the case that moves the note would change neither
        // filter.
        filter->keyTracking = 0.7f;
        filter->vectorKeyCenter = 60.0f;
    }
    auto& r = voice->ramps;
    r.cutoffs[0].setCurrentAndTargetValue (std::log2 (900.0f));
    r.cutoffs[1].setCurrentAndTargetValue (std::log2 (2500.0f));
    r.resonances[0].setCurrentAndTargetValue (0.3f);
    r.resonances[1].setCurrentAndTargetValue (0.5f);
    // A spread of 7 at full fade puts filter 2's channels at about 2042 and 3060 Hz around 2500,
    // so mixed-up left and right channels would show.
    r.cutoffSpreads[1].setCurrentAndTargetValue (7.0f);
    r.stereoFades[1].setCurrentAndTargetValue (1.0f);
    voice->glidePitch = { 60.0, 60.0 };
    voice->displayStateValid = true;
    return voice;
}

/** What a channel's configuration gives: its cutoff, resonance and the first
    samples of a fixed signal through it (which moves its state), as bits. */
std::vector<uint32_t> channelTrace (velmor::FilterUnit& unit)
{
    // Bit patterns make the comparison exact, and they let two identical NaNs count as equal,
    // which a float comparison would not.
    std::vector<uint32_t> trace{ std::bit_cast<uint32_t> (unit.cutoffHz), std::bit_cast<uint32_t> (unit.resonance) };
    for (int n = 0; n < 48; ++n)
    {
        // An impulse followed by a quieter sine excites the filter broadly and then keeps it
        // moving, so a difference in coefficients or in leftover state shows in the trace.
        const float x = n == 0 ? 1.0f : 0.25f * std::sin (0.37f * static_cast<float> (n));
        trace.push_back (std::bit_cast<uint32_t> (unit.processSample (x, 1.0f, 2)));
    }
    return trace;
}

int offsetSlot (int destination)
{
    return velmor::modDestinationSlot (destination).slot;
}

// One change to a settled voice, with the filters that have to be configured again because of it.
struct MovedInputCase
{
    const char* label;
    std::function<void (Voice&)> move;
    std::array<bool, 2> reconfigured; ///< filter 1, filter 2 configured again
};

// Inputs of a single filter flag that filter alone. Shared inputs flag both, and these include the
// vowel and formant offsets: they feed options common to the pair, although their labels name one
// filter.
const MovedInputCase movedInputCases[]{
    { "filter 1 cutoff offset", [] (Voice& v) { v.frame.offsets[offsetSlot (3)] = 5.5f; }, { true, false } },
    { "filter 2 cutoff offset", [] (Voice& v) { v.frame.offsets[offsetSlot (11)] = -3.0f; }, { false, true } },
    { "filter 1 resonance offset", [] (Voice& v) { v.frame.offsets[offsetSlot (4)] = 0.2f; }, { true, false } },
    { "filter 2 key-track offset", [] (Voice& v) { v.frame.offsets[offsetSlot (43)] = 0.5f; }, { false, true } },
    { "filter 2 cutoff-spread offset", [] (Voice& v) { v.frame.offsets[offsetSlot (47)] = 2.0f; }, { false, true } },
    { "both cutoffs offset", [] (Voice& v) { v.frame.offsets[offsetSlot (36)] = 4.0f; }, { true, true } },
    { "both resonances offset", [] (Voice& v) { v.frame.offsets[offsetSlot (37)] = 0.1f; }, { true, true } },
    { "filter 1 vowel offset (the options)",
      [] (Voice& v) { v.frame.offsets[offsetSlot (77)] = 0.4f; },
      { true, true } },
    { "filter 2 formant offset (the options)",
      [] (Voice& v) { v.frame.offsets[offsetSlot (80)] = -0.3f; },
      { true, true } },
    { "note pitch (glide)",
      [] (Voice& v) {
          // Moving 7.25 semitones off the center with tracking at 0.7 shifts both cutoffs by 5.075
          // semitones.
          v.glidePitch = { 67.25, 67.25 };
      },
      { true, true } },
    { "filter 1 smoothed cutoff",
      [] (Voice& v) { v.ramps.cutoffs[0].setCurrentAndTargetValue (std::log2 (1300.0f)); },
      { true, false } },
    { "filter 2 stereo fade",
      [] (Voice& v) { v.ramps.stereoFades[1].setCurrentAndTargetValue (0.5f); },
      { false, true } },
    { "filter 2 key-centre route", [] (Voice& v) { addRouteOutput (v, 1576 - 93, 0.25f); }, { false, true } },
    { "a NaN filter 1 cutoff offset", [] (Voice& v) { v.frame.offsets[offsetSlot (3)] = nan; }, { true, false } },
};

class FilterInputMoves : public ::testing::TestWithParam<MovedInputCase>
{
};

TEST_P (FilterInputMoves, ReconfigureAsAFullConfigurationWould)
{
    const auto& c = GetParam();
    // The first update fills the cache with the settled inputs, so the second one has to notice by
    // itself what the move changed.
    auto cached = defaultFilterVoice();
    cached->updateFilters (true);
    c.move (*cached);
    cached->updateFilters (true);

    // A second voice is needed because some moves append a route and would add up if repeated. It
    // is configured only once, so a match also shows that the extra update left no trace in the
    // filter state.
    auto full = defaultFilterVoice();
    c.move (*full);
    full->updateFilters (false);

    // Reading a trace runs samples through the channel, so each channel is traced once per voice.
    for (size_t channel = 0; channel < 4; ++channel)
        EXPECT_EQ (channelTrace (cached->mainFilters[channel]), channelTrace (full->mainFilters[channel]))
            << c.label << ", channel " << channel;
    // The display words must match as well, including those of a filter that the cached update
    // skipped.
    for (const int word : { cutoff1Word, cutoff2Word, resonance1Word, resonance1Word + 1 })
        EXPECT_EQ (std::bit_cast<uint32_t> (cached->displayState.getFloat (word)),
                   std::bit_cast<uint32_t> (full->displayState.getFloat (word)))
            << c.label << ", display word " << word;
}

TEST_P (FilterInputMoves, LeaveAFilterWhoseInputsHeldAsItWas)
{
    const auto& c = GetParam();
    auto voice = defaultFilterVoice();
    voice->updateFilters (true);
    // Marks on every channel: a channel configured again loses its mark.
    constexpr float mark = 123.0f;
    for (auto& channel : voice->mainFilters)
        channel.cutoffHz = mark;
    // The marks change only the channels and not the inputs, so the cached update has no cause to
    // repair them except through this move.
    c.move (*voice);
    voice->updateFilters (true);

    // Dividing the channel by 2 gives its filter: 0 and 1 map to the first flag, 2 and 3 to the
    // second. Checking both outcomes catches needless work as well as a missed update.
    for (size_t channel = 0; channel < 4; ++channel)
        EXPECT_EQ (voice->mainFilters[channel].cutoffHz != mark, c.reconfigured[channel / 2])
            << c.label << ", channel " << channel;
}

// Both parameterized tests run with each entry, so a new row is checked for the right result and
// for the right filters being touched.
INSTANTIATE_TEST_SUITE_P (Cases, FilterInputMoves, ::testing::ValuesIn (movedInputCases));

} // namespace
