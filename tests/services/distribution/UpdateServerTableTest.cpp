/*
 * Runs the update client against a local HTTPS server that misbehaves in one chosen way per case,
 * and checks the message shown and what is left on disk. One table spoils the manifest answer and
 * expects a failed check with no offer. The other keeps a valid signed manifest and varies the
 * installer answer, so the check succeeds first and the download is then accepted or rejected. Two
 * separate tests cover certificates. Each case gets its own rig, and the answers must be in place
 * before the client asks for them.
 */
#include "services/distribution/UpdateServiceRig.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{

using namespace velmor::services::distribution;
using velmor::test::failureSuffix;
using velmor::test::ServedResponse;
using velmor::test::UpdateServiceRig;

// Shared by the redirect, server error and certificate cases: the user sees the same text for all
// of them.
constexpr const char* unreachable = "Could not reach the update server.";

// One row of the manifest table. The response is a function because it may need the rig's signing
// key or the server's port, which exist only once the test's rig has been built. The message
// leaves out failureSuffix, which the test appends.
struct ManifestServerCase
{
    const char* name;
    std::function<ServedResponse (const UpdateServiceRig&)> response;
    const char* message;
};

// A correctly signed answer, so a case that starts from it and alters just the delivery cannot
// fail because of its content.
ServedResponse signedManifest (const UpdateServiceRig& rig)
{
    ServedResponse response;
    response.body = velmor::test::makeSignedManifest (rig.key, rig.payloadFor ("1.0.107")).toStdString();
    return response;
}

// GoogleTest finds this by argument-dependent lookup and prints the case name instead of the raw
// bytes of the struct.
void PrintTo (const ManifestServerCase& c, std::ostream* out)
{
    *out << c.name;
}

class ManifestServer : public ::testing::TestWithParam<ManifestServerCase>
{
protected:
    // Built anew for each case, so no folder, server route or recorded request carries over.
    UpdateServiceRig rig;
};

// Besides the message, a failed check must leave no offer, no stored manifest and no downloads
// folder.
TEST_P (ManifestServer, AFailedCheckSaysWhyAndChangesNothing)
{
    rig.serveManifest (GetParam().response (rig));
    const auto service = rig.makeService();

    EXPECT_EQ (UpdateServiceRig::checkNow (*service), juce::String (GetParam().message) + failureSuffix);
    EXPECT_FALSE (service->getStatus().offer.valid);
    EXPECT_FALSE (rig.config.folder.getChildFile ("manifest.json").exists());
    EXPECT_FALSE (rig.downloadsFolder().exists()) << "nothing was downloaded";
    EXPECT_EQ (service->getCheckInterval(), 2 * 60000) << "counted as a failure";
}

