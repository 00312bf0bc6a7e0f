/*
 * Carries preview audio from a writing thread to the audio thread through three slots and one
 * atomic word, and mixes the newest preview into the output. The writer fills the slot from
 * beginWrite and swaps it into the word with publish; mix swaps it out through takeNewestAudition,
 * computes one frame at a time and lets advance move the play state on. The write, published and
 * read indices start as 2, 1 and 0 and change only by swaps, so the two threads never hold the
 * same slot.
 */
#include "processor/VelmoraAuditionStore.h"

#include "engine/sources/SamplePlayer.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>

namespace
{

constexpr int lowestNote = 0, highestNote = 127;
constexpr double concertPitchHz = 440.0;
constexpr int concertNote = 69;
constexpr float midiVelocityScale = 1.0f / 127.0f;

double noteFrequency (int note) noexcept
{
    return concertPitchHz * std::pow (2.0, (note - concertNote) / 12.0);
}

bool isInstrument (const velmor::WavetableBankPtr& bank) noexcept
{
    return bank != nullptr && bank->sampleData != nullptr && bank->sampleData->isZoneInstrument();
}

} // namespace

//==============================================================================
VelmoraAuditionStore::Slot& VelmoraAuditionStore::beginWrite() noexcept
{
    auto& slot = slots[(size_t) writeIndex];
    slot.bank.reset();
    // Stamped before the rendering, so a cancel that arrives while the slot is being filled makes
    // it stale.
    slot.generationStamp = currentGeneration();
    slot.frameCount = 0;
    slot.stereo = false;
    return slot;
}

void VelmoraAuditionStore::publish() noexcept
{
    // At the start this stores 2 | 4 = 6 and gets 1 back, the next write slot. A second publish
    // before the audio thread looks stores 5 and gets 6 back, whose low bits return slot 2
    // unheard.
    const int previous = published.exchange (writeIndex | newBit);
    writeIndex = previous & indexMask;
}

//==============================================================================
int VelmoraAuditionStore::takeNewestAudition() noexcept
{
    int taken = -1;
    if (newSlotPublished())
    {
        // Storing the old read index without newBit marks the word as taken. A publish between the
        // test and this swap does no harm: the swap then yields the newer slot.
        taken = published.exchange (readIndex) & indexMask;
        readIndex = taken;

        const auto& slot = slots[(size_t) taken];
        frames = slot.frameCount;
        position = 0.0;
        fadeCountdown = 0;
        playingStamp = slot.generationStamp;

        if (isInstrument (slot.bank))
            startInstrumentNote (slot);
        else
            stopInstrumentNote();
    }

    // Also checked when nothing new was taken. A stale slot is still swapped out, so it cannot
    // start later.
    if (playingStamp != currentGeneration())
    {
        frames = 0;
        stopInstrumentNote();
    }

    return taken;
}

void VelmoraAuditionStore::resetPlayback() noexcept
{
    // stopAll alone would leave newBit set, and a later block would start the waiting slot.
    takeNewestAudition();
    stopAll();
}

void VelmoraAuditionStore::startInstrumentNote (const Slot& slot) noexcept
{
    // A raw pointer suffices: this is now the read slot, and its bank keeps the data alive until
    // the slot is swapped back.
    instrument = slot.bank->sampleData.get();
    instrumentNoteOn = true;
    previewVoice.reset();
    released = false;
    attackCount = 0;
    releaseCount = 0;
    noteNumber = std::clamp (slot.note, lowestNote, highestNote);
    noteVelocity = static_cast<float> (slot.velocity) * midiVelocityScale;
    frequencyHz = noteFrequency (noteNumber);
}

void VelmoraAuditionStore::stopInstrumentNote() noexcept
{
    instrumentNoteOn = false;
    instrument = nullptr;
}

void VelmoraAuditionStore::stopAll() noexcept
{
    frames = 0;
    fadeCountdown = 0;
    position = 0.0;
    stopInstrumentNote();
}

int VelmoraAuditionStore::stopFadeLength() const noexcept
{
    return std::max (1, static_cast<int> (outputRate * stopFadeSeconds));
}

