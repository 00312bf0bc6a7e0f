#pragma once

#include "EditorTestSupport.h"

#include "ui/modulation/MatrixRoutes.h"

#include <utility>
#include <vector>

namespace velmor::test
{
/** A processor (and, on request, its editor) whose modulation matrix starts
    empty: the start-up sound has routes of its own. Writes and reads route
    parameters by id in plain values. */
class MatrixRouteFixture : public EditorFixture
{
protected:
    void SetUp() override
    {
        EditorFixture::SetUp();
        velmor::ui::ModulationRouteEdit edit (tree());
        for (int r = 1; r <= velmor::ui::numMatrixRoutes; ++r)
        {
            const auto prefix = "mod" + juce::String (r);
            edit.writeSource (prefix, 0, false);
            edit.writeSource (prefix, 0, true);
            for (const auto* field : { "Destination",
                                       "FxTarget",
                                       "Amount",
                                       "Polarity",
                                       "CurveMode",
                                       "Curve",
                                       "SmoothingMs",
                                       "SourceTransferV89",
                                       "ViaTransferV89" })
                edit.write (prefix + field, 0.0f);
        }
    }
    void TearDown() override
    {
        closeEditor();
        EditorFixture::TearDown();
    }
    juce::AudioProcessorValueTreeState& tree() { return processor->getParameterTree(); }
    /** The parameter's plain value, -1 when there is no such parameter. */
    float plain (const juce::String& id)
    {
        auto* p = tree().getParameter (id);
        return p != nullptr ? p->convertFrom0to1 (p->getValue()) : -1.0f;
    }
    /** Sets a parameter as a host would; the id must exist. */
    void set (const juce::String& id, float value)
    {
        auto* p = tree().getParameter (id);
        ASSERT_NE (p, nullptr) << id;
        p->setValueNotifyingHost (p->convertTo0to1 (value));
    }
    /** Route 0..63 from source s to synth destination d (or FX destination fx) at amount, through the scoped edit. */
    void route (int r, int s, int d, float amount, int fx = 0, bool on = true)
    {
        const auto prefix = "mod" + juce::String (r + 1);
        velmor::ui::ModulationRouteEdit edit (tree());
        edit.writeSource (prefix, s, false);
        edit.write (prefix + "Destination", (float) d);
        edit.write (prefix + "FxTarget", (float) fx);
        edit.write (prefix + "Amount", amount);
        edit.write (prefix + "Enabled", on ? 1.0f : 0.0f);
    }
    /** Transfer shape k (1..16) as these points, X and Y in percent. */
    void shape (int k, const std::vector<std::pair<float, float>>& points)
    {
        const auto prefix = "modTransfer" + juce::String (k);
        for (size_t i = 0; i < points.size(); ++i)
        {
            set (prefix + "X" + juce::String ((int) i + 1) + "V89", points[i].first);
            set (prefix + "Y" + juce::String ((int) i + 1) + "V89", points[i].second);
        }
        set (prefix + "CountV89", (float) points.size());
    }
    /** A left click at a point of a target inside the window, sent through the window's peer. */
    void clickThroughPeer (juce::Component& window, juce::Component& target, juce::Point<int> inTarget)
    {
        const auto at = window.getLocalPoint (&target, inTarget).toFloat();
        for (const auto buttons : { juce::ModifierKeys(),
                                    juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
                                    juce::ModifierKeys() })
        {
            sendMouseThroughPeer (window, at, buttons);
            juce::Thread::sleep (5);
        }
        for (int i = 0; i < 3; ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    }
    /** The values set so far go into the state, and the undo history starts empty. */
    void settleUndo()
    {
        juce::ignoreUnused (tree().copyState());
        processor->getUndoManager().clearUndoHistory();
    }
};
} // namespace velmor::test
