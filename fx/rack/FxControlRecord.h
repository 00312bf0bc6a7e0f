#pragma once

namespace velmor
{

/** One control of an effect type: its label, unit suffix, range, default and a
    sixth value that is read two ways.

    In the type catalogue's own rows (main and detail controls) `curve` holds the
    step of the control's parameter (1 for switches, counts and choices, 0.1 to
    0.001 for continuous controls, 0.000001 for the generic 0..1 rows). In the
    rows of the engine-set descriptors it is a shaping curve: negative is
    logarithmic (only used when `minimum` > 0), positive is the steepness of an
    expm1 curve and 0 is linear; the two conversions below read it that way.

    A plain record of static texts and numbers, safe to read from any thread;
    the conversions allocate nothing and never fail. */
struct FxControlSpec
{
    const char* name = "";
    const char* unit = "";
    float minimum = 0.0f;
    float maximum = 1.0f;
    float defaultValue = 0.0f;
    float curve = 0.0f;

    /** Maps a value to its position 0..1 through the row's range and curve.
        A row whose minimum is not below its maximum maps everything to 0. */
    float convertTo0to1 (float value) const noexcept;

    /** Maps a position 0..1 back to a value; the inverse of convertTo0to1.
        A non-finite position counts as 0. */
    float convertFrom0to1 (float position) const noexcept;
};

} // namespace velmor
