/*
 * Checks one excitation stage of a synth voice by driving it directly, frame by frame, beside the
 * settings it is given. The fixture holds a settings snapshot and a prepared voice: a test writes
 * controls into the snapshot, has the voice apply them, restarts the stage and renders frames.
 * Since rendering advances the stage's noise, time and filter state, consecutive renders continue
 * one sound until the next restart. The tests then read the stage's derived fields or measure the
 * output with the spectral and correlation helpers. Exact comparisons are used where the
 * arithmetic must repeat bit for bit, and loose bounds where a spectrum is judged.
 */
#include "engine/voice/Voice.h"
#include "engine/voice/VoiceBiquad.h"
#include "support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace
{

using velmor::EngineParameterSnapshot;
using velmor::ExcitationStage;
using velmor::Voice;
using Stereo = std::vector<std::array<float, 2>>;

constexpr double rate = 48000.0;
constexpr double pi = 3.14159265358979323846;
// The fader position that gives 0 dB when the range is 12 dB and the trim is 0, as the level table
// below checks.
constexpr float defaultLevel = 0.669950544834137f;

/** A voice at 48 kHz without oversampling whose stage 1 takes the settings a test writes. */
class ExcitationStageTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Set in the voice's own parameters before prepare, which is not handed the snapshot, and
        // again in the snapshot so that a later applyParameters brings the same mode.
        voice->params.synth.filterRouting.qualityMode = 0;
        snapshot->synth.filterRouting.qualityMode = 0;
        voice->prepare (rate, {});
        stageSettings().enabled = true;
    }

    velmor::ExcitationSettings& stageSettings() { return snapshot->synth.voiceExtras.excitation[0]; }
    // Refers to the snapshot, not to the running stage: a write here is heard only after
    // applyParameters. Tests that must change a control between two frames write to
    // stage().controls instead.
    float& control (int index) { return stageSettings().controls[static_cast<size_t> (index)]; }
    ExcitationStage& stage() { return voice->excitationStages[0]; }

    /** Applies the settings and restarts the stage as a note start does. */
    void applyAndRestart()
    {
        voice->applyParameters (*snapshot);
        // Comes after the settings are applied, so the note starts with them in place. The fixed
        // argument makes noise repeatable, and the reference voice in the switch-on test is
        // restarted with the same one.
        stage().restart (12345u);
    }

    // Continues from wherever the stage stands, so rendering 1, then 31, then 1 frame gives frames
    // 0, 1 to 31 and 32 of the same note. The frame count must not be negative, as it is cast to
    // an unsigned size.
    Stereo render (double note, int frames)
    {
        Stereo out (static_cast<size_t> (frames));
        for (auto& frame : out)
            frame = stage().render (note);
        return out;
    }

    // GoogleTest builds a new fixture for each test, so neither the voice nor the snapshot carries
    // anything over from one test to the next.
    std::unique_ptr<Voice> voice = std::make_unique<Voice>();
    std::unique_ptr<EngineParameterSnapshot> snapshot = std::make_unique<EngineParameterSnapshot>();
};

double decibels (double gain)
{
    return 20.0 * std::log10 (gain);
}

