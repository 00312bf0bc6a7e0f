#include "presets/factory/CompiledFactoryBank.h"

#include "engine/modulation/VelmoraVectorMotionPathState.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <string_view>
#include <typeinfo>
#include <unordered_map>
#include <unordered_set>

namespace velmor
{

namespace
{

constexpr uint64_t kSchemaHostCount = 8270;
constexpr uint64_t kSchemaCount = 8262;
constexpr int kMacroControllerAssignments = 8;
constexpr size_t kMaximumAuxiliaryBytes = 65536;
constexpr int kMaximumMetadataCharacters = 128;
constexpr int kMinimumMotionPoints = 2;
constexpr int kMaximumMotionPoints = 256;

const char* const kBlockTypes[] = { "PatternBanks", "Macro2State", "FxRackState", "SceneMetadata", "VectorMotionPath" };
const char* const kWavetableIdProperties[] = {
    "oscAWavetableId", "oscBWavetableId", "oscCWavetableId", "oscDWavetableId"
};

uint32_t bitsOf (float value)
{
    uint32_t bits = 0;
    std::memcpy (&bits, &value, sizeof (bits));
    return bits;
}

float floatOf (uint32_t bits)
{
    float value = 0.0f;
    std::memcpy (&value, &bits, sizeof (value));
    return value;
}

bool sameBits (float a, float b)
{
    return bitsOf (a) == bitsOf (b);
}

bool isMacroControllerAssignment (const juce::String& id)
{
    return id.startsWith ("macro") && id.endsWith ("CC");
}

/** The text after "user:" read as a UUID and written back dashed in lower case equals itself. */
bool isCanonicalUuid (const juce::String& text)
{
    if (text.length() != 36)
        return false;

    for (int i = 0; i < 36; ++i)
    {
        const auto c = text[i];
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? c != '-' : !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }

    return true;
}

std::string_view idView (const juce::AudioProcessorParameterWithID& parameter)
{
    const auto* id = parameter.paramID.toRawUTF8();
    return { id, std::strlen (id) };
}

std::vector<bool> findRepeatedIds (const juce::Array<juce::AudioProcessorParameter*>& host)
{
    std::vector<bool> repeats ((size_t) host.size(), false);
    std::unordered_set<std::string_view> seen;
    seen.reserve ((size_t) host.size());

    for (int i = 0; i < host.size(); ++i)
    {
        auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (host.getUnchecked (i));
        if (withId != nullptr)
            repeats[(size_t) i] = !seen.insert (idView (*withId)).second;
    }

    return repeats;
}

/** Walks the host list in order, skipping the macro controller assignments:
    the schema rows name the host parameters in this order, so each row's
    parameter is found by position and id comparison, not by a lookup. */
struct SchemaCursor
{
    const juce::Array<juce::AudioProcessorParameter*>& host;
    const std::vector<bool>& repeatsEarlierId;
    int next = 0;

