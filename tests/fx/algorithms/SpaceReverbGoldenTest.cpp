// Guards the Space Reverb output against refactors: each case renders a fixed
// input through one mode and compares the level of six stretches of the
// output with recorded values. Set VELMORA_PRINT_GOLDEN=1 to print fresh rows
// (with a bit-exact hash of the whole output) after an intended change.

#include "FxEngineTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{

using namespace velmor;

// Six segments of 8000 samples make one second at 48 kHz. The input is silent from sample 6000 on,
// so it falls wholly in the first segment and the other five measure the tail alone.
constexpr int kSegments = 6;
constexpr int kSegmentLength = 8000;
constexpr int kSamples = kSegments * kSegmentLength;
// Lies inside the sine part of the input and inside the first segment, so a change meets a
// sounding engine and the later segments show its outcome.
constexpr int kChangeAt = 5000; ///< the case's second settings take over here
constexpr double kRelativeTolerance = 1.0e-5;

// settingsFor() turns each value into control changes on top of the settings for the case's mode.
// Only freezeLater and sizeChange give different settings before and after kChangeAt; the others
// hold from the first sample.
enum class Tweak
{
    none,
    earlyTone, ///< early-tone filter in use
    tankDrive, ///< tank drive above unity
    noModulation,
    freezeLater, ///< freeze switched on mid-run
    levels,      ///< output level bands and a narrow width
    oneSpring,
    twoSprings,
    dualBalance,
    sizeChange, ///< size and decay move mid-run (ramps and delay glides)
    shortGate,  ///< a gate that closes while the tail still sounds
};

struct GoldenCase
{
    // Also becomes part of the test's name, so it must be unique and made of letters, digits and
    // underscores, as GoogleTest demands.
    const char* label;
    int mode;
    bool quality;
    Tweak tweak;
    // Segment s is at index s for the left channel and at 6 + s for the right, the layout that
    // segmentLevels() returns.
    std::array<double, 2 * kSegments> rms; ///< left segments, then right
};

// Gives the settings for one phase of a case: later is false before sample kChangeAt and true from
// there. Each call starts again from makeFxSettings(), so a control set in the first phase alone
// would fall back to its default in the second. A tweak meant for the whole run must therefore be
// written in both phases.
FxEngineSettings settingsFor (const GoldenCase& c, bool later)
{
    auto s = test::makeFxSettings (14, c.mode);
    s.quality = c.quality;
    switch (c.tweak)
    {
        case Tweak::none:
            break;
        case Tweak::earlyTone:
            // Touches the early part only: from the third segment on, the recorded HallEarlyTone
            // levels equal those of Hall.
            s.detailValues[spaceDetail::earlyTone] = 3000.0f;
            break;
        case Tweak::tankDrive:
            s.detailValues[spaceDetail::tankDrive] = 9.0f;
            break;
        case Tweak::noModulation:
            s.detailValues[spaceDetail::modDepth] = 0.0f;
            break;
        case Tweak::freezeLater:
            // The recorded rows show the effect: the last left segment of HallFreeze holds 0.0314,
            // while that of the unfrozen Hall has fallen to 0.0089.
            s.mainValues[spaceControl::freeze] = later ? 1.0f : 0.0f;
            break;
        case Tweak::levels:
            s.detailValues[spaceDetail::lowLevel] = 6.0f;
            s.detailValues[spaceDetail::midLevel] = -3.0f;
            s.detailValues[spaceDetail::highLevel] = 4.0f;
            s.mainValues[spaceControl::width] = 35.0f;
            break;
        case Tweak::oneSpring:
            // With one spring the recorded left and right levels are equal from the third segment
            // on; they differ only while the input and its first response sound.
            s.detailValues[spaceDetail::springs] = 1.0f;
            break;
        case Tweak::twoSprings:
            s.detailValues[spaceDetail::springs] = 2.0f;
            break;
        case Tweak::dualBalance:
            s.detailValues[spaceDetail::dualBalance] = 80.0f;
            break;
        case Tweak::shortGate:
            // The recorded levels show when the gate closes: GatedShort matches Gated for four
            // segments, and in the sixth its left channel is down to 0.00014 where Gated still has
            // 0.0089.
            s.detailValues[spaceDetail::gateHold] = 20.0f;
            s.detailValues[spaceDetail::gateFade] = 15.0f;
            break;
        case Tweak::sizeChange:
            if (later)
            {
                s.mainValues[spaceControl::size] = 25.0f;
                s.mainValues[spaceControl::decay] = 1.2f;
                s.mainValues[spaceControl::damping] = 3000.0f;
            }
            break;
    }
    return s;
}

