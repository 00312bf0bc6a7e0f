/*
 * Turns vector motion settings into JSON text and back, and moves them between the processor, a
 * document and a file. Saving goes from capture to write to file; loading goes from file to read,
 * which checks the text against the processor's parameter ranges, and then to apply. Reading fills
 * its result only after the last check, so a refused document changes nothing. Capture, write,
 * read and apply share the controls table, whose order gives the index into settings.
 */
#include "ui/modulation/VectorMotionDocument.h"

#include "engine/modulation/VelmoraVectorMotionPathState.h"
#include "processor/VelmoraAudioProcessor.h"

#include <cmath>

namespace velmor::ui
{
namespace
{
constexpr const char* formatName = "Velmora.VectorMotion";
constexpr int writtenVersion = 3;
// Shapes count 0 to 3, then 4 for a recorded path, then 5 to 13. Version 1 documents stop at 4.
constexpr int recordedShape = 4, lastShape = 13, lastFirstVersionShape = 4;
constexpr size_t maxDocumentBytes = 65536;
// The span limit is a little under one percent, so that rounding does not refuse a range of
// exactly one.
constexpr double rangeTolerance = 0.0001, precisionTolerance = 0.001, smallestSpanPercent = 0.999;
constexpr float normalisedTolerance = 1.0e-7f;
constexpr int decimalPlaces = 15;
// Positions in the controls table below; they must change when an entry is inserted or moved
// before them.
constexpr int startControl = 16, endControl = 17;
constexpr int lastExtendedShapeChoice = 8;
constexpr int motionFileBuffer = 16384;
constexpr const char* motionExtension = ".vmmotion";

// The number is the first document version that holds the control. A new entry needs a new
// version, or older documents are refused for lacking it.
constexpr std::array<VectorMotionControl, numVectorMotionControls> controls{ {
    { "vectorMotionRateHz", 1 },
    { "vectorMotionRateMode", 1 },
    { "vectorMotionSyncRate", 1 },
    { "vectorMotionPhaseDegrees", 1 },
    { "vectorMotionRetrigger", 1 },
    { "vectorMotionDirection", 1 },
    { "vectorMotionDepthX", 1 },
    { "vectorMotionDepthY", 1 },
    { "vectorMotionReturn", 1 },
    { "vectorMotionSmooth", 1 },
    { "vectorMotionRotate", 1 },
    { "vectorMotionFlipX", 1 },
    { "vectorMotionFlipY", 1 },
    { "vectorMotionPlayback", 1 },
    { "vectorMotionAmount", 1 },
    { "vectorMotionBoundary", 1 },
    { "vectorMotionStart", 1 },
    { "vectorMotionEnd", 1 },
    { "vectorMotionInterpolationV84", 2 },
    { "vectorMotionStepsV84", 2 },
    { "vectorMotionCaptureV87", 3 },
    { "vectorMotionPausesV87", 3 },
} };

juce::RangedAudioParameter* parameterFor (VelmoraAudioProcessor& processor, const juce::String& id)
{
    return processor.getParameterTree().getParameter (id);
}

float plainValue (const juce::RangedAudioParameter& parameter)
{
    return parameter.convertFrom0to1 (parameter.getValue());
}

void writePlain (VelmoraAudioProcessor& processor, const juce::String& id, float value)
{
    setPlainIfMoved (processor.getParameterTree(), id, value);
}

bool fail (juce::String& error, const char* message)
{
    error = message;
    return false;
}

// Accepts a number within a small tolerance of the parameter's range and clamps it. With a range
// ending at 100, 100.00005 becomes 100 and 100.001 is refused. out is written only on success.
bool readControl (const juce::var& parameters,
                  const juce::RangedAudioParameter& parameter,
                  const char* id,
                  float& out,
                  juce::String& error)
{
    const auto& member = parameters[id];
    if (!(member.isDouble() || member.isInt() || member.isInt64()))
        return fail (error, "The motion document has a missing or invalid control value.");
    const auto value = (double) member;
    const auto& range = parameter.getNormalisableRange();
    if (!std::isfinite (value) || value < (double) range.start - rangeTolerance ||
        value > (double) range.end + rangeTolerance)
        return fail (error, "A motion control value is out of range.");
    const auto clamped = juce::jlimit (range.start, range.end, (float) value);
    // A value off the parameter's steps is refused, not rounded: snapping may move it by 0.001 at
    // most.
    if (std::abs ((double) range.snapToLegalValue (clamped) - (double) clamped) > precisionTolerance)
        return fail (error, "A motion control value has invalid precision.");
    out = clamped;
    return true;
}
} // namespace

void setPlainIfMoved (juce::AudioProcessorValueTreeState& parameters, const juce::String& id, float value)
{
    auto* parameter = parameters.getParameter (id);
    if (parameter == nullptr)
        return;
    const auto normalised = parameter->convertTo0to1 (value);
    // An unmoved parameter gets no gesture and no notification, so loading equal values is silent
    // for the host.
    if (std::abs (normalised - parameter->getValue()) < normalisedTolerance)
        return;
    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost (normalised);
    parameter->endChangeGesture();
}

const std::array<VectorMotionControl, numVectorMotionControls>& vectorMotionControlIds() noexcept
{
    return controls;
}

juce::String writeVectorMotionDocument (const VectorMotionDocument& document)
{
    // The raw pointers are reference counted; the juce::var objects made from them take over their
    // lifetime.
    auto* root = new juce::DynamicObject();
    root->setProperty ("format", formatName);
    root->setProperty ("version", writtenVersion);
    root->setProperty ("shape", document.shape);
    root->setProperty ("path",
                       document.path.isUsable() ? velmor::encodeVectorMotionPath (document.path) : juce::String());
    auto* parameters = new juce::DynamicObject();
    for (size_t i = 0; i < controls.size(); ++i)
        parameters->setProperty (controls[i].parameterId, (double) document.settings[i]);
    root->setProperty ("parameters", juce::var (parameters));
    // Documents end their lines with a bare line feed, on every platform.
    return juce::JSON::toString (juce::var (root), false, decimalPlaces).replace ("\r\n", "\n");
}

bool readVectorMotionDocument (const juce::String& text,
                               VelmoraAudioProcessor& processor,
                               VectorMotionDocument& document,
                               juce::String& error)
{
    if (text.getNumBytesAsUTF8() > maxDocumentBytes)
        return fail (error, "The motion document is too large.");
    const auto parsed = juce::JSON::parse (text);
    if (!parsed.isObject() || !parsed["format"].isString() || parsed["format"].toString() != formatName)
        return fail (error, "This is not a supported Velmora motion document.");

    const auto& versionValue = parsed["version"];
    const bool versionIsNumber = versionValue.isInt() || versionValue.isInt64() || versionValue.isDouble();
    // A missing or non-numeric version becomes 0 and fails the next test.
    const auto version = versionIsNumber ? (double) versionValue : 0.0;
    if (!(version == 1.0 || version == 2.0 || version == 3.0))
        return fail (error, "This motion document version is not supported.");

    const auto& shapeValue = parsed["shape"];
    const bool shapeIsNumber = shapeValue.isInt() || shapeValue.isInt64() || shapeValue.isDouble();
    const auto shape = shapeIsNumber ? (double) shapeValue : -1.0;
    const auto highestShape = version == 1.0 ? lastFirstVersionShape : lastShape;
    if (!std::isfinite (shape) || shape < 0.0 || shape > (double) highestShape || shape != std::floor (shape))
        return fail (error, "The motion shape is invalid.");

    VectorMotionDocument read;
    read.shape = (int) shape;
    // A path that cannot be used is an error only for the recorded shape; for the others the path
    // is cleared below.
    read.path = velmor::decodeVectorMotionPath (parsed["path"].toString());
    const auto& parameters = parsed["parameters"];
    if ((read.shape == recordedShape && !read.path.isUsable()) || !parameters.isObject())
        return fail (error, "The motion recording or its settings are invalid.");
    if (read.shape != recordedShape)
        read.path = velmor::VectorMotionPath::clear();

    for (size_t i = 0; i < controls.size(); ++i)
    {
        auto* parameter = parameterFor (processor, controls[i].parameterId);
        if (parameter == nullptr)
            return fail (error, "The motion document has a missing or invalid control value.");
        // Controls newer than the document take the processor's present value: a version 2
        // document keeps the current capture and pauses settings.
        if (version < (double) controls[i].version)
            read.settings[i] = plainValue (*parameter);
        else if (!readControl (parameters, *parameter, controls[i].parameterId, read.settings[i], error))
            return false;
    }
    // Start 25 and End 25.5 span only 0.5 and are refused, as is an End below Start.
    if ((double) read.settings[endControl] - (double) read.settings[startControl] < smallestSpanPercent)
        return fail (error, "The motion Start/End range must span at least one percent.");

    document = read;
    error.clear();
    return true;
}

// Writes a document to the processor as one undo step. The values are taken as already checked by
// readVectorMotionDocument.
void applyVectorMotionDocument (VelmoraAudioProcessor& processor, const VectorMotionDocument& document)
{
    auto& tree = processor.getParameterTree();
    auto& undo = processor.getUndoManager();
    // copyState is called for its side effect: it flushes pending parameter changes into the state
    // tree, so they fall into the undo transaction before this one.
    juce::ignoreUnused (tree.copyState());
    undo.beginNewTransaction ("Load Vector motion");
    {
        const VelmoraAudioProcessor::ScopedParameterBatch batch (processor);
        auto& pathState = processor.getVectorMotionPathState();
        pathState.liveX.store (0.0f);
        pathState.liveY.store (0.0f);
        pathState.live.store (false);
        velmor::storeVectorMotionPath (tree.state, document.path, &undo);

        for (size_t i = 0; i < controls.size(); ++i)
            writePlain (processor, controls[i].parameterId, document.settings[i]);
        const bool recorded = document.shape == recordedShape;
        writePlain (processor, "vectorMotionRecorded", recorded ? 1.0f : 0.0f);
        // The shape is spread over several parameters. Shape 2 goes to vectorMotionShape and sets
        // both extended ones to 0. Shape 7 gives 7 - 4 = 3 in vectorMotionShapeV84. Shape 13 would
        // give 9, is held at 8 like shape 12, and is told apart by vectorMotionShapeV86. From
        // shape 4 up, vectorMotionShape keeps its old value.
        if (document.shape < recordedShape)
            writePlain (processor, "vectorMotionShape", (float) document.shape);
        writePlain (processor,
                    "vectorMotionShapeV84",
                    document.shape > recordedShape
                        ? (float) juce::jmin (document.shape - recordedShape, lastExtendedShapeChoice)
                        : 0.0f);
        writePlain (processor, "vectorMotionShapeV86", document.shape == lastShape ? 1.0f : 0.0f);
        writePlain (processor, "vectorMotionEnabled", recorded ? 1.0f : 0.0f);
        writePlain (processor, "vectorMotionPathPlay", 0.0f);
    }
    // Flushes the loaded values while their transaction is still open; the one begun next keeps
    // later edits out of it.
    juce::ignoreUnused (tree.copyState());
    undo.beginNewTransaction();
}

VectorMotionDocument captureVectorMotionDocument (VelmoraAudioProcessor& processor)
{
    VectorMotionDocument document;
    document.shape = processor.effectiveVectorMotionShape();
    if (document.shape == recordedShape)
        document.path = processor.getVectorMotionPathState().readPath();
    for (size_t i = 0; i < controls.size(); ++i)
        if (auto* parameter = parameterFor (processor, controls[i].parameterId))
            document.settings[i] = plainValue (*parameter);
    // The window works in fractions, so percent is scaled by 0.01 going in and by 100 coming out.
    // The document holds the window as returned, not the raw parameter values.
    const auto window =
        velmor::vectorMotionWindow (document.settings[startControl] * 0.01f, document.settings[endControl] * 0.01f);
    document.settings[startControl] = window.start * 100.0f;
    document.settings[endControl] = window.end * 100.0f;
    return document;
}
// Returns an empty string on success and an error text otherwise. The text goes to a temporary
// file first, so a failed write leaves an existing target as it was, and written is set only once
// the target is replaced.
juce::String saveVectorMotionFile (const juce::File& chosen, const juce::String& text, juce::File& written)
{
    const auto target = chosen.withFileExtension (motionExtension);
    juce::TemporaryFile temporary (target);
    {
        // The enclosing block closes the stream before the replacement, which an open file could
        // prevent.
        juce::FileOutputStream out (temporary.getFile(), motionFileBuffer);
        if (!out.openedOk())
            return "Cannot write the selected motion file.";
        out.writeText (text.replace ("\r\n", "\n"), false, false, nullptr);
        out.flush();
        if (out.getStatus().failed())
            return out.getStatus().getErrorMessage();
    }
    if (!temporary.overwriteTargetFileWithTemporary())
        return "Cannot replace the selected motion file.";
    written = target;
    return {};
}

juce::String loadVectorMotionFile (const juce::File& file, juce::String& text)
{
    if (!file.existsAsFile() || file.getSize() > (juce::int64) maxDocumentBytes)
        return "The motion file is missing or too large.";
    juce::FileInputStream in (file);
    if (!in.openedOk())
        return "Cannot read the selected motion file.";
    juce::MemoryBlock bytes;
    // One byte more than the limit is asked for, so a file that grew after the size check is
    // noticed.
    in.readIntoMemoryBlock (bytes, (ssize_t) maxDocumentBytes + 1);
    if (bytes.getSize() > maxDocumentBytes)
        return "The motion file is too large.";
    text = juce::String::fromUTF8 (static_cast<const char*> (bytes.getData()), (int) bytes.getSize());
    return {};
}
} // namespace velmor::ui
