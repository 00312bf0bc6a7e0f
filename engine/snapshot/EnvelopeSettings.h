#pragma once

#include <cstdint>

namespace velmor
{

/** Words 10 to 14 of an envelope record; identical for every envelope. */
struct EnvelopeRecordTail
{
    bool noRetrigger = true;  ///< true when the Retrigger parameter is below 0.5
    bool loop = false;
    uint8_t reserved10[2] {};
    float amount = 0.0f;      ///< value x 0.01
    float delaySeconds = 0.0f;
    float loopSpeed = 0.0f;   ///< value x 0.01
    bool adMode = false;
    uint8_t reserved14[3] {};
};

/** The amplifier envelope ENV 1 as the snapshot stores it: fourteen 32-bit words. */
struct AmpEnvelopeSettings
{
    float attackSeconds = 0.01f;
    float decaySeconds = 0.15f;
    float sustain = 0.75f;
    float releaseSeconds = 0.25f;
    float velocityAmount = 1.0f;
    float holdSeconds = 0.0f;
    float attackCurve = 0.0f;
    float decayCurve = 0.0f;
    float releaseCurve = 0.0f;
    EnvelopeRecordTail tail {};
};

/** ENV 2 to 8 as the snapshot stores them: fourteen 32-bit words whose first
    nine are ordered differently from the amplifier envelope. */
struct EnvelopeSettings
{
    float attackSeconds = 0.01f;
    float decaySeconds = 0.25f;
    float sustain = 0.0f;
    float releaseSeconds = 0.25f;
    float holdSeconds = 0.0f;
    float attackCurve = 0.0f;
    float decayCurve = 0.0f;
    float releaseCurve = 0.0f;
    float velocity = 0.0f;
    EnvelopeRecordTail tail { true, false, {}, 1.0f, 0.0f, 0.0f, false, {} };

    /** The defaults of ENV n (2..8): attack, decay, sustain and release differ per envelope. */
    static EnvelopeSettings defaultsFor (int envelopeNumber) noexcept
    {
        EnvelopeSettings settings;

        if (envelopeNumber == 3)
        {
            settings.attackSeconds = 0.25f;
            settings.decaySeconds = 0.75f;
            settings.sustain = 0.5f;
            settings.releaseSeconds = 1.0f;
        }
        else if (envelopeNumber == 4)
        {
            settings.attackSeconds = 0.005f;
            settings.decaySeconds = 0.3f;
            settings.releaseSeconds = 0.5f;
        }

        return settings;
    }
};

static_assert (sizeof (AmpEnvelopeSettings) == 14 * 4);
static_assert (sizeof (EnvelopeSettings) == 14 * 4);

} // namespace velmor
