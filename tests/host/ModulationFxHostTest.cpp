// The modulation effects in a slot of the built Velmora.vst3, measured from
// the rendered audio of a held note: the tremolo's periodic dips, the
// chorus' swinging delay against the dry render, and Stereo Tools' mono.

#include "HostedSlotFixture.h"

#include <numbers>

namespace
{

constexpr int stereoToolsCode = 18, motionRingCode = 19, chorusEnsembleCode = 24; // effect type plus one
constexpr int noteA2 = 45;
constexpr int noteD2 = 38; // a period of 13.6 ms: longer than the span of lags searched, so no peak repeats
constexpr double fs = 48000.0; // the fixture's rate

/** RMS of the left channel in consecutive windows of `window` samples. */
std::vector<double> envelopeOf (const std::vector<float>& x, size_t from, size_t window)
{
    std::vector<double> e;
    for (size_t start = from; start + window <= x.size(); start += window)
    {
        double sum = 0.0;
        for (size_t i = start; i < start + window; ++i)
            sum += (double) x[i] * x[i];
        e.push_back (std::sqrt (sum / (double) window));
    }
    return e;
}

/** The frequency in [lo, hi] at which the envelope (mean removed) has the most energy. */
double strongestRate (const std::vector<double>& e, double envelopeRate, double lo, double hi)
{
    double mean = 0.0;
    for (const double v : e)
        mean += v / (double) e.size();
    double best = lo, bestPower = -1.0;
    for (double hz = lo; hz <= hi; hz += 0.005)
    {
        double re = 0.0, im = 0.0;
        for (size_t n = 0; n < e.size(); ++n)
        {
            const double w = 2.0 * std::numbers::pi * hz * (double) n / envelopeRate;
            re += (e[n] - mean) * std::cos (w);
            im += (e[n] - mean) * std::sin (w);
        }
        if (re * re + im * im > bestPower)
        {
            bestPower = re * re + im * im;
            best = hz;
        }
    }
    return best;
}

class HostedModulationFx : public hosttest::HostedSlot
{
};

TEST_F (HostedModulationFx, TremoloDipsTheHeldNoteFourTimesASecond)
{
    loadSlot (motionRingCode);
    set ("FX Slot 1 Motion / Ring Mode", 0.0f); // "Tremolo"
    set ("FX Slot 1 Motion / Ring RATE", 4.0f);
    set ("FX Slot 1 Motion / Ring DEPTH", 100.0f);
    set ("FX Slot 1 Motion / Ring SHAPE", 0.0f);
    prepare();
    const auto held = play (noteA2, 3.0);
    constexpr size_t window = 240; // 5 ms
    const auto e = envelopeOf (held.left, (size_t) samples (0.5), window);
    ASSERT_GT (*std::max_element (e.begin(), e.end()), 1.0e-3);
    EXPECT_NEAR (strongestRate (e, fs / (double) window, 2.0, 6.0), 4.0, 0.08);
    // Every 250 ms cycle dips at least 20 dB below its loudest window.
    const size_t cycle = 50; // windows of 5 ms in 250 ms
    for (size_t start = 0; start + cycle <= e.size(); start += cycle)
    {
        const auto [lo, hi] =
            std::minmax_element (e.begin() + (std::ptrdiff_t) start, e.begin() + (std::ptrdiff_t) (start + cycle));
        EXPECT_LT (*lo, 0.1 * *hi) << "cycle from window " << start;
    }
}

TEST_F (HostedModulationFx, ChorusDelaySwingsAroundDelayOnceASecond)
{
    loadSlot (chorusEnsembleCode);
    set ("FX Slot 1 Chorus / Ensemble Mode", 0.0f); // "Multi Voice"
    set ("FX Slot 1 Chorus / Ensemble RATE", 1.0f);
    set ("FX Slot 1 Chorus / Ensemble DEPTH", 4.0f);
    set ("FX Slot 1 Chorus / Ensemble DELAY", 14.0f);
    set ("FX Slot 1 Chorus / Ensemble FEEDBACK", 0.0f);
    set ("FX Slot 1 Chorus / Ensemble WIDTH", 100.0f);
    set ("FX Slot 1 Chorus / Ensemble VOICES", 2.0f);
    set ("FX Slot 1 Chorus / Ensemble SHAPE", 1.0f); // the triangle: shape 0 blends in each voice's own slower sine
    set ("FX Slot 1 Chorus / Ensemble SECOND DEPTH", 0.0f);
    set ("FX Slot 1 Chorus / Ensemble DRIFT", 0.0f);
    set ("FX Slot 1 Chorus / Ensemble TONE", 20000.0f);
    set ("FX Slot 1 Chorus / Ensemble LOW CUT", 10.0f); // its phase lead barely moves the peak

    // The dry render: the same note with the slot off.
    set ("FX Slot 1 On", 0.0f);
    prepare();
    const auto dry = play (noteD2, 3.0);
    set ("FX Slot 1 On", 1.0f);
    prepare();
    const auto wet = play (noteD2, 3.0);

    // The left channel is the first voice at weight 1 and the second at
    // 0.15: the cross-correlation peaks at the first voice's delay.
    const auto lagAt = [&] (double seconds)
    {
        const auto centre = (size_t) samples (seconds);
        constexpr size_t half = 960; // a 40 ms window
        double best = -1.0e30;
        int bestLag = 0;
        for (int lag = 360; lag <= 984; ++lag) // 7.5 .. 20.5 ms
        {
            double sum = 0.0;
            for (size_t i = centre - half; i < centre + half; ++i)
                sum += (double) wet.left[i] * dry.left[i - (size_t) lag];
            if (sum > best)
            {
                best = sum;
                bestLag = lag;
            }
        }
        return 1000.0 * bestLag / fs;
    };
    std::vector<double> lags;
    for (double t = 1.0; t < 2.95; t += 0.05)
        lags.push_back (lagAt (t));
    const auto [lo, hi] = std::minmax_element (lags.begin(), lags.end());
    EXPECT_GT (*hi - *lo, 4.0) << "the delay swings";
    EXPECT_NEAR ((*hi + *lo) / 2.0, 14.0, 1.5) << "around DELAY";
    // Once a second: a second later the delay is back where it was, half a
    // second later it is elsewhere.
    double sameAfterSecond = 0.0, apartAfterHalf = 0.0;
    const size_t perSecond = 20;
    for (size_t i = 0; i + perSecond < lags.size(); ++i)
    {
        sameAfterSecond = std::max (sameAfterSecond, std::fabs (lags[i + perSecond] - lags[i]));
        apartAfterHalf = std::max (apartAfterHalf, std::fabs (lags[i + perSecond / 2] - lags[i]));
    }
    EXPECT_LT (sameAfterSecond, 0.6);
    EXPECT_GT (apartAfterHalf, 3.0);
}

TEST_F (HostedModulationFx, StereoToolsAtZeroWidthRendersIdenticalChannels)
{
    loadSlot (stereoToolsCode);
    set ("FX Slot 1 Stereo Tools Mode", 0.0f); // "Width"
    set ("FX Slot 1 Stereo Tools WIDTH", 0.0f);
    prepare();
    const auto held = play (noteA2, 1.0);
    ASSERT_GT (rms (held, 0.2, 1.0), 1.0e-3);
    // Identical up to the last bits of the float arithmetic after the rack.
    const float tolerance = 1.0e-6f * peak (held);
    for (size_t i = 0; i < held.left.size(); ++i)
        ASSERT_NEAR (held.left[i], held.right[i], tolerance) << i;
}

} // namespace
