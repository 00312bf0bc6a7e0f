#include "engine/modulation/ModOffsetBlock.h"
#include "engine/voice/Voice.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

#if defined(__SSE2__)
    #include <emmintrin.h>
#endif

namespace velmor
{

namespace
{

constexpr float maxDriveDb = 30.0f;
constexpr float minDriveGain = 1.0e-6f;
constexpr double changeOverSeconds = 0.005;
constexpr int firstParameterDestination = 93;

// Named modulation destinations the routing reads.
constexpr int filter1DriveDestination = 38;
constexpr int filter1MixDestination = 39;
constexpr int filter2DriveDestination = 41;
constexpr int filter2MixDestination = 42;
constexpr int filterBalanceDestination = 44;
constexpr int filterStereoSpreadDestination = 45;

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
    costs one channel. */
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
    return { filteredChannel (left, a, filter, captureLeft), filteredChannel (right, b, filter, captureRight) };
}

/** One extra-pair channel: input gain before the filter, the dry part
    unscaled, the output gain after the mix; not run while its filter is unused. */
float gainedChannel (FilterUnit& channel, float x, const FilterRouteChannelSettings& filter) noexcept
{
    if (!filter.inUse)
        return 0.0f;
    const float y = channel.processSample (x * filter.inputGain, filter.drive, filter.driveStyle);
    return ((y - x) * filter.mix + x) * filter.outputGain;
}

struct BalanceGains
{
    float first;
    float second;
};

BalanceGains balanceGains (float balance) noexcept
{
    return { balance <= 0.5f ? 1.0f : 2.0f * (1.0f - balance), balance < 0.5f ? 2.0f * balance : 1.0f };
}

/** Sums the two filters' pairs with the balance gains, after the branch pan. */
std::array<float, 2>
sumParallel (std::array<float, 2> first, std::array<float, 2> second, BalanceGains gains, float pan) noexcept
{
    if (pan != 0.0f)
    {
        first = shiftStereoBalance (first[0], first[1], -pan);
        second = shiftStereoBalance (second[0], second[1], pan);
    }
    return { second[0] * gains.second + first[0] * gains.first, second[1] * gains.second + first[1] * gains.first };
}

float finiteOrZero (float x) noexcept
{
    return std::isfinite (x) ? x : 0.0f;
}

/** The offset slots of the named destinations the per-frame routing reads,
    looked up once instead of every frame. */
struct RouteOffsetSlots
{
    int balance;
    int pan;
    std::array<int, 2> drives;
    std::array<int, 2> mixes;
};

const RouteOffsetSlots routeSlots{
    modDestinationSlot (filterBalanceDestination).slot,
    modDestinationSlot (filterStereoSpreadDestination).slot,
    { modDestinationSlot (filter1DriveDestination).slot, modDestinationSlot (filter2DriveDestination).slot },
    { modDestinationSlot (filter1MixDestination).slot, modDestinationSlot (filter2MixDestination).slot }
};

/** Element-wise float equality of two route keys (NaN never matches), in
    three vector compares where SSE2 is there. */
bool sameRouteKey (const std::array<float, 12>& a, const std::array<float, 12>& b) noexcept
{
#if defined(__SSE2__)
    const __m128 e0 = _mm_cmpeq_ps (_mm_loadu_ps (a.data()), _mm_loadu_ps (b.data()));
    const __m128 e1 = _mm_cmpeq_ps (_mm_loadu_ps (a.data() + 4), _mm_loadu_ps (b.data() + 4));
    const __m128 e2 = _mm_cmpeq_ps (_mm_loadu_ps (a.data() + 8), _mm_loadu_ps (b.data() + 8));
    return _mm_movemask_ps (_mm_and_ps (_mm_and_ps (e0, e1), e2)) == 0xf;
#else
    bool same = true;
    for (size_t i = 0; i < a.size(); ++i)
        same = same & (a[i] == b[i]);
    return same;
#endif
}

/** What the main route settings are built from: the ramps and offsets of
    balance, pan, drives and mixes, and the routing and drive switches. */
struct MainRouteKey
{
    std::array<float, 12> values;
    std::array<int32_t, 4> switches;
};

MainRouteKey mainRouteKeyOf (const Voice& voice) noexcept
{
    const auto& ramps = voice.ramps;
    const auto& pair = voice.params.synth.filterPair;
    const auto offsetAt = [&voice] (int slot) noexcept
    { return slot < 0 ? 0.0f : voice.frame.offsets[static_cast<size_t> (slot)]; };
    return { { ramps.balance.current,   offsetAt (routeSlots.balance),
               ramps.branchPan.current, offsetAt (routeSlots.pan),
               ramps.drives[0].current, offsetAt (routeSlots.drives[0]),
               ramps.drives[1].current, offsetAt (routeSlots.drives[1]),
               ramps.mixes[0].current,  offsetAt (routeSlots.mixes[0]),
               ramps.mixes[1].current,  offsetAt (routeSlots.mixes[1]) },
             { pair.routing, pair.strictSerial ? 1 : 0, pair.filter1.driveStyle, pair.filter2.driveStyle } };
}

/** True when the cached route settings were built from values equal to the key's. */
bool routeCacheHolds (const FilterConfigCache& cache, const MainRouteKey& key) noexcept
{
    const auto& held = cache.routeSwitches;
    return cache.routeValid && sameRouteKey (key.values, cache.routeKey) && key.switches[0] == held[0] &&
           key.switches[1] == held[1] && key.switches[2] == held[2] && key.switches[3] == held[3];
}

} // namespace

