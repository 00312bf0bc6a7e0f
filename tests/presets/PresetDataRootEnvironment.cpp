#include "presets/VelmoraPresetManager.h"
#include "services/TemporaryFolder.h"

#include <gtest/gtest.h>

namespace
{

// Every processor of the test program builds a preset manager, which reads and
// writes the per-user presets folder. This environment moves that folder into
// a temporary one for the whole run, so tests never touch the user's own files.
class PresetDataRootEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        folder = std::make_unique<velmor::test::TemporaryFolder>();
        VelmoraPresetManager::setDataRootForTesting (folder->child ("Velmora"));
    }

    void TearDown() override
    {
        VelmoraPresetManager::setDataRootForTesting ({});
        folder.reset();
    }

private:
    std::unique_ptr<velmor::test::TemporaryFolder> folder;
};

[[maybe_unused]] auto* const registeredEnvironment =
    ::testing::AddGlobalTestEnvironment (new PresetDataRootEnvironment());

} // namespace
