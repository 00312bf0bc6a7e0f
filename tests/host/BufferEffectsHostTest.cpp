// The buffer effects in a slot of the built Velmora.vst3, measured from the
// rendered audio: Tap Field's repeats of a short note, the partials Tuned
// Resonance rings on after one, and "Buffer Freeze" holding a note past its
// note-off.

#include "HostedSlotFixture.h"

#include <utility>

namespace
{

// Slot type codes are the effect type plus one.
constexpr int granularGlitchCode = 22;
constexpr int tunedResonanceCode = 31;
constexpr int tapFieldCode = 32;

constexpr int noteA3 = 57;
constexpr double a3Hz = 220.0;

/** A recording with its tail appended. */
hosttest::Recording joined (hosttest::Recording first, const hosttest::Recording& second)
{
    first.left.insert (first.left.end(), second.left.begin(), second.left.end());
    first.right.insert (first.right.end(), second.right.begin(), second.right.end());
    return first;
}

/** A plucked note: no attack, a short release, so its repeats stand apart. */
class HostedBufferEffect : public hosttest::HostedSlot
{
protected:
    void shortEnvelope()
    {
        set ("Amp Attack", 0.0f);
        set ("Amp Release", 5.0f);
    }

    /** The note held for `heldSeconds`, then `tailSeconds` after its note-off. */
    hosttest::Recording shortNote (int note, double heldSeconds, double tailSeconds)
    {
        prepare(); // the slot starts from the controls just set
        auto held = play (note, heldSeconds);
        return joined (std::move (held), release (note, tailSeconds));
    }

    /** The strongest magnitude of the left channel within halfWidthHz of hz, scanned in 0.25 Hz steps. */
    static std::pair<double, double>
    strongestNear (const hosttest::Recording& r, double fromSeconds, double toSeconds, double hz, double halfWidthHz)
    {
        constexpr double stepHz = 0.25;
        double bestHz = hz, best = -1.0;
        for (double f = hz - halfWidthHz; f <= hz + halfWidthHz; f += stepHz)
            if (const double m = levelAt (r, fromSeconds, toSeconds, f); m > best)
                best = m, bestHz = f;
        return { bestHz, best };
    }
};

// ---------------------------------------------------------------------------
// Tap Field: four taps over 600 ms, evenly spaced, put the note at 0, 200,
// 400 and 600 ms; with no feedback nothing follows the last.

class HostedTapField : public HostedBufferEffect
{
protected:
    void SetUp() override
    {
        loadSlot (tapFieldCode);
        shortEnvelope();
        const std::pair<const char*, float> controls[] = {
            { "Mode", 0.0f }, // "Free Spacing"
            { "TAPS", 4.0f },      { "LENGTH", 600.0f },   { "SPACING", 0.0f }, { "FEEDBACK", 0.0f },
            { "DIFFUSION", 0.0f }, { "SPREAD", 0.0f },     { "TAPER", 0.0f },   { "PREDELAY", 0.0f },
            { "SWELL", 0.0f },     { "CHOP DEPTH", 0.0f }, { "DUCK", 0.0f },    { "WIDTH", 0.0f },
            { "TONE", 20000.0f },
        };
        for (const auto& [name, value] : controls)
            set (juce::String ("FX Slot 1 Tap Field ") + name, value);
    }

    /** The first sample from `from` on whose magnitude reaches `threshold`, or -1. */
    static int firstAbove (const std::vector<float>& x, int from, int to, float threshold)
    {
        for (int i = std::max (0, from); i < std::min (to, (int) x.size()); ++i)
            if (std::abs (x[(size_t) i]) >= threshold)
                return i;
        return -1;
    }
};

TEST_F (HostedTapField, RepeatsAShortNoteAtEachTapAndThenFallsSilent)
{
    const auto sound = shortNote (noteA3, 0.03, 1.2);
    const float threshold = 0.1f * peak (sound);
    ASSERT_GT (threshold, 1.0e-3f);

    const int first = firstAbove (sound.left, 0, samples (0.1), threshold);
    ASSERT_GE (first, 0) << "the tap at 0 ms plays the note itself";

    const int onsetTolerance = samples (0.002);
    const int quietBefore = samples (0.05); // each repeat follows 50 ms of quiet
    for (const int ms : { 200, 400, 600 })
    {
        const int expected = first + samples (ms * 0.001);
        const int found = firstAbove (sound.left, expected - quietBefore, expected + quietBefore, threshold);
        ASSERT_GE (found, 0) << "a repeat near " << ms << " ms";
        EXPECT_LE (std::abs (found - expected), onsetTolerance)
            << "repeat at " << ms << " ms starts " << (found - first) * 1000.0 / sampleRate << " ms after the note";
    }

    const double lastRepeatEnd = (first + samples (0.7)) / sampleRate;
    EXPECT_LT (rms (sound, lastRepeatEnd, lastRepeatEnd + 0.3), 1.0e-5) << "no feedback: nothing after the last tap";
}

// ---------------------------------------------------------------------------
// Tuned Resonance: one voice on ROOT 57 rings after a short A3; the other
// three keep their intervals (a fifth, an octave, an octave and a sixth) at
// -60 dB. The tail is measured from a quarter second after the note-off for
// a second.

class HostedTunedResonance : public HostedBufferEffect
{
protected:
    static constexpr double tailFrom = 0.35, tailTo = 1.35; // seconds into the recording
    static constexpr double searchHalfWidthHz = 10.0;       // a partial further off peaks at the edge