//==============================================================================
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
            const auto first = settings.strictSerial
                                   ? mixedPair (*channels[0], *channels[1], m + t, o + u, f1, capture[0], capture[1])
                                   : mixedPair (*channels[0], *channels[1], m, o, f1, capture[0], capture[1]);
            const float l1 = settings.strictSerial ? first[0] : first[0] + t;
            const float r1 = settings.strictSerial ? first[1] : first[1] + u;
            const auto second = mixedPair (*channels[2], *channels[3], l1, r1, f2, capture[2], capture[3]);
            return { second[0] + direct[0], second[1] + direct[1] };
        }

        case FilterRouting::serialSecondToFirst:
        {
            const auto first = settings.strictSerial
                                   ? mixedPair (*channels[2], *channels[3], t + m, u + o, f2, capture[2], capture[3])
                                   : mixedPair (*channels[2], *channels[3], t, u, f2, capture[2], capture[3]);
            const float l2 = settings.strictSerial ? first[0] : first[0] + m;
            const float r2 = settings.strictSerial ? first[1] : first[1] + o;
            const auto second = mixedPair (*channels[0], *channels[1], l2, r2, f1, capture[0], capture[1]);
            return { second[0] + direct[0], second[1] + direct[1] };
        }
    }

    return direct;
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
    // when injected at the selected filter).
    const auto chain = [&] (int first,
                            int second,
                            const FilterRouteChannelSettings& a,
                            const FilterRouteChannelSettings& b) noexcept -> std::array<float, 2>
    {
        std::array<float, 2> result{};
        for (int side = 0; side < 2; ++side)
        {
            const float own = inputs[static_cast<size_t> (2 * first + side)];
            const float other = inputs[static_cast<size_t> (2 * second + side)];
            const float stage1 =
                gainedChannel (*channels[static_cast<size_t> (2 * first + side)], fullChain ? own + other : own, a);
            const float stage2Input = fullChain ? stage1 : stage1 + other;
            result[static_cast<size_t> (side)] =
                gainedChannel (*channels[static_cast<size_t> (2 * second + side)], stage2Input, b);
        }
        return result;
    };

    switch (mode)
    {
        case FilterRouting::parallel:
        case FilterRouting::split:
        {
            const std::array<float, 2> first{ gainedChannel (*channels[0], inputs[0], f3),
                                              gainedChannel (*channels[1], inputs[1], f3) };
            const std::array<float, 2> second{ gainedChannel (*channels[2], inputs[2], f4),
                                               gainedChannel (*channels[3], inputs[3], f4) };
            return sumParallel (first, second, balanceGains (settings.balance), settings.pan);
        }
        case FilterRouting::serialFirstToSecond:
            return chain (0, 1, f3, f4);
        case FilterRouting::serialSecondToFirst:
            return chain (1, 0, f4, f3);
    }

    return {};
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
    const auto routeKey = mainRouteKeyOf (*this);
    if (routeCacheHolds (cache, routeKey))
        return cache.route;
    const auto& key = routeKey.values;
    const auto& switches = routeKey.switches;

    FilterRouteSettings settings;
    settings.mode = pair.routing;
    settings.strictSerial = pair.strictSerial;
    settings.balance = std::clamp (key[0] + key[1], 0.0f, 1.0f);
    if (std::isnan (settings.balance))
        settings.balance = 0.5f;
    settings.pan = std::clamp (finiteOrZero (key[2] + key[3]), -1.0f, 1.0f);

    const std::array<const FilterSettings*, 2> filterSettings{ &pair.filter1, &pair.filter2 };
    for (size_t k = 0; k < 2; ++k)
    {
        auto& filter = settings.filters[k];
        filter.drive = filterDriveGain (static_cast<int> (k), key[4 + 2 * k], key[5 + 2 * k]);
        filter.driveStyle = filterSettings[k]->driveStyle;
        const float mix = std::clamp (key[8 + 2 * k] + key[9 + 2 * k], 0.0f, 1.0f);
        filter.mix = std::isnan (mix) ? 1.0f : mix;
    }

    cache.routeKey = key;
    cache.routeSwitches = switches;
    cache.route = settings;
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
    for (size_t k = 0; k < 2; ++k)
    {
        auto& filter = settings.filters[k];
        filter.drive = filterStageGains[k];
        filter.mix = filterStageGains[2 + k];
        filter.outputGain = filterStageGains[4 + k];
        filter.inUse = filter34InUse[k];
    }
    return settings;
}

std::array<float, 2> Voice::processMainFilters (std::array<float, 2> filter1,
                                                std::array<float, 2> filter2,
                                                std::array<float, 2> direct) noexcept
{
    auto& fade = routingChangeOver;
    fade.lengthFrames = std::max (1, static_cast<int> (changeOverSeconds * renderRate));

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

    auto& nodes = outputState.nodes;
    const FilterCaptureSlots capture = nodes.capture
                                           ? FilterCaptureSlots{ &nodes.pairs[VoiceNodeOutputs::filter1Node][0],
                                                                 &nodes.pairs[VoiceNodeOutputs::filter1Node][1],
                                                                 &nodes.pairs[VoiceNodeOutputs::filter2Node][0],
                                                                 &nodes.pairs[VoiceNodeOutputs::filter2Node][1] }
                                           : FilterCaptureSlots{};
    const FilterPairChannels channels{ &mainFilters[0], &mainFilters[1], &mainFilters[2], &mainFilters[3] };
    // The route settings are read from their cache, refreshed (and copied) only when their key moved.
    if (!routeCacheHolds (outputState.filterCache, mainRouteKeyOf (*this)))
        static_cast<void> (mainRouteSettings());
    auto result = routeMainFilters (outputState.filterCache.route,
                                    channels,
                                    { filter1[0], filter1[1], filter2[0], filter2[1] },
                                    direct,
                                    capture);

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
