/*
 * Turns samples and texts into finished file images in memory, and writes such an image to disk.
 * The WAV and ZIP writers build their output from the same little-endian helpers, one field after
 * another, so the result does not depend on the machine's byte order or on struct padding. The
 * order of the calls is therefore the file format itself. A ZIP grows by adding entries, each
 * remembering where its local header starts, and finishing it appends the directory made from
 * those notes. No clock or file attribute is read, so equal input gives equal bytes.
 */
#include "ContentWriters.h"

#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace velmor::factoryContent
{

namespace
{

// Keeps the low 16 bits and drops the rest silently, so callers must pass values that fit.
void putU16 (Bytes& out, uint32_t value)
{
    out.push_back ((uint8_t) (value & 0xFF));
    out.push_back ((uint8_t) ((value >> 8) & 0xFF));
}

void putU32 (Bytes& out, uint32_t value)
{
    putU16 (out, value & 0xFFFF);
    putU16 (out, value >> 16);
}

void putText (Bytes& out, const char* text)
{
    // Copies up to the terminating zero, without it: the formats here give lengths in separate
    // fields or use fixed four-letter tags.
    out.insert (out.end(), text, text + std::strlen (text));
}

/** The RIFF header, "fmt " chunk and (for float data) "fact" chunk of a mono WAV. */
Bytes wavHeader (uint32_t frames, uint32_t formatTag, uint32_t bitsPerSample)
{
    constexpr uint32_t pcmFormatChunkBytes = 16;
    constexpr uint32_t extendedFormatChunkBytes = 18; // with its cbSize word
    constexpr uint32_t factChunkBytes = 4;
    constexpr uint32_t ieeeFloatFormat = 3;
    const bool isFloat = formatTag == ieeeFloatFormat;
    const auto bytesPerFrame = bitsPerSample / 8;
    const auto dataBytes = frames * bytesPerFrame;
    const auto formatBytes = isFloat ? extendedFormatChunkBytes : pcmFormatChunkBytes;
    // Counts everything after the RIFF tag and this size field itself. Two float frames have 8
    // data bytes, giving 4 + 26 + 12 + 8 + 8 = 58 in a file of 66 bytes.
    const auto riffBytes = 4 + (8 + formatBytes) + (isFloat ? 8 + factChunkBytes : 0) + 8 + dataBytes;

    Bytes out;
    putText (out, "RIFF");
    putU32 (out, riffBytes);
    putText (out, "WAVE");
    putText (out, "fmt ");
    putU32 (out, formatBytes);
    putU16 (out, formatTag);
    putU16 (out, 1);
    putU32 (out, (uint32_t) contentSampleRate);
    putU32 (out, (uint32_t) contentSampleRate * bytesPerFrame);
    putU16 (out, bytesPerFrame);
    putU16 (out, bitsPerSample);

    if (isFloat)
    {
        putU16 (out, 0);
        putText (out, "fact");
        putU32 (out, factChunkBytes);
        putU32 (out, frames);
    }

    putText (out, "data");
    putU32 (out, dataBytes);
    return out;
}

/** The CRC-32 of ZIP (reflected polynomial 0xEDB88320). */
uint32_t crc32Of (const Bytes& bytes)
{
    // Built on the first call and then reused; entry i is the remainder of the single byte i after
    // eight shifts.
    static const auto table = []
    {
        std::array<uint32_t, 256> t{};
        for (uint32_t i = 0; i < 256; ++i)
        {
            auto c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();

    uint32_t crc = 0xFFFFFFFFu;
    for (const auto b : bytes)
        crc = table[(crc ^ b) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

// ZIP header constants.
constexpr uint32_t localHeaderSignature = 0x04034b50;
constexpr uint32_t centralHeaderSignature = 0x02014b50;
constexpr uint32_t endOfDirectorySignature = 0x06054b50;
constexpr uint32_t versionNeeded = 20;            // 2.0: folders and stored entries
constexpr uint32_t versionMadeBy = (3 << 8) | 20; // Unix, 2.0: the attributes carry a Unix mode
// The upper 16 bits hold the Unix mode: a regular file, read and write for its owner and read for
// others.
constexpr uint32_t regularFileAttributes = 0100644u << 16;
constexpr uint32_t utf8NameFlag = 1 << 11;
// Packed as years since 1980, month and day, which is the earliest date this format can hold.
constexpr uint32_t dosDate19800101 = (0 << 9) | (1 << 5) | 1;

} // namespace

Bytes floatWav (const std::vector<float>& samples)
{
    auto out = wavHeader ((uint32_t) samples.size(), 3, 32);
    const auto data = littleEndianFloats (samples);
    out.insert (out.end(), data.begin(), data.end());
    return out;
}

Bytes pcm24Wav (const std::vector<float>& samples)
{
    constexpr double fullScale = 8388607.0; // 2^23 - 1
    auto out = wavHeader ((uint32_t) samples.size(), 1, 24);

    for (const auto sample : samples)
    {
        // Scaling is symmetric, so -1.0 becomes -8388607 and the lowest 24-bit value is never
        // used. 0.5 gives 4194303.5, is rounded away from zero to 4194304 and is stored as 00 00
        // 40.
        const auto value = (int32_t) std::lround (std::clamp ((double) sample, -1.0, 1.0) * fullScale);
        const auto bits = (uint32_t) value;
        out.push_back ((uint8_t) (bits & 0xFF));
        out.push_back ((uint8_t) ((bits >> 8) & 0xFF));
        out.push_back ((uint8_t) ((bits >> 16) & 0xFF));
    }

    return out;
}

std::string settingsDocument (float confidence)
{
    // Nine significant digits bring any float back exactly.
    char number[32];
    std::snprintf (number, sizeof (number), "%.9g", (double) confidence);

    return std::string ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n") +
           "<VelmoraWavetable version=\"2\" frameSize=\"2048\" sourceFrames=\"64\" frames=\"64\" "
           "sampleRate=\"48000.0\"" +
           " confidence=\"" + number + "\" sampledAudio=\"0\"/>\r\n";
}

Bytes littleEndianFloats (const std::vector<float>& samples)
{
    Bytes out;
    out.reserve (samples.size() * 4);
    for (const auto sample : samples)
    {
        uint32_t bits = 0;
        // Copies the bit pattern rather than converting the number: 1.0 is stored as 00 00 80 3F.
        std::memcpy (&bits, &sample, sizeof (bits));
        putU32 (out, bits);
    }
    return out;
}

std::string sha256Hex (const Bytes& bytes)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest (bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);

    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    for (unsigned int i = 0; i < length; ++i)
    {
        text += digits[digest[i] >> 4];
        text += digits[digest[i] & 15];
    }
    return text;
}

void StoredZip::add (const std::string& name, const Bytes& content)
{
    // The offset must be taken before the header is written, as it has to point at the header's
    // first byte. After a first entry with a 5-letter name and 10 bytes of content, the next
    // offset is 30 + 5 + 10 = 45. Sizes and offsets are 32-bit, so the whole archive must stay
    // below 4 GiB.
    Entry entry{ name, crc32Of (content), (uint32_t) content.size(), (uint32_t) body.size() };

    putU32 (body, localHeaderSignature);
    putU16 (body, versionNeeded);
    putU16 (body, utf8NameFlag);
    putU16 (body, 0); // stored
    putU16 (body, 0); // time 00:00
    putU16 (body, dosDate19800101);
    putU32 (body, entry.crc);
    // Packed and unpacked size are the same for a stored entry.
    putU32 (body, entry.size);
    putU32 (body, entry.size);
    putU16 (body, (uint32_t) name.size());
    putU16 (body, 0);
    putText (body, name.c_str());
    body.insert (body.end(), content.begin(), content.end());

    entries.push_back (std::move (entry));
}

Bytes StoredZip::finish() const
{
    // Works on a copy, so the object is unchanged and more entries can be added before finishing
    // again.
    Bytes out = body;
    const auto directoryOffset = (uint32_t) out.size();

    for (const auto& entry : entries)
    {
        putU32 (out, centralHeaderSignature);
        putU16 (out, versionMadeBy);
        putU16 (out, versionNeeded);
        putU16 (out, utf8NameFlag);
        putU16 (out, 0);
        putU16 (out, 0);
        putU16 (out, dosDate19800101);
        putU32 (out, entry.crc);
        putU32 (out, entry.size);
        putU32 (out, entry.size);
        putU16 (out, (uint32_t) entry.name.size());
        putU16 (out, 0); // extra field
        putU16 (out, 0); // comment
        putU16 (out, 0); // disk
        putU16 (out, 0); // internal attributes
        putU32 (out, regularFileAttributes);
        putU32 (out, entry.offset);
        putText (out, entry.name.c_str());
    }

    // Measured before the end record is appended, because that record is not part of the directory
    // size it states.
    const auto directoryBytes = (uint32_t) out.size() - directoryOffset;
    putU32 (out, endOfDirectorySignature);
    putU16 (out, 0);
    putU16 (out, 0);
    // The count is written twice, for this disk and for the whole archive; the field has 16 bits,
    // which limits the number of entries.
    putU16 (out, (uint32_t) entries.size());
    putU16 (out, (uint32_t) entries.size());
    putU32 (out, directoryBytes);
    putU32 (out, directoryOffset);
    putU16 (out, 0);
    return out;
}

Bytes bytesOf (const std::string& text)
{
    return Bytes (text.begin(), text.end());
}

bool writeFile (const std::string& path, const Bytes& bytes)
{
    auto* file = std::fopen (path.c_str(), "wb");
    if (file == nullptr)
        return false;

    const auto written = std::fwrite (bytes.data(), 1, bytes.size(), file);
    // The file is closed first, so this happens after a short write too. Closing flushes the
    // buffer, and a full disk may show up only there. On failure the old content is already gone
    // and a partial file can remain.
    return std::fclose (file) == 0 && written == bytes.size();
}

} // namespace velmor::factoryContent
