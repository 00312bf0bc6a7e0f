/*
 * Drives two engines through one list of steps and demands bit-identical output after each block.
 * A step edits the shared snapshot, the engines or the pending events and returns bits that say
 * which snapshot parts it changed. The test loop turns these into new keys and moved masks for one
 * engine, while the other takes the same snapshot without them. Each step is rendered twice, the
 * second time with unchanged keys and empty masks. Snapshot, keys and engine state carry on
 * through the whole list, so the order of the steps matters.
 */
#include "engine/SynthEngine.h"
#include "engine/modulation/ParameterModTargets.h"
#include "engine/snapshot/SynthBlockParts.h"
#include "fx/rack/FxRack.h"
#include "fx/rack/FxTypeDefaults.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The keyed snapshot apply (an unchanged snapshot is neither compared nor its
// rack configuration copied again) run in lockstep with the plain apply: the
// same snapshots, notes, hand-overs and resets must give the same samples and
// leave the same snapshot in force.
namespace
{

using velmor::EngineEvent;
using velmor::EngineEventType;
using velmor::EngineParameterSnapshot;
using velmor::SynthEngine;

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;
constexpr int spaceReverb = 14;
constexpr int lfo1Source = 1;
constexpr int unchanged = 0;
constexpr int synthPart = 1;
constexpr int rackPart = 2;
constexpr int vectorXDestination = 27;
constexpr int firstSlotBit = 8;

/** The rack part, of which only slot `n` moved (rackPart alone: any slot may have). */
constexpr int rackSlot (int n)
{
    // Slot bits start at 8, clear of the two part bits: slot 0 gives 2 | 256 = 258 and slot 5
    // gives 2 | 8192 = 8194. Results can be joined to name several slots.
    return rackPart | (1 << (firstSlotBit + n));
}

/** The rack part outside its slots (a bit past the slots' bits). */
constexpr int rackRestOnly = rackPart | (1 << 30);

/** The synth part outside its modulation blocks (synthPart alone: any of it may have moved). */
constexpr int synthOutsideModulation = synthPart | (1 << 29);

/** The synth parts a step's parts name as moved. */
uint32_t movedSynthParts (int parts)
{
    using velmor::SynthBlockParts;
    if ((parts & synthPart) == 0)
        return 0;
    // The whole constant is compared because it holds two bits. Joining it with synthPart gives
    // the same value back, so a step that also touches a modulation block has to return synthPart
    // without it.
    return (parts & synthOutsideModulation) == synthOutsideModulation
               ? SynthBlockParts::all & ~SynthBlockParts::modulationBlocks
               : SynthBlockParts::all;
}

/** The slots a step's parts name as moved. */
uint32_t movedSlots (int parts)
{
    // The shift drops the part bits: 8194 >> 8 is 32, the bit of slot 5. A bare rackPart shifts to
    // 0 and is widened to every slot. So would unchanged be, which is why the caller tests
    // rackPart first.
    const auto named = static_cast<uint32_t> (parts) >> firstSlotBit;
    return named != 0 ? named : velmor::FxRackConfiguration::everySlot;
}

// Parameter destinations follow the table's order, so the row found is added to the first one's
// number. An unknown id records a failure, lets the test go on and yields 0.
int parameterDestination (std::string_view id)
{
    const auto& targets = velmor::parameterModTargets();
    for (int row = 0; row < velmor::parameterModTargetCount; ++row)
        if (targets[static_cast<size_t> (row)].parameterId() == id)
            return velmor::firstParameterModDestination + row;
    ADD_FAILURE() << id;
    return 0;
}

EngineEvent noteOn (int note)
{
    EngineEvent event;
    event.type = static_cast<int32_t> (EngineEventType::noteOn);
    event.note = note;
    event.channel = 1;
    event.velocity = 0.8f;
    // Lies inside the block of 256, so the note starts away from a block boundary.
    event.sampleOffset = 17;
    return event;
}

// Holds the two engines, the one snapshot that feeds both, and the keys. A key must be raised
// whenever its part of the snapshot is edited, since a repeated key stands for the same content as
// before.
struct ApplyLockstep
{
    std::unique_ptr<SynthEngine> keyed = std::make_unique<SynthEngine>();
    std::unique_ptr<SynthEngine> plain = std::make_unique<SynthEngine>();
    std::unique_ptr<EngineParameterSnapshot> snapshot = std::make_unique<EngineParameterSnapshot>();
    uint64_t synthKey = 1;
    uint64_t rackKey = 1;
    // Waits here until the next renderMatches, which gives the list to both engines and empties
    // it.
    std::vector<EngineEvent> events;
    std::vector<float> left1, right1, left2, right2;

