#pragma once

#include "parameters/ParameterLayout.h"
#include "parameters/catalogue/CatalogueFamilyFixture.h"
#include "parameters/ParameterLayoutBuilder.h"
#include "support/LayoutHarness.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>

/** The full parameter layout, built once, seen through one catalogue family:
    its bounds, its parameters by id and by offset, and spot-row checks.
    Positions are checked as the family's begin plus the offset, so they hold
    whatever the families before it hold.

    The parameter tree sets every parameter to its default snapped to the
    interval, so the view also builds the family alone, outside any tree:
    there each float still holds the default it was created with. */
class FamilyLayoutView
{
public:
    FamilyLayoutView (const char* familyName, void (*addFamily) (velmor::AdderContext&))
        : harness (velmor::buildParameterLayout())
    {
        addFamily (alone);
        for (auto& parameter : alone.append.parameters)
            aloneById[parameter->getParameterID()] = parameter.get();

        bounds = familyBoundsNamed (familyName);

        const auto& parameters = harness.getParameters();
        for (int i = 0; i < parameters.size(); ++i)
            positions[ranged (i)->getParameterID()] = i;
    }

    int begin() const noexcept { return bounds.begin; }
    int size() const noexcept { return bounds.end - bounds.begin; }

    juce::RangedAudioParameter* ranged (int position) const
    {
        return dynamic_cast<juce::RangedAudioParameter*> (harness.getParameters()[position]);
    }

    juce::RangedAudioParameter* atOffset (int offset) const { return ranged (bounds.begin + offset); }

    juce::RangedAudioParameter* find (const juce::String& id) const
    {
        const auto found = positions.find (id);
        return found == positions.end() ? nullptr : ranged (found->second);
    }

    /** The position of an id, or -1 when the layout lacks it. */
    int positionOf (const juce::String& id) const
    {
        const auto found = positions.find (id);
        return found == positions.end() ? -1 : found->second;
    }

    /** The family's parameter of that id as created, outside the tree. */
    juce::RangedAudioParameter* created (const juce::String& id) const
    {
        const auto found = aloneById.find (id);
        return found == aloneById.end() ? nullptr : found->second;
    }

    bool familyHas (const juce::String& id) const
    {
        const auto position = positionOf (id);
        return position >= bounds.begin && position < bounds.end;
    }

    int countInFamily (const std::function<bool (const juce::RangedAudioParameter&)>& predicate) const
    {
        int count = 0;
        for (int offset = 0; offset < size(); ++offset)
            if (predicate (*atOffset (offset)))
                ++count;
        return count;
    }

private:
    LayoutHarness harness;
    velmor::AdderContext alone;
    std::map<juce::String, juce::RangedAudioParameter*> aloneById;
    velmor::ParameterFamilyBounds bounds{ "", 0, 0 };
    std::map<juce::String, int> positions;
};

/** A test fixture holding a FamilyLayoutView of one catalogue family for the
    suite. Family gives the family's name and the catalogue function that adds
    it, as for CatalogueFamilyTest. */
template <typename Family>
class FamilyLayoutViewTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { view = std::make_unique<FamilyLayoutView> (Family::name, Family::add); }

    static void TearDownTestSuite() { view.reset(); }

    /** The family's float of that id as created, outside the tree. */
    static juce::AudioParameterFloat* createdFloat (const juce::String& id)
    {
        return dynamic_cast<juce::AudioParameterFloat*> (view->created (id));
    }

    static inline std::unique_ptr<FamilyLayoutView> view;
};

/** A float row as the catalogue lists it: the default is the plain value the
    parameter was created with (before JUCE snaps it to the interval). */
struct FloatRowCase
{
    const char* id;
    const char* name;
    float minimum;
    float maximum;
    float interval;
    float skew;
    float defaultValue;
};

/** A choice row: the number of choices, the default index and its text, and
    the last choice. */
struct ChoiceRowCase
{
    const char* id;
    const char* name;
    int count;
    int defaultIndex;
    const char* defaultText;
    const char* lastText;
};

inline void expectFloatRow (const FamilyLayoutView& view, const FloatRowCase& row)
{
    SCOPED_TRACE (row.id);
    ASSERT_TRUE (view.familyHas (row.id));
    auto* parameter = dynamic_cast<juce::AudioParameterFloat*> (view.created (row.id));
    ASSERT_NE (parameter, nullptr);
    EXPECT_EQ (view.find (row.id)->getDefaultValue(), view.created (row.id)->getDefaultValue());
    EXPECT_EQ (parameter->getName (1024), juce::String (row.name));
    const auto& range = parameter->getNormalisableRange();
    EXPECT_EQ (range.start, row.minimum);
    EXPECT_EQ (range.end, row.maximum);
    EXPECT_EQ (range.interval, row.interval);
    EXPECT_FLOAT_EQ (range.skew, row.skew);
    EXPECT_FALSE (range.symmetricSkew);
    EXPECT_EQ (parameter->get(), row.defaultValue);
}

inline void expectChoiceRow (const FamilyLayoutView& view, const ChoiceRowCase& row)
{
    SCOPED_TRACE (row.id);
    ASSERT_TRUE (view.familyHas (row.id));
    auto* parameter = dynamic_cast<juce::AudioParameterChoice*> (view.find (row.id));
    ASSERT_NE (parameter, nullptr);
    EXPECT_EQ (parameter->getName (1024), juce::String (row.name));
    ASSERT_EQ (parameter->choices.size(), row.count);
    EXPECT_EQ (parameter->getIndex(), row.defaultIndex);
    EXPECT_EQ (parameter->choices[row.defaultIndex], juce::String (row.defaultText));
    EXPECT_EQ (parameter->choices[row.count - 1], juce::String (row.lastText));
}

inline bool isFloat (const juce::RangedAudioParameter& parameter)
{
    return dynamic_cast<const juce::AudioParameterFloat*> (&parameter) != nullptr;
}

inline bool isChoice (const juce::RangedAudioParameter& parameter)
{
    return dynamic_cast<const juce::AudioParameterChoice*> (&parameter) != nullptr;
}
