#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <atomic>
#include <mutex>

/** The recorded vector motion path, mirrored from the state tree for the
    audio thread. Listens to the tree on the message thread. */
class VelmoraVectorMotionPathState : private juce::ValueTree::Listener
{
public:
    explicit VelmoraVectorMotionPathState (juce::ValueTree stateRoot);
    ~VelmoraVectorMotionPathState() override;

    uint32_t getSequence() const noexcept { return sequence.load(); }

private:
    void republish();
    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override { republish(); }
    void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override { republish(); }
    void valueTreeRedirected (juce::ValueTree&) override { republish(); }

    juce::ValueTree root;
    std::unique_ptr<std::mutex> lock;
    std::atomic<uint32_t> sequence { 0 };
};
