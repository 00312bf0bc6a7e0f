#pragma once

#include <array>

namespace velmor
{

/** The transfer curves of the three tabled drive circuits, 5 "Valve",
    6 "Bend pair" and 7 "Bark": per circuit 9 drive rows (0, 6, ..., 48 dB,
    the drive already inside the curve) of 2049 points each.

    Point i stands for the input x(i) = 4c|c| with c = (i - 1024) / 1024, so
    the grid runs from -4 to 4 and packs its points densely near 0, where
    the strongly driven rows change fastest (x(1024) = 0, x(1280) = 0.25,
    x(1536) = 1, x(2048) = 4). Point 1024 is exactly 0 in every row. */
inline constexpr int kDriveTableCircuitCount = 3;
inline constexpr int kDriveTableFirstCircuit = 5;
inline constexpr int kDriveTableRowCount = 9;
inline constexpr float kDriveTableRowStepDb = 6.0f;
inline constexpr int kDriveTablePointCount = 2049;
inline constexpr int kDriveTableCentrePoint = 1024;
inline constexpr float kDriveTableInputLimit = 4.0f;

using DriveCircuitRow = std::array<float, kDriveTablePointCount>;
using DriveCircuitTable = std::array<std::array<DriveCircuitRow, kDriveTableRowCount>, kDriveTableCircuitCount>;

/** The input that grid point `point` (0..2048) stands for. Exact in single
    precision: c has at most 11 significant bits, so c|c| fits a float. */
constexpr float driveTableInput (int point) noexcept
{
    const float c = static_cast<float> (point - kDriveTableCentrePoint) / static_cast<float> (kDriveTableCentrePoint);
    return kDriveTableInputLimit * c * (c < 0.0f ? -c : c);
}

/** The table (about 220 KB), generated from the circuits' anchor values by
    the deterministic generator in DriveCircuitTable.cpp on the first call of
    the process (it allocates; later calls only read, from any thread). The
    slot engine's prepare makes that first call, so the audio thread never
    builds it. Index as table[circuit - 5][row][point]. */
const DriveCircuitTable& driveCircuitTable() noexcept;

} // namespace velmor
