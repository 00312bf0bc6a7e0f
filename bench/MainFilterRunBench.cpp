#include "Bench.h"
#include "DefaultStateSnapshot.h"

#include "engine/EngineParameterSnapshot.h"
#include "engine/voice/Voice.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

// The main filters of a voice of the default sound, fed a recorded voice
// signal in runs of 16 frames (or 125 or 250, as a steady run's chunks), mono (the
// default sound) or stereo:
// processMainFiltersRun against the per-frame loop of processMainFilters.
// For counting instructions with callgrind; the time of each pass over the
// recording is reported too (median, and per frame from the quickest pass).

namespace
{

constexpr double engineRate = 48000.0;
constexpr int blockSize = 256;
constexpr int recordedFrames = 4000;
constexpr int passes = 500; // 2,000,000 frames

struct FilterRunRig
{
    std::unique_ptr<velmor::Voice> voice = std::make_unique<velmor::Voice>();
    std::vector<std::array<float, 2>> filter1, filter2, direct, outputs;

    /** stereo: the right input a scaled copy of the left, so that the channels never run as twins. */
    explicit FilterRunRig (bool stereo)
    {
        const auto snapshot = bench::defaultStateSnapshot (engineRate, blockSize);
        voice->prepare (engineRate, {});
        voice->applyParameters (*snapshot);
        voice->startNote (48, 0.8f, 1, 1);
        // The voice's own output, mono, is the recorded signal fed to its filters.
        for (int n = 0; n < recordedFrames; ++n)
        {
            float left = 0.0f, right = 0.0f;
            voice->renderFrame (left, right);
            filter1.push_back ({ 4.0f * left, (stereo ? 3.0f : 4.0f) * left });
        }
        filter2.assign (filter1.size(), { 0.0f, 0.0f });
        direct.assign (filter1.size(), { 0.0f, 0.0f });
        outputs.assign (filter1.size(), {});
    }

    void report (const char* what, int runFrames, float sum, const std::vector<double>& passMillis) const
    {
        std::printf ("%s: %d frames in runs of %d (checksum %g)\n",
                     what,
                     passes * recordedFrames,
                     runFrames,
                     static_cast<double> (sum));
        bench::report (std::string (what) + ", one pass", passMillis);
        const double quickest = *std::min_element (passMillis.begin(), passMillis.end());
        std::printf ("%s: %.2f ns per frame in the quickest pass\n", what, 1.0e6 * quickest / recordedFrames);
    }
};

void benchMainFiltersRun (bool stereo, int runFrames)
{
    FilterRunRig rig (stereo);
    float sum = 0.0f;
    const auto times = bench::timeRepeated (passes,
                                            [&]
                                            {
                                                for (int n = 0; n < recordedFrames; n += runFrames)
                                                {
                                                    const auto i = static_cast<size_t> (n);
                                                    rig.voice->processMainFiltersRun (&rig.filter1[i],
                                                                                      &rig.filter2[i],
                                                                                      &rig.direct[i],
                                                                                      &rig.outputs[i],
                                                                                      runFrames);
                                                    sum += rig.outputs[i][0];
                                                }
                                            });
    rig.report ("processMainFiltersRun", runFrames, sum, times);
}

void benchMainFiltersFrames (bool stereo, int runFrames)
{
    FilterRunRig rig (stereo);
    float sum = 0.0f;
    const auto times = bench::timeRepeated (
        passes,
        [&]
        {
            for (int n = 0; n < recordedFrames; n += runFrames)
            {
                for (int k = n; k < n + runFrames; ++k)
                {
                    const auto i = static_cast<size_t> (k);
                    rig.outputs[i] = rig.voice->processMainFilters (rig.filter1[i], rig.filter2[i], rig.direct[i]);
                }
                sum += rig.outputs[static_cast<size_t> (n)][0];
            }
        });
    rig.report ("processMainFilters per frame", runFrames, sum, times);
}

const bench::Registration mainFiltersRun ("voice/mainFiltersRun16", [] { benchMainFiltersRun (false, 16); });
const bench::Registration mainFiltersSteadyRun ("voice/mainFiltersRun125", [] { benchMainFiltersRun (false, 125); });
const bench::Registration mainFiltersLongRun ("voice/mainFiltersRun250", [] { benchMainFiltersRun (false, 250); });
const bench::Registration mainFiltersFrames ("voice/mainFiltersFrames16", [] { benchMainFiltersFrames (false, 16); });
const bench::Registration mainFiltersRunStereo ("voice/mainFiltersStereoRun16", [] { benchMainFiltersRun (true, 16); });
const bench::Registration mainFiltersFramesStereo ("voice/mainFiltersStereoFrames16",
                                                   [] { benchMainFiltersFrames (true, 16); });

} // namespace