    /** The next host parameter that is not a macro controller assignment, when its id is `id`. */
    juce::RangedAudioParameter* take (const char* id)
    {
        while (next < host.size())
        {
            auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (host.getUnchecked (next++));
            if (parameter == nullptr)
                return nullptr;

            const auto& candidate = parameter->paramID;
            if (isMacroControllerAssignment (candidate))
                continue;

            return std::strcmp (candidate.toRawUTF8(), id) == 0 && !repeatsEarlierId[(size_t) (next - 1)] ? parameter
                                                                                                          : nullptr;
        }

        return nullptr;
    }
};

bool checkSchema (CompiledFactoryBank& bank, CompiledFactoryBank::Validation& v)
{
    SchemaCursor cursor{ *v.hostParameters, v.repeatsEarlierId };
    bool inHostOrder = true;

    for (uint64_t i = 0; i < bank.tables.schemaCount; ++i)
    {
        const auto& entry = bank.tables.schema[i];
        const auto id = [&entry] { return juce::String (juce::CharPointer_UTF8 (entry.id)); };

        // The host parameter with this id and no earlier namesake is the one
        // a lookup by id would find (see repeatsEarlierId). A row out of host
        // order (an altered table or layout) falls back to the lookup for
        // itself and every row after it, so the outcome and the sentence are
        // those of a lookup for every row.
        auto* parameter = inHostOrder ? cursor.take (entry.id) : nullptr;
        if (parameter == nullptr)
        {
            inHostOrder = false;
            v.everyRowInHostOrder = false;
            parameter = v.parameterState->getParameter (id());
        }

        // A parameter found carries the row's id, so its own id stands for the row's.
        if (parameter == nullptr || isMacroControllerAssignment (parameter->paramID) ||
            !v.idSet.insert (idView (*parameter)).second || bitsOf (parameter->getDefaultValue()) != entry.defaultBits)
        {
            *v.message = "Compiled bank default/ID mismatch: " + id();
            return false;
        }

        const auto& range = parameter->getNormalisableRange();
        if (!sameBits (range.start, entry.rangeStart) || !sameBits (range.end, entry.rangeEnd) ||
            !sameBits (range.interval, entry.interval) || !sameBits (range.skew, entry.skew) ||
            range.symmetricSkew != entry.symmetricSkew || !compiledChoicesHaveDigest (*parameter, entry.choiceDigest))
        {
            *v.message = "Compiled bank range/choice mismatch: " + id();
            return false;
        }

        bank.schemaParameters.push_back (parameter);
    }

    return true;
}

bool checkOverrides (const CompiledBankTables& tables, juce::String& message)
{
    for (uint64_t i = 0; i < tables.overrideCount; ++i)
    {
        const auto& o = tables.overrides[i];
        if (o.schemaIndex >= tables.schemaCount || !std::isfinite (o.value) || o.value < 0.0f || o.value > 1.0f)
        {
            message = "Invalid compiled normalized override";
            return false;
        }
    }

    return true;
}

/** The bytes of an auxiliary text as its reader takes them: none for a null text. */
std::string_view auxiliaryBytes (const char* auxiliaryXml)
{
    return auxiliaryXml != nullptr ? std::string_view (auxiliaryXml) : std::string_view();
}

bool checkPrograms (const CompiledBankTables& tables, juce::String& message)
{
    std::unordered_set<std::string> ids;
    std::unordered_set<uint16_t> indices;

    // The auxiliary reader's verdict depends on a text's bytes alone, and the
    // programs share a few texts (the built-in 440 hold 20 different ones):
    // a text that has read once passes again unread. The views point into
    // the tables, which outlive this check.
    std::unordered_set<std::string_view> auxiliaryTextsRead;

    for (uint64_t p = 0; p < tables.programCount; ++p)
    {
        const auto& program = tables.programs[p];
        const juce::String id (juce::CharPointer_UTF8 (program.id));

        if (!id.startsWith ("user:") || ids.count (id.toStdString()) > 0 ||
            program.overrideStart > tables.overrideCount ||
            program.overrideCount > tables.overrideCount - program.overrideStart)
        {
            message = "Invalid compiled program identity/span";
            return false;
        }

        const juce::String name (juce::CharPointer_UTF8 (program.name));
        const juce::String category (juce::CharPointer_UTF8 (program.category));
        if (!isCanonicalUuid (id.substring (5)) || name.isEmpty() || name.length() > kMaximumMetadataCharacters ||
            category.isEmpty() || category.length() > kMaximumMetadataCharacters)
        {
            message = "Invalid compiled program UUID/metadata";
            return false;
        }

        indices.clear();
        for (uint32_t k = 0; k < program.overrideCount; ++k)
            if (!indices.insert (tables.overrides[program.overrideStart + k].schemaIndex).second)
            {
                message = "Duplicate compiled program override";
                return false;
            }

        const auto auxiliary = auxiliaryBytes (program.auxiliaryXml);
        if (auxiliaryTextsRead.count (auxiliary) == 0)
        {
            std::vector<juce::ValueTree> trees;
            if (!program.readAuxiliaryState (trees, message))
                return false;
            auxiliaryTextsRead.insert (auxiliary);
        }

        ids.insert (id.toStdString());
    }

    return true;
}

/** The checks that depend on the tables alone (override values and indices,
    program identities, spans, metadata, repeated overrides and the auxiliary
    documents), in that order; called once the schema has passed, when every
    schema row has its parameter. */
bool checkTablesAlone (const CompiledBankTables& tables, juce::String& message)
{
    return checkOverrides (tables, message) && checkPrograms (tables, message);
}

bool isBuiltInTables (const CompiledBankTables& tables)
{
    const auto* built = getCompiledBankTables();
    return built != nullptr && tables.schema == built->schema && tables.schemaCount == built->schemaCount &&
           tables.overrides == built->overrides && tables.overrideCount == built->overrideCount &&
           tables.programs == built->programs && tables.programCount == built->programCount;
}

/** What one host parameter shows the bank's checks: its class (which settles
    every kind test), id, normalised and plain default and range, and, for a
    choice, its names. */
struct ParameterFacts
{
    const std::type_info* type = nullptr;
    uint32_t defaultBits = 0, plainDefaultBits = 0;
    uint32_t startBits = 0, endBits = 0, intervalBits = 0, skewBits = 0;
    bool symmetricSkew = false;
    /** Index into ProvenBinding::choices, or -1 for a parameter that is not a choice. */
    int choices = -1;
};

/** A host list that passed the built-in tables in full, kept for the rest of
    the process: what each of its parameters showed, and the positions the
    binding took. A later list that shows the same facts in the same order
    gets the same verdict, so it takes the same positions of its own list. */
struct ProvenBinding
{
    /** Every host parameter's id followed by a zero byte, in host order. */
    std::string ids;
    std::vector<ParameterFacts> facts;
    std::vector<juce::StringArray> choices;
    std::vector<int> schemaPositions, appendedPositions;
};

void readFacts (const juce::RangedAudioParameter& parameter, ParameterFacts& facts)
{
    const auto& range = parameter.getNormalisableRange();
    const auto normalisedDefault = parameter.getDefaultValue();
    facts.defaultBits = bitsOf (normalisedDefault);
    facts.plainDefaultBits = bitsOf (parameter.convertFrom0to1 (normalisedDefault));
    facts.startBits = bitsOf (range.start);
    facts.endBits = bitsOf (range.end);
    facts.intervalBits = bitsOf (range.interval);
    facts.skewBits = bitsOf (range.skew);
    facts.symmetricSkew = range.symmetricSkew;
}

bool sameFacts (const ParameterFacts& a, const ParameterFacts& b)
{
    return a.defaultBits == b.defaultBits && a.plainDefaultBits == b.plainDefaultBits && a.startBits == b.startBits &&
           a.endBits == b.endBits && a.intervalBits == b.intervalBits && a.skewBits == b.skewBits &&
           a.symmetricSkew == b.symmetricSkew;
}

/** The record of a passing binding of `host`, or null when some host
    parameter is not a ranged parameter or a bound parameter is not in the
    list (then it is not kept). */
std::shared_ptr<const ProvenBinding> recordBinding (const juce::Array<juce::AudioProcessorParameter*>& host,
                                                    const CompiledFactoryBank& bank)
{
    auto record = std::make_shared<ProvenBinding>();
    record->facts.resize ((size_t) host.size());
    std::unordered_map<const juce::AudioProcessorParameter*, int> positionOf;
    positionOf.reserve ((size_t) host.size());

    for (int i = 0; i < host.size(); ++i)
    {
        auto* parameter = dynamic_cast<const juce::RangedAudioParameter*> (host.getUnchecked (i));
        if (parameter == nullptr)
            return nullptr;

        auto& facts = record->facts[(size_t) i];
        facts.type = &typeid (*parameter);
        readFacts (*parameter, facts);
        if (const auto* choice = dynamic_cast<const juce::AudioParameterChoice*> (parameter))
        {
            facts.choices = (int) record->choices.size();
            record->choices.push_back (choice->choices);
        }

        record->ids.append (parameter->paramID.toRawUTF8());
        record->ids.push_back (0);
        positionOf.emplace (host.getUnchecked (i), i);
    }

    const auto positions = [&positionOf] (const auto& bound, std::vector<int>& into)
    {
        into.reserve (bound.size());
        for (const auto* parameter : bound)
        {
            const auto found = positionOf.find (parameter);
            if (found == positionOf.end())
                return false;
            into.push_back (found->second);
        }
        return true;
    };

    if (!positions (bank.schemaParameters, record->schemaPositions) ||
        !positions (bank.appendedParameters, record->appendedPositions))
        return nullptr;

    return record;
}

/** Whether `host` shows exactly the facts of the record, parameter by parameter. */
bool showsTheRecordedFacts (const juce::Array<juce::AudioProcessorParameter*>& host, const ProvenBinding& record)
{
    if ((size_t) host.size() != record.facts.size())
        return false;

    const char* recordedId = record.ids.data();
    ParameterFacts facts;

    for (int i = 0; i < host.size(); ++i)
    {
        const auto& recorded = record.facts[(size_t) i];
        auto* parameter = host.getUnchecked (i);

        // The same class as a ranged parameter recorded here is a ranged parameter.
        if (parameter == nullptr || typeid (*parameter) != *recorded.type)
            return false;

        const auto& ranged = static_cast<const juce::RangedAudioParameter&> (*parameter);
        const auto* id = ranged.paramID.toRawUTF8();
        const auto idBytes = std::strlen (id);
        if (std::memcmp (id, recordedId, idBytes + 1) != 0)
            return false;
        recordedId += idBytes + 1;

        readFacts (ranged, facts);
        if (!sameFacts (facts, recorded))
            return false;

        if (recorded.choices >= 0 && static_cast<const juce::AudioParameterChoice&> (ranged).choices !=
                                         record.choices[(size_t) recorded.choices])
            return false;
    }

    return true;
}

/** The last host list that passed the built-in tables in full, shared by every
    processor of the process. Constructing threads; the lock is held only to
    read or replace the pointer. */
struct ProvenBindings
{
    std::mutex lock;
    std::shared_ptr<const ProvenBinding> latest;

