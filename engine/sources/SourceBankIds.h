#pragma once

namespace velmor
{

/** Content id of the built-in core bank that every source falls back to. */
constexpr const char* defaultSourceBankId() noexcept { return "factory:core"; }

} // namespace velmor
