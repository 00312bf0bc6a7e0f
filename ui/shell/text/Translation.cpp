#include "ui/shell/text/Translation.h"

namespace velmor::ui
{

juce::String translateText (const juce::String& englishText)
{
    return englishText;
}

} // namespace velmor::ui
