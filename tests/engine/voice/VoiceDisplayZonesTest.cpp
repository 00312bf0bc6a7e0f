// The sample zone words of the voice's display fill: the zone a source's
// first sounding unit plays and how far through the zone it is.

#include "engine/EngineParameterSnapshot.h"
#include "engine/sources/SamplePlaybackBankBuilder.h"
#include "engine/voice/Voice.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace
{

using velmor::Voice;

constexpr double engineRate = 48000.0;
// 4800 samples are 0.1 s at 48 kHz; the expected positions are fractions of this length.
constexpr int zoneLength = 4800;

/** Two unlooped zones split at middle C, each 0.1 s at the engine rate, so
    that note 60 reads one source sample per output sample through zone 1. */
velmor::WavetableBankPtr splitBank()
{
    velmor::SampleSourceData data;
    data.settings.sampleMode = velmor::zoneInstrumentSampleMode;
    data.sampleRate = engineRate;
    // A constant level is enough, because the test reads only the zone number and the position,
    // never the audio.
    for (auto& row : data.channels)
        row.assign (2 * zoneLength, 0.25f);

    for (int z = 0; z < 2; ++z)
    {
        velmor::SampleZone zone;
        // The two zones cover samples 0 to 4799 and 4800 to 9599; end is one past a zone's last
        // sample.
        zone.first = z * zoneLength;
        zone.end = zone.first + zoneLength;
        zone.lowKey = z == 0 ? 0 : 60;
        zone.highKey = z == 0 ? 59 : 127;
        zone.rate = engineRate;
        data.zones.push_back (zone);
    }
    return velmor::buildSamplePlaybackBank (std::move (data), "split");
}

struct ZoneCase
{
    std::string label;
    int renderedSamples;
    int zone;
    float position;
};

class VoiceDisplayZones : public ::testing::TestWithParam<ZoneCase>
{
};

TEST_P (VoiceDisplayZones, ShowTheZoneAndThePositionInIt)
{
    const auto& c = GetParam();
    const auto bank = splitBank();
    ASSERT_NE (bank, nullptr);
    auto voice = std::make_unique<Voice>();
    auto snapshot = std::make_unique<velmor::EngineParameterSnapshot>();
    // Sources A and B are both on but only A gets a bank below, so B shows what an enabled source
    // without zones reports.
    snapshot->synth.sourceSwitches.sourceEnabled = { true, true, false, false };
    // The voice is given raw pointers, so the bank has to outlive it; declaring the bank first
    // ensures that it is destroyed last.
    voice->prepare (engineRate, { bank.get(), nullptr, nullptr, nullptr });
    voice->applyParameters (*snapshot);
    voice->startNote (60, 0.8f, 1, 1);
    for (int i = 0; i < c.renderedSamples; ++i)
    {
        float left = 0.0f;
        float right = 0.0f;
        voice->renderSample (left, right, false, false, 0);
    }

    velmor::EngineDisplaySnapshot record;
    // After 1200 rendered samples the position is 1200 / 4800 = 0.25. After 5280 the unlooped zone
    // has run out, which reads as zone -1 and position 0.
    voice->fillDisplaySnapshot (record);
    EXPECT_EQ (record.getInt (1034), c.zone) << c.label;
    // The tolerance of 0.01 allows 48 samples of the zone's 4800.
    EXPECT_NEAR (record.getFloat (1035), c.position, 0.01f) << c.label;
    EXPECT_EQ (record.getInt (1036), -1) << c.label << ": source B plays no zones";
    EXPECT_EQ (record.getFloat (1037), 0.0f) << c.label;
}

INSTANTIATE_TEST_SUITE_P (Cases,
                          VoiceDisplayZones,
                          ::testing::Values (ZoneCase{ "a quarter through zone 1", zoneLength / 4, 1, 0.25f },
                                             ZoneCase{ "half-way through zone 1", zoneLength / 2, 1, 0.5f },
                                             ZoneCase{ "past the zone's end", zoneLength + 480, -1, 0.0f }),
                          [] (const auto& info) { return "Case" + std::to_string (info.index); });

} // namespace
