/*
 * Builds the signed release data that update tests hand to a client: a key pair, a payload
 * describing an installer, and an envelope carrying the payload text with its signature.
 * makeSignedManifest ties these together by serialising the payload, signing that text and
 * wrapping both. Public keys and signatures leave as fixed-width numbers rather than in the DER
 * form, so each number must keep its leading zeros.
 */
#include "services/distribution/ReleaseSigning.h"

#include "presets/factory/Sha256Text.h"
#include "services/distribution/UpdateAddresses.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/evp.h>

#include <vector>

namespace velmor::test
{

// Keeps the OpenSSL type out of the header and owns one key pair, made on construction and freed
// on destruction.
struct ReleaseSigningKey::Key
{
    EVP_PKEY* pkey = EVP_EC_gen ("P-256");
    ~Key() { EVP_PKEY_free (pkey); }
};

namespace
{
constexpr int fieldBytes = 32;

juce::String toHex (const unsigned char* bytes, size_t size)
{
    return juce::String::toHexString (bytes, (int) size, 0).toLowerCase();
}
} // namespace

ReleaseSigningKey::ReleaseSigningKey()
    : key (std::make_unique<Key>())
{
}

// Defined here because unique_ptr needs the complete Key type to delete it.
ReleaseSigningKey::~ReleaseSigningKey() = default;

juce::String ReleaseSigningKey::getPublicKeyHex() const
{
    // Both start as null so that EVP_PKEY_get_bn_param allocates the numbers; this method then has
    // to free them.
    BIGNUM* x = nullptr;
    BIGNUM* y = nullptr;
    EVP_PKEY_get_bn_param (key->pkey, OSSL_PKEY_PARAM_EC_PUB_X, &x);
    EVP_PKEY_get_bn_param (key->pkey, OSSL_PKEY_PARAM_EC_PUB_Y, &y);

    unsigned char xy[2 * fieldBytes] = {};
    // Pads on the left to 32 bytes, so a coordinate with a leading zero byte does not shift the
    // digits after it.
    BN_bn2binpad (x, xy, fieldBytes);
    BN_bn2binpad (y, xy + fieldBytes, fieldBytes);
    BN_free (x);
    BN_free (y);
    return toHex (xy, sizeof (xy));
}

juce::String ReleaseSigningKey::sign (const juce::String& text) const
{
    const auto message = text.toStdString();
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    size_t length = 0;
    EVP_DigestSignInit (context, nullptr, EVP_sha256(), nullptr, key->pkey);
    // With no output buffer this call reports the largest possible size. The second call writes
    // the signature and sets length to the bytes used, which can be fewer than der holds.
    EVP_DigestSign (context, nullptr, &length, reinterpret_cast<const unsigned char*> (message.data()), message.size());
    std::vector<unsigned char> der (length);
    EVP_DigestSign (
        context, der.data(), &length, reinterpret_cast<const unsigned char*> (message.data()), message.size());
    EVP_MD_CTX_free (context);

    // d2i_ECDSA_SIG advances the pointer it is given, hence a separate cursor.
    const unsigned char* cursor = der.data();
    ECDSA_SIG* signature = d2i_ECDSA_SIG (nullptr, &cursor, (long) length);
    unsigned char rs[2 * fieldBytes] = {};
    // r and s still belong to signature, so they are copied out before it is freed.
    BN_bn2binpad (ECDSA_SIG_get0_r (signature), rs, fieldBytes);
    BN_bn2binpad (ECDSA_SIG_get0_s (signature), rs + fieldBytes, fieldBytes);
    ECDSA_SIG_free (signature);

    return juce::Base64::toBase64 (rs, sizeof (rs));
}

juce::var makeReleasePayload (const services::distribution::UpdateConfiguration& config,
                              const juce::String& version,
                              const juce::MemoryBlock& installer)
{
    // Reference counted: the returned var takes ownership.
    auto* payload = new juce::DynamicObject();
    payload->setProperty ("schema", 1);
    payload->setProperty ("product", "Velmora");
    payload->setProperty ("platform", "windows-x64");
    payload->setProperty ("channel", config.channel);
    payload->setProperty ("version", version);
    payload->setProperty ("installerUrl",
                          services::distribution::makeReleaseInstallerUrl (config, version, config.channel, false));
    payload->setProperty ("sha256", sha256Hex (installer));
    payload->setProperty ("size", (juce::int64) installer.getSize());
    payload->setProperty ("notes", "Fixes and improvements.");
    return juce::var (payload);
}

juce::String toJson (const juce::var& value)
{
    return juce::JSON::toString (value, true);
}

// The payload is stored as a string, not a nested object, so parsing the envelope gives back the
// exact characters that were signed.
juce::String makeEnvelope (const juce::String& payloadText, const juce::String& signature, const juce::String& keyId)
{
    auto* envelope = new juce::DynamicObject();
    envelope->setProperty ("schema", 1);
    envelope->setProperty ("keyId", keyId);
    envelope->setProperty ("payload", payloadText);
    envelope->setProperty ("signature", signature);
    return juce::JSON::toString (juce::var (envelope));
}

juce::String makeSignedManifest (const ReleaseSigningKey& key, const juce::var& payload)
{
    // Serialised once, so the signed text and the enclosed text cannot differ.
    const auto text = toJson (payload);
    return makeEnvelope (text, key.sign (text));
}

juce::MemoryBlock makeInstallerBytes (size_t size, int seed)
{
    juce::MemoryBlock bytes (size);
    juce::Random random (seed);

    for (size_t i = 0; i < size; ++i)
        static_cast<char*> (bytes.getData())[i] = (char) random.nextInt (256);

    return bytes;
}

} // namespace velmor::test
