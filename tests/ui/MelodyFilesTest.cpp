// Melody files and MIDI import: real broken files on disk refused with their
// message, a save and read back, the numbered names of a second save, and the
// import rules (quantising, chords, lengths, limits) over small MIDI files.

#include "ui/performance/MelodyFiles.h"

#include <gtest/gtest.h>

namespace
{
namespace melody = velmor::ui::melody;

/** A scratch folder removed with the test. */
struct ScratchFolder
{
    // Has to stay declared before folder, which takes its path from it. The destructor's body runs
    // before the members are destroyed, so the folder and its contents are already gone when the
    // holder cleans up.
    juce::TemporaryFile holder{ "melodies" };
    juce::File folder = holder.getFile();
    ScratchFolder() { folder.createDirectory(); }
    ~ScratchFolder() { folder.deleteRecursively(); }
    juce::File write (const juce::String& name, const juce::String& text) const
    {
        auto file = folder.getChildFile (name);
        file.replaceWithText (text);
        return file;
    }
};

// The template decides which attributes a snapshot must have and in what order they come back. Its
// seqRate and seqLength differ from those in the files below, so a value taken from the template
// by mistake would show.
juce::ValueTree smallTemplate()
{
    juce::ValueTree t ("PatternSnapshot");
    t.setProperty ("seqRate", 0.4, nullptr);
    t.setProperty ("seqLength", 0.5, nullptr);
    t.setProperty ("seq17Mod", 0.5, nullptr);
    return t;
}

// Repeats one note count times. The default attributes are all valid, and a note may leave
// attributes out, so a case that passes its own has just one bad value to be refused for.
juce::String
clipWithNotes (int count,
               const juce::String& noteAttributes = R"(beat="0" length="0.25" pitch="60" velocity="0.5" channel="1")")
{
    juce::String text = R"(<?xml version="1.0" encoding="UTF-8"?>)"
                        "\n"
                        R"(<NoteClipV92 length="4" loop="1">)";
    for (int i = 0; i < count; ++i)
        text << "<Note " << noteAttributes << "/>";
    return text + "</NoteClipV92>";
}

struct BrokenFile
{
    const char* name;
    juce::String text;
    const char* message;
};

class MelodyFileRefusalTest : public ::testing::TestWithParam<BrokenFile>
{
};

// The message alone is not enough: a caller that looks only at the tree must also find nothing to
// load.
TEST_P (MelodyFileRefusalTest, RefusesWithItsMessageAndGivesNoTree)
{
    ScratchFolder scratch;
    const auto file = scratch.write ("broken.vmmelody", GetParam().text);
    const auto read = melody::readMelodyFile (file, smallTemplate());
    EXPECT_EQ (read.error, GetParam().message);
    EXPECT_FALSE (read.tree.isValid());
}

// Cutting this at 30 characters ends right after the closing quote of seqRate="0.2", so the
// element is never closed and the text is not well-formed XML.
const juce::String goodSnapshot = R"(<PatternSnapshot seqRate="0.2" seqLength="0.25" seq17Mod="1"/>)";

// The message tells how far reading got: text that does not parse, then a root or clip content
// that is not accepted, then a snapshot whose step values are missing, malformed or outside 0..1.
// 257 notes is one above the limit. In the binary case the literal is split because the E of "ELF"
// would otherwise be read as another hex digit of the escape. Blanks and dots in the names become
// underscores, since a test name may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P (
    Files,
    MelodyFileRefusalTest,
    ::testing::Values (
        BrokenFile{ "empty", "", "Could not read the melody." },
        BrokenFile{ "truncated", goodSnapshot.substring (0, 30), "Could not read the melody." },
        BrokenFile{ "truncated clip", clipWithNotes (3).dropLastCharacters (20), "Could not read the melody." },
        BrokenFile{ "binary",
                    juce::String::charToString (0x1) + "\x7f"
                                                       "ELF",
                    "Could not read the melody." },
        BrokenFile{ "wrong root", R"(<Preset seqRate="0.2"/>)", "Unsupported melody file." },
        BrokenFile{ "missing step attribute",
                    R"(<PatternSnapshot seqRate="0.2" seqLength="0.25"/>)",
                    "Incomplete step melody." },
        BrokenFile{ "above range",
                    R"(<PatternSnapshot seqRate="0.2" seqLength="0.25" seq17Mod="1.2"/>)",
                    "Incomplete step melody." },
        BrokenFile{ "below range",
                    R"(<PatternSnapshot seqRate="-0.01" seqLength="0.25" seq17Mod="1"/>)",
                    "Incomplete step melody." },
        BrokenFile{ "not a number",
                    R"(<PatternSnapshot seqRate="0.2abc" seqLength="0.25" seq17Mod="1"/>)",
                    "Incomplete step melody." },
        BrokenFile{ "two signs",
                    R"(<PatternSnapshot seqRate="--1" seqLength="0.25" seq17Mod="1"/>)",
                    "Incomplete step melody." },
        BrokenFile{ "two points",
                    R"(<PatternSnapshot seqRate="0.2.1" seqLength="0.25" seq17Mod="1"/>)",
                    "Incomplete step melody." },
        BrokenFile{ "empty value",
                    R"(<PatternSnapshot seqRate="" seqLength="0.25" seq17Mod="1"/>)",
                    "Incomplete step melody." },
        BrokenFile{ "infinite",
                    R"(<PatternSnapshot seqRate="inf" seqLength="0.25" seq17Mod="1"/>)",
                    "Incomplete step melody." },
        BrokenFile{ "clip without notes", clipWithNotes (0), "Unsupported melody file." },
        BrokenFile{ "clip of 257 notes", clipWithNotes (257), "Unsupported melody file." },
        BrokenFile{ "pitch 128", clipWithNotes (1, R"(beat="0" pitch="128")"), "Unsupported melody file." },
        BrokenFile{ "fractional pitch", clipWithNotes (1, R"(beat="0" pitch="60.5")"), "Unsupported melody file." },
        BrokenFile{ "velocity 1.5", clipWithNotes (1, R"(velocity="1.5")"), "Unsupported melody file." },
        BrokenFile{ "channel 0", clipWithNotes (1, R"(channel="0")"), "Unsupported melody file." },
        BrokenFile{ "channel 17", clipWithNotes (1, R"(channel="17")"), "Unsupported melody file." },
        BrokenFile{ "negative beat", clipWithNotes (1, R"(beat="-1")"), "Unsupported melody file." },
        BrokenFile{ "zero length note", clipWithNotes (1, R"(length="0")"), "Unsupported melody file." },
        BrokenFile{
            "another child", R"(<NoteClipV92 length="4"><Note/><Preset/></NoteClipV92>)", "Unsupported melody file." },
        BrokenFile{
            "clip length nan", R"(<NoteClipV92 length="nan"><Note/></NoteClipV92>)", "Unsupported melody file." },
        BrokenFile{
            "loop not a flag", R"(<NoteClipV92 loop="maybe"><Note/></NoteClipV92>)", "Unsupported melody file." }),
    [] (const auto& info) { return juce::String (info.param.name).replaceCharacters (" .", "__").toStdString(); });

