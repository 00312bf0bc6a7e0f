#include "FxRackTestSupport.h"

#include "engine/sources/LinearRamp.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <limits>
#include <vector>

// Pins the exact samples and states of a rack whose slots are empty, as the
// default sound's rack is, while it is configured again every block: with
// the key unchanged, with a new key, with the plain configure, with level
// match and routing changes and a slot turned on and off in between, on
// inputs that include zeros of both signs, subnormals, infinities and NaN.
namespace velmor::test
{
namespace
{

constexpr int rackBlock = 173; // an odd block length

struct Hash
{
    uint64_t value = 1469598103934665603ull;

    void addWord (uint32_t bits)
    {
        for (int k = 0; k < 4; ++k)
        {
            value ^= (bits >> (8 * k)) & 0xffu;
            value *= 1099511628211ull;
        }
    }
    void add (float x) { addWord (std::bit_cast<uint32_t> (x)); }
    void add (int x) { addWord (static_cast<uint32_t> (x)); }
    void add (const LinearRamp& ramp)
    {
        add (ramp.current);
        add (ramp.target);
        add (ramp.step);
        add (ramp.stepsLeft);
    }
};

void addRackState (Hash& hash, const FxRack& rack)
{
    hash.add (rack.inputPower);
    hash.add (rack.outputPower);
    hash.add (rack.levelMatchGain);
    hash.add (rack.parallelMixRamp);
    hash.add (rack.routingFade);
    hash.add (rack.sendRamp);
    hash.add (rack.returnRamp);
    hash.add (rack.dryRamp);
    hash.add (rack.activeRoutingMode);
    hash.add (rack.routingHoldSamples);
    hash.add (rack.emptySlotsRampSamples);
    hash.add (rack.tailCountdown);
    hash.add (rack.anySlotActive ? 1 : 0);
    for (const float p : rack.peak)
        hash.add (p);
    for (const auto& slot : rack.slots)
    {
        hash.add (slot.inputGainRamp);
        hash.add (slot.outputGainRamp);
        hash.add (slot.mixRamp);
        hash.add (slot.activeRamp);
    }
}

/** Sample n of the test signal, with awkward values at fixed places; with
    finiteOnly the infinities and NaN are left out (the largest floats stay). */
void inputAt (int n, float& left, float& right, bool finiteOnly)
{
    constexpr auto limits = std::numeric_limits<float>{};
    testSignal (n, left, right);
    switch (finiteOnly && n % 997 >= 11 && n % 997 <= 13 ? 0 : n % 997)
    {
        case 11: left = limits.quiet_NaN(); break;
        case 12: right = limits.infinity(); break;
        case 13: left = -limits.infinity(); right = limits.quiet_NaN(); break;
        case 14: left = 1.0e-40f; right = -1.0e-41f; break;
        case 15: left = -0.0f; right = 0.0f; break;
        case 16: left = limits.max(); right = -limits.max(); break;
        default: break;
    }
    if (n >= 6000 && n < 7500)
    {
        left *= 1.0e-38f; // a quiet stretch near the subnormal range
        right *= 1.0e-38f;
    }
}

/** What happens before block b: edits the configuration and says how the rack takes it. */
enum class Apply
{
    sameKey,
    newKey,
    plain
};

struct RackPassage
{
    const char* label;
    std::function<Apply (FxRackConfiguration&, int block)> edit;
    uint64_t expectedHash;
    bool finiteOnly = false; ///< no infinities or NaN in the input
};

/** How a passage is played: as given, with every configure the plain one,
    or with the plain configures and the full LINEAR path every sample (the
    references the keyed configures and the empty rack's path must match). */
enum class Reference
{
    none,
    plainConfigure,
    fullPath
};

uint64_t playRack (const RackPassage& passage, Reference reference = Reference::none)
{
    const bool plainOnly = reference != Reference::none;
    RackFixture fixture;
    uint64_t key = 7;
    fixture.rack->configure (*fixture.config, key);
    fixture.rack->reset();

    Hash hash;
    int n = 0;
    for (int block = 0; block < 60; ++block)
    {
        const Apply apply = passage.edit (*fixture.config, block);
        switch (plainOnly ? Apply::plain : apply)
        {
            case Apply::sameKey: fixture.rack->configure (*fixture.config, key); break;
            case Apply::newKey: fixture.rack->configure (*fixture.config, ++key); break;
            case Apply::plain: fixture.rack->configure (*fixture.config); break;
        }
        fixture.rack->serviceMemory();
        fixture.rack->clearMeters();
        for (int i = 0; i < rackBlock; ++i, ++n)
        {
            float left = 0.0f, right = 0.0f;
            inputAt (n, left, right, passage.finiteOnly);
            // The full path: as if a slot held an effect, with the count the rack keeps moving as it would.
            const int restingCount = fixture.rack->emptySlotsRampSamples;
            const bool forceFull = reference == Reference::fullPath && !fixture.rack->config.audioGraphEnabled;
            if (forceFull)
                fixture.rack->emptySlotsRampSamples = -1;
            // As the engine runs it: the bus graph when the rack's configuration asks for it.
            if (fixture.rack->config.audioGraphEnabled)
                fixture.rack->processSample (left, right, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
            else
                fixture.rack->processClassic (left, right);
            if (forceFull)
                fixture.rack->emptySlotsRampSamples = restingCount > 0 ? restingCount - 1 : restingCount;
            hash.add (left);
            hash.add (right);
        }
        addRackState (hash, *fixture.rack);
    }
    return hash.value;
}

const std::vector<RackPassage>& rackPassages()
{
    static const std::vector<RackPassage> passages{
        { "empty rack, the key never moves", [] (FxRackConfiguration&, int) { return Apply::sameKey; }, 0x24360e023ecd5112ull },
        { "empty rack, a new key every block", [] (FxRackConfiguration&, int) { return Apply::newKey; }, 0x24360e023ecd5112ull },
        { "empty rack, plain configure every block", [] (FxRackConfiguration&, int) { return Apply::plain; }, 0x24360e023ecd5112ull },
        { "level match on and off, under keys",
          [] (FxRackConfiguration& c, int b)
          {
              // The empty rack's output equals its input but while a routing fade runs.
              if (b == 5 || b == 6 || b == 20 || b == 30)
              {
                  c.levelMatch = b != 30;
                  c.routingMode = b == 6 ? 1 : 0;
                  return Apply::newKey;
              }
              return Apply::sameKey;
          },
          0xf35db4d05c5798eeull },
        { "level match on over the untouched empty rack, through an overflowing power",
          [] (FxRackConfiguration& c, int b)
          {
              // On before the first spike at sample 16 overflows the powers.
              if (b == 0 || b == 40)
              {
                  c.levelMatch = b == 0;
                  return Apply::newKey;
              }
              return Apply::sameKey;
          },
          0x8f3e04f6687027b0ull,
          true },
        { "routing to parallel and back while the fade runs",
          [] (FxRackConfiguration& c, int b)
          {
              if (b == 4 || b == 5 || b == 20)
              {
                  c.routingMode = b == 4 ? 1 : b == 5 ? 2 : 0;
                  c.parallelMix = b == 20 ? 0.7f : c.parallelMix;
                  return Apply::newKey;
              }
              return Apply::sameKey;
          },
          0xfd9d2fbf24d97b9eull },
        { "a slot's gains and mix moved while empty",
          [] (FxRackConfiguration& c, int b)
          {
              if (b == 3 || b == 9)
              {
                  c.slots[2].inputDb = b == 3 ? 6.0f : -3.0f;
                  c.slots[2].outputDb = b == 3 ? -4.0f : 2.0f;
                  c.slots[2].mix = b == 3 ? 0.2f : 0.9f;
                  c.sendDb = b == 3 ? -6.0f : 0.0f;
                  c.splitFrequencyHz = b == 3 ? 300.0f : 2000.0f;
                  return Apply::newKey;
              }
              return Apply::sameKey;
          },
          0x32022d69399180a2ull },
        { "the bus graph with a slot's mix moved while empty, then a slot on and off",
          [] (FxRackConfiguration& c, int b)
          {
              if (b == 0)
                  c.audioGraphEnabled = true;
              else if (b == 4)
                  c.slots[5].mix = 0.25f;
              else if (b == 5)
                  c.slots[5].inputDb = -12.0f;
              else if (b == 20)
                  c.slots[3].type = 14;
              else if (b == 35)
                  c.slots[3].type = 0;
              else if (b == 50)
                  c.audioGraphEnabled = false;
              else
                  return Apply::sameKey;
              return Apply::newKey;
          },
          0x964deec52e28eb93ull },
        { "a slot turned on, off and emptied",
          [] (FxRackConfiguration& c, int b)
          {
              auto& slot = c.slots[0];
              if (b == 6)
              {
                  slot.type = 14;
                  slot.mix = 0.5f;
              }
              else if (b == 18)
                  slot.enabled = false;
              else if (b == 30)
                  slot.enabled = true;
              else if (b == 42)
                  slot.type = 0;
              else
                  return Apply::sameKey;
              return Apply::newKey;
          },
          0xc0a3988863a037ccull },
    };
    return passages;
}

TEST (FxRackOutputRegression, EmptyRackPassagesMatchTheRecordedHashes)
{
    // The first three configure the same content three ways: one hash.
    EXPECT_EQ (rackPassages()[0].expectedHash, rackPassages()[1].expectedHash);
    EXPECT_EQ (rackPassages()[0].expectedHash, rackPassages()[2].expectedHash);
    for (const auto& passage : rackPassages())
    {
        const auto hash = playRack (passage);
        EXPECT_EQ (hash, playRack (passage, Reference::plainConfigure)) << passage.label << ": keyed and plain configures part";
        EXPECT_EQ (hash, playRack (passage, Reference::fullPath)) << passage.label << ": the empty path parts from the full one";
        std::printf ("[FxRackOutput] %-60s 0x%016llxull\n", passage.label, static_cast<unsigned long long> (hash));
        EXPECT_EQ (hash, passage.expectedHash) << passage.label;
    }
}

TEST (FxRackOutputRegression, ARoutingModeWrittenIntoTheCopyStillFadesOver)
{
    // A writer of the rack's own copy that does not configure: the resting
    // empty path must still see the new mode and fade over to it.
    RackFixture fixture;
    fixture.apply();
    float left = 0.0f, right = 0.0f;
    for (int n = 0; n < 100; ++n)
    {
        testSignal (n, left, right);
        fixture.rack->processClassic (left, right);
    }
    fixture.rack->config.routingMode = 1;
    bool faded = false;
    for (int n = 100; n < 2000 && fixture.rack->activeRoutingMode != 1; ++n)
    {
        testSignal (n, left, right);
        const float input = left;
        fixture.rack->processClassic (left, right);
        faded = faded || std::abs (left) < 0.5f * std::abs (input);
    }
    EXPECT_EQ (fixture.rack->activeRoutingMode, 1);
    EXPECT_TRUE (faded) << "the output should fade out before the mode changes";
}

} // namespace
} // namespace velmor::test
