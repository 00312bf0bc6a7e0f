/*
 * Locates the factory content folders around the running module, lists the files in them that
 * their manifest names, and tells which installed packs a file belongs to. The folder search tries
 * the bundle, then the module's own directory, then the path in installation.ini. The pack index
 * is filled from the JSON install records during construction, and its lookups only read the
 * resulting map. Manifest and index lookups both use '/'-separated relative paths, so native
 * separators are converted before comparing.
 */
#include "presets/factory/InstalledContent.h"

#include "presets/factory/FileSafety.h"
#include "presets/factory/InstallationIni.h"
#include "presets/factory/OutsideJson.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <cstring>

namespace velmor
{

namespace
{

constexpr const char* instrumentsFolderName = "Factory Instruments";
constexpr const char* manifestName = "manifest.json";
constexpr juce::int64 largestInstallRecordBytes = 2097152; // 2 MiB
constexpr int mostInstallRecordItems = 10000;
/** A profile value that fills the reader's 32,768-character buffer was cut off. */
constexpr int longestBundlePath = 32766;
constexpr const char* userPresetsPrefix = "Presets/User/";

bool hasManifest (const juce::File& folder)
{
    return folder.getChildFile (manifestName).existsAsFile();
}

bool isAbsoluteBundlePath (const juce::String& path)
{
#if JUCE_WINDOWS
    return path.startsWithChar ('\\') || (path.length() > 1 && path[1] == ':');
#else
    return path.startsWithChar ('/');
#endif
}

// A file that fails the bounded read gives a void var. Looking up a property on that yields void
// again, so callers need only test the type of what they find.
juce::var parseBoundedJson (const juce::File& file, juce::int64 largestBytes)
{
    juce::MemoryBlock bytes;
    if (readFileBounded (file, largestBytes, bytes) != BoundedReadResult::ok)
        return {};
    return velmor::parseOutsideJson (bytes);
}

/** A path relative to the data root that names nothing outside it: not empty,
    no backslash, colon or line break, no leading slash, no empty, "." or ".." piece. */
bool isSafeRecordPath (const juce::String& path)
{
    if (path.isEmpty() || path.containsAnyOf ("\\:\r\n") || path.startsWithChar ('/'))
        return false;

    juce::StringArray pieces;
    // Tokenising keeps empty pieces, so "a//b" splits into "a", "" and "b" and is refused below.
    pieces.addTokens (path, "/", {});

    for (const auto& piece : pieces)
        if (piece.isEmpty() || piece == "." || piece == "..")
            return false;

    return true;
}

} // namespace

juce::File findFactoryInstrumentsFolderFor (const juce::File& moduleFile, bool standaloneProgram)
{
    const auto dir = moduleFile.getParentDirectory();
    const auto up = dir.getParentDirectory();

    // In a bundle the module sits in a platform folder directly under Contents, which makes
    // Contents its grandparent and Resources a sibling of the platform folder.
    if (up.getFileName() == "Contents")
        if (const auto inBundle = up.getChildFile ("Resources").getChildFile (instrumentsFolderName);
            hasManifest (inBundle))
            return inBundle;

    if (const auto beside = dir.getChildFile (instrumentsFolderName); hasManifest (beside))
        return beside;

    const auto ini = dir.getChildFile ("installation.ini");

    // Only the standalone program follows installation.ini; a plug-in without a folder in its
    // bundle or beside it gets an empty File.
    if (!standaloneProgram || !ini.existsAsFile())
        return {};

    const auto bundle = readIniValue (ini, "Paths", "VST3Bundle");

    // The absolute-path test must come before the File is built, because juce::File expects a full
    // path.
    if (!bundle || bundle->isEmpty() || bundle->length() > longestBundlePath || !isAbsoluteBundlePath (*bundle) ||
        !bundle->endsWithIgnoreCase (".vst3"))
        return {};

    // Unlike the two earlier results, this folder is returned without looking for its manifest, so
    // a non-empty answer does not prove that it exists.
    return juce::File (*bundle)
        .getChildFile ("Contents")
        .getChildFile ("Resources")
        .getChildFile (instrumentsFolderName);
}

juce::File findFactoryInstrumentsFolder()
{
    return findFactoryInstrumentsFolderFor (juce::File::getSpecialLocation (juce::File::currentExecutableFile),
                                            juce::JUCEApplicationBase::isStandaloneApp());
}

juce::File findFactoryBanksFolder()
{
    const auto instruments = findFactoryInstrumentsFolder();
    if (instruments == juce::File())
        return {};

    // Taken as a sibling of the instruments folder, so both come from the same installation.
    const auto banks = instruments.getSiblingFile ("Factory Banks");
    return hasManifest (banks) ? banks : juce::File();
}

// Returns the intersection of disk and manifest: a file the manifest does not name is dropped, and
// a named file that is absent from disk is not reported. An unusable manifest therefore gives an
// empty list.
juce::Array<juce::File> listManifestFiles (const juce::File& folder,
                                           const juce::String& subfolder,
                                           const juce::String& wildcard,
                                           bool recursive)
{
    juce::Array<juce::File> admitted;
    const auto manifest = parseBoundedJson (folder.getChildFile (manifestName), largestContentManifestBytes);
    const auto& files = manifest["files"];
    // The pointer is borrowed from the parsed manifest, which has to stay alive through the loop
    // below.
    const auto* members = files.isArray() ? nullptr : files.getDynamicObject();

    if (members == nullptr)
        return admitted;

    for (const auto& file : listFilesFollowingLinks (folder.getChildFile (subfolder), wildcard, recursive))
        if (members->hasProperty (file.getRelativePathFrom (folder).replaceCharacter ('\\', '/')))
            admitted.add (file);

    return admitted;
}

//==============================================================================
InstalledPackIndex::InstalledPackIndex (const juce::File& dataRoot)
    : root (dataRoot)
{
    // Records are taken in name order, as the folder lists them where the records are written.
    auto records = listFilesFollowingLinks (dataRoot.getChildFile ("ZEQA Center"), "velmora-*.json", false);
    // This order also fixes the order of pack names in a label when several records list the same
    // file.
    std::sort (records.begin(),
               records.end(),
               [] (const juce::File& a, const juce::File& b)
               { return a.getFileName().compareIgnoreCase (b.getFileName()) < 0; });

    for (const auto& record : records)
    {
        const auto parsed = parseBoundedJson (record, largestInstallRecordBytes);
        const auto& items = parsed["files"];

        // A record above the item limit is skipped whole, not cut short.
        if (items.isArray() && items.size() <= mostInstallRecordItems)
            addRecord (items);
    }
}

// Expects an array, since its pointer is dereferenced unchecked. One record stands for one pack,
// named by the first user preset path: "Presets/User/Dawn/a.json" gives "Dawn", and a
// "Wavetables/x.wav" in the same record is then credited to "Dawn" too. A record without such a
// path adds nothing.
void InstalledPackIndex::addRecord (const juce::var& items)
{
    juce::StringArray paths;
    for (const auto& item : *items.getArray())
        if (item.isString() && isSafeRecordPath (item.toString()))
            paths.add (item.toString());

    juce::String pack;
    for (const auto& path : paths)
    {
        if (path.startsWith (userPresetsPrefix))
        {
            pack = path.substring ((int) std::strlen (userPresetsPrefix)).upToFirstOccurrenceOf ("/", false, false);
            if (pack.isNotEmpty())
                break;
        }
    }

    if (pack.isEmpty())
        return;

    // The slash after the pack name keeps "Dawn" from matching files of "Dawn 2". Wavetables and
    // impulses can be shared, so a path may collect several packs, each once.
    for (const auto& path : paths)
        if (path.startsWith (userPresetsPrefix + pack + "/") || path.startsWith ("Wavetables/") ||
            path.startsWith ("Impulses/"))
            packsByPath[path].addIfNotAlreadyThere (pack);
}

juce::StringArray InstalledPackIndex::packsFor (const juce::String& relativePath) const
{
    const auto found = packsByPath.find (relativePath);
    return found != packsByPath.end() ? found->second : juce::StringArray();
}

juce::String InstalledPackIndex::labelFor (const juce::File& file) const
{
    // A file outside the root has no key in the index, and the root itself is not its own child;
    // both get an empty label.
    if (!file.isAChildOf (root))
        return {};

    return packsFor (file.getRelativePathFrom (root).replaceCharacter ('\\', '/')).joinIntoString (", ");
}

} // namespace velmor
