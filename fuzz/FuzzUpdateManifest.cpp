// Update manifests: verifyUpdateManifest on the text of a manifest response,
// as the update check and the cached manifest's reader call it. The first
// byte chooses the form of the rest: an envelope as received, or a payload
// that this process signs with its own release key, so that the payload's
// reader is reached as well as the envelope's. A refused manifest must give
// one sentence; an offer must hold only what the configuration allows.

#include "fuzz/FuzzSupport.h"

#include "presets/factory/OutsideText.h"
#include "services/distribution/ReleaseSigning.h"
#include "services/distribution/UpdateAddresses.h"
#include "services/distribution/UpdateManifest.h"

namespace
{
namespace distribution = velmor::services::distribution;

bool isLowerHexDigest (const juce::String& text)
{
    return text.length() == 64 && text.containsOnly ("0123456789abcdef");
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    using namespace velmor::fuzz;
    static const velmor::test::ReleaseSigningKey key;
    static const auto config = []
    {
        distribution::UpdateConfiguration c;
        c.installedVersion = "1.0.0";
        c.keyId = velmor::test::testKeyId;
        c.publicKeyHex = key.getPublicKeyHex();
        c.channel = distribution::stableChannel;
        c.releaseBaseUrl = "https://releases.example";
        c.gatewayBaseUrl = "https://gateway.example";
        return c;
    }();

    // The received bytes become text as the update check makes them: bytes that
    // are not UTF-8 read as no text.
    const bool signPayload = size > 0 && (data[0] & 1) != 0;
    const auto text = velmor::strictUtf8Text (size > 0 ? data + 1 : data, size > 0 ? size - 1 : 0).value_or (juce::String());
    const auto manifest = signPayload ? velmor::test::makeEnvelope (text, key.sign (text)) : text;

    juce::String message;
    const auto offer = distribution::verifyUpdateManifest (manifest, config, message);

    if (!offer.valid)
    {
        check (message.isNotEmpty(), "a refused manifest gave no sentence");
        return 0;
    }

    check (message.isEmpty(), "an accepted manifest left a message");
    check (isLowerHexDigest (offer.sha256), "an offer's digest is not 64 lower-case hex digits");
    check (offer.size >= 1 && offer.size <= distribution::maximumInstallerBytes, "an offer's size is out of range");
    check (offer.notes.length() <= distribution::maximumNotesCharacters, "an offer's notes are too long");
    check (distribution::isKnownChannel (offer.channel), "an offer names an unknown channel");
    check (distribution::isAllowedUpdateUrl (config, offer.installerUrl), "an offer's installer address is not allowed");
    return 0;
}
