#pragma once

#include "engine/EngineParameterSnapshot.h"
#include "engine/voice/Voice.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <vector>

#include <gtest/gtest.h>

/** What the twin-voice passages share: two voices play the same passage,
    one as usual and one made to redo its work in full every frame, and must
    agree bit for bit. */
namespace voicetest
{

using SnapshotEdit = std::function<void (velmor::EngineParameterSnapshot&)>;

/** Something that happens to both voices before a given frame. */
struct PassageEvent
{
    int frame;
    std::function<void (velmor::Voice&, velmor::EngineParameterSnapshot&)> apply;
};

template <typename T>
bool sameBits (const T& a, const T& b)
{
    return std::memcmp (&a, &b, sizeof (T)) == 0;
}

/** A voice at 48 kHz holding note 57 from a snapshot with source 1 on and
    the case's setup applied, rendered one frame at a time. */
struct PlayedVoice
{
    static constexpr double engineRate = 48000.0;

    std::unique_ptr<velmor::Voice> voice = makeOnZeroedBytes();
    std::unique_ptr<velmor::EngineParameterSnapshot> snapshot = std::make_unique<velmor::EngineParameterSnapshot>();
    std::array<float, 2> output{};

    explicit PlayedVoice (const SnapshotEdit& setup)
    {
        snapshot->synth.sourceSwitches.sourceEnabled[0] = true;
        setup (*snapshot);
        voice->prepare (engineRate, {});
        voice->applyParameters (*snapshot);
        voice->startNote (57, 0.8f, 1, 1);
    }

    /** sameBits compares whole records, padding included, and a voice never
        writes its records' padding: both twins are built on zeroed bytes, so
        that what the heap held before (another test's freed blocks) cannot
        make them differ. */
    static std::unique_ptr<velmor::Voice> makeOnZeroedBytes()
    {
        // The same operator new form that `delete` will pair with.
        constexpr bool overAligned = alignof (velmor::Voice) > __STDCPP_DEFAULT_NEW_ALIGNMENT__;
        void* storage = overAligned
                            ? ::operator new (sizeof (velmor::Voice), std::align_val_t{ alignof (velmor::Voice) })
                            : ::operator new (sizeof (velmor::Voice));
        std::memset (storage, 0, sizeof (velmor::Voice));
        return std::unique_ptr<velmor::Voice> (new (storage) velmor::Voice());
    }

    void renderFrame()
    {
        output = {};
        voice->renderFrame (output[0], output[1]);
    }
};

/** Edits the snapshot and hands it to the voice, as a parameter change does. */
inline PassageEvent parameterChange (int frame, SnapshotEdit edit)
{
    return { frame,
             [edit] (velmor::Voice& voice, velmor::EngineParameterSnapshot& snapshot)
             {
                 edit (snapshot);
                 voice.applyParameters (snapshot);
             } };
}

/** Plays a case's passage on one voice for the given frames, handing the
    voice to afterFrame after each frame; returns the loudest output sample. */
template <typename Case, typename AfterFrame>
float playPassage (const Case& c, int frames, AfterFrame afterFrame)
{
    PlayedVoice played (c.setup);
    float peak = 0.0f;
    for (int n = 0; n < frames; ++n)
    {
        for (const auto& event : c.events)
            if (event.frame == n)
                event.apply (*played.voice, *played.snapshot);
        played.renderFrame();
        peak = std::max ({ peak, std::abs (played.output[0]), std::abs (played.output[1]) });
        afterFrame (*played.voice);
    }
    return peak;
}

/** Plays a case's passage on two voices for the given frames; before every
    frame forgetKeptWork makes the reference voice redo its work in full.
    After every frame firstDifference (tracked, reference) must find nothing
    and both outputs must be the same bits. */
template <typename Case, typename Forget, typename Compare>
void expectTwinsAgree (const Case& c, int frames, Forget forgetKeptWork, Compare firstDifference)
{
    PlayedVoice tracked (c.setup);
    PlayedVoice reference (c.setup);

    for (int n = 0; n < frames; ++n)
    {
        for (const auto& event : c.events)
            if (event.frame == n)
            {
                event.apply (*tracked.voice, *tracked.snapshot);
                event.apply (*reference.voice, *reference.snapshot);
            }

        forgetKeptWork (*reference.voice);
        tracked.renderFrame();
        reference.renderFrame();

        const char* difference = firstDifference (*tracked.voice, *reference.voice);
        ASSERT_EQ (difference, nullptr) << c.label << ": " << difference << " differ at frame " << n;
        ASSERT_TRUE (sameBits (tracked.output, reference.output)) << c.label << ": output differs at frame " << n;
    }
}

} // namespace voicetest
