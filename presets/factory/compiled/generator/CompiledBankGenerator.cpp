// Makes the compiled factory bank from the running parameter layout: the
// schema, 440 programs designed by rule from their style category, the run
// digests of the layout steps and the seeded-copy table of the user
// collection migration. The tests regenerate it and compare with the
// checked-in tables; with VELMORA_REGENERATE_COMPILED_BANK set they write it.

#include "presets/factory/compiled/generator/CompiledBankGenerator.h"

#include "presets/CollectionSoundDesign.h"
#include "presets/factory/CompiledFactoryBank.h"
#include "presets/factory/ImmutableAssetStore.h"
#include "presets/factory/Sha256Text.h"
#include "processor/VelmoraAudioProcessor.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <set>

namespace velmor::compiledBankGenerator
{

namespace
{

// Only host parameters below this position can enter the schema. The number is also written into
// the generated tables, so a change here changes both.
constexpr int kSchemaHostCount = 8270;
// designProgram splits a bank index by this number, and kAdjectives is sized by it. Raising it
// without adding words leaves null entries at the end of that array, from which no std::string can
// be made. It also moves the style borders, so an index, and with it a UUID, can land in another
// category.
constexpr int kProgramsPerCategory = 22;
constexpr int kSeededCopies = 46;
// A fixed text rather than the clock: it fills both time columns of every program row, and a value
// that changed between runs would make the generated source differ from the checked-in one.
constexpr const char* kCreatedUtc = "2026-11-01T00:00:00Z";

/** The UUIDs other parts of the instrument key on by id; each keeps its own program. */
constexpr const char* kKeyedUuids[] = {
    "03d0dde9-f4ed-5f84-b8b5-12dad24042bb", "2a447292-0397-5769-bedd-08fb1a6b9e07",
    "81864269-12cd-5d78-8ddb-7beb6da44569", "c23a0069-69be-50e4-8606-28a370589ee7",
    "48ab1964-24fd-560a-bb0b-64e0f784a558", "52fd3c87-b81c-5a78-8a02-5012b2042537",
    "682236e9-552c-59bd-88a5-72c03f061938", "45b441f9-2650-569d-aae5-7786a92e6fad",
    "62d34d5d-fad2-57b9-88ad-b5768a197eb8", "86a86499-571e-5755-96a2-fc951547ca82",
    "7d4f47a4-63cb-5312-8c9a-0cf707bfd7cb", "d14b5417-fe9e-5d1d-ae16-e94c13404328",
    "0242d734-a1fc-50de-a7ef-9bde6f10dc47", "036d1e64-c701-5bcb-874f-bb27d5786f8f",
    "07b30912-dd5a-5071-a18a-dbabf12fa2ed", "d5b4aaec-7413-564b-8de5-47cfca333c2a",
    "281bd805-b30b-5d82-a8e5-5c8f0495310a", "3b8bb115-5b79-5d69-8918-76aa8be7c39a",
    "55c25f5b-58f5-5a70-a84d-9da02557eefd", "8265c5c5-6383-5107-bf42-f196f60549cb",
    "999d7d65-5c06-5bc4-b51f-39cf1d650768", "bd45f5da-a119-555a-9411-359f410b8fa3",
    "c973af60-fcef-5ddb-bb0b-3ea2d39bb6ef", "cc1568b3-b8f3-55c6-9d3e-e52d8492f4d8",
    "d4ed4919-7d95-504c-b4aa-39e8dfa5c16a", "e0792720-caec-5e18-84bf-bdfd6d61bc00",
    "ef2cbc94-6e8f-54e6-bb9a-ebeb45061b8e",
};
/** Keyed program k sits at this stride through the bank, so every style holds some. */
constexpr int kKeyedStride = 16;
// With offset 5 and stride 16, the 27 keyed UUIDs land on indices 5, 21, 37 and so on up to 421.
constexpr int kKeyedOffset = 5;

constexpr const char* kAdjectives[kProgramsPerCategory] = {
    "Amber", "Basalt", "Cinder", "Drift", "Ember", "Fathom", "Glacier", "Harbor", "Iris",   "Juniper", "Kestrel",
    "Lumen", "Marrow", "Nimbus", "Onyx",  "Prism", "Quartz", "Russet",  "Sable",  "Tundra", "Umber",   "Vesper",
};

// designProgram puts the category before the first name, giving "Bass Tone" for a bass; the other
// seven are the same in every program.
constexpr const char* kMacroNames[8] = { "Tone", "Motion", "Body", "Space", "Drive", "Width", "Attack", "Tail" };

/** A sound control a program may move, with the plain range it moves in. */
struct SoundRow
{
    // Looked up in the schema by exact parameter id; a row whose id is not there adds no override.
    const char* id;
    float low, high;
};

/** Controls every style moves. */
constexpr SoundRow kCommonRows[] = {
    { "wavetablePosition", 0.0f, 100.0f },
    { "detuneCents", 4.0f, 24.0f },
    { "fineCents", -6.0f, 6.0f },
    { "filterCutoffHz", 900.0f, 12000.0f },
    { "filterResonance", 0.0f, 45.0f },
    { "filterDriveDb", 0.0f, 9.0f },
    { "filterKeyTracking", 10.0f, 70.0f },
    { "decayMs", 120.0f, 1400.0f },
    { "sustainPercent", 35.0f, 95.0f },
    { "env2AttackMs", 1.0f, 300.0f },
    { "env2DecayMs", 80.0f, 2000.0f },
    { "lfo1RateHz", 0.1f, 6.0f },
    { "osc2WavetablePosition", 0.0f, 100.0f },
    { "osc2Gain", -20.0f, -7.0f },
    { "osc2FineCents", -14.0f, 14.0f },
    { "stereoSpread", 30.0f, 100.0f },
    { "fxChorusMix", 8.0f, 35.0f },
    { "fxReverbMix", 8.0f, 30.0f },
    { "fxReverbSize", 30.0f, 85.0f },
    { "fxDelayMix", 5.0f, 22.0f },
    { "fmAmount", 0.0f, 18.0f },
    { "ringAmount", 0.0f, 12.0f },
    { "phaseDegrees", 0.0f, 360.0f },
    { "unisonPhaseSpread", 10.0f, 80.0f },
};

/** Envelope of a quick, struck style and of a slow, bowed or blown one. */
constexpr SoundRow kQuickRows[] = { { "attackMs", 0.5f, 12.0f }, { "releaseMs", 80.0f, 700.0f } };
constexpr SoundRow kSlowRows[] = { { "attackMs", 150.0f, 900.0f }, { "releaseMs", 900.0f, 3500.0f } };
// Equal ends make the draw irrelevant: coarseSemitones is set to -12 whatever amount comes up.
constexpr SoundRow kLowRows[] = { { "subGain", -24.0f, -10.0f }, { "coarseSemitones", -12.0f, -12.0f } };

// Categories are compared exactly, case included. One that is not listed here gets the quick
// envelope rows and the "Punchy" character.
bool isSlowStyle (const juce::String& category)
{
    return category == "Pad" || category == "Strings" || category == "Choir" || category == "Drone" ||
           category == "Texture" || category == "Brass" || category == "Organ";
}

/** A 32-bit hash of a text (FNV-1a), the seed of every choice a program makes. */
uint32_t hashOf (const std::string& text)
{
    uint32_t h = 2166136261u;
    // Each char is taken as an unsigned byte, so the hash does not depend on whether plain char is
    // signed. The product wraps modulo 2^32.
    for (const auto c : text)
        h = (h ^ (uint8_t) c) * 16777619u;
    return h;
}

/** xorshift32 values 0..1 from a seed. */
struct Draw
{
    // Must not start at zero: the shifts and XORs map zero to zero, and every draw would then be
    // 0.
    uint32_t state;
    float next()
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        // The upper 24 bits fit a float exactly, so nothing rounds up to 1: the largest result is
        // 16777215 / 16777216.
        return (float) (state >> 8) / 16777216.0f;
    }
};

// Shapes the first 32 hex digits of a SHA-256 as a UUID. The same seed always gives the same id,
// so the wording of a seed must stay as it is for ids to stay stable.
std::string uuidFromHash (const std::string& seed)
{
    auto digest = sha256Hex (seed.data(), seed.size());
    digest[12] = '5'; // name-based version
    // The two low bits of the digit choose among 8, 9, a and b: an "e" is 14, 14 & 3 is 2, and the
    // digit becomes "a".
    digest[16] = "89ab"[juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) digest[16]) & 3]; // variant
    return digest.substr (0, 8) + "-" + digest.substr (8, 4) + "-" + digest.substr (12, 4) + "-" +
           digest.substr (16, 4) + "-" + digest.substr (20, 12);
}

