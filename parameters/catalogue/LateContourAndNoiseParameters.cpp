#include "parameters/catalogue/ParameterCatalogue.h"

namespace velmor::catalogue
{

void addLateContourAndNoiseParameters (AdderContext&)
{
    // Not yet part of the layout.
}

} // namespace velmor::catalogue
