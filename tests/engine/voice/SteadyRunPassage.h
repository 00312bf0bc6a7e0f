/*
 * Defines scripted voice passages and a renderer that plays them and hashes the resulting buffers.
 * A passage names a sound, a length, a cycle of block sizes and timed steps, which steadyNote,
 * steadyRelease and steadyChange build as callbacks. A SteadyRender is constructed for one passage
 * and prepares its voice and snapshot; play then fills the buffers, renders through playBlock and
 * adds the result to the hash. Setup and steps edit that one snapshot, so changes accumulate as
 * the passage goes on. The block and step positions also carry over between calls to play, so a
 * render only moves forward, through consecutive ranges of the same passage.
 */
#pragma once

#include "engine/EngineParameterSnapshot.h"
#include "engine/voice/Voice.h"

#include "DefaultSoundSnapshot.h"
#include "OutputHash.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

/** A voice played through the whole-block path the way the engine plays it:
    each block is split at the passage's steps into runs of renderSampleRun
    (the horizon ends at the next step), the block's last run publishes the
    display record on the blocks that publish, and the output buffers and
    sends already hold what earlier voices left. Shared by the steady run's
    guard and its lockstep test. */
namespace voicetest
{

using SteadySnapshot = velmor::EngineParameterSnapshot;
using SteadyEdit = std::function<void (velmor::Voice&, SteadySnapshot&)>;

/** Something that happens to the voice before the given sample. */
struct SteadyStep
{
    // Steps must be listed in ascending order of sample, because playBlock looks only at the next
    // one that has not run. One at or beyond the end of the played range never runs.
    int sample;
    // Called without a check, so it must hold a function; an empty one would throw
    // std::bad_function_call.
    SteadyEdit apply;
};

// The passages fill this by position, so inserting or reordering a field shifts the values in the
// whole table. A trailing steadyRuns may be left out and is then true.
struct SteadyPassage
{
    const char* label;
    bool defaultSound; ///< else the engine's one-source sound
    // May be empty. Otherwise it edits the snapshot once, before the voice is prepared.
    std::function<void (SteadySnapshot&)> setup;
    int samples;
    // Must not be empty, since play takes the block index modulo its length, and needs positive
    // sizes for play to advance.
    std::vector<int> blockSizes; ///< cycled through
    int publishEvery;            ///< every n-th block publishes; 0: none does
    std::vector<SteadyStep> steps;
    // Covers what earlier voices left as well as what the voice added, so changing the fill in
    // play changes the hashed samples too.
    uint64_t expectedHash;  ///< of the whole passage, recorded before the steady runs
    bool steadyRuns = true; ///< the passage holds steady runs
};

inline SteadyEdit steadyChange (std::function<void (SteadySnapshot&)> edit)
{
    // The edit is captured by copy because the step runs long after this helper has returned. It
    // changes the render's own snapshot, and the whole snapshot is then applied, so values set by
    // earlier steps stay in force.
    return [edit] (velmor::Voice& voice, SteadySnapshot& snapshot)
    {
        edit (snapshot);
        voice.applyParameters (snapshot);
    };
}

inline SteadyEdit steadyNote (int note, uint64_t stamp, double glideFrom = -1.0, float glideSeconds = 0.0f)
{
    // Leaves the snapshot alone, so the note plays with whatever was applied last. The passages
    // number their notes with rising stamps from 1; the gliding one passes 48.0, the note held
    // before, and 0.1 s, which is 4800 samples at engineRate.
    return [=] (velmor::Voice& voice, SteadySnapshot&)
    { voice.startNote (note, 0.8f, 1, stamp, glideFrom, glideSeconds); };
}

inline SteadyEdit steadyRelease()
{
    return [] (velmor::Voice& voice, SteadySnapshot&) { voice.release(); };
}

/** What the other voices of a block left in the buffers: the voice adds to it. */
inline float steadyEarlierVoices (int sample)
{
    // A repeating ramp of 13 values from about -0.006 to 0.006. play reads it at different offsets
    // for left, right and sends, so at sample 0 they start near -0.006, 0.001 and -0.004, and a
    // mixed-up or overwritten buffer shows in the output.
    return 0.001f * static_cast<float> (sample % 13) - 0.006f;
}

struct SteadyRender
{
    static constexpr double engineRate = 48000.0;
    using Sends = std::array<float, velmor::Voice::sendCount>;

