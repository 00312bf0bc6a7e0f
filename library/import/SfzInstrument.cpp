/*
 * Turns an SFZ file and its samples into one playback bank. The first pass over the regions opens
 * each distinct sample briefly, reserves its place in a shared stereo buffer and builds the zones;
 * the second pass decodes the audio into those places. Inside the build, problems and cancellation
 * travel as exceptions, which buildSfzInstrument turns into a null bank, with an error text unless
 * the build was cancelled.
 */
#include "library/import/SfzInstrument.h"

#include "engine/sources/SamplePlaybackBankBuilder.h"
#include "library/import/SfzRegionZone.h"
#include "library/import/SfzText.h"
#include "library/import/WavetableImport.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <new>
#include <stdexcept>

namespace velmor
{

namespace
{

constexpr double lowestSampleRate = 8000.0;
constexpr double highestSampleRate = 384000.0;
constexpr int fewestSampleFrames = 2;
constexpr int mostSampleChannels = 2;
/** Decoded values beyond this are clamped; non-finite ones become silence. */
constexpr float loudestSampleValue = 8.0f;
constexpr int highestKeySelectionMode = 1;
/** Key-selection mode 1 chooses a zone by the played pitch instead of the MIDI note. */
constexpr int pitchedKeySelection = 1;

/** Thrown when the cancel check says stop; never leaves the build. */
struct Cancelled
{
};

// The sentence reaches the caller as the error text, so it is worded for the user.
[[noreturn]] void fail (const juce::String& sentence)
{
    throw std::runtime_error (sentence.toStdString());
}

/** One distinct sample file and where its frames go in the stereo buffer. */
struct SampleSlot
{
    juce::File file;
    int start = 0;
    int length = 0;
    int channels = 0;
    double sampleRate = 0.0;
};

// Holds the state of one build and is run once, since slots and totalFrames only grow. It keeps a
// reference to the cancel check, which must outlive it.
class SfzBuild
{
public:
    SfzBuild (const juce::File& sfzFile, const SfzCancelCheck& cancelCheck)
        : sfz (sfzFile)
        , cancelled (cancelCheck)
    {
        formats.registerBasicFormats();
    }

    WavetableBankPtr run()
    {
        const auto regions = parseSfzRegions (sfz);
        // The first region sets the mode for the whole instrument, because the bank has a single
        // selection setting; the loop rejects a region that differs.
        const auto mode = sfzIntOpcode (regions.front(), "velmor_key_selection", 0, 0, highestKeySelectionMode);

        SampleSourceData data;
        data.settings.sampleMode = zoneInstrumentSampleMode;
        data.settings.selectRegionByMidiNote = true;
        data.settings.pitchedRegionSelection = mode == pitchedKeySelection;

        for (const auto& region : regions)
        {
            if (sfzIntOpcode (region, "velmor_key_selection", 0, 0, highestKeySelectionMode) != mode)
                fail ("All SFZ regions must use the same key-selection mode.");

            checkCancel();
            // The reference points into the slots vector and is valid only until the next slotFor
            // call, which may reallocate it.
            const auto& slot = slotFor (resolveSfzSamplePath (sfz.getParentDirectory(), region));
            data.zones.push_back (parseSfzRegionZone (region, slot.start, slot.length, slot.sampleRate));
            // One name per zone, in the same order as data.zones, even when zones share a sample.
            data.zoneSampleNames.push_back (slot.file.getFileName().toStdString());
        }

        checkCancel();
        // The buffer can be sized only now that totalFrames covers all samples. Both rows get the
        // same length, and decode writes into them by offset.
        for (auto& channel : data.channels)
            channel.assign ((size_t) totalFrames, 0.0f);

        for (const auto& slot : slots)
            decode (slot, data);

        auto bank = buildSamplePlaybackBank (std::move (data), sfz.getFileNameWithoutExtension().toStdString());
        if (bank == nullptr)
            fail ("The SFZ contains inconsistent key, velocity or audio bounds.");
        return bank;
    }

private:
    void checkCancel() const
    {
        // An empty cancel check means the build cannot be cancelled.
        if (cancelled && cancelled())
            throw Cancelled{};
    }

