// The dynamics effects and the circuit blocks in the rack of the built
// Velmora.vst3, set through its hosted parameters: a held loud note is
// measured against the same note through an empty slot.

#include "HostedPluginSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace
{

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;

// Slot type codes are the effect type plus one.
constexpr float spaceReverbCode = 15.0f;
constexpr float dynamicsToolsCode = 28.0f;
constexpr float compressorExtendedCode = 29.0f;
constexpr float lookaheadLimiterCode = 30.0f;

using Settings = std::vector<std::pair<juce::String, float>>;

class HostedDynamics : public testing::Test
{
protected:
    void SetUp() override
    {
        instance = hosttest::loadBundle (sampleRate, blockSize);
        ASSERT_NE (instance, nullptr);
        instance->setPlayConfigDetails (0, 2, sampleRate, blockSize);
        prepare();
    }

    void TearDown() override
    {
        if (instance != nullptr)
            instance->releaseResources();
    }

    void prepare()
    {
        instance->releaseResources();
        instance->prepareToPlay (sampleRate, blockSize);
        // A block lets the slot ask for its sample memory, which the message
        // thread then serves; until then the slot passes the dry note.
        hosttest::record (*instance, {}, blockSize, blockSize);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    }

    /** Slot 1 on at 100 % mix with the given type and plain values. */
    void loadSlot (float typeCode, const Settings& settings)
    {
        ASSERT_TRUE (plainValues.set (*instance, "FX Slot 1 Type Code", typeCode));
        ASSERT_TRUE (plainValues.set (*instance, "FX Slot 1 On", 1.0f));
        ASSERT_TRUE (plainValues.set (*instance, "FX Slot 1 Mix", 100.0f));
        for (const auto& [name, value] : settings)
            ASSERT_TRUE (plainValues.set (*instance, name, value)) << name;
        prepare();
    }

    /** One second of a loud A4, then two seconds after its note-off; left channel. */
    std::vector<float> playNote()
    {
        const auto held = hosttest::record (*instance, hosttest::noteOn (57, 127), (int) sampleRate, blockSize);
        const auto tail = hosttest::record (*instance, hosttest::noteOff (57), 2 * (int) sampleRate, blockSize);
        auto sound = held.left;
        sound.insert (sound.end(), tail.left.begin(), tail.left.end());
        return sound;
    }

    /** The held note's level (dB RMS) over its second half second. */
    static double heldRmsDb (const std::vector<float>& sound)
    {
        const auto begin = (size_t) sampleRate / 2, end = (size_t) sampleRate;
        double sum = 0.0;
        for (size_t i = begin; i < end; ++i)
            sum += (double) sound[i] * sound[i];
        return 10.0 * std::log10 (sum / (double) (end - begin));
    }

    static double peakDb (const std::vector<float>& sound, size_t begin, size_t end)
    {
        float peak = 0.0f;
        for (size_t i = begin; i < end; ++i)
            peak = std::max (peak, std::abs (sound[i]));
        return 20.0 * std::log10 (peak);
    }

    static double tailRms (const std::vector<float>& sound)
    {
        const size_t last = (size_t) sampleRate / 2;
        double sum = 0.0;
        for (size_t i = sound.size() - last; i < sound.size(); ++i)
            sum += (double) sound[i] * sound[i];
        return std::sqrt (sum / (double) last);
    }

    hosttest::PlainValues plainValues;
    std::unique_ptr<juce::AudioPluginInstance> instance;
};

struct CompressionCase
{
    const char* label;
    float typeCode;
    Settings settings;
};

class HostedCompression : public HostedDynamics, public testing::WithParamInterface<CompressionCase>
{
};

// Threshold -30 dB, ratio 4, hard knee: the note is lowered by 3/4 of its
// excess over the threshold. The detector takes each crest at once (fastest
// attack) and lets go of the note's onset within a few tenths of a second,
// so over the measured half second it reads the held note's peak.
TEST_P (HostedCompression, LowersAHeldLoudNoteByThreeQuartersOfItsExcess)
{
    const auto& c = GetParam();
    const auto dry = playNote();
    const double peak = peakDb (dry, (size_t) sampleRate / 2, (size_t) sampleRate);
    ASSERT_GT (peak, -27.0) << "a note well over the threshold";

    loadSlot (c.typeCode, c.settings);
    const auto wet = playNote();
    for (const float x : wet)
        ASSERT_TRUE (std::isfinite (x));
    const double lowered = heldRmsDb (wet) - heldRmsDb (dry);
    EXPECT_NEAR (lowered, -0.75 * (peak + 30.0), 1.0) << c.label << ", note peak " << peak << " dBFS";
}

INSTANTIATE_TEST_SUITE_P (Compressors,
                          HostedCompression,
                          testing::Values (CompressionCase{ "CompressorExtendedPeak",
                                                            compressorExtendedCode,
                                                            { { "FX Slot 1 Compressor Extended Mode", 0.0f },
                                                              { "FX Slot 1 Compressor Extended THRESHOLD", -30.0f },
                                                              { "FX Slot 1 Compressor Extended RATIO", 4.0f },
                                                              { "FX Slot 1 Compressor Extended KNEE", 0.0f },
                                                              { "FX Slot 1 Compressor Extended ATTACK", 0.1f },
                                                              { "FX Slot 1 Compressor Extended RELEASE", 120.0f } } },
                                           CompressionCase{ "PeakRangeCircuit",
                                                            compressorExtendedCode,
                                                            { { "FX Slot 1 Compressor Circuit", 1.0f },
                                                              { "FX Slot 1 Peak THRESHOLD", -30.0f },
                                                              { "FX Slot 1 Peak RATIO", 4.0f },
                                                              { "FX Slot 1 Peak KNEE", 0.0f },
                                                              { "FX Slot 1 Peak ATTACK", 0.01f },
                                                              { "FX Slot 1 Peak RELEASE", 100.0f } } }),
                          [] (const auto& info) { return std::string (info.param.label); });

TEST_F (HostedDynamics, TheLimiterHoldsTheRenderedPeakAtItsCeiling)
{
    const auto dry = playNote();
    ASSERT_GT (peakDb (dry, 0, dry.size()), -24.0) << "driven 18 dB, the note goes over the ceiling";

    loadSlot (
        lookaheadLimiterCode,
        { { "FX Slot 1 Lookahead Limiter THRESHOLD", -24.0f }, { "FX Slot 1 Lookahead Limiter CEILING", -6.0f } });
    const auto wet = playNote();
    EXPECT_NEAR (peakDb (wet, 0, wet.size()), -6.0, 0.1);
}

TEST_F (HostedDynamics, TheCurveDynamicsLowerTheNoteByItsCurve)
{
    Settings settings{ { "FX Slot 1 Transfer Multiband", 1.0f } };
    for (int band = 1; band <= 3; ++band)
        for (int point = 1; point <= 8; ++point)
            settings.push_back ({ "FX Slot 1 Band " + juce::String (band) + " Curve " + juce::String (point), -12.0f });

    const auto dry = playNote();
    loadSlot (dynamicsToolsCode, settings);
    const auto wet = playNote();
    EXPECT_NEAR (heldRmsDb (wet) - heldRmsDb (dry), -12.0, 0.5);
}

TEST_F (HostedDynamics, TheGateClosesOnANoteUnderItsThreshold)
{
    const auto dry = playNote();
    loadSlot (dynamicsToolsCode,
              { { "FX Slot 1 Dynamics Tools Mode", 0.0f }, { "FX Slot 1 Dynamics Tools THRESHOLD", 0.0f } });
    const auto wet = playNote();
    EXPECT_LT (heldRmsDb (wet) - heldRmsDb (dry), -40.0);
}

TEST_F (HostedDynamics, TheUpDownBandsPushALoudNoteDown)
{
    const auto dry = playNote();
    loadSlot (dynamicsToolsCode,
              { { "FX Slot 1 Dynamics Circuit", 1.0f },
                { "FX Slot 1 Bands LOW ABOVE", -60.0f },
                { "FX Slot 1 Bands MID ABOVE", -60.0f },
                { "FX Slot 1 Bands HIGH ABOVE", -60.0f } });
    const auto wet = playNote();
    EXPECT_LT (heldRmsDb (wet) - heldRmsDb (dry), -3.0);
}

TEST_F (HostedDynamics, TheDiffusionTankRingsAfterNoteOff)
{
    const auto dry = playNote();
    EXPECT_LT (tailRms (dry), 1.0e-6);

    loadSlot (spaceReverbCode, { { "FX Slot 1 Reverb Circuit", 1.0f } });
    const auto wet = playNote();
    EXPECT_GT (tailRms (wet), 1.0e-4) << "the tank's tail, 1.5 s after note-off";
}

} // namespace
