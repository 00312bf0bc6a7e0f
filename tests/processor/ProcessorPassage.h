#pragma once

#include "ProcessorTestRig.h"

#include "../engine/voice/OutputHash.h"

#include <cstdint>
#include <functional>
#include <ios>
#include <memory>
#include <set>
#include <vector>

/** What the processor-level render passages share: a processor played
    through processBlock in blocks of 256 whose every output sample, left
    then right, goes into one hash, a passage record and the check of a
    table of passages against their recorded hashes. */
namespace processortest
{

class ProcessorPassage
{
public:
    static constexpr int passageBlock = 256;

    ProcessorTestRig rig;
    voicetest::OutputHash hash;

    void noteOn (int note, int velocity, int offset = 0)
    {
        rig.midi.addEvent (juce::MidiMessage::noteOn (1, note, static_cast<juce::uint8> (velocity)), offset);
    }
    void noteOff (int note, int offset = 0) { rig.midi.addEvent (juce::MidiMessage::noteOff (1, note), offset); }
    void event (const juce::MidiMessage& message, int offset = 0) { rig.midi.addEvent (message, offset); }
    void set (const juce::String& id, float plain) { rig.setPlain (id, plain); }

    void render (int blocks)
    {
        for (int b = 0; b < blocks; ++b)
        {
            rig.render (passageBlock);
            for (int i = 0; i < passageBlock; ++i)
                for (int channel = 0; channel < 2; ++channel)
                    hash.add (rig.buffer.getSample (channel, i));
        }
    }
};

template <typename Runner>
struct HashedPassage
{
    const char* name;
    uint64_t expected;
    std::function<void (Runner&)> play;
};

/** Plays every passage on a fresh runner: each must be finite, audible and
    hash to its recorded value, and no two may render the same samples. */
template <typename Runner>
void expectRecordedHashes (const std::vector<HashedPassage<Runner>>& passages)
{
    std::set<uint64_t> distinct;
    for (const auto& passage : passages)
    {
        auto run = std::make_unique<Runner>();
        passage.play (*run);

        EXPECT_TRUE (run->hash.finite) << passage.name;
        EXPECT_GT (run->hash.peak, 1.0e-3f) << passage.name;
        EXPECT_EQ (run->hash.value, passage.expected) << passage.name << ": 0x" << std::hex << run->hash.value;
        distinct.insert (run->hash.value);
    }
    EXPECT_EQ (distinct.size(), passages.size()) << "two passages render the same samples";
}

} // namespace processortest
