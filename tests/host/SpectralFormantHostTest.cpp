// Spectral / Formant in a slot of the built Velmora.vst3: "Spectral Freeze"
// with HOLD on keeps a held note sounding after its note-off, measured from
// the rendered audio.

#include "HostedSlotFixture.h"

namespace
{

constexpr int spectralFormantCode = 23; // slot type codes are the effect type plus one
constexpr int noteA3 = 57;

class HostedSpectralFormant : public hosttest::HostedSlot
{
protected:
    void SetUp() override
    {
        loadSlot (spectralFormantCode);
        set ("FX Slot 1 Spectral / Formant Mode", 0.0f); // "Spectral Freeze"
    }

    /** A second of held A3, then three seconds after its note-off. */
    std::pair<hosttest::Recording, hosttest::Recording> noteAndTail()
    {
        prepare(); // the slot starts from the controls just set
        auto held = play (noteA3, 1.0);
        auto tail = release (noteA3, 3.0);
        return { std::move (held), std::move (tail) };
    }
};

TEST_F (HostedSpectralFormant, HoldKeepsTheNoteSoundingAtASteadyLevelAfterItsNoteOff)
{
    set ("FX Slot 1 Spectral / Formant HOLD", 1.0f);
    const auto [held, tail] = noteAndTail();
    const double whileHeld = rms (held, 0.5, 1.0);
    const double at1s = rms (tail, 0.75, 1.25);
    const double at2s = rms (tail, 1.75, 2.25);
    ASSERT_GT (whileHeld, 1.0e-3);
    EXPECT_GT (at2s, 0.25 * whileHeld) << "the frozen spectrum still sounds 2 s after the note-off";
    EXPECT_NEAR (20.0 * std::log10 (at2s / at1s), 0.0, 1.0) << "at a steady level";
}

TEST_F (HostedSpectralFormant, WithoutHoldTheNoteEndsWithItsRelease)
{
    set ("FX Slot 1 Spectral / Formant HOLD", 0.0f);
    const auto [held, tail] = noteAndTail();
    ASSERT_GT (rms (held, 0.5, 1.0), 1.0e-3);
    EXPECT_LT (rms (tail, 1.75, 2.25), 1.0e-5);
}

} // namespace
