#include "library/EntryAudio.h"

#include "engine/sources/FactoryCoreTables.h"
#include "engine/sources/SamplePlaybackBankBuilder.h"
#include "engine/sources/SampleSourceData.h"
#include "engine/sources/SourceBankIds.h"
#include "presets/factory/ImmutableAssetStore.h"

#include <algorithm>
#include <cmath>

namespace velmor
{

namespace
{

constexpr float sampleValueLimit = 8.0f;
constexpr double coreExportSampleRate = 48000.0;
constexpr int coreExportLevel = 10;
constexpr int coreFrameLength = 2048;

float boundedSample (float value) noexcept
{
    return std::isfinite (value) ? std::clamp (value, -sampleValueLimit, sampleValueLimit) : 0.0f;
}

/** The core bank as one mono signal, frame after frame at its full-band
    level, written as a 32-bit float WAV into memory. */
std::unique_ptr<juce::AudioFormatReader> openCoreBankAudio (juce::String& error)
{
    const auto& bank = *getFactoryCoreTables();
    const auto frames = bank.frameCount();

    juce::AudioBuffer<float> audio (1, frames * coreFrameLength);
    for (int f = 0; f < frames; ++f)
        audio.copyFrom (0, f * coreFrameLength, bank.row (f, coreExportLevel), coreFrameLength);

    juce::MemoryBlock wavData;
    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (new juce::MemoryOutputStream (wavData, false), coreExportSampleRate, 1, 32, {}, 0));

        if (writer == nullptr || !writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()))
        {
            error = "Could not prepare Rivezoz Erud for region export.";
            return nullptr;
        }
    }

    return openWavReader (std::make_unique<juce::MemoryInputStream> (std::move (wavData)), error);
}

} // namespace

WavetableBankPtr buildEntrySamplePlaybackBank (const VelmoraWavetableLibrary::Entry& entry, juce::String& error)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (entry.file));

    if (reader == nullptr || reader->lengthInSamples < 2 || reader->lengthInSamples > maximumLibraryAudioSamples ||
        reader->numChannels < 1 || reader->numChannels > 2 || !std::isfinite (reader->sampleRate) ||
        reader->sampleRate <= 0.0)
    {
        error = "Sample playback requires a bounded mono or stereo WAV.";
        return nullptr;
    }

    const auto length = (int) reader->lengthInSamples;
    const auto channels = (int) reader->numChannels;
    juce::AudioBuffer<float> audio (channels, length);

    if (!reader->read (&audio, 0, length, 0, true, channels > 1))
    {
        error = "Could not decode sample playback audio.";
        return nullptr;
    }

    SampleSourceData data;
    data.settings = entry.sampleSettings();
    data.zones = entry.zones;
    data.sampleRate = reader->sampleRate;

    for (int c = 0; c < 2; ++c)
    {
        const auto* source = audio.getReadPointer (std::min (c, channels - 1));
        auto& target = data.channels[(size_t) c];
        target.resize ((size_t) length);
        std::transform (source, source + length, target.begin(), boundedSample);
    }

    auto bank = buildSamplePlaybackBank (std::move (data), entry.name.toStdString());
    if (bank == nullptr)
        error = "Could not build the sample playback bank.";

    return bank;
}

std::unique_ptr<juce::AudioFormatReader> openWavReader (std::unique_ptr<juce::InputStream> stream, juce::String& error)
{
    if (stream == nullptr)
    {
        error = "Could not open the source WAV.";
        return nullptr;
    }

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (stream.release(), true));

    if (reader == nullptr || reader->sampleRate <= 0.0 || reader->lengthInSamples < 1 ||
        reader->lengthInSamples > maximumLibraryAudioSamples || reader->numChannels < 1 || reader->numChannels > 2)
    {
        error = "Choose a valid mono or stereo WAV within the import length limit.";
        return nullptr;
    }

    return reader;
}

} // namespace velmor

std::unique_ptr<juce::AudioFormatReader> VelmoraWavetableLibrary::openEntryAudio (const Entry& entry,
                                                                                  juce::String& error) const
{
    if (entry.sourcePath != juce::File())
        return nullptr;

    if (entry.file != juce::File())
        return velmor::openWavReader (entry.file.createInputStream(), error);

    if (entry.id == velmor::defaultSourceBankId())
        return velmor::openCoreBankAudio (error);

    if (assetStore == nullptr)
        return nullptr;

    juce::MemoryBlock wav, settings;
    if (!assetStore->readAssetFiles (entry.id, wav, settings, error))
        return nullptr;

    return velmor::openWavReader (std::make_unique<juce::MemoryInputStream> (std::move (wav)), error);
}

velmor::WaveformOverview VelmoraWavetableLibrary::getWaveformOverview (juce::StringRef contentId,
                                                                       juce::String& error) const
{
    error.clear();
    velmor::WaveformOverview overview;

    const auto* entry = findEntry (contentId);
    if (entry == nullptr)
        return overview;

    const auto reader = openEntryAudio (*entry, error);
    if (reader == nullptr)
        return overview;

    const auto n = reader->lengthInSamples;
    const bool exactFactoryLayout = entry->kind == Entry::Factory && entry->layoutKnown && !entry->sampledAudio &&
                                    entry->frameSize >= 1 && entry->sourceFrames >= 1 &&
                                    (juce::int64) entry->frameSize * entry->sourceFrames == n;

    overview.frameCount = exactFactoryLayout ? entry->sourceFrames : 0;
    overview.sampleRate = reader->sampleRate;
    overview.lengthInSamples = n;
    overview.numChannels = (int32_t) reader->numChannels;
    overview.bitsPerSample = reader->bitsPerSample;

    const auto channels = (int) std::min<unsigned int> (reader->numChannels, 2);
    constexpr auto columns = velmor::WaveformOverview::columnCount;

    for (int i = 0; i < columns; ++i)
    {
        const auto start = (juce::int64) i * n / columns;
        const auto count = std::max<juce::int64> (1, (juce::int64) (i + 1) * n / columns - start);
        juce::Range<float> levels[2];
        reader->readMaxLevels (start, count, levels, channels);

        float low = 0.0f, high = 0.0f;
        for (int c = 0; c < channels; ++c)
        {
            low = std::min (low, levels[c].getStart());
            high = std::max (high, levels[c].getEnd());
        }

        overview.minimums[(size_t) i] = low;
        overview.maximums[(size_t) i] = high;
    }

    overview.valid = true;
    return overview;
}
