/*
 * Builds the support archive in memory first and touches the disk for output only at the end. The
 * system text goes in as the first entry, then the listed files are filtered, read whole and added
 * until the limit is reached. A file that fails a check or cannot be read is skipped without
 * failing the report, so the result depends on the final write alone.
 */
#include "services/diagnostics/SupportReport.h"

#include "services/diagnostics/DiagnosticFiles.h"

namespace velmor::services::diagnostics
{

namespace
{
    constexpr int compressionLevel = 6;
    constexpr size_t outputBufferBytes = 16384;

    bool isReportable (const juce::File& file, const juce::File& folder)
    {
        // The link test comes first because existsAsFile follows links and would accept one that
        // points outside the folder.
        if (file.isSymbolicLink() || file.getParentDirectory() != folder || ! file.existsAsFile())
            return false;

        const auto size = file.getSize();
        return size >= 1 && size <= supportReportMaxFileBytes;
    }

    // The content is read now, so that the archive holds one consistent copy even if a file changes later.
    bool addFileContent (juce::ZipFile::Builder& builder, const DiagnosticFileEntry& entry)
    {
        juce::MemoryBlock content;

        // The size is checked again on the loaded bytes, since a log may grow or be emptied after
        // isReportable looked at it.
        if (! entry.file.loadFileAsData (content) || content.isEmpty()
            || static_cast<juce::int64> (content.getSize()) > supportReportMaxFileBytes)
            return false;

        // The builder takes ownership of the stream, and the stream holds the moved bytes, so both
        // outlive this function until the archive is written.
        builder.addEntry (new juce::MemoryInputStream (std::move (content)), compressionLevel,
                          entry.file.getFileName(), entry.modified);
        return true;
    }

    void addSystemText (juce::ZipFile::Builder& builder, const juce::String& systemText)
    {
        const auto utf8 = systemText.toUTF8();
        // sizeInBytes counts the terminating null, which must stay out of the entry: "abc" gives
        // 4, so 3 bytes are stored.
        juce::MemoryBlock bytes (utf8.getAddress(), utf8.sizeInBytes() - 1);
        builder.addEntry (new juce::MemoryInputStream (std::move (bytes)), compressionLevel, "system.txt",
                          juce::Time::getCurrentTime());
    }

    bool writeArchive (const juce::ZipFile::Builder& builder, const juce::File& target)
    {
        juce::TemporaryFile temporary (target);

        {
            // The inner scope closes this stream before the temporary file is moved over the
            // target.
            juce::FileOutputStream out (temporary.getFile(), outputBufferBytes);

            if (! out.openedOk())
                return false;

            if (! builder.writeToStream (out, nullptr))
                return false;

            // Flushing pushes out the last buffered bytes, so that a failure such as a full disk
            // shows in the status read next.
            out.flush();

            if (! out.getStatus().wasOk())
                return false;
        }

        return temporary.overwriteTargetFileWithTemporary();
    }
} // namespace

bool writeSupportReport (const juce::File& diagnosticsFolder, const juce::File& target, const juce::String& systemText)
{
    juce::ZipFile::Builder builder;
    addSystemText (builder, systemText);

    int added = 0;

    for (const auto& entry : listDiagnosticFiles (diagnosticsFolder))
    {
        // Only files really added count, so skipped ones do not use up places.
        if (added >= supportReportMaxFiles)
            break;

        if (isReportable (entry.file, diagnosticsFolder) && addFileContent (builder, entry))
            ++added;
    }

    return writeArchive (builder, target);
}

} // namespace velmor::services::diagnostics
