#include "Bench.h"

#include "engine/filters/FilterUnit.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

namespace
{

constexpr int secondsPerRun = 2;
constexpr int runs = 5;

/** Per-sample cost of one filter channel for every engine model, at the
    given render rate: 2 s of a swept sine through a channel whose cutoff is
    updated every 32 samples, as a voice's parameter update would. */
void benchModels (double sampleRate)
{
    const int samples = static_cast<int> (sampleRate) * secondsPerRun;
    std::vector<float> input (static_cast<std::size_t> (samples));
    for (int n = 0; n < samples; ++n)
        input[static_cast<std::size_t> (n)] = static_cast<float> (
            0.5 * std::sin (2.0 * std::numbers::pi * (100.0 + 0.5 * n / sampleRate * 1000.0) * n / sampleRate));

    auto unit = std::make_unique<velmor::FilterUnit>();
    unit->prepare (sampleRate, sampleRate > 48000.0 ? sampleRate * 0.5 : 0.0);

    for (int model = 0; model < velmor::filterModelCount; ++model)
    {
        unit->setModel (model);
        unit->setMode (model == 3 ? 7 : (model == 5 ? 6 : 0));
        unit->reset();

        float sink = 0.0f;
        const auto renderRun = [&]
        {
            for (int n = 0; n < samples; ++n)
            {
                if ((n & 31) == 0)
                    unit->setCutoffAndResonance (800.0f + 400.0f * static_cast<float> ((n >> 5) & 7), 0.4f);
                sink += unit->processSample (input[static_cast<std::size_t> (n)], 2.0f, 2);
            }
        };

        renderRun(); // warm-up
        auto times = bench::timeRepeated (runs, renderRun);
        std::sort (times.begin(), times.end());
        const double medianMillis = times[times.size() / 2];
        std::printf ("filters: model %2d at %6.0f Hz: %7.2f ns per sample (sink %g)\n",
                     model,
                     sampleRate,
                     1.0e6 * medianMillis / samples,
                     static_cast<double> (sink));
    }
}

/** One of the optional paths of a model: a stage by its switch, or a kernel of the clean model. */
struct OptionalPath
{
    std::string name;
    int model;
    std::optional<velmor::FilterStageSwitch> stage;
    int kernel = 0;
    int mode = 0;
    bool steepSplit = false;
    int cascadeOrder = 2;
    /** Switches on one of the networks or the formant bank (before prepare, so a unit on its own holds its lines). */
    std::function<void (velmor::FilterUnit&)> network = {};
};

/** A spectrum block of four shapes whose eight bands are bells spread over the range. */
velmor::CurveBank spreadBells()
{
    velmor::CurveBank block;
    block.graphicEnabled = 1;
    block.morph = 0.4f;
    for (auto& shape : block.curves)
    {
        shape.value = 0.5f;
        for (size_t band = 0; band < shape.points.size(); ++band)
            shape.points[band] = { 1, 0.1f + 0.1f * static_cast<float> (band), 0.6f, 6 };
    }
    return block;
}

/** The comb resonator, the comb circuit, the ladder circuit, the clean model's response stages,
    the diffuser network, the spectrum cascade, the formant bank and every kernel of the clean model. */
std::vector<OptionalPath> optionalPaths()
{
    std::vector<OptionalPath> paths{
        { "comb resonator", 3, velmor::FilterStageSwitch::combResonator },
        { "comb circuit", 3, velmor::FilterStageSwitch::combCircuit },
        { "ladder circuit", 1, velmor::FilterStageSwitch::ladderCircuit },
        { "cascade LP 3", 0, velmor::FilterStageSwitch::responseCascade, 0, 0, false, 3 },
        { "default stage", 0, velmor::FilterStageSwitch::responseBiquad },
        { "steep LP", 0, std::nullopt, 0, 0, true },
        { "steep BP", 0, std::nullopt, 0, 2, true },
        { "tabled stage", 0, velmor::FilterStageSwitch::tabledStage },
        { "diffuser",
          0,
          std::nullopt,
          0,
          0,
          false,
          2,
          [] (velmor::FilterUnit& unit) { unit.setDiffuser (1.0f, 30.0f, 6.0f); } },
        { "spectrum cascade",
          0,
          std::nullopt,
          0,
          0,
          false,
          2,
          [] (velmor::FilterUnit& unit) { unit.configureSpectrumCascade (spreadBells(), 0.5f, 0.7f, 0.0f); } },
        { "formant bank",
          5,
          velmor::FilterStageSwitch::formantBank,
          0,
          0,
          false,
          2,
          [] (velmor::FilterUnit& unit) {
              unit.setSpectrumOption ({ 1.0f, 30.0f, 1.0f, 2.0f, -20.0f });
          } },
    };
    for (int kernel = 1; kernel < velmor::filterKernelCount; ++kernel)
        paths.push_back ({ velmor::filterKernelRows[static_cast<size_t> (kernel)].name, 0, std::nullopt, kernel });
    return paths;
}

/** Per-sample cost of each optional path, with the same swept sine and
    parameter updates as above. */
void benchOptionalPaths (double sampleRate)
{
    const int samples = static_cast<int> (sampleRate) * secondsPerRun;
    std::vector<float> input (static_cast<std::size_t> (samples));
    for (int n = 0; n < samples; ++n)
        input[static_cast<std::size_t> (n)] = static_cast<float> (
            0.5 * std::sin (2.0 * std::numbers::pi * (100.0 + 0.5 * n / sampleRate * 1000.0) * n / sampleRate));

    for (const auto& path : optionalPaths())
    {
        auto unit = std::make_unique<velmor::FilterUnit>();
        if (path.network)
            path.network (*unit);
        unit->prepare (sampleRate, sampleRate > 48000.0 ? sampleRate * 0.5 : sampleRate);
        if (path.network)
            path.network (*unit); // the designs take the prepared rate
        unit->setModel (path.model);
        unit->setMode (path.mode);
        if (path.stage)
            unit->setStageEnabled (*path.stage, true);
        unit->setSteepSplit (path.steepSplit, 0.5f);
        unit->cascadeOrder = path.cascadeOrder;
        unit->setKernel (path.kernel);
        unit->combResonatorInputs = { 2.0f, 6000.0f, 20.0f };
        unit->combCircuitCharacter = 0.2f;
        unit->reset();

        float sink = 0.0f;
        const auto renderRun = [&]
        {
            for (int n = 0; n < samples; ++n)
            {
                if ((n & 31) == 0)
                    unit->setCutoffAndResonance (800.0f + 400.0f * static_cast<float> ((n >> 5) & 7), 0.4f);
                sink += unit->processSample (input[static_cast<std::size_t> (n)], 2.0f, 2);
            }
        };

        renderRun(); // warm-up
        auto times = bench::timeRepeated (runs, renderRun);
        std::sort (times.begin(), times.end());
        const double medianMillis = times[times.size() / 2];
        std::printf ("filters: %-17s at %6.0f Hz: %7.2f ns per sample (sink %g)\n",
                     path.name.c_str(),
                     sampleRate,
                     1.0e6 * medianMillis / samples,
                     static_cast<double> (sink));
    }
}

const bench::Registration models48k ("filters/models48k", [] { benchModels (48000.0); });
const bench::Registration models96k ("filters/models96k", [] { benchModels (96000.0); });
const bench::Registration paths48k ("filters/paths48k", [] { benchOptionalPaths (48000.0); });
const bench::Registration paths96k ("filters/paths96k", [] { benchOptionalPaths (96000.0); });

} // namespace
