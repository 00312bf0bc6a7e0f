/*
 * Brings WAV files into the user wavetable folder, cuts regions out of existing entries and
 * deletes user entries. Import and region creation share one path: put a new WAV in the folder,
 * settle its settings file, have the file analysed, then rescan the library. The analysis reports
 * failure through an empty entry id, which the callers answer by removing the files they had
 * created. New files are placed by helpers that refuse an occupied name. Found entries are copied
 * before a rescan, because it changes the entry list.
 */
#include "library/import/WavetableImport.h"

#include "engine/sources/SourceBankIds.h"
#include "library/EntryAudio.h"
#include "library/LibraryFiles.h"
#include "library/VelmoraWavetableLibrary.h"
#include "library/WavetableDisplayNames.h"
#include "library/WavetableLayout.h"
#include "library/import/WavetableSettingsFile.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace velmor
{

namespace
{

using Entry = VelmoraWavetableLibrary::Entry;

constexpr int regionStreamBufferBytes = 32768;
/** Every valid WAV holds at least its RIFF, format and data chunk headers. */
constexpr juce::int64 smallestWavHeaderBytes = 44;
// Absorbs rounding in fraction times frame count: 100 * 0.29 comes out just below 29 and would
// floor to 28, and 100 * 0.07 just above 7 and would round up to 8.
constexpr double rangeTolerance = 1.0e-9;

// Returns null when no registered format can read the file. The caller owns the reader, which may
// hold the file open until it is destroyed.
std::unique_ptr<juce::AudioFormatReader> openAnyAudio (const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    return std::unique_ptr<juce::AudioFormatReader> (formats.createReaderFor (file));
}

// The null test must come first, as the others use the reader. The upper limit also allows
// decodeImportWav to narrow the length to int.
bool checkReaderLength (const juce::AudioFormatReader* reader, const juce::File& file, juce::String& error)
{
    if (reader == nullptr)
    {
        error = "WAV decoder could not open the file.";
        return false;
    }

    if (reader->lengthInSamples <= 0)
    {
        error = "WAV file contains no audio samples.";
        return false;
    }

    // A header may promise more sample data than the file holds (a cut-off
    // download, a damaged header); the decoder would pad that with silence.
    if (wavPromisesMoreThanItHolds (*reader, file))
    {
        error = "The WAV file is truncated: its header promises more audio than the file holds.";
        return false;
    }

    if (reader->lengthInSamples > maximumLibraryAudioSamples)
    {
        error = "WAV is too long for the wavetable importer (maximum about 16 million samples).";
        return false;
    }

    return true;
}

/** The import message's percentage: shortest general form, six significant digits. */
juce::String percentText (float confidence)
{
    char text[32];
    std::snprintf (text, sizeof (text), "%g", (double) (confidence * 100.0f));
    return text;
}

juce::String importMessage (const Entry& entry)
{
    juce::String message =
        "Imported " + entry.name + " - " + juce::String (entry.frames) + " frames x " + juce::String (entry.frameSize);

    if (entry.sampledAudio)
        return message + " samples (audio scan; WT POS scans the recording).";

    return message + " samples (confidence " + percentText (entry.confidence) + "%).";
}

juce::String percentWithTwoDecimals (double fraction)
{
    return juce::String (fraction * 100.0, 2);
}

/** Writes a settings file that must be new: through a temporary file that is
    moved into place only while the name is still free. */
bool writeNewSettingsFile (const Entry& entry)
{
    const auto target = wavetableSettingsFileFor (entry.file);
    // Sits beside the target and is deleted on leaving the function if it was not moved, so a
    // failed write leaves no partial settings file.
    const juce::TemporaryFile temporary (target, juce::TemporaryFile::useHiddenFile);
    const auto text = createWavetableSettingsXml (entry)->toString();

    return temporary.getFile().replaceWithText (text, false, false, "\r\n") &&
           moveFileWithoutReplacing (temporary.getFile(), target);
}

} // namespace

// A name is free when neither a WAV nor a .velmorawt file has it, so a leftover file of either
// kind blocks the name. Nothing is reserved here: another process could take the name before it is
// used, so the caller must copy without replacing.
juce::File freeWavetableFileName (const juce::File& folder, const juce::String& stem)
{
    const auto isFree = [&] (const juce::String& name)
    { return !folder.getChildFile (name + ".wav").exists() && !folder.getChildFile (name + ".velmorawt").exists(); };

    if (isFree (stem))
        return folder.getChildFile (stem + ".wav");

    // Keeps the counter readable: "Bass" becomes "Bass2", but "Bass2" becomes "Bass2_2" instead of
    // "Bass22".
    const auto separator = juce::CharacterFunctions::isDigit (stem.getLastCharacter()) ? "_" : "";

    for (int number = 2;; ++number)
    {
        const auto name = stem + separator + juce::String (number);
        if (isFree (name))
            return folder.getChildFile (name + ".wav");
    }
}

bool wavPromisesMoreThanItHolds (const juce::AudioFormatReader& reader, const juce::File& file)
{
    // Bits are rounded up to whole bytes, so a 24-bit stereo frame takes 6. A header that promises
    // 1000 such frames needs 6000 bytes plus the 44 of the headers, and a file below 6044 bytes
    // counts as truncated. Other formats are exempt, since compressed data has no fixed size per
    // frame.
    const auto bytesPerFrame = (juce::int64) reader.numChannels * (juce::int64) ((reader.bitsPerSample + 7) / 8);
    return reader.getFormatName() == juce::WavAudioFormat().getFormatName() &&
           reader.lengthInSamples * bytesPerFrame > file.getSize() - smallestWavHeaderBytes;
}

bool checkImportableWav (const juce::File& wav, juce::String& error)
{
    // The size is tested before a decoder is opened, so an oversized file is refused without being
    // parsed.
    if (wav.getSize() > maximumImportFileBytes)
    {
        error = "The WAV file is larger than 256 MB, the most the wavetable importer reads.";
        return false;
    }

    const auto reader = openAnyAudio (wav);
    return checkReaderLength (reader.get(), wav, error);
}

// The half-open range of frames that the fractions touch: the start is rounded down and the end
// up. With 8 frames, 0.3 to 0.6 covers 2.4 to 4.8 and gives { 2, 5 }. Invalid input gives the
// empty range { 0, 0 }; valid input gives at least one frame.
std::pair<int, int> regionFrameRange (int frameCount, double start, double end) noexcept
{
    const auto n = frameCount;

    if (n <= 0 || !std::isfinite (start) || !std::isfinite (end) || start < 0.0 || end > 1.0 || !(start < end))
        return { 0, 0 };

    const auto first = std::clamp ((int) std::floor ((double) n * start + rangeTolerance), 0, n - 1);
    const auto e = (int) std::ceil ((double) n * end - rangeTolerance);
    // A selection narrower than the tolerance can round to an empty range; it then gets the one
    // frame at `first`. As `first` is at most n - 1, the end stays within n.
    const auto last = e < first + 1 ? first + 1 : std::min (n, e);
    return { first, last };
}

RegionRange
chooseRegionRange (const VelmoraWavetableLibrary::Entry& entry, juce::int64 length, double start, double end)
{
    RegionRange range;
    // Whole frames are used only for a factory entry whose frame size times frame count equals the
    // file's length exactly; otherwise the cut positions would not match real frame borders. The
    // product is formed in 64 bits so that it cannot overflow int.
    const bool exactTable = entry.kind == VelmoraWavetableLibrary::Entry::Factory && entry.layoutKnown &&
                            !entry.sampledAudio && entry.frameSize > 0 && entry.sourceFrames > 0 &&
                            (juce::int64) entry.frameSize * entry.sourceFrames == length;

    if (exactTable)
    {
        const auto [first, last] = regionFrameRange (entry.sourceFrames, start, end);
        range.first = (juce::int64) entry.frameSize * first;
        range.end = (juce::int64) entry.frameSize * last;
        // The name counts frames from 1 and includes the last one. For 8 frames of 2048 samples,
        // 0.3 to 0.6 gives samples 4096 to 10240, 3 frames and the suffix "F3-5".
        range.suffix = "F" + juce::String (first + 1) + "-" + juce::String (last);
        range.frameAligned = true;
        range.frames = last - first;
        return range;
    }

    // Without known frames the cut is made at the nearest sample. For 100000 samples, 0.25 to 0.5
    // gives 25000 to 50000 and the suffix "25.00-50.00".
    range.first = (juce::int64) std::round ((double) length * start);
    range.end = (juce::int64) std::round ((double) length * end);
    range.suffix = percentWithTwoDecimals (start) + "-" + percentWithTwoDecimals (end);
    return range;
}

bool writeRegionWav (juce::AudioFormatReader& source,
                     const juce::File& target,
                     juce::int64 startSample,
                     juce::int64 endSample,
                     juce::String& error)
{
    if (target.exists())
    {
        error = "A region needs a new file; existing WAVs are never replaced.";
        return false;
    }

    if (endSample - startSample < minimumRegionSamples)
    {
        error = "Select at least 32 source samples for the region.";
        return false;
    }

    // Declared before the stream so that it is destroyed after it: on an early return the file is
    // closed first and can then be deleted.
    const juce::TemporaryFile temporary (target, juce::TemporaryFile::useHiddenFile);
    auto stream = std::make_unique<juce::FileOutputStream> (temporary.getFile(), regionStreamBufferBytes);

    if (!stream->openedOk())
    {
        error = "Could not create the region WAV.";
        return false;
    }

    {
        // The inner block ends the writer's life before the move. Its destructor completes the WAV
        // header and closes the file; moving earlier could publish an unfinished file.
        juce::WavAudioFormat wav;
        // Keeps the source's own depth, or 32 bits for floating-point data, which the WAV writer
        // stores as float.
        const auto bits = source.usesFloatingPointData ? 32 : (int) source.bitsPerSample;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (stream.get(), source.sampleRate, source.numChannels, bits, {}, 0));

        if (writer == nullptr)
        {
            error = "Could not write the selected WAV region.";
            return false;
        }

        // createWriterFor takes the stream only when it succeeds. Releasing before the null test
        // would leak it on failure, and not releasing at all would delete it twice.
        stream.release(); // the writer owns the stream now

        if (!writer->writeFromAudioReader (source, startSample, endSample - startSample))
        {
            error = "Could not write the selected WAV region.";
            return false;
        }
    }

    // The early exists() test cannot rule out that the name was taken while the audio was written,
    // so the move refuses an occupied target again.
    if (!moveFileWithoutReplacing (temporary.getFile(), target))
    {
        error = "Could not save the region as a new WAV file.";
        return false;
    }

    return true;
}

} // namespace velmor