    std::unique_ptr<velmor::Voice> voice = std::make_unique<velmor::Voice>();
    std::unique_ptr<SteadySnapshot> snapshot;
    std::vector<float> left, right;
    std::vector<Sends> sends;
    OutputHash hash;
    float voicePeak = 0.0f;       ///< the largest magnitude the voice added, to tell a silent passage
    bool signedZeroSends = false; ///< one send of each sample starts at -0, which adding +0 turns into +0

    /** Prepares the voice with the passage's sound; configure runs before the passage (may be empty). */
    SteadyRender (const SteadyPassage& p, const std::function<void (velmor::Voice&)>& configure)
        : snapshot (std::make_unique<SteadySnapshot> (p.defaultSound ? defaultSoundSnapshot() : SteadySnapshot{}))
    {
        if (!p.defaultSound)
        {
            // A fresh snapshot is adjusted here before setup runs, so a passage's setup can build
            // on source 0 being enabled or override it.
            snapshot->synth.filterPair.voiceLimit = 16;
            snapshot->synth.sourceSwitches.sourceEnabled[0] = true;
        }
        if (p.setup)
            p.setup (*snapshot);
        // prepare runs before applyParameters, so the quality is written straight into the voice's
        // params for prepare to find it there.
        voice->params.synth.filterRouting.qualityMode = snapshot->synth.filterRouting.qualityMode;
        voice->prepare (engineRate, {});
        voice->applyParameters (*snapshot);
        // Runs after the sound is applied but before any step, so even a note at sample 0 starts
        // on the configured voice.
        if (configure)
            configure (*voice);
    }

    /** Plays samples [from, to) of the passage (from at a block start). */
    void play (const SteadyPassage& p, int from, int to)
    {
        // Sized to the end of the range, not to its length: the buffers are indexed by passage
        // sample, and resize keeps what earlier calls rendered. It may also move the storage, so
        // pointers into the buffers do not last across calls.
        const auto n = static_cast<size_t> (to);
        left.resize (n);
        right.resize (n);
        sends.resize (n);
        for (int k = from; k < to; ++k)
        {
            const auto i = static_cast<size_t> (k);
            left[i] = steadyEarlierVoices (k);
            right[i] = -steadyEarlierVoices (k + 5);
            sends[i].fill (steadyEarlierVoices (k + 2));
            // The lane holding -0 rotates with the sample index, so each send gets its turn.
            if (signedZeroSends)
                sends[i][i % sends[i].size()] = -0.0f;
        }

        int start = from;
        while (start < to)
        {
            const int size = p.blockSizes[static_cast<size_t> (blockIndex) % p.blockSizes.size()];
            // The range end cuts the last block short, and the next call starts a new block. With
            // 256-sample blocks, playing to 300 gives blocks of 256 and 44, and the next one
            // starts at 300 instead of 512, so a passage split elsewhere than at a block boundary
            // is played in different blocks.
            const int end = std::min (start + size, to);
            // Counts blocks from 1 over the whole render: with publishEvery 3, the blocks with
            // index 2, 5, 8 publish.
            const bool publishes = p.publishEvery > 0 && (blockIndex + 1) % p.publishEvery == 0;
            ++blockIndex;
            playBlock (p, start, end, publishes);
            start = end;
        }

        for (int k = from; k < to; ++k)
        {
            const auto i = static_cast<size_t> (k);
            // Subtracting the same fill leaves only the voice's share, so a voice that added
            // nothing gives 0. Only the left channel is measured.
            voicePeak = std::max (voicePeak, std::abs (left[i] - steadyEarlierVoices (k)));
            hash.add (left[i]);
            hash.add (right[i]);
            for (const float s : sends[i])
                hash.add (s);
        }
    }

private:
    int blockIndex = 0;
    size_t nextStep = 0;

