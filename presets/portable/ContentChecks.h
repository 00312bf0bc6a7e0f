#pragma once

#include <juce_core/juce_core.h>

#include <array>

/* What a portable package may carry: a preset document of plain normalised
   parameters and admitted state blocks whose effects name only factory
   impulses and whose oscillators name factory content or a wavetable that
   travels with it; and for each such wavetable a bounded WAV and settings
   document. Throw the package code's failure with one sentence. Any thread
   except the audio thread. */

namespace velmor::portable
{

/** Most parameters a portable preset may carry. */
inline constexpr int mostPortableParameters = 24576;

/** The checks of a preset document; returns the wavetable ids of oscillators A to D. */
std::array<juce::String, 4> validatePresetDocument (const juce::XmlElement& root, bool allowPrivateFactoryTables);

/** Points oscillator 0..3 at `id`: its root attribute and the first
    "Dependencies" child of its letter. */
void setOscillatorWavetableId (juce::XmlElement& document, int oscillator, const juce::String& id);

/** The WAV of a wavetable: 1 or 2 channels, 1..16,777,216 frames, 8..384 kHz, all samples finite. */
void checkWavDependency (const juce::MemoryBlock& wav);

/** The settings document of a wavetable (root "VelmoraWavetable", version 1 or 2, bounded fields). */
void checkWavetableSettings (const juce::MemoryBlock& settings);

} // namespace velmor::portable
