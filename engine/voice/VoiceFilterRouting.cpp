#include "engine/filters/ChainedCleanTwinLanes.h"
#include "engine/filters/FilterCircuitPair.h"
#include "engine/filters/FilterUnitSampleSteps.h"
#include "engine/modulation/ModOffsetBlock.h"
#include "engine/voice/Voice.h"
#include "engine/voice/VoiceExtraFilterLanes.h"
#include "engine/voice/VoiceFilterApartRun.h"
#include "engine/voice/VoiceFilterKeys.h"
#include "engine/voice/VoiceFilterPathSteps.h"
#include "engine/voice/VoiceFilterPlan.h"
#include "engine/voice/VoiceSettledPairSteps.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__SSE2__) && defined(__x86_64__) && defined(__GNUC__)
#define VELMOR_HAS_TWIN_GATHER_VEX 1
#include <immintrin.h>
#else
#define VELMOR_HAS_TWIN_GATHER_VEX 0
#endif
#include <limits>

namespace velmor
{

namespace
{

using filterPathSteps::balanceGains;
using filterPathSteps::filter1DriveDestination;
using filterPathSteps::firstRouteOffsetSlot;
using filterPathSteps::routeCacheHolds;
using filterPathSteps::sumOf;
using filterPathSteps::sumParallel;

constexpr float maxDriveDb = 30.0f;
constexpr float minDriveGain = 1.0e-6f;
constexpr double changeOverSeconds = 0.005;
constexpr int firstParameterDestination = 93;
constexpr int cleanModel = 0;
constexpr int plainLadderModel = 1;

/** The models whose channels can run as twins: the clean model, the plain
    ladder and the solved circuits (models 4 and 6 to 11). */
constexpr bool leadsTwins (int model) noexcept
{
    return model == cleanModel || model == plainLadderModel || model == 4 || (model >= 6 && model <= 11);
}

// Named modulation destinations the routing reads.
constexpr int filter1MixDestination = 39;
constexpr int filter2DriveDestination = 41;
constexpr int filter2MixDestination = 42;
constexpr int filterBalanceDestination = 44;
constexpr int filterStereoSpreadDestination = 45;

/** The two channels of a filter in one step, where they run the same
    network or the same solved circuit: the filtered outputs into y (before
    the mix), or false with nothing changed. */
bool pairStep (FilterUnit& left,
               FilterUnit& right,
               float a,
               float b,
               const FilterRouteChannelSettings& filter,
               std::array<float, 2>& y) noexcept
{
    // A network pair has both channels on the diffuser or both on the
    // cascade; for any other pair processNetworkPair returns false with
    // nothing changed, so it is not called.
    const bool network =
        (left.diffuserEnabled & right.diffuserEnabled) | (left.spectrumCascadeEnabled & right.spectrumCascadeEnabled);
    return (network && FilterUnit::processNetworkPair (left, right, a, b, y)) ||
           FilterCircuitPair::process (left, right, a, b, filter.drive, filter.driveStyle, y);
}

/** One main-pair channel: filtered, mixed with its dry input and captured.
    At mix 0 the result is the dry input alone, so the channel is not run. */
float mixedChannel (FilterUnit& channel, float x, const FilterRouteChannelSettings& filter, float* capture) noexcept
{
    if (filter.mix == 0.0f)
    {
        channel.suspend();
        if (capture != nullptr)
            *capture = x;
        return x;
    }
    const float y = channel.processSample (x, filter.drive, filter.driveStyle);
    const float r = (y - x) * filter.mix + x;
    if (capture != nullptr)
        *capture = r;
    return r;
}

/** One main-pair channel with its filter running (mix not 0). */
float filteredChannel (FilterUnit& channel, float x, const FilterRouteChannelSettings& filter, float* capture) noexcept
{
    const float y = channel.processSample (x, filter.drive, filter.driveStyle);
    const float r = (y - x) * filter.mix + x;
    if (capture != nullptr)
        *capture = r;
    return r;
}

/** One main-pair channel that rests on a silent input: its filter gives 0. */
float restingChannel (float x, const FilterRouteChannelSettings& filter, float* capture) noexcept
{
    const float r = (0.0f - x) * filter.mix + x;
    if (capture != nullptr)
        *capture = r;
    return r;
}

/** Both channels of a filter. A channel at rest on a silent input is not
    run (a filter fed nothing costs two checks). A plain ladder whose two
    channels are twins (same settings and states) and get bit-identical
    inputs is run once for both: a mono signal through an unspread filter
    costs one channel. Two channels on the same network take one step. */
std::array<float, 2> mixedPair (FilterUnit& left,
                                FilterUnit& right,
                                float a,
                                float b,
                                const FilterRouteChannelSettings& filter,
                                float* captureLeft,
                                float* captureRight) noexcept
{
    if (filter.mix == 0.0f)
        return { mixedChannel (left, a, filter, captureLeft), mixedChannel (right, b, filter, captureRight) };

    const bool leftRests = left.skipsSilentSample (a);
    const bool rightRests = right.skipsSilentSample (b);
    if (leftRests || rightRests)
        return { leftRests ? restingChannel (a, filter, captureLeft) : filteredChannel (left, a, filter, captureLeft),
                 rightRests ? restingChannel (b, filter, captureRight)
                            : filteredChannel (right, b, filter, captureRight) };

    float y = 0.0f;
    if (std::bit_cast<uint32_t> (a) == std::bit_cast<uint32_t> (b) &&
        right.followsLadderTwin (left, a, filter.drive, filter.driveStyle, y))
    {
        const float r = (y - a) * filter.mix + a;
        if (captureLeft != nullptr)
            *captureLeft = r;
        if (captureRight != nullptr)
            *captureRight = r;
        return { r, r };
    }
    if (std::array<float, 2> network; pairStep (left, right, a, b, filter, network))
    {
        const std::array<float, 2> r{ (network[0] - a) * filter.mix + a, (network[1] - b) * filter.mix + b };
        if (captureLeft != nullptr)
            *captureLeft = r[0];
        if (captureRight != nullptr)
            *captureRight = r[1];
        return r;
    }
    return { filteredChannel (left, a, filter, captureLeft), filteredChannel (right, b, filter, captureRight) };
}

/** Both channels of an extra filter (a on the left, b on the right): input
    gain before the filter, the dry part unscaled, the output gain after the
    mix; not run while the filter is unused. The clean model's pair and two
    channels on the same network take one step, and twins that get the same
    normal input run once; each channel's outputs and states are those its
    own samples give. */
std::array<float, 2>
gainedPair (FilterUnit& left, FilterUnit& right, float a, float b, const FilterRouteChannelSettings& filter) noexcept
{
    if (!filter.inUse)
        return { 0.0f, 0.0f };
    const float u = a * filter.inputGain;
    const float v = b * filter.inputGain;
    std::array<float, 2> y{};
    if (!(left.model == cleanModel &&
          FilterUnit::processCleanPair (left, right, u, v, filter.drive, filter.driveStyle, y)))
    {
        const bool twins = leadsTwins (left.model) && std::bit_cast<uint32_t> (u) == std::bit_cast<uint32_t> (v) &&
                           std::isnormal (u) && right.followsTwin (left, u, filter.drive, filter.driveStyle, y[0]);
        if (twins)
            y[1] = y[0];
        else if (!pairStep (left, right, u, v, filter, y))
            y = { left.processSample (u, filter.drive, filter.driveStyle),
                  right.processSample (v, filter.drive, filter.driveStyle) };
    }
    return { ((y[0] - a) * filter.mix + a) * filter.outputGain, ((y[1] - b) * filter.mix + b) * filter.outputGain };
}

/** gainedPair's mix and output gain of a pair's filter output y for the
    inputs a (left) and b (right), when both channels gave y. */
[[gnu::always_inline]] inline std::array<float, 2>
gainedTwinOutputs (float a, float b, float y, const FilterRouteChannelSettings& filter) noexcept
{
    return { ((y - a) * filter.mix + a) * filter.outputGain, ((y - b) * filter.mix + b) * filter.outputGain };
}

/** gainedPair over a lane of frames: in[i] = { left input, right input },
    out[i] the gained outputs. A clean-model pair settled as twins at unity
    tanh drive takes its frames in one loop while each frame's two filter
    inputs are the same normal float (the steps processCleanPair takes for
    them); any other frame goes through gainedPair. */
void runGainedPairFrames (FilterUnit& left,
                          FilterUnit& right,
                          const std::array<float, 2>* in,
                          std::array<float, 2>* out,
                          size_t frames,
                          const FilterRouteChannelSettings& filter) noexcept
{
    using namespace settledTwinSteps;
    const bool mayRunSettled = filter.inUse && takesSettledDrive (filter);
    size_t i = 0;
    while (i < frames)
    {
        const uint8_t state = mayRunSettled && left.model == cleanModel
                                  ? FilterUnit::settledCleanTwinsOf (left, right)
                                  : static_cast<uint8_t> (filterSampleSteps::noSettledState);
        if (state != filterSampleSteps::noSettledState)
        {
            const auto settings = settledSettingsOf (left, state, 1.0f);
            auto states = settledStatesOf (left);
            size_t k = i;
            for (; k < frames; ++k)
            {
                const float a = in[k][0];
                const float b = in[k][1];
                const float u = a * filter.inputGain;
                if (!takesTwinInputs (u, b * filter.inputGain))
                    break;
                static_cast<void> (advanceSettledTwins (settings, states, u, fastTanh (u)));
                out[k] = gainedTwinOutputs (a, b, states.lastOutput, filter);
            }
            if (k > i)
            {
                storeSettledStates (left, states);
                FilterUnit::finishSettledCleanTwinsRun (left, right, static_cast<int> (k - i), states.lastOutput);
                i = k;
                continue;
            }
        }
        if (state == filterSampleSteps::noSettledState && mayRunSettled && left.model == cleanModel &&
            FilterUnit::runsChainedCleanTwins (left, right))
        {
            // Twins on both post filters chained (the default two-stage
            // low-pass): the frames whose two gained inputs are the same
            // normal float, a lane at a time.
            constexpr size_t laneFrames = 256;
            std::array<float, laneFrames> gained;
            std::array<float, laneFrames> filtered;
            size_t n = 0;
            for (; n < laneFrames && i + n < frames; ++n)
            {
                const float u = in[i + n][0] * filter.inputGain;
                if (!takesTwinInputs (u, in[i + n][1] * filter.inputGain))
                    break;
                gained[n] = u;
            }
            const size_t run = FilterUnit::runChainedCleanTwins (left, right, gained.data(), filtered.data(), n);
            for (size_t k = 0; k < run; ++k)
                out[i + k] = gainedTwinOutputs (in[i + k][0], in[i + k][1], filtered[k], filter);
            if (run > 0)
            {
                i += run;
                continue;
            }
        }
        out[i] = gainedPair (left, right, in[i][0], in[i][1], filter);
        ++i;
    }
}

#if VELMOR_HAS_TWIN_GATHER_VEX
/** The gather's test of two frames' gained inputs u (four a frame): bit k
    of the mask is set where lane k is a normal float equal to its pair's
    other one. */
struct TwinInputTest
{
    __m256 sign, smallest, largest;

