#include "engine/voice/Voice.h"

#include "engine/voice/SourceGraphRun.h"

#include "engine/filters/FilterUnitSampleSteps.h"
#include "engine/modulation/ModOffsetBlock.h"
#include "engine/voice/VoiceFilterSetup.h"
#include "engine/voice/VoiceMainInputs.h"
#include "engine/voice/VoiceSettledPairSteps.h"
#include "fx/rack/dsp/LevelLaws.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <limits>

#if defined(__SSE2__)
    #include <emmintrin.h>
#endif

namespace velmor
{

namespace
{

using Pair = std::array<float, 2>;
using D = GraphDestination;

// Parameter destinations of the graph's modulation offsets.
constexpr int voiceSendDestination = 1266;        ///< "Voice Auxiliary Send"
constexpr int seriesToParallelDestination = 1247; ///< "Filter Series To Parallel"
constexpr int firstSendDestination = 1577;        ///< "OSC A Auxiliary 1 Send"; two per channel in channel order
constexpr int firstBalanceDestination = 1520;     ///< "OSC A Filter Balance" .. "Sub Filter Balance", then OSC D
constexpr int oscDBalanceDestination = 1525;
constexpr int firstContourDestination = 1245;  ///< "Filter 1 Level Contour", then filter 2
constexpr int firstPositionDestination = 1573; ///< "Filter 1 Output Position", then filter 2

// Named destinations of filters 1 and 2.
constexpr std::array<size_t, 2> driveSlots{ namedOffsetSlot<38>, namedOffsetSlot<41> }; ///< "Filter1 Drive", dB
constexpr std::array<size_t, 2> mixSlots{ namedOffsetSlot<39>, namedOffsetSlot<42> };   ///< "Filter1 Mix"
constexpr size_t branchPanSlot = namedOffsetSlot<45>;                                   ///< "Filter Stereo Spread"

/** The curved balance law lifts each filter's share by t = k o (1 - o); k
    makes the centre 0.5956 (-4.5 dB) instead of the linear 0.5 (-6 dB). */
constexpr float curvedBalanceLift = 0.38244683f;
/** Output position q scales the level by 4 q^2: 0.5 unity, 1 +12 dB. */
constexpr float positionGainScale = 4.0f;
constexpr float half = 0.5f;
constexpr int sourceNodeCount = 5; ///< OSC A, OSC B, OSC C, Noise, Sub

float finiteOrZero (float x) noexcept
{
    return std::isfinite (x) ? x : 0.0f;
}

#if defined(__SSE2__)
/** All bits set in the lanes of v that hold a normal float: the magnitude's
    bits plus the smallest normal's, as a signed word, pass those of
    2 FLT_MIN minus one (flushPacked's test). */
[[gnu::always_inline]] inline __m128i normalLanes (__m128 v) noexcept
{
    const __m128i magnitudeBits = _mm_set1_epi32 (0x7fffffff);
    const __m128i smallestNormal = _mm_set1_epi32 (0x00800000);
    const __m128i belowTwiceSmallest = _mm_set1_epi32 (0x00ffffff);
    const __m128i bits = _mm_castps_si128 (v);
    return _mm_cmpgt_epi32 (_mm_add_epi32 (_mm_and_si128 (bits, magnitudeBits), smallestNormal), belowTwiceSmallest);
}
#endif

bool silent (const Pair& x) noexcept
{
    return x[0] == 0.0f && x[1] == 0.0f;
}

void accumulate (Pair& target, const Pair& x, float gain) noexcept
{
    target[0] += x[0] * gain;
    target[1] += x[1] * gain;
}

void accumulate (float* target, const Pair& x, float gain) noexcept
{
    target[0] += x[0] * gain;
    target[1] += x[1] * gain;
}

D destinationOf (int32_t value) noexcept
{
    if (value <= 0)
        return D::main;
    return static_cast<D> (std::min (value, static_cast<int32_t> (D::bus2)));
}

/** Where a signal goes: the main pair, the two filter inputs and the three buses of the frame. */
struct GraphBuses
{
    Pair& main;
    Pair& filter1;
    Pair& filter2;
    std::array<float, 6>& sends; ///< direct, aux 1, aux 2 pairs

    float* direct() noexcept { return sends.data(); }
    float* aux1() noexcept { return sends.data() + 2; }
    float* aux2() noexcept { return sends.data() + 4; }

    /** A route of an excitation stage or an out-of-graph OSC D: 0 filter 1,
        1 filter 2, 2 half to each (all to filter 1 in Split), 3 main. */
    void addByFilterRoute (const Pair& x, int route, bool split) noexcept
    {
        switch (route)
        {
            case 0:
                accumulate (filter1, x, 1.0f);
                break;
            case 1:
                accumulate (filter2, x, 1.0f);
                break;
            case 2:
                accumulate (filter1, x, split ? 1.0f : half);
                if (!split)
                    accumulate (filter2, x, half);
                break;
            case 3:
                accumulate (main, x, 1.0f);
                break;
            default:
                break;
        }
    }

    /** A node's pair at its destination other than Filters. */
    void addAt (D destination, const Pair& x) noexcept
    {
        switch (destination)
        {
            case D::direct:
                accumulate (direct(), x, 1.0f);
                break;
            case D::bus1:
                accumulate (aux1(), x, 1.0f);
                break;
            case D::bus2:
                accumulate (aux2(), x, 1.0f);
                break;
            case D::main:
            case D::filters:
                accumulate (main, x, 1.0f);
                break;
        }
    }

    void addSends (const Pair& x, const std::array<float, 2>& gains) noexcept
    {
        if (gains[0] != 0.0f)
            accumulate (aux1(), x, gains[0]);
        if (gains[1] != 0.0f)
            accumulate (aux2(), x, gains[1]);
    }
};

/** The buses of a chunk's frames: frame i's are GraphBuses over entry i of each. */
struct ChunkBuses
{
    Pair* main;
    Pair* filter1;
    Pair* filter2;
    std::array<float, 6>* sends;

    GraphBuses at (size_t i) const noexcept { return { main[i], filter1[i], filter2[i], sends[i] }; }
};

/** One addition a signal makes on every frame of a chunk: the pair at target
    + stride i takes the signal's frame i times gain. */
struct LaneTerm
{
    float* target;
    size_t stride; ///< floats from one frame's pair to the next
    float gain;
};

constexpr size_t pairStride = 2;
constexpr size_t sendStride = 6;

/** The terms of a signal in the order a frame adds them, at most six (a
    node's voice send, its two sends and two filter shares). */
struct LaneTerms
{
    std::array<LaneTerm, 6> terms{};
    size_t count = 0;

    void add (float* target, size_t stride, float gain) noexcept { terms[count++] = { target, stride, gain }; }
    void addPair (Pair* target, float gain) noexcept { add (target->data(), pairStride, gain); }
    void addSend (std::array<float, 6>* sends, size_t offset, float gain) noexcept
    {
        add (sends->data() + offset, sendStride, gain);
    }

    /** Each term over the frames of x in turn, from the targets' frame
        first on: a bus takes the terms of a frame in the order they were
        added, as the frame's own steps add them. */
    void apply (const Pair* x, size_t frames, size_t first = 0) const noexcept
    {
        for (size_t t = 0; t < count; ++t)
        {
            const LaneTerm term = terms[t];
            float* target = term.target + first * term.stride;
            if (term.stride == pairStride)
            {
                // Pairs one after another: a plain run of floats, two
                // register steps a turn (the loop's count and branch weigh
                // on a body of four instructions).
                const float* from = x->data();
#pragma GCC unroll 8
                for (size_t k = 0; k < pairStride * frames; ++k)
                    target[k] += from[k] * term.gain;
                continue;
            }
            for (size_t i = 0; i < frames; ++i, target += term.stride)
            {
                target[0] += x[i][0] * term.gain;
                target[1] += x[i][1] * term.gain;
            }
        }
    }

