/*
 * Imports the preset packages of a bank folder into the user's presets, at most once for each
 * item, and records progress in a receipt file. A run reads the manifest, takes the soundbank
 * lock, compares the receipt, checks every item, and only then imports them one by one, saving the
 * receipt after each. Any step can end the run by throwing, which also releases the lock; the
 * public entry turns that into a failed report. An interrupted run therefore resumes where its
 * receipt stops.
 */
#include "presets/factory/SoundbankImport.h"

#include "presets/PresetDocument.h"
#include "presets/factory/FileSafety.h"
#include "presets/factory/NamedLock.h"
#include "presets/factory/Sha256Text.h"
#include "presets/portable/PackageImport.h"
#include "presets/factory/OutsideJson.h"

#include <map>
#include <set>
#include <vector>

namespace velmor
{

namespace
{

constexpr juce::int64 largestBankManifestBytes = 262144;
constexpr int mostBankItems = 64;
constexpr int longestBankName = 80;
// The total is the tighter limit for big packages: 16 of 8 MiB reach exactly 128 MiB and pass, a
// 17th does not, although 64 items are allowed.
constexpr juce::int64 largestPackageBytes = 8 * 1024 * 1024;
constexpr juce::int64 largestBankBytes = 128 * 1024 * 1024;
/** Existing presets of the bank folder larger than this are not looked into. */
constexpr juce::int64 largestCollectedPresetBytes = 4 * 1024 * 1024;
constexpr int receiptDecimalPlaces = 15;
constexpr const char* packageExtension = ".velmorapack";
constexpr const char* idCharacters = "abcdefghijklmnopqrstuvwxyz0123456789-";

/** One checked preset item of a bank manifest. */
struct BankItem
{
    juce::File package;
    juce::String sourcePresetId;
    juce::String name;
    juce::String sha256;
};

// `presets` is still unchecked here beyond being an array of allowed length; checkItems looks at
// its elements.
struct BankManifest
{
    juce::String id;
    juce::String bank;
    juce::var presets;
};

/** Thrown inside a run to end it with its sentence. */
struct RunFailure
{
    juce::String message;
};

// Not returning lets callers use checked values straight after the test.
[[noreturn]] void stop (const juce::String& message)
{
    throw RunFailure{ message };
}

// The name is used as a folder name below the user presets, so separators and the dot names are
// refused.
bool isBankName (const juce::String& name)
{
    return name.isNotEmpty() && name.length() <= longestBankName && !name.containsAnyOf ("\\/:*?\"<>|") &&
           name != "." && name != "..";
}

// Accepts 1 and 1.0, but neither true nor the text "1", which a plain conversion would let
// through.
bool isNumberOne (const juce::var& value)
{
    return (value.isInt() || value.isInt64() || value.isDouble()) && (double) value == 1.0;
}

BankManifest parseManifest (const juce::String& text)
{
    // Refused or malformed text gives a void value, whose properties read as void too, so the
    // fields can be fetched before the check below.
    const auto parsed = velmor::parseOutsideJson (text);
    BankManifest manifest;
    manifest.id = parsed["id"].toString();
    manifest.bank = parsed["bank"].toString();
    manifest.presets = parsed["presets"];

    const auto* presets = manifest.presets.getArray();
    // The id becomes the receipt's file name, hence its narrow character set.
    if (!parsed.isObject() || !isNumberOne (parsed["schema"]) || presets == nullptr || presets->isEmpty() ||
        presets->size() > mostBankItems || !parsed["id"].isString() || manifest.id.isEmpty() ||
        !manifest.id.containsOnly (idCharacters) || !parsed["bank"].isString() || !isBankName (manifest.bank))
        stop ("Unsupported soundbank manifest");

    return manifest;
}

/** The package bytes of an item, bounded, and whether they match its digest. */
bool readPackage (const BankItem& item, juce::MemoryBlock& bytes)
{
    return velmor::readFileBounded (item.package, largestPackageBytes, bytes) == BoundedReadResult::ok &&
           !bytes.isEmpty() && juce::String (sha256Hex (bytes)) == item.sha256;
}

// Checks the whole bank before anything is imported, so one bad item stops the run with no preset
// added. Packages are read one at a time and their bytes dropped again; only paths and digests are
// kept.
std::vector<BankItem> checkItems (const juce::File& bankFolder, const juce::var& presets)
{
    std::vector<BankItem> items;
    std::set<juce::String> ids, names;
    juce::int64 total = 0;

    for (const auto& value : *presets.getArray())
    {
        BankItem item;
        const auto archive = value["archive"].toString();
        item.sourcePresetId = value["sourcePresetId"].toString();
        item.name = value["name"].toString();
        item.sha256 = value["sha256"].toString();
        item.package = bankFolder.getChildFile (archive);

        // Without separators or a colon, the archive name can only mean a file directly in the
        // bank folder.
        const bool archiveOk = value["archive"].isString() && archive.isNotEmpty() && !archive.containsAnyOf ("\\/:") &&
                               archive.endsWith (packageExtension) && archive != "." && archive != ".." &&
                               item.package.existsAsFile() && !isLinkOrReparsePoint (item.package) &&
                               item.package.getSize() >= 1 && item.package.getSize() <= largestPackageBytes;
        juce::MemoryBlock bytes;

        // The order matters: the package is read and hashed last, once the cheap tests have
        // passed. Inserting into the sets also refuses an id or name used twice in the manifest.
        // Digests have to be lower case because readPackage compares them as text.
        if (!archiveOk || !value["sourcePresetId"].isString() || item.sourcePresetId.isEmpty() ||
            !value["name"].isString() || item.name.isEmpty() || !ids.insert (item.sourcePresetId).second ||
            !names.insert (item.name).second || !isSha256Hex (item.sha256) ||
            item.sha256 != item.sha256.toLowerCase() || !readPackage (item, bytes))
            stop ("Invalid bundled preset: " + item.name);

        total += (juce::int64) bytes.getSize();
        if (total > largestBankBytes)
            stop ("Soundbank exceeds the local import limit");

        items.push_back (std::move (item));
    }

    return items;
}

/** The presetId and name attributes of the presets the bank folder holds already. */
void collectExistingPresets (const juce::File& bankUserFolder,
                             std::set<juce::String>& ids,
                             std::set<juce::String>& names)
{
    for (const auto& file : listFilesFollowingLinks (bankUserFolder, juce::String ("*") + presetFileExtension, true))
    {
        if (isLinkOrReparsePoint (file) || file.getSize() >= largestCollectedPresetBytes)
            continue;

        juce::String message;
        // A preset that cannot be read is passed over and its message dropped. A missing attribute
        // adds an empty string, which matches no item, since checked ids and names are not empty.
        if (const auto root = readBoundedXmlFile (file, message))
        {
            ids.insert (root->getStringAttribute ("presetId"));
            names.insert (root->getStringAttribute ("name"));
        }
    }
}

// A missing, oversized or malformed receipt gives a void value, which the run treats as nothing
// done yet.
juce::var readReceipt (const juce::File& receipt)
{
    juce::MemoryBlock bytes;
    if (velmor::readFileBounded (receipt, largestBankManifestBytes, bytes) != BoundedReadResult::ok)
        return {};
    return velmor::parseOutsideJson (bytes);
}

/** One run over a bank, holding the soundbank lock. */
SoundbankImportReport
runImport (const juce::File& bankFolder, const juce::File& dataRoot, SoundbankImportReport& report)
{
    const auto manifestFile = bankFolder.getChildFile ("bank.json");
    juce::MemoryBlock manifestBytes;

    if (!manifestFile.existsAsFile() || isLinkOrReparsePoint (bankFolder) ||
        velmor::readFileBounded (manifestFile, largestBankManifestBytes, manifestBytes) != BoundedReadResult::ok)
        stop ("Invalid soundbank manifest");

    const auto manifest = parseManifest (manifestBytes.toString());
    // Taken over the raw bytes, so even a change of white space makes the manifest count as new.
    const auto manifestDigest = juce::String (sha256Hex (manifestBytes));

    // Taken before the receipt is read, so that two runs cannot both find an item missing and
    // import it. The destructor releases it on every way out, including a throw.
    NamedLock lock (dataRoot, lockNameFor (lockFamily::bundledSoundbanks, dataRoot));
    if (!lock.enter (lockFamily::fileWorkWaitMs))
        stop ("Soundbank library is busy");

    const auto userPresets = dataRoot.getChildFile ("Presets").getChildFile ("User");
    const auto wavetables = dataRoot.getChildFile ("Wavetables");
    const auto receipts = dataRoot.getChildFile ("BundledSoundbanks");
    const auto receipt = receipts.getChildFile (manifest.id + ".json");

    if (isLinkOrReparsePoint (dataRoot) || isLinkOrReparsePoint (receipts) || isLinkOrReparsePoint (receipt))
        stop ("Unsafe soundbank library root");

    const auto items = manifest.presets.getArray()->size();
    const auto previous = readReceipt (receipt);
    // An unchanged, finished bank ends here without its packages being opened. The flag has to be
    // a real boolean; a number or text in its place does not count.
    if (previous["manifestSha256"].toString() == manifestDigest && (bool) previous["complete"] &&
        previous["complete"].isBool())
    {
        report.skipped = items;
        return report;
    }

    // Entries are carried over even when the manifest has changed, so an updated bank only
    // considers items with a new id or digest.
    juce::var completed =
        previous["completed"].isObject() ? previous["completed"] : juce::var (new juce::DynamicObject());
    const auto checked = checkItems (bankFolder, manifest.presets);

    std::set<juce::String> existingIds, existingNames;
    collectExistingPresets (portable::findChildIgnoringCase (userPresets, manifest.bank), existingIds, existingNames);

    if (!receipts.createDirectory() || !receipts.isDirectory())
        stop ("Cannot create soundbank receipt directory");

    for (const auto& item : checked)
    {
        const juce::Identifier key (item.sourcePresetId);
        const bool done = completed.getDynamicObject()->getProperty (key).toString() == item.sha256 &&
                          completed.getDynamicObject()->hasProperty (key);

        // An item counts as present if its receipt entry has the same digest or the bank folder
        // holds its id or its name. Because of the receipt, a preset the user deletes after import
        // is not brought back while its digest stays the same.
        if (done || existingIds.count (item.sourcePresetId) != 0 || existingNames.count (item.name) != 0)
        {
            ++report.skipped;
        }
        else
        {
            // The bytes imported are the bytes whose digest was checked, so a
            // package replaced after the check cannot slip in.
            juce::MemoryBlock bytes;
            if (!readPackage (item, bytes))
                stop ("Invalid bundled preset: " + item.name);

            const auto result = portable::importPresetPackage (bytes, userPresets, wavetables, manifest.bank);
            if (!result.ok)
                stop (result.message);
            ++report.imported;
        }

        // Skipped items are recorded as well. Saving after each item means that a failure at the
        // third leaves the first two on record, with `complete` still false.
        completed.getDynamicObject()->setProperty (key, item.sha256);
        if (!writeSoundbankReceipt (receipt, manifestDigest, completed, false))
            stop ("Cannot save soundbank import receipt");
    }

    if (!writeSoundbankReceipt (receipt, manifestDigest, completed, true))
        stop ("Cannot complete soundbank import receipt");

    return report;
}

} // namespace

SoundbankImportReport importInstalledSoundbank (const juce::File& bankFolder, const juce::File& dataRoot)
{
    SoundbankImportReport report;

    try
    {
        // The report is filled by reference, so the counts reached before a throw survive: two
        // imports and then a failure give imported 2 and failed 1.
        runImport (bankFolder, dataRoot, report);
    }
    catch (const RunFailure& failure)
    {
        report.failed = 1;
        report.message = failure.message;
    }
    catch (const std::exception& failure)
    {
        report.failed = 1;
        report.message = juce::String::fromUTF8 (failure.what());
    }

    return report;
}

bool writeSoundbankReceipt (const juce::File& receipt,
                            const juce::String& manifestSha256,
                            const juce::var& completed,
                            bool complete)
{
    auto* object = new juce::DynamicObject();
    // The holder owns the new object from here on and frees it on return.
    const juce::var holder (object);
    object->setProperty ("schema", 1);
    object->setProperty ("manifestSha256", manifestSha256);
    object->setProperty ("complete", complete);
    object->setProperty ("completed", completed);

    // Existing CR LF pairs are reduced to LF first, so the second replacement cannot double a CR.
    const auto text =
        juce::JSON::toString (holder, false, receiptDecimalPlaces).replace ("\r\n", "\n").replace ("\n", "\r\n");

    // The text goes to a temporary file that replaces the receipt only once fully written, so a
    // failed write leaves the previous receipt in place.
    juce::TemporaryFile temporary (receipt);
    return temporary.getFile().replaceWithText (text, false, false, nullptr) &&
           temporary.overwriteTargetFileWithTemporary();
}

void importSoundbanksFolder (const juce::File& soundbanksFolder, const juce::File& dataRoot)
{
    if (!soundbanksFolder.isDirectory())
        return;

    // Each bank is a run of its own with its own lock and receipt; a failure is logged and the
    // next bank still gets its turn.
    for (const auto& bank : soundbanksFolder.findChildFiles (juce::File::findDirectories, false, "*"))
    {
        if (!bank.getChildFile ("bank.json").existsAsFile())
            continue;

        const auto report = importInstalledSoundbank (bank, dataRoot);
        if (report.failed > 0)
            juce::Logger::writeToLog ("Velmora bundled soundbank: " + report.message);
    }
}

} // namespace velmor
