// Fuzz / Drive in a slot of the built Velmora.vst3, set through its hosted
// parameters and measured from the rendered audio of a held note: "Hard Clip"
// squares the note, and the "Cubic" circuit never goes past its ceiling.

#include "HostedPluginSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;
constexpr int fuzzDriveCode = 20; // slot type codes are the effect type plus one
constexpr int hardClipMode = 1;
constexpr int cubicCircuit = 3;
constexpr float cubicCeiling = 2.5160119f;

struct Measure
{
    float peak = 0.0f;
    double rms = 0.0;
    double crestFactor() const { return rms > 0.0 ? peak / rms : 0.0; }
};

/** Peak and RMS of both channels from `first` on. */
Measure measure (const hosttest::Recording& r, size_t first)
{
    Measure m;
    double sum = 0.0;
    size_t count = 0;
    for (const auto* channel : { &r.left, &r.right })
        for (size_t i = first; i < channel->size(); ++i)
        {
            m.peak = std::max (m.peak, std::abs ((*channel)[i]));
            sum += (double) (*channel)[i] * (*channel)[i];
            ++count;
        }
    m.rms = std::sqrt (sum / (double) count);
    return m;
}

class HostedFuzzDrive : public testing::Test
{
protected:
    void SetUp() override
    {
        instance = hosttest::loadBundle (sampleRate, blockSize);
        ASSERT_NE (instance, nullptr);
        instance->setPlayConfigDetails (0, 2, sampleRate, blockSize);

        // One wet slot of Fuzz / Drive and nothing after the rack but unity gain.
        set ("FX Slot 1 Type Code", (float) fuzzDriveCode);
        set ("FX Slot 1 On", 1.0f);
        set ("FX Slot 1 Mix", 100.0f);
        set ("FX Slot 1 Output", 0.0f);
        set ("Master Gain", 0.0f);
        prepare();
    }

    void TearDown() override
    {
        if (instance != nullptr)
            instance->releaseResources();
    }

    void set (const juce::String& name, float plain) { ASSERT_TRUE (plainValues.set (*instance, name, plain)) << name; }

    void prepare()
    {
        instance->releaseResources();
        instance->prepareToPlay (sampleRate, blockSize);
        // A block lets the slot ask for its sample memory, which the message
        // thread then serves; until then the slot passes the dry note.
        hosttest::record (*instance, {}, blockSize, blockSize);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    }

    /** A second of held A3, measured after its first 200 ms. */
    Measure heldNote()
    {
        const auto held = hosttest::record (*instance, hosttest::noteOn (57), (int) sampleRate, blockSize);
        hosttest::record (*instance, hosttest::noteOff (57), (int) sampleRate / 2, blockSize);
        return measure (held, (size_t) sampleRate / 5);
    }

    hosttest::PlainValues plainValues;
    std::unique_ptr<juce::AudioPluginInstance> instance;
};

TEST_F (HostedFuzzDrive, HardClipTurnsAHeldNoteIntoANearSquareWave)
{
    set ("FX Slot 1 Fuzz / Drive Mode", (float) hardClipMode);
    set ("FX Slot 1 Fuzz / Drive DRIVE", 36.0f);
    set ("FX Slot 1 Fuzz / Drive BIAS", 15.0f);

    std::vector<Measure> renders;
    for (const float quality : { 0.0f, 1.0f })
    {
        SCOPED_TRACE (quality > 0.0f ? "quality HIGH" : "quality ECO");
        set ("FX Slot 1 Quality", quality);
        prepare();
        renders.push_back (heldNote());
        EXPECT_GT (renders.back().rms, 0.3) << "the square is loud: 0.75 of the clip level";
        EXPECT_LT (renders.back().crestFactor(), 1.2);
    }
    EXPECT_NE (renders[0].peak, renders[1].peak) << "HIGH quality runs the oversampled path";
}

TEST_F (HostedFuzzDrive, CubicCircuitWithoutCompensationStopsAtItsCeiling)
{
    set ("FX Slot 1 Drive Circuit", (float) cubicCircuit);
    set ("FX Slot 1 Drive Compensation", 0.0f);
    set ("FX Slot 1 Characteristic Drive", 48.0f);
    set ("FX Slot 1 Fuzz / Drive TONE", 20000.0f);
    prepare();
    const auto wet = heldNote();
    EXPECT_LE (wet.peak, cubicCeiling);
    EXPECT_GT (wet.peak, 2.5f) << "the note drives the circuit into its ceiling and arrives at unity";
}

} // namespace
