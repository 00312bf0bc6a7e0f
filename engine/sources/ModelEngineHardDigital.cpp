#include "engine/sources/ModelEngineHardDigital.h"

#include "engine/sources/ModelEngineFrame.h"

#include <algorithm>
#include <type_traits>
#include <utility>

namespace velmor
{

namespace
{

using namespace modelwave;
namespace fw = floatwave;

/** The bent phase's highest frequency is (6 bend + 1) times the played one. */
constexpr double bendStretch = 6.0;

struct HardDigitalEngine
{
    static constexpr bool floatSamples = true;
    /** The Shape reaches the sample through the render alone (there is no
        finishing but the DC blocker). */
    static constexpr bool shapeInLanes = true;

    /** The bend's depth at Shape s: 0 once L12 <= 0 (h >= 0.0375). */
    [[gnu::always_inline]] static double bendOf (const ModelSampleFrame& f, double s) noexcept
    {
        return (0.065 * f.controlB + 0.045 * s + 0.09) * std::clamp (f.bendReach, 0.0, 1.0);
    }

    /** The reference that follows the bent phase's highest frequency. */
    [[gnu::always_inline]] static double bentStep (const ModelSampleFrame& f, double bend) noexcept
    {
        return bend != 0.0 ? std::min ((bendStretch * bend + 1.0) * f.step, maximumStep) : f.step;
    }

    /** The sample of Wave wave from the (bent) phase p with its references H and fade. */
    template <typename L, typename S, typename D, typename F, fw::Isa isa>
    [[gnu::always_inline]] static L
    bentSample (const ModelSampleFrame& f, int wave, const fw::HarmonicSource<L, D, isa>& H, S shape, F fade) noexcept
    {
        const auto c = static_cast<float> (f.character);
        const L p = H.phase;
        const L base = fw::classicBaseWave (wave, H, shape, fade);

        L second;
        switch (wave)
        {
            case 3:
                second = H.harmonic (1, 0.18 + 0.29 * f.character);
                break;
            case 2:
                second = 0.8f * H.harmonic (1, 0.43) + 0.2f * H.harmonic (3, 0.29);
                break;
            case 1:
                second = 0.33f * H.harmonic (3, 0.29) + H.harmonic (1, 0.43);
                break;
            default:
                second = fw::saw (fw::frac<isa> (p + (0.18f + 0.29f * c)), H.stepF());
                break;
        }

        const auto stack = fade * static_cast<float> (f.controlA);
        return (stack * (0.38f * H.harmonic (2, 0.11) + 0.23f * H.harmonic (3, 0.31)) + 0.65f * c * second + base) /
               (0.4f * c + 1.0f + 0.25f * stack);
    }

    /** Bend the phase by a sine pair of itself. */
    template <fw::Isa isa, typename L, typename B>
    [[gnu::always_inline]] static L bent (L p, B bend) noexcept
    {
        p += bend * (0.72f * fw::sinCycle<isa> (p) + 0.28f * (fw::sinCycle<isa> (p + 0.25f) - 1.0f));
        return fw::frac<isa> (p);
    }

    /** shape is the smoothed Shape: the bend's depth (and with it the
        references) follows it. With a Shape a lane, each lane takes its own
        bend, reference and fade; the gates are decided once for the eight
        where every lane's reference falls on the same side of each (while
        the phase bends the references stay below every gate), and the
        eight go one by one otherwise. */
    template <typename L, typename S, fw::Isa isa = fw::Isa::baseline>
    [[gnu::always_inline]] static L render (const ModelSampleFrame& f, L p, L second, S shape) noexcept
    {
        if constexpr (fw::isLanes<S>)
        {
            constexpr int lanes = fw::laneCount;
            L bends{}, steps{}, fades{};
            double low = 0.0, high = 0.0;
            bool bending = false, still = false;
            for (int m = 0; m < lanes; ++m)
            {
                const double bend = bendOf (f, static_cast<double> (shape[m]));
                const double h = bentStep (f, bend);
                bends[m] = static_cast<float> (bend);
                steps[m] = static_cast<float> (h);
                fades[m] = static_cast<float> (harmonicFade (h));
                low = m == 0 ? h : std::min (low, h);
                high = m == 0 ? h : std::max (high, h);
                (bend != 0.0 ? bending : still) = true;
            }
            bool sameGates = !(bending && still);
            for (const double n : { 1.0, 2.0, 3.0, 5.0, 7.0 })
                sameGates = sameGates && (n * low < harmonicLimit) == (n * high < harmonicLimit);
            if (!sameGates)
            {
                L y;
                for (int m = 0; m < lanes; ++m)
                    y[m] = render<float> (f, p[m], second[m], shape[m]);
                return y;
            }
            if (bending)
                p = bent<isa> (p, bends);
            return bentSample (f, f.wave, fw::HarmonicSource<L, L, isa>{ p, low, steps }, shape, fades);
        }
        else
        {
            const Held held = holdOf (f, shape);
            return heldSample<isa> (f, held, f.wave, held.bending, p, shape);
        }
    }

    /** What the sample at one Shape reads beside its phase: the bend's
        depth, the reference it leaves and that reference's fade. */
    struct Held
    {
        bool bending;
        float bend;
        double step;
        float fade;
    };

    [[gnu::always_inline]] static Held holdOf (const ModelSampleFrame& f, float shape) noexcept
    {
        const double bend = bendOf (f, static_cast<double> (shape));
        const double h = bentStep (f, bend);
        return { bend != 0.0, static_cast<float> (bend), h, static_cast<float> (harmonicFade (h)) };
    }

    /** The sample at phase p of Wave wave, bent where bending, at the Shape held was taken at. */
    template <fw::Isa isa, typename L, typename W, typename B>
    [[gnu::always_inline]] static L
    heldSample (const ModelSampleFrame& f, const Held& held, W wave, B bending, L p, float shape) noexcept
    {
        if (bending)
            p = bent<isa> (p, held.bend);
        return bentSample (
            f, static_cast<int> (wave), fw::HarmonicSource<L, float, isa>{ p, held.step }, shape, held.fade);
    }

    /** A run at one Shape: the bend, reference and fade taken once, and the
        loop built apart for each Wave and for bending or not, so that none
        of them is decided again a sample. */
    template <fw::Isa isa, typename Run>
    [[gnu::always_inline]] static void holdRender (const ModelSampleFrame& f, float shape, Run&& run) noexcept
    {
        const Held held = holdOf (f, shape);
        const auto runAt = [&](auto wave, auto bending) __attribute__ ((always_inline))
        {
            run ([&](auto p, auto)
                     __attribute__ ((always_inline)) { return heldSample<isa> (f, held, wave, bending, p, shape); });
        };
        const auto runWave = [&](auto wave) __attribute__ ((always_inline))
        {
            if (held.bending)
                runAt (wave, std::true_type{});
            else
                runAt (wave, std::false_type{});
        };
        // Each Wave the settings give (0..3) as a constant; any other as it is.
        const bool known = [&]<int... w> (std::integer_sequence<int, w...>) __attribute__ ((always_inline))
        {
            return ((f.wave == w && (runWave (std::integral_constant<int, w>{}), true)) || ...);
        }
        (std::make_integer_sequence<int, 4>{});
        if (!known)
            runWave (f.wave);
    }
};

} // namespace

constinit const ModelEngineSteps hardDigitalEngineSteps = modelEngineRow<HardDigitalEngine>();

} // namespace velmor
