#include "FxRackTestSupport.h"

#include "fx/rack/FxTypeCatalogue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

// The keyed configure of a rack (an unchanged configuration is not copied
// again) run in lockstep with the plain configure: the same configurations,
// out-of-range values that the rack clamps in its own copy included, and the
// other writers of the rack's copy between them must give the same samples.
namespace velmor::test
{
namespace
{

constexpr int samplesPerStep = 1536;

/** The Space Reverb's FREEZE control, which a standby rack lets go. */
int freezeControl()
{
    const auto& info = getFxTypeInfo (14);
    for (int i = 0; i < info.controlCount; ++i)
        if (std::strcmp (info.controls[(size_t) i].name, "FREEZE") == 0)
            return i;
    return -1;
}

struct KeyedPair
{
    RackFixture keyed;
    RackFixture plain;
    FxRackConfiguration& config = *keyed.config; ///< what both racks are given
    uint64_t key = 1;
    int sampleIndex = 0;
    float peak = 0.0f; ///< of the last step, to tell a silent one

    /** Both racks take `config`; the keyed one under `useKey`, and when
        `previousKey` is not 0, told that only `movedSlots` moved since. */
    void configure (uint64_t useKey, uint64_t previousKey = 0, uint32_t movedSlots = FxRackConfiguration::everySlot)
    {
        keyed.rack->configure (config, useKey, previousKey, movedSlots);
        plain.rack->configure (config);
        keyed.rack->serviceMemory();
        plain.rack->serviceMemory();
    }

    void both (const std::function<void (FxRack&)>& action)
    {
        action (*keyed.rack);
        action (*plain.rack);
    }