    /** apply over a source's two lanes: frame i's pair is (left[i],
        right[i]), times the pan gains where panned (as oscillatorPair takes
        it). Each term reads the lanes itself, so the pairs are never
        gathered; a bus takes the same terms in the same order. */
    template <bool panned>
    void applyLanes (const float* left, const float* right, const Pair& pan, size_t frames) const noexcept
    {
        for (size_t t = 0; t < count; ++t)
        {
            const LaneTerm term = terms[t];
            size_t i = 0;
#if defined(__SSE2__)
            const __m128 gain = _mm_set1_ps (term.gain);
            const __m128 panGains = _mm_setr_ps (pan[0], pan[1], pan[0], pan[1]);
            // Four frames a step: two registers of two pairs each.
#pragma GCC unroll 2
            for (; i + 4 <= frames; i += 4)
            {
                const __m128 l = _mm_loadu_ps (left + i);
                const __m128 r = _mm_loadu_ps (right + i);
                __m128 low = _mm_unpacklo_ps (l, r);
                __m128 high = _mm_unpackhi_ps (l, r);
                if constexpr (panned)
                {
                    low = _mm_mul_ps (low, panGains);
                    high = _mm_mul_ps (high, panGains);
                }
                low = _mm_mul_ps (low, gain);
                high = _mm_mul_ps (high, gain);
                float* at = term.target + term.stride * i;
                if (term.stride == pairStride)
                {
                    _mm_storeu_ps (at, _mm_add_ps (_mm_loadu_ps (at), low));
                    _mm_storeu_ps (at + 4, _mm_add_ps (_mm_loadu_ps (at + 4), high));
                    continue;
                }
                addTwoPairs (at, term.stride, low);
                addTwoPairs (at + 2 * term.stride, term.stride, high);
            }
#endif
            for (; i < frames; ++i)
            {
                Pair x{ left[i], right[i] };
                if constexpr (panned)
                    x = { x[0] * pan[0], x[1] * pan[1] };
                float* at = term.target + term.stride * i;
                at[0] += x[0] * term.gain;
                at[1] += x[1] * term.gain;
            }
        }
    }

#if defined(__SSE2__)
    /** The two pairs of v added to the pair at `at` and the one stride floats on. */
    [[gnu::always_inline]] static void addTwoPairs (float* at, size_t stride, __m128 v) noexcept
    {
        auto* const first = reinterpret_cast<__m64*> (at);
        auto* const second = reinterpret_cast<__m64*> (at + stride);
        const __m128 sums = _mm_add_ps (_mm_loadh_pi (_mm_loadl_pi (_mm_setzero_ps(), first), second), v);
        _mm_storel_pi (first, sums);
        _mm_storeh_pi (second, sums);
    }
#endif

    bool finite() const noexcept
    {
        for (size_t t = 0; t < count; ++t)
            if (!std::isfinite (terms[t].gain))
                return false;
        return true;
    }
};

/** The slot of aux send s (0: aux 1, 1: aux 2) in a frame's sends. */
constexpr size_t auxSlot (size_t s) noexcept
{
    return 2 + 2 * s;
}

/** GraphBuses::addAt as a term. */
void addAtTerm (LaneTerms& t, const ChunkBuses& chunk, D destination) noexcept
{
    constexpr size_t directSlot = 0;
    switch (destination)
    {
        case D::direct:
            t.addSend (chunk.sends, directSlot, 1.0f);
            break;
        case D::bus1:
            t.addSend (chunk.sends, auxSlot (0), 1.0f);
            break;
        case D::bus2:
            t.addSend (chunk.sends, auxSlot (1), 1.0f);
            break;
        case D::main:
        case D::filters:
            t.addPair (chunk.main, 1.0f);
            break;
    }
}

/** The send gain of a channel: the cube of its base moved by a live offset,
    else the gain the parameter block stores. */
float sendGain (float storedGain, float offset) noexcept
{
    if (offset == 0.0f || !std::isfinite (offset))
        return storedGain;
    const float base = std::cbrt (std::max (storedGain, 0.0f)); // the block stores base^3
    const float e = std::clamp (base + offset, 0.0f, 1.0f);
    return e * e * e;
}

std::array<float, 2> balanceGains (float base, float offset, bool curved) noexcept
{
    const float g = std::clamp (finiteOrZero (base) + 2.0f * finiteOrZero (offset), -1.0f, 1.0f);
    const float o = (g + 1.0f) * half;
    std::array<float, 2> gains{ 1.0f - o, o };
    if (curved)
    {
        const float t = curvedBalanceLift * o * (1.0f - o);
        gains = { gains[0] + t, gains[1] + t };
    }
    return gains;
}

constexpr int cleanModel = 0;

/** Both channels of a filter: the clean model's pair step where it applies
    (a mono input on settled twins runs once), else each channel on its own;
    a channel resting on a silent input is not run. */
Pair filterPair (FilterUnit& left, FilterUnit& right, const Pair& in, float drive, int style) noexcept
{
    if (left.model == cleanModel)
    {
        float twin = 0.0f;
        if (std::bit_cast<uint32_t> (in[0]) == std::bit_cast<uint32_t> (in[1]) &&
            FilterUnit::runsSettledCleanTwins (left, right, in[0], drive, style, twin))
            return { twin, twin };
        Pair clean{};
        if (FilterUnit::processCleanPair (left, right, in[0], in[1], drive, style, clean))
            return clean;
    }
    return { left.skipsSilentSample (in[0]) ? 0.0f : left.processSample (in[0], drive, style),
             right.skipsSilentSample (in[1]) ? 0.0f : right.processSample (in[1], drive, style) };
}

} // namespace

void Voice::updateSourceGraphGains() noexcept
{
    auto& graph = sourceGraph;
    const auto& block = params.synth.audioGraph;
    const auto& nodes = params.synth.voiceExtras.audioGraphNodes;
    graph.dirty = false;

    // 1. The voice send on the rack's fader law, recomputed only when its position moved.
    const float a =
        std::clamp (finiteOrZero (block.voiceSend + liveDestinationValue (voiceSendDestination)), 0.0f, 1.0f);
    if (a != graph.voiceSendInput)
    {
        graph.voiceSendInput = a;
        graph.voiceSend = a == 0.0f ? 0.0f : faderLawGain (a);
    }

    // 2. Series to parallel.
    const float j = liveDestinationValue (seriesToParallelDestination);
    graph.seriesToParallel =
        j != 0.0f ? std::clamp (finiteOrZero (block.seriesToParallel + j), 0.0f, 1.0f) : block.seriesToParallel;

    // 3. Sends of the eight channels.
    for (size_t k = 0; k < graph.sends.size(); ++k)
        for (size_t s = 0; s < 2; ++s)
            graph.sends[k][s] = sendGain (
                nodes[k].sends[s],
                liveDestinationValue (firstSendDestination + 2 * static_cast<int> (k) + static_cast<int> (s)));

    // 4. Filter balance of the source channels.
    const bool curved = block.audioGraphBalanceLaw;
    for (size_t k = 0; k < graph.filterGains.size(); ++k)
    {
        if (k == SourceGraphState::filter1Channel || k == SourceGraphState::filter2Channel)
            continue;
        const int destination = k == SourceGraphState::oscDChannel ? oscDBalanceDestination
                                                                   : firstBalanceDestination + static_cast<int> (k);
        graph.filterGains[k] = balanceGains (block.nodeValues[k], liveDestinationValue (destination), curved);
    }
}

/** The steps of the source graph shared by the frame and the chunk (a
    member of SourceGraphRun, the voice's friend, so that they reach the
    voice's private parts). */
struct SourceGraphRun::Steps
{
    /** What a graph filter's frame reads besides its input pair and its
        state: set by a control update or parameter application alone. */
    struct FilterPlan
    {
        size_t filter; ///< 0 filter 1, 1 filter 2
        float drive;
        float mix;
        float inputGain;
        float level;       ///< output position, then the level contour
        float pan;         ///< the branch pan, signed for this filter
        float panShare;    ///< the share the pan moves to the other side: |pan|
        float panKeep;     ///< the share it keeps: 1 - |pan|
        bool sendsToVoice; ///< onto aux 1 by voiceSend
        float voiceSend;
        float seriesToParallel;
        std::array<float, 2> sends;
        D destination;
        bool reachesDestination;
        int driveStyle;
    };

