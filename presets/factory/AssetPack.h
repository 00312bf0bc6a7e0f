#pragma once

#include <cstddef>
#include <cstdint>

namespace velmor::factoryCollection
{

/** One asset of the compiled collection: a table's WAV entry and its settings
    entry in the archive, each with its exact size and SHA-256, and the layout
    both must describe. Rows are constant data compiled into the program. */
struct AssetRecord
{
    /** "factory:collection:v1:" followed by the WAV digest. */
    const char* contentId;
    /** Shown in the library; also the name of the built bank. */
    const char* displayName;
    /** "Wavetables/" + WAV digest + ".wav". */
    const char* wavEntryPath;
    const char* wavDigest;
    uint64_t wavSize;
    /** "Wavetables/" + WAV digest + ".velmorawt". */
    const char* settingsEntryPath;
    const char* settingsDigest;
    uint64_t settingsSize;
    /** SHA-256 of the decoded samples as consecutive little-endian 32-bit floats. */
    const char* decodedAudioDigest;
    int32_t frameSize;
    int32_t frameCount;
    double sampleRate;
    /** Layout confidence 0..1, exactly the float the settings entry carries. */
    float confidence;
    bool sampledAudio;
};

/** What the asset store checks: the archive bytes (not owned), the SHA-256 the
    whole archive must have, and the pack table describing its entries. */
struct AssetPack
{
    const void* archive = nullptr;
    uint64_t archiveSize = 0;
    /** 64 lower-case hexadecimal digits. */
    const char* expectedArchiveDigest = nullptr;
    const AssetRecord* records = nullptr;
    size_t recordCount = 0;
};

} // namespace velmor::factoryCollection
