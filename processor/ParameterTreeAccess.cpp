#include "processor/ParameterTreeAccess.h"

namespace velmor
{

namespace
{

// These names are private members of JUCE 7.0's parameter tree. An explicit
// instantiation may name private members (access is not checked there), and
// the friend function that the instantiation defines hands the member pointer
// out. A JUCE whose members differ fails to build here rather than misbehave.
static_assert (JUCE_MAJOR_VERSION == 7 && JUCE_MINOR_VERSION == 0,
               "the parameter tree's private members are those of JUCE 7.0");

template <typename Tag, typename Tag::Type member>
struct MemberOf
{
    friend typename Tag::Type memberPointer (Tag) { return member; }
};

struct FlushTag
{
    using Type = bool (juce::AudioProcessorValueTreeState::*)();
    friend Type memberPointer (FlushTag);
};

struct LockTag
{
    using Type = juce::CriticalSection juce::AudioProcessorValueTreeState::*;
    friend Type memberPointer (LockTag);
};

template struct MemberOf<FlushTag, &juce::AudioProcessorValueTreeState::flushParameterValuesToValueTree>;
template struct MemberOf<LockTag, &juce::AudioProcessorValueTreeState::valueTreeChanging>;

} // namespace

juce::CriticalSection& parameterTreeLock (juce::AudioProcessorValueTreeState& tree) noexcept
{
    return tree.*memberPointer (LockTag{});
}

juce::ValueTree::Listener& parameterTreeListener (juce::AudioProcessorValueTreeState& tree) noexcept
{
    // The tree derives privately from its listener; an explicit conversion to
    // an inaccessible base is what the cast notation (and only it) allows.
    return *(juce::ValueTree::Listener*) &tree;
}

void flushParameterValues (juce::AudioProcessorValueTreeState& tree)
{
    (tree.*memberPointer (FlushTag{}))();
}

} // namespace velmor