    static FilterPlan planFilter (Voice& voice, size_t i) noexcept
    {
        const auto& pair = voice.params.synth.filterPair;
        const auto& settings = i == 0 ? pair.filter1 : pair.filter2;
        auto& graph = voice.sourceGraph;
        const auto& offsets = voice.frame.offsets;
        const int filter = static_cast<int> (i);

        // Drive (the offset in dB, without the routing's 30 dB limit) and mix.
        const float driveOffset = finiteOrZero (offsets[driveSlots[i]]);
        float drive = voice.ramps.drives[i].current;
        if (driveOffset != 0.0f)
            drive *= std::pow (10.0f, driveOffset / 20.0f);
        const float mix = std::clamp (finiteOrZero (voice.ramps.mixes[i].current + offsets[mixSlots[i]]), 0.0f, 1.0f);

        // Level: output position, then the level contour (cached on its inputs).
        float level = 1.0f;
        const float position = pair.vectorOutput[i];
        if (position >= 0.0f)
        {
            const float q = std::clamp (
                finiteOrZero (position + voice.liveDestinationValue (firstPositionDestination + filter)), 0.0f, 1.0f);
            level *= positionGainScale * q * q;
        }
        const float c = std::clamp (
            finiteOrZero (settings.levelContour + voice.liveDestinationValue (firstContourDestination + filter)),
            -1.0f,
            1.0f);
        if (c != 0.0f)
        {
            auto& cache = graph.contours[i];
            if (!cache.valid || cache.level != level || cache.contour != c)
                cache = { level, c, filterStageOutputGain (level, -1.0f, c), true };
            level = cache.result;
        }

        const float pan =
            std::clamp (finiteOrZero (voice.ramps.branchPan.current + offsets[branchPanSlot]), -1.0f, 1.0f);
        const float signedPan = i == 0 ? -pan : pan;
        const float panMoved = signedPan < 0.0f ? -signedPan : signedPan;
        const size_t channel = i == 0 ? SourceGraphState::filter1Channel : SourceGraphState::filter2Channel;
        const auto& node = voice.params.synth.voiceExtras.audioGraphNodes[channel];
        const D destination = destinationOf (node.destination);

        // The voice send: filter 1 on "Filters" sends its parallel share, filter 2 there none.
        const float j = std::clamp (graph.seriesToParallel, 0.0f, 1.0f);
        const bool sendsToVoice = graph.voiceSend > 0.0f && (destination != D::filters || i == 0);
        const float voiceSend = destination != D::filters ? graph.voiceSend : graph.voiceSend * j;
        return { i,
                 drive,
                 mix,
                 pair.inputGains[i],
                 level,
                 i == 0 ? -pan : pan,
                 panMoved,
                 1.0f - panMoved,
                 sendsToVoice,
                 voiceSend,
                 j,
                 graph.sends[channel],
                 destination,
                 node.reachesDestination,
                 settings.driveStyle };
    }

    /** One frame of a graph filter over its input pair: filtered, mixed,
        levelled, captured, then sent and routed; filter 1 on "Filters"
        cascades into filter 2's input. */
    static void runFilterFrame (Voice& voice, const FilterPlan& plan, GraphBuses& buses) noexcept
    {
        const size_t i = plan.filter;
        const Pair x = inputOf (plan, buses);
        auto& filters = voice.mainFilters;
        const Pair filtered =
            filterPair (filters[2 * i], filters[2 * i + 1], gainedInput (plan, x), plan.drive, plan.driveStyle);
        routeFilterOutput (voice, plan, buses, x, filtered);
    }

    static Pair inputOf (const FilterPlan& plan, const GraphBuses& buses) noexcept
    {
        return plan.filter == 0 ? buses.filter1 : buses.filter2;
    }

    static Pair gainedInput (const FilterPlan& plan, const Pair& x) noexcept
    {
        const float inputGain = plan.inputGain;
        return inputGain != 1.0f ? Pair{ x[0] * inputGain, x[1] * inputGain } : x;
    }

    /** The rest of a graph filter's frame from its filtered pair. */
    static void routeFilterOutput (
        Voice& voice, const FilterPlan& plan, GraphBuses& buses, const Pair& x, const Pair& filtered) noexcept
    {
        const Pair y = levelledOutput (plan, x, filtered);
        capture (voice, plan, y);
        if (!silent (y))
            sendFilterOutput (plan, buses, y);
    }

    /** A filter's output mixed with its input x, then levelled. */
    [[gnu::always_inline]] static Pair levelledOutput (const FilterPlan& plan, const Pair& x, const Pair& filtered) noexcept
    {
        const float mix = plan.mix;
        const Pair y{ (filtered[0] - x[0]) * mix + x[0], (filtered[1] - x[1]) * mix + x[1] };
        return { y[0] * plan.level, y[1] * plan.level };
    }

    static void capture (Voice& voice, const FilterPlan& plan, const Pair& y) noexcept
    {
        auto& nodes = voice.outputState.nodes;
        if (nodes.capture)
            nodes.pairs[plan.filter == 0 ? VoiceNodeOutputs::filter1Node : VoiceNodeOutputs::filter2Node] = y;
    }

    /** Branch pan (shiftStereoBalance's steps, its amount clamped in the plan). */
    [[gnu::always_inline]] static Pair pannedOutput (const FilterPlan& plan, const Pair& y) noexcept
    {
        return plan.pan < 0.0f ? Pair{ y[0] + plan.panShare * y[1], plan.panKeep * y[1] }
                               : Pair{ plan.panKeep * y[0], plan.panShare * y[0] + y[1] };
    }

    /** A levelled filter output panned onto the sends and its destination. */
    static void sendFilterOutput (const FilterPlan& plan, GraphBuses& buses, const Pair& y) noexcept
    {
        const size_t i = plan.filter;
        const Pair panned = pannedOutput (plan, y);
        if (plan.sendsToVoice)
            accumulate (buses.aux1(), panned, plan.voiceSend);
        buses.addSends (panned, plan.sends);

        if (!plan.reachesDestination)
            return;
        if (plan.destination == D::filters && i == 0)
        {
            const float j = plan.seriesToParallel;
            accumulate (buses.main, panned, j);
            accumulate (buses.filter2, y, 1.0f - j);
        }
        else
        {
            buses.addAt (plan.destination, panned);
        }
    }

    /** True when routeFilterLanes may add a silent output as the others,
        which routeFilterOutput skips: every gain it takes finite (see
        routesInLanes). */
    static bool sendsInLanes (const FilterPlan& plan) noexcept
    {
        const bool cascades = plan.destination == D::filters && plan.filter == 0;
        return std::isfinite (plan.panShare) && std::isfinite (plan.panKeep) &&
               (!plan.sendsToVoice || std::isfinite (plan.voiceSend)) && std::isfinite (plan.sends[0]) &&
               std::isfinite (plan.sends[1]) && (!cascades || std::isfinite (1.0f - plan.seriesToParallel));
    }

    /** A graph filter's sends and destinations over the chunk as terms on
        the chunk's frame 0 (the filter's own terms in a frame's order),
        planned once for the chunk; without inLanes its frames route one by one. */
    struct FilterRoute
    {
        bool inLanes = false; ///< sendsInLanes
        LaneTerms panned;     ///< of the panned outputs
        LaneTerms cascade;    ///< of the levelled outputs, into filter 2's inputs
    };

    static FilterRoute planRoute (const FilterPlan& plan, const ChunkBuses& chunk) noexcept
    {
        FilterRoute route;
        route.inLanes = sendsInLanes (plan);
        if (!route.inLanes)
            return route;
        if (plan.sendsToVoice)
            route.panned.addSend (chunk.sends, auxSlot (0), plan.voiceSend);
        for (size_t s = 0; s < plan.sends.size(); ++s)
            if (plan.sends[s] != 0.0f)
                route.panned.addSend (chunk.sends, auxSlot (s), plan.sends[s]);
        if (plan.reachesDestination)
        {
            if (plan.destination == D::filters && plan.filter == 0)
            {
                const float j = plan.seriesToParallel;
                route.panned.addPair (chunk.main, j);
                route.cascade.addPair (chunk.filter2, 1.0f - j);
            }
            else
            {
                addAtTerm (route.panned, chunk, plan.destination);
            }
        }
        return route;
    }

    /** The gained inputs of a stretch of settled frames and their tanh. */
    template <size_t capacity>
    struct GainedInputs
    {
        static constexpr size_t quad = 4;
        std::array<float, capacity + quad> left, right;
        std::array<float, capacity + quad> leftTanh, rightTanh;

