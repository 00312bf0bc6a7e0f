/*
 * Runs the effect types 11, 12 and 13 inside a real rack and holds them to common rules: no effect
 * at neutral settings, finite and bounded output, tails that end in exact zeros, and tolerance of
 * non-finite settings, modulation and samples. Small setup functions fill slot 0, a helper applies
 * the configuration and renders a test signal, and most tests compare that render with one from a
 * second rack. These comparisons are exact, so both racks must receive the same samples in the
 * same order, which is why each render gets its own freshly seeded noise.
 */
#include "FxRackTestSupport.h"

#include "support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace
{

using namespace velmor;
using test::RackFixture;

constexpr int rate = 48000;
constexpr int brandedOffsetGroup = 4; // four offset groups per stage from group 4
constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

using Setup = void (*) (FxSlotConfig&);

// With its three amounts at zero the stage must be inaudible to the last bit. The variant below
// changes the remaining choices to show that they have no effect while the amounts are zero.
void quorrelNeutral (FxSlotConfig& c)
{
    c.type = 11;
    c.legacy.quorrelTwist = c.legacy.quorrelBite = c.legacy.quorrelCoupling = 0.0f;
}
void quorrelNeutralOtherChoices (FxSlotConfig& c)
{
    quorrelNeutral (c);
    c.legacy.quorrelKeepLow = false;
    c.legacy.quorrelBodyHz = 40.0f;
    c.quorrelCharacter = 2;
    c.quorrelQuality = false;
}
void kettrixNeutral (FxSlotConfig& c)
{
    c.type = 12;
    c.legacy.kettrixMetal = c.legacy.kettrixAttack = c.legacy.kettrixRaw = 0.0f;
}
void kettrixNeutralOtherChoices (FxSlotConfig& c)
{
    kettrixNeutral (c);
    c.legacy.kettrixKeepLow = false;
    c.legacy.kettrixQuality = false;
    c.legacy.kettrixToneHz = 80.0f;
}
// Unlike the other two neutral setups, this one also sets the tone frequency, to 18000 Hz.
void duskelNeutral (FxSlotConfig& c)
{
    c.type = 13;
    c.legacy.duskelHeat = c.legacy.duskelBody = c.legacy.duskelPressure = 0.0f;
    c.legacy.duskelToneHz = 18000.0f;
}
void duskelNeutralOtherChoices (FxSlotConfig& c)
{
    duskelNeutral (c);
    c.duskelKeepLow = true;
    c.duskelMode = true;
}

void quorrelDefaults (FxSlotConfig& c)
{
    c.type = 11;
}
void quorrelHardest (FxSlotConfig& c)
{
    c.type = 11;
    c.legacy.quorrelTwist = c.legacy.quorrelBite = c.legacy.quorrelCoupling = 1.0f;
    c.legacy.quorrelBodyHz = 40.0f;
    c.quorrelCharacter = 2;
}
void kettrixDefaults (FxSlotConfig& c)
{
    c.type = 12;
}
void kettrixHardest (FxSlotConfig& c)
{
    c.type = 12;
    c.legacy.kettrixMetal = c.legacy.kettrixAttack = c.legacy.kettrixRaw = 1.0f;
    c.legacy.kettrixToneHz = 80.0f;
    c.legacy.kettrixKeepLow = false;
}
void duskelDefaults (FxSlotConfig& c)
{
    c.type = 13;
}
void duskelHardest (FxSlotConfig& c)
{
    c.type = 13;
    c.legacy.duskelHeat = c.legacy.duskelBody = c.legacy.duskelPressure = 1.0f;
    c.legacy.duskelToneHz = 400.0f;
    c.duskelMode = true;
}

/** Seeded noise in -amplitude..amplitude, one generator per render. */
struct Noise
{
    // The state must not start at 0, because the shifts and exclusive-ors below would then return
    // 0 forever. The fixed seed makes two fresh generators produce the same sequence.
    uint32_t state = 0x2468aceu;
    float next (float amplitude)
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        // The low 24 bits fit a float exactly. Divided by 2^23 they cover 0 up to just under 2, so
        // the result runs from -amplitude to just below +amplitude.
        return amplitude * (static_cast<float> (state & 0xFFFFFFu) / 8388608.0f - 1.0f);
    }
};

using Signal = float (*) (int n, int channel, Noise& noise);

