// The Vocoder in a slot of the built Velmora.vst3: with "Aux 1" as its
// modulator it stays silent while nothing reaches that bus, vocodes a noise
// carrier with a tone the voice's audio routing sends only to Aux 1, and
// with its own input as modulator it vocodes a held note onto its partials.

#include "HostedSlotFixture.h"

#include "fx/rack/EngineSetFxDescriptors.h"

#include <cmath>
#include <utility>

namespace
{

constexpr int vocoderCode = 57; // slot type codes are the effect type plus one
constexpr int vocoderType = 56;
constexpr int formantControl = 1;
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

    void setFormant (float semitones)
    {
        const auto row = velmor::describeEngineSetFx (vocoderType, 0).rows[formantControl];
        set ("FX Slot 1 Vocoder FORMANT", row.convertTo0to1 (semitones));
    }

    /** Mean power per frequency of the left channel over the third of an
        octave around hz, between two times: a noise-like render needs many
        frequencies, not one, for a steady reading. */
    static double thirdOctavePower (const hosttest::Recording& r, double fromSeconds, double toSeconds, double hz)
    {
        constexpr int points = 16;
        double sum = 0.0;
        for (int k = 0; k < points; ++k)
        {
            const double f = hz * std::pow (2.0, (k - (points - 1) * 0.5) / (points - 1) / 3.0);
            const double m = levelAt (r, fromSeconds, toSeconds, f);
            sum += m * m;
        }
        return sum / points;
    }
};

TEST_F (HostedVocoder, AnAux1ModulatorIsSilentWhileNothingReachesTheBus)
{
    setModulator (1.0f);
    const auto held = play (noteA3, 1.0);
    release (noteA3, 0.5);
    EXPECT_EQ (peak (held), 0.0f);
}

/** The voice's routing sends the sub oscillator, a sine, only to Aux 1 and
    the noise on its main path, the oscillators off: the slot's input is the
    noise alone (the carrier), its modulator a tone nothing else hears. The vocoded
    carrier gathers around the tone, far above what it leaves two octaves
    higher; FORMANT +12 moves the carrier bands, and the energy with them,
    an octave up. */
TEST_F (HostedVocoder, AToneRoutedOnlyToAux1ShapesTheCarrierByItsPartials)
{
    constexpr int noteA4 = 69;
    constexpr double subHz = 220.0; // the sub an octave under the note
    set ("Independent Audio Routing", 1.0f);
    set ("Audio Node 4 Destination", 3.0f); // the sub: "Bus 1"
    set ("Sub Enabled", 1.0f);
    set ("Sub Waveform", 0.0f); // "Sine"
    set ("Sub Octave", 0.0f);   // "-1"
    set ("Sub Level", 0.0f);
    set ("Noise Enabled", 1.0f);
    set ("Noise Level", -6.0f);
    setModulator (1.0f);

    /** Power at the tone and an octave above it, for a FORMANT setting. */
    struct Bands
    {
        double tone, octaveUp;
    };
    const auto render = [this] (float formant, double aboveFactor)
    {
        setFormant (formant);
        prepare();
        const auto held = play (noteA4, 1.0);
        release (noteA4, 0.5);
        EXPECT_GT (rms (held, 0.3, 1.0), 1.0e-3) << "FORMANT " << formant;
        const double centre = formant > 0.0f ? 2.0 * subHz : subHz;
        EXPECT_GT (thirdOctavePower (held, 0.3, 1.0, centre),
                   10.0 * thirdOctavePower (held, 0.3, 1.0, aboveFactor * centre))
            << "FORMANT " << formant;
        return Bands{ thirdOctavePower (held, 0.3, 1.0, subHz), thirdOctavePower (held, 0.3, 1.0, 2.0 * subHz) };
    };
    const auto plain = render (0.0f, 4.0);
    const auto shifted = render (12.0f, 4.0);
    EXPECT_GT (plain.tone, 3.0 * shifted.tone) << "FORMANT +12 takes the energy away from the tone";
    EXPECT_GT (shifted.octaveUp, 3.0 * shifted.tone) << "and puts it an octave up";

    // With the sub on the main path too, nothing reaches Aux 1: the vocoder gives nothing.
    set ("Audio Node 4 Destination", 0.0f);
    setFormant (0.0f);
    prepare();
    const auto unrouted = play (noteA4, 1.0);
    release (noteA4, 0.5);
    EXPECT_EQ (peak (unrouted), 0.0f);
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
