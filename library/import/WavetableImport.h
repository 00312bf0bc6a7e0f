#pragma once

#include "library/VelmoraWavetableLibrary.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <utility>

namespace velmor
{

/** Largest WAV file, in bytes, that the importer opens: room for 2^24 stereo
    samples of 64 bits with headers. */
inline constexpr juce::int64 maximumImportFileBytes = juce::int64 (256) * 1024 * 1024;

/** Fewest source samples a region may hold. */
inline constexpr juce::int64 minimumRegionSamples = 32;

/** Writes samples [startSample, endSample) of the reader to a new WAV at
    `target` through a temporary file; never replaces an existing file.
    False with one sentence on failure. Message thread. */
bool writeRegionWav (juce::AudioFormatReader& source,
                     const juce::File& target,
                     juce::int64 startSample,
                     juce::int64 endSample,
                     juce::String& error);

/** The frames [first, last) that the selection start..end (fractions 0..1)
    of a table of frameCount frames covers; (0, 0) for an invalid input. */
std::pair<int, int> regionFrameRange (int frameCount, double start, double end) noexcept;

/** The samples [first, end) a region covers and its name suffix. Exact
    factory tables are cut on frame boundaries ("F<first>-<last>", 1-based,
    inclusive); all other audio by fraction ("12.50-50.00"). */
struct RegionRange
{
    juce::int64 first = 0;
    juce::int64 end = 0;
    juce::String suffix;
    bool frameAligned = false;
    int frames = 0;
};

RegionRange
chooseRegionRange (const VelmoraWavetableLibrary::Entry& entry, juce::int64 lengthInSamples, double start, double end);

/** A name in `folder` for a new WAV such that neither "<name>.wav" nor its
    settings file "<name>.velmorawt" exists: the stem itself, then the
    numbered names of juce::File::getNonexistentChildFile without brackets. */
juce::File freeWavetableFileName (const juce::File& folder, const juce::String& stem);

/** The reader is a WAV reader whose header promises more sample data than
    the file holds; decoding would pad the missing part with silence. */
bool wavPromisesMoreThanItHolds (const juce::AudioFormatReader& reader, const juce::File& file);

/** Checks a WAV's size and header before anything reads its audio: the file
    size limit, an openable reader, 1..2^24 samples and a header that does not
    promise more data than the file holds. False with one sentence. */
bool checkImportableWav (const juce::File& wav, juce::String& error);

} // namespace velmor
