#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace velmor
{

inline constexpr const char* presetFileExtension = ".velmorapreset";
inline constexpr int kPresetFormatVersion = 2;
inline constexpr int kPresetStateSchemaVersion = 1;
inline constexpr int kPresetDependencySchemaVersion = 2;
inline constexpr int kPresetPerformanceControlsVersion = 1;
inline constexpr const char* kPresetPluginVersion = "1.0.106";

/** Readers refuse larger files before they read them. */
inline constexpr juce::int64 kMaximumPresetFileBytes = 16 * 1024 * 1024;

/** The six state blocks a preset carries, in the order a document lists them. */
inline constexpr const char* kPresetStateChildren[] = { "PatternBanks", "Macro2State",      "SceneMetadata",
                                                        "FxRackState",  "VectorMotionPath", "NoteClipV92" };

/** Oscillator letters and their root wavetable attributes. */
inline constexpr const char* kOscillatorLetters[] = { "A", "B", "C", "D" };
inline constexpr const char* kWavetableIdProperties[] = {
    "oscAWavetableId", "oscBWavetableId", "oscCWavetableId", "oscDWavetableId"
};
inline constexpr const char* kDefaultWavetableId = "factory:core";

bool isSupportedPresetFormatVersion (int formatVersion) noexcept;

/** Every parameter except the macro controller assignments ("macro..." + "CC"). */
bool isPresetStoredParameter (const juce::String& id);

int clampPercent (int value) noexcept;

/** Reads an XML file safely: a size limit (`maximumBytes`) checked before reading, and no
    document type declarations (they could define expanding entities).
    Returns null with a one-sentence message on any failure. */
std::unique_ptr<juce::XmlElement>
readBoundedXmlFile (const juce::File& file, juce::String& message, juce::int64 maximumBytes = kMaximumPresetFileBytes);

/** The version checks every reader of a preset applies (root, format, reader,
    state schema, dependency schema). Empty when the document passes. */
juce::String checkPresetHeader (const juce::XmlElement& root);

/** The full check before a document is applied: the header, parameter data,
    the motion path and the note clip. Empty when the document passes. */
juce::String checkPresetDocument (const juce::XmlElement& root);

/** The note clip of a document, when it has one: its length, the reader
    requirement it needs and every note. */
bool validatePresetNoteClip (const juce::XmlElement& root, juce::String& message);

/** Writes the document beside the target under a temporary name and moves it
    into place only once it is complete. */
bool writeXmlFileAtomically (const juce::XmlElement& document, const juce::File& target);

} // namespace velmor
