#include "services/TemporaryFolder.h"
#include "services/distribution/UpdateConfiguration.h"

#include <gtest/gtest.h>

namespace
{

// The processors' shared update service reads and writes the per-user Updates folder. This
// environment points it at a temporary folder for the whole run, so tests never touch the user's
// own settings.
class SharedUpdatesFolderEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        folder = std::make_unique<velmor::test::TemporaryFolder>();
        velmor::services::distribution::setDefaultUpdatesFolderForTesting (
            folder->child ("Velmora").getChildFile ("Updates"));
    }

    void TearDown() override
    {
        velmor::services::distribution::setDefaultUpdatesFolderForTesting ({});
        folder.reset();
    }

private:
    std::unique_ptr<velmor::test::TemporaryFolder> folder;
};

[[maybe_unused]] auto* const registeredEnvironment =
    ::testing::AddGlobalTestEnvironment (new SharedUpdatesFolderEnvironment());

} // namespace
