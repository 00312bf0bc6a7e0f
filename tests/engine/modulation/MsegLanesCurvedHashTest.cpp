#include "engine/modulation/MsegFillForm.h"
#include "engine/modulation/MsegLanes.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

// The values and positions of power-law MSEG lanes over many curved spans,
// as hashes. The other lane tests compare the fills with stepping one call at
// a time, which starts its spans through the same code, and the law within a
// tolerance; a faster way to start or follow a span that moves a value by a
// bit, or a span's end by a step, shows here. Any change to how the lanes
// step or start a span must leave every hash as recorded, through both fill
// forms. Set VELMORA_PRINT_MSEG_HASHES=1 to print the hashes of the current code.

namespace
{

using velmor::MsegLanes;
using velmor::MsegSettings;

constexpr int lanes = MsegLanes::laneCount;
constexpr int32_t loop = 1;
constexpr int32_t oneShot = 0;
constexpr int32_t envelope = 2;

struct HashCase
{
    const char* label;
    std::function<MsegSettings (int)> settingsOf; ///< lane -> its settings
    double sampleRate;
    /** Before call i: events, and the lanes the call reads (0: a step without values). */
    std::function<uint32_t (MsegLanes&, int)> atCall;
};

/** Eight points of varied levels looping from 1 to 7, every segment curved by
    curveOf (segment), on a cycle a little longer for each lane. */
MsegSettings curvedShape (int lane, int32_t mode, const std::function<float (size_t)>& curveOf)
{
    MsegSettings s;
    s.mode = mode;
    s.durationSeconds = 0.09f + 0.023f * static_cast<float> (lane);
    s.pointLevels = { -0.7f, 1.0f, 0.2f, -0.45f, 0.95f, 0.1f, -1.0f, 0.35f };
    s.loopStart = 1;
    s.loopEnd = 7;
    s.sustainPoint = 4;
    for (size_t g = 0; g < s.segmentCurves.size(); ++g)
        s.segmentCurves[g] = curveOf (g + static_cast<size_t> (lane));
    return s;
}

/** Every call reads all four lanes. */
uint32_t readAll (MsegLanes&, int)
{
    return MsegLanes::allLanes;
}

/** Calls of other kinds scattered over the steps: three-lane reads, steps
    without values, positions set and a release. */
uint32_t mixedCalls (MsegLanes& m, int i)
{
    const uint32_t pick = (static_cast<uint32_t> (i) * 2654435761u) >> 27; // 0..31, scattered
    const int lane = i % lanes;
    if (pick == 3 && i % 5 == 0)
        m.setPosition (lane, 0.0007 * static_cast<double> (i % 1361));
    if (pick == 9 && i % 7 == 0)
        m.setReleased (lane, (i / 7000) % 2 == 0);
    if (pick < 3)
        return 0;
    if (pick < 7)
        return MsegLanes::allLanes & ~(1u << lane);
    return MsegLanes::allLanes;
}

uint64_t hashOf (const HashCase& c)
{
    MsegLanes m;
    m.setSampleRate (c.sampleRate);
    for (int k = 0; k < lanes; ++k)
        m.applySettings (k, c.settingsOf (k));

    uint64_t hash = 1469598103934665603ull;
    const auto addBytes = [&hash] (const void* data, size_t size)
    {
        const auto* bytes = static_cast<const unsigned char*> (data);
        for (size_t b = 0; b < size; ++b)
        {
            hash ^= bytes[b];
            hash *= 1099511628211ull;
        }
    };

    constexpr int calls = 30000;
    for (int i = 0; i < calls; ++i)
    {
        const uint32_t read = c.atCall (m, i);
        if (read == 0)
        {
            m.advance();
            continue;
        }
        std::array<float, lanes> values{};
        m.nextValues (values.data(), read);
        for (int k = 0; k < lanes; ++k)
            if ((read >> k & 1u) != 0)
                addBytes (&values[static_cast<size_t> (k)], sizeof (float));
        if (i % 7 == 0)
            for (int k = 0; k < lanes; ++k)
            {
                const double at = m.position (k);
                addBytes (&at, sizeof (double));
            }
    }
    return hash;
}

float risingFrom4 (size_t g)
{
    return 0.6f + 0.1f * static_cast<float> (g % 5);
}

float risingBelow4 (size_t g)
{
    return 0.1f + 0.1f * static_cast<float> (g % 5);
}

float fallingFrom4 (size_t g)
{
    return -risingFrom4 (g);
}

float fallingBelow4 (size_t g)
{
    return -risingBelow4 (g);
}

/** Rising and falling laws of exponents 1.5 to 6, now and then a straight segment. */
float mixedLaws (size_t g)
{
    const float size = 0.1f + 0.1f * static_cast<float> (g % 10);
    return g % 7 == 3 ? 0.0f : (g % 2 == 0 ? size : -size);
}

/** Five points a quarter apart on a 1 s cycle, stepped at 4096 Hz (2^-12 a
    call): every point is reached exactly, and a rising law starts there from
    u = 0, where its first value is the law's own. */
MsegSettings exactPoints (int lane)
{
    MsegSettings s;
    s.mode = loop;
    s.durationSeconds = 1.0f;
    s.pointCount = 5;
    s.loopStart = 0;
    s.loopEnd = 4;
    s.pointLevels = { -0.6f, 0.9f, -0.2f, 0.7f, -0.6f };
    const float k = static_cast<float> (lane);
    s.segmentCurves = { -0.5f - 0.1f * k, 0.8f - 0.1f * k, -0.3f, 0.2f + 0.2f * k };
    return s;
}

const std::vector<HashCase>& hashCases()
{
    static const std::vector<HashCase> cases{
        { "rising laws from exponent 4", [] (int k) { return curvedShape (k, loop, risingFrom4); }, 48000.0, readAll },
        { "rising laws below exponent 4",
          [] (int k) { return curvedShape (k, loop, risingBelow4); },
          48000.0,
          readAll },
        { "falling laws from exponent 4",
          [] (int k) { return curvedShape (k, loop, fallingFrom4); },
          48000.0,
          readAll },
        { "falling laws below exponent 4",
          [] (int k) { return curvedShape (k, loop, fallingBelow4); },
          48000.0,
          readAll },
        { "mixed laws, unipolar lanes, an envelope and a one shot",
          [] (int k)
          {
              auto s = curvedShape (k, k == 2 ? envelope : (k == 3 ? oneShot : loop), mixedLaws);
              s.bipolar = k % 2 == 1; // the Polarity switch: on maps the output to 0..1
              return s;
          },
          48000.0,
          readAll },
        { "mixed laws, calls of every kind between four-lane reads",
          [] (int k) { return curvedShape (k, k == 1 ? envelope : loop, mixedLaws); },
          48000.0,
          mixedCalls },
        { "laws entered exactly at their points", exactPoints, 4096.0, readAll },
    };
    return cases;
}

struct RecordedHash
{
    const char* label;
    uint64_t hash;
};

// Recorded anew when each span's cubic moved to the span's middle and long
// spans took the levelled cubic (values within three float steps of the
// first recording, positions unchanged).
constexpr std::array<RecordedHash, 7> recordedHashes{ {
    { "rising laws from exponent 4", 0xffde2bfe8900e133ull },
    { "rising laws below exponent 4", 0xf11cf19a4c67b6b1ull },
    { "falling laws from exponent 4", 0xb0317ab7a9bcfa46ull },
    { "falling laws below exponent 4", 0xe210d86d87754397ull },
    { "mixed laws, unipolar lanes, an envelope and a one shot", 0xc718be51fa3e5859ull },
    { "mixed laws, calls of every kind between four-lane reads", 0xd2b9eca4e240676cull },
    { "laws entered exactly at their points", 0xf3bf118e8dc7b3a8ull },
} };

/** Selects a fill form for one scope and restores the default after it. */
struct FillForm
{
    explicit FillForm (bool wide) { velmor::setMsegWideFill (wide); }
    ~FillForm() { velmor::setMsegWideFill (true); }
    FillForm (const FillForm&) = delete;
    FillForm& operator= (const FillForm&) = delete;
};

TEST (MsegLanesCurvedHashes, StayAsRecordedThroughBothFillForms)
{
    const auto& cases = hashCases();
    ASSERT_EQ (cases.size(), recordedHashes.size());
    if (std::getenv ("VELMORA_PRINT_MSEG_HASHES") != nullptr)
        for (const auto& c : cases)
            std::printf ("    { \"%s\", 0x%016llxull },\n", c.label, static_cast<unsigned long long> (hashOf (c)));

    std::vector<bool> forms{ false };
    if (velmor::msegWideFillAvailable())
        forms.push_back (true);
    for (const bool wide : forms)
    {
        const FillForm form (wide);
        for (size_t i = 0; i < cases.size(); ++i)
        {
            ASSERT_STREQ (cases[i].label, recordedHashes[i].label);
            EXPECT_EQ (hashOf (cases[i]), recordedHashes[i].hash)
                << cases[i].label << (wide ? ", wide fill" : ", two-lane fill");
        }
    }
}

} // namespace
