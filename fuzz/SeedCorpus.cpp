// Writes the seed corpus of every fuzz target from files the program itself
// writes (a saved state, a saved preset, FX presets, the hardware XY file, a
// settings file, an exported package and so on) and from the tests' own
// fixtures, a few broken forms of each beside them. The corpus in the tree was
// made by this program; run it again when a format changes:
//
//   velmora_fuzz_seeds <source>/fuzz/corpus

#include "fuzz/FuzzSupport.h"

#include "engine/modulation/VelmoraVectorMotionPathState.h"
#include "library/VelmoraWavetableLibrary.h"
#include "library/import/WavetableSettingsFile.h"
#include "presets/VelmoraPresetManager.h"
#include "presets/portable/PackageExport.h"
#include "presets/portable/PortableTestSupport.h"
#include "processor/FxPresetCommands.h"
#include "processor/MidiXyFile.h"
#include "processor/VelmoraAudioProcessor.h"
#include "services/distribution/ReleaseSigning.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdio>

namespace
{
using namespace velmor::fuzz;

// Set in main before the first seeding function runs; seed() resolves every target folder against
// it.
juce::File corpusRoot;

// All the other seeding helpers end here. A file of the same name is replaced, so a second run
// refreshes the corpus in place, but nothing is deleted: a seed that is renamed in this program
// leaves its old file in the folder.
void seed (const char* target, const juce::String& name, const void* data, size_t size)
{
    const auto folder = corpusRoot.getChildFile (target);
    // The result is not looked at here, because a folder that could not be made shows up as a
    // failed write on the next line.
    folder.createDirectory();
    check (folder.getChildFile (name).replaceWithData (data, size), "a seed could not be written");
}

void seed (const char* target, const juce::String& name, const juce::MemoryBlock& bytes)
{
    seed (target, name, bytes.getData(), bytes.getSize());
}

void seedText (const char* target, const juce::String& name, const juce::String& text)
{
    // getNumBytesAsUTF8 counts bytes without the terminating zero, so the seed holds exactly the
    // text. A count of characters would cut any text outside ASCII.
    seed (target, name, text.toRawUTF8(), text.getNumBytesAsUTF8());
}

// Copies a file the program has written byte for byte, with no trimming, so it suits formats that
// stay small.
void seedFile (const char* target, const juce::String& name, const juce::File& file)
{
    juce::MemoryBlock bytes;
    check (file.loadFileAsData (bytes), "a written file could not be read back");
    seed (target, name, bytes);
}

/** The first `fraction` of the bytes: the truncated form every format gets. */
juce::MemoryBlock truncated (const juce::MemoryBlock& bytes, double fraction = 0.5)
{
    // The product is rounded down: half of 101 bytes is 50. The fraction has to lie in 0..1, since
    // a larger one would read past the end of the block.
    return juce::MemoryBlock (bytes.getData(), (size_t) ((double) bytes.getSize() * fraction));
}

/** Long lists of children cut to their first `keep`: the saved documents hold
    thousands of values, and a seed that size slows every run of the fuzzer. */
void trimChildren (juce::XmlElement& element, int keep = 200)
{
    // Every level is trimmed, the deepest first, so a long list nested inside a short one is cut
    // as well.
    for (auto* child : element.getChildIterator())
        trimChildren (*child, keep);

    // Removal works from the end so that the first children stay in order: with 250 children and
    // keep at 200, the indices 249 down to 200 go. The true argument deletes each removed child.
    while (element.getNumChildElements() > keep)
        element.removeChildElement (element.getChildElement (element.getNumChildElements() - 1), true);
}

// Trims through the XML rather than the bytes: copyXmlToBinary writes a new header with the length
// of the shorter text, so the result is still a block that getXmlFromBinary accepts.
juce::MemoryBlock trimmedStateBlock (const juce::MemoryBlock& block)
{
    auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    check (xml != nullptr, "a saved state block could not be read back");
    trimChildren (*xml);
    juce::MemoryBlock trimmed;
    juce::AudioProcessor::copyXmlToBinary (*xml, trimmed);
    return trimmed;
}

// The text is written anew by XmlElement::toString, so its layout can differ from the saved file
// even where no child was cut.
juce::MemoryBlock trimmedDocument (const juce::File& file)
{
    auto xml = juce::parseXML (file);
    check (xml != nullptr, "a saved document could not be read back");
    trimChildren (*xml);
    const auto text = xml->toString();
    return juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8());
}

