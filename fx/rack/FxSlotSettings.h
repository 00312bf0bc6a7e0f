#pragma once

#include "engine/snapshot/FxSlotSettingsRecord.h"