        /** The leading frames of x, at most frames, whose gained inputs the
            settled steps take: twins (together) or apart. */
        size_t take (const FilterPlan& plan, const Pair* x, size_t frames, bool together) noexcept
        {
            using namespace settledTwinSteps;
            size_t n = takeTwoAtATime (plan, x, frames, together);
            for (; n < frames; ++n)
            {
                const Pair gained = gainedInput (plan, x[n]);
                if (together ? !takesTwinInputs (gained[0], gained[1]) : !takesApartInputs (gained[0], gained[1]))
                    break;
                left[n] = gained[0];
                right[n] = gained[1];
            }
            if (n == 0)
                return 0;
            // The tanh four at a time; the last quad's unused inputs are 0.
            std::fill (left.begin() + static_cast<std::ptrdiff_t> (n), left.begin() + static_cast<std::ptrdiff_t> (n + quad), 0.0f);
            tanhOf (left.data(), leftTanh.data(), n);
            if (!together)
            {
                std::fill (right.begin() + static_cast<std::ptrdiff_t> (n), right.begin() + static_cast<std::ptrdiff_t> (n + quad), 0.0f);
                tanhOf (right.data(), rightTanh.data(), n);
            }
            return n;
        }

        /** take's leading frames four at a time while all four pass, then
            two at a time as far as both of a pair pass; the frames left go
            one at a time. Each gained input is the frame's input times the
            gain: where the gain is 1, gainedInput keeps the input, the same
            bits for every value that passes (a normal float). */
        size_t takeTwoAtATime (const FilterPlan& plan, const Pair* x, size_t frames, bool together) noexcept
        {
#if defined(__SSE2__)
            const __m128 gain = _mm_set1_ps (plan.inputGain);
            const __m128i wanted = _mm_set1_epi32 (together ? -1 : 0);
            size_t n = 0;
            for (; n + 4 <= frames; n += 4)
            {
                const __m128 v = _mm_mul_ps (_mm_loadu_ps (x[n].data()), gain);
                const __m128 w = _mm_mul_ps (_mm_loadu_ps (x[n + 2].data()), gain);
                const __m128i taken = _mm_and_si128 (takenLanes (v, wanted), takenLanes (w, wanted));
                if (_mm_movemask_ps (_mm_castsi128_ps (taken)) != 0xf)
                    break;
                _mm_storeu_ps (left.data() + n, _mm_shuffle_ps (v, w, _MM_SHUFFLE (2, 0, 2, 0)));
                _mm_storeu_ps (right.data() + n, _mm_shuffle_ps (v, w, _MM_SHUFFLE (3, 1, 3, 1)));
            }
            for (; n + 2 <= frames; n += 2)
            {
                const __m128 v = _mm_mul_ps (_mm_loadu_ps (x[n].data()), gain);
                const int taken = _mm_movemask_ps (_mm_castsi128_ps (takenLanes (v, wanted)));
                const __m128 lefts = _mm_shuffle_ps (v, v, _MM_SHUFFLE (2, 0, 2, 0));
                const __m128 rights = _mm_shuffle_ps (v, v, _MM_SHUFFLE (3, 1, 3, 1));
                if (taken != 0xf)
                {
                    if ((taken & 0x3) == 0x3)
                    {
                        left[n] = _mm_cvtss_f32 (lefts);
                        right[n] = _mm_cvtss_f32 (rights);
                        ++n;
                    }
                    return n;
                }
                _mm_storel_pi (reinterpret_cast<__m64*> (left.data() + n), lefts);
                _mm_storel_pi (reinterpret_cast<__m64*> (right.data() + n), rights);
            }
            return n;
#else
            static_cast<void> (plan);
            static_cast<void> (x);
            static_cast<void> (frames);
            static_cast<void> (together);
            return 0;
#endif
        }

#if defined(__SSE2__)
        /** The lanes of two frames' gained inputs v (left, right, left,
            right) that take passes: all bits set where the lane is a normal
            float and, as wanted says (all bits: twins), has its partner's
            bits or not. */
        [[gnu::always_inline]] static __m128i takenLanes (__m128 v, __m128i wanted) noexcept
        {
            const __m128i bits = _mm_castps_si128 (v);
            const __m128i same = _mm_cmpeq_epi32 (bits, _mm_shuffle_epi32 (bits, _MM_SHUFFLE (2, 3, 0, 1)));
            // A frame passes when both of its lanes do (twins compare each lane with its partner).
            return _mm_andnot_si128 (_mm_xor_si128 (same, wanted), normalLanes (v));
        }
#endif

        static void tanhOf (const float* in, float* out, size_t n) noexcept
        {
#pragma GCC unroll 2
            for (size_t k = 0; k < n; k += quad)
                fastTanhQuad (in + k, out + k);
        }
    };

    /** A stretch of frames of a graph filter that filterPair would take
        through the clean model's settled steps, opened at a frame of the
        chunk: the filter's two channels, their gained inputs and tanh, the
        channels' settled settings and states, and the filtered pairs the
        steps leave. A twin pair keeps its one channel in entry 0. */
    template <size_t capacity>
    struct SettledStretch
    {
        const FilterPlan* plan = nullptr;
        FilterUnit* left = nullptr;
        FilterUnit* right = nullptr;
        size_t first = 0;
        size_t frames = 0;
        bool together = false;
        std::array<settledTwinSteps::SettledTwinSettings, 2> settings{};
        std::array<settledTwinSteps::SettledTwinStates, 2> states{};
        GainedInputs<capacity> inputs;
        std::array<Pair, capacity> filtered;

        size_t channels() const noexcept { return together ? 1 : 2; }
    };

    /** True when a graph filter's frames may take the settled steps at all:
        the clean model at unity tanh drive. */
    static bool takesSettledSteps (const Voice& voice, const FilterPlan& plan) noexcept
    {
        constexpr uint32_t unityBits = std::bit_cast<uint32_t> (1.0f);
        constexpr int tanhDriveStyle = 2;
        return voice.mainFilters[2 * plan.filter].model == cleanModel &&
               std::bit_cast<uint32_t> (plan.drive) == unityBits && plan.driveStyle == tanhDriveStyle;
    }

    /** Opens the stretch of frames first .. at most end that filterPair
        would take through the clean model's settled steps: the pair's
        configuration confirmed since its last processCleanPair and unity
        tanh drive, with the pair settled as twins and each frame's gained
        inputs the same normal float (runsSettledCleanTwins), or settled
        apart (both channels clean) and the inputs two different normal
        floats (processCleanPair then runs each channel's post filter on its
        own). The tanh of those inputs is taken four at a time. Returns the
        stretch's frames (0: the first frame is not one of them). */
    template <size_t capacity>
    static size_t openSettled (Voice& voice,
                               const FilterPlan& plan,
                               const ChunkBuses& chunk,
                               size_t first,
                               size_t end,
                               SettledStretch<capacity>& stretch) noexcept
    {
        using namespace settledTwinSteps;
        constexpr uint8_t none = filterSampleSteps::noSettledState;
        stretch.frames = 0;
        auto& left = voice.mainFilters[2 * plan.filter];
        auto& right = voice.mainFilters[2 * plan.filter + 1];
        if (!takesSettledSteps (voice, plan))
            return 0;
        const uint8_t twins = FilterUnit::settledCleanTwinsOf (left, right);
        const auto apart = twins == none && right.model == cleanModel ? FilterUnit::settledCleanApartOf (left, right)
                                                                      : std::array<uint8_t, 2>{};
        if (twins == none && apart[0] == none)
            return 0;

        // The leading frames whose gained inputs the settled steps take.
        const bool together = twins != none;
        const Pair* x = (plan.filter == 0 ? chunk.filter1 : chunk.filter2) + first;
        const size_t n = stretch.inputs.take (plan, x, end - first, together);
        if (n == 0)
            return 0;

        // The mix of the settled steps is left at 1: the graph mixes the filter's own output when it routes it.
        stretch.plan = &plan;
        stretch.left = &left;
        stretch.right = &right;
        stretch.first = first;
        stretch.frames = n;
        stretch.together = together;
        stretch.settings = { settledSettingsOf (left, together ? twins : apart[0], 1.0f),
                             together ? SettledTwinSettings{} : settledSettingsOf (right, apart[1], 1.0f) };
        stretch.states = { settledStatesOf (left), settledStatesOf (right) };
        return n;
    }