/** Noise, then a chord of sines, then silence: transients, steady tone and tail. */
float goldenInput (int n, int channel, uint32_t& seed)
{
    if (n < 3000)
    {
        // A xorshift step on the caller's state. Each call takes one step, so left and right draw
        // alternate values from a single sequence and carry different noise. The seed must not be
        // 0: these steps would leave it at 0 and the noise would become a constant -0.4.
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        // The low 24 bits divided by 2^23 give 0 up to just under 2, so the result runs from -0.4
        // to just under 0.4. A float holds 24 bits exactly; 0x800000 gives 0.
        return 0.4f * (static_cast<float> (seed & 0xFFFFFFu) / 8388608.0f - 1.0f);
    }
    if (n < 6000)
    {
        // Time counts from sample 0, so the tones do not start at phase 0: at sample 3000 the 220
        // Hz tone is at 13.75 turns, a sine of -1. That jump is part of the recorded input. The
        // first tone differs by channel, the 1375 Hz one is common to both.
        const double t = n / 48000.0;
        return static_cast<float> (0.3 * std::sin (2.0 * std::numbers::pi * (channel == 0 ? 220.0 : 330.0) * t) +
                                   0.2 * std::sin (2.0 * std::numbers::pi * 1375.0 * t));
    }
    return 0.0f;
}

test::StereoBuffer renderGolden (const GoldenCase& c)
{
    auto engine = test::makeFxEngine (14, settingsFor (c, false));
    test::StereoBuffer out;
    out.left.resize (kSamples);
    out.right.resize (kSamples);
    uint32_t seed = 99991u;
    for (int n = 0; n < kSamples; ++n)
    {
        // Runs for every case, also where the second settings equal the first, and before sample
        // 5000 is processed.
        if (n == kChangeAt)
            engine->configure (14, settingsFor (c, true));
        // Left before right: both calls advance the same seed, so swapping them would swap the
        // noise between the channels and no longer fit the recorded levels.
        float l = goldenInput (n, 0, seed);
        float r = goldenInput (n, 1, seed);
        engine->process (l, r);
        out.left[(size_t) n] = l;
        out.right[(size_t) n] = r;
    }
    return out;
}

// Folds in the raw bits of each sample in order, left channel first, so it reacts to changes far
// too small for the levels to show. It is only printed and not compared. The multiplication wraps
// modulo 2^64, which is defined for unsigned types.
uint64_t bitHash (const test::StereoBuffer& b)
{
    uint64_t h = 1469598103934665603ull;
    for (const auto* channel : { &b.left, &b.right })
        for (float x : *channel)
        {
            uint32_t bits = 0;
            // memcpy reads the bits without breaking the aliasing rules. Unlike a float
            // comparison, the bits keep 0.0 and -0.0 apart.
            std::memcpy (&bits, &x, sizeof bits);
            h = (h ^ bits) * 1099511628211ull;
        }
    return h;
}

std::array<double, 2 * kSegments> segmentLevels (const test::StereoBuffer& b)
{
    std::array<double, 2 * kSegments> levels{};
    for (int s = 0; s < kSegments; ++s)
    {
        // The windows follow each other without gap or overlap: segment 5 covers samples 40000 to
        // 47999.
        const auto begin = (size_t) (s * kSegmentLength);
        levels[(size_t) s] = test::rms (b.left, begin, begin + kSegmentLength);
        levels[(size_t) (kSegments + s)] = test::rms (b.right, begin, begin + kSegmentLength);
    }
    return levels;
}

// Holds no state; it ties TEST_P and the list of cases to the GoldenCase type.
class SpaceReverbGolden : public ::testing::TestWithParam<GoldenCase>
{
};

