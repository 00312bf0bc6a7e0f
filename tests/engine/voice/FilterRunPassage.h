#pragma once

#include "DefaultSoundSnapshot.h"
#include "OutputHash.h"

#include <gtest/gtest.h>

#include "engine/EngineParameterSnapshot.h"
#include "engine/voice/Voice.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

/** What the main filter run tests share: a voice of the default sound (with
    a case's edits) holding a note, the frame inputs of filters 1 and 2 and
    the direct pair that a passage feeds it, and the chunk lengths the
    passage cuts them into. */
namespace voicetest
{

using FilterRunEdit = std::function<void (velmor::EngineParameterSnapshot&)>;

/** Filter 1's and filter 2's settings in a snapshot. */
inline velmor::FilterSettings& filter1 (velmor::EngineParameterSnapshot& s)
{
    return s.synth.filterPair.filter1;
}

inline velmor::FilterSettings& filter2 (velmor::EngineParameterSnapshot& s)
{
    return s.synth.filterPair.filter2;
}

/** The routing of filters 1 and 2 and its strict serial switch. */
inline FilterRunEdit routing (int mode, bool strict)
{
    return [mode, strict] (velmor::EngineParameterSnapshot& s)
    {
        s.synth.filterPair.routing = mode;
        s.synth.filterPair.strictSerial = strict;
    };
}

/** Filter 1 or 2 on a kernel of the clean model, as a low-pass that sounds. */
inline FilterRunEdit onKernel (int filter, int kernel)
{
    return [filter, kernel] (velmor::EngineParameterSnapshot& s)
    {
        auto& f = filter == 1 ? filter1 (s) : filter2 (s);
        f.model = 0;
        f.mode = 0;
        f.vectorKernel = kernel;
        f.cutoffHz = 1800.0f;
        f.resonance = 0.5f;
    };
}

/** The filter inputs and direct pair of one frame. */
struct FilterRunFrame
{
    std::array<float, 2> filter1{};
    std::array<float, 2> filter2{};
    std::array<float, 2> direct{};
};

/** How a passage's inputs look. */
enum class FilterRunInputs
{
    monoFilter1,  ///< the default sound: a mono signal into filter 1 only
    monoEverywhere, ///< mono signals into both filters and the direct pair
    stereo,       ///< left and right differ everywhere
    turning,      ///< mostly mono into filter 1; now and then a frame turns stereo, zero, subnormal, NaN or infinite
    silentStretches, ///< mono stretches between stretches of zeros and subnormals
    monoTurning,     ///< like turning, but every turned frame stays mono bit for bit or in its flush to 0
    stereoFilter1,   ///< a stereo signal into filter 1, a mono one into filter 2 and the direct pair
    stereoTurning,   ///< stereo everywhere; now and then a frame turns mono, zero, subnormal, NaN or infinite
    faintThenLoud   ///< a mono tone into filter 1 so faint that the filters' values reach the subnormals, then a loud one
};

inline float filterRunTone (int n, double hz)
{
    return static_cast<float> (0.45 * std::sin (2.0 * 3.141592653589793 * hz * n / 96000.0));
}

/** The value a mono turning passage puts into the left or right input of frame n instead of x, or x. */
inline float monoTurnedValue (int n, float x, bool right)
{
    constexpr float inf = std::numeric_limits<float>::infinity();
    switch (n % 37)
    {
        case 5:
            return 0.0f;
        case 6:
            return right ? -0.0f : 0.0f; // both flush to +0
        case 11:
            return right ? 1.0e-40f : -1.0e-41f;
        case 17:
            return std::numeric_limits<float>::quiet_NaN();
        case 25:
            return right ? -inf : inf;
        case 30:
            return std::bit_cast<float> (0xffc04321u);
        default:
            return x;
    }
}

/** The left and right values a stereo turning passage puts into an input
    of frame n instead of (x, y), or (x, y): the same bits, a zero, a
    subnormal, a NaN or an infinity on one side, or both sides silent. */
inline std::array<float, 2> stereoTurnedPair (int n, float x, float y)
{
    constexpr float inf = std::numeric_limits<float>::infinity();
    switch (n % 43)
    {
        case 4:
            return { x, x }; // mono for a frame
        case 9:
            return { x, 0.0f };
        case 10:
            return { 0.0f, -0.0f };
        case 15:
            return { 1.0e-40f, y };
        case 21:
            return { x, std::numeric_limits<float>::quiet_NaN() };
        case 27:
            return { -inf, y };
        case 33:
            return { y, y }; // mono again, and then three frames apart by one bit
        case 34:
        case 35:
        case 36:
            return { x, std::nextafter (x, 1.0f) };
        default:
            return { x, y };
    }
}

/** The value a turning passage puts into the left or right input of frame n instead of x, or x. */
inline float turnedValue (int n, float x, bool right)
{
    constexpr float inf = std::numeric_limits<float>::infinity();
    switch (n % 41)
    {
        case 7:
            return right ? 0.5f * x : x; // stereo for a frame
        case 13:
            return 0.0f;
        case 14:
            return right ? -0.0f : 0.0f;
        case 19:
            return 1.0e-40f;
        case 23:
            return right ? x : std::numeric_limits<float>::quiet_NaN();
        case 29:
            return right ? -inf : inf;
        case 31:
            return right ? std::bit_cast<float> (0x7fc01234u) : x;
        default:
            return x;
    }
}

inline FilterRunFrame filterRunFrameAt (FilterRunInputs kind, int n)
{
    const float x = filterRunTone (n, 220.0) + 0.2f * filterRunTone (n, 1375.0);
    const float y = filterRunTone (n, 330.0);
    const float d = 0.1f * filterRunTone (n, 110.0);
    switch (kind)
    {
        case FilterRunInputs::monoFilter1:
            return { { x, x }, { 0.0f, 0.0f }, { 0.0f, 0.0f } };
        case FilterRunInputs::monoEverywhere:
            return { { x, x }, { y, y }, { d, d } };
        case FilterRunInputs::stereo:
            return { { x, 0.7f * x + 0.2f * y }, { y, 0.3f * x }, { d, -d } };
        case FilterRunInputs::stereoFilter1:
            return { { x, 0.7f * x + 0.2f * y }, { y, y }, { d, d } };
        case FilterRunInputs::stereoTurning:
            return { stereoTurnedPair (n, x, 0.7f * x + 0.2f * y),
                     stereoTurnedPair (n + 11, y, 0.3f * x),
                     { n % 47 == 13 ? std::numeric_limits<float>::quiet_NaN() : d, -d } };
        case FilterRunInputs::turning:
            return { { turnedValue (n, x, false), turnedValue (n, x, true) },
                     { turnedValue (n + 3, 0.0f, false), turnedValue (n + 3, 0.0f, true) },
                     { n % 53 == 9 ? std::numeric_limits<float>::quiet_NaN() : 0.0f, 0.0f } };
        case FilterRunInputs::monoTurning:
            return { { monoTurnedValue (n, x, false), monoTurnedValue (n, x, true) },
                     { monoTurnedValue (n + 9, y, false), monoTurnedValue (n + 9, y, true) },
                     { n % 53 == 9 ? std::numeric_limits<float>::quiet_NaN() : d, d } };
        case FilterRunInputs::silentStretches:
        {
            const int stretch = (n / 48) % 4;
            if (stretch == 1)
                return {};
            if (stretch == 3)
                return { { 1.0e-39f, 1.0e-39f }, { -1.0e-41f, -1.0e-41f }, {} };
            return { { x, x }, { 0.0f, 0.0f }, { 0.0f, 0.0f } };
        }
        case FilterRunInputs::faintThenLoud:
        {
            // From rest a tone near the bottom of the normal floats (it
            // keeps its sign for whole runs), then a loud one: the faint
            // frames and the kernels' outputs stay normal while the slow
            // states they lead to fall below; after a loud tone a filter
            // rings for too long to reach them.
            const float faint = n < 1024 ? 1.0e-36f : 1.0f;
            const float tone = filterRunTone (n, 90.0);
            const float v = faint * (tone >= 0.0f ? 1.0f + tone : -1.0f + tone);
            return { { v, v }, { 0.0f, 0.0f }, { 0.0f, 0.0f } };
        }
    }
    return {};
}

/** The chunk lengths a passage cycles through. */
inline constexpr std::array<int, 8> filterRunChunkLengths{ 16, 1, 2, 5, 128, 16, 37, 64 };

/** A voice of the default sound with the case's edits holding note 57 at
    48 kHz, rendered a few frames so that its filters are configured. */
struct FilterRunVoice
{
    static constexpr double engineRate = 48000.0;
    static constexpr int warmUpFrames = 96;