    std::shared_ptr<const ProvenBinding> get()
    {
        const std::scoped_lock held (lock);
        return latest;
    }

    void keep (std::shared_ptr<const ProvenBinding> record)
    {
        const std::scoped_lock held (lock);
        latest = std::move (record);
    }
};

ProvenBindings& provenBindings()
{
    static ProvenBindings bindings;
    return bindings;
}

/** The built-in tables' table-only checks, reused (see builtInTablesPassTheirOwnChecks);
    other tables (a test's altered copy) are checked in full each time. */
bool checkTablesAloneOnce (const CompiledBankTables& tables, juce::String& message)
{
    if (!isBuiltInTables (tables))
        return checkTablesAlone (tables, message);

    return builtInTablesPassTheirOwnChecks (message);
}

/** The state finds all eight macro controller assignments by id; otherwise false with the sentence. */
bool everyMacroControllerAssignmentIsFound (juce::AudioProcessorValueTreeState& parameterState, juce::String& message)
{
    for (int n = 1; n <= kMacroControllerAssignments; ++n)
        if (parameterState.getParameter ("macro" + juce::String (n) + "CC") == nullptr)
        {
            message = "Compiled bank hardware-mapping schema mismatch";
            return false;
        }

    return true;
}

/** Sets a parameter to `target` unless it already holds exactly these bits or is locked. */
void setUnlessHeld (juce::AudioProcessorParameter& parameter,
                    const juce::String& id,
                    float target,
                    const CompiledFactoryBank::LockTest& isParameterLocked)
{
    // A parameter that keeps its value in plain units reads a target back
    // rounded; holding that rounded value counts as holding the target, so a
    // second load of the same program notifies the host of nothing.
    const auto current = parameter.getValue();
    if (sameBits (current, target))
        return;

    if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (&parameter))
        if (sameBits (current, ranged->convertTo0to1 (ranged->convertFrom0to1 (target))))
            return;

