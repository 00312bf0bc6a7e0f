// The user impulse library: import, listing, resolution of stored ids
// (legacy aliases included), the slot readers and caption, and every kind of
// bad input with real files.

#include "ImpulseTestSupport.h"

#include "fx/rack/ImpulseFileReader.h"
#include "fx/rack/VelmoraImportedImpulse.h"
#include "processor/ImpulseResolution.h"

#include <gtest/gtest.h>

#include <limits>
#include <unistd.h>

namespace
{

using namespace impulsetest;

// The refusal given before a file's content matters: wrong slot, wrong extension, too large or not
// there. A file that passes those checks but cannot be used as an impulse gets
// impulsetext::unsupportedFile instead.
constexpr const char* importRefused = "Select a convolution slot and a WAV, FLAC or AIFF file (up to 32 MiB).";

// Follows one slot through a first import, a repeat, a different file and an undo. The steps build
// on each other, since the scale set by hand after the first import is what the repeat must keep,
// the second file must drop and the undo must bring back.
TEST (ImpulseLibrary, ImportNamesTheCopyByItsDigestAndCopiesItOnce)
{
    ConvolutionRig r;
    const auto source = r.wav ("Hall.WAV");
    juce::String error;
    ASSERT_TRUE (r.processor().importImpulseResponse (0, source, error)) << error;

    // The digest covers the file's bytes and the extension is put in lower case, so Hall.WAV is
    // stored under a name ending in -Hall.wav.
    const auto name = sha256Of (source) + "-Hall.wav";
    EXPECT_EQ (r.processor().getFxSlotImpulseId (0), name);
    EXPECT_EQ (r.processor().getUndoManager().getUndoDescription(), "Import impulse response");
    ASSERT_TRUE (r.library().getChildFile (name).existsAsFile());
    EXPECT_EQ (sha256Of (r.library().getChildFile (name)), sha256Of (source)) << "byte for byte";
    EXPECT_NE (r.processor().getSlotImpulse (0), nullptr);
    EXPECT_EQ (r.processor().describeFxSlotImpulse (0), "Hall.wav");

    // The same file again keeps the slot's scale and the one copy.
    r.rack().setProperty ("impulseScale1", 0.5, nullptr);
    ASSERT_TRUE (r.processor().importImpulseResponse (0, source, error)) << error;
    // Property names count slots from 1 while the processor's methods count from 0, so
    // impulseScale1 belongs to slot 0.
    EXPECT_EQ ((double) r.rack().getProperty ("impulseScale1"), 0.5);
    // Equal bytes give an equal digest and so the same name, which is why no second copy appears.
    EXPECT_EQ (r.library().getNumberOfChildFiles (juce::File::findFiles), 1);
    EXPECT_EQ (r.processor().describeFxSlotImpulse (0), "Hall.wav  /  50.0% length");

    // Another file starts at full length.
    ASSERT_TRUE (r.processor().importImpulseResponse (0, r.wav ("Plate.wav", 1), error));
    // The property is removed, not set to 1; a missing scale means full length.
    EXPECT_FALSE (r.rack().hasProperty ("impulseScale1"));
    EXPECT_EQ (r.library().getNumberOfChildFiles (juce::File::findFiles), 2);
    // The slot now holds the Plate copy, so this expects Hall before Plate, in title order and not
    // in digest order.
    EXPECT_EQ (r.processor().listUserImpulses(), juce::StringArray (name, r.processor().getFxSlotImpulseId (0)));

    // Undo gives the slot its previous impulse back once the mirrors are refreshed.
    r.processor().getUndoManager().undo();
    r.processor().refreshStateMirrors();
    EXPECT_EQ (r.processor().getFxSlotImpulseId (0), name);
    EXPECT_EQ (r.processor().describeFxSlotImpulse (0), "Hall.wav  /  50.0% length");
}

// The title is 14 times 10 characters plus the extension, 144 in all. A library name has at most
// 128: 64 for the digest, 1 for the dash and 63 for the title, so 59 characters of the title
// survive in front of .wav.
TEST (ImpulseLibrary, ALongTitleIsCutSoThatTheNameStaysALibraryName)
{
    ConvolutionRig r;
    const auto source = r.wav (juce::String::repeatedString ("Long Hall ", 14) + ".wav");
    juce::String error;
    ASSERT_TRUE (r.processor().importImpulseResponse (0, source, error)) << error;
    const auto id = r.processor().getFxSlotImpulseId (0);
    EXPECT_EQ (id.length(), 128);
    EXPECT_TRUE (id.endsWith (".wav"));
    EXPECT_TRUE (velmor::isValidImpulseFileName (id));
}

/** A file for the bad-input table, made in `folder`. */
using FileMaker = juce::File (*) (ConvolutionRig&);

// The row holds a function instead of a file because the file has to be made in the rig's own
// folder, which exists only while the test runs.
struct BadImport
{
    const char* what;
    FileMaker make;
    const char* error;
};

class RefusedImport : public testing::TestWithParam<BadImport>
{
};

// Each refused import leaves the slot's state, its played object and the library as they were.
TEST_P (RefusedImport, ExplainsAndChangesNothing)
{
    ConvolutionRig r;
    juce::String error;
    // Gives the slot a factory impulse first, so that there is an id, an object and an undo entry
    // that a refused import could wrongly replace.
    ASSERT_TRUE (r.processor().selectImpulseResponse (0, closeBooth, error)) << error;
    const auto before = r.processor().getSlotImpulse (0);
    const auto undoDescription = r.processor().getUndoManager().getUndoDescription();

    const auto file = GetParam().make (r);
    EXPECT_FALSE (r.processor().importImpulseResponse (0, file, error));
    EXPECT_EQ (error, GetParam().error);
    EXPECT_EQ (r.processor().getFxSlotImpulseId (0), closeBooth);
    // Compares the object itself: a reload of the same impulse would be a different object and
    // would fail here.
    EXPECT_EQ (r.processor().getSlotImpulse (0), before);
    EXPECT_EQ (r.processor().getUndoManager().getUndoDescription(), undoDescription);
    // Counts folders as well as files, so a half-made copy or a leftover directory would show up.
    EXPECT_EQ (r.library().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
}

// The extension passes, so the refusal has to come from reading the content.
juce::File nonAudioWav (ConvolutionRig& r)
{
    const auto file = r.incoming.child ("Noise.wav");
    file.replaceWithText ("This is not a sound file at all, only words.");
    return file;
}

juce::File threeChannels (ConvolutionRig& r)
{
    return r.wav ("Three.wav", 3);
}
// 13 times 44100 is 573300 frames, one second more than the 12 seconds accepted further down.
juce::File thirteenSeconds (ConvolutionRig& r)
{
    return r.wav ("Long.wav", 1, 13 * 44100, 44100.0);
}
// Refused by its extension, with the general message, so the content plays no part.
juce::File mp3 (ConvolutionRig& r)
{
    const auto file = r.incoming.child ("Song.mp3");
    file.replaceWithText ("ID3");
    return file;
}

juce::File overThirtyTwoMebibytes (ConvolutionRig& r)
{
    // A valid sound file with 32 MiB and one byte of trailing data (made sparse).
    const auto file = r.wav ("Huge.wav", 1);
    // The size becomes 33554433 bytes, one more than the limit. EXPECT is used because the ASSERT
    // macros return without a value and cannot stand in a function that returns a file.
    EXPECT_EQ (::truncate (file.getFullPathName().toRawUTF8(), 32 * 1024 * 1024 + 1), 0);
    return file;
}

// Only names the file and never creates it.
juce::File missingFile (ConvolutionRig& r)
{
    return r.incoming.child ("Nowhere.wav");
}

// The first three rows reach the reader and fail there; the last three are stopped before it. The
// two messages tell these stages apart.
INSTANTIATE_TEST_SUITE_P (
    ImpulseLibrary,
    RefusedImport,
    testing::Values (BadImport{ "not audio", nonAudioWav, velmor::impulsetext::unsupportedFile },
                     BadImport{ "three channels", threeChannels, velmor::impulsetext::unsupportedFile },
                     BadImport{ "13 s at 44.1 kHz", thirteenSeconds, velmor::impulsetext::unsupportedFile },
                     BadImport{ "an MP3", mp3, importRefused },
                     BadImport{ "over 32 MiB", overThirtyTwoMebibytes, importRefused },
                     BadImport{ "no file", missingFile, importRefused }));

// Import and selection refuse a wrong slot type with different messages. Slot index 16 is one past
// the last slot, 15, and must be refused like a slot of the wrong type.
TEST (ImpulseLibrary, OnlyAConvolutionSlotTakesAnImpulse)
{
    ConvolutionRig r;
    juce::String error;
    r.rig.setPlain ("fxSlot1TypeCode", 15.0f); // Space Reverb
    EXPECT_FALSE (r.processor().importImpulseResponse (0, r.wav ("Hall.wav"), error));
    EXPECT_EQ (error, importRefused);
    EXPECT_FALSE (r.processor().selectImpulseResponse (0, concertHall, error));
    EXPECT_EQ (error, "Select a Convolution Reverb slot.");
    EXPECT_FALSE (r.processor().importImpulseResponse (16, r.wav ("Hall.wav"), error));
    EXPECT_EQ (error, importRefused);
}

// 96000 frames at 8000 Hz last exactly 12 seconds, which shows that the limit is in seconds, that
// it includes its end and that a low sample rate is no obstacle.
TEST (ImpulseLibrary, TwelveSecondsAtEightKilohertzIsAccepted)
{
    ConvolutionRig r;
    juce::String error;
    ASSERT_TRUE (r.processor().importImpulseResponse (0, r.wav ("Slow.wav", 1, 96000, 8000.0), error)) << error;
    EXPECT_TRUE (r.processor().getSlotImpulse (0)->hasTail());
}

// Reads the loaded response back by sending a unit impulse through the object: the output is then
// the response itself, delayed by the latency. The file's rate equals the playing rate and the
// scale is 1, so the samples can be compared one by one.
TEST (ImpulseLibrary, NonFiniteSamplesLoadAsSilence)
{
    velmor::test::TemporaryFolder folder;
    const auto file = folder.child ("Broken.wav");
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    ASSERT_TRUE (velmor::test::writeWav (file, { { 1.0f, nan, 0.5f, inf, -inf, 0.25f } }, 48000.0));

    juce::String error;
    auto object = velmor::loadImpulseFile (file, 48000.0, 1.0, error, false, nullptr);
    ASSERT_NE (object, nullptr) << error;

    // The NaN and both infinities, at positions 1, 3 and 4, become 0 while their neighbours keep
    // their values.
    const float expected[] = { 1.0f, 0.0f, 0.5f, 0.0f, 0.0f, 0.25f };
    for (int n = 0; n < 140; ++n)
    {
        // A 1 at the first sample and 0 from then on; process replaces l and r with the output.
        float l = n == 0 ? 1.0f : 0.0f, r = l;
        object->process (0, l, r);
        // Position within the response. It is negative until the latency has passed, and the range
        // check below keeps it from indexing outside the six expected values.
        const int k = n - velmor::ImpulseReverb::latencySamples;
        EXPECT_NEAR (l, k >= 0 && k < 6 ? expected[k] : 0.0f, 1.0e-6) << n;
    }
}

// An id that breaks the naming rule, as a saved state could contain it.
struct BadId
{
    const char* what;
    juce::String id;
};

class RefusedStateId : public testing::TestWithParam<BadId>
{
};

// Writes the id straight into the rack's state, past the checks of import and selection, and then
// syncs, because the slot's object is only looked up at that point. The same id is resolved
// directly afterwards to see the error text.
TEST_P (RefusedStateId, ResolvesToNothingWithTheLibraryMessage)
{
    ConvolutionRig r;
    r.rack().setProperty ("impulseId1", GetParam().id, nullptr);
    r.processor().syncSlotImpulses (r.rack());
    EXPECT_EQ (r.processor().getSlotImpulse (0), nullptr);
    EXPECT_TRUE (r.processor().describeFxSlotImpulse (0).startsWith ("Missing IR: "));

    juce::String error;
    EXPECT_EQ (VelmoraAudioProcessor::resolveImpulse (r.library(), GetParam().id, 48000.0, 1.0, error, false, nullptr),
               nullptr);
    EXPECT_EQ (error, "Choose an impulse response from the library.");
}

// The digest must be in lower case and factory ids match letter for letter. For the 140
// characters, 65 go to the digest and dash and 75 to the title, which is over the limit of 128.
INSTANTIATE_TEST_SUITE_P (ImpulseLibrary,
                          RefusedStateId,
                          testing::Values (BadId{ "a path", "../x.wav" },
                                           BadId{ "an upper-case digest", userName ("Hall.wav", 'A') },
                                           BadId{ "140 characters",
                                                  userName (juce::String::repeatedString ("x", 71) + ".wav") },
                                           BadId{ "a factory id in other letter case", "factory:ir:v1:Concert-Hall" }));

// Here the id is well formed and only the file is absent. The caption therefore shows the title
// without its digest, and the error is the one for an unusable file, not the one for a bad id.
TEST (ImpulseLibrary, AMissingLibraryFileLeavesTheSlotWithoutAnObject)
{
    ConvolutionRig r;
    r.rack().setProperty ("impulseId1", userName ("Gone.wav"), nullptr);
    r.processor().syncSlotImpulses (r.rack());
    EXPECT_EQ (r.processor().describeFxSlotImpulse (0), "Missing IR: Gone.wav");

    juce::String error;
    VelmoraAudioProcessor::resolveImpulse (r.library(), userName ("Gone.wav"), 48000.0, 1.0, error, false, nullptr);
    EXPECT_EQ (error, velmor::impulsetext::unsupportedFile);
}

// The titles sort without regard to case and by number, so a comes before B 9, and B 9 before b
// 10. The digests run the other way, 3, 2, 1, so sorting by the whole name would fail. Writing a
// plain x into the files shows that the listing goes by name and does not open them.
TEST (ImpulseLibrary, TheListingFollowsTheNameRuleAndSortsByTitle)
{
    ConvolutionRig r;
    EXPECT_TRUE (r.processor().listUserImpulses().isEmpty()) << "no folder yet";

    r.library().createDirectory();
    for (const auto& name : { userName ("b 10.wav", '1'),
                              userName ("B 9.WAV", '2'),
                              userName ("a.flac", '3'),
                              juce::String ("notvalid.wav"),
                              userName ("x.mp3", '4') })
        r.library().getChildFile (name).replaceWithText ("x");
    // A valid name is not enough: a folder that carries one must be left out.
    r.library().getChildFile (userName ("folder.wav", '5')).createDirectory();

    const juce::StringArray expected{ userName ("a.flac", '3'), userName ("B 9.WAV", '2'), userName ("b 10.wav", '1') };
    EXPECT_EQ (r.processor().listUserImpulses(), expected);
}

// An empty id or a void scale means that the property is not set at all, which differs from
// setting it to an empty value.
struct CaptionCase
{
    const char* what;
    juce::String id;
    juce::var scale;
    const char* caption;
};

class SlotCaption : public testing::TestWithParam<CaptionCase>
{
};

TEST_P (SlotCaption, NamesTheImpulseAndAShortenedLength)
{
    ConvolutionRig r;
    if (GetParam().id.isNotEmpty())
        r.rack().setProperty ("impulseId1", GetParam().id, nullptr);
    if (!GetParam().scale.isVoid())
        r.rack().setProperty ("impulseScale1", GetParam().scale, nullptr);
    r.processor().syncSlotImpulses (r.rack());
    EXPECT_EQ (r.processor().describeFxSlotImpulse (0), GetParam().caption);
}

// A length appears only below full size: 0.5 reads 50.0%, while 1.0 and 2.0 add nothing. An id
// without a digest, such as mystery, is shown whole.
INSTANTIATE_TEST_SUITE_P (ImpulseLibrary,
                          SlotCaption,
                          testing::Values (CaptionCase{ "none", {}, {}, "Choose an impulse response" },
                                           CaptionCase{ "factory", concertHall, {}, "Concert Hall" },
                                           CaptionCase{
                                               "half length", concertHall, 0.5, "Concert Hall  /  50.0% length" },
                                           CaptionCase{ "full length", concertHall, 1.0, "Concert Hall" },
                                           CaptionCase{ "a scale above 1", concertHall, 2.0, "Concert Hall" },
                                           CaptionCase{ "not resolvable", "mystery", {}, "Missing IR: mystery" }));

TEST (ImpulseLibrary, SlotReadersGiveTheStoredSettings)
{
    ConvolutionRig r;
    // A ValueTree is a handle to shared data, so changes made through this copy reach the
    // processor's rack. The readers see them without a call to syncSlotImpulses.
    auto rack = r.rack();
    EXPECT_EQ (r.processor().getFxSlotImpulseId (0), "");
    EXPECT_FALSE (r.processor().getFxSlotImpulsePeakNormalise (0));

    rack.setProperty ("impulsePeakV881", true, nullptr);
    rack.setProperty ("impulseDesignV911", true, nullptr);
    rack.setProperty ("impulseMinimumV911", true, nullptr);
    rack.setProperty ("impulseDecayV911", 1.5, nullptr);
    EXPECT_TRUE (r.processor().getFxSlotImpulsePeakNormalise (0));

    // With the design switched on, size is not simply the scale times 100: 0.2 gives 10%, 1 gives
    // 100% and 5 gives 1000%. A scale of 9 is held at the value for 5.
    for (const auto& [scale, percent] : { std::pair{ 0.2, 10.0 }, { 1.0, 100.0 }, { 5.0, 1000.0 }, { 9.0, 1000.0 } })
    {
        rack.setProperty ("impulseScale1", scale, nullptr);
        const auto design = r.processor().getFxSlotImpulseDesign (0);
        EXPECT_NEAR (design.sizePercent, percent, 1.0e-9) << scale;
        EXPECT_TRUE (design.designEnabled && design.minimumPhase);
        EXPECT_EQ (design.decaySeconds, 1.5);
    }

    // With the design off, size is the scale times 100, kept between 5 and 100: 0.5 gives 50, 3.0
    // is cut to 100 and 0.01 is raised from 1 to 5.
    rack.setProperty ("impulseDesignV911", false, nullptr);
    for (const auto& [scale, percent] : { std::pair{ 0.5, 50.0 }, { 3.0, 100.0 }, { 0.01, 5.0 } })
    {
        rack.setProperty ("impulseScale1", scale, nullptr);
        EXPECT_NEAR (r.processor().getFxSlotImpulseDesign (0).sizePercent, percent, 1.0e-9) << scale;
    }
}

//==============================================================================
/** A factory banks folder with its "Impulses" and a manifest. */
struct BanksFolder
{
    velmor::test::TemporaryFolder root;
    velmor::test::TemporaryFolder user;

    juce::File folder() const { return root.get(); }
    juce::File manifest() const { return root.child ("manifest.json"); }

    /** A response file in the banks' "Impulses": `samples` long, so the chosen one shows in the object. */
    void addImpulse (const juce::String& name, int samples) const
    {
        root.child ("Impulses").createDirectory();
        // Written at 48 kHz, the rate that resolve asks for, so resampling cannot change the
        // length that tells the files apart.
        velmor::test::writeWav (
            root.child ("Impulses").getChildFile (name), { std::vector<float> ((size_t) samples, 0.1f) }, 48000.0);
    }

    // Calls the resolver without a processor, with the user folder and the banks as separate
    // places to look. The error text is dropped; callers judge by the object.
    std::shared_ptr<VelmoraImportedImpulse> resolve (const juce::String& id) const
    {
        juce::String error;
        return velmor::resolveImpulseFrom (user.get(), folder(), id, 48000.0, 1.0, error, false, nullptr);
    }
};

// The legacy file is short and the alias target long, so hasTail reveals which of the two was
// loaded: false for 2000 samples, true for 20000.
const juce::String legacyId = userName ("KQ Room Wide.wav", 'c');
const juce::String aliasTarget = userName ("Wide Hall.wav", 'd');
constexpr int ownLength = 2000;    // head only
constexpr int aliasLength = 20000; // with a tail

// The banks hold a file under the legacy id as well, so the alias has to win over a file that
// could have been loaded.
TEST (ImpulseAliases, ALegacyIdFindsItsAliasInTheFactoryBanks)
{
    BanksFolder banks;
    banks.addImpulse (legacyId, ownLength);
    banks.addImpulse (aliasTarget, aliasLength);
    banks.manifest().replaceWithText ("{ \"impulseAliases\": { \"" + legacyId + "\": \"" + aliasTarget + "\" } }");

    const auto object = banks.resolve (legacyId);
    ASSERT_NE (object, nullptr);
    EXPECT_TRUE (object->hasTail()) << "the alias's file";

    // A user file of that name comes first.
    velmor::test::writeWav (banks.user.child (legacyId), { std::vector<float> (ownLength, 0.1f) }, 48000.0);
    // The user's file is the short one, so the missing tail shows that the alias was passed over.
    EXPECT_FALSE (banks.resolve (legacyId)->hasTail());
}

// The text comes from a function, so the 5 MB manifest is built only when its test runs.
struct BadManifest
{
    const char* what;
    juce::String (*text)();
};

class IgnoredAlias : public testing::TestWithParam<BadManifest>
{
};

// A manifest that cannot be used must not make the id fail: the short file under its own name
// still loads.
TEST_P (IgnoredAlias, TheLegacyIdIsLookedUpUnderItsOwnName)
{
    BanksFolder banks;
    banks.addImpulse (legacyId, ownLength);
    banks.addImpulse (aliasTarget, aliasLength);
    banks.manifest().replaceWithText (GetParam().text());

    const auto object = banks.resolve (legacyId);
    ASSERT_NE (object, nullptr) << GetParam().what;
    EXPECT_FALSE (object->hasTail()) << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P (
    ImpulseAliases,
    IgnoredAlias,
    testing::Values (
        BadManifest{ "broken JSON", [] { return juce::String ("{ \"impulseAliases\": { \"") + legacyId; } },
        BadManifest{ "an alias that is a path",
                     [] { return "{ \"impulseAliases\": { \"" + legacyId + "\": \"../x.wav\" } }"; } },
        BadManifest{ "aliases as a list", [] { return "{ \"impulseAliases\": [ \"" + aliasTarget + "\" ] }"; } },
        BadManifest{ "a 5 MB manifest",
                     []
                     {
                         // The alias behind the padding is well formed, so only the size of 5
                         // million characters can be the reason for ignoring it.
                         return "{ \"padding\": \"" + juce::String::repeatedString ("x", 5 * 1000 * 1000) +
                                "\", \"impulseAliases\": { \"" + legacyId + "\": \"" + aliasTarget + "\" } }";
                     } }));

// Resolving with the first manifest comes before rewriting it, so a remembered copy of the old
// content would make the last check fail.
TEST (ImpulseAliases, OnlyLegacyTitlesAreRedirectedAndAChangedManifestIsReadAgain)
{
    BanksFolder banks;
    const auto plainId = userName ("Wide.wav", 'e');
    banks.addImpulse (plainId, ownLength);
    banks.addImpulse (legacyId, ownLength);
    banks.addImpulse (aliasTarget, aliasLength);
    banks.manifest().replaceWithText ("{ \"impulseAliases\": { \"" + plainId + "\": \"" + aliasTarget + "\" } }");
    EXPECT_FALSE (banks.resolve (plainId)->hasTail()) << "not a legacy title: no alias";
    EXPECT_FALSE (banks.resolve (legacyId)->hasTail()) << "no alias for it yet";

    // The entry x has a number where a name belongs; it must not spoil the valid alias beside it.
    banks.manifest().replaceWithText ("{ \"impulseAliases\": { \"" + legacyId + "\": \"" + aliasTarget +
                                      "\", \"x\": 1 } }");
    EXPECT_TRUE (banks.resolve (legacyId)->hasTail());
}

} // namespace
