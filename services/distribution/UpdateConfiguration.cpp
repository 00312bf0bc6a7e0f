/*
 * Gathers the build's release settings, the program version and the per-user folder into one
 * value, and judges whether such a value is good enough to act on.
 * UpdateService::getSharedInstance builds its service from that value, and the service asks
 * isUsableConfiguration before it starts a check. The folder is the one piece of state, shared by
 * its getter and the test setter; a configuration copies the path, so a test sets it first.
 */
#include "services/distribution/UpdateConfiguration.h"

#include "services/diagnostics/PerUserFolder.h"
#include "services/diagnostics/ProgramVersion.h"
#include "services/distribution/ReleaseVersion.h"

/* The release settings of the build (CMake cache variables of the same names, empty unless a
   release build sets them). */
#ifndef VELMORA_UPDATE_KEY_ID
#define VELMORA_UPDATE_KEY_ID ""
#endif
#ifndef VELMORA_UPDATE_PUBLIC_KEY
#define VELMORA_UPDATE_PUBLIC_KEY ""
#endif
#ifndef VELMORA_UPDATE_RELEASE_BASE
#define VELMORA_UPDATE_RELEASE_BASE ""
#endif
#ifndef VELMORA_UPDATE_GATEWAY_BASE
#define VELMORA_UPDATE_GATEWAY_BASE ""
#endif
#ifndef VELMORA_UPDATE_TRUSTED_CERTIFICATES
#define VELMORA_UPDATE_TRUSTED_CERTIFICATES ""
#endif

namespace velmor::services::distribution
{

namespace
{
/** 32 bytes of X and 32 of Y, two hex digits a byte. */
constexpr int publicKeyHexDigits = 128;
constexpr const char* secureScheme = "https://";

// Created on the first call and kept for the process, so the getter and the setter work on one
// object.
PerUserFolder& updatesFolder()
{
    static PerUserFolder folder ("Updates");
    return folder;
}
} // namespace

UpdateConfiguration makeDefaultUpdateConfiguration()
{
    UpdateConfiguration config;
    config.installedVersion = diagnostics::programVersion;
    config.keyId = VELMORA_UPDATE_KEY_ID;
    config.publicKeyHex = VELMORA_UPDATE_PUBLIC_KEY;
    config.channel = stableChannel;
    config.folder = getDefaultUpdatesFolder();
    config.releaseBaseUrl = VELMORA_UPDATE_RELEASE_BASE;
    config.gatewayBaseUrl = VELMORA_UPDATE_GATEWAY_BASE;

    // Without a path the member stays an empty File, which selects the system's store. juce::File
    // expects an absolute path here.
    if (const juce::String certificates (VELMORA_UPDATE_TRUSTED_CERTIFICATES); certificates.isNotEmpty())
        config.trustedCertificates = juce::File (certificates);

    return config;
}

juce::File getDefaultUpdatesFolder()
{
    return updatesFolder().get();
}

void setDefaultUpdatesFolderForTesting (const juce::File& folder)
{
    updatesFolder().setForTesting (folder);
}

bool isKnownChannel (const juce::String& channel)
{
    return channel == stableChannel || channel == betaChannel;
}

// Tests the key's length only; its characters are tested in verifyEnvelopeSignature.
bool isUsableConfiguration (const UpdateConfiguration& config)
{
    return config.keyId.isNotEmpty() && config.publicKeyHex.length() == publicKeyHexDigits &&
           isKnownChannel (config.channel) && parseReleaseVersion (config.installedVersion).valid &&
           isSecureBaseUrl (config.releaseBaseUrl) && isSecureBaseUrl (config.gatewayBaseUrl);
}

bool isSecureBaseUrl (const juce::String& baseUrl)
{
    return baseUrl.startsWith (secureScheme) && hostNameOf (baseUrl).isNotEmpty();
}

juce::String hostNameOf (const juce::String& baseUrl)
{
    const auto schemeEnd = baseUrl.indexOf ("://");
    if (schemeEnd < 0)
        return {};

    const auto authority = baseUrl.substring (schemeEnd + 3).upToFirstOccurrenceOf ("/", false, false);

    // A port, when given, follows the last colon.
    return authority.containsChar (':') ? authority.upToLastOccurrenceOf (":", false, false) : authority;
}

} // namespace velmor::services::distribution
