#pragma once

#include "presets/factory/NamedLock.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

/* What the portable preset package operations share: the entry and result
   records, the name and archive path rules, path resolution, the package
   lock, publication without overwriting and the bounded file read. The
   operations throw the package code's private failure with one sentence where
   a message is documented. Any thread except the audio thread. */

namespace velmor::portable
{

/** Entry paths and limits of a package archive. */
inline constexpr const char* manifestPath = "manifest.json";
inline constexpr const char* presetPath = "Preset.velmorapreset";
inline constexpr const char* wavetablePrefix = "Wavetables/";
inline constexpr const char* userIdPrefix = "user:";
inline constexpr const char* packageFormatName = "VelmoraPortablePreset";

inline constexpr juce::int64 largestManifestBytes = 64 * 1024;
inline constexpr juce::int64 largestPresetBytes = 4 * 1024 * 1024;
inline constexpr juce::int64 largestWavBytes = 64 * 1024 * 1024;
inline constexpr juce::int64 largestSettingsBytes = 64 * 1024;
/** The archive file and the sum of its expanded entries. */
inline constexpr juce::int64 largestArchiveBytes = 256 * 1024 * 1024;
/** The end-of-central-directory record alone: the smallest ZIP. */
inline constexpr juce::int64 smallestArchiveBytes = 22;
inline constexpr int fewestEntries = 2;
inline constexpr int mostEntries = 12;
/** Expanded bytes allowed per byte of archive file. */
inline constexpr juce::int64 largestExpansionRatio = 1024;
/** Digits of the folder digest that name a package lock. */
inline constexpr int lockNameDigits = 24;

/** One entry held in memory. */
struct PackageEntry
{
    juce::String path;
    /** "preset", "wavetable", "wavetable-settings", or "manifest" while an export collects entries. */
    juce::String kind;
    juce::String dependencyId;
    juce::MemoryBlock data;
};

/** The result of an export or import. */
struct PackageResult
{
    bool ok = false;
    juce::String message;
    juce::File presetFile;
    /** "old id -> new id" for every wavetable installed under another name. */
    juce::StringArray assetAliases;
    juce::int64 packageBytes = 0;
    juce::int64 payloadBytes = 0;
    int wavetableCount = 0;
};

/** A wavetable file name, bank name or preset file name that is safe on every
    platform: 1..160 characters, no surrounding white space, no trailing dot,
    no separators, reserved or control characters, and no reserved device
    name before its first dot. */
bool isSafeName (const juce::String& name);

/** "manifest.json", "Preset.velmorapreset", or "Wavetables/" + a safe name
    ending ".wav" or ".velmorawt" (ending case ignored). */
bool isAllowedArchivePath (const juce::String& path);

/** The file's real location: links of the existing part followed, "." and
    ".." removed, a missing tail kept as written. */
juce::File resolvePath (const juce::File& file);

/** True when the resolved parent of the file is the resolved folder. */
bool isDirectlyInside (const juce::File& file, const juce::File& resolvedFolder);

/** The folder's direct child whose name equals `name` ignoring case, else the
    child with exactly that name (which need not exist). */
juce::File findChildIgnoringCase (const juce::File& folder, const juce::String& name);

/** The package lock of `folder`, held; its lock file lives under `lockRoot`
    (the per-user data root), so every instance sharing that root sees it.
    Waits at most 2 s, then fails. */
std::unique_ptr<NamedLock> acquirePackageLock (const juce::File& lockRoot, const juce::File& folder);

/** Makes `source` visible at `target` by a hard link, which the system
    refuses when anything exists there. The source name stays. */
void publishWithoutOverwrite (const juce::File& source, const juce::File& target);

/** True when the file holds exactly the expected bytes. */
bool fileHasContent (const juce::File& file, const juce::MemoryBlock& expected);

/** The whole file, at most `largestBytes`. */
juce::MemoryBlock readFileBounded (const juce::File& file, juce::int64 largestBytes);

/** Runs an entry operation: a refusal or any other exception becomes the
    result's sentence, a failed allocation `outOfMemorySentence`. */
PackageResult runReportingFailures (const std::function<PackageResult()>& operation,
                                    const juce::String& outOfMemorySentence);

/** The digest form used for every package entry. */
juce::String sha256Of (const juce::MemoryBlock& bytes);

} // namespace velmor::portable
