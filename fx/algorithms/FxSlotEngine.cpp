/*
 * Runs one effect slot a sample at a time, choosing the model by type and mode. prepare sizes one
 * sample block for the rate, and attachBlock lays two history lines and a region shared by the
 * models over it. configure bounds the settings, aims the ramps and calls reset when the change
 * needs a clean state; process then takes the catalogue path or the engine-set path. Both paths
 * work from settingsCopy, the ramps and the modulation offsets. Since models overlap in the shared
 * region, a type change must go through reset before the next sample.
 */
#include "fx/algorithms/FxSlotEngine.h"

#include "fx/algorithms/ContourLevelGain.h"
#include "fx/algorithms/DriveCircuitTable.h"
#include "fx/rack/FxTypeCatalogue.h"
#include "fx/rack/FxTypeDefaults.h"
#include "fx/rack/dsp/ShaperTable.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace velmor
{

namespace
{
constexpr int kSpaceReverbType = 14;
constexpr int kCharacterDelayType = 15;
constexpr int kPitchHarmonyType = 16;
constexpr int kStereoToolsType = 17;
constexpr int kMotionRingType = 18;
constexpr int kChorusEnsembleType = 23;
constexpr int kPhaserExtendedType = 24;
constexpr int kFlangerExtendedType = 25;
constexpr int kFuzzDriveType = 19;
constexpr int kLoFiType = 20;
constexpr int kTunedResonanceType = 30;
constexpr int kTapFieldType = 31;
constexpr int kDynamicsToolsType = 27;
constexpr int kCompressorExtendedType = 28;
constexpr int kLookaheadLimiterType = 29;
constexpr int kGranularType = 21;
constexpr int kSpectralType = 22;
constexpr int kParametricEqType = 26;
constexpr int kVocoderType = 56;
constexpr int kSpectrumPitchEchoType = 44, kVectorEchoType = 45, kVectorShiftType = 46;
constexpr int kLastCatalogueModelType = 31;
constexpr int kShimmerMode = 6;

constexpr double kMinRateHz = 8000.0;
constexpr double kMaxRateHz = 384000.0;
constexpr double kDefaultRateHz = 48000.0;
constexpr double kHistorySeconds = 6.9;
constexpr int kEngineSetInterval = 16;
// nextRandom would return 0 forever from a state of 0, so the seed must not be 0.
constexpr uint32_t kGeneratorSeed = 2436310191u;

/** The Lookahead Limiter looks 5 ms ahead; its peak ring holds that window
    and a few entries of room. */
constexpr double kLookaheadSeconds = 0.005;
constexpr int32_t kLookaheadQueueRoom = 8;

int32_t lookaheadQueueEntries (double fs) noexcept
{
    return static_cast<int32_t> (kLookaheadSeconds * fs) + kLookaheadQueueRoom;
}

/** Dynamics Tools' multiband gains come from a -24..24 dB control. */
constexpr float kMinimumBandGain = 0.063095734f, kMaximumBandGain = 15.848932f;

constexpr std::array<double, 3> kDiffusionSeconds { 0.0037, 0.0071, 0.0113 };
constexpr std::array<double, 3> kRepeatDiffusionSeconds { 0.004847, 0.009301, 0.014803 };
constexpr std::array<double, 2> kDiffusionChannelScale { 1.0, 1.113 };

struct StackUnisonRow
{
    float minimum, maximum, defaultValue;
};
constexpr std::array<StackUnisonRow, FxEngineSettings::stackUnisonValueCount> kStackUnisonRows { {
    { 1.0f, 8.0f, 5.0f },
    { 0.0f, 100.0f, 30.0f },
    { 0.0f, 1.0f, 0.5f },
    { 0.0f, 100.0f, 100.0f },
    { 10.0f, 20000.0f, 20.0f },
    { 20.0f, 22000.0f, 20000.0f },
    { 0.0f, 1.0f, 1.0f },
} };

// Share of the remaining distance a one-pole follower covers per sample, so that about 63 % is
// covered after `seconds`. 2 ms at 48 kHz is 96 samples and gives about 0.0104.
float envelopeCoefficient (double seconds, double fs) noexcept
{
    return static_cast<float> (1.0 - std::exp (-1.0 / (seconds * fs)));
}

// std::clamp hands a NaN straight back, since comparisons with it are false, so the default has to
// replace it first.
float clampToRow (float v, const FxControlSpec& row) noexcept
{
    if (!std::isfinite (v))
        v = row.defaultValue;
    return std::clamp (v, row.minimum, row.maximum);
}

// Whole samples of the stage's delay plus four spare entries: at 48 kHz stage 0 takes 177 + 4 =
// 181 on the left and 197 + 4 = 201 on the right. blockFloatsFor and attachBlock both size by this
// function, which keeps reservation and layout equal.
int32_t diffusionLineSize (int channel, int stage, double fs) noexcept
{
    return static_cast<int32_t> (kDiffusionSeconds[static_cast<std::size_t> (stage)] * fs
                                 * kDiffusionChannelScale[static_cast<std::size_t> (channel)])
         + 4;
}

int32_t repeatDiffusionLineSize (int channel, int stage, double fs) noexcept
{
    return static_cast<int32_t> (kDiffusionChannelScale[static_cast<std::size_t> (channel)]
                                 * kRepeatDiffusionSeconds[static_cast<std::size_t> (stage)] * fs)
         + 32;
}

bool isEngineSetType (int t) noexcept { return t >= kFirstEngineSetFxTypeId && t <= kLastFxTypeId; }

// Keeps table lookups inside the catalogue: an engine-set id passes unchanged, and another id is
// pulled into 14..31.
int catalogueTypeFor (int t) noexcept { return isEngineSetType (t) ? t : std::clamp (t, kSpaceReverbType, kLastCatalogueModelType); }
} // namespace

FxSlotEngine::FxSlotEngine() noexcept
{
    // The settings copy starts with Space Reverb's catalogue defaults; the
    // first prepare aims the ramps at them.
    const auto* defaults = getFxTypeDefaults (kSpaceReverbType);
    settingsCopy.mainValues = defaults->controlValues;
    settingsCopy.detailValues = defaults->detailValues;
}

const char* FxSlotEngine::getStatusMessage() const noexcept
{
    return memory.hasFailed() ? "The effect slot could not reserve memory for its audio buffers and stays silent." : "";
}

// Derives the rate-dependent coefficients first, then the block size and layout, and applies the
// stored settings last: attachBlock reads sampleRate and the queue length, and configure may hand
// settings to a model that needs its memory. With reserveMemory false the slot stays detached
// until process() finds a published block.
void FxSlotEngine::prepare (double rate, bool reserveMemory) noexcept
{
    // The curve tables of the drive circuits and the shaper curves are built
    // on their first use, once per process; asking for them here keeps that
    // first use off the audio thread.
    driveCircuitTable();
    getShaperTable();

    sampleRate = std::isfinite (rate) ? std::clamp (rate, kMinRateHz, kMaxRateHz) : kDefaultRateHz;
    const double fs = sampleRate;

    for (auto& r : stackUnisonRamps)
        r.prepare (fs, 0.01);
    for (auto* r : { &driveRamp, &stereoLevelRamp })
        r->prepare (fs, 0.015);
    for (auto& r : contourEqRamps)
        r.prepare (fs, 0.015);
    for (auto& r : tankRamps)
        r.prepare (fs, 0.015);
    for (auto& r : bandRamps)
        r.prepare (fs, 0.015);
    for (auto& r : peakRamps)
        r.prepare (fs, 0.015);
    for (auto& r : mainRamps)
        r.prepare (fs, 0.03);
    for (auto& r : detailRamps)
        r.prepare (fs, 0.05);

    levelAttack = envelopeCoefficient (0.002, fs);
    levelRelease = envelopeCoefficient (0.12, fs);
    fastAttack = envelopeCoefficient (0.0005, fs);
    fastRelease = envelopeCoefficient (0.025, fs);
    echo.slow.coefficient = envelopeCoefficient (0.12, fs);
    echo.fast.coefficient = envelopeCoefficient (0.012, fs);
    fuzzDrive.prepare (fs);
    SpectralFormant::prepare();
    vocoder.setSampleRate (fs);
    preparePitchHarmony (fs);
    prepareModulationModels();
    prepareStereoMotionSets();
    prepareVectorSets();
    prepareEchoShiftSets();
    prepareSpectrumSets();
    prepareKernelSets();

    curveDynamics.prepare (fs);
    upDownBands.prepare (fs);
    peakDynamics.prepare (fs);
    // At 44.1 kHz the window of 220.5 samples rounds up to 221, while the ring takes 220 + 8 = 228
    // entries. attachBlock passes queueEntries on, so it must be set before the block is laid out.
    dynamics.lookahead = static_cast<int32_t> (std::ceil (kLookaheadSeconds * fs));
    dynamics.queueEntries = lookaheadQueueEntries (fs);

    memory.setBlockSize (blockFloatsFor (sampleRate));
    attachBlock (nullptr);
    if (reserveMemory)
    {
        memory.reserve();
        attachBlock (memory.acquire());
    }

    // With type and settings unchanged, configure() need not reset by itself; the explicit reset()
    // clears the models and jumps the newly prepared ramps.
    configure (type, settingsCopy);
    reset();
}

// Counts the floats of the slot's block: two history lines and one region as large as the
// hungriest model. At 48 kHz a history line takes 6.9 x 48000 + 8 = 331208 floats. The sums must
// follow attachBlock's layout; a buffer added there and not here could run past the end of the
// block.
std::size_t FxSlotEngine::blockFloatsFor (double fs) noexcept
{
    const auto history = static_cast<std::size_t> (static_cast<int32_t> (kHistorySeconds * fs) + 8);
    const std::size_t spaceFloats =
        2 * ReverbNetwork::floatsNeeded (fs) + SpringTank::floatsNeeded (fs) + LoopReverb::floatsNeeded (fs);
    std::size_t delayFloats = tunedResonance::State::floatsNeeded (fs);
    for (int c = 0; c < 2; ++c)
        for (int s = 0; s < 3; ++s)
            delayFloats += static_cast<std::size_t> (diffusionLineSize (c, s, fs) + repeatDiffusionLineSize (c, s, fs));
    // Only one model runs at a time and a change of type or mode resets the
    // engine, so the shimmer model, the diffusion tank circuit, the
    // limiter's peak ring and the spectral rings share the region with the others.
    const std::size_t modelFloats = std::max ({ spaceFloats,
                                                delayFloats,
                                                ShimmerReverb::floatsNeeded (fs),
                                                DiffusionTank::floatsNeeded (fs),
                                                crystalFloatsFor (fs),
                                                LookaheadPeakQueue::floatsNeeded (lookaheadQueueEntries (fs)),
                                                SpectralFormant::floatsNeeded,
                                                stereoMotionFloatsFor (fs),
                                                vectorSetFloatsFor (fs),
                                                spectrumSetFloatsFor (fs),
                                                echoShiftFloatsFor (fs, history) });
    return 2 * history + modelFloats;
}

// Drops the current histories and model attachments first, then spreads the new block; null stops
// after the first half and leaves the slot detached. prepare and takePublishedBlock follow with
// reset(), because a block may carry old samples.
void FxSlotEngine::attachBlock (float* block) noexcept
{
    const double fs = sampleRate;
    const auto history = static_cast<std::size_t> (static_cast<int32_t> (kHistorySeconds * fs) + 8);

    attachedBlock = block;
    historyLeft = historyRight = nullptr;
    historyLength = 0;
    shimmer.prepare (fs, nullptr); // detached until a block is in place
    diffusionTank.prepare (fs, nullptr);
    dynamics.queue.attach (nullptr, 0);
    spectral.attach (nullptr);
    attachCrystal (nullptr);
    attachStereoMotionSets (nullptr);
    attachVectorSets (nullptr);
    attachEchoShiftSets (nullptr);
    attachSpectrumSets (nullptr);
    if (block == nullptr)
        return;

    float* cursor = block;
    historyLeft = cursor;
    historyRight = cursor + history;
    historyLength = static_cast<int32_t> (history);
    float* const models = cursor + 2 * history;

    // Space Reverb's buffers.
    cursor = models;
    mainNetwork.prepare (fs, cursor);
    cursor += ReverbNetwork::floatsNeeded (fs);
    secondNetwork.prepare (fs, cursor);
    cursor += ReverbNetwork::floatsNeeded (fs);
    springTank.prepare (fs, cursor);
    cursor += SpringTank::floatsNeeded (fs);
    loopReverb.prepare (fs, cursor);

    attachSpectrumSets (models);
    shimmer.prepare (fs, models);
    diffusionTank.prepare (fs, models);
    dynamics.queue.attach (models, dynamics.queueEntries);
    spectral.attach (models);
    attachCrystal (models);
    attachStereoMotionSets (models);
    attachVectorSets (models);
    attachEchoShiftSets (models);

    // Character Delay's buffers share the same region.
    cursor = models;
    for (int c = 0; c < 2; ++c)
        for (int s = 0; s < 3; ++s)
        {
            // Index 3 * c + s puts the left stages at 0..2 and the right ones at 3..5, the order
            // diffuseChannel and diffuseRepeats index by.
            auto& line = diffusionLines[static_cast<std::size_t> (3 * c + s)];
            line = CircularLine { cursor, diffusionLineSize (c, s, fs), 0, 0 };
            cursor += line.size;
            auto& repeat = repeatDiffusionLines[static_cast<std::size_t> (3 * c + s)];
            repeat.attach (cursor, repeatDiffusionLineSize (c, s, fs));
            cursor += repeat.size;
        }
    // Tuned Resonance's lines follow: it runs the diffusion lines too.
    for (auto& line : resonanceState.lines)
    {
        line.attach (cursor, tunedResonance::lineSize (fs));
        cursor += line.size;
    }
}

// Giving the memory up detaches the slot at once, and process() takes no block while the memory is
// unwanted. Asking for it back attaches nothing here; process() does that once a block is
// published.
void FxSlotEngine::setMemoryWanted (bool shouldHold) noexcept
{
    memory.setWanted (shouldHold);
    if (!shouldHold && attachedBlock != nullptr)
        attachBlock (nullptr);
}

bool FxSlotEngine::takePublishedBlock() noexcept
{
    float* const block = memory.acquire();
    attachBlock (block);
    if (block == nullptr)
        return false;
    // The block may hold an earlier effect's samples: start from a clean
    // state, with the shimmer model configured as configure() would have.
    const auto& c = settingsCopy;
    // configure() makes this call only while the shimmer model is prepared, so settings that
    // arrived before the block reach the model here.
    if (type == kSpaceReverbType && !c.reverbCircuit && c.mode == kShimmerMode && shimmer.isPrepared())
        shimmer.configure (c);
    reset();
    return true;
}

// Restarts the slot under the current settings: ramps jump to their targets in place of gliding,
// and model states are cleared. It reads settingsCopy, so configure() has to bound the values
// before calling it.
void FxSlotEngine::reset() noexcept
{
    ++resetCount;
    const auto& su = settingsCopy.stackUnisonValues;
    // The ramps carry converted units: rate through the taper, detune as 1 + 0.14 d (30 gives 5.2)
    // and width as a fraction (100 gives 1). applyStackUnisonControls must use the same
    // conversions, or the next configure would start a glide.
    stackUnisonRamps[0].setCurrentAndTargetValue (exponentialTaper215 (su[2]));
    stackUnisonRamps[1].setCurrentAndTargetValue (1.0f + 0.14f * su[1]);
    stackUnisonRamps[2].setCurrentAndTargetValue (0.01f * su[3]);

    jumpCircuitRamps();
    for (int i = 0; i < mainControlCount; ++i)
    {
        mainRamps[static_cast<std::size_t> (i)].setCurrentAndTargetValue (settingsCopy.mainValues[static_cast<std::size_t> (i)]);
        mainValues[static_cast<std::size_t> (i)] = settingsCopy.mainValues[static_cast<std::size_t> (i)];
    }
    for (int i = 0; i < detailControlCount; ++i)
    {
        detailRamps[static_cast<std::size_t> (i)].setCurrentAndTargetValue (settingsCopy.detailValues[static_cast<std::size_t> (i)]);
        detailValues[static_cast<std::size_t> (i)] = settingsCopy.detailValues[static_cast<std::size_t> (i)];
    }
    engineSetCountdown = 0;
    stereoLevelCountdown = 0;
    stereoLevelGain = 1.0f;

    historyWrite = 0;
    historyFilled = 0;
    holdFlag = false;
    // -1 means that no audible sample has come in yet; updateHold starts the count at the first
    // one.
    signalRun = -1;
    silenceRun = 0;

    mainNetwork.reset();
    secondNetwork.reset();
    springTank.reset();
    loopReverb.reset();
    if (shimmer.isPrepared())
        shimmer.reset();
    space = SpaceState {};
    // These coefficients are set in prepare() but live inside the state that is rebuilt next, so
    // they are saved and put back; otherwise both walkers would stand still at a coefficient of 0.
    const float slowCoefficient = echo.slow.coefficient;
    const float fastCoefficient = echo.fast.coefficient;
    echo = EchoState {};
    echo.slow.coefficient = slowCoefficient;
    echo.fast.coefficient = fastCoefficient;
    for (auto& line : diffusionLines)
        line.writeIndex = line.filled = 0;
    for (auto& line : repeatDiffusionLines)
        line.clear();
    highCut.s1 = {};
    highCut.s2 = {};
    highCut.countdown = 0;
    fuzzDrive.reset();
    loFiState = {};
    granularState = {};
    resonanceState.clear();
    tapFieldState.clear();
    resetDynamics();
    // The spectral rings share the block with the other models: they are
    // cleared when the spectral effect is the one that runs.
    if (type == kSpectralType)
        spectral.reset();
    fourBandEq.reset();
    fiveBandEq.reset();
    vocoder.prepare();
    resetPitchHarmony();
    resetModulationModels();
    resetStereoMotionSets();
    resetVectorSets();
    resetEchoShiftSets();
    resetSpectrumSets();
    resetKernelSets();

    levelEnvelope = fastLevelEnvelope = 0.0f;
    sampleCounter = 0;
    generatorState = kGeneratorSeed;
    reductionMeter = 0.0f;
}

// Tells whether going from the stored settings to `s` needs cleared states; `m` is the mode
// already bounded by configure(). The circuits of types 14, 27 and 28 are asked first, so while
// one stays on, a change of mode alone resets nothing. Switching such a circuit off reaches the
// mode test or the switch, where the flags differ.
bool FxSlotEngine::decideReset (int t, int m, const FxEngineSettings& s) const noexcept
{
    const auto& c = settingsCopy;
    if (type != t)
        return true;
    if (t == 14 && s.reverbCircuit)
        return !c.reverbCircuit;
    if (t == 27 && s.dynamicsCircuit)
        return !c.dynamicsCircuit || c.bandCrossover != s.bandCrossover;
    if (t == 28 && s.compressorCircuit)
        return !c.compressorCircuit;
    if (m != c.mode)
        return true;
    switch (t)
    {
        // The stored values are bounded, so the new ones are bounded before the comparison: a raw
        // foldVariant of 5 is stored as 2 and would otherwise cause a reset at every configure.
        case 19: return std::clamp (s.foldVariant, 0, 2) != c.foldVariant || std::clamp (s.driveCircuit, 0, 7) != c.driveCircuit;
        case 26: return s.contourEq != c.contourEq;
        case 25: return s.flangerEngine != c.flangerEngine;
        case 14: return s.reverbCircuit != c.reverbCircuit;
        case 27: return s.dynamicsCircuit != c.dynamicsCircuit;
        case 28: return s.compressorCircuit != c.compressorCircuit;
        case 17: return s.stereoCircuit != c.stereoCircuit;
        case 23: return s.stackUnison != c.stackUnison;
        case 35: return s.mode == 3 && s.bandCrossover != c.bandCrossover;
        default: return false;
    }
}

// Chooses the mode, decides about a reset, stores the record, bounds its fields in place and aims
// the ramps at them. The decision comes before the copy because it compares with settingsCopy; the
// reset comes last because it reads the bounded copy. Without a reset the ramps glide from where
// they are, so control changes do not jump.
void FxSlotEngine::configure (int t, const FxEngineSettings& s) noexcept
{
    const int catalogueType = catalogueTypeFor (t);
    const auto& info = getFxTypeInfo (catalogueType);
    int requestedMode = s.mode;
    // Variant 1 becomes mode 8, and 2 or more becomes mode 9; 0 leaves the requested mode alone.
    if (catalogueType == kCharacterDelayType && s.echoVariant >= 1)
        requestedMode = std::min (s.echoVariant, 2) + 7;
    // The inner max keeps the upper bound at 0 for a type without modes; std::clamp is undefined
    // when its upper bound lies below the lower one.
    const int mode = std::clamp (requestedMode, 0, std::max (1, info.modeCount) - 1);

    const bool shouldReset = decideReset (t, mode, s);
    // A change of quality drops the oversampling states and the running grains, and is by itself
    // no reason for a full reset.
    if (s.quality != settingsCopy.quality)
    {
        fuzzDrive.clearOversampling();
        granularState.stopGrains();
    }

    type = t;
    // prepare() passes settingsCopy itself, and then there is nothing to copy.
    if (&s != &settingsCopy)
        settingsCopy = s;
    auto& c = settingsCopy;

    for (int i = 0; i < FxEngineSettings::stackUnisonValueCount; ++i)
    {
        const auto& row = kStackUnisonRows[static_cast<std::size_t> (i)];
        float v = c.stackUnisonValues[static_cast<std::size_t> (i)];
        c.stackUnisonValues[static_cast<std::size_t> (i)] = std::clamp (std::isfinite (v) ? v : row.defaultValue, row.minimum, row.maximum);
    }
    if (c.stackUnison)
        applyStackUnisonControls (c.stackUnisonValues);

    c.mode = mode;
    // buildEngineSetValues takes its ranges and curves from this descriptor, so it has to follow
    // each change of type or mode.
    if (isEngineSetType (t))
        descriptor = describeEngineSetFx (t, mode);

    c.foldVariant = std::clamp (c.foldVariant, 0, 2);
    c.driveCircuit = std::clamp (c.driveCircuit, 0, 7);
    configureCircuitControls();
    // The lower bound also guards the division in fxSyncedNoteLengthMs: a beat lasts 3000 ms at 20
    // BPM and 150 ms at 400.
    c.tempoBpm = std::isfinite (c.tempoBpm) ? std::clamp (c.tempoBpm, 20.0, 400.0) : 120.0;
    c.divisionIndex = std::clamp (c.divisionIndex, 0, 12);

    // Only the type's own controls are bounded and aimed; entries past the count keep what the
    // caller sent. The bounded values go back into settingsCopy because reset() and the curve
    // dynamics read them there.
    for (int i = 0; i < info.controlCount; ++i)
    {
        const float v = clampToRow (c.mainValues[static_cast<std::size_t> (i)], info.controls[static_cast<std::size_t> (i)]);
        c.mainValues[static_cast<std::size_t> (i)] = v;
        mainRamps[static_cast<std::size_t> (i)].setTargetValue (v);
    }
    const auto& table = getFxTypeControlTable (catalogueType);
    for (int i = 0; i < table.count; ++i)
    {
        const float v = clampToRow (c.detailValues[static_cast<std::size_t> (i)], table.rows[static_cast<std::size_t> (i)]);
        c.detailValues[static_cast<std::size_t> (i)] = v;
        detailRamps[static_cast<std::size_t> (i)].setTargetValue (v);
    }

    setEnsembleInitialPhases();
    if (type == kSpaceReverbType && !c.reverbCircuit && c.mode == kShimmerMode && shimmer.isPrepared())
        shimmer.configure (c);

    for (auto& g : c.multibandGains)
        g = std::isfinite (g) ? std::clamp (g, kMinimumBandGain, kMaximumBandGain) : 1.0f;
    if (type == kDynamicsToolsType && c.multibandTransfer)
        curveDynamics.configure (c.mainValues[4], c.mainValues[5], c.mainValues[2], c.mainValues[3], c.multibandCurve);

    if (shouldReset)
        reset();
}

namespace
{
// Writes the bounded value back to the settings as well as to the ramp's target, so that
// jumpCircuitRamps later reads finite values from the same arrays.
template <std::size_t N>
void clampAndAim (std::array<float, N>& values, const std::array<FxControlSpec, N>& rows, std::array<LinearRamp, N>& ramps) noexcept
{
    for (std::size_t i = 0; i < N; ++i)
    {
        values[i] = clampToRow (values[i], rows[i]);
        ramps[i].setTargetValue (values[i]);
    }
}

template <std::size_t N>
void jumpTo (std::array<LinearRamp, N>& ramps, const std::array<float, N>& values) noexcept
{
    for (std::size_t i = 0; i < N; ++i)
        ramps[i].setCurrentAndTargetValue (values[i]);
}

constexpr std::array<FxControlSpec, 4> kContourEqRows { {
    { "FREQUENCY", " Hz", 20.0f, 20000.0f, 8000.0f, 0.0f },
    { "GAIN", " dB", -18.0f, 18.0f, 0.0f, 0.0f },
    { "Q", "", 0.1f, 15.0f, 0.70710677f, 0.0f },
    { "SCALE", "", 0.0f, 1.0f, 1.0f, 0.0f },
} };
} // namespace

// Bounds the circuit settings whichever type runs, and moves only the ramps' targets;
// jumpCircuitRamps is what sets the current values too.
void FxSlotEngine::configureCircuitControls() noexcept
{
    auto& c = settingsCopy;
    c.characteristicDriveDb = std::isfinite (c.characteristicDriveDb) ? std::clamp (c.characteristicDriveDb, 0.0f, 48.0f) : 0.0f;
    driveRamp.setTargetValue (c.characteristicDriveDb);
    c.stereoLevel = std::isfinite (c.stereoLevel) ? std::clamp (c.stereoLevel, 0.0f, 1.0f) : 0.66995054f;
    stereoLevelRamp.setTargetValue (c.stereoLevel);
    clampAndAim (c.tankValues, tankControls, tankRamps);
    clampAndAim (c.bandValues, bandDynamicsControls, bandRamps);
    clampAndAim (c.peakValues, peakCompressorControls, peakRamps);
    clampAndAim (c.contourEqValues, kContourEqRows, contourEqRamps);
}

void FxSlotEngine::jumpCircuitRamps() noexcept
{
    const auto& c = settingsCopy;
    driveRamp.setCurrentAndTargetValue (c.characteristicDriveDb);
    stereoLevelRamp.setCurrentAndTargetValue (c.stereoLevel);
    jumpTo (tankRamps, c.tankValues);
    jumpTo (bandRamps, c.bandValues);
    jumpTo (peakRamps, c.peakValues);
    jumpTo (contourEqRamps, c.contourEqValues);
    tankControlValues = { c.tankValues, 0 };
    bandControlValues = { c.bandValues, 0 };
    peakControlValues = { c.peakValues, 0 };
}

// The record is emptied field by field and not replaced as a whole, because lookahead,
// queueEntries and the ring's attachment to the block are set elsewhere and must survive a reset.
void FxSlotEngine::resetDynamics() noexcept
{
    auto& d = dynamics;
    d.detectors = {};
    d.splitStates = {};
    d.sidechainStates = {};
    d.drivenHistory = {};
    d.splitCoefficients = {}; // the rate may have changed
    d.attackCoefficient = d.releaseCoefficient = d.driveGain = d.ceilingGain = {};
    d.queue.clear(); // its samples stay: the ring never reads an entry it has not written
    curveDynamics.reset();
    diffusionTank.reset();
    upDownBands.reset();
    peakDynamics.reset();
}

// Bounds the values itself, so it does not depend on a preceding configure(). configure() passes
// settingsCopy's own array as the argument, which works because each element is read before the
// same element is written. Voices, the two filter corners and retrigger have no ramp here and are
// just stored.
void FxSlotEngine::applyStackUnisonControls (const std::array<float, FxEngineSettings::stackUnisonValueCount>& values) noexcept
{
    for (int i = 0; i < FxEngineSettings::stackUnisonValueCount; ++i)
    {
        const auto& row = kStackUnisonRows[static_cast<std::size_t> (i)];
        const float v = values[static_cast<std::size_t> (i)];
        settingsCopy.stackUnisonValues[static_cast<std::size_t> (i)] =
            std::clamp (std::isfinite (v) ? v : row.defaultValue, row.minimum, row.maximum);
    }
    const auto& su = settingsCopy.stackUnisonValues;
    stackUnisonRamps[0].setTargetValue (exponentialTaper215 (su[2]));
    stackUnisonRamps[1].setTargetValue (1.0f + 0.14f * su[1]);
    stackUnisonRamps[2].setTargetValue (0.01f * su[3]);
}

// Processes one stereo sample in place. The published block is compared at each call, which is how
// a reservation made on another thread reaches this one: the first call that sees a new pointer
// attaches it and resets.
void FxSlotEngine::process (float& left, float& right) noexcept
{
    if (memory.published() != attachedBlock && memory.isWanted())
        takePublishedBlock();
    if (attachedBlock == nullptr)
    {
        // No block yet: while the message thread is still reserving it the
        // slot passes its input through unchanged; when the reservation
        // failed the slot stays silent.
        if (memory.hasFailed())
            left = right = 0.0f;
        return;
    }
    if (isEngineSetType (type))
        processEngineSet (left, right);
    else
        processCatalogue (left, right);
}

// Advances each ramp by one sample and adds its modulation. The result goes to mainValues while
// settingsCopy keeps the unmodulated setting, and the final clamp holds a strong offset inside the
// control's range.
void FxSlotEngine::stepMainControls() noexcept
{
    const auto& info = getFxTypeInfo (catalogueTypeFor (type));
    for (int i = 0; i < info.controlCount; ++i)
    {
        const auto& row = info.controls[static_cast<std::size_t> (i)];
        const float ramp = mainRamps[static_cast<std::size_t> (i)].getNextValue();
        float m = modulationOffsets[static_cast<std::size_t> (i)];
        if (!std::isfinite (m))
            m = 0.0f;
        float v = 0.0f;
        // Frequencies are modulated by ratio, four octaves per unit: an offset of 0.5 turns 1000
        // Hz into 4000 Hz. Other units move by a share of the range, so 0.25 on a 0..100 control
        // adds 25. The unit must match with its leading space, or the row counts as linear.
        if (m != 0.0f && std::strcmp (row.unit, " Hz") == 0)
            v = ramp * std::exp2 (4.0f * m);
        else
            v = ramp + m * (row.maximum - row.minimum);
        mainValues[static_cast<std::size_t> (i)] = std::clamp (v, row.minimum, row.maximum);
    }
}

void FxSlotEngine::stepDetailControls() noexcept
{
    const int count = getFxTypeControlTable (catalogueTypeFor (type)).count;
    for (int i = 0; i < count; ++i)
        detailValues[static_cast<std::size_t> (i)] = detailRamps[static_cast<std::size_t> (i)].getNextValue();
}

// Replaces control 0, modulation included, so it has to run after stepMainControls. Types 15, 21,
// 30 and 31 take the note length in milliseconds with an upper limit, the others as a rate: one
// beat at 120 BPM is 500 ms, or 2 Hz.
void FxSlotEngine::applyTempoSync() noexcept
{
    const int catalogueType = catalogueTypeFor (type);
    if (!settingsCopy.tempoSync || !getFxTypeInfo (catalogueType).tempoSyncable)
        return;
    const float t = fxSyncedNoteLengthMs (settingsCopy.divisionIndex, settingsCopy.tempoBpm);
    switch (catalogueType)
    {
        case 15:
        case 21:
        case 30: mainValues[0] = std::min (3000.0f, t); break;
        case 31: mainValues[0] = std::min (4000.0f, t); break;
        default: mainValues[0] = 1000.0f / t; break;
    }
}

void FxSlotEngine::updateLevelEnvelopes (float p) noexcept
{
    levelEnvelope += (p - levelEnvelope) * (p > levelEnvelope ? levelAttack : levelRelease);
    fastLevelEnvelope += (p - fastLevelEnvelope) * (p > fastLevelEnvelope ? fastAttack : fastRelease);
    levelEnvelope = flushFxState (levelEnvelope, 1.0e-30f);
    fastLevelEnvelope = flushFxState (fastLevelEnvelope, 1.0e-30f);
}

// Decides when the granular effect freezes its history. signalRun counts samples since sound
// began, silenceRun the quiet ones since the last sound. Hold starts only once two grains of both
// history and signal exist; with 100 ms grains at 48 kHz that is 9600 samples.
void FxSlotEngine::updateHold (float p) noexcept
{
    if (type != kGranularType)
    {
        holdFlag = false;
        return;
    }
    const bool requested = mainValues[5] >= 0.5f;
    const int32_t grain = std::max<int32_t> (32, static_cast<int32_t> (mainValues[0] * sampleRate * 0.001));
    if (p > 1.0e-5f)
    {
        silenceRun = 0;
        if (signalRun == -1)
            signalRun = 0;
    }
    else
        silenceRun = std::min (silenceRun + 1, historyLength);
    if (signalRun >= 0)
        signalRun = std::min (signalRun + 1, historyLength);

    if (!requested)
    {
        holdFlag = false;
        // More than two grains of quiet forget the earlier signal, so the next hold needs new
        // sound first. This is tested only while hold is not requested, so a held grain outlasts
        // silence at the input.
        if (silenceRun > 2 * grain)
            signalRun = -1;
    }
    else if (historyFilled > 2 * grain && signalRun >= 2 * grain)
        holdFlag = true;
}

// The common frame bounds the input, steps the controls, applies sync, measures the level, records
// history, runs the model and bounds the output. That order lets a model find the controls,
// envelopes and history of the current sample.
void FxSlotEngine::processCatalogue (float& left, float& right) noexcept
{
    const int mode = settingsCopy.mode;
    // This branch and the circuit and shimmer branches below return before the frame's control
    // steps, its history write and its sample counter.
    if (type == kSpaceReverbType && settingsCopy.reverbCircuit)
    {
        processTankCircuit (left, right);
        return;
    }
    if (type == kSpaceReverbType && mode == kShimmerMode)
    {
        // The shimmer model bounds its own input and runs instead of the frame.
        shimmer.modulationOffsets = modulationOffsets;
        shimmer.inputMute = shimmerInputMute;
        shimmer.process (left, right);
        // stepDetailControls does not run on this path, so the one ramp applyHighCut depends on is
        // advanced by hand.
        detailValues[spaceDetail::highCut] = detailRamps[spaceDetail::highCut].getNextValue();
        applyHighCut (left, right);
        return;
    }
    if (type == kStereoToolsType && settingsCopy.stereoCircuit)
    {
        processStereoLevelCircuit (left, right);
        return;
    }
    if (type == kCompressorExtendedType && settingsCopy.compressorCircuit)
    {
        processPeakCircuit (left, right);
        return;
    }
    if (type == kDynamicsToolsType && settingsCopy.dynamicsCircuit)
    {
        processBandsCircuit (left, right);
        return;
    }

    left = sanitiseFxSample (left);
    right = sanitiseFxSample (right);
    stepMainControls();
    stepDetailControls();
    applyTempoSync();

    const float peak = std::max (std::fabs (left), std::fabs (right));
    updateLevelEnvelopes (peak);
    updateHold (peak);

    // While hold is on, neither the samples nor the write index move, which leaves the grains a
    // frozen stretch of history.
    if (!holdFlag)
    {
        // Tap Field's input enters through its swell and chopping gate.
        const float gain = type == kTapFieldType ? tapFieldInputGain (peak) : 1.0f;
        historyLeft[historyWrite] = fxLineValue (gain * left);
        historyRight[historyWrite] = fxLineValue (gain * right);
        historyFilled = std::min (historyFilled + 1, historyLength - 1);
    }

    switch (type)
    {
        case kSpaceReverbType: processSpaceReverb (left, right); break;
        case kCharacterDelayType: processCharacterDelay (left, right); break;
        case kPitchHarmonyType: processPitchHarmony (left, right); break;
        case kFuzzDriveType: processFuzzDrive (left, right); break;
        case kLoFiType:
            processLoFi (left, right);
            break;
        case kGranularType:
            processGranularGlitch (left, right);
            break;
        case kTunedResonanceType:
            processTunedResonance (left, right);
            break;
        case kTapFieldType:
            processTapField (left, right);
            break;
        case kSpectralType: processSpectralFormant (left, right); break;
        case kParametricEqType: processParametricEq (left, right); break;
        case kDynamicsToolsType: processDynamicsTools (left, right); break;
        case kCompressorExtendedType: processCompressorExtended (left, right); break;
        case kLookaheadLimiterType: processLookaheadLimiter (left, right); break;
        case kStereoToolsType: processStereoTools (left, right); break;
        case kMotionRingType: processMotionRing (left, right); break;
        case kChorusEnsembleType: processChorusEnsemble (left, right); break;
        case kPhaserExtendedType: processPhaserExtended (left, right); break;
        case kFlangerExtendedType: processFlangerExtended (left, right); break;
        default: break; // Types 16..31 are later models: the input passes through.
    }
    if (type == kSpaceReverbType)
        applyHighCut (left, right);

    left = sanitiseFxSample (left);
    right = sanitiseFxSample (right);

    // Outside a hold the index moves on only after the model has run, so during the model it still
    // points at the sample just stored.
    if (!holdFlag && ++historyWrite >= historyLength)
        historyWrite = 0;
    ++sampleCounter;
}

void FxSlotEngine::processStereoLevelCircuit (float& left, float& right) noexcept
{
    // The contour level of Stereo Tools' circuit: -70 dB just above 0 up to
    // +12 dB at 1, silence at 0. A non-finite input counts as 0; the gain
    // itself may take the result past the usual bound.
    const float ramp = stereoLevelRamp.getNextValue();
    // The ramp advances on each sample, but the gain is recomputed on one in sixteen: 15 has to
    // count down to 0 before the test passes again.
    if (stereoLevelCountdown-- <= 0)
    {
        stereoLevelCountdown = 15;
        float m = modulationOffsets[0];
        if (!std::isfinite (m))
            m = 0.0f;
        const float x = std::clamp (ramp + m, 0.0f, 1.0f);
        stereoLevelGain = contourLevelGain (x);
    }
    left = sanitiseFxSample (left) * stereoLevelGain;
    right = sanitiseFxSample (right) * stereoLevelGain;
}

// Turns normalised positions into control units by the descriptor's rows; entries past its count
// stay 0, and a non-finite position counts as the row's minimum.
void FxSlotEngine::buildEngineSetValues (const std::array<float, engineSetValueCount>& n) noexcept
{
    engineSetValues.fill (0.0f);
    const int count = std::min (descriptor.count, engineSetValueCount);
    for (int i = 0; i < count; ++i)
    {
        const auto& row = descriptor.rows[static_cast<std::size_t> (i)];
        double t = n[static_cast<std::size_t> (i)];
        if (!std::isfinite (t))
            t = 0.0;
        t = std::clamp (t, 0.0, 1.0);
        // A negative curve over a positive range is geometric: 20..20000 at 0.5 gives 20 x
        // sqrt(1000), about 632. With a minimum of 0 or below no ratio exists, and the row is
        // treated as linear.
        if (row.curve < 0.0f && row.minimum > 0.0f)
        {
            const float ratio = row.maximum / row.minimum;
            engineSetValues[static_cast<std::size_t> (i)] = static_cast<float> (row.minimum * std::pow (static_cast<double> (ratio), t));
            continue;
        }
        // A positive curve bends the position towards the minimum and keeps both ends: with a
        // curve of 2, 0.5 becomes 1.718 / 6.389, about 0.27. Curve 0 stays linear, since the
        // quotient would be 0 / 0.
        if (row.curve > 0.0f)
            t = std::expm1 (static_cast<double> (row.curve) * t) / static_cast<double> (std::expm1 (row.curve));
        engineSetValues[static_cast<std::size_t> (i)] = static_cast<float> (t * (row.maximum - row.minimum) + row.minimum);
    }
}

// Main positions fill entries 0..15 with their modulation added, and the first sixteen detail
// positions fill 16..31 without it. The ramps advance at each sample although the model is
// configured on one in sixteen, so glide times do not depend on that interval.
void FxSlotEngine::processEngineSet (float& left, float& right) noexcept
{
    std::array<float, engineSetValueCount> n {};
    for (int i = 0; i < mainControlCount; ++i)
    {
        float m = modulationOffsets[static_cast<std::size_t> (i)];
        if (!std::isfinite (m))
            m = 0.0f;
        n[static_cast<std::size_t> (i)] = std::clamp (mainRamps[static_cast<std::size_t> (i)].getNextValue() + m, 0.0f, 1.0f);
        n[static_cast<std::size_t> (16 + i)] = detailRamps[static_cast<std::size_t> (i)].getNextValue();
    }
    if (engineSetCountdown-- <= 0)
    {
        engineSetCountdown = kEngineSetInterval - 1;
        buildEngineSetValues (n);
        ++engineSetConfigureCount;
        configureEngineSetModel();
    }
    left = sanitiseFxSample (left);
    right = sanitiseFxSample (right);
    processEngineSetModel (left, right);
    left = sanitiseFxSample (left);
    right = sanitiseFxSample (right);
}

// The chain stops at the first set that returns true. processEngineSetModel asks the sets in the
// same order, and the two must stay alike, or one set could configure a type that another one
// runs.
void FxSlotEngine::configureEngineSetModel() noexcept
{
    switch (type)
    {
        case kVocoderType: vocoder.configure (engineSetValues, settingsCopy.mode); break;
        case kSpectrumPitchEchoType:
        case kVectorEchoType:
        case kVectorShiftType: configureEchoShiftSet(); break;
        default:
            if (!configureVectorSet() && !configureSpectrumSet() && !configureKernelSet())
                configureStereoMotionSet();
            break;
    }
}

void FxSlotEngine::processEngineSetModel (float& left, float& right) noexcept
{
    switch (type)
    {
        case kVocoderType:
        {
            // The side input comes straight from the auxiliary buses: one
            // non-finite or huge sample must not reach the band states.
            std::array<float, 4> side {};
            for (std::size_t i = 0; i < side.size(); ++i)
                side[i] = sanitiseFxSample (vocoderSideInput[i]);
            vocoder.processSample (left, right, side);
            break;
        }
        case kSpectrumPitchEchoType:
        case kVectorEchoType:
        case kVectorShiftType: processEchoShiftSet (left, right); break;
        default:
            // Spectrum Effects (type 35) still passes the bounded input through.
            if (!processVectorSet (left, right) && !processSpectrumSet (left, right) && !processKernelSet (left, right))
                processStereoMotionSet (left, right);
            break;
    }
}

float FxSlotEngine::onePoleLowpass (float target, float cutoffHz, float& state) const noexcept
{
    return fxOnePoleStep (target, fxOnePoleCoefficient (cutoffHz, sampleRate), state);
}

// Like envelopeCoefficient with the time in milliseconds: 10 ms at 48 kHz is 480 samples and gives
// about 0.0021. A time of 0 gives 1, which follows the input at once.
float FxSlotEngine::followerCoefficient (float ms) const noexcept
{
    return static_cast<float> (1.0 - std::exp (-1.0 / (ms * sampleRate * 0.001)));
}

// A two-pole state-variable low-pass on both channels. The coefficients are redesigned on one
// sample in sixteen; reset() zeroes the countdown, so the first sample after it designs them
// before use.
void FxSlotEngine::applyHighCut (float& left, float& right) noexcept
{
    const float fc = std::clamp (detailValues[spaceDetail::highCut], 20.0f, 20000.0f);
    if (highCut.countdown-- <= 0)
    {
        highCut.countdown = 15;
        // The limit of 0.45 fs keeps tan away from its pole at half the rate; at 8 kHz a corner of
        // 20 kHz is designed at 3600 Hz.
        const float g = std::tan (static_cast<float> (std::min (0.45 * sampleRate, static_cast<double> (fc)) * std::numbers::pi / sampleRate));
        highCut.a1 = 1.0f / (1.0f + g * (g + std::numbers::sqrt2_v<float>));
        highCut.a2 = highCut.a1 * g;
        highCut.a3 = highCut.a2 * g;
    }
    // Filtered share: 1 at 19000 Hz and below, 0.5 at 19500 Hz, 0 at 20000 Hz. The states keep
    // running at 0, so a corner that moves down finds them up to date.
    const float w = std::clamp ((20000.0f - fc) * 0.001f, 0.0f, 1.0f);
    float* samples[2] = { &left, &right };
    for (std::size_t c = 0; c < 2; ++c)
    {
        const float x = *samples[c];
        const float d = x - highCut.s2[c];
        const float b = highCut.a1 * highCut.s1[c] + highCut.a2 * d;
        const float low = highCut.s2[c] + highCut.a2 * highCut.s1[c] + highCut.a3 * d;
        // Each state becomes twice the new value less the old state, the trapezoidal rule; b and
        // low must both be computed before either state changes.
        highCut.s1[c] = flushFxState (2.0f * b - highCut.s1[c], 1.0e-25f);
        highCut.s2[c] = flushFxState (2.0f * low - highCut.s2[c], 1.0e-25f);
        if (w != 0.0f)
            *samples[c] = x + (low - x) * w;
    }
}

// Sends one sample through the channel's three all-pass stages in series. An amount of 0 or less
// bypasses them and rewinds the lines; Tuned Resonance takes the nested arrangement.
float FxSlotEngine::diffuseChannel (int channel, float x, float q) noexcept
{
    if (type == kTunedResonanceType)
        return diffuseNested (channel, x, q);
    const auto first = static_cast<std::size_t> (3 * channel);
    if (q <= 0.0f)
    {
        for (std::size_t s = 0; s < 3; ++s)
            diffusionLines[first + s].writeIndex = diffusionLines[first + s].filled = 0;
        return x;
    }
    // An amount of 1 gives k = -0.45 and r = 0.893. Near 0, k approaches -1 and r approaches 0, so
    // x passes nearly unchanged and meets the bypass without a step. As k^2 + r^2 = 1, a stage
    // neither adds nor removes energy.
    const float k = std::max (0.55f * q - 1.0f, -0.999999f);
    const float r = std::sqrt (1.0f - k * k);
    for (std::size_t s = 0; s < 3; ++s)
    {
        auto& line = diffusionLines[first + s];
        if (line.size <= 0)
            return x;
        const float delayed = line.delayed();
        line.write (fxLineValue (k * delayed + r * x));
        x = r * delayed - k * x;
    }
    return x;
}

float FxSlotEngine::diffuseRepeats (int channel, float x, float q) noexcept
{
    const auto first = static_cast<std::size_t> (3 * channel);
    if (q <= 0.0f)
    {
        for (std::size_t s = 0; s < 3; ++s)
            repeatDiffusionLines[first + s].clear();
        return x;
    }
    // The same lattice as in diffuseChannel with a steeper slope: an amount of 1 gives k = -0.35
    // and r = 0.937.
    const float k = std::max (0.65f * q - 1.0f, -0.999999f);
    const float r = std::sqrt (1.0f - k * k);
    for (std::size_t s = 0; s < 3; ++s)
    {
        auto& line = repeatDiffusionLines[first + s];
        const float delayed = line.readLinear (static_cast<double> (line.size - 2));
        line.write (fxLineValue (delayed * k + r * x));
        x = delayed * r - k * x;
    }
    return x;
}

// A 32-bit xorshift step, which never turns a state other than 0 into 0. Each draw advances the
// slot's one generator, so an additional draw changes the numbers that later ones get.
uint32_t FxSlotEngine::nextRandom() noexcept
{
    uint32_t s = generatorState;
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    generatorState = s;
    return s;
}

// Twenty-four bits fit a float exactly, so the conversion does not round: 0 gives -1, 8388608
// gives 0 and the largest value gives 1 - 2^-23.
float FxSlotEngine::nextUniform() noexcept
{
    // The low 24 bits as -1 <= u < 1.
    return static_cast<float> (nextRandom() & 0xFFFFFFu) * (1.0f / 8388608.0f) - 1.0f;
}

// Rounds to the nearest count, halves upwards, so 2.5 gives 3 taps. The finite test comes first
// because std::lround has no defined result for NaN; such an input gives the minimum of 2.
int FxSlotEngine::characterDelayTapCount (float taps) noexcept
{
    if (!std::isfinite (taps))
        return 2;
    return std::clamp (static_cast<int> (std::lround (taps)), 2, 8);
}

} // namespace velmor
