#pragma once

#include <array>
#include <cstdint>

namespace velmor
{

/** One modulation route of the snapshot: records 1..64 are the user routes,
    65..72 the hardware XY axis routes. */
struct ModulationRouteRecord
{
    bool enabled = false;
    uint8_t reserved0[3] {};
    int32_t source = 0;        ///< 0..56
    int32_t destination = 0;   ///< 0..2026
    float amount = 0.0f;       ///< -1..1
    int32_t via = 0;           ///< 0..56
    int32_t fxTarget = 0;      ///< 0..496
    int32_t polarity = 0;      ///< 0..3
    float curve = 0.0f;        ///< -1..1
    int32_t curveMode = 0;     ///< 0..1
    float smoothingSeconds = 0.0f;
    float sourceCurve = 0.0f;  ///< -20..20
    float viaCurve = 0.0f;     ///< -20..20
    bool squaredFxOutput = false;
    uint8_t reserved1[3] {};
    int32_t rateTarget = 0;    ///< 0 none, 1..8 the rate of LFO 1..8
    bool macroRouteActive = false;
    uint8_t reserved2[3] {};
    float minimum = 0.0f;
    float maximum = 0.0f;
    int32_t sourceTransfer = 0; ///< 0 none, 1..16 a transfer curve
    int32_t viaTransfer = 0;
    bool viaInverted = false;
    uint8_t reserved3[3] {};
};

/** One modulation transfer curve: a point count (0..32, stored as a float
    word) and up to 32 points of x, y and curve: 97 floats. */
struct ModTransferCurve
{
    static constexpr int maxPoints = 32;

    float pointCount = 0.0f;
    std::array<float, maxPoints * 3> points {};
};

static_assert (sizeof (ModTransferCurve) == 97 * 4);

} // namespace velmor