//==============================================================================
void VelmoraAuditionStore::instrumentFrame (float& left, float& right) noexcept
{
    if (!released && slots[(size_t) readIndex].instrumentStamp != currentInstrumentCounter())
        released = true;

    const float mid = velmor::renderSamplePlayer (
        previewVoice, *instrument, frequencyHz, outputRate, 0.0f, noteVelocity, noteNumber, {}, 0.0, false, false);
    const float side = previewVoice.sideOutput;
    left = std::clamp (previewLevel * (mid + side), -previewLimit, previewLimit);
    right = std::clamp (previewLevel * (mid - side), -previewLimit, previewLimit);

    // A 1 ms attack from silence and, once released, a 120 ms linear release.
    const int attackLength = std::max (1, static_cast<int> (outputRate * attackSeconds));
    const float attack = std::min (static_cast<float> (attackCount) / static_cast<float> (attackLength), 1.0f);
    if (attackCount < attackLength)
        ++attackCount;

    float release = 1.0f;
    if (released)
    {
        release = static_cast<float> (std::max (0.0, 1.0 - releaseCount / std::max (outputRate * releaseSeconds, 1.0)));
        ++releaseCount;
    }

    left *= attack * release;
    right *= attack * release;
}

void VelmoraAuditionStore::slotFrame (float& left, float& right) const noexcept
{
    const auto& slot = slots[(size_t) readIndex];
    // Needs frames above 0. At position 2.25 the result is frame 2 plus a quarter of the step to
    // frame 3; from the last frame on both indices meet there and its value is held.
    const int index = std::min (static_cast<int> (position), frames - 1);
    const int next = std::min (index + 1, frames - 1);
    const auto fraction = static_cast<float> (position - index);

    left = slot.left[(size_t) index] + (slot.left[(size_t) next] - slot.left[(size_t) index]) * fraction;
    if (slot.stereo)
        right = slot.right[(size_t) index] + (slot.right[(size_t) next] - slot.right[(size_t) index]) * fraction;
    else
        right = left;
}

void VelmoraAuditionStore::advance() noexcept
{
    if (instrumentNoteOn)
    {
        if (released && releaseCount >= outputRate * releaseSeconds)
            stopInstrumentNote();
    }
    else
    {
        // The slot is at 48 kHz: it lasts 1.8 s at any output rate.
        position += renderRateHz / outputRate;
    }

    // A running fade takes precedence over the end of the slot: position may pass the last frame
    // while slotFrame holds that sample, so the fade runs out without a jump.
    if (fadeCountdown > 0)
    {
        if (--fadeCountdown == 0)
        {
            frames = 0;
            position = 0.0;
            stopInstrumentNote();
        }
    }
    else if (!instrumentNoteOn && position >= frames)
    {
        frames = 0;
        position = 0.0;
    }
}

bool VelmoraAuditionStore::mix (juce::AudioBuffer<float>& buffer, int numSamples, bool allowed, float gain) noexcept
{
    if (!allowed)
    {
        resetPlayback();
        return false;
    }

    const int fadeLength = stopFadeLength();
    if ((newSlotPublished() || playingStamp != currentGeneration()) && isPlaying() && fadeCountdown == 0)
        fadeCountdown = fadeLength;

    if (!isPlaying())
        takeNewestAudition();
    if (!isPlaying())
        return false;

    const int channels = buffer.getNumChannels();
    if (channels <= 0)
        return false;

    numSamples = std::min (numSamples, buffer.getNumSamples());
    float* const* out = buffer.getArrayOfWritePointers();
    bool wrote = false;

    for (int i = 0; i < numSamples; ++i)
    {
        // A fade or slot can end inside the block; a waiting audition then starts on the very next
        // sample.
        if (!isPlaying())
        {
            takeNewestAudition();
            if (!isPlaying())
                break;
        }

        float left = 0.0f;
        float right = 0.0f;
        if (instrumentNoteOn)
            instrumentFrame (left, right);
        else
            slotFrame (left, right);

        // The countdown drops after each frame, so a 240-sample fade runs from 240/240 to 1/240.
        const float fade =
            fadeCountdown > 0 ? static_cast<float> (fadeCountdown) / static_cast<float> (fadeLength) : 1.0f;
        const float scale = fade * gain;

        if (channels == 1)
        {
            out[0][i] += 0.5f * (left + right) * scale;
        }
        else
        {
            out[0][i] += left * scale;
            for (int channel = 1; channel < channels; ++channel)
                out[channel][i] += right * scale;
        }
        wrote = true;

        advance();
    }

    return wrote;
}
