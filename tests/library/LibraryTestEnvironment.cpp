#include "library/LibraryTestSupport.h"

#include <gtest/gtest.h>

namespace
{

// Every processor the test program makes owns a wavetable library that scans
// (and creates) the user wavetable folder. This environment moves that folder
// into a temporary one for the whole run, so no test touches the user's own.
class LibraryRootEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { root = std::make_unique<velmor::test::ScopedLibraryRoot>(); }
    void TearDown() override { root.reset(); }

private:
    std::unique_ptr<velmor::test::ScopedLibraryRoot> root;
};

[[maybe_unused]] auto* const registeredEnvironment = ::testing::AddGlobalTestEnvironment (new LibraryRootEnvironment());

} // namespace
