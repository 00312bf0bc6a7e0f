/*
 * Tests the checks that turn update text into an offer, first piece by piece (P-256 signatures,
 * base64, version numbers, addresses, header values) and then on whole manifests. A manifest is a
 * JSON envelope whose payload is itself JSON text held in a string, and the signature covers that
 * text exactly as written. The manifest tests share a fixture that makes a key, puts its public
 * half into the configuration and signs payloads with it. Tables of cases mostly change one thing
 * in an input that is otherwise accepted, so the message returned shows which check refused it.
 */
#include "presets/factory/Sha256Text.h"
#include "services/distribution/EcdsaP256.h"
#include "services/distribution/ReleaseSigning.h"
#include "services/distribution/ReleaseVersion.h"
#include "services/distribution/StrictBase64.h"
#include "services/distribution/UpdateAddresses.h"
#include "services/distribution/UpdateManifest.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace
{

using namespace velmor::services::distribution;
using velmor::test::ReleaseSigningKey;
using velmor::test::toJson;

// Reads two digits per byte, so "60FE" gives 0x60, 0xFE. The halved size ignores an odd last
// digit, and std::stoi throws when a pair does not start with a number.
std::vector<uint8_t> fromHex (const std::string& hex)
{
    std::vector<uint8_t> bytes (hex.size() / 2);

    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = (uint8_t) std::stoi (hex.substr (i * 2, 2), nullptr, 16);

    return bytes;
}

std::vector<uint8_t> bytesOf (const std::string& text)
{
    // The iterators do not convert to uint8_t, so these braces pick the range constructor and not
    // a list of two values. The bytes hold no terminating zero.
    return { text.begin(), text.end() };
}

// The deterministic ECDSA test key and signatures published for P-256 with SHA-256.
const std::string vectorKey = "60FED4BA255A9D31C961EB74C6356D68C049B8923B61FA6CE669622E60F29FB6"
                              "7903FE1008B8BC99A41AE9E95628BC64F2F1B20C2D7E9F5177A3C294D4462299";

/** The order n of the P-256 group. */
const std::string groupOrder = "FFFFFFFF00000000FFFFFFFFFFFFFFFFBCE6FAADA7179E84F3B9CAC2FC632551";

// r and s are 64 hex digits each, leading zeros included, so that r followed by s always fills 64
// bytes.
struct SignatureVector
{
    const char* message;
    const char* r;
    const char* s;
};

// The "sample" entry has to stay first: the group order test takes r and s from index 0 and pairs
// them with that message.
const SignatureVector publishedVectors[] = {
    { "sample",
      "EFD48B2AACB6A8FD1140DD9CD45E81D69D2C877B56AAF991C34D0EA84EAF3716",
      "F7CB1C942D657C41D436C7A1B6E29F65F3E900DBB9AFF4064DC4AB2F843ACDA8" },
    { "test",
      "F1ABB023518351CD71D881567B1EA663ED3EFCF6C5132B354F28D3B0B7D38367",
      "019F4113742A2B14BD25926B49C649155F267E60D3814B4C0CC84250E46F0083" },
};

class PublishedSignature : public ::testing::TestWithParam<SignatureVector>
{
};

// Each flip starts from a fresh copy of the good input, so exactly one bit differs in every
// refused call.
TEST_P (PublishedSignature, VerifiesAndFailsWithAnyOneBitFlipped)
{
    const auto key = fromHex (vectorKey);
    const auto message = bytesOf (GetParam().message);
    // r fills bytes 0 to 31 and s bytes 32 to 63. The std::string around r is needed because two
    // char pointers cannot be added.
    const auto signature = fromHex (std::string (GetParam().r) + GetParam().s);

    // This has to hold first: a verifier that refused everything would pass all the checks below.
    ASSERT_TRUE (verifyEcdsaP256Sha256 (key, message, signature));

    // One bit of the message, of r, of s (first and last byte of each) or of the key.
    for (const size_t byte : { size_t (0), message.size() - 1 })
    {
        auto flipped = message;
        flipped[byte] ^= 0x01;
        EXPECT_FALSE (verifyEcdsaP256Sha256 (key, flipped, signature)) << "message byte " << byte;
    }

    for (const size_t byte : { size_t (0), size_t (31), size_t (32), size_t (63) })
    {
        auto flipped = signature;
        flipped[byte] ^= 0x01;
        EXPECT_FALSE (verifyEcdsaP256Sha256 (key, message, flipped)) << "signature byte " << byte;
    }

    // The key is X then Y, 32 bytes each, so byte 5 changes X and byte 40 changes Y.
    for (const size_t byte : { size_t (5), size_t (40) })
    {
        auto flipped = key;
        flipped[byte] ^= 0x80;
        EXPECT_FALSE (verifyEcdsaP256Sha256 (flipped, message, signature)) << "key byte " << byte;
    }
}

INSTANTIATE_TEST_SUITE_P (P256Sha256, PublishedSignature, ::testing::ValuesIn (publishedVectors));

// ECDSA allows r and s only from 1 to n - 1. The table tries 0 and n in each place and n + 1 for
// r, with the other half left as published so that it cannot be the cause.
TEST (EcdsaP256, ScalarsOutsideTheGroupOrderAndWrongLengthsFail)
{
    const auto key = fromHex (vectorKey);
    const auto message = bytesOf ("sample");
    const std::string r = publishedVectors[0].r;
    const std::string s = publishedVectors[0].s;
    const std::string zero (64, '0');
    // This is n + 1: the last digits go from 2551 to 2552. Reduced modulo n it would become 1, a
    // value inside the range, so the range has to be checked on the number as given.
    const std::string aboveOrder = "FFFFFFFF00000000FFFFFFFFFFFFFFFFBCE6FAADA7179E84F3B9CAC2FC632552";

    for (const auto& rs : { zero + s, r + zero, groupOrder + s, r + groupOrder, aboveOrder + s })
        EXPECT_FALSE (verifyEcdsaP256Sha256 (key, message, fromHex (rs))) << rs;

    const auto signature = fromHex (r + s);
    // A pointer with length 63 leaves out the last byte, here of Y and in the next call of s.
    // Everything else is the input that verifies.
    EXPECT_FALSE (verifyEcdsaP256Sha256 ({ key.data(), 63 }, message, signature));
    EXPECT_FALSE (verifyEcdsaP256Sha256 (key, message, { signature.data(), 63 }));

    // A point that is not on the curve: X and Y both zero.
    EXPECT_FALSE (verifyEcdsaP256Sha256 (std::vector<uint8_t> (64, 0), message, signature));
}

// hexBytes is in lower case without spaces, and is compared only when the text decodes.
struct Base64Case
{
    const char* text;
    bool decodes;
    const char* hexBytes;
};

class StrictBase64 : public ::testing::TestWithParam<Base64Case>
{
};

// Each byte sequence may have one spelling only, so text that a lenient decoder would repair or
// skip over has to give no value.
TEST_P (StrictBase64, DecodesOnlyTheOneSpelling)
{
    const auto decoded = decodeBase64 (GetParam().text);
    // Stops the case when the outcome is wrong; the check below still guards the access for texts
    // that are rightly refused.
    ASSERT_EQ (decoded.has_value(), GetParam().decodes) << GetParam().text;

    if (decoded.has_value())
    {
        // A group size of 0 makes JUCE write the digits without spaces between the bytes.
        EXPECT_EQ (juce::String::toHexString (decoded->getData(), (int) decoded->getSize(), 0), GetParam().hexBytes);
    }
}

// Four characters carry 24 bits. "TQ==" holds one byte, so the low four bits of its second
// character go unused: Q is 010000 and leaves them zero, while R is 010001 and sets one. A decoder
// that dropped those bits would read "TR==" as 4d as well. In "TWF=" the same happens with the low
// two bits, since F is 000101 where E is 000100.
INSTANTIATE_TEST_SUITE_P (Cases,
                          StrictBase64,
                          ::testing::Values (Base64Case{ "TWFu", true, "4d616e" },
                                             Base64Case{ "TWE=", true, "4d61" },
                                             Base64Case{ "TQ==", true, "4d" },
                                             Base64Case{ "+/+/", true, "fbffbf" },
                                             Base64Case{ "", false, "" },
                                             Base64Case{ "TWE", false, "" },  // pad left out
                                             Base64Case{ "TQ", false, "" },   // pads left out
                                             Base64Case{ "TQ=", false, "" },  // one of two pads
                                             Base64Case{ "T===", false, "" }, // three pads
                                             Base64Case{ "TR==", false, "" }, // unused bits set
                                             Base64Case{ "TWF=", false, "" }, // unused bits set
                                             Base64Case{ "TW=u", false, "" }, // pad inside a group
                                             Base64Case{ "TQ==TWFu", false, "" },
                                             Base64Case{ "TWFu\n", false, "" },
                                             Base64Case{ "TW u", false, "" },
                                             Base64Case{ "TW-u", false, "" }, // URL-safe alphabet
                                             Base64Case{ "TW_u", false, "" }));

// Only validity is checked here; the order of the parsed numbers has its own test.
struct VersionCase
{
    const char* text;
    bool valid;
};

class ReleaseVersionText : public ::testing::TestWithParam<VersionCase>
{
};

TEST_P (ReleaseVersionText, ParsesOnlyTheStrictForm)
{
    EXPECT_EQ (parseReleaseVersion (GetParam().text).valid, GetParam().valid) << GetParam().text;
}

// The form is three decimal parts from 0 to 65535, with no sign, space, empty part or leading
// zero. The pair 65535 and 65536 marks the limit, and 100000 goes past it in the major part with a
// sixth digit.
INSTANTIATE_TEST_SUITE_P (Cases,
                          ReleaseVersionText,
                          ::testing::Values (VersionCase{ "1.0.107", true },
                                             VersionCase{ "0.0.0", true },
                                             VersionCase{ "65535.65535.65535", true },
                                             VersionCase{ "10.20.30", true },
                                             VersionCase{ "1.0", false },
                                             VersionCase{ "1.0.0.1", false },
                                             VersionCase{ "01.0.0", false },
                                             VersionCase{ "1.0.65536", false },
                                             VersionCase{ "1.0.x", false },
                                             VersionCase{ "1.0.-1", false },
                                             VersionCase{ "1..0", false },
                                             VersionCase{ "1.0.", false },
                                             VersionCase{ " 1.0.0", false },
                                             VersionCase{ "+1.0.0", false },
                                             VersionCase{ "100000.0.0", false },
                                             VersionCase{ "", false }));

// The result's sign carries the meaning: above zero when the first version is higher, below when
// it is lower, zero when they are equal.
TEST (ReleaseVersion, ComparesPartByPartMajorFirst)
{
    const auto compare = [] (const char* a, const char* b)
    { return compareReleaseVersions (parseReleaseVersion (a), parseReleaseVersion (b)); };

    EXPECT_GT (compare ("1.0.107", "1.0.106"), 0);
    EXPECT_GT (compare ("1.1.0", "1.0.999"), 0);
    // The lower parts are at their largest here, so they must not outweigh or carry into the major
    // part.
    EXPECT_GT (compare ("2.0.0", "1.65535.65535"), 0);
    // As text "1.0.9" would sort after "1.0.10", because '9' is greater than '1'.
    EXPECT_LT (compare ("1.0.9", "1.0.10"), 0) << "numbers, not text";
    EXPECT_EQ (compare ("1.2.3", "1.2.3"), 0);
    EXPECT_TRUE (isHigherRelease ("1.0.107", "1.0.106"));
    // An equal version is not higher, so the installed release does not count as an update to
    // itself.
    EXPECT_FALSE (isHigherRelease ("1.0.106", "1.0.106"));
    // A version that does not parse is never higher here, whatever its readable parts say.
    EXPECT_FALSE (isHigherRelease ("1.0.x", "1.0.106"));
}

// A base configuration without a signing key, which is enough for the address tests. The manifest
// fixture adds the key id and public key to a copy. The hosts use the reserved .test domain.
UpdateConfiguration addressConfig()
{
    UpdateConfiguration config;
    config.installedVersion = "1.0.106";
    config.channel = "stable";
    config.releaseBaseUrl = "https://releases.test";
    config.gatewayBaseUrl = "https://gateway.test";
    return config;
}

struct AddressCase
{
    const char* url;
    bool allowed;
};

class UpdateAddress : public ::testing::TestWithParam<AddressCase>
{
};

// The configured channel is "stable", yet beta addresses pass as well: this check knows the whole
// list, and matching the channel is left to the payload checks.
TEST_P (UpdateAddress, OnlyTheFixedListIsAllowed)
{
    EXPECT_EQ (isAllowedUpdateUrl (addressConfig(), GetParam().url), GetParam().allowed) << GetParam().url;
}

// Manifests come from the release host only, under r2, beta or stable. Installers come from the
// release host for both channels, and from the gateway for stable only. The version must be the
// same in the folder and the file name, so 1.0.107 with a 1.0.108 file is refused, and nothing may
// be added, such as a query or an extra slash.
INSTANTIATE_TEST_SUITE_P (
    Cases,
    UpdateAddress,
    ::testing::Values (
        AddressCase{ "https://releases.test/velmora/updates/r2/windows-x64.json", true },
        AddressCase{ "https://releases.test/velmora/updates/beta/windows-x64.json", true },
        AddressCase{ "https://releases.test/velmora/updates/stable/windows-x64.json", true },
        AddressCase{ "https://releases.test/velmora/updates/r3/windows-x64.json", false },
        AddressCase{ "https://gateway.test/velmora/updates/r2/windows-x64.json", false },
        AddressCase{ "https://releases.test/velmora/releases/stable/1.0.107/Velmora-1.0.107-Windows-x64.exe", true },
        AddressCase{ "https://releases.test/velmora/releases/beta/1.1.0/Velmora-1.1.0-Windows-x64.exe", true },
        AddressCase{ "https://gateway.test/velmora/releases/stable/1.0.107/Velmora-1.0.107-Windows-x64.exe", true },
        AddressCase{ "https://gateway.test/velmora/releases/beta/1.1.0/Velmora-1.1.0-Windows-x64.exe", false },
        AddressCase{ "https://releases.test/velmora/releases/stable/1.0.107/Velmora-1.0.107-Windows-x64.exe?x=1",
                     false },
        AddressCase{ "https://other.test/velmora/releases/stable/1.0.107/Velmora-1.0.107-Windows-x64.exe", false },
        AddressCase{ "http://releases.test/velmora/releases/stable/1.0.107/Velmora-1.0.107-Windows-x64.exe", false },
        AddressCase{ "https://releases.test/velmora/releases/stable/1.0.107/Velmora-1.0.108-Windows-x64.exe", false },
        AddressCase{ "https://releases.test/velmora/releases/stable/1.0.107/Setup.exe", false },
        AddressCase{ "https://releases.test/velmora/releases/stable/1.0/Velmora-1.0-Windows-x64.exe", false },
        AddressCase{ "https://releases.test/velmora/releases/nightly/1.0.107/Velmora-1.0.107-Windows-x64.exe", false },
        AddressCase{ "https://releases.test/velmora/releases/stable/x/1.0.107/Velmora-1.0.107-Windows-x64.exe", false },
        AddressCase{ "https://releases.test/velmora/releases/stable//1.0.107/Velmora-1.0.107-Windows-x64.exe", false },
        AddressCase{ "", false }));

// The last argument chooses the gateway. Parts that cannot make a listed address give an empty
// string: beta on the gateway, a two-part version or an unknown channel.
TEST (UpdateAddress, InstallerAddressesAreBuiltOnlyForValidParts)
{
    const auto config = addressConfig();
    EXPECT_EQ (makeReleaseInstallerUrl (config, "1.0.107", "stable", false),
               "https://releases.test/velmora/releases/stable/1.0.107/Velmora-1.0.107-Windows-x64.exe");
    EXPECT_EQ (makeReleaseInstallerUrl (config, "1.0.107", "stable", true),
               "https://gateway.test/velmora/releases/stable/1.0.107/Velmora-1.0.107-Windows-x64.exe");
    EXPECT_EQ (makeReleaseInstallerUrl (config, "1.0.107", "beta", true), "");
    EXPECT_EQ (makeReleaseInstallerUrl (config, "1.0", "stable", false), "");
    EXPECT_EQ (makeReleaseInstallerUrl (config, "1.0.107", "nightly", false), "");
    EXPECT_EQ (makeManifestUrl (config), "https://releases.test/velmora/updates/r2/windows-x64.json");

    // Longer than the 511 characters an installer address may have.
    auto longBase = config;
    // The base is 8 + 480 + 5 = 493 characters and the path adds 64, so the address has 557.
    longBase.releaseBaseUrl = "https://" + juce::String::repeatedString ("a", 480) + ".test";
    const auto longUrl = makeReleaseInstallerUrl (longBase, "1.0.107", "stable", false);
    // Shows that the builder still returns the long address. If it returned an empty string, the
    // refusal below would say nothing about the length limit.
    ASSERT_GE (longUrl.length(), 512);
    EXPECT_FALSE (isAllowedUpdateUrl (longBase, longUrl));

    auto insecure = config;
    insecure.releaseBaseUrl = "http://releases.test";
    EXPECT_EQ (makeManifestUrl (insecure), "");
    // The address matches the configured base, so the refusal shows that https is required even
    // when the configuration itself says http.
    EXPECT_FALSE (isAllowedUpdateUrl (insecure, "http://releases.test/velmora/updates/r2/windows-x64.json"));
}

// Accepted values have 1 to 256 characters, and spaces, quotes, commas and colons are fine.
// Control characters and anything beyond ASCII are refused.
TEST (UpdateAddress, HeaderValuesSentBackArePrintableAndShort)
{
    EXPECT_TRUE (isSafeHeaderValue ("\"5f2-1a\""));
    EXPECT_TRUE (isSafeHeaderValue ("Wed, 21 Oct 2026 07:28:00 GMT"));
    EXPECT_TRUE (isSafeHeaderValue (juce::String::repeatedString ("e", 256)));
    EXPECT_FALSE (isSafeHeaderValue (juce::String::repeatedString ("e", 257)));
    EXPECT_FALSE (isSafeHeaderValue (""));
    EXPECT_FALSE (isSafeHeaderValue ("a\tb"));
    // A carriage return and line feed would end the header and let the rest be read as a second
    // one.
    EXPECT_FALSE (isSafeHeaderValue ("a\r\nX-Injected: 1"));
    // 0x7f is the control character just above the printable ASCII range, and 0xe9 below is a
    // letter outside ASCII.
    EXPECT_FALSE (isSafeHeaderValue (juce::String::charToString (0x7f)));
    EXPECT_FALSE (isSafeHeaderValue (juce::String::charToString (0xe9)));
}

// Manifests: a signing key made for the test stands in for the release key.
class ManifestFixture
{
protected:
    // Must stay declared before config: members are initialised in order of declaration, and
    // makeConfig reads the public key from this one.
    ReleaseSigningKey key;
    UpdateConfiguration config = makeConfig (key);
    // The payload describes these bytes, so their count is the size that the offer test expects.
    juce::MemoryBlock installer = velmor::test::makeInstallerBytes (1000);

    // Static because it runs while the fixture is still being built, and so may use only the key
    // passed in.
    static UpdateConfiguration makeConfig (const ReleaseSigningKey& signingKey)
    {
        auto made = addressConfig();
        made.keyId = velmor::test::testKeyId;
        made.publicKeyHex = signingKey.getPublicKeyHex();
        return made;
    }

    // Built from config as it stands at the call, so a test that changes the channel has to do so
    // before asking for a payload.
    juce::var payload (const juce::String& version = "1.0.107") const
    {
        return velmor::test::makeReleasePayload (config, version, installer);
    }

    // Gives a JSON string literal with its quotes and escapes. The payload needs this because its
    // own quotes would otherwise end the string that carries it.
    static juce::String quoted (const juce::String& text) { return juce::JSON::toString (juce::var (text)); }

    /** An envelope written out by hand, so that each member's JSON spelling is exactly the test's. */
    static juce::String envelopeText (const juce::String& schema,
                                      const juce::String& keyId,
                                      const juce::String& payloadJson,
                                      const juce::String& signatureJson)
    {
        return "{\"schema\": " + schema + ", \"keyId\": " + keyId + ", \"payload\": " + payloadJson +
               ", \"signature\": " + signatureJson + "}";
    }

    // Signs the plain payload text and quotes it only afterwards, so the signature matches the
    // string a JSON parser returns, not its escaped spelling.
    juce::String signedEnvelope (const juce::String& payloadText, const juce::String& schema = "1") const
    {
        return envelopeText (
            schema, quoted (velmor::test::testKeyId), quoted (payloadText), quoted (key.sign (payloadText)));
    }

    // Returns the refusal message, or an empty string for an accepted manifest, and on each call
    // checks that validity and message agree. The offer is copied out only on request.
    juce::String verify (const juce::String& text, UpdateOffer* offerOut = nullptr) const
    {
        // A starting text that no case expects shows whether the verifier sets the message:
        // success must clear it and a refusal must replace it.
        juce::String message = "unchanged";
        const auto offer = verifyUpdateManifest (text, config, message);
        EXPECT_EQ (offer.valid, message.isEmpty()) << message;

        if (offerOut != nullptr)
            *offerOut = offer;

        return message;
    }
};

// GoogleTest builds a new object for each test, so changes to config and the generated key do not
// carry over to the next.
class UpdateManifestTest : public ManifestFixture, public ::testing::Test
{
};

TEST_F (UpdateManifestTest, ASignedManifestBecomesTheOffer)
{
    UpdateOffer offer;
    EXPECT_EQ (verify (velmor::test::makeSignedManifest (key, payload()), &offer), "");

    ASSERT_TRUE (offer.valid);
    EXPECT_EQ (offer.version, "1.0.107");
    EXPECT_EQ (offer.channel, "stable");
    EXPECT_EQ (offer.installerUrl, makeReleaseInstallerUrl (config, "1.0.107", "stable", false));
    // The digest is worked out again from the installer bytes, not read back from the payload.
    EXPECT_EQ (offer.sha256, velmor::sha256Hex (installer));
    EXPECT_EQ (offer.size, 1000);
    EXPECT_EQ (offer.notes, "Fixes and improvements.");
}

// The four messages tell the stages apart: an envelope of the wrong shape, a signature that does
// not verify, a signed payload for something else, and a payload for this release with a bad
// field. The tests compare the full wording.
constexpr const char* unrecognised = "Unrecognised update information.";
constexpr const char* badSignature = "Update signature could not be verified. Nothing was downloaded.";
constexpr const char* otherRelease = "This update is for a different product, platform or release channel.";
constexpr const char* badDetails = "Update information contains invalid release details.";

// The first row is accepted, which shows that the shared parts are good and that each later
// refusal comes from that row's change.
TEST_F (UpdateManifestTest, EnvelopesThatAreNotExactlyRightAreRefused)
{
    const auto text = toJson (payload());
    const auto signature = key.sign (text);
    const auto keyId = quoted (velmor::test::testKeyId);

    // Base64 of 64 bytes ends in "==": without its pad the length is no multiple of 4.
    ASSERT_TRUE (signature.endsWith ("=="));
    // 64 bytes take 88 characters; without the two pads 86 are left.
    const auto unpadded = signature.dropLastCharacters (2);
    // A second key pair, whose signatures are well formed but do not belong to the configured
    // public key.
    ReleaseSigningKey otherKey;

    struct Case
    {
        juce::String name, manifest, message;
    };

    // Schema 1.0 equals 1 but is not an integer, so the type counts as well as the value. The
    // added space keeps the payload's JSON meaning and still breaks the signature. 64 base64
    // characters decode cleanly to 16 x 3 = 48 bytes, so that row fails on length. Trailing spaces
    // are harmless in JSON, which leaves size as the only reason in the last row.
    const Case cases[] = {
        { "the signed envelope", envelopeText ("1", keyId, quoted (text), quoted (signature)), "" },
        { "not JSON", "{\"schema\": 1, ", unrecognised },
        { "an array", "[1, 2]", unrecognised },
        { "schema the string 1", envelopeText ("\"1\"", keyId, quoted (text), quoted (signature)), unrecognised },
        { "schema the number 1.0", envelopeText ("1.0", keyId, quoted (text), quoted (signature)), unrecognised },
        { "schema 2", envelopeText ("2", keyId, quoted (text), quoted (signature)), unrecognised },
        { "another key id",
          envelopeText ("1", quoted ("velmora-updates-other"), quoted (text), quoted (signature)),
          unrecognised },
        { "payload as an object", envelopeText ("1", keyId, text, quoted (signature)), unrecognised },
        { "signature as bytes", envelopeText ("1", keyId, quoted (text), "[1, 2]"), unrecognised },
        { "no signature",
          "{\"schema\": 1, \"keyId\": " + keyId + ", \"payload\": " + quoted (text) + "}",
          unrecognised },
        { "signature without its pad", envelopeText ("1", keyId, quoted (text), quoted (unpadded)), badSignature },
        { "signature of other text", envelopeText ("1", keyId, quoted (text + " "), quoted (signature)), badSignature },
        { "signature by another key",
          envelopeText ("1", keyId, quoted (text), quoted (otherKey.sign (text))),
          badSignature },
        { "signature of 48 bytes",
          envelopeText ("1", keyId, quoted (text), quoted (signature.substring (0, 64))),
          badSignature },
        { "larger than 65,536 bytes",
          envelopeText ("1", keyId, quoted (text), quoted (signature)) + juce::String::repeatedString (" ", 65536),
          "Update information is too large." },
    };

    for (const auto& c : cases)
        EXPECT_EQ (verify (c.manifest), c.message) << c.name;
}

TEST_F (UpdateManifestTest, TheKeyMustBeConfigured)
{
    const auto manifest = velmor::test::makeSignedManifest (key, payload());

    auto noKey = config;
    // Drops two hex digits, so the key is one byte short while the manifest stays correctly
    // signed.
    noKey.publicKeyHex = config.publicKeyHex.substring (2);
    juce::String message;
    EXPECT_FALSE (verifyUpdateManifest (manifest, noKey, message).valid);
    EXPECT_EQ (message, badSignature);

    auto notHex = config;
    // Replaces the first byte's digits and keeps the length, so only the check for hex digits can
    // refuse it.
    notHex.publicKeyHex = "zz" + config.publicKeyHex.substring (2);
    EXPECT_FALSE (verifyEnvelopeSignature (toJson (payload()), key.sign (toJson (payload())), notHex));

    auto upperCase = config;
    upperCase.publicKeyHex = config.publicKeyHex.toUpperCase();
    // Upper-case digits in the configured key are accepted. The payload is turned into text twice
    // here, which works only because both calls give the same text.
    EXPECT_TRUE (verifyEnvelopeSignature (toJson (payload()), key.sign (toJson (payload())), upperCase));
}

struct PayloadCase
{
    // Also becomes part of the test's name, so it has to be unique and made of letters and digits.
    const char* name;
    // Edits the payload in place. The configuration is passed in because the table is built before
    // any fixture exists.
    std::function<void (juce::DynamicObject&, const UpdateConfiguration&)> change;
    const char* message;
};

// GoogleTest finds this through the argument's namespace and uses it to print the case; without it
// the struct would be shown as raw bytes.
void PrintTo (const PayloadCase& c, std::ostream* out)
{
    *out << c.name;
}

class SignedPayload : public ManifestFixture, public ::testing::TestWithParam<PayloadCase>
{
};

// The change is made before signing, so the signature is good in every case and the outcome
// depends on the payload checks alone.
TEST_P (SignedPayload, IsBelievedOnlyWhenEveryFieldIsExact)
{
    auto changed = payload();
    // The object is shared with the var, so the edit shows in the text that is signed next.
    GetParam().change (*changed.getDynamicObject(), config);
    EXPECT_EQ (verify (signedEnvelope (toJson (changed))), GetParam().message);
}

// Captures by value, since the returned function runs long after this call has ended. The type of
// the value matters: "1000" and 1000 become different JSON.
const auto setField = [] (const char* name, juce::var value)
{ return [=] (juce::DynamicObject& payload, const UpdateConfiguration&) { payload.setProperty (name, value); }; };

const auto setInstallerUrl = [] (const char* version, const char* channel, bool gateway, const char* suffix = "")
{
    // The address is made when the test runs, from the fixture's own hosts. The suffix is added
    // afterwards because the builder has no way to produce a query.
    return [=] (juce::DynamicObject& payload, const UpdateConfiguration& config)
    { payload.setProperty ("installerUrl", makeReleaseInstallerUrl (config, version, channel, gateway) + suffix); };
};

// Limits come in pairs: a size of 1073741824 (2 to the power of 30) passes and one more fails, and
// notes of 8000 characters pass where 8001 fail. "AB" repeated 32 times has the right 64
// characters, so only its case is wrong. The installer's version and channel must match the
// payload's own: an address for 1.0.108 or beta is well formed and still refused.
INSTANTIATE_TEST_SUITE_P (
    Cases,
    SignedPayload,
    ::testing::Values (
        PayloadCase{ "unchanged", [] (juce::DynamicObject&, const UpdateConfiguration&) {}, "" },
        PayloadCase{ "gatewayInstaller", setInstallerUrl ("1.0.107", "stable", true), "" },
        PayloadCase{ "largestSize", setField ("size", (juce::int64) 1073741824), "" },
        PayloadCase{ "notesOf8000", setField ("notes", juce::String::repeatedString ("n", 8000)), "" },
        PayloadCase{ "otherProduct", setField ("product", "Velmora2"), otherRelease },
        PayloadCase{ "otherPlatform", setField ("platform", "linux-x64"), otherRelease },
        PayloadCase{ "otherChannel", setField ("channel", "beta"), otherRelease },
        PayloadCase{ "schemaText", setField ("schema", "1"), otherRelease },
        PayloadCase{ "schema2", setField ("schema", 2), otherRelease },
        PayloadCase{ "upperCaseDigest", setField ("sha256", juce::String::repeatedString ("AB", 32)), badDetails },
        PayloadCase{ "shortDigest", setField ("sha256", juce::String::repeatedString ("a", 63)), badDetails },
        PayloadCase{ "sizeZero", setField ("size", 0), badDetails },
        PayloadCase{ "sizeOverOneGiB", setField ("size", (juce::int64) 1073741825), badDetails },
        PayloadCase{ "sizeAsText", setField ("size", "1000"), badDetails },
        PayloadCase{ "sizeFractional", setField ("size", 1000.5), badDetails },
        PayloadCase{ "notesOf8001", setField ("notes", juce::String::repeatedString ("n", 8001)), badDetails },
        PayloadCase{ "notesMissing",
                     [] (juce::DynamicObject& p, const UpdateConfiguration&) { p.removeProperty ("notes"); },
                     badDetails },
        PayloadCase{ "shortVersion", setField ("version", "1.0"), badDetails },
        PayloadCase{ "versionNumber", setField ("version", 107), badDetails },
        PayloadCase{ "installerWithQuery", setInstallerUrl ("1.0.107", "stable", false, "?x=1"), badDetails },
        PayloadCase{ "installerOfOtherVersion", setInstallerUrl ("1.0.108", "stable", false), badDetails },
        PayloadCase{ "installerOfBeta", setInstallerUrl ("1.0.107", "beta", false), badDetails },
        PayloadCase{ "installerOnOtherHost",
                     setField ("installerUrl",
                               "https://other.test/velmora/releases/stable/1.0.107/Velmora-1.0.107-Windows-x64.exe"),
                     badDetails },
        PayloadCase{ "installerOfOtherName",
                     setField ("installerUrl", "https://releases.test/velmora/releases/stable/1.0.107/Setup.exe"),
                     badDetails }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST_F (UpdateManifestTest, ABetaOfferMayNotUseTheGateway)
{
    // Set before the payload is made, so that payload and configuration both say beta and the
    // channel check passes.
    config.channel = "beta";
    auto beta = payload ("1.1.0");
    EXPECT_EQ (verify (signedEnvelope (toJson (beta))), "");

    // The gateway serves stable releases only; the site address of the same release is fine.
    beta.getDynamicObject()->setProperty (
        "installerUrl", "https://gateway.test/velmora/releases/beta/1.1.0/Velmora-1.1.0-Windows-x64.exe");
    // The refused address is written out in full because makeReleaseInstallerUrl returns an empty
    // string for beta on the gateway, which would test a different refusal.
    EXPECT_EQ (verify (signedEnvelope (toJson (beta))), badDetails);
}

// Both texts are correctly signed, so they get past the signature check. "[1]" is valid JSON but
// an array, and gets the same answer as text that does not parse.
TEST_F (UpdateManifestTest, PayloadThatIsNotJsonIsForAnotherRelease)
{
    EXPECT_EQ (verify (signedEnvelope ("not json")), otherRelease);
    EXPECT_EQ (verify (signedEnvelope ("[1]")), otherRelease);
}

} // namespace
