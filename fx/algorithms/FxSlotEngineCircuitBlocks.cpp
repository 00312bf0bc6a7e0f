// The circuit paths of types 14, 27 and 28: with the slot's circuit switch on,
// the diffusion tank, the up/down band dynamics or the peak dynamics run in
// place of the type's own model. Each steps and maps its own controls every
// sample and hands its block new settings every 16 samples. The samples are
// bounded on the way in and, as everywhere in the frame, on the way out: a
// block's gain (up to +66 dB of the peak circuit's makeup) could otherwise
// take a bounded input far past the bound.

#include "fx/algorithms/FxCircuitControlMap.h"
#include "fx/algorithms/FxSlotEngine.h"
#include "fx/algorithms/SlotStageRows.h"

#include <cmath>

namespace velmor
{

namespace
{
constexpr int32_t kConfigureInterval = 16;

/** The band circuit's controls past the first 16 take no modulation. */
constexpr std::size_t kModulatedBandControls = 16;

namespace peak
{
constexpr int threshold = 0, ratio = 1, attack = 2, release = 3, knee = 4, output = 5, autoGain = 6;
}

constexpr float kSwitchOn = 0.5f;

/** Steps the ramps into the mapped values and says whether this sample
    configures the block (the first after a reset, then every 16th). While
    every ramp rests and no offset applies the values stay as they are. */
template <std::size_t N, typename Values>
bool stepCircuit (std::array<LinearRamp, N>& ramps,
                  Values& controls,
                  const std::array<FxControlSpec, N>& rows,
                  const std::array<float, N>& curves,
                  const std::array<float, 16>& offsets,
                  std::size_t modulatedCount) noexcept
{
    bool quiet = true;
    for (const auto& ramp : ramps)
        quiet = quiet && !ramp.isSmoothing();
    for (std::size_t i = 0; i < modulatedCount; ++i)
        quiet = quiet && offsets[i] == 0.0f;
    if (!(quiet && controls.settled))
        for (std::size_t i = 0; i < N; ++i)
        {
            const float ramp = ramps[i].getNextValue();
            const float offset = i < modulatedCount ? offsets[i] : 0.0f;
            controls.values[i] = fxCircuitControlValue (ramp, offset, rows[i], curves[i]);
        }
    controls.settled = quiet;

    if (controls.countdown-- > 0)
        return false;
    controls.countdown = kConfigureInterval - 1;
    return true;
}
/** Runs a block on the bounded sample pair and bounds what it returns. */
template <typename Block>
void runBounded (Block& block, float& left, float& right) noexcept
{
    left = sanitiseFxSample (left);
    right = sanitiseFxSample (right);
    block.processSample (left, right);
    left = sanitiseFxSample (left);
    right = sanitiseFxSample (right);
}
} // namespace

void FxSlotEngine::processTankCircuit (float& left, float& right) noexcept
{
    auto& c = tankControlValues;
    if (stepCircuit (tankRamps, c, tankControls, tankControlCurves, modulationOffsets, kTankControlCount))
    {
        auto s = diffusionTankSettingsFromRows (c.values.data(), settingsCopy.reverbWidth);
        diffusionTank.configure (s);
    }
    runBounded (diffusionTank, left, right);
}

void FxSlotEngine::processBandsCircuit (float& left, float& right) noexcept
{
    auto& c = bandControlValues;
    if (stepCircuit (bandRamps, c, bandDynamicsControls, bandControlCurves, modulationOffsets, kModulatedBandControls))
    {
        auto s = upDownBandsSettingsFromRows (c.values.data(), slotMix, settingsCopy.bandCrossover);
        upDownBands.configure (s);
    }
    runBounded (upDownBands, left, right);
    reductionMeter = upDownBands.getReductionDb();
}

void FxSlotEngine::processPeakCircuit (float& left, float& right) noexcept
{
    auto& c = peakControlValues;
    if (stepCircuit (
            peakRamps, c, peakCompressorControls, peakControlCurves, modulationOffsets, kPeakCompressorControlCount))
    {
        const auto& v = c.values;
        peakDynamics.configure (v[peak::threshold],
                                v[peak::ratio],
                                v[peak::attack],
                                v[peak::release],
                                v[peak::knee],
                                v[peak::output],
                                v[peak::autoGain] >= kSwitchOn);
    }
    runBounded (peakDynamics, left, right);
    reductionMeter = peakDynamics.getReductionDb();
}

} // namespace velmor
