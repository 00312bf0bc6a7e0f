/*
 * Hands note and settings data to the sample players of a voice's units: the zones picked for a
 * note, the start of the release clocks and the envelope override. Units without a sample player
 * are passed over.
 */
#include "engine/voice/Voice.h"

namespace velmor
{

void Voice::selectZoneSequences() noexcept
{
    for (int s = 0; s < sourceCount; ++s)
    {
        auto& units = sourceUnits (s);
        const auto& first = units[0];
        const auto* data = first.sampleData();
        if (first.engineId() != 0 || data == nullptr || !data->isZoneInstrument())
            continue;

        // Picked once per source, so its units share one selection; without sequences or choke
        // groups the default one replaces that of an earlier note.
        ZoneSelection selection;
        if (data->hasSequences || data->hasChokeGroups)
            zoneSequences[static_cast<size_t> (s)].selectForNote (
                selection, *data, note, first.velocity, first.frequency);

        for (auto& unit : units)
            if (auto* player = unit.samplePlayerState())
            {
                player->zone.selection = selection;
                player->zone.zonesChanged = true;
            }
    }
}

void Voice::startZoneReleases() noexcept
{
    // A negative clock means not yet started, so a second call leaves a running clock alone.
    for (int s = 0; s < sourceCount; ++s)
        for (auto& unit : sourceUnits (s))
            if (auto* player = unit.samplePlayerState(); player != nullptr && player->zone.releaseClock < 0.0)
                player->zone.releaseClock = 0.0;
}

void Voice::applyZoneEnvelopeOverride (int source, const SourceBlock& block) noexcept
{
    ZoneEnvelopeOverride contour;
    contour.active = block.sampleEnvelope;
    contour.attack = block.sampleAttackSeconds;
    contour.decay = block.sampleDecaySeconds;
    contour.sustain = block.sampleSustain;
    contour.release = block.sampleReleaseSeconds;

    for (auto& unit : sourceUnits (source))
        if (auto* player = unit.samplePlayerState())
            player->zone.envelopeOverride = contour;
}

} // namespace velmor
