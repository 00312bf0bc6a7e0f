#pragma once

#include "engine/filters/FilterUnit.h"
#include "engine/voice/VoiceFilterPlan.h"
#include "engine/voice/VoiceFilterRoutes.h"

#include <array>

// The main filters over a run of frames whose channels are apart: a stereo
// signal, whose left and right inputs differ, through clean-model channels
// that each rest settled in bypass or fully wet on the low-pass. The
// per-frame path runs such a pair's channels one by one (processCleanPair on
// two different inputs), so each channel's sample reads only its own post
// filter; over a run the four channels' states stay in locals. Either pair may
// instead be settled twins, as the straight loop of VoiceFilterRun.cpp takes
// them. A frame whose inputs do not fit (the same bits on an apart pair, apart
// inputs on twins, silent, subnormal or non-finite) ends the run. A pair on
// a model that never rests settled (a solved circuit, say) may stand beside a
// settled pair: its channels then take their per-frame step on each frame of
// the run, and only the route's per-frame decisions are left out.

namespace velmor
{
namespace filterApartRun
{

/** The frames a run of the main filters reads and writes. */
struct RunFrames
{
    const std::array<float, 2>* filter1;
    const std::array<float, 2>* filter2;
    const std::array<float, 2>* direct;
    std::array<float, 2>* outputs;
    int frames;
};

/** True when both pairs of channels are clean-model channels settled either
    as twins or each channel on its own (FilterUnit::settledCleanApartOf),
    and at least one pair is apart. The cheap check before the route's. */
bool pairsSettledApart (const std::array<FilterUnit, 4>& channels) noexcept;

/** The frames from the first on that the per-frame path would run for such
    channels along `plan` (not general), written to outputs with every
    channel's states, counts and verdicts as that path leaves them; 0 when
    either pair does not hold (a drive or style other than unity tanh) or the
    first frame does not fit. Audio thread: no allocation. */
int runApartMainFilters (std::array<FilterUnit, 4>& channels,
                         const FilterRouteSettings& route,
                         MainRoutePlan plan,
                         const std::array<float, 2>* filter1,
                         const std::array<float, 2>* filter2,
                         const std::array<float, 2>* direct,
                         std::array<float, 2>* outputs,
                         int frames) noexcept;

/** runApartMainFilters in the plain SSE2 encodings whatever the processor
    has: the form its faster encodings match bit for bit. Audio thread: no
    allocation. */
int runApartMainFiltersPortable (std::array<FilterUnit, 4>& channels,
                                 const FilterRouteSettings& route,
                                 MainRoutePlan plan,
                                 const RunFrames& run) noexcept;

/** True when one pair's channels both run a model other than the clean one
    (a pair that never rests settled) and the other pair is clean-model
    channels settled as twins or apart. The cheap check before the route's. */
bool pairBesideSettled (const std::array<FilterUnit, 4>& channels) noexcept;

/** As runApartMainFilters, for channels that pairBesideSettled takes: the
    settled pair in locals, the other pair's channels through
    runPlannedPair on each frame. 0 when the settled pair does not hold, the
    first frame does not fit, or on the parallel plan a branch pan is set. */
int runBesideSettledMainFilters (std::array<FilterUnit, 4>& channels,
                                 const FilterRouteSettings& route,
                                 MainRoutePlan plan,
                                 const std::array<float, 2>* filter1,
                                 const std::array<float, 2>* filter2,
                                 const std::array<float, 2>* direct,
                                 std::array<float, 2>* outputs,
                                 int frames) noexcept;

/** A planned path's frame of one pair of main channels (left, right) on the
    inputs (a, b) with the filter's route settings (mix not 0, nothing
    captured): the output pair after the mix, as processMainFilters computes
    it, with the same effects on the channels. Defined with the routing
    (VoiceFilterRouting.cpp). Audio thread. */
std::array<float, 2> runPlannedPair (FilterUnit& left,
                                     FilterUnit& right,
                                     float a,
                                     float b,
                                     const FilterRouteChannelSettings& filter) noexcept;

} // namespace filterApartRun
} // namespace velmor
