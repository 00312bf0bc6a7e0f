#include "services/distribution/InstallerLauncher.h"

#include <chrono>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

namespace velmor::services::distribution
{

namespace
{
constexpr const char* openerProgram = "xdg-open";
/** How long the opener may take to report; one still running then counts as started. */
constexpr auto openerReportWait = std::chrono::seconds (10);
constexpr auto openerPollInterval = std::chrono::milliseconds (20);
} // namespace

bool openWithSystemOpener (const juce::File& file)
{
    const auto path = file.getFullPathName().toStdString();
    std::string program (openerProgram);
    char* arguments[] = { program.data(), const_cast<char*> (path.c_str()), nullptr };

    pid_t child = 0;

    // posix_spawnp reports a program that cannot be found or started, unlike fork and exec.
    if (posix_spawnp (&child, openerProgram, nullptr, nullptr, arguments, environ) != 0)
        return false;

    const auto deadline = std::chrono::steady_clock::now() + openerReportWait;

    while (std::chrono::steady_clock::now() < deadline)
    {
        int status = 0;
        const auto ended = waitpid (child, &status, WNOHANG);

        if (ended == child)
            return WIFEXITED (status) && WEXITSTATUS (status) == 0;

        if (ended < 0)
            return false;

        std::this_thread::sleep_for (openerPollInterval);
    }

    // Still running: it holds the program it started. Reap it whenever it ends.
    std::thread (
        [child]
        {
            int status = 0;
            waitpid (child, &status, 0);
        })
        .detach();

    return true;
}

} // namespace velmor::services::distribution