    if (isParameterLocked && isParameterLocked (id))
        return;

    parameter.beginChangeGesture();
    parameter.setValueNotifyingHost (target);
    parameter.endChangeGesture();
}

juce::String parameterIdOf (juce::AudioProcessorParameter& parameter)
{
    if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (&parameter))
        return withId->getParameterID();
    return {};
}

} // namespace

bool builtInTablesPassTheirOwnChecks (juce::String& message)
{
    struct Verdict
    {
        bool passes;
        juce::String message;
    };

    // A function-local static: the first thread to arrive finds the verdict
    // and any other waits for it, so every caller sees the same one.
    static const Verdict verdict = []
    {
        Verdict found{ false, {} };
        if (const auto* built = getCompiledBankTables())
            found.passes = checkTablesAlone (*built, found.message);
        else
            found.message = "Compiled task Factory bank is missing";
        return found;
    }();

    if (!verdict.passes)
        message = verdict.message;
    return verdict.passes;
}

bool readCompiledAuxiliaryState (const char* auxiliaryXml, std::vector<juce::ValueTree>& trees, juce::String& message)
{
    const auto bytes = auxiliaryXml != nullptr ? std::strlen (auxiliaryXml) : 0;
    const juce::String text (juce::CharPointer_UTF8 (auxiliaryXml != nullptr ? auxiliaryXml : ""));

    if (bytes > kMaximumAuxiliaryBytes || text.contains ("<!") || text.contains ("<?"))
    {
        message = "Invalid compiled auxiliary XML framing";
        return false;
    }

    const auto root = juce::parseXML (text);
    if (root == nullptr || !root->getTagName().equalsIgnoreCase ("CompiledSoundAux"))
    {
        message = "Invalid compiled auxiliary root";
        return false;
    }

    std::vector<juce::String> read;
    for (const auto* child : root->getChildIterator())
    {
        const auto tag = child->getTagName();
        const bool allowed = std::any_of (
            std::begin (kBlockTypes), std::end (kBlockTypes), [&tag] (const char* type) { return tag == type; });
        const bool repeated = std::find (read.begin(), read.end(), tag) != read.end();
        auto tree = juce::ValueTree::fromXml (*child);

        if (!allowed || repeated || !tree.isValid())
        {
            message = "Invalid/duplicate compiled auxiliary child";
            return false;
        }

        if (tag == "VectorMotionPath")
        {
            const auto points = decodeVectorMotionPath (tree.getProperty ("data").toString()).count;
            if (points < kMinimumMotionPoints || points > kMaximumMotionPoints)
            {
                message = "Invalid compiled Vector Motion path";
                return false;
            }
        }

        read.push_back (tag);
        trees.push_back (std::move (tree));
    }

    const auto has = [&read] (const char* type) { return std::find (read.begin(), read.end(), type) != read.end(); };
    if (!has ("Macro2State") || !has ("FxRackState"))
    {
        message = "Missing compiled macro/rack state";
        return false;
    }

    return true;
}

