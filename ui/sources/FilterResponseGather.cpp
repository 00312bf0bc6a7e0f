/*
 * Reads one filter's parameters and settles them into the inputs of its response curve. The older
 * model choices go through resolveFilterSetup first, and the newer switches then override parts of
 * its result. The order of the steps carries meaning: later conditions test the model, response
 * and kernel variant that earlier steps settled, and where several switches are on, the position
 * in the code decides which one wins. The processor overload only supplies a reader over the
 * parameter tree.
 */
#include "ui/sources/FilterResponseGather.h"

#include "processor/VelmoraAudioProcessor.h"

#include <cmath>

namespace velmor::ui
{
namespace
{
constexpr int lastCircuitChoice = 6, firstCircuitNumber = 6;
constexpr int lastVectorKernel = 8, ringKernel = 9, formantsKernel = 10, contourKernel = 11, shelfKernel = 12,
              stateKernel = 13, onePoleKernel = 14;
constexpr int lastPhaseKernel = 4, fewestStages = 1, mostStages = 128;
constexpr float strongestFeedback = 0.98f;
constexpr float bypassChoice = 8.5f;
constexpr int cleanMultiChoice = 1;

constexpr int lowPass = static_cast<int> (FilterResponse::lowPass);
constexpr int bypass = static_cast<int> (FilterResponse::bypass);
} // namespace

FilterResponseInputs gatherFilterResponseInputs (int filterIndex, const FilterParameterReader& readRaw)
{
    const auto n = juce::jlimit (0, 3, filterIndex);
    const auto prefix = "filter" + juce::String (n + 1);
    const auto value = [&] (const juce::String& id)
    {
        // Replacing NaN and infinity here keeps them out of the integer casts and clamps below; a
        // switch that reads so counts as off.
        const auto v = readRaw (id);
        return std::isfinite (v) ? v : 0.0f;
    };
    const auto read = [&] (const char* suffix) { return value (prefix + suffix); };
    const auto whole = [&] (const char* suffix) { return (int) std::trunc (read (suffix)); };
    const auto on = [&] (const char* suffix) { return read (suffix) >= 0.5f; };
    const auto percent = [&] (const char* suffix) { return read (suffix) * 0.01f; };

    auto circuit = juce::jlimit (0, lastCircuitChoice, whole ("ModelV4"));
    float circuitP1 = 0.0f, circuitP2 = 0.0f;
    // Only choices 1 to 5 have a pair of controls; 0 and 6 leave both at zero. The ids are
    // numbered 6 higher than the choice, so choice 1 on the first filter reads filter1Circuit7P1,
    // and a value of 50 becomes 0.5.
    if (circuit >= 1 && circuit <= 5)
    {
        const auto circuitPrefix = prefix + "Circuit" + juce::String (circuit + firstCircuitNumber);
        circuitP1 = value (circuitPrefix + "P1") * 0.01f;
        circuitP2 = value (circuitPrefix + "P2") * 0.01f;
    }
    // The mode ids follow no single pattern: filterMode, filter2Mode, sourceFilter3Mode and
    // sourceFilter4Mode.
    const juce::String modeId =
        n == 0 ? juce::String ("filterMode")
               : (n == 1 ? juce::String ("filter2Mode") : "sourceFilter" + juce::String (n + 1) + "Mode");
    const auto mode = (int) std::trunc (value (modeId));
    auto modelV2 = whole ("ModelV2");
    auto responseV2 = whole ("ResponseV2");
    auto voltage = on ("ModelV3");
    // Filters 3 and 4 have no first-generation model: their classic setting is
    // the Clean / Multi model playing the filter's own mode.
    if (n >= 2 && modelV2 == 0 && circuit == 0 && !voltage)
    {
        modelV2 = cleanMultiChoice;
        // A response already chosen is kept. Otherwise the mode is shifted by one, as 0 stands for
        // no choice here: mode 0 becomes response 1.
        if (responseV2 == 0)
            responseV2 = mode + 1;
    }

    auto inputs = resolveFilterSetup (whole ("Model"),
                                      mode,
                                      modelV2,
                                      responseV2,
                                      on ("SlopeV2"),
                                      voltage,
                                      circuit,
                                      whole ("DuoRevision"),
                                      whole ("DcoHpf"),
                                      circuitP1,
                                      circuitP2);

    inputs.feedbackDrive = on ("FeedbackDrive");
    // The model-0 switches are applied from weakest to strongest, each overwriting the kernel set
    // before it: ring, formants, contour, shelf, discrete state, one-pole. With contour and
    // discrete state both on, the kernel ends as 13. Reordering these blocks would change which
    // one is heard in the picture's curve.
    if (inputs.model == 0)
    {
        inputs.kernel =
            on ("VectorRingV94") ? ringKernel : juce::jlimit (0, lastVectorKernel, whole ("VectorKernelV88"));
        if (on ("VectorFormantsV95"))
        {
            inputs.kernel = formantsKernel;
            inputs.vowelPosition = percent ("VectorVowelPositionV95");
            inputs.vowelStructure = percent ("VectorVowelStructureV95");
        }
        for (const auto& [suffix, kernel] : { std::pair<const char*, int>{ "VectorContourV100", contourKernel },
                                              std::pair<const char*, int>{ "VectorShelfV104", shelfKernel },
                                              std::pair<const char*, int>{ "DiscreteStateV132", stateKernel } })
            if (on (suffix))
            {
                inputs.kernel = kernel;
                inputs.kernelBalance = percent ("LowHighBalanceV2");
            }
        if (on ("VectorOnePoleV141"))
        {
            inputs.kernel = onePoleKernel;
            // This kernel also drops the steep slope that resolveFilterSetup may have set.
            inputs.steepSlope = false;
        }
    }
    if (inputs.feedbackDrive)
    {
        // With feedback drive on, each response except bypass becomes low-pass, and the phase
        // settings in the other branch are not read at all.
        if (inputs.response != bypass)
            inputs.response = lowPass;
    }
    else
    {
        inputs.kernelVariant = juce::jlimit (0, lastPhaseKernel, whole ("KernelV6"));
        inputs.allpassStages = juce::jlimit (fewestStages, mostStages, whole ("AllpassStagesV6"));
        // The sign is kept and the size held below one: 100 percent becomes 0.98 and -100 becomes
        // -0.98.
        inputs.phaseFeedback = juce::jlimit (-strongestFeedback, strongestFeedback, percent ("PhaseFeedbackV22"));
        inputs.phaseNetwork = on ("PhaseNetworkV26");
    }
    inputs.resonanceCurve = on ("ResonanceCurveV29");
    inputs.loopCoupled = on ("LoopCoupledV34");
    inputs.loopDrive = percent ("LoopDriveV36");
    // Needs kernelVariant as settled above. It requires model 1 while the steep options require
    // model 0, so the two groups can never be on together.
    inputs.ladderCircuit =
        inputs.model == 1 && !inputs.feedbackDrive && inputs.kernelVariant == 0 && on ("LadderCircuitV58");

    const bool steepAllowed = inputs.model == 0 && !inputs.feedbackDrive && inputs.kernelVariant == 0;
    // Steep split, phase blend and cascade exclude one another in that order: each is considered
    // only if those before it are off.
    inputs.steepSplit = steepAllowed && on ("SteepSplitV64");
    inputs.steepSpread = juce::jlimit (0.0f, 1.0f, percent ("SteepSpreadV64"));
    inputs.phaseBlend = steepAllowed && !inputs.steepSplit && on ("PhaseBlendV66");
    inputs.lowHighBalance = juce::jlimit (0.0f, 1.0f, percent ("LowHighBalanceV2"));
    inputs.cascadeCircuit = steepAllowed && !inputs.steepSplit && !inputs.phaseBlend && on ("CascadeCircuitV62");
    // Has to wait until both flags are settled, and falls back to low-pass when the chosen
    // response is not available with them.
    if ((inputs.steepSplit || inputs.phaseBlend) && !inputs.isResponseAvailable (inputs.response))
        inputs.response = lowPass;
    if (inputs.ladderCircuit)
    {
        inputs.legacyModel = false;
        inputs.steepSlope = true;
        // Goes back to the raw parameter, replacing whatever response was settled before: a value
        // of 8 gives low-pass and 9 gives bypass.
        inputs.response = read ("ResponseV2") >= bypassChoice ? bypass : lowPass;
    }
    return inputs;
}

FilterResponseInputs gatherFilterResponseInputs (VelmoraAudioProcessor& processor, int filterIndex)
{
    auto& tree = processor.getParameterTree();
    return gatherFilterResponseInputs (filterIndex,
                                       [&tree] (const juce::String& id)
                                       {
                                           // An id missing from the tree reads as 0, which leaves
                                           // a switch off and a choice at its first entry.
                                           const auto* raw = tree.getRawParameterValue (id);
                                           return raw != nullptr ? raw->load() : 0.0f;
                                       });
}
} // namespace velmor::ui
