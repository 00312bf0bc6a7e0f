#include "processor/SnapshotFillParts.h"

namespace velmor::snapshotfill
{

namespace
{

constexpr int feedbackDriveModel = 20;
constexpr int bandNotchModel = 18;
constexpr int kernelModelBase = 13;
constexpr int lastKernelModel = 17;
constexpr int modelV5Model = 12;
constexpr int modelV3Model = 6;
constexpr int circuitModelBase = 6;
constexpr int circuitSixModel = 2;
constexpr int graphicSwitchIndex = FilterBindingRecord::indexOf ("GraphicV164");
constexpr int graphicMorphIndex = FilterBindingRecord::indexOf ("GraphicMorphV164");
static_assert (graphicSwitchIndex > 0 && graphicMorphIndex > 0);

/** Model and response of filter 1 or 2 from its family of versioned ids; the newest set id wins. */
void resolveModelAndResponse (FilterSettings& settings, const ParameterValueCache::Filter& f) noexcept
{
    const int modelChoice = choice (f.modelV2, 0, 5);
    const int responseChoice = choice (f.responseV2, 0, 9);
    int model = filterModelFromChoice (choice (f.model, 0, 3), modelChoice);
    int response = 0;

    if (modelChoice == 0)
    {
        response = choice (f.mode, 0, 3);
        settings.slope = false;
    }
    else
    {
        response = responseChoice > 0 ? filterResponseFromChoice (responseChoice) : defaultFilterResponse (model);
        response = validFilterResponse (model, response);
        settings.slope = on (f.slopeV2);
    }

    settings.modelOption = on (f.modelV3) ? 1 : 0;
    if (on (f.modelV3))
    {
        model = modelV3Model;
        response = responseChoice == 9 ? 3 : 0;
        settings.slope = true;
    }

    if (const int circuit = choice (f.modelV4, 0, 6); circuit > 0)
    {
        model = circuit == 6 ? circuitSixModel : circuit + circuitModelBase;
        const int fromChoice = filterResponseFromChoice (responseChoice);
        const bool kept = circuit <= 4 ? fromChoice == 3 : (fromChoice >= 0 && fromChoice <= 4);
        response = kept ? fromChoice : 0;
        settings.dcoHighPass = choice (f.dcoHpf, 0, 3) > 0;
    }

    if (on (f.modelV5))
        model = modelV5Model;
    if (const int kernel = choice (f.kernelV6, 0, 1000); kernel >= 1)
        model = std::min (kernel + kernelModelBase, lastKernelModel);
    if (on (f.bandNotchV8))
        model = bandNotchModel;
    if (on (f.feedbackDrive))
    {
        model = feedbackDriveModel;
        response = response == 3 ? 3 : 0;
    }

    settings.model = model;
    settings.mode = response;
}

void fillFilterSettings (FilterSettings& settings, const ParameterValueCache::Filter& f) noexcept
{
    resolveModelAndResponse (settings, f);
    settings.driveStyle = choice (f.driveStyle, 0, 3);
    settings.cutoffHz = value (f.cutoffHz);
    settings.resonance = percent (f.resonance);
    settings.drive = level (f.driveDb);
    settings.keyTracking = scaledClamped (f.keyTracking, 0.01f, 0.0f, 2.0f);
    settings.mix = percent (f.mix);
    settings.levelContour = value (f.levelContour) * 0.01f;
    settings.phaseNetwork = on (f.phaseNetwork);
    settings.loopCoupled = on (f.loopCoupled);
    settings.lumenCircuit = on (f.lumenCircuit);
    settings.ladderCircuit = on (f.ladderCircuit);
    settings.vectorKeyCenter = value (f.vectorKeyCenter);

    // The kernel code: the last switch that is on wins.
    const std::pair<ParameterValuePointer, int> kernelSwitches[] = { { f.vectorRing, 9 },     { f.vectorFormants, 10 },
                                                                     { f.vectorContour, 11 }, { f.vectorShelf, 12 },
                                                                     { f.discreteState, 13 }, { f.vectorOnePole, 14 } };
    settings.vectorKernel = static_cast<int32_t> (std::trunc (value (f.vectorKernel)));
    for (const auto& [pointer, code] : kernelSwitches)
        if (on (pointer))
            settings.vectorKernel = code;
}

/** A vector output value x 0.01 when its law switch is on, else -1 (not set). */
float optionalPercent (ParameterValuePointer amount, ParameterValuePointer law) noexcept
{
    return on (law) ? value (amount) * 0.01f : -1.0f;
}

void fillGraphicCurves (CurveBank& bank, const FilterBindingRecord& record) noexcept
{
    bank.graphicEnabled = on (record.at (graphicSwitchIndex)) ? 1 : 0;
    if (bank.graphicEnabled == 0)
        return;

    bank.morph = value (record.at (graphicMorphIndex));
    for (size_t frame = 0; frame < 4; ++frame)
    {
        const auto& source = record.frames[frame];
        auto& lane = bank.curves[frame];
        lane.value = value (source.gain);
        for (size_t node = 0; node < 8; ++node)
        {
            auto& point = lane.points[node];
            point.kind = on (source.nodes[node][0]) ? static_cast<int32_t> (value (source.nodes[node][3])) : 0;
            point.x = value (source.nodes[node][1]);
            point.y = value (source.nodes[node][2]);
        }
    }
}

} // namespace

void fillFilters (SynthParameterBlock& synth, const ParameterValueCache& values) noexcept
{
    const auto& g = values.global;
    auto& pair = synth.filterPair;

    fillFilterSettings (pair.filter1, values.filters[0]);
    fillFilterSettings (pair.filter2, values.filters[1]);
    pair.filter2VowelMorph = percent (values.filters[1].vowelMorph);
    pair.filter2FormantShift = clamped (values.filters[1].formantShift, -24.0f, 24.0f);
    pair.routing = on (g.filterSplitMode) ? 3 : choice (g.filterRouting, 0, 2);
    pair.stereoSpread = value (g.filterStereoSpread) * 0.01f;
    pair.cutoffSpreads[0] = value (values.filters[0].cutoffSpread);
    pair.cutoffSpreads[1] = value (values.filters[1].cutoffSpread);
    pair.filter1Stereo = on (values.filters[0].stereoEnabled);
    pair.filter2Stereo = on (values.filters[1].stereoEnabled);
    pair.filter1SceneCutoff = on (values.filters[0].sceneCutoffEnabled);
    pair.filter2SceneCutoff = on (values.filters[1].sceneCutoffEnabled);
    pair.balance = percent (g.filterBalance);
    pair.strictSerial = on (g.filterStrictSerial);
    pair.inputGains[0] = dbGain (values.filters[0].inputGainV3);
    pair.inputGains[1] = dbGain (values.filters[1].inputGainV3);
    pair.vectorOutput[0] = optionalPercent (values.filters[0].vectorOutput, values.filters[0].vectorOutputLaw);
    pair.vectorOutput[1] = optionalPercent (values.filters[1].vectorOutput, values.filters[1].vectorOutputLaw);
    pair.vectorVoiceAmp = optionalPercent (g.vectorVoiceAmp, g.vectorVoiceAmpLaw);
    pair.vectorOutputLimit = on (g.vectorOutputLimit);
    pair.repeatedNote = on (g.repeatedNote);
    pair.masterGain = value (g.masterGain);
    pair.ampOutputDb = value (g.ampOutputDb);

    // Source-to-filter 3/4 routes: both filters when the switch is on, else the chosen one.
    auto& routing = synth.filterRouting;
    const ParameterValuePointer sourceFilters[6] = { values.sources[0].sourceFilter,
                                                     values.sources[1].sourceFilter,
                                                     values.sources[2].sourceFilter,
                                                     values.sources[3].sourceFilter,
                                                     g.subSourceFilter,
                                                     g.noiseSourceFilter };
    const ParameterValuePointer bothSwitches[6] = { values.sources[0].bothFilters34,
                                                    values.sources[1].bothFilters34,
                                                    values.sources[2].bothFilters34,
                                                    values.sources[3].bothFilters34,
                                                    g.subBothFilters34,
                                                    g.noiseBothFilters34 };
    for (size_t input = 0; input < 6; ++input)
    {
        routing.bothFilters34[input] = on (bothSwitches[input]);
        routing.sourceFilter34Routes[input] = routing.bothFilters34[input] ? 3 : choice (sourceFilters[input], 0, 2);
    }

    routing.filter34Input = on (g.filter34Input);
    routing.filter34Routing =
        (on (g.filter34SplitMode) && !routing.filter34Input) ? 3 : choice (g.filter34Routing, 0, 3);
    routing.filter34StrictSerial = on (g.filter34StrictSerial);
    routing.filter34Balance = value (g.filter34Balance) * 0.01f;
    routing.filter34StereoSpread = value (g.filter34StereoSpread) * 0.01f;

    bool uses34 = false;
    for (const auto route : routing.sourceFilter34Routes)
        uses34 = uses34 || route > 0;
    synth.voiceExtras.filters34InUse = uses34;

    // Filters 3 and 4 are read only when a source is routed to them.
    if (uses34)
        for (size_t f = 0; f < 2; ++f)
            fillGraphicCurves (synth.filter34Curves[f], values.filter34[f]);
}

} // namespace velmor::snapshotfill
