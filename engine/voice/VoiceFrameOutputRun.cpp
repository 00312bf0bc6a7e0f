#include "engine/voice/Voice.h"

#include "engine/voice/ChunkSourceSums.h"
#include "engine/voice/ExcitationStageRun.h"
#include "engine/voice/ExtraInputSums.h"
#include "engine/voice/NebulaCloudRun.h"
#include "engine/voice/SourceGraphRun.h"
#include "engine/voice/SourceShaping.h"
#include "engine/voice/SubUnheardRunFrame.h"
#include "engine/voice/VoiceDecimationPairing.h"
#include "engine/voice/VoiceDeclickStep.h"
#include "engine/voice/VoiceExcitationNote.h"
#include "engine/voice/VoiceExtraFilterLanes.h"
#include "engine/voice/VoiceMainFiltersPair.h"
#include "engine/voice/VoiceMainInputs.h"
#include "engine/voice/VoiceNoiseRun.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#include <xmmintrin.h>
#endif

namespace velmor
{

// The frame output of a steady chunk of an open source run, stage by stage.
//
// Per frame, renderFrameOutput reads the run's next pairs and then decides
// on inputs that nothing in the frame output writes: the grain cloud amount,
// the cross modulation, the noise switches, the excitation stages, the
// followers, the source graph, filters 3 and 4, the post-unison pan (the pans
// and their offsets), the route ramps (while none moves) and the output
// stage's settled state (its key, the de-click and the voice amp). What the
// frame output itself writes from frame to frame is read by no other stage:
// the grain clouds' grains, the sub's run counts, the noise's generators and
// tone filter, each excitation stage's own state, the route-ramp flag, the
// filters' state, the last output (the noise's tap is read by the cross
// modulation, so a voice with cross modulation keeps to the per-frame path).
// So while those verdicts hold at the chunk's start they hold over the chunk,
// and each stage may run over the whole chunk in turn: the clouds blended
// into the run's source frames first, frame by frame, the sub's frames taken
// at once, the noise and the excitation stages drawn frame by frame in order
// as the inputs are mixed with the same float steps, the main filters in one
// run, then the output stage.

namespace
{

using mainInputs::MainInputs;
using mainInputs::Pair;
using mainInputs::routeBoth;
using mainInputs::routeDirect;
using mainInputs::routeFilter1;
using mainInputs::routeFilter2;
using mainInputs::splitRouting;

constexpr int maxChunkFrames = SourceRenderState::runCapacity;

/** The chunk's sums and output stage take their AVX2 forms where the processor has them. */
const bool wideFormAvailable = chunksums::detectWideForm();

/** The chunk's filter inputs and the filters' outputs (20 KB on the stack at 512 frames). */
struct ChunkLanes
{
    std::array<Pair, maxChunkFrames> filter1;
    std::array<Pair, maxChunkFrames> filter2;
    std::array<Pair, maxChunkFrames> direct;
    std::array<Pair, maxChunkFrames> filtered;
    std::array<Pair, maxChunkFrames> extra; ///< filters 3 and 4 fed by the sources
};

/** A main route that drops the signal: a source that filters 3 and 4 take
    leaves the main inputs as the frame by frame path leaves it out. */
constexpr int32_t takenRoute = -1;

/** The routes of the chunk's signals to filters 3 and 4 (extraRouteOf, 0
    for none), and the main routes with the sources they take dropped. */
struct ExtraFeed
{
    std::array<int, mainInputs::extraRoutedSignals> routes{};
    std::array<int32_t, 4> mainRoutes{};
    bool extraSplit = false;
};

ExtraFeed extraFeedOf (const FilterRoutingBlock& routing, bool fedBySources) noexcept
{
    ExtraFeed feed;
    feed.mainRoutes = routing.sourceFilterRoute;
    feed.extraSplit = routing.filter34Routing == splitRouting;
    if (!fedBySources)
        return feed;
    for (size_t i = 0; i < feed.routes.size(); ++i)
    {
        feed.routes[i] = mainInputs::extraRouteOf (routing, i);
        if (i < feed.mainRoutes.size() && feed.routes[i] != 0)
            feed.mainRoutes[i] = takenRoute;
    }
    return feed;
}

/** Filters 3 and 4's outputs of a chunk onto the main filters' (extrasums::addOutputs). */
void addExtraOutputs (Pair* filtered, const Pair* extra, size_t frames) noexcept
{
#if VELMOR_EXTRA_SUMS_WIDE
    if (wideFormAvailable)
    {
        extrasums::addOutputsWide (filtered, extra, frames);
        return;
    }
#endif
    extrasums::addOutputs (filtered, extra, frames);
}

/** The frames of a chunk in the run's lanes. */
struct ChunkSpan
{
    const SourceRenderState& run;
    size_t first;  ///< lane index of the chunk's first frame
    size_t frames; ///< 1 ..maxChunkFrames
};

/** The inputs the main filters take over the chunk: the chunk's lanes, or a
    shared lane of +0 pairs for an input that nothing feeds. */
struct ChunkInputs
{
    const Pair* filter1;
    const Pair* filter2;
    const Pair* direct;
};

/** +0 pairs for an input that takes nothing over a chunk (read only). */
constexpr std::array<Pair, maxChunkFrames> silentPairs{};

/** Sets n pairs to { +0, +0 }. */
void clearPairs (Pair* pairs, size_t n) noexcept
{
    std::memset (pairs, 0, n * sizeof (Pair));
}

/** Each frame of the run's lanes first..first + frames through blend, which
    changes the frame's source pairs in place (pairs, read from the lanes and
    written back). The frame output reads each frame of an open run once, so
    the lanes then hold what its per-frame steps would have made of them. */
template <typename BlendFrame>
void blendRunFrames (SourceRenderState& run,
                     size_t first,
                     size_t frames,
                     std::array<Pair, Voice::sourceCount>& pairs,
                     BlendFrame&& blend) noexcept
{
    auto& lanes = run.runSourceLanes;
    for (size_t k = first; k < first + frames; ++k)
    {
        for (size_t s = 0; s < pairs.size(); ++s)
            pairs[s] = { lanes[s][0][k], lanes[s][1][k] };
        blend();
        for (size_t s = 0; s < pairs.size(); ++s)
        {
            lanes[s][0][k] = pairs[s][0];
            lanes[s][1][k] = pairs[s][1];
        }
    }
}

/** What a source's wavetable cloud reads over a chunk: all of it stands. */
struct CloudChunkSource
{
    const WavetableBank* bank;
    double frequency;
    float position;
    float basePan;
    float gain;  ///< the source's gain
    float blend; ///< the source's shaper blend
    bool shaped; ///< the blend shapes the cloud
};

/** A source's wavetable cloud over the chunk's frames, shaped as
    renderNebulaCloud shapes it and cross-faded over the source's lane
    frames as blendNebulaClouds fades it. Source by source: a cloud reads
    only its own state and values that stand over the chunk. */
void blendWavetableCloudRun (NebulaCloudState& cloud,
                             const CloudChunkSource& source,
                             const std::array<float, 4>& weights,
                             float amount,
                             float* left,
                             float* right,
                             size_t frames) noexcept
{
    std::array<float, maxChunkFrames> cloudLeft;
    std::array<float, maxChunkFrames> cloudRight;
    renderWavetableCloudRun (cloud,
                             *source.bank,
                             source.frequency,
                             source.position,
                             source.basePan,
                             cloudLeft.data(),
                             cloudRight.data(),
                             frames);
    for (size_t i = 0; i < frames; ++i)
    {
        Pair c{ cloudLeft[i], cloudRight[i] };
        if (source.shaped)
            c = { shapeSample (c[0], weights, source.blend), shapeSample (c[1], weights, source.blend) };
        left[i] = (c[0] * source.gain - left[i]) * amount + left[i];
        right[i] = (c[1] * source.gain - right[i]) * amount + right[i];
    }
}

/** One source's frames onto an input lane by a route's gain, each pair
    scaled by its pan first when `panned`. The first source onto a lane
    writes +0 plus its share, which is what adding it to a cleared lane gives. */
template <bool first, bool panned>
void addSourceLane (Pair* lane,
                    const float* left,
                    const float* right,
                    std::array<float, 2> panGains,
                    float gain,
                    size_t frames) noexcept
{
    for (size_t i = 0; i < frames; ++i)
    {
        const Pair x = panned ? Pair{ left[i] * panGains[0], right[i] * panGains[1] } : Pair{ left[i], right[i] };
        if constexpr (first)
            lane[i] = { 0.0f + x[0] * gain, 0.0f + x[1] * gain };
        else
            MainInputs::accumulate (lane[i], x, gain);
    }
}

/** mixSourcePairs for every frame of the chunk, each source's pair scaled
    by its pan first. A source at a time over the frames: each frame's inputs
    start at +0 and still take the sources in their order, each by its route
    and gain, so their bits are those of the frame by frame sum. Returns
    which of the lanes filter 1, filter 2 and direct a source wrote; the
    others are left as they are (inputsBeside gives them +0). */
std::array<bool, 3> mixSourcesFrameByFrame (ChunkLanes& lanes,
                                            const ChunkSpan& span,
                                            const VoiceOutputState::PostUnisonPanGains& pan,
                                            const std::array<int32_t, 4>& routes,
                                            bool split) noexcept
{
    const size_t frames = span.frames;
    const std::array<Pair*, 3> inputLanes{ lanes.filter1.data(), lanes.filter2.data(), lanes.direct.data() };
    std::array<bool, 3> written{};
    for (size_t s = 0; s < static_cast<size_t> (Voice::sourceCount); ++s)
    {
        const float* const left = span.run.runSourceLanes[s][0].data() + span.first;
        const float* const right = span.run.runSourceLanes[s][1].data() + span.first;
        const bool panned = pan.panned[s];
        const auto panGains = pan.gains[s];
        const auto addTo = [&] (size_t input, float gain) noexcept
        {
            Pair* const lane = inputLanes[input];
            const bool first = !written[input];
            written[input] = true;
            if (first && panned)
                addSourceLane<true, true> (lane, left, right, panGains, gain, frames);
            else if (first)
                addSourceLane<true, false> (lane, left, right, panGains, gain, frames);
            else if (panned)
                addSourceLane<false, true> (lane, left, right, panGains, gain, frames);
            else
                addSourceLane<false, false> (lane, left, right, panGains, gain, frames);
        };
        switch (routes[s])
        {
            case mainInputs::routeFilter1:
                addTo (0, 1.0f);
                break;
            case mainInputs::routeFilter2:
                addTo (1, 1.0f);
                break;
            case routeBoth:
                if (split)
                {
                    addTo (0, 1.0f);
                }
                else
                {
                    addTo (0, 0.5f);
                    addTo (1, 0.5f);
                }
                break;
            case mainInputs::routeDirect:
                addTo (2, 1.0f);
                break;
            default:
                break; // any other route drops the signal
        }
    }
    return written;
}

/** The main filters' inputs after mixSourcesFrameByFrame: the lanes it
    wrote, and for the others the shared silent lane when nothing more joins
    the chunk's inputs (a silent ring, no heard noise, no excitation stage),
    else cleared lanes of the chunk. */
ChunkInputs inputsBeside (ChunkLanes& lanes, std::array<bool, 3> written, size_t frames, bool nothingJoins) noexcept
{
    const std::array<Pair*, 3> inputLanes{ lanes.filter1.data(), lanes.filter2.data(), lanes.direct.data() };
    std::array<const Pair*, 3> read{};
    for (size_t input = 0; input < inputLanes.size(); ++input)
    {
        read[input] = inputLanes[input];
        if (written[input])
            continue;
        if (nothingJoins)
            read[input] = silentPairs.data();
        else
            clearPairs (inputLanes[input], frames);
    }
    return { read[0], read[1], read[2] };
}

/** The usual case of mixSourcePairs over the chunk: no pan, and all four
    sources on one route that sends the whole signal to one input, which
    takes 0 + A + B + C + D per side (adding a source by its gain of 1 is the
    addition alone); sources that filters 3 and 4 take are left out of it.
    Returns that input's lane, or null (nothing written) for any other
    routing. Tells on the way whether every ring value of the chunk is +0
    (the usual state: the ring is off). */
Pair* sumSourcesStraight (ChunkLanes& lanes,
                          const ChunkSpan& span,
                          const std::array<int32_t, 4>& routes,
                          bool split,
                          bool& ringSilent) noexcept
{
    uint32_t joined = 0;
    int32_t route = takenRoute;
    for (size_t s = 0; s < routes.size(); ++s)
    {
        if (routes[s] == takenRoute)
            continue;
        if (joined != 0u && routes[s] != route)
            return nullptr;
        route = routes[s];
        joined |= 1u << s;
    }
    if (joined == 0u)
        return nullptr;

    MainInputs probe;
    const Pair* single = mainInputs::singleTarget (probe, route, split);
    if (single == nullptr)
        return nullptr;

    Pair* target = single == &probe.filter1   ? lanes.filter1.data()
                   : single == &probe.filter2 ? lanes.filter2.data()
                                              : lanes.direct.data();
    const chunksums::ChunkRead read{ span.run.runSourceLanes, span.run.runRingLanes, span.first, span.frames, joined };
#if VELMOR_CHUNK_SUMS_WIDE
    if (wideFormAvailable)
    {
        ringSilent = chunksums::sumSourcesStraightWide (target, read) == 0u;
        return target;
    }
#endif
    ringSilent = chunksums::sumSourcesStraight (target, read) == 0u;
    return target;
}

/** The main filters' inputs with the sources summed straight into target:
    +0 for the other two, the shared silent lane where the ring adds nothing
    to them, else cleared lanes of the chunk. */
ChunkInputs straightInputs (ChunkLanes& lanes, const Pair* target, size_t frames, bool ringSilent) noexcept
{
    if (ringSilent)
    {
        const auto fed = [target] (const Pair* lane) { return lane == target ? target : silentPairs.data(); };
        return { fed (lanes.filter1.data()), fed (lanes.filter2.data()), fed (lanes.direct.data()) };
    }
    for (Pair* lane : { lanes.filter1.data(), lanes.filter2.data(), lanes.direct.data() })
        if (lane != target)
            clearPairs (lane, frames);
    return { lanes.filter1.data(), lanes.filter2.data(), lanes.direct.data() };
}

/** Every ring value of the chunk is +0 (the usual state: the ring is off), four frames at a time. */
bool ringLanesSilent (const ChunkSpan& span) noexcept
{
    const float* left = span.run.runRingLanes[0].data() + span.first;
    const float* right = span.run.runRingLanes[1].data() + span.first;
    size_t i = 0;
    uint32_t bits = 0;
#if defined(__SSE2__)
    __m128i any = _mm_setzero_si128();
    for (; i + 4 <= span.frames; i += 4)
        any = _mm_or_si128 (
            any,
            _mm_or_si128 (_mm_castps_si128 (_mm_loadu_ps (left + i)), _mm_castps_si128 (_mm_loadu_ps (right + i))));
    bits = static_cast<uint32_t> (_mm_movemask_epi8 (_mm_cmpeq_epi32 (any, _mm_setzero_si128()))) ^ 0xffffu;
#endif
    for (; i < span.frames; ++i)
        bits |= std::bit_cast<uint32_t> (left[i]) | std::bit_cast<uint32_t> (right[i]);
    return bits == 0u;
}

/** The ring pair of each frame onto the mixed inputs by the route "Both", as
    mixWithSilentLayers adds it: a ring of two +0 adds nothing; with the
    route-ramp flag clear and both layer routes on "Both" it comes as its sum
    with the +0 layers. The first frame reads the flag as the chunk found it,
    later frames as the first left it. */
void addRingLanes (ChunkLanes& lanes, const ChunkSpan& span, bool firstPlainBoth, bool bothRoutes, bool split) noexcept
{
    const auto& ring = span.run.runRingLanes;
    bool plainBoth = firstPlainBoth;
    for (size_t i = 0; i < span.frames; ++i)
    {
        const size_t k = span.first + i;
        const Pair x{ ring[0][k], ring[1][k] };
        if (std::bit_cast<uint64_t> (x) != 0u)
        {
            MainInputs inputs{ lanes.filter1[i], lanes.filter2[i], lanes.direct[i] };
            inputs.add (plainBoth ? Pair{ 0.0f + x[0], 0.0f + x[1] } : x, routeBoth, split);
            lanes.filter1[i] = inputs.filter1;
            lanes.filter2[i] = inputs.filter2;
        }
        plainBoth = bothRoutes;
    }
}

/** The mixed inputs of frame i of the chunk, to add to in the per-frame order. */
struct FrameInputs
{
    ChunkLanes& lanes;
    size_t i;

