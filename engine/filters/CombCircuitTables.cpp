#include "engine/filters/CombCircuitTables.h"

#include <cmath>
#include <complex>
#include <numbers>
#include <optional>

// The comb circuit's tables are voiced at a few rows only; every other entry
// follows from those rows by fixed rules:
//
// - Feedback (columns 0..3) and tone columns (29..31): a row without voiced
//   values lies between two voiced rows of its table and is interpolated by
//   its breakpoint position, or lies beyond the first or last voiced row and
//   holds it. (Blending recursions of different pole structure can split the
//   character-1 double pole across the unit circle, so the character-1
//   feedback is held rather than blended towards the character-0 rows.)
// - Input taps (columns 4..8): g (1 - z^-1)^d, with d = 2 where the
//   recursion has a double pole at DC (its polynomial and the polynomial's
//   slope both vanish at z = 1) and d = 1 elsewhere, so the recursion never
//   integrates DC; g gives the recursion, followed by the tone section's first
//   difference, unity gain at 1 kHz.
// - Input taps at the delay length (14..18) and twice the length (24..28):
//   the input tap scaled by the comb amount of the row, a feed-forward comb
//   whose peaks sit at the harmonics of the rate over the delay length. The
//   amount grows with the resonance breakpoint; character 1 moves part of it
//   to the double-length taps, which brings out the even partials. Being
//   feed-forward, the comb stays stable for every interpolated row; the
//   recursion's own poles are kept stable by the design's step-down.
// - Output taps at the delay lengths (9..13, 19..23) are not used, so the
//   gain grids that scale them leave the sound unchanged.
// - Gain grids: 1 at three corners, easing bilinearly to 0.99627 at full
//   position and full character in the segments above resonance 0.

