#include "services/distribution/UpdateTransport.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <vector>

namespace velmor::services::distribution
{

namespace
{
/** How long one wait for network activity lasts before cancel is looked at again. */
constexpr int pollSliceMs = 100;
/** A transfer that moves fewer than this many bytes a second for stallSeconds has stalled. */
constexpr long stallBytesPerSecond = 1;
constexpr long stallSeconds = 30;
/** Body bytes held before the transfer is paused until the reader takes them. */
constexpr size_t bufferedBodyBytes = 65536;

void initialiseCurlOnce()
{
    static std::once_flag once;
    std::call_once (once, [] { curl_global_init (CURL_GLOBAL_DEFAULT); });
}

/** A pull-style HTTPS response over libcurl's multi interface.

    libcurl pushes body bytes into onBody; they are buffered up to
    bufferedBodyBytes, after which the transfer pauses until read drains the
    buffer, so memory stays bounded whatever the server sends. connect and read
    drive the transfer in slices of pollSliceMs; cancel sets a flag and wakes
    the poll, and the progress callback aborts the transfer on that flag. */
class CurlHttpsStream final : public UpdateStream
{
public:
    explicit CurlHttpsStream (const UpdateRequest& request)
    {
        initialiseCurlOnce();
        easy = curl_easy_init();
        multi = curl_multi_init();

        if (easy == nullptr || multi == nullptr)
            return;

        for (const auto& header : request.headers)
            headerList = curl_slist_append (headerList, header.toRawUTF8());

        configure (request);
        added = curl_multi_add_handle (multi, easy) == CURLM_OK;
    }

    ~CurlHttpsStream() override
    {
        if (added)
            curl_multi_remove_handle (multi, easy);

        if (easy != nullptr)
            curl_easy_cleanup (easy);

        if (multi != nullptr)
            curl_multi_cleanup (multi);

        curl_slist_free_all (headerList);
    }

    bool connect() override
    {
        if (!added)
            return false;

        while (!headersComplete && !finished && !cancelled.load())
            if (!pump())
                waitForNetwork();

        return headersComplete && !cancelled.load();
    }

    int getStatusCode() const override { return statusCode; }
    juce::StringPairArray getResponseHeaders() const override { return headers; }
    juce::int64 getTotalLength() const override { return announcedLength; }

    int read (void* destination, int maxBytes) override
    {
        if (maxBytes <= 0 || !headersComplete)
            return 0;

        while (buffered() == 0 && !finished && !cancelled.load())
        {
            if (paused)
            {
                paused = false;
                curl_easy_pause (easy, CURLPAUSE_CONT); // may deliver held bytes at once
                continue;
            }

            if (!pump())
                waitForNetwork();
        }

        if (cancelled.load())
            return 0;

        const auto count = std::min (buffered(), (size_t) maxBytes);
        std::memcpy (destination, body.data() + bodyStart, count);
        bodyStart += count;

        if (bodyStart == body.size())
        {
            body.clear();
            bodyStart = 0;
        }

        return (int) count;
    }

    bool isExhausted() const override { return finished && !failed && buffered() == 0; }
    bool isError() const override { return failed; }

