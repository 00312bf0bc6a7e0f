#pragma once

#include "engine/filters/FilterKernelDrive.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace velmor
{

/** Kernel 13 of the clean model, Contour State: a resonant Chamberlin
    state-variable filter evaluated twice per sample (the first half on the
    mean of this and the previous input), one section or two. With two the
    second section is the less resonant one. The balance lifts the level from
    1 / (4 R + 1) at 0 to 1 at 1, R the resonance.

    Plain record owned by a filter channel (or an effect stage or a response
    graph of its own); design and process run between samples on the owner's
    thread and never allocate. */
struct ContourStateKernel
{
    /** States below this magnitude become 0 (no denormal tails). */
    static constexpr double stateFloor = 1.0e-30;
    /** The resonant peak grows about as 4 R + 1: the balance's level law. */
    static constexpr double levelSlope = 4.0;

    /** The output of a response: 1 high-pass, 2 band-pass, any other low-pass. */
    static double byResponse (int response, double low, double high, double band) noexcept
    {
        switch (response)
        {
            case 1:
                return high;
            case 2:
                return band;
            default:
                return low;
        }
    }

    struct Section
    {
        double low = 0.0;
        double band = 0.0;
        double previous = 0.0;
    };

    std::array<Section, 2> sections;
    double damping1 = 2.0;
    double damping2 = 2.0;
    double sampleRate = 48000.0;
    double frequency = 0.0; ///< f = 2 sin(pi fc / (2 fs))
    FilterKernelDrive drive;
    double outputGain = 1.0;
    float cachedCutoffHz = -1.0f;
    float cachedResonance = -1.0f;
    float cachedBalance = -1.0f;
    int32_t response = 0; ///< 0 low-pass, 1 high-pass, 2 band-pass
    bool twoSections = false;

    /** Rate clamped to 8 kHz .. 384 kHz (48 kHz when not a number); clears the
        states and the design caches. */
    void prepare (double rate) noexcept;

    void clearStates() noexcept { sections = {}; }

    /** Response and section count are taken on every call (a response
        outside 0..2 becomes 0); cutoff clamped to 1 Hz .. 0.44 fs (1000 Hz
        when not finite), resonance to 0..0.995 (0 when not finite). */
    void design (int newResponse, bool newTwoSections, float cutoffHz, float resonance) noexcept;

    /** Input stage, the sections, the balance's output gain (balance 0..1; 0
        when not finite). A non-finite input or state clears both sections and
        gives 0; a drive not above 1 or not finite leaves the input as it is. */
    float process (float input, float linearDrive, float balance) noexcept;

    /** True when `other` holds the same design and states, bit for bit, so
        that the same input gives both the same output and the same next states. */
    bool sameAs (const ContourStateKernel& other) const noexcept;

    /** Takes over the states (and design) of a twin that has just processed
        the sample this record would have processed. */
    void followTwin (const ContourStateKernel& leader) noexcept { *this = leader; }

    bool restsOnSilence() const noexcept
    {
        for (const auto& s : sections)
            if (s.low != 0.0 || s.band != 0.0 || s.previous != 0.0)
                return false;
        return true;
    }
};

inline float ContourStateKernel::process (float input, float linearDrive, float balance) noexcept
{
    if (!std::isfinite (input))
    {
        clearStates();
        return 0.0f;
    }

    const float b = std::isfinite (balance) ? std::clamp (balance, 0.0f, 1.0f) : 0.0f;
    if (b != cachedBalance)
    {
        cachedBalance = b;
        const double peak = levelSlope * std::max (cachedResonance, 0.0f); // before a design: unity
        outputGain = (b * peak + 1.0) / (peak + 1.0);
    }

    drive.follow (linearDrive);
    double x = drive.shape (static_cast<double> (input));
    const int count = twoSections ? 2 : 1;
    for (int i = 0; i < count; ++i)
    {
        auto& s = sections[static_cast<std::size_t> (i)];
        const double q = i == 0 ? damping1 : damping2;

        s.low += frequency * s.band;
        const double h1 = (x + s.previous) * 0.5 - s.low - q * s.band;
        s.band += frequency * h1;
        const double o1 = byResponse (response, s.low, h1, s.band);

        s.low += frequency * s.band;
        const double h2 = x - s.low - q * s.band;
        s.band += frequency * h2;
        const double o2 = byResponse (response, s.low, h2, s.band);
        s.previous = x;

        const double out = (o1 + o2) * 0.5;
        if (!std::isfinite (s.low) || !std::isfinite (s.band) || !std::isfinite (out))
        {
            clearStates();
            return 0.0f;
        }
        if (std::abs (s.low) < stateFloor)
            s.low = 0.0;
        if (std::abs (s.band) < stateFloor)
            s.band = 0.0;
        x = out;
    }
    return static_cast<float> (x * outputGain);
}

} // namespace velmor