TEST (MelodyFileRead, TheSizeLimitIsExactlyHalfAMebibyte)
{
    ScratchFolder scratch;
    const juce::String head = R"(<PatternSnapshot seqRate="0.2" seqLength="0.25" seq17Mod="1"/>)";
    // Blanks after the root element are legal XML, so padding changes the size and not the
    // content. The head is plain ASCII, which makes its length in characters its length in bytes.
    const auto padded = [&head] (int bytes)
    { return head + juce::String::repeatedString (" ", bytes - head.length()); };

    // 524288 is 512 * 1024 and is still accepted; one byte more is refused with a message of its
    // own.
    const auto atLimit = melody::readMelodyFile (scratch.write ("a.vmmelody", padded (524288)), smallTemplate());
    EXPECT_TRUE (atLimit.error.isEmpty()) << atLimit.error;
    EXPECT_TRUE (atLimit.tree.isValid());

    const auto over = melody::readMelodyFile (scratch.write ("b.vmmelody", padded (524289)), smallTemplate());
    EXPECT_EQ (over.error, "Melody exceeds the file size limit.");
    EXPECT_FALSE (over.tree.isValid());

    // A file that does not exist gives the same message as one that cannot be parsed.
    const auto missing = melody::readMelodyFile (scratch.folder.getChildFile ("gone.vmmelody"), smallTemplate());
    EXPECT_EQ (missing.error, "Could not read the melody.");
}

