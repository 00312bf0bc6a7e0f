// The formant bank and the diffuser network of filter 1, set up through the
// hosted parameters of the built Velmora.vst3 and measured from the rendered
// audio: the bank lifts a held saw's harmonics at its first vowel's formants,
// and the diffuser keeps ringing in the gaps of a gated note.

#include "HostedPluginSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;
constexpr int heldNote = 45; // A2, 110 Hz
constexpr double fundamentalHz = 110.0;

// Choice indices and values of the parameters the tests set.
constexpr float formantModel = 4.0f;    // "Filter 1 Model 2": "Formant"
constexpr float lowPassResponse = 1.0f; // "Filter 1 Response 2": "LP"
constexpr float spectrumVowel = 1.0f;   // filter1SpectrumP1V54: "Spectrum vowel"
constexpr float lumenReverb = 1.0f;     // "Filter 1 Reverb Circuit": "Lumen Reverb"
constexpr float lfo1Source = 1.0f;      // "Mod 1 Source": LFO 1
constexpr float osc1LevelTarget = 9.0f; // "Mod 1 Destination": OSC1 Level
constexpr float squareWave = 3.0f;      // LFO waves: "Square" in both lists
constexpr float gateRateHz = 2.0f;

/** Sets a parameter by its id (for names that several parameters share),
    converting the plain value with the ranges of a directly built processor. */
class ParametersById
{
public:
    bool set (juce::AudioProcessor& hosted, const juce::String& id, float plain)
    {
        const auto& ours = reference.getParameters();
        const auto& theirs = hosted.getParameters();
        for (int i = 0; i < ours.size() && i < theirs.size(); ++i)
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (ours[i]);
                ranged != nullptr && ranged->paramID == id)
            {
                theirs[i]->setValueNotifyingHost (ranged->convertTo0to1 (plain));
                return true;
            }
        return false;
    }

private:
    VelmoraAudioProcessor reference;
};

double levelDb (const std::vector<float>& x, double hz)
{
    return 20.0 * std::log10 (std::max (hosttest::magnitudeAt (x, hz, sampleRate), 1.0e-15));
}

/** The held note through filter 1 on the Formant model, its formant bank on
    (at Spectrum Morph 0: the first vowel) or off (the model then passes its
    driven input). */
std::vector<float> formantNote (bool bank)
{
    hosttest::PlainValues plainValues;
    ParametersById byId;
    const auto configure = [&] (juce::AudioPluginInstance& instance)
    {
        hosttest::restoreLayoutSound (instance);
        EXPECT_TRUE (plainValues.set (instance, "Filter 1 Model 2", formantModel));
        EXPECT_TRUE (plainValues.set (instance, "Filter 1 Response 2", lowPassResponse));
        EXPECT_TRUE (byId.set (instance, "filter1SpectrumP1V54", bank ? spectrumVowel : 0.0f));
        EXPECT_TRUE (plainValues.set (instance, "Filter 1 Spectrum Morph", 0.0f));
    };
    return hosttest::heldNoteSound (heldNote, sampleRate, blockSize, 0.5, 1.0, configure).left;
}

TEST (HostedFilterNetworks, FormantBankLiftsTheFirstVowelsFormants)
{
    const auto plain = formantNote (false);
    const auto vowel = formantNote (true);
    ASSERT_FALSE (plain.empty()) << "the bundle loads";
    ASSERT_FALSE (vowel.empty());

    // What the bank does to each harmonic: its level with the bank against without.
    const auto lift = [&] (int harmonic)
    { return levelDb (vowel, harmonic * fundamentalHz) - levelDb (plain, harmonic * fundamentalHz); };
    // The 6th harmonic (660 Hz) sits on the 650 Hz formant, the 10th (1100 Hz)
    // beside the 1080 Hz one: each is lifted more than both of its neighbours.
    for (const int harmonic : { 6, 10 })
    {
        EXPECT_GT (lift (harmonic), lift (harmonic - 1) + 3.0) << harmonic;
        EXPECT_GT (lift (harmonic), lift (harmonic + 1) + 3.0) << harmonic;
    }
}

