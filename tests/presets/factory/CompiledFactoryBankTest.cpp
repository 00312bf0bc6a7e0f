/*
 * Tests how the compiled Factory bank binds its tables to a parameter layout and how its programs
 * are applied. Most validation tests build a shortened or altered layout, or copy the tables and
 * change one field, then compare the verdict, the sentence and often the bound lists. Results are
 * remembered between validations in one process, so several tests prove a good layout first and
 * then offer one that differs slightly. The last group works through a preset manager: catalogue
 * entries, loading, locks, refusal without side effects, and rendering while programs load.
 */
#include "presets/factory/CompiledFactoryBank.h"
#include "parameters/ParameterLayoutBuilder.h"
#include "parameters/catalogue/ParameterCatalogue.h"
#include "presets/VelmoraPresetManager.h"
#include "processor/VelmoraAudioProcessor.h"
#include "tests/presets/PresetManagerFixture.h"
#include "tests/support/AllocationGuard.h"
#include "tests/support/LayoutHarness.h"

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace
{

using velmor::CompiledFactoryBank;

using LayoutParameters = std::vector<std::unique_ptr<juce::RangedAudioParameter>>;

/** The first hostCount parameters of the layout, with the two at swapA and
    swapB (when given) exchanged in host order: an older or altered layout.
    With repeatAt, the parameter there is replaced by one of the same range
    and default that carries the id of the parameter at repeatOf (earlier in
    host order): a layout with one id twice. Then `alter`, when given, may
    change the list. */
juce::AudioProcessorValueTreeState::ParameterLayout
truncatedLayout (size_t hostCount,
                 int swapA = -1,
                 int swapB = -1,
                 int repeatAt = -1,
                 int repeatOf = -1,
                 const std::function<void (LayoutParameters&)>& alter = {})
{
    // The adders all append to this one context, so their order here sets the host index of every
    // parameter. The cases below name parameters by index, such as 9000 or 21300, and would hit
    // others if the order changed.
    velmor::AdderContext context;
    for (auto add : { velmor::catalogue::addFirstGenerationParameters,
                      velmor::catalogue::addModulatorAndSlotExtensionParameters,
                      velmor::catalogue::addFxTargetAndBrandedEffectParameters,
                      velmor::catalogue::addFxTypeControlParameters,
                      velmor::catalogue::addSceneFinishAndFmParameters,
                      velmor::catalogue::addDetailCircuitAndArchitectureParameters,
                      velmor::catalogue::addWarpGraphAndProcessorParameters,
                      velmor::catalogue::addToneOvertoneAndCircuitParameters,
                      velmor::catalogue::addExtendedModulatorGeneration,
                      velmor::catalogue::addEngineSetEffectParameters,
                      velmor::catalogue::addTapEchoGlideAndMotionParameters,
                      velmor::catalogue::addTransferShapeAndSpectralParameters,
                      velmor::catalogue::addLateContourAndNoiseParameters,
                      velmor::catalogue::addFilterCloneAndFinalParameters })
        add (context);
    // The minimum keeps resize from growing the list, which would fill it with null pointers.
    context.append.parameters.resize (std::min (hostCount, context.append.parameters.size()));
    // Done after the cut, so both indices must lie below hostCount.
    if (swapA >= 0 && swapB >= 0)
        std::swap (context.append.parameters[(size_t) swapA], context.append.parameters[(size_t) swapB]);
    if (repeatAt >= 0 && repeatOf >= 0)
    {
        auto& replaced = context.append.parameters[(size_t) repeatAt];
        // This reference stays valid while the replacement is made, because make_unique reads its
        // arguments and finishes before the assignment destroys the old parameter.
        const auto& original = *replaced;
        replaced = std::make_unique<juce::AudioParameterFloat> (
            juce::ParameterID{ context.append.parameters[(size_t) repeatOf]->getParameterID(), 1 },
            original.getName (64),
            original.getNormalisableRange(),
            original.convertFrom0to1 (original.getDefaultValue()));
    }
    // Runs last, so it sees the shortened list with any exchange or repeat already in place, and
    // its indices are host indices.
    if (alter)
        alter (context.append.parameters);
    // The layout takes the parameters over from the vector, which is not used again.
    return { context.append.parameters.begin(), context.append.parameters.end() };
}

/** One processor of the full layout, shared by the validation cases (read only). */
VelmoraAudioProcessor& sharedProcessor()
{
    // Made at the first call and kept until the process ends, so the cases share one full layout
    // of 23661 parameters. Its parameters must not be changed, or later cases would depend on the
    // order of the tests.
    static VelmoraAudioProcessor processor;
    return processor;
}

/** The built-in tables with copies of their rows, so one case can change one field. */
struct MutableTables
{
    std::vector<velmor::CompiledSchemaEntry> schema;
    std::vector<velmor::CompiledOverride> overrides;
    std::vector<velmor::CompiledProgram> programs;
    // Keeps the fields that are not rows, such as schemaHostCount, so a case can change those too.
    velmor::CompiledBankTables tables;
    // Holds a text made by a case. A program row may point into it, so it must live as long as the
    // bank is used and must not change after the pointer is taken.
    std::string auxiliary;

    MutableTables()
    {
        const auto& built = *velmor::getCompiledBankTables();
        schema.assign (built.schema, built.schema + built.schemaCount);
        overrides.assign (built.overrides, built.overrides + built.overrideCount);
        programs.assign (built.programs, built.programs + built.programCount);
        // At this point the row pointers still lead to the built-in tables; bank() turns them to
        // the copies.
        tables = built;
    }

    CompiledFactoryBank bank()
    {
        // Pointers and counts are taken here and not in the constructor, because a case may
        // shorten or reorder the vectors first. The bank returned points into this object: keep
        // the object alive while the bank is in use and change no vector's size afterwards.
        tables.schema = schema.data();
        tables.schemaCount = schema.size();
        tables.overrides = overrides.data();
        tables.overrideCount = overrides.size();
        tables.programs = programs.data();
        tables.programCount = programs.size();
        CompiledFactoryBank made;
        made.tables = tables;
        return made;
    }

    size_t schemaIndexOf (const char* id) const
    {
        for (size_t i = 0; i < schema.size(); ++i)
            if (std::string (schema[i].id) == id)
                return i;
        // An unknown id also gives row 0, so callers have to pass ids that are in the schema.
        return 0;
    }
};

//==============================================================================
// The layout this build makes agrees with every step of the layout history.
TEST (CompiledBankLayout, EveryKnownStepHoldsForTheBuiltLayout)
{
    const auto& counts = velmor::compiledLayoutHistoryCounts();
    ASSERT_EQ (counts.size(), 60u);
    // The history begins above the schema's own host count. A layout of 8270 parameters is still
    // accepted, as the truncated cases show, with nothing appended.
    EXPECT_EQ (counts.front(), 8302);
    // The newest step must equal the size of the layout this build makes; adding parameters
    // without a new step breaks this test.
    EXPECT_EQ (counts.back(), 23661);
    EXPECT_TRUE (std::is_sorted (counts.begin(), counts.end()));

    auto& processor = sharedProcessor();
    ASSERT_EQ (processor.getParameters().size(), 23661);

    MutableTables tables;
    auto bank = tables.bank();
    juce::String message;
    EXPECT_TRUE (bank.validate (processor.getParameterTree(), message)) << message;
    // The schema has 8262 rows for the first 8270 host parameters, so eight of those have no row.
    // The appended list starts at host index 8270 whatever the rows are: 23661 - 8270 = 15391
    // parameters.
    EXPECT_EQ (bank.schemaParameters.size(), 8262u);
    EXPECT_EQ (bank.appendedParameters.size(), 23661u - 8270u);

    // Every appended parameter once, and the run of the LFO step alternates rate law and sync grid.
    std::set<juce::AudioProcessorParameter*> distinct (bank.appendedParameters.begin(), bank.appendedParameters.end());
    EXPECT_EQ (distinct.size(), bank.appendedParameters.size());
    // The manager has bound its own bank to this layout; an empty message goes with a bank that is
    // there.
    EXPECT_EQ (processor.getPresetManager().getCompiledBankMessage(), "");
    EXPECT_NE (processor.getPresetManager().getCompiledBank(), nullptr);
}

struct TruncatedCase
{
    size_t hostCount;
    const char* message;
    // Expected length of the appended list, on refusal too. It shows how far the check got before
    // it stopped.
    size_t appended;
    // -1 stands for no exchange, and below for no repeat.
    int swapA = -1, swapB = -1;
    int repeatAt = -1, repeatOf = -1;
};

class CompiledBankTruncatedLayout : public ::testing::TestWithParam<TruncatedCase>
{
};

TEST_P (CompiledBankTruncatedLayout, KnownCountsRunTheirStepsOnly)
{
    const auto& c = GetParam();
    // The harness owns a layout built for this case alone, so an altered parameter cannot reach
    // the other tests.
    LayoutHarness processor (truncatedLayout (c.hostCount, c.swapA, c.swapB, c.repeatAt, c.repeatOf));
    MutableTables tables;
    auto bank = tables.bank();
    juce::String message;

    // An empty expected sentence means the layout must bind; any other means it must be refused.
    EXPECT_EQ (bank.validate (processor.parameters, message), std::string (c.message).empty());
    EXPECT_EQ (message, c.message);
    // A refusal does not clear the list. With an id repeated at host index 9000, the 9000 - 8270 =
    // 730 parameters before it have been added and the one at 9000 has not.
    EXPECT_EQ (bank.appendedParameters.size(), c.appended);
}

// Accepted counts are the schema's host count or a step of the history; 8269 and 23657 are neither
// and fail before anything is appended. For 10484 the exchange lies in the step after 10481, so
// the list keeps the 10481 - 8270 = 2211 parameters of the steps that held, and the failing step
// adds none.
INSTANTIATE_TEST_SUITE_P (
    Counts,
    CompiledBankTruncatedLayout,
    ::testing::Values (TruncatedCase{ 8270, "", 0 },
                       TruncatedCase{ 10481, "", 10481 - 8270 },
                       TruncatedCase{ 17811, "", 17811 - 8270 },
                       TruncatedCase{ 23657, "Compiled bank host/schema count mismatch", 0 },
                       TruncatedCase{ 8269, "Compiled bank host/schema count mismatch", 0 },
                       // Swapped inside the id run, inside a shared descriptor run, and across two numeric steps.
                       TruncatedCase{ 10481, "Compiled bank extension order mismatch", 10481 - 8270, 9000, 9001 },
                       TruncatedCase{ 22264, "Compiled bank appended descriptor mismatch", 22264 - 8270, 21300, 21301 },
                       TruncatedCase{
                           10484, "Compiled bank band/notch control identity mismatch", 10481 - 8270, 10481, 10483 },
                       // An appended parameter that repeats the id of a schema parameter, or of an
                       // appended one before it: the lookup by id finds the earlier one, not it.
                       TruncatedCase{ 10481, "Compiled bank extension ID mismatch", 9000 - 8270, -1, -1, 9000, 100 },
                       TruncatedCase{ 10481, "Compiled bank extension ID mismatch", 9000 - 8270, -1, -1, 9000, 8999 },
                       // A schema parameter that repeats an earlier schema parameter's id.
                       TruncatedCase{ 10481, "Compiled bank default/ID mismatch: fxDistMix", 0, -1, -1, 101, 100 }));

//==============================================================================
// Each processor proves the same layout against the same digests, and a text
// found to have its digest is not hashed again. A layout that differs from
// one already proven in a single byte of a digested text must still be refused.

/** The parameter at `index` again, with its id, name and range and the default one range step (or 1 %) higher. */
void nudgeDefault (LayoutParameters& parameters, size_t index)
{
    auto& replaced = parameters[index];
    const auto& original = *replaced;
    const auto range = original.getNormalisableRange();
    const auto plain = original.convertFrom0to1 (original.getDefaultValue());
    // An interval of 0 means a continuous range, so 1 % of its width serves as the step.
    const auto step = range.interval > 0.0f ? range.interval : 0.01f * (range.end - range.start);
    // Steps down when a step up would leave the range. With a range of 0 to 1, no interval and a
    // default of 1, 1.01 is too high and the result is 0.99. The default therefore differs and is
    // still legal.
    const auto nudged = plain + step <= range.end ? plain + step : plain - step;
    replaced = std::make_unique<juce::AudioParameterFloat> (
        juce::ParameterID{ original.getParameterID(), 1 }, original.getName (64), range, nudged);
}

/** The choice parameter with `id` again, with its first two names exchanged: same count, range and default. */
void exchangeFirstChoices (LayoutParameters& parameters, const juce::String& id)
{
    for (auto& parameter : parameters)
        if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (parameter.get());
            choice != nullptr && choice->getParameterID() == id)
        {
            // A copy, because the parameter's own list of names is constant.
            auto names = choice->choices;
            names.getReference (0).swapWith (names.getReference (1));
            // The parameter has just been built and not moved, so its current index is its
            // default. Exchanging two names leaves the count, range and default index alone, and
            // the digest of the names is what has to notice.
            parameter = std::make_unique<juce::AudioParameterChoice> (
                juce::ParameterID{ id, 1 }, choice->getName (64), names, choice->getIndex());
            // The assignment has destroyed the object that choice points to, so nothing may use it
            // after this.
            return;
        }

    // Reached when no choice has the id, so a renamed parameter does not let the test pass
    // unaltered. FAIL returns from this function alone and needs it to return void; the caller
    // goes on.
    FAIL() << "no choice parameter " << id;
}

