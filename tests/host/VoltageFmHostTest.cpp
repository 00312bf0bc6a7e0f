// The Voltage engine and the FM operators played through the built
// Velmora.vst3 in JUCE's VST3 hosting: a held A3 of source A alone, measured
// from the recording as a listener's analyser would see it.

#include "HeldLineSpectrum.h"
#include "HostedPluginSupport.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <utility>
#include <vector>

namespace
{

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;
constexpr int a3 = 57;
constexpr double a3Hz = 220.0;
constexpr int fftSize = hosttest::lineSpectrumSize;
constexpr int attackSamples = 24000; // the envelopes settle within half a second
constexpr double binHz = sampleRate / fftSize;
/** "OSC 1 Extended Engine" choices. */
constexpr float fmOperatorsChoice = 5.0f;
constexpr float voltageChoice = 6.0f;
constexpr float sineWave = 3.0f;

std::vector<float> heldSpectrum (const std::vector<float>& recording)
{
    return hosttest::heldLineSpectrum (recording, attackSamples);
}

double lineAt (const std::vector<float>& spectrum, double hz)
{
    return hosttest::lineAt (spectrum, hz, binHz);
}

/** The strongest bin from 50 Hz to 20 kHz farther than 8 bins from every line given. */
double strongestAwayFrom (const std::vector<float>& spectrum, const std::vector<double>& lines)
{
    float m = 0.0f;
    for (int b = static_cast<int> (50.0 / binHz); b < static_cast<int> (20000.0 / binHz); ++b)
    {
        const double hz = b * binHz;
        bool away = true;
        for (const double line : lines)
            away = away && std::abs (hz - line) > 8.0 * binHz;
        if (away)
            m = std::max (m, spectrum[static_cast<size_t> (b)]);
    }
    return m;
}

double db (double ratio)
{
    return hosttest::decibels (ratio);
}

/** A hosted instance with source A alone on one engine. */
class HostedSource : public testing::Test
{
protected:
    void SetUp() override
    {
        instance = hosttest::loadPrepared (sampleRate, blockSize);
        ASSERT_NE (instance, nullptr);
        for (const auto* name : { "OSC B Enabled", "OSC C Enabled", "OSC D Enabled" })
            ASSERT_TRUE (values.set (*instance, name, 0.0f)) << name;
    }

    void TearDown() override
    {
        if (instance != nullptr)
            instance->releaseResources();
    }

    void set (std::initializer_list<std::pair<const char*, float>> settings)
    {
        for (const auto& [name, plain] : settings)
            ASSERT_TRUE (values.set (*instance, name, plain)) << name;
    }

    std::vector<float> heldA3()
    {
        return heldSpectrum (
            hosttest::record (*instance, hosttest::noteOn (a3), attackSamples + fftSize, blockSize).left);
    }

