#pragma once

#include "engine/modulation/ParameterModOffsets.h"
#include "engine/modulation/ParameterModTargets.h"

#include <array>
#include <cstdint>

namespace velmor
{

struct EngineParameterSnapshot;
struct SynthParameterBlock;
struct MsegSettings;

/** What one application of parameter modulation overwrote in a snapshot, so
    that applyPendingSlotCopies can write it back. Owned by the caller (usually
    a local); its pointers are valid only while the snapshot lives and until it
    has been restored. */
struct ModulationUndoLog
{
    static constexpr int maxFloatEntries = 80; ///< 72 rows plus values the caller records itself
    static constexpr int maxIntEntries = 72;
    static constexpr int maxMsegEntries = 4;

    struct FloatEntry
    {
        float* target = nullptr;
        float saved = 0.0f;
    };

    struct IntEntry
    {
        int32_t* target = nullptr;
        int32_t saved = 0;
    };

    struct MsegEntry
    {
        MsegSettings* settings = nullptr;
        std::array<float, 32> savedTimes{};
        bool savedUsePointTimes = false;
    };

    std::array<FloatEntry, maxFloatEntries> floatEntries{};
    std::array<IntEntry, maxIntEntries> intEntries{};
    int32_t intCount = 0;
    std::array<MsegEntry, maxMsegEntries> msegEntries{};
    int32_t msegCount = 0;
    int32_t floatCount = 0;
};

/** The value law of a row: the value that an offset (clamped to -1..1, 0 when
    non-finite) makes of x, always within the row's bounds. Pure; any thread. */
float mapModulatedValue (float value, float offset, const ParameterModTarget& target) noexcept;

/** Records target's current value in the log and writes the new value; does
    nothing at all when the log's float entries are full. */
void recordModulatedValue (ModulationUndoLog& log, float* target, float value) noexcept;

/** Writes the modulated values of every entry into the snapshot, recording
    what it overwrites. Starts a fresh log: restore the previous application
    first. Audio thread; allocates nothing. */
ModulationUndoLog& applyModulationToLayerParameters (ModulationUndoLog& log,
                                                     EngineParameterSnapshot& snapshot,
                                                     const ParameterModOffsets& offsets) noexcept;

/** The same on a synth block on its own (a voice's parameter copy). */
ModulationUndoLog& applyModulationToLayerParameters (ModulationUndoLog& log,
                                                     SynthParameterBlock& block,
                                                     const ParameterModOffsets& offsets) noexcept;

/** Writes every recorded value back, newest first, and empties the log. */
void applyPendingSlotCopies (ModulationUndoLog& log) noexcept;

} // namespace velmor