// Writes a float literal in hexadecimal notation, which holds the binary value exactly; the
// compiled tables therefore get the same bits back with no decimal rounding.
std::string hexFloat (float value)
{
    char text[48];
    std::snprintf (text, sizeof (text), "%af", (double) value);
    return text;
}

// Makes a C++ string literal. A quote or backslash gets a backslash and is then appended by the
// last line of the loop, while line breaks are replaced whole and skip that line.
std::string quoted (const std::string& text)
{
    std::string out = "\"";
    for (const auto c : text)
    {
        if (c == '"' || c == '\\')
            out += '\\';
        if (c == '\n')
        {
            out += "\\n";
            continue;
        }
        if (c == '\r')
        {
            out += "\\r";
            continue;
        }
        out += c;
    }
    return out + "\"";
}

// Comparing bits is stricter than comparing floats: 0.0 and -0.0 count as different.
uint32_t bitsOf (float value)
{
    uint32_t bits = 0;
    std::memcpy (&bits, &value, sizeof (bits));
    return bits;
}

/** The normalised value that a parameter keeps when it is set to it: set,
    read back, repeated until it stands still. False when it never does. */
bool settledValue (juce::RangedAudioParameter& parameter, float plain, float& normalised)
{
    // The parameter is used as a test bench and gets this value back at the end, so trying out a
    // design leaves no trace in the processor's parameters.
    const auto previous = parameter.getValue();
    auto value = parameter.convertTo0to1 (parameter.getNormalisableRange().snapToLegalValue (plain));
    bool settled = false;

    // A parameter that rounds needs a second pass: set 0.333 and read 0.33, then set 0.33 and read
    // 0.33, and it is settled. After four passes without a match the value is refused.
    for (int attempt = 0; attempt < 4 && !settled; ++attempt)
    {
        parameter.setValue (value);
        const auto readBack = parameter.getValue();
        settled = bitsOf (readBack) == bitsOf (value);
        value = readBack;
    }

    parameter.setValue (previous);
    normalised = value;
    return settled && value >= 0.0f && value <= 1.0f;
}

