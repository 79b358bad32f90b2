// Standard Base64 (RFC 4648 alphabet, "=" padding), strict on the way in.
#pragma once

#include "shell/app_error.h"

#include <string>
#include <string_view>

namespace zolvira {

std::string Base64Encode(std::string_view bytes);

// Accepts only canonical input: length a multiple of 4, padding only at the very end, no
// whitespace, zero trailing bits. Errors are FILE with the decoder's words.
Result<std::string> Base64Decode(std::string_view text);

}  // namespace zolvira