namespace velmor
{
namespace
{

constexpr double voicingRateHz = 96000.0;
constexpr double referenceHz = 1000.0; // level reference of the input taps
constexpr double maximumCombAmount = 0.98;
constexpr double doubleLengthShare = 0.12; // share of the comb amount on the double-length taps (character 1)
constexpr double gridCornerDip = 1.0 - 0.99627;

using Feedback = std::array<double, 4>;
using Tone = std::array<double, 3>;

struct VoicedRow
{
    std::optional<Feedback> feedback;
    std::optional<Tone> tone;
};

// Voiced rows by character and breakpoint.
const std::array<std::array<VoicedRow, combCircuitRowCount>, 2> voicedRows{ {
    { {
        { Feedback{ 0.999252, 0.0, 0.0, 0.0 }, Tone{ 1.008165, 32.403659, -0.031397 } },
        {},
        { Feedback{ 2.581733, -2.170911, 0.589128, 0.0 }, std::nullopt },
        {},
        {},
    } },
    { {
        {},
        {},
        { Feedback{ 3.57579, -4.736261, 2.745107, -0.584635 }, Tone{ 0.993657, 31.947314, 0.838138 } },
        {},
        { std::nullopt, Tone{ 0.993129, 34.427948, 0.92255 } },
    } },
} };

/** Value of one voiced column group at a row: voiced, interpolated between
    the voiced rows around it by breakpoint position, or held from the nearest. */
template <std::size_t N, typename Getter>
std::array<double, N> fillRow (int character, int row, Getter get)
{
    const auto& rows = voicedRows[static_cast<std::size_t> (character)];
    int below = -1;
    int above = -1;
    for (int i = row; i >= 0 && below < 0; --i)
        if (get (rows[static_cast<std::size_t> (i)]))
            below = i;
    for (int i = row; i < combCircuitRowCount && above < 0; ++i)
        if (get (rows[static_cast<std::size_t> (i)]))
            above = i;
    if (below < 0)
        below = above;
    if (above < 0)
        above = below;

    const auto& low = *get (rows[static_cast<std::size_t> (below)]);
    const auto& high = *get (rows[static_cast<std::size_t> (above)]);
    if (below == above)
        return low;
    const double t = (combCircuitBreakpoints[static_cast<std::size_t> (row)] -
                      combCircuitBreakpoints[static_cast<std::size_t> (below)]) /
                     (combCircuitBreakpoints[static_cast<std::size_t> (above)] -
                      combCircuitBreakpoints[static_cast<std::size_t> (below)]);
    std::array<double, N> result{};
    for (std::size_t i = 0; i < N; ++i)
        result[i] = low[i] + (high[i] - low[i]) * t;
    return result;
}

constexpr double doublePoleTolerance = 1e-4;

/** Input taps g (1 - z^-1)^d for a recursion polynomial (see the notes above). */
std::array<double, 5> inputTapsFor (const std::array<double, 5>& polynomial)
{
    double atOne = 0.0;
    double slopeAtOne = 0.0;
    for (std::size_t k = 0; k < polynomial.size(); ++k)
    {
        atOne += polynomial[k];
        slopeAtOne += static_cast<double> (k) * polynomial[k];
    }
    const bool doublePole = std::abs (atOne) < doublePoleTolerance && std::abs (slopeAtOne) < doublePoleTolerance;
    const std::array<double, 5> zeros = doublePole ? std::array<double, 5>{ 1.0, -2.0, 1.0, 0.0, 0.0 }
                                                   : std::array<double, 5>{ 1.0, -1.0, 0.0, 0.0, 0.0 };

    const double w = 2.0 * std::numbers::pi * referenceHz / voicingRateHz;
    std::complex<double> a{};
    std::complex<double> b{};
    for (std::size_t k = 0; k < polynomial.size(); ++k)
    {
        const auto tap = std::polar (1.0, -w * static_cast<double> (k));
        a += polynomial[k] * tap;
        b += zeros[k] * tap;
    }
    const double difference = std::abs (1.0 - std::polar (1.0, -w));
    const double g = std::abs (a) / (std::abs (b) * difference);

    std::array<double, 5> taps{};
    for (std::size_t k = 0; k < taps.size(); ++k)
        taps[k] = g * zeros[k];
    return taps;
}

CombCircuitRow generateRow (int character, int row)
{
    CombCircuitRow values{};
    const auto feedback =
        fillRow<4> (character, row, [] (const VoicedRow& r) -> const std::optional<Feedback>& { return r.feedback; });
    const auto tone =
        fillRow<3> (character, row, [] (const VoicedRow& r) -> const std::optional<Tone>& { return r.tone; });

    const std::array<double, 5> polynomial{ 1.0, -feedback[0], -feedback[1], -feedback[2], -feedback[3] };
    for (std::size_t i = 0; i < 4; ++i)
        values[i] = feedback[i];

    const auto inputTaps = inputTapsFor (polynomial);

    const double combFeedback = maximumCombAmount * combCircuitBreakpoints[static_cast<std::size_t> (row)];
    const double doubleShare = character == 1 ? doubleLengthShare : 0.0;
    for (std::size_t j = 0; j < 5; ++j)
    {
        values[4 + j] = inputTaps[j];
        values[14 + j] = combFeedback * (1.0 - doubleShare) * inputTaps[j];
        values[24 + j] = combFeedback * doubleShare * inputTaps[j];
    }

    values[29] = tone[0];
    values[30] = tone[1];
    values[31] = tone[2];
    return values;
}

CombCircuitGainGrid generateGrid (int segment)
{
    CombCircuitGainGrid grid{};
    const double dip = segment == 0 ? 0.0 : gridCornerDip;
    for (int row = 0; row < combCircuitGridSize; ++row)
        for (int column = 0; column < combCircuitGridSize; ++column)
            grid[static_cast<std::size_t> (row)][static_cast<std::size_t> (column)] =
                1.0 - dip * (row / 32.0) * (column / 32.0);
    return grid;
}

} // namespace

CombCircuitTables generateCombCircuitTables()
{
    CombCircuitTables tables{};
    for (int character = 0; character < 2; ++character)
        for (int row = 0; row < combCircuitRowCount; ++row)
            tables.coefficients[static_cast<std::size_t> (character)][static_cast<std::size_t> (row)] =
                generateRow (character, row);
    for (int segment = 0; segment < combCircuitSegmentCount; ++segment)
        tables.gainGrids[static_cast<std::size_t> (segment)] = generateGrid (segment);
    return tables;
}

const CombCircuitTables& combCircuitTables()
{
    static const CombCircuitTables tables = generateCombCircuitTables();
    return tables;
}

} // namespace velmor
