#pragma once

#include "engine/modulation/ModOffsetBlock.h"

#include <array>
#include <cstdint>

namespace velmor
{

/** Entries of the destination-offset record that the source render, the
    pitch and the unison layout read: the slots the route evaluation gives
    the named destinations, taken from its slot table. */
struct SourceOffsetEntries
{
    template <int destination>
    static constexpr int entry = static_cast<int> (namedOffsetSlot<destination>);

    static constexpr std::array<int, 4> wave{ entry<1>, entry<2>, entry<17>, entry<18> };   ///< OSC1..OSC4 Wave
    static constexpr std::array<int, 4> pitch{ entry<5>, entry<6>, entry<19>, entry<20> };  ///< OSC1..OSC4 Pitch
    static constexpr std::array<int, 4> pan{ entry<7>, entry<8>, entry<21>, entry<22> };    ///< OSC1..OSC4 Pan
    static constexpr std::array<int, 4> level{ entry<9>, entry<10>, entry<23>, entry<24> }; ///< OSC1..OSC4 Level
    static constexpr std::array<int, 4> warp{ entry<15>, entry<16>, entry<25>, entry<26> }; ///< OSC1..OSC4 Warp
    static constexpr int fmAmount = entry<13>;
    static constexpr int ringAmount = entry<14>;
    static constexpr int vectorX = entry<27>;
    static constexpr int vectorY = entry<28>;
    static constexpr int vectorMorph = entry<29>;
    static constexpr int allWave = entry<30>;
    static constexpr int allPitch = entry<31>; ///< semitones, added to every source
    static constexpr int allWarp = entry<32>;
    static constexpr int unisonDetune = entry<48>; ///< already scaled to cents
    static constexpr int unisonStereoSpread = entry<49>;
    static constexpr int unisonCurve = entry<50>;
    static constexpr int unisonRandomDetune = entry<51>; ///< already scaled to cents
    static constexpr int unisonRandomPan = entry<52>;
};

/** The unison layout of a voice: how many units each source plays, the
    detune and spread values the pitch update reads, and the key of the last
    shared layout. Written by `Voice::updateUnisonLayout` (after prepare,
    parameter application, note start and at the control rate); the pan and
    gain tables themselves are the voice's `unisonPanGainTables` (left table
    of source s at 2s, right table at 2s + 1). */
struct UnisonLayout
{
    static constexpr int cacheSize = 12;

    float detuneCents = 0.0f;       ///< 0..50
    float detuneCurve = 0.0f;       ///< 0..1
    float stereoSpread = 0.0f;      ///< 0..1
    float randomDetuneCents = 0.0f; ///< 0..50
    float randomPanAmount = 0.0f;   ///< 0..1
    uint32_t ownUnisonMask = 0;     ///< bit s: source s has its own unison
    int32_t sharedCount = 1;        ///< 1..16 (with independent unison the largest source count)
    int32_t totalCount = 1;         ///< the largest count of any source
    std::array<int32_t, 4> sourceCounts{ 1, 1, 1, 1 };
    float unisonGain = 1.0f; ///< 1 / sqrt (shared count)
    /** Shared count, curve, spread, random pan, four pan ramps and four pan
        offsets of the last shared layout; valid while `Voice::unisonLayoutReady`. */
    std::array<float, cacheSize> cache{};
};

/** Source settings that the source render, the unison layout and the pitch
    read. Parameter application fills the level law ("sourceLevelLaw") and
    the unison laws ("oscillatorOwnUnisonMaskV16", "osc<N>VectorStackV88",
    "osc<N>VectorStackLevelV159", "osc<N>VectorBlendV88",
    "osc<N>VectorDetuneV88", "osc<N>SpectrumChordStackV75") from the
    parameter block; the others ("osc<N>Warp2Amount", the warp bias and
    noise-as-modulator switches, the vector bypass and the sculpt shaper's own
    position) are not carried by the block yet and hold their parameters'
    defaults. */
struct SourceRenderSettings
{
    bool squareRootLevelLaw = false;
    int32_t ownUnisonMask = -1; ///< -1: not set, no source has its own unison
    std::array<float, 4> secondWarpAmount{};
    std::array<bool, 4> warpBias{};
    bool noiseAsModulator = false;
    std::array<bool, 4> vectorStack{};
    std::array<bool, 4> vectorStackLevel{};
    std::array<float, 4> vectorStackBlend{ 0.75f, 0.75f, 0.75f, 0.75f };
    std::array<float, 4> vectorStackDetune{ 0.25f, 0.25f, 0.25f, 0.25f };
    std::array<bool, 4> spectrumChordStack{};
    bool vectorBypass = false;
    bool shaperOwnPosition = false;
    float shaperX = 0.5f;
    float shaperY = 0.5f;
};

/** The source render's per-unit running state: the phase offsets and their
    glide, the unit outputs of the previous frame that warp taps and
    cross-warp sources read, the linear-FM phase accumulators of the warp
    slots and the per-frame response of the saturator chains to silence.
    Lives as long as the voice; note start resets the phase offsets. The
    run lanes (SourceRenderState) follow apart: a reset leaves them as they
    are, because no frame reads a lane that its run has not written. */
struct SourceRenderRunningState
{
    static constexpr int sources = 4;
    static constexpr int units = 16;
    using UnitFloats = std::array<std::array<float, units>, sources>;

