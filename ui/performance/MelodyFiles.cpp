/*
 * Checks, builds and stores the melodies that the melody panel loads. The XML route goes from
 * readMelodyFile through a size-limited read and the parser to readSnapshot or readClip, which
 * copy checked values into a new tree; saveMelodyFile writes trees back out. The MIDI route has an
 * order: readMidiFile pairs note-ons with note-offs, usedChannels tells which channels can be
 * chosen, and importMidi converts the chosen ones. Failures travel as text in the error member, so
 * a caller tests that before using the rest of the result.
 */
#include "ui/performance/MelodyFiles.h"

#include <cmath>

namespace velmor::ui::melody
{
namespace
{
// These names serve as tree types and as XML tags: createXml writes a tree's type as the root tag,
// and readMelodyFile picks its reader by that tag. Renaming one makes files already saved
// unreadable.
const juce::Identifier kSnapshotType{ "PatternSnapshot" };
const juce::Identifier kClipType{ "NoteClipV92" };
const juce::Identifier kNoteType{ "Note" };
constexpr const char* kExtension = ".vmmelody";

constexpr int kAccentEvery = 4; ///< steps 1, 5, 9 ... carry the accent
constexpr int kAccentVelocity = 100, kPlainVelocity = 78;
constexpr int kOddGate = 90, kEvenGate = 65;
constexpr int kImportVelocity = 100, kImportGate = 80;
constexpr double kDefaultClipBeats = 4.0;
constexpr double kDefaultNoteBeats = 0.25;
constexpr int kDefaultPitch = 60;
constexpr double kStepsPerBeat = 4.0;        ///< steps quantise to sixteenths
constexpr double kStepLastEndBeats = 8.0001; ///< 32 sixteenths, with room for rounding
// A sixteenth is 0.25 beats; the extra 0.001 admits lengths that tick division leaves slightly
// above it.
constexpr double kLongestStepNoteBeats = 0.251;
constexpr double kGatePercentPerBeat = 400.0; ///< a sixteenth fills its step
constexpr int kShortestGate = 5, kLongestGate = 100;
constexpr int kWidestOffset = 24;
constexpr double kClipGridBeats = 0.25;
constexpr int kMaxNumberedNames = 9999; ///< past this many saves of one name, saving fails

const char* const kCouldNotRead = "Could not read the melody.";
const char* const kTooLarge = "Melody exceeds the file size limit.";
const char* const kIncomplete = "Incomplete step melody.";
const char* const kUnsupported = "Unsupported melody file.";
const char* const kMidiRefused = "Choose a type 0 or 1 MIDI file with musical time division (up to 8 MB).";
const char* const kNeedsClip = "This passage needs chords, longer notes or more than 32 steps. Use Polyphonic Clip.";

/** A number written as one (sign, digits, point, exponent) and nothing else around it. */
bool readStrictNumber (const juce::String& text, double& value)
{
    const auto trimmed = text.trim();
    // The character filter also keeps out words such as "nan" and "inf", which JUCE's reader would
    // accept.
    if (trimmed.isEmpty() || !trimmed.containsOnly ("0123456789+-.eE"))
        return false;
    // JUCE's reader, not strtod: the decimal point must not follow the host's locale.
    auto cursor = trimmed.getCharPointer();
    value = juce::CharacterFunctions::readDoubleValue (cursor);
    // The cursor stops after the first complete number, so "1.5-2" leaves "-2" unread and is
    // refused. An exponent too large for a double gives infinity, which is refused too.
    return cursor.isEmpty() && std::isfinite (value);
}

// A missing attribute succeeds with the fallback, while one that is present but malformed fails
// instead of falling back.
bool readAttribute (const juce::XmlElement& element, const char* name, double fallback, double& value)
{
    if (!element.hasAttribute (name))
    {
        value = fallback;
        return true;
    }
    return readStrictNumber (element.getStringAttribute (name), value);
}

// The range is tested on the double before the cast, so a huge number never reaches the conversion
// to int. With limits 0 and 127, "60.0" gives 60, while "60.5" and "128" fail and leave the output
// untouched.
bool readWhole (const juce::XmlElement& element, const char* name, int fallback, int low, int high, int& value)
{
    double number = 0.0;
    if (!readAttribute (element, name, fallback, number) || number != std::floor (number) || number < low ||
        number > high)
        return false;
    value = (int) number;
    return true;
}

// An absent flag leaves value as the caller set it, so the caller's initial value is the default.
bool readFlag (const juce::XmlElement& element, const char* name, bool& value)
{
    if (!element.hasAttribute (name))
        return true;
    const auto text = element.getStringAttribute (name).trim();
    if (text == "1" || text.equalsIgnoreCase ("true"))
        value = true;
    else if (text == "0" || text.equalsIgnoreCase ("false"))
        value = false;
    else
        return false;
    return true;
}

MelodyRead refuse (const char* message)
{
    return { {}, message };
}

// Walks the template's properties, not the file's attributes: extra attributes in the file are
// ignored. The values go into a copy, so the caller's template stays unchanged even when a later
// property is refused.
MelodyRead readSnapshot (const juce::XmlElement& root, const juce::ValueTree& snapshotTemplate)
{
    auto result = snapshotTemplate.createCopy();
    for (int i = 0; i < result.getNumProperties(); ++i)
    {
        const auto name = result.getPropertyName (i);
        double value = -1.0; // a missing attribute counts as out of range
        if (root.hasAttribute (name.toString()) && !readStrictNumber (root.getStringAttribute (name), value))
            return refuse (kIncomplete);
        if (value < 0.0 || value > 1.0)
            return refuse (kIncomplete);
        result.setProperty (name, value, nullptr);
    }
    return { result, {} };
}

// Building a new tree, rather than converting the XML as it stands, drops unknown attributes and
// stores numbers as numbers instead of text. One bad note refuses the whole clip.
MelodyRead readClip (const juce::XmlElement& root)
{
    const int count = root.getNumChildElements();
    if (count < 1 || count > kMaxClipNotes)
        return refuse (kUnsupported);

    double length = kDefaultClipBeats;
    bool loop = true;
    if (!readAttribute (root, "length", kDefaultClipBeats, length) || length <= 0.0 || length > kMaxClipBeats ||
        !readFlag (root, "loop", loop))
        return refuse (kUnsupported);

    juce::ValueTree clip (kClipType);
    clip.setProperty ("length", length, nullptr);
    clip.setProperty ("loop", loop, nullptr);
    for (const auto* element : root.getChildIterator())
    {
        double beat = 0.0, noteLength = kDefaultNoteBeats, velocity = 1.0;
        int pitch = kDefaultPitch, channel = 1;
        // The chain stops at the first failure, so each range test runs only after the read that
        // fills its variable. A Note element without attributes passes as pitch 60 at beat 0, a
        // sixteenth long, at full velocity on channel 1.
        if (!element->hasTagName (kNoteType.toString()) || !readAttribute (*element, "beat", 0.0, beat) || beat < 0.0 ||
            beat >= kMaxClipBeats || !readAttribute (*element, "length", kDefaultNoteBeats, noteLength) ||
            noteLength <= 0.0 || noteLength > kMaxClipBeats ||
            !readWhole (*element, "pitch", kDefaultPitch, 0, 127, pitch) ||
            !readAttribute (*element, "velocity", 1.0, velocity) || velocity < 0.0 || velocity > 1.0 ||
            !readWhole (*element, "channel", 1, 1, kNumChannels, channel))
            return refuse (kUnsupported);

        juce::ValueTree note (kNoteType);
        note.setProperty ("beat", beat, nullptr);
        note.setProperty ("length", noteLength, nullptr);
        note.setProperty ("pitch", pitch, nullptr);
        note.setProperty ("velocity", velocity, nullptr);
        note.setProperty ("channel", channel, nullptr);
        clip.appendChild (note, nullptr);
    }
    return { clip, {} };
}

/** Up to limit + 1 bytes of the file, so that a file growing while it is read is still caught. */
bool readBounded (const juce::File& file, juce::int64 limit, juce::MemoryBlock& data)
{
    juce::FileInputStream stream (file);
    if (!stream.openedOk())
        return false;
    stream.readIntoMemoryBlock (data, limit + 1);
    return true;
}
} // namespace

// The table is built on the first call and lives until the program ends, so the reference stays
// valid. Its order matters to the panel, where item id n loads entry n - 1.
const std::array<FactoryMelody, 6>& factoryMelodies()
{
    static const std::array<FactoryMelody, 6> melodies{ {
        { "Afterglow Arpeggio", { 0, 4, 7, 11, 12, 11, 7, 4 } },
        { "Minor Staircase", { 0, 3, 5, 7, 10, 7, 5, 3 } },
        { "Offbeat Bass", { kRest, 0, kRest, 7, kRest, 3, 10, 0 } },
        { "Suspended Fifths", { 0, 7, 12, 14, 7, 2, 5, 7 } },
        { "Glass Pendulum", { 12, 7, 9, 4, 7, 2, 4, 0 } },
        { "Broken Octaves", { 0, 12, 3, 15, 5, 17, 7, 19 } },
    } };
    return melodies;
}

// Steps 9 to 32 are rests but still get a velocity and a gate, so no field is left at zero. For
// index 1, step 3 (i = 2) gets offset 5, velocity 78 and gate 90, and step 5 (i = 4) gets offset
// 10 with the accent velocity 100.
StepMelody factoryStepMelody (int index)
{
    const auto& melody = factoryMelodies()[(size_t) juce::jlimit (0, (int) factoryMelodies().size() - 1, index)];
    StepMelody steps;
    steps.pitches.fill (kRest);
    for (int i = 0; i < kNumSteps; ++i)
    {
        if (i < kFactoryStepCount)
            steps.pitches[(size_t) i] = melody.offsets[(size_t) i];
        steps.velocities[(size_t) i] = i % kAccentEvery == 0 ? kAccentVelocity : kPlainVelocity;
        steps.gates[(size_t) i] = i % 2 == 0 ? kOddGate : kEvenGate; // index 0 is step 1, an odd step
    }
    steps.length = kFactoryStepCount;
    return steps;
}

juce::File userMelodyFolder()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile ("Kelvo")
        .getChildFile ("Velmora")
        .getChildFile ("Melodies");
}

