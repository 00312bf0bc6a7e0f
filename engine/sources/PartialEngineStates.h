#pragma once

#include "engine/sources/PartialDesignInputs.h"

#include <array>
#include <cstdint>

namespace velmor
{

/** The Lumen modal source's design inputs and running values inside a
    unit (its partials live in the unit's shared PartialWorkspace: ratio,
    gain = amplitude, aux = per-sample decay, sideWeight). Plain data. */
struct ModalBankState
{
    /** Position, Character target, P1, P2, P3 and the law of the last
        design; NaN forces the next design check to rebuild. */
    std::array<float, 6> inputs{ noDesign(), noDesign(), noDesign(), noDesign(), noDesign(), noDesign() };
    int32_t count = 1;
    int32_t countdown = 0;
    /** Seconds since the note started. */
    double time = 0.0;

    static constexpr float noDesign() noexcept { return __builtin_nanf (""); }
    void restart() noexcept
    {
        inputs.fill (noDesign());
        countdown = 0;
        time = 0.0;
    }
};

/** The Overtone engine's running values and the cache keys of its live
    bank's level tables (kept in the unit's shared PartialWorkspace: aux
    holds the base levels and, from 256, the tilt-only levels; midWeight the
    log2 positions). A cached count of 0 means no table is valid. */
struct OvertoneBankState
{
    static constexpr int livePartials = 256;

    int32_t count = 1;
    int32_t countdown = 0;
    float normalisation = 0.0f;
    /** Seconds since the note started. */
    double time = 0.0;
    /** The designer's modulator phase (cycles). */
    double modulatorPhase = 0.0;
    /** The designer's level (source gain times mixer gain). */
    float level = 0.0f;

    int32_t levelTableCount = 0;
    float levelTableCharacter = -1.0f;
    bool levelTableCustom = false;
    std::array<float, 64> levelTableLevels{};
    int32_t positionTableCount = 0;
    double positionTableSpacing = -1.0;
    /** The designer's last design, which a design for the same inputs skips. */
    PartialDesignInputs designerInputs;

    /** Forgets the tables and the last design (another partial engine may
        have used the workspace). */
    void invalidateTables() noexcept
    {
        levelTableCount = 0;
        positionTableCount = 0;
        designerInputs.forget();
    }
    void restart() noexcept
    {
        countdown = 0;
        time = 0.0;
        designerInputs.forget();
    }
};

} // namespace velmor
