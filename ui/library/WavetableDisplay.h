#pragma once

#include "engine/sources/WavetableBank.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>

/** A small preview of one oscillator's wavetable on the SYNTH page. It asks its
    owner for the bank, a caption and a reference wave through the providers the
    editor sets; it never holds the processor. Message thread. */
class WavetableDisplay : public juce::Component
{
public:
    using BankProvider = std::function<velmor::WavetableBankPtr()>;

    explicit WavetableDisplay (BankProvider provider);

    std::function<juce::String()> captionProvider;
    std::function<std::array<float, 256>()> referenceWaveProvider;

    velmor::WavetableBankPtr currentBank() const { return bankProvider != nullptr ? bankProvider() : nullptr; }
    juce::String currentCaption() const { return captionProvider != nullptr ? captionProvider() : juce::String(); }

    void paint (juce::Graphics& g) override;

private:
    BankProvider bankProvider;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WavetableDisplay)
};
