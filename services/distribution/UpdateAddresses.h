#pragma once

#include "services/distribution/UpdateConfiguration.h"

#include <juce_core/juce_core.h>

namespace velmor::services::distribution
{

/** The fixed allow-list of addresses the update service may contact.

    Only the manifests of the release site and the installer addresses that
    the installer rule rebuilds exactly from their own channel, version and
    file name are allowed; nothing a manifest names outside that set is ever
    opened. The release site's names stay those of the published releases
    ("windows-x64", "Velmora-<version>-Windows-x64.exe"). Any thread; no state. */

/** The manifest address of the configured channel, or the empty text for an unknown channel. */
juce::String makeManifestUrl (const UpdateConfiguration& config);

/** The installer address of a release on the release site, or (gateway) through the download
    gateway. Empty when the version does not parse, the channel is unknown, the gateway is asked
    for a channel other than "stable", or the base address is not on "https://". */
juce::String makeReleaseInstallerUrl (const UpdateConfiguration& config,
                                      const juce::String& version,
                                      const juce::String& channel,
                                      bool gateway);

/** True for the three manifest addresses and for installer addresses that makeReleaseInstallerUrl
    rebuilds exactly from the channel, version and file they name. */
bool isAllowedUpdateUrl (const UpdateConfiguration& config, const juce::String& url);

/** "Velmora-" + version + "-Windows-x64.exe": the installer's file name, on the site and on disk. */
juce::String makeInstallerFileName (const juce::String& version);

/** True for a header value that may be sent back to the server: 1 to 256 characters, each a
    printable ASCII character (32 to 126). */
bool isSafeHeaderValue (const juce::String& text);

} // namespace velmor::services::distribution
