#include "engine/filters/FilterUnit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

// Pins the exact output of one filter channel, sample by sample, for the
// settings the default sound runs (the clean model's low-pass with the tanh
// shaper at unity drive, and the same model in bypass) and their neighbours:
// every drive style and level, the other responses and stages of the clean
// model, the plain ladder, every other model, and settings that change in
// the middle of a run, through silence and back. Reworking the per-sample
// path of the channel must leave every hash as recorded.
// Set VELMORA_PRINT_FILTER_CORE=1 to print the hashes of the current code.

namespace
{

using velmor::FilterStageSwitch;
using velmor::FilterUnit;

constexpr int passageSamples = 6000;
constexpr int controlInterval = 32; // samples between two cutoff updates, as the voice's control rate
constexpr int silenceStart = 2600;  // exact zeros from here ...
constexpr int silenceEnd = 3400;    // ... to here, then the signal comes back
constexpr int changeSample = 1800;  // where a case's first change arrives
constexpr int secondChange = 4300;  // and its second

/** The input of every passage: two partials and seeded noise under a slow
    swell, a stretch of exact zeros, a few subnormals, -0 and huge values. */
float inputAt (int n)
{
    if (n >= silenceStart && n < silenceEnd)
        return n % 97 == 0 ? -0.0f : 0.0f;
    if (n == silenceEnd + 5)
        return 1.0e-41f;
    if (n == silenceEnd + 9)
        return std::numeric_limits<float>::quiet_NaN();
    uint32_t seed = static_cast<uint32_t> (n) * 747796405u + 2891336453u;
    seed ^= seed >> 13;
    seed *= 277803737u;
    const float noise = static_cast<float> (seed >> 8) / 16777216.0f - 0.5f;
    const double t = static_cast<double> (n);
    const double swell = 0.6 + 0.5 * std::sin (t * 0.0013);
    return static_cast<float> (swell * (0.7 * std::sin (t * 0.0417) + 0.3 * std::sin (t * 0.2113)) + 0.2 * noise);
}

struct FilterSetting
{
    int model = 0;
    int mode = 0;
    float cutoffHz = 18000.0f;
    float resonance = 0.0f;
    float drive = 1.0f;
    int driveStyle = 2;
};

using UnitEdit = std::function<void (FilterUnit&)>;

struct CoreCase
{
    std::string label;
    FilterSetting setting;
    double renderRate = 96000.0;
    UnitEdit setUp;           ///< after the setting; may be empty
    UnitEdit firstChange;     ///< at changeSample; may be empty
    UnitEdit secondChange;    ///< at secondChange; may be empty
    bool sweepCutoff = false; ///< the cutoff moves every control interval, as under an envelope
    bool rampDrive = false;   ///< the drive glides from the setting's value up to 3 and back per sample
    bool ownerSkips = false;  ///< the owner asks skipsSilentSample first, as the voice does
    bool styleCycles = false; ///< the drive style steps through -1 .. 4 every 700 samples
    bool fadesOut = false;    ///< the input stays silent from changeSample on, so that the states decay to subnormals
};

/** Applies a setting the way the voice does: model, mode, second stage, then the design. */
void applySetting (FilterUnit& unit, const FilterSetting& s)
{
    unit.setModel (s.model);
    if (unit.mode != s.mode)
        unit.setMode (s.mode);
    unit.setSecondStage (s.model == 1);
    unit.updateCoefficients();
    unit.setCutoffAndResonance (s.cutoffHz, s.resonance);
}

float driveAt (const CoreCase& c, int n)
{
    if (!c.rampDrive)
        return c.setting.drive;
    const float phase = static_cast<float> (n % 2000) / 1000.0f; // 0 .. 2
    const float up = phase < 1.0f ? phase : 2.0f - phase;
    return c.setting.drive + (3.0f - c.setting.drive) * up;
}

int styleAt (const CoreCase& c, int n)
{
    return c.styleCycles ? (n / 700) % 6 - 1 : c.setting.driveStyle;
}

uint64_t hashOf (const CoreCase& c)
{
    FilterUnit unit;
    unit.prepare (c.renderRate, c.renderRate / 2.0);
    applySetting (unit, c.setting);
    if (c.setUp)
        c.setUp (unit);

    uint64_t hash = 1469598103934665603ull;
    const auto addWord = [&hash] (uint32_t bits)
    {
        for (int k = 0; k < 4; ++k)
        {
            hash ^= (bits >> (8 * k)) & 0xffu;
            hash *= 1099511628211ull;
        }
    };
    for (int n = 0; n < passageSamples; ++n)
    {
        if (n == changeSample && c.firstChange)
            c.firstChange (unit);
        if (n == secondChange && c.secondChange)
            c.secondChange (unit);
        if (c.sweepCutoff && n % controlInterval == 0)
        {
            const double sweep = 0.5 + 0.5 * std::sin (static_cast<double> (n) * 0.0021);
            unit.setCutoffAndResonance (static_cast<float> (80.0 * std::exp2 (8.0 * sweep)), c.setting.resonance);
        }

        const float x = c.fadesOut && n >= changeSample ? 0.0f : inputAt (n);
        float y = 0.0f;
        if (!(c.ownerSkips && unit.skipsSilentSample (x)))
            y = unit.processSample (x, driveAt (c, n), styleAt (c, n));
        uint32_t bits = 0;
        std::memcpy (&bits, &y, sizeof bits);
        addWord (bits);
    }
    return hash;
}

FilterSetting withModel (int model, int mode = 0, float resonance = 0.5f, float cutoffHz = 1200.0f)
{
    FilterSetting s;
    s.model = model;
    s.mode = mode;
    s.resonance = resonance;
    s.cutoffHz = cutoffHz;
    s.drive = 2.0f;
    return s;
}

FilterSetting driven (FilterSetting s, int driveStyle, float drive)
{
    s.driveStyle = driveStyle;
    s.drive = drive;
    return s;
}

UnitEdit toMode (int mode)
{
    return [mode] (FilterUnit& u) { u.setMode (mode); };
}

UnitEdit toModel (int model)
{
    return [model] (FilterUnit& u)
    {
        u.setModel (model);
        u.setSecondStage (model == 1);
        u.updateCoefficients();
        u.setCutoffAndResonance (u.cutoffHz, u.resonance);
    };
}

UnitEdit toStage (FilterStageSwitch stage, bool enabled)
{
    return [stage, enabled] (FilterUnit& u)
    {
        u.setStageEnabled (stage, enabled);
        u.setCutoffAndResonance (u.cutoffHz, u.resonance);
    };
}

const FilterSetting defaultSound{};                                 // filter 1 of the default sound
const FilterSetting defaultBypass{ 0, 3, 18000.0f, 0.0f, 1.0f, 2 }; // filter 2 of the default sound

std::vector<CoreCase> coreCases()
{
    std::vector<CoreCase> cases{
        // The default sound and its drive neighbours.
        { "default clean low-pass", defaultSound },
        { "default clean low-pass at 48 kHz", defaultSound, 48000.0 },
        { "default clean low-pass at 192 kHz", defaultSound, 192000.0 },
        { "default clean low-pass, owner skips", defaultSound, 96000.0, {}, {}, {}, false, false, true },
        { "default clean low-pass, swept cutoff", defaultSound, 96000.0, {}, {}, {}, true },
        { "clean low-pass, plain drive at unity", driven (defaultSound, 0, 1.0f) },
        { "clean low-pass, soft clip at unity", driven (defaultSound, 1, 1.0f) },
        { "clean low-pass, asymmetric at unity", driven (defaultSound, 3, 1.0f) },
        { "clean low-pass, shaper off", driven (defaultSound, 4, 5.0f) },
        { "clean low-pass, negative style", driven (defaultSound, -1, 5.0f) },
        { "clean low-pass, plain drive 2.5", driven (defaultSound, 0, 2.5f) },
        { "clean low-pass, soft clip 31.6", driven (defaultSound, 1, 31.6f) },
        { "clean low-pass, tanh 4", driven (defaultSound, 2, 4.0f) },
        { "clean low-pass, asymmetric 7", driven (defaultSound, 3, 7.0f) },
        { "clean low-pass, tanh beyond the range", driven (defaultSound, 2, 100.0f) },
        { "clean low-pass, tanh below unity", driven (defaultSound, 2, 0.5f) },
        { "clean low-pass, tanh with a NaN drive", driven (defaultSound, 2, std::numeric_limits<float>::quiet_NaN()) },
        { "clean low-pass, drive ramp", defaultSound, 96000.0, {}, {}, {}, false, true },
        { "clean low-pass, plain drive ramp", driven (defaultSound, 0, 1.0f), 96000.0, {}, {}, {}, false, true },
        { "clean low-pass, resonant change under a sweep",
          defaultSound,
          96000.0,
          {},
          [] (FilterUnit& u) { u.setCutoffAndResonance (700.0f, 0.8f); },
          {},
          true },
        { "clean low-pass, every drive style in turn", defaultSound, 96000.0, {}, {}, {}, false, true, false, true },

        // The default sound's second filter: the clean model in bypass, left and entered mid-run.
        { "default clean bypass", defaultBypass },
        { "default clean bypass, owner skips", defaultBypass, 96000.0, {}, {}, {}, false, false, true },
        { "clean bypass to low-pass and back", defaultBypass, 96000.0, {}, toMode (0), toMode (3) },
        { "clean low-pass to bypass and back", defaultSound, 96000.0, {}, toMode (3), toMode (0) },
        { "clean bypass to high-pass", defaultBypass, 96000.0, {}, toMode (1) },

        // The clean model's other responses, stages and kernels.
        { "clean high-pass", withModel (0, 1, 0.4f) },
        { "clean band-pass", withModel (0, 2, 0.6f) },
        { "clean notch response", withModel (0, 4, 0.6f) },
        { "clean peak response", withModel (0, 5, 0.6f) },
        { "clean band response 7", withModel (0, 7, 0.6f) },
        { "clean low-pass to high-pass to band-pass", withModel (0, 0, 0.3f), 96000.0, {}, toMode (1), toMode (2) },
        { "clean low-pass, second stage",
          withModel (0, 0, 0.7f),
          96000.0,
          [] (FilterUnit& u) { u.setSecondStage (true); } },
        { "clean high-pass, second stage",
          withModel (0, 1, 0.7f),
          96000.0,
          [] (FilterUnit& u) { u.setSecondStage (true); } },
        { "clean band-pass, second stage",
          withModel (0, 2, 0.7f),
          96000.0,
          [] (FilterUnit& u) { u.setSecondStage (true); } },
        { "clean second stage on and off",
          withModel (0, 0, 0.5f),
          96000.0,
          {},
          [] (FilterUnit& u) { u.setSecondStage (true); },
          [] (FilterUnit& u) { u.setSecondStage (false); } },
        { "clean low-pass, compensated",
          withModel (0, 0, 0.7f),
          96000.0,
          [] (FilterUnit& u)
          {
              u.resonanceCompensation = true;
              u.setCutoffAndResonance (u.cutoffHz, u.resonance);
          },
          {},
          {},
          true },
        { "clean nonlinear state variable high-pass",
          withModel (0, 1, 0.6f),
          96000.0,
          toStage (FilterStageSwitch::nonlinearSvf, true) },
        { "clean nonlinear state variable switched on and off",
          withModel (0, 1, 0.6f),
          96000.0,
          {},
          toStage (FilterStageSwitch::nonlinearSvf, true),
          toStage (FilterStageSwitch::nonlinearSvf, false) },
        { "clean response biquad stage on and off",
          defaultSound,
          96000.0,
          {},
          toStage (FilterStageSwitch::responseBiquad, true),
          toStage (FilterStageSwitch::responseBiquad, false) },
        { "clean tabled stage on", defaultSound, 96000.0, {}, toStage (FilterStageSwitch::tabledStage, true) },
        { "clean response cascade on", defaultSound, 96000.0, {}, toStage (FilterStageSwitch::responseCascade, true) },
        { "clean steep split on and off",
          defaultSound,
          96000.0,
          {},
          [] (FilterUnit& u) { u.setSteepSplit (true, 0.3f); },
          [] (FilterUnit& u) { u.setSteepSplit (false, 0.3f); } },
        { "clean contour one kernel",
          withModel (0, 0, 0.4f),
          96000.0,
          [] (FilterUnit& u)
          {
              u.setKernel (14);
              u.setCutoffAndResonance (u.cutoffHz, u.resonance);
          } },
        { "clean kernel in and out",
          defaultSound,
          96000.0,
          {},
          [] (FilterUnit& u)
          {
              u.setKernel (14);
              u.setCutoffAndResonance (900.0f, 0.2f);
          },
          [] (FilterUnit& u)
          {
              u.setKernel (0);
              u.setCutoffAndResonance (18000.0f, 0.0f);
          } },
        { "clean vector kernel on a band-pass",
          withModel (0, 2, 0.4f),
          96000.0,
          [] (FilterUnit& u) { u.setKernel (1); } },
        { "clean kernel refusing the response",
          withModel (0, 1, 0.4f),
          96000.0,
          [] (FilterUnit& u) { u.setKernel (3); } },
        { "clean diffuser and spectrum cascade written directly",
          defaultSound,
          96000.0,
          {},
          [] (FilterUnit& u) { u.diffuserEnabled = true; },
          [] (FilterUnit& u)
          {
              u.diffuserEnabled = false;
              u.spectrumCascadeEnabled = true;
          } },
        { "clean low-pass suspended and resumed", defaultSound, 96000.0, {}, [] (FilterUnit& u) { u.suspend(); } },
        { "clean low-pass reset mid-run", withModel (0, 0, 0.8f), 96000.0, {}, [] (FilterUnit& u) { u.reset(); } },
        { "clean to ladder and back", defaultSound, 96000.0, {}, toModel (1), toModel (0) },

        // The plain ladder (the engine's default filter) and its neighbours.
        { "plain ladder", withModel (1, 0, 0.5f) },
        { "plain ladder, owner skips", withModel (1, 0, 0.5f), 96000.0, {}, {}, {}, false, false, true },
        { "plain ladder, two poles",
          withModel (1, 0, 0.5f),
          96000.0,
          [] (FilterUnit& u) { u.setSecondStage (false); } },
        { "plain ladder high-pass", withModel (1, 1, 0.5f) },
        { "plain ladder band-pass", withModel (1, 2, 0.5f) },
        { "plain ladder, other response", withModel (1, 4, 0.5f) },
        { "plain ladder in bypass and back", withModel (1, 3, 0.5f), 96000.0, {}, toMode (0), toMode (3) },
        { "plain ladder, self-oscillating", withModel (1, 0, 1.0f, 600.0f) },
        { "plain ladder, plain drive at unity", driven (withModel (1, 0, 0.7f), 0, 1.0f) },
        { "plain ladder, tanh at unity", driven (withModel (1, 0, 0.7f), 2, 1.0f) },
        { "plain ladder, soft clip 6", driven (withModel (1, 0, 0.5f), 1, 6.0f) },
        { "plain ladder, asymmetric 3", driven (withModel (1, 0, 0.6f), 3, 3.0f) },
        { "plain ladder, shaper off", driven (withModel (1, 0, 0.6f), 4, 3.0f) },
        { "plain ladder, swept cutoff", withModel (1, 0, 0.6f), 96000.0, {}, {}, {}, true, true },
        { "plain ladder, drive ramp", driven (withModel (1, 0, 0.6f), 0, 1.0f), 96000.0, {}, {}, {}, false, true },
        { "plain ladder to circuit and back",
          withModel (1, 0, 0.6f),
          96000.0,
          {},
          toStage (FilterStageSwitch::ladderCircuit, true),
          toStage (FilterStageSwitch::ladderCircuit, false) },
        { "plain ladder, diffuser written directly",
          withModel (1, 0, 0.6f),
          96000.0,
          {},
          [] (FilterUnit& u) { u.diffuserEnabled = true; },
          [] (FilterUnit& u) { u.diffuserEnabled = false; } },
        { "plain ladder suspended and resumed",
          withModel (1, 0, 0.6f),
          96000.0,
          {},
          [] (FilterUnit& u) { u.suspend(); } },
        { "plain ladder to OTA", withModel (1, 0, 0.6f), 96000.0, {}, toModel (2) },
    };

    // Tails that decay through the subnormal range in a long silence.
    for (const auto& [label, setting] : { std::pair{ "default clean low-pass", defaultSound },
                                          std::pair{ "default clean bypass", defaultBypass },
                                          std::pair{ "clean high-pass", withModel (0, 1, 0.9f, 300.0f) },
                                          std::pair{ "plain ladder", withModel (1, 0, 0.3f, 3000.0f) },
                                          std::pair{ "plain ladder, resonant", withModel (1, 0, 0.95f, 150.0f) } })
        for (const bool ownerSkips : { false, true })
        {
            CoreCase c{ std::string (label) + " fades out" + (ownerSkips ? ", owner skips" : ""), setting };
            c.ownerSkips = ownerSkips;
            c.fadesOut = true;
            cases.push_back (c);
        }

    // Every other model with the tanh shaper, and with a model change into the clean model.
    for (int model = 2; model < velmor::filterModelCount; ++model)
    {
        const int mode = model == 5 ? 6 : 0;
        cases.push_back ({ "model " + std::to_string (model), withModel (model, mode, 0.6f) });
        cases.push_back ({ "model " + std::to_string (model) + " into clean",
                           withModel (model, mode, 0.6f),
                           96000.0,
                           {},
                           toModel (0) });
    }

    // The default response stage sounding: resonant, the cutoff swept, on
    // the low-pass and on the two responses that subtract its stage outputs
    // (where a change of its rounding shows first).
    for (const auto& [label, mode] : { std::pair{ "default stage, 24 dB low-pass, swept", 0 },
                                       std::pair{ "default stage, high-pass, swept", 1 },
                                       std::pair{ "default stage, notch, swept", 4 } })
    {
        CoreCase c{ label,
                    withModel (0, mode, 0.85f, 900.0f),
                    96000.0,
                    [] (FilterUnit& u)
                    {
                        u.setSecondStage (true);
                        toStage (FilterStageSwitch::responseBiquad, true) (u);
                    } };
        c.sweepCutoff = true;
        cases.push_back (c);
    }
    return cases;
}

// Hashes recorded from the channel before its per-sample path was reworked.
struct Recorded
{
    const char* label;
    uint64_t hash;
};

const Recorded recordedHashes[]{
#include "FilterCoreRegressionHashes.inc"
};

TEST (FilterCoreRegression, EveryPassageKeepsItsRecordedOutput)
{
    const bool print = std::getenv ("VELMORA_PRINT_FILTER_CORE") != nullptr;
    const auto cases = coreCases();
    if (print)
    {
        for (const auto& c : cases)
            std::printf (
                "    { \"%s\", 0x%016llxull },\n", c.label.c_str(), static_cast<unsigned long long> (hashOf (c)));
        return;
    }

    ASSERT_EQ (cases.size(), std::size (recordedHashes));
    for (size_t i = 0; i < cases.size(); ++i)
    {
        ASSERT_EQ (cases[i].label, recordedHashes[i].label);
        EXPECT_EQ (hashOf (cases[i]), recordedHashes[i].hash) << cases[i].label;
    }
}

TEST (FilterCoreRegression, PassagesAreHeardAndDiffer)
{
    // A passage that went silent or collapsed onto another would pin nothing.
    const auto cases = coreCases();
    FilterUnit unit;
    unit.prepare (96000.0, 48000.0);
    applySetting (unit, defaultSound);
    float peak = 0.0f;
    for (int n = 0; n < silenceStart; ++n)
        peak = std::max (peak, std::abs (unit.processSample (inputAt (n), 1.0f, 2)));
    EXPECT_GT (peak, 0.3f);
    EXPECT_NE (hashOf (cases[0]), hashOf (cases[5])); // tanh and the plain shaper differ at unity
}

} // namespace
