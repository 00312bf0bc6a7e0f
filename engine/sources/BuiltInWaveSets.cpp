#include "engine/sources/BuiltInWaveSets.h"

#include "engine/sources/SourceReaders.h"

#include <complex>
#include <numbers>
#include <vector>

// The generator of the wave sets. Every wave is a Fourier series, so that
// each band level is exactly the full wave's series cut after harmonic 2^b:
//
// - Anchor shapes (their spectra in closed form) stand at some positions:
//   trapezoids from the triangle toward a steeper clipped shape (0..32),
//   exponential ramps from a plain saw toward a capacitor-discharge curve
//   (40..80) and pulses from the square toward a narrow pulse (88..128).
//   A position between two anchors crossfades their spectra; the gaps
//   (33..39, 81..87) lead from one family into the next.
// - The two profiles shape the spectra as the circuits around the
//   oscillator would: profile 0 a warm two-pole output stage, profile 1 a
//   brighter one-pole stage with a little of the ramp core leaking into every
//   wave; both with the AC coupling of their output, which turns the
//   phases of the lowest harmonics. The registers differ because the stages
//   sit at fixed frequencies: a wave measured an octave higher has its
//   harmonics further up those slopes.
// - Each position's waves (its full wave, with every harmonic a 512-sample
//   cycle holds, and its band levels) share one scale that makes the
//   loudest of them peak at 0.95.
//
// All arithmetic is double precision in a fixed order, rounded half away
// from zero: the same values on every build (the tests pin their hash).

namespace velmor
{

namespace
{

using Sets = BuiltInWaveSets;
using Spectrum =
    std::vector<std::complex<double>>; ///< z[n] for harmonic n (index 0 unused): x = Re(sum z e^(i 2 pi n t))

/** Every harmonic below the 512-sample cycle's Nyquist frequency. */
constexpr int fullHarmonics = Sets::cycleLength / 2 - 1;
/** Band levels 0..7 and the full wave. */
constexpr int levelCount = Sets::bandCount + 1;
constexpr double peakLevel = 0.95;
constexpr double pi = std::numbers::pi;

enum class AnchorKind
{
    trapezoid, ///< a square with ramps of width `value` (0.5 is the triangle)
    ramp,      ///< e^(-value t) over one cycle (near 0: a saw)
    pulse,     ///< high for the fraction `value` of the cycle
};

struct Anchor
{
    int position;
    AnchorKind kind;
    double value;
};

constexpr std::array<Anchor, 16> anchors{ {
    { 0, AnchorKind::trapezoid, 0.5 },
    { 8, AnchorKind::trapezoid, 0.43 },
    { 16, AnchorKind::trapezoid, 0.36 },
    { 24, AnchorKind::trapezoid, 0.28 },
    { 32, AnchorKind::trapezoid, 0.2 },
    { 40, AnchorKind::ramp, 0.05 },
    { 50, AnchorKind::ramp, 1.2 },
    { 60, AnchorKind::ramp, 2.4 },
    { 70, AnchorKind::ramp, 3.6 },
    { 80, AnchorKind::ramp, 5.0 },
    { 88, AnchorKind::pulse, 0.5 },
    { 96, AnchorKind::pulse, 0.42 },
    { 104, AnchorKind::pulse, 0.34 },
    { 112, AnchorKind::pulse, 0.26 },
    { 120, AnchorKind::pulse, 0.17 },
    { 128, AnchorKind::pulse, 0.08 },
} };

/** The anchor whose ramp leaks into profile 1's waves (the plain saw). */
constexpr size_t leakAnchor = 5;
constexpr double leakLevel = 0.05;

struct Profile
{
    double firstPoleHz;
    double secondPoleHz; ///< 0: no second pole
    double couplingHz;
    double leak;
};

constexpr std::array<Profile, Sets::setCount> profiles{ {
    { 6500.0, 14000.0, 9.0, 0.0 },
    { 15000.0, 0.0, 4.0, leakLevel },
} };

Spectrum anchorSpectrum (const Anchor& anchor)
{
    Spectrum z (fullHarmonics + 1);
    const std::complex<double> i (0.0, 1.0);
    for (int n = 1; n <= fullHarmonics; ++n)
    {
        const double k = static_cast<double> (n);
        switch (anchor.kind)
        {
            case AnchorKind::trapezoid:
                if (n % 2 == 1)
                {
                    const double x = pi * k * anchor.value;
                    z[static_cast<size_t> (n)] = -i * (4.0 / (pi * k)) * (std::sin (x) / x);
                }
                break;
            case AnchorKind::ramp:
            {
                const double lambda = anchor.value;
                z[static_cast<size_t> (n)] = 2.0 * (1.0 - std::exp (-lambda)) / (lambda + i * (2.0 * pi * k));
                break;
            }
            case AnchorKind::pulse:
                z[static_cast<size_t> (n)] =
                    2.0 * 2.0 * (1.0 - std::exp (-i * (2.0 * pi * k * anchor.value))) / (i * (2.0 * pi * k));
                break;
        }
    }
    return z;
}

/** The cosine and sine rows of every harmonic: basis[n][k] = cos / sin(2 pi n k / 512), exact by index. */
struct Basis
{
    std::vector<double> cosine, sine;

