#pragma once

#include "services/distribution/UpdateConfiguration.h"

#include <juce_core/juce_core.h>

namespace velmor::services::distribution
{

/** A release that a verified manifest offers. Plain value; no offer when valid is false. */
struct UpdateOffer
{
    juce::String version;
    juce::String channel;
    juce::String installerUrl;
    /** SHA-256 of the installer: 64 lower-case hex digits. */
    juce::String sha256;
    juce::String notes;
    /** The installer's length in bytes, 1 to maximumInstallerBytes. */
    juce::int64 size = 0;
    bool valid = false;
};

/** A manifest envelope, or any manifest response, larger than this is refused unread. */
inline constexpr int maximumManifestBytes = 65536;
/** 1 GiB: the largest installer a manifest may announce. */
inline constexpr juce::int64 maximumInstallerBytes = juce::int64 (1) << 30;
inline constexpr int maximumNotesCharacters = 8000;

/** True when two offers name the same installer: version, digest, size and address. */
bool isSameRelease (const UpdateOffer& a, const UpdateOffer& b);

/** Proves a manifest genuine and reads its offer.

    The manifest is a JSON envelope {"schema": 1, "keyId", "payload", "signature"} whose signature
    (base64 of r and s) covers the UTF-8 bytes of the payload text; the payload is itself JSON
    naming this product, platform and channel and one release: version, installer address, SHA-256,
    size and notes. Nothing in the payload is read before the signature verifies with the
    configured key. On failure the offer is invalid and messageOut holds one sentence; on success
    messageOut is cleared. Any thread; no state. */
UpdateOffer
verifyUpdateManifest (const juce::String& text, const UpdateConfiguration& config, juce::String& messageOut);

/** True when the base64 signature of r and s verifies over the payload's UTF-8 bytes with the
    configured public key (128 hex digits of X then Y). */
bool verifyEnvelopeSignature (const juce::String& payload,
                              const juce::String& signature,
                              const UpdateConfiguration& config);

} // namespace velmor::services::distribution
