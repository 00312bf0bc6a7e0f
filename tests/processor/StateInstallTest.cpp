#include "ProcessorStateSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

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

/** The PARAM children of a block in another order; other children stay in front. */
struct ParamOrder
{
    const char* label;
    std::function<void (std::vector<juce::XmlElement*>&)> reorder;
};

// A load looks each PARAM child's parameter up expecting it to follow the one
// before in layout order; a block in any other order must load to the values
// the block as written gives.
TEST (StateInstallOrder, PARAMChildrenInAnyOrderGiveTheSameValues)
{
    VelmoraAudioProcessor source;
    moveEveryParameter (source, 0.7f);
    const auto written = save (source);

    VelmoraAudioProcessor reference;
    moveEveryParameter (reference, 0.2f);
    load (reference, written);
    const auto expected = parameterValues (reference);

    const ParamOrder orders[] = {
        { "reversed", [] (auto& children) { std::reverse (children.begin(), children.end()); } },
        { "neighbours exchanged",
          [] (auto& children)
          {
              for (size_t i = 0; i + 1 < children.size(); i += 2)
                  std::swap (children[i], children[i + 1]);
          } },
        { "the first moved to the end",
          [] (auto& children) { std::rotate (children.begin(), children.begin() + 1, children.end()); } },
    };

    VelmoraAudioProcessor target;
    for (const auto& order : orders)
    {
        const auto block = editedSave (source,
                                       [&] (juce::XmlElement& root)
                                       {
                                           std::vector<juce::XmlElement*> children;
                                           for (auto* child : root.getChildWithTagNameIterator ("PARAM"))
                                               children.push_back (child);
                                           for (auto* child : children)
                                               root.removeChildElement (child, false);
                                           order.reorder (children);
                                           for (auto* child : children)
                                               root.addChildElement (child);
                                       });

        moveEveryParameter (target, 0.2f);
        load (target, block);
        const auto loaded = parameterValues (target);
        int differing = 0;
        for (const auto& [id, value] : expected)
            if (loaded.at (id) != value && ++differing <= 3)
                ADD_FAILURE() << order.label << ": " << id << " is " << loaded.at (id) << ", expected " << value;
        EXPECT_EQ (differing, 0) << order.label;
    }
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

namespace
{

/** The last normalised value the host was told of, per parameter index. */
struct HostView : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        told[index] = value;
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    std::map<int, float> told;
};

/** The plain values that the parameter tree's listeners heard, per id. */
struct TreeListenerView : juce::AudioProcessorValueTreeState::Listener
{
    void parameterChanged (const juce::String& id, float value) override { heard[id] = value; }

    std::map<juce::String, float> heard;
};

// A restore that changes every parameter must tell the host and the tree's
// listeners of each change, with the value that the parameter ends at; a
// parameter that keeps its value needs no report.
TEST (StateInstallReports, TheHostAndTheTreesListenersHearEveryChangedValue)
{
    VelmoraAudioProcessor source;
    moveEveryParameter (source, 0.7f);
    const auto block = save (source);

    VelmoraAudioProcessor target;
    moveEveryParameter (target, 0.6f);
    // A parameter at the value the block gives it already.
    auto* unchanged = dynamic_cast<juce::RangedAudioParameter*> (target.getParameters()[0]);
    unchanged->setValueNotifyingHost (source.getParameters()[0]->getValue());
    const auto before = parameterValues (target);

    HostView host;
    TreeListenerView listener;
    target.addListener (&host);
    const auto& parameters = target.getParameters();
    for (auto* p : parameters)
        target.getParameterTree().addParameterListener (dynamic_cast<juce::RangedAudioParameter*> (p)->getParameterID(),
                                                        &listener);

    load (target, block);
    target.removeListener (&host);

    int changed = 0;
    int unreported = 0;
    for (int i = 0; i < parameters.size(); ++i)
    {
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (parameters[i]);
        const auto id = p->getParameterID();
        target.getParameterTree().removeParameterListener (id, &listener);

        if (p->getValue() == before.at (id))
            continue;

        ++changed;
        const auto told = host.told.find (i);
        const auto heard = listener.heard.find (id);
        const bool reported = told != host.told.end() && told->second == p->getValue() &&
                              heard != listener.heard.end() && heard->second == p->convertFrom0to1 (p->getValue());
        if (!reported && ++unreported <= 3)
            ADD_FAILURE() << id << " changed to " << p->getValue() << " without its report";
    }

    EXPECT_GT (changed, parameters.size() / 2) << "the block changes most parameters";
    EXPECT_EQ (unreported, 0);
    EXPECT_EQ (host.told.count (0), 0u) << "a parameter that keeps its value is not reported";
}

} // namespace
