#include "engine/sources/ModelEngineVintage.h"

#include "engine/sources/ModelEngineFrame.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace velmor
{

namespace
{

using namespace modelwave;
namespace fw = floatwave;

constexpr int triangleWave = 2;
/** The pulse layer sits a sixth of a cycle off the base wave's edge. */
constexpr double pulseLayerOffset = 0.17;

struct VintageEngine
{
    static constexpr bool floatSamples = true;
    /** The Shape reaches the sample through the base wave alone; the finishing does not read it. */
    static constexpr bool shapeInLanes = true;

    template <typename L, typename S, fw::Isa isa = fw::Isa::baseline>
    [[gnu::always_inline]] static L render (const ModelSampleFrame& f, L p, L subPhase, S shape) noexcept
    {
        const fw::HarmonicSource<L, float, isa> H{ p, f.step };
        const double h = f.step;
        const auto c = static_cast<float> (f.character);
        const auto fade = static_cast<float> (f.fade);
        const auto a = static_cast<float> (f.controlA);
        const auto b = static_cast<float> (f.controlB);
        const L tri = fw::triangle<isa> (p, h);

        L base = fw::classicBaseWave (f.wave, H, shape, fade, &tri);
        if (f.wave == triangleWave)
            base += 0.18f * fade * H.harmonic (3, 0.25);

        const L pulseLayer =
            fw::pulse<isa> (fw::frac<isa> (p + static_cast<float> (pulseLayerOffset)), H.stepF(), 0.27f + 0.16f * c);

        // The sub is a square of the sub phase, which steps at half the rate.
        const L u = subPhase;
        const auto halfStep = static_cast<float> (0.5 * h);
        const L sub = fw::select<L> (u < 0.5f, fw::splat<L> (1.0f), fw::splat<L> (-1.0f)) + fw::residual (u, halfStep) -
                      fw::residual (fw::frac<isa> (u - 0.5f), halfStep);

        const L body = 0.08f * c * tri + 0.92f * base + (0.16f * c + 0.08f) * fade * H.harmonic (2, 0.08);
        return body * (1.0f - 0.45f * b) + 0.65f * b * pulseLayer + 0.55f * a * sub;
    }

    static void designFinish (OscillatorUnit& unit, const ModelSampleFrame& f, double f0) noexcept
    {
        unit.designFinishFilter (static_cast<float> ((10.0 - 6.0 * f.character) * f0), 0.14f);
    }

    [[gnu::always_inline]] static float
    processFinish (SourceFinishState& finish, const ModelSampleFrame& f, float x) noexcept
    {
        const double c = f.character;
        const FinishTick t = tickFinishFilter (finish, x, finish.c1, finish.c2);
        const double darkened = (1.0 - 0.35 * c) * x + 0.35 * c * t.low;
        return static_cast<float> (saturate (finish.saturator, darkened, 0.45 * c + 0.18, 0.16 * c + 0.08));
    }

    /** A run of processFinish and the DC blocker in one loop, its constants
        taken once and its state in locals, so that the filter's, the
        saturator's and the DC blocker's chains overlap from sample to
        sample. The first sample goes the one-by-one way (it primes the
        saturator and its constants); every later one does processFinish's
        operations in its order. side (m) runs after sample m, m in
        0 .. n - 1 in order (after the group of two or four it ends): work of
        the caller's own that needs nothing from the finishing, done beside
        the chains. isa is that of the function the run is inlined into. */
    template <fw::Isa isa = fw::Isa::baseline, typename Side>
    [[gnu::always_inline]] static void finishRun (
        SourceFinishState& finish, const ModelSampleFrame& f, const float* x, float* out, int n, Side&& side) noexcept
    {
        if (n <= 0)
            return;
        const auto one = [&] (double v)
        { return blockDc (processFinish (finish, f, static_cast<float> (v)), finish.z, finish.dcCoefficient); };
        out[0] = one (x[0]);
        side (0);
        const double c = f.character;
        const double amount = 0.45 * c + 0.18;
        if (!(amount > 0.0))
        {
            for (int m = 1; m < n; ++m)
            {
                out[m] = one (x[m]);
                side (m);
            }
            return;
        }

        const double bias = 0.16 * c + 0.08;
        const double dry = 1.0 - 0.35 * c;
        const double wet = 0.35 * c;
        modelwave::SaturatorMemory& memory = finish.saturator;
        const double e = memory.gain;
        const double offset = memory.biasOffset;
        const double makeUp = memory.makeUp;
        const float a1 = finish.a1, a2 = finish.a2, a3 = finish.a3, dc = finish.dcCoefficient;
        double drive = memory.drive, root = memory.root;
        float c1 = finish.c1, c2 = finish.c2, z = finish.z;
        // One sample's filter step: its input and the new low output.
        const auto stepFilter = [&] (float v) noexcept
        {
            const float d = v - c2;
            const float band = a1 * c1 + a2 * d;
            const float low = c2 + a2 * c1 + a3 * d;
            c1 = 2.0f * band - c1;
            c2 = 2.0f * low - c2;
            return low;
        };
        const auto darken = [&] (float v) noexcept { return dry * v + wet * stepFilter (v); };
        // The DC blocker on one saturated sample.
        const auto blockDcAt = [&] (int m, float y) noexcept
        {
            z += (y - z) * dc;
            out[m] = y - z;
        };
        int m = 1;
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
        // In AVX2, four samples at a time: the filter and the DC blocker step
        // each one in turn, and the saturator takes all four in the lanes of
        // one square root and one division. The builtins, not the
        // intrinsics: they are checked in the AVX2 function this ends up in.
        if constexpr (isa == fw::Isa::wide)
        {
            using Doubles4 = double __attribute__ ((vector_size (32)));
            using Floats4 = float __attribute__ ((vector_size (16)));
            using Picks4 = int64_t __attribute__ ((vector_size (32)));
            const auto lanes = [] (double v) { return Doubles4{} + v; };
            const Doubles4 gainLanes = lanes (e), biasLanes = lanes (bias), oneLanes = lanes (1.0);
            const Doubles4 offsetLanes = lanes (offset), makeUpLanes = lanes (makeUp), amountLanes = lanes (amount);
            const Doubles4 dryLanes = lanes (dry), wetLanes = lanes (wet);
            // Each lane's last drive and root: the last lane of the four
            // before, then this four's first three.
            constexpr Picks4 lastOfEach{ 3, 4, 5, 6 };
            Doubles4 lastDrive = lanes (drive), lastRoot = lanes (root);
            for (; m + 3 < n; m += 4)
            {
                const float low0 = stepFilter (x[m]);
                const float low1 = stepFilter (x[m + 1]);
                const float low2 = stepFilter (x[m + 2]);
                const float low3 = stepFilter (x[m + 3]);
                Floats4 input;
                std::memcpy (&input, x + m, sizeof input);
                const Doubles4 inputs = __builtin_ia32_cvtps2pd256 (input);
                const Doubles4 lows = __builtin_ia32_cvtps2pd256 (Floats4{ low0, low1, low2, low3 });
                const Doubles4 darkened = dryLanes * inputs + wetLanes * lows;
                const Doubles4 u = gainLanes * darkened + biasLanes;
                const Doubles4 uRoot = __builtin_ia32_sqrtpd256 (u * u + oneLanes);
                const Doubles4 q = (u + __builtin_shuffle (lastDrive, u, lastOfEach)) /
                                   (uRoot + __builtin_shuffle (lastRoot, uRoot, lastOfEach));
                lastDrive = u;
                lastRoot = uRoot;
                const Floats4 y = __builtin_convertvector(
                    ((q - offsetLanes) * makeUpLanes - darkened) * amountLanes + darkened, Floats4);
                blockDcAt (m, y[0]);
                blockDcAt (m + 1, y[1]);
                blockDcAt (m + 2, y[2]);
                blockDcAt (m + 3, y[3]);
                for (int j = m; j < m + 4; ++j)
                    side (j);
            }
            drive = lastDrive[3];
            root = lastRoot[3];
        }
#endif
#if defined(__SSE2__)
        // Two samples at a time: as above in the two lanes of SSE2.
        {
            const __m128d gainLanes = _mm_set1_pd (e);
            const __m128d biasLanes = _mm_set1_pd (bias);
            const __m128d oneLanes = _mm_set1_pd (1.0);
            const __m128d offsetLanes = _mm_set1_pd (offset);
            const __m128d makeUpLanes = _mm_set1_pd (makeUp);
            const __m128d amountLanes = _mm_set1_pd (amount);
            const __m128d dryLanes = _mm_set1_pd (dry);
            const __m128d wetLanes = _mm_set1_pd (wet);
            // The last drive and root sit in the high lane.
            __m128d lastDrive = _mm_set1_pd (drive);
            __m128d lastRoot = _mm_set1_pd (root);
            for (; m + 1 < n; m += 2)
            {
                // Both darkened values in the pair's lanes, from the two
                // inputs (one load) and the two low outputs.
                const float low0 = stepFilter (x[m]);
                const float low1 = stepFilter (x[m + 1]);
                const __m128d inputs =
                    _mm_cvtps_pd (_mm_castsi128_ps (_mm_loadl_epi64 (reinterpret_cast<const __m128i*> (x + m))));
                const __m128d lows = _mm_cvtps_pd (_mm_unpacklo_ps (_mm_set1_ps (low0), _mm_set1_ps (low1)));
                const __m128d darkened = _mm_add_pd (_mm_mul_pd (dryLanes, inputs), _mm_mul_pd (wetLanes, lows));
                const __m128d u = _mm_add_pd (_mm_mul_pd (gainLanes, darkened), biasLanes);
                const __m128d uRoot = _mm_sqrt_pd (_mm_add_pd (_mm_mul_pd (u, u), oneLanes));
                // Each sample's last drive and root: the pair before's second, then this pair's first.
                const __m128d q = _mm_div_pd (_mm_add_pd (u, _mm_shuffle_pd (lastDrive, u, 1)),
                                              _mm_add_pd (uRoot, _mm_shuffle_pd (lastRoot, uRoot, 1)));
                lastDrive = u;
                lastRoot = uRoot;
                const __m128d wetDry = _mm_sub_pd (_mm_mul_pd (_mm_sub_pd (q, offsetLanes), makeUpLanes), darkened);
                const __m128 y = _mm_cvtpd_ps (_mm_add_pd (_mm_mul_pd (wetDry, amountLanes), darkened));
                blockDcAt (m, _mm_cvtss_f32 (y));
                blockDcAt (m + 1, _mm_cvtss_f32 (_mm_shuffle_ps (y, y, 1)));
                side (m);
                side (m + 1);
            }
            drive = _mm_cvtsd_f64 (_mm_unpackhi_pd (lastDrive, lastDrive));
            root = _mm_cvtsd_f64 (_mm_unpackhi_pd (lastRoot, lastRoot));
        }
#endif
        for (; m < n; ++m)
        {
            const double darkened = darken (static_cast<float> (x[m]));
            const double u = e * darkened + bias;
            const double uRoot = std::sqrt (u * u + 1.0);
            const double q = (u + drive) / (uRoot + root);
            drive = u;
            root = uRoot;
            blockDcAt (m, static_cast<float> (((q - offset) * makeUp - darkened) * amount + darkened));
            side (m);
        }
        memory.drive = drive;
        memory.root = root;
        finish.c1 = c1;
        finish.c2 = c2;
        finish.z = z;
    }

    /** The sub square runs on the sub phase at half the increment. */
    static double& secondPhase (OscillatorUnit& unit) noexcept
    {
        return unit.subPhase;
    }
    static constexpr double secondPhaseRatio = 0.5;
};

} // namespace

constinit const ModelEngineSteps vintageEngineSteps = modelEngineRow<VintageEngine>();

} // namespace velmor
