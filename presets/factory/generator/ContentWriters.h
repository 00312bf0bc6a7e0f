#pragma once

#include <cstdint>
#include <string>
#include <vector>

/* The file forms of the factory content, written byte by byte so that the
   build makes the same bytes every time: WAV files, wavetable settings
   documents, ZIP archives and the texts that embed them. Build tool only. */

namespace velmor::factoryContent
{

using Bytes = std::vector<uint8_t>;

inline constexpr int contentSampleRate = 48000;

/** A mono 32-bit IEEE float WAV (format 3 with its fact chunk: a 58-byte header). */
Bytes floatWav (const std::vector<float>& samples);

/** A mono 24-bit PCM WAV (44-byte header); samples are rounded and clipped to full scale. */
Bytes pcm24Wav (const std::vector<float>& samples);

/** The settings document of a 64-frame table of 2048-sample frames at 48 kHz
    with this confidence, written so that it reads back as exactly this float. */
std::string settingsDocument (float confidence);

/** The samples as consecutive little-endian 32-bit floats: the form whose digest a pack record holds. */
Bytes littleEndianFloats (const std::vector<float>& samples);

/** SHA-256 as 64 lower-case hexadecimal digits. */
std::string sha256Hex (const Bytes& bytes);

/** A ZIP archive of stored (uncompressed) entries in the order they were added,
    every entry a regular file dated 1980-01-01 00:00. */
class StoredZip
{
public:
    void add (const std::string& name, const Bytes& content);
    Bytes finish() const;

private:
    struct Entry
    {
        std::string name;
        uint32_t crc = 0;
        uint32_t size = 0;
        uint32_t offset = 0;
    };

    std::vector<Entry> entries;
    Bytes body;
};

Bytes bytesOf (const std::string& text);

/** Writes the bytes to a file, replacing it; false when that fails. */
bool writeFile (const std::string& path, const Bytes& bytes);

} // namespace velmor::factoryContent
