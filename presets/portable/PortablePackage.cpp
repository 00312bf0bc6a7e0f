/*
 * Decides which names and locations a package operation may use, and does the file work where
 * existing data is at stake. Archive paths are judged through the file name rule, and folder
 * comparison and locking both go through resolvePath, so one folder reached by different spellings
 * counts as one. Refusals leave these functions as exceptions, which runReportingFailures turns
 * into a result's message.
 */
#include "presets/portable/PortablePackage.h"

#include "presets/factory/Sha256Text.h"
#include "presets/portable/PackageReader.h"
#include "presets/portable/PortableFailure.h"

#include <filesystem>
#include <new>
#include <system_error>

namespace velmor::portable
{

namespace
{

constexpr int longestSafeName = 160;
constexpr juce::juce_wchar firstPrintable = 0x20;
constexpr juce::juce_wchar deleteCharacter = 0x7f;

std::filesystem::path nativePath (const juce::File& file)
{
    // u8path reads the text as UTF-8; a plain path constructor would take it in the system's
    // narrow encoding on Windows and garble non-ASCII names.
    return std::filesystem::u8path (file.getFullPathName().toStdString());
}

juce::File fileOf (const std::filesystem::path& path)
{
    const auto text = path.u8string();
    // The cast serves both char and char8_t results of u8string; the length counts bytes, not
    // characters.
    return juce::File (juce::String::fromUTF8 (reinterpret_cast<const char*> (text.c_str()), (int) text.size()));
}

/** CON, PRN, AUX, NUL, and COM or LPT followed by one digit 1 to 9. */
bool isReservedDeviceName (const juce::String& stem)
{
    const auto upper = stem.toUpperCase();
    if (upper == "CON" || upper == "PRN" || upper == "AUX" || upper == "NUL")
        return true;

    // The length test keeps longer names usable: "com1" is reserved, "COM10" and "COM0" are not.
    return (upper.startsWith ("COM") || upper.startsWith ("LPT")) && upper.length() == 4 && upper[3] >= '1' &&
           upper[3] <= '9';
}

} // namespace

bool isSafeName (const juce::String& name)
{
    if (name.isEmpty() || name.length() > longestSafeName || name != name.trim())
        return false;

    // Windows drops a trailing dot, so "Lead." and "Lead" would end up as the same file.
    if (name == "." || name == ".." || name.endsWithChar ('.'))
        return false;

    if (name.containsAnyOf ("/\\:<>\"|?*"))
        return false;

    for (auto p = name.getCharPointer(); !p.isEmpty(); ++p)
        if (*p < firstPrintable || *p == deleteCharacter)
            return false;

    // Windows reserves device names whatever extension follows, so "con.tar.wav" is judged by
    // "con" and refused.
    const auto dot = name.indexOfChar ('.');
    return !isReservedDeviceName (dot < 0 ? name : name.substring (0, dot));
}

bool isAllowedArchivePath (const juce::String& path)
{
    if (path == manifestPath || path == presetPath)
        return true;

    if (!path.startsWith (wavetablePrefix))
        return false;

    // The prefix must match in case. isSafeName refuses separators in the rest, so no entry can
    // name a subfolder.
    const auto rest = path.substring ((int) std::strlen (wavetablePrefix));
    return isSafeName (rest) && (rest.endsWithIgnoreCase (".wav") || rest.endsWithIgnoreCase (".velmorawt"));
}

juce::File resolvePath (const juce::File& file)
{
    std::error_code error;
    const auto resolved = std::filesystem::weakly_canonical (nativePath (file), error);

    if (error)
        fail ("Cannot resolve package path: " + file.getFullPathName());

    return fileOf (resolved);
}

bool isDirectlyInside (const juce::File& file, const juce::File& resolvedFolder)
{
    // Only the file is resolved here; the caller must pass a folder that already went through
    // resolvePath. A link counts by where its target lies.
    return resolvePath (file).getParentDirectory() == resolvedFolder;
}

juce::File findChildIgnoringCase (const juce::File& folder, const juce::String& name)
{
    if (folder.isDirectory())
        for (const auto& child : folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
            if (child.getFileName().equalsIgnoreCase (name))
                return child;

    return folder.getChildFile (name);
}

std::unique_ptr<NamedLock> acquirePackageLock (const juce::File& lockRoot, const juce::File& folder)
{
    // Resolving first gives links and other spellings of a folder the same lock name.
    const auto resolved = resolvePath (folder);
    auto lock =
        std::make_unique<NamedLock> (lockRoot, lockNameFor (lockFamily::portablePackages, resolved, lockNameDigits));

    if (!lock->enter (lockFamily::portablePackageWaitMs))
        fail ("Another portable-preset operation is still running.");

    return lock;
}

void publishWithoutOverwrite (const juce::File& source, const juce::File& target)
{
    std::error_code error;
    // The link call tests and creates in one step, leaving no gap for another process to fill.
    // Both names must be on one volume, and afterwards they share the same data.
    std::filesystem::create_hard_link (nativePath (source), nativePath (target), error);

    if (error)
        fail ("Cannot publish a new package file without overwriting data: " + target.getFileName());
}

bool fileHasContent (const juce::File& file, const juce::MemoryBlock& expected)
{
    // Differing sizes answer without reading the file. Past this point the read can still throw,
    // for example if the file disappears in between.
    if (!file.existsAsFile() || file.getSize() != (juce::int64) expected.getSize())
        return false;

    return sha256Of (readFileBounded (file, largestWavBytes)) == sha256Of (expected);
}

juce::MemoryBlock readFileBounded (const juce::File& file, juce::int64 largestBytes)
{
    if (!file.existsAsFile())
        fail ("Missing referenced file: " + file.getFileName());

    juce::FileInputStream stream (file);
    if (stream.failedToOpen())
        fail ("Cannot read referenced file: " + file.getFileName());

    // The length is taken once, and readExactly requires the stream to end there.
    return readExactly (stream, stream.getTotalLength(), largestBytes);
}

PackageResult runReportingFailures (const std::function<PackageResult()>& operation,
                                    const juce::String& outOfMemorySentence)
{
    PackageResult failed;

    // bad_alloc derives from std::exception, so its handler must come first or the caller's
    // sentence would never be used.
    try
    {
        return operation();
    }
    catch (const std::bad_alloc&)
    {
        failed.message = outOfMemorySentence;
    }
    catch (const std::exception& failure)
    {
        failed.message = juce::String::fromUTF8 (failure.what());
    }

    return failed;
}

juce::String sha256Of (const juce::MemoryBlock& bytes)
{
    return sha256Hex (bytes);
}

} // namespace velmor::portable