juce::Array<juce::File> listUserMelodies (const juce::File& folder)
{
    auto files = folder.findChildFiles (juce::File::findFiles, false, juce::String ("*") + kExtension);
    // The directory search promises no order. The panel derives item ids from positions in this
    // array, so it must keep the array it filled the list from.
    std::sort (files.begin(),
               files.end(),
               [] (const juce::File& a, const juce::File& b)
               { return a.getFullPathName().compareIgnoreCase (b.getFullPathName()) < 0; });
    return files;
}

MelodyRead readMelodyFile (const juce::File& file, const juce::ValueTree& snapshotTemplate)
{
    // This first test turns large files away without loading them. The size is tested again on the
    // bytes read, because the file can change in between; at most 524289 bytes reach memory.
    if (file.getSize() > kMaxMelodyFileBytes)
        return refuse (kTooLarge);

    juce::MemoryBlock data;
    if (!file.existsAsFile() || !readBounded (file, kMaxMelodyFileBytes, data))
        return refuse (kCouldNotRead);
    if ((juce::int64) data.getSize() > kMaxMelodyFileBytes)
        return refuse (kTooLarge);

    // Parsed from text alone: a document naming outside entities cannot reach other files.
    const auto text = juce::String::createStringFromData (data.getData(), (int) data.getSize());
    juce::XmlDocument document (text);
    const auto root = document.getDocumentElement();
    // The parser forgives a document that stops inside a tag or before an end
    // tag; a file cut short is refused all the same (a whole one ends with '>').
    if (root == nullptr || document.getLastParseError().isNotEmpty() || !text.trimEnd().endsWithChar ('>'))
        return refuse (kCouldNotRead);

    if (root->hasTagName (kSnapshotType.toString()))
        return readSnapshot (*root, snapshotTemplate);
    if (root->hasTagName (kClipType.toString()))
        return readClip (*root);
    return refuse (kUnsupported);
}

