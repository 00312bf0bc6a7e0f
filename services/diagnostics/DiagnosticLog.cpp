/*
 * Writes one log file and keeps it below a fixed size. Text is first converted to its final bytes,
 * so the limit check and the running byte count both work on what reaches the disk. The first
 * batch that does not fit closes the log until replaceWith succeeds again.
 */
#include "services/diagnostics/DiagnosticLog.h"

namespace velmor::services::diagnostics
{

namespace
{
    constexpr const char* limitLine = "Log size limit reached.\n";
}

DiagnosticLog::DiagnosticLog (juce::File logFile)
    : file (std::move (logFile)),
      bytesWritten (file.existsAsFile() ? file.getSize() : 0)
{
}

juce::MemoryBlock DiagnosticLog::toFileBytes (const juce::String& text)
{
    // Existing CR LF pairs are reduced to "\n" first; otherwise they would come out as CR CR LF.
    const auto withCrLf = text.replace ("\r\n", "\n").replace ("\n", "\r\n");
    const auto utf8 = withCrLf.toUTF8();
    // sizeInBytes includes the terminating zero, which must not go into the file.
    return { utf8.getAddress(), utf8.sizeInBytes() - 1 };
}

bool DiagnosticLog::replaceWith (const juce::String& text)
{
    const auto bytes = toFileBytes (text);

    if (! file.replaceWithData (bytes.getData(), bytes.getSize()))
    {
        bytesWritten = file.existsAsFile() ? file.getSize() : 0;
        return false;
    }

    bytesWritten = static_cast<juce::int64> (bytes.getSize());
    limitReached = false;
    return true;
}

DiagnosticLog::AppendResult DiagnosticLog::appendBatch (const juce::String& batch)
{
    if (limitReached)
        return AppendResult::closed;

    const auto bytes = toFileBytes (batch);

    if (fitsBelowLimit (bytes.getSize()))
        return appendBytes (bytes) ? AppendResult::written : AppendResult::failed;

    // Set before the notice is tried, so the log closes whether or not the notice fits or can be
    // written.
    limitReached = true;
    const auto notice = toFileBytes (limitLine);

    if (fitsBelowLimit (notice.getSize()))
        appendBytes (notice);

    return AppendResult::limitReached;
}

bool DiagnosticLog::fitsBelowLimit (size_t byteCount) const noexcept
{
    // The comparison is strict: with 1048570 bytes written, 5 more fit, but 6 would reach the
    // limit and are refused.
    return bytesWritten + static_cast<juce::int64> (byteCount) < sizeLimitBytes;
}

bool DiagnosticLog::appendBytes (const juce::MemoryBlock& bytes)
{
    if (bytes.isEmpty())
        return true;

    // The stream opens an existing file at its end, so this appends.
    juce::FileOutputStream out (file);

    if (! out.openedOk())
        return false;

    const auto ok = out.write (bytes.getData(), bytes.getSize());
    out.flush();

    if (ok && out.getStatus().wasOk())
    {
        bytesWritten += static_cast<juce::int64> (bytes.getSize());
        return true;
    }

    // A partial write still counts: take the size the file really has now.
    bytesWritten = file.getSize();
    return false;
}

} // namespace velmor::services::diagnostics
