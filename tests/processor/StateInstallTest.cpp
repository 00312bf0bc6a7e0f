#include "ProcessorStateSupport.h"

#include <gtest/gtest.h>

namespace
{

using namespace statetest;

/** The layout position of the n-th continuous parameter, so that any value set is kept as it is. */
int continuousIndex (VelmoraAudioProcessor& processor, int n)
{
    const auto& parameters = processor.getParameters();
    for (int i = 0; i < parameters.size(); ++i)
        if (parameters[i]->getNumSteps() == juce::AudioProcessor::getDefaultNumParameterSteps() && n-- == 0)
            return i;
    return -1;
}

juce::RangedAudioParameter& rangedAt (VelmoraAudioProcessor& processor, int n)
{
    return *dynamic_cast<juce::RangedAudioParameter*> (processor.getParameters()[continuousIndex (processor, n)]);
}

/** A loaded state reaches the live tree in place: what the block says holds
    afterwards, whatever the instance held before. */
class StateInstall : public testing::Test
{
protected:
    void SetUp() override
    {
        first = &rangedAt (source, 0);
        second = &rangedAt (source, 1);
        first->setValueNotifyingHost (0.25f);
        second->setValueNotifyingHost (0.75f);
        block = save (source);
    }

    VelmoraAudioProcessor source;
    VelmoraAudioProcessor target;
    juce::RangedAudioParameter* first = nullptr;
    juce::RangedAudioParameter* second = nullptr;
    juce::MemoryBlock block;
};

TEST_F (StateInstall, EveryParameterTakesTheBlocksValueAndTheTreeAgrees)
{
    rangedAt (target, 0).setValueNotifyingHost (0.9f);
    load (target, block);

    EXPECT_EQ (parameterValues (target), parameterValues (source));

    // The tree's PARAM children hold the same values: a second save is the same block.
    EXPECT_TRUE (save (target) == block);
}

TEST_F (StateInstall, LeavesNothingToUndoEvenAfterTheTreeCatchesUp)
{
    rangedAt (target, 0).setValueNotifyingHost (0.9f);
    rangedAt (target, 1).setValueNotifyingHost (0.1f);
    load (target, block);

    // Copying the state writes every pending parameter value into the tree,
    // with the undo manager: a load must leave nothing there to write.
    [[maybe_unused]] const auto copy = target.getParameterTree().copyState();
    EXPECT_FALSE (target.getUndoManager().canUndo());
}

TEST_F (StateInstall, ParametersTheBlockDoesNotNameKeepTheirValues)
{
    const auto id = second->getParameterID();
    const auto withoutSecond = editedSave (source, [&] (juce::XmlElement& root) { removeParam (root, id); });

    rangedAt (target, 1).setValueNotifyingHost (0.4f);
    load (target, withoutSecond);

    EXPECT_FLOAT_EQ (rangedAt (target, 0).getValue(), 0.25f);
    EXPECT_FLOAT_EQ (rangedAt (target, 1).getValue(), 0.4f);
}

TEST_F (StateInstall, OtherChildrenAndRootPropertiesAreTheBlocksOwn)
{
    // The target holds a child and a property the block lacks; the block holds
    // an unknown PARAM child and a child of its own.
    target.getParameterTree().state.appendChild (juce::ValueTree ("OnlyInTheTarget"), nullptr);
    target.getParameterTree().state.setProperty ("onlyInTheTarget", 1, nullptr);

    const auto edited = editedSave (source,
                                    [] (juce::XmlElement& root)
                                    {
                                        auto* unknown = root.createNewChildElement ("PARAM");
                                        unknown->setAttribute ("id", "notAParameterOfThisVersion");
                                        unknown->setAttribute ("value", 3.5);
                                        root.createNewChildElement ("OnlyInTheBlock")->setAttribute ("k", "v");
                                        root.setAttribute ("onlyInTheBlock", 2);
                                    });
    load (target, edited);

    const auto& state = target.getParameterTree().state;
    EXPECT_FALSE (state.getChildWithName ("OnlyInTheTarget").isValid());
    EXPECT_FALSE (state.hasProperty ("onlyInTheTarget"));
    EXPECT_EQ (state.getChildWithName ("OnlyInTheBlock").getProperty ("k").toString(), "v");
    EXPECT_EQ (static_cast<int> (state.getProperty ("onlyInTheBlock")), 2);
    EXPECT_TRUE (state.getChildWithProperty ("id", "notAParameterOfThisVersion").isValid());

    // Loading the same block again leaves one of each.
    load (target, edited);
    int unknownChildren = 0;
    for (const auto& child : state)
        unknownChildren += child.getProperty ("id").toString() == "notAParameterOfThisVersion" ? 1 : 0;
    EXPECT_EQ (unknownChildren, 1);
}

TEST_F (StateInstall, APARAMChildWithoutAValueGivesTheDefault)
{
    const auto id = first->getParameterID();
    const auto withoutValue = editedSave (source,
                                          [&] (juce::XmlElement& root)
                                          {
                                              for (auto* child : root.getChildWithTagNameIterator ("PARAM"))
                                                  if (child->getStringAttribute ("id") == id)
                                                      child->removeAttribute ("value");
                                          });
    rangedAt (target, 0).setValueNotifyingHost (0.9f);
    load (target, withoutValue);

    EXPECT_FLOAT_EQ (rangedAt (target, 0).getValue(), rangedAt (target, 0).getDefaultValue());
}

} // namespace
