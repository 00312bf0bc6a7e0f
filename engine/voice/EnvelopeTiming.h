#pragma once

namespace velmor
{

/** The tempo-synced length of an envelope time: the time picks one of 47
    beat lengths (0.75/256 beat up to 128 beats, each octave as triplet, 0.75
    and 1) on the 32-second time law, and the tempo (non-finite: 120, clamped
    10..1000 BPM) turns it into seconds. A non-finite or non-positive time
    gives 0. Pure; any thread. */
float envelopeSyncSeconds (float timeSeconds, double tempoBpm) noexcept;

/** A time modulation of m octaves: 2^m x time, clamped to 0..60 s. */
float modulatedEnvelopeTime (float timeSeconds, float octaves) noexcept;

/** A sustain offset on the square-root law: (clamp(sqrt(s) + offset, 0, 1))^2. */
float contouredSustain (float sustain, float offset) noexcept;

/** A contour offset on a time law: the 32-second fifth-power law of the
    vector time switch, otherwise the 20-second fourth-power law. */
float contouredEnvelopeTime (float timeSeconds, float contour, bool vectorTimeLaw) noexcept;

/** The global duration scale of ENV 1..4: 100^(clamp(p, 0, 1) - 0.5), so 0.1 at
    0, 1 at 0.5 and 10 at 1. */
float envelopeDurationScale (float position) noexcept;

} // namespace velmor
