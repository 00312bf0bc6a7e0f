// The ROUTING page's vector pad and motion controls: a drag through the
// window's peer moves the base position the processor plays; motion documents
// are written, read, refused with their message and applied as one undo step;
// the motion controls follow the recorded path.

#include "EditorTestSupport.h"
#include "PixelProbes.h"
#include "support/LayoutSound.h"

#include "engine/EngineDisplaySnapshot.h"
#include "engine/SynthEngine.h"
#include "engine/modulation/VectorMotionShapes.h"
#include "engine/modulation/VelmoraVectorMotionPathState.h"
#include "ui/modulation/VectorMotionDocument.h"
#include "ui/modulation/VectorMotionRecorder.h"
#include "ui/modulation/VectorPadGeometry.h"
#include "ui/modulation/VectorPadTexts.h"
#include "ui/modulation/VelmoraVectorPad.h"
#include "ui/shell/text/LocaleCatalogue.h"

#include <functional>

namespace
{
using velmor::test::EditorFixture;
using velmor::test::findComponentById;
// Index handed to showPage(). The pad takes its size and place from this page's layout, so tests
// that read pixels on the desktop show the page first.
constexpr int routingPage = 5;
constexpr double sampleRate = 48000.0;
// A render of eight such blocks is 2048 samples, about 43 ms at 48 kHz.
constexpr int blockSize = 256;

/** The locales whose catalogue table has no translation of the text (English excluded). */
juce::StringArray localesWithoutTranslation (const juce::String& text)
{
    // Collects locale codes rather than a yes or no: callers join the list and compare it with an
    // empty string, so a failure prints the languages that lack the text.
    juce::StringArray missing;
    const auto& catalogue = velmor::ui::getLocaleCatalogue();
    // A locale with no table at all counts as untranslated, the same as one whose table lacks the
    // entry. English is skipped because the looked-up text is itself the English wording.
    for (const auto& locale : catalogue.locales)
        if (const auto* table = catalogue.tableFor (locale.code);
            locale.code != "en" && (table == nullptr || velmor::ui::lookUpTranslation (*table, text).isEmpty()))
            missing.add (locale.code);
    return missing;
}

// Button::triggerClick() posts a message instead of clicking at once, so a test has to turn the
// loop before it checks what a click did. Each turn dispatches for about 10 ms.
void turnMessageLoop (int times)
{
    for (int i = 0; i < times; ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
}

// Gives the tests a processor in a known state, parameter access in plain units, ready-made routes
// and documents, and mouse input sent through the window. The editor is opened by the test itself,
// since some tests set parameters first or need no editor.
class VectorPadTest : public EditorFixture
{
protected:
    // On the layout sound, without the custom scene and the macro templates
    // of the start-up sound.
    void SetUp() override
    {
        // The base set-up has to come first because it provides the processor that the next two
        // lines use.
        EditorFixture::SetUp();
        velmor::test::restoreLayoutSound (*processor);
        // Cleared last, after the sound has been restored, so that the restore cannot be the step
        // that a test's undo() takes back.
        processor->getUndoManager().clearUndoHistory();
    }

    // Converts the normalised 0..1 value back to the parameter's own units, such as percent or Hz.
    // An unknown id gives -1, which fails the comparisons here because no test expects a negative
    // value.
    float plain (const char* id)
    {
        auto* p = processor->getParameterTree().getParameter (id);
        return p != nullptr ? p->convertFrom0to1 (p->getValue()) : -1.0f;
    }

    // Takes the value in the parameter's own units and sends it by the host-notifying route, so
    // listeners hear of it. The assertion ends this helper but not the calling test, which runs on
    // with the failure recorded.
    void setPlain (const char* id, float value)
    {
        auto* p = processor->getParameterTree().getParameter (id);
        ASSERT_NE (p, nullptr) << id;
        p->setValueNotifyingHost (p->convertTo0to1 (value));
    }

    // Stores a straight, level route with x running evenly from -0.2 to 0.2. Five points give x =
    // -0.2, -0.1, 0, 0.1, 0.2. Needs at least two points, because the spacing divides by points -
    // 1. It does not switch the recorded shape on; callers set vectorMotionRecorded themselves
    // where they need it.
    void storePath (int points)
    {
        auto path = velmor::VectorMotionPath::clear();
        path.count = points;
        path.duration = 2.0f;
        for (int i = 0; i < points; ++i)
            path.setPoint (i, { 0.4f * (float) i / (float) (points - 1) - 0.2f, 0.1f });
        velmor::storeVectorMotionPath (processor->getParameterTree().state, path, nullptr);
    }

    /** A written document with one control member replaced. */
    juce::String documentWith (const char* member, const juce::var& value, const char* parametersMember = nullptr)
    {
        // Starting from a document the writer has just produced means that everything except the
        // replaced member is valid, so a refusal can be traced to that one change.
        auto document = velmor::ui::captureVectorMotionDocument (*processor);
        auto parsed = juce::JSON::parse (velmor::ui::writeVectorMotionDocument (document));
        // When parametersMember is given, the value goes into the nested "parameters" object and
        // `member` is ignored; the callers then pass an empty string for it.
        if (parametersMember != nullptr)
            parsed["parameters"].getDynamicObject()->setProperty (parametersMember, value);
        else
            parsed.getDynamicObject()->setProperty (member, value);
        return juce::JSON::toString (parsed);
    }

    /** The real editor on the desktop showing ROUTING; its pad. */
    VelmoraVectorPad& padOnDesktop()
    {
        auto& e = openEditorOnDesktop();
        e.showPage (routingPage);
        // Lets the page change and its layout messages through before anyone reads the pad's
        // bounds or sends events to it.
        turnMessageLoop (3);
        // Thrown instead of asserted because GoogleTest's fatal assertions work only in functions
        // returning void. The framework reports the exception as a failure of the running test.
        if (e.getVectorPad() == nullptr)
            throw std::runtime_error ("the editor has no vector pad");
        return *e.getVectorPad();
    }

    /** A press at `from`, a drag to `to` and the release, in pad pixels, sent
        through the window's peer with the keys held. */
    void dragThroughPeer (VelmoraVectorPad& pad,
                          juce::Point<float> from,
                          juce::Point<float> to,
                          juce::ModifierKeys held = {})
    {
        // Events are addressed to the window, so the pad pixels are converted to window
        // coordinates below. An editor must already be open.
        auto& window = *editor;
        // The peer takes the mouse buttons from the event and the keys from the keyboard state.
        juce::ModifierKeys::currentModifiers = held;
        // The button is down for the press and the drag and up for the first move and the last
        // event. That change of state is what turns a series of pointer positions into a press and
        // a release.
        const auto down = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
        // Time passes between the events (a recording takes their times), but
        // the message loop does not turn: the display's own pointer events
        // would otherwise come between them.
        velmor::test::sendMouseThroughPeer (window, window.getLocalPoint (&pad, from), {});
        velmor::test::sendMouseThroughPeer (window, window.getLocalPoint (&pad, from), down);
        juce::Thread::sleep (15);
        velmor::test::sendMouseThroughPeer (window, window.getLocalPoint (&pad, to), down);
        juce::Thread::sleep (15);
        velmor::test::sendMouseThroughPeer (window, window.getLocalPoint (&pad, to), {});
        // Released explicitly because the modifier state is global: a Shift left set here would
        // also be held in the next drag.
        juce::ModifierKeys::currentModifiers = {};
        // Delivers whatever the release posted, so that the caller sees the finished edit.
        turnMessageLoop (1);
    }

    /** Stores a timed route of (time, x, y) rows, marked when `flags` are given,
        shows it as the recorded shape and brings the pad up to it. */
    void showRecordedRoute (VelmoraVectorPad& pad,
                            std::initializer_list<std::array<float, 3>> rows,
                            std::vector<uint8_t> flags = {},
                            float seconds = 2.0f)
    {
        // Builds the route from an empty path. When `flags` is not empty it must hold one entry
        // per row, since it is indexed with the same counter.
        auto path = velmor::VectorMotionPath::clear();
        path.hasTimes = true;
        path.hasFlags = !flags.empty();
        path.duration = seconds;
        for (const auto& r : rows)
        {
            // The count doubles as the write index, so time, position and flag of a row go to the
            // same slot and the count grows after all three are written.
            path.times[(size_t) path.count] = r[0];
            path.setPoint (path.count, { r[1], r[2] });
            if (path.hasFlags)
                path.flags[(size_t) path.count] = flags[(size_t) path.count];
            ++path.count;
        }
        velmor::storeVectorMotionPath (processor->getParameterTree().state, path, nullptr);
        // The route is stored first and the shape switched to Recorded second, so the pad's
        // refresh finds both: a shape that asks for a route and the route itself.
        setPlain ("vectorMotionRecorded", 1.0f);
        pad.refreshFromProcessor();
    }

    /** Turns EDIT on and starts the undo history afresh (the set-up writes flushed first). */
    void enterEditMode (VelmoraVectorPad& pad)
    {
        // The click toggles, so this is meant for a pad that is not in edit mode yet. A route
        // should already be shown: in the steps mode, EDIT can create a new route instead.
        dynamic_cast<juce::Button*> (findComponentById (pad, "routing.vector.edit"))->triggerClick();
        turnMessageLoop (1);
        // copyState() is called for its side effect: it flushes pending parameter values into the
        // state tree. Left pending, they could reach the undo history after it is cleared, and a
        // later canUndo() check would see the set-up instead of the edit.
        juce::ignoreUnused (processor->getParameterTree().copyState());
        processor->getUndoManager().clearUndoHistory();
    }

    // Turns the reader's result into one comparable string: the message on refusal, an empty
    // string on success. The document read is dropped, so nothing is applied to the processor.
    juce::String readError (const juce::String& text)
    {
        velmor::ui::VectorMotionDocument read;
        juce::String error;
        return velmor::ui::readVectorMotionDocument (text, *processor, read, error) ? juce::String() : error;
    }
};

// Follows one gesture the whole way: mouse events to parameters, parameters to the engine's
// snapshot, the snapshot back to the pad's live dot, and finally undo.
TEST_F (VectorPadTest, DragThroughThePeerMovesTheVectorPositionTheProcessorPlays)
{
    // No inputs and a stereo output. The processor has to be prepared before the render further
    // down.
    processor->setPlayConfigDetails (0, 2, sampleRate, blockSize);
    processor->prepareToPlay (sampleRate, blockSize);
    auto& e = openEditorOnDesktop();
    e.showPage (routingPage);
    turnMessageLoop (3);
    auto* pad = e.getVectorPad();
    ASSERT_NE (pad, nullptr);
    ASSERT_TRUE (pad->isShowing());
    // The whole layout pass puts the pad where the vector-motion workspace has it.
    EXPECT_EQ (pad->getBounds(), juce::Rectangle<int> (20, 110, 650, 515));

    // Positions below are in 0..1 across this field, with y growing upwards: (0, 1) is the top
    // left corner. vectorPadPixel() turns them into pad pixels.
    const auto field = pad->padBounds();
    const auto toWindow = [&] (juce::Point<float> position)
    { return e.getLocalPoint (pad, velmor::ui::vectorPadPixel (field, position)); };
    // Two separate drag events follow the press, so the undo check at the end also shows that
    // several moves are merged into one step.
    const auto down = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
    velmor::test::sendMouseThroughPeer (e, toWindow ({ 0.5f, 0.5f }), {});
    velmor::test::sendMouseThroughPeer (e, toWindow ({ 0.5f, 0.5f }), down);
    velmor::test::sendMouseThroughPeer (e, toWindow ({ 0.4f, 0.6f }), down);
    velmor::test::sendMouseThroughPeer (e, toWindow ({ 0.2f, 0.8f }), down);
    velmor::test::sendMouseThroughPeer (e, toWindow ({ 0.2f, 0.8f }), {});
    turnMessageLoop (2);

    // The pad moves the parameters the engine takes the position from.
    const auto ids = velmor::ui::vectorPositionParameterIds (processor->getParameterTree());
    // The parameters are in percent while the pad works in 0..1, so the drop at (0.2, 0.8) reads
    // 20 and 80. Half a percent is allowed for rounding to whole pixels.
    EXPECT_NEAR (plain (ids.first.toRawUTF8()), 20.0f, 0.5f) << ids.first;
    EXPECT_NEAR (plain (ids.second.toRawUTF8()), 80.0f, 0.5f) << ids.second;
    EXPECT_EQ (processor->getUndoManager().getUndoDescription(), "Move Vector position");

    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    // The engine has to run with a sounding note before its snapshot says anything about the
    // layer. Eight blocks also leave a little time for the new position to arrive.
    velmor::test::renderMono (*processor, midi, blockSize * 8, blockSize);
    // The engine plays the position of the scene layer in force (bank 0 here).
    const auto shown = processor->getEngine().readDisplaySnapshot();
    // The snapshot holds the position in two neighbouring words, x and then y, back in 0..1.
    EXPECT_NEAR (shown.getFloat (velmor::EngineDisplaySnapshot::layerPositionWord), 0.2f, 0.01f);
    EXPECT_NEAR (shown.getFloat (velmor::EngineDisplaySnapshot::layerPositionWord + 1), 0.8f, 0.01f);

    // The editor's next tick marks on the pad where the engine plays, and the pad draws it.
    const auto before = pad->createComponentSnapshot (pad->getLocalBounds());
    // Called directly so that the test does not depend on when the timer fires. The picture taken
    // just before is the reference without the live dot.
    e.timerCallback();
    const auto live = pad->getLivePosition();
    ASSERT_TRUE (live.has_value()) << "the snapshot is live after the render";
    EXPECT_NEAR (live->x, 0.2f, 0.01f);
    EXPECT_NEAR (live->y, 0.8f, 0.01f);
    const auto after = pad->createComponentSnapshot (pad->getLocalBounds());
    // Compares a single pixel, the one at the live position. Nothing else is changed between the
    // two pictures apart from this tick, so a difference there comes from it.
    const auto dot = velmor::ui::vectorPadPixel (field, *live).roundToInt();
    EXPECT_NE (before.getPixelAt (dot.x, dot.y), after.getPixelAt (dot.x, dot.y)) << "the live dot is drawn";

    // One undo goes from 20 straight back to the 50 of the press. Had each mouse event made its
    // own step, the value would stop at 40.
    ASSERT_TRUE (processor->getUndoManager().undo());
    EXPECT_NEAR (plain (ids.first.toRawUTF8()), 50.0f, 0.5f) << "the whole drag is one step";
    velmor::test::keepArtefact (e.createComponentSnapshot (e.getLocalBounds()), "vector-pad", "after-drag");
    // The editor is closed while the processor is still prepared, and the audio resources are
    // released after it.
    closeEditor();
    processor->releaseResources();
}

// The settings are piled up without being reset, so each line also shows which one wins: the
// custom scene over the home bank, and a factory map over the custom scene.
TEST_F (VectorPadTest, PositionParametersFollowTheSceneSetup)
{
    auto& tree = processor->getParameterTree();
    // With separate scene positions off, the shared vectorX and vectorY pair is expected.
    setPlain ("sceneOwnXY", 0.0f);
    EXPECT_EQ (velmor::ui::vectorPositionParameterIds (tree),
               std::make_pair (juce::String ("vectorX"), juce::String ("vectorY")));
    setPlain ("sceneOwnXY", 1.0f);
    // Bank 2 selects scenePosition2. Once the custom scene is enabled below, the ids move on to
    // scenePosition3 although the home bank is still 2.
    setPlain ("homeSceneBank", 2.0f);
    EXPECT_EQ (velmor::ui::vectorPositionParameterIds (tree).first, "scenePosition2X");
    setPlain ("sceneCustomEnabled", 1.0f);
    EXPECT_EQ (velmor::ui::vectorPositionParameterIds (tree).first, "scenePosition3X");
    // Checks the second id of the pair this time, so that both the X and the Y name are covered
    // across the test.
    setPlain ("sceneFactoryMap", 2.0f);
    EXPECT_EQ (velmor::ui::vectorPositionParameterIds (tree).second, "sceneFactory2Y");

    // The VECTOR MORPH knob follows the map's depth once.
    auto& e = openEditor();
    e.showPage (routingPage);
    // The knob has to be looked up after this refresh, which brings its binding in line with the
    // factory map chosen above.
    e.refreshVectorMotionControls();
    bool found = false;
    // Searches by the bound parameter id stored in the component's properties, because the binding
    // is what is being tested. It is a std::function since a plain lambda cannot call itself by
    // name.
    std::function<void (juce::Component&)> walk = [&] (juce::Component& c)
    {
        if (c.getProperties()["parameterId"].toString() == "sceneFactory2Depth")
            found = true;
        for (auto* child : c.getChildren())
            walk (*child);
    };
    walk (e);
    EXPECT_TRUE (found) << "VECTOR MORPH is bound to the factory map's depth";
}

// At a width of 474 the field keeps 30 pixels free on both sides, leaving 414. A height of 300
// loses 121 and gives 179, while 515 loses 268 and gives 247, so the tall pad reserves 147 more.
// At 120 the same 121 would leave -1, and the expected height is zero.
TEST_F (VectorPadTest, PadFieldFollowsTheHeight)
{
    EXPECT_EQ (velmor::ui::vectorPadField (474, 515), juce::Rectangle<float> (30.0f, 47.0f, 414.0f, 247.0f));
    EXPECT_FLOAT_EQ (velmor::ui::vectorPadField (474, 300).getHeight(), 179.0f);
    EXPECT_FLOAT_EQ (velmor::ui::vectorPadField (474, 120).getHeight(), 0.0f);
}

// Writes and reads a recorded route first, then reuses that document for shapes kept in three
// different parameters.
TEST_F (VectorPadTest, DocumentRoundTripKeepsShapeRouteAndSettings)
{
    storePath (5);
    setPlain ("vectorMotionRecorded", 1.0f);
    setPlain ("vectorMotionRateHz", 3.5f);
    setPlain ("vectorMotionStart", 10.0f);
    const auto written = velmor::ui::writeVectorMotionDocument (velmor::ui::captureVectorMotionDocument (*processor));

    velmor::ui::VectorMotionDocument read;
    juce::String error;
    ASSERT_TRUE (velmor::ui::readVectorMotionDocument (written, *processor, read, error)) << error;
    // Recorded is shape 4 in a document, although the processor was switched to it through the
    // separate vectorMotionRecorded parameter.
    EXPECT_EQ (read.shape, 4);
    EXPECT_EQ (read.path.count, 5);
    // Settings are addressed by position: slot 0 is the rate and slot 16 the start of the window.
    // A changed order would show up here as swapped values.
    EXPECT_FLOAT_EQ (read.settings[0], 3.5f);
    EXPECT_FLOAT_EQ (read.settings[16], 10.0f);

    struct Case
    {
        int shape;
        const char* parameter;
        float value;
    };
    // A document has one shape number, but the processor spreads shapes over several parameters:
    // 13 becomes 1 in vectorMotionShapeV86 and 7 becomes 3 in vectorMotionShapeV84. Each pass
    // starts with the previous shape still loaded, so 7 has to displace the V86 value and 2 the
    // V84 value before the effective shape can match.
    for (const auto& c : { Case{ 13, "vectorMotionShapeV86", 1.0f },
                           Case{ 7, "vectorMotionShapeV84", 3.0f },
                           Case{ 2, "vectorMotionShape", 2.0f } })
    {
        // Any shape but Recorded reads back without its route, and loading it removes the stored one.
        auto document = read;
        // The copy still carries the five recorded points; only its shape number changes. This is
        // how a leftover route gets into the round trip.
        document.shape = c.shape;
        velmor::ui::VectorMotionDocument again;
        ASSERT_TRUE (velmor::ui::readVectorMotionDocument (
            velmor::ui::writeVectorMotionDocument (document), *processor, again, error));
        EXPECT_FALSE (again.path.isUsable());
        velmor::ui::applyVectorMotionDocument (*processor, again);
        EXPECT_EQ (processor->effectiveVectorMotionShape(), c.shape);
        EXPECT_FLOAT_EQ (plain (c.parameter), c.value) << c.shape;
        // The first pass removes the stored route. The later ones check that loading another
        // document does not bring it back.
        EXPECT_FALSE (processor->getParameterTree().state.getChildWithName ("VectorMotionPath").isValid());
    }
}

// Loading changes parameters and also removes the stored route, which lives in the state tree.
// Both have to be part of the same undo step.
TEST_F (VectorPadTest, ApplyingADocumentIsOneUndoStep)
{
    storePath (4);
    setPlain ("vectorMotionRecorded", 1.0f);
    auto document = velmor::ui::captureVectorMotionDocument (*processor);
    // Shape 1 replaces Recorded, so applying the document drops the four stored points and gives
    // the undo something to restore besides the rate.
    document.shape = 1;
    document.settings[0] = 7.0f;
    // The set-up above is cleared away here, so the undo below can only take back the load.
    processor->getUndoManager().clearUndoHistory();
    velmor::ui::applyVectorMotionDocument (*processor, document);
    EXPECT_FLOAT_EQ (plain ("vectorMotionRateHz"), 7.0f);
    EXPECT_EQ (processor->getUndoManager().getUndoDescription(), "Load Vector motion");
    ASSERT_TRUE (processor->getUndoManager().undo());
    EXPECT_FLOAT_EQ (plain ("vectorMotionRecorded"), 1.0f);
    EXPECT_EQ (processor->getVectorMotionPathState().readPath().count, 4) << "the route comes back with the settings";
}

// Each broken text is wrong in one way, and the exact message is compared, so a document refused
// for some other reason fails the test too.
TEST_F (VectorPadTest, BrokenDocumentsAreRefusedWithTheirMessage)
{
    // Taken from the parameter itself, so the cases just below the minimum stay just below it if
    // the range is changed.
    const auto minimum =
        processor->getParameterTree().getParameter ("vectorMotionRateHz")->getNormalisableRange().start;
    struct Case
    {
        juce::String text;
        const char* message;
    };
    // Some pairs look alike but differ: shape 3.5 is not whole, -1 is outside the list, and 4 is a
    // valid number refused because no route is stored. A rate 0.0002 under the minimum is out of
    // range, while 2.5 is refused for a setting that takes whole steps. The 65537 spaces are one
    // character over the limit.
    const std::vector<Case> cases{
        { "not json at all", "This is not a supported Velmora motion document." },
        { "[1, 2]", "This is not a supported Velmora motion document." },
        { documentWith ("format", "Other.Motion"), "This is not a supported Velmora motion document." },
        { documentWith ("version", 4), "This motion document version is not supported." },
        { documentWith ("shape", 3.5), "The motion shape is invalid." },
        { documentWith ("shape", -1), "The motion shape is invalid." },
        { documentWith ("shape", 4), "The motion recording or its settings are invalid." },
        { documentWith ("parameters", 3), "The motion recording or its settings are invalid." },
        { documentWith ("", "fast", "vectorMotionRateHz"),
          "The motion document has a missing or invalid control value." },
        { documentWith ("", minimum - 0.0002, "vectorMotionRateHz"), "A motion control value is out of range." },
        { documentWith ("", 2.5, "vectorMotionSyncRate"), "A motion control value has invalid precision." },
        { juce::String::repeatedString (" ", 65537), "The motion document is too large." },
    };
    for (const auto& c : cases)
    {
        // The start of the text is added to a failure, cut at 80 characters because one case is
        // over 65000 long.
        EXPECT_EQ (readError (c.text), c.message) << c.text.substring (0, 80);
        // The warning box shows the message in the editor's language.
        EXPECT_EQ (localesWithoutTranslation (c.message).joinIntoString (" "), "") << c.message;
    }

    // Version 1 knows only shapes 0..4; a shape written as 3.0 is whole.
    auto v1 = juce::JSON::parse (documentWith ("version", 1));
    // Numbers above 4 are accepted in the current version, as the round trip with 7 and 13 shows,
    // so this refusal comes from the version number.
    v1.getDynamicObject()->setProperty ("shape", 5);
    EXPECT_EQ (readError (juce::JSON::toString (v1)), "The motion shape is invalid.");
    // Set as a floating-point value on purpose: 3.5 is refused among the cases above, but 3.0 has
    // no fraction and passes.
    v1.getDynamicObject()->setProperty ("shape", 3.0);
    EXPECT_EQ (readError (juce::JSON::toString (v1)), "");

    // A value just below the range is taken as the minimum; the window must span 1 %.
    EXPECT_EQ (readError (documentWith ("", minimum - 0.00005, "vectorMotionRateHz")), "");
    // Start 10 with end 10.9 spans 0.9 and is refused; end 11 spans exactly 1 and is accepted, so
    // the limit itself is allowed. The same document is used for both, with only the end moved.
    auto narrow = juce::JSON::parse (documentWith ("", 10.0, "vectorMotionStart"));
    narrow["parameters"].getDynamicObject()->setProperty ("vectorMotionEnd", 10.9);
    EXPECT_EQ (readError (juce::JSON::toString (narrow)), "The motion Start/End range must span at least one percent.");
    narrow["parameters"].getDynamicObject()->setProperty ("vectorMotionEnd", 11.0);
    EXPECT_EQ (readError (juce::JSON::toString (narrow)), "");
}

TEST_F (VectorPadTest, MotionFilesAreWrittenWithTheirExtensionAndReadWithinTheirSize)
{
    // Used for its unique name; the directory of that name is made on the next line.
    const juce::TemporaryFile folder;
    ASSERT_TRUE (folder.getFile().createDirectory().wasOk());
    const auto text = velmor::ui::writeVectorMotionDocument (velmor::ui::captureVectorMotionDocument (*processor));
    juce::File written;
    // The requested name ends in .txt, yet the file on disk is mine.vmmotion. The real path comes
    // back through `written`, and reading has to use it rather than the requested one.
    EXPECT_EQ (velmor::ui::saveVectorMotionFile (folder.getFile().getChildFile ("mine.txt"), text, written), "");
    EXPECT_EQ (written.getFileName(), "mine.vmmotion");
    juce::String back;
    EXPECT_EQ (velmor::ui::loadVectorMotionFile (written, back), "");
    EXPECT_EQ (back, text);

    const auto exact = folder.getFile().getChildFile ("exact.vmmotion");
    // The content is no motion document, yet loading succeeds: the file loader checks presence and
    // size, and judging the text is left to readVectorMotionDocument(). Plain ASCII makes 65536
    // characters exactly 65536 bytes.
    ASSERT_TRUE (exact.replaceWithText (juce::String::repeatedString ("x", 65536)));
    EXPECT_EQ (velmor::ui::loadVectorMotionFile (exact, back), "");
    const auto over = folder.getFile().getChildFile ("over.vmmotion");
    ASSERT_TRUE (over.replaceWithText (juce::String::repeatedString ("x", 65537)));
    EXPECT_EQ (velmor::ui::loadVectorMotionFile (over, back), "The motion file is missing or too large.");
    // A file that does not exist gets the same message as one that is a byte too long.
    EXPECT_EQ (velmor::ui::loadVectorMotionFile (folder.getFile().getChildFile ("absent.vmmotion"), back),
               "The motion file is missing or too large.");
    EXPECT_EQ (localesWithoutTranslation ("The motion file is missing or too large.").joinIntoString (" "), "");
}

// exchangeMotion() takes a number for the action: 0 copies and 1 pastes.
TEST_F (VectorPadTest, CopyThenPasteRestoresTheMotion)
{
    auto& e = openEditor();
    setPlain ("vectorMotionRateHz", 2.5f);
    e.getVectorPad()->exchangeMotion (0);
    // Moves the rate away between copy and paste. Without this the final 2.5 would be there even
    // if the paste did nothing.
    setPlain ("vectorMotionRateHz", 9.0f);
    e.getVectorPad()->exchangeMotion (1);
    EXPECT_FLOAT_EQ (plain ("vectorMotionRateHz"), 2.5f);
}

// Takes the controls through three states: no route, a recorded route, and the recorded shape
// switched on with its route gone. The controls are refreshed by hand after each change.
TEST_F (VectorPadTest, MotionControlsFollowTheRecordedPath)
{
    auto& e = openEditor();
    e.showPage (routingPage);
    // Looks a control up by component id and returns null if the id is absent or belongs to
    // another kind of component.
    const auto button = [&] (const char* id) { return dynamic_cast<juce::Button*> (findComponentById (e, id)); };
    const auto box = [&] (const char* id) { return dynamic_cast<juce::ComboBox*> (findComponentById (e, id)); };
    auto* shape = box ("routing.vector.shape");
    ASSERT_NE (shape, nullptr);
    // Found by its entries instead of an id: a box with two items whose first is one of the two
    // wordings. It is looked up once, and the later checks rely on the same box being relabelled
    // rather than replaced.
    auto* direction = [&]() -> juce::ComboBox*
    {
        juce::ComboBox* found = nullptr;
        std::function<void (juce::Component&)> walk = [&] (juce::Component& c)
        {
            if (auto* b = dynamic_cast<juce::ComboBox*> (&c);
                b != nullptr && b->getNumItems() == 2 &&
                (b->getItemText (0) == "Clockwise" || b->getItemText (0) == "Forward"))
                found = b;
            for (auto* child : c.getChildren())
                walk (*child);
        };
        walk (e);
        return found;
    }();
    ASSERT_NE (direction, nullptr);

    e.refreshVectorMotionControls();
    // Item ids in a ComboBox start at 1, because 0 means nothing is selected. Recorded is
    // therefore item 5 here, while its number in a document is 4.
    EXPECT_FALSE (shape->isItemEnabled (5)) << "Recorded needs a path";
    EXPECT_FALSE (button ("routing.vector.flipX")->isEnabled());
    EXPECT_FALSE (button ("routing.vector.mode.1")->isEnabled());
    EXPECT_EQ (direction->getItemText (0), "Clockwise");

    // Both halves are needed: the stored route makes the item available, and the parameter selects
    // it.
    storePath (6);
    setPlain ("vectorMotionRecorded", 1.0f);
    e.refreshVectorMotionControls();
    EXPECT_TRUE (shape->isItemEnabled (5));
    EXPECT_EQ (shape->getSelectedId(), 5);
    EXPECT_TRUE (button ("routing.vector.flipX")->isEnabled());
    // A generated shape has a sense of rotation; a drawn route has a beginning and an end, so the
    // same two entries are renamed.
    EXPECT_EQ (direction->getItemText (0), "Forward");
    EXPECT_EQ (direction->getItemText (1), "Reverse");

    setPlain ("vectorMotionPlayback", 2.0f);
    e.refreshVectorMotionControls();
    // The number in the button id is the playback value, so 2 lights mode.2. Checking mode.0 as
    // well shows that the buttons exclude each other.
    EXPECT_TRUE (button ("routing.vector.mode.2")->getToggleState());
    EXPECT_FALSE (button ("routing.vector.mode.0")->getToggleState());

    // Switched on with no route: nothing to copy or save, but a motion can still come in.
    velmor::storeVectorMotionPath (processor->getParameterTree().state, velmor::VectorMotionPath::clear(), nullptr);
    e.refreshVectorMotionControls();
    // Buttons 0 and 2 take the current motion out and need a route to do so. Buttons 1 and 3 bring
    // one in and stay usable.
    EXPECT_FALSE (button ("routing.vector.file.0")->isEnabled());
    EXPECT_FALSE (button ("routing.vector.file.2")->isEnabled());
    EXPECT_TRUE (button ("routing.vector.file.1")->isEnabled());
    EXPECT_TRUE (button ("routing.vector.file.3")->isEnabled());
}

// Clicks the pad's buttons through the message loop and follows the route through arming, playing,
// clearing and undo.
TEST_F (VectorPadTest, PadButtonsRunTheRouteStates)
{
    auto& e = openEditor();
    auto* pad = e.getVectorPad();
    auto* record = dynamic_cast<juce::Button*> (findComponentById (*pad, "routing.vector.record"));
    ASSERT_NE (record, nullptr);
    record->triggerClick();
    turnMessageLoop (1);
    EXPECT_EQ (record->getButtonText(), "REC ARMED");
    // The second click disarms, as no position was pressed in between and so no recording has
    // begun.
    record->triggerClick();
    turnMessageLoop (1);
    EXPECT_EQ (record->getButtonText(), "RECORD");

    storePath (3);
    // The route was written behind the pad's back, so the pad must read it before its PLAY and
    // CLEAR buttons can act on it.
    pad->refreshFromProcessor();
    ASSERT_TRUE (pad->hasRoute());
    auto* play = dynamic_cast<juce::Button*> (findComponentById (*pad, "routing.vector.play"));
    play->triggerClick();
    turnMessageLoop (1);
    EXPECT_FLOAT_EQ (plain ("vectorMotionPathPlay"), 1.0f);
    // Playing a route also switches motion itself on; the route alone would not be heard with
    // motion disabled.
    EXPECT_FLOAT_EQ (plain ("vectorMotionEnabled"), 1.0f);

    auto* clear = dynamic_cast<juce::Button*> (findComponentById (*pad, "routing.vector.clear"));
    clear->triggerClick();
    turnMessageLoop (1);
    EXPECT_FALSE (pad->hasRoute());
    EXPECT_FLOAT_EQ (plain ("vectorMotionPathPlay"), 0.0f);
    EXPECT_EQ (processor->getUndoManager().getUndoDescription(), "Clear Vector route");
    // Playback must come back as 1. That also shows that PLAY made a step of its own: merged with
    // the clearing, this undo would have returned the value to 0.
    ASSERT_TRUE (processor->getUndoManager().undo());
    EXPECT_EQ (processor->getVectorMotionPathState().readPath().count, 3);
    EXPECT_FLOAT_EQ (plain ("vectorMotionPathPlay"), 1.0f) << "undo brings back the route and its playback together";
}

// With step interpolation chosen and no recorded shape, the EDIT button offers to create steps.
// One click then stores a route, switches the shape and enters edit mode.
TEST_F (VectorPadTest, EditInStepsModeMakesEditableStepsAsOneUndoStep)
{
    auto& e = openEditor();
    auto* pad = e.getVectorPad();
    auto* edit = dynamic_cast<juce::Button*> (findComponentById (*pad, "routing.vector.edit"));
    ASSERT_NE (edit, nullptr);
    setPlain ("vectorMotionInterpolationV84", 1.0f);
    setPlain ("vectorMotionStepsV84", 1.0f); // 8 steps
    setPlain ("vectorMotionRecorded", 0.0f);
    // The button chooses its caption and its action from the processor's state, so the pad has to
    // read the three settings above before the click.
    pad->refreshFromProcessor();
    ASSERT_EQ (edit->getButtonText(), "NEW STEPS");
    ASSERT_TRUE (edit->isEnabled());
    // Leaves the creation of the steps as the one thing to undo.
    processor->getUndoManager().clearUndoHistory();

    edit->triggerClick();
    turnMessageLoop (1);
    const auto stored = processor->getVectorMotionPathState().readPath();
    // Eight steps need nine points, as the end point is stored too. Times are spaced by an eighth,
    // so point 4 sits at 4 / 8 = 0.5.
    ASSERT_EQ (stored.count, 9);
    EXPECT_TRUE (stored.hasTimes);
    EXPECT_FALSE (stored.hasFlags);
    EXPECT_FLOAT_EQ (stored.times[4], 0.5f);
    EXPECT_FLOAT_EQ (plain ("vectorMotionRecorded"), 1.0f);
    // The new route is selected and motion is on, but route playback stays off.
    EXPECT_FLOAT_EQ (plain ("vectorMotionPathPlay"), 0.0f);
    EXPECT_FLOAT_EQ (plain ("vectorMotionEnabled"), 1.0f);
    EXPECT_TRUE (pad->isEditMode());
    EXPECT_EQ (edit->getButtonText(), "EDIT") << "the route now has point times";
    EXPECT_EQ (processor->getUndoManager().getUndoDescription(), "Create editable Vector steps");

    // The stored points and the switch to Recorded go back together; a shape left on Recorded
    // would have no route to show.
    ASSERT_TRUE (processor->getUndoManager().undo());
    EXPECT_FALSE (processor->getVectorMotionPathState().readPath().isUsable()) << "one undo takes the steps away";
    EXPECT_FLOAT_EQ (plain ("vectorMotionRecorded"), 0.0f);
}

// Works on one route throughout, so the expected indices and times build on the edits before them.
// The mouse steps go through the window; Delete is sent to the pad directly.
TEST_F (VectorPadTest, TimelineMarkersMoveInsertAndDeletePointsThroughThePeer)
{
    auto* pad = &padOnDesktop();
    auto& e = dynamic_cast<VelmoraAudioProcessorEditor&> (*editor);
    const auto strip = pad->timelineBounds();
    ASSERT_FALSE (strip.isEmpty()) << "the ROUTING pad is tall enough for its timeline";
    showRecordedRoute (*pad,
                       { { 0.0f, -0.5f, 0.2f }, { 0.3f, -0.25f, 0.2f }, { 0.6f, 0.0f, 0.2f }, { 1.0f, 0.25f, 0.2f } });
    enterEditMode (*pad);
    ASSERT_TRUE (pad->isEditMode());
    auto& history = processor->getUndoManager();

    // Turns a route time in 0..1 into a pixel on the strip. The y is given separately because the
    // row decides what a press does.
    const auto at = [&] (float t, float y) { return juce::Point<float> (strip.getX() + strip.getWidth() * t, y); };
    const auto press = [&] (juce::Point<float> from, juce::Point<float> to, juce::ModifierKeys held)
    { dragThroughPeer (*pad, from, to, held); };
    // Two rows of the timeline in pad pixels: 469 hits the point markers, 450 lies in the strip
    // above them.
    constexpr float markers = 469.0f, strip450 = 450.0f;
    // The share of the route's time covered by one pixel. Mouse positions cannot be finer than
    // this, so times are compared within two pixels.
    const auto pixel = 1.0f / strip.getWidth();

    // An end marker is selected but keeps its time.
    press (at (0.0f, markers), at (0.2f, markers), {});
    // The press still selects the point although the drag to 0.2 is ignored: a route must keep its
    // first point at time 0.
    EXPECT_EQ (pad->getSelectedPoint(), 0);
    EXPECT_FLOAT_EQ (processor->getVectorMotionPathState().readPath().times[0], 0.0f);
    EXPECT_FALSE (history.canUndo()) << "an end marker press edits nothing";

    // An interior marker moves its time, and no further than its neighbour allows.
    press (at (0.3f, markers), at (0.45f, markers), {});
    auto stored = processor->getVectorMotionPathState().readPath();
    EXPECT_NEAR (stored.times[1], 0.45f, 2.0f * pixel);
    EXPECT_FLOAT_EQ (stored.x (1), -0.25f) << "a time move keeps the position";
    EXPECT_EQ (history.getUndoDescription(), "Edit Vector path point");
    press (at (0.45f, markers), at (0.9f, markers), {});
    stored = processor->getVectorMotionPathState().readPath();
    // The neighbour sits at 0.6 and the drag aims for 0.9. The marker stops 0.001 short of the
    // neighbour, which keeps the times in rising order.
    EXPECT_FLOAT_EQ (stored.times[1], 0.599f);

    // Shift-click inserts a point where the route is at that time.
    const auto before = stored;
    // Pressed and released on the same spot with Shift held, in the strip row, clear of the
    // markers.
    press (at (0.8f, strip450), at (0.8f, strip450), juce::ModifierKeys (juce::ModifierKeys::shiftModifier));
    stored = processor->getVectorMotionPathState().readPath();
    ASSERT_EQ (stored.count, 5);
    // The times are now 0, 0.599, 0.6, 0.8 and 1, so the new point has index 3.
    EXPECT_NEAR (stored.times[3], 0.8f, 2.0f * pixel);
    // Asks the route as it was before the insertion, and at the time actually stored rather than
    // 0.8. Pixel rounding drops out that way, which allows the much tighter tolerance.
    const auto expected = before.positionAt (stored.times[3], false, false, 8);
    EXPECT_NEAR (stored.x (3), expected.x, 1.0e-4f);
    EXPECT_EQ (pad->getSelectedPoint(), 3);

    // Delete removes the selected interior point; one undo brings it back.
    EXPECT_TRUE (pad->keyPressed (juce::KeyPress (juce::KeyPress::deleteKey)));
    EXPECT_EQ (processor->getVectorMotionPathState().readPath().count, 4);
    // After point 3 is gone the selection moves to the point before it, so a further key press
    // still has a target.
    EXPECT_EQ (pad->getSelectedPoint(), 2);
    velmor::test::keepArtefact (e.createComponentSnapshot (e.getLocalBounds()), "vector-pad", "timeline-edit");
    ASSERT_TRUE (history.undo());
    EXPECT_EQ (processor->getVectorMotionPathState().readPath().count, 5);
    closeEditor();
}

// Two separate presses during one recording become two anchors in one route, with a jump between
// them instead of a glide.
TEST_F (VectorPadTest, PointsAndGesturesRecordingThroughThePeerStoresJumpsAndPlaysAtItsOwnSpeed)
{
    auto* pad = &padOnDesktop();
    auto& e = dynamic_cast<VelmoraAudioProcessorEditor&> (*editor);
    setPlain ("vectorMotionCaptureV87", 1.0f);
    // Set to a non-zero value so that the 0 expected after the recording shows it was reset.
    setPlain ("vectorMotionReturn", 25.0f);
    setPlain ("vectorMotionPlayback", 0.0f);
    auto* record = dynamic_cast<juce::Button*> (findComponentById (*pad, "routing.vector.record"));
    record->triggerClick();
    turnMessageLoop (1);
    ASSERT_TRUE (pad->isRecordArmed());

    const auto field = pad->padBounds();
    // Drags between two pad positions in 0..1. The release ends the gesture but not the recording,
    // which runs on until STOP.
    const auto gesture = [&] (juce::Point<float> from, juce::Point<float> to)
    { dragThroughPeer (*pad, velmor::ui::vectorPadPixel (field, from), velmor::ui::vectorPadPixel (field, to)); };
    gesture ({ 0.5f, 0.5f }, { 0.6f, 0.5f });
    ASSERT_TRUE (pad->isRecording());
    // Starts well away from where the first gesture ended, so the route has to jump from (0.6,
    // 0.5) to (0.2, 0.8).
    gesture ({ 0.2f, 0.8f }, { 0.3f, 0.7f });
    velmor::test::keepArtefact (e.createComponentSnapshot (e.getLocalBounds()), "vector-pad", "points-recording");

    auto* stop = dynamic_cast<juce::Button*> (findComponentById (*pad, "routing.vector.stop"));
    stop->triggerClick();
    turnMessageLoop (1);
    ASSERT_FALSE (pad->isRecording());
    const auto stored = processor->getVectorMotionPathState().readPath();
    ASSERT_TRUE (stored.isUsable());
    EXPECT_TRUE (stored.hasFlags && stored.hasTimes);
    // Gathers the indices of the points marked as anchors. Points captured while dragging lie
    // between them, so the second anchor's index is not fixed.
    std::vector<int> anchors;
    for (int i = 0; i < stored.count; ++i)
        if ((stored.flags[(size_t) i] & velmor::ui::VectorMotionRecorder::anchorBit) != 0)
            anchors.push_back (i);
    // Lists each point as its flags and its time in seconds, to be printed if the number of
    // anchors is wrong.
    juce::String marks;
    for (int i = 0; i < stored.count; ++i)
        marks << (int) stored.flags[(size_t) i] << "@" << juce::String (stored.times[(size_t) i] * stored.duration, 3)
              << " ";
    ASSERT_EQ (anchors.size(), 2u) << marks;
    EXPECT_NE (stored.flags[(size_t) anchors[1]] & velmor::ui::VectorMotionRecorder::jumpBit, 0)
        << "the second press jumps";
    // Offsets from the base at the centre: the second press lands at (-0.3, 0.3).
    EXPECT_NEAR (stored.x (anchors[1]), -0.3f, 0.01f);
    EXPECT_NEAR (stored.y (anchors[1]), 0.3f, 0.01f);
    EXPECT_FLOAT_EQ (plain ("vectorMotionReturn"), 0.0f) << "jumps between points need no return glide";
    // One pass per captured duration: a route of 0.1 s plays at 10 Hz. The rate is held within
    // 0.01 to 20 Hz, so one of 0.04 s would get 20 rather than 25.
    EXPECT_NEAR (plain ("vectorMotionRateHz"), juce::jlimit (0.01f, 20.0f, 1.0f / stored.duration), 0.01f)
        << "so the route plays in its captured time";
    EXPECT_EQ (processor->getUndoManager().getUndoDescription(), "Record Vector route");
    closeEditor();
}

// A hold is stored as two points at the same place. Dragging one of them has to move both, or the
// rest would turn into a glide.
TEST_F (VectorPadTest, DraggingAHandleThroughThePeerMovesItsHoldAndNotAnAxisWithoutDepth)
{
    auto* pad = &padOnDesktop();
    auto& e = dynamic_cast<VelmoraAudioProcessorEditor&> (*editor);
    // At full depth and amount an offset is shown at its stored size, so a position on the pad
    // minus 0.5 is the value to expect in the route.
    for (const auto* id : { "vectorMotionDepthX", "vectorMotionDepthY", "vectorMotionAmount" })
        setPlain (id, 100.0f);
    setPlain ("vectorMotionReturn", 20.0f);
    setPlain ("vectorMotionPlayback", 0.0f);
    // A recorded route whose points 1 and 2 are one hold.
    constexpr auto hold = velmor::VectorMotionPath::pauseMark;
    showRecordedRoute (*pad,
                       { { 0.0f, -0.4f, -0.4f }, { 0.3f, 0.2f, 0.1f }, { 0.7f, 0.2f, 0.1f }, { 1.0f, 0.4f, 0.4f } },
                       { 0, hold, hold, 0 },
                       1.0f);
    enterEditMode (*pad);
    ASSERT_TRUE (pad->isEditMode());

    const auto field = pad->padBounds();
    const auto drag = [&] (juce::Point<float> fromPixel, juce::Point<float> toPosition)
    { dragThroughPeer (*pad, fromPixel, velmor::ui::vectorPadPixel (field, toPosition)); };
    // The base sits at the centre, so the pad position is 0.5 + the offset.
    // While the handle is held the engine plays the point where it is dragged.
    auto& state = processor->getVectorMotionPathState();
    // Requests are counted, so the test compares with the number before the drag instead of
    // assuming that it starts at zero.
    const auto seeksBefore = state.seekRequest.load();
    {
        // The events are sent one by one here because the live position has to be read while the
        // button is still down; dragThroughPeer() would already have released it.
        const auto down = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
        const auto from = e.getLocalPoint (pad, pad->shownPointPixel (1));
        const auto to = e.getLocalPoint (pad, velmor::ui::vectorPadPixel (field, { 0.8f, 0.3f }));
        velmor::test::sendMouseThroughPeer (e, from, {});
        velmor::test::sendMouseThroughPeer (e, from, down);
        velmor::test::sendMouseThroughPeer (e, to, down);
        EXPECT_TRUE (state.live.load());
        // The target (0.8, 0.3) lies 0.3 right of and 0.2 below the base at (0.5, 0.5).
        EXPECT_NEAR (state.liveX.load(), 0.3f, 0.01f);
        EXPECT_NEAR (state.liveY.load(), -0.2f, 0.01f);
        velmor::test::sendMouseThroughPeer (e, to, {});
        turnMessageLoop (1);
    }
    EXPECT_FALSE (state.live.load()) << "the release hands the position back to the route";
    EXPECT_EQ (state.seekRequest.load(), seeksBefore + 1) << "and playback goes on from the edited point";
    // The point is at 0.3 of the route, but the route fills only 80 % of the loop when the return
    // takes 20 %. That puts it at 0.24 of the cycle.
    EXPECT_NEAR (state.seekPosition.load(), 0.3f * 0.8f, 1.0e-4f) << "its time in a loop with a 20 % return";
    auto stored = processor->getVectorMotionPathState().readPath();
    EXPECT_EQ (pad->getSelectedPoint(), 1);
    for (const int i : { 1, 2 })
    {
        EXPECT_NEAR (stored.x (i), 0.3f, 0.01f) << "point " << i << " of the hold";
        EXPECT_NEAR (stored.y (i), -0.2f, 0.01f) << "point " << i << " of the hold";
    }
    EXPECT_FLOAT_EQ (stored.x (3), 0.4f) << "the end keeps its place";
    EXPECT_EQ (processor->getUndoManager().getUndoDescription(), "Edit Vector path point");
    velmor::test::keepArtefact (e.createComponentSnapshot (e.getLocalBounds()), "vector-pad", "handle-drag");

    // Without X depth the pad cannot show an X move, so the drag keeps X.
    setPlain ("vectorMotionDepthX", 0.0f);
    // The pad has to pick up the new depth first. With it the handle is drawn at another x, and
    // the drag must start from there.
    pad->refreshFromProcessor();
    drag (pad->shownPointPixel (1), { 0.1f, 0.9f });
    stored = processor->getVectorMotionPathState().readPath();
    // The drop at (0.1, 0.9) would mean an offset of (-0.4, 0.4). Only y is taken; x stays at the
    // 0.3 of the first drag.
    EXPECT_NEAR (stored.x (1), 0.3f, 0.01f);
    EXPECT_NEAR (stored.y (1), 0.4f, 0.01f);

    // Takes back the second drag alone, returning y to the first drag's -0.2.
    ASSERT_TRUE (processor->getUndoManager().undo());
    EXPECT_NEAR (processor->getVectorMotionPathState().readPath().y (1), -0.2f, 0.01f) << "each drag is one step";
    closeEditor();
}

// Holding the strip plays the route at the pointer without changing it, and letting go asks the
// engine to continue from there.
TEST_F (VectorPadTest, ScrubbingTheTimelinePreviewsTheRouteAndSeeksOnRelease)
{
    auto* pad = &padOnDesktop();
    auto& e = dynamic_cast<VelmoraAudioProcessorEditor&> (*editor);
    setPlain ("vectorMotionPlayback", 2.0f); // one shot: the strip is the cycle
    // With the full window from 0 to 100, a place on the strip and the same place in the cycle
    // agree.
    setPlain ("vectorMotionStart", 0.0f);
    setPlain ("vectorMotionEnd", 100.0f);
    showRecordedRoute (*pad, { { 0.0f, -0.6f, 0.0f }, { 1.0f, 0.6f, 0.4f } }, {}, 1.0f);

    const auto strip = pad->timelineBounds();
    // Uses the row at 450, away from the markers, in window coordinates.
    const auto at = [&] (float t)
    { return e.getLocalPoint (pad, juce::Point<float> (strip.getX() + strip.getWidth() * t, 450.0f)); };
    auto& state = processor->getVectorMotionPathState();
    const auto seeks = state.seekRequest.load();
    const auto down = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
    velmor::test::sendMouseThroughPeer (e, at (0.25f), {});
    velmor::test::sendMouseThroughPeer (e, at (0.25f), down);
    velmor::test::sendMouseThroughPeer (e, at (0.75f), down);
    EXPECT_TRUE (pad->isScrubbing());
    EXPECT_TRUE (state.live.load());
    // The route is a single glide, so at 0.75 x is -0.6 + 1.2 * 0.75 = 0.3 and y is 0.4 * 0.75 =
    // 0.3.
    EXPECT_NEAR (state.liveX.load(), 0.3f, 0.01f) << "three quarters along the glide";
    EXPECT_NEAR (state.liveY.load(), 0.3f, 0.01f);
    velmor::test::sendMouseThroughPeer (e, at (0.75f), {});
    turnMessageLoop (1);
    EXPECT_FALSE (pad->isScrubbing());
    EXPECT_FALSE (state.live.load());
    EXPECT_EQ (state.seekRequest.load(), seeks + 1);
    EXPECT_NEAR (state.seekPosition.load(), 0.75f, 0.005f);
    EXPECT_EQ (processor->getVectorMotionPathState().readPath().count, 2) << "scrubbing edits nothing";

    // Skipping pauses: half the strip is a rest, so its first quarter is half the glide's cycle.
    setPlain ("vectorMotionPausesV87", 1.0f);
    // The last two points share a position, so the second half is a rest. With pauses skipped the
    // glide from 0 to 0.5 fills the whole cycle, and 0.25 on the strip becomes 0.25 / 0.5 = 0.5.
    showRecordedRoute (*pad, { { 0.0f, -0.6f, 0.0f }, { 0.5f, 0.6f, 0.4f }, { 1.0f, 0.6f, 0.4f } });
    const juce::Point<float> quarter (strip.getX() + strip.getWidth() * 0.25f, 450.0f);
    // Start and end are the same point: a press and release without movement is enough to seek.
    // The looser tolerance below allows for the position error being doubled.
    dragThroughPeer (*pad, quarter, quarter);
    EXPECT_EQ (state.seekRequest.load(), seeks + 2);
    EXPECT_NEAR (state.seekPosition.load(), 0.5f, 0.02f);
    closeEditor();
}

struct PadTextCase
{
    // Also used as the test's name, so it must be unique and consist of letters, digits and
    // underscores.
    const char* name;
    velmor::ui::VectorPadTextState state;
    const char* title;
    const char* status;
};

// Starts from the default state and lets the caller change it, so a case names only the fields
// that matter to it.
velmor::ui::VectorPadTextState padState (std::function<void (velmor::ui::VectorPadTextState&)> set)
{
    velmor::ui::VectorPadTextState s;
    set (s);
    return s;
}

class VectorPadTexts : public ::testing::TestWithParam<PadTextCase>
{
};

TEST_P (VectorPadTexts, TitleAndStatusSayWhatThePadIsDoing)
{
    const auto& c = GetParam();
    EXPECT_EQ (velmor::ui::vectorPadTitle (c.state), c.title);
    EXPECT_EQ (velmor::ui::vectorPadStatus (c.state), c.status);
    // Every word the strip can show reaches the editor's language.
    for (const auto& text : { velmor::ui::vectorPadTitle (c.state), velmor::ui::vectorPadStatus (c.state) })
        for (const auto& piece : juce::StringArray::fromTokens (text, "/", ""))
        {
            // Texts are cut at the slashes because the parts are translated one by one: "RECORDED
            // / PLAY" is looked up as "RECORDED" and "PLAY". A part without a capital letter, such
            // as "2.5 s", is a reading and is left out.
            if (piece.trim().containsAnyOf ("ABCDEFGHIJKLMNOPQRSTUVWXYZ"))
            {
                EXPECT_EQ (localesWithoutTranslation (piece.trim()).joinIntoString (" "), "") << piece;
            }
        }
}

using S = velmor::ui::VectorPadTextState;
// Several cases set more than one field to pin down which wins: a point being edited comes before
// edit mode, edit mode before the play state, and a missing route shows as NO RECORDING.
INSTANTIATE_TEST_SUITE_P (
    States,
    VectorPadTexts,
    ::testing::Values (PadTextCase{ "idle_base", S{}, "VECTOR POSITION / MOTION", "BASE POSITION" },
                       PadTextCase{ "idle_motion",
                                    padState ([] (S& s) { s.motionEnabled = true; }),
                                    "VECTOR POSITION / MOTION",
                                    "BASE + MOTION" },
                       PadTextCase{ "armed_continuous",
                                    padState ([] (S& s) { s.armed = true; }),
                                    "RECORD ARMED / DRAW ON THE PAD",
                                    "BASE POSITION" },
                       PadTextCase{ "armed_points",
                                    padState ([] (S& s) { s.armed = s.armedPointsAndGestures = true; }),
                                    "RECORD ARMED / CLICK FIRST POSITION",
                                    "BASE POSITION" },
                       PadTextCase{ "recording_continuous",
                                    padState (
                                        [] (S& s)
                                        {
                                            s.recording = true;
                                            s.elapsedSeconds = 2.46;
                                            // Set although this recording is continuous: the title
                                            // of a running recording must come from its own mode,
                                            // not from the mode chosen for the next one.
                                            s.armedPointsAndGestures = true;
                                        }),
                                    "CONTINUOUS RECORD / STOP TO FINISH",
                                    "2.5 s" },
                       PadTextCase{ "recording_points",
                                    padState (
                                        [] (S& s)
                                        {
                                            s.recording = s.recordingPointsAndGestures = true;
                                            // Seconds are shown with one decimal, so 0.04 reads
                                            // 0.0 and the 2.46 above reads 2.5.
                                            s.elapsedSeconds = 0.04;
                                        }),
                                    "POINTS + GESTURES / STOP TO FINISH",
                                    "0.0 s" },
                       PadTextCase{
                           "point_edit",
                           padState ([] (S& s) { s.pointEdit = s.editMode = s.recordedShape = s.hasRoute = true; }),
                           "VECTOR POSITION / MOTION",
                           "EDIT POINT" },
                       PadTextCase{ "edit_mode",
                                    padState ([] (S& s) { s.editMode = s.recordedShape = s.hasRoute = true; }),
                                    "VECTOR POSITION / MOTION",
                                    "EDIT POINTS" },
                       PadTextCase{ "recorded_without_route",
                                    padState ([] (S& s) { s.recordedShape = true; }),
                                    "VECTOR POSITION / MOTION",
                                    "NO RECORDING" },
                       PadTextCase{ "recorded_playing",
                                    padState ([] (S& s) { s.recordedShape = s.hasRoute = s.pathPlay = true; }),
                                    "VECTOR POSITION / MOTION",
                                    "RECORDED / PLAY" },
                       PadTextCase{ "recorded_stopped",
                                    padState ([] (S& s) { s.recordedShape = s.hasRoute = true; }),
                                    "VECTOR POSITION / MOTION",
                                    "RECORDED / STOP" }),
    [] (const auto& info) { return std::string (info.param.name); });

// The editing hints need both arguments to be true; with either one false the plain caption is
// expected.
TEST (VectorTimelineCaption, TellsHowToEditOnlyATimedRouteInEditMode)
{
    EXPECT_EQ (velmor::ui::vectorTimelineCaption (true, true),
               "X / Y / TIME   |   SHIFT-CLICK TO ADD   |   DRAG MARKER TO MOVE");
    EXPECT_EQ (velmor::ui::vectorTimelineCaption (true, false), "X / Y  /  TIME");
    EXPECT_EQ (velmor::ui::vectorTimelineCaption (false, true), "X / Y  /  TIME");
    // The hints are looked up singly, as the caption joins them with bars. The list also holds
    // three words that do not occur in the captions above.
    for (const auto* word : { "TIME", "SHIFT-CLICK TO ADD", "DRAG MARKER TO MOVE", "BASE", "CYCLE", "CAPTURE" })
        EXPECT_EQ (localesWithoutTranslation (word).joinIntoString (" "), "") << word;
}

// Looks for the colour of anchor A at the place the parameters give, first for a bank's own
// anchors and then for a factory map.
TEST_F (VectorPadTest, SceneAnchorsAreDrawnWhereTheActiveBankPutsThem)
{
    auto& e = openEditor();
    e.setSize (e.getWidth(), e.getHeight());
    auto* pad = e.getVectorPad();
    ASSERT_NE (pad, nullptr);
    // The same size as the pad has on the ROUTING page, set by hand since the page is not shown
    // here.
    pad->setSize (650, 515);
    const auto field = pad->padBounds();
    const auto anchorA = juce::Colour (0xff4fc3f7);
    // Paints a fresh picture on every call, so a parameter change shows without a refresh in
    // between. The margin of 40 per channel allows for blending at the anchor's edges.
    const auto looksLikeA = [&] (juce::Point<float> position)
    {
        const auto image = pad->createComponentSnapshot (pad->getLocalBounds());
        const auto pixel = velmor::ui::vectorPadPixel (field, position).roundToInt();
        const auto c = image.getPixelAt (pixel.x, pixel.y);
        return std::abs (c.getRed() - anchorA.getRed()) < 40 && std::abs (c.getGreen() - anchorA.getGreen()) < 40 &&
               std::abs (c.getBlue() - anchorA.getBlue()) < 40;
    };
    // With the factory map and the custom scene both off, bank 0's stored anchors are the ones in
    // force.
    setPlain ("sceneFactoryMap", 0.0f);
    setPlain ("sceneCustomEnabled", 0.0f);
    setPlain ("homeSceneBank", 0.0f);
    setPlain ("sceneAnchor00X", 25.0f);
    setPlain ("sceneAnchor00Y", 75.0f);
    EXPECT_TRUE (looksLikeA ({ 0.25f, 0.75f })) << "bank 0's anchor A";
    setPlain ("sceneAnchor00X", 70.0f);
    setPlain ("sceneAnchor00Y", 20.0f);
    // The old place must lose the colour, which shows that the anchor moved and that the match is
    // not just the background.
    EXPECT_FALSE (looksLikeA ({ 0.25f, 0.75f }));
    EXPECT_TRUE (looksLikeA ({ 0.7f, 0.2f })) << "it follows its parameters";
    setPlain ("sceneFactoryMap", 2.0f);
    setPlain ("sceneFactory2X", 50.0f); // the base away from the corner
    setPlain ("sceneFactory2Y", 50.0f);
    EXPECT_TRUE (looksLikeA ({ 0.0f, 1.0f })) << "a factory map puts A in the top left corner";
}

// Escape is pressed in the middle of a drag, with the mouse button still down, and the release
// that follows must not store the dropped edit.
TEST_F (VectorPadTest, EscapeDropsAPointEditAndARouteSwitchedOffEndsEditMode)
{
    auto* pad = &padOnDesktop();
    auto& e = dynamic_cast<VelmoraAudioProcessorEditor&> (*editor);
    for (const auto* id : { "vectorMotionDepthX", "vectorMotionDepthY", "vectorMotionAmount" })
        setPlain (id, 100.0f);
    showRecordedRoute (*pad, { { 0.0f, -0.4f, 0.0f }, { 0.5f, 0.1f, 0.1f }, { 1.0f, 0.4f, 0.0f } });
    enterEditMode (*pad);
    // Taken before the drag as the reference for both the pad's own copy and the stored route.
    const auto before = processor->getVectorMotionPathState().readPath();
    auto& state = processor->getVectorMotionPathState();

    const auto down = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
    const auto from = e.getLocalPoint (pad, pad->shownPointPixel (1));
    const auto to = e.getLocalPoint (pad, velmor::ui::vectorPadPixel (pad->padBounds(), { 0.9f, 0.9f }));
    velmor::test::sendMouseThroughPeer (e, from, {});
    velmor::test::sendMouseThroughPeer (e, from, down);
    velmor::test::sendMouseThroughPeer (e, to, down);
    // Confirms that the drag took hold, 0.9 - 0.5 = 0.4, since otherwise the checks after Escape
    // would pass without anything having been undone.
    ASSERT_NEAR (pad->getDisplayedPath().x (1), 0.4f, 0.01f) << "the drag shows on the pad";
    EXPECT_TRUE (pad->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    velmor::test::sendMouseThroughPeer (e, to, {});
    turnMessageLoop (1);
    EXPECT_TRUE (pad->getDisplayedPath().sameAs (before)) << "Escape puts the point back";
    EXPECT_TRUE (processor->getVectorMotionPathState().readPath().sameAs (before)) << "and stores nothing";
    EXPECT_FALSE (state.live.load());
    // This relies on enterEditMode() having emptied the history.
    EXPECT_FALSE (processor->getUndoManager().canUndo());
    // -1 stands for no selected point.
    EXPECT_EQ (pad->getSelectedPoint(), -1);

    // Another writer turns the recorded shape off: the pad leaves edit mode at its next refresh.
    ASSERT_TRUE (pad->isEditMode());
    setPlain ("vectorMotionRecorded", 0.0f);
    pad->refreshFromProcessor();
    EXPECT_FALSE (pad->isEditMode());
    closeEditor();
}

// Finds a point of the generated curve by calculation and compares how bright that one pixel is
// with motion off and on.
TEST_F (VectorPadTest, WithoutARecordedRouteThePadShowsTheGeneratedShape)
{
    auto& e = openEditor();
    auto* pad = e.getVectorPad();
    ASSERT_NE (pad, nullptr);
    pad->setSize (650, 515);
    setPlain ("vectorMotionRecorded", 0.0f);
    for (const auto* id : { "vectorMotionDepthX", "vectorMotionDepthY", "vectorMotionAmount" })
        setPlain (id, 100.0f);
    const auto shape = processor->effectiveVectorMotionShape();
    ASSERT_NE (shape, 3);
    // Shape 4 is the recorded route, not a generated curve that could be sampled below.
    ASSERT_NE (shape, 4);
    // A point of the shape an eighth of the way round, half the pad out from the centre.
    const auto p = velmor::vectorMotionShapePoint (shape, 0.125);
    // Full depth and amount make the shape reach across the pad: a coordinate of 0 falls in the
    // centre and 1 on the edge, as 0.5 + 0.5 * 1 = 1.
    const auto pixel =
        velmor::ui::vectorPadPixel (pad->padBounds(), { 0.5f + 0.5f * p.x, 0.5f + 0.5f * p.y }).roundToInt();
    const auto brightness = [&]
    { return pad->createComponentSnapshot (pad->getLocalBounds()).getPixelAt (pixel.x, pixel.y).getBrightness(); };
    // The shape is visible in both pictures. The test asks for a difference of more than 0.1 in
    // brightness, not for one fixed colour.
    setPlain ("vectorMotionEnabled", 0.0f);
    const auto dim = brightness();
    setPlain ("vectorMotionEnabled", 1.0f);
    EXPECT_GT (brightness(), dim + 0.1f) << "the shape is drawn brighter while motion is on";
}
} // namespace