struct Program
{
    std::string uuid, name, category, description, character, genre, tags;
    // Pairs of schema position and normalised value, sorted by position; the position is not the
    // host's parameter index.
    std::vector<std::pair<int, float>> overrides;
    std::string auxiliaryXml;
    std::array<std::string, 4> wavetableIds;
};

// Filtered view of the processor's parameters. The pointers belong to the processor, so a Schema
// must not outlive it, and indexOf holds positions in the vector beside it.
struct Schema
{
    std::vector<juce::RangedAudioParameter*> parameters;
    std::map<std::string, int> indexOf;
};

Schema buildSchema (VelmoraAudioProcessor& processor)
{
    Schema schema;
    const auto& host = processor.getParameters();

    for (int i = 0; i < kSchemaHostCount && i < host.size(); ++i)
    {
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (host[i]);
        if (parameter == nullptr)
            continue;

        const auto id = parameter->getParameterID();
        // Leaving out the macro controller assignments closes the gap: each parameter after one
        // moves down a place, which is why schema positions and host indices drift apart.
        if (id.startsWith ("macro") && id.endsWith ("CC"))
            continue;

        schema.indexOf[id.toStdString()] = (int) schema.parameters.size();
        schema.parameters.push_back (parameter);
    }

    return schema;
}

std::string blockText (const juce::ValueTree& tree)
{
    const auto xml = tree.createXml();
    return xml->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()).toStdString();
}

