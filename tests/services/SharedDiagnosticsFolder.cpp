#include "services/diagnostics/DiagnosticService.h"
#include "services/TemporaryFolder.h"

#include <gtest/gtest.h>

namespace
{

// Every processor made by the test program takes the shared diagnostics service. This environment
// points that service at a temporary folder for the whole run, so tests never write into the user's
// own per-user folder.
class SharedDiagnosticsFolderEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        folder = std::make_unique<velmor::test::TemporaryFolder>();
        velmor::services::diagnostics::DiagnosticService::setSharedFolderForTesting (folder->get().getChildFile ("Diagnostics"));
    }

    void TearDown() override
    {
        velmor::services::diagnostics::DiagnosticService::setSharedFolderForTesting ({});
        folder.reset();
    }

private:
    std::unique_ptr<velmor::test::TemporaryFolder> folder;
};

[[maybe_unused]] auto* const registeredEnvironment =
    ::testing::AddGlobalTestEnvironment (new SharedDiagnosticsFolderEnvironment());

} // namespace
