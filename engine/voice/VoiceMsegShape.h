#pragma once

#include "engine/snapshot/MsegSettings.h"

namespace velmor
{

/** The value of an MSEG's drawn shape at a time position (clamped 0..1): the
    segment that holds the position (by the custom point times when the
    settings use them, else equally spaced), shaped by its type (step, linear,
    or smooth on the power law or, with the curve law, segmentCurve), and
    mapped to 0..1 when the MSEG's Polarity switch makes it unipolar.
    Pure; audio thread safe. */
float msegShapeValue (const MsegSettings& settings, double timePosition) noexcept;

} // namespace velmor
