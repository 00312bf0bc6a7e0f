#pragma once

namespace velmor
{

struct FilterUnit;
enum class FilterRecordPath : int;

/** True for the record paths of the clean model's response stages. */
bool isStagePath (FilterRecordPath path) noexcept;

/** True when two channels (two voices' filters) run the same response
    stage of the clean model on their record path, neither is suspended and
    the stage has a paired run that takes their records as their designs
    stand (ResponseStageRuns.h): the channels FilterUnit::runStageFramesPair
    runs. False for the other paths and for records that run alone. Audio
    thread; reads the settings on every call. */
bool filterStagesRunPaired (const FilterUnit& a, const FilterUnit& b) noexcept;

} // namespace velmor
