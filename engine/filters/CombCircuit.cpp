/*
 * Runs a comb filter one sample at a time and turns resonance and character into its coefficients.
 * The design interpolates the tables, stabilises the recursion and warps it to the internal rate;
 * the sample path then reads the result. A sample passes the drive, a recursion with taps near
 * zero, one and two delay lengths, and a tone section. Two delay records share the coefficients:
 * the active one runs on the history ring, and a new length fades in on the other through the
 * cross-fade ring, whose samples then move into the history ring.
 */
#include "engine/filters/CombCircuit.h"

#include "engine/filters/CombCircuitTables.h"
#include "engine/filters/CombLineMemory.h"
#include "engine/filters/FilterChannelBlocks.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace velmor
{
namespace
{

constexpr double softDriveScale = 0.0625;
constexpr double driveThreshold = 1.000001;
constexpr double blowUpLimit = 1e10;
constexpr double crossfadeSeconds = 0.005;
constexpr int minimumCrossfadeSamples = 16;
constexpr double characterKnee = 0.2865497;
constexpr double voicingRateHz = 96000.0;
constexpr double reflectionLimit = 0.9999999999;
constexpr double stepDownFloor = 1e-12;

using Polynomial = std::array<double, 5>;

/** Multiplies a polynomial by (c0 + c1 z^-1). */
void multiplyLinear (Polynomial& p, int degree, double c0, double c1) noexcept
{
    // Runs from the highest power down because the product is built in place: p[i - 1] must still
    // hold its old value when p[i] is formed. The degree passed in may be at most 3, since the
    // result reaches p[degree + 1].
    for (int i = degree + 1; i >= 0; --i)
    {
        const double lower = i > 0 ? p[static_cast<std::size_t> (i - 1)] : 0.0;
        const double here = i <= degree ? p[static_cast<std::size_t> (i)] : 0.0;
        p[static_cast<std::size_t> (i)] = c0 * here + c1 * lower;
    }
}

/** Replaces c0..c3 by the coefficients of the nearest stable feedback
    polynomial: step down to reflection coefficients, clamp them inside the
    unit circle, step back up. */
void stabiliseFeedback (std::array<double, 29>& c) noexcept
{
    std::array<double, 5> a{ 1.0, -c[0], -c[1], -c[2], -c[3] };
    std::array<double, 5> k{};
    for (int j = 4; j >= 1; --j)
    {
        const double kj = a[static_cast<std::size_t> (j)];
        // A reflection of exactly +-1 would make this divisor 0, so it is held at least 1e-12 from
        // zero with its sign kept.
        double d = 1.0 - kj * kj;
        if (std::abs (d) < stepDownFloor)
            d = d < 0.0 ? -stepDownFloor : stepDownFloor;
        // The update pairs entry i with entry j - i, so both have to be read from a copy taken
        // before either changes.
        const auto previous = a;
        for (int i = 1; i < j; ++i)
            a[static_cast<std::size_t> (i)] =
                (previous[static_cast<std::size_t> (i)] - kj * previous[static_cast<std::size_t> (j - i)]) / d;
        // Only the stored reflection is clamped; the step down itself used the raw one. For c = {
        // 1, 0, 0, 0 } the last step finds kj = -1, stores -0.9999999999, and the step up returns
        // c[0] = 0.9999999999, a pole just inside the unit circle.
        k[static_cast<std::size_t> (j)] = std::clamp (kj, -reflectionLimit, reflectionLimit);
    }

    a = { 1.0, 0.0, 0.0, 0.0, 0.0 };
    for (int j = 1; j <= 4; ++j)
    {
        const auto previous = a;
        for (int i = 1; i < j; ++i)
            a[static_cast<std::size_t> (i)] =
                previous[static_cast<std::size_t> (i)] +
                k[static_cast<std::size_t> (j)] * previous[static_cast<std::size_t> (j - i)];
        a[static_cast<std::size_t> (j)] = k[static_cast<std::size_t> (j)];
    }
    for (std::size_t i = 0; i < 4; ++i)
        c[i] = -a[i + 1];
}

/** Bilinear lookup of a gain grid at fractional row and column positions 0..32. */
double gridGain (const CombCircuitGainGrid& grid, double row, double column) noexcept
{
    // The last grid position falls in the final cell with a fraction of 1, so r + 1 and c + 1 stay
    // inside the grid.
    const int r = std::min (static_cast<int> (row), combCircuitGridSize - 2);
    const int c = std::min (static_cast<int> (column), combCircuitGridSize - 2);
    const double fr = row - r;
    const double fc = column - c;
    auto at = [&grid] (int i, int j) { return grid[static_cast<std::size_t> (i)][static_cast<std::size_t> (j)]; };
    const double top = at (r, c) + (at (r, c + 1) - at (r, c)) * fc;
    const double bottom = at (r + 1, c) + (at (r + 1, c + 1) - at (r + 1, c)) * fc;
    return top + (bottom - top) * fr;
}

double lerp (double a, double b, double t) noexcept
{
    return a + (b - a) * t;
}

/** The ring a record runs on: the history ring while it is the active one. */
CombCircuitRing& ringOf (CombCircuit& circuit, const CombCircuitDelay& record) noexcept
{
    // Compared by address, so record has to be an element of circuit.delays, not a copy. Flipping
    // activeDelay changes the ring of both records at once.
    return &record == &circuit.delays[static_cast<std::size_t> (circuit.activeDelay)] ? circuit.historyRing
                                                                                        : circuit.crossfadeRing;
}

/** Moves the written samples of a record that has just become the active one
    from the cross-fade ring into the history ring, the newest last, and
    points its write position behind them. */
void moveIntoHistory (CombCircuit& circuit, CombCircuitDelay& record) noexcept
{
    auto& from = circuit.crossfadeRing;
    auto& to = circuit.historyRing;
    const int fromSize = from.size();
    // Keeps one slot free, as step does with its fill count; the outer max turns the -1 of an
    // empty ring into no copy at all.
    const int filled = std::max (std::min (record.fillCount, to.size() - 1), 0);
    // Age 1 is the newest sample. With writePosition 5 and fillCount 3, slots 4, 3 and 2 land in
    // slots 2, 1 and 0, and writing goes on at slot 3.
    for (int age = 1; age <= filled; ++age)
    {
        const auto source = static_cast<std::size_t> ((record.writePosition - age + fromSize) % fromSize);
        const auto target = static_cast<std::size_t> (filled - age);
        to.inputs[target] = from.inputs[source];
        to.outputs[target] = from.outputs[source];
    }
    record.writePosition = filled;
}

} // namespace

std::array<double, 5> warpPolynomial (double a, const std::array<double, 5>& p) noexcept
{
    std::array<double, 5> q{};
    for (int m = 0; m <= 4; ++m)
    {
        Polynomial term{ 1.0, 0.0, 0.0, 0.0, 0.0 };
        // Term m takes m factors (a + z^-1) and 4 - m factors (1 + a z^-1), four in total, so
        // degree ends at 4 and the array is exactly filled.
        int degree = 0;
        for (int i = 0; i < m; ++i)
            multiplyLinear (term, degree++, a, 1.0);
        for (int i = m; i < 4; ++i)
            multiplyLinear (term, degree++, 1.0, a);
        for (std::size_t i = 0; i < q.size(); ++i)
            q[i] += p[static_cast<std::size_t> (m)] * term[i];
    }
    return q;
}

void designCombCircuitCoefficients (CombCircuit& circuit, double r, double h) noexcept
{
    const auto& tables = combCircuitTables();
    const auto& b = combCircuitBreakpoints;

    // Takes the first segment whose upper breakpoint reaches r, so an r on an inner breakpoint
    // ends the lower segment at position 1. Above the last breakpoint segment 3 stays, and the
    // clamp below holds its end.
    int s = 3;
    for (int i = 0; i < 4; ++i)
        if (r <= b[static_cast<std::size_t> (i + 1)])
        {
            s = i;
            break;
        }
    const auto segment = static_cast<std::size_t> (s);
    const double position = std::clamp ((r - b[segment]) / (b[segment + 1] - b[segment]), 0.0, 1.0);
    // Character is fully reached at the knee: h = 0.14327485 gives 0.5, and anything from
    // 0.2865497 up gives 1.
    const double character = std::clamp (h / characterKnee, 0.0, 1.0);

    std::array<double, combCircuitColumnCount> v{};
    const auto& t0 = tables.coefficients[0];
    const auto& t1 = tables.coefficients[1];
    for (std::size_t j = 0; j < v.size(); ++j)
        v[j] = lerp (lerp (t0[segment][j], t0[segment + 1][j], position),
                     lerp (t1[segment][j], t1[segment + 1][j], position),
                     character);

    auto& c = circuit.coefficients;
    std::copy (v.begin(), v.begin() + combCircuitCoefficientCount, c.begin());
    // Blending two stable recursions can give an unstable one, so this follows the interpolation.
    // It also precedes the warp, which keeps poles inside the unit circle as long as |rateWarp| <
    // 1.
    stabiliseFeedback (c);

    const double q = gridGain (tables.gainGrids[segment], 32.0 * position, 32.0 * character);
    for (std::size_t j = 0; j < 5; ++j)
    {
        // The gain counts once per delay length: q for the output taps one length back, q squared
        // for those two lengths back.
        c[9 + j] *= q;
        c[19 + j] *= q * q;
    }

    const double rate = circuit.internalRate;
    circuit.toneFrequencyMultiplier = v[29];
    circuit.angularStep = 2.0 * std::numbers::pi * v[30] / rate;
    // Scales the offset from half a sample with the rate, so it stays the same in time: 0.838138
    // at 96 kHz becomes 0.669069 at 48 kHz.
    circuit.phaseTerm = rate * (v[31] - 0.5) / voicingRateHz + 0.5;

    const double warp = circuit.rateWarp;
    if (warp != 0.0)
    {
        const auto feedback = warpPolynomial (warp, { 1.0, -c[0], -c[1], -c[2], -c[3] });
        // The warped constant term is the sum of p[m] a^m, in general not 1. step assumes a
        // leading 1, so the feedback and all five tap groups are divided by this same value, which
        // keeps the transfer function's level.
        const double leading = feedback[0];
        for (std::size_t i = 0; i < 4; ++i)
            c[i] = -feedback[i + 1] / leading;
        for (std::size_t group = 0; group < 5; ++group)
        {
            const std::size_t first = 4 + 5 * group;
            const auto mapped =
                warpPolynomial (warp, { c[first], c[first + 1], c[first + 2], c[first + 3], c[first + 4] });
            for (std::size_t i = 0; i < 5; ++i)
                c[first + i] = mapped[i] / leading;
        }
    }
}

// The ring only views the caller's storage, which must outlive its use here. One bad argument
// empties both views, so they cannot differ in length; the samples are not cleared.
void CombCircuitRing::attach (float* inputStorage, double* outputStorage, int length) noexcept
{
    if (inputStorage == nullptr || outputStorage == nullptr || length <= 0)
    {
        inputs = {};
        outputs = {};
        return;
    }
    inputs = { inputStorage, static_cast<std::size_t> (length) };
    outputs = { outputStorage, static_cast<std::size_t> (length) };
}

void CombCircuitRing::clear() noexcept
{
    std::fill (inputs.begin(), inputs.end(), 0.0f);
    std::fill (outputs.begin(), outputs.end(), 0.0);
}

// Keeps delayLength and leaves the ring samples in place: with fillCount 0, step reads older taps
// as 0.
void CombCircuitDelay::clearStates() noexcept
{
    states.fill (0.0);
    writePosition = 0;
    fillCount = 0;
}

// Five milliseconds in samples, 240 at 48 kHz. The floor of 16 also keeps the divisor of the fade
// above zero.
int CombCircuit::crossfadeLength() const noexcept
{
    const int length = static_cast<int> (crossfadeSeconds * internalRate);
    return length <= minimumCrossfadeSamples ? minimumCrossfadeSamples : length;
}

void CombCircuit::clearRecords() noexcept
{
    for (auto& delay : delays)
        delay.clearStates();
}

// Advances one record by a sample on whichever ring it currently owns. Past inputs come back
// rounded to float, while the current x and the past outputs stay double.
double CombCircuit::step (CombCircuitDelay& record, double x) noexcept
{
    auto& ring = ringOf (*this, record);
    const int size = ring.size();
    if (size == 0)
        return 0.0;
    const int n = record.writePosition;
    const int filled = record.fillCount;
    ring.inputs[static_cast<std::size_t> (n)] = static_cast<float> (x);

    auto index = [n, size] (int age) { return static_cast<std::size_t> ((n - age + size) % size); };
    // The fill test comes before the index: it hides stale samples and bounds age below size, so
    // the modulo never sees a negative number. Taps reaching past the ring read 0; to be heard in
    // full, 2 * delayLength + 4 must not exceed size - 1.
    auto input = [&] (int age) { return filled >= age ? static_cast<double> (ring.inputs[index (age)]) : 0.0; };
    auto output = [&] (int age) { return filled >= age ? ring.outputs[index (age)] : 0.0; };

    const auto& c = coefficients;
    double m = c[0] * output (1) + c[1] * output (2) + c[2] * output (3) + c[3] * output (4) + c[4] * x +
               c[5] * input (1) + c[6] * input (2) + c[7] * input (3) + c[8] * input (4);
    const int length = record.delayLength;
    for (int j = 0; j < 5; ++j)
    {
        const auto u = static_cast<std::size_t> (j);
        m += c[9 + u] * output (length + j) + c[14 + u] * input (length + j);
        m += c[19 + u] * output (2 * length + j) + c[24 + u] * input (2 * length + j);
    }

    // A runaway recursion restarts from silence: this record and its own ring are emptied, its
    // delay length stays, and the other record plays on.
    if (!std::isfinite (m) || std::abs (m) > blowUpLimit)
    {
        ++faultCounter;
        record.clearStates();
        ring.clear();
        return 0.0;
    }

    ring.outputs[static_cast<std::size_t> (n)] = m;
    record.writePosition = (n + 1) % size;
    // Capped at size - 1 because a sample of age size would share the slot being written.
    record.fillCount = std::min (filled + 1, size - 1);

    // Rate-warp one-pole, then the tone section on the first difference.
    auto& previous = record.states[0];
    auto& s1 = record.states[2];
    auto& s2 = record.states[3];
    const double a = rateWarp;
    // With the difference warped - previous below, this gives (1 - a)(1 - z^-1) / (1 + a z^-1),
    // the 96 kHz first difference under the same all-pass warp as the polynomials. With a = 0 it
    // passes m through.
    const double warped = (1.0 - a) * m - a * previous;
    // Solves the two trapezoidal integrators for the band output directly, without a delay in
    // their loop; s1 and s2 are then advanced as twice the output less the old state.
    const double band = ((warped - previous - s2) * tonePrewarp + s1) * toneNormaliser;
    s1 = 2.0 * band - s1;
    const double low = tonePrewarp * band + s2;
    s2 = 2.0 * low - s2;
    const double out = low - ((1.0 - phaseTerm) * warped + phaseTerm * previous) * angularStep;
    // previous refers to states[0], so it may change only after the output has read the last
    // value.
    previous = warped;
    record.states[1] = warped;
    return std::isfinite (out) ? out : 0.0;
}

double CombCircuit::process (float input) noexcept
{
    // Storage is requested on the first sample that finds no history ring; the output is silent
    // while attaching fails.
    if (historyRing.size() == 0 && (lineMemory == nullptr || !lineMemory->attachServedCircuit()))
        return 0.0;

    double x = input;
    if (drive > driveThreshold)
    {
        const double s = softDrive ? softDriveScale : 1.0;
        // Small signals gain the drive either way, but the ceiling is 3 / s: 3 normally, 48 with
        // soft drive. At drive 2 an input of 3 gives about 2.89, or 5.97 when soft.
        x = 3.0 * std::tanh (x * s * drive / 3.0) / s;
    }

    auto& active = delays[static_cast<std::size_t> (activeDelay)];
    auto& other = delays[static_cast<std::size_t> (1 - activeDelay)];
    // A length change during a fade waits until that fade has ended. The incoming record starts
    // empty, and the counter starts at 1 because 0 means no fade.
    if (crossfadeCounter == 0 && active.delayLength != targetLength)
    {
        other.states.fill (0.0);
        other.writePosition = 0;
        other.fillCount = 0;
        other.delayLength = targetLength;
        crossfadeCounter = 1;
    }

    const double ya = step (active, x);
    if (crossfadeCounter == 0)
        return ya;

    const double yb = step (other, x);
    const int n = crossfadeCounter++;
    const int length = crossfadeLength();
    // Raised-cosine weight, 0.5 halfway. At n = length it would be 1, so returning yb alone on
    // that sample continues the curve without a jump.
    if (n < length)
        return ya + (yb - ya) * (0.5 - 0.5 * std::cos (std::numbers::pi * n / length));
    // Both steps must be done before this flip, since it reassigns the rings. The other record now
    // reads the history ring, so its samples have to be moved there before the next sample; this
    // overwrites the outgoing record's history.
    activeDelay = 1 - activeDelay;
    crossfadeCounter = 0;
    moveIntoHistory (*this, other);
    return yb;
}

} // namespace velmor
