#pragma once

#include "ui/shell/drawing/VelmoraPageBackground.h"

#include <vector>

namespace velmor::ui::synthpage
{
/** The SYNTH page's section cards for the shown oscillator pair (0 A/B, 1 C/D),
    filter (0 or 1) and envelope (0..3); only the titles follow them. */
std::vector<PageSection> sections (int oscillatorPair, int filter, int envelope);
} // namespace velmor::ui::synthpage
