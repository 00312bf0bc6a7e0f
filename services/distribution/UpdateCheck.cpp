#include "services/distribution/ReleaseVersion.h"
#include "services/distribution/UpdateAddresses.h"
#include "services/distribution/UpdateMessages.h"
#include "services/distribution/UpdateService.h"
#include "presets/factory/OutsideText.h"

/* The update service's manifest check: which request is sent, how the response is bounded, and how
   a verified manifest becomes the offer. Runs on the update thread. */

namespace velmor::services::distribution
{

namespace
{
constexpr int connectTimeoutMs = 8000;
constexpr int manifestChunkBytes = 4096;
/** Reading one manifest may take no longer than this. */
constexpr double manifestReadLimitMs = 30000.0;

constexpr int httpOk = 200;
constexpr int httpNotModified = 304;

constexpr const char* unreachableMessage = "Could not reach the update server.";

/** A header by case-insensitive name; an opener may hand back headers keyed either way. */
juce::String headerValue (const juce::StringPairArray& headers, const juce::String& name)
{
    for (int i = 0; i < headers.size(); ++i)
        if (headers.getAllKeys()[i].equalsIgnoreCase (name))
            return headers.getAllValues()[i];

    return {};
}

/** manifest.json keeps CR LF line ends; line ends are JSON white space, so the text stays the same document. */
juce::String withCrLf (const juce::String& text)
{
    return text.replace ("\r\n", "\n").replace ("\n", "\r\n");
}
} // namespace

std::shared_ptr<UpdateStream> UpdateService::openUpdateStream (const juce::String& url, bool useCache)
{
    if (!isAllowedUpdateUrl (config, url))
        return nullptr;

    UpdateRequest request;
    request.url = url;
    request.headers = { "Cache-Control: no-cache", "Accept-Encoding: identity" };
    request.connectTimeoutMs = connectTimeoutMs;
    request.trustedCertificates = config.trustedCertificates;

    bool conditional = false;
    {
        const juce::ScopedLock scope (statusLock);
        const bool eTagUsable = isSafeHeaderValue (eTag);
        const bool dateUsable = isSafeHeaderValue (lastModified);

        if (useCache && cachedManifest.isNotEmpty() && (eTagUsable || dateUsable))
        {
            conditional = true;

            if (eTagUsable)
                request.headers.add ("If-None-Match: " + eTag);

            if (dateUsable)
                request.headers.add ("If-Modified-Since: " + lastModified);
        }
    }

    auto stream = streamOpener != nullptr ? streamOpener (request) : makeHttpsStream (request);
    if (stream == nullptr)
        return nullptr;

    {
        const juce::ScopedLock scope (statusLock);
        currentStream = stream;
    }

    if (shouldStop())
    {
        stream->cancel();
        return nullptr;
    }

    // A failure of the body that follows (cut short, say) is the reader's to report, not the connection's.
    if (!stream->connect())
        return nullptr;

    const auto status = stream->getStatusCode();
    return status == httpOk || (conditional && status == httpNotModified) ? stream : nullptr;
}

void UpdateService::checkManifest (juce::String& error)
{
    const auto stream = openUpdateStream (makeManifestUrl (config), true);

    if (stream == nullptr)
    {
        error = unreachableMessage;
        return;
    }

    if (stream->getStatusCode() == httpNotModified)
    {
        // The stored envelope is still current: believe it only if it still verifies.
        juce::String cached;
        {
            const juce::ScopedLock scope (statusLock);
            cached = cachedManifest;
        }

        juce::String message;
        if (!verifyUpdateManifest (cached, config, message).valid)
        {
            error = message;
            return;
        }

        const juce::ScopedLock scope (statusLock);
        statusText = adoptionText();
        return;
    }

    if (stream->getTotalLength() > maximumManifestBytes)
    {
        error = "Update information is too large.";
        return;
    }

    juce::MemoryOutputStream received;
    char chunk[manifestChunkBytes];
    const auto readingStarted = juce::Time::getMillisecondCounterHiRes();

    while (!stream->isExhausted() && !shouldStop())
    {
        const auto count = stream->read (chunk, (int) sizeof (chunk));
        if (count <= 0)
            break;

        received.write (chunk, (size_t) count);

        if (received.getDataSize() > (size_t) maximumManifestBytes ||
            juce::Time::getMillisecondCounterHiRes() - readingStarted > manifestReadLimitMs)
        {
            error = "Update response exceeded its limit.";
            return;
        }
    }

    if (shouldStop())
        return; // the worker reports the cancel

    // A body that ended before the stream said it was complete was cut off as well.
    if (stream->isError() || !stream->isExhausted())
    {
        error = "Update connection was interrupted.";
        return;
    }

    const auto text =
        velmor::strictUtf8Text (received.getData(), received.getDataSize()).value_or (juce::String());
    juce::String message;
    const auto fresh = verifyUpdateManifest (text, config, message);

    if (!fresh.valid)
    {
        error = message;
        return;
    }

    adoptVerifiedManifest (fresh, text, *stream);
}

void UpdateService::adoptVerifiedManifest (const UpdateOffer& fresh,
                                           const juce::String& text,
                                           const UpdateStream& stream)
{
    const juce::ScopedLock scope (statusLock);

    if (offer.valid &&
        compareReleaseVersions (parseReleaseVersion (fresh.version), parseReleaseVersion (offer.version)) < 0)
    {
        // A stale mirror must not take back a newer offer.
        statusText = "A newer verified update is already available.";
        return;
    }

    const auto headers = stream.getResponseHeaders();
    const auto freshTag = headerValue (headers, "ETag");
    const auto freshDate = headerValue (headers, "Last-Modified");
    eTag = isSafeHeaderValue (freshTag) ? freshTag : juce::String();
    lastModified = isSafeHeaderValue (freshDate) ? freshDate : juce::String();

    const bool sameRelease = offer.valid && isSameRelease (offer, fresh);
    offer = fresh;

    if (!sameRelease || !savedInstaller.existsAsFile())
        savedInstaller = juce::File();

    dropOfferIfNotNewer();
    statusText = adoptionText();

    const auto stored = withCrLf (text);

    if (stored != cachedManifest && config.folder.createDirectory().wasOk())
        getManifestFile().replaceWithText (stored, false, false, nullptr);

    cachedManifest = stored;
}

juce::String UpdateService::adoptionText() const
{
    if (savedInstaller.existsAsFile())
        return messages::installerSaved;

    if (offer.valid)
        return messages::updateAvailable;

    return "You are up to date (" + config.installedVersion + ").";
}

void UpdateService::dropOfferIfNotNewer()
{
    if (!offer.valid)
        return;

    const auto offered = parseReleaseVersion (offer.version);
    const auto installed = parseReleaseVersion (config.installedVersion);

    if (!offered.valid)
        offer = {};
    else if (installed.valid && compareReleaseVersions (offered, installed) <= 0)
        offer = {};
}

} // namespace velmor::services::distribution