MelodySave saveMelodyFile (const juce::File& folder, const juce::String& name, const juce::ValueTree& tree)
{
    // The second trim is needed because removing illegal characters can expose blanks: "? Solo"
    // becomes " Solo" and then "Solo".
    const auto legalName = juce::File::createLegalFileName (name.trim()).trim();
    if (legalName.isEmpty())
        return { {}, "Enter a name for the melody." };
    // An invalid tree arrives when the panel asks for a note clip that the state does not hold, so
    // it shares the message for an empty clip.
    if (!tree.isValid() || (tree.hasType (kClipType) && tree.getNumChildren() == 0))
        return { {}, "The note clip is empty." };
    if (!folder.createDirectory().wasOk() || !folder.isDirectory())
        return { {}, "Could not open the user melody folder." };

    // A taken name gets a blank and the next free number in brackets, from 2 on.
    auto target = folder.getChildFile (legalName + kExtension);
    // With "Solo" and "Solo (2)" taken, the loop stops at "Solo (3)".
    for (int number = 2; target.exists() && number <= kMaxNumberedNames; ++number)
        target = folder.getChildFile (legalName + " (" + juce::String (number) + ")" + kExtension);
    // The loop can also end by running out of numbers, with target still naming an existing file.
    // Without this test the replace step below would overwrite it.
    if (target.exists())
        return { {}, "Could not save the melody." };
    const auto xml = tree.createXml();
    // The XML goes to a temporary file first and takes the final name only once it is completely
    // written, so a failed write leaves no partial melody in the library.
    juce::TemporaryFile temporary (target);
    if (xml == nullptr || !xml->writeTo (temporary.getFile()) || !temporary.overwriteTargetFileWithTemporary())
        return { {}, "Could not save the melody." };
    return { target, {} };
}

