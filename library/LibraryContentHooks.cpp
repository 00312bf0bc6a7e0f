#include "library/LibraryContentHooks.h"

namespace velmor::libraryHooks
{

void importDeliveredSoundbanks (const juce::File&) {}

} // namespace velmor::libraryHooks
