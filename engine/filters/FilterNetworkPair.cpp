#include "engine/filters/FilterUnit.h"
#include "engine/filters/FilterUnitSampleSteps.h"
#include "engine/sources/FloatFlush.h"

namespace velmor
{

bool FilterUnit::processNetworkPair (
    FilterUnit& left, FilterUnit& right, float a, float b, std::array<float, 2>& output) noexcept
{
    // A suspended channel resets first, and a model that stops under a
    // settled bypass hands its input on: processSample takes those alone.
    const auto handsInputOn = [] (const FilterUnit& channel) noexcept
    {
        return (channel.model == 4 || channel.model >= 7) && channel.dryTarget == 1.0f && channel.dryCurrent == 1.0f &&
               channel.changeOverOffset == 0.0f && !channel.changeOverPending;
    };
    if ((left.suspended | right.suspended) || handsInputOn (left) || handsInputOn (right))
        return false;

    if (left.diffuserEnabled & right.diffuserEnabled)
    {
        // A network without its lines asks the line memory for them on its own.
        if (!(left.diffuser.hasLines() && right.diffuser.hasLines()))
            return false;
        output = processDiffuserPair (left, right, a, b);
        return true;
    }

    // The diffuser rules over the cascade; the cascade's rate island must step alike on both.
    const auto& l = left.spectrumCascade;
    const auto& r = right.spectrumCascade;
    if (!(left.spectrumCascadeEnabled & right.spectrumCascadeEnabled) || left.diffuserEnabled ||
        right.diffuserEnabled || l.rateDirection != r.rateDirection || l.decimationPhase != r.decimationPhase)
        return false;
    output = processSpectrumCascadePair (left, right, a, b);
    return true;
}

std::array<float, 2> FilterUnit::processDiffuserPair (FilterUnit& left, FilterUnit& right, float a, float b) noexcept
{
    // processSample's network steps, each channel's in its own lane.
    constexpr double percent = 100.0;
    left.markChanged();
    right.markChanged();
    const float x = flushFloat (a);
    const float z = flushFloat (b);
    for (FilterUnit* channel : { &left, &right })
    {
        auto& d = channel->diffuser;
        d.design (channel->cutoffHz, channel->resonance, d.inputs[1] / percent, d.inputs[2]);
    }
    const auto y = DiffuserStage::processPair (left.diffuser, right.diffuser, x, z);
    return { left.finishSample (x, y[0]), right.finishSample (z, y[1]) };
}

std::array<float, 2>
FilterUnit::processSpectrumCascadePair (FilterUnit& left, FilterUnit& right, float a, float b) noexcept
{
    left.markChanged();
    right.markChanged();
    const float x = flushFloat (a);
    const float z = flushFloat (b);
    auto& l = left.spectrumCascade;
    auto& r = right.spectrumCascade;
    std::array<float, 2> y{};
    switch (l.rateDirection)
    {
        case 0:
            y = SpectrumCascade::processPair (l, r, x, z);
            break;
        case -1:
        {
            // Two internal samples per render sample, as processSpectrumCascade takes them.
            std::array<double, 2> leftIn{};
            std::array<double, 2> rightIn{};
            l.oversamplerA.upsample (x, leftIn[0], leftIn[1]);
            r.oversamplerA.upsample (z, rightIn[0], rightIn[1]);
            const auto first = SpectrumCascade::processPair (l, r, leftIn[0], rightIn[0]);
            const auto second = SpectrumCascade::processPair (l, r, leftIn[1], rightIn[1]);
            y = { static_cast<float> (l.oversamplerB.downsample (first[0], second[0])),
                  static_cast<float> (r.oversamplerB.downsample (first[1], second[1])) };
            break;
        }
        default:
        {
            // One internal sample per two render samples; both channels are in the same phase.
            if (l.decimationPhase == 0)
            {
                l.decimationPhase = 1;
                r.decimationPhase = 1;
                l.heldInput = x;
                r.heldInput = z;
                y = { static_cast<float> (l.heldOutput), static_cast<float> (r.heldOutput) };
                break;
            }
            l.decimationPhase = 0;
            r.decimationPhase = 0;
            const auto cascaded = SpectrumCascade::processPair (
                l, r, l.oversamplerA.downsample (l.heldInput, x), r.oversamplerA.downsample (r.heldInput, z));
            std::array<double, 2> leftOut{};
            std::array<double, 2> rightOut{};
            l.oversamplerB.upsample (cascaded[0], leftOut[0], leftOut[1]);
            r.oversamplerB.upsample (cascaded[1], rightOut[0], rightOut[1]);
            l.heldOutput = leftOut[1];
            r.heldOutput = rightOut[1];
            y = { static_cast<float> (leftOut[0]), static_cast<float> (rightOut[0]) };
            break;
        }
    }
    return { left.finishSample (x, y[0]), right.finishSample (z, y[1]) };
}

} // namespace velmor