    void playBlock (const SteadyPassage& p, int start, int end, bool publishes)
    {
        int run = start;
        while (run < end)
        {
            // Applies everything due by this sample, in list order, before the sample is rendered.
            // Several steps may share a sample.
            while (nextStep < p.steps.size() && p.steps[nextStep].sample <= run)
                p.steps[nextStep++].apply (*voice, *snapshot);
            const int stepAt = nextStep < p.steps.size() ? p.steps[nextStep].sample : end;
            // Steps due at run are already done, so stepAt lies past it and the run has at least
            // one sample; a step beyond the block is cut to end. A release at 20100 falls in the
            // 256-sample block starting at 19968, which is rendered as runs of 132 and 124
            // samples.
            const int runEnd = std::clamp (stepAt, run + 1, end);
            const auto i = static_cast<size_t> (run);
            // An inactive voice leaves the buffers as filled, but the loop still advances, so a
            // later step can start a note. Only the run that reaches the block end may publish,
            // which gives one publication at most per block.
            if (voice->isActive())
                voice->renderSampleRun (
                    left.data() + i, right.data() + i, runEnd - run, publishes && runEnd == end, sends.data() + i);
            run = runEnd;
        }
    }
};

inline const std::vector<int> steadyWholeBlocks{ 256 };
// One cycle is ten blocks and 1324 samples, so block boundaries keep shifting against the
// passages' round step positions.
inline const std::vector<int> steadyOddBlocks{ 1, 7, 33, 129, 256, 3, 255, 64, 511, 65 };

inline void steadyQuality (SteadySnapshot& s, int mode)
{
    s.synth.filterRouting.qualityMode = mode;
}

inline void steadyStereoSub (SteadySnapshot& s)
{
    // Adds the sub and spreads source 0, but does not enable that source; the SteadyRender
    // constructor has done so before setup runs.
    s.synth.sourceSwitches.subEnabled = true;
    s.synth.subNoise.subGain = 0.5f;
    s.synth.sourceCore.pan[0] = -0.6f;
    s.synth.sourceCore.unisonVoices[0] = 3;
    s.synth.sourceCore.detuneCents[0] = 18.0f;
}

/** The passages: held notes of the default sound and of a stereo one-source
    sound through whole and odd blocks, with releases, retriggers, a glide,
    parameter changes between blocks, qualities, publishing blocks and the
    source graph. */
inline const std::vector<SteadyPassage>& steadyPassages()
{
    // Built once, on the first call, and shared by all callers for the rest of the program.
    // Publishing intervals depend on the block count: 40000 samples in odd blocks make 305 blocks,
    // so an interval of 250 publishes just once, well inside the passage.
    static const std::vector<SteadyPassage> passages{
        { "default sound held over whole blocks",
          true,
          {},
          48000,
          steadyWholeBlocks,
          0,
          { { 0, steadyNote (48, 1) } },
          0xbb617cc284679384ull },
        { "default sound held over odd blocks",
          true,
          {},
          40000,
          steadyOddBlocks,
          250,
          { { 0, steadyNote (50, 1) } },
          0x4dfb722dc2449a44ull },
        { "default sound released inside a block",
          true,
          {},
          40000,
          steadyWholeBlocks,
          0,
          { { 0, steadyNote (52, 1) }, { 20100, steadyRelease() } },
          0xcdbffbb9b6930b7bull },
        { "default sound with a short release ending inside runs, then a new note",
          true,
          [] (SteadySnapshot& s) { s.synth.noteHandling.ampEnvelope.releaseSeconds = 0.004f; },
          30000,
          steadyOddBlocks,
          0,
          { { 0, steadyNote (45, 1) },
            { 9000, steadyRelease() },
            { 15000, steadyNote (60, 2) },
            { 25011, steadyRelease() } },
          0x0d390b5fe4e78961ull },
        { "default sound with parameter changes between blocks",
          true,
          {},
          40960,
          steadyWholeBlocks,
          0,
          { { 0, steadyNote (48, 1) },
            { 5120, steadyChange ([] (SteadySnapshot& s) { s.synth.filterPair.ampOutputDb = 6.0f; }) },
            { 10240, steadyChange ([] (SteadySnapshot& s) { s.synth.filterPair.filter1.cutoffHz = 900.0f; }) },
            { 15360, steadyChange ([] (SteadySnapshot& s) { s.synth.scene.soundDnaMotion = 0.6f; }) },
            { 25600, steadyChange ([] (SteadySnapshot& s) { s.synth.scene.soundDnaMotion = 0.0f; }) },
            { 30720, steadyChange ([] (SteadySnapshot& s) { s.synth.sourceCore.detuneCents[0] = 25.0f; }) } },
          0x4e2d7eb7ba637e29ull },
        { "default sound retriggered inside a block and at a block start",
          true,
          {},
          32000,
          steadyWholeBlocks,
          0,
          { { 0, steadyNote (48, 1) }, { 10000, steadyNote (55, 2) }, { 20480, steadyNote (43, 3) } },
          0xa38953426775ed2bull },
        { "default sound gliding to a new note",
          true,
          {},
          30000,
          steadyOddBlocks,
          0,
          { { 0, steadyNote (48, 1) }, { 12000, steadyNote (60, 2, 48.0, 0.1f) } },
          0xc2a75b0b49bc8ed3ull },
        { "default sound at quality 0",
          true,
          [] (SteadySnapshot& s) { steadyQuality (s, 0); },
          30000,
          steadyOddBlocks,
          3,
          { { 0, steadyNote (48, 1) }, { 22000, steadyRelease() } },
          0x24dec970bb8a26beull },
        { "default sound at quality 2",
          true,
          [] (SteadySnapshot& s) { steadyQuality (s, 2); },
          30000,
          steadyOddBlocks,
          100,
          { { 0, steadyNote (48, 1) }, { 22000, steadyRelease() } },
          0xe301bdc5676f844eull },
        { "default sound through qualities 2 and 0 between blocks",
          true,
          {},
          30720,
          steadyWholeBlocks,
          0,
          { { 0, steadyNote (57, 1) },
            { 10240, steadyChange ([] (SteadySnapshot& s) { steadyQuality (s, 2); }) },
            { 20480, steadyChange ([] (SteadySnapshot& s) { steadyQuality (s, 0); }) } },
          0x27194afca20be7caull },
        { "default sound with the cloud amount moving between blocks",
          true,
          [] (SteadySnapshot& s) { s.synth.voiceExtras.nebula.amount = 0.6f; },
          30720,
          steadyOddBlocks,
          0,
          { { 0, steadyNote (50, 1) },
            { 8192, steadyChange ([] (SteadySnapshot& s) { s.synth.voiceExtras.nebula.amount = 0.2f; }) },
            { 12288, steadyChange ([] (SteadySnapshot& s) { s.synth.voiceExtras.nebula.amount = 0.0f; }) },
            { 20480, steadyChange ([] (SteadySnapshot& s) { s.synth.voiceExtras.nebula.amount = 0.9f; }) },
            { 26000, steadyNote (55, 2) } },
          0xb5fe3ae2871e6f14ull },
        { "default sound publishing every block",
          true,
          {},
          20000,
          steadyOddBlocks,
          1,
          { { 0, steadyNote (62, 1) } },
          0xb18e63a3f3cdfb24ull,
          true },
        { "default sound with the source graph, switched off between blocks",
          true,
          [] (SteadySnapshot& s)
          {
              // The graph is on from the first applied snapshot. The step at 12800 is the start of
              // block 50 (50 * 256), so it is switched off without splitting a block, while
              // voiceSend keeps its 0.6.
              s.synth.audioGraph.audioGraphEnabled = true;
              s.synth.audioGraph.voiceSend = 0.6f;
          },
          30720,
          steadyWholeBlocks,
          0,
          { { 0, steadyNote (48, 1) },
            { 12800, steadyChange ([] (SteadySnapshot& s) { s.synth.audioGraph.audioGraphEnabled = false; }) } },
          0x84b2e365558ce16eull },
        { "stereo one-source sound with the sub",
          false,
          steadyStereoSub,
          30000,
          steadyOddBlocks,
          0,
          { { 0, steadyNote (40, 1) },
            { 11000, steadyChange ([] (SteadySnapshot& s) { s.synth.sourceCore.pan[0] = 0.4f; }) },
            { 21000, steadyRelease() } },
          0xd360497815b78795ull },
        { "stereo one-source sound with the sub at quality 2",
          false,
          [] (SteadySnapshot& s)
          {
              steadyStereoSub (s);
              // The two helpers write different fields, so their order does not matter. The
              // passage's 30000 samples make 118 blocks, of which only the 90th publishes, after
              // the second note has started.
              steadyQuality (s, 2);
          },
          30000,
          steadyWholeBlocks,
          90,
          { { 0, steadyNote (64, 1) }, { 17000, steadyNote (52, 2) } },
          0x740da56ebeb61359ull },
    };
    return passages;
}

} // namespace voicetest