//==============================================================================
bool VelmoraWavetableLibrary::decodeImportWav (const juce::File& wav,
                                               std::vector<float>& samples,
                                               double& sampleRate,
                                               juce::String& error)
{
    const auto reader = velmor::openAnyAudio (wav);

    if (!velmor::checkReaderLength (reader.get(), wav, error))
        return false;

    // At most two channels are decoded; channels beyond the second are left out of the mix.
    const auto channels = (int) std::clamp<unsigned int> (reader->numChannels, 1, 2);
    const auto length = (int) reader->lengthInSamples;
    juce::AudioBuffer<float> audio (channels, length);

    if (!reader->read (&audio, 0, length, 0, true, channels > 1))
    {
        error = "Could not decode WAV audio data.";
        return false;
    }

    samples.resize ((size_t) length);
    const auto* left = audio.getReadPointer (0);

    // Stereo becomes mono by averaging, so two full-scale channels stay within full scale: 1 and 1
    // give 1, while 0.5 and -0.5 give 0.
    if (channels == 1)
        std::copy_n (left, length, samples.begin());
    else
        for (int i = 0; i < length; ++i)
            samples[(size_t) i] = (left[i] + audio.getSample (1, i)) * 0.5f;

    sampleRate = reader->sampleRate;
    return true;
}

