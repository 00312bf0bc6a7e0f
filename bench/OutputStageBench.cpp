/*
 * Measures what the output stage and the note clip player cost, as a share of one core's real
 * time. Each timed run covers blocksPerRun blocks, best picks the fastest run, and printShare
 * turns that into time per block and a percentage. The output stage is measured twice: limiter and
 * analysis called directly on a fixed signal, then as the difference between idle processor runs
 * with the switches on and off. The clip player is driven alone, with its position advanced by
 * hand.
 */
#include "Bench.h"

#include "processor/NoteClipPlayer.h"
#include "processor/PreviewLimiter.h"
#include "processor/StereoAnalysis.h"
#include "processor/VelmoraAudioProcessor.h"

#include <cmath>
#include <cstdio>

// The processor's output stage and the note clip player, each measured on its
// own at 48 kHz in 256-sample blocks: the share of one core they take.

namespace
{

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;
constexpr int blocksPerRun = 2000;

// Returns the fastest run, the one least disturbed by other load on the machine. The vector must
// hold at least one time.
double best (const std::vector<double>& millis)
{
    double b = millis.front();
    for (const auto t : millis)
        b = std::min (b, t);
    return b;
}

// Expects the time of a whole run of blocksPerRun blocks, not of one block. A block lasts 256 /
// 48000 s = 5.333 ms, so a run of 106.67 ms gives 0.05333 ms per block, which is 1 % of one core.
void printShare (const char* what, double runMillis)
{
    const double perBlock = runMillis / blocksPerRun;
    const double blockMillis = 1000.0 * blockSize / sampleRate;
    std::printf ("  %s: %.5f ms per block = %.3f %% of one core\n", what, perBlock, 100.0 * perBlock / blockMillis);
}

/** Idle blocks of the processor (no notes), with the output stage's switches as given. */
double idleBlocks (bool outputStageOn)
{
    VelmoraAudioProcessor processor;
    processor.prepareToPlay (sampleRate, blockSize);
    // One flag drives all three switches, so the on and off runs differ by their combined cost and
    // not by that of any single one.
    processor.setMeteringEnabled (outputStageOn);
    processor.setMonoFold (outputStageOn);
    processor.getStereoAnalysis().setEnabled (outputStageOn);
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    // About 0.34 s of untimed audio, so that start-up work after preparing stays out of the
    // timings.
    for (int i = 0; i < 64; ++i)
        processor.processBlock (buffer, midi);

    const auto times = bench::timeRepeated (7,
                                            [&]
                                            {
                                                for (int i = 0; i < blocksPerRun; ++i)
                                                    processor.processBlock (buffer, midi);
                                            });
    processor.releaseResources();
    return best (times);
}

void benchOutputStage()
{
    // The audition limiter and the stereo analysis on a steady stereo signal.
    velmor::PreviewLimiter limiter;
    limiter.prepare (sampleRate);
    velmor::StereoAnalysis analysis;
    analysis.prepare (sampleRate);
    analysis.setEnabled (true);
    std::vector<float> left (blockSize), right (blockSize);
    for (int i = 0; i < blockSize; ++i)
    {
        left[(size_t) i] = 0.4f * (float) std::sin (0.05 * i);
        right[(size_t) i] = 0.3f * (float) std::sin (0.07 * i);
    }

    const auto dsp = bench::timeRepeated (7,
                                          [&]
                                          {
                                              for (int b = 0; b < blocksPerRun; ++b)
                                              {
                                                  for (int i = 0; i < blockSize; ++i)
                                                  {
                                                      // Fresh copies for each sample keep the source
                                                      // arrays unchanged, so every block and every run
                                                      // gets the same input. The analysis below therefore
                                                      // reads the signal as generated, not the limiter's
                                                      // result.
                                                      float l = left[(size_t) i], r = right[(size_t) i];
                                                      limiter.process (l, r);
                                                  }
                                                  analysis.process (left.data(), right.data(), blockSize);
                                              }
                                          });
    bench::report ("preview limiter + stereo analysis x2000 blocks", dsp);
    printShare ("preview limiter + stereo analysis", best (dsp));

    // The whole stage as wired: idle processor blocks with fold, analysis and meters on, less off.
    const double off = idleBlocks (false);
    const double on = idleBlocks (true);
    printShare ("idle processBlock, output stage off", off);
    printShare ("idle processBlock, mono fold + analysis + meters on", on);
    // Timing noise can make the on run faster than the off run; the difference is then shown as
    // zero.
    printShare ("difference (fold, analysis, meters)", std::max (on - off, 0.0));
}

void benchNoteClip256()
{
    // 256 notes, a 16th apart, in a looping 64-beat clip at 120 BPM.
    velmor::NoteClip clip;
    clip.count = velmor::NoteClip::kMaxNotes;
    clip.lengthBeats = 64.0;
    clip.loop = true;
    clip.serial = 1;
    // Starts are a quarter beat apart, so 256 notes fill the 64 beats exactly, the last starting
    // at 63.75. A different note count would need a different lengthBeats to keep the loop evenly
    // filled. The third value cycles from 36 to 83.
    for (int i = 0; i < clip.count; ++i)
        clip.notes[(size_t) i] = { i * 0.25, 0.2, 36 + i % 48, 1, 0.8f };

    velmor::NoteClipPlayer player;
    velmor::EngineEventList events;
    // Beats per sample: 120 / (48000 * 60), about 0.0000417, so a block advances by about 0.0107
    // beats.
    const double perSample = 120.0 / (sampleRate * 60.0);
    // Lives outside the timed code, so each run continues where the last one stopped. A run covers
    // about 21.3 beats, a third of the clip. The position is never wrapped here and grows past 64,
    // which leaves the looping to the player.
    double position = 0.0;
    const auto times =
        bench::timeRepeated (7,
                             [&]
                             {
                                 for (int b = 0; b < blocksPerRun; ++b)
                                 {
                                     // Emptied for each block, so events do not pile up over the
                                     // 2000 blocks of a run.
                                     events.clear();
                                     velmor::NoteClipQueue queue{ events };
                                     player.play (&clip, { true, true, position, perSample, blockSize }, queue);
                                     position += blockSize * perSample;
                                 }
                             });
    bench::report ("note clip of 256 notes x2000 blocks", times);
    printShare ("note clip, 256 looping notes", best (times));
}

const bench::Registration outputStage ("processor/outputStage", benchOutputStage);
const bench::Registration noteClip256 ("processor/noteClip256", benchNoteClip256);

} // namespace