    [[gnu::target ("avx"), gnu::always_inline]] int takenOf (__m256 u) const noexcept
    {
        const __m256 magnitude = _mm256_andnot_ps (sign, u);
        const __m256 normal = _mm256_and_ps (_mm256_cmp_ps (magnitude, smallest, _CMP_GE_OQ),
                                             _mm256_cmp_ps (magnitude, largest, _CMP_LE_OQ));
        const __m256 twins = _mm256_cmp_ps (u, _mm256_permute_ps (u, _MM_SHUFFLE (2, 3, 0, 1)), _CMP_EQ_OQ);
        return _mm256_movemask_ps (_mm256_and_ps (normal, twins));
    }
};

/** The leading frames of runChainedTwinPairFrames' gather two to an AVX
    register (four a step while all four pass), up to an even count of at
    most `frames`: each frame's four
    gained inputs are normal floats (between the smallest normal and the
    largest float in magnitude: not zero, subnormal, infinite or NaN) and
    each pair's two the same float, which for normal floats is the same
    bits. Writes gained0 and gained1 for the frames it takes and returns
    their number; `stopped` tells that a frame failed. */
[[gnu::target ("avx")]] size_t gatherTwinInputPairsVex (const std::array<float, 4>* inputs,
                                                        float gain3,
                                                        float gain4,
                                                        float* gained0,
                                                        float* gained1,
                                                        size_t frames,
                                                        bool& stopped) noexcept
{
    const __m256 gains = _mm256_setr_ps (gain3, gain3, gain4, gain4, gain3, gain3, gain4, gain4);
    const TwinInputTest test{ _mm256_set1_ps (-0.0f),
                              _mm256_set1_ps (std::numeric_limits<float>::min()),
                              _mm256_set1_ps (std::numeric_limits<float>::max()) };
    size_t n = 0;
    stopped = false;
    // Four frames a step while all four pass; the two-frame steps below look
    // again at a group where one does not.
    for (; n + 4 <= frames; n += 4)
    {
        const __m256 u = _mm256_mul_ps (_mm256_loadu_ps (inputs[n].data()), gains);
        const __m256 w = _mm256_mul_ps (_mm256_loadu_ps (inputs[n + 2].data()), gains);
        if ((test.takenOf (u) & test.takenOf (w)) != 0xff)
            break;
        // Each half: its frame's filter 3 and filter 4 left inputs, then those two frames later.
        const __m256 lefts = _mm256_shuffle_ps (u, w, _MM_SHUFFLE (2, 0, 2, 0));
        const __m128 low = _mm256_castps256_ps128 (lefts);
        const __m128 high = _mm256_extractf128_ps (lefts, 1);
        const __m128 early = _mm_unpacklo_ps (low, high); // frames n, n + 1: filter 3, then filter 4
        const __m128 late = _mm_unpackhi_ps (low, high);  // frames n + 2, n + 3
        _mm_storeu_ps (gained0 + n, _mm_movelh_ps (early, late));
        _mm_storeu_ps (gained1 + n, _mm_movehl_ps (late, early));
    }
    for (; n + 2 <= frames; n += 2)
    {
        const __m256 u = _mm256_mul_ps (_mm256_loadu_ps (inputs[n].data()), gains);
        const int taken = test.takenOf (u);
        const __m128 first = _mm256_castps256_ps128 (u);
        const __m128 second = _mm256_extractf128_ps (u, 1);
        if (taken != 0xff)
        {
            stopped = true;
            if ((taken & 0x0f) == 0x0f)
            {
                gained0[n] = _mm_cvtss_f32 (first);
                gained1[n] = _mm_cvtss_f32 (_mm_movehl_ps (first, first));
                ++n;
            }
            break;
        }
        _mm_storel_pi (reinterpret_cast<__m64*> (gained0 + n), _mm_unpacklo_ps (first, second));
        _mm_storel_pi (reinterpret_cast<__m64*> (gained1 + n), _mm_unpackhi_ps (first, second));
    }
    return n;
}

#endif

/** The frames a chained twin run of both pairs takes at a time. */
constexpr size_t twinPairLaneFrames = 256;
using TwinPairLanes = std::array<std::array<float, twinPairLaneFrames>, 2>;

/** Both filters in use as clean-model pairs settled as twins at a settled drive. */
bool takesChainedTwinPairFrames (const FilterRouteSettings& settings, const FilterPairChannels& channels) noexcept
{
    using namespace settledTwinSteps;
    for (size_t p = 0; p < 2; ++p)
    {
        const auto& filter = settings.filters[p];
        const auto& left = *channels[2 * p];
        const auto& right = *channels[2 * p + 1];
        if (!(filter.inUse && takesSettledDrive (filter) && left.model == cleanModel &&
              FilterUnit::settledCleanTwinsOf (left, right) == filterSampleSteps::noSettledState))
            return false;
    }
    return true;
}

/** Each pair's gained input (filter 3's into gained[0], filter 4's into
    gained[1]) for the leading frames, at most twinPairLaneFrames, whose
    gained inputs are for both pairs the same bits on the left and the right
    and a normal float. Returns their number. */
size_t gatherTwinPairInputs (const FilterRouteSettings& settings,
                             const std::array<float, 4>* inputs,
                             TwinPairLanes& gained,
                             size_t frames) noexcept
{
    using namespace settledTwinSteps;
    const auto& f3 = settings.filters[0];
    const auto& f4 = settings.filters[1];
    frames = std::min (twinPairLaneFrames, frames);
    size_t n = 0;
#if defined(__SSE2__)
    // Four channels' gained inputs in one step: both pairs' left and
    // right the same bits, and every one a normal float.
    bool stopped = false;
#if VELMOR_HAS_TWIN_GATHER_VEX
    if (ChainedCleanTwinLanes::takesVexForm())
        n = gatherTwinInputPairsVex (
            inputs, f3.inputGain, f4.inputGain, gained[0].data(), gained[1].data(), frames, stopped);
#endif
    const __m128 inputGains = _mm_setr_ps (f3.inputGain, f3.inputGain, f4.inputGain, f4.inputGain);
    const __m128i exponentMask = _mm_set1_epi32 (0x7f800000);
    for (; !stopped && n < frames; ++n)
    {
        const __m128 u = _mm_mul_ps (_mm_loadu_ps (inputs[n].data()), inputGains);
        const __m128i bits = _mm_castps_si128 (u);
        const __m128i exponent = _mm_and_si128 (bits, exponentMask);
        const __m128i dropped =
            _mm_or_si128 (_mm_cmpeq_epi32 (exponent, _mm_setzero_si128()), _mm_cmpeq_epi32 (exponent, exponentMask));
        const __m128i parted = _mm_xor_si128 (bits, _mm_shuffle_epi32 (bits, _MM_SHUFFLE (2, 3, 0, 1)));
        if (_mm_movemask_epi8 (_mm_or_si128 (
                dropped, _mm_xor_si128 (_mm_cmpeq_epi32 (parted, _mm_setzero_si128()), _mm_set1_epi32 (-1)))) != 0)
            break;
        gained[0][n] = _mm_cvtss_f32 (u);
        gained[1][n] = _mm_cvtss_f32 (_mm_movehl_ps (u, u));
    }
#else
    for (; n < frames; ++n)
    {
        const auto& in = inputs[n];
        const float u = in[0] * f3.inputGain;
        const float v = in[2] * f4.inputGain;
        if (!(takesTwinInputs (u, in[1] * f3.inputGain) && takesTwinInputs (v, in[3] * f4.inputGain)))
            break;
        gained[0][n] = u;
        gained[1][n] = v;
    }
#endif
    return n;
}

/** The two pairs of a chained twin run on gained inputs into filtered. */
std::array<ChainedCleanTwinLanes::Pair, 2>
twinPairsOf (const FilterPairChannels& channels, const TwinPairLanes& gained, TwinPairLanes& filtered) noexcept
{
    return { ChainedCleanTwinLanes::Pair{ channels[0], channels[1], gained[0].data(), filtered[0].data() },
             ChainedCleanTwinLanes::Pair{ channels[2], channels[3], gained[1].data(), filtered[1].data() } };
}

/** gainedTwinOutputs for the four channels and sumParallel without a pan
    (second x its gain + first x its gain), taken in the lanes' steps; the
    gather has found the inputs normal, and nothing reads the filtered lanes. */
ChainedCleanTwinLanes::PairSum twinPairSumOf (const FilterRouteSettings& settings,
                                              const std::array<float, 4>* inputs,
                                              std::array<float, 2>* outputs) noexcept
{
    const auto& f3 = settings.filters[0];
    const auto& f4 = settings.filters[1];
    const auto gains = balanceGains (settings.balance);
    return { { f3.mix, f3.mix, f4.mix, f4.mix },
             { f3.outputGain, f3.outputGain, f4.outputGain, f4.outputGain },
             { gains.first, gains.first, gains.second, gains.second },
             inputs,
             outputs,
             true,
             true };
}

/** routeExtraFilterLanes' parallel and split frames (each filter on its
    own inputs, the two summed) for the leading frames where both pairs are
    chained clean twins on the same normal input of each pair: their post
    filters run side by side in vector lanes, and each frame is mixed, gained
    and summed as the frames one by one give it. Writes outputs[i] for the
    frames it takes and returns their number; the caller runs the rest, as
    no filter reads the other's states. */
size_t runChainedTwinPairFrames (const FilterRouteSettings& settings,
                                 const FilterPairChannels& channels,
                                 const std::array<float, 4>* inputs,
                                 std::array<float, 2>* outputs,
                                 size_t frames) noexcept
{
    const auto& f3 = settings.filters[0];
    const auto& f4 = settings.filters[1];
    if (!takesChainedTwinPairFrames (settings, channels))
        return 0;
    const auto gains = balanceGains (settings.balance);
    TwinPairLanes gained;
    TwinPairLanes filtered;
    size_t done = 0;
    while (done < frames)
    {
        const size_t n = gatherTwinPairInputs (settings, inputs + done, gained, frames - done);
        const auto pairs = twinPairsOf (channels, gained, filtered);
        size_t run = 0;
        size_t k = 0;
        if (settings.pan == 0.0f)
        {
            run = ChainedCleanTwinLanes::runSummed (
                pairs.data(), twinPairSumOf (settings, inputs + done, outputs + done), n);
            k = run;
        }
        else
        {
            run = ChainedCleanTwinLanes::run (pairs.data(), pairs.size(), n);
        }
        for (; k < run; ++k)
        {
            const auto& in = inputs[done + k];
            outputs[done + k] = sumParallel (gainedTwinOutputs (in[0], in[1], filtered[0][k], f3),
                                             gainedTwinOutputs (in[2], in[3], filtered[1][k], f4),
                                             gains,
                                             settings.pan);
        }
        done += run;
        if (run < twinPairLaneFrames)
            break;
    }
    return done;
}

/** A job's parallel or split pair without a pan, both filters chained twins. */
bool takesTwinPairSum (const ExtraFilterLaneJob& job) noexcept
{
    const auto mode = static_cast<FilterRouting> (job.settings->mode);
    return (mode == FilterRouting::parallel || mode == FilterRouting::split) && job.settings->pan == 0.0f &&
           takesChainedTwinPairFrames (*job.settings, job.channels);
}

float finiteOrZero (float x) noexcept
{
    return std::isfinite (x) ? x : 0.0f;
}

// The offset slots of the named destinations the per-frame routing reads.
// They lie in the eight slots from firstRouteOffsetSlot on, which the route
// key compares as two vectors.
constexpr size_t balanceSlot = namedOffsetSlot<filterBalanceDestination>;
constexpr size_t panSlot = namedOffsetSlot<filterStereoSpreadDestination>;
constexpr std::array<size_t, 2> driveSlots{ namedOffsetSlot<filter1DriveDestination>,
                                            namedOffsetSlot<filter2DriveDestination> };
constexpr std::array<size_t, 2> mixSlots{ namedOffsetSlot<filter1MixDestination>,
                                          namedOffsetSlot<filter2MixDestination> };

constexpr bool inRouteOffsetKey (size_t slot) noexcept
{
    return slot >= firstRouteOffsetSlot && slot < firstRouteOffsetSlot + 8;
}
static_assert (inRouteOffsetKey (balanceSlot) && inRouteOffsetKey (panSlot) && inRouteOffsetKey (driveSlots[0]) &&
                   inRouteOffsetKey (driveSlots[1]) && inRouteOffsetKey (mixSlots[0]) && inRouteOffsetKey (mixSlots[1]),
               "the route key compares the slots the routing reads");

/** The smoothed drives, mixes, balance and pan as they stand, in the key's order. */
std::array<float, 8> routeRampsOf (const VoiceRamps& r) noexcept
{
    return { r.drives[0].current,
             r.drives[1].current,
             r.mixes[0].current,
             r.mixes[1].current,
             r.balance.current,
             r.branchPan.current,
             0.0f,
             0.0f };
}

std::array<int32_t, 5> routeSwitchesOf (const FilterPairBlock& pair, bool capture) noexcept
{
    return {
        pair.routing, pair.strictSerial ? 1 : 0, pair.filter1.driveStyle, pair.filter2.driveStyle, capture ? 1 : 0
    };
}

//==============================================================================
// The planned frame paths: routeMainFilters for one setting each, with the
// mode, the mixes of 0, the silenced branches and the capture decided.

/** One channel whose filter runs: filtered, then mixed with its dry input. */
[[gnu::always_inline]] inline float
runChannel (FilterUnit& channel, float x, const FilterRouteChannelSettings& filter) noexcept
{
    const float y = channel.processSample (x, filter.drive, filter.driveStyle);
    return (y - x) * filter.mix + x;
}

/** True for a normal float (not 0, subnormal, infinite or NaN): the filter
    input flush keeps it, so a channel never rests on it and its rest check
    would return false and change nothing. */
[[gnu::always_inline]] inline bool isNormalInput (float x) noexcept
{
    constexpr uint32_t exponentMask = 0x7f800000u;
    constexpr uint32_t smallestExponent = 0x00800000u;
    const uint32_t exponent = std::bit_cast<uint32_t> (x) & exponentMask;
    return exponent - smallestExponent < exponentMask - smallestExponent;
}

/** mixedPair for a filter whose mix is not 0 and whose outputs nobody
    captures: the same rest and twin shortcuts, the same float operations.
    The rest checks run only when an input may be silent. */
[[gnu::always_inline]] inline std::array<float, 2>
runPair (FilterUnit& left, FilterUnit& right, float a, float b, const FilterRouteChannelSettings& filter) noexcept
{
    // The clean model's pair (the default sound's filters) in one step; its
    // own rest check and twin sharing give what the shortcuts below give.
    if (left.model == cleanModel)
    {
        float twin;
        if (std::bit_cast<uint32_t> (a) == std::bit_cast<uint32_t> (b) &&
            FilterUnit::runsSettledCleanTwins (left, right, a, filter.drive, filter.driveStyle, twin))
        {
            const float r = (twin - a) * filter.mix + a;
            return { r, r };
        }
        std::array<float, 2> clean;
        if (FilterUnit::processCleanPair (left, right, a, b, filter.drive, filter.driveStyle, clean))
            return { (clean[0] - a) * filter.mix + a, (clean[1] - b) * filter.mix + b };
    }

    if (!(isNormalInput (a) & isNormalInput (b)))
    {
        const bool leftRests = left.skipsSilentSample (a);
        const bool rightRests = right.skipsSilentSample (b);
        if (leftRests || rightRests)
            return { leftRests ? (0.0f - a) * filter.mix + a : runChannel (left, a, filter),
                     rightRests ? (0.0f - b) * filter.mix + b : runChannel (right, b, filter) };
    }

    // Only the models leadsTwins names lead a twin; run apart, twins give the
    // same outputs and states. Two channels on the same network step together.
    float y = 0.0f;
    if (leadsTwins (left.model) && isNormalInput (a) && std::bit_cast<uint32_t> (a) == std::bit_cast<uint32_t> (b) &&
        right.followsTwin (left, a, filter.drive, filter.driveStyle, y))
    {
        const float r = (y - a) * filter.mix + a;
        return { r, r };
    }
    if (std::array<float, 2> network; pairStep (left, right, a, b, filter, network))
        return { (network[0] - a) * filter.mix + a, (network[1] - b) * filter.mix + b };
    return { runChannel (left, a, filter), runChannel (right, b, filter) };
}

[[gnu::always_inline]] inline std::array<float, 2> parallelPath (const FilterRouteSettings& settings,
                                                                 std::array<FilterUnit, 4>& channels,
                                                                 const std::array<float, 4>& inputs,
                                                                 std::array<float, 2> direct) noexcept
{
    const auto gains = balanceGains (settings.balance);
    const auto first = runPair (channels[0], channels[1], inputs[0], inputs[1], settings.filters[0]);
    const auto second = runPair (channels[2], channels[3], inputs[2], inputs[3], settings.filters[1]);
    const auto sum = sumParallel (first, second, gains, settings.pan);
    return { sum[0] + direct[0], sum[1] + direct[1] };
}

/** A serial chain from the filter on channels 2 x head into the one on
    channels 2 x tail; strict sends every input through the head filter. */
template <size_t head, bool strict>
[[gnu::always_inline]] inline std::array<float, 2> serialPath (const FilterRouteSettings& settings,
                                                               std::array<FilterUnit, 4>& channels,
                                                               const std::array<float, 4>& inputs,
                                                               std::array<float, 2> direct) noexcept
{
    constexpr size_t tail = 1 - head;
    const float ownLeft = inputs[2 * head], ownRight = inputs[2 * head + 1];
    const float otherLeft = inputs[2 * tail], otherRight = inputs[2 * tail + 1];
    const auto& headFilter = settings.filters[head];
    std::array<float, 2> first;
    if constexpr (strict)
        first = runPair (channels[2 * head],
                         channels[2 * head + 1],
                         sumOf (ownLeft, otherLeft),
                         sumOf (ownRight, otherRight),
                         headFilter);
    else
        first = runPair (channels[2 * head], channels[2 * head + 1], ownLeft, ownRight, headFilter);
    const float left = strict ? first[0] : sumOf (first[0], otherLeft);
    const float right = strict ? first[1] : sumOf (first[1], otherRight);
    const auto second = runPair (channels[2 * tail], channels[2 * tail + 1], left, right, settings.filters[tail]);
    return { sumOf (second[0], direct[0]), sumOf (second[1], direct[1]) };
}

/** Runs a plan; captureSlots() gives the capture slots, asked for by the general path only. */
template <typename CaptureSlots>
[[gnu::always_inline]] inline std::array<float, 2> runMainPlan (MainRoutePlan plan,
                                                                const FilterRouteSettings& settings,
                                                                std::array<FilterUnit, 4>& channels,
                                                                const std::array<float, 4>& inputs,
                                                                std::array<float, 2> direct,
                                                                const CaptureSlots& captureSlots) noexcept
{
    switch (plan)
    {
        case MainRoutePlan::parallel:
            return parallelPath (settings, channels, inputs, direct);
        case MainRoutePlan::serialFirstToSecond:
            return serialPath<0, false> (settings, channels, inputs, direct);
        case MainRoutePlan::strictFirstToSecond:
            return serialPath<0, true> (settings, channels, inputs, direct);
        case MainRoutePlan::serialSecondToFirst:
            return serialPath<1, false> (settings, channels, inputs, direct);
        case MainRoutePlan::strictSecondToFirst:
            return serialPath<1, true> (settings, channels, inputs, direct);
        case MainRoutePlan::general:
            break;
    }
    const FilterPairChannels pointers{ &channels[0], &channels[1], &channels[2], &channels[3] };
    return routeMainFilters (settings, pointers, inputs, direct, captureSlots());
}

FilterCaptureSlots captureSlotsOf (VoiceNodeOutputs& nodes) noexcept
{
    if (!nodes.capture)
        return {};
    auto& filter1 = nodes.pairs[VoiceNodeOutputs::filter1Node];
    auto& filter2 = nodes.pairs[VoiceNodeOutputs::filter2Node];
    return { &filter1[0], &filter1[1], &filter2[0], &filter2[1] };
}

} // namespace

//==============================================================================
std::array<float, 2> filterApartRun::runPlannedPair (FilterUnit& left,
                                                     FilterUnit& right,
                                                     float a,
                                                     float b,
                                                     const FilterRouteChannelSettings& filter) noexcept
{
    return runPair (left, right, a, b, filter);
}

std::array<float, 2> shiftStereoBalance (float a, float b, float amount) noexcept
{
    const float t = std::clamp (finiteOrZero (amount), -1.0f, 1.0f);
    if (t < 0.0f)
    {
        const float m = -t;
        return { a + m * b, (1.0f - m) * b };
    }
    return { (1.0f - t) * a, t * a + b };
}

float driveGainFromOffset (float drive, float offsetDb) noexcept
{
    const float x = 20.0f * std::log10 (std::max (drive, minDriveGain)) + offsetDb;
    // A NaN offset falls to unity drive rather than travelling into the shaper.
    const float db = std::isnan (x) ? 0.0f : std::clamp (x, 0.0f, maxDriveDb);
    return std::pow (10.0f, db / 20.0f);
}

std::array<float, 2> routeMainFilters (const FilterRouteSettings& settings,
                                       const FilterPairChannels& channels,
                                       const std::array<float, 4>& inputs,
                                       std::array<float, 2> direct,
                                       const FilterCaptureSlots& capture) noexcept
{
    const auto& f1 = settings.filters[0];
    const auto& f2 = settings.filters[1];
    const float m = inputs[0], o = inputs[1], t = inputs[2], u = inputs[3];

    switch (static_cast<FilterRouting> (settings.mode))
    {
        case FilterRouting::parallel:
        case FilterRouting::split:
        {
            // A filter the balance silences is not run, unless its output is captured.
            const auto gains = balanceGains (settings.balance);
            const auto pairOf = [&] (size_t firstChannel,
                                     float a,
                                     float b,
                                     const FilterRouteChannelSettings& filter,
                                     float gain) noexcept -> std::array<float, 2>
            {
                if (gain == 0.0f && capture[firstChannel] == nullptr)
                {
                    channels[firstChannel]->suspend();
                    channels[firstChannel + 1]->suspend();
                    return {};
                }
                return mixedPair (*channels[firstChannel],
                                  *channels[firstChannel + 1],
                                  a,
                                  b,
                                  filter,
                                  capture[firstChannel],
                                  capture[firstChannel + 1]);
            };
            const auto first = pairOf (0, m, o, f1, gains.first);
            const auto second = pairOf (2, t, u, f2, gains.second);
            const auto sum = sumParallel (first, second, gains, settings.pan);
            return { sum[0] + direct[0], sum[1] + direct[1] };
        }

        case FilterRouting::serialFirstToSecond:
        {
            const auto first =
                settings.strictSerial
                    ? mixedPair (*channels[0], *channels[1], sumOf (m, t), sumOf (o, u), f1, capture[0], capture[1])
                    : mixedPair (*channels[0], *channels[1], m, o, f1, capture[0], capture[1]);
            const float l1 = settings.strictSerial ? first[0] : sumOf (first[0], t);
            const float r1 = settings.strictSerial ? first[1] : sumOf (first[1], u);
            const auto second = mixedPair (*channels[2], *channels[3], l1, r1, f2, capture[2], capture[3]);
            return { sumOf (second[0], direct[0]), sumOf (second[1], direct[1]) };
        }

        case FilterRouting::serialSecondToFirst:
        {
            const auto first =
                settings.strictSerial
                    ? mixedPair (*channels[2], *channels[3], sumOf (t, m), sumOf (u, o), f2, capture[2], capture[3])
                    : mixedPair (*channels[2], *channels[3], t, u, f2, capture[2], capture[3]);
            const float l2 = settings.strictSerial ? first[0] : sumOf (first[0], m);
            const float r2 = settings.strictSerial ? first[1] : sumOf (first[1], o);
            const auto second = mixedPair (*channels[0], *channels[1], l2, r2, f1, capture[0], capture[1]);
            return { sumOf (second[0], direct[0]), sumOf (second[1], direct[1]) };
        }
    }

    return direct;
}

MainRoutePlan chooseMainRoutePlan (const FilterRouteSettings& settings, bool capture) noexcept
{
    // Captured nodes and a mix of 0 (the filter is suspended) take the general path.
    if (capture || settings.filters[0].mix == 0.0f || settings.filters[1].mix == 0.0f)
        return MainRoutePlan::general;

    switch (static_cast<FilterRouting> (settings.mode))
    {
        case FilterRouting::parallel:
        case FilterRouting::split:
        {
            // A branch the balance silences is suspended there.
            const auto gains = balanceGains (settings.balance);
            return gains.first != 0.0f && gains.second != 0.0f ? MainRoutePlan::parallel : MainRoutePlan::general;
        }
        case FilterRouting::serialFirstToSecond:
            return settings.strictSerial ? MainRoutePlan::strictFirstToSecond : MainRoutePlan::serialFirstToSecond;
        case FilterRouting::serialSecondToFirst:
            return settings.strictSerial ? MainRoutePlan::strictSecondToFirst : MainRoutePlan::serialSecondToFirst;
    }
    return MainRoutePlan::general;
}

std::array<float, 2> routeMainFiltersByPlan (MainRoutePlan plan,
                                             const FilterRouteSettings& settings,
                                             std::array<FilterUnit, 4>& channels,
                                             const std::array<float, 4>& inputs,
                                             std::array<float, 2> direct,
                                             const FilterCaptureSlots& capture) noexcept
{
    return runMainPlan (plan, settings, channels, inputs, direct, [&capture]() noexcept { return capture; });
}

std::array<float, 2> routeExtraFilters (const FilterRouteSettings& settings,
                                        const FilterPairChannels& channels,
                                        const std::array<float, 4>& inputs,
                                        bool cascaded) noexcept
{
    auto mode = static_cast<FilterRouting> (settings.mode);
    if (cascaded && mode == FilterRouting::split)
        mode = FilterRouting::parallel;
    const bool fullChain = cascaded || settings.strictSerial;

    const auto& f3 = settings.filters[0];
    const auto& f4 = settings.filters[1];

    // A serial chain: the first filter on its inputs (both with the full
    // chain), the second on the first's gained outputs (plus its own inputs
    // when injected at the selected filter). Each channel takes its inputs in
    // the order of the frames, and no channel reads another's states.
    const auto chain = [&] (size_t first,
                            size_t second,
                            const FilterRouteChannelSettings& a,
                            const FilterRouteChannelSettings& b) noexcept -> std::array<float, 2>
    {
        std::array<float, 2> stage1Input{};
        std::array<float, 2> other{};
        for (size_t side = 0; side < 2; ++side)
        {
            const float own = inputs[2 * first + side];
            other[side] = inputs[2 * second + side];
            stage1Input[side] = fullChain ? own + other[side] : own;
        }
        const auto stage1 =
            gainedPair (*channels[2 * first], *channels[2 * first + 1], stage1Input[0], stage1Input[1], a);
        const std::array<float, 2> stage2Input{ fullChain ? stage1[0] : stage1[0] + other[0],
                                                fullChain ? stage1[1] : stage1[1] + other[1] };
        return gainedPair (*channels[2 * second], *channels[2 * second + 1], stage2Input[0], stage2Input[1], b);
    };

    switch (mode)
    {
        case FilterRouting::parallel:
        case FilterRouting::split:
        {
            const auto first = gainedPair (*channels[0], *channels[1], inputs[0], inputs[1], f3);
            const auto second = gainedPair (*channels[2], *channels[3], inputs[2], inputs[3], f4);
            return sumParallel (first, second, balanceGains (settings.balance), settings.pan);
        }
        case FilterRouting::serialFirstToSecond:
            return chain (0, 1, f3, f4);
        case FilterRouting::serialSecondToFirst:
            return chain (1, 0, f4, f3);
    }

    return {};
}

void routeExtraFilterLanes (const FilterRouteSettings& settings,
                            const FilterPairChannels& channels,
                            const std::array<float, 4>* inputs,
                            std::array<float, 2>* outputs,
                            size_t frames) noexcept
{
    // The lanes of routeExtraFilters' steps, not cascaded: each channel takes
    // its inputs in the order of the frames, and no channel reads another's
    // states, so each stage may run over all the frames in turn.
    constexpr size_t maxFrames = SourceRenderState::runCapacity;
    std::array<std::array<float, 2>, maxFrames> first;
    std::array<std::array<float, 2>, maxFrames> second;
    const auto& f3 = settings.filters[0];
    const auto& f4 = settings.filters[1];
    const auto mode = static_cast<FilterRouting> (settings.mode);
    const bool fullChain = settings.strictSerial;
    frames = std::min (frames, maxFrames);

    // A serial chain from the filter on channels 2 x head into the other one.
    const auto chain =
        [&] (size_t head, const FilterRouteChannelSettings& a, const FilterRouteChannelSettings& b) noexcept
    {
        const size_t tail = 1 - head;
        for (size_t i = 0; i < frames; ++i)
            for (size_t side = 0; side < 2; ++side)
            {
                const float own = inputs[i][2 * head + side];
                first[i][side] = fullChain ? own + inputs[i][2 * tail + side] : own;
            }
        runGainedPairFrames (*channels[2 * head], *channels[2 * head + 1], first.data(), second.data(), frames, a);
        for (size_t i = 0; i < frames; ++i)
            for (size_t side = 0; side < 2; ++side)
                first[i][side] = fullChain ? second[i][side] : second[i][side] + inputs[i][2 * tail + side];
        runGainedPairFrames (*channels[2 * tail], *channels[2 * tail + 1], first.data(), outputs, frames, b);
    };

    switch (mode)
    {
        case FilterRouting::parallel:
        case FilterRouting::split:
        {
            // The two filters read no state of each other, so the frames both
            // take as chained twins run side by side first.
            const size_t side = runChainedTwinPairFrames (settings, channels, inputs, outputs, frames);
            for (size_t i = side; i < frames; ++i)
            {
                first[i] = { inputs[i][0], inputs[i][1] };
                second[i] = { inputs[i][2], inputs[i][3] };
            }
            runGainedPairFrames (
                *channels[0], *channels[1], first.data() + side, first.data() + side, frames - side, f3);
            runGainedPairFrames (
                *channels[2], *channels[3], second.data() + side, second.data() + side, frames - side, f4);
            const auto gains = balanceGains (settings.balance);
            for (size_t i = side; i < frames; ++i)
                outputs[i] = sumParallel (first[i], second[i], gains, settings.pan);
            return;
        }
        case FilterRouting::serialFirstToSecond:
            chain (0, f3, f4);
            return;
        case FilterRouting::serialSecondToFirst:
            chain (1, f4, f3);
            return;
    }
    for (size_t i = 0; i < frames; ++i)
        outputs[i] = { 0.0f, 0.0f };
}

size_t
routeExtraFilterLanesOfTwo (const ExtraFilterLaneJob& first, const ExtraFilterLaneJob& second, size_t frames) noexcept
{
    frames = std::min (frames, static_cast<size_t> (SourceRenderState::runCapacity));
    size_t done = 0;
    if (ChainedCleanTwinLanes::takesVexForm() && takesTwinPairSum (first) && takesTwinPairSum (second))
    {
        TwinPairLanes gained0, gained1, filtered0, filtered1;
        while (done < frames)
        {
            const size_t n =
                std::min (gatherTwinPairInputs (*first.settings, first.inputs + done, gained0, frames - done),
                          gatherTwinPairInputs (*second.settings, second.inputs + done, gained1, frames - done));
            if (n == 0)
                break;
            const auto pairs0 = twinPairsOf (first.channels, gained0, filtered0);
            const auto pairs1 = twinPairsOf (second.channels, gained1, filtered1);
            const size_t run = ChainedCleanTwinLanes::runSummedOfTwo (
                pairs0.data(),
                twinPairSumOf (*first.settings, first.inputs + done, first.outputs + done),
                pairs1.data(),
                twinPairSumOf (*second.settings, second.inputs + done, second.outputs + done),
                n);
            done += run;
            if (run < twinPairLaneFrames)
                break;
        }
    }
    // The rest each alone: every filter takes its frames in order wherever
    // the joint run stopped.
    for (const ExtraFilterLaneJob* job : { &first, &second })
        if (done < frames)
            routeExtraFilterLanes (
                *job->settings, job->channels, job->inputs + done, job->outputs + done, frames - done);
    return done;
}

//==============================================================================
float Voice::filterDriveGain (int filter, float drive, float offsetDb) noexcept
{
    auto& cache = outputState.driveGains[static_cast<size_t> (filter)];
    if (cache.valid && cache.drive == drive && cache.offsetDb == offsetDb)
        return cache.gain;

    cache.drive = drive;
    cache.offsetDb = offsetDb;
    cache.valid = true;
    cache.gain = driveGainFromOffset (drive, offsetDb);
    return cache.gain;
}

float Voice::namedOffset (int destination) const noexcept
{
    const int slot = modDestinationSlot (destination).slot;
    return slot < 0 ? 0.0f : frame.offsets[static_cast<size_t> (slot)];
}

float Voice::liveDestinationValue (int destination) const noexcept
{
    const int row = destination - firstParameterDestination;
    const auto& live = control.routeOutput;
    const int count = std::clamp (live.count, 0, ParameterModOffsets::maxEntries);
    for (int k = 0; k < count; ++k)
        if (live.entries[static_cast<size_t> (k)].row == row)
            return live.entries[static_cast<size_t> (k)].offset;
    return 0.0f;
}

bool Voice::extraFiltersCascaded() const noexcept
{
    return params.synth.filterRouting.filter34Input;
}

bool Voice::extraFiltersFedBySources() const noexcept
{
    return !extraFiltersCascaded() && params.synth.voiceExtras.filters34InUse;
}

FilterRouteSettings Voice::mainRouteSettings() noexcept
{
    const auto& pair = params.synth.filterPair;

    // The settings change only when a ramp moves, an offset changes or a switch flips.
    auto& cache = outputState.filterCache;
    const bool capture = outputState.nodes.capture;
    const float* offsets = frame.offsets.data();
    if (routeCacheHolds (cache, ramps, offsets, pair, capture))
        return cache.route;

    FilterRouteSettings settings;
    settings.mode = pair.routing;
    settings.strictSerial = pair.strictSerial;
    settings.balance = std::clamp (ramps.balance.current + offsets[balanceSlot], 0.0f, 1.0f);
    if (std::isnan (settings.balance))
        settings.balance = 0.5f;
    settings.pan = std::clamp (finiteOrZero (ramps.branchPan.current + offsets[panSlot]), -1.0f, 1.0f);

    const std::array<const FilterSettings*, 2> filterSettings{ &pair.filter1, &pair.filter2 };
    for (size_t k = 0; k < 2; ++k)
    {
        auto& filter = settings.filters[k];
        filter.drive = filterDriveGain (static_cast<int> (k), ramps.drives[k].current, offsets[driveSlots[k]]);
        filter.driveStyle = filterSettings[k]->driveStyle;
        const float mix = std::clamp (ramps.mixes[k].current + offsets[mixSlots[k]], 0.0f, 1.0f);
        filter.mix = std::isnan (mix) ? 1.0f : mix;
    }

    cache.routeRamps = routeRampsOf (ramps);
    filterKeys::copyRange<8> (cache.routeOffsets.data(), offsets + firstRouteOffsetSlot);
    cache.routeSwitches = routeSwitchesOf (pair, capture);
    cache.route = settings;
    cache.routePlan = chooseMainRoutePlan (settings, capture);
    cache.routeValid = true;
    return settings;
}

FilterRouteSettings Voice::extraRouteSettings() const noexcept
{
    const auto& routing = params.synth.filterRouting;
    FilterRouteSettings settings;
    settings.mode = routing.filter34Routing;
    settings.strictSerial = routing.filter34StrictSerial;
    settings.balance = std::clamp (finiteOrZero (outputState.extraBalance), 0.0f, 1.0f);
    settings.pan = std::clamp (finiteOrZero (outputState.extraPan), -1.0f, 1.0f);
    const auto& setups = routing.filter34Setups;
    for (size_t k = 0; k < 2; ++k)
    {
        auto& filter = settings.filters[k];
        filter.inputGain = setups[k].inputGain;
        filter.driveStyle = setups[k].driveStyle;
        filter.drive = filterStageGains[k];
        filter.mix = filterStageGains[2 + k];
        filter.outputGain = filterStageGains[4 + k];
        filter.inUse = filter34InUse[k];
    }
    return settings;
}

// Flattened: the channels' inline rest and twin checks join the planned paths
// (measured: fewer instructions per frame than keeping the cold rebuild and
// the general routing out of line).
[[gnu::flatten]] std::array<float, 2> Voice::processMainFilters (std::array<float, 2> filter1,
                                                                 std::array<float, 2> filter2,
                                                                 std::array<float, 2> direct) noexcept
{
    auto& cache = outputState.filterCache;
    auto& fade = routingChangeOver;
    // The change-over length follows the render rate; it is recomputed when the rate moved or a reset cleared it.
    if (renderRate != cache.changeOverRate || fade.lengthFrames != cache.changeOverFrames)
    {
        fade.lengthFrames = std::max (1, static_cast<int> (changeOverSeconds * renderRate));
        cache.changeOverRate = renderRate;
        cache.changeOverFrames = fade.lengthFrames;
    }

    const int mode = params.synth.filterPair.routing;
    if (!fade.seen)
    {
        fade.seen = true;
        outputState.mainRouting = mode;
    }
    else if (mode != outputState.mainRouting)
    {
        fade.startPair = fade.lastPair;
        fade.stepsLeft = fade.lengthFrames;
        outputState.mainRouting = mode;
    }

    // The route settings and their frame path are read from their cache,
    // refreshed only when their key moved.
    if (!routeCacheHolds (cache, ramps, frame.offsets.data(), params.synth.filterPair, outputState.nodes.capture))
        static_cast<void> (mainRouteSettings());
    auto result = runMainPlan (cache.routePlan,
                               cache.route,
                               mainFilters,
                               { filter1[0], filter1[1], filter2[0], filter2[1] },
                               direct,
                               [this]() noexcept { return captureSlotsOf (outputState.nodes); });

    if (fade.stepsLeft > 0)
    {
        const float n = static_cast<float> (fade.lengthFrames);
        const float f = std::clamp ((n - static_cast<float> (fade.stepsLeft) + 1.0f) / n, 0.0f, 1.0f);
        --fade.stepsLeft;
        for (size_t side = 0; side < 2; ++side)
            result[side] = (result[side] - fade.startPair[side]) * f + fade.startPair[side];
    }

    fade.lastPair = result;
    return result;
}

std::array<float, 2> Voice::processExtraFilters (const std::array<float, 4>& inputs) noexcept
{
    auto& extra = extraFilters->channels;
    const FilterPairChannels channels{ &extra[0], &extra[1], &extra[2], &extra[3] };
    return routeExtraFilters (extraRouteSettings(), channels, inputs, extraFiltersCascaded());
}

} // namespace velmor
