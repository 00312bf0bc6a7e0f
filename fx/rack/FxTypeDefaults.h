#pragma once

#include "engine/snapshot/FxRackConfiguration.h"
#include "fx/rack/FxSlotSettings.h"

#include <array>
#include <cstdint>

namespace velmor
{

/** Number of catalogue types with a settings record of their own: 14..31 and
    33..56 (the convolution reverb, 32, keeps its state in the impulse). */
inline constexpr int kFxTypeDefaultCount = 42;

/** The defaults of one type in one mode: the settings record plus the slot's
    wet mix and output gain, as the processor writes them into a slot's
    parameters when an effect is added, put in by a factory variation or reset. */
struct FxTypeVariantDefaults
{
    FxSlotSettings settings{};
    float mixPercent = 100.0f;
    float outputDb = 0.0f;
};

/** The 42 per-type default records: record i holds type 14 + i for i = 0..17
    and type 15 + i for i = 18..41. Filled once by a start-up initialiser from
    the catalogue (main and detail control defaults, mode 0) and read-only
    afterwards. */
extern std::array<FxSlotSettings, kFxTypeDefaultCount> fxTypeDefaultTable;

/** Fills fxTypeDefaultTable from the catalogue and returns its address. Called
    once at start-up, before any processor exists; not for the audio thread. */
FxSlotSettings* buildFxTypeDefaultTable() noexcept;

/** The default table, built on first use if the start-up initialiser has not
    run yet (a use from another start-up initialiser). Any thread. */
const std::array<FxSlotSettings, kFxTypeDefaultCount>& getFxTypeDefaultTable() noexcept;

/** Index of a type's record in the default table and in FxSlotConfig::settings,
    or -1 for a type without one (32, and anything outside 14..56). */
int fxTypeDefaultIndex (int typeId) noexcept;

/** The default record of a type, or null for a type without one. Any thread. */
const FxSlotSettings* getFxTypeDefaults (int typeId) noexcept;

/** Copies the 42 default records into a slot configuration, so that every
    type the slot may switch to starts from its catalogue defaults.
    Allocation-free; any thread. */
void applyFxTypeDefaultTable (FxSlotConfig& slot) noexcept;

/** The defaults of a type (clamped by the catalogue to 14..56) in a variant
    (clamped to the type's modes), with the per-mode values of the catalogue
    types and the engine-set positions of types 34..56; `highQuality` is set.
    Pure; message thread (the slot editor and the edit operations). */
FxTypeVariantDefaults getFxTypeVariantDefaults (int typeId, int32_t variant) noexcept;

} // namespace velmor
