// The modelled engines played through the built Velmora.vst3 in
// JUCE's VST3 hosting, with the engine chosen by the host: a held A3 is
// measured from the recording as a listener's analyser would see it.

#include "HeldLineSpectrum.h"
#include "HostedPluginSupport.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;
constexpr int a3 = 57;
constexpr double a3Hz = 220.0;
constexpr int fftSize = hosttest::lineSpectrumSize;
constexpr int attackSamples = 24000; // the envelope settles within half a second

/** How the host picks a classic engine for source A: a parameter and its plain value. */
struct EngineChoice
{
    const char* label;
    const char* parameter;
    float value;
};

const EngineChoice engines[]{
    { "Vintage", "OSC 1 Extended Engine", 2.0f },
    { "Hard Digital", "OSC 1 Extended Engine", 3.0f },
    { "Electric", "OSC 1 Extended Engine", 4.0f },
    { "Poly Circuit", "OSC 1 Circuit Engine", 1.0f },
};

/** The magnitude spectrum of the held part of a recording. */
std::vector<float> heldSpectrum (const std::vector<float>& recording)
{
    return hosttest::heldLineSpectrum (recording, attackSamples);
}

constexpr double binHz = sampleRate / fftSize;

double lineAt (const std::vector<float>& spectrum, double hz)
{
    return hosttest::lineAt (spectrum, hz, binHz);
}

/** The strongest bin from 50 Hz to 20 kHz farther than the guard from every multiple of 220 Hz. */
double strongestBetween (const std::vector<float>& spectrum, double guardFraction)
{
    float m = 0.0f;
    for (int b = static_cast<int> (50.0 / binHz); b < static_cast<int> (20000.0 / binHz); ++b)
    {
        const double hz = b * binHz;
        const double nearest = a3Hz * std::max (1.0, std::round (hz / a3Hz));
        if (std::abs (hz - nearest) > 8.0 * binHz + guardFraction * nearest)
            m = std::max (m, spectrum[static_cast<size_t> (b)]);
    }
    return m;
}

double strongest (const std::vector<float>& spectrum)
{
    return *std::max_element (spectrum.begin() + 1, spectrum.begin() + static_cast<int> (20000.0 / binHz));
}

double db (double ratio)
{
    return hosttest::decibels (ratio);
}

/** A hosted instance with source A alone on one engine, its sub layer off. */
class HostedEngine : public testing::Test
{
protected:
    void play (const EngineChoice& choice)
    {
        instance = hosttest::loadPrepared (sampleRate, blockSize);
        ASSERT_NE (instance, nullptr);
        for (const auto* name : { "OSC B Enabled", "OSC C Enabled", "OSC D Enabled" })
            ASSERT_TRUE (values.set (*instance, name, 0.0f)) << name;
        ASSERT_TRUE (values.set (*instance, choice.parameter, choice.value));
        ASSERT_TRUE (values.set (*instance, "OSC 1 Vintage SUB LEVEL", 0.0f));
    }

    void TearDown() override
    {
        if (instance != nullptr)
            instance->releaseResources();
    }

    /** Ends every note and lets two seconds pass, so that the next note starts from silence. */
    void silenceHeldNotes()
    {
        instance->reset();
        juce::MidiBuffer off;
        off.addEvent (juce::MidiMessage::allNotesOff (1), 0);
        hosttest::record (*instance, off, static_cast<int> (sampleRate) * 2, blockSize);
    }

    std::vector<float> heldA3()
    {
        return hosttest::record (*instance, hosttest::noteOn (a3), attackSamples + fftSize, blockSize).left;
    }

    hosttest::PlainValues values;
    std::unique_ptr<juce::AudioPluginInstance> instance;
};

class HostedModelEngine : public HostedEngine, public testing::WithParamInterface<EngineChoice>
{
protected:
    void SetUp() override { play (GetParam()); }
};

class HostedVintage : public HostedEngine
{
protected:
    void SetUp() override { play (engines[0]); }
};

TEST_P (HostedModelEngine, AHeldA3IsLinesAtMultiplesOf220HzAlone)
{
    const auto spectrum = heldSpectrum (heldA3());
    const double top = strongest (spectrum);
    ASSERT_GT (top, 1.0) << GetParam().label << " sounds";
    EXPECT_GT (db (lineAt (spectrum, a3Hz) / top), -30.0) << GetParam().label << ": the 220 Hz line";

    // Poly Circuit's second oscillator runs 2.7 cents sharp of each multiple.
    const double guard = std::string_view (GetParam().label) == "Poly Circuit" ? 0.0016 : 0.0;
    EXPECT_LT (db (strongestBetween (spectrum, guard) / top), -60.0) << GetParam().label;
}