    std::unique_ptr<velmor::Voice> voice = std::make_unique<velmor::Voice>();
    std::unique_ptr<velmor::EngineParameterSnapshot> snapshot =
        std::make_unique<velmor::EngineParameterSnapshot> (defaultSoundSnapshot());

    explicit FilterRunVoice (const FilterRunEdit& setup)
    {
        if (setup)
            setup (*snapshot);
        voice->prepare (engineRate, {});
        voice->applyParameters (*snapshot);
        voice->startNote (57, 0.8f, 1, 1);
        for (int n = 0; n < warmUpFrames; ++n)
            renderFrame();
    }

    std::array<float, 2> renderFrame()
    {
        std::array<float, 2> out{};
        voice->renderFrame (out[0], out[1]);
        return out;
    }

    /** Applies an edit as a parameter change does and renders a frame, which configures the filters. */
    void change (const FilterRunEdit& edit)
    {
        edit (*snapshot);
        voice->applyParameters (*snapshot);
        renderFrame();
    }
};

/** The kernels' and post filters' states of every main filter channel
    cleared before the first run (each pair alike, so its twins stay twins
    and its settled verdict stands), so that a faint passage meets filters
    at rest rather than ringing from the warm-up. */
inline void clearedFirst (FilterRunVoice& rig, int chunk)
{
    if (chunk != 0)
        return;
    for (auto& unit : rig.voice->mainFilters)
    {
        unit.kernels.clearStates();
        unit.postFilterA.reset();
        unit.postFilterB.reset();
        unit.lastOutput = 0.0f;
    }
}

/** A response stage switched on in both channels of filter 1 (or 2) before
    the first run (the stage has no setting of the snapshot's), designed at
    once; the filter is on the clean model's low-pass. */
inline std::function<void (FilterRunVoice&, int chunk)>
    onStage (velmor::FilterStageSwitch stage, int cascadeOrder, int filter = 1)
{
    return [stage, cascadeOrder, filter] (FilterRunVoice& rig, int chunk)
    {
        if (chunk != 0)
            return;
        const size_t first = filter == 1 ? 0 : 2;
        for (const size_t k : { first, first + 1 })
        {
            auto& unit = rig.voice->mainFilters[k];
            unit.cascadeOrder = cascadeOrder;
            unit.setStageEnabled (stage, true);
            unit.setCutoffAndResonance (unit.cutoffHz, unit.resonance);
        }
    };
}

template <typename T>
bool sameBitsOf (const T& a, const T& b)
{
    return std::memcmp (&a, &b, sizeof (T)) == 0;
}

/** The per-sample states of a main filter channel that a wrong run would leave different. */
inline std::vector<uint32_t> channelStateBits (const velmor::FilterUnit& u)
{
    std::vector<uint32_t> bits{ std::bit_cast<uint32_t> (u.lastOutput),
                                std::bit_cast<uint32_t> (u.dryCurrent),
                                std::bit_cast<uint32_t> (u.changeOverOffset),
                                std::bit_cast<uint32_t> (u.postFilterA.ic1eq),
                                std::bit_cast<uint32_t> (u.postFilterA.ic2eq),
                                std::bit_cast<uint32_t> (u.postFilterB.ic1eq),
                                std::bit_cast<uint32_t> (u.postFilterB.ic2eq),
                                u.hasOutput ? 1u : 0u,
                                u.suspended ? 1u : 0u,
                                u.changeOverPending ? 1u : 0u };
    for (const float s : u.ladderStates)
        bits.push_back (std::bit_cast<uint32_t> (s));
    for (const float s : u.ladderSaturations)
        bits.push_back (std::bit_cast<uint32_t> (s));
    for (const float s : u.otaStates)
        bits.push_back (std::bit_cast<uint32_t> (s));
    return bits;
}

/** Checks each case's hash (renderCase (c)) against the one it recorded; with
    the environment variable printVariable set, prints the hashes to record
    instead. */
template <typename Cases, typename RenderCase>
void expectRecordedFilterRunHashes (const Cases& cases, const char* printVariable, RenderCase renderCase)
{
    const bool print = std::getenv (printVariable) != nullptr;
    for (const auto& c : cases)
    {
        const auto hash = renderCase (c);
        if (print)
        {
            std::printf ("%s: 0x%016llxull (peak %g)\n",
                         c.label,
                         static_cast<unsigned long long> (hash.value),
                         static_cast<double> (hash.peak));
            continue;
        }
        EXPECT_GT (hash.peak, 0.0f) << c.label;
        EXPECT_EQ (hash.value, c.expectedHash) << c.label;
    }
}

} // namespace voicetest
