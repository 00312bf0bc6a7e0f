// One module visual on its own: ids, watched parameters, clicks, the hosted
// envelope editor, the refresh fingerprint and pictures from broken values.

#include "processor/VelmoraAudioProcessor.h"
#include "engine/EngineDisplaySnapshot.h"
#include "ui/modulation/ModuleVisualRefresh.h"
#include "ui/modulation/VelmoraEnvelopeEditor.h"
#include "ui/shell/controls/PropertyKeys.h"
#include "ui/shell/lookandfeel/VelmoraLookAndFeel.h"
#include "ui/shell/visuals/VelmoraModuleVisual.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace
{
// Exercises single VelmoraModuleVisual objects on a bare processor, with no editor or timer around
// them. The kind table checks what construction settles: component id, watched parameters and
// click handling. The other tests set parameters, a parent's frame or an engine snapshot, then
// call the refresh or paint into an off-screen image, and judge the result by public fields or by
// how many pixels were covered. Nothing refreshes by itself here, so the preview fields and the
// fingerprint follow a change only after an explicit refresh.
struct KindCase
{
    int kind, index;
    int watchedIds;
    bool interceptsSelf, interceptsChildren;
};

class ModuleVisualKinds : public ::testing::TestWithParam<KindCase>
{
protected:
    VelmoraAudioProcessor processor;
};

TEST_P (ModuleVisualKinds, IdsWatchedParametersAndClicks)
{
    const auto& c = GetParam();
    VelmoraModuleVisual visual (processor, c.kind, c.index);
    EXPECT_EQ (visual.getComponentID(), "detail.visual." + juce::String (c.kind) + "." + juce::String (c.index));
    EXPECT_EQ (visual.getWatchedParameterIds().size(), c.watchedIds);
    bool self = false, children = false;
    visual.getInterceptsMouseClicks (self, children);
    EXPECT_EQ (self, c.interceptsSelf);
    EXPECT_EQ (children, c.interceptsChildren);
    // Works on a copy, because the list is the visual's own. The comparison is case-sensitive, so
    // ids that differ only in case count as two; any true duplicate makes the copy shorter than
    // the expected count.
    juce::StringArray unique (visual.getWatchedParameterIds());
    unique.removeDuplicates (false);
    EXPECT_EQ (unique.size(), c.watchedIds) << "no id is watched twice";
}

// The counts have to be updated whenever a kind starts or stops watching a parameter. Kind 7 takes
// clicks itself, while kind 9 lets them through to its child and the remaining kinds ignore them.
// Kind 7 appears twice to show that LFOs 3 and 7 watch equally many ids.
INSTANTIATE_TEST_SUITE_P (Table,
                          ModuleVisualKinds,
                          ::testing::Values (KindCase{ 0, 0, 56, false, false },
                                             KindCase{ 1, 0, 56, false, false },
                                             KindCase{ 2, 0, 62, false, false },
                                             KindCase{ 3, 3, 87, false, false },
                                             KindCase{ 4, 0, 6, false, false },
                                             KindCase{ 5, 0, 8, false, false },
                                             KindCase{ 6, 0, 8, false, false },
                                             KindCase{ 7, 2, 23, true, false },
                                             KindCase{ 7, 6, 23, true, false },
                                             KindCase{ 8, 0, 97, false, false },
                                             KindCase{ 9, 1, 9, false, true },
                                             KindCase{ 10, 0, 32, false, false },
                                             KindCase{ 11, 0, 0, false, false }));

class ModuleVisualTest : public ::testing::Test
{
protected:
    // Converts from the parameter's own units. A missing parameter ends this helper but not the
    // test that called it.
    void setPlain (const char* id, float value)
    {
        auto* p = processor.getParameterTree().getParameter (id);
        ASSERT_NE (p, nullptr) << id;
        p->setValueNotifyingHost (p->convertTo0to1 (value));
    }

    juce::Image paintOf (VelmoraModuleVisual& visual, int w, int h)
    {
        // The visual draws only with the product's look and feel, so without this line each image
        // would stay blank. It is taken off again afterwards, which leaves the visual without a
        // pointer to the fixture's object.
        visual.setLookAndFeel (&lookAndFeel);
        visual.setSize (w, h);
        // Starts fully transparent, so any pixel counted later was put there by the paint call.
        // Children are painted too.
        juce::Image image (juce::Image::ARGB, w, h, true);
        juce::Graphics g (image);
        visual.paintEntireComponent (g, false);
        visual.setLookAndFeel (nullptr);
        return image;
    }

    static int opaquePixels (const juce::Image& image)
    {
        int count = 0;
        // An alpha of 8 or less out of 255 is treated as empty, which keeps faint antialiased
        // edges out of the count.
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                count += image.getPixelAt (x, y).getAlpha() > 8 ? 1 : 0;
        return count;
    }

    static bool sameImage (const juce::Image& a, const juce::Image& b)
    {
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return false;
        return true;
    }

    // As fixture members, the processor and look and feel outlive the visuals, which are locals of
    // the test bodies.
    VelmoraAudioProcessor processor;
    VelmoraLookAndFeel lookAndFeel;
};

TEST_F (ModuleVisualTest, EnvelopeHostIsFilledByItsEditorAndSwitches)
{
    VelmoraModuleVisual visual (processor, VelmoraModuleVisual::envelopeHost, 1);
    // Do not use this pointer after showEnvelope below: the visual is asked for its editor again
    // there, since the switch may replace it.
    auto* editor = visual.getEnvelopeEditor();
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getComponentID(), "detail.envelope.editor.2");
    visual.setSize (300, 140);
    EXPECT_EQ (editor->getBounds(), visual.getLocalBounds());
    visual.setSize (200, 90);
    EXPECT_EQ (editor->getBounds(), visual.getLocalBounds()) << "also after a resize";
    // Index 1 is envelope 2. The first envelope's ids carry no number, which is why the list
    // starts with plain attackMs after the switch.
    EXPECT_EQ (visual.getWatchedParameterIds()[0], "env2AttackMs");

    visual.showEnvelope (0);
    ASSERT_NE (visual.getEnvelopeEditor(), nullptr);
    EXPECT_EQ (visual.getEnvelopeEditor()->getComponentID(), "detail.envelope.editor.1");
    EXPECT_EQ (visual.getEnvelopeEditor()->getBounds(), visual.getLocalBounds());
    EXPECT_EQ (visual.getWatchedParameterIds()[0], "attackMs");
    // A single child shows that the earlier editor was removed and not left underneath the new
    // one.
    EXPECT_EQ (visual.getNumChildComponents(), 1);
}