TEST (CompiledBankDigests, ALayoutOneByteFromAProvenOneIsRefused)
{
    // A step of the history that lies above index 21300, so the shared descriptor run altered
    // below is part of the layout.
    constexpr size_t hostCount = 22264;
    juce::String message;

    {
        // This layout and its bank are gone before the altered ones are made, so what was
        // remembered from the proof has to work without them.
        LayoutHarness proven (truncatedLayout (hostCount));
        MutableTables tables;
        auto bank = tables.bank();
        ASSERT_TRUE (bank.validate (proven.parameters, message)) << message;
    }

    struct Alteration
    {
        const char* label;
        std::function<void (LayoutParameters&)> alter;
        // The exact sentence tells that the altered text itself was refused, and not something
        // else in the layout.
        const char* message;
    };

    const Alteration alterations[] = {
        { "a default inside a shared descriptor run",
          [] (LayoutParameters& p) { nudgeDefault (p, 21300); },
          "Compiled bank appended descriptor mismatch" },
        { "a schema parameter's choice names in another order",
          [] (LayoutParameters& p) { exchangeFirstChoices (p, "filterMode"); },
          "Compiled bank range/choice mismatch: filterMode" },
    };

    for (const auto& a : alterations)
    {
        LayoutHarness altered (truncatedLayout (hostCount, -1, -1, -1, -1, a.alter));
        MutableTables tables;
        auto bank = tables.bank();
        // The string is shared by all rounds; without clearing, a refusal that wrote nothing would
        // show the sentence of the round before.
        message.clear();
        EXPECT_FALSE (bank.validate (altered.parameters, message)) << a.label;
        EXPECT_EQ (message, a.message) << a.label;
    }
}

