#pragma once

#include "parameters/ParameterLayout.h"
#include "parameters/ParameterLayoutBuilder.h"
#include "support/LayoutHarness.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <set>

/** The kind of a layout parameter. */
enum class Kind
{
    floatValue,
    choice,
    integer,
    boolean
};

inline Kind kindOf (const juce::RangedAudioParameter& parameter)
{
    if (dynamic_cast<const juce::AudioParameterChoice*> (&parameter) != nullptr)
        return Kind::choice;
    if (dynamic_cast<const juce::AudioParameterBool*> (&parameter) != nullptr)
        return Kind::boolean;
    if (dynamic_cast<const juce::AudioParameterInt*> (&parameter) != nullptr)
        return Kind::integer;
    return Kind::floatValue;
}

/** The default in plain units before snapping to the interval. */
inline float plainDefault (const juce::RangedAudioParameter& parameter)
{
    return parameter.getNormalisableRange().convertFrom0to1 (parameter.getDefaultValue());
}

/** The default in plain units, read through the base class (the derived
    classes hide it), snapped to the interval. */
inline float snappedDefault (const juce::RangedAudioParameter& parameter)
{
    return parameter.convertFrom0to1 (parameter.getDefaultValue());
}

/** The default as a 0..1 position (JUCE hides it on the derived classes). */
inline float normalisedDefault (const juce::RangedAudioParameter& parameter)
{
    return parameter.getDefaultValue();
}

/** The bounds of the family of that name in the full layout; a missing family
    fails the test and yields empty bounds. */
inline velmor::ParameterFamilyBounds familyBoundsNamed (const char* familyName)
{
    for (const auto& family : velmor::parameterFamilyBounds())
        if (std::strcmp (family.name, familyName) == 0)
            return family;

    ADD_FAILURE() << "no family " << familyName;
    return { familyName, 0, 0 };
}

/** How many of a family's rows are floats and choices, and how many distinct ids it has. */
struct FamilyKindCounts
{
    int floats = 0;
    int choices = 0;
    int distinctIds = 0;
};

/** A test fixture over one catalogue family of the full parameter layout.

    Family is a small description of the family:
        static constexpr const char* name;           its name in parameterFamilyBounds()
        static constexpr int firstPosition;          its first row's absolute layout position
                                                     (needed only by atPosition)
        static void add (velmor::AdderContext&);     the catalogue function that adds it
                                                     (needed only by unattachedFloat)

    The layout is built on first use, shared by that family's tests and freed
    when the suite ends; bounds holds the family's bounds during the suite.
    Absolute positions are found relative to the family's begin, so they hold
    whatever the families before it hold. */
template <typename Family>
class CatalogueFamilyTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { bounds = familyBounds(); }

    static void TearDownTestSuite() { shared.reset(); }

    static LayoutHarness& harness()
    {
        if (shared == nullptr)
            shared = std::make_unique<LayoutHarness> (velmor::buildParameterLayout());
        return *shared;
    }

    static velmor::ParameterFamilyBounds familyBounds() { return familyBoundsNamed (Family::name); }

    static juce::RangedAudioParameter* find (const juce::String& id) { return harness().parameters.getParameter (id); }

    /** The parameter of that id, which the layout must hold. */
    static juce::RangedAudioParameter& get (const juce::String& id)
    {
        auto* parameter = find (id);
        EXPECT_NE (parameter, nullptr) << id;
        return *parameter;
    }

    /** The parameter at a layout index, which must be a ranged one. */
    static juce::RangedAudioParameter& referenceAt (int index, const char* what, int where)
    {
        auto* parameter = atIndex (index);
        EXPECT_NE (parameter, nullptr) << what << " " << where;
        return *parameter;
    }

    static juce::RangedAudioParameter* atIndex (int index)
    {
        return dynamic_cast<juce::RangedAudioParameter*> (harness().getParameters()[index]);
    }

    static FamilyKindCounts countKindsIn (const velmor::ParameterFamilyBounds& family)
    {
        FamilyKindCounts counts;
        std::set<juce::String> ids;

        for (int i = family.begin; i < family.end; ++i)
        {
            auto* parameter = harness().getParameters()[i];
            counts.floats += dynamic_cast<juce::AudioParameterFloat*> (parameter) != nullptr ? 1 : 0;
            counts.choices += dynamic_cast<juce::AudioParameterChoice*> (parameter) != nullptr ? 1 : 0;
            ids.insert (atIndex (i)->getParameterID());
        }

        counts.distinctIds = static_cast<int> (ids.size());
        return counts;
    }

    /** The parameter at a position relative to the family's first one. */
    static juce::RangedAudioParameter& at (int offset) { return referenceAt (bounds.begin + offset, "offset", offset); }

    /** The offset of an id inside the family, or -1 when the family lacks it. */
    static int familyOffsetOf (const juce::String& id)
    {
        for (int offset = 0; offset < bounds.end - bounds.begin; ++offset)
            if (at (offset).getParameterID() == id)
                return offset;
        return -1;
    }

    /** The layout index of an id less the family's begin, or -1 when the layout lacks it. */
    static int offsetOf (const juce::String& id)
    {
        auto* parameter = find (id);
        return parameter == nullptr ? -1 : parameter->getParameterIndex() - bounds.begin;
    }

    static bool inFamily (const juce::String& id)
    {
        const int offset = offsetOf (id);
        return offset >= 0 && offset < bounds.end - bounds.begin;
    }

    /** The parameter at an absolute layout position, found relative to the family's begin. */
    static juce::RangedAudioParameter* atPosition (int absolutePosition)
    {
        return atIndex (familyBounds().begin + absolutePosition - Family::firstPosition);
    }

    /** The id of the parameter that many places after the one of that id. */
    static juce::String idAfter (const juce::String& id, int offset)
    {
        auto* parameter = find (id);
        EXPECT_NE (parameter, nullptr) << id;
        return parameter == nullptr ? juce::String()
                                    : atIndex (parameter->getParameterIndex() + offset)->getParameterID();
    }

    /** The plain default, read back from the stored 0..1 default. */
    static float defaultOf (const juce::RangedAudioParameter& parameter) { return snappedDefault (parameter); }

    static int defaultIndexOf (const juce::RangedAudioParameter& parameter)
    {
        return juce::roundToInt (defaultOf (parameter));
    }

    /** The family built on its own, outside any parameter tree: its parameters
        still hold the exact plain defaults they were made with (a tree rounds
        the values it attaches through their 0..1 positions). */
    static juce::AudioParameterFloat* unattachedFloat (const juce::String& id)
    {
        static const auto context = []
        {
            auto built = std::make_unique<velmor::AdderContext>();
            Family::add (*built);
            return built;
        }();

        for (const auto& parameter : context->append.parameters)
            if (parameter->getParameterID() == id)
                return dynamic_cast<juce::AudioParameterFloat*> (parameter.get());

        return nullptr;
    }

    /** The default equals the given plain value: exactly as made, and as the
        stored 0..1 default after the parameter's own snapping. */
    static void expectDefault (const juce::AudioParameterFloat& parameter, float plain, const juce::String& label)
    {
        auto* made = unattachedFloat (parameter.getParameterID());
        ASSERT_NE (made, nullptr) << label;
        EXPECT_EQ (made->get(), plain) << label;
        EXPECT_EQ (normalisedDefault (parameter), parameter.convertTo0to1 (plain)) << label;
    }

    static inline velmor::ParameterFamilyBounds bounds{ "", 0, 0 };

private:
    static inline std::unique_ptr<LayoutHarness> shared;
};
