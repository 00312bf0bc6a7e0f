#pragma once

#include "parameters/ParameterLayoutBuilder.h"

namespace velmor::catalogue
{

// The parameter families in layout order. Each generation of the layout only
// appends behind the families before it; no family ever moves.

/** Sources, filters 1 and 2, envelopes, legacy effects, sequencer and modulation routes. */
void addFirstGenerationParameters (AdderContext& context);
/** LFO and envelope extensions, MSEG points, MIDI input, filter models, FX slots 1 to 8. */
void addModulatorAndSlotExtensionParameters (AdderContext& context);
/** FX modulation targets, slot effect controls, home controls and branded effects. */
void addFxTargetAndBrandedEffectParameters (AdderContext& context);
/** FX type controls of slots 1 to 8, then their copies for slots 9 to 16. */
void addFxTypeControlParameters (AdderContext& context);
/** Slot hold and quality, FX bus, custom scenes, finish stage, FM operators, envelopes, vector motion. */
void addSceneFinishAndFmParameters (AdderContext& context);
/** FX type details, engine details, filter circuits and source architectures. */
void addDetailCircuitAndArchitectureParameters (AdderContext& context);
/** Source warps, audio graph, FX slot processors and extra LFOs. */
void addWarpGraphAndProcessorParameters (AdderContext& context);
/** Tone filter, overtone, wave circuit, exciters and FX circuits. */
void addToneOvertoneAndCircuitParameters (AdderContext& context);
/** Envelopes 5 to 8, MSEGs 3 and 4, expanded routes, signed levels and synthesis cores. */
void addExtendedModulatorGeneration (AdderContext& context);
/** Engine-set effect slots and spectrum circuits. */
void addEngineSetEffectParameters (AdderContext& context);
/** Tap and echo effect slots, steep split, glide and vector motion. */
void addTapEchoGlideAndMotionParameters (AdderContext& context);
/** Transfer shapes, vector samples, spectral mask, ring and formant circuits. */
void addTransferShapeAndSpectralParameters (AdderContext& context);
/** Late contour, noise, graphic and overtone families. */
void addLateContourAndNoiseParameters (AdderContext& context);
/** Filter 3 and 4 clones and the layout's last families. */
void addFilterCloneAndFinalParameters (AdderContext& context);

} // namespace velmor::catalogue