    bool processMatches (const std::string& label)
    {
        peak = 0.0f;
        for (int i = 0; i < samplesPerStep; ++i, ++sampleIndex)
        {
            float l1 = 0.0f, r1 = 0.0f;
            testSignal (sampleIndex, l1, r1);
            float l2 = l1, r2 = r1;
            keyed.rack->processClassic (l1, r1);
            plain.rack->processClassic (l2, r2);
            peak = std::max ({ peak, std::abs (l1), std::abs (r1) });
            if (std::memcmp (&l1, &l2, sizeof l1) != 0 || std::memcmp (&r1, &r2, sizeof r1) != 0)
            {
                ADD_FAILURE() << label << ": sample " << i << " differs";
                return false;
            }
        }
        return true;
    }
};

struct Step
{
    const char* label;
    /** The slots the edit moves (bit n: slot n), besides anything outside the slots. */
    uint32_t movedSlots;
    /** Edits the configuration (or the racks); true when it changed the content. */
    std::function<bool (KeyedPair&)> edit;
};

constexpr uint32_t slotBit (int slot)
{
    return 1u << slot;
}

const std::vector<Step>& steps()
{
    static const std::vector<Step> table{
        { "a reverb in slot 1",
          slotBit (0),
          [] (KeyedPair& p)
          {
              p.config.slots[0].type = 14;
              p.config.slots[0].mix = 0.4f;
              return true;
          } },
        { "nothing changes", 0, [] (KeyedPair&) { return false; } },
        { "values the rack clamps",
          slotBit (0) | slotBit (1) | slotBit (2) | slotBit (4),
          [] (KeyedPair& p)
          {
              p.config.routingMode = -3; // becomes LINEAR
              p.config.parallelMix = 3.0f;
              p.config.slotBranch[3] = 9;
              p.config.order[5] = 0;       // a duplicate entry
              p.config.slots[1].type = 5;  // not selectable
              p.config.slots[2].type = 33; // the tone filter, set from its settings
              p.config.slots[2].settingsFor (33)->controlValues[0] = 3000.0f;
              p.config.slots[2].vectorOutput = true;
              p.config.slots[0].mix = -0.5f; // dry
              p.config.slots[0].inputDb = 40.0f;
              p.config.slots[4].processor = -4; // none
              return true;
          } },
        { "nothing changes after the clamps", 0, [] (KeyedPair&) { return false; } },
        { "nothing changes again", 0, [] (KeyedPair&) { return false; } },
        { "one slot moves beside the clamped ones",
          slotBit (3),
          [] (KeyedPair& p)
          {
              p.config.slots[3].type = 26;
              p.config.slots[3].mix = 0.7f;
              return true;
          } },
        { "only the rest of the rack moves",
          0,
          [] (KeyedPair& p)
          {
              p.config.dryDb = -6.0f;
              p.config.returnDb = 3.0f;
              p.config.order[1] = 0; // a duplicate entry again
              return true;
          } },
        { "a slot empties",
          slotBit (3),
          [] (KeyedPair& p)
          {
              p.config.slots[3].type = 0;
              return true;
          } },
        { "the mix targets move by themselves",
          0,
          [] (KeyedPair& p)
          {
              FxRackConfiguration moved = p.config;
              moved.slots[0].mix = 0.6f;
              moved.legacy.reverbMix = 0.9f;
              p.both ([&] (FxRack& rack) { rack.updateSlotMixTargets (moved); });
              return false; // the caller's configuration is the same, the rack's copy is not
          } },
        { "held controls let go",
          0,
          [] (KeyedPair& p)
          {
              const int freeze = freezeControl();
              EXPECT_GE (freeze, 0);
              p.config.slots[0].settingsFor (14)->controlValues[(size_t) std::max (freeze, 0)] = 1.0f;
              p.configure (++p.key);
              p.both ([] (FxRack& rack) { rack.releaseHeldControls(); });
              return false;
          } },
        { "a plain configure in between",
          0,
          [] (KeyedPair& p)
          {
              FxRackConfiguration other = p.config;
              other.slots[0].type = 0;
              p.both ([&] (FxRack& rack) { rack.configure (other); });
              return false;
          } },
        { "a reset in between",
          0,
          [] (KeyedPair& p)
          {
              p.both ([] (FxRack& rack) { rack.reset(); });
              return false;
          } },
        { "a new routing mode and a retyped slot",
          slotBit (0) | slotBit (3),
          [] (KeyedPair& p)
          {
              p.config.routingMode = 1;
              p.config.slotBranch[0] = 1;
              p.config.slots[0].type = 14;
              p.config.slots[3].type = 26;
              return true;
          } },
        { "nothing changes while the routing fades", 0, [] (KeyedPair&) { return false; } },
    };
    return table;
}

TEST (FxRackConfigureKeyTest, KeyedConfigureProcessesAsThePlainConfigureDoes)
{
    KeyedPair pair;
    pair.configure (pair.key);
    pair.both ([] (FxRack& rack) { rack.reset(); });

    for (const auto& step : steps())
    {
        if (step.edit (pair))
        {
            ++pair.key;
            pair.configure (pair.key, pair.key - 1, step.movedSlots);
        }
        else
        {
            pair.configure (pair.key);
        }
        ASSERT_TRUE (pair.processMatches (step.label));
        EXPECT_GT (pair.peak, 1.0e-3f) << step.label << " is silent";
        ASSERT_TRUE (pair.processMatches (std::string (step.label) + ", later"));
    }
}

TEST (FxRackConfigureKeyTest, OnlyAnUnchangedKeySkipsTheCopy)
{
    KeyedPair pair;
    pair.config.slots[0].type = 14;
    pair.keyed.rack->configure (pair.config, 5);
    EXPECT_EQ (pair.keyed.rack->config.slots[0].type, 14);

    // The same key promises the same content: the rack keeps its copy.
    pair.config.slots[0].type = 0;
    pair.keyed.rack->configure (pair.config, 5);
    EXPECT_EQ (pair.keyed.rack->config.slots[0].type, 14);

    // A new key, or none, copies.
    pair.keyed.rack->configure (pair.config, 6);
    EXPECT_EQ (pair.keyed.rack->config.slots[0].type, 0);
    pair.config.slots[0].type = 14;
    pair.keyed.rack->configure (pair.config, 0);
    EXPECT_EQ (pair.keyed.rack->config.slots[0].type, 14);
    pair.config.slots[0].type = 0;
    pair.keyed.rack->configure (pair.config, 0);
    EXPECT_EQ (pair.keyed.rack->config.slots[0].type, 0) << "key 0 never skips";
}

TEST (FxRackConfigureKeyTest, OnlyTheMovedSlotsAreCopiedFromTheContentConfiguredLast)
{
    KeyedPair pair;
    pair.config.slots[0].type = 14;
    pair.config.slots[1].type = 14;
    pair.keyed.rack->configure (pair.config, 5);

    // Moved: slot 2 and the rest of the record. Slot 1's edit is named as
    // not moved, which shows whether it was copied.
    pair.config.slots[0].type = 26;
    pair.config.slots[1].type = 26;
    pair.config.dryDb = -9.0f;
    pair.keyed.rack->configure (pair.config, 6, 5, slotBit (0));
    const auto& copy = pair.keyed.rack->config;
    EXPECT_EQ (copy.slots[0].type, 26);
    EXPECT_EQ (copy.slots[1].type, 14) << "a slot named as unchanged is not copied";
    EXPECT_EQ (copy.dryDb, -9.0f) << "the rest of the record is always copied";

    // Any doubt about the content in the rack's copy copies everything.
    struct Case
    {
        const char* label;
        uint64_t contentKey, previousKey;
    };
    const Case cases[]{
        { "another previous key than the rack's", 7, 3 },
        { "no previous key", 8, 0 },
        { "no content key", 0, 8 },
    };
    for (const auto& c : cases)
    {
        pair.config.slots[1].type = pair.keyed.rack->config.slots[1].type == 14 ? 26 : 14;
        pair.keyed.rack->configure (pair.config, c.contentKey, c.previousKey, slotBit (0));
        EXPECT_EQ (pair.keyed.rack->config.slots[1].type, pair.config.slots[1].type) << c.label;
    }

    // After a writer that drops the key the rack's copy is not the earlier content.
    pair.keyed.rack->configure (pair.config, 9);
    pair.keyed.rack->updateSlotMixTargets (pair.config);
    pair.config.slots[1].type = 14;
    pair.keyed.rack->configure (pair.config, 10, 9, slotBit (0));
    EXPECT_EQ (pair.keyed.rack->config.slots[1].type, 14) << "after updateSlotMixTargets";
}

} // namespace
} // namespace velmor::test