float noise (int, int, Noise& g)
{
    return g.next (0.5f);
}
float loudNoise (int, int, Noise& g)
{
    return g.next (16.0f); // +24 dBFS: past the ±8 the saturating stages clamp to
}
float sine (int n, int channel, Noise&)
{
    // The left channel plays 220 Hz and the right 330 Hz, so swapped or mixed channels would show
    // up.
    return 0.7f * static_cast<float> (std::sin (2.0 * 3.141592653589793 * (220.0 + 110.0 * channel) * n / rate));
}
float impulse (int n, int, Noise&)
{
    return n == 0 ? 1.0f : 0.0f;
}
float silence (int, int, Noise&)
{
    return 0.0f;
}

/** A rack with one slot set up, rendered through the classic path. */
struct StageRack
{
    RackFixture f;

    explicit StageRack (Setup setup)
    {
        // The slot has to be filled in before apply() hands the configuration over. A null setup
        // leaves the slot as it is, which gives the empty reference rack.
        if (setup != nullptr)
            setup (f.slot (0));
        f.apply();
    }

    /** Renders into `out`, which holds two floats per sample already: no allocation. */
    void renderInto (std::vector<float>& out, Signal signal, Noise& g)
    {
        // The sample number starts at 0 on each call, so an impulse or sine starts afresh while
        // the rack carries its state over. Left is drawn before right, which fixes the order in
        // which noise values are used.
        for (size_t n = 0; n < out.size() / 2; ++n)
        {
            float l = signal ((int) n, 0, g), r = signal ((int) n, 1, g);
            f.rack->processClassic (l, r);
            out[2 * n] = l;
            out[2 * n + 1] = r;
        }
    }

    std::vector<float> render (int samples, Signal signal, Noise& g)
    {
        std::vector<float> out (2 * (size_t) samples);
        renderInto (out, signal, g);
        return out;
    }
};

struct NeutralCase
{
    const char* name;
    Setup setup;
};

class BrandedNeutral : public ::testing::TestWithParam<NeutralCase>
{
};

TEST_P (BrandedNeutral, RendersExactlyWhatTheEmptySlotRenders)
{
    // Both racks live through all three signals, so state built up by one signal could still show
    // in the next. The vectors are compared exactly, and a NaN would fail too, as it equals
    // nothing.
    StageRack empty (nullptr), stage (GetParam().setup);
    for (const Signal signal : { noise, sine, impulse })
    {
        Noise a, b;
        ASSERT_EQ (stage.render (4800, signal, a), empty.render (4800, signal, b)) << GetParam().name;
    }
}

INSTANTIATE_TEST_SUITE_P (Stages,
                          BrandedNeutral,
                          ::testing::Values (NeutralCase{ "Quorrel", quorrelNeutral },
                                             NeutralCase{ "QuorrelOtherChoices", quorrelNeutralOtherChoices },
                                             NeutralCase{ "Kettrix", kettrixNeutral },
                                             NeutralCase{ "KettrixOtherChoices", kettrixNeutralOtherChoices },
                                             NeutralCase{ "Duskel", duskelNeutral },
                                             NeutralCase{ "DuskelOtherChoices", duskelNeutralOtherChoices }),
                          [] (const auto& info) { return std::string (info.param.name); });

struct SignalCase
{
    const char* stage;
    Setup setup;
    const char* signalName;
    Signal signal;
};

class BrandedSignals : public ::testing::TestWithParam<SignalCase>
{
};

// Each signal for half a second, then silence: finite, bounded output that
// allocates nothing, silence gives silence, and the tail ends in exact zeros.
TEST_P (BrandedSignals, FiniteOutputSilenceForSilenceAndTailsToExactZero)
{
    const auto& c = GetParam();
    StageRack rack (c.setup);
    Noise g;
    // Sizes count floats, two per sample: `rate` floats are half a second and 20 * rate are ten
    // seconds. Both buffers are created before the counter starts, so that their own allocations
    // are not counted.
    std::vector<float> out (rate), tail (20 * rate);
    {
        test::ScopedAllocationCounter counter;
        rack.renderInto (out, c.signal, g);
        rack.renderInto (tail, silence, g);
        ASSERT_EQ (counter.allocations(), 0u) << c.stage << " " << c.signalName;
    }
    for (size_t i = 0; i < out.size(); ++i)
    {
        ASSERT_TRUE (std::isfinite (out[i])) << c.stage << " " << c.signalName << " at " << i;
        ASSERT_LE (std::abs (out[i]), 32.0f) << c.stage << " " << c.signalName << " at " << i;
        if (c.signal == silence)
            ASSERT_EQ (out[i], 0.0f) << c.stage << " at " << i;
    }
    // The last 2 * rate floats are the final second of the tail. Exact zero rules out a feedback
    // loop that keeps circulating tiny values.
    for (size_t i = tail.size() - 2 * rate; i < tail.size(); ++i)
        ASSERT_EQ (tail[i], 0.0f) << c.stage << " " << c.signalName << " tail at " << i;
}