/** The magnitude of one frequency in a channel, Hann-windowed (Goertzel). */
double magnitudeAt (const Stereo& x, double hz, size_t channel = 0)
{
    // The angle assumes the 48 kHz constant, so a signal rendered at another rate would be read at
    // the wrong frequency. It is not rounded to a whole bin, which lets inharmonic partials be
    // measured where they lie.
    const double w = 2.0 * pi * hz / rate;
    const double coefficient = 2.0 * std::cos (w);
    double s1 = 0.0, s2 = 0.0;
    const auto n = static_cast<double> (x.size());
    for (size_t i = 0; i < x.size(); ++i)
    {
        // The window keeps a strong partial from leaking far into its neighbours. With 16384
        // frames a bin is 48000 / 16384 = 2.93 Hz wide, and the main lobe reaches two bins to
        // either side.
        const double window = 0.5 - 0.5 * std::cos (2.0 * pi * static_cast<double> (i) / n);
        const double s0 = x[i][channel] * window + coefficient * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    // The last two states give the magnitude without a complex sum. Dividing by the length makes
    // readings comparable: a steady sine of amplitude 1 reads about 0.25, half from the window's
    // mean and half from the one-sided spectrum. An empty signal gives NaN.
    return std::sqrt (s1 * s1 + s2 * s2 - coefficient * s1 * s2) / n;
}

// Normalised by the energy of both channels without removing a mean: 1 for identical channels,
// near 0 for independent ones. A silent channel gives 0 / 0, hence NaN, which fails any bound it
// is compared with.
double correlation (const Stereo& x)
{
    double ll = 0.0, rr = 0.0, lr = 0.0;
    for (const auto& f : x)
    {
        ll += f[0] * f[0];
        rr += f[1] * f[1];
        lr += f[0] * f[1];
    }
    return lr / std::sqrt (ll * rr);
}

//==============================================================================
struct LevelCase
{
    // Becomes part of the test's name, so it must be unique in its table and hold only letters,
    // digits and underscores.
    const char* label;
    float level, trim, range, pan;
    double expectedDb; ///< NaN: silent
    float left, right;
};

class ExcitationLevels : public ExcitationStageTest, public testing::WithParamInterface<LevelCase>
{
};

TEST_P (ExcitationLevels, FaderTrimRangeAndPanGiveTheStageGains)
{
    const auto& c = GetParam();
    control (ExcitationStage::level) = c.level;
    control (ExcitationStage::trim) = c.trim;
    control (ExcitationStage::levelRange) = c.range;
    control (ExcitationStage::pan) = c.pan;
    voice->applyParameters (*snapshot);

    // Silence needs its own branch because the decibel value of a zero gain is minus infinity,
    // which no tolerance can match. The gain must be exactly zero, not merely small.
    if (std::isnan (c.expectedDb))
        EXPECT_EQ (stage().levelGain, 0.0f);
    else
        EXPECT_NEAR (decibels (stage().levelGain), c.expectedDb, 0.001);
    // The pan gains keep constant power: 0.7071 squared twice adds up to 1 at the centre, as 1 and
    // 0 do at either end.
    EXPECT_NEAR (stage().panLeft, c.left, 1.0e-6f);
    EXPECT_NEAR (stage().panRight, c.right, 1.0e-6f);
}

// At the top of the fader the gain is range plus trim, so a range of 24 dB with a trim of -6 dB
// gives 18 dB, a factor of about 7.94.
INSTANTIATE_TEST_SUITE_P (
    Table,
    ExcitationLevels,
    testing::Values (LevelCase{ "zero_dB_position", defaultLevel, 0.0f, 12.0f, 0.0f, 0.0, 0.70710677f, 0.70710677f },
                     LevelCase{ "top_is_range", 1.0f, 0.0f, 12.0f, 0.0f, 12.0, 0.70710677f, 0.70710677f },
                     LevelCase{ "top_with_trim", 1.0f, -6.0f, 24.0f, 0.0f, 18.0, 0.70710677f, 0.70710677f },
                     LevelCase{ "bottom_is_silent",
                                0.0f,
                                0.0f,
                                12.0f,
                                0.0f,
                                std::numeric_limits<double>::quiet_NaN(),
                                0.70710677f,
                                0.70710677f },
                     LevelCase{ "hard_left", defaultLevel, 0.0f, 12.0f, -100.0f, 0.0, 1.0f, 0.0f },
                     LevelCase{ "hard_right", defaultLevel, 0.0f, 12.0f, 100.0f, 0.0, 0.0f, 1.0f }),
    [] (const auto& info) { return std::string (info.param.label); });

TEST_F (ExcitationStageTest, NonFiniteSettingsTakeTheirDefaults)
{
    control (ExcitationStage::decay) = std::numeric_limits<float>::infinity();
    control (ExcitationStage::pan) = -std::numeric_limits<float>::infinity();
    control (ExcitationStage::fmIndex) = std::numeric_limits<float>::quiet_NaN();
    voice->applyParameters (*snapshot);
    // A non-finite value is replaced by the control's default, not clamped to an end of its range:
    // an infinite decay becomes 400, and a pan of minus infinity lands in the centre, not hard
    // left.
    EXPECT_EQ (stage().controls[ExcitationStage::decay], 400.0f);
    EXPECT_EQ (stage().controls[ExcitationStage::pan], 0.0f);
    EXPECT_EQ (stage().controls[ExcitationStage::fmIndex], 3.0f);
}

TEST_F (ExcitationStageTest, DisabledStageIsSilentAndKeepsItsState)
{
    stageSettings().enabled = false;
    applyAndRestart();
    // Taken after the restart, so a difference later can only come from the render call. A
    // disabled stage must return zeros without drawing noise or moving its time.
    const auto before = stage().noise.generatorState;
    EXPECT_EQ (stage().render (69.0), (std::array<float, 2>{ 0.0f, 0.0f }));
    EXPECT_EQ (stage().noise.generatorState, before);
    EXPECT_EQ (stage().time, 0.0);
}

//==============================================================================
/** A stage that was off and is switched on: with the controls it is switched
    on with, or other ones, while it was off, and with the voice's rate changed
    while it was off. */
struct SwitchOnCase
{
    const char* label;
    // When true, level, pan and decay differ while the stage is off, so values derived from them
    // and kept past the switch would show up.
    bool otherControlsWhileOff;
    double rateWhileOff; ///< the rate the voice is prepared at before the switch
};

class ExcitationSwitchOn : public ExcitationStageTest, public testing::WithParamInterface<SwitchOnCase>
{
protected:
    /** A struck bar, trimmed, panned and decaying, as the stage is switched on with. */
    static void onSound (velmor::ExcitationSettings& s)
    {
        s.enabled = true;
        s.controls[ExcitationStage::mode] = 2.0f;
        s.controls[ExcitationStage::decay] = 900.0f;
        s.controls[ExcitationStage::level] = 0.9f;
        s.controls[ExcitationStage::trim] = -4.0f;
        s.controls[ExcitationStage::pan] = 35.0f;
    }
};

TEST_P (ExcitationSwitchOn, SoundsAsAStageThatWasOnFromTheStart)
{
    const auto& c = GetParam();

    // The switched voice: off, then (at its last rate) on.
    auto& settings = stageSettings();
    onSound (settings);
    // Only the enable flag differs from the final sound at this point, which is the case where no
    // control changes at the switch.
    settings.enabled = false;
    if (c.otherControlsWhileOff)
    {
        settings.controls[ExcitationStage::level] = 0.2f;
        settings.controls[ExcitationStage::pan] = -80.0f;
        settings.controls[ExcitationStage::decay] = 40.0f;
    }
    voice->applyParameters (*snapshot);
    // The new rate arrives while the stage is off. Factors that depend on the rate, such as those
    // of the decay, must therefore be right for the new rate once the stage is on.
    if (c.rateWhileOff != rate)
        voice->prepare (c.rateWhileOff, {});
    onSound (settings);
    applyAndRestart();

    // The reference: a voice at the same rate whose stage is on in both of
    // its applications, so that the second finds it on already.
    auto reference = std::make_unique<Voice>();
    // This voice does not pass through SetUp, so it needs the same quality mode set before it is
    // prepared.
    reference->params.synth.filterRouting.qualityMode = 0;
    reference->prepare (c.rateWhileOff, {});
    reference->applyParameters (*snapshot);
    reference->applyParameters (*snapshot);
    auto& on = reference->excitationStages[0];
    on.restart (12345u);

    // Compared without tolerance: both voices must reach these values by the same arithmetic from
    // the same controls and rate. Checking them before the audio tells a wrong gain or decay apart
    // from wrong running state.
    EXPECT_EQ (stage().levelGain, on.levelGain);
    EXPECT_EQ (stage().panLeft, on.panLeft);
    EXPECT_EQ (stage().panRight, on.panRight);
    EXPECT_EQ (stage().decayFactors, on.decayFactors);

    Stereo expected (2048);
    for (auto& frame : expected)
        frame = on.render (69.0);
    EXPECT_EQ (render (69.0, 2048), expected);
}

INSTANTIATE_TEST_SUITE_P (Table,
                          ExcitationSwitchOn,
                          testing::Values (SwitchOnCase{ "same_controls_while_off", false, rate },
                                           SwitchOnCase{ "other_controls_while_off", true, rate },
                                           SwitchOnCase{ "rate_changed_while_off", false, 96000.0 },
                                           SwitchOnCase{ "other_controls_and_rate_while_off", true, 44100.0 }),
                          [] (const auto& info) { return std::string (info.param.label); });

//==============================================================================
TEST_F (ExcitationStageTest, StruckBarSoundsItsThreeInharmonicPartials)
{
    control (ExcitationStage::mode) = 2.0f;
    // A long decay against the default of 400, since the analysis spans 16384 frames, or 0.34 s.
    control (ExcitationStage::decay) = 5000.0f;
    applyAndRestart();
    const auto out = render (69.0, 16384);

    const double fundamental = magnitudeAt (out, 440.0);
    const double second = magnitudeAt (out, 440.0 * 2.756);
    const double third = magnitudeAt (out, 440.0 * 5.404);
    // 800 Hz lies between the partials at 440 and 1212.6 Hz, so what is read there is leakage, the
    // floor the partials are measured against.
    const double gap = magnitudeAt (out, 800.0);
    EXPECT_GT (fundamental, 100.0 * gap);
    EXPECT_GT (second, 10.0 * gap);
    EXPECT_GT (third, 5.0 * gap);
    EXPECT_GT (fundamental, second); // 0.7 against 0.2
    EXPECT_GT (second, third);       // 0.2 against 0.1
    // A harmonic series would sit at 880 and 1320 Hz instead.
    EXPECT_GT (second, 10.0 * magnitudeAt (out, 1320.0));
}

TEST_F (ExcitationStageTest, FmToneAboveTheBandLimitIsSilent)
{
    // A 2 kHz carrier (key follow 0: 60 + COARSE + FINE / 100 - 69 semitones from A4).
    const double semitones = 12.0 * std::log2 (2000.0 / 440.0) + 9.0;
    control (ExcitationStage::mode) = 4.0f;
    control (ExcitationStage::keyFollow) = 0.0f;
    control (ExcitationStage::coarse) = static_cast<float> (std::floor (semitones));
    control (ExcitationStage::fine) = static_cast<float> ((semitones - std::floor (semitones)) * 100.0);
    control (ExcitationStage::fmIndex) = 3.0f;
    control (ExcitationStage::modRatio) = 16.0f;
    applyAndRestart();
    for (const auto& f : render (69.0, 4800))
        ASSERT_EQ (f[0], 0.0f);

    // The impact mode's decaying index comes under the limit near 0.607:
    // 3 exp (-t / 0.15 s) = 0.607 at t = 0.15 ln (3 / 0.607) = 0.2396 s.
    control (ExcitationStage::mode) = 1.0f;
    // Carrier, index and ratio stay as set above, so the impact starts at the same index of 3 that
    // was silent there and differs by its decay.
    control (ExcitationStage::decay) = 5000.0f;
    applyAndRestart();
    const auto impact = render (69.0, static_cast<int> (0.3 * rate));
    // 0.2396 s is frame 11500. The test demands exact silence up to 1 ms before it and looks for
    // sound from 10 ms after it, leaving the frames between unchecked because the crossing time is
    // rounded.
    const auto limit = static_cast<size_t> (0.2396 * rate);
    for (size_t i = 0; i + 48 < limit; ++i)
        ASSERT_EQ (impact[i][0], 0.0f) << "frame " << i;
    float after = 0.0f;
    for (size_t i = limit + 480; i < impact.size(); ++i)
        after = std::max (after, std::abs (impact[i][0]));
    EXPECT_GT (after, 0.01f);
}

TEST_F (ExcitationStageTest, NoiseColoursBelowStereoWhiteGiveEqualChannels)
{
    control (ExcitationStage::mode) = 0.0f;
    for (int colour = 0; colour <= 16; ++colour)
    {
        control (ExcitationStage::noiseColour) = static_cast<float> (colour);
        // Restarting for every colour keeps the filter and generator state of one colour out of
        // the next.
        applyAndRestart();
        const auto out = render (60.0, 8192);
        bool equal = true;
        double energy = 0.0;
        for (const auto& f : out)
        {
            // One differing frame clears the flag for good. Equality also relies on the pan
            // staying centred, where both channels get the same gain.
            equal = equal && f[0] == f[1];
            energy += f[0] * f[0];
            ASSERT_TRUE (std::isfinite (f[0]) && std::isfinite (f[1]));
        }
        EXPECT_GT (energy, 0.0) << "colour " << colour;
        if (colour < 15)
            EXPECT_TRUE (equal) << "colour " << colour;
        else if (colour == 15)
            EXPECT_LT (std::abs (correlation (out)), 0.05) << "stereo white";
        else
            EXPECT_FALSE (equal) << "band-passed stereo";
    }
}

TEST_F (ExcitationStageTest, WhiteNoiseIsTheLinearCongruentialStep)
{
    applyAndRestart();
    uint32_t s = stage().noise.generatorState;
    for (int i = 0; i < 64; ++i)
    {
        // The unsigned product wraps modulo 2^32, which is the generator's modulus.
        s = s * 1664525u + 1013904223u;
        // The top 24 bits fit a float exactly, so the result can be compared for equality. They
        // map to -1 up to just below 1: a shifted value of 0 gives -1, and 8388608 gives 0.
        const float expected = static_cast<float> (s >> 8) * (1.0f / 8388608.0f) - 1.0f;
        ASSERT_EQ (stage().colouredNoise (0), expected);
    }
    // The one-pole coefficient for a 20 Hz corner, about 0.99738 at 48 kHz.
    EXPECT_FLOAT_EQ (stage().brownCoefficients[0], static_cast<float> (std::exp (-2.0 * pi * 20.0 / rate)));
}

TEST_F (ExcitationStageTest, PinkCounterWrappingToZeroSelectsTheLastRow)
{
    applyAndRestart();
    stage().colouredNoise (1); // fills the rows
    auto& noise = stage().noise;
    // One step before the wrap, so the next call increments the counter to 0 without running
    // through 2^32 frames.
    noise.rowCounter = 0xffffffffu;
    // Worked out before the call, because the call itself advances the generator. The row chosen
    // must receive this very draw.
    const uint32_t next = noise.generatorState * 1664525u + 1013904223u;
    const float w = static_cast<float> (next >> 8) * (1.0f / 8388608.0f) - 1.0f;
    const auto rows = noise.rows;
    stage().colouredNoise (1);
    EXPECT_EQ (noise.rowCounter, 0u);
    EXPECT_EQ (noise.rows[15], w);
    for (size_t k = 0; k < 15; ++k)
        EXPECT_EQ (noise.rows[k], rows[k]) << "row " << k;
}

TEST_F (ExcitationStageTest, NoiseTwoOctavesDownIsLowPassedAtSixKilohertz)
{
    control (ExcitationStage::mode) = 0.0f;
    control (ExcitationStage::keyFollow) = 0.0f;
    control (ExcitationStage::coarse) = -24.0f;
    applyAndRestart();
    const auto out = render (60.0, 16384);

    // Designed with the same function and arguments the stage is expected to use, so the
    // coefficients must match exactly. COARSE at -24 is a frequency ratio of 1/4, and 6 kHz is a
    // quarter of the 24 kHz half-rate.
    std::array<float, 5> expected{};
    velmor::designToneBiquad (expected, rate, velmor::ToneResponse::lowPass, 6000.0f, 0.7071f);
    EXPECT_EQ (stage().noiseLowPass.coefficients, expected);
    // White noise through it: far less above 15 kHz than below 3 kHz.
    EXPECT_GT (magnitudeAt (out, 2000.0), 8.0 * magnitudeAt (out, 16000.0));
}

TEST_F (ExcitationStageTest, NoiseFiltersFollowThePitchOnlyEveryThirtyTwoFrames)
{
    control (ExcitationStage::mode) = 0.0f;
    control (ExcitationStage::keyFollow) = 0.0f;
    control (ExcitationStage::coarse) = -24.0f;
    applyAndRestart();
    render (60.0, 1); // the first frame designs
    // A copy, kept to compare with after later frames have run.
    const auto designed = stage().noiseLowPass.coefficients;

    // The key moves but key follow is 0: the pitch stays, no redesign.
    stage().controls[ExcitationStage::keyFollow] = 100.0f; // now the note moves the pitch
    render (72.0, 31);
    EXPECT_EQ (stage().noiseLowPass.coefficients, designed) << "no refresh within 32 frames";
    render (72.0, 1);
    EXPECT_NE (stage().noiseLowPass.coefficients, designed) << "the 32nd frame refreshes";
    // At full key follow, note 72 adds 12 semitones above note 60 and COARSE takes off 24, so the
    // filters were last designed for -12.
    EXPECT_EQ (stage().lastNoiseFilterPitch, 12.0 - 24.0);
}

TEST_F (ExcitationStageTest, RenderAllocatesNothing)
{
    control (ExcitationStage::mode) = 3.0f;
    control (ExcitationStage::noiseColour) = 16.0f;
    control (ExcitationStage::toneMode) = 1.0f;
    applyAndRestart();
    // Created after the settings are applied and the stage restarted, so only rendering is
    // counted. The loop calls the stage itself because the fixture's render allocates its output
    // vector.
    velmor::test::ScopedAllocationCounter counter;
    for (int i = 0; i < 4096; ++i)
        stage().render (48.0);
    EXPECT_EQ (counter.allocations(), 0u);
}

} // namespace
