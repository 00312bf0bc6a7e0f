#pragma once

#include "presets/VelmoraPresetManager.h"
#include "processor/VelmoraAudioProcessor.h"

namespace velmor::test
{

/** Puts the processor back on the layout's plain sound: its initial values
    without the routing defaults and macro templates that shape the start-up
    sound. Tests of one mechanism (a voice's signal path, a route slot, a
    snapshot field) start from this route-free sound; the start-up sound
    itself is pinned by the processor's render regressions. */
inline void restoreLayoutSound (VelmoraAudioProcessor& processor)
{
    processor.getPresetManager().resetStateForLoad();
    processor.writeInitialValues();
}

} // namespace velmor::test
