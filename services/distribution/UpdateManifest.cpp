/*
 * Turns the text of an update manifest into an offer, or into an invalid offer and one sentence
 * saying why. The checks run in a fixed order: size, envelope, signature, then the payload's
 * target and its release details, and the first failure ends the work. The payload is parsed only
 * after its signature has verified, so later steps work on signed text. UpdateService passes its
 * stored manifest through the same path at start-up. No state is kept between calls.
 */
#include "services/distribution/UpdateManifest.h"

#include "services/distribution/EcdsaP256.h"
#include "services/distribution/ReleaseVersion.h"
#include "services/distribution/StrictBase64.h"
#include "services/distribution/UpdateAddresses.h"
#include "presets/factory/OutsideJson.h"

#include <vector>

namespace velmor::services::distribution
{

namespace
{
constexpr int supportedSchema = 1;
constexpr int publicKeyHexDigits = 2 * (int) p256PublicKeyBytes;
constexpr const char* productName = "Velmora";
constexpr const char* platformName = "windows-x64";
constexpr const char* digestDigits = "0123456789abcdef";
constexpr int digestHexDigits = 64;

constexpr const char* tooLargeMessage = "Update information is too large.";
constexpr const char* unrecognisedMessage = "Unrecognised update information.";
constexpr const char* badSignatureMessage = "Update signature could not be verified. Nothing was downloaded.";
constexpr const char* otherReleaseMessage = "This update is for a different product, platform or release channel.";
constexpr const char* badDetailsMessage = "Update information contains invalid release details.";

/** An integer member of exactly this value; 1.0 and "1" are not the integer 1. */
bool isInteger (const juce::var& value, juce::int64 expected)
{
    return (value.isInt() || value.isInt64()) && (juce::int64) value == expected;
}

bool isText (const juce::var& value, const juce::String& expected)
{
    return value.isString() && value.toString() == expected;
}

// Returns a void var for both failed parsing and JSON that is not an object, so callers need just
// one test, getDynamicObject() against null.
juce::var parseObject (const juce::String& text)
{
    // An array counts as an object to var; only a DynamicObject is a JSON object.
    juce::var parsed;
    return velmor::parseOutsideJson (text, parsed).wasOk() && parsed.getDynamicObject() != nullptr ? parsed : juce::var();
}

// Expects an even number of hex digits, which the caller has tested: getHexValue32 skips other
// characters instead of failing. "0aff" gives the bytes 0x0a and 0xff.
std::vector<uint8_t> hexToBytes (const juce::String& hex)
{
    std::vector<uint8_t> bytes ((size_t) hex.length() / 2);

    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = (uint8_t) hex.substring ((int) i * 2, (int) i * 2 + 2).getHexValue32();

    return bytes;
}

bool isSha256Text (const juce::var& value)
{
    return value.isString() && value.toString().length() == digestHexDigits &&
           value.toString().containsOnly (digestDigits);
}

bool isInstallerSize (const juce::var& value)
{
    // The type is tested before the cast, because var would also convert a text or a fraction to a
    // number.
    if (!value.isInt() && !value.isInt64())
        return false;

    const auto size = (juce::int64) value;
    // Both ends are included: 1073741824 bytes pass, 1073741825 do not.
    return size >= 1 && size <= maximumInstallerBytes;
}

/** The release read from a payload whose product, platform and channel are already checked. */
UpdateOffer readRelease (const juce::var& payload, const UpdateConfiguration& config)
{
    const auto& version = payload["version"];
    const auto& url = payload["installerUrl"];
    const auto& notes = payload["notes"];

    // A missing member reads as a void var and fails its type test, so absent and mistyped details
    // are refused alike. Empty notes are accepted.
    if (!version.isString() || !parseReleaseVersion (version.toString()).valid || !url.isString() ||
        !isSha256Text (payload["sha256"]) || !isInstallerSize (payload["size"]) || !notes.isString() ||
        notes.toString().length() > maximumNotesCharacters)
        return {};

    UpdateOffer offer;
    offer.version = version.toString();
    offer.channel = config.channel; // the payload's channel, already found equal to it
    offer.installerUrl = url.toString();
    offer.sha256 = payload["sha256"].toString();
    offer.notes = notes.toString();
    offer.size = (juce::int64) payload["size"];

    // The address must equal, character for character, one of the two that this configuration
    // builds for the version and channel; a signed manifest cannot name another place.
    const bool exact = offer.installerUrl == makeReleaseInstallerUrl (config, offer.version, offer.channel, false) ||
                       offer.installerUrl == makeReleaseInstallerUrl (config, offer.version, offer.channel, true);

    offer.valid = exact && isAllowedUpdateUrl (config, offer.installerUrl);
    // A refused release returns a blank offer, so none of its fields reach a caller that forgets
    // to test valid.
    return offer.valid ? offer : UpdateOffer{};
}
} // namespace

bool isSameRelease (const UpdateOffer& a, const UpdateOffer& b)
{
    // Channel and notes are left out: a manifest that only rewords its notes still names the same
    // release.
    return a.version == b.version && a.sha256 == b.sha256 && a.size == b.size && a.installerUrl == b.installerUrl;
}

bool verifyEnvelopeSignature (const juce::String& payload,
                              const juce::String& signature,
                              const UpdateConfiguration& config)
{
    // These tests must precede hexToBytes, which relies on the length and the digits.
    if (config.keyId.isEmpty() || config.publicKeyHex.length() != publicKeyHexDigits ||
        !config.publicKeyHex.containsOnly ("0123456789abcdefABCDEF"))
        return false;

    const auto signatureText = signature.toStdString();
    const auto decoded = decodeBase64 (signatureText);

    // r and s have a fixed total length, so text that decodes to any other size is refused before
    // the verification.
    if (!decoded.has_value() || decoded->getSize() != p256SignatureBytes)
        return false;

    const auto key = hexToBytes (config.publicKeyHex);
    // Named locals, because the call below receives pointers into them and they must live until it
    // returns.
    const auto message = payload.toStdString();

    return verifyEcdsaP256Sha256 (key,
                                  { reinterpret_cast<const uint8_t*> (message.data()), message.size() },
                                  { static_cast<const uint8_t*> (decoded->getData()), decoded->getSize() });
}

UpdateOffer verifyUpdateManifest (const juce::String& text, const UpdateConfiguration& config, juce::String& messageOut)
{
    // Counted in UTF-8 bytes, not characters, and before any parsing; a text of exactly 65536
    // bytes still passes.
    if (text.getNumBytesAsUTF8() > (size_t) maximumManifestBytes)
    {
        messageOut = tooLargeMessage;
        return {};
    }

    const auto envelope = parseObject (text);

    // The key id is compared first, so a manifest signed under another id is reported as
    // unrecognised and not as a bad signature.
    if (envelope.getDynamicObject() == nullptr || !isInteger (envelope["schema"], supportedSchema) ||
        !isText (envelope["keyId"], config.keyId) || !envelope["payload"].isString() ||
        !envelope["signature"].isString())
    {
        messageOut = unrecognisedMessage;
        return {};
    }

    // The payload is a JSON text inside a JSON text. This one string is both verified and parsed,
    // so nothing has to be written out again in the exact form that was signed.
    const auto payloadText = envelope["payload"].toString();

    if (!verifyEnvelopeSignature (payloadText, envelope["signature"].toString(), config))
    {
        messageOut = badSignatureMessage;
        return {};
    }

    const auto payload = parseObject (payloadText);

    // A genuine signature is not enough: a correctly signed "beta" manifest is refused here when
    // the configuration says "stable". The payload carries its own schema number, separate from
    // the envelope's.
    if (payload.getDynamicObject() == nullptr || !isInteger (payload["schema"], supportedSchema) ||
        !isText (payload["product"], productName) || !isText (payload["platform"], platformName) ||
        !isText (payload["channel"], config.channel))
    {
        messageOut = otherReleaseMessage;
        return {};
    }

    auto offer = readRelease (payload, config);
    // Success clears the message, so a sentence from an earlier call does not remain in the
    // caller's string.
    messageOut = offer.valid ? juce::String() : juce::String (badDetailsMessage);
    return offer;
}

} // namespace velmor::services::distribution
