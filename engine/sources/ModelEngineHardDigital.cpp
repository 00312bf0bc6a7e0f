#include "engine/sources/ModelEngineHardDigital.h"

#include "engine/sources/ModelEngineFrame.h"

#include <algorithm>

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

    /** shape is f.shape: the bend's depth (and with it the references) follows it. */
    template <typename L>
    [[gnu::always_inline]] static L render (const ModelSampleFrame& f, L p, L, float shape) noexcept
    {
        const auto c = static_cast<float> (f.character);
        const auto s = static_cast<double> (shape);
        double h = f.step;

        // Bend the phase by a sine pair of itself; the bend is gone once
        // L12 <= 0 (h >= 0.0375), and the references follow the bent
        // phase's highest frequency.
        const double bend = (0.065 * f.controlB + 0.045 * s + 0.09) * std::clamp (f.bendReach, 0.0, 1.0);
        if (bend != 0.0)
        {
            const auto bendF = static_cast<float> (bend);
            p += bendF * (0.72f * fw::sinCycle (p) + 0.28f * (fw::sinCycle (p + 0.25f) - 1.0f));
            h = std::min ((bendStretch * bend + 1.0) * h, maximumStep);
            p = fw::frac (p);
        }
        const auto fade = static_cast<float> (harmonicFade (h));
        const fw::HarmonicSource<L> H{ p, h };

        const L base = fw::classicBaseWave (f.wave, H, shape, fade);

        L second;
        switch (f.wave)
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
                second = fw::saw (fw::frac (p + (0.18f + 0.29f * c)), H.stepF());
                break;
        }

        const float stack = fade * static_cast<float> (f.controlA);
        return (stack * (0.38f * H.harmonic (2, 0.11) + 0.23f * H.harmonic (3, 0.31)) + 0.65f * c * second + base) /
               (0.4f * c + 1.0f + 0.25f * stack);
    }
};

} // namespace

constinit const ModelEngineSteps hardDigitalEngineSteps = modelEngineRow<HardDigitalEngine>();

} // namespace velmor
