#pragma once

#include "ui/shell/controls/PropertyKeys.h"

namespace velmor::ui
{
/** The property keys that steer how a component's text is translated and drawn;
    they are declared with the rest of the family in PropertyKeys.h. */
namespace textProperty
{
using property::fixedLatinInput;
using property::fixedTextAlignment;
using property::literalText;
using property::placeholder;
using property::placeholderColour;
} // namespace textProperty
} // namespace velmor::ui
