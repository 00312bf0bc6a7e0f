#pragma once

#include <juce_core/juce_core.h>

namespace velmor::services::distribution
{

/** What the update service of this build is allowed to trust and contact.

    The key id, the public key, the two base addresses and the trusted
    certificate file come from the release infrastructure and are settings of
    the build (makeDefaultUpdateConfiguration); the service only compares and
    uses them. A build made without them is not configured and contacts
    nothing. Plain value; fixed once a service is built from it. */
struct UpdateConfiguration
{
    /** The program's own version, form a.b.c. */
    juce::String installedVersion;
    /** Id of the release signing key: "velmora-updates-" and a lower-case UUID. */
    juce::String keyId;
    /** The P-256 public key as 128 hex digits: X then Y, 32 bytes each, big-endian. */
    juce::String publicKeyHex;
    /** "stable" or "beta". */
    juce::String channel;
    /** Holds settings.json, manifest.json and the Downloads folder. */
    juce::File folder;
    /** Base check interval, used only when the service is given a stream opener (tests). */
    int checkIntervalMs = 60000;
    /** Scheme and host of the manifests and release installers, "https://releases.example". */
    juce::String releaseBaseUrl;
    /** Scheme and host of the alternative stable installer addresses. */
    juce::String gatewayBaseUrl;
    /** A PEM file of the certificates trusted for the release hosts; empty: the system's store. */
    juce::File trustedCertificates;
};

inline constexpr const char* stableChannel = "stable";
inline constexpr const char* betaChannel = "beta";

/** The configuration of this build: its version, channel "stable", the per-user Updates folder and
    the release settings the build was made with (all empty unless the build was given them). */
UpdateConfiguration makeDefaultUpdateConfiguration();

/** The Updates folder of the per-user folder (`Kelvo/Velmora/Updates` under the user's
    application-data folder), or the folder set by setDefaultUpdatesFolderForTesting. */
juce::File getDefaultUpdatesFolder();

/** Makes getDefaultUpdatesFolder return this folder; an empty File restores the per-user one. For
    test programs, so that they never touch the user's own folder. */
void setDefaultUpdatesFolderForTesting (const juce::File& folder);

/** True for "stable" and "beta". */
bool isKnownChannel (const juce::String& channel);

/** True when the configuration names a key id, a 128-character public key, a known channel, an
    installed version in release form, and both base addresses on "https://". */
bool isUsableConfiguration (const UpdateConfiguration& config);

/** True for a base address on "https://" that names a host. */
bool isSecureBaseUrl (const juce::String& baseUrl);

/** The host part of a base address ("releases.example" of "https://releases.example:8443"), or the
    empty text when there is none. */
juce::String hostNameOf (const juce::String& baseUrl);

} // namespace velmor::services::distribution
