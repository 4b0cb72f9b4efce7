// Escaping for the HTML we write.
#include "Platform/Html.h"

#include <gtest/gtest.h>

namespace tessary {
namespace {

TEST(Html, EscapesMarkupAndDoubleQuotesButNotApostrophes) {
    EXPECT_EQ(htmlEscaped("<a href=\"x\">Tom & Jerry's</a>"), "&lt;a href=&quot;x&quot;&gt;Tom &amp; Jerry's&lt;/a&gt;");
    EXPECT_EQ(htmlEscaped("&amp; 王"), "&amp;amp; 王");
    EXPECT_EQ(htmlEscaped(""), "");
}

} // namespace
} // namespace tessary