    /** The settled steps of an opened stretch's frames from `from` on, its
        channels one after the other, into its filtered pairs. */
    template <size_t capacity>
    static void stepSettled (SettledStretch<capacity>& stretch, size_t from) noexcept
    {
        using namespace settledTwinSteps;
        const size_t n = stretch.frames;
        if (from >= n)
            return;
        const size_t channels = stretch.channels();
        const std::array<const float*, 2> channelInputs{ stretch.inputs.left.data(), stretch.inputs.right.data() };
        const std::array<const float*, 2> channelTanh{ stretch.inputs.leftTanh.data(), stretch.inputs.rightTanh.data() };
        float* const outputs = stretch.filtered.data()->data();
        const auto stepChannels = [&]<bool watched> (FlushWatch& watch) noexcept
        {
            for (size_t c = 0; c < channels; ++c)
                stepPostFilter<watched> (stretch.settings[c],
                                         stretch.states[c],
                                         channelInputs[c] + from,
                                         channelTanh[c] + from,
                                         outputs + 2 * from + c,
                                         n - from,
                                         watch);
        };
        // The flushes watched, then taken where the watch saw a value that is not normal.
        const auto before = stretch.states;
        FlushWatch watch;
        stepChannels.template operator()<true> (watch);
        if (!watch.allKept (stretch.states[0]) || (channels == 2 && !watch.allKept (stretch.states[1])))
        {
            stretch.states = before;
            stepChannels.template operator()<false> (watch);
        }
        if (channels == 1)
            for (size_t k = from; k < n; ++k)
                stretch.filtered[k][1] = stretch.filtered[k][0];
    }

    /** An opened stretch's outputs routed as routeFilterOutput routes each
        frame's, and the states its steps leave put back into the pair. */
    template <size_t capacity>
    static void finishSettled (Voice& voice,
                               const FilterRoute& route,
                               const ChunkBuses& chunk,
                               const SettledStretch<capacity>& stretch) noexcept
    {
        using namespace settledTwinSteps;
        const FilterPlan& plan = *stretch.plan;
        const size_t n = stretch.frames;
        const Pair* x = (plan.filter == 0 ? chunk.filter1 : chunk.filter2) + stretch.first;
        routeFilterLanes (voice, plan, route, chunk, stretch.first, x, stretch.filtered.data(), n);

        auto& left = *stretch.left;
        auto& right = *stretch.right;
        storeSettledStates (left, stretch.states[0]);
        if (stretch.together)
        {
            FilterUnit::finishSettledCleanTwinsRun (left, right, static_cast<int> (n), stretch.states[0].lastOutput);
            return;
        }
        storeSettledStates (right, stretch.states[1]);
        FilterUnit::finishSettledCleanApartRun (
            left, right, static_cast<int> (n), { stretch.states[0].lastOutput, stretch.states[1].lastOutput });
    }

    /** The frames from first on that filterPair would take through the
        clean model's settled steps (openSettled), stepped, then each
        finished as runFilterFrame finishes it (finishSettled). Returns the
        frames run (0: the first frame is not one of them). */
    static size_t runSettledFrames (Voice& voice,
                                    const FilterPlan& plan,
                                    const FilterRoute& route,
                                    const ChunkBuses& chunk,
                                    size_t first,
                                    size_t frames) noexcept
    {
        SettledStretch<SourceRenderState::runCapacity> stretch;
        const size_t n = openSettled (voice, plan, chunk, first, frames, stretch);
        if (n == 0)
            return 0;
        stepSettled (stretch, 0);
        finishSettled (voice, route, chunk, stretch);
        return n;
    }

    /** One channel's post filter steps (advanceSettledTwins) over n frames of
        inputs a and their tanh e, each output into out[2 k] (a filtered
        pair's channel); the settings' two switches stand over the run, so
        each pair of them takes a loop of its own. Watched, the flushes are
        left to the watch. */
    template <bool watched>
    static void stepPostFilter (const settledTwinSteps::SettledTwinSettings& settings,
                                settledTwinSteps::SettledTwinStates& states,
                                const float* a,
                                const float* e,
                                float* out,
                                size_t n,
                                settledTwinSteps::FlushWatch& watch) noexcept
    {
        const auto run = [&]<bool held, bool bypassed>() noexcept
        {
            auto s = settings;
            s.heldInBypass = held;
            s.filterBypassed = bypassed;
#pragma GCC unroll 2
            for (size_t k = 0; k < n; ++k)
            {
                settledTwinSteps::advanceSettledTwins<watched> (s, states, a[k], e[k], &watch);
                out[2 * k] = states.lastOutput;
            }
        };
        if (settings.filterBypassed)
            run.template operator()<true, true>();
        else if (settings.heldInBypass)
            run.template operator()<true, false>();
        else
            run.template operator()<false, false>();
    }

    /** Frames a stretch of filter 1 takes at most when filter 2 steps beside it. */
    static constexpr size_t sideBySideFrames = 128;

#if defined(__SSE2__)
    /** The lanes of two graph filters' channels side by side: filter 1's two
        channels in lanes 0 and 1, filter 2's in lanes 2 and 3, a twin pair's
        one channel in both of its lanes. */
    struct SideBySideLanes
    {
        __m128 a1, a2, a3;
        __m128 held; ///< all bits set in the lanes held in bypass
        __m128 ic1eq, ic2eq, lastOutput;
    };

    /** The stretch's channel in lane 0 or 1 of its two. */
    template <size_t capacity>
    static size_t channelOfLane (const SettledStretch<capacity>& s, size_t lane) noexcept
    {
        return s.together ? 0 : lane;
    }

    template <size_t capacity>
    static SideBySideLanes sideBySideLanes (const SettledStretch<capacity>& a, const SettledStretch<capacity>& b) noexcept
    {
        const std::array<const settledTwinSteps::SettledTwinSettings*, 4> s{ &a.settings[0],
                                                                            &a.settings[channelOfLane (a, 1)],
                                                                            &b.settings[0],
                                                                            &b.settings[channelOfLane (b, 1)] };
        const std::array<const settledTwinSteps::SettledTwinStates*, 4> t{ &a.states[0],
                                                                          &a.states[channelOfLane (a, 1)],
                                                                          &b.states[0],
                                                                          &b.states[channelOfLane (b, 1)] };
        const auto heldBits = [&s] (size_t lane) noexcept { return s[lane]->heldInBypass ? -1 : 0; };
        return { _mm_setr_ps (s[0]->a1, s[1]->a1, s[2]->a1, s[3]->a1),
                 _mm_setr_ps (s[0]->a2, s[1]->a2, s[2]->a2, s[3]->a2),
                 _mm_setr_ps (s[0]->a3, s[1]->a3, s[2]->a3, s[3]->a3),
                 _mm_castsi128_ps (_mm_setr_epi32 (heldBits (0), heldBits (1), heldBits (2), heldBits (3))),
                 _mm_setr_ps (t[0]->ic1eq, t[1]->ic1eq, t[2]->ic1eq, t[3]->ic1eq),
                 _mm_setr_ps (t[0]->ic2eq, t[1]->ic2eq, t[2]->ic2eq, t[3]->ic2eq),
                 _mm_setr_ps (t[0]->lastOutput, t[1]->lastOutput, t[2]->lastOutput, t[3]->lastOutput) };
    }

    /** The lanes' states back into the two stretches. */
    template <size_t capacity>
    static void storeSideBySide (const SideBySideLanes& lanes, SettledStretch<capacity>& a, SettledStretch<capacity>& b) noexcept
    {
        alignas (16) std::array<float, 4> ic1, ic2, last;
        _mm_store_ps (ic1.data(), lanes.ic1eq);
        _mm_store_ps (ic2.data(), lanes.ic2eq);
        _mm_store_ps (last.data(), lanes.lastOutput);
        for (size_t c = 0; c < a.channels(); ++c)
            a.states[c] = { ic1[c], ic2[c], last[c] };
        for (size_t c = 0; c < b.channels(); ++c)
            b.states[c] = { ic1[2 + c], ic2[2 + c], last[2 + c] };
    }