// Builds an entry from the WAV and its settings file. On failure `error` is set and the entry
// comes back with an empty id, which callers must test. Settings are written in the last step
// before a successful return, so a failed analysis writes none.
VelmoraWavetableLibrary::Entry
VelmoraWavetableLibrary::analyseUserWav (const juce::File& wav, bool writeSettings, juce::String& error) const
{
    auto entry = makeUserWavEntry (wav);
    if (const auto name = velmor::findWavetableDisplayName (entry.id))
        entry.name = *name;

    // A settings file that exists but was refused (a newer version, damaged
    // text) is kept as it is rather than replaced by the analysis.
    const bool settingsRead = velmor::readWavetableSettings (wav, entry);
    writeSettings = writeSettings && (settingsRead || !velmor::wavetableSettingsFileFor (wav).exists());

    // A non-zero sampleMode skips layout detection: the playback bank is built to prove that the
    // file can be used, and the entry is then described as sampled audio with one frame of 2048
    // samples.
    if (entry.sampleMode != 0)
    {
        const auto bank = velmor::buildEntrySamplePlaybackBank (entry, error);
        if (bank == nullptr)
        {
            entry.id.clear();
            return entry;
        }

        entry.sampleRate = bank->sampleData != nullptr ? bank->sampleData->sampleRate : entry.sampleRate;
        entry.frameSize = 2048;
        entry.sourceFrames = 1;
        entry.frames = 1;
        entry.layoutKnown = true;
        entry.sampledAudio = true;

        if (writeSettings)
            entry.writeSettingsFile();

        return entry;
    }

    std::vector<float> samples;
    double sampleRate = 0.0;

    if (!decodeImportWav (wav, samples, sampleRate, error))
    {
        entry.id.clear();
        return entry;
    }

    auto layout = velmor::detectWavetableLayout (samples);

    // A declared layout takes the place of the detected one, but only after it is checked against
    // the samples. A mismatch fails the analysis instead of quietly falling back to detection.
    if (entry.explicitLayout)
    {
        const auto declared = velmor::checkDeclaredLayout (samples, entry.frameSize, entry.sourceFrames);
        if (!declared.valid)
        {
            error = "Declared wavetable layout does not match the WAV data.";
            entry.id.clear();
            return entry;
        }
        layout = declared.layout;
    }

    entry.frameSize = layout.frameSize;
    entry.sourceFrames = layout.sourceFrames;
    entry.frames = layout.frames;
    entry.confidence = layout.confidence;
    entry.sampledAudio = layout.sampledAudio;
    entry.sampleRate = sampleRate;
    entry.layoutKnown = true;

    if (writeSettings)
        entry.writeSettingsFile();

    return entry;
}

