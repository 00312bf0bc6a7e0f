/*
 * Tests a four-voice tuned resonator at two levels. The design functions are called directly and
 * compared with closed formulas for pitch, delay, feedback gain and excitation weight. The rest
 * runs the effect inside a slot engine: settings are built first, the engine is made from them, an
 * impulse, noise or silence is rendered, and then the output or the engine's resonance state is
 * examined. Most of these tests start from settings that leave one voice audible, so that the
 * measured sound can be traced to it.
 */
#include "FxEngineTestSupport.h"

#include "fx/algorithms/TunedResonance.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

namespace
{

using namespace velmor;
using namespace velmor::tunedResonance;
using test::makeFxEngine;
using test::renderFx;

constexpr int kRate = 48000;
constexpr int kResonanceType = 30;
// -60 dB is a factor of 0.001, not zero: voices at this level still add a little to the output,
// and tolerances have to allow for it.
constexpr float kSilentVoiceDb = -60.0f;

/** One voice at ROOT (the others at -60 dB), nothing fed back, no diffusion,
    no width: the output is that voice's resonator and excitation alone. */
FxEngineSettings singleVoiceSettings (int mode, float root = 57.0f)
{
    auto s = test::makeFxSettings (kResonanceType, mode);
    s.mainValues[control::root] = root;
    s.mainValues[control::feedback] = 0.0f;
    s.mainValues[control::diffusion] = 0.0f;
    s.mainValues[control::width] = 0.0f;
    s.mainValues[control::rhythm] = 0.0f;
    // A high damping frequency takes little from the low partials, so their decay is set almost
    // wholly by the feedback gain.
    s.mainValues[control::damping] = 18000.0f;
    // Starts at 1, so the first voice keeps the level that makeFxSettings gave it.
    for (int i = 1; i < kVoiceCount; ++i)
        s.mainValues[static_cast<std::size_t> (control::firstLevel + i)] = kSilentVoiceDb;
    return s;
}

TEST (TunedResonanceLines, HoldAFifthOfASecondAndThirtyTwoSamples)
{
    // Each size is 0.14 seconds of samples plus 32: 0.14 * 48000 + 32 = 6752. The longest period
    // designed below, 8.1758 Hz at 48 kHz, takes about 5871 samples and fits.
    EXPECT_EQ (lineSize (48000.0), 6752);
    EXPECT_EQ (lineSize (44100.0), 6206);
    EXPECT_EQ (lineSize (8000.0), 1152);
    EXPECT_EQ (State::floatsNeeded (48000.0), 4u * 6752u);
}

TEST (TunedResonanceLines, ShareTheSlotBlockWithoutGrowingIt)
{
    // The four lines sit in the model region, which Space Reverb's buffers
    // already make far larger.
    const auto history = 2u * (static_cast<std::size_t> (6.9 * 48000.0) + 8u);
    // What the slot block holds beyond the two history buffers must exceed the four lines, 27008
    // floats, by more than 2000.
    EXPECT_GT (FxSlotEngine::blockFloatsFor (48000.0) - history, 4u * 6752u + 2000u);
}

struct DesignCase
{
    const char* name;
    double fs;
    int mode;
    float root, offset, decay, levelDb;
    float frequencyHz;
    float delaySamples; ///< < 0: the period less the damping's phase delay
};

class TunedResonanceDesign : public ::testing::TestWithParam<DesignCase>
{
};

TEST_P (TunedResonanceDesign, TunesEachVoice)
{
    const auto& c = GetParam();
    // The same coefficient goes into designVoice and into the expected phase delay below; with
    // different values the two delays would not agree.
    const float k = dampingCoefficient (c.fs, 7000.0f);
    const auto v = designVoice (c.fs, c.mode, c.root, c.offset, c.decay, c.levelDb, k);
    EXPECT_NEAR (v.frequencyHz, c.frequencyHz, 1.0e-3 * c.frequencyHz) << c.name;
    // The hollow mode's loop lasts half a period: for 220 Hz at 48 kHz, 109.09 samples in place of
    // 218.18.
    const double period = (c.mode == hollow ? 0.5 : 1.0) * c.fs / c.frequencyHz;
    if (c.delaySamples > 0.0f)
        EXPECT_FLOAT_EQ (v.delaySamples, c.delaySamples) << c.name;
    else
    {
        const double w = 2.0 * std::numbers::pi * c.frequencyHz / c.fs;
        // This is the phase delay at w of a one-pole low-pass whose feedback coefficient is 1 - k.
        // The filter sits in the loop and delays it too, so the line has to be shorter by this
        // amount for the whole loop to last one period.
        const double phaseDelay = std::atan2 (std::sin (w) * (1.0 - k), 1.0 - std::cos (w) * (1.0 - k)) / w;
        EXPECT_NEAR (v.delaySamples, period - phaseDelay, 1.0e-3) << c.name;
    }
    // -60 dB after DECAY seconds: g^(DECAY fs / period) = 0.001.
    EXPECT_NEAR (std::log (v.feedbackGain) * c.decay * c.fs / period, std::log (0.001), 0.02) << c.name;
    // Feedback g raises the energy of noise by 1 / (1 - g^2), and the weight takes the root of
    // this back. For A3 at 2.5 s the loop runs 550 times, so g = 0.001^(1/550) = 0.9875 and the
    // weight is about 0.158.
    EXPECT_NEAR (v.excitationWeight, std::sqrt (std::max (1.0 - v.feedbackGain * v.feedbackGain, 1.0e-6)), 1.0e-4);
    EXPECT_GE (v.excitationWeight, 0.001f);
    EXPECT_NEAR (v.level, std::pow (10.0, c.levelDb / 20.0), 1.0e-6);
}

// ROOT and offset add up to a note number with 69 at 440 Hz: 57 + 7 = 64 gives 329.63 Hz, and 96 +
// 24 = 120 gives 8372 Hz. The cap of 0.2 fs is 9600 Hz at 48 kHz, which leaves that voice alone,
// and 8000 Hz at 40 kHz, which lowers it. In the dispersed case the period is only 5.73 samples,
// and the line's share comes out at exactly two.
INSTANTIATE_TEST_SUITE_P (
    Voices,
    TunedResonanceDesign,
    ::testing::Values (
        DesignCase{ "A3", 48000.0, harmonic, 57.0f, 0.0f, 2.5f, 0.0f, 220.0f, -1.0f },
        DesignCase{ "a fifth above A3", 48000.0, harmonic, 57.0f, 7.0f, 2.5f, -6.0f, 329.62756f, -1.0f },
        DesignCase{ "A3 hollow, half the period", 48000.0, hollow, 57.0f, 0.0f, 2.5f, 0.0f, 220.0f, -1.0f },
        DesignCase{
            "ROOT 96 and +24 below the cap at 48 kHz", 48000.0, harmonic, 96.0f, 24.0f, 2.5f, 0.0f, 8372.018f, -1.0f },
        DesignCase{ "ROOT 96 and +24 capped at 0.2 fs", 40000.0, harmonic, 96.0f, 24.0f, 2.5f, 0.0f, 8000.0f, -1.0f },
        DesignCase{
            "the cap with the all-passes: two samples", 48000.0, dispersed, 96.0f, 24.0f, 2.5f, 0.0f, 8372.018f, 2.0f },
        DesignCase{ "the cap hollow", 40000.0, hollow, 96.0f, 24.0f, 2.5f, 0.0f, 8000.0f, -1.0f },
        DesignCase{ "a silent voice", 48000.0, harmonic, 48.0f, 12.0f, 2.5f, -60.0f, 261.62558f, -1.0f },
        DesignCase{ "20 s at the lowest root", 48000.0, harmonic, 24.0f, -24.0f, 20.0f, 0.0f, 8.175799f, -1.0f },
        DesignCase{ "20 s at the highest voice", 384000.0, harmonic, 96.0f, 24.0f, 20.0f, 0.0f, 8372.018f, -1.0f }),
    [] (const auto& info) { return test::caseName (info.param.name); });

TEST (TunedResonanceDesign, ExcitationWeightNeverFallsBelowAThousandth)
{
    // The huge decay brings g so close to 1 that 1 - g^2 drops under 1e-6; the floor then yields
    // sqrt(1e-6) = 0.001, and the voice can still be excited.
    const auto v = designVoice (48000.0, harmonic, 96.0f, 24.0f, 1.0e9f, 0.0f, 0.5f);
    EXPECT_GT (v.feedbackGain, 0.9999999f);
    EXPECT_FLOAT_EQ (v.excitationWeight, 0.001f);
}

TEST (TunedResonanceDesign, NormaliserKeepsTheFedBackSumAtUnity)
{
    std::array<VoiceDesign, kVoiceCount> voices{};
    for (auto& v : voices)
        v = designVoice (48000.0, harmonic, 57.0f, 0.0f, 2.5f, 0.0f, 0.6f);
    // Without resonance each voice adds a quarter of its level: a sum of 1.
    EXPECT_FLOAT_EQ (feedbackNormaliser (voices, 0.0f, 90.0f), 1.0f);
    // At full resonance the peak gain sqrt((1 + g) / (1 - g)) counts, and
    // the wider pan of the outer voices.
    const double g = voices[0].feedbackGain;
    const double peak = std::sqrt ((1.0 + g) / (1.0 - g)) * 0.25;
    const double widest = peak * ((1.0 + 0.8) + (1.0 + 0.8 / 3.0) + (1.0 - 0.8 / 3.0) + (1.0 - 0.8));
    // With equal voices the pan factors 1.8, 1.267, 0.733 and 0.2 add up to 4, so the peak gain
    // alone decides the result: g near 0.9875 gives a peak of about 12.6 and a normaliser of about
    // 0.079.
    EXPECT_NEAR (feedbackNormaliser (voices, 98.0f, 100.0f), 1.0 / widest, 1.0e-6);
}

// The voices are designed from the controls every 32 samples; resting
// controls keep the last design, so a moved control, a new sample rate or a
// new mode must each still reach it.
TEST (TunedResonanceDesign, FollowsMovedControlsANewRateAndANewMode)
{
    const auto silence = [] (int64_t, int) { return 0.0f; };
    // Returns a copy of the design, so a value taken before a later render does not change with
    // the engine.
    const auto firstVoice = [] (const FxSlotEngine& e) { return e.getTunedResonanceState().voices[0].design; };
    auto s = singleVoiceSettings (harmonic);
    auto engine = makeFxEngine (kResonanceType, s);
    // 64 samples span two of the 32-sample design steps, enough for a change that needs no
    // smoothing.
    renderFx (*engine, 64, silence);
    EXPECT_NEAR (firstVoice (*engine).frequencyHz, 220.0f, 0.01f);
    const float delayAt48k = firstVoice (*engine).delaySamples;

    s.mainValues[control::root] = 69.0f;
    engine->configure (kResonanceType, s);
    renderFx (*engine, kRate / 10, silence); // past the controls' smoothing
    EXPECT_NEAR (firstVoice (*engine).frequencyHz, 440.0f, 0.01f) << "a moved ROOT";

    // 440 Hz at 96 kHz is the period of 220 Hz at 48 kHz, in samples.
    engine->prepare (2.0 * kRate);
    // configure is not called again after prepare, so the ROOT of 69 has to survive the change of
    // rate.
    renderFx (*engine, 64, silence);
    EXPECT_NEAR (firstVoice (*engine).delaySamples, delayAt48k, 0.5f) << "the same period at twice the rate";

    s.mode = hollow;
    engine->configure (kResonanceType, s);
    renderFx (*engine, 64, silence);
    // Only an upper bound is needed: half the period less the same damping delay is a little under
    // half of the earlier delay.
    EXPECT_LT (firstVoice (*engine).delaySamples, 0.51f * delayAt48k) << "Hollow halves the period";
}

TEST (TunedResonanceExcitation, ResonanceZeroOutputsTheLevelledExcitation)
{
    auto s = singleVoiceSettings (harmonic);
    s.mainValues[control::resonance] = 0.0f;
    const std::array<float, kVoiceCount> levelsDb{ 0.0f, -6.0f, -12.0f, 6.0f };
    double sum = 0.0;
    for (int i = 0; i < kVoiceCount; ++i)
    {
        // The levels replace those of singleVoiceSettings, so all four voices sound. Their factors
        // 1, 0.501, 0.251 and 1.995 add up to about 3.747, and a quarter of that, 0.937, is the
        // expected gain.
        s.mainValues[static_cast<std::size_t> (control::firstLevel + i)] = levelsDb[static_cast<std::size_t> (i)];
        sum += std::pow (10.0, levelsDb[static_cast<std::size_t> (i)] / 20.0);
    }
    auto engine = makeFxEngine (kResonanceType, s);
    const auto noise = test::noiseSignal (0.5f);
    std::vector<float> mid;
    const auto out = renderFx (*engine,
                               4800,
                               [&] (int64_t n, int channel)
                               {
                                   const float x = noise (n, channel);
                                   // Relies on the render asking for channel 0 before channel 1 of
                                   // each sample: the first call appends the left value, the
                                   // second turns it into the mean of both.
                                   if (channel == 0)
                                       mid.push_back (x);
                                   else
                                       mid.back() = 0.5f * (mid.back() + x);
                                   return x;
                               });
    for (std::size_t n = 0; n < out.left.size(); ++n)
    {
        ASSERT_NEAR (out.left[n], mid[n] * 0.25 * sum, 2.0e-6) << n;
        // At zero width both sides must match exactly, not just within a tolerance.
        ASSERT_EQ (out.left[n], out.right[n]) << n;
    }
}

struct RhythmCase
{
    int voice;
    float rhythm;
    int arrival; ///< the sample where the voice's excitation of an impulse arrives
};

class TunedResonanceRhythm : public ::testing::TestWithParam<RhythmCase>
{
};

TEST_P (TunedResonanceRhythm, PlacesEachVoicesExcitation)
{
    const auto& c = GetParam();
    auto s = singleVoiceSettings (harmonic);
    s.mainValues[control::resonance] = 0.0f;
    s.mainValues[control::time] = 400.0f;
    s.mainValues[control::rhythm] = c.rhythm;
    // Sets all four levels, the first included, so that only the voice under test stands out from
    // the impulse response.
    for (int i = 0; i < kVoiceCount; ++i)
        s.mainValues[static_cast<std::size_t> (control::firstLevel + i)] = i == c.voice ? 0.0f : kSilentVoiceDb;
    auto engine = makeFxEngine (kResonanceType, s);
    const auto out = renderFx (*engine, kRate / 2, test::impulseSignal);
    // Compares magnitudes, so a negative peak would be found as well; of equal peaks the first one
    // counts.
    const auto loudest = std::max_element (
        out.left.begin(), out.left.end(), [] (float a, float b) { return std::fabs (a) < std::fabs (b); });
    EXPECT_EQ (loudest - out.left.begin(), c.arrival) << "voice " << c.voice + 1;
    // One voice at 0 dB carries a quarter of the input. At RHYTHM 0 the other three arrive at the
    // same sample and add 3 * 0.00025 = 0.00075, which the tolerance still admits.
    EXPECT_NEAR (*loudest, 0.25, 1.0e-3);
}

// TIME is 400 ms, or 19200 samples. At RHYTHM 100 the voices arrive after 0, 1/4, 5/8 and 7/8 of
// it, so the third one lands at 12000. RHYTHM scales these offsets: at 50 the last voice comes at
// 8400, half of 16800.
INSTANTIATE_TEST_SUITE_P (Voices,
                          TunedResonanceRhythm,
                          ::testing::Values (RhythmCase{ 0, 0.0f, 0 },
                                             RhythmCase{ 1, 0.0f, 0 },
                                             RhythmCase{ 2, 0.0f, 0 },
                                             RhythmCase{ 3, 0.0f, 0 },
                                             RhythmCase{ 0, 100.0f, 0 },
                                             RhythmCase{ 1, 100.0f, 4800 },
                                             RhythmCase{ 2, 100.0f, 12000 },
                                             RhythmCase{ 3, 100.0f, 16800 },
                                             RhythmCase{ 3, 50.0f, 8400 }),
                          [] (const auto& info)
                          {
                              return "Voice" + std::to_string (info.param.voice + 1) + "Rhythm" +
                                     std::to_string (static_cast<int> (info.param.rhythm));
                          });

/** The loudest frequency of x in 0.1 Hz steps within +-3 Hz of hz. */
double ringingFrequency (const std::vector<float>& x, std::size_t begin, std::size_t end, double hz)
{
    // The search starts from hz with level 0, so a range without any signal returns hz itself.
    double best = hz, bestLevel = 0.0;
    for (double f = hz - 3.0; f <= hz + 3.0; f += 0.1)
        if (const double level = test::amplitudeAt (x, begin, end, f); level > bestLevel)
        {
            bestLevel = level;
            best = f;
        }
    return best;
}

struct RingCase
{
    const char* name;
    int mode;
    double evenBelowOddDb; ///< how far 440 Hz lies below 660 Hz at least; < 0: at most that far
};

class TunedResonanceRing : public ::testing::TestWithParam<RingCase>
{
};

TEST_P (TunedResonanceRing, RingsOnTheRootWithItsHarmonics)
{
    const auto& c = GetParam();
    auto s = singleVoiceSettings (c.mode);
    s.mainValues[control::resonance] = 98.0f;
    auto engine = makeFxEngine (kResonanceType, s);
    const auto out = renderFx (*engine, 2 * kRate, test::impulseSignal);
    // Skips the first tenth of a second, where the onset dominates, and then measures one full
    // second. Each of the probed frequencies has a whole number of cycles in it, which keeps
    // strong partials from leaking into weak ones.
    const std::size_t begin = kRate / 10, end = begin + kRate;
    EXPECT_NEAR (ringingFrequency (out.left, begin, end, 220.0), 220.0, 0.5) << c.name;
    const double db220 = 20.0 * std::log10 (test::amplitudeAt (out.left, begin, end, 220.0));
    const double db440 = 20.0 * std::log10 (test::amplitudeAt (out.left, begin, end, 440.0));
    const double db660 = 20.0 * std::log10 (test::amplitudeAt (out.left, begin, end, 660.0));
    const double db330 = 20.0 * std::log10 (test::amplitudeAt (out.left, begin, end, 330.0));
    // 330 Hz lies midway between the first two harmonics of 220 Hz, so a loop tuned to the wrong
    // period or a noisy output would show up there.
    EXPECT_GT (db220 - db330, 30.0) << c.name << ": nothing between the partials";
    if (c.evenBelowOddDb > 0.0)
        EXPECT_GT (db660 - db440, c.evenBelowOddDb) << c.name;
    else
        EXPECT_LT (std::fabs (db660 - db440), -c.evenBelowOddDb) << c.name;
}

// Harmonic must have 440 and 660 Hz within 6 dB of each other. Hollow must have 440 Hz at least 30
// dB below 660 Hz: a loop of half a period rings at 220 Hz only if its sign flips on each pass,
// and that favours the odd multiples.
INSTANTIATE_TEST_SUITE_P (Modes,
                          TunedResonanceRing,
                          ::testing::Values (RingCase{ "Harmonic", harmonic, -6.0 },
                                             RingCase{ "Hollow", hollow, 30.0 }),
                          [] (const auto& info) { return info.param.name; });

TEST (TunedResonanceRing, DispersedKeepsItsRootInTune)
{
    auto s = singleVoiceSettings (dispersed);
    s.mainValues[control::resonance] = 98.0f;
    auto engine = makeFxEngine (kResonanceType, s);
    const auto out = renderFx (*engine, 2 * kRate, test::impulseSignal);
    // All-passes delay each frequency by a different amount, so the upper partials move off the
    // harmonic series and only the root is checked.
    EXPECT_NEAR (ringingFrequency (out.left, kRate / 10, kRate / 10 + kRate, 220.0), 220.0, 0.5);
}

TEST (TunedResonanceRing, DecaysSixtyDecibelsInDecay)
{
    auto s = singleVoiceSettings (harmonic);
    s.mainValues[control::resonance] = 98.0f;
    s.mainValues[control::decay] = 1.0f;
    s.mainValues[control::damping] = 18000.0f;
    auto engine = makeFxEngine (kResonanceType, s);
    const auto out = renderFx (*engine, 2 * kRate, test::impulseSignal);
    // The 220 Hz fundamental loses little to the damping at 18 kHz: 60 dB a second.
    const double early = test::amplitudeAt (out.left, kRate / 10, kRate / 10 + kRate / 5, 220.0);
    // Both windows are 0.2 s long and start half a second apart, so at 60 dB a second the later
    // one is 30 dB lower. The decay within a window affects both alike and cancels.
    const double late = test::amplitudeAt (out.left, kRate / 10 + kRate / 2, kRate / 10 + kRate / 2 + kRate / 5, 220.0);
    EXPECT_NEAR (20.0 * std::log10 (late / early), -30.0, 2.0);
}

// Without resonance and at full width the left output is the left voice sum
// (the input itself) through the nested diffuser: at DIFFUSION 100 an
// all-pass that keeps an impulse's energy, at 0 the input unchanged.
TEST (TunedResonanceDiffusion, FullDiffusionIsAnAllPassAndNoneLeavesTheSignal)
{
    for (const float diffusion : { 0.0f, 100.0f })
    {
        auto s = singleVoiceSettings (harmonic);
        s.mainValues[control::resonance] = 0.0f;
        s.mainValues[control::width] = 100.0f;
        s.mainValues[control::diffusion] = diffusion;
        // Four voices at 0 dB with a weight of a quarter each add up to exactly the input, so the
        // energy can be compared with 1.
        for (int i = 0; i < kVoiceCount; ++i)
            s.mainValues[static_cast<std::size_t> (control::firstLevel + i)] = 0.0f;
        auto engine = makeFxEngine (kResonanceType, s);
        // A full second is rendered so that the diffuser's tail is in the sum; a shorter one could
        // miss energy.
        const auto out = renderFx (*engine, kRate, test::impulseSignal);
        double energy = 0.0;
        for (const float x : out.left)
            energy += static_cast<double> (x) * x;
        EXPECT_NEAR (energy, 1.0, 1.0e-4) << diffusion;
        if (diffusion == 0.0f)
            EXPECT_NEAR (out.left[0], 1.0f, 1.0e-6);
        else
        {
            // e = 0.65: the impulse leaves -e^3 at once, the rest after the lines.
            EXPECT_NEAR (out.left[0], -0.274625f, 1.0e-6);
            // The diffuser's lines are longer than one sample, so nothing may follow the direct
            // part at once.
            EXPECT_EQ (out.left[1], 0.0f);
        }
    }
}

TEST (TunedResonanceRing, SilentVoiceKeepsResonating)
{
    auto s = singleVoiceSettings (harmonic);
    s.mainValues[control::resonance] = 98.0f;
    auto engine = makeFxEngine (kResonanceType, s);
    renderFx (*engine, kRate / 10, test::noiseSignal (0.5f));
    const auto& state = engine->getTunedResonanceState();
    EXPECT_FLOAT_EQ (state.voices[3].design.level, 0.001f);
    // The count equals the 4800 rendered samples: the line is written once per sample, however low
    // the voice's level is.
    EXPECT_EQ (state.lines[3].writtenCount, kRate / 10) << "its line runs on";
    // The level of 0.001 scales what the voice sends out but does not stop its loop, so raising it
    // later brings in a resonator that is already sounding.
    EXPECT_NE (state.lines[3].read (1), 0.0f);
}

} // namespace
