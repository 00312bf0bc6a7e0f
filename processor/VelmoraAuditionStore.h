#pragma once

#include "engine/sources/SmoothingBank.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

/** Triple buffer of rendered auditions: the editor writes one slot, publishes
    it, and the audio thread plays the newest published slot. */
class VelmoraAuditionStore
{
public:
    static constexpr int slotSamples = 86400;

    struct Slot
    {
        std::vector<float> samples = std::vector<float> (slotSamples, 0.0f);
        int length = 0;
        float gain = 1.0f;
        int generation = 0; ///< the store's generation when the slot was written
        const void* instrument = nullptr;
        int note = 60;
        float velocity = 1.0f;
    };

    VelmoraAuditionStore() = default;

    /** Audio thread: swaps the newest published slot into the read slot. */
    void takeNewestAudition() noexcept;

    /** Audio thread: forgets what was playing. */
    void resetPlayback() noexcept;

    /** Any thread: cancels every audition written or playing so far (an
        editor note does this); auditions carry the generation they were
        written in, and one of an older generation no longer plays. */
    void cancelAuditions() noexcept { generation.fetch_add (1, std::memory_order_acq_rel); }

    /** The generation that newly written auditions carry. Any thread. */
    int currentGeneration() const noexcept { return generation.load (std::memory_order_acquire); }

    void setPlaybackRate (double rate) noexcept { playbackRate = rate; }
    double getPlaybackRate() const noexcept { return playbackRate; }

private:
    std::array<Slot, 3> slots;
    std::atomic<int> publishedSlot { 1 };
    int writeSlot = 2;
    int readSlot = 0;
    std::atomic<uint32_t> publishCount { 0 };
    std::atomic<int> generation { 0 };
    uint32_t takenCount = 0;
    double renderRate = 48000.0;
    double playbackRate = 48000.0;
    velmor::SmoothingBank smoothing;
    double previewPitchHz = 440.0;
    int playbackPosition = 0;
    int playbackLength = 0;
    bool playing = false;
    const void* playingInstrument = nullptr;
};
