#pragma once

#include <juce_core/juce_core.h>

#include <memory>

class VelmoraImportedImpulse;

namespace velmor
{

struct ImpulseDesign;

/** Largest factory banks "manifest.json" read for impulse aliases; a larger one gives none. */
inline constexpr juce::int64 largestImpulseAliasManifestBytes = 1024 * 1024;

/** The file name that the "impulseAliases" object of the banks folder's
    "manifest.json" gives a legacy impulse id, or "" when it gives none (no
    folder, no manifest, a manifest that is too large or not JSON, no entry).
    The parsed aliases are kept until the manifest's size or modification time
    changes. Any thread that is not the audio thread. */
juce::String findLegacyImpulseAlias (const juce::File& factoryBanksFolder, const juce::String& id);

/** Resolution of an impulse id into a ready object, with the factory banks
    folder (for legacy ids) given: a factory id is synthesised; a user id is
    the file of that name in `userFolder`; a legacy user-form id missing
    there is looked up, through its alias when the alias is itself a valid
    file name, in the banks folder's "Impulses". Anything else, and every
    failure, gives null with `error` set. Message thread (or any thread but
    the audio thread, under the caller's impulse lock). */
std::shared_ptr<VelmoraImportedImpulse> resolveImpulseFrom (const juce::File& userFolder,
                                                            const juce::File& factoryBanksFolder,
                                                            const juce::String& id,
                                                            double targetRate,
                                                            double scale,
                                                            juce::String& error,
                                                            bool peakNormalise,
                                                            const ImpulseDesign* design);

} // namespace velmor