    /** Four channels' values of frames k .. k + 3 as the rows of frames:
        row j holds frame k + j of each channel in its lane. */
    static void laneRowsOf (const std::array<const float*, 4>& channels, size_t k, __m128* rows) noexcept
    {
        const __m128 c0 = _mm_loadu_ps (channels[0] + k);
        const __m128 c1 = _mm_loadu_ps (channels[1] + k);
        const __m128 c2 = _mm_loadu_ps (channels[2] + k);
        const __m128 c3 = _mm_loadu_ps (channels[3] + k);
        const __m128 low01 = _mm_unpacklo_ps (c0, c1);
        const __m128 high01 = _mm_unpackhi_ps (c0, c1);
        const __m128 low23 = _mm_unpacklo_ps (c2, c3);
        const __m128 high23 = _mm_unpackhi_ps (c2, c3);
        rows[0] = _mm_movelh_ps (low01, low23);
        rows[1] = _mm_movehl_ps (low23, low01);
        rows[2] = _mm_movelh_ps (high01, high23);
        rows[3] = _mm_movehl_ps (high23, high01);
    }

    /** A value's lanes that are not normal floats cleared (flushedFloat on each lane). */
    [[gnu::always_inline]] static __m128 flushedLanes (__m128 v) noexcept
    {
        return _mm_and_ps (v, _mm_castsi128_ps (normalLanes (v)));
    }

    /** advanceSettledTwins' steps on every lane for m frames of tanh rows e
        (and with held, input rows x), each frame's outputs into a's and b's
        filtered pairs. Watched, the flushes are left out and the magnitudes
        they would test go into smallest's minimum; a lane held in bypass
        shows the watch its input, a normal float. */
    template <bool watched, bool held, size_t capacity>
    static void stepSideBySide (SideBySideLanes& lanes,
                                const __m128* e,
                                const __m128* x,
                                size_t m,
                                SettledStretch<capacity>& a,
                                SettledStretch<capacity>& b,
                                __m128& smallest) noexcept
    {
        const __m128 magnitude = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
        const __m128 two = _mm_set1_ps (2.0f);
        const auto seen = [&] (__m128 v) noexcept __attribute__ ((always_inline))
        {
            smallest = _mm_min_ps (_mm_and_ps (v, magnitude), smallest);
            return v;
        };
        const auto flushed = [&] (__m128 v) noexcept __attribute__ ((always_inline))
        {
            if constexpr (watched)
                return seen (v);
            else
                return flushedLanes (v);
        };
        __m128 ic1 = lanes.ic1eq;
        __m128 ic2 = lanes.ic2eq;
        __m128 y = lanes.lastOutput;
        // Two frames a turn: the recursion is serial, so this saves only the loop's own steps.
#pragma GCC unroll 2
        for (size_t k = 0; k < m; ++k)
        {
            const __m128 diff = _mm_sub_ps (e[k], ic2);
            const __m128 band = _mm_add_ps (_mm_mul_ps (lanes.a1, ic1), _mm_mul_ps (lanes.a2, diff));
            const __m128 low = _mm_add_ps (_mm_add_ps (ic2, _mm_mul_ps (lanes.a2, ic1)), _mm_mul_ps (lanes.a3, diff));
            ic1 = flushed (_mm_sub_ps (_mm_mul_ps (two, band), ic1));
            ic2 = flushed (_mm_sub_ps (_mm_mul_ps (two, low), ic2));
            if constexpr (held)
                y = flushed (_mm_or_ps (_mm_and_ps (lanes.held, x[k]), _mm_andnot_ps (lanes.held, low)));
            else
                y = flushed (low);
            _mm_storel_pi (reinterpret_cast<__m64*> (a.filtered[k].data()), y);
            _mm_storeh_pi (reinterpret_cast<__m64*> (b.filtered[k].data()), y);
        }
        lanes.ic1eq = ic1;
        lanes.ic2eq = ic2;
        lanes.lastOutput = y;
    }

    /** True when every lane's watch saw only normal floats and its states end finite. */
    static bool keptNormal (const SideBySideLanes& lanes, __m128 smallest) noexcept
    {
        const __m128 magnitude = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
        const __m128 largest = _mm_set1_ps (std::numeric_limits<float>::max());
        const __m128 kept = _mm_and_ps (
            _mm_cmpge_ps (smallest, _mm_set1_ps (std::numeric_limits<float>::min())),
            _mm_and_ps (_mm_cmple_ps (_mm_and_ps (lanes.ic1eq, magnitude), largest),
                        _mm_cmple_ps (_mm_and_ps (lanes.ic2eq, magnitude), largest)));
        return _mm_movemask_ps (kept) == 0xf;
    }

    /** A stretch of each filter stepped side by side in lanes over the
        frames both have, then the frames left of the longer one on their
        own. Each lane takes advanceSettledTwins' float steps in its order,
        so every channel's outputs and states are those it takes alone.
        False, stepping nothing, where a post filter is in bypass. */
    template <size_t capacity>
    static bool stepSettledSideBySide (SettledStretch<capacity>& a, SettledStretch<capacity>& b) noexcept
    {
        for (const auto* s : { &a, &b })
            for (size_t c = 0; c < s->channels(); ++c)
                if (s->settings[c].filterBypassed)
                    return false;

        const size_t m = std::min (a.frames, b.frames);
        const auto channels = [&] (const auto& first, const auto& second)
        {
            return std::array<const float*, 4>{ first (a), a.together ? first (a) : second (a), first (b), b.together ? first (b) : second (b) };
        };
        __m128 e[capacity];
        __m128 x[capacity];
        const auto tanhRows = channels ([] (const auto& s) { return s.inputs.leftTanh.data(); },
                                        [] (const auto& s) { return s.inputs.rightTanh.data(); });
        for (size_t k = 0; k < m; k += 4)
            laneRowsOf (tanhRows, k, e + k);

        SideBySideLanes lanes = sideBySideLanes (a, b);
        const bool anyHeld = _mm_movemask_ps (lanes.held) != 0;
        if (anyHeld)
        {
            const auto inputRows = channels ([] (const auto& s) { return s.inputs.left.data(); },
                                             [] (const auto& s) { return s.inputs.right.data(); });
            for (size_t k = 0; k < m; k += 4)
                laneRowsOf (inputRows, k, x + k);
        }
        const auto step = [&]<bool watched> (__m128& smallest) noexcept
        {
            if (anyHeld)
                stepSideBySide<watched, true> (lanes, e, x, m, a, b, smallest);
            else
                stepSideBySide<watched, false> (lanes, e, x, m, a, b, smallest);
        };
        // The flushes watched, then taken where the watch saw a value that is not normal.
        const SideBySideLanes before = lanes;
        __m128 smallest = _mm_set1_ps (std::numeric_limits<float>::max());
        step.template operator()<true> (smallest);
        if (!keptNormal (lanes, smallest))
        {
            lanes = before;
            step.template operator()<false> (smallest);
        }
        storeSideBySide (lanes, a, b);
        stepSettled (a, m);
        stepSettled (b, m);
        return true;
    }
#endif

    /** A graph filter's frames from `from` to frames: settled stretches where
        they open, else a frame at a time. */
    static void runFilterFrames (
        Voice& voice, const FilterPlan& plan, const FilterRoute& route, const ChunkBuses& buses, size_t from, size_t frames) noexcept
    {
        size_t i = from;
        while (i < frames)
        {
            const size_t settled = runSettledFrames (voice, plan, route, buses, i, frames);
            if (settled > 0)
            {
                i += settled;
                continue;
            }
            GraphBuses frameBuses = buses.at (i);
            runFilterFrame (voice, plan, frameBuses);
            ++i;
        }
    }