MidiRead readMidiFile (const juce::File& file)
{
    MidiRead result;
    juce::MemoryBlock data;
    if (file.getSize() > kMaxMidiFileBytes || !readBounded (file, kMaxMidiFileBytes, data) ||
        (juce::int64) data.getSize() > kMaxMidiFileBytes)
    {
        result.error = kMidiRefused;
        return result;
    }

    // The stream reads data in place without copying it, so data has to outlive the stream.
    juce::MemoryInputStream stream (data, false);
    juce::MidiFile midi;
    int type = 0;
    // The true argument makes JUCE link note-ons to their note-offs, which importMidi needs for
    // note lengths. A positive time format counts ticks per quarter note; a negative one is SMPTE
    // time, which has no beats. Type 2 files hold independent sequences without a common timeline.
    if (!midi.readFrom (stream, true, &type) || midi.getTimeFormat() <= 0 || type == 2)
    {
        result.error = kMidiRefused;
        return result;
    }
    result.file = std::move (midi);
    return result;
}

std::array<bool, kNumChannels> usedChannels (const juce::MidiFile& file)
{
    std::array<bool, kNumChannels> used{};
    for (int t = 0; t < file.getNumTracks(); ++t)
        for (const auto* event : *file.getTrack (t))
            if (event->message.isNoteOn() && event->message.getVelocity() > 0)
                used[(size_t) juce::jlimit (1, kNumChannels, event->message.getChannel()) - 1] = true;
    return used;
}

