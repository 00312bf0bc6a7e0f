#include "FxEngineTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

using namespace velmor;
using test::makeFxEngine;
using test::makeFxSettings;
using test::renderFx;

constexpr int kRate = 48000;

struct ModeCase
{
    int type;
    int mode;
    bool quality;
    const char* variant = ""; ///< the name of a switch the case sets, for the test name
    int variantValue = 0;
    void (*applyVariant) (FxEngineSettings&, int) = nullptr;
};

std::string variantName (const ModeCase& c)
{
    return c.applyVariant == nullptr ? std::string() : c.variant + std::to_string (c.variantValue);
}

std::string label (const ModeCase& c)
{
    return "type " + std::to_string (c.type) + " mode " + std::to_string (c.mode) + (c.quality ? " quality" : "") + " "
         + variantName (c);
}

std::vector<ModeCase> modeCases()
{
    std::vector<ModeCase> cases;
    for (const bool quality : { false, true })
    {
        for (int mode = 0; mode < getFxTypeInfo (14).modeCount; ++mode)
            cases.push_back ({ 14, mode, quality });
        for (int mode = 0; mode < getFxTypeInfo (15).modeCount; ++mode)
            cases.push_back ({ 15, mode, quality });
        for (int mode = 0; mode < getFxTypeInfo (19).modeCount; ++mode)
            cases.push_back ({ 19, mode, quality });
        for (int circuit = 1; circuit <= 7; ++circuit)
            cases.push_back ({ 19, 0, quality, "Circuit", circuit, [] (FxEngineSettings& s, int v) { s.driveCircuit = v; } });
        for (int fold = 1; fold <= 2; ++fold)
            cases.push_back ({ 19, 0, quality, "Fold", fold, [] (FxEngineSettings& s, int v) { s.foldVariant = v; } });
    }
    return cases;
}

FxEngineSettings settingsFor (const ModeCase& c)
{
    auto s = makeFxSettings (c.type, c.mode);
    s.quality = c.quality;
    if (c.type == 15)
        s.mainValues[1] = 90.0f; // strong feedback, the hardest case for the bound
    if (c.type == 19)
        s.characteristicDriveDb = 48.0f; // the strongest drive
    if (c.applyVariant != nullptr)
        c.applyVariant (s, c.variantValue);
    return s;
}

struct SignalCase
{
    const char* name;
    test::SignalFunction signal;
    bool silent;
};

std::vector<SignalCase> signalCases()
{
    return { { "noise", test::noiseSignal (1.0f), false },
             { "hot noise", test::noiseSignal (500.0f), false },
             { "sine", test::sineSignal (0.8f, 440.0), false },
             { "impulse", test::impulseSignal, false },
             { "silence", test::silenceSignal, true } };
}

class FxRobustness : public ::testing::TestWithParam<ModeCase>
{
};

TEST_P (FxRobustness, EverySignalGivesBoundedFiniteOutput)
{
    const auto& c = GetParam();
    for (const auto& signal : signalCases())
    {
        auto engine = makeFxEngine (c.type, settingsFor (c));
        const auto out = renderFx (*engine, kRate / 2, signal.signal);
        for (std::size_t n = 0; n < out.left.size(); ++n)
        {
            ASSERT_TRUE (std::isfinite (out.left[n]) && std::fabs (out.left[n]) <= 32.0f) << label (c) << " " << signal.name << " at " << n;
            ASSERT_TRUE (std::isfinite (out.right[n]) && std::fabs (out.right[n]) <= 32.0f) << label (c) << " " << signal.name << " at " << n;
            if (signal.silent)
                ASSERT_TRUE (out.left[n] == 0.0f && out.right[n] == 0.0f) << label (c) << " at " << n;
        }
    }
}

INSTANTIATE_TEST_SUITE_P (SpaceAndDelay, FxRobustness, ::testing::ValuesIn (modeCases()),
                          [] (const auto& info) {
                              return "Type" + std::to_string (info.param.type) + "Mode" + std::to_string (info.param.mode)
                                   + (info.param.quality ? "Quality" : "") + variantName (info.param);
                          });

TEST (FxRobustnessPassThrough, LaterModelsPassTheBoundedInput)
{
    for (int type = 16; type <= 56; ++type)
    {
        if (type == 19 || type == 32 || type == 33)
            continue;
        auto engine = makeFxEngine (type, makeFxSettings (type));
        for (const float x : { 0.5f, -40.0f, std::numeric_limits<float>::quiet_NaN() })
        {
            float l = x, r = x;
            engine->process (l, r);
            EXPECT_EQ (l, sanitiseFxSample (x)) << type;
        }
    }
}

struct TailCase
{
    int type;
    int mode;
};

class FxTails : public ::testing::TestWithParam<TailCase>
{
};

TEST_P (FxTails, DecayToExactZero)
{
    const auto& c = GetParam();
    auto s = makeFxSettings (c.type, c.mode);
    if (c.type == 14)
        s.mainValues[0] = 1.0f; // DECAY 1 s
    else
        s.mainValues[0] = 100.0f; // TIME 100 ms
    auto engine = makeFxEngine (c.type, s);
    renderFx (*engine, kRate / 4, test::noiseSignal (0.5f));
    const auto tail = renderFx (*engine, 25 * kRate, test::silenceSignal);
    for (std::size_t n = tail.left.size() - static_cast<std::size_t> (kRate); n < tail.left.size(); ++n)
        ASSERT_TRUE (tail.left[n] == 0.0f && tail.right[n] == 0.0f) << "type " << c.type << " mode " << c.mode << " at " << n;
}

INSTANTIATE_TEST_SUITE_P (Tails, FxTails,
                          ::testing::Values (TailCase { 14, 1 }, TailCase { 14, 3 }, TailCase { 14, 5 }, TailCase { 14, 9 },
                                             TailCase { 15, 0 }, TailCase { 15, 2 }, TailCase { 15, 9 }));

} // namespace

namespace
{

// Space Reverb and Character Delay share one storage block; a type change
// must leave the other model's samples inaudible, and Fuzz / Drive's own
// filter states must not carry over either.
TEST (FxSharedStorage, TypeChangeLeavesNoStaleSamples)
{
    struct Case { int from, to, toMode; };
    const Case cases[] = { { 15, 14, 1 }, { 15, 14, 3 }, { 14, 15, 9 }, { 14, 15, 0 }, { 15, 19, 2 }, { 19, 14, 1 } };
    for (const auto& c : cases)
    {
        auto engine = makeFxEngine (c.from, makeFxSettings (c.from));
        renderFx (*engine, kRate, test::noiseSignal (0.8f));
        engine->configure (c.to, makeFxSettings (c.to, c.toMode));
        const auto out = renderFx (*engine, kRate / 2, test::silenceSignal);
        for (std::size_t n = 0; n < out.left.size(); ++n)
            ASSERT_TRUE (out.left[n] == 0.0f && out.right[n] == 0.0f) << c.from << " to " << c.to << " at " << n;
    }
}

} // namespace