TEST (MelodyFileRead, AnEntityNamingAnotherFileIsNeverOpened)
{
    ScratchFolder scratch;
    // 0.75 lies within the accepted range and differs from the template's 0.4, so if the entity
    // were replaced by this file's content the value would come through and be recognised.
    scratch.write ("secret.txt", "0.75");
    const auto read = melody::readMelodyFile (
        scratch.write ("entity.vmmelody",
                       R"(<?xml version="1.0"?><!DOCTYPE PatternSnapshot [<!ENTITY x SYSTEM "secret.txt">]>)"
                       R"(<PatternSnapshot seqRate="&x;" seqLength="0.25" seq17Mod="1"/>)"),
        smallTemplate());
    // Either outcome passes: refusing the file, or reading it with some other value. Only the
    // content of the neighbouring file must not appear.
    EXPECT_FALSE (read.tree.isValid() && (double) read.tree["seqRate"] == 0.75) << "the entity was resolved from disk";
}

TEST (MelodyFileRead, ASnapshotTakesTheTemplateShapeAndIgnoresOtherAttributes)
{
    ScratchFolder scratch;
    // The attributes stand in reverse order, one has blanks around its number and one is unknown
    // to the template. None of this is an error.
    const auto read = melody::readMelodyFile (
        scratch.write ("ok.vmmelody",
                       R"(<PatternSnapshot seq17Mod="1" seqLength="0.25" seqRate=" 0.2 " masterVolume="0.9"/>)"),
        smallTemplate());
    ASSERT_TRUE (read.error.isEmpty()) << read.error;
    // Stops the test on a wrong count, since the checks below read properties by position and
    // name.
    ASSERT_EQ (read.tree.getNumProperties(), 3);
    EXPECT_EQ (read.tree.getPropertyName (0).toString(), "seqRate") << "the template's order";
    EXPECT_DOUBLE_EQ ((double) read.tree["seqRate"], 0.2);
    EXPECT_DOUBLE_EQ ((double) read.tree["seq17Mod"], 1.0);
    EXPECT_FALSE (read.tree.hasProperty ("masterVolume")) << "an id outside the pattern cannot ride in";
}

TEST (MelodyFileRead, AClipIsRebuiltFromItsCheckedValues)
{
    ScratchFolder scratch;
    // The first note sets every attribute and adds an unknown one; the second sets none, to show
    // the defaults. The clip's length is kept as given, although the notes end at beat 2, and loop
    // accepts the word "false" as well as the digit used elsewhere.
    const auto read = melody::readMelodyFile (
        scratch.write (
            "clip.vmmelody",
            R"(<NoteClipV92 length="7.25" loop="false"><Note beat="1.5" length="0.5" pitch="64" velocity="0.25" channel="3" extra="x"/><Note/></NoteClipV92>)"),
        smallTemplate());
    ASSERT_TRUE (read.error.isEmpty()) << read.error;
    EXPECT_DOUBLE_EQ ((double) read.tree["length"], 7.25);
    EXPECT_FALSE ((bool) read.tree["loop"]);
    ASSERT_EQ (read.tree.getNumChildren(), 2);
    const auto first = read.tree.getChild (0);
    EXPECT_DOUBLE_EQ ((double) first["beat"], 1.5);
    EXPECT_EQ ((int) first["pitch"], 64);
    EXPECT_EQ ((int) first["channel"], 3);
    // The note is built anew from the attributes that are known, so an unknown one is dropped
    // without refusing the file.
    EXPECT_FALSE (first.hasProperty ("extra"));
    const auto defaults = read.tree.getChild (1);
    EXPECT_EQ ((int) defaults["pitch"], 60);
    EXPECT_DOUBLE_EQ ((double) defaults["length"], 0.25);
}