bool CompiledProgram::readAuxiliaryState (std::vector<juce::ValueTree>& trees, juce::String& message) const
{
    return readCompiledAuxiliaryState (auxiliaryXml, trees, message);
}

bool CompiledFactoryBank::validate (juce::AudioProcessorValueTreeState& parameterState, juce::String& message)
{
    bound = false;
    schemaParameters.clear();
    appendedParameters.clear();

    const auto& host = parameterState.processor.getParameters();
    const auto hostCount = static_cast<uint64_t> (host.size());
    const auto& history = compiledLayoutHistoryCounts();
    const bool knownCount = tables.schemaHostCount == kSchemaHostCount &&
                            std::find (history.begin(), history.end(), (int) hostCount) != history.end();

    if ((hostCount != tables.schemaHostCount && !knownCount) || tables.schemaCount != kSchemaCount ||
        tables.programCount == 0)
    {
        message = "Compiled bank host/schema count mismatch";
        return false;
    }

    // The host list checked against the built-in tables before shows this
    // list's facts: its schema and appended positions hold here too. The
    // lookups by id that follow the schema and the table-only verdict still
    // run, as in a full validation.
    const bool builtIn = isBuiltInTables (tables) && tables.schemaHostCount == getCompiledBankTables()->schemaHostCount;
    if (builtIn)
        if (const auto proven = provenBindings().get(); proven != nullptr && showsTheRecordedFacts (host, *proven))
        {
            // Filled and checked in the full validation's order, so a failure
            // leaves the lists as that validation would.
            schemaParameters.reserve (proven->schemaPositions.size());
            for (const auto position : proven->schemaPositions)
                schemaParameters.push_back (static_cast<juce::RangedAudioParameter*> (host.getUnchecked (position)));
            if (!everyMacroControllerAssignmentIsFound (parameterState, message))
                return false;

            appendedParameters.reserve (proven->appendedPositions.size());
            for (const auto position : proven->appendedPositions)
                appendedParameters.push_back (host.getUnchecked (position));
            if (!checkTablesAloneOnce (tables, message))
                return false;

            bound = true;
            return true;
        }

    Validation v;
    v.parameterState = &parameterState;
    v.hostParameters = &host;
    v.message = &message;
    v.repeatsEarlierId = findRepeatedIds (host);
    v.idSet.reserve (host.size());
    schemaParameters.reserve (tables.schemaCount);

    if (!checkSchema (*this, v))
        return false;

    if (!everyMacroControllerAssignmentIsFound (parameterState, message))
        return false;

    if (hostCount != tables.schemaHostCount && !runLayoutHistory (*this, v, (int) hostCount))
        return false;

    if (!checkTablesAloneOnce (tables, message))
        return false;

    if (builtIn && v.everyRowInHostOrder)
        if (auto record = recordBinding (host, *this))
            provenBindings().keep (std::move (record));

    bound = true;
    return true;
}

