#include "parameters/catalogue/ParameterCatalogue.h"

namespace velmor::catalogue
{

void addToneOvertoneAndCircuitParameters (AdderContext&)
{
    // Not yet part of the layout.
}

} // namespace velmor::catalogue