    /** Phase offset targets (cycles) that the control-rate update stores;
        the frames glide `phaseOffsets` towards them while the control
        state's phase-offset flag is set. */
    UnitFloats phaseOffsetTargets{};
    UnitFloats phaseOffsets{};

    /** Per unit: its output (mid after the amplitude-modulation gains) of the previous frame. */
    UnitFloats previousOutputs{};
    UnitFloats pendingOutputs{};

    /** Per unit and warp slot: the linear-FM phase accumulator (cycles). */
    std::array<std::array<std::array<double, 2>, units>, sources> linearFmPhases{};

    /** Per source: the amounts a1, a2 of its two slots in this frame (the saturators read them). */
    std::array<std::array<float, 2>, sources> slotAmounts{};

    /** Per source: the saturator chain's response to silence, subtracted while the flag is set. */
    std::array<float, sources> silenceResponse{};
    std::array<bool, sources> subtractSilenceResponse{};

    /** Per source: the weighted sum of its units' outputs (the pre-mixer
        output of a Wave Circuit unit) gathered in the last frame, which the
        units whose MOD INPUT names that source read as their live
        modulation input, and the sum this frame is gathering. */
    std::array<float, sources> liveModulation{};
    std::array<float, sources> liveModulationGathering{};

    /** Bit u: unit u of source A wrapped its phase in this frame (the hard sync reads it). */
    uint32_t syncWrapMask = 0;

    /** The further voice signals of the previous frame that warp taps 5..8
        read: the sub output and the noise output (written by the frame
        output) and two spare signals that read 0. */
    std::array<float, 4> tapSignals{};

    // Source render: the unit plan of the frame and the reach of the stored outputs.
    /** Per source: the unison weight of its units in this frame. */
    std::array<float, sources> frameUnisonWeights{};
    /** Per source: after a frame of the plain unison loop `previousOutputs`
        holds nonzero values only below this unit, so the next one clears no more. */
    std::array<int32_t, sources> storedOutputExtents{};
    /** Per source: the units the plain unison loop renders (0 for a C or D that does not run). */
    std::array<int32_t, sources> plainLoopUnits{};
    /** A and B differ in own-unison membership: the ring weighs each by its unison weight. */
    bool ringMembershipDiffers = false;

    // Source render, run-ahead: the finished pairs of the frames of a run that the units rendered in one pass.
    static constexpr int runCapacity = 512; ///< frames of a run at most: a block of 256 samples at 2x
    using RunLane = std::array<float, runCapacity>;
    /** Frames of the run after the current one whose pairs still wait in the lanes. */
    int32_t runFramesLeft = 0;
    /** The lane index of the next frame of the run. */
    int32_t runNextFrame = 0;
};

/** The source render's running state with the lanes of the current run. */
struct SourceRenderState : SourceRenderRunningState
{
    /** Every running state back to its start; the lanes stay as they are
        (20 KB that a run writes before any frame reads them). */
    void resetRunningState() noexcept { static_cast<SourceRenderRunningState&> (*this) = SourceRenderRunningState{}; }

    /** Per source and side (L, R): the finished source pair of each frame of the run. */
    std::array<std::array<RunLane, 2>, sources> runSourceLanes{};
    /** Per side: the finished ring pair of each frame of the run. */
    std::array<RunLane, 2> runRingLanes{};
};

} // namespace velmor