// The last argument names each case after its row, giving for example
// Cases/ManifestServer.AFailedCheckSaysWhyAndChangesNothing/redirect. Names must therefore be
// unique and contain no spaces or punctuation.
INSTANTIATE_TEST_SUITE_P (
    Cases,
    ManifestServer,
    ::testing::Values (
        ManifestServerCase{ "badSignature",
                            [] (const UpdateServiceRig& rig)
                            {
                                const auto payload = velmor::test::toJson (rig.payloadFor ("1.0.107"));
                                ServedResponse response;
                                // The signature is well formed and made with the right key, but
                                // over the payload plus one character. It therefore decodes
                                // normally and fails at the verification itself.
                                response.body =
                                    velmor::test::makeEnvelope (payload, rig.key.sign (payload + "x")).toStdString();
                                return response;
                            },
                            "Update signature could not be verified. Nothing was downloaded." },
        ManifestServerCase{ "redirect",
                            [] (const UpdateServiceRig& rig)
                            {
                                ServedResponse response;
                                response.status = 302;
                                // The target is on the same server, so its certificate and address
                                // are no different from those of the first request.
                                response.headers = { "Location: " + rig.server.getBaseUrl() + "/elsewhere.json" };
                                return response;
                            },
                            unreachable },
        ManifestServerCase{ "serverError",
                            [] (const UpdateServiceRig&)
                            {
                                ServedResponse response;
                                response.status = 500;
                                return response;
                            },
                            unreachable },
        ManifestServerCase{ "announcedTooLarge",
                            [] (const UpdateServiceRig& rig)
                            {
                                auto response = signedManifest (rig);
                                response.length = ServedResponse::Length::custom;
                                // The real body is short and validly signed; just the
                                // Content-Length header claims 65537 bytes. The refusal thus has
                                // to come from the announced figure, before the body matters.
                                response.announcedLength = 65537;
                                return response;
                            },
                            "Update information is too large." },
        ManifestServerCase{ "unannouncedTooLarge",
                            [] (const UpdateServiceRig&)
                            {
                                ServedResponse response;
                                // 69633 spaces with no Content-Length, so the client can notice
                                // the excess only by counting what arrives. That is why the
                                // message differs from the announced case.
                                response.body = std::string (65537 + 4096, ' ');
                                response.length = ServedResponse::Length::unannounced;
                                return response;
                            },
                            "Update response exceeded its limit." },
        ManifestServerCase{ "cutShort",
                            [] (const UpdateServiceRig& rig)
                            {
                                auto response = signedManifest (rig);
                                // The full length is still announced but half the body is sent
                                // before the connection closes, which lets the client tell an
                                // interruption from a complete answer.
                                response.sentBytes = response.body.size() / 2;
                                return response;
                            },
                            "Update connection was interrupted." },
        ManifestServerCase{ "notAnEnvelope",
                            [] (const UpdateServiceRig&)
                            {
                                ServedResponse response;
                                // Sent with the default status 200, so the transfer succeeds and
                                // the failure lies in reading the content.
                                response.body = "<html>maintenance</html>";
                                return response;
                            },
                            "Unrecognised update information." }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST (ManifestServerCertificate, AServerWithAnotherHostsCertificateIsNotReached)
{
    // The certificate is trusted but names another host than the address asked for.
    UpdateServiceRig rig ("DNS:releases.other.invalid");
    rig.serveRelease();
    const auto service = rig.makeService();

    EXPECT_EQ (UpdateServiceRig::checkNow (*service), juce::String (unreachable) + failureSuffix);
    // The server counts a connection even when its handshake fails, so one connection with no
    // recorded request places the failure in TLS. It also shows that the client did not try again.
    EXPECT_EQ (rig.server.getConnectionCount(), 1) << "the handshake was refused";
    EXPECT_TRUE (rig.server.getRequests().empty()) << "no request was sent to it";
}

TEST (ManifestServerCertificate, AnUntrustedCertificateIsNotReached)
{
    UpdateServiceRig rig;
    rig.serveRelease();
    rig.config.trustedCertificates = rig.root.child ("other.pem");
    // This certificate names the right address, so the host check would pass. It has its own new
    // key and is not the one the server presents, which leaves trust as the reason for the
    // failure.
    rig.config.trustedCertificates.replaceWithText (velmor::test::makeTestCertificate ("IP:127.0.0.1").certificatePem);
    const auto service = rig.makeService();

    EXPECT_EQ (UpdateServiceRig::checkNow (*service), juce::String (unreachable) + failureSuffix);
    EXPECT_TRUE (rig.server.getRequests().empty());
}

// One row of the installer table. The function receives the true installer bytes and returns the
// server's answer, possibly altered.
struct InstallerServerCase
{
    const char* name;
    std::function<ServedResponse (const std::string& installer)> response;
    const char* message; ///< empty: the download succeeds
};

void PrintTo (const InstallerServerCase& c, std::ostream* out)
{
    *out << c.name;
}

class InstallerServer : public ::testing::TestWithParam<InstallerServerCase>
{
protected:
    UpdateServiceRig rig;
};

// The signed manifest keeps describing the true installer while the server answers with the row's
// variant. Accepting or rejecting the download therefore depends on comparing the received bytes
// with the signed size and digest.
TEST_P (InstallerServer, KeepsOnlyTheSignedBytesAndNoWorkingFile)
{
    rig.serveRelease ("1.0.107");
    // Built with an explicit size because installer data may contain zero bytes, which would end a
    // plain C string early.
    const std::string bytes (static_cast<const char*> (rig.installer.getData()), rig.installer.getSize());
    rig.server.serve (UpdateServiceRig::installerPath ("1.0.107"), GetParam().response (bytes));

    const auto service = rig.makeService();
    // An assertion rather than an expectation, as the download below needs the offer this check
    // produces.
    ASSERT_EQ (UpdateServiceRig::checkNow (*service), "A verified update is available.");

    const auto status = UpdateServiceRig::download (*service);
    const auto saved = service->getInstallerFile ("1.0.107");

    if (juce::String (GetParam().message).isEmpty())
    {
        EXPECT_EQ (
            status,
            "Installer verified and saved. Choose Run installer to open it, or Show installer to find the file.");
        EXPECT_EQ (service->getStatus().savedInstaller, saved);
        // Hashes the file on disk, so the comparison covers what was saved and not merely what was
        // received.
        EXPECT_EQ (velmor::test::digestOf (saved), service->getStatus().offer.sha256);
    }
    else
    {
        EXPECT_EQ (status, juce::String (GetParam().message) + failureSuffix);
        // A rejected download must leave nothing under the final name, while the offer stays valid
        // so that the user can try again.
        EXPECT_FALSE (saved.exists());
        EXPECT_EQ (service->getStatus().savedInstaller, juce::File());
        EXPECT_TRUE (service->getStatus().offer.valid) << "the offer stays";
    }

    // Holds for both outcomes: a success must not leave its working file behind either.
    EXPECT_TRUE (rig.workingFiles().isEmpty()) << "no .partial left";
}

std::string oneByteMore (const std::string& bytes)
{
    return bytes + "x";
}

// The rows pair each fault with and without a Content-Length where that changes how the client can
// detect it. Several expect different messages for what is otherwise the same wrong size.
INSTANTIATE_TEST_SUITE_P (
    Cases,
    InstallerServer,
    ::testing::Values (
        InstallerServerCase{ "exact", [] (const std::string& b) { return velmor::test::makeResponse (200, b); }, "" },
        InstallerServerCase{ "exactWithoutLength",
                             [] (const std::string& b)
                             {
                                 auto response = velmor::test::makeResponse (200, b);
                                 // Without a length the end of the body is the closing of the
                                 // connection, which is acceptable as long as the byte count and
                                 // digest match the signed release.
                                 response.length = ServedResponse::Length::unannounced;
                                 return response;
                             },
                             "" },
        InstallerServerCase{ "oneByteOverWithoutLength",
                             [] (const std::string& b)
                             {
                                 // The extra byte is not announced, so it is discovered while
                                 // receiving. In the next row makeResponse announces the size plus
                                 // one, and the header alone already contradicts the signed size.
                                 auto response = velmor::test::makeResponse (200, oneByteMore (b));
                                 response.length = ServedResponse::Length::unannounced;
                                 return response;
                             },
                             "Installer download exceeded its limit." },
        InstallerServerCase{ "oneByteOverAnnounced",
                             [] (const std::string& b) { return velmor::test::makeResponse (200, oneByteMore (b)); },
                             "Installer size does not match the signed release." },
        InstallerServerCase{ "wrongBytes",
                             [] (const std::string& b)
                             {
                                 auto changed = b;
                                 // Flips one bit of the middle byte, for example 0x41 to 0x61. The
                                 // length stays correct, so the digest is what exposes the change.
                                 changed[changed.size() / 2] ^= 0x20;
                                 return velmor::test::makeResponse (200, changed);
                             },
                             "Installer verification failed. The downloaded file was rejected." },
        InstallerServerCase{ "cutShort",
                             [] (const std::string& b)
                             {
                                 auto response = velmor::test::makeResponse (200, b);
                                 // Half the bytes are sent under a Content-Length for all of them.
                                 response.sentBytes = b.size() / 2;
                                 return response;
                             },
                             "Installer download was incomplete." },
        InstallerServerCase{ "shortWithoutLength",
                             [] (const std::string& b)
                             {
                                 // One byte is missing and no length is announced, so the
                                 // connection closes as it would after a full body. Comparing with
                                 // the signed size is what reveals the gap.
                                 auto response = velmor::test::makeResponse (200, b.substr (0, b.size() - 1));
                                 response.length = ServedResponse::Length::unannounced;
                                 return response;
                             },
                             "Installer download was incomplete." },
        InstallerServerCase{ "missing",
                             [] (const std::string&) { return velmor::test::makeResponse (404, "gone"); },
                             "Could not download the installer." }),
    [] (const auto& info) { return std::string (info.param.name); });

} // namespace