std::vector<SignalCase> signalCases()
{
    struct Named
    {
        const char* name;
        Signal signal;
    };
    const Named signals[] = {
        { "noise", noise }, { "loudNoise", loudNoise }, { "sine", sine }, { "impulse", impulse }, { "silence", silence }
    };
    const std::pair<const char*, Setup> stages[] = {
        { "QuorrelDefaults", quorrelDefaults }, { "QuorrelHardest", quorrelHardest },
        { "KettrixDefaults", kettrixDefaults }, { "KettrixHardest", kettrixHardest },
        { "DuskelDefaults", duskelDefaults },   { "DuskelHardest", duskelHardest }
    };
    // Six setups times five signals make 30 cases. The names are string literals, so the pointers
    // stay valid after the local arrays are gone.
    std::vector<SignalCase> cases;
    for (const auto& [name, setup] : stages)
        for (const auto& s : signals)
            cases.push_back ({ name, setup, s.name, s.signal });
    return cases;
}

INSTANTIATE_TEST_SUITE_P (Stages,
                          BrandedSignals,
                          ::testing::ValuesIn (signalCases()),
                          [] (const auto& info)
                          { return std::string (info.param.stage) + "_" + info.param.signalName; });

struct SpoilCase
{
    const char* name;
    Setup setup;
    Setup spoil;
};

class BrandedBadSettings : public ::testing::TestWithParam<SpoilCase>
{
};

// A non-finite setting plays as the setting's default.
TEST_P (BrandedBadSettings, PlayAsTheirDefaults)
{
    const auto& c = GetParam();
    // The spoiled rack starts empty, so the setup can choose the stage and the spoiler overwrite
    // its settings before they are applied. Infinity is tried as well as NaN, because a plain
    // clamp would turn it into a limit and not into the default, and the renders would differ.
    StageRack plain (c.setup), spoiled (nullptr);
    c.setup (spoiled.f.slot (0));
    c.spoil (spoiled.f.slot (0));
    spoiled.f.apply();
    Noise a, b;
    EXPECT_EQ (spoiled.render (2400, sine, a), plain.render (2400, sine, b)) << c.name;
}

INSTANTIATE_TEST_SUITE_P (Stages,
                          BrandedBadSettings,
                          ::testing::Values (SpoilCase{ "QuorrelAll",
                                                        quorrelDefaults,
                                                        [] (FxSlotConfig& c)
                                                        {
                                                            c.legacy.quorrelTwist = nan;
                                                            c.legacy.quorrelBodyHz = inf;
                                                            c.legacy.quorrelBite = -inf;
                                                            c.legacy.quorrelCoupling = nan;
                                                        } },
                                             SpoilCase{ "KettrixAll",
                                                        kettrixDefaults,
                                                        [] (FxSlotConfig& c)
                                                        {
                                                            c.legacy.kettrixMetal = nan;
                                                            c.legacy.kettrixToneHz = nan;
                                                            c.legacy.kettrixAttack = inf;
                                                            c.legacy.kettrixRaw = -inf;
                                                        } },
                                             SpoilCase{ "DuskelAll",
                                                        duskelDefaults,
                                                        [] (FxSlotConfig& c)
                                                        {
                                                            c.legacy.duskelHeat = nan;
                                                            c.legacy.duskelBody = inf;
                                                            c.legacy.duskelPressure = -inf;
                                                            c.legacy.duskelToneHz = nan;
                                                        } }),
                          [] (const auto& info) { return std::string (info.param.name); });

struct StageCase
{
    const char* name;
    Setup setup;
    int stage;
};

class BrandedInputs : public ::testing::TestWithParam<StageCase>
{
};

