/*
 * Plays single notes on freshly built voices and checks which derived values a modulation route or
 * octave contour changes. For a table case, one unedited and one edited snapshot each go through
 * playedVoice, and observe flattens both voices into lists of named values that are compared
 * position by position. The remaining tests pin the starting values the table relies on, the
 * offset entries the source value cache has to compare, and steady unit pitch while an LFO sweeps
 * the filters. A snapshot is applied first, then the voice is prepared, then the note starts; the
 * table cases read their values only after rendering.
 */
#include "engine/modulation/ModSources.h"
#include "engine/voice/Voice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace
{

using velmor::EngineParameterSnapshot;
using velmor::Voice;

/** Routes to the named destinations land in the offset record through its
    slot table; every reader of the record (pitch, wave, level, pan, warp,
    FM, ring, unison layout) must find there the destination it means, and
    no other. Each case plays one note with one edit and compares what the
    voice derived with the same note played without it. */
constexpr double hostRate = 48000.0;
constexpr int playedNote = 69; // 440 Hz
constexpr float fullVelocity = 1.0f;
constexpr int renderedSamples = 64; // eight control intervals

using SnapshotEdit = std::function<void (EngineParameterSnapshot&)>;

// Named destinations.
constexpr int osc1Wave = 1;
constexpr int osc2Wave = 2;
constexpr int filter1Cutoff = 3;
constexpr int filter1Resonance = 4;
constexpr int osc1Pitch = 5;
constexpr int osc2Pitch = 6;
constexpr int osc1Pan = 7;
constexpr int osc2Pan = 8;
constexpr int osc1Level = 9;
constexpr int osc2Level = 10;
constexpr int filter2Cutoff = 11;
constexpr int filter2Resonance = 12;
constexpr int fmAmount = 13;
constexpr int ringAmount = 14;
constexpr int osc1Warp = 15;
constexpr int osc2Warp = 16;
constexpr int osc3Wave = 17;
constexpr int osc4Wave = 18;
constexpr int osc3Pitch = 19;
constexpr int osc4Pitch = 20;
constexpr int osc3Pan = 21;
constexpr int osc4Pan = 22;
constexpr int osc3Level = 23;
constexpr int osc4Level = 24;
constexpr int osc3Warp = 25;
constexpr int osc4Warp = 26;
constexpr int allPitch = 31;
constexpr int bothFilterCutoff = 36;
constexpr int unisonDetune = 48;

/** One value the voice derived, by name. */
struct Observed
{
    std::string name;
    double value;
};

// The order of the list is fixed, so entry k of two voices is the same quantity. The names double
// as keys: an Expected entry must spell them exactly, with sources counted from 1, as in "source 3
// Hz" for index 2.
std::vector<Observed> observe (const Voice& voice)
{
    std::vector<Observed> out;
    const auto add = [&out] (const std::string& name, double value) { out.push_back ({ name, value }); };
    for (int s = 0; s < Voice::sourceCount; ++s)
    {
        const auto i = static_cast<size_t> (s);
        const std::string source = "source " + std::to_string (s + 1) + " ";
        // Only the first unit of a source is sampled here, so a change limited to later unison
        // units would not show in this list.
        add (source + "Hz", voice.sourceUnits (s)[0].frequency);
        add (source + "position", voice.frame.sources[i].position);
        add (source + "level multiplier", voice.frame.sources[i].levelMultiplier);
        add (source + "warp", voice.frame.sources[i].warpAmount);
        // The gain tables come in pairs, left then right, so source index 2 uses tables 4 and 5.
        // Reading both sides lets a pan case prove that each channel changed.
        add (source + "left gain", voice.unisonPanGainTables[2 * i][0]);
        add (source + "right gain", voice.unisonPanGainTables[2 * i + 1][0]);
    }
    add ("FM amount", voice.frame.fmAmount);
    add ("ring amount", voice.frame.ringAmount);
    add ("unison detune", voice.unisonLayout.detuneCents);
    add ("sub Hz", voice.subUnit.frequency);
    return out;
}

// Builds a voice from default parameters plus one edit, starts the note with a fixed velocity,
// channel and stamp, and renders it. With those inputs equal on each call, a difference between
// two returned voices comes from the edit.
std::unique_ptr<Voice> playedVoice (const SnapshotEdit& edit)
{
    auto snapshot = std::make_unique<EngineParameterSnapshot>();
    // All sources are switched on so that a stray offset on any of them becomes visible. This
    // happens before the edit, which therefore has the last word on the switches.
    for (auto& enabled : snapshot->synth.sourceSwitches.sourceEnabled)
        enabled = true;
    edit (*snapshot);

    auto voice = std::make_unique<Voice>();
    voice->applyParameters (*snapshot);
    voice->prepare (hostRate, {});
    voice->startNote (playedNote, fullVelocity, 1, 1);

    float left = 0.0f, right = 0.0f;
    // The output samples are discarded. Rendering is needed because the observed frame values are
    // derived while the voice runs, not when the snapshot is filled.
    for (int n = 0; n < renderedSamples; ++n)
        voice->renderSample (left, right, false, false, 0);
    return voice;
}

// Returns an edit that fills route slot 0 and leaves the other slots at their defaults, so a case
// exercises one route at a time.
SnapshotEdit velocityRoute (int destination, float amount)
{
    // The capture is by value because the edit runs long after this function has returned; a
    // reference to destination or amount would dangle.
    return [=] (EngineParameterSnapshot& s)
    {
        auto& route = s.synth.routes[0];
        route.enabled = true;
        route.source = velmor::modSourceVelocity;
        route.destination = destination;
        route.amount = amount;
        route.via = 0;
    };
}

/** What an edit must do to one observed value. Every value not listed must
    stay exactly as it was. */
struct Expected
{
    enum class Kind
    {
        becomes, ///< the value becomes `value`
        adds,    ///< the unedited value plus `value`
        moves    ///< anything but the unedited value
    };

    std::string name;
    Kind kind;
    // Carries no meaning for the kind `moves`, where the test compares only against the unedited
    // value.
    double value = 0.0;
};

Expected becomes (const std::string& name, double value)
{
    return { name, Expected::Kind::becomes, value };
}

Expected adds (const std::string& name, double value)
{
    return { name, Expected::Kind::adds, value };
}

Expected moves (const std::string& name)
{
    return { name, Expected::Kind::moves };
}

// One row of the table. An empty expected list is a full check too: it demands that no observed
// value changes.
struct DestinationCase
{
    const char* label;
    SnapshotEdit edit;
    std::vector<Expected> expected;
};

// Velocity 1 through amount a gives a route value a; the slot scales it:
// pitch by 24 semitones, unison detune by 50 cents, the others by 1.
const std::vector<DestinationCase>& destinationCases()
{
    // A function-local static is built on the first call, so it is ready when the suite
    // instantiation asks for its size, and references into it stay valid. Worked values: amount
    // -0.5 on a pitch gives -12 semitones and 440 Hz becomes 220 Hz; amount -0.5 on a level takes
    // the multiplier from 1 to 0.5; amount 0.4 on the detune adds 0.4 * 50 = 20 cents.
    static const std::vector<DestinationCase> cases{
        { "filter 1 cutoff moves no source", velocityRoute (filter1Cutoff, 0.5f), {} },
        { "filter 1 resonance moves no source", velocityRoute (filter1Resonance, 0.5f), {} },
        { "filter 2 cutoff moves no source", velocityRoute (filter2Cutoff, -0.5f), {} },
        { "filter 2 resonance moves no source", velocityRoute (filter2Resonance, 0.5f), {} },
        { "both filters' cutoff moves no source", velocityRoute (bothFilterCutoff, 0.5f), {} },
        { "OSC1 pitch +12 semitones", velocityRoute (osc1Pitch, 0.5f), { becomes ("source 1 Hz", 880.0) } },
        { "OSC2 pitch +12 semitones", velocityRoute (osc2Pitch, 0.5f), { becomes ("source 2 Hz", 880.0) } },
        { "OSC3 pitch -12 semitones", velocityRoute (osc3Pitch, -0.5f), { becomes ("source 3 Hz", 220.0) } },
        { "OSC4 pitch +24 semitones", velocityRoute (osc4Pitch, 1.0f), { becomes ("source 4 Hz", 1760.0) } },
        { "all OSC pitch +12 semitones",
          velocityRoute (allPitch, 0.5f),
          { becomes ("source 1 Hz", 880.0),
            becomes ("source 2 Hz", 880.0),
            becomes ("source 3 Hz", 880.0),
            becomes ("source 4 Hz", 880.0) } },
        { "OSC1 wave", velocityRoute (osc1Wave, 0.25f), { adds ("source 1 position", 0.25) } },
        { "OSC2 wave", velocityRoute (osc2Wave, 0.25f), { adds ("source 2 position", 0.25) } },
        { "OSC3 wave", velocityRoute (osc3Wave, 0.25f), { adds ("source 3 position", 0.25) } },
        { "OSC4 wave", velocityRoute (osc4Wave, -0.25f), { adds ("source 4 position", -0.25) } },
        { "OSC1 level", velocityRoute (osc1Level, -0.5f), { becomes ("source 1 level multiplier", 0.5) } },
        { "OSC2 level", velocityRoute (osc2Level, -0.5f), { becomes ("source 2 level multiplier", 0.5) } },
        { "OSC3 level", velocityRoute (osc3Level, -0.5f), { becomes ("source 3 level multiplier", 0.5) } },
        { "OSC4 level", velocityRoute (osc4Level, -0.5f), { becomes ("source 4 level multiplier", 0.5) } },
        { "OSC1 warp", velocityRoute (osc1Warp, 0.25f), { adds ("source 1 warp", 0.25) } },
        { "OSC2 warp", velocityRoute (osc2Warp, 0.25f), { adds ("source 2 warp", 0.25) } },
        { "OSC3 warp", velocityRoute (osc3Warp, 0.25f), { adds ("source 3 warp", 0.25) } },
        { "OSC4 warp", velocityRoute (osc4Warp, 0.25f), { adds ("source 4 warp", 0.25) } },
        { "OSC1 pan", velocityRoute (osc1Pan, 0.5f), { moves ("source 1 left gain"), moves ("source 1 right gain") } },
        { "OSC2 pan", velocityRoute (osc2Pan, 0.5f), { moves ("source 2 left gain"), moves ("source 2 right gain") } },
        { "OSC3 pan", velocityRoute (osc3Pan, -0.5f), { moves ("source 3 left gain"), moves ("source 3 right gain") } },
        { "OSC4 pan", velocityRoute (osc4Pan, -0.5f), { moves ("source 4 left gain"), moves ("source 4 right gain") } },
        { "FM amount", velocityRoute (fmAmount, 0.5f), { adds ("FM amount", 0.5) } },
        { "ring amount", velocityRoute (ringAmount, 0.5f), { adds ("ring amount", 0.5) } },
        { "unison detune +20 cents", velocityRoute (unisonDetune, 0.4f), { adds ("unison detune", 20.0) } },
        { "octave contour lifts source 3 by an octave",
          [] (EngineParameterSnapshot& s) { s.synth.contours.octaveContour[2] = 0.125f; },
          { becomes ("source 3 Hz", 880.0) } },
        { "octave contour with base 2 lifts source 1 by two octaves",
          [] (EngineParameterSnapshot& s)
          {
              // Base and contour act together here: 0.25 with base 2 multiplies 440 Hz by four,
              // whereas the neighbouring cases leave the base at its default and reach one octave
              // with 0.125.
              s.synth.contours.discreteOctaveBase[0] = 2;
              s.synth.contours.octaveContour[0] = 0.25f;
          },
          { becomes ("source 1 Hz", 1760.0) } },
        { "octave contour lowers source 4 by an octave",
          [] (EngineParameterSnapshot& s) { s.synth.contours.octaveContour[3] = -0.125f; },
          { becomes ("source 4 Hz", 220.0) } },
    };
    return cases;
}

class VoiceNamedDestination : public ::testing::TestWithParam<size_t>
{
};

TEST_P (VoiceNamedDestination, ReachesItsOwnConsumerAndNoOther)
{
    const auto& c = destinationCases()[GetParam()];
    // The reference voice is played again for each case, so no case depends on state left by
    // another or on the order in which they run.
    const auto before = observe (*playedVoice ([] (EngineParameterSnapshot&) {}));
    const auto after = observe (*playedVoice (c.edit));
    ASSERT_EQ (before.size(), after.size());

    // Guards the table against misspelled names. Without this loop an expectation that matches
    // nothing would simply be skipped below, and the failure, if any, would point at the wrong
    // value.
    for (const auto& e : c.expected)
    {
        bool found = false;
        for (const auto& o : before)
            found = found || o.name == e.name;
        ASSERT_TRUE (found) << c.label << ": no observed value " << e.name;
    }

    for (size_t k = 0; k < after.size(); ++k)
    {
        // The default expectation is the unedited value; a table entry with the same name replaces
        // it. For "OSC2 wave" only "source 2 position" is replaced, and the rest of the list must
        // stay put.
        Expected expected = becomes (after[k].name, before[k].value);
        for (const auto& e : c.expected)
            if (e.name == after[k].name)
                expected = e;

        // A pan offset has no simple target gain, so these entries ask only for a difference and
        // skip the numeric comparison.
        if (expected.kind == Expected::Kind::moves)
        {
            EXPECT_NE (after[k].value, before[k].value) << c.label << ": " << after[k].name;
            continue;
        }
        // The tolerance is relative for large targets and absolute below 1: about 0.00176 around
        // 1760 Hz, but 1e-6 around 0.5. The lower bound of 1 keeps a target of zero from demanding
        // an exact match.
        const double target = expected.kind == Expected::Kind::adds ? before[k].value + expected.value : expected.value;
        EXPECT_NEAR (after[k].value, target, 1.0e-6 * std::max (1.0, std::abs (target)))
            << c.label << ": " << after[k].name << " (unedited " << before[k].value << ")";
    }
}

// The parameter is an index into the table and also the test name, so index 5 is "OSC1 pitch +12
// semitones". Inserting a row renumbers the ones after it; the readable label appears in the
// failure messages instead.
INSTANTIATE_TEST_SUITE_P (Cases,
                          VoiceNamedDestination,
                          ::testing::Range<size_t> (0, destinationCases().size()),
                          [] (const auto& info) { return std::to_string (info.index); });

TEST (VoiceNamedDestinationBaseline, TheUneditedNoteSoundsA4InEverySource)
{
    // The cases above state their expectations against these starting values.
    const auto voice = playedVoice ([] (EngineParameterSnapshot&) {});
    for (int s = 0; s < Voice::sourceCount; ++s)
    {
        const auto i = static_cast<size_t> (s);
        // The pitch cases state absolute results such as 880 and 220 Hz, and the level cases an
        // absolute 0.5. Both hold only while the unedited note starts at exactly these values.
        EXPECT_DOUBLE_EQ (voice->sourceUnits (s)[0].frequency, 440.0) << s;
        EXPECT_FLOAT_EQ (voice->frame.sources[i].levelMultiplier, 1.0f) << s;
        // Room for the wave offsets of the cases above (source 4 moves down).
        if (s == 3)
            EXPECT_GE (voice->frame.sources[i].position, 0.25f) << s;
        else
            EXPECT_LE (voice->frame.sources[i].position, 0.75f) << s;
        // The remaining upper bounds serve the `adds` cases: a warp of at most 0.75 plus 0.25 and
        // an FM or ring amount of at most 0.5 plus 0.5 end at 1 or below, and a detune of at most
        // 30 plus 20 cents ends at 50 or below.
        EXPECT_LE (voice->frame.sources[i].warpAmount, 0.75f) << s;
    }
    EXPECT_LE (voice->frame.fmAmount, 0.5f);
    EXPECT_LE (voice->frame.ringAmount, 0.5f);
    EXPECT_LE (voice->unisonLayout.detuneCents, 30.0f);
}

TEST (VoiceNamedDestinationEntries, TheFrameReadEntriesLieInTheSourceValueKey)
{
    // The source values repeat while the key's offsets repeat: every entry
    // they read per frame must be one the key compares.
    using E = velmor::SourceOffsetEntries;
    std::vector<int> entries{
        E::fmAmount, E::ringAmount, E::vectorX, E::vectorY, E::vectorMorph, E::allWave, E::allWarp
    };
    // The per-source entries are stored as arrays, one for each kind of value. Looping over their
    // addresses needs the three arrays to share one type; an entry kind added to the frame reads
    // has to be added here by hand.
    for (const auto* group : { &E::wave, &E::level, &E::warp })
        entries.insert (entries.end(), group->begin(), group->end());
    for (const int entry : entries)
    {
        EXPECT_GE (entry, 0);
        EXPECT_LT (entry, velmor::SourceValueCache::offsetEntries);
    }
}

TEST (VoiceNamedDestinationLfo, AnLfoOnTheFilterCutoffLeavesEveryUnitAtItsPitch)
{
    // A moving source: the cutoff sweeps, the units' frequencies never move.
    auto snapshot = std::make_unique<EngineParameterSnapshot>();
    for (auto& enabled : snapshot->synth.sourceSwitches.sourceEnabled)
        enabled = true;
    // Source 1 runs three unison voices and the others one. The checks below still read the first
    // three units of every source, used or not.
    snapshot->synth.sourceCore.unisonVoices = { 3, 1, 1, 1 };
    snapshot->synth.lfoBlock.lfos[0].rateHz = 20.0f;
    for (const int destination : { filter1Cutoff, filter2Cutoff, filter1Resonance, filter2Resonance })
    {
        // The destination number doubles as the slot index, which gives the four routes separate
        // slots: 3, 11, 4 and 12.
        auto& route = snapshot->synth.routes[static_cast<size_t> (destination)];
        route.enabled = true;
        route.source = velmor::modSourceLfo1;
        route.destination = destination;
        route.amount = 1.0f;
        route.via = 0;
    }

    auto voice = std::make_unique<Voice>();
    voice->applyParameters (*snapshot);
    voice->prepare (hostRate, {});
    voice->startNote (playedNote, fullVelocity, 1, 1);

    // The reference is taken after the note start and before the first sample, so a shift in the
    // very first control interval would be caught as well.
    std::vector<double> startHz;
    for (int s = 0; s < Voice::sourceCount; ++s)
        for (int u = 0; u < 3; ++u)
            startHz.push_back (voice->sourceUnits (s)[static_cast<size_t> (u)].frequency);

    float left = 0.0f, right = 0.0f;
    bool lfoMoved = false;
    // 4800 samples are 0.1 s at 48 kHz, which is two full cycles of the 20 Hz LFO.
    for (int n = 0; n < 4800; ++n)
    {
        voice->renderSample (left, right, false, false, 1u);
        lfoMoved = lfoMoved || std::abs (voice->control.sources.lfo1) > 0.5f;
        // Compares once per eight samples, at the end of a control interval, which makes 600
        // comparisons of twelve frequencies over the run.
        if (n % 8 != 7)
            continue;
        // Restarts at zero for each comparison, because the loops below walk startHz in the order
        // in which it was filled. The equality is exact: even a rounding-sized drift fails.
        size_t k = 0;
        for (int s = 0; s < Voice::sourceCount; ++s)
            for (int u = 0; u < 3; ++u)
                ASSERT_EQ (voice->sourceUnits (s)[static_cast<size_t> (u)].frequency, startHz[k++])
                    << "sample " << n << " source " << s + 1 << " unit " << u;
    }
    EXPECT_TRUE (lfoMoved) << "the LFO must sweep for the test to mean anything";
}

} // namespace
