/*
 * Checks the ways a wavetable enters and leaves the user folder: importing a WAV, cutting a region
 * out of an existing table, and deleting. An import starts from a file in a separate incoming
 * folder, decodes and analyses it, and ends as a copy with a settings file and a list entry. The
 * thread through the tests is that a refusal changes nothing: folder content and entry ids are
 * captured before the call and compared after it. Existing files are not overwritten either, so a
 * taken name leads to a new name or to a refusal. Expected messages are compared in full.
 */
#include "library/import/WavetableImport.h"
#include "library/LibraryTestSupport.h"
#include "library/VelmoraWavetableLibrary.h"
#include "library/import/WavetableSettingsFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

namespace
{

using Library = VelmoraWavetableLibrary;

// Works with two folders, so that changes to the library can be told apart from changes beside the
// file the user picked.
class WavetableImportTest : public ::testing::Test
{
protected:
    // Writes outside the library, so the file is unknown to it until an import copies it.
    juce::File incomingWav (const juce::String& name, int samples = 2048, int period = 2048) const
    {
        const auto file = incoming.child (name);
        EXPECT_TRUE (velmor::test::writeMonoWav (file, velmor::test::sawSignal (samples, period)));
        return file;
    }

    /** Every file of the user folder with its content, to prove nothing changed. */
    std::map<juce::String, juce::MemoryBlock> userFolderSnapshot() const
    {
        // Keyed by file name, which makes two snapshots comparable whatever order the file system
        // lists the files in. Settings files are included, so a leftover or rewritten one shows up
        // as a difference.
        std::map<juce::String, juce::MemoryBlock> files;
        for (const auto& file :
             root.wavetables().findChildFiles (juce::File::findFiles, false, "*", juce::File::FollowSymlinks::no))
        {
            juce::MemoryBlock data;
            file.loadFileAsData (data);
            files[file.getFileName()] = data;
        }
        return files;
    }

    // Keeps list order, so comparing two results also notices entries that changed places.
    juce::StringArray entryIds (const Library& library) const
    {
        juce::StringArray ids;
        for (const auto& entry : library.getEntries())
            ids.add (entry.id);
        return ids;
    }