TEST (MelodyFileSave, RoundTripsAndNeverOverwrites)
{
    ScratchFolder scratch;
    const auto folder = scratch.folder.getChildFile ("Melodies"); // created on the first save
    auto snapshot = smallTemplate();
    // Moves seqRate away from the template's 0.4, so reading back 0.6 proves that the value came
    // from the file.
    snapshot.setProperty ("seqRate", 0.6, nullptr);

    // The colon, the question mark and the outer blanks are removed from the name, while the blank
    // between the words stays.
    const auto first = melody::saveMelodyFile (folder, "  Night: Walk?  ", snapshot);
    ASSERT_TRUE (first.error.isEmpty()) << first.error;
    EXPECT_EQ (first.file.getFileName(), "Night Walk.vmmelody");
    // The cleaned name of the first save is taken already, so the second gets a number, starting
    // at 2, and the first file is left alone.
    const auto second = melody::saveMelodyFile (folder, "Night Walk", snapshot);
    ASSERT_TRUE (second.error.isEmpty());
    EXPECT_EQ (second.file.getFileName(), "Night Walk (2).vmmelody");

    const auto listed = melody::listUserMelodies (folder);
    ASSERT_EQ (listed.size(), 2);
    // The paths are equal up to "Night Walk"; then " (2)" goes on with a blank (32) and
    // ".vmmelody" with a dot (46), so the newer file is listed first.
    EXPECT_EQ (listed[0], second.file) << "sorted by full path: the blank sorts before the dot";
    EXPECT_EQ (listed[1], first.file);
    EXPECT_EQ (folder.findChildFiles (juce::File::findFiles, false).size(), 2) << "no temporary file is left";

    const auto read = melody::readMelodyFile (second.file, smallTemplate());
    ASSERT_TRUE (read.error.isEmpty()) << read.error;
    EXPECT_DOUBLE_EQ ((double) read.tree["seqRate"], 0.6);
    EXPECT_DOUBLE_EQ ((double) read.tree["seq17Mod"], 0.5);
}

TEST (MelodyFileSave, RefusesWithTheMessageAndWritesNothing)
{
    ScratchFolder scratch;
    // Nothing is left of this name once the characters a file name cannot hold and the blanks are
    // removed.
    EXPECT_EQ (melody::saveMelodyFile (scratch.folder, "  /:*  ", smallTemplate()).error,
               "Enter a name for the melody.");
    // A clip without notes and, below, an invalid tree are refused with the same message, so a
    // caller need not tell them apart.
    EXPECT_EQ (melody::saveMelodyFile (scratch.folder, "Empty", juce::ValueTree ("NoteClipV92")).error,
               "The note clip is empty.");
    EXPECT_EQ (melody::saveMelodyFile (scratch.folder, "None", {}).error, "The note clip is empty.");
    // An ordinary file stands where the folder should be, so the folder can be neither opened nor
    // created.
    const auto notAFolder = scratch.write ("plain.txt", "x");
    EXPECT_EQ (melody::saveMelodyFile (notAFolder, "Tune", smallTemplate()).error,
               "Could not open the user melody folder.");
    // The one file is plain.txt, written by the test. The first three calls were aimed at this
    // same folder, so anything they had left would be counted here.
    EXPECT_EQ (scratch.folder.getNumberOfChildFiles (juce::File::findFiles), 1);
}

TEST (FactoryMelodies, LoadAsEightStepsWithTheirAccents)
{
    const auto steps = melody::factoryStepMelody (2); // "Offbeat Bass"
    // Ties the index to the name, so a change in the order of the factory list shows up here and
    // not only as wrong notes.
    EXPECT_EQ (juce::String (melody::factoryMelodies()[2].name), "Offbeat Bass");
    EXPECT_EQ (steps.length, 8);
    EXPECT_EQ (steps.pitches[0], melody::kRest);
    EXPECT_EQ (steps.pitches[3], 7);
    // The arrays hold 32 steps whatever the length. Those past the eighth are rests, yet the
    // accent pattern below goes on through them.
    EXPECT_EQ (steps.pitches[8], melody::kRest);
    EXPECT_EQ (steps.pitches[31], melody::kRest);
    // Of the steps checked, those whose index divides by 4 carry the accent of 100 and the others
    // 78.
    for (int i : { 0, 4, 8, 28 })
        EXPECT_EQ (steps.velocities[(size_t) i], 100) << i;
    for (int i : { 1, 2, 3, 31 })
        EXPECT_EQ (steps.velocities[(size_t) i], 78) << i;
    EXPECT_EQ (steps.gates[0], 90) << "step 1 is odd";
    EXPECT_EQ (steps.gates[1], 65);
}

// ---------------------------------------------------------------------------------------------
// MIDI import

