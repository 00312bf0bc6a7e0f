/*
 * Shifts a stereo signal in frequency: two all-pass chains turn each channel into a pair of
 * signals about 90 degrees apart, which are multiplied by the cosine and sine of one shared phase
 * and combined. The preparation step picks the coefficient row for the rate, the control step
 * turns percentages into factors, and the sample step reads delayed feedback from the engine's
 * history and returns the values to go back into it. Preparation comes before the controls,
 * because the phase increment and the feedback delay are both worked out from the stored rate.
 */
#include "fx/algorithms/VectorShiftFx.h"

#include "fx/algorithms/FxSharedRoutines.h"
#include "fx/algorithms/FxSlotEngine.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace velmor
{

namespace
{
constexpr double kMinRateHz = 8000.0, kMaxRateHz = 384000.0, kDefaultRateHz = 48000.0;
constexpr int kClockMode = 1;
constexpr double kMinTempoBpm = 20.0;
constexpr double kSectionFloor = 1.0e-25;
/** The blur stages' all-pass coefficients, first to last. */
constexpr std::array<float, VectorShiftFx::kBlurStages> kBlurCoefficients{ 0.17f, 0.307f, 0.444f, 0.581f };

// clang-format off
constexpr std::array<HilbertCoefficientSet, 7> kHilbertSets { {
    { 44100.0,
      { 0.0959161851231829, 0.5558526655442367, 0.851990320109723, 0.9571786497055709, 0.988239646402379, 0.9972192683573446 },
      { 0.3199326532382841, 0.7361249949117007, 0.9196582635098889, 0.9774318506752667, 0.994023926920897, 0.9991926273063338 } },
    { 48000.0,
      { 0.09767279100858606, 0.5623398418586013, 0.8566202045778986, 0.9591388623776678, 0.9889262056078414, 0.997409166820596 },
      { 0.3248253573743521, 0.7422021569651278, 0.9227778984782711, 0.9786118609090952, 0.9944056118575366, 0.9992498570338018 } },
    { 88200.0,
      { 0.115719739997028, 0.6161881894999999, 0.8880329650677703, 0.9711586105391701, 0.992866133283724, 0.99844991974297 },
      { 0.3706370114937491, 0.7871166859952697, 0.9427506609032053, 0.9855945575667021, 0.9965396904202813, 0.9995599694330776 } },
    { 96000.0,
      { 0.1179613399715055, 0.6225326998880898, 0.8916063582587377, 0.972478650783794, 0.9932826128396277, 0.9985563300357553 },
      { 0.3761718346904827, 0.7923106780589413, 0.9449842962340309, 0.9863469893950103, 0.9967612078999343, 0.9995913921564727 } },
    { 176400.0,
      { 0.1709944396697004, 0.7070098908502036, 0.9243536442249273, 0.9821505470815649, 0.9959077167837493, 0.9991642914283185 },
      { 0.4734625054579147, 0.8481964404433278, 0.963062685731343, 0.9914258216048986, 0.9980812431194785, 0.9997667401455297 } },
    { 192000.0,
      { 0.1836789177242641, 0.7216856665194997, 0.9290585975607599, 0.9833713358021139, 0.9962069036223529, 0.999228522314914 },
      { 0.4929884717706451, 0.856923906599437, 0.9654861763056151, 0.9920333198252319, 0.9982254598114735, 0.9997849072036158 } },
    { 384000.0,
      { 0.3274227083757147, 0.8324055507741817, 0.9606128539498724, 0.9910933226783567, 0.9980195639376577, 0.9996051855158765 },
      { 0.6622750565228455, 0.9181478607616559, 0.9812217811416516, 0.9957897142131555, 0.9990835836787567, 0.9998905266916708 } },
} };
// clang-format on

double allPass (VectorShiftFx::Section& s, double c, double x) noexcept
{
    // The two slots take turns, so the slot read now was last written two calls ago. Overwriting
    // it and flipping the toggle gives the two-sample delay without moving any data.
    const auto slot = static_cast<std::size_t> (s.toggle);
    const double y = s.x[slot] + c * (s.y[slot] - x);
    s.x[slot] = x;
    // Only the stored output is floored, not the returned one. A decaying tail then ends in exact
    // zero instead of circulating as ever smaller numbers.
    s.y[slot] = std::fabs (y) <= kSectionFloor ? 0.0 : y;
    s.toggle ^= 1;
    return y;
}

double runChain (VectorShiftFx::Chain& chain,
                 const std::array<double, VectorShiftFx::kSections>& coefficients,
                 double x) noexcept
{
    for (std::size_t i = 0; i < chain.size(); ++i)
        x = allPass (chain[i], coefficients[i], x);
    return x;
}

/** Zero, subnormal and non-finite values give 0. */
float flushed (float x) noexcept
{
    // std::isnormal is false for zero, subnormals, infinities and NaN alike, so one test covers
    // them all.
    return std::isnormal (x) ? x : 0.0f;
}
} // namespace

const std::array<HilbertCoefficientSet, 7>& hilbertCoefficientSets() noexcept
{
    return kHilbertSets;
}

int nearestHilbertSet (double fs) noexcept
{
    int best = 0;
    double bestDistance = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < kHilbertSets.size(); ++i)
    {
        // The distance is a ratio, not a difference in Hz. At 67000 Hz the 88200 row wins (0.275
        // against 0.334 for 48000), although 48000 is closer in Hz.
        const double distance = std::fabs (std::log (fs / kHilbertSets[i].referenceRateHz));
        if (distance < bestDistance)
        {
            bestDistance = distance;
            best = static_cast<int> (i);
        }
    }
    return best;
}

