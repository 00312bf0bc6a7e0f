/*
 * Works out the lowest and highest output a modulation source can reach and writes it as a
 * percentage text. modulationSourceOutputRange finds the source's family and its number within it,
 * and the family's function builds the parameter ids from that number and derives both ends.
 * Values go through parameterRawValue, which applies the component's frame, while the choice
 * between a newer and an older level parameter looks at the stored value.
 */
#include "ui/modulation/ModulationSourceRange.h"

#include "ui/shell/controls/BindingRegistry.h"

#include <array>
#include <cmath>

namespace velmor::ui
{
namespace
{
/** A "LevelV47" value above this means "not set" (its default is 101). */
constexpr float levelNotSet = 100.0f;
constexpr float maximumMidiVelocity = 127.0f;
constexpr int maximumMsegPoints = 32;
/** Both ends within this of each other are written as one number. */
constexpr float sameEnds = 0.0001f;

// The position in a family table is the unit's number, so the order matters: source 18 is envelope
// 1, 30 is envelope 4.
constexpr std::array<int, 8> envelopeSources{ 18, 3, 4, 30, 38, 39, 40, 41 };
constexpr std::array<int, 8> lfoSources{ 1, 2, 28, 29, 34, 35, 36, 37 };
constexpr std::array<int, 4> msegSources{ 16, 17, 42, 43 };

// Returns the number counted from 1, which leaves 0 free to mean "not in this family".
template <size_t N>
int familyIndex (const std::array<int, N>& family, int source)
{
    for (size_t i = 0; i < N; ++i)
        if (family[i] == source)
            return (int) i + 1;
    return 0;
}

bool exists (juce::AudioProcessorValueTreeState& state, const juce::String& id)
{
    return state.getRawParameterValue (id) != nullptr;
}

/** The raw value, never through the frame (NaN reads as "not set"). */
float storedValue (juce::AudioProcessorValueTreeState& state, const juce::String& id)
{
    const auto* value = state.getRawParameterValue (id);
    return value != nullptr ? value->load() : 0.0f;
}

ModulationSourceRange envelopeRange (const SourceParameterReader& reader, int n)
{
    const juce::String prefix = n == 1 ? juce::String ("ampEnv") : "env" + juce::String (n);
    const auto levelV47 = prefix + "LevelV47";
    // The existence test has to come first: a missing parameter is stored as 0, which would pass
    // for a level that is set.
    const bool signedLevel = exists (reader.state, levelV47) && storedValue (reader.state, levelV47) <= levelNotSet;
    // Envelopes 5..8 can go negative with either level parameter, 1..4 only when the signed level
    // is in use.
    const bool bipolar = n >= 5 || signedLevel;
    const float level = parameterRawValue (reader, signedLevel ? levelV47 : prefix + "Amount") * 0.01f;
    const float vel =
        parameterRawValue (reader, n == 1 ? juce::String ("velocityAmount") : prefix + "Velocity") * 0.01f;
    const bool fixed = parameterRawValue (reader, "fixedVelocityEnabled") >= 0.5f;
    const float f = juce::jlimit (0.0f, 1.0f, parameterRawValue (reader, "fixedVelocityLevel") / maximumMidiVelocity);
    const float lo = bipolar ? -1.0f : 0.0f;
    // Peaks for the softest and the loudest note. Level 50 with velocity amount 50 gives 0.5 and
    // 1.0, so "50..100%". A fixed velocity puts the same f in both, and the ends meet.
    const float soft = juce::jlimit (lo, 1.0f, level + (fixed ? f : 0.0f) * vel);
    const float loud = juce::jlimit (lo, 1.0f, level + (fixed ? f : 1.0f) * vel);
    return { true,
             std::min (soft, loud),
             std::max (soft, loud),
             "Envelope peak = Base Level + note velocity x Vel Amount. Negative Base Level inverts the contour. Each "
             "route has its own Depth." };
}

ModulationSourceRange lfoRange (const SourceParameterReader& reader, int n)
{
    const auto prefix = "lfo" + juce::String (n);
    const auto levelV47 = prefix + "LevelV47";
    // Same rule as for envelopes: the newer level wins if it exists and is set, otherwise the
    // older id applies, whose name differs from LFO 5 on.
    const auto levelId = exists (reader.state, levelV47) && storedValue (reader.state, levelV47) <= levelNotSet
                             ? levelV47
                             : prefix + (n <= 4 ? "Amount" : "AmountV6");
    const float t = juce::jlimit (-1.0f, 1.0f, parameterRawValue (reader, levelId) * 0.01f);
    const bool unipolar = parameterRawValue (reader, prefix + (n <= 4 ? "Polarity" : "PolarityV7")) >= 0.5f;
    // The sign of the level matters when unipolar: -50 reaches -0.5..0. A bipolar wave swings both
    // ways, so -50 gives -0.5..0.5.
    ModulationSourceRange range{ true,
                                 unipolar ? std::min (t, 0.0f) : -std::abs (t),
                                 unipolar ? std::max (t, 0.0f) : std::abs (t),
                                 "LFO Source Level scales every destination. Each route retains its own Depth and "
                                 "direction; zero Source Level mutes all of its routes." };
    return range;
}

ModulationSourceRange msegRange (const SourceParameterReader& reader, int k)
{
    const auto prefix = "mseg" + juce::String (k);
    // The count parameter holds the number of points minus two.
    const int count = juce::jlimit (2, maximumMsegPoints, (int) parameterRawValue (reader, prefix + "PointCount") + 2);
    const bool unipolar = parameterRawValue (reader, prefix + "Polarity") >= 0.5f;
    // Starts with the ends crossed so that the first point replaces both. At least two points are
    // read, so they do not stay crossed.
    float minimum = 1.0f, maximum = -1.0f;
    for (int i = 1; i <= count; ++i)
    {
        float p = juce::jlimit (-1.0f, 1.0f, parameterRawValue (reader, prefix + "Point" + juce::String (i)) * 0.01f);
        // Maps -1..1 onto 0..1: a point stored as 50 becomes 0.75, and -100 becomes 0.
        if (unipolar)
            p = 0.5f * (p + 1.0f);
        minimum = std::min (minimum, p);
        maximum = std::max (maximum, p);
    }
    return { true,
             minimum,
             maximum,
             "MSEG output level follows its edited points and polarity. The same shape can feed several destinations "
             "with independent route Depth." };
}
} // namespace

float parameterRawValue (const SourceParameterReader& reader, const juce::String& id)
{
    const auto* raw = reader.state.getRawParameterValue (id);
    double value = raw != nullptr ? raw->load() : 0.0;
    if (reader.component != nullptr)
        value = frameValue (reader.component, id, value, false);
    // Checked after the frame has been applied, so a bad value from either place becomes 0. The
    // integer cast of the point count relies on this.
    return std::isfinite (value) ? (float) value : 0.0f;
}

ModulationSourceRange
modulationSourceOutputRange (juce::AudioProcessorValueTreeState& state, int sourceId, const juce::Component* component)
{
    const SourceParameterReader reader{ state, component };
    if (const int n = familyIndex (envelopeSources, sourceId); n > 0)
        return envelopeRange (reader, n);
    if (const int n = familyIndex (lfoSources, sourceId); n > 0)
        return lfoRange (reader, n);
    if (const int k = familyIndex (msegSources, sourceId); k > 0)
        return msegRange (reader, k);
    // Other ids give a range marked invalid with both ends 0, which would format as "0%", so
    // callers need to look at valid first.
    return {};
}

juce::String formatSourceRangePercent (const ModulationSourceRange& range)
{
    const auto percent = [] (float fraction) { return juce::String (fraction * 100.0f, 0); };
    if (std::abs (range.maximum - range.minimum) < sameEnds)
        return percent (range.maximum) + "%";
    return percent (range.minimum) + ".." + percent (range.maximum) + "%";
}
} // namespace velmor::ui
