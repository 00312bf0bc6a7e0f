/*
 * Colours a signal with a bank of tuned resonators, either six modal bands in double or eight
 * state variable filters in float, and blends the result with the input by mix. process is the
 * reference: it takes one stereo frame, brings rate and coefficients up to date when something
 * changed, then steps both channels. The run functions send their first sample through process and
 * the rest through faster loops that repeat its arithmetic. A mono run steps the left channel
 * alone and sets rightFollowsLeft, a debt that the next process call pays by copying the left
 * states across before it filters.
 */
#include "engine/sources/SampleResonatorBank.h"
#include "engine/sources/SampleResonatorRuns.h"

#include "engine/sources/FloatFlush.h"
#include "engine/sources/SampleResonatorForms.h"
#include "engine/sources/SampleResonatorWideRuns.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <numbers>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace velmor
{

namespace
{
/** No band is tuned above 0.45 of the rate, well clear of Nyquist. */
constexpr double highestBandFraction = 0.45;
/** The six-band resonators reach down to 1 Hz, the eight-band ones to 20 Hz. */
constexpr double lowestModalHz = 1.0;
// A floor and a ceiling apply to each band: at 48000 Hz the ceiling is 21600 Hz, and bands pushed
// past it pile up there.
constexpr double lowestBandHz = 20.0;
/** Six-band Q runs 1..1000 on an expm1 curve of this steepness. */
constexpr double modalQualityCurve = 5.0;
// Resonance 0 gives Q 1, 1 gives 1000, and 0.5 about 76.8, so most of the range lies near the top
// of the control.
constexpr double modalQualitySpan = 999.0;
/** Eight-band Q runs 0.5..50 on the square of the resonance. */
constexpr float bandQualitySpan = 49.5f;
// Resonance 0.5 gives 49.5 * 0.25 + 0.5 = 12.875.
constexpr float lowestBandQuality = 0.5f;
using resonatorsteps::bandSumScale;
using resonatorsteps::modalStateFloor;

// Ends a decaying ring at exactly 0 instead of letting it shrink on through ever smaller values. A
// NaN fails the comparison and passes through unchanged.
double flushState (double x) noexcept
{
    return std::abs (x) < modalStateFloor ? 0.0 : x;
}
} // namespace

std::array<std::array<StateVariableFilter, SampleResonatorBank::svfBandCount>, SampleResonatorBank::channelCount>
SampleResonatorBank::makeBandFilters() noexcept
{
    // Band-pass has to be set on every filter, since the run loops refuse a bank in which one has
    // another mode.
    std::array<std::array<StateVariableFilter, svfBandCount>, channelCount> filters{};
    for (auto& channel : filters)
        for (auto& f : channel)
            f.mode = StateVariableFilter::bandPass;
    return filters;
}

double
SampleResonatorBank::modalFrequency (int k, double frequencyHz, double rate, float coarse, float inharmonicity) noexcept
{
    // Used as an exponent on the partial's ratio: inharmonicity 0 gives 1 and leaves the ratios
    // alone, 0.5 gives 2 and would turn a ratio of 3 into 9. A ratio of 1 stays put at any
    // setting.
    const double stretch = std::exp2 (2.0 * static_cast<double> (inharmonicity));
    const double transpose = std::exp2 (static_cast<double> (coarse) / 12.0);
    const double ratio = partialRatios[static_cast<size_t> (std::clamp (k, 0, modalBandCount - 1))];
    return std::clamp (std::pow (ratio, stretch) * transpose * frequencyHz, lowestModalHz, highestBandFraction * rate);
}

double
SampleResonatorBank::bandFrequency (int i, double frequencyHz, double rate, float coarse, float inharmonicity) noexcept
{
    const double transpose = std::exp2 (static_cast<double> (coarse) / 12.0);
    // Grows with the band's index, so band 0 does not move. At inharmonicity 1, band 4 gets
    // 2^(4/8), about 1.414: over a 100 Hz note it sits near 707 Hz instead of 500. The product is
    // a double, so the division by the band count keeps its fraction.
    const double stretch = std::exp2 (static_cast<double> (inharmonicity) * i / svfBandCount);
    return std::clamp (stretch * (i + 1) * transpose * frequencyHz, lowestBandHz, highestBandFraction * rate);
}

double SampleResonatorBank::modalQuality (float resonance) noexcept
{
    return std::expm1 (modalQualityCurve * resonance) / std::expm1 (modalQualityCurve) * modalQualitySpan + 1.0;
}

float SampleResonatorBank::bandQuality (float resonance) noexcept
{
    return bandQualitySpan * resonance * resonance + lowestBandQuality;
}

void SampleResonatorBank::clearStates() noexcept
{
    // process sets statesHeld as soon as it is about to filter, so while it is false there is
    // nothing to clear and repeated calls cost nothing.
    if (!statesHeld)
        return;
    statesHeld = false;
    // Both channels are zeroed below and so match already; no copy is owed.
    rightFollowsLeft = false;
    for (auto& channel : modalResonators)
        for (auto& r : channel)
            r.ic1 = r.ic2 = 0.0;
    for (auto& channel : bandFilters)
        for (auto& f : channel)
            f.reset();
}

void SampleResonatorBank::setModel (bool harmonic) noexcept
{
    if (harmonic == harmonicModel)
        return;
    harmonicModel = harmonic;
    // No played frequency equals -1, so the next process call recomputes. updateCoefficients fills
    // in the active model only, and without this the newly chosen one would run on old
    // coefficients.
    lastFrequency = -1.0;
    // The model not in use stands still, so its old ring would otherwise resume when it is chosen
    // again.
    clearStates();
}

void SampleResonatorBank::updateCoefficients (double frequencyHz, double rate) noexcept
{
    if (harmonicModel)
    {
        const double q = modalQuality (resonance);
        const double stretch = std::exp2 (2.0 * static_cast<double> (inharmonicity));
        for (int k = 0; k < modalBandCount; ++k)
        {
            const double f = modalFrequency (k, frequencyHz, rate, coarse, inharmonicity);
            // The tangent places the band exactly at f in the discrete filter. The 0.45 ceiling on
            // f keeps the angle at or below 0.45 pi, short of pi / 2 where the tangent runs away.
            const double g = std::tan (std::numbers::pi * f / rate);
            ModalResonator coefficients;
            // 1 / q is the damping: a higher Q makes it smaller and the band rings longer. a2 and
            // a3 build on this value, so the three are computed in this order.
            coefficients.a1 = 1.0 / ((1.0 / q + g) * g + 1.0);
            coefficients.a2 = coefficients.a1 * g;
            coefficients.a3 = coefficients.a2 * g;
            // Higher partials are quieter, and the division by the band count keeps the sum in
            // range. An upward stretch lowers the level further (inharmonicity 0.5 halves it),
            // while the max stops a downward one from raising it.
            coefficients.gain =
                1.0 / (partialRatios[static_cast<size_t> (k)] * modalBandCount * std::max (stretch, 1.0));
            for (auto& channel : modalResonators)
            {
                // Copied field by field to leave ic1 and ic2 alone: a sounding band keeps ringing
                // through a change of pitch or setting. Assigning the whole struct would cut it
                // off.
                auto& r = channel[static_cast<size_t> (k)];
                r.a1 = coefficients.a1;
                r.a2 = coefficients.a2;
                r.a3 = coefficients.a3;
                r.gain = coefficients.gain;
            }
        }
    }
    else
    {
        const float q = bandQuality (resonance);
        for (int i = 0; i < svfBandCount; ++i)
        {
            const auto f = static_cast<float> (bandFrequency (i, frequencyHz, rate, coarse, inharmonicity));
            for (auto& channel : bandFilters)
                channel[static_cast<size_t> (i)].setParameters (f, q);
        }
    }

    // Remembers what the coefficients were made from; process compares against these four values
    // to decide on the next update.
    lastCoarse = coarse;
    lastResonance = resonance;
    lastInharmonicity = inharmonicity;
    lastFrequency = frequencyHz;
}

double SampleResonatorBank::processModal (int channel, double x) noexcept
{
    double sum = 0.0;
    for (auto& r : modalResonators[static_cast<size_t> (channel)])
    {
        // bp and lp are both worked out from the old ic1 and ic2 before either is overwritten.
        // Moving a state update up would change the filter.
        const double v = x - r.ic2;
        const double bp = r.a1 * r.ic1 + r.a2 * v;
        const double lp = r.ic2 + r.a2 * r.ic1 + r.a3 * v;
        r.ic1 = flushState (2.0 * bp - r.ic1);
        r.ic2 = flushState (2.0 * lp - r.ic2);
        sum += bp * r.gain;
    }
    return sum;
}

float SampleResonatorBank::processBands (int channel, float x) noexcept
{
    float sum = 0.0f;
    // Summed in float from band 0 upward; the SSE2 run adds in the same order, since another order
    // could round differently.
    for (auto& f : bandFilters[static_cast<size_t> (channel)])
        sum += f.processSample (x);
    return sum;
}

void SampleResonatorBank::process (float& left, float& right, double frequencyHz, double renderRate) noexcept
{
    // Leaves before anything moves: the samples pass untouched and the states freeze until mix is
    // raised again.
    if (mix == 0.0f)
        return;

    statesHeld = true;
    // Must come before any filtering, because after a mono run the right channel's states are out
    // of date.
    if (rightFollowsLeft)
        takeLeftStatesRight();
    // States from another rate do not fit the new one, so the modal ones are zeroed. This comes
    // before the coefficient test, which the -1 below then forces, as the coefficients depend on
    // the rate.
    if (renderRate != lastSampleRate)
    {
        lastSampleRate = renderRate;
        for (auto& channel : modalResonators)
            for (auto& r : channel)
                r.ic1 = r.ic2 = 0.0;
        for (auto& channel : bandFilters)
            for (auto& f : channel)
            {
                f.setSampleRate (std::max (renderRate, 1.0));
                f.mode = StateVariableFilter::bandPass;
            }
        lastFrequency = -1.0;
    }

    // Exact comparisons, so even a tiny move recomputes every band with its tangents and powers,
    // while steady settings cost four compares a frame.
    if (frequencyHz != lastFrequency || coarse != lastCoarse || resonance != lastResonance ||
        inharmonicity != lastInharmonicity)
        updateCoefficients (frequencyHz, renderRate);

    const double wet = mix;
    float* pair[channelCount] = { &left, &right };
    for (int c = 0; c < channelCount; ++c)
    {
        // The flushed copy feeds the filters and the raw input the dry part. With mix 0.25, input
        // 0.8 and a resonated 0.4, the output is (0.4 - 0.8) * 0.25 + 0.8 = 0.7.
        const float input = *pair[c];
        const float x = flushFloat (input);
        double out = 0.0;
        if (harmonicModel)
            out = (processModal (c, x) - input) * wet + input;
        else
            out = (static_cast<double> (bandSumScale * processBands (c, x)) - input) * wet + input;
        *pair[c] = flushFloat (static_cast<float> (out));
    }
}

void SampleResonatorBank::takeLeftStatesRight() noexcept
{
    rightFollowsLeft = false;
    // States are enough for the modal bands, since updateCoefficients writes both channels'
    // coefficients each time. The filters are copied whole.
    for (size_t k = 0; k < modalResonators[1].size(); ++k)
    {
        modalResonators[1][k].ic1 = modalResonators[0][k].ic1;
        modalResonators[1][k].ic2 = modalResonators[0][k].ic2;
    }
    bandFilters[1] = bandFilters[0];
}

namespace
{
// Stricter than ==: 0.0 and -0.0 count as different, and two NaNs with the same bits as equal. A
// needless mismatch merely costs the slower two-channel path.
bool sameBits (double a, double b) noexcept
{
    return std::bit_cast<uint64_t> (a) == std::bit_cast<uint64_t> (b);
}

bool sameBits (float a, float b) noexcept
{
    return std::bit_cast<uint32_t> (a) == std::bit_cast<uint32_t> (b);
}

bool sameFilter (const StateVariableFilter& a, const StateVariableFilter& b) noexcept
{
    // Takes in settings, mode and validity as well as the states, so that a match means the two
    // filters are interchangeable from here on.
    return sameBits (a.ic1eq, b.ic1eq) && sameBits (a.ic2eq, b.ic2eq) && sameBits (a.a1, b.a1) &&
           sameBits (a.a2, b.a2) && sameBits (a.a3, b.a3) && sameBits (a.k, b.k) && sameBits (a.cutoff, b.cutoff) &&
           sameBits (a.q, b.q) && sameBits (a.sampleRate, b.sampleRate) && a.mode == b.mode &&
           a.parametersValid == b.parametersValid;
}

#if defined(__SSE2__)
using resonatorsteps::flushFloats4;

/** flushState on two lanes: a magnitude below the floor becomes 0. */
inline __m128d flushStates2 (__m128d x) noexcept
{
    // Clearing the sign bit gives the magnitude. The mask then blanks the small lanes to +0, as
    // the scalar form returns, and a NaN lane is kept here too.
    const __m128d magnitude = _mm_andnot_pd (_mm_set1_pd (-0.0), x);
    return _mm_andnot_pd (_mm_cmplt_pd (magnitude, _mm_set1_pd (modalStateFloor)), x);
}
#endif
} // namespace

namespace
{
/** Both channels hold the same states and coefficients, bit for bit. */
bool rightMatchesLeft (const SampleResonatorBank& bank) noexcept
{
    // Covers both models, also the one not in use, because the later copy to the right overwrites
    // both.
    const auto& modalResonators = bank.modalResonators;
    const auto& bandFilters = bank.bandFilters;
    for (size_t k = 0; k < modalResonators[0].size(); ++k)
    {
        const auto& a = modalResonators[0][k];
        const auto& b = modalResonators[1][k];
        if (!sameBits (a.ic1, b.ic1) || !sameBits (a.ic2, b.ic2) || !sameBits (a.a1, b.a1) || !sameBits (a.a2, b.a2) ||
            !sameBits (a.a3, b.a3) || !sameBits (a.gain, b.gain))
            return false;
    }
    for (size_t i = 0; i < bandFilters[0].size(); ++i)
        if (!sameFilter (bandFilters[0][i], bandFilters[1][i]))
            return false;
    return true;
}
} // namespace

namespace
{
/** One channel's frames [k, frames) of a run in which the rate, the played
    frequency and the settings stand (the first sample of the run went
    through process): the channel's states step as process steps them.
    False, with nothing done, where no run form serves (the eight bands not
    all band-pass, or no SSE2). */
bool runChannel (std::array<ModalResonator, SampleResonatorBank::modalBandCount>& bands,
                 std::array<StateVariableFilter, SampleResonatorBank::svfBandCount>& filters,
                 bool harmonicModel,
                 float* samples,
                 int k,
                 int frames,
                 double wet) noexcept
{
    constexpr auto modalBandCount = static_cast<size_t> (SampleResonatorBank::modalBandCount);
    constexpr auto svfBandCount = static_cast<size_t> (SampleResonatorBank::svfBandCount);
    // Band-pass mode throughout (the bank never sets another).
    bool allBandPass = true;
    for (const auto& f : filters)
        allBandPass = allBandPass && f.mode == StateVariableFilter::bandPass;
#if VELMOR_RESONATOR_WIDE
    // Preferred where the build has the wide forms and the flag allows them; otherwise the SSE2
    // loops below do the work.
    if (sampleResonatorWideRuns && (harmonicModel || allBandPass))
    {
        if (harmonicModel)
            runModalWide (bands, samples, k, frames, wet);
        else
            runBandsWide (filters, samples, k, frames, wet);
        return true;
    }
#endif
#if defined(__SSE2__)
    if (harmonicModel)
    {
        // Six resonators as three pairs: register p holds band 2p in its low lane and 2p + 1 in
        // its high one. _mm_set_pd takes the high lane first, hence r1 before r0. The states live
        // here for the whole run.
        __m128d ic1[3], ic2[3], a1[3], a2[3], a3[3];
        double gains[modalBandCount];
        for (size_t p = 0; p < 3; ++p)
        {
            const auto& r0 = bands[2 * p];
            const auto& r1 = bands[2 * p + 1];
            ic1[p] = _mm_set_pd (r1.ic1, r0.ic1);
            ic2[p] = _mm_set_pd (r1.ic2, r0.ic2);
            a1[p] = _mm_set_pd (r1.a1, r0.a1);
            a2[p] = _mm_set_pd (r1.a2, r0.a2);
            a3[p] = _mm_set_pd (r1.a3, r0.a3);
            gains[2 * p] = r0.gain;
            gains[2 * p + 1] = r1.gain;
        }
        const __m128d two = _mm_set1_pd (2.0);
        for (; k < frames; ++k)
        {
            const float input = samples[k];
            const __m128d x = _mm_set1_pd (static_cast<double> (flushFloat (input)));
            // The band outputs go through memory so that they can be weighted and summed one at a
            // time from band 0, in processModal's order and with its rounding.
            double bp[modalBandCount];
            for (size_t p = 0; p < 3; ++p)
            {
                // processModal's steps on two resonators at once.
                const __m128d v = _mm_sub_pd (x, ic2[p]);
                const __m128d b = _mm_add_pd (_mm_mul_pd (a1[p], ic1[p]), _mm_mul_pd (a2[p], v));
                const __m128d l = _mm_add_pd (_mm_add_pd (ic2[p], _mm_mul_pd (a2[p], ic1[p])), _mm_mul_pd (a3[p], v));
                ic1[p] = flushStates2 (_mm_sub_pd (_mm_mul_pd (two, b), ic1[p]));
                ic2[p] = flushStates2 (_mm_sub_pd (_mm_mul_pd (two, l), ic2[p]));
                _mm_storeu_pd (bp + 2 * p, b);
            }
            double sum = 0.0;
            for (size_t i = 0; i < modalBandCount; ++i)
                sum += bp[i] * gains[i];
            samples[k] = flushFloat (static_cast<float> ((sum - input) * wet + input));
        }
        // Puts the states back for the next run or process call, low lane to the even band and
        // high lane to the odd one. The coefficients did not change.
        for (size_t p = 0; p < 3; ++p)
        {
            _mm_storel_pd (&bands[2 * p].ic1, ic1[p]);
            _mm_storeh_pd (&bands[2 * p + 1].ic1, ic1[p]);
            _mm_storel_pd (&bands[2 * p].ic2, ic2[p]);
            _mm_storeh_pd (&bands[2 * p + 1].ic2, ic2[p]);
        }
        return true;
    }

    if (allBandPass)
    {
        // Turns eight filter structs into five rows, one per field, that load straight into
        // registers. A row is 32 bytes, so each half of it keeps the 16-byte alignment that
        // _mm_load_ps requires.
        alignas (16) float lanes[5][svfBandCount];
        for (size_t i = 0; i < svfBandCount; ++i)
        {
            lanes[0][i] = filters[i].ic1eq;
            lanes[1][i] = filters[i].ic2eq;
            lanes[2][i] = filters[i].a1;
            lanes[3][i] = filters[i].a2;
            lanes[4][i] = filters[i].a3;
        }
        __m128 ic1[2], ic2[2], a1[2], a2[2], a3[2];
        for (size_t h = 0; h < 2; ++h)
        {
            ic1[h] = _mm_load_ps (lanes[0] + 4 * h);
            ic2[h] = _mm_load_ps (lanes[1] + 4 * h);
            a1[h] = _mm_load_ps (lanes[2] + 4 * h);
            a2[h] = _mm_load_ps (lanes[3] + 4 * h);
            a3[h] = _mm_load_ps (lanes[4] + 4 * h);
        }
        const __m128 two = _mm_set1_ps (2.0f);
        for (; k < frames; ++k)
        {
            const float input = samples[k];
            const __m128 x = _mm_set1_ps (flushFloat (input));
            // Hides the parameter of the same name: within this loop bands means the eight filter
            // outputs, not the modal resonators.
            alignas (16) float bands[svfBandCount];
            for (size_t h = 0; h < 2; ++h)
            {
                // processSample's band-pass steps on four filters at once.
                const __m128 diff = _mm_sub_ps (x, ic2[h]);
                const __m128 band = _mm_add_ps (_mm_mul_ps (a1[h], ic1[h]), _mm_mul_ps (a2[h], diff));
                const __m128 low =
                    _mm_add_ps (_mm_add_ps (ic2[h], _mm_mul_ps (a2[h], ic1[h])), _mm_mul_ps (a3[h], diff));
                ic1[h] = flushFloats4 (_mm_sub_ps (_mm_mul_ps (two, band), ic1[h]));
                ic2[h] = flushFloats4 (_mm_sub_ps (_mm_mul_ps (two, low), ic2[h]));
                // The output is flushed here, but the state updates above use the unflushed band.
                _mm_store_ps (bands + 4 * h, flushFloats4 (band));
            }
            float sum = 0.0f;
            for (size_t i = 0; i < svfBandCount; ++i)
                sum += bands[i];
            samples[k] =
                flushFloat (static_cast<float> ((static_cast<double> (bandSumScale * sum) - input) * wet + input));
        }
        for (size_t h = 0; h < 2; ++h)
        {
            _mm_store_ps (lanes[0] + 4 * h, ic1[h]);
            _mm_store_ps (lanes[1] + 4 * h, ic2[h]);
        }
        for (size_t i = 0; i < svfBandCount; ++i)
        {
            filters[i].ic1eq = lanes[0][i];
            filters[i].ic2eq = lanes[1][i];
        }
        return true;
    }
#endif
    // Each path that touches samples or states has returned true by now, so the caller can start
    // its own loop from the same k.
    return false;
}
} // namespace

void SampleResonatorBank::processMonoRun (float* samples, int frames, double frequencyHz, double renderRate) noexcept
{
    // An empty run has to stop here, since samples[0] is read without a further test.
    if (mix == 0.0f || frames <= 0)
        return;

    // The right channel may be left out only while it holds what the left
    // holds: then the same inputs take both through the same steps.
    if (!rightFollowsLeft && statesHeld && !rightMatchesLeft (*this))
    {
        // Both channels get the same sample and the right output is dropped, but its states still
        // advance. Once they have come to match the left's, a later run can take the short way.
        for (int k = 0; k < frames; ++k)
        {
            float left = samples[k];
            float right = left;
            process (left, right, frequencyHz, renderRate);
            samples[k] = left;
        }
        return;
    }

    // The first sample of process: the rate and the coefficients. The rest
    // of the run sees the same rate, frequency and settings, so neither
    // changes again (an update would recompute the same values).
    {
        float left = samples[0];
        float right = left;
        process (left, right, frequencyHz, renderRate);
        samples[0] = left;
    }
    // Set after process, which clears the flag when it copies. From the second sample on the right
    // states lag behind, until the next process call catches them up.
    rightFollowsLeft = true;

    const double wet = mix;
    // Starts at 1 because sample 0 is already done; a run of one frame has nothing left to do.
    if (runChannel (modalResonators[0], bandFilters[0], harmonicModel, samples, 1, frames, wet))
        return;
    int k = 1;
    // The left channel alone, step for step as process takes it.
    for (; k < frames; ++k)
    {
        const float input = samples[k];
        const float x = flushFloat (input);
        double out = 0.0;
        if (harmonicModel)
            out = (processModal (0, x) - input) * wet + input;
        else
            out = (static_cast<double> (bandSumScale * processBands (0, x)) - input) * wet + input;
        samples[k] = flushFloat (static_cast<float> (out));
    }
}

void processStereoResonatorRun (
    SampleResonatorBank& bank, float* left, float* right, int frames, double frequencyHz, double renderRate) noexcept
{
    if (bank.mix == 0.0f || frames <= 0)
        return;

    // The first sample of process: the rate, the coefficients and a right
    // channel that followed the left. The rest of the run sees the same rate,
    // frequency and settings, and the two channels share no state after it.
    bank.process (left[0], right[0], frequencyHz, renderRate);
    const double wet = bank.mix;
    // Checked for both channels before either runs. Were the left to run and the right then
    // refuse, the loop at the end would filter the left samples a second time.
    const auto allBandPass = [] (const auto& filters)
    {
        bool all = true;
        for (const auto& f : filters)
            all = all && f.mode == StateVariableFilter::bandPass;
        return all;
    };
#if VELMOR_RESONATOR_WIDE
    // The two channels' six-band recurrences are independent: stepped side
    // by side, each hides the other's latency.
    if (bank.harmonicModel && sampleResonatorWideRuns)
    {
        runModalWidePair ({ &bank.modalResonators[0], left, wet }, { &bank.modalResonators[1], right, wet }, 1, frames);
        return;
    }
#endif
    // Both channels pass the same test, so either both run or neither does.
    if (bank.harmonicModel || (allBandPass (bank.bandFilters[0]) && allBandPass (bank.bandFilters[1])))
    {
        // If the left call returns false, it has changed nothing and the right one is not tried,
        // so the frame loop below can still take the whole rest.
        if (runChannel (bank.modalResonators[0], bank.bandFilters[0], bank.harmonicModel, left, 1, frames, wet) &&
            runChannel (bank.modalResonators[1], bank.bandFilters[1], bank.harmonicModel, right, 1, frames, wet))
            return;
    }
    // The fallback sends each remaining frame through process, whose rate and settings tests find
    // nothing new.
    for (int k = 1; k < frames; ++k)
        bank.process (left[k], right[k], frequencyHz, renderRate);
}

} // namespace velmor
