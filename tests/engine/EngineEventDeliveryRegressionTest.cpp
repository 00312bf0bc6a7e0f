/*
 * Renders short event passages through a HashedRender and compares the hash of each output with a
 * recorded one. A DeliveryCase joins a sound, a script that returns the events of a given block,
 * and the expected hash; renderDelivery asks the script for block after block and feeds the events
 * to one rig. Scripts depend on the block number alone, which keeps a passage repeatable. Changing
 * an offset, a velocity or the passage length changes what is rendered, so the recorded hash then
 * no longer applies.
 */
#include "engine/EngineEvent.h"
#include "engine/SynthEngine.h"

#include "voice/DefaultSoundSnapshot.h"
#include "voice/OutputHash.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace
{

/** Pins the engine's exact output over passages whose blocks carry events
    at every kind of offset: the first and the last sample of a block, the
    same sample several times, one after the other, out of order, beyond the
    block and negative; blocks without events in between take the engine's
    whole-block path. */
using Snapshot = velmor::EngineParameterSnapshot;
using Type = velmor::EngineEventType;
using Event = velmor::EngineEvent;
using voicetest::HashedRender;
using voicetest::noteEvent;

Event controlEvent (Type type, int offset, float value)
{
    Event e;
    e.type = static_cast<int32_t> (type);
    e.sampleOffset = offset;
    e.channel = 1;
    e.value = value;
    return e;
}

/** The events of block b of a passage. */
using Script = std::function<std::vector<Event> (int block)>;

// The table fills this by position, so the order of the fields matters.
struct DeliveryCase
{
    const char* label;
    bool defaultSound; ///< else the engine's one-source sound
    Script script;
    uint64_t expectedHash;
};

constexpr int passageBlocks = 48;
// Offset of the final sample in a block, the latest one that still falls inside it.
constexpr int last = HashedRender::blockSize - 1;

// A two-note chord that starts in block 0 and is released in block 36 (48 - 12), both at the given
// offset. The 12 blocks from the release on keep the release in the hash. Other blocks give an
// empty list, to which callers may append events of their own.
std::vector<Event> chordAt (int block, int offset)
{
    if (block == 0)
        return { noteEvent (Type::noteOn, 48, 0.9f, offset), noteEvent (Type::noteOn, 55, 0.7f, offset) };
    if (block == passageBlocks - 12)
        return { noteEvent (Type::noteOff, 48, 0.0f, offset), noteEvent (Type::noteOff, 55, 0.0f, offset) };
    return {};
}

const std::vector<DeliveryCase>& deliveryCases()
{
    static const std::vector<DeliveryCase> cases{
        { "chord at the first sample", true, [] (int b) { return chordAt (b, 0); }, 0x2a2cc357c815f0efull },
        { "chord at the last sample", true, [] (int b) { return chordAt (b, last); }, 0xb9317a8ff7abde87ull },
        { "chord at sample 1 of the one-source sound", false, [] (int b) { return chordAt (b, 1); }, 0x57111e4b73ca616full },
        { "notes one after the other at neighbouring samples",
          true,
          [] (int b) -> std::vector<Event>
          {
              // Three notes start on consecutive samples, 100 to 102. At the release two share
              // sample 7 and the third waits for the end of the block.
              if (b == 2)
                  return { noteEvent (Type::noteOn, 60, 0.8f, 100),
                           noteEvent (Type::noteOn, 64, 0.8f, 101),
                           noteEvent (Type::noteOn, 67, 0.8f, 102) };
              if (b == 30)
                  return { noteEvent (Type::noteOff, 60, 0.0f, 7),
                           noteEvent (Type::noteOff, 64, 0.0f, 7),
                           noteEvent (Type::noteOff, 67, 0.0f, last) };
              return {};
          },
          0x0f35923d47e5bc47ull },
        { "events out of order, beyond the block and negative",
          false,
          [] (int b) -> std::vector<Event>
          {
              // The list is not sorted: offset 200 stands before 20, and 5000 lies beyond the
              // block. The releases later use a negative offset as well.
              if (b == 1)
                  return { noteEvent (Type::noteOn, 50, 0.8f, 200),
                           noteEvent (Type::noteOn, 57, 0.6f, 20),
                           noteEvent (Type::noteOn, 62, 0.5f, 5000) };
              if (b == 20)
                  return { noteEvent (Type::noteOff, 57, 0.0f, -4), noteEvent (Type::noteOff, 50, 0.0f, 9) };
              if (b == 21)
                  return { noteEvent (Type::noteOff, 62, 0.0f, 128) };
              return {};
          },
          0xa6f2322741ca4cafull },
        { "a bend every fourth block at moving offsets",
          true,
          [] (int b) -> std::vector<Event>
          {
              auto events = chordAt (b, 3);
              // Picks blocks 1, 5, 9 and so on. Block 5 bends by 0.5 at offset 185 modulo the
              // block size; block 21 sends a bend of 0, since 21 % 7 is 0.
              if (b % 4 == 1)
                  events.push_back (controlEvent (Type::pitchBend, (b * 37) % HashedRender::blockSize, 0.1f * (b % 7)));
              return events;
          },
          0xf848a823731ef193ull },
        { "sustain pedal held over the note offs",
          false,
          [] (int b) -> std::vector<Event>
          {
              auto events = chordAt (b, 64);
              if (b == 5)
                  events.push_back (controlEvent (Type::sustain, 0, 1.0f));
              // The chord is released in block 36 while the pedal, down since block 5, stays down
              // until the last sample of block 42. The notes are thus held by the pedal alone for
              // about six blocks.
              if (b == passageBlocks - 6)
                  events.push_back (controlEvent (Type::sustain, last, 0.0f));
              return events;
          },
          0x6a450deb0068071bull },
    };
    return cases;
}

voicetest::OutputHash renderDelivery (const DeliveryCase& c)
{
    auto snapshot = HashedRender::startingSnapshot();
    if (c.defaultSound)
        *snapshot = voicetest::defaultSoundSnapshot();
    HashedRender rig (*snapshot);
    // One rig renders all the blocks, so held notes, pedal and bend carry over from block to
    // block, and the hash covers the whole passage.
    for (int b = 0; b < passageBlocks; ++b)
        rig.renderBlock (c.script (b));
    return rig.hash;
}

TEST (EngineEventDeliveryRegression, PassagesMatchTheRecordedHashes)
{
    for (const auto& c : deliveryCases())
        voicetest::expectRecordedHash ("event delivery", c.label, renderDelivery (c), c.expectedHash, 1.0e-3f);
    voicetest::expectDistinctHashes (deliveryCases());
}

} // namespace
