// The partial engines' arrays of a voice unit, held on demand in a slot: an
// empty slot plays silence and asks for its arrays; a served one renders the
// bits a unit holding its own arrays renders, through engine switches.

#include "engine/sources/PartialArraySlots.h"
#include "UnitLockstep.h"
#include "engine/sources/OscillatorUnit.h"
#include "engine/sources/PartialEngineArrays.h"
#include "support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>

namespace
{

using velmor::OscillatorUnit;
using velmor::PartialArraySlots;
using velmor::SourceModelSettings;

constexpr double rate = 48000.0;
constexpr int overtone = 13;
constexpr int lumenKind = 2;
// The first test needs this slot to lie within what fill (2, 4) serves, because its units are
// compared from their first sample on. A slot outside that range would leave the served unit
// silent at the start.
constexpr int slotIndex = PartialArraySlots::slotIndex (2, 5, 3);

// The three settings fields that choose a renderer. Kind 2 is split by lumenModal and kind 0 by
// designer, so the flag of the other kind stays false in each row of the table.
struct Road
{
    const char* label;
    int sourceKind;
    bool lumenModal;
    bool designer;
};

constexpr Road roads[]{
    { "Lumen modal", lumenKind, true, false },
    { "Lumen harmonic", lumenKind, false, false },
    { "Overtone live bank", 0, false, false },
    { "Overtone designer", 0, false, true },
};

SourceModelSettings settingsFor (const Road& road)
{
    auto s = SourceModelSettings::defaults();
    s.head.engineId = overtone;
    s.head.sourceKind = road.sourceKind;
    s.head.lumenModal = road.lumenModal;
    s.head.partialStructureMode = road.designer;
    return s;
}

/** A modelled engine without partials (the first architecture engine). */
SourceModelSettings otherEngine()
{
    auto s = SourceModelSettings::defaults();
    s.head.engineId = 7;
    return s;
}

// Both units of a comparison go through the same calls with the same seed, so anything random in
// them runs alike. The settings, pitch and velocity are in place before startNote, and the slot
// must be bound before this is called.
void startPlaying (OscillatorUnit& unit, const SourceModelSettings& settings)
{
    unit.prepare (rate, nullptr, 0.0);
    unit.applyModelSettings (settings, {});
    unit.setSeed (11);
    unit.setFrequency (220.0);
    unit.setNoteAndVelocity (1.0f, false, 57);
    unit.resetAtPhase (0.0);
    unit.startNote (true);
    velmor::applyUnitModOffsets (unit);
}

/** A voice unit of the table's slot. */
void bind (OscillatorUnit& unit, PartialArraySlots& table)
{
    // The unit keeps raw pointers into the table, so the table must outlive it. Both tests create
    // the table before the units, and locals are destroyed in reverse order.
    unit.partialSlot = &table.slot (slotIndex);
    // A request carries two flags: the want of this one slot, and the flag shared by the whole
    // table that tells a filler whether looking through the slots is worthwhile.
    unit.partialRequest = { &table.want (slotIndex), &table.anyWant() };
}

using velmor::test::UnitComparison;

/** frames samples of both units, one by one or in blocks of 64 with their side signal. */
void renderBoth (OscillatorUnit& own, OscillatorUnit& served, int frames, bool blocks, UnitComparison& c)
{
    if (blocks)
        velmor::test::renderBlocksOfBoth (own,
                                          served,
                                          frames,
                                          c,
                                          [] (OscillatorUnit& u, float* out, float* side, int frames)
                                          { u.renderBlockWithSide (out, side, frames, 0.3f, 0.0, 0, 0.0f, 0, 0.0f); });
    else
        velmor::test::renderSamplesOfBoth (own, served, frames, c);
}

TEST (PartialArraySlots, AServedSlotRendersTheBitsOfAUnitsOwnArraysThroughEngineSwitches)
{
    for (const auto& road : roads)
    {
        SCOPED_TRACE (road.label);
        auto table = std::make_unique<PartialArraySlots>();
        // The arrays are filled before a note starts, so the served unit has no silent wait that
        // would part it from the other. 64 x 4 = 256 slots are reported as filled.
        ASSERT_EQ (table->fill (2, 4), 64 * 4);
        auto own = std::make_unique<OscillatorUnit>();
        auto served = std::make_unique<OscillatorUnit>();
        // Only one unit is bound. The other keeps its default slot pointer and plays from arrays
        // of its own, which makes it the reference.
        bind (*served, *table);
        for (auto* unit : { own.get(), served.get() })
            startPlaying (*unit, settingsFor (road));

        // The road, another engine while the note holds, the road again (the
        // arrays kept from before), a new note, and the road in blocks.
        UnitComparison c;
        renderBoth (*own, *served, 2048, false, c);
        // The engine changes while the note holds: no reset and no new start follows. Both units
        // therefore have to carry their partial state across the 512 samples of the other engine
        // in the same way.
        for (auto* unit : { own.get(), served.get() })
            unit->applyModelSettings (otherEngine(), {});
        renderBoth (*own, *served, 512, false, c);
        for (auto* unit : { own.get(), served.get() })
            unit->applyModelSettings (settingsFor (road), {});
        renderBoth (*own, *served, 2048, false, c);
        for (auto* unit : { own.get(), served.get() })
        {
            // A start phase other than 0 keeps the new note from repeating the first one's opening
            // samples.
            unit->resetAtPhase (0.25);
            unit->startNote (true);
        }
        renderBoth (*own, *served, 2048, true, c);
        EXPECT_EQ (c.differing, 0);
        // Two silent units would also agree bit for bit, so the peak shows that something was
        // compared.
        EXPECT_GT (c.peak, 1.0e-3f);
        // Equal output alone would not show where the arrays came from. This pins the unit to the
        // arrays its slot holds.
        EXPECT_EQ (served->partialStructureState.arrays, table->slot (slotIndex).load());
        EXPECT_FALSE (table->hasWants());
    }
}

TEST (PartialArraySlots, AnEmptySlotPlaysSilenceAsksForItsArraysAndSoundsOnceServed)
{
    for (const bool blocks : { false, true })
    {
        for (const auto& road : roads)
        {
            SCOPED_TRACE (road.label);
            SCOPED_TRACE (blocks ? "blocks" : "samples");
            auto table = std::make_unique<PartialArraySlots>();
            auto unit = std::make_unique<OscillatorUnit>();
            // Binding comes before startPlaying, so the unit finds its slot empty from the first
            // settings onwards.
            bind (*unit, *table);
            startPlaying (*unit, settingsFor (road));

            // Waiting: silence (+0) on the audio thread, nothing allocated, the want raised.
            int sounding = 0;
            {
                // The counter's scope ends before fillWanted, which may allocate: the rule of no
                // allocation is for the 8 x 64 = 512 waiting samples.
                velmor::test::ScopedAllocationCounter counter;
                constexpr int block = 64;
                float out[block], side[block];
                for (int n = 0; n < 8; ++n)
                {
                    if (blocks)
                        unit->renderBlockWithSide (out, side, block, 0.3f, 0.0, 0, 0.0f, 0, 0.0f);
                    else
                        for (int i = 0; i < block; ++i)
                        {
                            // sideSample belongs to the sample rendered last, so it is read
                            // straight after renderSample.
                            out[i] = unit->renderSample (0.3f, 0.0, 0, 0.0f, 0.0f, 0, 0.0f, false);
                            side[i] = unit->sideSample();
                        }
                    // The bits of both channels are joined by OR, so a -0.0 counts as sounding
                    // too: its sign bit is set although it compares equal to 0.
                    for (int i = 0; i < block; ++i)
                        sounding += (std::bit_cast<uint32_t> (out[i]) | std::bit_cast<uint32_t> (side[i])) != 0 ? 1 : 0;
                }
                EXPECT_EQ (counter.allocations(), 0u);
            }
            EXPECT_EQ (sounding, 0);
            EXPECT_TRUE (table->hasWants());
            EXPECT_EQ (table->want (slotIndex).load(), 1);
            EXPECT_EQ (table->filledCount(), 0);

            // Served: the next samples sound.
            EXPECT_EQ (table->fillWanted(), 1);
            // Serving the slot also has to take the request back, or the table would go on
            // reporting wants that are already met.
            EXPECT_FALSE (table->hasWants());
            float peak = 0.0f;
            // No settings are applied and no note is started again here: the note that waited has
            // to sound by itself once its arrays arrive.
            for (int i = 0; i < 4096; ++i)
                peak = std::max (peak, std::abs (unit->renderSample (0.3f, 0.0, 0, 0.0f, 0.0f, 0, 0.0f, false)));
            EXPECT_GT (peak, 1.0e-3f);
        }
    }
}

} // namespace
