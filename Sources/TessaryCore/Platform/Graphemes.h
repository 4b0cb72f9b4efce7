// Splitting text into user-perceived characters (extended grapheme clusters).
#pragma once

#include <functional>
#include <string_view>
#include <vector>

namespace tessary::text {

// The grapheme clusters of UTF-8 text, as views into it, in order. CR LF is one cluster.
std::vector<std::string_view> graphemeClusters(std::string_view text);

// The same clusters handed to `visit` one after another, without a list of them all: for long
// texts, whose list would take many times their own size.
void forEachGraphemeCluster(std::string_view text, const std::function<void(std::string_view)>& visit);

} // namespace tessary::text
