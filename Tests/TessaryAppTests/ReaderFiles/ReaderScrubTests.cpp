// The scrubs of a message's HTML before it goes to the browser or the printer, and the page the
// browser is given.
#include "Views/DesignSystem/MessageFileOperations.h"
#include "Views/DesignSystem/ReaderHTMLScrub.h"

#include <QString>

#include <gtest/gtest.h>

namespace tessary {
namespace {

using namespace Qt::StringLiterals;

// `expected` is the complete output, compared character by character, so white space left behind
// counts as well. `name` only labels a failure.
struct ScrubCase {
    const char* name;
    QString html;
    QString expected;
};

TEST(ReaderHTMLScrub, ActiveContentGoesAndRunningTextStays) {
    // Where markup must vanish, the letters a and b around it show that nothing else went with it.
    // Quoted values may contain `>`, so a tag does not end at the first one. Character references
    // are decoded before comparing: `&#114;` is r and `&#X52;` is R, so both spell refresh.
    // Removing the empty script from `<me<script></script>ta` creates a new meta tag, which must
    // be caught too.
    const ScrubCase cases[] = {
        {"script in upper case with a line break", u"a<SCRIPT type=x>alert(1)\n</Script >b"_s, u"ab"_s},
        {"unclosed script tag", u"a<script src=x.js>b"_s, u"ab"_s},
        {"closed iframe with content", u"a<iframe src=x>inner</iframe>b"_s, u"ab"_s},
        {"unclosed iframe", u"a<IFRAME src=x>b"_s, u"ab"_s},
        {"object element", u"a<object data=x><param></object>b"_s, u"ab"_s},
        {"embed tag", u"a<embed src=x.swf>b"_s, u"ab"_s},
        {"meta refresh, double quotes", u"a<meta http-equiv=\"Refresh\" content=\"0;url=x\">b"_s, u"ab"_s},
        {"meta refresh, single quotes", u"a<meta http-equiv='refresh' content='0'>b"_s, u"ab"_s},
        {"meta refresh, bare", u"a<meta http-equiv=refresh content=0>b"_s, u"ab"_s},
        {"meta refresh after a quoted >", u"a<meta content=\"0;url=https://x/>\" http-equiv=\"refresh\">b"_s, u"ab"_s},
        {"meta refresh by character reference", u"a<meta http-equiv=\"&#114;efresh\" content=\"0;url=https://x/\">b"_s, u"ab"_s},
        {"meta refresh in upper case", u"a<META HTTP-EQUIV=\"&#X52;EFRESH\" CONTENT=0>b"_s, u"ab"_s},
        {"refresh joined by a removed script", u"a<me<script></script>ta http-equiv=refresh content=0>b"_s, u"ab"_s},
        {"other meta stays", u"<meta charset=\"utf-8\">"_s, u"<meta charset=\"utf-8\">"_s},
        {"base tag", u"a<base href=\"https://x/\">b"_s, u"ab"_s},
        {"base tag with a quoted >", u"a<BASE title='>' href=\"https://x/\">b"_s, u"ab"_s},
        {"event handler with its white space", u"<a href=\"x\"\n  onClick=\"steal()\">t</a>"_s, u"<a href=\"x\">t</a>"_s},
        {"unquoted event handler", u"<img src=a.png onerror=steal()>"_s, u"<img src=a.png>"_s},
        {"online in running text", u"<p>we are online\n now</p>"_s, u"<p>we are online\n now</p>"_s},
        {"javascript href keeps the link text", u"<a href=\"javascript:steal()\">go</a>"_s, u"<a href=\"#\">go</a>"_s},
        {"javascript src in single quotes", u"<img SRC=' javascript:x'>"_s, u"<img SRC=\"#\">"_s},
    };
    // Non-fatal checks, so one failing row does not hide the rows after it.
    for (const ScrubCase& c : cases)
        EXPECT_EQ(ReaderHTMLScrub::sanitizeHTMLForExternalOrPrint(c.html), c.expected) << c.name;
}

TEST(ReaderHTMLScrub, RemoteResourcesGoEmbeddedOnesStay) {
    // Remote means http, https or a leading `//`. A remote image or style sheet loses its whole
    // tag, while a remote `url()` becomes `none` and a remote background attribute is cut out,
    // leaving the space before it: `<td >`. Values with `data:`, `cid:` or a relative path stay as
    // they are.
    const ScrubCase cases[] = {
        {"https image", u"a<img alt=x src=\"https://t.example/p.gif\" width=1>b"_s, u"ab"_s},
        {"protocol-relative image", u"a<IMG src='//t.example/p.gif'>b"_s, u"ab"_s},
        {"unquoted http image", u"a<img src=http://t.example/p.gif>b"_s, u"ab"_s},
        {"data image stays", u"<img src=\"data:image/png;base64,AAAA\">"_s, u"<img src=\"data:image/png;base64,AAAA\">"_s},
        {"cid image stays", u"<img src=\"cid:logo@x\">"_s, u"<img src=\"cid:logo@x\">"_s},
        {"remote style sheet", u"a<link rel=stylesheet href=\"https://x/s.css\">b"_s, u"ab"_s},
        {"remote url() becomes none", u"<div style=\"background: url('https://x/bg.png')\">"_s,
         u"<div style=\"background: none\">"_s},
        {"remote background attribute", u"<td background=\"//x/bg.png\">"_s, u"<td >"_s},
        {"relative background stays", u"<td background=\"bg.png\">"_s, u"<td background=\"bg.png\">"_s},
    };
    for (const ScrubCase& c : cases)
        EXPECT_EQ(ReaderHTMLScrub::stripRemoteResourcesForPrint(c.html), c.expected) << c.name;
}

TEST(ReaderBrowserPage, TitleEscapedBodyScrubbedAndFormsForbidden) {
    // The body comes with its own html and body tags, a form, a script and an event handler, to
    // show what the page keeps of them.
    const QString page = MessageFiles::browserPage(
        "Q&A <b>\"now\" 'ok'</b>",
        "<html><body bgcolor=\"#fff\"><form action=\"https://evil/\"><input></form><script>x()</script>"
        "<p onclick=\"y()\">hi</p></body></html>");
    // All five special characters are escaped, so a subject can't close the title element or add
    // markup of its own.
    EXPECT_TRUE(page.contains(u"<title>Q&amp;A &lt;b&gt;&quot;now&quot; &#39;ok&#39;&lt;/b&gt;</title>"_s)) << page.toStdString();
    // Everything is denied unless listed: images may load over https or from `data:`, and inline
    // styles apply. The print scrub is stricter, as it removes https images too.
    EXPECT_TRUE(page.contains(u"content=\"default-src 'none'; script-src 'none'; img-src https: data:; "
                              u"style-src 'unsafe-inline'; form-action 'none'; base-uri 'none';\""_s));
    EXPECT_TRUE(page.contains(u"<meta name=\"referrer\" content=\"no-referrer\">"_s));
    // The open bracket matters: the policy itself contains `script-src`, which must not count as a
    // script tag.
    EXPECT_FALSE(page.contains(u"<script"_s));
    EXPECT_FALSE(page.contains(u"onclick"_s));
    EXPECT_TRUE(page.contains(u"<p>hi</p>"_s));
    // The character set is declared first in the head, ahead of the title and any other text that
    // depends on it.
    EXPECT_TRUE(page.startsWith(u"<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n"_s));
    // The line break between the closing tags belongs to the page's own frame; the body passed in
    // has none there.
    EXPECT_TRUE(page.endsWith(u"</body>\n</html>"_s));
}

} // namespace
} // namespace tessary
