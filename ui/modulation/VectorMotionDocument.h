#pragma once

#include "engine/modulation/VectorMotionPath.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>

class VelmoraAudioProcessor;

namespace velmor::ui
{
/** Number of motion controls a document carries. */
constexpr int numVectorMotionControls = 22;

/** One motion control of a document: its parameter id and the first document
    version that carries it. */
struct VectorMotionControl
{
    const char* parameterId;
    int version;
};

/** The motion controls in document order. */
const std::array<VectorMotionControl, numVectorMotionControls>& vectorMotionControlIds() noexcept;

/** One complete vector motion: its shape (0..13, 4 Recorded), the recorded
    route (cleared unless the shape is Recorded) and the plain values of the
    motion controls. A value record, copied freely. */
struct VectorMotionDocument
{
    velmor::VectorMotionPath path = velmor::VectorMotionPath::clear();
    std::array<float, numVectorMotionControls> settings{};
    int shape = 4;
};

/** Sets a plain value with a host gesture, only when its normalised form moves
    by 1e-7 or more; an absent id does nothing. Message thread. */
void setPlainIfMoved (juce::AudioProcessorValueTreeState& parameters, const juce::String& id, float value);

/** The document text: one JSON object ("format", "version" 3, "shape", "path",
    "parameters" in control order). Never fails. Message thread. */
juce::String writeVectorMotionDocument (const VectorMotionDocument& document);

/** Reads a document text against the processor's motion parameters (their
    ranges and steps; controls an older version lacks keep their current
    values). True and the record filled, or false with a one-sentence error and
    the record unspecified. Message thread. */
bool readVectorMotionDocument (const juce::String& text,
                               VelmoraAudioProcessor& processor,
                               VectorMotionDocument& document,
                               juce::String& error);

/** Writes a read document into the processor as the undo step "Load Vector
    motion": the route, the 22 controls and the shape parameters, inside one
    parameter batch. Message thread. */
void applyVectorMotionDocument (VelmoraAudioProcessor& processor, const VectorMotionDocument& document);

/** The processor's current motion as a document: its effective shape, the
    stored route when that shape is Recorded, the current plain values (Start
    and End as a normalised window). Message thread. */
VectorMotionDocument captureVectorMotionDocument (VelmoraAudioProcessor& processor);
/** Writes a document text to the chosen file with the ".vmmotion" extension
    (replacing any other), through a temporary file beside it. Returns the
    one-sentence failure, or an empty string with `written` set. */
juce::String saveVectorMotionFile (const juce::File& chosen, const juce::String& text, juce::File& written);

/** Reads a motion file of at most 65,536 bytes as UTF-8 text. Returns the
    one-sentence failure, or an empty string with `text` filled. */
juce::String loadVectorMotionFile (const juce::File& file, juce::String& text);
} // namespace velmor::ui
