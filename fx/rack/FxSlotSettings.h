#pragma once

namespace velmor
{

/** Settings of one effect type inside a copy of an FX slot. */
struct FxSlotSettings
{
    float values[16] {};
    int mode = 0;
};

/** Default-initialises an array of settings records. */
inline void constructFxSlotSettingsArray (FxSlotSettings* settings, int count) noexcept
{
    for (int i = 0; i < count; ++i)
        settings[i] = FxSlotSettings {};
}

} // namespace velmor
