#pragma once

#include "fx/rack/dsp/AnalogDriveStage.h"

#include <array>

namespace velmor
{

/** One compressing soft-clip stage of the "Saturation" chain of Vector
    Effects: the rack's analog drive stage (two high-passes per side, a
    drive-set pre-gain, a mean-square compressor and the soft clip). */
using SaturationStage = AnalogDriveStage;

/** No stage output is larger in magnitude than the clip's ceiling. */
inline constexpr float kSaturationCeiling = 1.0911f;

/** The chain of circuit 4: `count` (1..8) stages in a row; every stage after
    the first takes its input times 3. In place. */
void processSaturationStages (std::array<SaturationStage, 8>& stages, int count, float& left, float& right) noexcept;

} // namespace velmor
