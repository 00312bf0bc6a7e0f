/*
 * Fills an audition slot with finished audio, taken either from an OscillatorUnit local to the
 * call or from one zone of an instrument read frame by frame. Each render shapes its frames with
 * the same linear fades and records in the slot how many frames and channels are valid. The note
 * and zone renders then hand the slot to normalise, which relies on those two fields, so they must
 * be set first. The wavetable sweep applies its own gain instead. The functions share no changing
 * state beyond the slot passed in.
 */
#include "processor/AuditionRenders.h"

#include "engine/sources/OscillatorUnit.h"
#include "engine/sources/ZoneInstrumentPlayer.h"

#include <algorithm>
#include <cmath>

namespace velmor::audition
{

namespace
{

using Slot = VelmoraAuditionStore::Slot;

constexpr int slotFrames = VelmoraAuditionStore::slotFrames;
constexpr int lastFrame = slotFrames - 1;
constexpr double renderRateHz = VelmoraAuditionStore::renderRateHz;

/** C3: 440 Hz, 1.75 octaves down. */
const double wavetableSweepHz = 440.0 * std::pow (2.0, -1.75);
constexpr float wavetableFadeInFrames = 960.0f;
constexpr float wavetableFadeOutFrames = 2400.0f;
constexpr float wavetableLevel = 0.125f;

constexpr float noteFadeInFrames = 48.0f;    ///< 1 ms
constexpr float noteFadeOutFrames = 2400.0f; ///< 50 ms
constexpr float zoneFadeOutFrames = 480.0f;  ///< 10 ms

constexpr float silentPeak = 1.0e-7f;
constexpr int loudnessWindowFrames = 19200; ///< 0.4 s
constexpr double maximumNormaliseGain = 16.0;
constexpr double targetPeak = 0.35;
constexpr double targetRms = 0.089;
constexpr double rmsFloor = 1.0e-7;

/** A linear fade-in over `in` frames and a fade-out that reaches 0 at `last`. */
float fades (int i, int last, float in, float out) noexcept
{
    // The two ramps are multiplied, so they may overlap in a short sound. Frame 24 of a 48-frame
    // fade-in gives 0.5; frame 0 and frame `last` both give 0, which makes a one-frame sound
    // silent.
    return std::min (1.0f, static_cast<float> (last - i) / out) * std::min (1.0f, static_cast<float> (i) / in);
}

double noteFrequency (int note) noexcept
{
    // Dividing by 12.0 keeps the fraction of an octave: note 48 gives 440 x 2^(-21/12), about
    // 130.8 Hz, the same pitch as the wavetable sweep.
    return 440.0 * std::pow (2.0, (note - 69) / 12.0);
}

} // namespace

void renderWavetable (const WavetableBank& bank, Slot& slot) noexcept
{
    OscillatorUnit unit;
    unit.prepare (renderRateHz, &bank, 0.0);
    unit.setFrequency (wavetableSweepHz);

    float peak = 0.0f;
    for (int i = 0; i < slotFrames; ++i)
    {
        // Dividing by lastFrame rather than slotFrames makes the final frame land exactly on
        // position 1.
        const float position = static_cast<float> (i) / static_cast<float> (lastFrame);
        const float sample = unit.renderSample (position, 0.0, 0, 0.0f, 0.0f, 0, 0.0f, false) *
                             fades (i, lastFrame, wavetableFadeInFrames, wavetableFadeOutFrames);
        // An infinite sample would make the peak infinite and the gain 0, muting the whole sweep,
        // so it is zeroed before the peak is taken.
        slot.left[(size_t) i] = std::isfinite (sample) ? sample : 0.0f;
        peak = std::max (peak, std::abs (slot.left[(size_t) i]));
    }

    // Only peaks above 1 are pulled down: a peak of 2 ends at 0.125, while a peak of 0.5 ends at
    // 0.0625, so quiet tables stay quieter.
    const float gain = wavetableLevel / std::max (peak, 1.0f);
    for (int i = 0; i < slotFrames; ++i)
        slot.left[(size_t) i] *= gain;

    slot.stereo = false;
    slot.frameCount = slotFrames;
}

void renderSourceNote (const WavetableBank& bank, int note, int velocity, Slot& slot) noexcept
{
    note = std::clamp (note, 0, 127);
    velocity = std::clamp (velocity, 1, 127);

    OscillatorUnit unit;
    unit.prepare (renderRateHz, &bank, 0.0);
    unit.setFrequency (noteFrequency (note));
    unit.setNoteAndVelocity (static_cast<float> (velocity) / 127.0f, false, note);
    unit.startNote (true);

    for (int i = 0; i < slotFrames; ++i)
    {
        const float mid = unit.renderSample (0.0f, 0.0, 0, 0.0f, 0.0f, 0, 0.0f, false);
        const float side = unit.sideSample();
        const float envelope = fades (i, lastFrame, noteFadeInFrames, noteFadeOutFrames);
        // With mid 0.5 and side 0.2, left becomes 0.7 and right 0.3 before the fade.
        const float left = (mid + side) * envelope;
        const float right = (mid - side) * envelope;
        slot.left[(size_t) i] = std::isfinite (left) ? left : 0.0f;
        slot.right[(size_t) i] = std::isfinite (right) ? right : 0.0f;
    }

    slot.stereo = true;
    slot.frameCount = slotFrames;
    normalise (slot);
}

bool hasZone (const SamplePlaybackData& instrument, int zone) noexcept
{
    return zone >= 0 && zone < static_cast<int> (instrument.zones.size());
}

void renderInstrumentZone (const SamplePlaybackData& instrument, int zoneIndex, Slot& slot) noexcept
{
    const auto& zone = instrument.zones[(size_t) zoneIndex];
    slot.stereo = true;
    // Set before the rate check, so the early return leaves an empty slot.
    slot.frameCount = 0;

    // A zone that cannot be stepped through (a rate not above 0, or not a
    // number) is silent, as the instrument player plays it.
    const double step = zone.rate / renderRateHz;
    // The negated comparison also catches NaN, which `step <= 0.0` would let through.
    if (!(step > 0.0) || !std::isfinite (step))
        return;

    int written = 0;
    double position = zone.first;

    if (zone.loopStart < zone.loopEnd)
    {
        const double loopLength = static_cast<double> (zone.loopEnd) - zone.loopStart;
        bool looped = false;
        for (; written < slotFrames; ++written)
        {
            float left = 0.0f;
            float right = 0.0f;
            readZoneFrame (instrument, zone, position, looped, left, right);
            const float envelope = fades (written, lastFrame, noteFadeInFrames, zoneFadeOutFrames);
            slot.left[(size_t) written] = left * envelope;
            slot.right[(size_t) written] = right * envelope;

            position += step;
            if (position >= zone.loopEnd)
            {
                // The overshoot is carried into the loop to keep its timing, and fmod handles a
                // step longer than the loop. With a loop from 100 to 110, position 112.5 becomes
                // 102.5 and 125 becomes 105.
                position = zone.loopStart + std::fmod (position - zone.loopEnd, loopLength);
                looped = true;
            }
        }
    }
    else
    {
        const double span = std::ceil ((static_cast<double> (zone.end) - zone.first) / step);
        // Clamping as a double comes before the cast, so a huge span cannot overflow int and an
        // end before `first` gives 0 frames. A 100-frame zone at step 1.5 gives 67 frames, the
        // last read at 99.
        const int count = static_cast<int> (std::clamp (span, 0.0, static_cast<double> (slotFrames)));
        for (; written < count; ++written)
        {
            float left = 0.0f;
            float right = 0.0f;
            readZoneFrame (instrument, zone, position, false, left, right);
            const float envelope = fades (written, count - 1, noteFadeInFrames, zoneFadeOutFrames);
            slot.left[(size_t) written] = left * envelope;
            slot.right[(size_t) written] = right * envelope;
            position += step;
        }
    }

    slot.frameCount = written;
    normalise (slot);
}

void normalise (Slot& slot) noexcept
{
    const int frames = std::min (slot.frameCount, slotFrames);
    if (frames <= 0)
        return;

    const float* left = slot.left.data();
    // A mono slot reads left twice, so the halved sum below equals left squared and both layouts
    // are measured alike.
    const float* right = slot.stereo ? slot.right.data() : slot.left.data();

    float peak = 0.0f;
    double loudestWindow = 0.0;
    for (int start = 0; start < frames; start += loudnessWindowFrames)
    {
        const int end = std::min (frames, start + loudnessWindowFrames);
        double energy = 0.0;
        for (int i = start; i < end; ++i)
        {
            peak = std::max ({ peak, std::abs (left[i]), std::abs (right[i]) });
            energy += (static_cast<double> (left[i]) * left[i] + static_cast<double> (right[i]) * right[i]) * 0.5;
        }
        loudestWindow = std::max (loudestWindow, energy);
    }

    // Leaving here also keeps the division by peak below away from zero.
    if (peak <= silentPeak)
        return;

    // Windows do not overlap, and a shorter last one is still divided by the full window length,
    // so a brief tail counts as quieter. A sound under 19,200 frames is divided by its own length.
    const double rms = std::sqrt (loudestWindow / std::min (frames, loudnessWindowFrames));
    // The smallest limit wins: peak 0.5 with RMS 0.2 gives min(16, 0.7, 0.445) = 0.445.
    const auto gain = static_cast<float> (
        std::min ({ maximumNormaliseGain, targetPeak / peak, targetRms / std::max (rms, rmsFloor) }));

    for (int i = 0; i < frames; ++i)
        slot.left[(size_t) i] *= gain;
    if (slot.stereo)
        for (int i = 0; i < frames; ++i)
            slot.right[(size_t) i] *= gain;
}

} // namespace velmor::audition