TEST_P (SpaceReverbGolden, MatchesRecordedOutput)
{
    const auto& c = GetParam();
    const auto out = renderGolden (c);
    const auto levels = segmentLevels (out);

    // Prints before the comparisons, so a run whose levels no longer match still gives its new
    // row. The row leaves out the tweak, which has to be carried over from the existing entry.
    if (std::getenv ("VELMORA_PRINT_GOLDEN") != nullptr)
    {
        std::printf ("        { \"%s\", %d, %s, {", c.label, c.mode, c.quality ? "true" : "false");
        for (double v : levels)
            std::printf (" %.9g,", v);
        std::printf (" } }, // hash %016llx\n", static_cast<unsigned long long> (bitHash (out)));
    }

    // EXPECT rather than ASSERT, so one run reports all the levels that are off; index 8 reads as
    // right segment 2. The 1e-9 term keeps the tolerance above zero for a recorded level of 0.
    for (size_t i = 0; i < levels.size(); ++i)
        EXPECT_NEAR (levels[i], c.rms[i], kRelativeTolerance * c.rms[i] + 1.0e-9)
            << (i < kSegments ? "left" : "right") << " segment " << i % kSegments;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P (
    Modes, SpaceReverbGolden,
    ::testing::Values (
        GoldenCase { "Room", 0, false, Tweak::none,
              { 0.044604322, 0.0531149632, 0.0362799156, 0.0204282442, 0.0155967454, 0.0100289597,
                0.0385922743, 0.0597683259, 0.0418763414, 0.0273932456, 0.0179270543, 0.0113047186 } },
        GoldenCase { "Hall", 1, false, Tweak::none,
              { 0.0217102091, 0.0457231266, 0.031618685, 0.0236741369, 0.0179218393, 0.00890632206,
                0.0207163062, 0.0471482651, 0.0282459558, 0.0193428113, 0.0183156829, 0.00990512347 } },
        GoldenCase { "HallQuality", 1, true, Tweak::none,
              { 0.0216919312, 0.0528441499, 0.0295028452, 0.0263686271, 0.0138049103, 0.00840722333,
                0.0218451024, 0.0443972984, 0.0296731453, 0.0221599127, 0.0129328206, 0.00820485211 } },
        GoldenCase { "Plate", 2, false, Tweak::none,
              { 0.0303939925, 0.0455776058, 0.0411594912, 0.0248442349, 0.0132809203, 0.0116757089,
                0.0315432899, 0.0518611207, 0.0349799324, 0.0226818212, 0.0162624675, 0.0103296249 } },
        GoldenCase { "PlateQuality", 2, true, Tweak::none,
              { 0.0341937701, 0.0533102549, 0.0445379081, 0.0246815956, 0.0165056051, 0.0109915886,
                0.0349649751, 0.0586723979, 0.0277305773, 0.0225113962, 0.0163344805, 0.0102843375 } },
        GoldenCase { "Spring", 3, false, Tweak::none,
              { 0.0723158031, 0.0773960804, 0.0466835687, 0.0291908214, 0.0168486513, 0.0108044652,
                0.052575138, 0.07020094, 0.0452129695, 0.0281677786, 0.0175161715, 0.0110897109 } },
        GoldenCase { "SpringOne", 3, false, Tweak::oneSpring,
              { 0.0713605577, 0.0736561947, 0.0435231004, 0.0261527561, 0.0161325285, 0.00986027907,
                0.0670350881, 0.0753928336, 0.0435231004, 0.0261527561, 0.0161325285, 0.00986027907 } },
        GoldenCase { "SpringTwoDriven", 3, true, Tweak::twoSprings,
              { 0.0835686179, 0.0871595832, 0.0516394153, 0.0314136304, 0.0189161794, 0.0116607086,
                0.0647030949, 0.070341925, 0.0427011978, 0.0270200899, 0.0162970901, 0.0106286854 } },
        GoldenCase { "Cave", 4, false, Tweak::none,
              { 0.0176998923, 0.0353874276, 0.0299716855, 0.0174537112, 0.0139053365, 0.00779880675,
                0.0147172556, 0.0329297568, 0.0321352296, 0.0184738399, 0.0109618988, 0.0083770762 } },
        GoldenCase { "Cosmic", 5, true, Tweak::none,
              { 0.0150673518, 0.0263298179, 0.0310748751, 0.0250135362, 0.0179277956, 0.0140152942,
                0.0134642428, 0.0291362904, 0.0270787145, 0.0211432753, 0.0182065079, 0.0156502394 } },
        GoldenCase { "Reverse", 7, false, Tweak::none,
              { 0.00028043347, 0.00245696903, 0.00700583519, 0.00640962808, 0.00482291114, 0.00316785515,
                0.000176619719, 0.00197028322, 0.00652156242, 0.0079452125, 0.00484812866, 0.00288157091 } },
        GoldenCase { "ReverseQuality", 7, true, Tweak::none,
              { 0.000283349972, 0.00246863082, 0.00736889979, 0.00745461835, 0.00515552586, 0.0033654986,
                0.000197352459, 0.00204393468, 0.00699894638, 0.0078920311, 0.00527686249, 0.00379162747 } },
        GoldenCase { "Gated", 8, false, Tweak::none,
              { 0.0217101444, 0.0457229958, 0.0316185946, 0.0236740692, 0.017921788, 0.00890629657,
                0.0207162457, 0.0471481301, 0.0282458749, 0.019342756, 0.0183156305, 0.00990509512 } },
        GoldenCase { "GatedShort", 8, false, Tweak::shortGate,
              { 0.0217101444, 0.0457229958, 0.0316185946, 0.0236740692, 0.0172823755, 0.000137545708,
                0.0207162457, 0.0471481301, 0.0282458749, 0.019342756, 0.0169977643, 0.000217375434 } },
        GoldenCase { "Dual", 9, false, Tweak::none,
              { 0.0240656567, 0.0429144399, 0.0452454041, 0.0296952522, 0.0208050024, 0.0134459092,
                0.022791143, 0.0454012972, 0.0363143161, 0.0258980258, 0.0154085308, 0.0139542284 } },
        GoldenCase { "DualBalanced", 9, true, Tweak::dualBalance,
              { 0.027590059, 0.0591898517, 0.044192331, 0.0325193592, 0.0252719032, 0.016595572,
                0.027801652, 0.0569350976, 0.0303179664, 0.0272915061, 0.0227711798, 0.018121458 } },
        GoldenCase { "Ducked", 10, false, Tweak::none,
              { 0.00516588003, 0.0194216716, 0.0234059675, 0.0219192434, 0.0174277801, 0.00885665584,
                0.00498958853, 0.0208087012, 0.0208044375, 0.0178938124, 0.0179180611, 0.0098478489 } },
        GoldenCase { "Distorted", 11, false, Tweak::none,
              { 0.0210142789, 0.0444042954, 0.0303123446, 0.022486219, 0.0171380486, 0.00844366141,
                0.0200235953, 0.0459918206, 0.0268895543, 0.0185877724, 0.0175790541, 0.00944554557 } },
        GoldenCase { "HallEarlyTone", 1, false, Tweak::earlyTone,
              { 0.019458415, 0.0458407676, 0.031618685, 0.0236741369, 0.0179218393, 0.00890632206,
                0.018861531, 0.0472810025, 0.0282459558, 0.0193428113, 0.0183156829, 0.00990512347 } },
        GoldenCase { "HallDriven", 1, true, Tweak::tankDrive,
              { 0.0207783566, 0.0514423324, 0.028420783, 0.0253713104, 0.0132126591, 0.00796387136,
                0.0209732625, 0.0429347174, 0.0282345579, 0.0210727427, 0.0122699219, 0.00782617793 } },
        GoldenCase { "HallStill", 1, false, Tweak::noModulation,
              { 0.0223928104, 0.0509310197, 0.0282977607, 0.0215810561, 0.0187541421, 0.00728400468,
                0.0219123411, 0.0531092874, 0.0310563169, 0.0240731999, 0.0178768449, 0.0102658214 } },
        GoldenCase { "HallFreeze", 1, false, Tweak::freezeLater,
              { 0.0207323723, 0.0321185405, 0.0320356519, 0.0311834786, 0.0309867232, 0.031423665,
                0.0205090298, 0.0338173871, 0.0318520006, 0.033495997, 0.033620425, 0.0336308961 } },
        GoldenCase { "RoomLevels", 0, true, Tweak::levels,
              { 0.0390122915, 0.0632080864, 0.0321768064, 0.0299295185, 0.0160019124, 0.0111200093,
                0.045719257, 0.062658952, 0.0347764052, 0.0271155001, 0.0161131577, 0.0124566271 } },
        GoldenCase { "CaveSizeChange", 4, false, Tweak::sizeChange,
              { 0.0189954168, 0.0355855897, 0.0173076453, 0.00740449986, 0.00232094928, 0.000821229085,
                0.0202486956, 0.0448136132, 0.0229173406, 0.00611039585, 0.00312256863, 0.000997370811 } },
        GoldenCase { "GatedSizeChange", 8, true, Tweak::sizeChange,
              { 0.0263887395, 0.0436758945, 0.0180917535, 0.00755805259, 0.00245185201, 0.000887564368,
                0.0276426931, 0.0537903056, 0.0155041995, 0.00626388864, 0.00181197081, 0.000962768427 } }),
    [] (const auto& info) { return std::string (info.param.label); });
// clang-format on

} // namespace