    // Must exist before a test constructs its library, which looks for the user folder under this
    // root.
    velmor::test::ScopedLibraryRoot root;
    // Stands for the place a user picks files from; imports may read here but must leave it as it
    // was.
    velmor::test::TemporaryFolder incoming;
};

// Numbering starts at 2, so the second Pad becomes Pad2. A stem that already ends in a digit gets
// an underscore first: a second Pad1 becomes Pad1_2, where plain appending would give the
// misleading Pad12. The rows depend on their order, since each import takes a name that the next
// one must avoid.
TEST_F (WavetableImportTest, TakenNamesGetTheNextFreeName)
{
    Library library;
    const auto pad = incomingWav ("Pad.wav");
    const auto pad1 = incomingWav ("Pad1.wav");

    const std::pair<juce::File, const char*> imports[] = {
        { pad, "user:Pad.wav" }, { pad, "user:Pad2.wav" }, { pad1, "user:Pad1.wav" }, { pad1, "user:Pad1_2.wav" }
    };

    for (const auto& [file, id] : imports)
    {
        const auto result = library.importWavetable (file);
        EXPECT_TRUE (result.success) << result.message;
        EXPECT_EQ (result.entryId, id);
        EXPECT_NE (library.findEntry (id), nullptr) << id;
    }

    EXPECT_TRUE (pad.existsAsFile());
    EXPECT_FALSE (pad.withFileExtension ("velmorawt").exists()); // the chosen file's side is never touched
}

// A settings file without its WAV still makes the name taken, so the import moves on to Pad2. The
// stray layout of 32 frames of 64 also comes to 2048 samples and would fit the WAV, so adopting it
// would raise no error; the frame size of 2048 at the end is what shows that it was not used.
TEST_F (WavetableImportTest, StraySettingsFileIsNeitherAdoptedNorDeleted)
{
    root.wavetables().createDirectory();
    const auto stray = root.wavetables().getChildFile ("Pad.velmorawt");
    stray.replaceWithText (
        "<VelmoraWavetable version=\"2\" frameSize=\"64\" sourceFrames=\"32\" explicitLayout=\"1\"/>");
    const auto strayText = stray.loadFileAsString();

    Library library;
    const auto result = library.importWavetable (incomingWav ("Pad.wav"));
    ASSERT_TRUE (result.success) << result.message;
    EXPECT_EQ (result.entryId, "user:Pad2.wav");
    EXPECT_EQ (stray.loadFileAsString(), strayText);
    EXPECT_EQ (library.findEntry ("user:Pad2.wav")->frameSize, 2048);
}

// One clean cycle is reported as a table with its confidence. The second file has 4500 samples
// with a period of 333 and is taken as a recording: it is covered by frames of 2048, and 4500 /
// 2048 is about 2.2, which gives 3 frames.
TEST_F (WavetableImportTest, MessagesForTablesAndRecordings)
{
    Library library;
    EXPECT_EQ (library.importWavetable (incomingWav ("Cycle.wav")).message,
               "Imported Cycle - 1 frames x 2048 samples (confidence 92%).");
    EXPECT_EQ (library.importWavetable (incomingWav ("Take.wav", 4500, 333)).message,
               "Imported Take - 3 frames x 2048 samples (audio scan; WT POS scans the recording).");

    const auto* take = library.findEntry ("user:Take.wav");
    ASSERT_NE (take, nullptr);
    EXPECT_TRUE (take->sampledAudio);
    EXPECT_TRUE (take->layoutKnown);
    // The layout of a recording is saved as well, as it is for a table.
    EXPECT_TRUE (root.wavetables().getChildFile ("Take.velmorawt").existsAsFile());
}

// The settings beside the chosen file are honoured and carried over to the copy. The saw repeats
// every 512 samples, so the frame size of 1024 is the declared one and not the length of a cycle.
// A declared layout that fits the 3072 samples is reported with 100% confidence.
TEST_F (WavetableImportTest, DeclaredLayoutTravelsWithTheCopy)
{
    const auto wav = incomingWav ("Stack.wav", 3 * 1024, 512);
    wav.withFileExtension ("velmorawt")
        .replaceWithText (
            "<VelmoraWavetable version=\"2\" frameSize=\"1024\" sourceFrames=\"3\" explicitLayout=\"1\"/>");

    Library library;
    const auto result = library.importWavetable (wav);
    ASSERT_TRUE (result.success) << result.message;
    EXPECT_EQ (result.message, "Imported Stack - 3 frames x 1024 samples (confidence 100%).");

    // Read from the file in the user folder and not from the library's entry, to show what reached
    // the disk.
    VelmoraWavetableLibrary::Entry written;
    ASSERT_TRUE (velmor::readWavetableSettings (root.wavetables().getChildFile ("Stack.wav"), written));
    EXPECT_TRUE (written.explicitLayout);
    EXPECT_EQ (written.frameSize, 1024);
}

// The declaration asks for 3 * 1024 = 3072 samples and the WAV has 3000. The import must fail and
// leave neither a WAV nor a settings file in the user folder, while the user's own settings file
// stays in place.
TEST_F (WavetableImportTest, DeclaredLayoutMismatchRemovesTheCopy)
{
    const auto wav = incomingWav ("Wrong.wav", 3000, 1000);
    wav.withFileExtension ("velmorawt")
        .replaceWithText (
            "<VelmoraWavetable version=\"2\" frameSize=\"1024\" sourceFrames=\"3\" explicitLayout=\"1\"/>");

    Library library;
    const auto before = userFolderSnapshot();
    const auto result = library.importWavetable (wav);
    EXPECT_FALSE (result.success);
    EXPECT_EQ (result.message, "Declared wavetable layout does not match the WAV data.");
    EXPECT_EQ (userFolderSnapshot(), before);
    EXPECT_TRUE (wav.withFileExtension ("velmorawt").existsAsFile());
}

// A file that already lies in the user folder keeps its name and is not copied onto a second one.
TEST_F (WavetableImportTest, FileInTheUserFolderIsAnalysedInPlace)
{
    root.wavetables().createDirectory();
    const auto wav = root.wavetables().getChildFile ("Here.wav");
    ASSERT_TRUE (velmor::test::writeMonoWav (wav, velmor::test::sawSignal (2048, 2048)));

    Library library;
    const auto result = library.importWavetable (wav);
    ASSERT_TRUE (result.success) << result.message;
    EXPECT_EQ (result.entryId, "user:Here.wav");
    // Counts WAVs alone, because the analysis may leave a settings file next to this one.
    EXPECT_EQ (root.wavetables().findChildFiles (juce::File::findFiles, false, "*.wav").size(), 1);
}

// A missing file and a file of another type have separate sentences, and both are turned away
// without an entry id being needed.
TEST_F (WavetableImportTest, RefusesMissingAndNonWavFiles)
{
    Library library;
    EXPECT_EQ (library.importWavetable (incoming.child ("None.wav")).message, "File does not exist.");
    incoming.child ("Notes.txt").replaceWithText ("x");
    EXPECT_EQ (library.importWavetable (incoming.child ("Notes.txt")).message,
               "Choose a WAV file to import a wavetable or create a source region.");
}

// One way to spoil an import, with the sentence that the user must then see.
struct BrokenFileCase
{
    // Shown when a check fails, since all cases use the same file name.
    const char* label;
    // Builds the file at the given path and may put a settings file beside it.
    std::function<void (const juce::File&)> make;
    const char* message;
};

// Writes the header, then sets the file to its full length, header included. Growing a file this
// way fills it with zeros, so very large files need no buffer in memory; a smaller length would
// cut the header.
void writeBytes (const juce::File& file, const juce::MemoryBlock& header, juce::int64 totalBytes)
{
    file.replaceWithData (header.getData(), header.getSize());
    std::filesystem::resize_file (file.getFullPathName().toStdString(), (std::uintmax_t) totalBytes);
}

// The truncated file promises 10000 frames of 2 bytes and holds 100. The lying header promises
// 2^28 stereo frames, a gigabyte of audio, over 4096 bytes, so the length must be checked before
// memory is reserved for it. The 2^24+1 case is one sample above the longest accepted audio and
// really holds its data, so it is not reported as truncated. The oversized file has a modest
// header of 1000 frames, which leaves its size on disk as the reason.
const BrokenFileCase brokenFiles[] = {
    { "truncated",
      [] (const juce::File& f) { writeBytes (f, velmor::test::wavHeader (10000, 1, 16), 44 + 100 * 2); },
      "The WAV file is truncated: its header promises more audio than the file holds." },
    { "lying header",
      [] (const juce::File& f) { writeBytes (f, velmor::test::wavHeader (1u << 28, 2, 16), 44 + 4096); },
      "The WAV file is truncated: its header promises more audio than the file holds." },
    { "zero length", [] (const juce::File& f) { f.create(); }, "WAV decoder could not open the file." },
    { "no samples",
      [] (const juce::File& f) { writeBytes (f, velmor::test::wavHeader (0, 1, 16), 44); },
      "WAV file contains no audio samples." },
    { "2^24+1 samples",
      [] (const juce::File& f) { writeBytes (f, velmor::test::wavHeader ((1u << 24) + 1, 1, 8), 44 + (1 << 24) + 1); },
      "WAV is too long for the wavetable importer (maximum about 16 million samples)." },
    { "over the size limit",
      [] (const juce::File& f)
      { writeBytes (f, velmor::test::wavHeader (1000, 1, 16), velmor::maximumImportFileBytes + 1); },
      "The WAV file is larger than 256 MB, the most the wavetable importer reads." },
    { "not audio",
      [] (const juce::File& f) { f.replaceWithText (juce::String::repeatedString ("not a wave file ", 200)); },
      "WAV decoder could not open the file." },
    { "settings file of 2 MB",
      [] (const juce::File& f)
      {
          // The WAV itself is good, so the refusal can come from nothing but the settings file
          // beside it, whose padding alone is 2 MiB.
          velmor::test::writeMonoWav (f, velmor::test::sawSignal (2048, 2048));
          f.withFileExtension ("velmorawt")
              .replaceWithText ("<VelmoraWavetable pad=\"" + juce::String::repeatedString ("x", 2 << 20) + "\"/>");
      },
      "The wavetable settings file is larger than 1 MiB and was not read." },
};

// All cases run against one library, so a trace left by an earlier case would also show in the
// later ones.
TEST_F (WavetableImportTest, BrokenFilesGiveTheirSentenceAndChangeNothing)
{
    root.wavetables().createDirectory();
    const auto keep = root.wavetables().getChildFile ("Keep.wav");
    ASSERT_TRUE (velmor::test::writeMonoWav (keep, velmor::test::sawSignal (2048, 2048)));
    Library library;
    juce::String error;
    // Loading with writing on creates the settings file of Keep before the snapshot, so that it
    // belongs to the state that must not change.
    ASSERT_NE (library.loadBank ("user:Keep.wav", error, true), nullptr);

    const auto filesBefore = userFolderSnapshot();
    const auto idsBefore = entryIds (library);

    for (const auto& c : brokenFiles)
    {
        const auto file = incoming.child ("Broken.wav");
        c.make (file);

        const auto result = library.importWavetable (file);
        EXPECT_FALSE (result.success) << c.label;
        EXPECT_EQ (result.message, c.message) << c.label;
        EXPECT_TRUE (result.entryId.isEmpty()) << c.label;
        EXPECT_EQ (userFolderSnapshot(), filesBefore) << c.label;
        EXPECT_EQ (entryIds (library), idsBefore) << c.label;
        // A failed import must not remove the file the user chose.
        EXPECT_TRUE (file.existsAsFile()) << c.label;

        // The next case reuses this path, and a settings file left here would be picked up with
        // its WAV.
        file.deleteFile();
        file.withFileExtension ("velmorawt").deleteFile();
    }
}

// The first half is the accepted side of the length limit: 2^24 samples pass, where one more is
// refused in the table above. Eight bits per sample keep that file at about 16 MB.
TEST_F (WavetableImportTest, DecoderAcceptsTheLongestAudioAndMixesChannels)
{
    const auto longest = incoming.child ("Longest.wav");
    writeBytes (longest, velmor::test::wavHeader (1u << 24, 1, 8), 44 + (1 << 24));
    std::vector<float> samples;
    double rate = 0.0;
    juce::String error;
    ASSERT_TRUE (Library::decodeImportWav (longest, samples, rate, error)) << error;
    EXPECT_EQ (samples.size(), (size_t) 1 << 24);
    longest.deleteFile();

    const auto threeChannels = incoming.child ("Three.wav");
    ASSERT_TRUE (velmor::test::writeWav (
        threeChannels,
        { std::vector<float> (64, 0.5f), std::vector<float> (64, 0.25f), std::vector<float> (64, 1.0f) },
        48000.0));
    // Decoding into the vector that still holds the long audio shows that the result replaces the
    // old content and is not appended to it.
    ASSERT_TRUE (Library::decodeImportWav (threeChannels, samples, rate, error)) << error;
    ASSERT_EQ (samples.size(), 64u);
    // The mean of the first two channels, (0.5 + 0.25) / 2. The third channel is left out; with it
    // the mean would be about 0.583.
    EXPECT_FLOAT_EQ (samples[10], 0.375f);
    EXPECT_DOUBLE_EQ (rate, 48000.0);
}

//==============================================================================
TEST (WavetableRegionRange, FrameRanges)
{
    // Start is rounded down and end is rounded up, so a frame that is touched is included whole.
    // With 10 frames, 0.95 gives 9.5 and starts at frame 9, and an end of 0.01 gives 0.1 and
    // reaches frame 1. The end is exclusive.
    EXPECT_EQ (velmor::regionFrameRange (64, 0.25, 0.5), std::make_pair (16, 32));
    EXPECT_EQ (velmor::regionFrameRange (10, 0.95, 1.0), std::make_pair (9, 10));
    EXPECT_EQ (velmor::regionFrameRange (10, 0.0, 0.01), std::make_pair (0, 1));
    // An empty table, an empty range, a negative start and a NaN all give the pair 0, 0, which
    // callers can test for as "no frames".
    EXPECT_EQ (velmor::regionFrameRange (0, 0.0, 1.0), std::make_pair (0, 0));
    EXPECT_EQ (velmor::regionFrameRange (10, 0.5, 0.5), std::make_pair (0, 0));
    EXPECT_EQ (velmor::regionFrameRange (10, -0.1, 0.5), std::make_pair (0, 0));
    EXPECT_EQ (velmor::regionFrameRange (10, 0.1, std::nan ("")), std::make_pair (0, 0));
}

// A cut on frames needs a factory table whose sample count is exactly frames times frame size. The
// range 0.25 to 0.5 of 64 frames is 16 up to but not including 32; the suffix counts from 1 and
// includes the last frame, hence F17-32.
TEST (WavetableRegionRange, FactoryTablesAreCutOnFrames)
{
    VelmoraWavetableLibrary::Entry table;
    table.kind = VelmoraWavetableLibrary::Entry::Factory;
    table.frameSize = 2048;
    table.sourceFrames = 64;
    table.frames = 64;

    const auto aligned = velmor::chooseRegionRange (table, 64 * 2048, 0.25, 0.5);
    EXPECT_TRUE (aligned.frameAligned);
    EXPECT_EQ (aligned.suffix, "F17-32");
    EXPECT_EQ (aligned.frames, 16);
    EXPECT_EQ (aligned.first, 16 * 2048);
    EXPECT_EQ (aligned.end, 32 * 2048);

    // A length that does not match the layout, sampled audio or a user table: fractional.
    auto user = table;
    user.kind = VelmoraWavetableLibrary::Entry::User;
    // The first pair is one sample longer than its layout, and the second fits but is a user
    // table. Both fall back to a cut by samples, named after the percentages with two decimals.
    for (const auto& [entry, length] :
         { std::pair{ table, juce::int64 (64 * 2048 + 1) }, std::pair{ user, juce::int64 (64 * 2048) } })
    {
        const auto fractional = velmor::chooseRegionRange (entry, length, 0.125, 0.5);
        EXPECT_FALSE (fractional.frameAligned);
        EXPECT_EQ (fractional.suffix, "12.50-50.00");
    }
}

// The core table has 4 frames, so 0.25 to 0.75 covers indexes 1 and 2, named F2-3. The region
// carries an explicit layout, so loading it does not have to guess the frame size, and it is
// marked to keep its amplitude.
TEST_F (WavetableImportTest, FrameAlignedRegionOfTheCoreTable)
{
    Library library;
    const auto result = library.createRegion ("factory:core", 0.25, 0.75);
    ASSERT_TRUE (result.success) << result.message;
    EXPECT_EQ (result.entryId, "user:Rivezoz Erud - Region F2-3.wav");
    EXPECT_EQ (result.message, "Created Rivezoz Erud - Region F2-3 (2 frames). Select ASSIGN to use this region.");

    const auto* region = library.findEntry (result.entryId);
    ASSERT_NE (region, nullptr);
    EXPECT_EQ (region->frames, 2);
    EXPECT_EQ (region->frameSize, 2048);
    EXPECT_TRUE (region->explicitLayout);
    EXPECT_TRUE (region->preserveAmplitude);

    juce::String error;
    // Goes through the written file, so the saved layout and the samples must agree.
    const auto bank = library.loadBank (result.entryId, error, true);
    ASSERT_NE (bank, nullptr) << error;
    EXPECT_EQ (bank->frameCount(), 2);
}

// User tables are cut by samples. Of 4500 samples, 0.125 is 562.5 and rounds to 563, and 0.5 is
// 2250, which leaves 1687 samples.
TEST_F (WavetableImportTest, FractionalRegionOfAUserWav)
{
    Library library;
    ASSERT_TRUE (library.importWavetable (incomingWav ("Take.wav", 4500, 333)).success);

    const auto result = library.createRegion ("user:Take.wav", 0.125, 0.5);
    ASSERT_TRUE (result.success) << result.message;
    EXPECT_EQ (result.entryId, "user:Take - Region 12.50-50.00.wav");

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (
        formats.createReaderFor (root.wavetables().getChildFile ("Take - Region 12.50-50.00.wav")));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->lengthInSamples, 2250 - 563);
}

