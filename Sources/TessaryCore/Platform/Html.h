// Escaping text for HTML that we write ourselves.
#pragma once

#include <string>
#include <string_view>

namespace tessary {

// "&", "<", ">" and '"' as entities; "'" stays, since every attribute we write is double-quoted.
std::string htmlEscaped(std::string_view text);

} // namespace tessary
