// Restored states with broken MSEG, transfer-shape and release-hold values:
// the engine takes sane values from them and the rest of the state loads.

#include "ProcessorStateSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace
{

using namespace statetest;

// The release-hold checks write 48000 out themselves, so a change of this rate must be made there
// as well.
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;

// One restored state: what the target held before, how the saved XML is altered, and what the
// engine must hold afterwards.
struct InputCase
{
    const char* label;
    // May be left empty, in which case the target keeps its defaults. Rows that expect a previous
    // value to survive must set it here, to something the source does not hold.
    std::function<void (VelmoraAudioProcessor&)> before; ///< values the target holds before the load
    std::function<void (juce::XmlElement&)> edit;
    // Runs after one processed block, so it can look at the engine and not just at the parameters.
    std::function<void (VelmoraAudioProcessor&)> check;
};

// Writes text rather than a number, which is how "nan" gets into a saved state. An unknown id
// fails the test, but the fatal check only leaves this helper; the caller carries on.
void setValue (juce::XmlElement& root, const char* id, const char* text)
{
    auto* param = findParam (root, id);
    ASSERT_NE (param, nullptr) << id;
    param->setAttribute ("value", text);
}

// The engine counts from 0, the parameter ids from 1: index 0 is the one that the "mseg1" ids set.
const velmor::Mseg& mseg1 (VelmoraAudioProcessor& p)
{
    return p.getEngine().getMseg (0);
}

// Rounds to the nearest of the steps k / 65535, the grid on which the engine's shape points are
// expected. 0.2 lands on step 13107. Working in double keeps the float from disturbing the
// rounding, so results can be compared exactly.
float quantised (float x)
{
    return static_cast<float> (std::round (static_cast<double> (x) * 65535.0) / 65535.0);
}

// Holds the processor whose state gets saved and edited; the target is made in the test itself, so
// the two share no settings.
class ModulationStateInput : public testing::TestWithParam<InputCase>
{
protected:
    VelmoraAudioProcessor source;
};

// Saves the source with the row's edit, loads that into a second, prepared processor and processes
// a block before checking. The gain shows that one broken value does not cost the rest of the
// state.
TEST_P (ModulationStateInput, LoadsSaneValuesAndLosesNothingElse)
{
    const auto& c = GetParam();
    setPlain (source, "masterGain", -6.0f); // a value of the same state that must arrive
    const auto block = editedSave (source, c.edit);

    VelmoraAudioProcessor target;
    // No inputs and two outputs, matching the two-channel buffer processed below.
    target.setPlayConfigDetails (0, 2, sampleRate, blockSize);
    target.prepareToPlay (sampleRate, blockSize);
    // Has to come before the load: these are the previous values that a NaN in the state must
    // leave standing. Calling an empty std::function would throw, hence the test.
    if (c.before)
        c.before (target);
    load (target, block);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    target.processBlock (buffer, midi); // the engine takes the restored parameters

    EXPECT_FLOAT_EQ (plainValue (target, "masterGain"), -6.0f) << c.label;
    c.check (target);
}

// Ids count points, curves and shapes from 1, the engine's arrays from 0. Levels, curves, times
// and x are given in percent and arrive as fractions. The hold is given in seconds and arrives in
// samples: 5 s is 240000, and 500 s is capped at 120 s, 5760000.
INSTANTIATE_TEST_SUITE_P (
    Cases,
    ModulationStateInput,
    testing::Values (InputCase{ "NaN level, curve or duration keep the previous values",
                                [] (VelmoraAudioProcessor& p)
                                {
                                    // Values chosen to be recognised after the load: 40 percent,
                                    // -50 percent and 500 ms should still read as 0.4, -0.5 and
                                    // 0.5 s.
                                    setPlain (p, "mseg1Point2", 40.0f);
                                    setPlain (p, "mseg1Curve3", -50.0f);
                                    setPlain (p, "mseg1DurationMs", 500.0f);
                                },
                                [] (juce::XmlElement& root)
                                {
                                    setValue (root, "mseg1Point2", "nan");
                                    setValue (root, "mseg1Curve3", "nan");
                                    setValue (root, "mseg1DurationMs", "nan");
                                },
                                [] (VelmoraAudioProcessor& p)
                                {
                                    const auto& s = mseg1 (p).settings;
                                    EXPECT_FLOAT_EQ (s.pointLevels[1], 0.4f);
                                    EXPECT_FLOAT_EQ (s.segmentCurves[2], -0.5f);
                                    EXPECT_NEAR (s.durationSeconds, 0.5f, 1.0e-4f);
                                    // The step per sample follows from the kept duration: 0.5 s at
                                    // 48000 Hz is 24000 samples, so 1 / 24000 each. A NaN that
                                    // slipped through would show here too.
                                    EXPECT_NEAR (mseg1 (p).increment, 1.0 / (0.5 * sampleRate), 1.0e-9);
                                } },
                     InputCase{ "custom times unordered or NaN are repaired to rise",
                                {},
                                [] (juce::XmlElement& root)
                                {
                                    // The custom times take effect only with this switch on, so
                                    // the check asserts it before looking at positions.
                                    setValue (root, "mseg1UsePointTimes", "1");
                                    // Point 3 lies before point 2, and point 4 has no usable time.
                                    // The repair must start from the first valid time and move the
                                    // later ones.
                                    setValue (root, "mseg1Time2", "60");
                                    setValue (root, "mseg1Time3", "30");
                                    setValue (root, "mseg1Time4", "nan");
                                },
                                [] (VelmoraAudioProcessor& p)
                                {
                                    const auto& m = mseg1 (p);
                                    ASSERT_TRUE (m.settings.usePointTimes);
                                    EXPECT_EQ (m.pointPositions[0], 0.0);
                                    // 60 percent is valid in itself and stays; the points after it
                                    // give way.
                                    EXPECT_NEAR (m.pointPositions[1], 0.6, 1.0e-6);
                                    // Each position must lie at least 0.0005 after the one before,
                                    // with 1.0e-6 allowed for rounding. The loop starts at 1
                                    // because point 0 has no predecessor.
                                    for (int k = 1; k < 8; ++k)
                                    {
                                        ASSERT_TRUE (std::isfinite (m.pointPositions[static_cast<size_t> (k)])) << k;
                                        EXPECT_GE (m.pointPositions[static_cast<size_t> (k)] + 1.0e-6,
                                                   m.pointPositions[static_cast<size_t> (k - 1)] + 0.0005)
                                            << "point " << k;
                                    }
                                    // The eighth point is the last here and stays pinned to the
                                    // end, however far the others are pushed.
                                    EXPECT_EQ (m.pointPositions[7], 1.0);
                                } },
                     InputCase{ "40 points read as 32; a loop end before its start as start + 1",
                                {},
                                [] (juce::XmlElement& root)
                                {
                                    // The count is capped at 32, and the loop is then judged
                                    // against that: start 10 is valid, while end 3 lies before it
                                    // and becomes 11.
                                    setValue (root, "mseg1PointCount", "40");
                                    setValue (root, "mseg1LoopStart", "10");
                                    setValue (root, "mseg1LoopEnd", "3");
                                },
                                [] (VelmoraAudioProcessor& p)
                                {
                                    const auto& s = mseg1 (p).settings;
                                    EXPECT_EQ (s.pointCount, 32);
                                    EXPECT_EQ (s.loopStart, 10);
                                    EXPECT_EQ (s.loopEnd, 11);
                                } },
                     InputCase{ "shape count 40 or -1, NaN x, NaN curve",
                                {},
                                [] (juce::XmlElement& root)
                                {
                                    // The count goes wrong in both directions, 40 for the first
                                    // shape and -1 for the second, which must end at 32 and 0.
                                    setValue (root, "modTransfer1CountV89", "40");
                                    setValue (root, "modTransfer1X1V89", "10");
                                    setValue (root, "modTransfer1X2V89", "20");
                                    // Follows a valid x of 20 percent, so the repaired value can
                                    // be told apart: it should take over 0.2 from its neighbour.
                                    setValue (root, "modTransfer1X3V89", "nan");
                                    setValue (root, "modTransfer1Curve2V89", "nan");
                                    setValue (root, "modTransfer2CountV89", "-1");
                                },
                                [] (VelmoraAudioProcessor& p)
                                {
                                    const auto& shapes = p.getEngine().getGlobalRoutes().shapes;
                                    EXPECT_EQ (shapes[0].count, 32);
                                    // Exact comparison works because the expected value went
                                    // through the same grid.
                                    EXPECT_EQ (shapes[0].x[1], quantised (0.2f));
                                    EXPECT_EQ (shapes[0].x[2], shapes[0].x[1]) << "never behind the previous x";
                                    // A NaN curve becomes 0. Unlike the first row, this one sets
                                    // no earlier value that could be kept.
                                    EXPECT_EQ (shapes[0].curve[1], 0.0f);
                                    EXPECT_EQ (shapes[1].count, 0);
                                } },
                     InputCase{ "a NaN release hold keeps the previous one",
                                [] (VelmoraAudioProcessor& p) { setPlain (p, "referenceRandomReleaseV183", 5.0f); },
                                [] (juce::XmlElement& root) { setValue (root, "referenceRandomReleaseV183", "nan"); },
                                [] (VelmoraAudioProcessor& p)
                                { EXPECT_EQ (p.getEngine().getReleasedNotes().holdSamples, 5 * 48000); } },
                     InputCase{ "a release hold of 500 s holds 120 s",
                                {},
                                [] (juce::XmlElement& root) { setValue (root, "referenceRandomReleaseV183", "500"); },
                                [] (VelmoraAudioProcessor& p)
                                { EXPECT_EQ (p.getEngine().getReleasedNotes().holdSamples, 120 * 48000); } }));

} // namespace