struct Note
{
    // Channels count from 1 as in MIDI messages. Times are in beats, and midiOf() turns them into
    // ticks.
    int channel;
    double beat, lengthBeats;
    int pitch;
};

// A sixteenth is 240 ticks, so quarter beats are stored exactly. Other times are kept as whole
// ticks: beat 0.13 is 124.8 ticks and moves by less than one.
constexpr int ticksPerBeat = 960;

/** A type 1 file of the notes on one track, written to disk and read back as the panel reads it. */
juce::MidiFile midiOf (const std::vector<Note>& notes, const ScratchFolder& scratch)
{
    juce::MidiMessageSequence track;
    for (const auto& n : notes)
    {
        // Full velocity on every note: it comes back as 100 in steps and as 1.0 in a clip.
        track.addEvent (juce::MidiMessage::noteOn (n.channel, n.pitch, (juce::uint8) 127), n.beat * ticksPerBeat);
        track.addEvent (juce::MidiMessage::noteOff (n.channel, n.pitch), (n.beat + n.lengthBeats) * ticksPerBeat);
    }
    // A MIDI file stores the time between events, so they have to be in time order before writing.
    track.sort();
    juce::MidiFile file;
    file.setTicksPerQuarterNote (ticksPerBeat);
    file.addTrack (track);
    const auto path = scratch.folder.getChildFile ("line.mid");
    // A FileOutputStream goes on at the end of an existing file, so an earlier "line.mid" has to
    // be removed first.
    path.deleteFile();
    {
        // The inner block closes the stream, so everything is on disk before the file is read.
        juce::FileOutputStream out (path);
        file.writeTo (out, 1);
    }
    auto read = melody::readMidiFile (path);
    // A fatal assertion needs a function that returns void, so this one reports the error and goes
    // on.
    EXPECT_TRUE (read.error.isEmpty()) << read.error;
    return read.file;
}

// Channel c goes to index c - 1, so the channels must be 1..16; a 0 would wrap round to a huge
// index.
std::array<bool, 16> only (std::initializer_list<int> channels)
{
    std::array<bool, 16> on{};
    for (int c : channels)
        on[(size_t) c - 1] = true;
    return on;
}

TEST (MidiImport, ALineOfSixteenthsBecomesEightSteps)
{
    ScratchFolder scratch;
    std::vector<Note> line;
    const int pitches[] = { 60, 62, 64, 65, 67, 69, 71, 72 };
    // One step is a quarter of a beat, so each note starts on a step and fills it completely.
    for (int i = 0; i < 8; ++i)
        line.push_back ({ 1, i * 0.25, 0.25, pitches[i] });
    const auto imported = melody::importMidi (midiOf (line, scratch), only ({ 1 }), true);
    ASSERT_TRUE (imported.error.isEmpty()) << imported.error;
    EXPECT_EQ (imported.steps.length, 8);
    for (int i = 0; i < 8; ++i)
    {
        // Steps store the pitch as an offset: 60 becomes 0 and 72 becomes 12.
        EXPECT_EQ (imported.steps.pitches[(size_t) i], pitches[i] - 60) << i;
        EXPECT_EQ (imported.steps.gates[(size_t) i], 100) << i;
        EXPECT_EQ (imported.steps.velocities[(size_t) i], 100) << i;
    }
    // Steps that got no note are rests and keep a gate of 80, not 0.
    EXPECT_EQ (imported.steps.pitches[8], melody::kRest);
    EXPECT_EQ (imported.steps.gates[8], 80);
}

// The expected step, counted from 0, is the beat times 4, rounded.
struct QuantiseCase
{
    double beat;
    int step;
};
class MidiQuantiseTest : public ::testing::TestWithParam<QuantiseCase>
{
};
TEST_P (MidiQuantiseTest, RoundsToTheNearestSixteenthHalvesToEven)
{
    ScratchFolder scratch;
    const auto imported =
        melody::importMidi (midiOf ({ { 1, GetParam().beat, 0.125, 60 } }, scratch), only ({ 1 }), true);
    ASSERT_TRUE (imported.error.isEmpty()) << imported.error;
    EXPECT_EQ (imported.steps.pitches[(size_t) GetParam().step], 0);
    // The passage runs from step 0 to the note, so a single note on step 31 gives 32 steps, not
    // one.
    EXPECT_EQ (imported.steps.length, GetParam().step + 1);
    EXPECT_EQ (imported.steps.gates[(size_t) GetParam().step], 50) << "an eighth of a beat fills half its step";
}
// 0.13 * 4 = 0.52 goes to 1. The two halves are needed together: 0.5 goes down to 0 and 1.5 up to
// 2, which neither rounding halves up nor rounding them down would give. 7.75 * 4 = 31 is the last
// step there is.
INSTANTIATE_TEST_SUITE_P (Cases,
                          MidiQuantiseTest,
                          ::testing::Values (QuantiseCase{ 0.13, 1 },
                                             QuantiseCase{ 0.125, 0 },
                                             QuantiseCase{ 0.375, 2 },
                                             QuantiseCase{ 7.75, 31 }));