/** 10 ms RMS windows of a recording. */
std::vector<double> rmsWindows (const std::vector<float>& x)
{
    constexpr size_t window = 480;
    std::vector<double> rms;
    for (size_t start = 0; start + window <= x.size(); start += window)
    {
        double sum = 0.0;
        for (size_t n = start; n < start + window; ++n)
            sum += static_cast<double> (x[n]) * x[n];
        rms.push_back (std::sqrt (sum / window));
    }
    return rms;
}

double db (double x)
{
    return 20.0 * std::log10 (std::max (x, 1.0e-12));
}

/** A held note whose OSC 1 level a 2 Hz square LFO gates, filter 1 at a 100 Hz
    cutoff and resonance 90, with or without the diffuser. */
std::vector<float> gatedNote (bool diffuser)
{
    hosttest::PlainValues plainValues;
    ParametersById byId;
    const auto configure = [&] (juce::AudioPluginInstance& instance)
    {
        hosttest::restoreLayoutSound (instance);
        const auto set = [&] (const juce::String& name, float plain)
        { EXPECT_TRUE (plainValues.set (instance, name, plain)) << name; };
        for (const auto* name : { "OSC B Enabled", "OSC C Enabled", "OSC D Enabled" })
            set (name, 0.0f);
        set ("Filter Cutoff", 100.0f);
        set ("Filter Resonance", 90.0f);
        set ("Filter 1 Reverb Circuit", diffuser ? lumenReverb : 0.0f);
        EXPECT_TRUE (byId.set (instance, "lfo1Wave", squareWave));
        set ("LFO 1 Rate", gateRateHz);
        set ("Mod 1 Source", lfo1Source);
        set ("Mod 1 Destination", osc1LevelTarget);
        set ("Mod 1 Amount", 100.0f);
        // The voices ask for the diffuser's lines as they take the new
        // settings; the message thread serves them.
        for (int pass = 0; pass < 2; ++pass)
        {
            hosttest::record (instance, {}, 4 * blockSize, blockSize);
            juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
        }
    };
    return hosttest::heldNoteSound (heldNote, sampleRate, blockSize, 0.5, 2.0, configure).left;
}

TEST (HostedFilterNetworks, DiffuserRingsOnInTheGapsOfAGatedNote)
{
    const auto dry = gatedNote (false);
    const auto wet = gatedNote (true);
    ASSERT_FALSE (dry.empty()) << "the bundle loads";
    ASSERT_FALSE (wet.empty());
    const auto dryRms = rmsWindows (dry);
    const auto wetRms = rmsWindows (wet);
    const double dryPeak = db (*std::max_element (dryRms.begin(), dryRms.end()));
    ASSERT_GT (dryPeak, -80.0) << "the note sounds";

    // A gap starts where the note without the diffuser falls 6 dB below its
    // peak, the next sounding part where it comes back within 12 dB.
    int gapsSeen = 0;
    int onsetsSeen = 0;
    constexpr size_t tailWindows = 15; // 150 ms of 10 ms windows
    for (size_t w = 2; w < dryRms.size(); ++w)
    {
        if (db (dryRms[w]) < dryPeak - 6.0 && db (dryRms[w - 1]) >= dryPeak - 6.0 && w + tailWindows < wetRms.size())
        {
            // 150 ms into the gap the diffuser's tail has not yet fallen 40 dB.
            ++gapsSeen;
            EXPECT_GT (db (wetRms[w + tailWindows]), db (wetRms[w - 2]) - 40.0) << "gap at window " << w;
        }
        if (db (dryRms[w]) >= dryPeak - 12.0 && db (dryRms[w - 1]) < dryPeak - 12.0)
        {
            // The network builds up over its delays: as the note comes back,
            // the diffused sound lags well behind the plain one.
            ++onsetsSeen;
            EXPECT_LT (db (wetRms[w]), db (dryRms[w]) - 12.0) << "onset at window " << w;
        }
    }
    EXPECT_GE (gapsSeen, 2) << "a 2 Hz gate leaves a gap every 500 ms";
    EXPECT_GE (onsetsSeen, 2);
}

} // namespace