TEST_F (ModuleVisualTest, SixtyPixelLfoDrawsOnlyTheCompactCurve)
{
    VelmoraModuleVisual visual (processor, VelmoraModuleVisual::lfoWave, 0);
    // 60 pixels is the last compact height and 61 the first full one. The limits lie well apart:
    // fewer than 9000 covered pixels for the bare curve, more than 13725 once the frame fills the
    // background.
    const auto compact = paintOf (visual, 300, 60);
    const auto full = paintOf (visual, 300, 61);
    EXPECT_GT (opaquePixels (compact), 0) << "the curve is drawn";
    EXPECT_LT (opaquePixels (compact), 300 * 60 / 2) << "no frame behind the compact curve";
    EXPECT_GT (opaquePixels (full), 300 * 61 * 3 / 4) << "the full picture draws its graph frame";
}

TEST_F (ModuleVisualTest, AForeignLookAndFeelLeavesTheVisualBlank)
{
    VelmoraModuleVisual visual (processor, VelmoraModuleVisual::unisonSpread, 0);
    juce::LookAndFeel_V4 foreign;
    visual.setLookAndFeel (&foreign);
    visual.setSize (200, 100);
    juce::Image image (juce::Image::ARGB, 200, 100, true);
    {
        juce::Graphics g (image);
        visual.paintEntireComponent (g, false);
    }
    // Needed before the test ends: foreign was declared after the visual and so is destroyed
    // first, while the visual would still point to it.
    visual.setLookAndFeel (nullptr);
    EXPECT_EQ (opaquePixels (image), 0);
}

TEST_F (ModuleVisualTest, FrameValuesOverrideTheLiveValue)
{
    VelmoraModuleVisual visual (processor, VelmoraModuleVisual::unisonSpread, 0);
    setPlain ("unisonVoices", 3.0f);
    EXPECT_FLOAT_EQ (visual.parameterValue ("unisonVoices"), 3.0f);
    // An unknown id reads as zero instead of failing, so a misspelt id in a picture shows up only
    // as a wrong value.
    EXPECT_FLOAT_EQ (visual.parameterValue ("noSuchParameter"), 0.0f);
    juce::Component host;
    host.addAndMakeVisible (visual);
    auto frame = std::make_unique<juce::DynamicObject>();
    frame->setProperty ("unisonVoices", 6.0);
    host.getProperties().set (velmor::ui::property::effectiveFrame, juce::var (frame.release()));
    EXPECT_FLOAT_EQ (visual.parameterValue ("unisonVoices"), 6.0f);
    std::vector<float> values;
    visual.collectWatchedValues (values);
    // The values come in the order of the watched ids, six for this kind, with unisonVoices first.
    ASSERT_EQ (values.size(), 6u);
    EXPECT_FLOAT_EQ (values[0], 6.0f) << "the refresh reads the same frame values as the picture";
}