// For callers that cut or choose between the bytes before seeding them; seedFile covers the
// straight copy.
juce::MemoryBlock bytesOf (const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    return bytes;
}

// Puts one byte before the UTF-8 text, without a terminator: 2 and "shown" give six bytes. The
// callers use the byte to tell apart the kinds of input that share one target's folder.
juce::MemoryBlock prefixed (uint8_t first, const juce::String& text)
{
    juce::MemoryBlock bytes (&first, 1);
    bytes.append (text.toRawUTF8(), text.getNumBytesAsUTF8());
    return bytes;
}

void setPlain (VelmoraAudioProcessor& processor, const char* id, float value)
{
    if (auto* parameter = processor.getParameterTree().getParameter (id))
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

// The encoder returns text in the form MemoryBlock reads, which is JUCE's own and not standard
// base64. Decoding it here makes the seed the raw record, so a changed byte alters the record and
// not its text wrapping.
juce::MemoryBlock recordOf (const velmor::VectorMotionPath& path)
{
    juce::MemoryBlock bytes;
    check (bytes.fromBase64Encoding (velmor::encodeVectorMotionPath (path)), "a vector motion record did not encode");
    return bytes;
}

//==============================================================================
void stateAndPresetSeeds (VelmoraAudioProcessor& processor)
{
    // Taken before the edits further down, which change this same processor.
    const auto plain = trimmedStateBlock (saveState (processor));
    seed ("StateBlock", "default-state.bin", plain);
    seed ("StateBlock", "truncated-state.bin", truncated (plain, 0.3));
    auto wrongMagic = plain;
    // JUCE opens a state block with a magic number; with its first byte changed, getXmlFromBinary
    // refuses the block before it reads any XML. The edit is made on a copy, so plain stays whole.
    static_cast<char*> (wrongMagic.getData())[0] = 'X';
    seed ("StateBlock", "wrong-magic.bin", wrongMagic);

    velmor::VectorMotionPath path;
    path.count = 3;
    path.setPoint (0, { -0.5f, 0.0f });
    path.setPoint (1, { 0.5f, 0.5f });
    path.setPoint (2, { 0.0f, -0.75f });
    // A ValueTree copy refers to the same underlying data, so storing the path in this local
    // variable changes the processor's live state, and the next saveState includes it.
    auto tree = processor.getParameterTree().state;
    velmor::storeVectorMotionPath (tree, path, nullptr);
    setPlain (processor, "masterGain", -6.0f);
    setPlain (processor, "fxSlot1TypeCode", 33.0f);
    // Saved only after the path and both parameters are set, so this seed differs from the default
    // one in all three.
    const auto edited = trimmedStateBlock (saveState (processor));
    seed ("StateBlock", "edited-state.bin", edited);

    auto& manager = processor.getPresetManager();
    check (manager.saveUserPresetAs ("Seed Pad", "Pad", "Velmora", "A seed of the corpus."), "the seed preset was not saved");
    juce::File saved;
    // The save reports success but not where the file went, so the user folder and its subfolders
    // are searched by extension. With several presets there, the last one visited is taken.
    for (const auto& entry : juce::RangedDirectoryIterator (VelmoraPresetManager::getUserPresetFolder(), true, "*.velmorapreset"))
        saved = entry.getFile();
    // If the search found nothing, saved is still a default File, which does not exist, and the
    // check catches it.
    check (saved.existsAsFile(), "the saved seed preset was not found");
    const auto preset = trimmedDocument (saved);
    seed ("PresetFile", "saved-preset.velmorapreset", preset);
    seed ("PresetFile", "truncated-preset.velmorapreset", truncated (preset));
    // Written by hand with CRLF line ends and formatVersion 1, so this form stays in the corpus
    // whatever the current save produces.
    seedText ("PresetFile",
              "legacy-preset.velmorapreset",
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<VelmoraPreset formatVersion=\"1\" name=\"Old\">\r\n"
              "  <Parameters>\r\n    <Parameter id=\"vectorAmount\" value=\"0.75\"/>\r\n  </Parameters>\r\n"
              "</VelmoraPreset>\r\n");
    seedText ("PresetFile", "package-preset.velmorapreset", velmor::test::presetText());
    // Entity a holds ten characters and b names it eight times, so the name grows to 80 characters
    // when expanded: enough to reach nested expansion while the seed stays tiny.
    seedText ("PresetFile",
              "entity-expansion.velmorapreset",
              "<!DOCTYPE VelmoraPreset [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;\">]>"
              "<VelmoraPreset name=\"&b;\"><Parameters/></VelmoraPreset>");

    const auto scratch = scratchFolder();
    for (const bool rack : { false, true })
    {
        const auto file = scratch.getChildFile (rack ? "rack.vmfx" : "effect.vmfx");
        check (velmor::saveFxPresetFile (processor, 0, rack, file), "the seed FX preset was not saved");
        // Only the rack document goes through the trimming and is written anew; the single effect
        // is kept exactly as saved.
        const auto document = rack ? trimmedDocument (file) : bytesOf (file);
        seed ("FxPresetFile", file.getFileName(), document);
        seed ("FxPresetFile", "truncated-" + file.getFileName(), truncated (document));
    }

    // The save comes first because the next line reads the file it leaves at settingsFile().
    check (processor.saveMidiXyFile(), "the hardware XY file was not saved");
    seedFile ("MidiXyFile", "saved-MidiXY.xml", velmor::midixy::settingsFile());
    seedText ("MidiXyFile", "newer-version.xml", "<HardwareXY version=\"2\"/>");
}

void wavetableSeeds()
{
    const auto scratch = scratchFolder();
    const auto table = scratch.getChildFile ("Four Frames.wav");
    // Four frames of 2048 samples, 8192 in all, so the length divides evenly into frames.
    writeSawWav (table, 4 * 2048);
    seedFile ("WavImport", "four-frames-16bit.wav", table);
    seed ("WavImport", "truncated.wav", truncated (bytesOf (table), 0.4));

    const auto shortSample = scratch.getChildFile ("Short.wav");
    // 3000 samples are one frame of 2048 and 952 left over, so this length does not divide into
    // whole frames, unlike the table above.
    writeSawWav (shortSample, 3000, 2, 48000.0);
    seedFile ("WavImport", "stereo-sample.wav", shortSample);
    seed ("WavImport", "short-cycle.wav", velmor::test::floatWav (velmor::test::squareCycle (16)));
    seed ("WavImport", "float-cycle.wav", velmor::test::floatWav (velmor::test::squareCycle()));

    auto& library = sharedLibrary();
    juce::String error;
    const auto entry = library.analyseUserWav (table, false, error);
    // A failed analysis is recognised by its empty id; the settings below are built from this
    // entry, so it has to be valid.
    check (entry.id.isNotEmpty(), "the seed wavetable was not analysed");
    seedText ("WavetableSettings", "analysed.velmorawt", velmor::createWavetableSettingsXml (entry)->toString());

    // Works on a copy, so the analysed entry keeps its own mode and zones.
    auto sampled = entry;
    sampled.sampleMode = 1;
    velmor::SampleZone zone;
    // The same default zone is added twice, which gives the settings a list with more than one
    // element and with duplicates.
    sampled.zones.push_back (zone);
    sampled.zones.push_back (zone);
    seedText ("WavetableSettings", "sampled-zones.velmorawt", velmor::createWavetableSettingsXml (sampled)->toString());
    seedText ("WavetableSettings", "package-settings.velmorawt", velmor::test::settingsText());
    seedText ("WavetableSettings", "newer-version.velmorawt", "<VelmoraWavetable version=\"3\"/>");
    // The frame size is given through an entity, so it reads as 2048 only after the parser has
    // expanded it.
    seedText ("WavetableSettings",
              "entity.velmorawt",
              "<!DOCTYPE VelmoraWavetable [<!ENTITY a \"2048\">]><VelmoraWavetable version=\"2\" frameSize=\"&a;\"/>");
}

// These seeds are text alone: the sample names in them refer to files that this function does not
// create.
void instrumentSeeds()
{
    seedText ("SfzImport", "one-region.sfz", "<region> sample=a.wav lokey=0 hikey=127\n");
    // The velocity layers meet without overlap at 63 and 64, and the first one alternates two
    // regions through seq_position 1 and 2. With default_path=Samples/, the name ../b.wav leads to
    // Samples/../b.wav, back beside the instrument file.
    seedText ("SfzImport",
              "groups.sfz",
              "// two layers by velocity\n<control> default_path=Samples/\n<global> ampeg_release=0.3\n"
              "<group> lovel=0 hivel=63 seq_length=2\n<region> sample=c.wav pitch_keycenter=60 seq_position=1\n"
              "<region> sample=../b.wav seq_position=2 loop_mode=loop_continuous loop_start=10 loop_end=600\n"
              "<group> lovel=64 hivel=127 group=1 off_by=2\n<region> sample=../a.wav key=c4 tune=-20 volume=-3\n");
    // Keys are given as note names here. With c4 as 60, c3 to b3 is 48 to 59 and c4 to g9 is 60 to
    // 127, so the two ranges join without a gap and end at the highest MIDI key.
    seedText ("SfzImport",
              "keys.sfz",
              "<master> pan=-20\n<region> sample=b.wav lokey=c3 hikey=b3 pitch_keycenter=c#3 trigger=release\n"
              "<region> sample=a.wav lokey=c4 hikey=g9 offset=5 end=900 loop_mode=one_shot\n");
    // A group with an opcode but no region, so the text parses to no playable sample.
    seedText ("SfzImport", "no-region.sfz", "<group> lokey=0\n");
}

void packageSeeds (VelmoraAudioProcessor& processor)
{
    const auto glass = velmor::test::PackageBuilder::glassPackage().write();
    seed ("PortablePackage", "glass.velmorapack", glass);
    seed ("PortablePackage", "truncated-glass.velmorapack", truncated (glass, 0.7));
    seed ("PortablePackage",
          "factory-only.velmorapack",
          velmor::test::PackageBuilder::glassPackage (velmor::test::presetText ("factory:core")).write());

    const auto destination = scratchFolder().getChildFile ("Exported.velmorapack");
    const auto document = processor.getPresetManager().createPresetXmlFromCurrentState();
    // Goes through the program's own exporter, whereas the glass packages come from the test
    // builder.
    const auto result = velmor::portable::exportPresetPackage (*document, sharedLibrary().getUserWavetableFolder(), destination);
    // The exporter's own message is printed before the check, whose fixed text does not give the
    // reason.
    if (!result.ok)
        std::fprintf (stderr, "%s\n", result.message.toRawUTF8());
    check (result.ok, "the seed package was not exported");
    seedFile ("PortablePackage", "exported.velmorapack", destination);
}

void impulseSeeds()
{
    const auto scratch = scratchFolder();
    const auto impulse = scratch.getChildFile ("Room.wav");
    writeSawWav (impulse, 1200, 2, 48000.0);
    seedFile ("SlotImpulse", "stereo-room.wav", impulse);
    // Overwrites the stereo file, which has already been copied into the corpus; the truncated
    // seed below is therefore cut from this mono version.
    writeSawWav (impulse, 800, 1, 44100.0);
    seedFile ("SlotImpulse", "mono-room.wav", impulse);
    seed ("SlotImpulse", "truncated-room.wav", truncated (bytesOf (impulse)));

    // Both names share one shape, 64 equal characters, a dash and a readable name; the different
    // letters keep the key and its alias distinct.
    const auto own = juce::String::repeatedString ("c", 64) + "-KQ Room Wide.wav";
    const auto alias = juce::String::repeatedString ("d", 64) + "-Wide Hall.wav";
    seedText ("ImpulseManifest", "alias.json", "{ \"impulseAliases\": { \"" + own + "\": \"" + alias + "\" } }");
    // Adds an unrelated top-level member and an alias whose value is a number instead of a string.
    seedText ("ImpulseManifest", "alias-and-more.json",
              "{ \"version\": 3, \"impulseAliases\": { \"" + own + "\": \"" + alias + "\", \"x\": 1 } }");
    seedText ("ImpulseManifest", "path-alias.json", "{ \"impulseAliases\": { \"" + own + "\": \"../Outside.wav\" } }");
    // Here the aliases are an array where the other seeds have an object.
    seedText ("ImpulseManifest", "list.json", "{ \"impulseAliases\": [ \"" + alias + "\" ] }");
}

void vectorMotionSeeds()
{
    velmor::VectorMotionPath path;
    path.count = 4;
    path.duration = 2.5f;
    // The points run from left to right with x at -1, -0.4, 0.2 and 0.8, while y alternates
    // between 0 and 0.25.
    for (int i = 0; i < path.count; ++i)
        path.setPoint (i, { -1.0f + 0.6f * (float) i, 0.25f * (float) (i % 2) });
    seed ("VectorMotion", "untimed.bin", recordOf (path));

    // The same path is extended step by step, so the order matters: the timed record keeps the
    // points, and the marked one keeps both points and times.
    path.hasTimes = true;
    // Spreads the times evenly from 0 to 1: 0, 1/3, 2/3 and 1. The divisor needs at least two
    // points.
    for (int i = 0; i < path.count; ++i)
        path.times[(size_t) i] = (float) i / (float) (path.count - 1);
    seed ("VectorMotion", "timed.bin", recordOf (path));

    path.hasFlags = true;
    path.flags[1] = velmor::VectorMotionPath::jumpMark;
    // Two marks on one point, so the record also holds a combined flag value.
    path.flags[2] = velmor::VectorMotionPath::pauseMark | velmor::VectorMotionPath::endMark;
    seed ("VectorMotion", "marked.bin", recordOf (path));
}

void updateSeeds()
{
    namespace distribution = velmor::services::distribution;
    distribution::UpdateConfiguration config;
    // Older than the 1.2.0 of the payload below, so the payload describes an update.
    config.installedVersion = "1.0.0";
    config.channel = distribution::stableChannel;
    config.releaseBaseUrl = "https://releases.example";
    config.gatewayBaseUrl = "https://gateway.example";

    const auto payload = velmor::test::toJson (
        velmor::test::makeReleasePayload (config, "1.2.0", velmor::test::makeInstallerBytes (64)));
    seed ("UpdateManifest", "signed-payload.bin", prefixed (1, payload));
    // Halved by characters before the prefix is added, so the leading byte stays intact and the
    // JSON ends in the middle.
    seed ("UpdateManifest", "truncated-payload.bin", prefixed (1, payload.substring (0, payload.length() / 2)));

    // This key is made after the payload and is never passed to the configuration; the envelope's
    // signature belongs to this key alone.
    const velmor::test::ReleaseSigningKey otherKey;
    seed ("UpdateManifest", "envelope.bin", prefixed (0, velmor::test::makeEnvelope (payload, otherKey.sign (payload))));
}

void preferenceSeeds()
{
    seed ("Preferences", "language.bin", prefixed (0, "{\"version\":1,\"language\":\"pl\"}"));
    seed ("Preferences", "language-system.bin", prefixed (0, "{\"version\":1,\"language\":\"System\"}"));
    seed ("Preferences", "text-size.bin", prefixed (1, "{\"version\":1,\"percentage\":120}"));
    // A bare word, where the other preference seeds are JSON.
    seed ("Preferences", "title-bar.bin", prefixed (2, "shown"));
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: velmora_fuzz_seeds <corpus folder>\n");
        return 2;
    }

    initialise();
    // A relative argument is resolved against the working directory; getChildFile takes an
    // absolute path as it is.
    corpusRoot = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);
    corpusRoot.createDirectory();

    auto& processor = sharedProcessor();
    // Has to run before stateAndPresetSeeds, which edits the shared processor: the exported
    // package would otherwise carry the changed gain, effect type and motion path.
    packageSeeds (processor);
    stateAndPresetSeeds (processor);
    wavetableSeeds();
    instrumentSeeds();
    impulseSeeds();
    vectorMotionSeeds();
    updateSeeds();
    preferenceSeeds();

    std::printf ("seeds written to %s\n", corpusRoot.getFullPathName().toRawUTF8());
    return 0;
}