//==============================================================================
VelmoraWavetableLibrary::ImportResult VelmoraWavetableLibrary::importWavetable (const juce::File& wav)
{
    ImportResult result;

    if (!wav.existsAsFile())
    {
        result.message = "File does not exist.";
        return result;
    }

    if (!wav.hasFileExtension ("wav"))
    {
        result.message = "Choose a WAV file to import a wavetable or create a source region.";
        return result;
    }

    const auto folder = getUserWavetableFolder();
    if (!folder.isDirectory() && !folder.createDirectory())
    {
        result.message = "Cannot create the user wavetable directory.";
        return result;
    }

    // Refuse a broken or oversized file before anything is copied.
    if (!velmor::checkImportableWav (wav, result.message))
        return result;

    Entry declared;
    juce::String settingsError;
    const auto ownSettings = velmor::wavetableSettingsFileFor (wav);
    // Read into a scratch entry to learn what the settings declare before anything is copied. An
    // oversized settings file stops the import; other settings that cannot be read are simply not
    // copied along.
    const bool hasDeclaredSettings = velmor::readWavetableSettings (wav, declared, settingsError);

    if (!hasDeclaredSettings && ownSettings.existsAsFile() &&
        ownSettings.getSize() > velmor::maximumWavetableSettingsFileBytes)
    {
        result.message = settingsError;
        return result;
    }

    // A WAV that already lies in the user folder is analysed where it is. The flag also guards the
    // cleanup below, which must not delete the user's own file.
    const bool inPlace = wav.getParentDirectory().getFullPathName().equalsIgnoreCase (folder.getFullPathName());
    auto target = wav;

    if (!inPlace)
    {
        target = velmor::freeWavetableFileName (folder, wav.getFileNameWithoutExtension());

        if (!velmor::copyFileWithoutReplacing (wav, target))
        {
            result.message = "Could not copy WAV into the Velmora user library.";
            return result;
        }

        // Only settings that declare a layout or a sample mode are carried over; in other cases
        // the analysis writes new ones. The copy must happen before analyseUserWav, which reads
        // the file beside the target.
        if (hasDeclaredSettings && (declared.explicitLayout || declared.sampleMode != 0) &&
            !velmor::copyFileWithoutReplacing (ownSettings, velmor::wavetableSettingsFileFor (target)))
        {
            target.deleteFile();
            result.message = "Could not copy the declared wavetable layout.";
            return result;
        }
    }

    juce::String error;
    const auto entry = analyseUserWav (target, true, error);

    if (entry.id.isEmpty())
    {
        // Removes the copies made above; the WAV they came from is untouched.
        if (!inPlace)
        {
            target.deleteFile();
            velmor::wavetableSettingsFileFor (target).deleteFile();
        }

        result.message = error.isNotEmpty() ? error : juce::String ("Could not analyse WAV file.");
        return result;
    }

    // A bank cached under this id may hold the audio from before the import, so it is dropped
    // before the library is scanned again.
    forgetCachedBank (entry.id);
    rescan();
    result.success = true;
    result.entryId = entry.id;
    result.message = velmor::importMessage (entry);
    return result;
}