    MainInputs read() const noexcept { return { lanes.filter1[i], lanes.filter2[i], lanes.direct[i] }; }

    void write (const MainInputs& inputs) const noexcept
    {
        lanes.filter1[i] = inputs.filter1;
        lanes.filter2[i] = inputs.filter2;
        lanes.direct[i] = inputs.direct;
    }
};

/** A heard noise, the chunk's pairs drawn as one run, and the ring pair
    onto the mixed inputs by the layer routes, as mixMainInputs adds them
    with the unheard sub: its pair is a signed zero, and adding a zero term
    to an input (never -0) leaves it as it is, so +0 stands for it. The
    layer routes read nothing the noise writes, so the run may come first. */
void addNoiseLanes (Voice& voice, ChunkLanes& lanes, const ChunkSpan& span, bool split) noexcept
{
    std::array<Pair, maxChunkFrames> noise;
    renderNoisePairs (voice, noise.data(), static_cast<int> (span.frames));
    constexpr Pair unheardSub{};
    const auto& ring = span.run.runRingLanes;
    for (size_t i = 0; i < span.frames; ++i)
    {
        const size_t k = span.first + i;
        const FrameInputs frame{ lanes, i };
        auto inputs = frame.read();
        mainInputs::addLayerInputs (voice, inputs, unheardSub, noise[i], { ring[0][k], ring[1][k] }, split);
        frame.write (inputs);
    }
}

/** How each input of a chunk adds the layers (the sub at +0, a heard noise
    and the ring) when every frame adds them the same way: as their sum by
    "Both" (both layer routes on "Both", no route change fading), or by the
    route ramps' held gains (a layer route off "Both", no ramp moving). */
struct HeldLayerTerms
{
    float subTerm = 0.0f;   ///< the +0 sub by its ramp gain (held gains)
    float noiseGain = 0.0f; ///< the noise's ramp gain (held gains)
    float ringGain = 0.0f;  ///< "Both"'s share of this input
};

/** One input over the chunk by the layers' sum by "Both", in the float
    steps of addLayerInputs: +0 + noise + ring, by the input's share. A
    fresh lane has no source sum: it starts at +0, as a cleared lane would. */
template <bool fresh>
void addLayerSum (
    Pair* lane, const Pair* noise, const float* ringLeft, const float* ringRight, size_t frames, float share) noexcept
{
    for (size_t i = 0; i < frames; ++i)
    {
        const std::array<float, 2> ring{ ringLeft[i], ringRight[i] };
        for (size_t c = 0; c < 2; ++c)
        {
            float v = fresh ? 0.0f : lane[i][c];
            v += ((0.0f + noise[i][c]) + ring[c]) * share;
            lane[i][c] = v;
        }
    }
}

/** The inputs marked active over the chunk by their held ramp gains in one
    pass, each in addLayerInputs' float steps: the sub, the noise, then the
    ring where it reaches the input (filter 1, and filter 2 unless split).
    Input j is read from from[j] (the silent lane for a fresh one, which
    starts it at +0) and written to to[j]; the noise and the ring are read
    once a frame. A silent ring (every value +0) is taken as +0 terms
    without reading it. */
template <bool split, bool ringSilent>
void addHeldGainLayers (const std::array<const Pair*, 3>& from,
                        const std::array<Pair*, 3>& to,
                        const std::array<bool, 3>& active,
                        const Pair* noise,
                        const float* ringLeft,
                        const float* ringRight,
                        size_t frames,
                        const std::array<HeldLayerTerms, 3>& t) noexcept
{
    constexpr std::array<bool, 3> ringed{ true, !split, false };
    size_t i = 0;
#if defined(__SSE2__)
    struct Gains
    {
        __m128 sub, noise;
    };
    std::array<Gains, 3> gains;
    for (size_t j = 0; j < gains.size(); ++j)
        gains[j] = { _mm_set1_ps (t[j].subTerm), _mm_set1_ps (t[j].noiseGain) };
    const __m128 ringGain = _mm_set1_ps (t[0].ringGain);
    const auto loadTwo = [] (const float* p) noexcept
    { return _mm_castsi128_ps (_mm_loadl_epi64 (reinterpret_cast<const __m128i*> (p))); };

    // Two frames a step, as the lanes lay them out: left, right, left, right.
    // The lanes on locals: a store through one may not change where another points.
    const float* const in0 = from[0]->data();
    const float* const in1 = from[1]->data();
    const float* const in2 = from[2]->data();
    float* const out0 = to[0]->data();
    float* const out1 = to[1]->data();
    float* const out2 = to[2]->data();
    const bool on0 = active[0], on1 = active[1], on2 = active[2];
    const auto layers = [&] (const float* in, float* out, size_t j, size_t at, __m128 n, __m128 ring) noexcept
    {
        const __m128 v = _mm_add_ps (_mm_add_ps (_mm_loadu_ps (in + at), gains[j].sub), _mm_mul_ps (n, gains[j].noise));
        _mm_storeu_ps (out + at, ringed[j] ? _mm_add_ps (v, ring) : v);
    };
    for (; i + 2 <= frames; i += 2)
    {
        const __m128 n = _mm_loadu_ps (noise[i].data());
        const __m128 ring =
            ringSilent ? _mm_setzero_ps()
                       : _mm_mul_ps (_mm_unpacklo_ps (loadTwo (ringLeft + i), loadTwo (ringRight + i)), ringGain);
        if (on0)
            layers (in0, out0, 0, 2 * i, n, ring);
        if (on1)
            layers (in1, out1, 1, 2 * i, n, ring);
        if (on2)
            layers (in2, out2, 2, 2 * i, n, ring);
    }
#endif
    // A silent ring's +0 terms add as the skipped reads would.
    for (; i < frames; ++i)
    {
        const std::array<float, 2> ring{ ringLeft[i], ringRight[i] };
        for (size_t j = 0; j < 3; ++j)
            for (size_t c = 0; c < 2 && active[j]; ++c)
            {
                float v = (from[j][i][c] + t[j].subTerm) + noise[i][c] * t[j].noiseGain;
                if (ringed[j])
                    v += ring[c] * t[j].ringGain;
                to[j][i][c] = v;
            }
    }
}

/** addHeldGainLayers in each form: [split][ring silent]. */
using HeldGainPass = void (*) (const std::array<const Pair*, 3>&,
                               const std::array<Pair*, 3>&,
                               const std::array<bool, 3>&,
                               const Pair*,
                               const float*,
                               const float*,
                               size_t,
                               const std::array<HeldLayerTerms, 3>&) noexcept;
constexpr std::array<std::array<HeldGainPass, 2>, 2> heldGainPasses{ {
    { &addHeldGainLayers<false, false>, &addHeldGainLayers<false, true> },
    { &addHeldGainLayers<true, false>, &addHeldGainLayers<true, true> },
} };

/** True when every value of the frames' pairs is finite. */
bool pairsFinite (const Pair* pairs, size_t frames) noexcept
{
    const float* x = pairs->data();
    const size_t count = 2 * frames;
    size_t k = 0;
    bool all = true;
#if defined(__SSE2__)
    __m128 finite = _mm_castsi128_ps (_mm_set1_epi32 (-1));
    const __m128 magnitudeBits = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
    const __m128 largest = _mm_set1_ps (std::numeric_limits<float>::max());
    for (; k + 4 <= count; k += 4)
        finite = _mm_and_ps (finite, _mm_cmple_ps (_mm_and_ps (_mm_loadu_ps (x + k), magnitudeBits), largest));
    all = _mm_movemask_ps (finite) == 0xf;
#endif
    for (; k < count; ++k)
        all = all && std::isfinite (x[k]);
    return all;
}

/** A heard noise and the ring onto the chunk's main inputs, when every frame
    of the chunk adds them the same way (HeldLayerTerms): each input's frames
    in one pass, which gives the bits addNoiseLanes gives, as the inputs are
    apart. summed is the lane the sources were summed into straight (the
    other two were left unwritten), or null when all three hold the
    sources. Writes inputs and returns true, or returns false and draws
    nothing when a frame of the chunk could add them another way. A lane
    nothing feeds is the shared silent lane unless keepLanes asks for every
    lane to be written (an excitation stage adds to them later). ringSilent
    tells that every ring value of the chunk is +0. */
bool addHeldLayerLanes (Voice& voice,
                        ChunkLanes& lanes,
                        const ChunkSpan& span,
                        bool split,
                        const Pair* summed,
                        bool keepLanes,
                        bool ringSilent,
                        ChunkInputs& inputs) noexcept
{
    const auto& routing = voice.params.synth.filterRouting;
    const bool bothRoutes = routing.subFilterRoute == routeBoth && routing.noiseFilterRoute == routeBoth;
    const bool plainSum = bothRoutes && !voice.routeRampsActive;
    if (!plainSum && (bothRoutes || mainInputs::anyRouteRampMoving (voice.routeRamps)))
        return false;

    // Known before the draw, from the state it starts from.
    const bool noiseKnownFinite = !plainSum && noisePairsFinite (voice);
    std::array<Pair, maxChunkFrames> noise;
    renderNoisePairs (voice, noise.data(), static_cast<int> (span.frames));
    const float* ringLeft = span.run.runRingLanes[0].data() + span.first;
    const float* ringRight = span.run.runRingLanes[1].data() + span.first;
    const size_t frames = span.frames;

    std::array<Pair*, 3> targets{ lanes.filter1.data(), lanes.filter2.data(), lanes.direct.data() };
    std::array<const Pair*, 3> read{};
    const float share = split ? 1.0f : 0.5f;
    if (!plainSum)
    {
        // By the held ramp gains every input takes the layers, in one pass.
        // A fresh input whose terms are all zeros (a zero sub term, a zero
        // noise gain on a finite noise, no ring or a silent one) is +0 at
        // every frame: the silent lane, or a cleared one where kept.
        std::array<HeldLayerTerms, 3> terms;
        std::array<bool, 3> active{ true, true, true };
        std::array<bool, 3> zeroTerms{};
        for (size_t j = 0; j < targets.size(); ++j)
        {
            terms[j] = { 0.0f * voice.routeRamps[j].current, voice.routeRamps[j + 3].current, share };
            const bool fresh = summed != nullptr && targets[j] != summed;
            const bool ringed = j == 0 || (j == 1 && !split);
            read[j] = fresh ? silentPairs.data() : targets[j];
            zeroTerms[j] = fresh && terms[j].subTerm == 0.0f && terms[j].noiseGain == 0.0f && (!ringed || ringSilent);
        }
        std::array<const Pair*, 3> fed{ targets[0], targets[1], targets[2] };
        if ((zeroTerms[0] || zeroTerms[1] || zeroTerms[2]) && (noiseKnownFinite || pairsFinite (noise.data(), frames)))
            for (size_t j = 0; j < targets.size(); ++j)
            {
                if (!zeroTerms[j])
                    continue;
                active[j] = false;
                if (keepLanes)
                    clearPairs (targets[j], frames);
                else
                    fed[j] = silentPairs.data();
            }
        heldGainPasses[split ? 1 : 0][ringSilent ? 1 : 0](
            read, targets, active, noise.data(), ringLeft, ringRight, frames, terms);
        inputs = { fed[0], fed[1], fed[2] };
        return true;
    }
    for (size_t j = 0; j < targets.size(); ++j)
    {
        Pair* lane = targets[j];
        const bool fresh = summed != nullptr && lane != summed;
        read[j] = lane;
        const bool reached = j == 0 || (j == 1 && !split); // the layers' sum reaches this input
        if (!reached)
        {
            if (fresh && keepLanes)
                clearPairs (lane, frames);
            else if (fresh)
                read[j] = silentPairs.data();
            continue;
        }
        (fresh ? &addLayerSum<true> : &addLayerSum<false>) (lane, noise.data(), ringLeft, ringRight, frames, share);
    }
    inputs = { read[0], read[1], read[2] };
    return true;
}

/** Adds x times gain to a lane over the chunk; a fresh lane (nothing has
    written it yet) starts at +0, as a cleared lane would, and is fresh no
    longer. */
void addScaledPairs (Pair* lane, bool& fresh, const Pair* x, float gain, size_t frames) noexcept
{
    if (fresh)
    {
        for (size_t i = 0; i < frames; ++i)
            lane[i] = { 0.0f + x[i][0] * gain, 0.0f + x[i][1] * gain };
        fresh = false;
        return;
    }
    for (size_t i = 0; i < frames; ++i)
    {
        lane[i][0] += x[i][0] * gain;
        lane[i][1] += x[i][1] * gain;
    }
}

/** The excitation stages that are on, each frame's pair by the stage's route
    after the layers, stage 1 before stage 2 as in the staged frame output;
    each stage renders the chunk's frames in order from its own state at the
    note that stands over the chunk. A route stands over the chunk and the
    inputs are apart, so each lane takes its share of a stage's frames in
    one pass, with MainInputs::add's float steps. fresh marks the lanes
    (filter 1, filter 2, direct) nothing has written yet: they start at +0,
    and those no stage reaches either become the shared silent lane. */
ChunkInputs
addExcitationLanes (Voice& voice, ChunkLanes& lanes, size_t frames, bool split, std::array<bool, 3> fresh) noexcept
{
    std::array<Pair, maxChunkFrames> pairs;
    const std::array<Pair*, 3> targets{ lanes.filter1.data(), lanes.filter2.data(), lanes.direct.data() };
    const double note = excitationStageNote (voice);
    for (auto& stage : voice.excitationStages)
    {
        if (!stage.enabled)
            continue;
        renderExcitationRun (stage, note, pairs.data(), static_cast<int> (frames));
        const auto add = [&] (size_t lane, float gain)
        { addScaledPairs (targets[lane], fresh[lane], pairs.data(), gain, frames); };
        switch (static_cast<int> (stage.controls[ExcitationStage::route]))
        {
            case routeFilter1:
                add (0, 1.0f);
                break;
            case routeFilter2:
                add (1, 1.0f);
                break;
            case routeBoth:
                if (split)
                {
                    add (0, 1.0f);
                }
                else
                {
                    add (0, 0.5f);
                    add (1, 0.5f);
                }
                break;
            case routeDirect:
                add (2, 1.0f);
                break;
            default:
                break; // any other route drops the signal
        }
    }
    const auto read = [&] (size_t lane) -> const Pair* { return fresh[lane] ? silentPairs.data() : targets[lane]; };
    return { read (0), read (1), read (2) };
}

/** Filters 3 and 4's inputs of the chunk fed by the sources: each frame's
    inputs summed from its panned source pairs and the sub and noise (+0
    here) in the order of the frame by frame path. */
void sumSourceFedExtraInputs (mainInputs::ExtraInputs* inputs,
                              const ChunkSpan& span,
                              const VoiceOutputState::PostUnisonPanGains& pan,
                              const ExtraFeed& feed) noexcept
{
    // Each frame's sum takes its signals in their order, so its bits are
    // those of the frame by frame sum.
    static_assert (mainInputs::extraRoutedSignals <= extrasums::maxSignals);
    extrasums::Signals signals;
    for (size_t s = 0; s < feed.routes.size(); ++s)
    {
        const int route = feed.routes[s];
        if (route == 0)
            continue;
        extrasums::Signal signal;
        signal.gains = extrasums::gainsOf (route, feed.extraSplit);
        if (s < static_cast<size_t> (Voice::sourceCount))
        {
            signal.left = span.run.runSourceLanes[s][0].data() + span.first;
            signal.right = span.run.runSourceLanes[s][1].data() + span.first;
            signal.panned = pan.panned[s];
            signal.pan = pan.gains[s];
        }
        signals.add (signal); // the sub and the noise are +0 here
    }
#if VELMOR_EXTRA_SUMS_WIDE
    if (wideFormAvailable)
        extrasums::sumWide (inputs, signals, span.frames);
    else
#endif
        extrasums::sum (inputs, signals, span.frames);
}

/** The voice's filters 3 and 4 as routeExtraFilterLanes takes them. */
FilterPairChannels extraChannelsOf (Voice::ExtraFilters& filters) noexcept
{
    auto& extra = filters.channels;
    return { &extra[0], &extra[1], &extra[2], &extra[3] };
}

/** Filters 3 and 4 fed by the sources over the chunk into lanes.extra: the
    inputs (sumSourceFedExtraInputs), then the filters over the chunk on the
    route settings, which stand over it (only a control update writes them).
    The main filters' states and theirs are apart, so these frames may run
    ahead of the main filters' run. */
void runSourceFedExtraFilters (Voice::ExtraFilters& filters,
                               const FilterRouteSettings& settings,
                               ChunkLanes& lanes,
                               const ChunkSpan& span,
                               const VoiceOutputState::PostUnisonPanGains& pan,
                               const ExtraFeed& feed) noexcept
{
    std::array<mainInputs::ExtraInputs, maxChunkFrames> inputs;
    sumSourceFedExtraInputs (inputs.data(), span, pan, feed);
    routeExtraFilterLanes (settings, extraChannelsOf (filters), inputs.data(), lanes.extra.data(), span.frames);
}

/** The source graph over the chunk in place of the main inputs and
    filters, into lanes.filtered and the send slots: a heard noise drawn as
    one run and each excitation stage's frames as one (into the lanes the
    graph leaves unused), as the frames draw them in order from their own
    states; nothing else of the graph reads or writes those states. */
void renderGraphLanes (Voice& voice,
                       ChunkLanes& lanes,
                       const ChunkSpan& span,
                       const VoiceOutputState::PostUnisonPanGains& pan,
                       bool noiseHeard,
                       SourceGraphRun::Sends* sends) noexcept
{
    const auto frames = static_cast<int> (span.frames);
    std::array<Pair, maxChunkFrames> noise;
    if (noiseHeard)
        renderNoisePairs (voice, noise.data(), frames);

    std::array<const Pair*, 2> excitation{};
    const std::array<Pair*, 2> stageLanes{ lanes.direct.data(), lanes.extra.data() };
    auto& stages = voice.excitationStages;
    if (stages[0].enabled || stages[1].enabled)
    {
        const double note = excitationStageNote (voice);
        for (size_t e = 0; e < stages.size(); ++e)
        {
            if (!stages[e].enabled)
                continue;
            renderExcitationRun (stages[e], note, stageLanes[e], frames);
            excitation[e] = stageLanes[e];
        }
    }

    const SourceGraphRun::Inputs inputs{ span.run, span.first, pan, noiseHeard ? noise.data() : nullptr, excitation };
    SourceGraphRun::render (
        voice, inputs, { lanes.filter1.data(), lanes.filter2.data() }, lanes.filtered.data(), sends, span.frames);
}

/** The settled output stage over the chunk (see chunksums::settledOutputs). */
template <bool scaled>
Pair settledOutputs (Pair* slots, const Pair* filtered, size_t frames, float level, float outputGain) noexcept
{
#if VELMOR_CHUNK_SUMS_WIDE
    if (wideFormAvailable)
        return chunksums::settledOutputsWide<scaled> (slots, filtered, frames, level, outputGain);
#endif
    return chunksums::settledOutputs<scaled> (slots, filtered, frames, level, outputGain);
}

/** The output stage of a held note over the chunk: every frame at the one
    level, scaled by the output gain unless it is 1. Returns the last output. */
Pair heldOutputs (Pair* slots, const Pair* filtered, size_t frames, float level, float outputGain) noexcept
{
    return outputGain != 1.0f ? settledOutputs<true> (slots, filtered, frames, level, outputGain)
                              : settledOutputs<false> (slots, filtered, frames, level, outputGain);
}

static_assert (PendingChunk::capacity == maxChunkFrames);

/** An input lane the waiting chunk keeps: the shared silent lane as it
    is (nothing writes it), a lane of the chunk copied into store. */
const Pair* keptLane (const Pair* lane, PendingChunk::Lane& store, size_t frames) noexcept
{
    if (lane == silentPairs.data())
        return lane;
    std::memcpy (store.data(), lane, frames * sizeof (Pair));
    return store.data();
}

/** The waiting chunk's output stage into its slots, from its filters'
    outputs: the main filters', with filters 3 and 4's added when it keeps them. */
void finishChunkOutput (PendingChunk& chunk) noexcept
{
    if (chunk.extraFed)
        addExtraOutputs (chunk.filtered.data(), chunk.extraOutputs.data(), static_cast<size_t> (chunk.frames));
    chunk.voice->noteStartState.lastOutput = heldOutputs (
        chunk.slots, chunk.filtered.data(), static_cast<size_t> (chunk.frames), chunk.level, chunk.outputGain);
}

/** Filters 3 and 4 of a voice's last chunk, fed by the sources: their
    settings, inputs and where their outputs go. */
struct ChunkExtraFeed
{
    FilterRouteSettings settings;
    const mainInputs::ExtraInputs* inputs = nullptr;
    Pair* outputs = nullptr;
};

/** The waiting chunk's filters 3 and 4 as a lane job. */
ExtraFilterLaneJob extraJobOf (PendingChunk& chunk) noexcept
{
    return { &chunk.extraSettings,
             extraChannelsOf (*chunk.voice->extraFilters),
             chunk.extraInputs.data(),
             chunk.extraOutputs.data() };
}

/** The main filters of a voice's last chunk of its run, whose output stage
    holds the note's level (so that nothing but the filters and that stage
    remain of the chunk, and nothing of the run reads them after it): beside
    the waiting chunk's, of the same length, into filtered (false: the caller
    goes on with its output stage); else, the waiting chunk finished alone
    first, kept to wait for the next voice's (true: the caller stops). extra
    holds filters 3 and 4 when the sources feed them (else null): they run
    into extra->outputs beside the waiting chunk's filters 3 and 4 when it
    has them too, or alone; a chunk that waits keeps their inputs and
    settings, and runs them when it is finished. */
bool lastChunkWaits (Voice& voice,
                     DecimationPairing& pairing,
                     const ChunkInputs& inputs,
                     const ChunkExtraFeed* extra,
                     Pair* filtered,
                     Pair* slots,
                     int frames,
                     float level,
                     float outputGain) noexcept
{
    auto& chunk = pairing.pendingChunk();
    const auto n = static_cast<size_t> (frames);
    if (chunk.voice != nullptr && chunk.frames == frames)
    {
        if (extra != nullptr)
        {
            const ExtraFilterLaneJob own{
                &extra->settings, extraChannelsOf (*voice.extraFilters), extra->inputs, extra->outputs
            };
            if (chunk.extraFed)
            {
                if (routeExtraFilterLanesOfTwo (extraJobOf (chunk), own, n) > 0)
                    ++pairing.pairedExtraChunks;
            }
            else
            {
                routeExtraFilterLanes (*own.settings, own.channels, own.inputs, own.outputs, n);
            }
        }
        else if (chunk.extraFed)
        {
            const ExtraFilterLaneJob waiting = extraJobOf (chunk);
            routeExtraFilterLanes (*waiting.settings, waiting.channels, waiting.inputs, waiting.outputs, n);
        }
        const int paired =
            processMainFiltersRunPair (*chunk.voice,
                                       { chunk.filter1, chunk.filter2, chunk.direct, chunk.filtered.data() },
                                       voice,
                                       { inputs.filter1, inputs.filter2, inputs.direct, filtered },
                                       frames);
        finishChunkOutput (chunk);
        chunk.voice = nullptr;
        if (paired > 0)
            pairing.pairedChunks += 2;
        return false;
    }
    pairing.finishWaitingChunk();

    chunk.voice = &voice;
    chunk.slots = slots;
    chunk.frames = frames;
    chunk.filter1 = keptLane (inputs.filter1, chunk.inputs[0], n);
    chunk.filter2 = keptLane (inputs.filter2, chunk.inputs[1], n);
    chunk.direct = keptLane (inputs.direct, chunk.inputs[2], n);
    chunk.extraFed = extra != nullptr;
    if (extra != nullptr)
    {
        chunk.extraSettings = extra->settings;
        std::memcpy (chunk.extraInputs.data(), extra->inputs, n * sizeof (mainInputs::ExtraInputs));
    }
    chunk.level = level;
    chunk.outputGain = outputGain;
    return true;
}

/** The output stage over the chunk at each frame's own level (see chunksums::levelledOutputs). */
template <bool scaled>
Pair levelledOutputs (Pair* slots, const Pair* filtered, const float* levels, size_t frames, float outputGain) noexcept
{
    return chunksums::levelledOutputs<scaled> (slots, filtered, levels, frames, outputGain);
}

} // namespace

void finishPendingChunk (PendingChunk& chunk) noexcept
{
    if (chunk.extraFed)
    {
        const ExtraFilterLaneJob waiting = extraJobOf (chunk);
        routeExtraFilterLanes (
            *waiting.settings, waiting.channels, waiting.inputs, waiting.outputs, static_cast<size_t> (chunk.frames));
    }
    chunk.voice->processMainFiltersRun (
        chunk.filter1, chunk.filter2, chunk.direct, chunk.filtered.data(), chunk.frames);
    finishChunkOutput (chunk);
}

void Voice::renderFrameOutputRun (std::array<float, 2>* slots,
                                  int frames,
                                  std::array<float, sendCount>* sendSlots) noexcept
{
    const auto sendSlotOf = [sendSlots] (int frame) { return sendSlots != nullptr ? sendSlots + frame : nullptr; };
    int done = 0;
    // A frame by the per-frame calls may settle the output stage; when the
    // verdict fails again after it, the rest goes frame by frame.
    bool triedFrame = false;
    while (done < frames && !frameOutputRunReference)
    {
        if (steadyFrameOutputHolds (sendSlots != nullptr))
        {
            done +=
                renderSteadyChunk (slots + done, std::min (frames - done, steadyChunkFramesLimit), sendSlotOf (done));
            continue;
        }
        if (triedFrame)
            break;
        renderFrameOutputOfRunFrame (slots[done], sendSlotOf (done));
        ++done;
        triedFrame = true;
    }

    for (; done < frames; ++done)
        renderFrameOutputOfRunFrame (slots[done], sendSlotOf (done));

    // ENV 1 leaves the run with the level its steps left it.
    auto& amp = steadyAmpLevels;
    if (amp.frames > 0)
    {
        assert (amp.next == amp.frames);
        envelopes[0].level = amp.levels[static_cast<size_t> (amp.frames - 1)];
        amp.frames = 0;
    }
}

void Voice::takeRunFrameAmpLevel() noexcept
{
    auto& amp = steadyAmpLevels;
    if (amp.frames > 0)
        envelopes[0].level = amp.levels[static_cast<size_t> (amp.next++)];
}

int Voice::renderSteadyChunk (std::array<float, 2>* slots, int frames, std::array<float, sendCount>* sendSlots) noexcept
{
    // 2. The sub over the chunk: the frames of its unheard run at once, other
    // frames one by one while the sub stays unheard. Nothing else of the
    // frame output reads what the sub's steps write, nor writes what they read.
    int unheard = 0;
    bool heard = false;
    float heardSub = 0.0f;
    while (unheard < frames)
    {
        const int taken = takeUnheardSubFrames (*this, frames - unheard);
        if (taken > 0)
        {
            unheard += taken;
            continue;
        }
        bool frameUnheard = false;
        heardSub = renderPlainSubSample (frameUnheard);
        if (!frameUnheard)
        {
            heard = true;
            break;
        }
        ++unheard;
    }

    if (unheard > 0)
        renderSteadyFrameOutput (slots, unheard, sendSlots);
    if (!heard)
        return unheard;

    // The frame whose sub was heard: the rest of its frame output by the
    // per-frame path, its clouds after its sub (neither reads the other's state).
    auto& slot = slots[unheard];
    takeSourceRunFrame();
    takeRunFrameAmpLevel();
    const float cloudAmount = nebulaAmountRamp.current;
    if (cloudAmount > 0.0f)
        blendNebulaClouds (cloudAmount);
    slot = { 0.0f, 0.0f };
    if (sendSlots != nullptr)
        frame.sends.fill (0.0f);
    renderFrameOutputAfterSub (heardSub, false, slot[0], slot[1]);
    if (sendSlots != nullptr)
        sendSlots[unheard] = frame.sends;
    return unheard + 1;
}

void Voice::renderFrameOutputOfRunFrame (std::array<float, 2>& slot, std::array<float, sendCount>* sendSlot) noexcept
{
    // The frame loop zeroes the sends before each frame; the source graph adds to them.
    takeSourceRunFrame();
    takeRunFrameAmpLevel();
    slot = { 0.0f, 0.0f };
    if (sendSlot != nullptr)
        frame.sends.fill (0.0f);
    renderFrameOutput (slot[0], slot[1]);
    if (sendSlot != nullptr)
        *sendSlot = frame.sends;
}

bool Voice::steadyFrameOutputHolds (bool takesSends) const noexcept
{
    const auto& synth = params.synth;
    const auto& followers = synth.contours.followers;
    const bool anyFollower =
        followers[0].enabled || followers[1].enabled || followers[2].enabled || followers[3].enabled;

    // The plain path or the staged one with no more than the excitation
    // stages, the cloud amount standing and the route ramps at rest. The noise and the stages
    // join, each from its own state; the noise's tap only feeds the cross
    // modulation, which keeps to the per-frame path. Filters 3 and 4 fed by
    // the sources join on the sources alone: their chunk inputs take the
    // noise and the stages as silent. The source graph joins where the
    // caller takes each frame's sends, with filters 3 and 4 not fed by the
    // sources (the graph then takes every source as well).
    const bool generated = !noiseRendersNothing() || excitationStages[0].enabled || excitationStages[1].enabled;
    const bool fedBySources = extraFiltersFedBySources();
    const bool graphOn = synth.audioGraph.audioGraphEnabled;
    const bool cloudMoving = nebulaAmountRamp.current > 0.0f && nebulaAmountRamp.isSmoothing();
    return !crossModulationActive && !frameOutputFullPath && !cloudMoving && !anyFollower &&
           !(graphOn && !(takesSends && !fedBySources)) && !(generated && fedBySources) &&
           !mainInputs::anyRouteRampMoving (routeRamps) && voiceOutputStageSteady (takesSends);
}

bool Voice::voiceOutputStageSteady (bool takesSends) const noexcept
{
    // Everything the output stage reads but ENV 1's level and the de-click
    // offset stands over a chunk; without the voice amp, a restart's
    // de-click and the send de-click it steps no other state. With the
    // source graph on it scales each frame's sends, which the caller takes.
    const auto& start = noteStartState;
    return !frameOutputFullPath && !envelopes[0].isIdle() &&
           (!params.synth.audioGraph.audioGraphEnabled || takesSends) &&
           !(params.synth.filterPair.vectorVoiceAmp >= 0.0f) && !start.startedWhileActive && !audioGraphDeclick.active;
}

void Voice::renderSteadyOutputStage (Pair* slots,
                                     const Pair* filtered,
                                     int frames,
                                     std::array<float, sendCount>* sendSlots) noexcept
{
    auto& amp = steadyAmpLevels;
    auto& start = noteStartState;
    auto& cache = outputState.outputLevel;
    const auto n = static_cast<size_t> (frames);
    const bool moving = amp.frames > 0;
    const bool declicking = std::bit_cast<uint64_t> (start.declickOffset) != 0u;
    const float outputGain = ramps.outputGain.current;
    const bool scaled = outputGain != 1.0f;

    // The held note: the level of the last frame for every frame.
    if (!moving && !declicking && voiceOutputSettled())
    {
        start.lastOutput = heldOutputs (slots, filtered, n, cache.level, outputGain);
        return;
    }

    // Each frame's level from its own ENV 1 level and the terms that stand over the chunk.
    const auto terms = outputLevelTerms();
    std::array<float, maxChunkFrames> levels;
    const float* envelope = moving ? amp.levels.data() + amp.next : &envelopes[0].level;
    if (moving)
        chunksums::frameLevels (levels.data(), envelope, n, terms.amount, terms.offsetScale, terms.headroom);
    else
        levels[0] = envelopes[0].level * terms.amount * terms.offsetScale * terms.headroom;
    const auto levelOf = [&] (size_t i) { return moving ? levels[i] : levels[0]; };

    if (!declicking)
    {
        if (moving)
            start.lastOutput = scaled ? levelledOutputs<true> (slots, filtered, levels.data(), n, outputGain)
                                      : levelledOutputs<false> (slots, filtered, levels.data(), n, outputGain);
        else
            start.lastOutput = scaled ? settledOutputs<true> (slots, filtered, n, levels[0], outputGain)
                                      : settledOutputs<false> (slots, filtered, n, levels[0], outputGain);
    }
    else
    {
        // A restart's offset decays frame by frame (the slots hold 0 + out,
        // which is out: the de-click's output is never -0).
        const float decay = declickDecay();
        for (size_t i = 0; i < n; ++i)
        {
            const float k = levelOf (i);
            Pair out{ k * filtered[i][0], k * filtered[i][1] };
            if (scaled)
                out = { out[0] * outputGain, out[1] * outputGain };
            slots[i] = declick::addDecayingOffset (out, start.declickOffset, start.lastOutput, decay);
        }
        declickChunkFrames += n;
    }

    if (params.synth.audioGraph.audioGraphEnabled)
    {
        // Each frame's sends by its level and the output gain; the source
        // graph keeps the level cache unset, as each frame leaves it.
        for (size_t i = 0; i < n; ++i)
        {
            const float gain = levelOf (i) * outputGain;
            for (auto& send : sendSlots[i])
                send *= gain;
        }
        cache.valid = false;
    }
    else
    {
        // The level cache as the chunk's last frame leaves it.
        cache.valid = true;
        cache.key = outputLevelKey();
        cache.key[0] = std::bit_cast<uint32_t> (envelope[moving ? n - 1 : 0]);
        cache.level = levelOf (n - 1);
    }
    if (moving)
        amp.next += frames;
}

void Voice::renderSteadyFrameOutput (std::array<float, 2>* slots,
                                     int frames,
                                     std::array<float, sendCount>* sendSlots) noexcept
{
    assert (frames > 0 && frames <= maxChunkFrames && frames <= sourceRender.runFramesLeft);

    auto& run = sourceRender;
    const ChunkSpan span{ run, static_cast<size_t> (run.runNextFrame), static_cast<size_t> (frames) };
    run.runNextFrame += frames;
    run.runFramesLeft -= frames;

    // 1. The grain clouds over the chunk's source frames, as renderFrameOutput
    // blends them (every later step reads the lanes): source by source over
    // the chunk from their banks, or frame by frame while a source plays
    // spectral frames (its layer cloud).
    const float cloudAmount = nebulaAmountRamp.current;
    if (cloudAmount > 0.0f && anySpectralFrames)
        blendRunFrames (
            run, span.first, span.frames, frame.sourcePairs, [this, cloudAmount] { blendNebulaClouds (cloudAmount); });
    else if (cloudAmount > 0.0f)
    {
        const std::array<float, 4> weights{ ramps.sculptWeights[0].current,
                                            ramps.sculptWeights[1].current,
                                            ramps.sculptWeights[2].current,
                                            ramps.sculptWeights[3].current };
        for (size_t s = 0; s < static_cast<size_t> (sourceCount); ++s)
        {
            const auto& values = frame.sources[s];
            const auto& unit = sourceUnits (static_cast<int> (s))[0];
            if (!(values.gain > cloudSourceGainFloor) || unit.bank == nullptr)
                continue;
            const CloudChunkSource source{ unit.bank,
                                           unit.frequency,
                                           values.position,
                                           cloudBasePan (ramps.sourcePans[s].current),
                                           values.gain,
                                           values.blend,
                                           cloudShaped (values.blend, weights) };
            blendWavetableCloudRun (nebulaStates[s],
                                    source,
                                    weights,
                                    cloudAmount,
                                    run.runSourceLanes[s][0].data() + span.first,
                                    run.runSourceLanes[s][1].data() + span.first,
                                    span.frames);
        }
    }

    // 5. and 6. The pan's gains stand over the chunk; nothing to capture.
    const auto pan = postUnisonPanGains();
    outputState.nodes.capture = false;

    // 8. The main filter inputs. With the noise silent, as mixWithSilentLayers
    // takes them: the sub and the noise are +0 and the route ramps rest; with
    // it heard, as mixMainInputs takes them, the sub +0. The first frame
    // follows the route-ramp flag, which the frame then clears for both
    // routes on "Both". The excitation stages' pairs come last, as the staged
    // frame output adds them.
    const auto& synth = params.synth;
    const auto& routing = synth.filterRouting;
    const bool split = synth.filterPair.routing == splitRouting;
    const bool bothRoutes = routing.subFilterRoute == routeBoth && routing.noiseFilterRoute == routeBoth;
    const bool firstPlainBoth = bothRoutes && !routeRampsActive;

    // 7. Filters 3 and 4 fed by the sources take theirs out of the main inputs.
    const bool fedBySources = extraFiltersFedBySources();
    const ExtraFeed feed = extraFeedOf (routing, fedBySources);

    // A heard noise and the excitation stages join each frame's inputs after
    // the sources, so the chunk then writes all three of its lanes.
    const bool noiseHeard = !noiseRendersNothing();
    const bool staged = excitationStages[0].enabled || excitationStages[1].enabled;

    // With the source graph on, the graph takes the sources in place of the
    // main inputs and filters (each frame still mixes those inputs, for the
    // route-ramp flag alone).
    const bool graphOn = synth.audioGraph.audioGraphEnabled;
    assert (!graphOn || (sendSlots != nullptr && !fedBySources));

    ChunkLanes lanes;
    ChunkInputs inputs{ lanes.filter1.data(), lanes.filter2.data(), lanes.direct.data() };
    const bool anyPanned = pan.panned[0] || pan.panned[1] || pan.panned[2] || pan.panned[3];
    bool ringSilent = false;
    bool layersAdded = false;         ///< the noise and the ring already on the inputs
    std::array<bool, 3> freshLanes{}; ///< inputs no source has written (filter 1, filter 2, direct)
    if (graphOn)
    {
        renderGraphLanes (*this, lanes, span, pan, noiseHeard, sendSlots);
    }
    else if (const Pair* straight =
                 anyPanned ? nullptr : sumSourcesStraight (lanes, span, feed.mainRoutes, split, ringSilent))
    {
        layersAdded = noiseHeard && addHeldLayerLanes (*this, lanes, span, split, straight, staged, ringSilent, inputs);
        if (!layersAdded && staged && ringSilent && !noiseHeard)
        {
            // Only the stages join the sources' lane: the other two start fresh.
            freshLanes = { lanes.filter1.data() != straight,
                           lanes.filter2.data() != straight,
                           lanes.direct.data() != straight };
            layersAdded = true;
        }
        else if (!layersAdded)
            inputs = straightInputs (lanes, straight, span.frames, ringSilent && !noiseHeard && !staged);
    }
    else
    {
        const auto written = mixSourcesFrameByFrame (lanes, span, pan, feed.mainRoutes, split);
        if (noiseHeard)
        {
            // The layers add to every input: those no source wrote start at +0.
            inputs = inputsBeside (lanes, written, span.frames, false);
            layersAdded = addHeldLayerLanes (*this, lanes, span, split, nullptr, staged, false, inputs);
            ringSilent = layersAdded || ringLanesSilent (span);
        }
        else
        {
            ringSilent = ringLanesSilent (span);
            inputs = inputsBeside (lanes, written, span.frames, ringSilent && !staged);
        }
    }
    if (!graphOn && !layersAdded)
    {
        if (noiseHeard)
            addNoiseLanes (*this, lanes, span, split);
        else if (!ringSilent)
            addRingLanes (lanes, span, firstPlainBoth, bothRoutes, split);
    }
    if (bothRoutes)
        routeRampsActive = false;
    if (staged && !graphOn)
        inputs = addExcitationLanes (*this, lanes, span.frames, split, freshLanes);

    // The frame record holds the last frame's pairs, panned, as the frame by frame path leaves it.
    const size_t last = span.first + span.frames - 1;
    for (size_t s = 0; s < static_cast<size_t> (sourceCount); ++s)
    {
        auto& pair = frame.sourcePairs[s];
        pair = { run.runSourceLanes[s][0][last], run.runSourceLanes[s][1][last] };
        if (pan.panned[s])
        {
            pair[0] *= pan.gains[s][0];
            pair[1] *= pan.gains[s][1];
        }
    }
    frame.ringPair = { run.runRingLanes[0][last], run.runRingLanes[1][last] };

    // 9. and 10. The main filters over the chunk, then filters 3 and 4
    // cascaded after them, or beside them on the sources they took.
    // The run's last chunk of a held note may leave its filters and output
    // stage to run beside the next voice's (VoiceDecimationPairing.h),
    // filters 3 and 4 fed by the sources with them: it keeps their inputs.
    const bool outputHeld = !graphOn && !extraFiltersCascaded() && steadyAmpLevels.frames == 0 &&
                            std::bit_cast<uint64_t> (noteStartState.declickOffset) == 0u && voiceOutputSettled();
    const bool mayWait = outputHeld && decimationPairing != nullptr && decimationPairing->chunkMayWait (slots + frames);
    if (fedBySources && !mayWait)
        runSourceFedExtraFilters (*extraFilters, extraRouteSettings(), lanes, span, pan, feed);
    if (mayWait)
    {
        std::array<mainInputs::ExtraInputs, maxChunkFrames> extraInputs;
        ChunkExtraFeed extra;
        if (fedBySources)
        {
            sumSourceFedExtraInputs (extraInputs.data(), span, pan, feed);
            extra = { extraRouteSettings(), extraInputs.data(), lanes.extra.data() };
        }
        if (lastChunkWaits (*this,
                            *decimationPairing,
                            inputs,
                            fedBySources ? &extra : nullptr,
                            lanes.filtered.data(),
                            slots,
                            frames,
                            outputState.outputLevel.level,
                            ramps.outputGain.current))
        {
            steadyFrameOutputFrames += frames;
            return;
        }
    }
    else if (!graphOn)
        processMainFiltersRun (inputs.filter1, inputs.filter2, inputs.direct, lanes.filtered.data(), frames);
    if (extraFiltersCascaded())
    {
        for (size_t i = 0; i < span.frames; ++i)
            lanes.filtered[i] = mainInputs::cascadeExtraFilters (*this, lanes.filtered[i]);
    }
    else if (fedBySources)
    {
        addExtraOutputs (lanes.filtered.data(), lanes.extra.data(), span.frames);
    }

    // 12. The output stage; the frame record keeps the last frame's sends.
    renderSteadyOutputStage (slots, lanes.filtered.data(), frames, sendSlots);
    if (graphOn)
        frame.sends = sendSlots[span.frames - 1];
    steadyFrameOutputFrames += frames;
}

} // namespace velmor
