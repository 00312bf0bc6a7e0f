#include "parameters/catalogue/ParameterCatalogue.h"

namespace velmor::catalogue
{

void addFirstGenerationParameters (AdderContext&)
{
    // Not yet part of the layout.
}

} // namespace velmor::catalogue
