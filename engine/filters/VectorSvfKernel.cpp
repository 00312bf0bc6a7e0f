/*
 * Turns a cutoff, a resonance, a response and a section count into one Q for both state-variable
 * sections and one output gain. design interpolates a table of measured points at resonance 0,
 * 0.3, 0.6 and 0.9; closed formulas carry the steep part of each curve, so the table only has to
 * correct them. prepare must come first, since the cutoff limit depends on its rate and the caches
 * it unsets force the next design to compute.
 */
#include "engine/filters/VectorSvfKernel.h"

#include "engine/filters/FilterBitEquality.h"
#include "engine/filters/FilterKernelLimits.h"

#include <algorithm>
#include <cmath>

namespace velmor
{
namespace
{

constexpr double pointSpacingPercent = 30.0; // the table's points lie 0.3 apart in resonance
constexpr int lastBand = 2;                  // bands 0..2 between the four points
constexpr double maximumNominalResonance = 0.995;
constexpr double maximumSectionQ = 50.0;
constexpr double levelReferenceSlope = 4.0; // the nominal peak grows as 4 r + 1

double lerp (double a, double b, double t) noexcept
{
    return a + (b - a) * t;
}

/** The Q a resonance asks for before the table's correction; two sections
    share the resonance between them. */
double nominalQ (double resonance, double sectionCount) noexcept
{
    return 0.5 / (1.0 - std::pow (std::min (resonance, maximumNominalResonance) / sectionCount, 0.25));
}

double referenceLevelDb (double resonance) noexcept
{
    return 20.0 * std::log10 (levelReferenceSlope * resonance + 1.0);
}

} // namespace

const std::array<VectorSvfTuningRow, 6> vectorSvfTuning{ {
    { { { 0.5016287, -0.122581415 }, { 1.949249, -6.9931736 }, { 4.2375045, -10.780445 }, { 19.355038, -13.409603 } } },
    { { { 0.50073177, -0.19599262 }, { 1.310118, -7.051153 }, { 1.8152753, -10.904695 }, { 2.6589215, -13.70767 } } },
    { { { 0.52105975, -0.17409441 }, { 2.0379171, -7.157098 }, { 4.430769, -10.962921 }, { 20.24036, -13.604598 } } },
    { { { 0.5261239, -0.4069231 }, { 1.3874277, -7.435254 }, { 1.9202243, -11.300604 }, { 2.7968564, -14.053258 } } },
    { { { 0.5133164, -0.13187581 }, { 1.9964116, -7.075653 }, { 4.3409543, -10.876396 }, { 19.831522, -13.514592 } } },
    { { { 0.5127229, -0.21232118 }, { 1.3535022, -7.2536926 }, { 1.8743302, -11.12067 }, { 2.7241306, -13.863439 } } },
} };

void VectorSvfKernel::prepare (double rate) noexcept
{
    sampleRate = filterKernelLimits::rateOf (rate);
    for (auto& section : sections)
        section.setSampleRate (sampleRate);
    response = 3;
    cachedCutoffHz = -1.0f;
    cachedResonance = -1.0f;
    drive.invalidate();
}

void VectorSvfKernel::clearStates() noexcept
{
    for (auto& section : sections)
        section.reset();
}

void VectorSvfKernel::design (int newResponse, bool newTwoSections, float cutoffHz, float resonance) noexcept
{
    const int r = std::clamp (newResponse, 0, 2);
    const float fc = filterKernelLimits::cutoffOf (cutoffHz, sampleRate);
    const float q = filterKernelLimits::resonanceOf (resonance);
    if (r == response && newTwoSections == twoSections && fc == cachedCutoffHz && q == cachedResonance)
        return;
    response = r;
    twoSections = newTwoSections;
    cachedCutoffHz = fc;
    cachedResonance = q;

    const double sectionCount = newTwoSections ? 2.0 : 1.0;
    const double percent = static_cast<double> (q) * 100.0;
    // Resonance 0.45 gives band 1 and fraction 0.5, half-way between the points at 0.3 and 0.6.
    // Resonance 1 would give band 3, past the last pair, so it takes band 2 with the fraction held
    // at 1: above 0.9 the correction stays put while nominalQ goes on rising.
    const int band = std::min (static_cast<int> (percent / pointSpacingPercent), lastBand);
    const double fraction = std::clamp ((percent - pointSpacingPercent * band) / pointSpacingPercent, 0.0, 1.0);
    const double lowPoint = 0.3 * band;
    const double highPoint = lowPoint + 0.3;

    const auto& row = vectorSvfTuning[static_cast<std::size_t> (2 * r + (newTwoSections ? 1 : 0))];
    const auto& low = row[static_cast<std::size_t> (band)];
    const auto& high = row[static_cast<std::size_t> (band + 1)];

    // Interpolated as a logarithm, so that the correction moves by equal ratios. At a table point
    // nominalQ cancels and sectionQ is the table's own Q.
    const double correction = std::exp (lerp (std::log (low.qRatio / nominalQ (lowPoint, sectionCount)),
                                              std::log (high.qRatio / nominalQ (highPoint, sectionCount)),
                                              fraction));
    sectionQ = static_cast<float> (std::min (nominalQ (q, sectionCount) * correction, maximumSectionQ));

    // The reference is added before and taken off after, so only a nearly flat remainder is
    // interpolated: for LP with one section about -0.12, -0.14, -0.15 and -0.15 dB at the four
    // points.
    const double levelDb =
        lerp (low.levelDb + referenceLevelDb (lowPoint), high.levelDb + referenceLevelDb (highPoint), fraction);
    outputGain = static_cast<float> (std::pow (10.0, (levelDb - referenceLevelDb (q)) / 20.0));

    for (auto& section : sections)
    {
        section.mode = r;
        section.setParameters (fc, sectionQ);
    }
}

bool VectorSvfKernel::restsOnSilence() const noexcept
{
    // Section 2 counts even while twoSections is false, so states left in it make the answer
    // false.
    return sections[0].ic1eq == 0.0f && sections[0].ic2eq == 0.0f && sections[1].ic1eq == 0.0f &&
           sections[1].ic2eq == 0.0f;
}

bool VectorSvfKernel::sameAs (const VectorSvfKernel& other) const noexcept
{
    using filterBits::same;
    // A new field that can change the output or the next states needs its comparison here, or
    // kernels about to part would pass as twins.
    return same (sections[0], other.sections[0]) && same (sections[1], other.sections[1]) &&
           response == other.response && twoSections == other.twoSections &&
           same (cachedCutoffHz, other.cachedCutoffHz) && same (cachedResonance, other.cachedResonance) &&
           same (outputGain, other.outputGain) && drive.sameAs (other.drive) && same (sectionQ, other.sectionQ);
}

} // namespace velmor