// asSteps chooses between the step import and the clip import, which have different limits; the
// other cases below use steps, the one past beat 1024 a clip.
struct RefusedImport
{
    const char* name;
    std::vector<Note> notes;
    bool asSteps;
    const char* message;
};
class MidiImportRefusalTest : public ::testing::TestWithParam<RefusedImport>
{
};
TEST_P (MidiImportRefusalTest, RefusesWithItsMessage)
{
    ScratchFolder scratch;
    // Only channel 1 is selected in each case, which is what makes the single note on channel 2 a
    // refusal.
    const auto imported = melody::importMidi (midiOf (GetParam().notes, scratch), only ({ 1 }), GetParam().asSteps);
    EXPECT_EQ (imported.error, GetParam().message);
    EXPECT_FALSE (imported.clip.isValid());
}
// Shared by three cases, because a chord, a note longer than a step and a start past the last step
// all have the same remedy.
const char* const needsClip = "This passage needs chords, longer notes or more than 32 steps. Use Polyphonic Clip.";
INSTANTIATE_TEST_SUITE_P (
    Cases,
    MidiImportRefusalTest,
    ::testing::Values (RefusedImport{ "chord", { { 1, 0, 0.25, 60 }, { 1, 0, 0.25, 64 } }, true, needsClip },
                       RefusedImport{ "long note", { { 1, 0, 0.3, 60 } }, true, needsClip },
                       RefusedImport{ "past beat 8", { { 1, 7.9, 0.2, 60 } }, true, needsClip },
                       RefusedImport{ "wide pitch",
                                      { { 1, 0, 0.25, 60 }, { 1, 0.25, 0.25, 85 } },
                                      true,
                                      "Pitch exceeds the step range. Use Polyphonic Clip." },
                       RefusedImport{ "other channel only",
                                      { { 2, 0, 0.25, 60 } },
                                      true,
                                      "Select at least one channel containing notes." },
                       RefusedImport{ "past beat 1024",
                                      { { 1, 1023.5, 1.0, 60 } },
                                      false,
                                      "Select fewer channels or a shorter passage (256 notes, 1024 beats)." }),
    [] (const auto& info) { return juce::String (info.param.name).replaceCharacter (' ', '_').toStdString(); });

TEST (MidiImport, AClipKeepsChordsAndRoundsItsLengthUp)
{
    ScratchFolder scratch;
    // The chord and the 0.3 beat notes would both be refused as steps, and a clip takes them
    // unchanged.
    const auto imported = melody::importMidi (
        midiOf ({ { 1, 0, 0.3, 60 }, { 1, 0, 0.3, 64 }, { 2, 6.1, 1.0, 67 } }, scratch), only ({ 1, 2 }), false);
    ASSERT_TRUE (imported.error.isEmpty()) << imported.error;
    EXPECT_EQ (imported.clip.getType().toString(), "NoteClipV92");
    EXPECT_EQ (imported.clip.getNumChildren(), 3);
    // The last note ends at 6.1 + 1.0 = 7.1. The length goes up to the next quarter of a beat: 7.1
    // * 4 = 28.4, then 29 / 4 = 7.25.
    EXPECT_DOUBLE_EQ ((double) imported.clip["length"], 7.25) << "a clip ending at beat 7.1";
    EXPECT_TRUE ((bool) imported.clip["loop"]);
    const auto last = imported.clip.getChild (2);
    EXPECT_EQ ((int) last["channel"], 2);
    // Starts are not quantised in a clip. The tolerance is about one tick, 1 / 960 of a beat.
    EXPECT_NEAR ((double) last["beat"], 6.1, 1.0e-3);
    EXPECT_NEAR ((double) last["velocity"], 1.0, 1.0e-6);
}