    /** The slot of a sample file, opened and placed the first time it is met. */
    const SampleSlot& slotFor (const juce::File& file)
    {
        // Regions that use the same full path share one slot, so the audio is stored and counted
        // against the limit once.
        const auto key = file.getFullPathName();
        if (const auto found = slotIndex.find (key); found != slotIndex.end())
            return slots[found->second];

        const auto refuse = [&]
        { fail ("Invalid sample or instrument exceeds the 80-million-frame limit: " + file.getFileName()); };

        // The reader is closed again at once: an instrument of many samples
        // must not hold a file handle per sample until the decoding starts.
        const std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
        if (reader == nullptr)
            refuse();

        const auto length = reader->lengthInSamples;
        const auto channels = (int) reader->numChannels;
        const auto rate = reader->sampleRate;

        // The rate needs its own finite test because NaN would pass both range comparisons.
        // Comparing the length with the room left avoids overflow in a sum and keeps the total
        // within maximumSfzTotalFrames.
        if (length < fewestSampleFrames || channels < 1 || channels > mostSampleChannels || !std::isfinite (rate) ||
            rate < lowestSampleRate || rate > highestSampleRate || length > maximumSfzTotalFrames - totalFrames)
            refuse();

        // Samples lie back to back: lengths of 1000 and 500 start at 0 and 1000 and leave
        // totalFrames at 1500.
        slots.push_back ({ file, (int) totalFrames, (int) length, channels, rate });
        slotIndex[key] = slots.size() - 1;
        totalFrames += length;
        return slots.back();
    }

    /** Reads a sample into its place chunk by chunk; a mono file fills both rows. */
    void decode (const SampleSlot& slot, SampleSourceData& data)
    {
        const auto undecodable = [&] { fail ("Could not decode SFZ audio: " + slot.file.getFullPathName()); };

        const std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (slot.file));
        // A WAV cut short would decode its missing part as silence.
        if (reader == nullptr || reader->lengthInSamples != slot.length || (int) reader->numChannels != slot.channels ||
            wavPromisesMoreThanItHolds (*reader, slot.file))
            undecodable();

        // The last argument lets the chunk reuse its memory from one sample to the next. Old
        // contents may remain, which is harmless as only the frames just read are copied.
        chunk.setSize (slot.channels, sfzDecodeChunkFrames, false, false, true);

        for (int done = 0; done < slot.length; done += sfzDecodeChunkFrames)
        {
            checkCancel();
            // The last chunk is usually shorter, and writing a full one would run into the next
            // sample's place.
            const int frames = std::min (sfzDecodeChunkFrames, slot.length - done);
            if (!reader->read (&chunk, 0, frames, done, true, slot.channels > 1))
                undecodable();

            for (int c = 0; c < 2; ++c)
            {
                // For a mono file min (c, 0) picks channel 0 for both rows.
                const auto* from = chunk.getReadPointer (std::min (c, slot.channels - 1));
                auto* to = data.channels[(size_t) c].data() + slot.start + done;
                // The finite test comes first because std::clamp would pass NaN through.
                for (int i = 0; i < frames; ++i)
                    to[i] =
                        std::isfinite (from[i]) ? std::clamp (from[i], -loudestSampleValue, loudestSampleValue) : 0.0f;
            }
        }
    }

    const juce::File sfz;
    const SfzCancelCheck& cancelled;
    juce::AudioFormatManager formats;
    std::vector<SampleSlot> slots;
    std::map<juce::String, size_t> slotIndex;
    juce::int64 totalFrames = 0;
    juce::AudioBuffer<float> chunk;
};

} // namespace

// Returns null on cancellation and leaves error untouched, so a caller that clears error
// beforehand can tell cancelling from failing.
WavetableBankPtr buildSfzInstrument (const juce::File& sfz, juce::String& error, const SfzCancelCheck& cancelled)
{
    try
    {
        SfzBuild build (sfz, cancelled);
        return build.run();
    }
    catch (const Cancelled&)
    {
        return nullptr;
    }
    catch (const std::bad_alloc&)
    {
        // std::bad_alloc derives from std::exception, so its handler must stand before the general
        // one to give this sentence.
        error = "Not enough memory to build the SFZ instrument.";
    }
    catch (const std::exception& failure)
    {
        // Reverses the UTF-8 conversion made in fail, so file names with accents survive.
        error = juce::String::fromUTF8 (failure.what());
    }
    return nullptr;
}

WavetableBankPtr loadLinkedSfzInstrument (const juce::File& sfz, juce::String& error, const SfzCancelCheck& cancelled)
{
    // Checked up front so that a moved instrument gets advice on restoring it instead of an error
    // from the build.
    if (!sfz.existsAsFile())
    {
        error = "The linked SFZ moved or is unavailable. Restore the original instrument folder or import it again.";
        return nullptr;
    }
    return buildSfzInstrument (sfz, error, cancelled);
}

} // namespace velmor