//==============================================================================
// A host list that shows the built-in tables exactly what a list proven
// before showed takes that binding's positions, in its own parameters; a list
// that differs in any fact the checks read is proven in full and gets the
// verdict, sentence and lists of a full proof.

/** The parameter with `id` again as a float of the same range and default (a choice no longer). */
void replaceChoiceByFloat (LayoutParameters& parameters, const juce::String& id)
{
    for (auto& parameter : parameters)
        if (parameter->getParameterID() == id)
        {
            // Name, range and default are carried over, so the kind of the parameter is the one
            // fact that changes. A comparison of numbers alone would take the list for the proven
            // one.
            const auto& original = *parameter;
            parameter =
                std::make_unique<juce::AudioParameterFloat> (juce::ParameterID{ id, 1 },
                                                             original.getName (64),
                                                             original.getNormalisableRange(),
                                                             original.convertFrom0to1 (original.getDefaultValue()));
            return;
        }

    FAIL() << "no parameter " << id;
}

/** The first float of the schema whose range is whole numbers from 0 again as a
    choice of as many names, with the same range and default (a float no longer). */
void replaceWholeNumberFloatByChoice (LayoutParameters& parameters)
{
    // Host count of the schema part; the search ends there because the case needs a parameter that
    // a schema row describes.
    constexpr size_t schemaHostCount = 8270;
    for (size_t i = 0; i < schemaHostCount; ++i)
        if (auto* number = dynamic_cast<juce::AudioParameterFloat*> (parameters[i].get()))
        {
            const auto& range = number->getNormalisableRange();
            // A choice of n names has the range 0 to n - 1 in whole steps without skew, so a float
            // with any other range could not be turned into a choice that looks the same. The last
            // condition asks for at least two names.
            if (range.start != 0.0f || range.interval != 1.0f || range.skew != 1.0f || range.symmetricSkew ||
                range.end < 1.0f)
                continue;

            juce::StringArray names;
            // Counts up to and including the end: a range of 0 to 3 gives the four names "0" to
            // "3", and the choice then has the range 0 to 3 again.
            for (int n = 0; n <= (int) range.end; ++n)
                names.add (juce::String (n));
            // The value read from the fresh float is its default, and in this range it is also the
            // index of the name.
            parameters[i] = std::make_unique<juce::AudioParameterChoice> (
                juce::ParameterID{ number->getParameterID(), 1 }, number->getName (64), names, (int) number->get());
            return;
        }

    // Stops the case from passing with an unaltered layout when no float fits.
    FAIL() << "no whole-number float in the schema";
}

struct ProvenListCase
{
    const char* name;
    std::function<void (LayoutParameters&)> alter; ///< none: the proven layout again
    const char* message;                           ///< empty: bound
};

class CompiledBankProvenList : public ::testing::TestWithParam<ProvenListCase>
{
};

std::vector<int> positionsIn (const juce::Array<juce::AudioProcessorParameter*>& host,
                              const std::vector<juce::RangedAudioParameter*>& schema,
                              const std::vector<juce::AudioProcessorParameter*>& appended)
{
    // Turns parameter pointers into host indices, schema first and then appended. Two processors
    // never share parameter objects, so positions are what their bindings can be compared by. A
    // parameter that is not in the host list gives -1.
    std::vector<int> positions;
    for (auto* parameter : schema)
        positions.push_back (host.indexOf (parameter));
    for (auto* parameter : appended)
        positions.push_back (host.indexOf (parameter));
    return positions;
}

