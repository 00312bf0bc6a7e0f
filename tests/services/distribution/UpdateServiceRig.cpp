/*
 * Sets up a loopback release server, a signing key and a matching configuration, and drives an
 * update service against them for the tests. The constructor writes the server's certificate to a
 * file under the temporary root and points the configuration at it, so that the HTTPS client can
 * accept the local server. serveRelease publishes a signed manifest together with the installer it
 * describes, and makeService hands the current configuration to a new service. checkNow and
 * download start a job and block until the status is idle, so tests can compare the final text.
 */
#include "services/distribution/UpdateServiceRig.h"

#include "presets/factory/Sha256Text.h"

namespace velmor::test
{

namespace
{
/** Larger than one download chunk (65,536 bytes), so that transfers take several reads. */
constexpr size_t installerBytes = 200000;
constexpr int idlePollMs = 5;
} // namespace

// The class declares the certificate before the server, and members are initialised in declaration
// order; swapping them in the header would pass an unconstructed certificate to the server.
UpdateServiceRig::UpdateServiceRig (const std::string& certificateNames)
    : certificate (makeTestCertificate (certificateNames))
    , server (certificate)
    , installer (makeInstallerBytes (installerBytes))
{
    const auto trusted = root.child ("trusted.pem");
    trusted.replaceWithText (certificate.certificatePem);

    config.installedVersion = "1.0.106";
    config.keyId = testKeyId;
    config.publicKeyHex = key.getPublicKeyHex();
    config.channel = "stable";
    config.folder = root.child ("Velmora").getChildFile ("Updates");
    config.releaseBaseUrl = server.getBaseUrl();
    config.gatewayBaseUrl = "https://localhost:" + juce::String (server.getPort());
    config.trustedCertificates = trusted;
}

std::string UpdateServiceRig::installerPath (const juce::String& version)
{
    return ("/velmora/releases/stable/" + version + "/Velmora-" + version + "-Windows-x64.exe").toStdString();
}

juce::var UpdateServiceRig::payloadFor (const juce::String& version) const
{
    return makeReleasePayload (config, version, installer);
}

void UpdateServiceRig::serveRelease (const juce::String& version)
{
    ServedResponse manifest;
    // The manifest and the file are both built from the installer bytes held at this moment, so a
    // test that replaces the installer has to call serveRelease afterwards for the two to agree.
    manifest.body = makeSignedManifest (key, payloadFor (version)).toStdString();
    serveManifest (manifest);

    ServedResponse file;
    file.body.assign (static_cast<const char*> (installer.getData()), installer.getSize());
    server.serve (installerPath (version), file);
}

std::unique_ptr<services::distribution::UpdateService>
UpdateServiceRig::makeService (services::distribution::StreamOpener opener,
                               services::distribution::UpdateService::InstallerLauncher launcher) const
{
    return std::make_unique<services::distribution::UpdateService> (config, std::move (opener), std::move (launcher));
}

bool UpdateServiceRig::waitUntilIdle (const services::distribution::UpdateService& service, int timeoutMs)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (juce::Time::getMillisecondCounter() < deadline)
    {
        const auto status = service.getStatus();
        if (!status.checking && !status.downloading && !status.verifying && !status.opening)
            return true;

        juce::Thread::sleep (idlePollMs);
    }

    return false;
}

juce::String UpdateServiceRig::checkNow (services::distribution::UpdateService& service)
{
    service.requestCheck (true, false);
    // On a timeout the fixed text is returned instead of a status, so a comparison in the calling
    // test fails with a readable reason.
    return waitUntilIdle (service) ? service.getStatus().statusText : juce::String ("(still busy)");
}

juce::String UpdateServiceRig::download (services::distribution::UpdateService& service)
{
    service.requestDownload();
    return waitUntilIdle (service) ? service.getStatus().statusText : juce::String ("(still busy)");
}

juce::Array<juce::File> UpdateServiceRig::workingFiles() const
{
    return downloadsFolder().findChildFiles (juce::File::findFiles, false, "*.partial");
}

juce::String digestOf (const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    return sha256Hex (bytes);
}

} // namespace velmor::test
