#pragma once

#include <juce_core/juce_core.h>

namespace velmor::services::diagnostics
{

/** The event log of one service instance: a text file with CR LF line ends
    that never grows to 1 MiB.

    The size that the limit is checked against is the number of bytes that
    have really gone into the file, CR LF pairs included, so the file can never
    pass the limit however many lines it holds. Once a batch no longer fits,
    one "Log size limit reached." line is added when that still fits, and the
    log stays silent from then on.

    Only the diagnostics thread writes; the owner serialises calls. */
class DiagnosticLog
{
public:
    /** The file always stays below this size. */
    static constexpr juce::int64 sizeLimitBytes = 1048576;

    /** Starts counting from the file's current size (0 when it does not exist). */
    explicit DiagnosticLog (juce::File logFile);

    /** Replaces the whole file with the text ("\n" written as CR LF). Returns false when the file cannot be written. */
    bool replaceWith (const juce::String& text);

    enum class AppendResult
    {
        written,        ///< the batch went into the file
        limitReached,   ///< the batch did not fit; the log is now closed to further lines
        closed,         ///< the limit had already been reached; nothing was written
        failed          ///< the file could not be written
    };

    /** Appends the batch ("\n" written as CR LF) when the file then stays below the limit. */
    AppendResult appendBatch (const juce::String& batch);

    juce::int64 getBytesWritten() const noexcept { return bytesWritten; }
    bool hasReachedLimit() const noexcept { return limitReached; }
    const juce::File& getFile() const noexcept { return file; }

    /** The text with every "\n" turned into CR LF, as UTF-8 bytes: exactly what goes into the file. */
    static juce::MemoryBlock toFileBytes (const juce::String& text);

private:
    bool appendBytes (const juce::MemoryBlock& bytes);
    bool fitsBelowLimit (size_t byteCount) const noexcept;

    juce::File file;
    juce::int64 bytesWritten = 0;
    bool limitReached = false;
};

} // namespace velmor::services::diagnostics