    /** Filter 1 over the chunk's frames with filter 2 a stretch behind it,
        where both may take the settled steps: each settled stretch of
        filter 1 (at most sideBySideFrames) steps beside one of filter 2 over
        frames that filter 1 has finished (cascaded into filter 2's inputs
        and routed), so the two recursions share a register. A frame either
        filter's stretch does not take runs alone, filter 1's before filter
        2 reaches it. Every frame's buses take filter 1's terms before filter
        2's, as the frame's own steps add them. Returns the frame filter 2
        has reached; filter 1 has run every frame. */
    static size_t runFiltersSideBySide (Voice& voice,
                                        const std::array<FilterPlan, 2>& plans,
                                        const std::array<FilterRoute, 2>& routes,
                                        const ChunkBuses& buses,
                                        size_t frames) noexcept
    {
        size_t second = 0;
#if defined(__SSE2__)
        SettledStretch<sideBySideFrames> a;
        SettledStretch<sideBySideFrames> b;
        size_t first = 0;
        while (first < frames)
        {
            const size_t n = openSettled (voice, plans[0], buses, first, std::min (frames, first + sideBySideFrames), a);
            if (n == 0)
            {
                GraphBuses frameBuses = buses.at (first);
                runFilterFrame (voice, plans[0], frameBuses);
                ++first;
                continue;
            }
            // Filter 2's next stretch over the frames filter 1 has finished.
            size_t behind = 0;
            while (second < first)
            {
                behind = openSettled (voice, plans[1], buses, second, std::min (first, second + sideBySideFrames), b);
                if (behind > 0)
                    break;
                GraphBuses frameBuses = buses.at (second);
                runFilterFrame (voice, plans[1], frameBuses);
                ++second;
            }
            if (behind == 0 || !stepSettledSideBySide (a, b))
            {
                stepSettled (a, 0);
                if (behind > 0)
                    stepSettled (b, 0);
            }
            finishSettled (voice, routes[0], buses, a);
            first += n;
            if (behind > 0)
            {
                finishSettled (voice, routes[1], buses, b);
                second += behind;
            }
        }
#else
        runFilterFrames (voice, plans[0], routes[0], buses, 0, frames);
#endif
        return second;
    }

    /** routeFilterOutput over the frames first .. first + frames of the
        chunk from their inputs x and filtered pairs: the levelled outputs,
        the last one captured, then their sends and destinations a term at a
        time along the filter's route (the filter writes no bus it reads). */
    static void routeFilterLanes (Voice& voice,
                                  const FilterPlan& plan,
                                  const FilterRoute& route,
                                  const ChunkBuses& chunk,
                                  size_t first,
                                  const Pair* x,
                                  const Pair* filtered,
                                  size_t frames) noexcept
    {
        std::array<Pair, SourceRenderState::runCapacity> y;
#pragma GCC unroll 4
        for (size_t i = 0; i < frames; ++i)
            y[i] = levelledOutput (plan, x[i], filtered[i]);
        capture (voice, plan, y[frames - 1]);

        if (!route.inLanes)
        {
            for (size_t i = 0; i < frames; ++i)
            {
                GraphBuses buses = chunk.at (first + i);
                if (!silent (y[i]))
                    sendFilterOutput (plan, buses, y[i]);
            }
            return;
        }

        std::array<Pair, SourceRenderState::runCapacity> panned;
#pragma GCC unroll 8
        for (size_t i = 0; i < frames; ++i)
            panned[i] = pannedOutput (plan, y[i]);
        route.panned.apply (panned.data(), frames, first);
        route.cascade.apply (y.data(), frames, first);
    }

    /** What a source node's frame reads besides its pair: set by a
        control update or parameter application alone. */
    struct NodePlan
    {
        bool sendsToVoice; ///< onto aux 1 by the voice send
        std::array<float, 2> sends;
        bool reachesDestination;
        D destination;
        std::array<float, 2> filterGains; ///< on "Filters"
    };

    /** The routes of steps 2 to 4: the five source nodes and OSC D's node,
        the excitation stages' routes and OSC D's own route outside the graph. */
    struct SourcePlan
    {
        std::array<NodePlan, sourceNodeCount> nodes;
        NodePlan oscD;
        float voiceSend;
        std::array<int, 2> stageRoutes; ///< -1: the stage is off
        bool oscDInGraph;
        int32_t oscDRoute;
        bool split;
    };

    static NodePlan planNode (const Voice& voice, size_t channel) noexcept
    {
        const auto& graph = voice.sourceGraph;
        const auto& node = voice.params.synth.voiceExtras.audioGraphNodes[channel];
        const D destination = destinationOf (node.destination);
        return { graph.voiceSend > 0.0f && destination != D::filters,
                 graph.sends[channel],
                 node.reachesDestination,
                 destination,
                 graph.filterGains[channel] };
    }

    static SourcePlan planSources (const Voice& voice) noexcept
    {
        const auto& synth = voice.params.synth;
        SourcePlan plan;
        for (size_t k = 0; k < plan.nodes.size(); ++k)
            plan.nodes[k] = planNode (voice, k);
        plan.oscD = planNode (voice, SourceGraphState::oscDChannel);
        plan.voiceSend = voice.sourceGraph.voiceSend;
        for (size_t e = 0; e < plan.stageRoutes.size(); ++e)
        {
            const auto& stage = voice.excitationStages[e];
            plan.stageRoutes[e] = stage.enabled ? static_cast<int> (stage.controls[ExcitationStage::route]) : -1;
        }
        plan.oscDInGraph = synth.audioGraph.audioGraphDEnabled;
        plan.oscDRoute = synth.filterRouting.sourceFilterRoute[3];
        plan.split = synth.filterPair.routing == mainInputs::splitRouting;
        return plan;
    }

    static void addNode (GraphBuses& buses, const Pair& x, const NodePlan& node, float voiceSend) noexcept
    {
        if (silent (x))
            return;
        if (node.sendsToVoice)
            accumulate (buses.aux1(), x, voiceSend);
        buses.addSends (x, node.sends);
        if (!node.reachesDestination)
            return;
        if (node.destination == D::filters)
        {
            accumulate (buses.filter1, x, node.filterGains[0]);
            accumulate (buses.filter2, x, node.filterGains[1]);
        }
        else
        {
            buses.addAt (node.destination, x);
        }
    }

    /** Steps 2 to 4 of one frame: the five source nodes, the excitation
        stages by their own routes and OSC D onto the frame's buses. */
    static void routeSources (GraphBuses& buses,
                              const SourcePlan& plan,
                              const std::array<Pair, 4>& pairs,
                              const Pair& noise,
                              float sub,
                              const std::array<Pair, 2>& excitation) noexcept
    {
        // 2. The five source nodes.
        const std::array<Pair, sourceNodeCount> sources{ pairs[0], pairs[1], pairs[2], noise, Pair{ sub, sub } };
        for (size_t k = 0; k < sources.size(); ++k)
            addNode (buses, sources[k], plan.nodes[k], plan.voiceSend);

        // 3. The excitation stages by their own routes.
        for (size_t e = 0; e < excitation.size(); ++e)
            if (plan.stageRoutes[e] >= 0)
                buses.addByFilterRoute (excitation[e], plan.stageRoutes[e], plan.split);

        // 4. OSC D, in the graph or on its ordinary route.
        if (plan.oscDInGraph)
            addNode (buses, pairs[3], plan.oscD, plan.voiceSend);
        else if (!silent (pairs[3]))
            buses.addByFilterRoute (pairs[3], plan.oscDRoute, plan.split);
    }

    /** Steps 1 to 4 of each frame of a chunk as routeSources takes them. */
    static void
    routeSourceFrames (const SourcePlan& plan, const Inputs& inputs, const ChunkBuses& chunk, size_t frames) noexcept
    {
        for (size_t i = 0; i < frames; ++i)
        {
            std::array<Pair, 4> pairs;
            for (size_t s = 0; s < pairs.size(); ++s)
                pairs[s] = oscillatorPair (inputs, s, i);
            const Pair noise = inputs.noise != nullptr ? inputs.noise[i] : Pair{};
            std::array<Pair, 2> excitation{};
            for (size_t e = 0; e < excitation.size(); ++e)
                if (inputs.excitation[e] != nullptr)
                    excitation[e] = inputs.excitation[e][i];

            clearBuses (chunk, i);
            GraphBuses buses = chunk.at (i);
            routeSources (buses, plan, pairs, noise, 0.0f, excitation);
        }
    }

    /** OSC s's pair of frame i of the chunk, after the post-unison pan. */
    static Pair oscillatorPair (const Inputs& inputs, size_t s, size_t i) noexcept
    {
        const size_t k = inputs.first + i;
        Pair x{ inputs.run.runSourceLanes[s][0][k], inputs.run.runSourceLanes[s][1][k] };
        if (inputs.pan.panned[s])
        {
            x[0] *= inputs.pan.gains[s][0];
            x[1] *= inputs.pan.gains[s][1];
        }
        return x;
    }

