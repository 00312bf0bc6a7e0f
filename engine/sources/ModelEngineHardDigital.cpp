#include "engine/sources/ModelEngineHardDigital.h"

#include "engine/sources/ModelEngineFrame.h"

#include <algorithm>

namespace velmor
{

namespace
{

using namespace modelwave;

/** The bent phase's highest frequency is (6 bend + 1) times the played one. */
constexpr double bendStretch = 6.0;

struct HardDigitalEngine
{
    template <typename L>
    [[gnu::always_inline]] static L render (const ModelSampleFrame& f, L p, L) noexcept
    {
        const double c = f.character;
        const double s = f.shape;
        double h = f.step;

        // Bend the phase by a sine pair of itself; the bend is gone once
        // L12 <= 0 (h >= 0.0375), and the references follow the bent
        // phase's highest frequency.
        const double bend = (0.065 * f.controlB + 0.045 * s + 0.09) * std::clamp (f.bendReach, 0.0, 1.0);
        if (bend != 0.0)
        {
            p += bend * (0.72 * sinCycle (p) + 0.28 * (sinCycle (p + 0.25) - 1.0));
            h = std::min ((bendStretch * bend + 1.0) * h, maximumStep);
            p = frac (p);
        }
        const double fade = harmonicFade (h);
        const HarmonicSource<L> H{ p, h };

        const L base = classicBaseWave (f.wave, H, s, fade);

        L second;
        switch (f.wave)
        {
            case 3:
                second = H.harmonic (1, 0.18 + 0.29 * c);
                break;
            case 2:
                second = 0.8 * H.harmonic (1, 0.43) + 0.2 * H.harmonic (3, 0.29);
                break;
            case 1:
                second = 0.33 * H.harmonic (3, 0.29) + H.harmonic (1, 0.43);
                break;
            default:
                second = saw (frac (p + (0.18 + 0.29 * c)), h);
                break;
        }

        const double stack = fade * f.controlA;
        return (stack * (0.38 * H.harmonic (2, 0.11) + 0.23 * H.harmonic (3, 0.31)) + 0.65 * c * second + base) /
               (0.4 * c + 1.0 + 0.25 * stack);
    }
};

} // namespace

constinit const ModelEngineSteps hardDigitalEngineSteps = modelEngineRow<HardDigitalEngine>();

} // namespace velmor
