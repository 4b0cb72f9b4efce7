// Splitting text into user-perceived characters (extended grapheme clusters).
#pragma once

#include <string_view>
#include <vector>

namespace tessary::text {

// The grapheme clusters of UTF-8 text, as views into it, in order. CR LF is one cluster.
std::vector<std::string_view> graphemeClusters(std::string_view text);

} // namespace tessary::text
