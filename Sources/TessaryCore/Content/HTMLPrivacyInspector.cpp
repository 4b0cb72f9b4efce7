// Tracking-pixel removal: image tags that point at known trackers, are at most one pixel in
// size or are hidden by style are cut out; embedded (data:) and inline (cid:) images never are.
#include "Content/HTMLPrivacyInspector.h"

#include "Platform/Html.h"
#include "Platform/Regex.h"
#include "Platform/Text.h"
#include "Platform/Url.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <optional>
#include <set>

namespace tessary {
namespace {

// Cuts tracking images out of HTML and reports how many went and from which hosts. Each image tag
// found by the pattern passes through the source lookup, the exemption for embedded images and
// then the tracking test, which looks at the address, the size attributes and the style text in
// turn. Tags that qualify are noted as byte ranges of the input and erased from a copy at the end.
// The patterns are function-local statics, built on first use and shared by later calls.
const Regex& imgTagRegex() {
    static const Regex regex("<img\\b[^>]*>", htmlPatternOptions());
    return regex;
}
const Regex& srcAttrRegex() {
    // The value lands in group 1 when double-quoted and in group 2 when single-quoted, so the
    // reader must check which of them matched.
    static const Regex regex("\\bsrc\\s*=\\s*(?:\"([^\"]*)\"|'([^']*)')", htmlPatternOptions());
    return regex;
}
const Regex& widthAttrRegex() {
    // Quotes and a "px" suffix are optional, and only the digits are captured: width='1px' gives
    // "1".
    static const Regex regex("\\bwidth\\s*=\\s*[\"']?\\s*(\\d+)(?:px)?\\s*[\"']?", htmlPatternOptions());
    return regex;
}
const Regex& heightAttrRegex() {
    static const Regex regex("\\bheight\\s*=\\s*[\"']?\\s*(\\d+)(?:px)?\\s*[\"']?", htmlPatternOptions());
    return regex;
}

struct TrackerFragment {
    std::string_view text;
    // Matches only as a whole path segment: "o.gif" must not hit "logo.gif" or "photo.gif".
    bool wholePathSegment = false;
};

// Looked for in the lower-cased image URL.
constexpr std::array<TrackerFragment, 18> knownTrackerPatterns{{
    {"track/open"},
    {"/open.php"},
    {"pixel.gif"},
    {"pixel.png"},
    {"spacer.gif"},
    {"beacon.gif"},
    {"o.gif", true},
    {"open-track"},
    // Hosts of bulk-mail and click-tracking services that serve only tracking images.
    {"mailtrack.io"},
    {"t.yesware.com"},
    {"mailfoogae.appspot.com"},
    {"emltrk.com"},
    {"list-manage.com"},
    // Services whose image hosts also serve real pictures: only their open-tracking paths.
    {"sendgrid.net/wf/open"},
    {"exct.net/open.aspx"},
    {"google-analytics.com/collect"},
    {"api.mixpanel.com/track"},
    {"awstrack.me/i0/"},
}};

// In "/logo.gif/o.gif" the first hit for "o.gif" follows a "g" and is refused; the search goes on
// one character later and accepts the second, which follows a slash and ends the URL. "/o.gif?u=1"
// counts too, since a query may follow the segment.
bool containsPathSegment(std::string_view url, std::string_view segment) {
    for (std::size_t at = url.find(segment); at != std::string_view::npos; at = url.find(segment, at + 1)) {
        const bool startsSegment = at == 0 || url[at - 1] == '/';
        const std::size_t end = at + segment.size();
        const bool endsSegment = end == url.size() || url[end] == '/' || url[end] == '?' || url[end] == '#' || url[end] == ';';
        if (startsSegment && endsSegment)
            return true;
    }
    return false;
}

// The caller must lower-case the URL first, because the fragments are lower case and compared
// exactly.
bool matchesKnownTracker(std::string_view lowercasedURL) {
    return std::any_of(knownTrackerPatterns.begin(), knownTrackerPatterns.end(), [&](const TrackerFragment& fragment) {
        return fragment.wholePathSegment ? containsPathSegment(lowercasedURL, fragment.text)
                                         : lowercasedURL.find(fragment.text) != std::string_view::npos;
    });
}

// Absent means that the attribute is missing or its number unreadable, including one too large for
// 64 bits. That must stay distinct from 0, since a zero alone marks the image as tracking.
std::optional<std::int64_t> extractDimension(const Regex& pattern, std::string_view tag) {
    const auto match = pattern.firstMatch(tag);
    if (!match || match->size() < 2 || !(*match)[1].matched)
        return std::nullopt;
    const std::string& digits = (*match)[1].text;
    std::int64_t value = 0;
    // \d also matches non-ASCII digits; those are not a number here.
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc() || end != digits.data() + digits.size())
        return std::nullopt;
    return value;
}

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

bool isTrackingImageTag(std::string_view tag, std::string_view src) {
    if (matchesKnownTracker(text::lowercased(src)))
        return true;

    const auto width = extractDimension(widthAttrRegex(), tag);
    const auto height = extractDimension(heightAttrRegex(), tag);
    // A size of 1 counts only when both sides are at most 1, so a 600 by 1 divider line stays. A
    // single 0 is enough, as nothing would be visible.
    if ((width && height && *width <= 1 && *height <= 1) || (width && *width == 0) || (height && *height == 0))
        return true;

    // Spaces are dropped so that "display: none" and "display:none" compare alike. The semicolon
    // in "opacity:0;" keeps "opacity:0.5" from matching.
    std::string compact = text::lowercased(tag);
    compact.erase(std::remove(compact.begin(), compact.end(), ' '), compact.end());
    return contains(compact, "display:none") || contains(compact, "visibility:hidden") ||
           contains(compact, "opacity:0;") || (contains(compact, "width:1px") && contains(compact, "height:1px")) ||
           (contains(compact, "width:0") && contains(compact, "height:0"));
}

} // namespace

