/*
 * Builds the manifest and installer addresses from the configuration and decides whether a given
 * address may be opened. Manifest addresses are compared whole with fixed paths, while an
 * installer address is split, rebuilt from its channel and version, and accepted only when the
 * result equals the input. The address builders return empty text rather than a partial address
 * when a check fails.
 */
#include "services/distribution/UpdateAddresses.h"

#include "services/distribution/ReleaseVersion.h"

namespace velmor::services::distribution
{

namespace
{
constexpr const char* stableManifestPath = "/velmora/updates/r2/windows-x64.json";
constexpr const char* betaManifestPath = "/velmora/updates/beta/windows-x64.json";
/** The stable channel's manifest under its older path; still accepted, never built. */
constexpr const char* stableAliasManifestPath = "/velmora/updates/stable/windows-x64.json";
constexpr const char* releasesPath = "/velmora/releases/";

/** Installer addresses longer than this are refused before they are taken apart. */
constexpr int maximumInstallerUrlLength = 512;
/** channel "/" version "/" file. */
constexpr int installerPathParts = 3;

constexpr int maximumHeaderValueLength = 256;
constexpr juce::juce_wchar firstPrintable = 32;
constexpr juce::juce_wchar lastPrintable = 126;

bool isInstallerUrlOf (const UpdateConfiguration& config, const juce::String& url, bool gateway)
{
    const auto& base = gateway ? config.gatewayBaseUrl : config.releaseBaseUrl;

    if (!isSecureBaseUrl (base))
        return false;

    const auto prefix = base + releasesPath;

    if (!url.startsWith (prefix) || url.length() >= maximumInstallerUrlLength)
        return false;

    juce::StringArray parts;
    parts.addTokens (url.substring (prefix.length()), "/", {});

    if (parts.size() != installerPathParts)
        return false;

    // The file name in parts[2] is checked only by this comparison: "stable/1.2.3/" followed by
    // the file name for 1.2.4 fails. A refused channel or version rebuilds to empty text, which
    // cannot equal url, since url starts with a non-empty prefix.
    return url == makeReleaseInstallerUrl (config, parts[1], parts[0], gateway);
}
} // namespace

juce::String makeManifestUrl (const UpdateConfiguration& config)
{
    if (!isSecureBaseUrl (config.releaseBaseUrl))
        return {};

    if (config.channel == stableChannel)
        return config.releaseBaseUrl + stableManifestPath;

    if (config.channel == betaChannel)
        return config.releaseBaseUrl + betaManifestPath;

    return {};
}

juce::String makeReleaseInstallerUrl (const UpdateConfiguration& config,
                                      const juce::String& version,
                                      const juce::String& channel,
                                      bool gateway)
{
    if (!parseReleaseVersion (version).valid || !isKnownChannel (channel))
        return {};

    // isInstallerUrlOf rebuilds through here, so this also refuses gateway addresses that name
    // another channel.
    if (gateway && channel != stableChannel)
        return {};

    const auto& base = gateway ? config.gatewayBaseUrl : config.releaseBaseUrl;

    if (!isSecureBaseUrl (base))
        return {};

    return base + releasesPath + channel + "/" + version + "/" + makeInstallerFileName (version);
}

bool isAllowedUpdateUrl (const UpdateConfiguration& config, const juce::String& url)
{
    // The configured channel plays no part here. Each base is checked on its own, so a release
    // base that fails the check still leaves gateway installers possible.
    if (isSecureBaseUrl (config.releaseBaseUrl))
        for (const auto* path : { stableManifestPath, betaManifestPath, stableAliasManifestPath })
            if (url == config.releaseBaseUrl + path)
                return true;

    return isInstallerUrlOf (config, url, false) || isInstallerUrlOf (config, url, true);
}

juce::String makeInstallerFileName (const juce::String& version)
{
    // The version is inserted unchecked; makeReleaseInstallerUrl parses it before calling this.
    return "Velmora-" + version + "-Windows-x64.exe";
}

bool isSafeHeaderValue (const juce::String& text)
{
    if (text.isEmpty() || text.length() > maximumHeaderValueLength)
        return false;

    // Refusing control characters keeps a stored ETag or date from ending its header line and
    // starting another when openUpdateStream sends it back.
    for (auto c : text)
        if (c < firstPrintable || c > lastPrintable)
            return false;

    return true;
}

} // namespace velmor::services::distribution
