#pragma once

#include <juce_core/juce_core.h>

namespace velmor::factoryCollection
{

/** The form check of a preset's dependencies on compiled collection tables:
    a document that names one needs reader 3 or newer, dependency schema 2 and
    a Dependencies block of four references agreeing with its oscillator ids.
    A document that names none passes at once. False with one sentence. */
bool checkCompiledDependencies (const juce::XmlElement& presetRoot, juce::String& error);

/** The form check, then every named table must be in the validated store;
    with `loadBanks` each bank is built too. False with one sentence. Message
    thread or a portable package worker. */
bool resolveCompiledDependencies (const juce::XmlElement& presetRoot, bool loadBanks, juce::String& error);

} // namespace velmor::factoryCollection
