#pragma once

#include "engine/sources/SourcePlaybackStates.h"
#include "engine/sources/WavetableBank.h"

#include <array>
#include <atomic>
#include <vector>

namespace juce
{
template <typename Type>
class AudioBuffer;
}

/** The browser's auditions: three slots of rendered 48 kHz audio handed from
    the message thread to the audio thread as a triple buffer, and the audio
    thread's playback of the newest one (resampled to the output rate, with
    5 ms stop fades) or of a live instrument note through a private sample
    player voice.

    Ownership: the message thread owns the write slot (it renders into it and
    publishes it), the audio thread owns the read slot and every playback
    field; the published word is the only hand-over. A slot's bank pointer
    keeps an instrument alive while the audio thread plays it; the writer
    lets go of it only when the slot comes back as its write slot.

    Cancelling: every audition carries the generation it was written in.
    Raising the generation (an editor note, a stop, a state load) fades out
    what plays and discards what is published but not yet taken. The
    instrument counter releases a playing instrument note.

    The store is built once with the processor (about 2 MB of slots) and the
    audio side never allocates or locks. */
class VelmoraAuditionStore
{
public:
    /** 1.8 s at the render rate. */
    static constexpr int slotFrames = 86400;
    static constexpr double renderRateHz = 48000.0;
    static constexpr int slotCount = 3;
    /** Set in the published word while its slot has not been taken. */
    static constexpr int newBit = 4;
    static constexpr int indexMask = 3;

    struct Slot
    {
        std::vector<float> left = std::vector<float> (slotFrames, 0.0f); ///< left or mono samples
        std::vector<float> right = std::vector<float> (slotFrames, 0.0f);
        int frameCount = 0;            ///< valid frames; 0 for an instrument note
        int generationStamp = 0;       ///< the store's generation when the slot was written
        bool stereo = false;           ///< right holds its own samples (else right = left)
        velmor::WavetableBankPtr bank; ///< the instrument of an instrument note, else empty
        int note = 60;
        int velocity = 100;
        int instrumentStamp = 0; ///< the instrument counter when the note was posted
    };

    VelmoraAuditionStore() = default;

    //==============================================================================
    // Message thread: one render or post at a time.

    /** The slot to render into next: its bank is let go, it is stamped with
        the current generation and holds no frames yet. */
    Slot& beginWrite() noexcept;

    /** Hands the write slot to the audio thread; the slot published before
        and not yet taken (or given back by the audio thread) becomes the
        next write slot. */
    void publish() noexcept;

    /** Cancels every audition written or playing so far (an editor note, a
        stop or a state load does this). Any thread. */
    void cancelAuditions() noexcept { generation.fetch_add (1, std::memory_order_acq_rel); }

    /** The generation that newly written auditions carry. Any thread. */
    int currentGeneration() const noexcept { return generation.load (std::memory_order_acquire); }

    /** Sends a playing instrument note into its release. Any thread. */
    void releaseInstrumentNote() noexcept { instrumentCounter.fetch_add (1, std::memory_order_acq_rel); }

    int currentInstrumentCounter() const noexcept { return instrumentCounter.load (std::memory_order_acquire); }

    //==============================================================================
    // Audio thread (and prepare and release, which never overlap a block).

    /** The output rate, at least 1 Hz (prepareToPlay). */
    void setPlaybackRate (double rate) noexcept { outputRate = rate >= 1.0 ? rate : 1.0; }
    double getPlaybackRate() const noexcept { return outputRate; }

    /** Takes the newest published slot when there is one (the writer gets the
        old read slot back) and starts playing it from its beginning; an
        instrument slot starts its note. A slot of an older generation does
        not play. Returns the slot taken, or -1 when nothing new was
        published. */
    int takeNewestAudition() noexcept;

    /** Takes what is published, so nothing stale plays later, and stops
        every playback without a fade. */
    void resetPlayback() noexcept;

    /** Adds the audition to the first numSamples of the buffer, times gain:
        one channel gets (left + right) / 2, else channel 0 the left and every
        further channel the right side. Not allowed (the host plays, an
        all-off arrived): drops what is published and stops at once. A newer
        slot or a raised generation fades what plays out over 5 ms first.
        Returns whether anything was written. */
    bool mix (juce::AudioBuffer<float>& buffer, int numSamples, bool allowed, float gain) noexcept;

    /** A rendered slot or an instrument note is playing. Audio thread. */
    bool isPlaying() const noexcept { return frames > 0 || instrumentNoteOn; }
    bool isInstrumentNotePlaying() const noexcept { return instrumentNoteOn; }
    bool isInstrumentNoteReleased() const noexcept { return instrumentNoteOn && released; }
    bool isFading() const noexcept { return fadeCountdown > 0; }

    /** 5 ms at the output rate, at least one sample. */
    int stopFadeLength() const noexcept;

private:
    static constexpr double stopFadeSeconds = 0.005;
    static constexpr double attackSeconds = 0.001;
    static constexpr double releaseSeconds = 0.12;
    /** The preview voice's mid and side are scaled by this and clamped to half scale. */
    static constexpr float previewLevel = 0.2f;
    static constexpr float previewLimit = 0.5f;

    bool newSlotPublished() const noexcept { return (published.load() & newBit) != 0; }
    void startInstrumentNote (const Slot& slot) noexcept;
    void stopAll() noexcept;
    void stopInstrumentNote() noexcept;
    void instrumentFrame (float& left, float& right) noexcept;
    void slotFrame (float& left, float& right) const noexcept;
    void advance() noexcept;

    std::array<Slot, slotCount> slots;

    std::atomic<int> published{ 1 };
    std::atomic<int> generation{ 0 };
    std::atomic<int> instrumentCounter{ 0 };
    int writeIndex = 2;

    // Audio thread.
    int readIndex = 0;
    int frames = 0;        ///< frames of the playing slot; 0 = nothing plays
    int fadeCountdown = 0; ///< samples left of a stop fade
    double position = 0.0; ///< play position in render-rate frames
    double outputRate = renderRateHz;
    int playingStamp = 0;

    velmor::SamplePlayerState previewVoice;
    const velmor::SamplePlaybackData* instrument = nullptr;
    bool instrumentNoteOn = false;
    bool released = false;
    int attackCount = 0;
    int releaseCount = 0;
    double frequencyHz = 440.0;
    int noteNumber = 60;
    float noteVelocity = 1.0f;
};
