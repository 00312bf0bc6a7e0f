/*
 * Runs the slot's selected processor on one stereo sample, in place, and keeps its filter
 * coefficients up to date. Coefficients are refreshed at a slower control rate, before the sample
 * that uses them, while drive offsets are read on every sample. Filters, shapers, equaliser,
 * diffuser and delay keep their history in the slot, so left and right must always use their own
 * state. The two eq biquads are shared between the shaper's filter and the two-band equaliser.
 */
#include "fx/rack/FxRack.h"

#include "fx/rack/dsp/LevelLaws.h"
#include "fx/rack/dsp/Oversampling4x.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace velmor
{
namespace
{

enum Processor : int
{
    filterProcessor = 1,
    tubeProcessor = 2,
    softClipProcessor = 3,
    hardClipProcessor = 4,
    utilityProcessor = 5,
    twoBandEqProcessor = 6,
    diffuserProcessor = 7,
    cleanDelayProcessor = 8
};

constexpr float cutoffOctaveSpan = 11.4f; // modulation offset 1 moves the cutoff by 11.4 octaves
constexpr float filterDriveModulationDb = 18.0f;
constexpr float maximumFilterDriveDb = 24.0f;
constexpr float eqGainModulationDb = 24.0f;
constexpr int tanhDriveStyle = 2;
constexpr int coefficientInterval = 15; // refresh on every 16th call
constexpr int toneFilterType = 33;
constexpr int toneFilterKeyMode = 6;
constexpr int analogShaper = 4;
constexpr double shaperDcHz = 5.0;

bool isShaper (int processor) noexcept
{
    return processor >= tubeProcessor && processor <= hardClipProcessor;
}

} // namespace

// Called from runProcessor once every 16 samples, so anything smoothed here advances per refresh,
// not per sample. Processors without a branch below have no coefficients to update here.
void FxRack::refreshProcessorCoefficients (int slotIndex) noexcept
{
    auto& slot = slots[(size_t) slotIndex];
    const auto& c = config.slots[(size_t) slotIndex];
    const float cutoffOffset = controlOffset (slotIndex, 0);
    // The ceiling stays below half the sample rate: 21.6 kHz at 48 kHz.
    const auto upperHz = static_cast<float> (0.45 * sampleRate);

    if (c.processor == filterProcessor)
    {
        float keyOctaves = 0.0f;
        if (c.type == toneFilterType)
        {
            if (c.settingsFor (toneFilterType)->mode == toneFilterKeyMode)
            {
                const float track = std::clamp (c.keyTrack + controlOffset (slotIndex, 3), 0.0f, 1.0f);
                // Moves keyPitch a fraction of the way to its target on each refresh, so a new
                // note glides. The value is in semitones: once settled at 12 it adds one octave
                // and doubles the cutoff.
                slot.keyPitch += (track * keyNoteOffset - slot.keyPitch) * keySmoothing;
                keyOctaves = slot.keyPitch / 12.0f;
            }
            else
            {
                // Leaving key mode drops the smoothed pitch, so coming back starts the glide from
                // 0.
                slot.keyPitch = 0.0f;
            }
        }

        // Offsets add up in octaves before they become a frequency factor. An offset of 0.1 gives
        // 1.14 octaves, about 2.2 times the base frequency, before the clamp.
        const float cutoff =
            std::clamp (std::exp2 (cutoffOctaveSpan * cutoffOffset + keyOctaves) * c.filterFrequency, 10.0f, upperHz);
        const float resonance = std::clamp (c.filterResonance + controlOffset (slotIndex, 1), 0.0f, 1.0f);
        for (auto& unit : slot.filter)
            unit.setCutoffAndResonance (cutoff, resonance);
        return;
    }

    if (isShaper (c.processor) && c.shaperFilter != 0)
    {
        // Without modulation the existing design is kept, which saves work. The remembered flag
        // forces one more design after the offset returns to 0; without it the filter would stay
        // at its last modulated cutoff. The analog path is designed again on every refresh.
        if (slot.analogPath || cutoffOffset != 0.0f || slot.cutoffWasModulated)
            slot.eq[0].design (sampleRate,
                               c.filterMode == 1 ? biquadType::highPass : biquadType::lowPass,
                               std::exp2 (cutoffOctaveSpan * cutoffOffset) * c.filterFrequency,
                               0.0f,
                               std::max (c.filterResonance * 10.0f, 0.05f));
        slot.cutoffWasModulated = cutoffOffset != 0.0f;
        return;
    }

    if (c.processor == twoBandEqProcessor)
    {
        // The six values are frequency, gain and a third shape value for the low band, then the
        // same for the high band. Controls 0 and 1 modulate the low band, 3 and 4 the high one;
        // the shape values are not modulated. A gain offset of 0.5 adds 12 dB.
        const auto& values = c.settingsFor (26)->controlValues;
        constexpr std::array<int, 3> lowBandTypes{ biquadType::lowShelf, biquadType::peak, biquadType::highPass };
        constexpr std::array<int, 3> highBandTypes{ biquadType::highShelf, biquadType::peak, biquadType::lowPass };
        // Clamping keeps an out-of-range band type from indexing past the three-entry tables.
        const auto lowType = lowBandTypes[(size_t) std::clamp (c.eqBandType[0], 0, 2)];
        const auto highType = highBandTypes[(size_t) std::clamp (c.eqBandType[1], 0, 2)];
        slot.eq[0].design (sampleRate,
                           lowType,
                           std::exp2 (cutoffOctaveSpan * cutoffOffset) * values[0],
                           eqGainModulationDb * controlOffset (slotIndex, 1) + values[1],
                           values[2]);
        slot.eq[1].design (sampleRate,
                           highType,
                           std::exp2 (cutoffOctaveSpan * controlOffset (slotIndex, 3)) * values[3],
                           eqGainModulationDb * controlOffset (slotIndex, 4) + values[4],
                           values[5]);
    }
}

void FxRack::runProcessor (int slotIndex, float& left, float& right) noexcept
{
    auto& slot = slots[(size_t) slotIndex];
    const auto& c = config.slots[(size_t) slotIndex];

    // A counter of 0 refreshes at once and is set to 15; the next 15 calls count it down to 0, and
    // the one after refreshes again. Setting the counter to 0 therefore forces new coefficients on
    // the next sample.
    const bool refresh = slot.coefficientCounter <= 0;
    slot.coefficientCounter = refresh ? coefficientInterval : slot.coefficientCounter - 1;
    if (refresh)
        refreshProcessorCoefficients (slotIndex);

    switch (c.processor)
    {
        case filterProcessor:
        {
            float driveDb = c.filterDrive;
            const float driveOffset = controlOffset (slotIndex, 2);
            // Only a modulated drive is clamped; the configured value is otherwise used as it is.
            // From 12 dB, an offset of 0.5 gives 21 dB, and an offset of 1 would give 30 dB but
            // stops at 24.
            if (driveOffset != 0.0f)
                driveDb =
                    std::clamp (c.filterDrive + filterDriveModulationDb * driveOffset, 0.0f, maximumFilterDriveDb);
            const float driveGain = decibelsToGain (driveDb);
            left = slot.filter[0].processSample (left, driveGain, tanhDriveStyle);
            right = slot.filter[1].processSample (right, driveGain, tanhDriveStyle);
            const float postGain = decibelsToGain (c.filterOutputGain);
            if (postGain != 1.0f)
            {
                left *= postGain;
                right *= postGain;
            }
            return;
        }

        case tubeProcessor:
        case softClipProcessor:
        case hardClipProcessor:
        {
            // The upper limit of 1 matters to the tube curve in shapeSample, whose divisor could
            // reach zero with a larger drive.
            const float d = std::clamp (c.shaperDrive + controlOffset (slotIndex, 2), 0.0f, 1.0f);
            // Filter position 1 is before the shaper and 2 is after it. Just one of them runs per
            // sample, so eq[0] can serve both without its history being advanced twice.
            if (c.shaperFilter == 1)
            {
                left = slot.eq[0].processSample (left, 0);
                right = slot.eq[0].processSample (right, 1);
            }

            if (slot.analogPath)
            {
                slot.drive.setDrive (d);
                slot.drive.processSample (left, right);
            }
            else
            {
                // The shaper runs inside the oversampler to reduce aliasing from the harmonics it
                // creates. Each channel needs its own pair of stages, since these carry filter
                // history between samples.
                const auto shape = [&slot, &c, d] (float x) { return slot.shapeSample (c, x, d); };
                left = processFourTimesOversampled (slot.oversampler[0], slot.oversampler[1], left, shape);
                right = processFourTimesOversampled (slot.oversampler[2], slot.oversampler[3], right, shape);
            }

            if (c.shaperType == 12 || c.shaperType == 13)
            {
                // At 48 kHz the pole is about 0.99935, so the blocker removes a constant offset
                // while barely touching the audible range. It sits before the post filter, which
                // then receives the signal without that offset.
                const double pole = std::exp (-2.0 * std::numbers::pi * shaperDcHz / sampleRate);
                auto& s = slot.shaperDcState;
                const double yl = left - s[0] + pole * s[1];
                s[0] = left;
                s[1] = yl;
                const double yr = right - s[2] + pole * s[3];
                s[2] = right;
                s[3] = yr;
                left = static_cast<float> (yl);
                right = static_cast<float> (yr);
            }

            if (c.shaperFilter == 2)
            {
                left = slot.eq[0].processSample (left, 0);
                right = slot.eq[0].processSample (right, 1);
            }
            return;
        }

        case utilityProcessor:
        {
            const float g = decibelsToGain (c.utilityGain);
            const float mid = (left + right) * 0.5f;
            // Width scales only the difference between channels: 0 gives mono and 1 leaves the
            // image alone. With left 1, right 0 and width 2, mid is 0.5 and side is 1, giving 1.5
            // and -0.5 before the gain.
            const float side = (left - right) * 0.5f * c.utilityWidth;
            left = (mid + side) * g;
            right = (mid - side) * g;
            return;
        }

        case twoBandEqProcessor:
            // The bands run in series, low then high, and the second argument picks the channel's
            // history within each biquad.
            left = slot.eq[1].processSample (slot.eq[0].processSample (left, 0), 0);
            right = slot.eq[1].processSample (slot.eq[0].processSample (right, 1), 1);
            return;

        case diffuserProcessor:
        {
            // A stage count of 0 selects 32; other values are held to 1..128 so the loop stays
            // inside the state array.
            const int stages =
                c.diffuserStages == 0 ? 32 : std::clamp (c.diffuserStages, 1, FxRackSlot::maxDiffuserStages);
            const float coefficient = slot.diffuserCoefficient;
            const auto diffuse =
                [stages, coefficient] (std::array<float, FxRackSlot::maxDiffuserStages>& states, float x)
            {
                for (int i = 0; i < stages; ++i)
                {
                    // Each stage is a first-order allpass, which shifts phase but keeps the level
                    // of every frequency. With coefficient 0.5 and zero state, an input of 1 gives
                    // 0.5 and stores 0.75; a following 0 gives 0.75 and stores -0.375. The state
                    // must be updated from the old x, before y becomes the next stage's input.
                    const float y = coefficient * x + states[(size_t) i];
                    states[(size_t) i] = flushFloat (x - coefficient * y);
                    x = y;
                }
                return x;
            };
            left = diffuse (slot.diffuserState[0], left);
            right = diffuse (slot.diffuserState[1], right);
            return;
        }

        case cleanDelayProcessor:
            // Lines served since the slot turned to the delay are taken here.
            // Until they come the delay has heard nothing, so its wet output
            // is silence, as a delay's first samples on fresh lines are.
            if (slot.delay.leftLine == nullptr && !slot.attachDelayLines())
            {
                left = 0.0f;
                right = 0.0f;
                return;
            }
            slot.delay.processSample (left, right);
            return;

        // An unknown processor number leaves the sample unchanged.
        default:
            return;
    }
}

} // namespace velmor