VelmoraWavetableLibrary::ImportResult
VelmoraWavetableLibrary::createRegion (const juce::String& entryId, double start, double end)
{
    ImportResult result;
    const auto* found = findEntry (entryId);

    // Entries with a sourcePath are refused along with unknown ids.
    if (found == nullptr || found->sourcePath != juce::File())
    {
        result.message = "Select a wavetable to create a region.";
        return result;
    }

    if (!std::isfinite (start) || !std::isfinite (end) || start < 0.0 || !(start < end) || end > 1.0)
    {
        result.message = "Region START must be before END, within 0-100%.";
        return result;
    }

    const auto source = *found; // the entry list changes when the library rescans
    juce::String error;
    const auto reader = openEntryAudio (source, error);

    if (reader == nullptr)
    {
        result.message = error.isNotEmpty() ? error : juce::String ("Could not open the wavetable source.");
        return result;
    }

    const auto range = velmor::chooseRegionRange (source, reader->lengthInSamples, start, end);
    const auto folder = getUserWavetableFolder();

    if (!folder.isDirectory() && !folder.createDirectory())
    {
        result.message = "Cannot create the user wavetable directory.";
        return result;
    }

    // The last argument asks for a number without brackets when the name is taken, so repeated
    // regions of the same range get separate files.
    const auto target = folder.getNonexistentChildFile (source.name + " - Region " + range.suffix, ".wav", false);

    if (velmor::wavetableSettingsFileFor (target).exists())
    {
        result.message = "A region needs a new file; existing wavetable settings are never replaced.";
        return result;
    }

    if (!velmor::writeRegionWav (*reader, target, range.first, range.end, result.message))
        return result;

    // The frame layout is known exactly here, so it is saved as an explicit one. The analysis
    // below then checks it against the samples instead of guessing from a short excerpt.
    if (range.frameAligned)
    {
        Entry layout;
        layout.file = target;
        layout.frameSize = source.frameSize;
        layout.frames = range.frames;
        layout.sourceFrames = range.frames;
        layout.sampleRate = reader->sampleRate;
        layout.explicitLayout = true;
        layout.preserveAmplitude = source.preserveAmplitude || source.id == velmor::defaultSourceBankId();

        if (!velmor::writeNewSettingsFile (layout))
        {
            target.deleteFile();
            result.message = "Could not save the region's wavetable layout.";
            return result;
        }
    }

    // Settings are written by the analysis only for an unaligned region; an aligned one already
    // has the file saved above.
    const auto entry = analyseUserWav (target, !range.frameAligned, error);

    if (entry.id.isEmpty())
    {
        // Only an aligned region has a settings file at this point, because a failed analysis
        // writes none.
        if (range.frameAligned)
            velmor::wavetableSettingsFileFor (target).deleteFile();

        target.deleteFile();
        result.message = error;
        return result;
    }

    result.success = true;
    result.entryId = entry.id;
    result.message =
        "Created " + entry.name + " (" + juce::String (entry.frames) + " frames). Select ASSIGN to use this region.";
    rescan();
    return result;
}

// Deletes the WAV first and stops if that fails, so the settings stay with a WAV that is still
// there. A WAV that is already gone is no error: the entry's leftovers are still cleared.
bool VelmoraWavetableLibrary::deleteUserWavetable (const juce::String& entryId, juce::String& error)
{
    const auto* found = findEntry (entryId);

    if (found == nullptr || found->kind != Entry::User)
    {
        error = "Only user wavetables can be deleted.";
        return false;
    }

    const auto entry = *found;

    if (entry.file.existsAsFile() && !entry.file.deleteFile())
    {
        error = "Could not delete the WAV file.";
        return false;
    }

    // For an entry with a sourcePath, no settings file is looked for or removed.
    if (entry.sourcePath == juce::File())
    {
        const auto settings = velmor::wavetableSettingsFileFor (entry.file);
        if (settings.existsAsFile())
            settings.deleteFile();
    }

    forgetCachedBank (entry.id);
    rescan();
    return true;
}