TEST_F (HostedVintage, TheSubLevelAddsA110HzLine)
{
    const auto dry = heldSpectrum (heldA3());
    EXPECT_LT (db (lineAt (dry, a3Hz / 2.0) / lineAt (dry, a3Hz)), -60.0);

    silenceHeldNotes();
    ASSERT_TRUE (values.set (*instance, "OSC 1 Vintage SUB LEVEL", 100.0f));
    const auto withSub = heldSpectrum (heldA3());
    EXPECT_GT (db (lineAt (withSub, a3Hz / 2.0) / lineAt (withSub, a3Hz)), -12.0);
}

/** Source A alone on an architecture engine ("OSC 1 Source Architecture" 1..6 is engine 7..12). */
class HostedArchitecture : public HostedEngine
{
protected:
    void playArchitecture (float choice)
    {
        instance = hosttest::loadPrepared (sampleRate, blockSize);
        ASSERT_NE (instance, nullptr);
        for (const auto* name : { "OSC B Enabled", "OSC C Enabled", "OSC D Enabled" })
            ASSERT_TRUE (values.set (*instance, name, 0.0f)) << name;
        ASSERT_TRUE (values.set (*instance, "OSC 1 Source Architecture", choice));
    }
};

TEST_F (HostedArchitecture, CrosswindPlaysBothOscillatorsAtAFifth)
{
    playArchitecture (3.0f);
    ASSERT_TRUE (values.set (*instance, "OSC 1 Crosswind SECOND TUNE", 7.0f));
    ASSERT_TRUE (values.set (*instance, "OSC 1 Crosswind SYNC", 0.0f));
    ASSERT_TRUE (values.set (*instance, "OSC 1 Crosswind OSC BALANCE", 50.0f));
    const auto spectrum = heldSpectrum (heldA3());
    const double top = strongest (spectrum);
    ASSERT_GT (top, 1.0);
    const double fifth = a3Hz * std::exp2 (7.0 / 12.0); // 329.6 Hz
    EXPECT_GT (db (lineAt (spectrum, a3Hz) / top), -12.0) << "the master";
    EXPECT_GT (db (lineAt (spectrum, fifth) / top), -12.0) << "the second oscillator";
    EXPECT_GT (db (lineAt (spectrum, 2.0 * fifth) / top), -30.0) << "its second harmonic";
    // Nothing between the two series.
    EXPECT_LT (db (lineAt (spectrum, 0.5 * (a3Hz + fifth)) / top), -50.0);
}

TEST_F (HostedArchitecture, ReedTwoOctaveSquareSubAddsA55HzLine)
{
    playArchitecture (1.0f);
    ASSERT_TRUE (values.set (*instance, "OSC 1 Reed SUB LEVEL", 0.0f));
    const auto dry = heldSpectrum (heldA3());
    ASSERT_GT (strongest (dry), 1.0);
    EXPECT_LT (db (lineAt (dry, a3Hz / 4.0) / lineAt (dry, a3Hz)), -50.0);

    silenceHeldNotes();
    ASSERT_TRUE (values.set (*instance, "OSC 1 Reed SUB RANGE", 1.0f)); // "-2 OCT SQUARE"
    ASSERT_TRUE (values.set (*instance, "OSC 1 Reed SUB LEVEL", 100.0f));
    const auto withSub = heldSpectrum (heldA3());
    EXPECT_GT (db (lineAt (withSub, a3Hz / 4.0) / lineAt (withSub, a3Hz)), -15.0) << "55 Hz";
    EXPECT_GT (db (lineAt (withSub, 0.75 * a3Hz) / lineAt (withSub, a3Hz)), -30.0) << "the square's third harmonic";
}

INSTANTIATE_TEST_SUITE_P (ClassicEngines,
                          HostedModelEngine,
                          testing::ValuesIn (engines),
                          [] (const testing::TestParamInfo<EngineChoice>& info)
                          {
                              auto name = std::string (info.param.label);
                              name.erase (std::remove (name.begin(), name.end(), ' '), name.end());
                              return name;
                          });

} // namespace