// Each refusal must leave the folder as it was after the import. The range from 0.5 to 0.505 is
// valid in itself but covers about 22 of 4500 samples, below the minimum of 32.
TEST_F (WavetableImportTest, RegionRefusals)
{
    Library library;
    ASSERT_TRUE (library.importWavetable (incomingWav ("Take.wav", 4500, 333)).success);
    const auto before = userFolderSnapshot();

    struct Case
    {
        const char* id;
        // Fractions of the whole table from 0 to 1, not percentages.
        double start, end;
        const char* message;
    };

    const Case cases[] = {
        { "user:None.wav", 0.0, 1.0, "Select a wavetable to create a region." },
        { "user:Take.wav", 0.5, 0.5, "Region START must be before END, within 0-100%." },
        { "user:Take.wav", -0.1, 0.5, "Region START must be before END, within 0-100%." },
        { "user:Take.wav", 0.1, std::nan (""), "Region START must be before END, within 0-100%." },
        { "user:Take.wav", 0.5, 0.505, "Select at least 32 source samples for the region." },
    };

    for (const auto& c : cases)
    {
        const auto result = library.createRegion (c.id, c.start, c.end);
        EXPECT_FALSE (result.success) << c.message;
        EXPECT_EQ (result.message, c.message);
    }

    // A settings file alone blocks the region's name. Unlike an import, a region does not move on
    // to another name but is refused.
    root.wavetables().getChildFile ("Take - Region 0.00-50.00.velmorawt").replaceWithText ("<VelmoraWavetable/>");
    EXPECT_EQ (library.createRegion ("user:Take.wav", 0.0, 0.5).message,
               "A region needs a new file; existing wavetable settings are never replaced.");
    // Removes the file placed by the test itself, so the final comparison sees what the library
    // left behind and nothing else.
    root.wavetables().getChildFile ("Take - Region 0.00-50.00.velmorawt").deleteFile();
    EXPECT_EQ (userFolderSnapshot(), before);
}

