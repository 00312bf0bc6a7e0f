#include "fx/algorithms/FxSlotEngine.h"

#include <algorithm>
#include <cmath>

namespace velmor
{

namespace
{
/** A modulation offset of 1 on control 0 spans the characteristic drive's whole 0..48 dB. */
constexpr float kCircuitDriveModulationDb = 48.0f;
} // namespace

void FxSlotEngine::processFuzzDrive (float& left, float& right) noexcept
{
    const auto& c = settingsCopy;
    FuzzDriveInputs in;
    in.driveDb = mainValues[0];
    in.toneHz = mainValues[1];
    in.biasPercent = mainValues[2];
    in.sagPercent = mainValues[3];
    in.lowGainDb = mainValues[4];
    in.highGainDb = mainValues[5];
    in.crossoverHz = mainValues[6];
    in.levelEnvelope = levelEnvelope;
    in.mode = c.mode;
    in.circuit = c.driveCircuit;
    in.foldVariant = c.foldVariant;
    in.compensate = c.driveCompensate;
    in.oversample = c.quality;
    if (in.circuit >= kFirstDriveCircuit)
    {
        // Only the circuit path moves the characteristic drive; its DRIVE
        // control is not read, but control 0's modulation drives the circuit.
        const float m = std::isfinite (modulationOffsets[0]) ? modulationOffsets[0] : 0.0f;
        in.circuitDriveDb =
            std::clamp (driveRamp.getNextValue() + kCircuitDriveModulationDb * m, 0.0f, kDriveCircuitMaxDriveDb);
    }
    fuzzDrive.process (left, right, in);
}

} // namespace velmor
