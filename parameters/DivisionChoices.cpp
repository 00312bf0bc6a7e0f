/*
 * Builds each tempo-division name list once, converts an index of the 33-item list to beats, and
 * looks up which controls of an FX type get their own slot parameters. Names and beats come from
 * separate tables that agree only through a shared layout: three entries per note value, in the
 * order straight, dotted, triplet. A change of order or note values in one needs the same change
 * in the other.
 */
#include "parameters/DivisionChoices.h"

#include <algorithm>
#include <array>

namespace velmor
{

namespace
{

constexpr int divisionCount = 33;
constexpr std::array<float, 11> baseBeats { 1.0f / 16.0f, 1.0f / 8.0f, 1.0f / 4.0f, 1.0f / 2.0f, 1.0f, 2.0f,
                                            4.0f, 8.0f, 16.0f, 32.0f, 64.0f };
constexpr float dottedFactor = 1.5f;
constexpr float tripletFactor = 2.0f / 3.0f;

/** Note values as written, longest last, each followed by its dotted and triplet forms. */
juce::StringArray makeDivisions (std::initializer_list<const char*> noteValues, int count)
{
    juce::StringArray result;

    // Stopping at count can cut the last note value short: 13 of the 15 FX combinations keep "1/4"
    // but drop its dotted and triplet forms.
    for (const auto* value : noteValues)
        for (const auto* suffix : { "", " D", " T" })
            if (result.size() < count)
                result.add (juce::String (value) + suffix);

    return result;
}

struct ExtraControls
{
    int fxTypeId;
    int first;
    // One past the last control: { 14, 16, 21 } covers controls 16 to 20.
    int end;
};

constexpr std::array<ExtraControls, 6> extraControlTable { {
    { 14, 16, 21 },  // Space Reverb
    { 15, 0, 8 },    // Character Delay
    { 16, 12, 20 },  // Pitch / Harmony
    { 23, 0, 12 },   // Chorus / Ensemble
    { 24, 0, 8 },    // Phaser Extended
    { 25, 0, 6 },    // Flanger Extended
} };

const ExtraControls* findExtraControls (int fxTypeId) noexcept
{
    for (const auto& row : extraControlTable)
        if (row.fxTypeId == fxTypeId)
            return &row;

    return nullptr;
}

} // namespace

const juce::StringArray& lfoSyncDivisionChoices()
{
    static const auto choices = makeDivisions (
        { "1/64", "1/32", "1/16", "1/8", "1/4", "1/2", "1/1", "2/1", "4/1", "8/1", "16/1" }, divisionCount);
    return choices;
}

const juce::StringArray& fxSyncDivisionChoices()
{
    static const auto choices = makeDivisions ({ "1/64", "1/32", "1/16", "1/8", "1/4" }, 13);
    return choices;
}

const juce::StringArray& preDelaySyncDivisionChoices()
{
    // Index 0 is "1/128" here, so these indices do not fit noteDivisionToBeats, whose index 0 is
    // "1/64".
    static const auto choices = makeDivisions ({ "1/128", "1/64", "1/32", "1/16" }, 10);
    return choices;
}

float noteDivisionToBeats (int index) noexcept
{
    const int i = std::clamp (index, 0, divisionCount - 1);
    // Index 13 gives 13 / 3 = 4, a base of one beat, and remainder 1, dotted: 1.5 beats.
    const float base = baseBeats[(size_t) (i / 3)];

    switch (i % 3)
    {
        case 1: return base * dottedFactor;
        case 2: return base * tripletFactor;
        default: return base;
    }
}

int fxTypeFirstExtraControl (int fxTypeId) noexcept
{
    const auto* row = findExtraControls (fxTypeId);
    return row != nullptr ? row->first : 0;
}

int fxTypeExtraControlEnd (int fxTypeId) noexcept
{
    const auto* row = findExtraControls (fxTypeId);
    return row != nullptr ? row->end : 0;
}

} // namespace velmor