// Works in two passes. The first checks the notes and collects them in clip, in step mode too,
// where clip only keeps the pitches for later. The second turns those pitches into offsets, which
// has to wait until all tracks have been read and the base note is final.
MidiImport importMidi (const juce::MidiFile& file, const std::array<bool, kNumChannels>& channels, bool asSteps)
{
    MidiImport result;
    // A time format of zero or below divides by 1 instead of giving infinite or negative beats.
    const double ticksPerBeat = (double) juce::jmax (1, (int) file.getTimeFormat());

    juce::ValueTree clip (kClipType);
    std::array<int, kNumSteps> positions{}; // the step of each imported note
    std::array<bool, kNumSteps> taken{};
    result.steps.pitches.fill (kRest);
    result.steps.velocities.fill (kImportVelocity);
    result.steps.gates.fill (kImportGate);
    int baseNote = -1, firstPosition = kNumSteps, stepCount = 0;
    double clipEnd = 0.0;

    // Clears the clip but not the steps, which may be half filled by then, so callers must test
    // error before using them.
    const auto fail = [&result] (const char* message)
    {
        result.error = message;
        result.clip = {};
        return result;
    };

    for (int t = 0; t < file.getNumTracks(); ++t)
    {
        const auto& track = *file.getTrack (t);
        for (int e = 0; e < track.getNumEvents(); ++e)
        {
            const auto* event = track.getEventPointer (e);
            const auto& message = event->message;
            if (!message.isNoteOn() || message.getVelocity() == 0)
                continue;
            const int channel = message.getChannel();
            if (channel < 1 || channel > kNumChannels || !channels[(size_t) channel - 1])
                continue;
            // This comes after the channel filter, so an unended note on a channel that was not
            // chosen does not stop the import.
            if (event->noteOffObject == nullptr)
                return fail ("A selected note has no end. Check the MIDI file.");

            // At 480 ticks per beat, a note from tick 240 to tick 360 runs from beat 0.5 to beat
            // 0.75. Notes without a positive length are skipped below.
            const double start = message.getTimeStamp() / ticksPerBeat;
            const double end = event->noteOffObject->message.getTimeStamp() / ticksPerBeat;
            if (!(start < end))
                continue;
            // The count is tested before the note is added, so the 257th note fails. The end limit
            // also keeps each beat and length within what readClip accepts when the clip is saved
            // and loaded again.
            if (end > kMaxClipBeats || clip.getNumChildren() >= kMaxClipNotes)
                return fail ("Select fewer channels or a shorter passage (256 notes, 1024 beats).");

            juce::ValueTree note (kNoteType);
            note.setProperty ("beat", start, nullptr);
            note.setProperty ("length", end - start, nullptr);
            note.setProperty ("pitch", message.getNoteNumber(), nullptr);
            note.setProperty ("velocity", (double) message.getFloatVelocity(), nullptr);
            note.setProperty ("channel", channel, nullptr);

            if (asSteps)
            {
                // A start at beat 1.3 gives 5.2 and lands on index 5, which is step 6. One that
                // rounds to 32 has no step left and is refused.
                const double rounded = std::nearbyint (start * kStepsPerBeat); // halves to even
                if (rounded > kNumSteps - 1 || rounded < 0.0 || end > kStepLastEndBeats)
                    return fail (kNeedsClip);
                const int position = (int) rounded;
                // A step holds one note, so a second one rounding to the same position counts as a
                // chord.
                if (taken[(size_t) position] || end - start > kLongestStepNoteBeats)
                    return fail (kNeedsClip);
                // Tracks are read one after another, so the earliest note may turn up late. If
                // track 1 has pitch 64 on step 5 and track 2 has pitch 60 on step 1, the base
                // moves to 60 and step 5 ends with offset 4.
                if (baseNote < 0 || position < firstPosition)
                {
                    baseNote = message.getNoteNumber();
                    firstPosition = position;
                }
                taken[(size_t) position] = true;
                // The child count is this note's index only because the note is appended further
                // down; appending first would shift every pairing. The taken test limits step mode
                // to 32 notes, so the index stays inside the array.
                positions[(size_t) clip.getNumChildren()] = position;
                // MIDI velocity 100 of 127 becomes 79 on the step's percent scale. For the gate, a
                // note of 0.125 beats gives 50 and a full sixteenth gives 100.
                result.steps.velocities[(size_t) position] = juce::roundToInt (message.getFloatVelocity() * 100.0f);
                result.steps.gates[(size_t) position] =
                    juce::jlimit (kShortestGate, kLongestGate, juce::roundToInt ((end - start) * kGatePercentPerBeat));
                // The pattern ends at the last step that has a note, so later rests are not part
                // of its length.
                stepCount = std::max (stepCount, position + 1);
            }
            clip.appendChild (note, nullptr);
            clipEnd = std::max (clipEnd, end);
        }
    }

    if (clip.getNumChildren() == 0)
        return fail ("Select at least one channel containing notes.");

    if (asSteps)
    {
        for (int i = 0; i < clip.getNumChildren(); ++i)
        {
            // Offsets may run from -24 to 24, so none can be mistaken for kRest.
            const int offset = (int) clip.getChild (i)["pitch"] - baseNote;
            if (std::abs (offset) > kWidestOffset)
                return fail ("Pitch exceeds the step range. Use Polyphonic Clip.");
            result.steps.pitches[(size_t) positions[(size_t) i]] = offset;
        }
        result.steps.length = stepCount;
        return result;
    }

    // Rounds up to the next sixteenth so that the last note fits: an end at 3.1 beats gives 12.4
    // sixteenths, then 13, and a length of 3.25 beats.
    clip.setProperty ("length", std::ceil (clipEnd / kClipGridBeats) * kClipGridBeats, nullptr);
    clip.setProperty ("loop", true, nullptr);
    result.clip = clip;
    return result;
}
} // namespace velmor::ui::melody
