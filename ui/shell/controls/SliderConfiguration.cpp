/*
 * Bends a slider's travel to suit its parameter, picking the curve from the id and the unit.
 * Envelope and LFO times get a skewed range, six level sliders a decibel taper, and wide Hz or ms
 * knobs an inverse hyperbolic sine curve. Each configure function reads minimum, maximum and
 * interval from the slider and builds the new range from them, so the parameter's range must be in
 * place first. The precision curve goes only over a linear range, so it gives way to a skew or
 * taper installed before it.
 */
#include "ui/shell/controls/SliderConfiguration.h"

#include "ui/shell/controls/BindingRegistry.h"
#include "ui/shell/controls/PropertyKeys.h"

#include <array>
#include <cmath>

namespace velmor::ui
{
namespace
{
enum class TimeFamily
{
    none,
    envelopeTime,
    lfoDelay,
    lfoSlew,
    lfoRate
};

bool endsWithAny (const juce::String& id, std::initializer_list<const char*> endings)
{
    for (const auto* ending : endings)
        if (id.endsWith (ending))
            return true;
    return false;
}

// Matching is case-sensitive: "attackMs" does not end with "AttackMs", hence the exact names
// tested first. For example, "env3DecayMs" is an envelope time, "lfo2RateHz2" an LFO rate and
// "env5DecayMs" none.
TimeFamily classify (const juce::String& id)
{
    if (id == "attackMs" || id == "decayMs" || id == "releaseMs" || id == "ampEnvHoldMs" || id == "ampEnvDelayMs")
        return TimeFamily::envelopeTime;
    if ((id.startsWith ("env2") || id.startsWith ("env3") || id.startsWith ("env4")) &&
        endsWithAny (id, { "AttackMs", "HoldMs", "DecayMs", "ReleaseMs", "DelayMs" }))
        return TimeFamily::envelopeTime;
    if (!id.startsWith ("lfo"))
        return TimeFamily::none;
    if (endsWithAny (id, { "DelayMs", "FadeInMs", "DelayMsV7", "FadeInMsV7" }))
        return TimeFamily::lfoDelay;
    if (endsWithAny (id, { "SlewMs", "SlewMsV7" }))
        return TimeFamily::lfoSlew;
    if (endsWithAny (id, { "RateHz", "RateHz2", "RateV6" }))
        return TimeFamily::lfoRate;
    return TimeFamily::none;
}

/** The value each family puts at mid travel: 1 Hz for a rate, 10 ms for a slew,
    250 ms for envelope times and LFO delays. */
double familyCentre (TimeFamily family)
{
    switch (family)
    {
        case TimeFamily::lfoRate:
            return 1.0;
        case TimeFamily::lfoSlew:
            return 10.0;
        default:
            return 250.0;
    }
}

bool isReleaseTime (const juce::String& id)
{
    return id == "releaseMs" || id.endsWith ("ReleaseMs");
}

/** Whether the slider's current range maps travel to value linearly (within a
    millionth of its span), read through the slider before its range is replaced. */
bool isLinear (juce::Slider& slider)
{
    static constexpr double tolerance = 0.000001;
    const auto start = slider.getMinimum(), span = slider.getMaximum() - start;
    // Samples three inner points; on a range of 0 to 1000 each may be off by at most 0.001.
    for (const auto q : { 0.25, 0.5, 0.75 })
        if (std::abs (slider.proportionOfLengthToValue (q) - (start + span * q)) > span * tolerance)
            return false;
    return true;
}

/** The legal value of a linear range: the nearest step of its interval from its
    start, inside the range. */
double snapToLinearRange (double start, double end, double interval, double value)
{
    // Steps count from the start, not from zero: with start 20 and interval 0.5, 20.3 becomes
    // 20.5. Rounding can overshoot, as steps of 0.35 on 0 to 1 turn 1 into 1.05, so the clamp
    // comes last.
    if (interval > 0.0)
        value = start + interval * std::round ((value - start) / interval);
    return juce::jlimit (start, end, value);
}

// Strips trailing digits, then one capital V, so that the unit in the name can be tested as an
// ending: "RateHzV6" and "RateHz2" both give "RateHz".
juce::String withoutVersionSuffix (const juce::String& id)
{
    auto stem = id;
    while (stem.isNotEmpty() && juce::CharacterFunctions::isDigit (stem.getLastCharacter()))
        stem = stem.dropLastCharacters (1);
    if (stem.endsWithChar ('V'))
        stem = stem.dropLastCharacters (1);
    return stem;
}
} // namespace

void configureSliderForParameter (juce::Slider& slider, const juce::String& parameterId)
{
    if (const auto role = accentRoleForParameter (parameterId); role >= 0)
        slider.getProperties().set (property::accentRole, role);

    const auto family = classify (parameterId);
    if (family == TimeFamily::none)
        return;
    const auto centre = familyCentre (family);
    const auto minimum = slider.getMinimum(), maximum = slider.getMaximum();
    // The skew formula needs the centre strictly inside the range; a rate slider that starts at 1
    // Hz keeps the range it has.
    if (!(minimum < centre && centre < maximum))
        return;

    // Solves proportion^(1 / skew) = (centre - minimum) / span for a proportion of 0.5. With 0 to
    // 1000 ms and centre 250 the ratio is 0.25 and the skew 0.5, so half travel gives 0.5 squared
    // of the span, 250 ms.
    const auto skew = std::log (0.5) / std::log ((centre - minimum) / (maximum - minimum));
    slider.setNormalisableRange ({ minimum, maximum, slider.getInterval(), skew, false });
    slider.getProperties().remove (property::precisionTravel);
    if (isReleaseTime (parameterId))
        slider.setTooltip ("Release runs from the current envelope level to zero after Note Off. A zero level has no "
                           "tail. ENV 2-4 act while the AMP envelope keeps the voice alive.");
}

void configureLevelInteraction (juce::Slider& slider, juce::StringRef parameterId)
{
    static const std::array<juce::String, 6> levelIds{ "oscillatorGain", "osc2Gain", "osc3Gain",
                                                       "osc4Gain",       "subGain",  "noiseGain" };
    if (std::find (levelIds.begin(), levelIds.end(), juce::String (parameterId)) == levelIds.end())
        return;

    // Travel is linear in 10^(dB / 40); d is that quantity at the range's start,
    // relative to its end.
    static constexpr double decibelsPerDecade = 40.0;
    // At t = 0 the logarithm yields the start, at t = 1 the end. For -60 to 0 dB, d is about 0.032
    // and half travel lands near -11.5 dB, which leaves more travel for the loud part.
    const auto fromTravel = [] (double start, double end, double t)
    {
        const auto d = std::pow (10.0, (start - end) / decibelsPerDecade);
        return end + decibelsPerDecade * std::log10 (d + (1.0 - d) * juce::jlimit (0.0, 1.0, t));
    };
    const auto toTravel = [] (double start, double end, double v)
    {
        const auto d = std::pow (10.0, (start - end) / decibelsPerDecade);
        return juce::jlimit (0.0, 1.0, (std::pow (10.0, (v - end) / decibelsPerDecade) - d) / (1.0 - d));
    };
    juce::NormalisableRange<double> range (slider.getMinimum(), slider.getMaximum(), fromTravel, toTravel);
    // The constructor that takes conversion functions has no interval argument; left at zero, the
    // slider would lose its steps.
    range.interval = slider.getInterval();
    slider.setNormalisableRange (range);
}

std::optional<PrecisionTravel>
precisionTravelFor (const juce::String& parameterId, const juce::String& unit, double start, double end)
{
    // These three endings have a fixed travel and skip the range tests below.
    if (parameterId.endsWith ("VectorPitchRatioV91"))
        return PrecisionTravel{ 1.0, 0.0125 };
    if (parameterId.endsWith ("VectorPitchHzV91"))
        return PrecisionTravel{ 0.0, 5.0 };
    if (parameterId.endsWith ("VectorGrainDensityV92"))
        return PrecisionTravel{ 0.0, 1.0 };

    // Only wide ranges that start near zero; the travel's width is 20 Hz or 10 ms,
    // and the range must reach at least 16 widths (and 16 times its start).
    static constexpr double minimumEnd = 500.0, lowestStart = -1.0, minimumWidths = 16.0;
    static constexpr double hertzWidth = 20.0, millisecondWidth = 10.0;
    if (end < minimumEnd || start < lowestStart)
        return std::nullopt;
    const auto stem = withoutVersionSuffix (parameterId);
    const auto trimmedUnit = unit.trim();
    double width = 0.0;
    if (trimmedUnit == "Hz" || stem.endsWith ("Hz"))
        width = hertzWidth;
    else if (trimmedUnit == "ms" || stem.endsWith ("Ms") || stem.endsWith ("LumenSmooth"))
        width = millisecondWidth;
    else
        return std::nullopt;
    // A start above the width raises the bar: 40 to 600 Hz fails because 16 times 40 is 640, while
    // 20 to 20000 Hz passes.
    if (end < minimumWidths * juce::jmax (start, width))
        return std::nullopt;
    return PrecisionTravel{ 0.0, width };
}

void configurePrecisionTravel (juce::Slider& slider, const juce::String& parameterId, const juce::String& unit)
{
    // Cleared before the early returns, so it is set again only when this call installs the curve.
    slider.getProperties().remove (property::precisionTravel);
    if (!slider.isRotary())
        return;
    const auto start = slider.getMinimum(), end = slider.getMaximum(), interval = slider.getInterval();
    const auto travel = precisionTravelFor (parameterId, unit, start, end);
    if (!travel.has_value() || !isLinear (slider))
        return;

    // Travel is linear in asinh ((value - l) / w): nearly even close to the centre, logarithmic
    // far from it. Here m is that quantity at the start and o its span. For 0 to 20000 Hz with
    // width 20, half travel gives about 447 Hz.
    const auto l = travel->centre, w = travel->width;
    const auto m = std::asinh ((start - l) / w);
    const auto o = std::asinh ((end - l) / w) - m;
    const auto fromTravel = [l, w, m, o] (double s, double e, double t)
    {
        if (t <= 0.0)
            return s;
        if (t >= 1.0)
            return e;
        return juce::jlimit (s, e, l + w * std::sinh (m + o * t));
    };
    const auto toTravel = [l, w, m, o] (double s, double e, double v)
    {
        if (v <= s)
            return 0.0;
        if (v >= e)
            return 1.0;
        return juce::jlimit (0.0, 1.0, (std::asinh ((v - l) / w) - m) / o);
    };
    // The range it replaces is linear, so its legal values are the steps of its interval.
    const auto snap = [interval] (double s, double e, double v) { return snapToLinearRange (s, e, interval, v); };
    juce::NormalisableRange<double> shaped (start, end, fromTravel, toTravel, snap);
    // The snap function holds its own copy; this one is what the slider reports through
    // getInterval.
    shaped.interval = interval;
    slider.setNormalisableRange (shaped);
    slider.getProperties().set (property::precisionTravel, true);
}
} // namespace velmor::ui
