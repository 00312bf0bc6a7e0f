// Repair of missing user wavetables: a preset names "user:<file>.wav" and the
// file is gone from the user wavetable folder; the user points at the moved
// file or at a folder holding it, and the file is copied back under exactly
// the name the id expects.

#include "library/LibraryFiles.h"
#include "library/VelmoraWavetableLibrary.h"
#include "library/import/WavetableSettingsFile.h"
#include "presets/factory/FileSafety.h"

namespace
{

using RepairResult = VelmoraWavetableLibrary::RepairResult;

RepairResult failedRepair (const juce::String& sentence)
{
    RepairResult result;
    result.message = sentence;
    return result;
}

RepairResult repaired (const juce::String& id, const juce::String& sentence)
{
    RepairResult result;
    result.success = true;
    result.repairedCount = 1;
    result.entryId = id;
    result.message = sentence;
    return result;
}

} // namespace

RepairResult VelmoraWavetableLibrary::repairMissingWavetable (const juce::String& missingId, const juce::File& wav)
{
    const auto expected = velmor::parseUserWavDependencyId (missingId);
    if (!expected)
        return failedRepair ("Only missing user:*.wav dependencies can be repaired.");

    if (!wav.existsAsFile() || !wav.hasFileExtension ("wav"))
        return failedRepair ("Select an existing WAV file.");

    const auto folder = getUserWavetableFolder();
    if (!folder.isDirectory() && !folder.createDirectory())
        return failedRepair ("Cannot create the Velmora user wavetable directory.");

    const auto destination = folder.getChildFile (*expected);
    if (destination.existsAsFile())
    {
        rescan();
        if (findEntry (missingId) != nullptr)
            return repaired (missingId, "Dependency is already available: " + missingId);
        return failedRepair ("Expected destination exists but is not a valid indexed wavetable.");
    }

    const juce::TemporaryFile staged (destination, juce::TemporaryFile::useHiddenFile);
    if (!wav.copyFileTo (staged.getFile()))
        return failedRepair ("Could not stage the selected WAV for relink.");

    juce::String error;
    if (analyseUserWav (staged.getFile(), false, error).id.isEmpty())
        return failedRepair (error.isNotEmpty() ? error
                                                : juce::String ("Selected WAV could not be analysed as a wavetable."));

    // A settings file that was already there belongs to the user and stays
    // whatever the verification finds; only what this repair made is removed.
    const auto settings = velmor::wavetableSettingsFileFor (destination);
    const bool settingsExisted = settings.exists();

    // A file that appeared at the destination meanwhile is never replaced.
    if (!velmor::moveFileWithoutReplacing (staged.getFile(), destination))
        return failedRepair ("Could not install the repaired WAV into the user library.");

    if (analyseUserWav (destination, true, error).id != missingId)
    {
        destination.deleteFile();
        if (!settingsExisted)
            settings.deleteFile();
        return failedRepair ("Relink produced an unexpected dependency identity.");
    }

    forgetCachedBank (missingId);
    rescan();
    return repaired (missingId, "Repaired wavetable dependency: " + missingId);
}

RepairResult VelmoraWavetableLibrary::repairMissingWavetablesFromFolder (const juce::StringArray& ids,
                                                                         const juce::File& folder)
{
    if (!folder.isDirectory())
        return failedRepair ("Select a folder containing the moved wavetable files.");

    // Links are followed, but each folder is entered once and the listing is
    // bounded in depth and size, so a link cycle cannot keep it going.
    juce::Array<juce::File> wavs;
    for (const auto& file : velmor::listFilesFollowingLinks (folder, "*", true))
        if (file.hasFileExtension ("wav"))
            wavs.add (file);

    int repairedCount = 0;
    int ambiguous = 0;
    int notFound = 0;

    for (const auto& id : ids)
    {
        if (id.isEmpty() || findEntry (id) != nullptr || !velmor::parseUserWavDependencyId (id))
            continue;

        juce::Array<juce::File> candidates;
        for (const auto& wav : wavs)
            if (velmor::matchesUserWavDependency (id, wav.getFileName()))
                candidates.add (wav);

        if (candidates.size() > 1)
            ++ambiguous;
        else if (candidates.size() == 1 && repairMissingWavetable (id, candidates.getFirst()).success)
            ++repairedCount;
        else
            ++notFound;
    }

    RepairResult result;
    result.success = repairedCount > 0;
    result.repairedCount = repairedCount;
    result.message = "Repaired " + juce::String (repairedCount) + " missing wavetable(s).";
    if (ambiguous > 0)
        result.message << " " << ambiguous << " ambiguous match(es) skipped.";
    if (notFound > 0)
        result.message << " " << notFound << " file(s) not found.";
    return result;
}
