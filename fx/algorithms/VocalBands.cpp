/*
 * Passes a sample through a short impulse response and a parallel bank of two-pole resonators and
 * adds up the results. The control step blends table entries around the current vowel, structure
 * and resonance, converts them to the running rate and stores taps and coefficients, which the
 * sample step then uses. Preparation comes first, as it sets the rate for that conversion and
 * forces a fresh design.
 */
#include "fx/algorithms/VocalBands.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace velmor
{

namespace
{
constexpr double kMinRate = 8000.0;
constexpr double kStateFloor = 1.0e-30;
// With no drive the gain is exactly 1, which stays below this threshold and leaves the sample
// linear.
constexpr float kDriveThreshold = 1.000001f;
constexpr float kResonanceStep = 0.3f;

float clampTo (float x, float hi) noexcept
{
    // Infinities become 0 like NaN, not the upper bound, because the finite test runs first.
    return std::clamp (std::isfinite (x) ? x : 0.0f, 0.0f, hi);
}

/** One axis of the grid: the lower point and the weight of the upper one. */
struct GridAxis
{
    int index;
    double fraction;
};

/** The eight corner weights of a trilinear interpolation and their grid points. */
struct GridCell
{
    std::array<int, 8> points{};
    std::array<double, 8> weights{};
};

GridCell cellOf (float vowel, float structure, float resonance) noexcept
{
    const double a = vowel, b = structure, c = resonance;
    // The lower index stops one short of the last point, so that the upper neighbour p + 1 still
    // lies on the grid. A vowel of 0.1 gives 0.8, so index 0 and fraction 0.8.
    const int p = std::min (static_cast<int> (std::floor (8.0 * a)), vocalBands::kPositions - 2);
    const int q = std::min (static_cast<int> (std::floor (2.0 * b)), vocalBands::kStructures - 2);
    const int m = std::min (static_cast<int> (std::floor (c / kResonanceStep)), vocalBands::kResonances - 2);
    const std::array<GridAxis, 3> axes { { { p, 8.0 * a - p },
                                           { q, 2.0 * b - q },
                                           { m, std::clamp (c / kResonanceStep - m, 0.0, 1.0) } } };
    GridCell cell;
    for (int corner = 0; corner < 8; ++corner)
    {
        // The three bits of the corner number choose the lower or upper point on each axis: corner
        // 5 is upper in vowel and resonance, lower in structure.
        const int dp = corner & 1, dq = (corner >> 1) & 1, dm = (corner >> 2) & 1;
        double w = 1.0;
        for (int axis = 0; axis < 3; ++axis)
        {
            const int up = axis == 0 ? dp : axis == 1 ? dq : dm;
            const double f = axes[static_cast<std::size_t> (axis)].fraction;
            // Each pair f and 1 - f adds up to 1, and so do the eight products. With fractions
            // 0.8, 0.5 and 0.5, corner 0 gets 0.2 x 0.5 x 0.5 = 0.05 and corner 1 gets 0.2.
            w *= up != 0 ? f : 1.0 - f;
        }
        cell.points[static_cast<std::size_t> (corner)] = vocalBands::gridPoint (p + dp, q + dq, m + dm);
        cell.weights[static_cast<std::size_t> (corner)] = w;
    }
    return cell;
}
} // namespace

void VocalBands::prepare (double rate) noexcept
{
    sampleRate = std::max (std::isfinite (rate) ? rate : 48000.0, kMinRate);
    // Clamped controls are never negative, so -1 matches none of them and the next configure
    // designs for the new rate.
    cachedVowel = cachedStructure = cachedResonance = cachedDrive = -1.0f;
    // The result is not used: the call makes sure the tables are first asked for here and not in
    // configure.
    vocalBands::tables();
}

void VocalBands::clearStates() noexcept
{
    for (auto& r : resonators)
        r.s1 = r.s2 = 0.0;
    history.fill (0.0);
    historyIndex = 0;
}

void VocalBands::configure (float vowel, float structure, float resonance, float drive) noexcept
{
    const float a = clampTo (vowel, 1.0f), b = clampTo (structure, 1.0f);
    const float c = clampTo (resonance, kMaxResonance), w = clampTo (drive, 1.0f);
    if (a == cachedVowel && b == cachedStructure && c == cachedResonance && w == cachedDrive)
        return;
    cachedVowel = a;
    cachedStructure = b;
    cachedResonance = c;
    cachedDrive = w;
    // The gain is the fourth power of 1 + drive: 1 at drive 0, about 5.06 at 0.5 and 16 at 1.
    const float lifted = 1.0f + w;
    driveGain = lifted * lifted * lifted * lifted;

    const auto& t = vocalBands::tables();
    const auto cell = cellOf (a, b, c);
    std::array<double, vocalBands::kBodyTaps> body {};
    std::array<std::array<double, vocalBands::kFormantColumns>, vocalBands::kFormants> formants {};
    for (std::size_t corner = 0; corner < cell.points.size(); ++corner)
    {
        const auto point = static_cast<std::size_t> (cell.points[corner]);
        const double w8 = cell.weights[corner];
        for (std::size_t n = 0; n < body.size(); ++n)
            body[n] += w8 * t.body[point][n];
        for (std::size_t k = 0; k < formants.size(); ++k)
            for (std::size_t col = 0; col < formants[k].size(); ++col)
                formants[k][col] += w8 * t.formants[point][k][col];
    }
    designBody (body);

    const double fs = sampleRate;
    // The coefficients describe an impulse response sampled at the table's rate. At a higher rate
    // more samples cover the same time, so each is scaled down to keep the level.
    const double scale = vocalBands::kTableRateHz / fs;
    for (std::size_t k = 0; k < resonators.size(); ++k)
    {
        const auto& f = formants[k];
        const double frequency = std::clamp (f[0], 1.0, 0.47 * fs);
        // The second column is a decay rate per second: 480 at 48000 Hz gives exp(-0.01), about
        // 0.99. Holding it to at least 1 keeps the radius below 1 and the resonator stable.
        const double radius = std::exp (-std::max (f[1], 1.0) / fs);
        const double theta = 2.0 * std::numbers::pi * frequency / fs;
        auto& r = resonators[k];
        // The last two columns weight the cosine and sine parts of the ringing. The impulse
        // response is 2 radius^n (f[2] cos(n theta) - f[3] sin(n theta)), times the scale.
        r.b0 = 2.0 * f[2] * scale;
        r.b1 = -2.0 * radius * (f[3] * std::sin (theta) + f[2] * std::cos (theta)) * scale;
        r.a1 = -2.0 * radius * std::cos (theta);
        r.a2 = radius * radius;
    }
}

void VocalBands::designBody (const std::array<double, vocalBands::kBodyTaps>& body) noexcept
{
    const double fs = sampleRate;
    const double step = vocalBands::kTableRateHz / fs;
    // Enough taps to span the table's body at the running rate, up to the size of the tap array.
    tapCount = std::min (kMaxTaps, static_cast<int32_t> (std::ceil (fs * vocalBands::kBodyTaps / vocalBands::kTableRateHz)));
    // Reads past either end give 0, so the last taps fade towards silence.
    const auto at = [&body] (int n) { return n >= 0 && n < vocalBands::kBodyTaps ? body[static_cast<std::size_t> (n)] : 0.0; };
    for (int j = 0; j < tapCount; ++j)
    {
        const double x = j * step;
        const int n = static_cast<int> (std::floor (x));
        const double f = x - n;
        // Linear interpolation between table samples. At twice the table's rate, tap 3 falls at
        // 1.5 and becomes half the mean of body samples 1 and 2.
        taps[static_cast<std::size_t> (j)] = ((1.0 - f) * at (n) + f * at (n + 1)) * step;
    }
}

float VocalBands::process (float input) noexcept
{
    double x = input;
    if (driveGain > kDriveThreshold)
        x = 3.0 * std::tanh (driveGain * x / 3.0);

    history[static_cast<std::size_t> (historyIndex)] = x;
    double sum = 0.0;
    // Runs back from the newest sample. The mask wraps negative positions to the end of the ring:
    // -1 becomes its last index.
    for (int j = 0; j < tapCount; ++j)
        sum += history[static_cast<std::size_t> ((historyIndex - j) & kHistoryMask)] * taps[static_cast<std::size_t> (j)];
    historyIndex = (historyIndex + 1) & kHistoryMask;

    for (auto& r : resonators)
    {
        const double y = r.b0 * x + r.s1;
        // A resonator that has blown up is cleared and left out of this sample's sum, while the
        // others carry on.
        if (!std::isfinite (y))
        {
            r.s1 = r.s2 = 0.0;
            continue;
        }
        // The first state needs the second one's old value, so it has to be updated first.
        r.s1 = r.b1 * x - r.a1 * y + r.s2;
        r.s2 = -r.a2 * y;
        // Both states end together: clearing one alone would feed the
        // other a step and keep a tiny cycle alive.
        if (std::abs (r.s1) < kStateFloor && std::abs (r.s2) < kStateFloor)
            r.s1 = r.s2 = 0.0;
        sum += y;
    }
    const auto out = static_cast<float> (sum);
    // The sum is a double, so it can be finite and still overflow as a float; the test therefore
    // follows the conversion.
    return std::isfinite (out) ? out : 0.0f;
}

} // namespace velmor
