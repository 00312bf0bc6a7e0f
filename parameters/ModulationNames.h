#pragma once

// The naming tables of the modulation matrix: sources, synth destinations with
// their parameter-id index, and FX destinations.
#include "parameters/FxModulationDestinations.h"
#include "parameters/ModulationDestinations.h"
#include "parameters/ModulationSources.h"