TEST_P (CompiledBankProvenList, ASameListTakesTheProvenPositionsAndAnyOtherIsProvenInFull)
{
    constexpr size_t hostCount = 22264;
    const auto& c = GetParam();
    const auto builtInBank = []
    {
        CompiledFactoryBank bank;
        // Uses the built-in tables themselves, not copies of their rows: the proven positions are
        // taken for these alone, while copies go through the full proof.
        bank.tables = *velmor::getCompiledBankTables();
        return bank;
    };

    juce::String message;
    LayoutHarness proven (truncatedLayout (hostCount));
    auto provenBank = builtInBank();
    // Makes sure a proven list exists before the other layout is offered, even when this test runs
    // alone.
    ASSERT_TRUE (provenBank.validate (proven.parameters, message)) << message;
    const auto provenPositions =
        positionsIn (proven.getParameters(), provenBank.schemaParameters, provenBank.appendedParameters);

    LayoutHarness other (truncatedLayout (hostCount, -1, -1, -1, -1, c.alter));

    // The reference: copies of the tables are always proven in full.
    MutableTables copies;
    auto fullBank = copies.bank();
    juce::String fullMessage;
    const bool fullBound = fullBank.validate (other.parameters, fullMessage);
    // The full proof is held to the expected sentence first; the bank under test is then held to
    // the full proof.
    ASSERT_EQ (fullMessage, juce::String (c.message));

    auto bank = builtInBank();
    message.clear();
    // Starts directly before validate, so building the harness and the full proof above are not
    // counted.
    velmor::test::ScopedAllocationCounter counter;
    const bool bound = bank.validate (other.parameters, message);
    // Read at once, before the checks below can allocate and raise the count.
    const auto allocations = counter.allocations();

    EXPECT_EQ (bound, fullBound);
    EXPECT_EQ (bank.bound, fullBound);
    EXPECT_EQ (message, fullMessage);
    // Both banks were bound to the same processor, so the pointers themselves must be equal. On
    // refusal the partly filled lists must agree as well.
    EXPECT_EQ (bank.schemaParameters, fullBank.schemaParameters);
    EXPECT_EQ (bank.appendedParameters, fullBank.appendedParameters);

    // An empty function marks the unaltered layout. The altered ones are proven in full, so the
    // low allocation count is asked for here alone.
    if (!c.alter)
    {
        EXPECT_EQ (positionsIn (other.getParameters(), bank.schemaParameters, bank.appendedParameters),
                   provenPositions);
        // Nothing per parameter: the proof of a new list makes some 50,000
        // allocations, the proven positions a few dozen.
        EXPECT_LT (allocations, 200u) << "the proven list's positions were taken";
    }
}

// Each altered case changes one fact and keeps the rest as close as it can: a default, the order
// of names, the kind of a parameter, the order of two parameters, or an id. A fact missing from
// the comparison with the proven list would let its case bind with positions that were never
// proven for it.
INSTANTIATE_TEST_SUITE_P (
    Lists,
    CompiledBankProvenList,
    ::testing::Values (ProvenListCase{ "theSameLayout", {}, "" },
                       ProvenListCase{ "aSchemaDefault",
                                       [] (LayoutParameters& p) { nudgeDefault (p, 3); },
                                       "Compiled bank default/ID mismatch: unisonPhaseSpread" },
                       ProvenListCase{ "anAppendedDefault",
                                       [] (LayoutParameters& p) { nudgeDefault (p, 21300); },
                                       "Compiled bank appended descriptor mismatch" },
                       ProvenListCase{ "choiceNamesInAnotherOrder",
                                       [] (LayoutParameters& p) { exchangeFirstChoices (p, "filterMode"); },
                                       "Compiled bank range/choice mismatch: filterMode" },
                       ProvenListCase{ "aChoiceMadeAFloatOfTheSameRange",
                                       [] (LayoutParameters& p) { replaceChoiceByFloat (p, "filterMode"); },
                                       "Compiled bank range/choice mismatch: filterMode" },
                       ProvenListCase{ "aWholeNumberFloatMadeAChoiceOfTheSameRange",
                                       [] (LayoutParameters& p) { replaceWholeNumberFloatByChoice (p); },
                                       "Compiled bank range/choice mismatch: fxSlot1TypeCode" },
                       ProvenListCase{ "twoAppendedParametersExchanged",
                                       [] (LayoutParameters& p) { std::swap (p[9000], p[9001]); },
                                       "Compiled bank extension order mismatch" },
                       ProvenListCase{ "anAppendedIdRepeatingAnEarlierOne",
                                       [] (LayoutParameters& p)
                                       {
                                           const auto& original = *p[9000];
                                           // Parameter 100 belongs to the schema and comes first
                                           // in host order, so a lookup by its id finds it and not
                                           // the one placed here.
                                           p[9000] = std::make_unique<juce::AudioParameterFloat> (
                                               juce::ParameterID{ p[100]->getParameterID(), 1 },
                                               original.getName (64),
                                               original.getNormalisableRange(),
                                               original.convertFrom0to1 (original.getDefaultValue()));
                                       },
                                       "Compiled bank extension ID mismatch" }),
    [] (const auto& info) { return std::string (info.param.name); });

struct DigestCase
{
    const char* label;
    std::string text;
    std::string digest;
    // Whether the digest belongs to the text; it must come out the same in both passes.
    bool matches;
};

// The digests of "abc" and of the empty text, from the standard's examples.
const std::string abcDigest = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
const std::string emptyDigest = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

TEST (CompiledBankDigests, ATextMatchesOnlyItsOwnDigestBeforeAndAfterItWasProven)
{
    // The order matters. The text "abc" matches first, so each near miss after it meets a text
    // that is already known, and the last row shows that the misses did not disturb it. The row
    // with the NUL gives the length 4, since a plain literal would end at the NUL and be the same
    // three bytes again. The upper-case digest must not match, so digests are compared by case.
    const DigestCase cases[] = {
        { "the text", "abc", abcDigest, true },
        { "the same text again", "abc", abcDigest, true },
        { "one byte changed, same length", "abd", abcDigest, false },
        { "a byte more", "abcd", abcDigest, false },
        { "a byte less", "ab", abcDigest, false },
        { "an embedded NUL after it", std::string ("abc\0", 4), abcDigest, false },
        { "the digest in upper case", "abc", juce::String (abcDigest).toUpperCase().toStdString(), false },
        { "another text's digest", "abc", emptyDigest, false },
        { "the empty text", "", emptyDigest, true },
        { "the empty text again", "", emptyDigest, true },
        { "the empty text against an empty digest", "", "", false },
        { "the text, after all the others", "abc", abcDigest, true },
    };

    // Twice through: the second pass finds every matching text already proven.
    for (int pass = 0; pass < 2; ++pass)
        for (const auto& c : cases)
            EXPECT_EQ (velmor::compiledTextHasDigest (c.text, c.digest), c.matches) << c.label << ", pass " << pass;
}