TEST_P (BrandedInputs, NonFiniteModulationCountsAsZero)
{
    const auto& c = GetParam();
    StageRack plain (c.setup), spoiled (c.setup);
    // Writes to four offset groups of the stage, 16 entries apart. For stage 1 these are groups 8
    // to 11, at indices 228, 244, 260 and 276. The other rack's offsets are left untouched as the
    // reference.
    for (int k = 0; k < 4; ++k)
        spoiled.f.rack->modulation[(size_t) (100 + 16 * (brandedOffsetGroup + 4 * c.stage + k))] =
            k % 2 == 0 ? nan : -inf;
    Noise a, b;
    EXPECT_EQ (spoiled.render (2400, sine, a), plain.render (2400, sine, b)) << c.name;
}

TEST_P (BrandedInputs, ZeroSubnormalAndNonFiniteSamplesCountAsZero)
{
    const auto& c = GetParam();
    StageRack plain (c.setup), spoiled (c.setup);
    // Every seventh left sample takes the next bad value in turn, while the reference rack gets 0
    // there; 1.0e-41 is below the smallest normal float. On those samples the left output need
    // only be finite, but between them it must match exactly, so nothing bad may stay in the
    // state. The constant right channel shows that the trouble does not cross over.
    const float bad[] = { nan, inf, -inf, 1.0e-41f, -0.0f };
    for (int n = 0; n < 2400; ++n)
    {
        float l = n % 7 == 0 ? bad[(n / 7) % 5] : 0.3f, r = 0.1f;
        float cl = n % 7 == 0 ? 0.0f : 0.3f, cr = 0.1f;
        spoiled.f.rack->processSlot (0, l, r);
        plain.f.rack->processSlot (0, cl, cr);
        ASSERT_TRUE (std::isfinite (l)) << c.name << " at " << n;
        if (n % 7 != 0)
            ASSERT_EQ (l, cl) << c.name << " at " << n;
        ASSERT_EQ (r, cr) << c.name << " at " << n;
    }
}

TEST_P (BrandedInputs, ASwitchedOffSlotFadesOutThenPassesItsInput)
{
    const auto& c = GetParam();
    StageRack rack (c.setup);
    Noise g;
    rack.render (2400, noise, g);
    // The change takes effect through configure, and the 2400 samples rendered next, 50 ms, give
    // the fade time to finish. After that the slot must return its input exactly, not merely
    // closely.
    rack.f.slot (0).enabled = false;
    rack.f.rack->configure (*rack.f.config);
    rack.render (2400, noise, g);
    for (int n = 0; n < 64; ++n)
    {
        float l = 0.25f, r = -0.5f;
        rack.f.rack->processSlot (0, l, r);
        ASSERT_EQ (l, 0.25f) << c.name;
        ASSERT_EQ (r, -0.5f) << c.name;
    }
}

INSTANTIATE_TEST_SUITE_P (Stages,
                          BrandedInputs,
                          ::testing::Values (StageCase{ "Quorrel", quorrelDefaults, 0 },
                                             StageCase{ "Kettrix", kettrixDefaults, 1 },
                                             StageCase{ "Duskel", duskelDefaults, 2 }),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (FxRackBrandedStages, DuskelReductionIsTheSlotsDisplayValue)
{
    StageRack rack (
        [] (FxSlotConfig& c)
        {
            duskelDefaults (c);
            c.legacy.duskelPressure = 1.0f;
        });
    Noise g;
    // Clearing first makes the reading depend on this render alone, and the levels are fetched
    // after the decay step. The 3 dB margin allows the display to differ from the stage's
    // momentary reduction.
    rack.f.rack->clearMeters();
    rack.render (rate / 4, sine, g);
    rack.f.rack->decayMeters (1);
    FxRackMeterLevels levels;
    rack.f.rack->getMeterLevels (levels);
    EXPECT_GT (levels.reductionDb[0], 10.0f);
    EXPECT_NEAR (levels.reductionDb[0], rack.f.rack->slots[0].duskel.reductionDb, 3.0f);
}

TEST (FxRackBrandedStages, ATypeChangeStartsTheStageFromRest)
{
    StageRack rack (kettrixDefaults);
    Noise g;
    const auto first = rack.render (1200, impulse, g);
    // Switches to another type, runs noise through it and switches back. The first render came
    // from a fresh rack, so an exact match means that no state from either earlier run has
    // survived the change.
    rack.f.slot (0).type = 13;
    rack.f.apply();
    rack.render (1200, noise, g);
    rack.f.slot (0).type = 12;
    rack.f.rack->configure (*rack.f.config);
    EXPECT_EQ (rack.render (1200, impulse, g), first) << "the resonators and the oscillator start again";
}

} // namespace
