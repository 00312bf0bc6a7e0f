/*
 * Checks the cache of raw parameter value pointers from three sides: no entry is null, chosen
 * entries point at the value that the parameter tree holds for their id, and a host write shows
 * through a cached pointer. These tests read one processor built for the suite, so a test that
 * changes a parameter has to put it back. The parameterised part at the end needs no processor: it
 * builds an index map over a layout, resolves the cache once by id as the reference, then twice by
 * layout position, and compares the results byte for byte.
 */
#include "fx/rack/FxTypeCatalogue.h"
#include "parameters/ParameterLayout.h"
#include "processor/ParameterIndexMap.h"
#include "processor/ParameterValuePositions.h"
#include "processor/VelmoraAudioProcessor.h"
#include "tests/support/AllocationGuard.h"
#include "tests/support/LayoutHarness.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>

namespace
{

using velmor::ParameterValueCache;
using velmor::ParameterValuePointer;

/** One processor for the whole suite: construction resolves thousands of ids. */
class ParameterValueCacheTest : public testing::Test
{
protected:
    // The suite owns this raw pointer from here until TearDownTestSuite, so no test may delete or
    // replace it.
    static void SetUpTestSuite() { processor = new VelmoraAudioProcessor(); }
    static void TearDownTestSuite()
    {
        delete processor;
        processor = nullptr;
    }

    static const ParameterValueCache& cache() { return processor->getParameterValueCache(); }

