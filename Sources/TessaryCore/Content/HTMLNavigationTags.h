// Removing the elements of received HTML that send the page elsewhere: meta refresh and base.
#pragma once

#include <string>
#include <string_view>

namespace tessary::HTMLNavigationTags {

// Every base tag and every meta tag whose http-equiv holds "refresh" (in any letter case, after
// character references are decoded) goes, read the way a browser tokenizes a tag: quotes are
// honoured, so a ">" inside a quoted value does not end it. The rest stays as it was.
std::string removeRefreshAndBase(std::string_view html);

} // namespace tessary::HTMLNavigationTags
