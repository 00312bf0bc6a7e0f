#pragma once

#include <array>
#include <atomic>
#include <cstdint>

namespace velmor
{

/** The MIDI learn and controller words shared by the message thread and the
    audio thread: the macro and modulation-controller learns the editor arms,
    the results the audio thread posts back, the macros MIDI moved, the FX
    slot holds pressed on their controllers and the request to save the
    hardware XY file. Every field is one atomic word, changed only by
    exchange or compare-and-exchange; no lock is involved. */
struct MidiLearnState
{
    static constexpr int macroCount = 8;
    static constexpr int slotCount = 16;
    static constexpr int none = -1;

    /** Macro 0..7 waiting for a controller, -1 none. */
    std::atomic<int32_t> macroTarget{ none };
    /** The modulation source "MIDI CC" waits for a controller. */
    std::atomic<bool> modulationCcLearn{ false };
    /** The modulation source the editor highlights, -1 none. Every learn
        and the end of the quick assignment clear it. */
    std::atomic<int32_t> highlightedModulationSource{ none };

    /** A completed macro learn: (macro << 8) | controller, -1 none. */
    std::atomic<int32_t> macroResult{ none };
    /** A completed modulation-controller learn: the controller, -1 none. */
    std::atomic<int32_t> modulationCcResult{ none };

    /** Macros moved by MIDI since the message thread last wrote them back, and their values 0..1. */
    std::atomic<uint32_t> macroDrivenMask{ 0 };
    std::array<std::atomic<float>, macroCount> macroLiveValues{};

    /** A learn assigned a hardware XY axis: the message thread saves the settings file. */
    std::atomic<bool> saveHardwareXy{ false };

    static constexpr int kResultControllerBits = 8;
    static constexpr int32_t kResultControllerMask = 0xff;
};

} // namespace velmor
