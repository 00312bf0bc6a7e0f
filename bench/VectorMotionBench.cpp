#include "Bench.h"

#include "engine/modulation/VectorMotionPlayer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace
{

constexpr double sampleRate = 48000.0;
constexpr int blockSamples = 256;
constexpr int samplesPerRun = 48000; // 1 s of audio
constexpr int runs = 9;
constexpr int pathPoints = 256;
constexpr int pauseEvery = 16; ///< every 16th segment of the recorded path stands still

/** A timed 256-point loop around the pad with a stationary segment every 16 points. */
velmor::VectorMotionPath recordedPath()
{
    auto path = velmor::VectorMotionPath::clear();
    path.count = pathPoints;
    path.hasTimes = true;
    path.duration = 4.0f;
    path.revision = 2;
    for (int i = 0; i < pathPoints; ++i)
    {
        const int moving = i - i / pauseEvery; // a pause repeats the point before it
        const double a = 2.0 * 3.14159265358979 * moving / pathPoints;
        path.setPoint (i, { (float) (0.8 * std::cos (a)), (float) (0.6 * std::sin (3.0 * a)) });
        path.times[(size_t) i] = (float) i / (float) (pathPoints - 1);
    }
    return path;
}

/** Runs 1 s of motion in blocks of 256, the settings handed over every block
    as the engine does; `shapeChanges` turns the path once per run, so one
    rebuild and one 5 ms cross-fade fall into every run. */
double runMotion (const velmor::VectorMotionSettings& base, bool shapeChanges, const char* label)
{
    velmor::VectorMotionPlayer player;
    player.prepare (sampleRate, base);
    auto settings = base;
    double sink = 0.0;

    const auto run = [&]
    {
        double total = 0.0;
        for (int block = 0; block < samplesPerRun / blockSamples; ++block)
        {
            if (shapeChanges && block == 0)
                settings.rotation = settings.rotation == 0.0f ? 30.0f : 0.0f;
            player.update (settings);
            for (int i = 0; i < blockSamples; ++i)
                total += player.advance().x;
        }
        sink += total;
    };

    run(); // warm-up
    const auto times = bench::timeRepeated (runs, run);
    bench::report (label, times);
    const double best = *std::min_element (times.begin(), times.end());
    const double percent = 100.0 * best / (1000.0 * samplesPerRun / sampleRate);
    std::printf ("  %.4f %% of one core, best of %d (target under 0.5 %%)   (%g)\n", percent, runs, sink);
    return percent;
}

void benchVectorMotionPlayer()
{
    velmor::VectorMotionSettings recorded;
    recorded.enabled = true;
    recorded.shape = 4;
    recorded.rateHz = 0.5f;
    recorded.depthX = recorded.depthY = 1.0f;
    recorded.amount = 1.0f;
    recorded.path = recordedPath();
    recorded.pathPlay = true;
    recorded.skipPauses = true;
    recorded.returnBlend = 0.2f;
    recorded.smooth = 0.3f;
    runMotion (recorded, true, "vector motion: recorded 256 points, skipped pauses, a cross-fade, 1 s at 48 kHz");

    velmor::VectorMotionSettings atom;
    atom.enabled = true;
    atom.shape = 13;
    atom.rateHz = 2.0f;
    atom.depthX = atom.depthY = 1.0f;
    atom.amount = 1.0f;
    runMotion (atom, false, "vector motion: Atom shape, 1 s at 48 kHz");
}

const bench::Registration vectorMotionPlayer ("modulation/vectorMotionPlayer", benchVectorMotionPlayer);

} // namespace