    static VelmoraAudioProcessor* processor;
};

VelmoraAudioProcessor* ParameterValueCacheTest::processor = nullptr;

/** Counts the null entries of a record that holds only value pointers. */
template <typename PointerRecord>
int countNullPointers (const PointerRecord& record)
{
    // The record is read as a plain row of pointers: 40 bytes with 8-byte pointers give a count of
    // 5. The assertion rejects sizes that do not divide evenly, but a non-pointer member as large
    // as a pointer would pass and be counted as an entry, so pass in pure pointer records.
    static_assert (sizeof (PointerRecord) % sizeof (ParameterValuePointer) == 0);
    constexpr size_t count = sizeof (PointerRecord) / sizeof (ParameterValuePointer);
    ParameterValuePointer pointers[count];
    // Copying the bytes into a real pointer array avoids reading the record's separate members
    // through a pointer of another type.
    std::memcpy (pointers, &record, sizeof (PointerRecord));

    int nulls = 0;
    for (auto* pointer : pointers)
        nulls += pointer == nullptr ? 1 : 0;
    return nulls;
}

TEST_F (ParameterValueCacheTest, EveryIdResolvesToALiveValue)
{
    // The missing ids are joined into the failure message, so a failed run names the ids that the
    // layout lacks.
    EXPECT_TRUE (cache().missingIds.isEmpty()) << cache().missingIds.joinIntoString (", ");
    EXPECT_GT (cache().resolvedCount, 15000); // the FX type tables alone hold more than 14,000
}

TEST_F (ParameterValueCacheTest, NoEntryOfTheUnitGroupsIsNull)
{
    const auto& c = cache();

    for (size_t i = 0; i < c.sources.size(); ++i)
        EXPECT_EQ (countNullPointers (c.sources[i]), 0) << "source " << i + 1;
    for (size_t i = 0; i < c.samplers.size(); ++i)
        EXPECT_EQ (countNullPointers (c.samplers[i]), 0) << "sampler " << i + 1;
    for (size_t i = 0; i < c.filters.size(); ++i)
        EXPECT_EQ (countNullPointers (c.filters[i]), 0) << "filter " << i + 1;
    for (size_t i = 0; i < c.lfos.size(); ++i)
        EXPECT_EQ (countNullPointers (c.lfos[i]), 0) << "LFO " << i + 1;
    // The label adds 2 because envelopes[0] is reported as ENV 2; the amp envelope is a record of
    // its own and is checked further down.
    for (size_t i = 0; i < c.envelopes.size(); ++i)
        EXPECT_EQ (countNullPointers (c.envelopes[i]), 0) << "ENV " << i + 2;
    for (size_t i = 0; i < c.msegs.size(); ++i)
        EXPECT_EQ (countNullPointers (c.msegs[i]), 0) << "MSEG " << i + 1;
    for (size_t i = 0; i < c.routes.size(); ++i)
        EXPECT_EQ (countNullPointers (c.routes[i]), 0) << "route " << i + 1;
    for (size_t i = 0; i < c.steps.size(); ++i)
        EXPECT_EQ (countNullPointers (c.steps[i]), 0) << "step " << i + 1;

    for (size_t i = 0; i < c.transferCurves.size(); ++i)
        EXPECT_EQ (countNullPointers (c.transferCurves[i]), 0) << "transfer curve " << i + 1;

    EXPECT_EQ (countNullPointers (c.legacyChain), 0);
    EXPECT_EQ (countNullPointers (c.envelopeFollowers), 0);
    EXPECT_EQ (countNullPointers (c.vectorMotion), 0);
    EXPECT_EQ (countNullPointers (c.audioGraph), 0);
    EXPECT_EQ (countNullPointers (c.global), 0);
    EXPECT_EQ (countNullPointers (c.ampEnvelope), 0);
    EXPECT_EQ (countNullPointers (c.sharedFm), 0);
    EXPECT_EQ (countNullPointers (c.macros), 0);
    EXPECT_EQ (countNullPointers (c.macroControllers), 0);
}

// The null count covers the whole record, nested graphic frames included, because
// countNullPointers takes the number of entries from the record's size.
TEST_F (ParameterValueCacheTest, FilterBindingsOfFiltersThreeAndFourHoldAll224Pointers)
{
    for (size_t f = 0; f < 2; ++f)
        EXPECT_EQ (countNullPointers (cache().filter34[f]), 0) << "filter " << f + 3;
}

TEST_F (ParameterValueCacheTest, FilterBindingEntriesPointAtTheirOwnFilter)
{
    auto& tree = processor->getParameterTree();
    // Index 0 is filter 3, so index 1 is filter 4. Comparing addresses rather than values catches
    // an entry bound to another filter whose parameter happens to hold the same number.
    const auto& record = cache().filter34[1];

    // The ids of one record do not share a prefix: entries 0 and 2 belong to "sourceFilter4" ids,
    // the later ones to "filter4" ids.
    EXPECT_EQ (record.at (0), tree.getRawParameterValue ("sourceFilter4Mode"));
    EXPECT_EQ (record.at (2), tree.getRawParameterValue ("sourceFilter4Resonance"));
    EXPECT_EQ (record.at (velmor::FilterBindingRecord::indexOf ("ModelV4")),
               tree.getRawParameterValue ("filter4ModelV4"));
    EXPECT_EQ (record.at (91), tree.getRawParameterValue ("filter4ReverbP3V226"));
    // Indices count from 0 and ids from 1, so frames[3].nodes[7] is Frame4Node8, and field 3 of a
    // node is its Kind.
    EXPECT_EQ (record.frames[3].nodes[7][3], tree.getRawParameterValue ("filter4GraphicFrame4Node8KindV166"));
}

TEST_F (ParameterValueCacheTest, FilterBindingsOfFiltersOneAndTwoPointAtTheirOwnIds)
{
    auto& tree = processor->getParameterTree();
    for (size_t f = 0; f < 2; ++f)
        EXPECT_EQ (countNullPointers (cache().filter12[f]), 0) << "filter " << f + 1;

    // Filter 1 keeps the unnumbered ids of the oldest layout; filter 2 its numbered ones.
    const auto& first = cache().filter12[0];
    EXPECT_EQ (first.at (0), tree.getRawParameterValue ("filterMode"));
    EXPECT_EQ (first.at (1), tree.getRawParameterValue ("filterCutoffHz"));
    EXPECT_EQ (first.at (velmor::FilterBindingRecord::indexOf ("KeyTracking")),
               tree.getRawParameterValue ("filterKeyTracking"));
    EXPECT_EQ (first.at (velmor::FilterBindingRecord::indexOf ("Mix")), tree.getRawParameterValue ("filter1Mix"));
    const auto& second = cache().filter12[1];
    EXPECT_EQ (second.at (2), tree.getRawParameterValue ("filter2Resonance"));
    EXPECT_EQ (second.at (velmor::FilterBindingRecord::indexOf ("LoopDriveV36")),
               tree.getRawParameterValue ("filter2LoopDriveV36"));
    EXPECT_EQ (second.frames[0].gain, tree.getRawParameterValue ("filter2GraphicFrame1GainV164"));
}

TEST_F (ParameterValueCacheTest, CircuitAndStructureEntriesPointAtTheirOwnSource)
{
    auto& tree = processor->getParameterTree();
    // Index 2 is the third source, whose ids begin with "osc3". The first and last entry of each
    // value table are compared, which exposes a shift by one: index 39 must be P40 and index 37
    // must be P38.
    const auto& source = cache().sources[2];

    EXPECT_EQ (source.waveCircuitValues[0], tree.getRawParameterValue ("osc3WaveCircuitP1V19"));
    EXPECT_EQ (source.waveCircuitValues[39], tree.getRawParameterValue ("osc3WaveCircuitP40V19"));
    EXPECT_EQ (source.partialStructureValues[0], tree.getRawParameterValue ("osc3PartialStructureP1V19"));
    EXPECT_EQ (source.partialStructureValues[37], tree.getRawParameterValue ("osc3PartialStructureP38V19"));
    EXPECT_EQ (source.overtoneDesignBankV94, tree.getRawParameterValue ("osc3OvertoneDesignBankV94"));
}

TEST_F (ParameterValueCacheTest, LfoCustomShapeEntriesFollowEachLfoGeneration)
{
    // Index 1 is LFO 2 and index 6 is LFO 7. Their ids differ in form ("lfo2CustomX32V2" against
    // "lfo7Y32V6"), yet both fill the same record: customPoints[point][0] is X, [1] is Y and [2]
    // is Curve.
    auto& tree = processor->getParameterTree();
    const auto& older = cache().lfos[1];
    const auto& newer = cache().lfos[6];

    EXPECT_EQ (older.customCount, tree.getRawParameterValue ("lfo2CustomCountV2"));
    EXPECT_EQ (older.customPoints[31][0], tree.getRawParameterValue ("lfo2CustomX32V2"));
    EXPECT_EQ (older.customPoints[0][2], tree.getRawParameterValue ("lfo2CustomCurve1V2"));
    EXPECT_EQ (newer.customCount, tree.getRawParameterValue ("lfo7CountV6"));
    EXPECT_EQ (newer.customPoints[31][1], tree.getRawParameterValue ("lfo7Y32V6"));
    EXPECT_EQ (newer.customPoints[0][2], tree.getRawParameterValue ("lfo7Curve1V6"));
}

TEST_F (ParameterValueCacheTest, FxTypeTablesFollowTheCatalogueCounts)
{
    for (const auto& slot : cache().fxSlots)
    {
        // These five are single members among others in the slot, so they are gathered into an
        // array, which holds nothing but pointers as countNullPointers requires.
        EXPECT_EQ (countNullPointers (std::array{ slot.type, slot.typeCode, slot.enabled, slot.mix, slot.mixLaw }), 0);

        for (const auto& table : slot.typeTables)
        {
            EXPECT_EQ (table.controlCount, velmor::getFxTypeInfo (table.typeId).controlCount) << table.typeId;
            EXPECT_NE (table.mode, nullptr) << table.typeId;
            // Type 33 is the one type without a sync parameter. Comparing two conditions checks
            // both directions: its pointer must be null, and that of each other type must not be.
            EXPECT_EQ (table.sync == nullptr, table.typeId == 33) << table.typeId;

            // Entries below the count must be bound and those from the count upwards must be null.
            // With a count of 3, controls[0] to controls[2] hold pointers and controls[3] onwards
            // hold none.
            for (int k = 0; k < ParameterValueCache::maxFxMainControls; ++k)
                EXPECT_EQ (table.controls[(size_t) k] != nullptr, k < table.controlCount)
                    << table.typeId << " P" << k + 1;
            for (int k = 0; k < ParameterValueCache::maxFxDetailControls; ++k)
                EXPECT_EQ (table.details[(size_t) k] != nullptr, k < table.detailCount)
                    << table.typeId << " D" << k + 1;
        }
    }
}

// Table indices run without gaps while type ids do not: tables 17 and 18 belong to types 31 and
// 33. A type without a table, such as 13 or 32, gives -1, which callers must test before using the
// result as an index.
TEST_F (ParameterValueCacheTest, TypeTableIndexAndTypeIdAreInverse)
{
    for (int table = 0; table < ParameterValueCache::fxTypeTableCount; ++table)
        EXPECT_EQ (ParameterValueCache::fxTableOfType (ParameterValueCache::fxTypeOfTable (table)), table);

    EXPECT_EQ (ParameterValueCache::fxTableOfType (32), -1);
    EXPECT_EQ (ParameterValueCache::fxTableOfType (13), -1);
    EXPECT_EQ (ParameterValueCache::fxTypeOfTable (17), 31);
    EXPECT_EQ (ParameterValueCache::fxTypeOfTable (18), 33);
}

TEST_F (ParameterValueCacheTest, AHostWriteIsSeenThroughTheCachedPointer)
{
    auto* parameter = processor->getParameterTree().getParameter ("filter2CutoffHz");
    ASSERT_NE (parameter, nullptr);
    // The processor is shared by the suite, so the old normalised value is kept and written back
    // at the end. The check in between is an EXPECT, which does not leave the test on failure, so
    // the write-back still runs.
    const float before = parameter->getValue();

    parameter->setValueNotifyingHost (0.25f);
    // The host writes a normalised value from 0 to 1, but the cached pointer reads the plain one,
    // so 0.25 has to be converted through the parameter's range before comparing.
    EXPECT_FLOAT_EQ (velmor::readValue (cache().filters[1].cutoffHz), parameter->convertFrom0to1 (0.25f));

    parameter->setValueNotifyingHost (before);
}

//==============================================================================
// Through layout positions the cache gets the entries, missing ids and count
// of a resolve by id, byte for byte, whether the layout's positions are found
// anew or taken from the layout resolved before.

struct PositionCase
{
    // Becomes the last part of the test's name, so it must be unique among the cases and hold just
    // letters, digits or underscores.
    const char* name;
    /** Changes the list the index map is built from (the tree keeps the whole layout). */
    std::function<void (juce::Array<juce::AudioProcessorParameter*>&)> alterList;
    /** An id whose position gets no live value, or null. */
    const char* unboundId = nullptr;
};

class ResolveByLayoutPosition : public testing::TestWithParam<PositionCase>
{
protected:
    /** The whole layout in a tree of its own, shared by the cases (read only). */
    static LayoutHarness& tree()
    {
        // Built on first use and kept until the program ends, since building the whole layout
        // again for each case would be slow.
        static LayoutHarness harness (velmor::buildParameterLayout());
        return harness;
    }
};

/** Whether two caches hold the same bytes up to their missing ids, and the same missing ids and count. */
void expectSameCache (const ParameterValueCache& a, const ParameterValueCache& b, const char* label)
{
    // The bytes in front of missingIds are compared raw, so members that own memory must not be
    // declared before it. The list itself is compared by value, because two equal lists keep their
    // strings at different addresses.
    const auto entryBytes =
        static_cast<size_t> (reinterpret_cast<const char*> (&a.missingIds) - reinterpret_cast<const char*> (&a));
    EXPECT_EQ (std::memcmp (&a, &b, entryBytes), 0) << label << ": the entries differ";
    EXPECT_EQ (a.missingIds, b.missingIds) << label;
    EXPECT_EQ (a.resolvedCount, b.resolvedCount) << label;
}

TEST_P (ResolveByLayoutPosition, GivesTheCacheOfAResolveById)
{
    const auto& c = GetParam();
    // This is a copy of the list, so a case may reorder or shorten it without changing the harness
    // that the other cases share.
    auto list = tree().getParameters();
    if (c.alterList)
        c.alterList (list);

    ParameterIndexMap map;
    map.build (list);
    map.bindRawValues (tree().parameters);
    if (c.unboundId != nullptr)
    {
        const int position = map.find (c.unboundId);
        // A negative position would turn into a huge index in the cast below, so the test stops
        // here if the id is not in the map.
        ASSERT_GE (position, 0);
        // Done after bindRawValues, so that the binding cannot fill the entry again.
        map.rawValues[(size_t) position] = nullptr;
    }

    auto byId = std::make_unique<ParameterValueCache>();
    const int missingById = byId->resolve ([&map] (const juce::String& id) { return map.findRawValue (id); });

    // The first resolve of a layout finds its positions, the second takes them.
    for (const char* round : { "first", "second" })
    {
        auto byPosition = std::make_unique<ParameterValueCache>();
        // Starts after the new cache has been allocated, and is read before the expectations run,
        // so that neither adds to the count of the resolve.
        velmor::test::ScopedAllocationCounter counter;
        const int missing = velmor::resolveByLayoutPosition (*byPosition, map);
        const auto allocations = counter.allocations();

        EXPECT_EQ (missing, missingById) << round;
        expectSameCache (*byPosition, *byId, round);
        // The limit applies to the second round, where the positions are already known, and to
        // layouts without missing ids, because recording missing ids can allocate as well.
        if (missingById == 0 && std::strcmp (round, "second") == 0)
            EXPECT_LT (allocations, 100u) << "the second resolve took the positions found by the first";
    }
}

// Exchanging two parameters leaves the length of the list unchanged, so only the order tells that
// layout from the whole one. The swap does nothing if an index is out of range, so the layout has
// to hold more than 20,000 parameters for this case to mean anything. Shortening the list leaves
// the ids behind the cut without a position, and the last case keeps the position but takes away
// its value.
INSTANTIATE_TEST_SUITE_P (
    Layouts,
    ResolveByLayoutPosition,
    testing::Values (PositionCase{ "theWholeLayout" },
                     PositionCase{ "twoParametersExchanged",
                                   [] (juce::Array<juce::AudioProcessorParameter*>& list) { list.swap (10, 20000); } },
                     PositionCase{ "theFirst8270Only",
                                   [] (juce::Array<juce::AudioProcessorParameter*>& list) { list.resize (8270); } },
                     PositionCase{ "anEntryWithoutALiveValue", {}, "osc2Enabled" }),
    [] (const auto& info) { return std::string (info.param.name); });

} // namespace