    static void clearBuses (const ChunkBuses& chunk, size_t i) noexcept
    {
        chunk.main[i] = {};
        chunk.filter1[i] = {};
        chunk.filter2[i] = {};
        chunk.sends[i].fill (0.0f);
    }

    /** clearBuses on every frame of a chunk, two frames a step where the
        registers hold four floats. */
    static void clearChunkBuses (const ChunkBuses& chunk, size_t frames) noexcept
    {
        size_t i = 0;
#if defined(__SSE2__)
        const __m128 zero = _mm_setzero_ps();
        for (; i + 2 <= frames; i += 2)
        {
            _mm_storeu_ps (chunk.main[i].data(), zero);
            _mm_storeu_ps (chunk.filter1[i].data(), zero);
            _mm_storeu_ps (chunk.filter2[i].data(), zero);
            float* const sends = chunk.sends[i].data();
            _mm_storeu_ps (sends, zero);
            _mm_storeu_ps (sends + 4, zero);
            _mm_storeu_ps (sends + 8, zero);
        }
#endif
        for (; i < frames; ++i)
            clearBuses (chunk, i);
    }

    /** What addNode adds of a pair that is not silent, as terms. */
    static LaneTerms nodeTerms (const ChunkBuses& chunk, const NodePlan& node, float voiceSend) noexcept
    {
        LaneTerms t;
        if (node.sendsToVoice)
            t.addSend (chunk.sends, auxSlot (0), voiceSend);
        for (size_t s = 0; s < node.sends.size(); ++s)
            if (node.sends[s] != 0.0f)
                t.addSend (chunk.sends, auxSlot (s), node.sends[s]);
        if (!node.reachesDestination)
            return t;
        if (node.destination == D::filters)
        {
            t.addPair (chunk.filter1, node.filterGains[0]);
            t.addPair (chunk.filter2, node.filterGains[1]);
        }
        else
        {
            addAtTerm (t, chunk, node.destination);
        }
        return t;
    }

    /** What GraphBuses::addByFilterRoute adds, as terms. */
    static LaneTerms filterRouteTerms (const ChunkBuses& chunk, int route, bool split) noexcept
    {
        LaneTerms t;
        switch (route)
        {
            case 0:
                t.addPair (chunk.filter1, 1.0f);
                break;
            case 1:
                t.addPair (chunk.filter2, 1.0f);
                break;
            case 2:
                t.addPair (chunk.filter1, split ? 1.0f : half);
                if (!split)
                    t.addPair (chunk.filter2, half);
                break;
            case 3:
                t.addPair (chunk.main, 1.0f);
                break;
            default:
                break;
        }
        return t;
    }

    /** True when routeSourceLanes gives routeSourceFrames' bits: every gain
        finite. A frame skips a silent pair, where the lanes add it; a zero
        times a finite gain is a zero, and a zero leaves a bus as it is (a
        sum from +0 is never -0). */
    static bool routesInLanes (const SourcePlan& plan) noexcept
    {
        const auto finiteNode = [&plan] (const NodePlan& node) noexcept
        {
            const bool voiceSendFinite = !node.sendsToVoice || std::isfinite (plan.voiceSend);
            return voiceSendFinite && std::isfinite (node.sends[0]) && std::isfinite (node.sends[1]) &&
                   std::isfinite (node.filterGains[0]) && std::isfinite (node.filterGains[1]);
        };
        return std::all_of (plan.nodes.begin(), plan.nodes.end(), finiteNode) && finiteNode (plan.oscD);
    }

    /** routeSourceFrames a signal at a time, each signal's route decided once
        for the chunk: the buses of every frame take the signals in the
        frame's order (the five nodes, the excitation stages, OSC D). The sub
        is +0 over a chunk and adds nothing. */
    static void
    routeSourceLanes (const SourcePlan& plan, const Inputs& inputs, const ChunkBuses& chunk, size_t frames) noexcept
    {
        clearChunkBuses (chunk, frames);

        const auto addOscillator = [&] (size_t s, const LaneTerms& terms) noexcept
        {
            const auto& lanes = inputs.run.runSourceLanes[s];
            const float* const left = lanes[0].data() + inputs.first;
            const float* const right = lanes[1].data() + inputs.first;
            if (inputs.pan.panned[s])
                terms.applyLanes<true> (left, right, inputs.pan.gains[s], frames);
            else
                terms.applyLanes<false> (left, right, {}, frames);
        };

        constexpr size_t noiseNode = 3;
        for (size_t k = 0; k < noiseNode; ++k)
            addOscillator (k, nodeTerms (chunk, plan.nodes[k], plan.voiceSend));
        if (inputs.noise != nullptr)
            nodeTerms (chunk, plan.nodes[noiseNode], plan.voiceSend).apply (inputs.noise, frames);

        for (size_t e = 0; e < inputs.excitation.size(); ++e)
            if (plan.stageRoutes[e] >= 0 && inputs.excitation[e] != nullptr)
                filterRouteTerms (chunk, plan.stageRoutes[e], plan.split).apply (inputs.excitation[e], frames);

        constexpr size_t oscD = 3;
        addOscillator (oscD,
                       plan.oscDInGraph ? nodeTerms (chunk, plan.oscD, plan.voiceSend)
                                        : filterRouteTerms (chunk, plan.oscDRoute, plan.split));
    }
};

void SourceGraphRun::render (
    Voice& voice, const Inputs& inputs, FilterLanes lanes, Pair* main, Sends* sends, size_t frames) noexcept
{
    if (voice.sourceGraph.dirty)
        voice.updateSourceGraphGains();

    // 1. to 4. Each frame's sources onto its buses, from +0.
    const auto sourcePlan = Steps::planSources (voice);
    const ChunkBuses buses{ main, lanes.filter1, lanes.filter2, sends };
    if (Steps::routesInLanes (sourcePlan))
        Steps::routeSourceLanes (sourcePlan, inputs, buses, frames);
    else
        Steps::routeSourceFrames (sourcePlan, inputs, buses, frames);

    // 5. Filter 1 over the chunk (it may cascade into filter 2's inputs), then
    // filter 2; where both take the settled steps, filter 2 runs a stretch
    // behind filter 1 with their recursions side by side.
    const std::array<Steps::FilterPlan, 2> plans{ Steps::planFilter (voice, 0), Steps::planFilter (voice, 1) };
    const std::array<Steps::FilterRoute, 2> routes{ Steps::planRoute (plans[0], buses), Steps::planRoute (plans[1], buses) };
    size_t secondFrom = 0;
    if (Steps::takesSettledSteps (voice, plans[0]) && Steps::takesSettledSteps (voice, plans[1]))
        secondFrom = Steps::runFiltersSideBySide (voice, plans, routes, buses, frames);
    else
        Steps::runFilterFrames (voice, plans[0], routes[0], buses, 0, frames);
    Steps::runFilterFrames (voice, plans[1], routes[1], buses, secondFrom, frames);
}

void Voice::runGraphFilter (int filter, Pair& output, std::array<Pair, 2>& inputs) noexcept
{
    const auto plan = SourceGraphRun::Steps::planFilter (*this, static_cast<size_t> (filter));
    GraphBuses buses{ output, inputs[0], inputs[1], frame.sends };
    SourceGraphRun::Steps::runFilterFrame (*this, plan, buses);
}

Pair Voice::processSourceGraph (const Pair& noise, float sub, const std::array<Pair, 2>& excitation) noexcept
{
    if (sourceGraph.dirty)
        updateSourceGraphGains();

    Pair main{};
    std::array<Pair, 2> filterInputs{};
    GraphBuses buses{ main, filterInputs[0], filterInputs[1], frame.sends };
    SourceGraphRun::Steps::routeSources (
        buses, SourceGraphRun::Steps::planSources (*this), frame.sourcePairs, noise, sub, excitation);

    // 5. Filter 1 (which may cascade into filter 2), then filter 2.
    runGraphFilter (0, main, filterInputs);
    runGraphFilter (1, main, filterInputs);
    return main;
}

} // namespace velmor