void VectorShiftFx::prepare (double rate) noexcept
{
    sampleRate = std::isfinite (rate) ? std::clamp (rate, kMinRateHz, kMaxRateHz) : kDefaultRateHz;
    hilbertSet = nearestHilbertSet (sampleRate);
    reset();
}

void VectorShiftFx::reset() noexcept
{
    // Only signal state is cleared. Values derived from the controls, such as the increment and
    // the feedback delay, keep their last setting until the next applyControls.
    chainA = {};
    chainB = {};
    previousB = {};
    blurStates = {};
    phase = 0.0;
}

void VectorShiftFx::applyControls (const std::array<float, kControlCount>& v,
                                   int mode,
                                   double tempoBpm,
                                   int32_t historyLength) noexcept
{
    using namespace vectorShiftControl;
    // Cycles per sample: SHIFT 50 % of RANGE 1000 Hz at 48000 Hz gives 500 / 48000, about 0.0104.
    // A negative SHIFT makes the phase run backwards.
    increment = static_cast<double> (v[shift]) * 0.01 * static_cast<double> (v[range]) / sampleRate;
    const float w = v[width] * 0.01f, d = v[direction] * 0.01f;
    // Both selectors stay within -1..1, because the width only gets the room that the direction
    // leaves. Width 100 % and direction 0 give 1 and -1; direction 100 % gives -1 for both
    // whatever the width; width and direction at 50 % give -0.25 and -0.75.
    selectors = { w * (1.0f - std::fabs (d)) - d, -w * (1.0f - std::fabs (d)) - d };
    feedback = std::clamp (v[vectorShiftControl::feedback] * 0.01f, 0.0f, 1.0f);
    balance = std::clamp (v[vectorShiftControl::balance] * 0.005f + 0.5f, 0.0f, 1.0f);
    blur = std::clamp (v[vectorShiftControl::blur] * 0.01f, 0.0f, 1.0f);
    monoInput = v[vectorShiftControl::monoInput] >= 0.5f;
    swapSides = v[vectorShiftControl::swapSides] >= 0.5f;
    // In clock mode TIME counts quarter notes: 0.5 at 120 BPM is 250 ms, or 12000 samples at 48000
    // Hz. The tempo floor keeps the divisor above zero.
    const double ms = mode == kClockMode ? v[time] * 60000.0 / std::max (tempoBpm, kMinTempoBpm) : v[time];
    // The outer maximum keeps the upper bound from falling below the lower one when the history is
    // very short, as std::clamp needs ordered bounds.
    const double longest = std::max (1.0, static_cast<double> (historyLength - 3));
    feedbackDelay = static_cast<float> (std::clamp (ms * sampleRate / 1000.0, 1.0, longest));
}

std::array<float, 2> VectorShiftFx::processSample (float& left, float& right, const FxSlotEngine& history) noexcept
{
    const auto& set = kHilbertSets[static_cast<std::size_t> (hilbertSet)];
    std::array<float, 2> input{ left, right };
    if (monoInput)
        input[0] = input[1] = (left + right) * 0.5f;
    // One cosine and sine pair serves both channels, so they turn together and differ only by
    // their selectors.
    const double c = std::cos (2.0 * std::numbers::pi * phase), s = std::sin (2.0 * std::numbers::pi * phase);

    std::array<float, 2> output{}, writes{};
    for (std::size_t i = 0; i < 2; ++i)
    {
        const double x =
            static_cast<double> (history.readHistory (static_cast<int> (i), feedbackDelay)) * feedback + input[i];
        const double a = runChain (chainA[i], set.chainA, x);
        const double b = runChain (chainB[i], set.chainB, x);
        // Chain B is used one sample late. Both chains work in steps of two samples, and this
        // single-sample offset between them is what makes their outputs a quadrature pair.
        const double bd = previousB[i];
        previousB[i] = b;
        // A selector of 1 or -1 cancels one sideband and keeps the other. At 0 the sine term drops
        // out and both sidebands remain in equal measure.
        output[i] = flushed (static_cast<float> (bd * c - static_cast<double> (selectors[i]) * a * s));

        // The feedback takes the two sidebands in the balance's proportion.
        auto u = static_cast<float> ((1.0 - balance) * (bd * c - a * s) + balance * (bd * c + a * s));
        // Each stage is a first-order all-pass followed by a blend. At blur 0 the value passes
        // unchanged while the states keep running, so they already hold recent signal when the
        // blur is turned up.
        for (std::size_t k = 0; k < kBlurCoefficients.size(); ++k)
        {
            float& state = blurStates[i][k];
            const float coefficient = kBlurCoefficients[k];
            const float smeared = state - coefficient * u;
            state = flushed (coefficient * smeared + u);
            u = std::lerp (u, smeared, blur);
        }
        writes[i] = sanitiseFxSample (flushed (u));
    }
    // The swap affects the output only. The returned feedback values stay with the channel they
    // were computed from.
    left = output[swapSides ? 1 : 0];
    right = output[swapSides ? 0 : 1];
    phase += increment;
    // Subtracting the floor wraps in both directions: a phase of -0.02 has floor -1 and becomes
    // 0.98.
    phase -= std::floor (phase);
    return writes;
}

} // namespace velmor
