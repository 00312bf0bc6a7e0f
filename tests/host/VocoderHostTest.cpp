// The Vocoder in a slot of the built Velmora.vst3: with "Aux 1" as its
// modulator it stays silent while nothing reaches that bus, and with its own
// input as modulator it vocodes a held note onto the note's partials.

#include "HostedSlotFixture.h"

#include "fx/rack/EngineSetFxDescriptors.h"

namespace
{

constexpr int vocoderCode = 57; // slot type codes are the effect type plus one
constexpr int vocoderType = 56;
constexpr int modulatorControl = 10;
constexpr int noteA3 = 57;
constexpr double a3Hz = 220.0;

class HostedVocoder : public hosttest::HostedSlot
{
protected:
    void SetUp() override
    {
        loadSlot (vocoderCode);
        set ("FX Slot 1 Vocoder Mode", 0.0f); // "Modern"
    }

    /** The vocoder's slot parameters hold 0..1 positions of the control's range. */
    void setModulator (float source)
    {
        const auto row = velmor::describeEngineSetFx (vocoderType, 0).rows[modulatorControl];
        set ("FX Slot 1 Vocoder MODULATOR", row.convertTo0to1 (source));
        prepare(); // the slot starts on the new source instead of gliding to it
    }
};

TEST_F (HostedVocoder, AnAux1ModulatorIsSilentWhileNothingReachesTheBus)
{
    setModulator (1.0f);
    const auto held = play (noteA3, 1.0);
    release (noteA3, 0.5);
    EXPECT_EQ (peak (held), 0.0f);
}

TEST_F (HostedVocoder, ItsOwnInputAsModulatorVocodesTheNoteOntoItsPartials)
{
    setModulator (0.0f);
    const auto held = play (noteA3, 1.0);
    release (noteA3, 0.5);
    const double partials = levelAt (held, 0.3, 1.0, a3Hz) + levelAt (held, 0.3, 1.0, 2.0 * a3Hz);
    const double between = levelAt (held, 0.3, 1.0, 1.5 * a3Hz) + levelAt (held, 0.3, 1.0, 2.5 * a3Hz);
    EXPECT_GT (rms (held, 0.3, 1.0), 1.0e-3);
    EXPECT_GT (partials, 30.0 * between);
}

} // namespace