std::ostream& operator<<(std::ostream& out, const HTMLPrivacyReport& report) {
    out << "HTMLPrivacyReport{blocked: " << report.blockedCount << ", domains: [";
    for (std::size_t i = 0; i < report.blockedDomains.size(); ++i)
        out << (i > 0 ? ", " : "") << report.blockedDomains[i];
    return out << "], html: \"" << report.sanitizedHTML << "\"}";
}

HTMLPrivacyReport HTMLPrivacyInspector::inspectAndSanitize(std::string_view html) {
    HTMLPrivacyReport report;
    // Copied before the first early return, so a call that blocks nothing hands back the input
    // unchanged.
    report.sanitizedHTML = std::string(html);
    if (html.empty())
        return report;

    struct Range {
        std::size_t begin;
        std::size_t end;
    };
    std::vector<Range> blocked;
    std::set<std::string> hosts;

    for (const RegexMatch& tagMatch : imgTagRegex().allMatches(html)) {
        const std::string& tag = tagMatch[0].text;
        const auto src = srcAttrRegex().firstMatch(tag);
        if (!src)
            continue;
        std::string url;
        if (src->size() > 1 && (*src)[1].matched)
            url = (*src)[1].text;
        else if (src->size() > 2 && (*src)[2].matched)
            url = (*src)[2].text;
        else
            continue;
        url = text::trimmed(url);
        if (url.empty())
            continue;
        // This exemption comes before the tracking test, so an inline image stays even when it is
        // hidden or one pixel in size.
        const std::string lowercasedURL = text::lowercased(url);
        if (text::startsWith(lowercasedURL, "data:") || text::startsWith(lowercasedURL, "cid:"))
            continue;
        if (!isTrackingImageTag(tag, url))
            continue;
        // The range refers to the input, which matches the report's copy until the first erase;
        // nothing may be erased inside this loop.
        blocked.push_back({tagMatch[0].begin, tagMatch[0].end});
        // A tag is blocked even when its URL does not parse or has no host, so the count can be
        // above zero with no domain listed.
        if (const auto parsed = Url::parse(url)) {
            if (const auto host = parsed->host(); host && !host->empty())
                hosts.insert(text::lowercased(*host));
        }
    }

    if (blocked.empty())
        return report;

    // Erasing from the back keeps the earlier offsets valid. With ranges 10 to 30 and 50 to 70,
    // removing the first one first would move the second to 30 to 50 and the wrong text would be
    // cut.
    for (auto it = blocked.rbegin(); it != blocked.rend(); ++it)
        report.sanitizedHTML.erase(it->begin, it->end - it->begin);
    // Counts tags, while the domains are distinct and sorted by the set: three pixels from one
    // host give 3 and a single domain.
    report.blockedCount = static_cast<std::int64_t>(blocked.size());
    report.blockedDomains.assign(hosts.begin(), hosts.end());
    return report;
}

} // namespace tessary