    Basis()
        : cosine (static_cast<size_t> ((fullHarmonics + 1) * Sets::cycleLength))
        , sine (cosine.size())
    {
        std::array<double, Sets::cycleLength> c{}, s{};
        for (int k = 0; k < Sets::cycleLength; ++k)
        {
            const double x = 2.0 * pi * k / Sets::cycleLength;
            c[static_cast<size_t> (k)] = std::cos (x);
            s[static_cast<size_t> (k)] = std::sin (x);
        }
        for (int n = 1; n <= fullHarmonics; ++n)
            for (int k = 0; k < Sets::cycleLength; ++k)
            {
                const auto j = static_cast<size_t> ((n * k) % Sets::cycleLength);
                cosine[static_cast<size_t> (n * Sets::cycleLength + k)] = c[j];
                sine[static_cast<size_t> (n * Sets::cycleLength + k)] = s[j];
            }
    }
};

/** The rows of a spectrum at levels 0..8: level b < 8 holds harmonics 1..2^b, level 8 all of them. */
using LevelRows = std::vector<double>; ///< [level][sample of the cycle]

/** The samples of the cycle that one pass of `levelRows` takes for all its spectra. */
constexpr int tile = 64;
static_assert (Sets::cycleLength % tile == 0);

/** Adds harmonics first..last of every spectrum to its sums (`tile` each) over
    the tile of the cycle from `start`. */
[[gnu::always_inline]] inline void addHarmonicsRun (
    const std::vector<Spectrum>& spectra, const Basis& basis, int start, int first, int last, double* sums) noexcept
{
    for (int n = first; n <= last; ++n)
    {
        const double* c = &basis.cosine[static_cast<size_t> (n * Sets::cycleLength + start)];
        const double* s = &basis.sine[static_cast<size_t> (n * Sets::cycleLength + start)];
        for (size_t j = 0; j < spectra.size(); ++j)
        {
            // x = Re(z e^(i phi)) = Re z cos phi - Im z sin phi.
            const double a = spectra[j][static_cast<size_t> (n)].real();
            const double b = -spectra[j][static_cast<size_t> (n)].imag();
            double* sum = sums + j * tile;
            for (int k = 0; k < tile; ++k)
                sum[k] += a * c[k] + b * s[k];
        }
    }
}

[[gnu::noinline]] void addHarmonicsBaseline (
    const std::vector<Spectrum>& spectra, const Basis& basis, int start, int first, int last, double* sums) noexcept
{
    addHarmonicsRun (spectra, basis, start, first, last, sums);
}

#if defined(__x86_64__) && defined(__GNUC__)
/** The same sums in AVX instructions: separate multiplies and adds, no fused
    multiply-adds, so every value is the baseline's bit for bit. */
[[gnu::target ("avx")]] [[gnu::noinline]] void addHarmonicsWide (
    const std::vector<Spectrum>& spectra, const Basis& basis, int start, int first, int last, double* sums) noexcept
{
    addHarmonicsRun (spectra, basis, start, first, last, sums);
}
#endif

void addHarmonics (
    const std::vector<Spectrum>& spectra, const Basis& basis, int start, int first, int last, double* sums) noexcept
{
#if defined(__x86_64__) && defined(__GNUC__)
    static const bool wide = __builtin_cpu_supports ("avx") != 0;
    if (wide)
    {
        addHarmonicsWide (spectra, basis, start, first, last, sums);
        return;
    }
#endif
    addHarmonicsBaseline (spectra, basis, start, first, last, sums);
}

/** The level rows of several spectra in one pass over the basis. Each sample
    of each spectrum is summed harmonic by harmonic in ascending order, as a
    lone spectrum's would be, so the values do not depend on how many are
    taken together. The cycle is walked in tiles, so that a tile of the basis
    is read once for all the spectra while their sums stay in the cache. */
std::vector<LevelRows> levelRows (const std::vector<Spectrum>& spectra, const Basis& basis)
{
    const size_t count = spectra.size();
    std::vector<LevelRows> rows (count, LevelRows (static_cast<size_t> (levelCount * Sets::cycleLength)));
    std::vector<double> sums (count * tile);

    for (int start = 0; start < Sets::cycleLength; start += tile)
    {
        std::fill (sums.begin(), sums.end(), 0.0);
        int n = 1;
        for (int level = 0; level < levelCount; ++level)
        {
            const int last = level < Sets::bandCount ? (1 << level) : fullHarmonics;
            addHarmonics (spectra, basis, start, n, last, sums.data());
            n = last + 1;
            for (size_t j = 0; j < count; ++j)
                std::copy (sums.begin() + static_cast<std::ptrdiff_t> (j * tile),
                           sums.begin() + static_cast<std::ptrdiff_t> ((j + 1) * tile),
                           rows[j].begin() + level * Sets::cycleLength + start);
        }
    }
    return rows;
}

/** The largest magnitude of a row. The maximum of finite values does not
    depend on the order they are taken in, so four running maxima (which the
    compiler can keep in vector lanes) give the value one would. */
double peakOf (const double* row) noexcept
{
    static_assert (Sets::cycleLength % 4 == 0);
    std::array<double, 4> peaks{};
    for (int k = 0; k < Sets::cycleLength; k += 4)
        for (size_t lane = 0; lane < peaks.size(); ++lane)
            peaks[lane] = std::max (peaks[lane], std::abs (row[k + static_cast<int> (lane)]));
    return std::max (std::max (peaks[0], peaks[1]), std::max (peaks[2], peaks[3]));
}

/** Every anchor's spectrum scaled so that its full wave peaks at 1: neighbours crossfade at like levels. */
std::vector<Spectrum> unitAnchorSpectra (const Basis& basis)
{
    std::vector<Spectrum> spectra;
    spectra.reserve (anchors.size());
    for (const auto& anchor : anchors)
        spectra.push_back (anchorSpectrum (anchor));

    const auto rows = levelRows (spectra, basis);
    for (size_t j = 0; j < spectra.size(); ++j)
    {
        const double peak = peakOf (&rows[j][static_cast<size_t> (Sets::bandCount * Sets::cycleLength)]);
        for (auto& v : spectra[j])
            v /= peak;
    }
    return spectra;
}

/** The profile's output stage at harmonic n of a wave at hz. */
std::complex<double> profileResponse (const Profile& profile, double harmonicHz)
{
    const std::complex<double> i (0.0, 1.0);
    std::complex<double> h = 1.0 / (1.0 + i * (harmonicHz / profile.firstPoleHz));
    if (profile.secondPoleHz > 0.0)
        h /= 1.0 + i * (harmonicHz / profile.secondPoleHz);
    const std::complex<double> coupling = i * (harmonicHz / profile.couplingHz);
    return h * coupling / (1.0 + coupling);
}

/** x in int16 units, rounded half away from zero and held to the int16 range.
    Limiting before rounding gives the same value as after, since both bounds
    are whole numbers; the fraction left by truncation is exact. */
int16_t toSample (double x) noexcept
{
    const double limited = std::clamp (x * 32768.0, -32768.0, 32767.0);
    const auto whole = static_cast<int> (limited);
    const double fraction = limited - whole;
    // Without branches: which way a sample rounds is as good as random.
    return static_cast<int16_t> (whole + static_cast<int> (fraction >= 0.5) - static_cast<int> (fraction <= -0.5));
}

/** The anchors a position crossfades: the last anchor at or before it, the next one and the weight of the next. */
struct AnchorPair
{
    size_t lower;
    size_t upper;
    double weight;
};

AnchorPair anchorsAt (int position) noexcept
{
    size_t j = 0;
    while (j + 1 < anchors.size() && anchors[j + 1].position <= position)
        ++j;
    if (j + 1 == anchors.size() || anchors[j].position == position)
        return { j, j, 0.0 };
    const double span = anchors[j + 1].position - anchors[j].position;
    return { j, j + 1, (position - anchors[j].position) / span };
}

void buildProfileRegister (int set, int reg, const std::vector<Spectrum>& unitAnchors, const Basis& basis, int16_t* out)
{
    const Profile& profile = profiles[static_cast<size_t> (set)];
    const double hz = Sets::referenceHz[static_cast<size_t> (reg)];

    std::vector<Spectrum> shaped (anchors.size(), Spectrum (fullHarmonics + 1));
    for (size_t j = 0; j < anchors.size(); ++j)
        for (int n = 1; n <= fullHarmonics; ++n)
        {
            const auto k = static_cast<size_t> (n);
            const auto wave = unitAnchors[j][k] + profile.leak * unitAnchors[leakAnchor][k];
            shaped[j][k] = wave * profileResponse (profile, n * hz);
        }
    const auto anchorRows = levelRows (shaped, basis);

    std::vector<double> mixed (static_cast<size_t> (levelCount * Sets::cycleLength));
    for (int position = 0; position < Sets::positionCount; ++position)
    {
        const auto pair = anchorsAt (position);
        const auto& a = anchorRows[pair.lower];
        const auto& b = anchorRows[pair.upper];
        for (size_t k = 0; k < mixed.size(); ++k)
            mixed[k] = a[k] + (b[k] - a[k]) * pair.weight;

        // A cut series can overshoot the full wave (a square's fundamental
        // alone stands 4 / pi above the square): the loudest level peaks at 0.95.
        double peak = 0.0;
        for (int level = 0; level < levelCount; ++level)
            peak = std::max (peak, peakOf (&mixed[static_cast<size_t> (level * Sets::cycleLength)]));
        const double gain = peakLevel / peak;
        for (int band = 0; band < Sets::bandCount; ++band)
        {
            int16_t* row = out + Sets::flatIndex (set, reg, position, band, 0);
            const double* source = &mixed[static_cast<size_t> (band * Sets::cycleLength)];
            for (int k = 0; k < Sets::cycleLength; ++k)
                row[k] = toSample (source[k] * gain);
            row[Sets::cycleLength] = row[0];
        }
    }
}

WaveFundamentalTable fundamentals;

/** Harmonic 1 of position 0, band level 0, of every set and register. 2^-23 =
    2 / 512 / 32768: the Fourier weight of one of 512 samples in int16 units. */
void extractFundamentals (const Sets& sets) noexcept
{
    constexpr double weight = 1.0 / 8388608.0;
    for (int set = 0; set < Sets::setCount; ++set)
        for (int reg = 0; reg < Sets::registerCount; ++reg)
        {
            const int16_t* row = sets.row (set, reg, 0, 0);
            double c = 0.0, s = 0.0;
            for (int k = 0; k < Sets::cycleLength; ++k)
            {
                const double a = row[k];
                const double t = static_cast<double> (k) / Sets::cycleLength;
                c += static_cast<double> (lookupSine (t + 0.25)) * a * weight;
                s += static_cast<double> (lookupSine (t)) * a * weight;
            }
            auto& f = fundamentals[static_cast<size_t> (set)][static_cast<size_t> (reg)];
            f.cosine = static_cast<float> (c);
            f.sine = static_cast<float> (s);
        }
}

struct WaveSetStorage
{
    std::vector<int16_t> values;
    BuiltInWaveSets sets;

    WaveSetStorage()
        : values (Sets::valueCount)
    {
        const Basis basis;
        const auto unitAnchors = unitAnchorSpectra (basis);

        for (int set = 0; set < Sets::setCount; ++set)
            for (int reg = 0; reg < Sets::registerCount; ++reg)
                buildProfileRegister (set, reg, unitAnchors, basis, values.data());

        sets.values = values.data();
        extractFundamentals (sets);
    }
};

} // namespace

const BuiltInWaveSets& getBuiltInWaveSets() noexcept
{
    static const WaveSetStorage storage;
    return storage.sets;
}

void computeBuiltInWaveFundamentals() noexcept
{
    getBuiltInWaveSets();
}

const WaveFundamentalTable& builtInWaveFundamentals() noexcept
{
    return fundamentals;
}

} // namespace velmor