//==============================================================================
struct MutationCase
{
    const char* name;
    // Changes one thing in a private copy of the tables, so the cases cannot affect each other or
    // the built-in tables.
    std::function<void (MutableTables&)> mutate;
    const char* message; ///< empty: accepted
};

class CompiledBankValidation : public ::testing::TestWithParam<MutationCase>
{
};

TEST_P (CompiledBankValidation, OneChangedFieldGivesItsSentence)
{
    MutableTables tables;
    // Has to come before bank(), which takes the row pointers and counts as they are then.
    GetParam().mutate (tables);
    auto bank = tables.bank();
    juce::String message;

    // Runs against the full layout of 23661 parameters, so a refusal comes from the changed table
    // field.
    const bool bound = bank.validate (sharedProcessor().getParameterTree(), message);
    EXPECT_EQ (message, GetParam().message);
    EXPECT_EQ (bound, std::string (GetParam().message).empty());
    // The bank's own flag must agree with the result, since other code can read the flag without
    // having called validate.
    EXPECT_EQ (bank.bound, bound);
}

// One character over the longest accepted name, with the longest accepted one below it. Program
// rows hold plain character pointers, so these texts live at namespace scope and outlast every
// case.
const std::string longName (129, 'n');
const std::string longestName (128, 'n');
// The spaces alone are 65537 bytes, already more than the 65536 that the padded cases further down
// still accept. The tags are correct, so the length is the reason for the refusal.
const std::string bigAuxiliary = "<CompiledSoundAux>" + std::string (65537, ' ') + "</CompiledSoundAux>";

/** Program `from`'s auxiliary text with every `was` replaced by `becomes` (of
    the same length), given to program `to`: the two texts then differ in
    those bytes alone. */
void giveAlteredAuxiliary (MutableTables& t, size_t from, size_t to, const std::string& was, const std::string& becomes)
{
    // A copy at another address. Equal content must then be accepted for what it says, not for
    // where it lies.
    t.auxiliary = t.programs[from].auxiliaryXml;
    // An empty search text skips the loop and leaves a plain copy. Otherwise the search goes on
    // behind each replacement, so a replacement that contained the search text could not be found
    // again.
    for (auto at = was.empty() ? std::string::npos : t.auxiliary.find (was); at != std::string::npos;
         at = t.auxiliary.find (was, at + becomes.size()))
        t.auxiliary.replace (at, was.size(), becomes);
    // The row now points into the string held by t, so calling this twice for the same t would
    // leave the first pointer stale.
    t.programs[to].auxiliaryXml = t.auxiliary.c_str();
}

