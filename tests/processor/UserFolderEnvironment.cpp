#include "UserFolderSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{

// Every processor the test program makes reads "MidiXY.xml" from the per-user
// folder when it is built. This environment moves that folder into a temporary
// one for the whole run, so no test reads or writes the user's own settings.
class UserFolderEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        folder = std::make_unique<velmor::test::TemporaryFolder>();
        statetest::runWideUserFolder() = folder->get();
        velmor::midixy::setUserFolderForTesting (folder->get());
    }

    void TearDown() override
    {
        velmor::midixy::setUserFolderForTesting ({});
        statetest::runWideUserFolder() = juce::File();
        folder.reset();
    }

private:
    std::unique_ptr<velmor::test::TemporaryFolder> folder;
};

[[maybe_unused]] auto* const registeredEnvironment = ::testing::AddGlobalTestEnvironment (new UserFolderEnvironment());

} // namespace
