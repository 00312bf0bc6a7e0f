// The processor's side of the hardware XY controller: each incoming MIDI
// message is matched against the axes on the audio thread and a matching move
// becomes a stamped scene target word of the active scene; the calibration of
// the axes' ranges runs on the message thread.

#include "processor/VelmoraAudioProcessor.h"

#include "processor/HardwareXyMatch.h"
#include "processor/HardwareXyMessage.h"
#include "processor/SceneTargetWords.h"

#include <algorithm>
#include <cmath>

namespace
{

constexpr int kPadRow = 4;           ///< the vector pad's own X and Y
constexpr int kFactoryRowOffset = 4; ///< factory map h moves row h + 4
constexpr int kLastFactoryMap = 4;
constexpr int kCustomBank = 3;
constexpr int kLastPlainBank = 2;
constexpr float kSwitchOn = 0.5f;
constexpr float kPercent = 100.0f;
constexpr float kFullDepth = 1.0f;

int truncatedIn (float value, int low, int high) noexcept
{
    return std::isfinite (value) ? std::clamp (static_cast<int> (value), low, high) : low;
}

bool hasSource (const velmor::HardwareXyAxis& axis) noexcept
{
    return axis.source != velmor::HardwareXyAxis::sourceNone;
}

} // namespace

//==============================================================================
velmor::hardwarexy::MatchResult
VelmoraAudioProcessor::matchHardwareXyMidi (int kind, int channel, int controller, int value) noexcept
{
    return velmor::hardwarexy::match (hardwareXy, hardwareXyTables, kind, channel, controller, value);
}

void VelmoraAudioProcessor::writeHardwareXyMove (const velmor::hardwarexy::MatchResult& move,
                                                 uint64_t batchGeneration) noexcept
{
    // What one matched message did: a completed learn saves the settings
    // file on the message thread, a move goes into the scene's words.
    if (move.learned)
    {
        midiLearn.saveHardwareXy.store (true);
        requestMessageThreadWork();
    }

    // While a parameter batch is open the move is dropped; the next one counts.
    if (move.axisMask == 0 || (batchGeneration & 1) != 0)
        return;

    const auto& g = valueCache->global;
    const auto& scene = valueCache->scene;

    // A factory map moves its own row and depth; otherwise the bank in force
    // takes the depth, and the move when scenes keep their own positions.
    const int map = truncatedIn (velmor::readValue (scene.factoryMap), 0, kLastFactoryMap);
    int moveRow = 0, depthScene = 0;
    float depthSource = 0.0f;
    if (map > 0)
    {
        moveRow = depthScene = map + kFactoryRowOffset;
        depthSource = velmor::readValue (scene.factoryScenes[(size_t) map - 1][velmor::kSceneTargetDepth]);
    }
    else
    {
        depthScene = velmor::readValue (g.sceneCustomEnabled) >= kSwitchOn
                         ? kCustomBank
                         : truncatedIn (velmor::readValue (g.homeSceneBank), 0, kLastPlainBank);
        moveRow = velmor::readValue (g.sceneOwnXY) >= kSwitchOn ? depthScene : kPadRow;
        depthSource = velmor::readValue (g.vectorAmount);
    }

    if (editGeneration.load (std::memory_order_acquire) != batchGeneration)
        return;

    // One stamp for the whole move; the counter never hands out 0.
    const uint32_t stamp = velmor::nextSceneTargetStamp (sceneTargetStamp);

    if ((move.axisMask & 1u) != 0)
        sceneTargets[moveRow][velmor::kSceneTargetX].store (velmor::stampedSceneTargetWord (stamp, move.x));
    if ((move.axisMask & 2u) != 0)
        sceneTargets[moveRow][velmor::kSceneTargetY].store (velmor::stampedSceneTargetWord (stamp, move.y));

    if (hardwareXy.autoDepth.load())
    {
        auto& depthWord = sceneTargets[depthScene][velmor::kSceneTargetDepth];
        const uint64_t word = depthWord.load();
        const float depth = word != pushedSceneTargets[depthScene][velmor::kSceneTargetDepth].load()
                                ? velmor::sceneTargetWordValue (word)
                                : depthSource / kPercent;
        if (depth <= 0.0f)
            depthWord.store (velmor::stampedSceneTargetWord (stamp, kFullDepth));
    }

    requestMessageThreadWork();
}

//==============================================================================
bool VelmoraAudioProcessor::beginHardwareXyCalibration()
{
    const auto settings = unpackHardwareXySettings();
    if (!hasSource (settings.x) && !hasSource (settings.y))
        return false;

    hardwareXy.learnRequest.exchange (0);
    hardwareXy.calibrating.exchange (false);
    for (int axis = 0; axis < 2; ++axis)
    {
        hardwareXy.observedMinimum[axis].store (1.0f);
        hardwareXy.observedMaximum[axis].store (0.0f);
    }
    hardwareXy.calibrating.exchange (true);
    return true;
}

bool VelmoraAudioProcessor::applyPendingHardwareXy()
{
    if (!hardwareXy.calibrating.load())
        return false;

    auto settings = unpackHardwareXySettings();
    velmor::HardwareXyAxis* axes[] = { &settings.x, &settings.y };

    // Every axis with a source must have travelled far enough; until then the calibration goes on.
    for (int axis = 0; axis < 2; ++axis)
        if (hasSource (*axes[axis]) &&
            hardwareXy.observedMaximum[axis].load() - hardwareXy.observedMinimum[axis].load() <
                velmor::hardwarexy::kCalibrationTravel)
            return false;

    hardwareXy.calibrating.exchange (false);
    for (int axis = 0; axis < 2; ++axis)
    {
        if (!hasSource (*axes[axis]))
            continue;
        axes[axis]->minimum = hardwareXy.observedMinimum[axis].load();
        axes[axis]->maximum = hardwareXy.observedMaximum[axis].load();
    }

    storeHardwareXySettings (settings);
    return saveMidiXyFile();
}