    ApplyLockstep()
    {
        // Done before the first apply, so the steps change single fields on top of filled slots.
        for (auto& slot : snapshot->fxRack.slots)
            velmor::applyFxTypeDefaultTable (slot);
        both ([] (SynthEngine& e) { e.prepare (sampleRate, blockSize); });
    }

    void both (const std::function<void (SynthEngine&)>& action)
    {
        action (*keyed);
        action (*plain);
    }

    /** Both engines take the snapshot; the keyed one told which rack slots
        and synth parts moved. */
    void apply (uint32_t rackSlotsMoved = 0, uint32_t synthPartsMoved = 0)
    {
        keyed->applyParameterSnapshot (*snapshot, synthKey, rackKey, rackSlotsMoved, synthPartsMoved);
        plain->applyParameterSnapshot (*snapshot);
    }

    bool renderMatches (const std::string& label)
    {
        left1.assign (blockSize, 0.0f);
        right1.assign (blockSize, 0.0f);
        left2.assign (blockSize, 0.0f);
        right2.assign (blockSize, 0.0f);
        keyed->renderBlock (left1.data(), right1.data(), blockSize, events.data(), (int) events.size());
        plain->renderBlock (left2.data(), right2.data(), blockSize, events.data(), (int) events.size());
        // Emptied before the comparisons, so a note is played once and not again in the step's
        // second block.
        events.clear();

        // Compares bits, not values: 0.0 against -0.0 counts as a difference.
        if (std::memcmp (left1.data(), left2.data(), sizeof (float) * blockSize) != 0 ||
            std::memcmp (right1.data(), right2.data(), sizeof (float) * blockSize) != 0)
        {
            ADD_FAILURE() << label << ": the samples differ";
            return false;
        }
        // Equal samples need not mean equal state, so the copies in force are compared too. They
        // are held against each other and not against the source snapshot, because an engine may
        // clamp values in its own copy.
        const auto& a = keyed->getCurrentSnapshot();
        const auto& b = plain->getCurrentSnapshot();
        bool sameRack = a.fxRack.dryDb == b.fxRack.dryDb && a.fxRack.order == b.fxRack.order;
        for (size_t n = 0; n < a.fxRack.slots.size(); ++n)
            sameRack = sameRack && a.fxRack.slots[n].type == b.fxRack.slots[n].type &&
                       a.fxRack.slots[n].mix == b.fxRack.slots[n].mix &&
                       a.fxRack.slots[n].outputDb == b.fxRack.slots[n].outputDb;
        // The synth block is compared whole, the rack only by its dry level, its order and each
        // slot's type, mix and output level.
        if (!velmor::SynthParameterBlock::sameBytes (a.synth, b.synth) || !sameRack)
        {
            ADD_FAILURE() << label << ": a different snapshot is in force";
            return false;
        }
        return true;
    }
};

// The returned bits must cover each snapshot edit: a part left out keeps its old key, and the
// keyed engine is then told that nothing moved there.
struct Step
{
    const char* label;
    /** Edits the snapshot or the engines; the parts whose content changed. */
    std::function<int (ApplyLockstep&)> edit;
};

const std::vector<Step>& steps()
{
    static const std::vector<Step> table{
        { "a note",
          [] (ApplyLockstep& s)
          {
              // No step sends a note-off, so the edits that follow meet a key still held.
              s.events.push_back (noteOn (60));
              return unchanged;
          } },
        { "nothing changes", [] (ApplyLockstep&) { return unchanged; } },
        { "a reverb",
          [] (ApplyLockstep& s)
          {
              s.snapshot->fxRack.slots[0].type = spaceReverb;
              s.snapshot->fxRack.slots[0].mix = 0.5f;
              return rackSlot (0);
          } },
        { "nothing changes with the reverb", [] (ApplyLockstep&) { return unchanged; } },
        { "a second slot beside the reverb",
          [] (ApplyLockstep& s)
          {
              s.snapshot->fxRack.slots[5].type = spaceReverb;
              s.snapshot->fxRack.slots[5].mix = 0.3f;
              s.snapshot->fxRack.slots[5].outputDb = 30.0f; // clamped in the rack's copy
              return rackSlot (5);
          } },
        { "the rest of the rack alone",
          [] (ApplyLockstep& s)
          {
              s.snapshot->fxRack.dryDb = -4.0f;
              s.snapshot->fxRack.order[0] = 5;
              s.snapshot->fxRack.order[5] = 0;
              // Bit 30 arrives in movedSlots as bit 22. That keeps the mask from being 0, which
              // would be widened to every slot.
              return rackRestOnly;
          } },
        { "the first slot's mix, the other one keeps its clamped level",
          [] (ApplyLockstep& s)
          {
              // Slot 5 still holds 30 dB in the source snapshot. Copying it again without the
              // clamp would show up when the output levels are compared.
              s.snapshot->fxRack.slots[0].mix = 0.8f;
              return rackSlot (0);
          } },
        { "the sound character moves the copy in force",
          [] (ApplyLockstep& s)
          {
              s.snapshot->synth.scene.soundDnaMass = 0.5f;
              s.snapshot->synth.scene.soundDnaGrain = 0.25f;
              return synthOutsideModulation;
          } },
        { "nothing changes with the sound character", [] (ApplyLockstep&) { return unchanged; } },
        { "values the engine clamps in its copy",
          [] (ApplyLockstep& s)
          {
              // The source snapshot keeps these raw values while the copies in force hold clamped
              // ones, so the two differ from here on even when no step edits anything.
              s.snapshot->synth.filterPair.voiceLimit = 500;
              s.snapshot->synth.noteHandling.pitchBendRange = 300.0f;
              s.snapshot->synth.noteHandling.macros[2] = 4.0f;
              return synthOutsideModulation;
          } },
        { "nothing changes after the clamps", [] (ApplyLockstep&) { return unchanged; } },
        { "a global LFO routed to the master gain and the pad",
          [] (ApplyLockstep& s)
          {
              auto& lfo = s.snapshot->synth.lfoBlock.lfos[0];
              lfo.scope = 0;
              lfo.triggerMode = 0;
              lfo.rateHz = 5.0f;
              auto& gain = s.snapshot->synth.routes[0];
              gain.enabled = true;
              gain.source = lfo1Source;
              gain.destination = parameterDestination ("masterGain");
              gain.amount = 0.5f;
              auto& pad = s.snapshot->synth.routes[1];
              pad.enabled = true;
              pad.source = lfo1Source;
              pad.destination = vectorXDestination;
              pad.amount = 0.7f;
              // 0.05 seconds are 2400 samples, over nine blocks, while a step renders only two;
              // the smoothing thus spans later steps.
              pad.smoothingSeconds = 0.05f;
              // The LFO and the user routes belong to the modulation blocks, so the narrower
              // synthOutsideModulation would be untrue here.
              return synthPart;
          } },
        { "nothing changes while the routes run", [] (ApplyLockstep&) { return unchanged; } },
        { "a scene lane route, the velocity and the random streams, the modulation blocks kept",
          [] (ApplyLockstep& s)
          {
              // The first route past the user routes. It counts as outside the modulation blocks,
              // unlike routes 0 and 1.
              auto& lane = s.snapshot->synth.routes[velmor::SynthParameterBlock::userRouteCount];
              lane.enabled = true;
              lane.source = lfo1Source;
              lane.destination = vectorXDestination;
              lane.amount = 0.4f;
              s.snapshot->synth.velocity.fixedVelocityEnabled = true;
              s.snapshot->synth.velocity.fixedVelocityLevel = 90;
              s.snapshot->synth.randomStreams.referenceRandomReleaseSeconds = 0.5f;
              return synthOutsideModulation;
          } },
        { "the LFO's rate alone",
          [] (ApplyLockstep& s)
          {
              s.snapshot->synth.lfoBlock.lfos[0].rateHz = 9.0f;
              return synthPart;
          } },
        { "tempo and output gain write the copy in force",
          [] (ApplyLockstep& s)
          {
              s.both (
                  [] (SynthEngine& e)
                  {
                      e.setFreeTempo (97.0);
                      e.setOutputGain (0.5f);
                  });
              // The setters act on the engines and leave the source snapshot as it was, so the
              // keys must stay too.
              return unchanged;
          } },
        { "a hand-over with tails",
          [] (ApplyLockstep& s)
          {
              s.both ([] (SynthEngine& e) { e.handOverFxRack (true, 0.7f); });
              return unchanged;
          } },
        { "the new sound after the hand-over",
          [] (ApplyLockstep& s)
          {
              s.snapshot->fxRack.slots[0].mix = 0.2f;
              s.snapshot->fxRack.slots[2].type = spaceReverb;
              s.snapshot->synth.filterPair.voiceLimit = 12;
              s.events.push_back (noteOn (67));
              // Both slot bits survive the join: the mask becomes 1 | 4 = 5. The rate and routes
              // did not move, but a bare synthPart may name more than changed.
              return synthPart | rackSlot (0) | rackSlot (2);
          } },
        { "a hand-over of the same sound",
          [] (ApplyLockstep& s)
          {
              s.both ([] (SynthEngine& e) { e.handOverFxRack (true, 1.0f); });
              return unchanged;
          } },
        { "nothing changes after the hand-overs", [] (ApplyLockstep&) { return unchanged; } },
        { "a reset",
          [] (ApplyLockstep& s)
          {
              s.both ([] (SynthEngine& e) { e.reset(); });
              // Only queued here and rendered after the edit returns, so the reset cannot swallow
              // the note.
              s.events.push_back (noteOn (64));
              return unchanged;
          } },
        { "a plain apply of another sound in between",
          [] (ApplyLockstep& s)
          {
              // Slot 0 goes from type 14 to 0 in both engines behind the keys' back. If the keyed
              // engine looked only at its last key, it would stay at 0 while the plain one returns
              // to 14.
              auto other = std::make_unique<EngineParameterSnapshot> (*s.snapshot);
              other->fxRack.slots[0].type = 0;
              s.both ([&] (SynthEngine& e) { e.applyParameterSnapshot (*other); });
              return unchanged; // the next keyed apply names the earlier content with the earlier key
          } },
        { "a plain apply in between, then one slot under a new key",
          [] (ApplyLockstep& s)
          {
              auto other = std::make_unique<EngineParameterSnapshot> (*s.snapshot);
              other->fxRack.slots[0].type = 0;
              s.both ([&] (SynthEngine& e) { e.applyParameterSnapshot (*other); });
              s.snapshot->fxRack.slots[2].mix = 0.6f;
              // The mask is 4 and tells what moved since the last keyed apply, not what differs
              // from the copy in force. Trusting it alone would leave slot 0 at type 0.
              return rackSlot (2); // slot 0 differs from the copy in force too: it is copied all the same
          } },
        { "a plain apply of other modulation in between, then a filter edit under a new key",
          [] (ApplyLockstep& s)
          {
              // The copy in force gets a rate of 2 Hz and an amount of -0.5, while the source
              // snapshot still has 9 Hz and 0.5. The next keyed apply must bring these back
              // although its mask leaves the modulation blocks out.
              auto other = std::make_unique<EngineParameterSnapshot> (*s.snapshot);
              other->synth.lfoBlock.lfos[0].rateHz = 2.0f;
              other->synth.routes[0].amount = -0.5f;
              s.both ([&] (SynthEngine& e) { e.applyParameterSnapshot (*other); });
              s.snapshot->synth.filterPair.masterGain = -6.0f;
              return synthOutsideModulation; // the modulation blocks differ from the copy in force: copied all the same
          } },
        { "nothing changes at the end", [] (ApplyLockstep&) { return unchanged; } },
    };
    return table;
}

TEST (SnapshotApplyKeyTest, KeyedApplyRendersAsThePlainApplyDoes)
{
    ApplyLockstep run;
    run.apply();

    for (const auto& step : steps())
    {
        // The edit runs before the keys are raised and the snapshot is applied, so whatever it
        // does to the engines directly comes ahead of the apply.
        const int changed = step.edit (run);
        if ((changed & synthPart) != 0)
            ++run.synthKey;
        if ((changed & rackPart) != 0)
            ++run.rackKey;
        // A part that did not change gets an empty mask. The test of rackPart is needed because
        // movedSlots would answer with every slot for a step without slot bits.
        run.apply ((changed & rackPart) != 0 ? movedSlots (changed) : 0, movedSynthParts (changed));
        // Stops at the first mismatch, as later steps would start from engines that already
        // differ.
        ASSERT_TRUE (run.renderMatches (step.label));
        // Same keys, empty masks and no events: the block after a change must also match when the
        // keyed engine is told that nothing moved.
        run.apply();
        ASSERT_TRUE (run.renderMatches (std::string (step.label) + ", next block"));
    }
}

} // namespace
