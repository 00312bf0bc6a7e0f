#include "Bench.h"

#include "engine/sources/WavetableBankBuilder.h"
#include "processor/VelmoraAudioProcessor.h"
#include "processor/VelmoraAuditionStore.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

// The browser's auditions: what mixing them costs the audio thread (share of
// one core at 256-sample blocks) and how long a render takes on the message
// thread.

namespace
{

constexpr int blockSize = 256;
constexpr int blocksPerRun = 4000;

double best (const std::vector<double>& millis)
{
    return *std::min_element (millis.begin(), millis.end());
}

std::vector<float> sineCycle (int harmonics)
{
    std::vector<float> cycle (2048);
    for (size_t i = 0; i < cycle.size(); ++i)
        for (int h = 1; h <= harmonics; ++h)
            cycle[i] += static_cast<float> (std::sin (2.0 * std::numbers::pi * h * i / cycle.size()) / h);
    return cycle;
}

/** A 64-frame table of growing brightness, as a browser's table would be. */
velmor::WavetableBankPtr sweepTable()
{
    std::vector<std::vector<float>> frames;
    for (int f = 0; f < 64; ++f)
        frames.push_back (sineCycle (1 + f * 4));
    return velmor::buildWavetableBank (frames, "sweep", false);
}

/** Two seconds of a stereo 220 Hz tone in two zones: a looped one and a one-shot one. */
velmor::WavetableBankPtr twoZoneInstrument()
{
    constexpr int length = 96000;
    auto data = std::make_unique<velmor::SamplePlaybackData>();
    data->settings.sampleMode = velmor::zoneInstrumentSampleMode;
    data->sampleRate = 48000.0;
    for (int c = 0; c < 2; ++c)
    {
        data->channels[(size_t) c].resize (length);
        for (int i = 0; i < length; ++i)
            data->channels[(size_t) c][(size_t) i] =
                0.5f * static_cast<float> (std::sin (2.0 * std::numbers::pi * 220.0 * i / 48000.0 + c * 0.3));
    }

    velmor::SampleZone looped;
    looped.first = 0;
    looped.end = length;
    looped.loopStart = 24000;
    looped.loopEnd = 72000;
    looped.rate = 44100.0;
    looped.root = 57;
    looped.rootFrequency = 220.0;
    auto oneShot = looped;
    oneShot.loopStart = oneShot.loopEnd = 0;
    oneShot.lowKey = 0;
    data->zones = { looped, oneShot };

    auto bank = velmor::detail::buildMutableWavetableBank ({ sineCycle (1) }, "instrument", false);
    bank->sampleData = std::move (data);
    return bank;
}

/** Publishes a stereo slot; with fill set its samples are written first.
    Once every slot holds a tone the passage republishes them unwritten, so
    the timing counts the mix and not the render. */
void publishTone (VelmoraAuditionStore& store, int serial, bool fill)
{
    auto& slot = store.beginWrite();
    for (int i = 0; fill && i < VelmoraAuditionStore::slotFrames; ++i)
    {
        slot.left[(size_t) i] = 0.1f * static_cast<float> (std::sin (0.01 * i + serial));
        slot.right[(size_t) i] = 0.1f * static_cast<float> (std::sin (0.013 * i + serial));
    }
    slot.stereo = true;
    slot.frameCount = VelmoraAuditionStore::slotFrames;
    store.publish();
}

/** Blocks of a browsing passage: rendered auditions replace each other every
    second (a stop fade each time) or an instrument note is held, released
    and struck again, at the given output rate. */
double mixPassage (double rate, bool instrumentNotes)
{
    auto store = std::make_unique<VelmoraAuditionStore>();
    store->setPlaybackRate (rate);
    const auto instrument = twoZoneInstrument();
    juce::AudioBuffer<float> buffer (2, blockSize);
    const int blocksPerSecond = static_cast<int> (rate / blockSize);
    int serial = 0;
    for (int slot = 0; slot < VelmoraAuditionStore::slotCount; ++slot)
        publishTone (*store, serial++, true);
    store->cancelAuditions(); // the fills themselves never play

    const auto post = [&]
    {
        if (!instrumentNotes)
        {
            publishTone (*store, serial++, false);
            return;
        }
        auto& slot = store->beginWrite();
        slot.bank = instrument;
        slot.note = 57 + (serial++ % 12);
        slot.velocity = 100;
        slot.instrumentStamp = store->currentInstrumentCounter();
        store->publish();
    };

    const auto times = bench::timeRepeated (5,
                                            [&]
                                            {
                                                for (int b = 0; b < blocksPerRun; ++b)
                                                {
                                                    if (b % blocksPerSecond == 0)
                                                        post();
                                                    if (instrumentNotes && b % blocksPerSecond == blocksPerSecond / 2)
                                                        store->releaseInstrumentNote();
                                                    buffer.clear();
                                                    store->mix (buffer, blockSize, true, 1.0f);
                                                }
                                            });
    return best (times);
}

void printShare (const char* what, double rate, double runMillis)
{
    const double perBlock = runMillis / blocksPerRun;
    const double blockMillis = 1000.0 * blockSize / rate;
    std::printf ("  %s: %.5f ms per block = %.3f %% of one core\n", what, perBlock, 100.0 * perBlock / blockMillis);
}

void benchAuditionMix()
{
    printShare ("rendered auditions at 48 kHz (stop fade every second)", 48000.0, mixPassage (48000.0, false));
    printShare ("rendered auditions at 44.1 kHz (resampled)", 44100.0, mixPassage (44100.0, false));
    printShare ("instrument notes at 48 kHz (struck, held 0.5 s, released)", 48000.0, mixPassage (48000.0, true));
}

void benchAuditionRender()
{
    VelmoraAudioProcessor processor;
    processor.prepareToPlay (48000.0, blockSize);
    const auto table = sweepTable();
    const auto instrument = twoZoneInstrument();

    const auto report = [] (const char* what, const std::vector<double>& millis)
    {
        bench::report (what, millis);
        std::printf ("  %s: %.2f ms per audition (best)\n", what, best (millis));
    };

    report ("wavetable sweep", bench::timeRepeated (7, [&] { processor.auditionWavetable (table, true); }));
    report ("source note", bench::timeRepeated (7, [&] { processor.auditionSourceNote (table, 60, 100); }));
    report ("looped zone, 1.8 s",
            bench::timeRepeated (7, [&] { processor.auditionInstrumentZone (*instrument->sampleData, 0); }));
    report ("one-shot zone, 1.8 s",
            bench::timeRepeated (7, [&] { processor.auditionInstrumentZone (*instrument->sampleData, 1); }));
    processor.stopAudition();
    processor.releaseResources();
}

const bench::Registration auditionMix ("processor/auditionMix", benchAuditionMix);
const bench::Registration auditionRender ("processor/auditionRender", benchAuditionRender);

} // namespace
