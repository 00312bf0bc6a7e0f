#pragma once

#include "services/TemporaryFolder.h"
#include "services/distribution/LocalHttpsServer.h"
#include "services/distribution/ReleaseSigning.h"
#include "services/distribution/UpdateService.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <string>

namespace velmor::test
{

/** Everything an update service test needs on this machine: a temporary per-user folder, an HTTPS
    server on 127.0.0.1 with a certificate made for the run (trusted through the configuration's
    certificate file), a release signing key, and installer bytes. */
class UpdateServiceRig
{
public:
    /** The certificate names both addresses of the loopback: the release site is served as
        127.0.0.1, the gateway as localhost. */
    explicit UpdateServiceRig (const std::string& certificateNames = "IP:127.0.0.1,DNS:localhost");

    static constexpr const char* manifestPath = "/velmora/updates/r2/windows-x64.json";

    static std::string installerPath (const juce::String& version);

    /** A valid payload for the version and the rig's installer bytes. */
    juce::var payloadFor (const juce::String& version) const;

    /** Serves a signed manifest for the version, and the installer bytes at its address. */
    void serveRelease (const juce::String& version = "1.0.107");

    void serveManifest (ServedResponse response) { server.serve (manifestPath, std::move (response)); }

    std::unique_ptr<services::distribution::UpdateService>
    makeService (services::distribution::StreamOpener opener = {},
                 services::distribution::UpdateService::InstallerLauncher launcher = {}) const;

    /** Waits until no job is queued or running; false after the time limit. */
    static bool waitUntilIdle (const services::distribution::UpdateService& service, int timeoutMs = 20000);

    /** A user-initiated check, waited for; returns the status text. */
    static juce::String checkNow (services::distribution::UpdateService& service);

    /** A download of the offered installer, waited for; returns the status text. */
    static juce::String download (services::distribution::UpdateService& service);

    juce::File settingsFile() const { return config.folder.getChildFile ("settings.json"); }
    juce::File downloadsFolder() const { return config.folder.getChildFile ("Downloads"); }

    /** The ".partial" working files in the Downloads folder. */
    juce::Array<juce::File> workingFiles() const;

    TemporaryFolder root;
    TestCertificate certificate;
    LocalHttpsServer server;
    ReleaseSigningKey key;
    services::distribution::UpdateConfiguration config;
    juce::MemoryBlock installer;
};

/** The SHA-256 of a file's bytes as lower-case hex. */
juce::String digestOf (const juce::File& file);

inline constexpr const char* failureSuffix = " Your installed version is unchanged. Try again later.";

} // namespace velmor::test
