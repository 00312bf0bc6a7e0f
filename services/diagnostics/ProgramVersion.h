#pragma once

namespace velmor::services::diagnostics
{

/** The program's version as the build fixes it; written into logs and crash notes. */
#ifdef JucePlugin_VersionString
inline constexpr const char* programVersion = JucePlugin_VersionString;
#else
inline constexpr const char* programVersion = "0.0.0";
#endif

} // namespace velmor::services::diagnostics