    void cancel() override
    {
        cancelled.store (true);

        if (multi != nullptr)
            curl_multi_wakeup (multi);
    }

private:
    void configure (const UpdateRequest& request)
    {
        curl_easy_setopt (easy, CURLOPT_URL, request.url.toRawUTF8());
        curl_easy_setopt (easy, CURLOPT_HTTPGET, 1L);
        curl_easy_setopt (easy, CURLOPT_PROTOCOLS_STR, "https");
        curl_easy_setopt (easy, CURLOPT_REDIR_PROTOCOLS_STR, "https");
        curl_easy_setopt (easy, CURLOPT_FOLLOWLOCATION, 0L);
        curl_easy_setopt (easy, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt (easy, CURLOPT_SSL_VERIFYHOST, 2L);

        if (request.trustedCertificates != juce::File())
        {
            // Only the given certificates are trusted: the system's folder of them is left out.
            curl_easy_setopt (easy, CURLOPT_CAINFO, request.trustedCertificates.getFullPathName().toRawUTF8());
            curl_easy_setopt (easy, CURLOPT_CAPATH, nullptr);
        }

        curl_easy_setopt (easy, CURLOPT_CONNECTTIMEOUT_MS, (long) request.connectTimeoutMs);
        curl_easy_setopt (easy, CURLOPT_LOW_SPEED_LIMIT, stallBytesPerSecond);
        curl_easy_setopt (easy, CURLOPT_LOW_SPEED_TIME, stallSeconds);
        curl_easy_setopt (easy, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt (easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
        curl_easy_setopt (easy, CURLOPT_HTTPHEADER, headerList);

        curl_easy_setopt (easy, CURLOPT_HEADERFUNCTION, &CurlHttpsStream::onHeader);
        curl_easy_setopt (easy, CURLOPT_HEADERDATA, this);
        curl_easy_setopt (easy, CURLOPT_WRITEFUNCTION, &CurlHttpsStream::onBody);
        curl_easy_setopt (easy, CURLOPT_WRITEDATA, this);
        curl_easy_setopt (easy, CURLOPT_XFERINFOFUNCTION, &CurlHttpsStream::onProgress);
        curl_easy_setopt (easy, CURLOPT_XFERINFODATA, this);
        curl_easy_setopt (easy, CURLOPT_NOPROGRESS, 0L);
    }

    size_t buffered() const noexcept { return body.size() - bodyStart; }

    /** Lets libcurl move the transfer on; true when that brought headers, body bytes or the end. */
    bool pump()
    {
        const auto bufferedBefore = buffered();
        const bool headersBefore = headersComplete;

        int running = 0;
        curl_multi_perform (multi, &running);

        int queued = 0;
        while (auto* message = curl_multi_info_read (multi, &queued))
        {
            if (message->msg == CURLMSG_DONE && message->easy_handle == easy)
            {
                finished = true;
                failed = message->data.result != CURLE_OK;
            }
        }

        return finished || headersComplete != headersBefore || buffered() != bufferedBefore;
    }

    /** Waits up to one slice for network activity, or until cancel wakes it. */
    void waitForNetwork() { curl_multi_poll (multi, nullptr, 0, pollSliceMs, nullptr); }

    static size_t onHeader (char* data, size_t size, size_t count, void* user)
    {
        auto& self = *static_cast<CurlHttpsStream*> (user);
        const auto bytes = size * count;
        const auto line = juce::String::fromUTF8 (data, (int) bytes).trimEnd();

        if (line.startsWith ("HTTP/"))
        {
            // A new response begins (after an interim 1xx one): its headers replace any earlier ones.
            self.headers.clear();
            return bytes;
        }

        if (line.isEmpty())
        {
            long status = 0;
            curl_easy_getinfo (self.easy, CURLINFO_RESPONSE_CODE, &status);

            // Interim responses (100 Continue) are followed by the real one.
            if (status >= 200)
            {
                self.statusCode = (int) status;
                curl_off_t length = -1;
                curl_easy_getinfo (self.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
                self.announcedLength = length;
                self.headersComplete = true;
            }

            return bytes;
        }

        const auto colon = line.indexOfChar (':');
        if (colon > 0)
            self.headers.set (line.substring (0, colon).trim(), line.substring (colon + 1).trim());

        return bytes;
    }

    static size_t onBody (char* data, size_t size, size_t count, void* user)
    {
        auto& self = *static_cast<CurlHttpsStream*> (user);
        const auto bytes = size * count;

        if (self.cancelled.load())
            return 0; // makes libcurl end the transfer

        if (self.buffered() > 0 && self.buffered() + bytes > bufferedBodyBytes)
        {
            self.paused = true;
            return CURL_WRITEFUNC_PAUSE; // libcurl keeps these bytes and offers them again after the pause
        }

        self.body.insert (self.body.end(), data, data + bytes);
        return bytes;
    }

    static int onProgress (void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
    {
        return static_cast<CurlHttpsStream*> (user)->cancelled.load() ? 1 : 0;
    }

    CURL* easy = nullptr;
    CURLM* multi = nullptr;
    curl_slist* headerList = nullptr;
    bool added = false;

    std::atomic<bool> cancelled{ false };
    bool headersComplete = false;
    bool finished = false;
    bool failed = false;
    bool paused = false;

    int statusCode = 0;
    juce::StringPairArray headers{ true };
    juce::int64 announcedLength = -1;

    std::vector<char> body;
    size_t bodyStart = 0;
};
} // namespace

std::shared_ptr<UpdateStream> makeHttpsStream (const UpdateRequest& request)
{
    return std::make_shared<CurlHttpsStream> (request);
}

} // namespace velmor::services::distribution
