#include "engine/sources/FactoryCoreTables.h"
#include "engine/sources/OscillatorUnit.h"

#include "UnitGuardSteps.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

// The resting run's stretches that provably do not wrap, against the same
// frames rendered one renderSample call at a time: a unit at rest with a zero
// offset, its phase written a whole or a fractional number of steps below its
// wrap (so that the wrap falls on every frame of a four, on the last frame of
// a run, one frame past it, or nowhere), with steps from tiny to a quarter of
// a cycle and runs of 4 to 140 frames. Every sample, the phase, the drift
// phases, the wrap flag and the last output must agree bit for bit.

namespace
{

using unitguard::bitsOf;
using unitguard::firstUnitDifference;
using velmor::OscillatorUnit;

struct StretchCase
{
    std::string label;
    float position;
    double increment;
    double framesBelowWrap;
    int frames;
};

std::unique_ptr<OscillatorUnit> restingUnit (float position)
{
    auto unit = std::make_unique<OscillatorUnit>();
    unit->prepare (96000.0, velmor::getFactoryCoreTables(), 48000.0);
    unit->setSeed (0x5eed5u);
    unit->setFrequency (220.0);
    unit->applyModelSettings (velmor::SourceModelSettings::defaults(), {});
    unit->setNoteAndVelocity (0.8f, false, 48);
    unit->resetAtPhase (0.1);
    unit->startNote (true);
    for (int k = 0; k < 64; ++k)
        unit->renderSample (position, 0.0, 0, 0.0f, 0.0f, 0, 0.0f, false);
    return unit;
}

std::vector<StretchCase> stretchCases()
{
    std::vector<StretchCase> cases;
    constexpr std::array<double, 6> increments{ 0x1p-40, 220.0 / 96000.0, 0.0137, 0.061, 0.25, 0.0 };
    constexpr std::array<double, 9> below{ 0.0, 0.5, 1.0, 3.0, 3.999, 4.0, 4.001, 8.5, 63.0 };
    constexpr std::array<int, 7> lengths{ 4, 5, 8, 9, 64, 125, 140 };
    constexpr std::array<float, 2> positions{ 0.37f, 1.0f };
    for (const double d : increments)
        for (const double b : below)
            for (const int n : lengths)
                for (const float position : positions)
                    cases.push_back ({ "step " + std::to_string (d) + ", " + std::to_string (b) +
                                           " steps below the wrap, " + std::to_string (n) + " frames, position " +
                                           std::to_string (position),
                                       position,
                                       d,
                                       b,
                                       n });
    return cases;
}

TEST (OscillatorUnitRestingStretchLockstep, StretchesRenderWhatSingleSamplesRender)
{
    // Three twins: renderBlock (the AVX clone where the processor has AVX),
    // the SSE2 form of the run, and single samples.
    std::vector<float> out (256), portableOut (256);
    for (const auto& c : stretchCases())
    {
        // Fresh twins at the case's position: the SSE2 form reads the
        // selection that renderBlock keeps, as it stands.
        auto run = restingUnit (c.position);
        auto portable = restingUnit (c.position);
        auto single = restingUnit (c.position);
        for (auto* unit : { run.get(), portable.get(), single.get() })
        {
            unit->phaseIncrement = c.increment;
            unit->phase = c.increment > 0.0 ? 1.0 - c.framesBelowWrap * c.increment : 0.999;
        }
        ASSERT_TRUE (run->plainAtRest) << c.label;

        // Twice: the second run starts wherever the first one left the phase.
        for (int repeat = 0; repeat < 2; ++repeat)
        {
            run->renderBlock (out.data(), c.frames, c.position, 0.0, 0, 0.0f, 0, 0.0f);
            portable->renderRestingRunPortable (portableOut.data(), c.frames, 0.0);
            for (int k = 0; k < c.frames; ++k)
            {
                const auto i = static_cast<size_t> (k);
                const float y = single->renderSample (c.position, 0.0, 0, 0.0f, 0.0f, 0, 0.0f, false);
                ASSERT_EQ (bitsOf (y), bitsOf (out[i])) << c.label << ": frame " << k;
                ASSERT_EQ (bitsOf (y), bitsOf (portableOut[i])) << c.label << ": frame " << k << " of the SSE2 form";
            }
            const auto difference = firstUnitDifference (*run, *single);
            ASSERT_TRUE (difference.empty()) << c.label << ": " << difference << " after run " << repeat;
            const auto portableDifference = firstUnitDifference (*portable, *single);
            ASSERT_TRUE (portableDifference.empty())
                << c.label << ": " << portableDifference << " of the SSE2 form after run " << repeat;
        }
    }
}

} // namespace
