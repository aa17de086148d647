#pragma once
// Message codes registered by name, shared by everyone in the process.

#include <cstdint>
#include <string_view>

namespace platform::messages {

// The same name (UTF-8; ASCII letters compared case-insensitively) always
// gives the same code in kFirstRegisteredMessage..kLastRegisteredMessage.
// Returns 0 for an empty name or once that range is used up.
uint32_t RegisterWindowMessage(std::string_view name);

}  // namespace platform::messages
