#include "engine/sources/ModelEngineCrosswind.h"
#include "engine/sources/ModelEngineElectric.h"
#include "engine/sources/ModelEngineEmber.h"
#include "engine/sources/ModelEngineFmOperators.h"
#include "engine/sources/ModelEngineFoundry.h"
#include "engine/sources/ModelEngineHardDigital.h"
#include "engine/sources/ModelEngineLumen.h"
#include "engine/sources/ModelEngineOvertone.h"
#include "engine/sources/ModelEnginePolyCircuit.h"
#include "engine/sources/ModelEnginePrism.h"
#include "engine/sources/ModelEngineReed.h"
#include "engine/sources/ModelEngineSteps.h"
#include "engine/sources/ModelEngineVintage.h"
#include "engine/sources/ModelEngineVoltage.h"
#include "engine/sources/OscillatorUnit.h"

namespace velmor
{

namespace
{

float finishWithDcBlockerAlone (OscillatorUnit& unit, float x, double) noexcept
{
    return blockDc (x, unit.finish.z, unit.finish.dcCoefficient);
}

/** An engine whose steps are still to come: silence, the unit untouched;
    its finishing stage is the DC blocker. */
constexpr ModelEngineSteps engineToCome{ nullptr, nullptr, &finishWithDcBlockerAlone };

} // namespace

constinit const std::array<const ModelEngineSteps*, lastModelEngine> modelEngineRows{
    &vintageEngineSteps,           // 1 "Vintage"
    &hardDigitalEngineSteps,       // 2 "Hard Digital"
    &electricEngineSteps,          // 3 "Electric"
    &fmOperatorsEngineSteps,       // 4 "FM Operators"
    &voltageEngineSteps,           // 5 "Voltage"
    &polyCircuitEngineSteps,       // 6 "Poly Circuit"
    &reedEngineSteps,              // 7 "Reed"
    &emberEngineSteps,             // 8 "Ember"
    &crosswindEngineSteps,         // 9 "Crosswind"
    &foundryEngineSteps,           // 10 "Foundry"
    &prismEngineSteps,             // 11 "Prism"
    &lumenArchitectureEngineSteps, // 12 "Lumen"
    &overtoneEngineSteps,          // 13 "Overtone"
};

} // namespace velmor