TEST (MidiImport, ThreeHundredNotesAreTooManyUntilAChannelIsDeselected)
{
    ScratchFolder scratch;
    std::vector<Note> notes;
    // 150 notes on each of two channels: 300 together exceed 256, while either channel fits. The
    // last note ends at beat 149.75, far below 1024, so the count alone causes the refusal.
    for (int i = 0; i < 300; ++i)
        notes.push_back ({ i < 150 ? 1 : 2, i * 0.5, 0.25, 60 });
    const auto file = midiOf (notes, scratch);
    EXPECT_EQ (melody::importMidi (file, only ({ 1, 2 }), false).error,
               "Select fewer channels or a shorter passage (256 notes, 1024 beats).");
    const auto fits = melody::importMidi (file, only ({ 2 }), false);
    EXPECT_TRUE (fits.error.isEmpty()) << fits.error;
    EXPECT_EQ (fits.clip.getNumChildren(), 150);
    // Looks at the file and not at a selection, so channel 1 is still reported after an import of
    // channel 2 only. Index 0 is channel 1.
    const auto used = melody::usedChannels (file);
    EXPECT_TRUE (used[0] && used[1] && !used[2]);
}

TEST (MidiImport, ANoteWithoutAnEndIsRefused)
{
    ScratchFolder scratch;
    // Built by hand because midiOf() gives every note its end.
    juce::MidiMessageSequence track;
    track.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    juce::MidiFile file;
    file.setTicksPerQuarterNote (ticksPerBeat);
    file.addTrack (track);
    const auto path = scratch.folder.getChildFile ("open.mid");
    {
        juce::FileOutputStream out (path);
        file.writeTo (out, 0);
    }
    // Reading succeeds, since the file itself is well formed. The missing end is only noticed on
    // import.
    const auto read = melody::readMidiFile (path);
    ASSERT_TRUE (read.error.isEmpty());
    EXPECT_EQ (melody::importMidi (read.file, only ({ 1 }), false).error,
               "A selected note has no end. Check the MIDI file.");
}

TEST (MidiRead, RefusesWhatIsNotAMusicalType0Or1File)
{
    ScratchFolder scratch;
    const juce::String refused = "Choose a type 0 or 1 MIDI file with musical time division (up to 8 MB).";
    // Writes one ordinary note, so that only the file type or the time division can be the reason
    // for a refusal. The stream closes when the lambda returns, before the file is read.
    const auto writeMidi = [&scratch] (const char* name, int type, bool smpte)
    {
        juce::MidiMessageSequence track;
        track.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
        track.addEvent (juce::MidiMessage::noteOff (1, 60), 240);
        juce::MidiFile file;
        if (smpte)
            file.setSmpteTimeFormat (25, 40);
        else
            file.setTicksPerQuarterNote (ticksPerBeat);
        file.addTrack (track);
        const auto path = scratch.folder.getChildFile (name);
        juce::FileOutputStream out (path);
        file.writeTo (out, type);
        return path;
    };
    EXPECT_EQ (melody::readMidiFile (writeMidi ("type2.mid", 2, false)).error, refused);
    EXPECT_EQ (melody::readMidiFile (writeMidi ("smpte.mid", 1, true)).error, refused);
    EXPECT_EQ (melody::readMidiFile (scratch.write ("text.mid", "not a midi file")).error, refused);
    EXPECT_EQ (melody::readMidiFile (scratch.folder.getChildFile ("missing.mid")).error, refused);
    const auto huge = scratch.folder.getChildFile ("huge.mid");
    {
        juce::FileOutputStream out (huge);
        // 8 * 1024 * 1024 is 8388608, so this is one byte above the limit. The block closes the
        // stream before the file is read.
        out.writeRepeatedByte (0, 8388609);
    }
    EXPECT_EQ (melody::readMidiFile (huge).error, refused);
    // The counterpart to the refusals: the same helper with type 0 and ticks per beat is accepted.
    // Type 1 is covered by midiOf().
    EXPECT_TRUE (melody::readMidiFile (writeMidi ("type0.mid", 0, false)).error.isEmpty());
}
} // namespace
