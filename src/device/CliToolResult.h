// The result the device's console tools answer when they refuse an argument or an operation
// fails. It is the host's generic failure code, as the console shows it ("0x80004005"), not the
// kernel's own E_FAIL: the operator knows these tools by that number.
#pragma once

#include <cstdint>

inline constexpr uint32_t E_TOOL_FAIL = 0x80004005;
