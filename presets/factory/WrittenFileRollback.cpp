/*
 * Undoes a list of file writes from the last to the first, deleting a file only while its bytes
 * still match the digest recorded for it.
 */
#include "presets/factory/WrittenFileRollback.h"

#include "presets/factory/FileSafety.h"
#include "presets/factory/Sha256Text.h"

namespace velmor
{

namespace
{
constexpr juce::int64 largestComparedBytes = 67108864; // 64 MiB
}

void deleteUnchangedWrittenFiles (const std::vector<WrittenFile>& written)
{
    for (auto file = written.rbegin(); file != written.rend(); ++file)
    {
        juce::MemoryBlock bytes;

        // Links, unreadable files and files above the limit stay.
        if (file->first.existsAsFile() && !isLinkOrReparsePoint (file->first) &&
            readFileBounded (file->first, largestComparedBytes, bytes) == BoundedReadResult::ok &&
            sha256Hex (bytes) == file->second)
            file->first.deleteFile();
    }
}

} // namespace velmor
