#pragma once

namespace velmor
{

/** One row of the source and exciter control tables: the control's label and
    the plain range, default and step of its value.

    Constant data shared by the audio thread (which clamps requested values
    by the row), the parameter layout (which builds one parameter per row)
    and the editor (which labels its controls with the name). */
struct SourceControlSpec
{
    const char* name;
    float minimum;
    float maximum;
    float defaultValue;
    float interval;
};

} // namespace velmor
