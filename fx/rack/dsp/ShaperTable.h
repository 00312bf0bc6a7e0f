#pragma once

#include <array>
#include <cstdint>

namespace velmor
{

/** The shaper curves: 16 curves x 9 drive rows x 1025 points. Entry
    (curve c, row r, point p) is at ((c - 1) x 9 + r) x 1025 + p; point p
    stands for the input -3 + 6p / 1024, row r for the drive r / 8. */
inline constexpr int kShaperCurveCount = 16;
inline constexpr int kShaperDriveRows = 9;
inline constexpr int kShaperPoints = 1025;
inline constexpr int kShaperTableSize = kShaperCurveCount * kShaperDriveRows * kShaperPoints;

using ShaperTable = std::array<float, kShaperTableSize>;

/** The table, generated from the curves' anchor values on the first call of
    the process (it allocates; later calls only read). The rack's prepare
    and the slot engine's prepare make that first call, so the audio thread
    only ever reads the table. */
const ShaperTable& getShaperTable() noexcept;

/** One shaped sample: bilinear lookup along the points of two neighbouring
    drive rows. A curve outside 1..16 returns the input; the input is limited
    to -3..3 and the drive to 0..1, non-finite values count as 0.
    Real-time safe once the table exists. */
float lookupShaperCurve (int32_t curve, float input, float drive) noexcept;

} // namespace velmor
