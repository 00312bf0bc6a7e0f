// The partial engines played through the built Velmora.vst3 in JUCE's VST3
// hosting: source A alone on the Overtone engine's live bank, and on the
// same engine as a Lumen source (the harmonic partials); a held A3 is
// measured from the recording.

#include "HeldLineSpectrum.h"
#include "HostedPluginSupport.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{

// Records a held A3 from a hosted instance and judges its partials by the levels of spectrum
// lines. The fixture loads a prepared instance, turns oscillators B, C and D off and switches the
// Overtone engine on; each test then sets its own parameters before recording. Levels are taken
// relative to the 220 Hz line, so overall loudness matters only for the check that the note
// sounds. Recording sends no note-off, so a test that records twice must silence the instance in
// between.
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;
constexpr int a3 = 57;
constexpr double a3Hz = 220.0;
constexpr int fftSize = hosttest::lineSpectrumSize;
constexpr int attackSamples = 24000;
constexpr double binHz = sampleRate / fftSize;

double lineAt (const std::vector<float>& spectrum, double hz)
{
    return hosttest::lineAt (spectrum, hz, binHz);
}

double db (double ratio)
{
    return hosttest::decibels (ratio);
}

/** The strongest bin from 50 Hz to 20 kHz farther than ten bins from each of the lines. */
double strongestBesides (const std::vector<float>& spectrum, const std::vector<double>& lines)
{
    float m = 0.0f;
    for (int b = static_cast<int> (50.0 / binHz); b < static_cast<int> (20000.0 / binHz); ++b)
    {
        const double hz = b * binHz;
        // Bins close to an expected line are skipped, since the skirt of that line would otherwise
        // count as a stray component.
        const bool nearLine = std::any_of (
            lines.begin(), lines.end(), [hz] (double line) { return std::abs (hz - line) <= 10.0 * binHz; });
        if (!nearLine)
            m = std::max (m, spectrum[static_cast<size_t> (b)]);
    }
    return m;
}

class HostedPartialEngine : public testing::Test
{
protected:
    void SetUp() override
    {
        instance = hosttest::loadPrepared (sampleRate, blockSize);
        ASSERT_NE (instance, nullptr);
        // The source alone through the layout sound's one filter: the start-up
        // sound's two filters in series shape it twice.
        hosttest::restoreLayoutSound (*instance);
        for (const auto* name : { "OSC B Enabled", "OSC C Enabled", "OSC D Enabled" })
            ASSERT_TRUE (values.set (*instance, name, 0.0f)) << name;
        ASSERT_TRUE (values.set (*instance, "OSC 1 Overtone Engine", 1.0f));
    }

    void TearDown() override
    {
        // TearDown also runs after a fatal failure in SetUp, when the instance may still be null.
        if (instance != nullptr)
            instance->releaseResources();
    }

    // A failed assertion here leaves only this helper; the calling test is marked as failed but
    // runs on.
    void set (const char* name, float plain) { ASSERT_TRUE (values.set (*instance, name, plain)) << name; }

    // Resets the instance, sends all-notes-off and renders two seconds (96000 samples) that are
    // thrown away, so the earlier A3 does not sound into the next recording.
    void silenceHeldNotes()
    {
        instance->reset();
        juce::MidiBuffer off;
        off.addEvent (juce::MidiMessage::allNotesOff (1), 0);
        hosttest::record (*instance, off, static_cast<int> (sampleRate) * 2, blockSize);
    }

    std::vector<float> heldA3Spectrum()
    {
        // The first 24000 samples, half a second, are the attack; the extra fftSize samples leave
        // one full analysis window after it.
        const auto recording =
            hosttest::record (*instance, hosttest::noteOn (a3), attackSamples + fftSize, blockSize).left;
        return hosttest::heldLineSpectrum (recording, attackSamples);
    }

    hosttest::PlainValues values;
    std::unique_ptr<juce::AudioPluginInstance> instance;
};

TEST_F (HostedPartialEngine, FourOvertonePartialsAreLinesAt220To880HzOnly)
{
    set ("OSC 1 Overtone PARTIALS", 4.0f);
    set ("OSC 1 Overtone SPACING", 1.0f);
    const auto spectrum = heldA3Spectrum();
    const double fundamental = lineAt (spectrum, a3Hz);
    // The fundamental is the divisor of the ratios below, so a silent recording has to stop the
    // test here.
    ASSERT_GT (fundamental, 1.0) << "source A sounds";
    const std::vector<double> lines{ 220.0, 440.0, 660.0, 880.0 };
    for (const double hz : lines)
        EXPECT_GT (db (lineAt (spectrum, hz) / fundamental), -30.0) << hz;
    EXPECT_LT (db (strongestBesides (spectrum, lines) / fundamental), -60.0) << "nothing else, 1100 Hz included";
}

TEST_F (HostedPartialEngine, WaveOneLowersTheEvenOvertonePartialsBy24Decibels)
{
    set ("OSC 1 Overtone PARTIALS", 4.0f);
    set ("OSC 1 Overtone SPACING", 1.0f);
    set ("OSC 1 Overtone Partial Mask", 0.0f);
    const auto comb = heldA3Spectrum();
    silenceHeldNotes();
    set ("OSC 1 Overtone Partial Mask", 1.0f);
    const auto damped = heldA3Spectrum();

    // Each recording is normalised to its own 220 Hz line, so a change of overall level between
    // the two cancels out.
    const auto relative = [] (const std::vector<float>& s, double hz)
    { return db (lineAt (s, hz) / lineAt (s, a3Hz)); };
    // With the 1 dB tolerance, a drop from 23.4 to 25.4 dB passes.
    for (const double hz : { 440.0, 880.0 })
        EXPECT_NEAR (relative (damped, hz) - relative (comb, hz), -24.4, 1.0) << hz;
    EXPECT_NEAR (relative (damped, 660.0) - relative (comb, 660.0), 0.0, 1.0) << "odd partials stay";
}

TEST_F (HostedPartialEngine, LumenHarmonicWithParityOneRecordsOddHarmonicsOnly)
{
    set ("OSC 1 Synthesis Core", 2.0f);
    set ("OSC 1 Partial Structure PARITY", 1.0f);
    const auto spectrum = heldA3Spectrum();
    const double fundamental = lineAt (spectrum, a3Hz);
    ASSERT_GT (fundamental, 1.0) << "the Lumen harmonic source sounds";
    for (const int n : { 3, 5, 7 })
        EXPECT_GT (db (lineAt (spectrum, n * a3Hz) / fundamental), -40.0) << n;
    for (const int n : { 2, 4, 6, 8 })
        EXPECT_LT (db (lineAt (spectrum, n * a3Hz) / fundamental), -60.0) << n;
}

} // namespace