TEST_F (ModuleVisualTest, FingerprintChangesOnlyWithWhatTheVisualShows)
{
    const velmor::EngineDisplaySnapshot snapshot{};
    VelmoraModuleVisual visual (processor, VelmoraModuleVisual::phaseShape, 0);
    velmor::ui::refreshLfoPreview (visual, snapshot, false);
    // Baseline for the comparisons below; the second refresh, with nothing changed, must reproduce
    // it exactly.
    const auto first = visual.stateFingerprint;
    EXPECT_NE (first, 0u);
    velmor::ui::refreshLfoPreview (visual, snapshot, false);
    EXPECT_EQ (visual.stateFingerprint, first);
    setPlain ("unisonVoices", 5.0f); // not shown by a phase shape
    velmor::ui::refreshLfoPreview (visual, snapshot, false);
    EXPECT_EQ (visual.stateFingerprint, first);
    // Index 0 of a phase shape goes with osc1, so this value is among those shown, unlike the
    // voice count above.
    setPlain ("osc1WarpAmount", 40.0f);
    velmor::ui::refreshLfoPreview (visual, snapshot, false);
    EXPECT_NE (visual.stateFingerprint, first);
}

TEST_F (ModuleVisualTest, LfoPreviewFollowsALiveSnapshot)
{
    VelmoraModuleVisual visual (processor, VelmoraModuleVisual::lfoWave, 1);
    velmor::EngineDisplaySnapshot snapshot{};
    // The LFO words are consecutive, one per LFO, so index 1 is the base word plus one.
    snapshot.setFloat (velmor::EngineDisplaySnapshot::lfoRateWord + 1, 3.0f);
    snapshot.setFloat (velmor::EngineDisplaySnapshot::lfoPhaseWord + 1, 0.4f);
    snapshot.words[(size_t) velmor::EngineDisplaySnapshot::versionWord] = 2;
    velmor::ui::refreshLfoPreview (visual, snapshot, true);
    EXPECT_TRUE (visual.previewAnimated);
    EXPECT_FLOAT_EQ (visual.previewPhase, 0.4f);
    EXPECT_FLOAT_EQ (visual.previewRate, 3.0f);
    EXPECT_TRUE ((bool) visual.getProperties()["lfo.preview.animated"]);

    setPlain ("lfo2LorenzV73", 1.0f);
    velmor::ui::refreshLfoPreview (visual, snapshot, true);
    EXPECT_FALSE (visual.previewAnimated) << "a Lorenz LFO is not animated";
    // Switched back first, so that the next check fails or passes on the live flag alone and not
    // on Lorenz mode.
    setPlain ("lfo2LorenzV73", 0.0f);
    velmor::ui::refreshLfoPreview (visual, snapshot, false);
    EXPECT_FALSE (visual.previewAnimated);
    // Without live data the phase comes from the parameter as a share of a cycle: 180 / 360 = 0.5.
    setPlain ("lfo2PhaseDegrees", 180.0f);
    velmor::ui::refreshLfoPreview (visual, snapshot, false);
    EXPECT_FLOAT_EQ (visual.previewPhase, 0.5f) << "not live: the start phase";
}

TEST_F (ModuleVisualTest, BrokenValuesDrawClampedPictures)
{
    // These values go through the parameters' own ranges. The frame below carries NaN and 1.0e30
    // past them, straight to the code that draws.
    setPlain ("unisonVoices", 99.0f);
    setPlain ("seqLength", -3.0f);
    setPlain ("fxSlot1TypeCode", 99.0f);
    juce::Component host;
    auto frame = std::make_unique<juce::DynamicObject>();
    frame->setProperty ("lfo1LevelV47", std::nan (""));
    frame->setProperty ("unisonCurve", std::nan (""));
    frame->setProperty ("seq1Pitch", 1.0e30);
    frame->setProperty ("vectorMotionDepthX", std::nan (""));
    host.getProperties().set (velmor::ui::property::effectiveFrame, juce::var (frame.release()));
    // Each kind gets a new visual under the host, so the frame's values reach it. What is checked
    // is that painting completes at a large, a flat and a 3 by 3 size; the pictures are not
    // compared with anything.
    for (int kind = 0; kind <= 11; ++kind)
    {
        VelmoraModuleVisual visual (processor, kind, 0);
        host.addAndMakeVisible (visual);
        for (const auto& [w, h] : std::vector<std::pair<int, int>>{ { 400, 360 }, { 400, 120 }, { 3, 3 } })
            EXPECT_NO_FATAL_FAILURE (paintOf (visual, w, h)) << kind;
        host.removeChildComponent (&visual);
    }
}
} // namespace