    void SetUp() override
    {
        loadSlot (tunedResonanceCode);
        shortEnvelope();
        const std::pair<const char*, float> controls[] = {
            { "ROOT", 57.0f },     { "RESONANCE", 98.0f }, { "DECAY", 4.0f },       { "TIME", 500.0f },
            { "RHYTHM", 0.0f },    { "FEEDBACK", 0.0f },   { "DAMPING", 18000.0f }, { "WIDTH", 0.0f },
            { "DIFFUSION", 0.0f }, { "VOICE 1", 0.0f },
        };
        for (const auto& [name, value] : controls)
            set (juce::String ("FX Slot 1 Tuned Resonance ") + name, value);
        // "VOICE 2" .. "VOICE 4" name both a voice's interval and, second, its level.
        for (const char* voice : { "VOICE 2", "VOICE 3", "VOICE 4" })
            set (juce::String ("FX Slot 1 Tuned Resonance ") + voice, -60.0f, 1);
    }

    hosttest::Recording ring (int mode)
    {
        set ("FX Slot 1 Tuned Resonance Mode", (float) mode);
        return shortNote (noteA3, 0.1, 1.3);
    }
};

TEST_F (HostedTunedResonance, HarmonicRingsOnMultiplesOfTheRoot)
{
    const auto sound = ring (0);
    ASSERT_GT (rms (sound, tailFrom, tailTo), 1.0e-3) << "the resonator rings on after the note";

    for (int k = 1; k <= 4; ++k)
    {
        const double hz = k * a3Hz;
        const auto [foundHz, level] = strongestNear (sound, tailFrom, tailTo, hz, searchHalfWidthHz);
        EXPECT_NEAR (foundHz, hz, 0.005 * hz) << "partial " << k;
        // Between the partials (330 Hz: the quiet fifth among them) the ring holds nothing of note.
        EXPECT_GT (level, 30.0 * levelAt (sound, tailFrom, tailTo, hz + 0.5 * a3Hz)) << "partial " << k;
    }
}

TEST_F (HostedTunedResonance, HollowRingsOnOddHarmonicsOnly)
{
    const auto sound = ring (1); // "Hollow"
    ASSERT_GT (rms (sound, tailFrom, tailTo), 1.0e-3);

    const auto [hz660, level660] = strongestNear (sound, tailFrom, tailTo, 3.0 * a3Hz, searchHalfWidthHz);
    const auto [hz440, level440] = strongestNear (sound, tailFrom, tailTo, 2.0 * a3Hz, searchHalfWidthHz);
    EXPECT_NEAR (hz660, 3.0 * a3Hz, 0.005 * 3.0 * a3Hz);
    EXPECT_LT (20.0 * std::log10 (level440 / level660), -20.0) << "440 Hz against 660 Hz";
}

// ---------------------------------------------------------------------------
// Granular / Glitch "Buffer Freeze": HOLD switched on before the note waits
// for the note to fill the buffer, then loops it after the note-off.

class HostedBufferFreeze : public HostedBufferEffect
{
protected:
    void SetUp() override
    {
        loadSlot (granularGlitchCode);
        const std::pair<const char*, float> controls[] = {
            { "Mode", 5.0f }, // "Buffer Freeze"
            { "SIZE", 160.0f },
            { "PITCH", 0.0f },
            { "FEEDBACK", 0.0f },
        };
        for (const auto& [name, value] : controls)
            set (juce::String ("FX Slot 1 Granular / Glitch ") + name, value);
    }
};

TEST_F (HostedBufferFreeze, HoldKeepsTheNoteSoundingAfterItsNoteOff)
{
    set ("FX Slot 1 Granular / Glitch HOLD", 1.0f);
    const auto sound = shortNote (noteA3, 1.0, 3.0);
    const double whileHeld = rms (sound, 0.5, 1.0);
    ASSERT_GT (whileHeld, 1.0e-3);
    EXPECT_GT (rms (sound, 2.75, 3.25), 0.25 * whileHeld) << "the frozen slice still sounds 2 s after the note-off";
}

TEST_F (HostedBufferFreeze, WithoutHoldTheNoteEndsAfterItsLastSlice)
{
    set ("FX Slot 1 Granular / Glitch HOLD", 0.0f);
    const auto sound = shortNote (noteA3, 1.0, 3.0);
    ASSERT_GT (rms (sound, 0.5, 1.0), 1.0e-3);
    EXPECT_LT (rms (sound, 2.75, 3.25), 1.0e-5);
}

} // namespace