// Content ids of the validated asset store, in its record order. Without a store the list is
// empty, and designProgram then leaves all four wavetable slots on "factory:core".
std::vector<std::string> collectionIds()
{
    juce::String error;
    std::vector<std::string> ids;
    if (const auto store = factoryCollection::getValidatedAssetStore (error))
        for (const auto& record : store->records())
            ids.push_back (record.contentId);
    return ids;
}

// Index 21 gives (21 - 5) / 16 = 1 with no remainder, so the second keyed UUID. Index 437 also
// fits the stride, but its quotient 27 is past the end of the list, so it gets a hashed id like
// the indices in between.
std::string programUuid (int index)
{
    const int keyed = (index - kKeyedOffset) / kKeyedStride;
    if (index >= kKeyedOffset && (index - kKeyedOffset) % kKeyedStride == 0 && keyed < (int) std::size (kKeyedUuids))
        return kKeyedUuids[keyed];
    return uuidFromHash ("velmora collection program " + std::to_string (index));
}

// Designs one program from its index alone, apart from the layout and the table list. Index 45 is
// style 2 and place 1 within it, so it is named "Basalt" plus that style's category. The UUID
// comes first because it seeds the draws: a program with another id gets another sound.
Program designProgram (VelmoraAudioProcessor& processor,
                       const Schema& schema,
                       int index,
                       const std::vector<std::string>& tables)
{
    Program program;
    const int style = index / kProgramsPerCategory;
    const int within = index % kProgramsPerCategory;
    const juce::String category = collectionCategoryStyles[style].category;

    program.category = category.toStdString();
    program.uuid = programUuid (index);
    program.name = std::string (kAdjectives[within]) + " " + program.category;
    program.description = "A " + juce::String (program.category).toLowerCase().toStdString() +
                          " sound of the collection, shaped from its style.";
    program.character = isSlowStyle (category) ? "Evolving" : "Punchy";
    program.genre = within % 2 == 0 ? "Electronic" : "Cinematic";
    program.tags = juce::String (program.category).toLowerCase().toStdString() + ",collection";

    // Setting the lowest bit keeps the seed from being zero.
    Draw draw{ hashOf (program.uuid) | 1u };
    std::set<int> used;
    const auto addRows = [&] (const SoundRow* rows, size_t count)
    {
        for (size_t r = 0; r < count; ++r)
        {
            const auto found = schema.indexOf.find (rows[r].id);
            // Drawn before the row can be skipped, so each row uses up exactly one draw. A control
            // missing from the layout then does not change the values of the rows after it.
            const auto amount = draw.next();
            if (found == schema.indexOf.end() || used.count (found->second) > 0)
                continue;

            // The amount runs linearly through the plain range: 0.25 on filterCutoffHz gives 900 +
            // 0.25 * 11100 = 3675 Hz. A value that does not settle is dropped and its control gets
            // no override.
            float value = 0.0f;
            auto& parameter = *schema.parameters[(size_t) found->second];
            if (!settledValue (parameter, rows[r].low + amount * (rows[r].high - rows[r].low), value))
                continue;

            used.insert (found->second);
            program.overrides.emplace_back (found->second, value);
        }
    };

    addRows (kCommonRows, std::size (kCommonRows));
    if (isSlowStyle (category))
        addRows (kSlowRows, std::size (kSlowRows));
    else
        addRows (kQuickRows, std::size (kQuickRows));
    if (category == "Bass" || category == "Drone")
        addRows (kLowRows, std::size (kLowRows));

    // Orders by schema position. The used set lets each position in only once, so the values never
    // decide the order.
    std::sort (program.overrides.begin(), program.overrides.end());

    // Macro names from the processor's own writer; the rack as the processor keeps it.
    for (int m = 0; m < 8; ++m)
        processor.setMacroName (m, m == 0 ? juce::String (program.category) + " " + kMacroNames[0] : kMacroNames[m]);
    // Read only after all eight names are set, because the names live in the processor and would
    // otherwise still be those of the program designed before.
    program.auxiliaryXml = "<CompiledSoundAux>" + blockText (processor.ensureMacroState()) +
                           blockText (processor.ensureFxRackState()) + "</CompiledSoundAux>";

    program.wavetableIds = { "factory:core", "factory:core", "factory:core", "factory:core" };
    // Odd places take a collection table in the first slot, and places 2, 5, 8 and so on in the
    // second. Place 5 has both: for index 5 and 20 tables these are tables 5 and (5 * 7 + 3) % 20
    // = 18. The last two slots keep the core table.
    if (!tables.empty() && within % 2 == 1)
        program.wavetableIds[0] = tables[(size_t) (index % (int) tables.size())];
    if (!tables.empty() && within % 3 == 2)
        program.wavetableIds[1] = tables[(size_t) ((index * 7 + 3) % (int) tables.size())];

    return program;
}

