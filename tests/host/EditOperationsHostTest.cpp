// Edits made through the processor's own operations, carried to a hosted
// Velmora.vst3 in a saved state and heard there: a melody loaded as the note
// clip plays its pitches in time with the host's transport, and a filter
// model chosen from the filter panel sounds as the same model ids set by the
// host.

#include "HeldNoteSpectrum.h"
#include "MelodyClipPlayback.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <string>
#include <vector>

namespace
{

constexpr double kRate = hosttest::kClipRate;
constexpr int kBlock = hosttest::kClipBlock;

/** A fresh hosted instance restored from a directly built processor's state block. */
std::unique_ptr<juce::AudioPluginInstance> hostedFrom (VelmoraAudioProcessor& direct)
{
    auto instance = hosttest::loadPrepared (kRate, kBlock);
    if (instance == nullptr)
        return nullptr;

    juce::MemoryBlock block;
    direct.getStateInformation (block);
    const auto hostState = hosttest::hostStateCarrying (*instance, block);
    EXPECT_GT (hostState.getSize(), 0u);
    instance->setStateInformation (hostState.getData(), (int) hostState.getSize());
    return instance;
}

TEST (EditOperationsHost, LoadedMelodyPlaysItsPitchesInTime)
{
    // C4 E4 G4 C5, half a beat each, in a clip of 2 beats that loops.
    VelmoraAudioProcessor direct;
    juce::ValueTree clip ("NoteClipV92");
    clip.setProperty ("length", 2.0, nullptr);
    clip.setProperty ("loop", 1, nullptr);
    for (int i = 0; i < 4; ++i)
    {
        juce::ValueTree note ("Note");
        note.setProperty ("beat", 0.5 * i, nullptr);
        note.setProperty ("length", 0.5, nullptr);
        note.setProperty ("pitch", hosttest::kMelodyNotes[i], nullptr);
        note.setProperty ("velocity", 0.9, nullptr);
        clip.appendChild (note, nullptr);
    }
    direct.loadMidiMelody (clip);

    auto instance = hostedFrom (direct);
    ASSERT_NE (instance, nullptr);
    hosttest::RunningPlayHead head;
    instance->setPlayHead (&head);
    const auto sound = hosttest::renderClipLeft (*instance, head, 2 * (int) kRate);
    instance->setPlayHead (nullptr);
    instance->releaseResources();

    // Each quarter second holds its own pitch, through two loops of the clip.
    hosttest::expectMelodyInTime (sound, 8);
}

//==============================================================================
constexpr int kHeldNote = 45; // A2, 110 Hz
constexpr double kFundamentalHz = 110.0;
constexpr int kHarmonics = 40; // up to 4.4 kHz
constexpr double kAttackSeconds = 0.5, kMeasureSeconds = 1.0;

/** One source's saw through filter 1 with a low cutoff, where the models differ most. */
void setUpHeldSaw (VelmoraAudioProcessor& processor)
{
    const std::pair<const char*, float> settings[] = {
        { "osc2Enabled", 0.0f },      { "osc3Enabled", 0.0f },      { "osc4Enabled", 0.0f },
        { "subEnabled", 0.0f },       { "noiseEnabled", 0.0f },     { "wavetablePosition", 100.0f },
        { "filterCutoffHz", 700.0f }, { "filterResonance", 60.0f },
    };
    for (const auto& [id, plain] : settings)
    {
        auto* parameter = processor.findParameter (id);
        ASSERT_NE (parameter, nullptr) << id;
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
    }
}

/** The levels (dB) of the held saw's first harmonics. */
std::vector<double> harmonicLevelsDb (juce::AudioPluginInstance& instance)
{
    const auto attack = (int) (kAttackSeconds * kRate);
    const auto measured = (int) (kMeasureSeconds * kRate);
    auto sound = hosttest::record (instance, hosttest::noteOn (kHeldNote), attack + measured, kBlock);
    const std::vector<float> held (sound.left.begin() + attack, sound.left.begin() + attack + measured);

    std::vector<double> levels;
    for (int h = 1; h <= kHarmonics; ++h)
        levels.push_back (20.0 *
                          std::log10 (std::max (hosttest::magnitudeAt (held, h * kFundamentalHz, kRate), 1.0e-9)));
    return levels;
}

double largestDifferenceDb (const std::vector<double>& a, const std::vector<double>& b, double floorDb)
{
    double largest = 0.0;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] > floorDb || b[i] > floorDb) // harmonics far below the saw's level are noise
            largest = std::max (largest, std::abs (a[i] - b[i]));
    return largest;
}

struct ChosenModel
{
    int model;
    /** The model ids the host sets for the same model, plain values. */
    std::vector<std::pair<const char*, float>> hostIds;
};

/** Names the case in test listings by its model alone. */
void PrintTo (const ChosenModel& chosen, std::ostream* out)
{
    *out << "model " << chosen.model;
}

class HostedFilterChoice : public testing::TestWithParam<ChosenModel>
{
};

TEST_P (HostedFilterChoice, ChosenModelSoundsAsTheHostsModelIds)
{
    const auto& chosen = GetParam();

    // The default model, heard for comparison.
    VelmoraAudioProcessor plain;
    setUpHeldSaw (plain);
    auto plainInstance = hostedFrom (plain);
    ASSERT_NE (plainInstance, nullptr);
    const auto plainLevels = harmonicLevelsDb (*plainInstance);

    // The model chosen with the panel's operation, carried in a saved state.
    VelmoraAudioProcessor panel;
    setUpHeldSaw (panel);
    panel.selectFilterModel (0, chosen.model);
    ASSERT_EQ (panel.getEffectiveFilterModel (0), chosen.model);
    auto panelInstance = hostedFrom (panel);
    ASSERT_NE (panelInstance, nullptr);
    const auto panelLevels = harmonicLevelsDb (*panelInstance);

    // The same model ids set by the host on the plain sound.
    VelmoraAudioProcessor reference;
    setUpHeldSaw (reference);
    auto hostInstance = hostedFrom (reference);
    ASSERT_NE (hostInstance, nullptr);
    for (const auto& [id, value] : chosen.hostIds)
        ASSERT_TRUE (hosttest::setThroughHost (*hostInstance, reference, id, value)) << id;
    const auto hostLevels = harmonicLevelsDb (*hostInstance);

    const double floorDb = *std::max_element (plainLevels.begin(), plainLevels.end()) - 60.0;
    const double changed = largestDifferenceDb (panelLevels, plainLevels, floorDb);
    const double same = largestDifferenceDb (panelLevels, hostLevels, floorDb);
    EXPECT_GT (changed, 6.0) << "the chosen model colours the saw";
    EXPECT_LT (same, 1.0) << "and colours it as the host's model ids do (changed by " << changed << " dB)";
}

INSTANTIATE_TEST_SUITE_P (Models,
                          HostedFilterChoice,
                          testing::Values (ChosenModel{ 2, { { "filter1ModelV4", 6.0f }, { "filter1Model", 2.0f } } },
                                           ChosenModel{ 3, { { "filter1ModelV2", 5.0f } } },
                                           ChosenModel{ 9, { { "filter1ModelV4", 3.0f } } }),
                          [] (const testing::TestParamInfo<ChosenModel>& info)
                          { return "Model" + std::to_string (info.param.model); });

} // namespace