// Calls the writer directly, below the library's own name check, to show that it refuses an
// existing target by itself.
TEST_F (WavetableImportTest, RegionWriterNeverReplaces)
{
    const auto wav = incomingWav ("Source.wav", 4096, 512);
    juce::WavAudioFormat format;
    // The stream is released because the reader takes ownership; the true argument has it deleted
    // when no reader can be made.
    std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (wav.createInputStream().release(), true));
    ASSERT_NE (reader, nullptr);

    const auto existing = incoming.child ("Taken.wav");
    // Plain text and not audio: the writer must refuse because the file exists, whatever it holds.
    existing.replaceWithText ("keep");
    juce::String error;
    EXPECT_FALSE (velmor::writeRegionWav (*reader, existing, 0, 1024, error));
    EXPECT_EQ (error, "A region needs a new file; existing WAVs are never replaced.");
    EXPECT_EQ (existing.loadFileAsString(), "keep");

    EXPECT_TRUE (velmor::writeRegionWav (*reader, incoming.child ("New.wav"), 0, 1024, error)) << error;
    // The three files are the source, the taken name and the new region.
    EXPECT_EQ (incoming.get().findChildFiles (juce::File::findFiles, false, "*").size(), 3); // no temporary left
}

// Deleting a user table removes its WAV, its settings file and its list entry together. Factory
// ids and unknown ids are refused with false.
TEST_F (WavetableImportTest, DeletingUserWavetables)
{
    Library library;
    ASSERT_TRUE (library.importWavetable (incomingWav ("Gone.wav")).success);
    ASSERT_TRUE (library.importWavetable (incomingWav ("Left.wav")).success);

    juce::String error;
    EXPECT_FALSE (library.deleteUserWavetable ("factory:core", error));
    EXPECT_EQ (error, "Only user wavetables can be deleted.");
    // An id that is not in the list is a failure and not a silent success, even though there is
    // nothing left to delete.
    EXPECT_FALSE (library.deleteUserWavetable ("user:Unknown.wav", error));

    EXPECT_TRUE (library.deleteUserWavetable ("user:Gone.wav", error));
    EXPECT_FALSE (root.wavetables().getChildFile ("Gone.wav").exists());
    EXPECT_FALSE (root.wavetables().getChildFile ("Gone.velmorawt").exists());
    EXPECT_EQ (library.findEntry ("user:Gone.wav"), nullptr);

    // A WAV already removed from disk still loses its settings file.
    root.wavetables().getChildFile ("Left.wav").deleteFile();
    EXPECT_TRUE (library.deleteUserWavetable ("user:Left.wav", error));
    EXPECT_FALSE (root.wavetables().getChildFile ("Left.velmorawt").exists());
}

} // namespace
