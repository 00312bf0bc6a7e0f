// Choosing a filter's model from the filter panel: the four generations of
// model ids and the ten per-model circuit switches are written together so
// that the model read back by getEffectiveFilterModel is the one chosen and
// no circuit switch of an earlier choice stays on. Message thread.

#include "processor/VelmoraAudioProcessor.h"

#include "parameters/EffectiveFilterModel.h"
#include "processor/UndoTransactions.h"

#include <algorithm>
#include <array>

namespace
{

/** The circuit switches that override a filter's model, in write order. */
constexpr std::array<const char*, 10> kCircuitSwitches{ "ReverbP1V226",    "KernelV6",          "VectorKernelV88",
                                                        "VectorRingV94",   "VectorFormantsV95", "VectorContourV100",
                                                        "VectorShelfV104", "DiscreteStateV132", "VectorOnePoleV141",
                                                        "LumenCircuitV211" };

constexpr float kOn = 1.0f;

// Engine model ids (see EffectiveFilterModel.h).
constexpr int kOtaModel = 2;
constexpr int kVoltageLpModel = 6;
constexpr int kFirstNewestModel = 7; ///< 7..11 are "ModelV4" choices 1..5
constexpr int kNewestModelOffset = 6;
/** "ModelV4" choice of the OTA model ("OTA Classic"). */
constexpr float kOtaClassicChoice = 6.0f;
/** "ModelV2" choices of engine models 0..5. */
constexpr std::array<float, 6> kSecondGenerationChoice{ 1.0f, 2.0f, 0.0f, 5.0f, 3.0f, 4.0f };
/** "Model" choice of the OTA model ("OTA 12"). */
constexpr float kFirstGenerationOta = 2.0f;

float newestGenerationChoice (int model)
{
    if (model == kOtaModel)
        return kOtaClassicChoice;
    return model < kFirstNewestModel ? 0.0f : static_cast<float> (model - kNewestModelOffset);
}

} // namespace

void VelmoraAudioProcessor::selectFilterModel (int filter, int model)
{
    const auto prefix = "filter" + juce::String (velmor::filterNumberOfIndex (filter));
    const int chosen = std::clamp (model, 0, velmor::kNumEffectiveFilterModels - 1);

    // Already this model through a later generation, with no circuit on top: nothing to do.
    const bool laterGenerationSet = readParameterPlain (prefix + "ModelV4", 0.0f) >= kOn ||
                                    readParameterPlain (prefix + "ModelV3", 0.0f) >= kOn ||
                                    readParameterPlain (prefix + "ModelV2", 0.0f) >= kOn;
    const bool anyCircuitOn =
        std::any_of (kCircuitSwitches.begin(),
                     kCircuitSwitches.end(),
                     [&] (const char* suffix) { return readParameterPlain (prefix + suffix, 0.0f) >= kOn; });
    if (getEffectiveFilterModel (filter) == chosen && laterGenerationSet && !anyCircuitOn)
        return;

    const velmor::undo::ClosedNamedStep step (parameters, undoManager, velmor::undo::stepName::selectFilterCircuit);
    for (const auto* suffix : kCircuitSwitches)
        setParameterPlainIfChanged (prefix + suffix, 0.0f);

    setParameterPlainIfChanged (prefix + "ModelV4", newestGenerationChoice (chosen));
    if (chosen < kFirstNewestModel)
    {
        setParameterPlainIfChanged (prefix + "ModelV3", chosen == kVoltageLpModel ? 1.0f : 0.0f);
        if (chosen != kVoltageLpModel)
            setParameterPlainIfChanged (prefix + "ModelV2", kSecondGenerationChoice[static_cast<size_t> (chosen)]);
    }
    if (chosen == kOtaModel)
        setParameterPlainIfChanged (prefix + "Model", kFirstGenerationOta);
}