// Every byte counts here, the CRLF line ends included, since the seeded-copy table records a
// SHA-256 of this text.
std::string seedDocument (const std::string& uuid, int number)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<VelmoraPreset formatVersion=\"2\" presetId=\"user:" + uuid +
           "\" name=\"Collection Copy " + std::to_string (number) +
           "\" category=\"Init\" author=\"Kelvo\">\r\n  <Metadata bank=\"Velmora Collection\"/>\r\n"
           "  <Parameters/>\r\n</VelmoraPreset>\r\n";
}

/** The program indices whose copies earlier releases seeded: every style's first two, then a spread. */
std::vector<int> seededProgramIndices()
{
    // Gives 5, then 0, 9, 18 and so on up to 396, which makes 46. The order fixes the number in
    // each copy's name and its row in the table.
    std::vector<int> indices;
    indices.push_back (kKeyedOffset); // the copy of the first keyed program
    for (int i = 0; (int) indices.size() < kSeededCopies; i += 9)
        if (i != kKeyedOffset)
            indices.push_back (i);
    return indices;
}

// Counts in host positions, not schema positions, so macro controller assignments inside a run are
// included. A run that reaches past the last parameter covers just those that exist.
std::string runDigest (VelmoraAudioProcessor& processor, const CompiledDigestRun& run)
{
    std::string text;
    const auto& host = processor.getParameters();
    for (int i = run.first; i < run.end && i < host.size(); ++i)
        if (auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (host[i]))
            text += run.descriptors ? compiledDescriptorLine (*parameter)
                                    : parameter->getParameterID().toStdString() + "\n";
    return sha256Hex (text.data(), text.size());
}

} // namespace

std::vector<SeededCopy> seededCopies()
{
    std::vector<SeededCopy> copies;
    int number = 1;
    for (const auto index : seededProgramIndices())
    {
        // Takes the id from the same function as the bank, so a copy's presetId equals the "user:"
        // id of the program at that index.
        const auto uuid = programUuid (index);
        copies.push_back ({ uuid + ".velmorapreset", seedDocument (uuid, number++) });
    }
    return copies;
}

