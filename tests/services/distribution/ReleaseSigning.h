#pragma once

#include "services/distribution/UpdateConfiguration.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <string>

namespace velmor::test
{

/** A P-256 release signing key made at run time, standing in for the release infrastructure's. */
class ReleaseSigningKey
{
public:
    ReleaseSigningKey();
    ~ReleaseSigningKey();

    /** X then Y as 128 lower-case hex digits. */
    juce::String getPublicKeyHex() const;

    /** ECDSA over SHA-256 of the UTF-8 text: base64 of r then s, 32 bytes each. */
    juce::String sign (const juce::String& text) const;

private:
    struct Key;
    std::unique_ptr<Key> key;
};

inline constexpr const char* testKeyId = "velmora-updates-0f6c2a52-8d1e-4b7a-9c3f-5e2d8a1b4c70";

/** The payload of a release as a JSON object, every field valid for the configuration. */
juce::var makeReleasePayload (const services::distribution::UpdateConfiguration& config,
                              const juce::String& version,
                              const juce::MemoryBlock& installer);

juce::String toJson (const juce::var& value);

/** An envelope around the payload text with the given signature and key id. */
juce::String
makeEnvelope (const juce::String& payloadText, const juce::String& signature, const juce::String& keyId = testKeyId);

/** An envelope whose signature is the key's over the payload text. */
juce::String makeSignedManifest (const ReleaseSigningKey& key, const juce::var& payload);

/** Deterministic installer bytes of the given length (seeded by `seed`). */
juce::MemoryBlock makeInstallerBytes (size_t size, int seed = 1);

} // namespace velmor::test
