/*
 * Checks that two processes sharing one updates folder make a single scheduled check between them.
 * The parent test starts this same program again, filtered to the disabled child test, and passes
 * it the configuration in a JSON file named by an environment variable. From then on the two talk
 * through files in an exchange folder: the child creates child-ready, the parent creates go, both
 * request a check, and the child leaves its status text in child-status before it exits.
 */
#include "services/distribution/UpdateServiceRig.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{

using namespace velmor::services::distribution;
using velmor::test::UpdateServiceRig;

/** Names the file that tells a child copy of this test program what to do. */
constexpr const char* childInstructionsVariable = "VELMORA_UPDATE_CHECK_CHILD";
// Bounds each wait for the other process, so a child that dies or a parent that gives up cannot
// block the run.
constexpr int childWaitMs = 20000;

// Polls every 2 ms until the file exists or the time is up. The last look after the loop decides
// the result, so a file that appears right at the deadline still counts.
bool waitForFile (const juce::File& file, int timeoutMs)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (!file.existsAsFile() && juce::Time::getMillisecondCounter() < deadline)
        juce::Thread::sleep (2);

    return file.existsAsFile();
}

// The property names must match those the child test reads, since a missing one would arrive there
// as an empty value. The channel is not passed; the child sets "stable" itself.
juce::var describe (const UpdateConfiguration& config, const juce::File& folder)
{
    auto* object = new juce::DynamicObject();
    object->setProperty ("installedVersion", config.installedVersion);
    object->setProperty ("keyId", config.keyId);
    object->setProperty ("publicKeyHex", config.publicKeyHex);
    object->setProperty ("folder", config.folder.getFullPathName());
    object->setProperty ("releaseBaseUrl", config.releaseBaseUrl);
    object->setProperty ("gatewayBaseUrl", config.gatewayBaseUrl);
    object->setProperty ("trustedCertificates", config.trustedCertificates.getFullPathName());
    object->setProperty ("exchange", folder.getFullPathName());
    return juce::var (object);
}

/** Asks for a scheduled check when the parent says go; the child's half of the test below. */
TEST (UpdateServiceProcesses, DISABLED_ChildAsksForAScheduledCheck)
{
    // Set by the parent alone, so running this case by hand without the variable fails here.
    const auto* instructions = std::getenv (childInstructionsVariable);
    ASSERT_NE (instructions, nullptr);

    const auto told = juce::JSON::parse (juce::File (instructions).loadFileAsString());
    UpdateConfiguration config;
    config.installedVersion = told["installedVersion"];
    config.keyId = told["keyId"];
    config.publicKeyHex = told["publicKeyHex"];
    config.channel = "stable";
    config.folder = juce::File (told["folder"].toString());
    config.releaseBaseUrl = told["releaseBaseUrl"];
    config.gatewayBaseUrl = told["gatewayBaseUrl"];
    config.trustedCertificates = juce::File (told["trustedCertificates"].toString());
    const juce::File exchange (told["exchange"].toString());

    // The service is built before child-ready is announced, so its construction does not delay the
    // child once go appears.
    UpdateService service (config);
    exchange.getChildFile ("child-ready").create();
    ASSERT_TRUE (waitForFile (exchange.getChildFile ("go"), childWaitMs));

    service.requestCheck (false, false);
    ASSERT_TRUE (UpdateServiceRig::waitUntilIdle (service));
    exchange.getChildFile ("child-status").replaceWithText (service.getStatus().statusText);
}

TEST (UpdateServiceProcesses, ASecondProcessAskingAtOnceStartsNoSecondCheck)
{
    UpdateServiceRig rig;
    rig.serveRelease();

    const auto exchange = rig.root.child ("exchange");
    exchange.createDirectory();
    const auto instructions = exchange.getChildFile ("instructions.json");
    instructions.replaceWithText (juce::JSON::toString (describe (rig.config, exchange)));

    // The child receives its copy of the environment when it starts, so the variable must be set
    // before that and can be removed right after.
    setenv (childInstructionsVariable, instructions.getFullPathName().toRawUTF8(), 1);
    // The child runs its one case alone: a sharded run's shard variables
    // would filter that case away in the child.
    const juce::String totalShards = juce::SystemStats::getEnvironmentVariable ("GTEST_TOTAL_SHARDS", {});
    const juce::String shardIndex = juce::SystemStats::getEnvironmentVariable ("GTEST_SHARD_INDEX", {});
    unsetenv ("GTEST_TOTAL_SHARDS");
    unsetenv ("GTEST_SHARD_INDEX");
    juce::ChildProcess child;
    const auto program = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
    const bool started =
        child.start (juce::StringArray{ program.getFullPathName(),
                                        "--gtest_also_run_disabled_tests",
                                        "--gtest_filter=UpdateServiceProcesses.DISABLED_ChildAsksForAScheduledCheck" },
                     0);
    unsetenv (childInstructionsVariable);
    // Unset variables were read as empty strings, so they stay unset here.
    if (totalShards.isNotEmpty())
        setenv ("GTEST_TOTAL_SHARDS", totalShards.toRawUTF8(), 1);
    if (shardIndex.isNotEmpty())
        setenv ("GTEST_SHARD_INDEX", shardIndex.toRawUTF8(), 1);
    // Asserted after the environment is restored, so a failed start does not leave it changed for
    // later tests.
    ASSERT_TRUE (started);
    ASSERT_TRUE (waitForFile (exchange.getChildFile ("child-ready"), childWaitMs));

    // Both processes ask for a scheduled check at the same moment; no check has ever run.
    const auto service = rig.makeService();
    exchange.getChildFile ("go").create();
    service->requestCheck (false, false);
    ASSERT_TRUE (UpdateServiceRig::waitUntilIdle (*service));

    // The exit comes after child-status is written, so the file is complete when it is read below.
    // A failed assertion in the child shows up as a non-zero exit code.
    ASSERT_TRUE (child.waitForProcessToFinish (childWaitMs));
    EXPECT_EQ (child.getExitCode(), 0u);

    const juce::StringArray statuses{ service->getStatus().statusText,
                                      exchange.getChildFile ("child-status").loadFileAsString() };
    EXPECT_EQ (rig.server.getRequestCount (UpdateServiceRig::manifestPath), 1) << statuses.joinIntoString (" | ");
    // One process checked; the other's request was dropped silently.
    auto sorted = statuses;
    // Either process may win the race. Sorting puts the "A verified" text before the "Choose" text
    // whichever side reported it.
    sorted.sort (false);
    EXPECT_EQ (sorted,
               juce::StringArray ({ "A verified update is available.", "Choose Check now to look for an update." }))
        << statuses.joinIntoString (" | ");
}

} // namespace
