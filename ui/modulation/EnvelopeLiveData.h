#pragma once

namespace velmor
{
struct EngineDisplaySnapshot;
}
class VelmoraEnvelopeActivity;

namespace velmor::ui
{
/** Envelope e's (0..7: ENV 1 / AMP .. ENV 8) live record in the display
    snapshot, words 4 + 3e to 6 + 3e, held in range: level and progress 0..1
    (non-finite reads 0), stage 0..6 (anything else reads 0, idle). */
struct EnvelopeLiveRecord
{
    float level = 0.0f;
    float progress = 0.0f;
    int stage = 0;
};
EnvelopeLiveRecord envelopeLiveRecord (const EngineDisplaySnapshot& snapshot, int envelope) noexcept;

/** Whether the snapshot carries a sounding voice (word 0 above 0). */
bool snapshotHasVoice (const EngineDisplaySnapshot& snapshot) noexcept;

/** Writes a strip's members; repaints and returns true when the stage or the
    active flag changed, or the level or progress moved by more than `step`. */
bool applyEnvelopeActivity (VelmoraEnvelopeActivity& strip,
                            const EnvelopeLiveRecord& record,
                            bool active,
                            float step);
} // namespace velmor::ui
