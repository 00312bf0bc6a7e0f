/*
 * Checks how a source's stored table id becomes the bank it plays, and how the randomiser swaps
 * one source's table for another. The first half works on whole processors: an id is put into the
 * state tree or a saved block, and the test compares the stored property with the id and bank the
 * source ends up with, which may differ when a table can't be found. The second half calls the
 * randomiser's functions directly with source descriptions and a candidate list made here, and an
 * install callback that records each attempt instead of loading anything. Sources are numbered 0
 * to 3 and their properties are lettered A to D in the same order.
 */
#include "ProcessorStateSupport.h"

#include "library/LibraryTestSupport.h"
#include "processor/WavetableRandomiser.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace
{

using namespace velmor::wavetables;

//==============================================================================
// The preset-loaded hook through the processor (the library knows "factory:core").

struct IdCase
{
    const char* label;
    const char* requested;
    // The id the state tree holds after the load, which isn't always the one that plays.
    const char* propertyAfter;
};

TEST (SourceWavetableHook, FallsBackToTheCoreBankAndKeepsTheRequestedId)
{
    // An id that names a missing table stays in the state, while an empty one names nothing to
    // keep and is replaced by the core bank's.
    const IdCase cases[]{
        { "unknownUserTable", "user:Missing Table.wav", "user:Missing Table.wav" },
        { "empty", "", "factory:core" },
        { "core", "factory:core", "factory:core" },
    };

    for (const auto& c : cases)
    {
        VelmoraAudioProcessor source;
        source.getParameterTree().state.setProperty ("oscAWavetableId", c.requested, nullptr);
        // Source C asks for the same missing table in each case, and B is left alone, so the
        // checks also show that one source's fallback doesn't touch another's property.
        source.getParameterTree().state.setProperty ("oscCWavetableId", "user:Other.wav", nullptr);

        VelmoraAudioProcessor target;
        statetest::load (target, statetest::save (source));

        const auto& state = target.getParameterTree().state;
        EXPECT_EQ (state.getProperty ("oscAWavetableId").toString(), c.propertyAfter) << c.label;
        EXPECT_EQ (state.getProperty ("oscCWavetableId").toString(), "user:Other.wav") << c.label;
        EXPECT_EQ (state.getProperty ("oscBWavetableId").toString(), "factory:core") << c.label;

        // Whatever the property says, what plays is the core bank, and no source is left without a
        // bank.
        for (int s = 0; s < 4; ++s)
        {
            EXPECT_EQ (target.getSourceWavetableId (s), "factory:core") << c.label << " source " << s;
            EXPECT_NE (target.getSourceBank (s), nullptr) << c.label << " source " << s;
        }

        EXPECT_FALSE (target.getUndoManager().canUndo()) << "the hook writes without undo";
    }
}

TEST (SourceWavetableHook, SyncFromStateDoesNothingWhileTheIdIsUnchanged)
{
    VelmoraAudioProcessor processor;
    // Kept to compare by identity: a reload of the same table would give another pointer.
    const auto bank = processor.getSourceBank (1);
    bool rescanned = false;

    processor.syncSourceWavetableFromState (1, "oscBWavetableId", rescanned);
    EXPECT_FALSE (rescanned) << "an unchanged id neither rescans nor loads";
    EXPECT_EQ (processor.getSourceBank (1), bank);

    // The stored id now differs from the playing one, which makes the sync rescan. The table isn't
    // found even then, so the source falls back to the core bank.
    processor.getParameterTree().state.setProperty ("oscBWavetableId", "user:Gone.wav", nullptr);
    processor.syncSourceWavetableFromState (1, "oscBWavetableId", rescanned);
    EXPECT_TRUE (rescanned);
    EXPECT_EQ (processor.getSourceWavetableId (1), "factory:core");
    EXPECT_NE (processor.getSourceBank (1), nullptr);
}

TEST (SourceWavetableHook, ARestoreFindsANewTableItAsksForAndWritesTheIdsItLacks)
{
    // The library root is set up before the processor is built, so that its library belongs to
    // this test's folder.
    velmor::test::ScopedLibraryRoot root;
    ASSERT_TRUE (root.wavetables().createDirectory());
    VelmoraAudioProcessor processor;
    // Saved while each source plays the core bank, so this block can later serve to go back.
    const auto plain = statetest::save (processor);

    // A table that arrives after the library was read.
    const std::vector<float> ramp (2048, 0.25f);
    ASSERT_TRUE (velmor::test::writeMonoWav (root.wavetables().getChildFile ("Late.wav"), ramp));

    // Every source asks for the table it plays: nothing changes.
    statetest::load (processor, plain);
    for (int s = 0; s < 4; ++s)
        EXPECT_EQ (processor.getSourceWavetableId (s), "factory:core") << "source " << s;

    // A block that names the new table finds it; one without the ids (an
    // older block) gets the core bank's id written back.
    const auto asking = statetest::editedSave (processor,
                                               [] (juce::XmlElement& root)
                                               {
                                                   // Source B names the late file, and source D has no
                                                   // id at all. The two paths are checked in one load.
                                                   root.setAttribute ("oscBWavetableId", "user:Late.wav");
                                                   root.removeAttribute ("oscDWavetableId");
                                               });
    statetest::load (processor, asking);
    EXPECT_EQ (processor.getSourceWavetableId (1), "user:Late.wav");
    EXPECT_NE (processor.getSourceBank (1), nullptr);

    // A reference to the tree's state member rather than a copy, so the last check below sees what
    // the second load of the plain block wrote.
    const auto& state = processor.getParameterTree().state;
    EXPECT_EQ (state.getProperty ("oscBWavetableId").toString(), "user:Late.wav");
    EXPECT_EQ (state.getProperty ("oscDWavetableId").toString(), "factory:core");
    EXPECT_EQ (processor.getSourceWavetableId (3), "factory:core");

    // Back to the first block: the source that played the new table returns to the core bank.
    statetest::load (processor, plain);
    EXPECT_EQ (processor.getSourceWavetableId (1), "factory:core");
    EXPECT_EQ (state.getProperty ("oscBWavetableId").toString(), "factory:core");
}

TEST (SourceWavetableHook, SettingAnUnloadableTableChangesNothing)
{
    VelmoraAudioProcessor processor;
    const auto bank = processor.getSourceBank (2);
    juce::String error;

    // A failed install has to leave the bank, the stored id and so the sound as they were. Only
    // the return value and the error text tell the caller.
    EXPECT_FALSE (processor.setSourceWavetable (2, "user:Gone.wav", error, true));
    EXPECT_TRUE (error.isNotEmpty());
    EXPECT_EQ (processor.getSourceBank (2), bank);
    EXPECT_EQ (processor.getParameterTree().state.getProperty ("oscCWavetableId").toString(), "factory:core");
}

TEST (SourceWavetableHook, RandomiserReplacesOneTableOnlyWhenEnabled)
{
    VelmoraAudioProcessor processor;
    // When disabled, even a probability of 1 replaces nothing, and the result is a count of
    // replaced tables, here 0.
    EXPECT_EQ (processor.randomiseSourceWavetables (1234, 1.0f, false), 0);
    for (int s = 0; s < 4; ++s)
        EXPECT_EQ (processor.getSourceWavetableId (s), "factory:core");

    // The factory tables give the randomiser plenty of plain tables to choose from.
    ASSERT_EQ (processor.randomiseSourceWavetables (1234, 1.0f, true), 1);
    // Counted again from the ids in use, so the returned count is compared with what really
    // changed.
    int replaced = 0;
    for (int s = 0; s < 4; ++s)
        replaced += processor.getSourceWavetableId (s) != "factory:core" ? 1 : 0;
    EXPECT_EQ (replaced, 1);
}

//==============================================================================
// The randomiser's choices, with a candidate list of our own.

RandomiserSources wavetableSources (float gainDb = -6.0f)
{
    // Four enabled sources of equal gain that play the core bank: each test starts from here and
    // alters only the fields its rule depends on.
    RandomiserSources sources;
    for (auto& source : sources)
    {
        source.enabled = true;
        source.gainDb = gainDb;
        source.currentId = "factory:core";
    }
    return sources;
}

// The first entry is the table the sources already play, which leaves three real choices for each
// source.
const juce::StringArray kCandidates{ "factory:core", "user:a.wav", "user:b.wav", "user:c.wav" };

/** Records every attempted install; accepts all of them unless told otherwise. */
struct InstallLog
{
    std::vector<std::pair<int, juce::String>> attempts;
    bool accept = true;

    InstallWavetable callback()
    {
        // The lambda holds a pointer to this log, so the log must outlive the callback. It reads
        // the flag at each call, and a later change of the flag takes effect.
        return [this] (int source, const juce::String& id)
        {
            attempts.emplace_back (source, id);
            return accept;
        };
    }
};

TEST (WavetableRandomiser, XorshiftStepMatchesItsDefinition)
{
    // Shifts of 13, 17 and 5 give this value: 1 becomes 8193, the right shift adds nothing, and
    // 8193 xor 262176 is 270369.
    EXPECT_EQ (advanceXorshift (1u), 270369u);
    EXPECT_EQ (advanceXorshift (advanceXorshift (1u)), 67634689u);
}

TEST (WavetableRandomiser, SeedZeroChoosesLikeTheGoldenRatioSeed)
{
    // Zero is a fixed point of xorshift, since shifting and xoring zero gives zero again, so seed
    // 0 needs a replacement. Both the chosen source and the attempts must match.
    InstallLog zero, golden;
    const auto sources = wavetableSources();
    const int a = randomiseOneSource (0u, 0.7f, sources, kCandidates, zero.callback());
    const int b = randomiseOneSource (kZeroSeedReplacement, 0.7f, sources, kCandidates, golden.callback());

    EXPECT_EQ (a, b);
    EXPECT_EQ (zero.attempts, golden.attempts);
}

TEST (WavetableRandomiser, IsDeterministicAndSpreadsOverSeeds)
{
    std::set<int> changedSources;
    std::set<juce::String> chosenIds;

    for (uint32_t seed = 1; seed <= 64; ++seed)
    {
        InstallLog first, second;
        const int a = randomiseOneSource (seed, 1.0f, wavetableSources(), kCandidates, first.callback());
        const int b = randomiseOneSource (seed, 1.0f, wavetableSources(), kCandidates, second.callback());
        ASSERT_EQ (a, b) << seed;
        ASSERT_EQ (first.attempts, second.attempts) << seed;
        // The log accepts the first table offered, so one attempt is also the whole run.
        ASSERT_EQ (first.attempts.size(), 1u) << seed;
        EXPECT_NE (first.attempts[0].second, "factory:core") << "never the table the source already plays";
        changedSources.insert (a);
        chosenIds.insert (first.attempts[0].second);
    }

    EXPECT_EQ (changedSources.count (0), 0u) << "source 0 is the loudest of equal gains";
    // With source 0 kept, sources 1 to 3 remain, and with the core bank left out, three tables
    // remain. The 64 seeds together must reach each of them.
    EXPECT_EQ (changedSources.size(), 3u);
    EXPECT_EQ (chosenIds.size(), 3u);
}

TEST (WavetableRandomiser, KeepsTheLoudestSourceOfTwo)
{
    auto sources = wavetableSources();
    // Only sources 1 and 2 are left, with equal gains. The tie goes to the lower index, so 1
    // counts as the loudest and 2 is the one that may change, whatever the seed.
    sources[0].enabled = false;
    sources[3].enabled = false;

    for (uint32_t seed : { 1u, 2u, 3u, 99u, 12345u })
    {
        InstallLog log;
        EXPECT_EQ (randomiseOneSource (seed, 1.0f, sources, kCandidates, log.callback()), 2) << seed;
    }
}

TEST (WavetableRandomiser, SkipsSourcesThatMayNotChange)
{
    auto sources = wavetableSources();
    // Source 0 is kept as the loudest, and each of the other three is ruled out by a different
    // field: its engine, its bank's spectral frames or its very low gain. With nobody left the
    // install callback isn't called.
    sources[1].engine = 3;
    sources[2].bankHasSpectralFrames = true;
    sources[3].gainDb = -100.0f;

    InstallLog log;
    EXPECT_EQ (randomiseOneSource (77u, 1.0f, sources, kCandidates, log.callback()), -1);
    EXPECT_TRUE (log.attempts.empty());

    RandomiserSources allDisabled = wavetableSources();
    for (auto& source : allDisabled)
        source.enabled = false;

    // With no enabled source there is no loudest one, and -1 stands for none in both functions.
    EXPECT_EQ (findLoudestSource (allDisabled), -1);
    EXPECT_EQ (randomiseOneSource (77u, 1.0f, allDisabled, kCandidates, log.callback()), -1);
}

TEST (WavetableRandomiser, ProbabilityZeroChangesNothingAndFailedInstallsTryTheNextTable)
{
    InstallLog log;
    EXPECT_EQ (randomiseOneSource (5u, 0.0f, wavetableSources(), kCandidates, log.callback()), -1);
    EXPECT_TRUE (log.attempts.empty());

    // The attempts are still empty at this point, so the nine counted below all come from the
    // refusing run.
    log.accept = false;
    EXPECT_EQ (randomiseOneSource (5u, 1.0f, wavetableSources(), kCandidates, log.callback()), -1);
    EXPECT_EQ (log.attempts.size(), 3u * 3u) << "each of three sources tries the three other tables";

    // The only candidate is the table already playing, so there is nothing to install.
    EXPECT_EQ (randomiseOneSource (5u, 1.0f, wavetableSources(), { "factory:core" }, log.callback()), -1);
}

} // namespace