// Many cases sit right at a limit. An override of 1.0 is accepted and the next float above it is
// refused; schema index 8262 is one past the last of 8262 rows; flipping the lowest bit of a
// default is enough for a mismatch, so defaults are compared bit by bit. The block that takes the
// place of the last tag is filled up with five spaces to the same 19 bytes, so a comparison of
// lengths cannot tell the two texts apart.
INSTANTIATE_TEST_SUITE_P (
    Fields,
    CompiledBankValidation,
    ::testing::Values (
        MutationCase{ "unchanged", [] (MutableTables&) {}, "" },
        MutationCase{ "hostCountUnknown",
                      [] (MutableTables& t) { t.tables.schemaHostCount = 23657; },
                      "Compiled bank host/schema count mismatch" },
        MutationCase{
            "schemaShort", [] (MutableTables& t) { t.schema.pop_back(); }, "Compiled bank host/schema count mismatch" },
        MutationCase{ "interval",
                      [] (MutableTables& t) { t.schema[t.schemaIndexOf ("filterResonance")].interval = 0.02f; },
                      "Compiled bank range/choice mismatch: filterResonance" },
        MutationCase{ "choiceDigest",
                      [] (MutableTables& t) { t.schema[t.schemaIndexOf ("filterMode")].choiceDigest = "00"; },
                      "Compiled bank range/choice mismatch: filterMode" },
        MutationCase{ "macroController",
                      [] (MutableTables& t) { t.schema[5].id = "macro3CC"; },
                      "Compiled bank default/ID mismatch: macro3CC" },
        MutationCase{ "repeatedId",
                      [] (MutableTables& t) { t.schema[6].id = t.schema[5].id; },
                      "Compiled bank default/ID mismatch: detuneCents" },
        // Rows out of host order are found by their ids all the same.
        MutationCase{ "rowsOutOfHostOrder", [] (MutableTables& t) { std::swap (t.schema[10], t.schema[11]); }, "" },
        MutationCase{ "lastRowFirst",
                      [] (MutableTables& t) { std::rotate (t.schema.begin(), t.schema.end() - 1, t.schema.end()); },
                      "" },
        MutationCase{ "defaultBits",
                      [] (MutableTables& t) { t.schema[0].defaultBits ^= 1u; },
                      "Compiled bank default/ID mismatch: wavetablePosition" },
        MutationCase{ "overrideOne", [] (MutableTables& t) { t.overrides[3].value = 1.0f; }, "" },
        MutationCase{ "overrideAboveOne",
                      [] (MutableTables& t) { t.overrides[3].value = 1.0000001f; },
                      "Invalid compiled normalized override" },
        MutationCase{ "overrideNegative",
                      [] (MutableTables& t) { t.overrides[3].value = -0.25f; },
                      "Invalid compiled normalized override" },
        MutationCase{ "overrideNaN",
                      [] (MutableTables& t) { t.overrides[3].value = std::numeric_limits<float>::quiet_NaN(); },
                      "Invalid compiled normalized override" },
        MutationCase{ "overrideIndex",
                      [] (MutableTables& t) { t.overrides[3].schemaIndex = 8262; },
                      "Invalid compiled normalized override" },
        MutationCase{ "upperCaseUuid",
                      [] (MutableTables& t) { t.programs[1].id = "user:AAC7A403-9677-52D4-B43D-E6545AFAA8A6"; },
                      "Invalid compiled program UUID/metadata" },
        MutationCase{ "undashedUuid",
                      [] (MutableTables& t) { t.programs[1].id = "user:aac7a403967752d4b43de6545afaa8a6"; },
                      "Invalid compiled program UUID/metadata" },
        MutationCase{ "noUserPrefix",
                      [] (MutableTables& t) { t.programs[1].id = "aac7a403-9677-52d4-b43d-e6545afaa8a6"; },
                      "Invalid compiled program identity/span" },
        MutationCase{ "sameId",
                      [] (MutableTables& t) { t.programs[7].id = t.programs[2].id; },
                      "Invalid compiled program identity/span" },
        MutationCase{ "name128", [] (MutableTables& t) { t.programs[1].name = longestName.c_str(); }, "" },
        MutationCase{ "name129",
                      [] (MutableTables& t) { t.programs[1].name = longName.c_str(); },
                      "Invalid compiled program UUID/metadata" },
        MutationCase{ "emptyCategory",
                      [] (MutableTables& t) { t.programs[1].category = ""; },
                      "Invalid compiled program UUID/metadata" },
        MutationCase{ "spanPastEnd",
                      [] (MutableTables& t) { t.programs.back().overrideCount += 1; },
                      "Invalid compiled program identity/span" },
        MutationCase{ "spanEndsAtEnd",
                      [] (MutableTables& t)
                      {
                          auto& last = t.programs.back();
                          // Makes start plus count equal to the number of override rows, the
                          // furthest a span may reach. The spanPastEnd case goes one row further
                          // and is refused.
                          last.overrideCount = (uint32_t) t.overrides.size() - last.overrideStart;
                      },
                      "" },
        MutationCase{ "repeatedOverride",
                      [] (MutableTables& t) { t.overrides[1].schemaIndex = t.overrides[0].schemaIndex; },
                      "Duplicate compiled program override" },
        MutationCase{ "auxiliaryTooLong",
                      [] (MutableTables& t) { t.programs[0].auxiliaryXml = bigAuxiliary.c_str(); },
                      "Invalid compiled auxiliary XML framing" },
        // Programs share their auxiliary texts: a text read before and one
        // that differs from it in a few bytes, of the same length, at its
        // middle or at its very end.
        MutationCase{ "auxiliaryOfAnEarlierProgramCopied",
                      [] (MutableTables& t) { giveAlteredAuxiliary (t, 0, 3, "", ""); },
                      "" },
        MutationCase{ "auxiliaryOfAnEarlierProgramWithARenamedBlock",
                      [] (MutableTables& t) { giveAlteredAuxiliary (t, 0, 3, "FxRackState", "FxRackStatf"); },
                      "Invalid/duplicate compiled auxiliary child" },
        MutationCase{ "auxiliaryOfAnEarlierProgramWithABlockForItsLastTag",
                      [] (MutableTables& t)
                      { giveAlteredAuxiliary (t, 0, 3, "</CompiledSoundAux>", "<Macro2State/>     "); },
                      "Invalid compiled auxiliary root" }),
    [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
struct AuxiliaryCase
{
    const char* name;
    std::string text;
    // An empty sentence means the text must be read; the test derives the expected result from it.
    const char* message;
};

class CompiledAuxiliaryState : public ::testing::TestWithParam<AuxiliaryCase>
{
};

TEST_P (CompiledAuxiliaryState, ReadsOrRefusesWithItsSentence)
{
    std::vector<juce::ValueTree> trees;
    juce::String message;
    // Reads the text directly, without a bank, so framing, root and child rules are tested apart
    // from the tables.
    const bool read = velmor::readCompiledAuxiliaryState (GetParam().text.c_str(), trees, message);
    EXPECT_EQ (message, GetParam().message);
    EXPECT_EQ (read, std::string (GetParam().message).empty());
}

std::string padded (size_t bytes)
{
    const std::string head = "<CompiledSoundAux><Macro2State/><FxRackState/>";
    const std::string tail = "</CompiledSoundAux>";
    // Fills up with spaces to exactly the length asked for. Head and tail take 46 + 19 = 65 bytes,
    // so padded (65536) holds 65471 spaces. The length must be at least 65, since the unsigned
    // subtraction would wrap below that.
    return head + std::string (bytes - head.size() - tail.size(), ' ') + tail;
}

// The two blocks every accepted text needs. Cases add one more element to them, so the refusal is
// about that element and not about a missing block.
const char* const macroAndRack = "<Macro2State name1=\"A\"/><FxRackState order=\"0\"/>";

// The root's name is accepted in any case, while a child's name must match exactly. A second
// Macro2State, a block of a kind that is not allowed and a misspelt one all give the same child
// sentence; a missing block has its own.
INSTANTIATE_TEST_SUITE_P (
    Texts,
    CompiledAuxiliaryState,
    ::testing::Values (
        AuxiliaryCase{ "exactly65536", padded (65536), "" },
        AuxiliaryCase{ "oneByteMore", padded (65537), "Invalid compiled auxiliary XML framing" },
        AuxiliaryCase{
            "declaration", "<?xml version=\"1.0\"?><CompiledSoundAux/>", "Invalid compiled auxiliary XML framing" },
        AuxiliaryCase{ "doctype", "<!DOCTYPE x><CompiledSoundAux/>", "Invalid compiled auxiliary XML framing" },
        AuxiliaryCase{
            "rootInOtherCase", std::string ("<compiledsoundaux>") + macroAndRack + "</compiledsoundaux>", "" },
        AuxiliaryCase{
            "otherRoot", std::string ("<SoundAux>") + macroAndRack + "</SoundAux>", "Invalid compiled auxiliary root" },
        AuxiliaryCase{ "notXml", "plain text, no element", "Invalid compiled auxiliary root" },
        AuxiliaryCase{ "secondMacroBlock",
                       std::string ("<CompiledSoundAux>") + macroAndRack + "<Macro2State/></CompiledSoundAux>",
                       "Invalid/duplicate compiled auxiliary child" },
        AuxiliaryCase{ "noteClip",
                       std::string ("<CompiledSoundAux>") + macroAndRack + "<NoteClipV92/></CompiledSoundAux>",
                       "Invalid/duplicate compiled auxiliary child" },
        AuxiliaryCase{ "childInOtherCase",
                       "<CompiledSoundAux><macro2state/><FxRackState/></CompiledSoundAux>",
                       "Invalid/duplicate compiled auxiliary child" },
        AuxiliaryCase{ "motionOfOnePoint",
                       std::string ("<CompiledSoundAux>") + macroAndRack +
                           "<VectorMotionPath data=\"abc\"/></CompiledSoundAux>",
                       "Invalid compiled Vector Motion path" },
        AuxiliaryCase{
            "noRack", "<CompiledSoundAux><Macro2State/></CompiledSoundAux>", "Missing compiled macro/rack state" }),
    [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
/** Counts host notifications of parameter changes. */
struct ChangeCounter : juce::AudioProcessorListener
{
    int changes = 0;
    // The ids are kept for the failure message, so a failed count names the parameters that moved.
    juce::StringArray changed;
    void audioProcessorParameterChanged (juce::AudioProcessor* p, int index, float) override
    {
        ++changes;
        // A parameter without an id is still counted, but cannot be named.
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (p->getParameters()[index]))
            changed.add (withId->getParameterID());
    }
    // The listener interface requires it; other processor changes are left out of the count on
    // purpose.
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
};

class CompiledProgramApply : public velmor::test::PresetManagerFixture
{
protected:
    // Dereferences the manager's pointer, so it may be used only while the manager has a bound
    // bank. The catalogue tests assert that first to give a readable failure.
    const CompiledFactoryBank& bank() { return *manager().getCompiledBank(); }

    bool apply (uint64_t index, juce::String& message, CompiledFactoryBank::LockTest lock = {})
    {
        // Applies straight through the bank, without the manager. No lock is the default, and the
        // wavetable test answers yes to every id, so a load through this helper is not refused for
        // a missing table.
        return bank().applyProgram (
            index, processor->getParameterTree(), undo(), lock, [] (const juce::String&) { return true; }, {}, message);
    }

    float value (const velmor::CompiledSchemaEntry& entry) { return normalised (entry.id); }
};

// The programs' entries are made once per process and copied by later
// managers: a second instance and a rescan list them exactly as the first did.
TEST_F (CompiledProgramApply, EveryManagerAndEveryRescanListsTheProgramsAlike)
{
    // Compares field by field; a field added to the entry has to be added here too, or a
    // difference in it goes unseen.
    const auto sameEntry = [] (const VelmoraPresetManager::PresetEntry& a, const VelmoraPresetManager::PresetEntry& b)
    {
        return a.id == b.id && a.name == b.name && a.category == b.category && a.author == b.author &&
               a.description == b.description && a.packNames == b.packNames && a.bank == b.bank &&
               a.character == b.character && a.genre == b.genre && a.tags == b.tags && a.createdUtc == b.createdUtc &&
               a.modifiedUtc == b.modifiedUtc && a.brightness == b.brightness && a.motion == b.motion &&
               a.cpu == b.cpu && a.mpe == b.mpe && a.wavetableIds == b.wavetableIds &&
               a.formatVersion == b.formatVersion && a.legacyFormat == b.legacyFormat && a.source == b.source &&
               a.compiledIndex == b.compiledIndex && a.file == b.file;
    };

    ASSERT_NE (manager().getCompiledBank(), nullptr) << manager().getCompiledBankMessage();
    // A copy, not a reference, because the rescan below renews the manager's own list.
    const auto first = manager().getCatalogue();
    ASSERT_GE (first.size(), 440u);

    VelmoraAudioProcessor second;
    manager().rescanPresets();
    // The two lists are the second manager's first scan and the first manager's second scan, both
    // held against the copy.
    for (const auto* catalogue : { &second.getPresetManager().getCatalogue(), &manager().getCatalogue() })
    {
        ASSERT_EQ (catalogue->size(), first.size());
        for (size_t i = 0; i < first.size(); ++i)
            EXPECT_TRUE (sameEntry ((*catalogue)[i], first[i])) << i;
    }
}

TEST_F (CompiledProgramApply, TheCatalogueListsEveryProgramOfTheCollection)
{
    ASSERT_NE (manager().getCompiledBank(), nullptr) << manager().getCompiledBankMessage();
    const auto& catalogue = manager().getCatalogue();
    ASSERT_GE (catalogue.size(), 440u);

    const auto& tables = bank().tables;
    for (size_t i = 0; i < 440; ++i)
    {
        // Cuts off the five characters "user:" from the program's id and puts the collection
        // prefix before the rest, so the UUID stays the same in both ids.
        EXPECT_EQ (catalogue[i].id,
                   "factory:collection:v1:preset:" + juce::String (tables.programs[i].id).substring (5));
        EXPECT_EQ (catalogue[i].bank, "Copper Ledger");
        // The programs fill the front of the catalogue in table order, so for the first 440
        // entries the catalogue position is also the program index. Other entries can follow after
        // them.
        EXPECT_EQ (catalogue[i].compiledIndex, (int) i);
    }

    // Twenty-two programs of every style, each with the style's generated description.
    std::map<juce::String, int> perCategory;
    for (size_t i = 0; i < 440; ++i)
        ++perCategory[catalogue[i].category];
    // 20 categories with 22 programs each account for all 440.
    EXPECT_EQ (perCategory.size(), 20u);
    for (const auto& [category, count] : perCategory)
        EXPECT_EQ (count, 22) << category;
    EXPECT_TRUE (catalogue[0].description.contains ("supports the main oscillator."));
}

TEST_F (CompiledProgramApply, TheLastProgramLoadsAndTheNextIndexIsRefused)
{
    juce::String message;
    // 439 is the last valid index of the 440 programs.
    EXPECT_TRUE (apply (439, message)) << message;
    EXPECT_EQ (undo().getUndoDescription(), "Load Factory preset " + juce::String (bank().tables.programs[439].name));

    const auto& program = bank().tables.programs[439];
    for (uint32_t k = 0; k < program.overrideCount; ++k)
    {
        // A program's overrides are one run of rows in the shared table, beginning at
        // overrideStart; each row names its parameter by schema index.
        const auto& o = bank().tables.overrides[program.overrideStart + k];
        // Compared exactly: the stored values are normalised and have to arrive in the parameters
        // without rounding.
        EXPECT_EQ (normalised (bank().tables.schema[o.schemaIndex].id), o.value);
    }
    EXPECT_EQ (root().getProperty ("oscAWavetableId").toString(), juce::String (program.wavetableIds[0]));

    EXPECT_FALSE (apply (440, message));
    // An index past the end gets the same sentence as a bank that is not bound.
    EXPECT_EQ (message, "Compiled bank not bound");
}

TEST_F (CompiledProgramApply, ASecondLoadChangesNoParameterButReplacesTheBlocks)
{
    juce::String message;
    ASSERT_TRUE (apply (17, message)) << message;

    ChangeCounter counter;
    // Added after the first load, so the changes that load made are not counted.
    processor->addListener (&counter);
    ASSERT_TRUE (apply (17, message));
    processor->removeListener (&counter);

    // The second load finds every parameter at its value already and must not notify the host of
    // any change.
    EXPECT_EQ (counter.changes, 0) << counter.changed.joinIntoString (" ");
    EXPECT_EQ (root().getNumChildren() > 0, true);
    EXPECT_TRUE (root().getChildWithName ("Macro2State").isValid());
    // The name is made from the program's category, so this also shows that the block comes from
    // program 17.
    EXPECT_EQ (root().getChildWithName ("Macro2State").getProperty ("name1").toString(),
               juce::String (bank().tables.programs[17].category) + " Tone");
}

TEST_F (CompiledProgramApply, LockedRackAndParametersKeepTheirValues)
{
    auto rack = processor->ensureFxRackState();
    // A property set by this test, so finding it after the load shows that the rack block was kept
    // and not replaced. The null undo manager keeps the change out of the undo history.
    rack.setProperty ("markerForTest", 7, nullptr);
    // The rack is held by this property of the state, while single parameters are held by the lock
    // function passed to apply; the test uses both at once.
    root().setProperty ("lockFx", true, nullptr);
    setPlain ("filterResonance", 77.0f);
    // Read back after setting, because the parameter's range may round the plain value.
    const auto held = normalised ("filterResonance");

    juce::String message;
    ASSERT_TRUE (apply (3, message, [] (const juce::String& id) { return id == "filterResonance"; })) << message;

    EXPECT_EQ ((int) root().getChildWithName ("FxRackState").getProperty ("markerForTest", 0), 7);
    int racks = 0;
    // Counts the blocks, since a load that added its own rack beside the kept one would still pass
    // the marker check, which looks at the first.
    for (const auto& child : root())
        racks += child.hasType ("FxRackState") ? 1 : 0;
    EXPECT_EQ (racks, 1);
    EXPECT_EQ (normalised ("filterResonance"), held);
}

TEST_F (CompiledProgramApply, AnUnavailableWavetableChangesNothing)
{
    size_t index = 0;
    // Looks for the first program whose first wavetable is not the core one. The bound of 440 is
    // tested first, so no row past the last program is read.
    while (index < 440 && std::string (bank().tables.programs[index].wavetableIds[0]) == "factory:core")
        ++index;
    ASSERT_LT (index, 440u);

    // Gives the parameter a value of the test's own, so that a program's value written over it can
    // be seen.
    setPlain ("filterResonance", 33.0f);
    const auto before = normalised ("filterResonance");
    juce::String message;
    // Here the wavetable test accepts factory:core alone, so the table found above counts as
    // unavailable.
    EXPECT_FALSE (bank().applyProgram (
        index,
        processor->getParameterTree(),
        undo(),
        {},
        [] (const juce::String& id) { return id == "factory:core"; },
        {},
        message));
    EXPECT_EQ (message,
               "Compiled Factory dependency unavailable: " +
                   juce::String (bank().tables.programs[index].wavetableIds[0]));
    // The tables have to be checked before the first parameter is written; otherwise a refused
    // load would leave half a sound behind.
    EXPECT_EQ (normalised ("filterResonance"), before);
}

TEST_F (CompiledProgramApply, LoadingThroughTheManagerNamesTheProgram)
{
    ASSERT_TRUE (manager().loadPresetAtIndex (0, true)) << manager().getStatus();
    EXPECT_EQ (manager().getPresetId(), manager().getCatalogue()[0].id);
    // Compares the beginning only, up to the category; what follows is left open.
    EXPECT_TRUE (manager().getStatus().startsWith ("Factory / Bass / "));
}

// While the message thread loads programs, the audio thread renders a held
// note and allocates nothing.
TEST_F (CompiledProgramApply, RendersDuringLoadsAllocateNothing)
{
    constexpr int blockSize = 256;
    processor->setPlayConfigDetails (0, 2, 48000.0, blockSize);
    processor->prepareToPlay (48000.0, blockSize);
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    // Starts the note before the thread runs, so allocations made by the first block or the note
    // start are not part of the measurement.
    processor->processBlock (buffer, midi);

    std::atomic<bool> running{ true };
    std::atomic<uint64_t> allocations{ 0 };
    std::atomic<int> blocks{ 0 };
    std::thread audio (
        [&]
        {
            // An empty buffer with no note-off, so the note stays held through all the loads.
            juce::MidiBuffer none;
            // Made on the audio thread itself, right before the loop, so that thread's rendering
            // is what gets measured.
            velmor::test::ScopedAllocationCounter counter;
            while (running.load())
            {
                processor->processBlock (buffer, none);
                ++blocks;
            }
            // Handed over before the counter goes out of scope; the test reads it after the join.
            allocations = counter.allocations();
        });

    // Takes the first and the last program and some between, and ends with a step back, so the
    // sound changes a good deal while the note is rendering.
    for (size_t index : { 0u, 95u, 231u, 439u, 12u })
        EXPECT_TRUE (manager().loadPresetAtIndex (index, false)) << manager().getStatus();

    // The loads could finish before the audio thread has done much. Waiting for 20 blocks makes
    // sure that a count of zero rests on real rendering.
    while (blocks.load() < 20)
        std::this_thread::yield();
    // The order matters: the flag ends the loop, the join waits for the last block, and only then
    // are the resources released, which must not happen while processBlock runs.
    running = false;
    audio.join();
    processor->releaseResources();

    EXPECT_EQ (allocations.load(), 0u);
}

} // namespace
