#pragma once

/** The tone scene bank at full depth with corner C (0, 0) an octave above
    corner A (0, 100), both corners on the same saw frame so that only the
    pitch and the filter tell them apart. `set` takes a parameter's name and
    plain value, as the hosted tests set them. */
namespace hosttest
{

template <typename Set>
void setOctaveToneScene (const Set& set)
{
    set ("HOME Scene Bank", 1.0f); // TONE
    set ("Vector Morph", 100.0f);
    set ("Tone Scene C Pitch Offset", 12.0f);
    set ("Tone Scene A WT Position", 200.0f / 3.0f);
    set ("Tone Scene C WT Position", 200.0f / 3.0f);
}

} // namespace hosttest
