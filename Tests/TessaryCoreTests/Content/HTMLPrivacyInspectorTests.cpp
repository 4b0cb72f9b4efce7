// Tracking-pixel removal: size, style and tracker rules, data:/cid: exemptions, host reporting.
#include "Content/HTMLPrivacyInspector.h"

#include <gtest/gtest.h>

namespace tessary {
namespace {

// Runs HTML through the tracking-image filter and checks the cleaned markup, the number of images
// removed and the hosts reported for them. A table decides one image tag per row, placed between
// two paragraphs. Separate tests cover how hosts are merged, documents that need no change, and a
// document of more than a megabyte with its pixel at the very end.
struct TagCase {
    const char* name;
    const char* tag;
    bool blocked;
};

class TrackingImageTags : public ::testing::TestWithParam<TagCase> {};

TEST_P(TrackingImageTags, DecidesPerTag) {
    const TagCase& c = GetParam();
    // The paragraphs on both sides show that a removal takes exactly the tag and no neighbouring
    // text, and that a kept tag leaves the input byte for byte as it was.
    const std::string html = std::string("<p>before</p>") + c.tag + "<p>after</p>";
    const auto report = HTMLPrivacyInspector::inspectAndSanitize(html);
    if (c.blocked) {
        EXPECT_EQ(report.sanitizedHTML, "<p>before</p><p>after</p>") << c.tag;
        EXPECT_EQ(report.blockedCount, 1);
    } else {
        EXPECT_EQ(report.sanitizedHTML, html) << c.tag;
        EXPECT_EQ(report.blockedCount, 0);
    }
}

// A single dimension of 0 is enough to block, while 1 needs the other to be just as small: 1 by 1
// goes, 1 by 2 and a lone width of 1 stay. Images with cid: or data: sources are exempt even at 1
// by 1, with leading space and in any case. The name o.gif has to be a whole path segment,
// otherwise logo.gif and photo.gif would match. The 20-digit width exceeds 64 bits; it must not
// break number reading, and the height of 0 still decides.
INSTANTIATE_TEST_SUITE_P(
    Cases, TrackingImageTags,
    ::testing::Values(
        TagCase{"one_by_one_quoted", "<img src=\"https://a.example/x.png\" width=\"1\" height=\"1\">", true},
        TagCase{"one_by_one_unquoted_px", "<img width=1px height=1 src='https://a.example/x.png'>", true},
        TagCase{"one_by_two_stays", "<img src=\"https://a.example/x.png\" width=\"1\" height=\"2\">", false},
        TagCase{"only_width_zero", "<img src=\"https://a.example/x.png\" width=\"0\">", true},
        TagCase{"only_width_one_stays", "<img src=\"https://a.example/x.png\" width=\"1\">", false},
        TagCase{"display_none_with_space", "<img src=\"https://a.example/x.png\" style=\"display: none\">", true},
        TagCase{"opacity_zero_without_semicolon_stays", "<img src=\"https://a.example/x.png\" style=\"opacity:0\">", false},
        TagCase{"opacity_zero_with_semicolon", "<img src=\"https://a.example/x.png\" style=\"opacity:0;\">", true},
        TagCase{"style_one_pixel", "<IMG SRC=\"https://a.example/x.png\" STYLE=\"Width: 1px; Height: 1px\">", true},
        TagCase{"cid_one_by_one_is_exempt", "<img src=\"cid:logo@x\" width=\"1\" height=\"1\">", false},
        TagCase{"data_one_by_one_is_exempt", "<img src=\" DATA:image/gif;base64,R0lG\" width=\"1\" height=\"1\">", false},
        TagCase{"unquoted_src_is_never_examined", "<img src=https://t.example/open.php width=1 height=1>", false},
        TagCase{"empty_src_is_skipped", "<img src=\"  \" width=\"1\" height=\"1\">", false},
        TagCase{"tracker_path_fragment", "<img src=\"https://news.example/track/open?id=9\">", true},
        TagCase{"tracker_host", "<img src=\"https://MAILTRACK.io/trace/mail/abc.png\">", true},
        TagCase{"o_gif_as_path_segment", "<img src=\"https://news.example/e/o.gif?u=1\">", true},
        TagCase{"logo_gif_is_not_o_gif", "<img src=\"https://news.example/img/logo.gif\">", false},
        TagCase{"photo_gif_is_not_o_gif", "<img src=\"https://news.example/photo.gif\">", false},
        TagCase{"huge_width_does_not_overflow", "<img src=\"https://a.example/x.png\" width=\"99999999999999999999\" height=\"0\">", true}),
    [](const auto& info) { return std::string(info.param.name); });

// Four images go but two hosts are reported: Pixel.Example.com and pixel.example.com merge after
// lower-casing, and the relative address counts as blocked without having a host to name.
TEST(HTMLPrivacyInspector, ReportsDistinctLowerCasedHostsSorted) {
    const std::string html = "<div>A<img src=\"https://Pixel.Example.com/a/pixel.gif\">B"
                             "<img src='https://zeta.example/o.gif'>C"
                             "<img src=\"https://pixel.example.com/b/pixel.gif\">D"
                             "<img src=\"/relative/spacer.gif\">E</div>";
    const auto report = HTMLPrivacyInspector::inspectAndSanitize(html);
    EXPECT_EQ(report.sanitizedHTML, "<div>ABCDE</div>");
    EXPECT_EQ(report.blockedCount, 4);
    EXPECT_EQ(report.blockedDomains, (std::vector<std::string>{"pixel.example.com", "zeta.example"}));
}

TEST(HTMLPrivacyInspector, HTMLWithoutTrackersComesBackUnchanged) {
    for (const std::string& html : {std::string(), std::string("<p>Hello <b>there</b></p>"),
                                   std::string("<img src=\"https://cdn.example/banner.jpg\" width=\"600\">")}) {
        const auto report = HTMLPrivacyInspector::inspectAndSanitize(html);
        // Comparing the whole report also pins the count at zero and the host list as empty. The
        // empty string passes through the same way.
        EXPECT_EQ(report, (HTMLPrivacyReport{html, 0, {}}));
    }
}

TEST(HTMLPrivacyInspector, LargeNewsletterStillGetsItsPixelRemoved) {
    // About a megabyte of ordinary markup before the pixel: the engine's work limit must not cut
    // an honest document short.
    std::string html;
    // A row has 116 fixed characters plus its number twice, so 12000 rows come to roughly 1.5
    // million. Each holds an ordinary image with a width of 120, which the filter has to look at
    // and keep before it reaches the pixel.
    for (int i = 0; i < 12000; ++i)
        html += "<tr><td class=\"c\"><a href=\"https://shop.example/p/" + std::to_string(i) +
                "\"><img src=\"https://cdn.example/p" + std::to_string(i) + ".jpg\" width=\"120\"></a></td></tr>\n";
    // Taken before the pixel is added, so that equal length afterwards means the added tag went
    // and the rows stayed.
    const std::size_t bodyLength = html.size();
    // Guards the premise of the test: with shorter or fewer rows it would still pass, but no
    // longer show anything about large input.
    ASSERT_GT(bodyLength, 1000000u);
    html += "<img src=\"https://t.example/x\" width=\"1\" height=\"1\">";
    const auto report = HTMLPrivacyInspector::inspectAndSanitize(html);
    EXPECT_EQ(report.blockedCount, 1);
    EXPECT_EQ(report.sanitizedHTML.size(), bodyLength);
    EXPECT_EQ(report.blockedDomains, std::vector<std::string>{"t.example"});
}

} // namespace
} // namespace tessary