bool CompiledFactoryBank::applyProgram (uint64_t programIndex,
                                        juce::AudioProcessorValueTreeState& parameterState,
                                        juce::UndoManager& undoManager,
                                        const LockTest& isParameterLocked,
                                        const DependencyTest& isDependencyAvailable,
                                        const std::function<void()>& onStateChanged,
                                        juce::String& message) const
{
    if (!bound || programIndex >= tables.programCount)
    {
        message = "Compiled bank not bound";
        return false;
    }

    const auto& program = tables.programs[programIndex];

    for (const auto* id : program.wavetableIds)
    {
        const auto wavetableId = juce::String (juce::CharPointer_UTF8 (id));
        if (!isDependencyAvailable || !isDependencyAvailable (wavetableId))
        {
            message = "Compiled Factory dependency unavailable: " + wavetableId;
            return false;
        }
    }

    std::vector<juce::ValueTree> blocks;
    if (!program.readAuxiliaryState (blocks, message))
        return false;

    auto state = parameterState.state;
    const bool lockFx = static_cast<bool> (state.getProperty ("lockFx", false));
    undoManager.beginNewTransaction ("Load Factory preset " + juce::String (juce::CharPointer_UTF8 (program.name)));

    for (const auto* type : kBlockTypes)
    {
        if (lockFx && std::strcmp (type, "FxRackState") == 0)
            continue;

        for (auto child = state.getChildWithName (type); child.isValid(); child = state.getChildWithName (type))
            state.removeChild (child, &undoManager);
    }

    // A parameter the program overrides goes straight to its override: taking
    // it to its default first would notify the host twice and make every
    // reload of the same program look like an edit.
    std::vector<bool> overridden (tables.schemaCount, false);
    for (uint32_t k = 0; k < program.overrideCount; ++k)
        overridden[tables.overrides[program.overrideStart + k].schemaIndex] = true;

    for (uint64_t i = 0; i < tables.schemaCount; ++i)
        if (!overridden[i])
            setUnlessHeld (*schemaParameters[i],
                           juce::CharPointer_UTF8 (tables.schema[i].id),
                           floatOf (tables.schema[i].defaultBits),
                           isParameterLocked);

    for (auto* parameter : appendedParameters)
        setUnlessHeld (*parameter, parameterIdOf (*parameter), parameter->getDefaultValue(), isParameterLocked);

    for (uint32_t k = 0; k < program.overrideCount; ++k)
    {
        const auto& o = tables.overrides[program.overrideStart + k];
        setUnlessHeld (*schemaParameters[o.schemaIndex],
                       juce::CharPointer_UTF8 (tables.schema[o.schemaIndex].id),
                       o.value,
                       isParameterLocked);
    }

    for (const auto& block : blocks)
        if (!(lockFx && block.hasType ("FxRackState")))
            state.appendChild (block.createCopy(), &undoManager);

    for (size_t i = 0; i < program.wavetableIds.size(); ++i)
        state.setProperty (
            kWavetableIdProperties[i], juce::String (juce::CharPointer_UTF8 (program.wavetableIds[i])), &undoManager);

    if (onStateChanged)
        onStateChanged();

    undoManager.beginNewTransaction();
    return true;
}

} // namespace velmor