// Builds the source in one pass, with all programs designed before any override is written,
// because the override rows and the program rows are two separate walks over the same list. Both
// walks must keep the same order.
std::string generateCompiledBankSource (VelmoraAudioProcessor& processor)
{
    const auto schema = buildSchema (processor);
    const auto tables = collectionIds();
    std::string out = "// Generated by the compiled-bank generator from the parameter layout; never edited by hand.\n"
                      "// clang-format off\n"
                      "#include \"presets/factory/CompiledBankTables.h\"\n"
                      "#include \"presets/factory/UserCollectionMigration.h\"\n\n"
                      "namespace velmor\n{\n\nnamespace\n{\n\nconstexpr CompiledSchemaEntry schemaRows[] = {\n";

    // Row order is the schema position that the override rows refer to. The default is written as
    // raw bits, the range as hexadecimal floats.
    for (auto* parameter : schema.parameters)
    {
        const auto& range = parameter->getNormalisableRange();
        char bits[16];
        std::snprintf (bits, sizeof (bits), "0x%08xu", bitsOf (parameter->getDefaultValue()));
        out += "{" + quoted (parameter->getParameterID().toStdString()) + "," + bits + "," + hexFloat (range.start) +
               "," + hexFloat (range.end) + "," + hexFloat (range.interval) + "," + hexFloat (range.skew) + "," +
               (range.symmetricSkew ? "true" : "false") + "," + quoted (compiledChoiceDigest (*parameter)) + "},\n";
    }

    std::vector<Program> programs;
    for (int index = 0; index < (int) std::size (collectionCategoryStyles) * kProgramsPerCategory; ++index)
        programs.push_back (designProgram (processor, schema, index, tables));

    out += "};\n\nconstexpr CompiledOverride overrideRows[] = {\n";
    for (const auto& program : programs)
    {
        for (const auto& [index, value] : program.overrides)
            out += "{" + std::to_string (index) + "," + hexFloat (value) + "},";
        out += "\n";
    }

    std::string selection;
    // Running position in overrideRows: if the first program has 26 overrides, the second starts
    // at 26. A program has at most 28.
    uint32_t start = 0;
    out += "};\n\nconstexpr CompiledProgram programRows[] = {\n";
    for (const auto& program : programs)
    {
        const auto id = "user:" + program.uuid;
        // Each id ends with a line break, and the digest over the whole text depends on the ids
        // and on their order.
        selection += id + "\n";
        // This digest covers the auxiliary XML followed by the id; the overrides are not part of
        // it.
        const auto renderSeed = program.auxiliaryXml + id;
        out += "{" + quoted (id) + "," + quoted (program.name) + "," + quoted (program.category) + "," +
               quoted (program.description) + ",\"Kelvo\",\"Velmora Collection\"," + quoted (program.character) + "," +
               quoted (program.genre) + "," + quoted (program.tags) + "," + quoted (kCreatedUtc) + "," +
               quoted (kCreatedUtc) + ",50,50,50,false," + std::to_string (start) + "," +
               std::to_string (program.overrides.size()) + ",\n " + quoted (program.auxiliaryXml) + ",\n {" +
               quoted (program.wavetableIds[0]) + "," + quoted (program.wavetableIds[1]) + "," +
               quoted (program.wavetableIds[2]) + "," + quoted (program.wavetableIds[3]) + "}," +
               quoted (sha256Hex (renderSeed.data(), renderSeed.size())) + "," +
               quoted (sha256Hex (id.data(), id.size())) + "},\n";
        start += (uint32_t) program.overrides.size();
    }

    const auto selectionDigest = sha256Hex (selection.data(), selection.size());
    // The selection digest is written twice from one value, into the tables and into the
    // expectations, so the two agree in a freshly generated source.
    out += "};\n\nconstexpr CompiledBankTables tables{ schemaRows, std::size (schemaRows), overrideRows, "
           "std::size (overrideRows), programRows, std::size (programRows), " +
           std::to_string (kSchemaHostCount) + ", false, " + quoted (selectionDigest) +
           ", nullptr };\n\n} // namespace\n\nconst CompiledBankTables* getCompiledBankTables()\n{\n    return "
           "&tables;\n}\n\n"
           "const CompiledBankExpectations& getCompiledBankExpectations()\n{\n"
           "    static const CompiledBankExpectations expectations{ " +
           quoted (selectionDigest) + ", {\n";

    for (const auto& run : compiledDigestRuns())
        out += "        " + quoted (runDigest (processor, run)) + ",\n";
    out += "    } };\n    return expectations;\n}\n\nconst SeededCollectionFile seededCollectionFiles[] = {\n";

    for (const auto& copy : seededCopies())
        out += "    { " + quoted (copy.fileName) + ", " + quoted (sha256Hex (copy.bytes.data(), copy.bytes.size())) +
               " },\n";
    out += "};\nconst size_t seededCollectionFileCount = std::size (seededCollectionFiles);\n\n} // namespace velmor\n";
    return out;
}

} // namespace velmor::compiledBankGenerator
