#include "engine/sources/OscillatorUnit.h"

#include <algorithm>
#include <cmath>

namespace velmor
{

void OscillatorUnit::prepare (double rate, const WavetableBank* newBank, double newReferenceRate) noexcept
{
    sampleRate = std::max (1.0, rate);
    referenceRate = newReferenceRate;
    const double compareRate = newReferenceRate > 0.0 ? newReferenceRate : sampleRate;
    internalFactor = sampleRate > 3.0 * compareRate ? 2 : 1;
    bank = newBank;
}

void OscillatorUnit::resetAtPhase (double newPhase) noexcept
{
    noteActive = false;
    phase = std::isfinite (newPhase) ? newPhase - std::floor (newPhase) : 0.0;
}

void OscillatorUnit::setSeed (uint32_t newSeed) noexcept
{
    seed = std::max (1u, newSeed);
}

void OscillatorUnit::clearNoteState() noexcept
{
    noteActive = false;
    modOffset1 = modOffset2 = 0.0f;
}

void OscillatorUnit::updateModulatedValues() noexcept
{
    modulatedValue1 = std::clamp (baseOffset1 + modOffset1, 0.0f, 1.0f);
    modulatedValue2 = std::clamp (baseOffset2 + modOffset2, 0.0f, 12.0f);
}

void OscillatorUnit::applyModelSettings (const SourceBlock&, const FmOperatorBankSettings&) noexcept
{
    // The source models take their settings here once they exist.
}

} // namespace velmor