    hosttest::PlainValues values;
    std::unique_ptr<juce::AudioPluginInstance> instance;
};

TEST_F (HostedSource, VoltageSineIsOneLineAt220HzAndAtFullWaveItsThirdHarmonicJoins)
{
    // Well below full scale, where the voice's output stage is linear.
    set ({ { "OSC 1 Extended Engine", voltageChoice },
           { "OSC A Source Shape", sineWave },
           { "OSC A Wave", 0.0f },
           { "OSC1 Level", -24.0f } });
    const auto plain = heldA3();
    const double top = lineAt (plain, a3Hz);
    ASSERT_GT (top, 0.5) << "the Voltage engine sounds";
    EXPECT_LT (db (strongestAwayFrom (plain, { a3Hz }) / top), -60.0);

    set ({ { "OSC A Wave", 100.0f } });
    const auto full = heldA3();
    const double fundamental = lineAt (full, a3Hz);
    EXPECT_GT (db (lineAt (full, 3.0 * a3Hz) / fundamental), -20.0) << "the 660 Hz line joins";
    EXPECT_LT (db (lineAt (full, 2.0 * a3Hz) / fundamental), -60.0) << "440 Hz stays absent";
    EXPECT_LT (db (strongestAwayFrom (full, { a3Hz, 3.0 * a3Hz }) / fundamental), -60.0);
}

TEST_F (HostedSource, VoltageSawIsLinesAtMultiplesOf220HzAlone)
{
    set ({ { "OSC 1 Extended Engine", voltageChoice }, { "OSC A Source Shape", 0.0f }, { "OSC A Wave", 40.0f } });
    const auto s = heldA3();
    const double top = lineAt (s, a3Hz);
    ASSERT_GT (top, 1.0);
    std::vector<double> multiples;
    for (int n = 1; n * a3Hz < 20100.0; ++n)
        multiples.push_back (n * a3Hz);
    EXPECT_GT (db (lineAt (s, 2.0 * a3Hz) / top), -20.0) << "a saw's second harmonic";
    EXPECT_LT (db (strongestAwayFrom (s, multiples) / top), -60.0);
}

class HostedFm : public HostedSource
{
protected:
    /** Algorithm 0 with operators 3 and 4 silent: operator 2 at ratio 1.5 modulates operator 1. */
    void setSimpleFm (float indexPercent)
    {
        set ({ { "OSC 1 Extended Engine", fmOperatorsChoice },
               { "FM Operator Algorithm", 0.0f },
               { "FM Operator Index", indexPercent },
               { "FM Operator C Level", 0.0f },
               { "FM Operator D Level", 0.0f },
               { "FM Operator B Ratio", 1.5f },
               { "FM Operator A Level", 20.0f },
               { "FM Operator B Level", 100.0f },
               { "FM Operator A Sustain", 100.0f },
               { "FM Operator B Sustain", 100.0f } });
    }
};

/** 220 |1 + 1.5 k| for k = -6..6: the carrier and its sidebands. */
std::vector<double> sidebands()
{
    std::vector<double> lines;
    for (int k = -6; k <= 6; ++k)
        if (const double hz = a3Hz * std::abs (1.0 + 1.5 * k); hz > 0.0)
            lines.push_back (hz);
    return lines;
}

TEST_F (HostedFm, IndexFiftyMakesSidebandsAt220TimesOnePlus15KAndNothingAt330Hz)
{
    setSimpleFm (50.0f);
    const auto s = heldA3();
    // The carrier gives much of its level to the sidebands: compare with the strongest line.
    const double top = std::max ({ lineAt (s, 110.0), lineAt (s, a3Hz), lineAt (s, 550.0) });
    ASSERT_GT (top, 0.5) << "the FM operators sound";
    for (const double hz : { 110.0, 550.0, 770.0 })
        EXPECT_GT (db (lineAt (s, hz) / top), -40.0) << hz << " Hz sideband";
    EXPECT_LT (db (lineAt (s, 330.0) / top), -60.0) << "330 Hz";
    EXPECT_LT (db (strongestAwayFrom (s, sidebands()) / top), -60.0);
}

TEST_F (HostedFm, IndexZeroIs220HzAlone)
{
    setSimpleFm (0.0f);
    const auto s = heldA3();
    const double top = lineAt (s, a3Hz);
    ASSERT_GT (top, 0.5);
    EXPECT_LT (db (strongestAwayFrom (s, { a3Hz }) / top), -60.0);
}

TEST_F (HostedFm, TheOwnBankPlaysInsteadOfTheSharedOne)
{
    // The shared bank modulates; the source's own bank (index 0) does not.
    setSimpleFm (50.0f);
    // Switched on, the own bank starts as a copy of the shared one (in the next block); then it changes.
    set ({ { "OSC A FM Own Bank", 1.0f } });
    hosttest::record (*instance, juce::MidiBuffer(), 4 * blockSize, blockSize);
    set ({ { "OSC A FM Algorithm", 0.0f },
           { "OSC A FM Index", 0.0f },
           { "OSC A FM Operator 1 Level", 20.0f },
           { "OSC A FM Operator 1 Sustain", 100.0f } });
    const auto own = heldA3();
    const double top = lineAt (own, a3Hz);
    ASSERT_GT (top, 0.5);
    EXPECT_LT (db (lineAt (own, 550.0) / top), -60.0) << "no sideband from the shared bank";
}

} // namespace
