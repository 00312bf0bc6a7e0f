// The stereo and motion engine sets of the slot engine: Vector Stereo
// (type 36, the quadrature spreader and the output stage), Spectrum Motion
// (37), Vector Phase (39), Vector Dynamics (40) and Vector Ensemble (53).
// Their delay lines share the model region of the slot's sample block with
// the other models; since only one type runs and a type change resets the
// engine, the running type's lines are zeroed on reset and the others are
// left alone.

#include "fx/algorithms/FxSlotEngine.h"

#include <algorithm>

namespace velmor
{

namespace
{
constexpr int kVectorStereoType = 36;
constexpr int kSpectrumMotionType = 37;
constexpr int kVectorPhaseType = 39;
constexpr int kVectorDynamicsType = 40;
constexpr int kVectorEnsembleType = 53;
constexpr int kStereoSpreadMode = 0;
constexpr int kInverseMode = 1;
/** The detail control "REFERENCE DIMENSION" of Vector Ensemble (its 16th). */
constexpr std::size_t kReferenceDimensionDetail = 15;
constexpr int32_t kBandMaskBits = 7;

/** Two floats hold one double of the chorus lines. */
constexpr std::size_t kFloatsPerDouble = sizeof (double) / sizeof (float);
} // namespace

std::size_t FxSlotEngine::stereoMotionFloatsFor (double fs) noexcept
{
    return std::max ({ QuadratureSpreader::floatsNeeded (fs),
                       kFloatsPerDouble * PhaseChorusFx::doublesNeeded (fs),
                       VectorEnsembleFx::floatsNeeded (fs) });
}

void FxSlotEngine::prepareStereoMotionSets() noexcept
{
    const double fs = sampleRate;
    spreader.prepare (fs);
    outputStage.prepare (fs);
    phaseChorus.prepare (fs);
    feedbackPhase.prepare (fs);
    linkedBands.prepare (fs);
    vectorEnsemble.prepare (fs);
}

void FxSlotEngine::attachStereoMotionSets (float* models) noexcept
{
    // The region starts an even number of floats into a block aligned for
    // any sample type, so it holds the chorus' doubles as well.
    spreader.attach (models);
    phaseChorus.attach (reinterpret_cast<double*> (models));
    vectorEnsemble.attach (models);
}

void FxSlotEngine::resetStereoMotionSets() noexcept
{
    if (type == kVectorStereoType)
        spreader.clear();
    if (type == kSpectrumMotionType)
        phaseChorus.clear();
    if (type == kVectorEnsembleType)
        vectorEnsemble.clear();
    outputStage.clearStates();
    feedbackPhase.clear();
    linkedBands.clear();
}

bool FxSlotEngine::configureStereoMotionSet() noexcept
{
    const auto& v = engineSetValues;
    const int mode = settingsCopy.mode;
    switch (type)
    {
        case kVectorStereoType:
            if (mode == kStereoSpreadMode)
                spreader.configure (v[0], v[1], v[2], v[3]);
            else
            {
                outputStage.setWidthScale (settingsCopy.widthScale);
                outputStage.configure (v);
            }
            return true;
        case kSpectrumMotionType:
            phaseChorus.configure (v);
            return true;
        case kVectorPhaseType:
            feedbackPhase.configure (v[0], v[1], v[2], mode == kInverseMode);
            return true;
        case kVectorDynamicsType:
            linkedBands.levelDetector = mode == kInverseMode;
            linkedBands.belowExpansionMask = settingsCopy.belowExpansion & kBandMaskBits;
            linkedBands.configure (v);
            return true;
        case kVectorEnsembleType:
            vectorEnsemble.referenceDimension = detailRamps[kReferenceDimensionDetail].current >= 0.5f;
            vectorEnsemble.configure (v);
            return true;
        default:
            return false;
    }
}

bool FxSlotEngine::processStereoMotionSet (float& left, float& right) noexcept
{
    switch (type)
    {
        case kVectorStereoType:
            if (settingsCopy.mode == kStereoSpreadMode)
                spreader.processSample (left, right);
            else
                outputStage.processSample (left, right);
            return true;
        case kSpectrumMotionType:
            phaseChorus.processSample (left, right);
            if (settingsCopy.mode == kInverseMode)
            {
                left = -left;
                right = -right;
            }
            return true;
        case kVectorPhaseType:
            feedbackPhase.processSample (left, right);
            return true;
        case kVectorDynamicsType:
            linkedBands.processSample (left, right);
            reductionMeter = linkedBands.reductionMeterDb;
            return true;
        case kVectorEnsembleType:
            vectorEnsemble.processSample (left, right);
            return true;
        default:
            return false;
    }
}

void FxSlotEngine::setEnsembleInitialPhases() noexcept
{
    if (type == kVectorEnsembleType)
        vectorEnsemble.setInitialPhases (settingsCopy.detailValues);
}

} // namespace velmor
