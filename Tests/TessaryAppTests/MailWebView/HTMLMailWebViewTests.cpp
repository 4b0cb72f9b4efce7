// The mail web view on a real display: remote loads against a recording server on loopback, link
// clicks with the mouse, find, large bodies, reload decisions and screenshots of a rendered mail.
#include "QtTestSupport.h"
#include "RecordingHTTPServer.h"
#include "../MailBodyCovers/ScreenPixels.h"

#include "Views/DesignSystem/HTMLMailWebView.h"

#include <QDesktopServices>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QFontDatabase>
#include <QDir>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <QWebEngineFindTextResult>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>

namespace tessary {
namespace {

using namespace std::chrono_literals;
using testing::differingPixels;
using testing::grabDisplay;
using testing::keepArtifact;
using testing::markerPixels;
using testing::RecordingHTTPServer;
using testing::spinFor;
using testing::waitUntil;

// Stands in for the desktop: records every URL handed to QDesktopServices for its schemes.
class DesktopRecorder : public QObject {
    Q_OBJECT
public:
    static inline const QStringList schemes = {QStringLiteral("http"),   QStringLiteral("https"),
                                               QStringLiteral("mailto"), QStringLiteral("tel"),
                                               QStringLiteral("file"),   QStringLiteral("javascript"),
                                               QStringLiteral("data"),   QStringLiteral("ftp")};
    DesktopRecorder() {
        for (const QString& scheme : schemes)
            QDesktopServices::setUrlHandler(scheme, this, "open");
    }
    ~DesktopRecorder() override {
        for (const QString& scheme : schemes)
            QDesktopServices::unsetUrlHandler(scheme);
    }
    QStringList opened;

public slots:
    void open(const QUrl& url) { opened.append(url.toString()); }
};

// Pure green pixels: the colour of the large body shown before another.
int greenPixels(const QImage& image, const QRect& area) {
    int count = 0;
    const QRect inside = area.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            if (qGreen(pixel) - qRed(pixel) > 60 && qGreen(pixel) - qBlue(pixel) > 60) ++count;
        }
    return count;
}

class MailWebViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.isListening());
        host.resize(900, 700);
        auto* layout = new QVBoxLayout(&host);
        layout->setContentsMargins(0, 0, 0, 0);
        view = new HTMLMailWebView(&host);
        layout->addWidget(view);
        host.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    }

    // Sets the body (and optionally the remote choice) and waits for the page to finish loading.
    bool show(const QString& html, bool allowRemote = false, const QString& key = QString()) {
        QSignalSpy finished(view, &HTMLMailWebView::loadFinished);
        view->setMessageKey(key);
        view->setAllowRemoteImages(allowRemote);
        view->setHtmlContent(html);
        return finished.wait(20000) && finished.first().first().toBool();
    }

    QString renderedHTML() {
        std::optional<QString> html;
        view->webView()->page()->toHtml([&html](const QString& text) { html = text; });
        waitUntil([&] { return html.has_value(); });
        return html.value_or(QString());
    }

    // The view's area on the display.
    QRect viewArea() const { return QRect(view->mapToGlobal(QPoint(0, 0)), view->size()); }

    // The display once the view shows the newsletter's top band there. Now and then the web engine
    // presents no frame at all to the window it was shown in (the page is laid out, the display
    // keeps the bare window); shown again, the window gets its frames.
    QImage displayShowingTheBand(const std::function<int(const QImage&, const QRect&)>& pixels =
                                     [](const QImage& image, const QRect& area) {
                                         return markerPixels(image, area);
                                     }) {
        QImage shot;
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (waitUntil([&] { return pixels(shot = grabDisplay(), viewArea()) > 0; }, 15s)) return shot;
            host.hide();
            spinFor(200ms);
            host.show();
            if (!QTest::qWaitForWindowExposed(&host)) break;
        }
        return shot;
    }

    QString withServer(QString html) const {
        return html.replace(QLatin1String("ORIGIN"), server.origin())
            .replace(QLatin1String("HOST"), server.hostAndPort());
    }

    RecordingHTTPServer server;
    QWidget host;
    HTMLMailWebView* view = nullptr;
};

// What a body references on the recording server, and whether that load may happen once remote
// content is allowed.
enum class WhenAllowed { loads, neverLoads, eitherWay };
struct RemoteReference {
    const char* name;
    const char* html;
    const char* path; // the path the server would see
    WhenAllowed whenAllowed;
};

const RemoteReference remoteReferences[] = {
    {"img", R"(<img src="ORIGIN/img.png" width="4" height="4">)", "/img.png", WhenAllowed::loads},
    {"srcset", R"(<img srcset="ORIGIN/srcset.png 1x" width="4" height="4">)", "/srcset.png",
     WhenAllowed::loads},
    {"inline style url()",
     R"(<div style="background-image:url(ORIGIN/inline-url.png);width:8px;height:8px"></div>)",
     "/inline-url.png", WhenAllowed::loads},
    {"style block url()",
     R"(<style>.b{background:url('ORIGIN/style-url.png')}</style><div class="b" style="width:8px;height:8px"></div>)",
     "/style-url.png", WhenAllowed::loads},
    {"@import", R"(<style>@import url("ORIGIN/import.css");</style><p>text</p>)", "/import.css",
     WhenAllowed::loads},
    {"link stylesheet", R"(<link rel="stylesheet" href="ORIGIN/sheet.css"><p>text</p>)", "/sheet.css",
     WhenAllowed::loads},
    {"link prefetch", R"(<link rel="prefetch" href="ORIGIN/prefetch.bin"><p>text</p>)", "/prefetch.bin",
     WhenAllowed::neverLoads},
    {"link preload", R"(<link rel="preload" as="image" href="ORIGIN/preload.png"><p>text</p>)",
     "/preload.png", WhenAllowed::loads},
    {"link preconnect",
     R"(<link rel="preconnect" href="ORIGIN/"><link rel="dns-prefetch" href="ORIGIN/"><p>text</p>)", nullptr,
     WhenAllowed::eitherWay},
    // Made https: the plain server sees a TLS hello.
    {"protocol-relative img", R"(<IMG SRC="//HOST/protocol-relative.png" width="4" height="4">)", "tls",
     WhenAllowed::loads},
    {"protocol-relative srcset", R"(<img srcset="//HOST/relative-srcset.png 1x" width="4" height="4">)",
     "/relative-srcset.png", WhenAllowed::eitherWay},
    {"protocol-relative link", R"(<a href="//HOST/protocol-relative-link">a link</a>)",
     "/protocol-relative-link", WhenAllowed::neverLoads},
    {"meta refresh", R"(<meta http-equiv="refresh" content="0; url=ORIGIN/refresh.html"><p>text</p>)",
     "/refresh.html", WhenAllowed::neverLoads},
    {"base tag", R"(<base href="ORIGIN/base/"><img src="relative.png" width="4" height="4">)",
     "/base/relative.png", WhenAllowed::neverLoads},
    {"iframe", R"(<iframe src="ORIGIN/frame.html"></iframe>)", "/frame.html", WhenAllowed::neverLoads},
    {"object", R"(<object data="ORIGIN/object.bin" type="application/octet-stream"></object>)", "/object.bin",
     WhenAllowed::neverLoads},
    {"embed", R"(<embed src="ORIGIN/embed.bin" type="application/octet-stream">)", "/embed.bin",
     WhenAllowed::neverLoads},
    {"video poster", R"(<video poster="ORIGIN/poster.png" width="8" height="8"></video>)", "/poster.png",
     WhenAllowed::loads},
    {"table background", R"(<table background="ORIGIN/table-bg.png"><tr><td>cell</td></tr></table>)",
     "/table-bg.png", WhenAllowed::loads},
    {"svg image",
     R"(<svg width="8" height="8"><image href="ORIGIN/svg-image.png" width="8" height="8"/></svg>)",
     "/svg-image.png", WhenAllowed::loads},
    {"font face",
     R"(<style>@font-face{font-family:remote;src:url(ORIGIN/font.woff)} p{font-family:remote}</style><p>text</p>)",
     "/font.woff", WhenAllowed::loads},
    {"list-style-image", R"html(<ul style="list-style-image:url(ORIGIN/list.png)"><li>item</li></ul>)html",
     "/list.png", WhenAllowed::loads},
    {"input image", R"(<input type="image" src="ORIGIN/input.png" width="8" height="8">)", "/input.png",
     WhenAllowed::loads},
    {"form submission", R"(<form action="ORIGIN/form.html" method="get"><input name="q" value="v"></form>)",
     "/form.html", WhenAllowed::neverLoads},
};

TEST_F(MailWebViewTest, RemoteContentOffMakesNoRequestOfAnyKind) {
    for (const RemoteReference& reference : remoteReferences) {
        SCOPED_TRACE(reference.name);
        ASSERT_TRUE(show(withServer(QString::fromUtf8(reference.html)), false));
        spinFor(300ms);
        EXPECT_EQ(server.connections(), 0) << server.paths().join(QLatin1Char(' ')).toStdString();
    }
}

TEST_F(MailWebViewTest, RemoteContentOnLoadsImagesAndStylesButNeverFramesRefreshOrBase) {
    for (const RemoteReference& reference : remoteReferences) {
        SCOPED_TRACE(reference.name);
        server.clear();
        ASSERT_TRUE(show(withServer(QString::fromUtf8(reference.html)), true));
        if (reference.whenAllowed == WhenAllowed::loads) {
            EXPECT_TRUE(
                waitUntil([&] { return server.paths().contains(QLatin1String(reference.path)); }, 10s))
                << server.paths().join(QLatin1Char(' ')).toStdString();
        } else {
            spinFor(300ms);
        }
        if (reference.whenAllowed == WhenAllowed::neverLoads) {
            EXPECT_FALSE(server.paths().contains(QLatin1String(reference.path)));
        }
        EXPECT_EQ(view->webView()->url().toString(), HTMLMailWebView::pageURL);
    }
}

TEST_F(MailWebViewTest, RenderedPageHasNeitherRefreshNorBaseTags) {
    ASSERT_TRUE(show(withServer(QStringLiteral(
        R"(<html><head><base href="ORIGIN/"><META HTTP-EQUIV=Refresh content="1; url=ORIGIN/refresh.html"></head>)"
        R"(<body><p id="kept">kept text</p><meta http-equiv='refresh' content='2'></body></html>)"))));
    const QString rendered = renderedHTML();
    EXPECT_TRUE(rendered.contains(QLatin1String("kept text")));
    EXPECT_FALSE(rendered.contains(QLatin1String("refresh"), Qt::CaseInsensitive)) << rendered.toStdString();
    EXPECT_FALSE(rendered.contains(QLatin1String("<base"), Qt::CaseInsensitive)) << rendered.toStdString();
}

struct LinkCase {
    const char* name;
    const char* href;
    const char* opened; // what reaches the desktop, or nothing
    bool newWindow = false;
    bool formButton = false; // a submit button of a form sent to href instead of a link
};

const LinkCase linkCases[] = {
    {"mailto", "mailto:anna@example.com?subject=Hi", "mailto:anna@example.com?subject=Hi"},
    {"tel", "tel:+49301234567", "tel:+49301234567"},
    {"https", "https://example.com/page?x=1", "https://example.com/page?x=1"},
    {"http in capitals", "HTTP://example.com/upper", "http://example.com/upper"},
    {"new window", "https://example.com/blank", "https://example.com/blank", true},
    {"file", "file:///etc/passwd", nullptr},
    {"javascript", "javascript:alert(1)", nullptr},
    {"data", "data:text/html,<p>hi</p>", nullptr},
    {"ftp", "ftp://example.com/file", nullptr},
    {"file in a new window", "file:///etc/hostname", nullptr, true},
    {"form sent to a new window", "https://example.com/form", nullptr, true, true},
    {"form sent in place", "https://example.com/form", nullptr, false, true},
};

// Every link sits in a box of its own at a known place, so a real click can hit it.
QString linkPage(const QString& sentinel) {
    QString html;
    const auto box = [](int row) {
        return QStringLiteral("position:absolute;left:20px;top:%1px;width:400px;height:30px;display:block")
            .arg(20 + row * 40);
    };
    int row = 0;
    for (const LinkCase& link : linkCases) {
        const QString target = link.newWindow ? QStringLiteral(" target=\"_blank\"") : QString();
        const QString href = QString::fromUtf8(link.href).toHtmlEscaped();
        if (link.formButton)
            html += QStringLiteral("<form action=\"%1\" method=\"get\"%2><input type=\"submit\" value=\"%4\" "
                                   "style=\"%3\"></form>\n")
                        .arg(href, target, box(row), QString::fromUtf8(link.name));
        else
            html += QStringLiteral("<a href=\"%1\"%2 style=\"%3\">%4</a>\n")
                        .arg(href, target, box(row), QString::fromUtf8(link.name));
        ++row;
    }
    html += QStringLiteral("<a href=\"%1\" style=\"%2\">sentinel</a>").arg(sentinel, box(row));
    return html;
}

TEST_F(MailWebViewTest, ClickedLinksOpenThroughTheDesktopOnlyForTheirSchemes) {
    DesktopRecorder desktop;
    const QString sentinel = QStringLiteral("mailto:sentinel@example.com");
    ASSERT_TRUE(show(linkPage(sentinel)));
    const int loadsBefore = view->pageLoads();
    QWidget* surface = view->webView()->focusProxy();
    ASSERT_NE(surface, nullptr);
    const auto click = [&](int row) {
        QTest::mouseClick(surface, Qt::LeftButton, Qt::NoModifier, QPoint(60, 35 + row * 40));
    };

    int row = 0;
    for (const LinkCase& link : linkCases) {
        SCOPED_TRACE(link.name);
        desktop.opened.clear();
        click(row);
        if (link.opened) {
            EXPECT_TRUE(
                waitUntil([&] { return desktop.opened.contains(QString::fromUtf8(link.opened)); }, 10s))
                << desktop.opened.join(QLatin1Char(' ')).toStdString();
        } else {
            // A later click that does arrive shows the earlier one had its chance and did nothing.
            click(int(std::size(linkCases)));
            EXPECT_TRUE(waitUntil([&] { return desktop.opened.contains(sentinel); }, 10s));
            spinFor(200ms);
            EXPECT_EQ(desktop.opened.join(QLatin1Char(' ')).toStdString(), sentinel.toStdString());
        }
        EXPECT_EQ(view->webView()->url().toString(), HTMLMailWebView::pageURL);
        ++row;
    }
    EXPECT_EQ(view->pageLoads(), loadsBefore);
    EXPECT_TRUE(renderedHTML().contains(QLatin1String("sentinel")));
}

TEST_F(MailWebViewTest, FindStepsThroughMatchesWithoutReloading) {
    ASSERT_TRUE(
        show(QStringLiteral("<p>Quarterly report</p><p>the quarterly numbers</p><p>QUARTERLY close</p>")));
    const int loads = view->pageLoads();
    QSignalSpy results(view->webView()->page(), &QWebEnginePage::findTextFinished);
    const auto result = [&] { return results.last().first().value<QWebEngineFindTextResult>(); };

    view->setFindQuery(QStringLiteral("  quarterly\n"));
    view->setFindTrigger(1);
    ASSERT_TRUE(results.wait(10000));
    EXPECT_EQ(result().numberOfMatches(), 3);
    EXPECT_EQ(result().activeMatch(), 1);

    view->setFindTrigger(2);
    ASSERT_TRUE(results.wait(10000));
    EXPECT_EQ(result().activeMatch(), 2);

    view->setFindBackwards(true);
    view->setFindTrigger(3);
    ASSERT_TRUE(results.wait(10000));
    EXPECT_EQ(result().activeMatch(), 1);

    // Only spaces: the request is used up and nothing is searched, even once the query changes.
    const qsizetype answered = results.size();
    view->setFindQuery(QStringLiteral("   "));
    view->setFindTrigger(4);
    view->updateNow();
    view->setFindQuery(QStringLiteral("report"));
    view->updateNow();
    spinFor(300ms);
    EXPECT_EQ(results.size(), answered);

    view->setFindTrigger(5);
    ASSERT_TRUE(results.wait(10000));
    EXPECT_EQ(result().numberOfMatches(), 1);
    EXPECT_EQ(view->pageLoads(), loads);
}

TEST_F(MailWebViewTest, BodyLargerThanTwoMegabytesDisplaysToItsEnd) {
    QString html;
    const QString paragraph =
        QStringLiteral("<p>Line of a long newsletter with enough words to take some room, 0123456789.</p>\n");
    while (html.size() < 3 * 1024 * 1024)
        html += paragraph;
    html += QStringLiteral("<p>closing zebra marker</p>");
    ASSERT_TRUE(show(html));

    QSignalSpy results(view->webView()->page(), &QWebEnginePage::findTextFinished);
    view->setFindQuery(QStringLiteral("zebra marker"));
    view->setFindTrigger(1);
    ASSERT_TRUE(results.wait(20000));
    EXPECT_EQ(results.last().first().value<QWebEngineFindTextResult>().numberOfMatches(), 1);
}

TEST_F(MailWebViewTest, ALargeMessageOnDarkPaperDisplaysToItsEndAndFindsItsLastWords) {
    // A keyed body past the size that is assembled off the GUI thread and goes in by its opening.
    QString html = QStringLiteral("<table bgcolor=\"#ffffff\">");
    while (html.size() < 1024 * 1024)
        html += QStringLiteral("<tr><td>Row of a large newsletter with some words, 0123456789.</td></tr>\n");
    html += QStringLiteral("<tr><td>final walrus marker</td></tr></table>");
    view->setColorScheme(ColorScheme::dark);
    ASSERT_TRUE(show(html, false, QStringLiteral("large-message")));
    EXPECT_FALSE(view->usesDarkAppearance()); // a light-designed table stays on paper
    QSignalSpy results(view->webView()->page(), &QWebEnginePage::findTextFinished);
    view->setFindQuery(QStringLiteral("walrus marker"));
    view->setFindTrigger(1);
    ASSERT_TRUE(results.wait(20000));
    EXPECT_EQ(results.last().first().value<QWebEngineFindTextResult>().numberOfMatches(), 1);
}

TEST_F(MailWebViewTest, PageReloadsOnlyWhenAPartOfTheKeyChanges) {
    ASSERT_TRUE(show(QStringLiteral("<p>first body</p>"), false, QStringLiteral("message-1")));
    struct Change {
        const char* name;
        std::function<void(HTMLMailWebView&)> apply;
        bool reloads;
    };
    const Change changes[] = {
        {"dark scheme", [](HTMLMailWebView& v) { v.setColorScheme(ColorScheme::dark); }, true},
        {"font scale", [](HTMLMailWebView& v) { v.setFontScale(1.2); }, true},
        {"font scale within the same percent", [](HTMLMailWebView& v) { v.setFontScale(1.204); }, false},
        {"paper forced", [](HTMLMailWebView& v) { v.setForceLightPaper(true); }, true},
        {"paper forced off", [](HTMLMailWebView& v) { v.setForceLightPaper(false); }, true},
        {"remote content", [](HTMLMailWebView& v) { v.setAllowRemoteImages(true); }, true},
        {"quote collapsing", [](HTMLMailWebView& v) { v.setCollapseQuotedHistory(true); }, true},
        {"other text of the same UTF-8 length",
         [](HTMLMailWebView& v) { v.setHtmlContent(QStringLiteral("<p>other body</p>")); }, false},
        {"longer text", [](HTMLMailWebView& v) { v.setHtmlContent(QStringLiteral("<p>a longer body</p>")); },
         true},
        {"find request",
         [](HTMLMailWebView& v) {
             v.setFindQuery(QStringLiteral("body"));
             v.setFindTrigger(1);
         },
         false},
        {"another message", [](HTMLMailWebView& v) { v.setMessageKey(QStringLiteral("message-2")); }, true},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        const int before = view->pageLoads();
        change.apply(*view);
        view->updateNow();
        EXPECT_EQ(view->pageLoads() - before, change.reloads ? 1 : 0);
    }
}

TEST_F(MailWebViewTest, WithoutAKeyTheSamePageLoadsOnce) {
    ASSERT_TRUE(show(QStringLiteral("<p>compose preview</p>")));
    const int loads = view->pageLoads();
    view->setHtmlContent(QStringLiteral("<p>compose preview</p>"));
    view->updateNow();
    EXPECT_EQ(view->pageLoads(), loads);
    view->setHtmlContent(QStringLiteral("<p>compose preview!</p>"));
    view->updateNow();
    EXPECT_EQ(view->pageLoads(), loads + 1);
}

// Runs a script in the application's world of the page and returns its answer.
QVariant evaluate(HTMLMailWebView& view, const QString& script) {
    std::optional<QVariant> answer;
    view.webView()->page()->runJavaScript(script, QWebEngineScript::ApplicationWorld,
                                          [&answer](const QVariant& value) { answer = value; });
    waitUntil([&] { return answer.has_value(); });
    return answer.value_or(QVariant());
}

TEST_F(MailWebViewTest, EachNewBodyReplacesTheLastOneAndStartsAtTheTop) {
    QString first;
    for (int i = 0; i < 200; ++i)
        first += QStringLiteral("<p>first message, paragraph %1</p>\n").arg(i);
    ASSERT_TRUE(show(first, false, QStringLiteral("message-1")));
    ASSERT_GT(evaluate(*view, QStringLiteral("window.scrollTo(0, 900); window.scrollY")).toDouble(), 0);

    // Characters a script string has to escape arrive as they were.
    const QString text = QStringLiteral("second \"quoted\" back\\slash line\u2028separator tab\tend \U0001F600 </script> done");
    ASSERT_TRUE(show(QStringLiteral("<p id=\"second\">") + text.toHtmlEscaped() + QStringLiteral("</p>"), false,
                     QStringLiteral("message-2")));
    EXPECT_EQ(evaluate(*view, QStringLiteral("document.getElementById('second').textContent.length")).toInt(),
              text.size());
    EXPECT_TRUE(evaluate(*view, QStringLiteral("document.getElementById('second').textContent.indexOf('\\uD83D\\uDE00 </script>') > 0"))
                    .toBool());
    EXPECT_TRUE(evaluate(*view, QStringLiteral("document.getElementById('second').textContent.indexOf("
                                               "'\"quoted\" back\\\\slash line\\u2028separator tab\\tend') > 0"))
                    .toBool());
    const QString rendered = renderedHTML();
    EXPECT_FALSE(rendered.contains(QLatin1String("first message")));
    EXPECT_TRUE(rendered.contains(QLatin1String("Content-Security-Policy")));
    EXPECT_EQ(evaluate(*view, QStringLiteral("window.scrollY")).toDouble(), 0);
    EXPECT_EQ(view->webView()->url().toString(), HTMLMailWebView::pageURL);
}

TEST_F(MailWebViewTest, OfBodiesSetInARowOnlyTheLastOneFinishesAndStays) {
    ASSERT_TRUE(show(QStringLiteral("<p>opening body</p>"), false, QStringLiteral("message-0")));
    // A large first body goes in by its opening first; what comes of it must not outlive the second.
    QString large;
    while (large.size() < 400 * 1024)
        large += QStringLiteral("<p>filler of the large body, 0123456789</p>\n");
    const struct {
        const char* name;
        bool changePolicy;
        QString extra;
    } cases[] = {{"same policy", false, {}},
                 {"remote content switched on in between", true, {}},
                 {"a large body first", false, large}};
    int run = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const bool changePolicy = c.changePolicy;
        ++run;
        server.clear();
        QSignalSpy finished(view, &HTMLMailWebView::loadFinished);
        view->setMessageKey(QStringLiteral("message-a-%1").arg(run));
        view->setAllowRemoteImages(changePolicy);
        view->setHtmlContent(withServer(QStringLiteral("<p>body a</p><img src=\"ORIGIN/a.png\" width=\"4\" height=\"4\">")) + c.extra);
        view->updateNow();
        if (!c.extra.isEmpty())
            spinFor(20ms); // the opening is in the engine's hands
        view->setMessageKey(QStringLiteral("message-b-%1").arg(run));
        view->setAllowRemoteImages(false);
        view->setHtmlContent(QStringLiteral("<p>body b</p>"));
        view->updateNow();
        ASSERT_TRUE(finished.wait(20000));
        spinFor(500ms);
        EXPECT_EQ(finished.size(), 1);
        EXPECT_TRUE(finished.first().first().toBool());
        const QString rendered = renderedHTML();
        EXPECT_TRUE(rendered.contains(QLatin1String("body b")));
        EXPECT_FALSE(rendered.contains(QLatin1String("body a")));
        EXPECT_FALSE(rendered.contains(QLatin1String("filler")));
        EXPECT_EQ(server.connections(), 0);
    }
}

const char* const sampleMail = R"(<html><head><style>.note { color: #8e8e93; }</style></head><body>
<h2>Weekly project notes</h2>
<p>Hello Anna,</p>
<p>here is where we stand. The new <a href="https://example.com/board">planning board</a> is live,
and the export now keeps <code>cid:</code> images inline.</p>
<ul><li>Sync: IDLE reconnects after sleep</li><li>Store: snapshots in the background</li></ul>
<pre>make test
ctest --output-on-failure</pre>
<blockquote>Can we ship the reader on Friday?</blockquote>
<p class="note">Sent from the team room &mdash; 你好，世界 &middot; こんにちは</p>
<hr><p>Best,<br>Jonas</p>
</body></html>)";

const char* const newsletterMail = R"(<table width="100%" bgcolor="#f2f4f7" cellpadding="16"><tr><td>
<table width="520" bgcolor="#ffffff" cellpadding="20" style="margin:auto"><tr><td>
<h1 style="color:#0b5cad">Spring sale</h1><p>Tables with their own colours stay on white paper.</p>
</td></tr></table></td></tr></table>)";

void saveScreenshot(QWidget& widget, const QString& name) {
    const QString folder = QStringLiteral(TESSARY_BINARY_DIR "/screenshots/webview");
    QDir().mkpath(folder);
    ASSERT_TRUE(widget.grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png")));
}

TEST_F(MailWebViewTest, DarkPageKeepsItsOwnColoursForLinksCodeAndQuotes) {
    view->setColorScheme(ColorScheme::dark);
    ASSERT_TRUE(show(QStringLiteral("<p><a href=\"https://x.test/\">link</a> <code>c</code></p><pre>p</pre>"
                                    "<blockquote>q</blockquote>")));
    const auto computed = [&](const char* selector, const char* property) {
        return evaluate(*view, QStringLiteral("getComputedStyle(document.querySelector('%1')).%2")
                                   .arg(QLatin1String(selector), QLatin1String(property)))
            .toString();
    };
    EXPECT_EQ(computed("code", "backgroundColor"), QStringLiteral("rgba(255, 255, 255, 0.07)"));
    EXPECT_EQ(computed("pre", "backgroundColor"), QStringLiteral("rgba(255, 255, 255, 0.07)"));
    EXPECT_EQ(computed("a", "color"), QStringLiteral("rgb(90, 200, 250)"));
    EXPECT_EQ(computed("blockquote", "borderLeftColor"), QStringLiteral("rgb(72, 72, 74)"));
    EXPECT_EQ(computed("code", "color"), QStringLiteral("rgb(236, 236, 241)"));
}

// Widths of one line set in each family, measured in the page: a face is known by its metrics.
TEST_F(MailWebViewTest, MailAskingForArialOrHelveticaIsSetInASansSerifFace) {
    QWebEngineSettings* settings = view->webView()->page()->settings();
    EXPECT_EQ(settings->fontFamily(QWebEngineSettings::StandardFont),
              settings->fontFamily(QWebEngineSettings::SansSerifFont));
    // The metric-compatible faces come with the application's packages (fonts-liberation2).
    for (const char* family : {"Liberation Sans", "Liberation Serif"})
        EXPECT_TRUE(QFontDatabase::families().contains(QLatin1String(family))) << family;

    const char* families[] = {"NoSuchFamilyAnywhere", "sans-serif", "serif", "Arial", "Helvetica",
                              "Liberation Sans", "Times New Roman", "Liberation Serif"};
    QString html;
    for (const char* family : families)
        html += QStringLiteral("<div><span style=\"font-family: %1; font-size: 40px; font-kerning: none; "
                               "white-space: nowrap\">The quick brown fox jumps over the lazy dog 0123</span></div>")
                    .arg(QLatin1String(family));
    ASSERT_TRUE(show(html));
    const QVariantList widths =
        evaluate(*view, QStringLiteral("Array.from(document.querySelectorAll('span'), s => s.getBoundingClientRect().width)"))
            .toList();
    ASSERT_EQ(widths.size(), qsizetype(std::size(families)));
    const auto width = [&](const char* family) {
        const auto at = std::find_if(std::begin(families), std::end(families),
                                     [&](const char* f) { return qstrcmp(f, family) == 0; });
        return widths[at - std::begin(families)].toDouble();
    };
    QStringList measured;
    for (std::size_t i = 0; i < std::size(families); ++i)
        measured << QStringLiteral("%1 %2").arg(QLatin1String(families[i])).arg(widths[qsizetype(i)].toDouble());
    SCOPED_TRACE(measured.join(QStringLiteral(", ")).toStdString());
    EXPECT_NEAR(width("NoSuchFamilyAnywhere"), width("sans-serif"), 0.5);
    EXPECT_GT(std::abs(width("NoSuchFamilyAnywhere") - width("serif")), 4.0);
    EXPECT_NEAR(width("Arial"), width("Liberation Sans"), 0.5);
    EXPECT_NEAR(width("Helvetica"), width("Liberation Sans"), 0.5);
    EXPECT_NEAR(width("Times New Roman"), width("Liberation Serif"), 0.5);
    EXPECT_GT(std::abs(width("Arial") - width("Times New Roman")), 4.0);
}

TEST_F(MailWebViewTest, ScreenshotsOfARenderedMailInLightAndDark) {
    struct Shot {
        const char* name;
        const char* html;
        ColorScheme scheme;
        const char* background;
        std::optional<bool> paper;
    };
    // The sample's grey note is dark text without a background, which puts it on paper by itself:
    // its dark shot is the adaptive one, as the reader's switch gives it.
    const Shot shots[] = {
        {"light", sampleMail, ColorScheme::light, "#ffffff", std::nullopt},
        {"dark", sampleMail, ColorScheme::dark, "#1c1c1e", false},
        {"dark-paper", newsletterMail, ColorScheme::dark, "#1c1c1e", std::nullopt},
    };
    for (const Shot& shot : shots) {
        SCOPED_TRACE(shot.name);
        host.setStyleSheet(QStringLiteral("background: %1;").arg(QLatin1String(shot.background)));
        view->setColorScheme(shot.scheme);
        view->setForceLightPaper(shot.paper);
        ASSERT_TRUE(show(QString::fromUtf8(shot.html)));
        spinFor(500ms);
        saveScreenshot(host, QString::fromUtf8(shot.name));
    }
}

// A newsletter of one table whose first row is a magenta band: the band is the top of the mail.
QString newsletter(qsizetype characters) {
    QString html = QStringLiteral("<table width=\"100%\" bgcolor=\"#f5f5f7\" cellpadding=\"12\">"
                                  "<tr><td bgcolor=\"#ff00ff\" height=\"90\">Top of the newsletter</td></tr>\n");
    for (int row = 0; html.size() < characters; ++row)
        html += QStringLiteral("<tr><td style=\"border:1px solid #e5e5ea\"><h2>Update %1</h2><p>Our team shipped "
                               "<b>several</b> improvements, with <a href=\"https://example.com/n/%1\">notes</a>."
                               "</p><ul><li>Faster sync</li><li>Search</li></ul></td></tr>\n")
                    .arg(row);
    html += QStringLiteral("<tr><td>closing row</td></tr></table>");
    return html;
}

// The whole display as `import -window root` takes it (the X server's own pixels, the engine's
// surface included), kept under the build's artifacts.
QImage importedDisplay(const QString& name) {
    const QString path = keepArtifact(QImage(1, 1, QImage::Format_RGB32), name);
    QFile::remove(path);
    if (QProcess::execute(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), path}) != 0)
        return {};
    return QImage(path).convertToFormat(QImage::Format_RGB32);
}

double relativeLuminance(QRgb pixel) {
    const auto channel = [](int value) {
        const double c = value / 255.0;
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(pixel)) + 0.7152 * channel(qGreen(pixel)) + 0.0722 * channel(qBlue(pixel));
}

// The contrast of a text on the screen: between the area's most common colour (its background)
// and the colour farthest from it in luminance (the letters' strokes). The background's own
// luminance goes to `backgroundLuminanceOut`.
double textContrast(const QImage& image, const QRect& area, double* backgroundLuminanceOut = nullptr) {
    QHash<QRgb, int> counts;
    const QRect inside = area.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x) ++counts[image.pixel(x, y) & 0xffffff];
    QRgb background = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most) most = it.value(), background = it.key();
    const double backgroundLuminance = relativeLuminance(background);
    if (backgroundLuminanceOut) *backgroundLuminanceOut = backgroundLuminance;
    double farthest = backgroundLuminance;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        const double l = relativeLuminance(it.key());
        if (std::abs(l - backgroundLuminance) > std::abs(farthest - backgroundLuminance)) farthest = l;
    }
    return (std::max(farthest, backgroundLuminance) + 0.05) / (std::min(farthest, backgroundLuminance) + 0.05);
}

QVariant evaluateIn(QWebEnginePage& page, const QString& script) {
    std::optional<QVariant> answer;
    page.runJavaScript(script, QWebEngineScript::ApplicationWorld, [&answer](const QVariant& value) { answer = value; });
    waitUntil([&] { return answer.has_value(); }, 30s);
    return answer.value_or(QVariant());
}

// A large body on the display: the page's body and the height it is laid out to: what a finished page is.
struct Outcome {
    QString body;
    int height = 0;
};

Outcome outcomeOf(QWebEnginePage& page) {
    return {evaluateIn(page, QStringLiteral("document.body.innerHTML.trim()")).toString(),
            evaluateIn(page, QStringLiteral("document.documentElement.scrollHeight")).toInt()};
}

TEST_F(MailWebViewTest, TheTopOfALargeBodyIsOnScreenWhileTheRestIsStillComing) {
    ASSERT_TRUE(show(QStringLiteral("<p>the message shown before</p>"), false, QStringLiteral("before")));
    spinFor(300ms);
    ASSERT_EQ(markerPixels(grabDisplay(), viewArea()), 0);

    QSignalSpy opening(view, &HTMLMailWebView::openingShown);
    QSignalSpy finished(view, &HTMLMailWebView::loadFinished);
    view->setMessageKey(QStringLiteral("large"));
    view->setHtmlContent(newsletter(3 * 1024 * 1024));
    ASSERT_TRUE(waitUntil([&] { return opening.count() > 0 || finished.count() > 0; }, 60s));
    ASSERT_EQ(finished.count(), 0) << "the whole body finished before its top was shown";

    // The band shows while the engine still lays out the rest.
    QImage early;
    const bool bandShown = waitUntil([&] {
        early = grabDisplay();
        return markerPixels(early, viewArea()) > 0 || finished.count() > 0;
    }, 60s);
    keepArtifact(early, QStringLiteral("large-body-opening"));
    ASSERT_TRUE(bandShown);
    EXPECT_EQ(finished.count(), 0) << "the top of the body was first seen with the whole body in";
    EXPECT_GT(markerPixels(early, viewArea()), 900 * 60);

    ASSERT_TRUE(finished.wait(60000));
    EXPECT_EQ(opening.count(), 1);
    EXPECT_TRUE(evaluateIn(*view->webView()->page(), QStringLiteral("document.body.textContent.indexOf('closing row') > 0"))
                    .toBool());
}

TEST_F(MailWebViewTest, AFindAskedForWhileALargeBodyComesInFindsItsEnd) {
    ASSERT_TRUE(show(QStringLiteral("<p>the message shown before</p>"), false, QStringLiteral("before")));
    QSignalSpy opening(view, &HTMLMailWebView::openingShown);
    QSignalSpy finished(view, &HTMLMailWebView::loadFinished);
    QSignalSpy results(view->webView()->page(), &QWebEnginePage::findTextFinished);
    view->setMessageKey(QStringLiteral("large"));
    view->setHtmlContent(newsletter(1024 * 1024));
    ASSERT_TRUE(opening.wait(60000));
    ASSERT_EQ(finished.count(), 0);
    view->setFindQuery(QStringLiteral("closing row"));
    view->setFindTrigger(1);
    view->updateNow();
    ASSERT_TRUE(waitUntil([&] { return results.count() > 0; }, 60s));
    EXPECT_EQ(finished.count(), 1) << "the find ran before the whole body was in";
    EXPECT_EQ(results.first().first().value<QWebEngineFindTextResult>().numberOfMatches(), 1);
}

TEST_F(MailWebViewTest, ALargeBodyEndsAsThePageItsWholeBodyMakesInOnePiece) {
    const QString html = newsletter(600 * 1024);
    ASSERT_TRUE(show(QStringLiteral("<p>the message shown before</p>"), false, QStringLiteral("before")));
    ASSERT_TRUE(show(html, false, QStringLiteral("large")));
    QWebEnginePage& page = *view->webView()->page();
    const Outcome byPieces = outcomeOf(page);
    displayShowingTheBand();
    spinFor(500ms);
    QImage piecesShot = grabDisplay();
    keepArtifact(piecesShot, QStringLiteral("large-body-by-pieces"));

    // The page's rules and scheme are the ones the whole page would be made with.
    HTMLMailWebView::Inputs inputs;
    inputs.htmlContent = html;
    const HTMLMailWebView::PageParts parts = HTMLMailWebView::buildPageParts(inputs);
    EXPECT_EQ(evaluateIn(page, QStringLiteral("document.head.querySelector('style').textContent")).toString(), parts.rules);
    EXPECT_EQ(evaluateIn(page, QStringLiteral("document.head.querySelector('meta[name=\"color-scheme\"]').content")).toString(),
              parts.colorScheme);

    // The same body put into the page in one piece, as a small body goes in.
    QString onePiece = QStringLiteral("document.body.innerHTML = ");
    HTMLMailWebView::appendScriptString(onePiece, parts.body);
    onePiece += QStringLiteral("; window.scrollTo(0, 0); document.body.offsetHeight > 0");
    ASSERT_TRUE(evaluateIn(page, onePiece).toBool());
    const Outcome inOnePiece = outcomeOf(page);
    spinFor(500ms);
    const QImage onePieceShot = displayShowingTheBand();
    keepArtifact(onePieceShot, QStringLiteral("large-body-in-one-piece"));

    EXPECT_GT(byPieces.height, 20000);
    EXPECT_EQ(byPieces.height, inOnePiece.height);
    EXPECT_TRUE(byPieces.body == inOnePiece.body);
    EXPECT_GT(markerPixels(piecesShot, viewArea()), 900 * 60);
    EXPECT_EQ(differingPixels(piecesShot, onePieceShot, viewArea()), 0);
}

TEST_F(MailWebViewTest, TheOpeningOfALargeBodyInAShownPageWaitsNotForTheWholeBodysAssembly) {
    ASSERT_TRUE(show(QStringLiteral("<p>the message shown before</p>"), false, QStringLiteral("before")));
    const QString html = newsletter(12 * 1024 * 1024);
    QSignalSpy opening(view, &HTMLMailWebView::openingShown);
    QSignalSpy finished(view, &HTMLMailWebView::loadFinished);
    QElapsedTimer sinceSet;
    sinceSet.start();
    view->setMessageKey(QStringLiteral("large"));
    view->setHtmlContent(html);
    view->updateNow();
    ASSERT_TRUE(waitUntil([&] { return opening.count() > 0 || finished.count() > 0; }, 60s));
    const qint64 toOpening = sinceSet.elapsed();
    ASSERT_EQ(finished.count(), 0);
    EXPECT_TRUE(evaluateIn(*view->webView()->page(),
                           QStringLiteral("document.body.textContent.indexOf('Top of the newsletter') >= 0"))
                    .toBool());

    // The assembly the whole body needs, timed alone: the opening came in well under the time it takes.
    HTMLMailWebView::Inputs inputs;
    inputs.htmlContent = html;
    QElapsedTimer assembly;
    assembly.start();
    const HTMLMailWebView::PageParts parts = HTMLMailWebView::buildPageParts(inputs);
    const qint64 assemblyTook = assembly.elapsed();
    ASSERT_GT(parts.body.size(), 12 * 1000 * 1000);
    EXPECT_LT(toOpening * 2, assemblyTook);
}

TEST_F(MailWebViewTest, AReleasedBodyLeavesThePageAndTheSameInputsShowItAgain) {
    for (const QString& key : {QStringLiteral("kept"), QString()}) {
        SCOPED_TRACE(key.toStdString());
        const QString body = QStringLiteral("<p>the body %1</p>").arg(key);
        ASSERT_TRUE(show(QStringLiteral("<p>another body</p>"), false, QStringLiteral("other")));
        ASSERT_TRUE(show(body, false, key));
        QSignalSpy finished(view, &HTMLMailWebView::loadFinished);
        QSignalSpy opening(view, &HTMLMailWebView::openingShown);
        view->releaseBody();
        EXPECT_TRUE(waitUntil([&] {
            return evaluate(*view, QStringLiteral("document.body.textContent")).toString().isEmpty();
        }));
        EXPECT_EQ(finished.count(), 0);
        EXPECT_EQ(opening.count(), 0);
        // Nothing changed in the inputs, and still the body comes back.
        view->updateNow();
        ASSERT_TRUE(finished.wait(20000));
        EXPECT_TRUE(
            evaluate(*view, QStringLiteral("document.body.textContent.indexOf('the body') >= 0")).toBool());
    }
}

TEST_F(MailWebViewTest, AHostsOpeningGoesOnlyIntoAPageOfItsRemoteChoiceAndTheWholeBodyFollowsIt) {
    QString whole = QStringLiteral("<p>opening words</p>");
    while (whole.size() < 400 * 1024)
        whole += QStringLiteral("<p>filler of the large body, 0123456789</p>\n");
    whole += QStringLiteral("<p>closing words</p>");
    ASSERT_TRUE(show(QStringLiteral("<p>the message shown before</p>"), true, QStringLiteral("before")));
    QSignalSpy opening(view, &HTMLMailWebView::openingShown);
    QSignalSpy finished(view, &HTMLMailWebView::loadFinished);
    // The page lets remote content in: an opening that must not is not put there.
    EXPECT_FALSE(view->showOpening(QStringLiteral("<p>opening words</p>"), false));
    spinFor(300ms);
    EXPECT_EQ(opening.count(), 0);
    EXPECT_TRUE(
        evaluate(*view, QStringLiteral("document.body.textContent.indexOf('shown before') >= 0")).toBool());

    ASSERT_TRUE(view->showOpening(QStringLiteral("<p>opening words</p>"), true));
    ASSERT_TRUE(opening.wait(20000));
    EXPECT_EQ(finished.count(), 0);
    EXPECT_EQ(evaluate(*view, QStringLiteral("document.body.textContent.trim()")).toString(),
              QStringLiteral("opening words"));
    view->setMessageKey(QStringLiteral("large"));
    view->setHtmlContent(whole);
    ASSERT_TRUE(finished.wait(30000));
    EXPECT_TRUE(
        evaluate(*view, QStringLiteral("document.body.textContent.indexOf('closing words') > 0")).toBool());
    EXPECT_EQ(opening.count(), 1);
    EXPECT_EQ(finished.count(), 1);
}

// A large body coloured green where the newsletter is magenta, with a rule of its own that would
// paint every cell green.
QString greenNewsletter(qsizetype characters) {
    return QStringLiteral("<style>td { background: #00ff00 !important; }</style>") +
           newsletter(characters).replace(QLatin1String("#ff00ff"), QLatin1String("#00ff00"));
}

// The engine's time to take a large body out of the page, measured in the page itself.
double teardownMilliseconds(HTMLMailWebView& view) {
    return evaluate(view,
                    QStringLiteral("(function () { var t = performance.now(); document.body.textContent = '';"
                                   " document.body.offsetHeight; return performance.now() - t; })()"))
        .toDouble();
}

TEST_F(MailWebViewTest, TheBodyAfterALargeOneIsOnScreenBeforeTheLargeOneIsTakenApart) {
    const qsizetype large = 4 * 1024 * 1024;
    // What taking such a body out costs the engine, to compare with.
    ASSERT_TRUE(show(greenNewsletter(large), false, QStringLiteral("measured")));
    double teardown = teardownMilliseconds(*view);
    ASSERT_GT(teardown, 0);

    struct Case {
        const char* name;
        QString next;
        bool releasedFirst;
    };
    const Case cases[] = {
        {"a large body", newsletter(large), false},
        {"a small body", newsletter(20 * 1024), false},
        {"a small body after the large one is released", newsletter(20 * 1024), true},
    };
    int round = 0;
    for (const Case& next : cases) {
        SCOPED_TRACE(next.name);
        // The time to the next body's first screenful after `before`.
        QString openingCell;
        int openingHeight = 0;
        // What the page changed first once the next body was set: its new content, or the old
        // body's (taken apart, or taken out of the page).
        QString firstChange;
        QSignalSpy opening(view, &HTMLMailWebView::openingShown);
        QSignalSpy finished(view, &HTMLMailWebView::loadFinished);
        const auto toOpeningAfter = [&](const QString& before) -> qint64 {
            ++round;
            if (!show(before, false, QStringLiteral("before %1").arg(round)))
                return -1;
            // The page's frame after its layout is the engine's work too: it is on screen first.
            if (before.contains(QLatin1String("#00ff00")) &&
                greenPixels(displayShowingTheBand(greenPixels), viewArea()) < 900 * 60)
                return -1;
            spinFor(300ms);
            // Whatever the engine still does for the page before (collecting its garbage) is done.
            evaluate(*view, QStringLiteral("1"));
            evaluate(*view,
                     QStringLiteral(
                         "(function () {\n"
                         "  var old = document.body, seen = window.firstChanges = [];\n"
                         "  new MutationObserver(function (records) {\n"
                         "    records.forEach(function (r) {\n"
                         "      var out = Array.prototype.indexOf.call(r.removedNodes, old) >= 0;\n"
                         "      if (out || (old.contains(r.target) && r.removedNodes.length))\n"
                         "        seen.push('old body');\n"
                         "      else if (r.target !== document.documentElement && r.addedNodes.length)\n"
                         "        seen.push('new content');\n"
                         "    });\n"
                         "  }).observe(document.documentElement, {childList: true, subtree: true});\n"
                         "  return true;\n"
                         "})()"));
            opening.clear();
            finished.clear();
            QElapsedTimer sinceSet;
            sinceSet.start();
            if (next.releasedFirst)
                view->releaseBody();
            view->setMessageKey(QStringLiteral("next %1").arg(round));
            view->setHtmlContent(next.next);
            view->updateNow();
            if (!waitUntil([&] { return opening.count() > 0; }, 60s))
                return -1;
            const qint64 elapsed = sinceSet.elapsed();
            // The page as the opening left it, before anything else the view sends.
            if (before.contains(QLatin1String("#00ff00"))) {
                openingCell =
                    evaluate(
                        *view,
                        QStringLiteral("getComputedStyle(document.body.querySelector('td')).backgroundColor"))
                        .toString();
                openingHeight =
                    evaluate(*view, QStringLiteral("document.documentElement.scrollHeight")).toInt();
                firstChange =
                    evaluate(*view, QStringLiteral("(window.firstChanges || ['no page'])[0]")).toString();
            }
            return elapsed;
        };
        // A try that came late (-1: the page before, or the opening, did not show in time) is
        // left out and made again; the untimed checks below read the last try that was timed.
        const auto timedTry = [&](const QString& before) -> qint64 {
            qint64 took = -1;
            for (int attempt = 0; attempt < 3 && took < 0; ++attempt) {
                took = toOpeningAfter(before);
                if (!waitUntil([&] { return finished.count() > 0; }, 60s))
                    return -1;
            }
            return took;
        };
        qint64 afterSmall = timedTry(QStringLiteral("<p>a small body</p>"));
        // The better of two tries: a busy machine slows one now and then, the old way slows both.
        qint64 afterLarge = timedTry(greenNewsletter(large));
        if (const qint64 again = timedTry(greenNewsletter(large)); again >= 0)
            afterLarge = afterLarge < 0 ? again : std::min(afterLarge, again);
        ASSERT_GE(afterSmall, 0);
        ASSERT_GE(afterLarge, 0);

        // The large body is left alone until the next one is in: without a change of its own, it
        // costs the next opening nothing.
        if (!next.releasedFirst) {
            EXPECT_EQ(firstChange.toStdString(), "new content");
        }
        // Nothing of the old body shows or makes the page longer, and its rules are gone with it.
        EXPECT_EQ(openingCell.toStdString(), "rgb(255, 0, 255)");
        EXPECT_GT(openingHeight, 0);
        EXPECT_LT(openingHeight, 200000);
        spinFor(100ms);
        const QImage shot = displayShowingTheBand();
        keepArtifact(shot, QStringLiteral("after-a-large-body-%1").arg(round));
        EXPECT_GT(markerPixels(shot, viewArea()), 900 * 60);
        EXPECT_EQ(greenPixels(shot, viewArea()), 0);

        // Once the new body is in, the old one leaves the page.
        ASSERT_TRUE(waitUntil([&] { return finished.count() > 0; }, 60s));
        EXPECT_TRUE(waitUntil([&] {
            return evaluate(*view, QStringLiteral("document.querySelectorAll('body').length")).toInt() == 1;
        }, 20s));
        EXPECT_TRUE(
            evaluate(*view, QStringLiteral("document.body.textContent.indexOf('closing row') > 0")).toBool());
        EXPECT_EQ(greenPixels(grabDisplay(), viewArea()), 0);

        // The teardown measured again, as busy as the machine is now.
        ASSERT_TRUE(show(greenNewsletter(large), false, QStringLiteral("measured %1").arg(round)));
        teardown = std::max(teardown, teardownMilliseconds(*view));
        // Other work on the machine slows a measure now and then; the old way was slow every time.
        for (int again = 0; again < 2 && (afterLarge - afterSmall) * 2 >= teardown; ++again) {
            const qint64 small = toOpeningAfter(QStringLiteral("<p>a small body</p>"));
            ASSERT_TRUE(waitUntil([&] { return finished.count() > 0; }, 60s));
            const qint64 largeAgain = toOpeningAfter(greenNewsletter(large));
            ASSERT_TRUE(waitUntil([&] { return finished.count() > 0; }, 60s));
            if (small >= 0 && largeAgain >= 0 && largeAgain - small < afterLarge - afterSmall) {
                afterSmall = small;
                afterLarge = largeAgain;
            }
            ASSERT_TRUE(show(greenNewsletter(large), false, QStringLiteral("measured again %1").arg(round)));
            teardown = std::max(teardown, teardownMilliseconds(*view));
        }
        EXPECT_LT((afterLarge - afterSmall) * 2, teardown)
            << "after a small body " << afterSmall << " ms, after a large one " << afterLarge
            << " ms, teardown " << teardown << " ms";
    }
}

// The engine's walk over a freshly laid-out body for the frame that paints it first (the paint
// properties of every box), measured in the page itself: a hit test needs that walk done.
double paintWalkMilliseconds(HTMLMailWebView& view, const QString& body) {
    QString script = QStringLiteral("(function () { document.body.innerHTML = ");
    HTMLMailWebView::appendScriptString(script, body);
    script += QStringLiteral("; document.body.offsetHeight; var t = performance.now();"
                             " document.elementFromPoint(0, 0); return performance.now() - t; })()");
    return evaluate(view, script).toDouble();
}

TEST_F(MailWebViewTest, TheBodySetAsALargeOneFinishesWaitsNotForTheLargeOnesFirstFrame) {
    const QString large = newsletter(2 * 1024 * 1024);
    ASSERT_TRUE(show(QStringLiteral("<p>the message shown before</p>"), false, QStringLiteral("before")));
    int round = 0;
    // From the next large body set to its opening on screen, after a large body that finished: set
    // as it finishes (as a reader moving on does), or once the engine has long painted it.
    const auto toNextOpening = [&](bool asItFinishes) -> qint64 {
        ++round;
        QElapsedTimer sinceSet;
        qint64 openingAt = -1;
        int finishes = 0;
        const auto setNext = [&] {
            sinceSet.start();
            view->setMessageKey(QStringLiteral("next %1").arg(round));
            view->setHtmlContent(large);
        };
        const QMetaObject::Connection onFinish =
            QObject::connect(view, &HTMLMailWebView::loadFinished, view, [&](bool) {
                if (++finishes == 1 && asItFinishes)
                    setNext();
            });
        const QMetaObject::Connection onOpening =
            QObject::connect(view, &HTMLMailWebView::openingShown, view, [&] {
                if (sinceSet.isValid() && openingAt < 0)
                    openingAt = sinceSet.elapsed();
            });
        view->setMessageKey(QStringLiteral("large %1").arg(round));
        view->setHtmlContent(large);
        bool ok = waitUntil([&] { return finishes > 0; }, 60s);
        if (ok && !asItFinishes) {
            spinFor(800ms);
            evaluate(*view, QStringLiteral("1"));
            setNext();
        }
        ok = ok && waitUntil([&] { return finishes > 1; }, 60s);
        QObject::disconnect(onFinish);
        QObject::disconnect(onOpening);
        return ok ? openingAt : -1;
    };
    // The better of two tries each: a busy machine slows one now and then, the old way slows both.
    qint64 later = -1, asFinished = -1;
    const auto measure = [&] {
        for (const bool asItFinishes : {false, true}) {
            const qint64 took = toNextOpening(asItFinishes);
            qint64& kept = asItFinishes ? asFinished : later;
            if (took >= 0 && (kept < 0 || took < kept))
                kept = took;
        }
    };
    measure();
    measure();
    double walk = paintWalkMilliseconds(*view, large);
    // The engine now and then collects the last bodies' garbage in the opening, which the time
    // given to it later hides: tried again while it looks held up. The old way waited every time.
    for (int again = 0; again < 3 && double(asFinished - later) * 2 >= walk; ++again) {
        measure();
        walk = std::max(walk, paintWalkMilliseconds(*view, large));
    }
    ASSERT_GE(later, 0);
    ASSERT_GE(asFinished, 0);
    ASSERT_GT(walk, 0);
    EXPECT_LT(double(asFinished - later) * 2, walk)
        << "set as the large body finished " << asFinished << " ms, set later " << later
        << " ms, the large body's paint walk " << walk << " ms";
}

} // namespace
} // namespace tessary

#include "HTMLMailWebViewTests.moc"

namespace tessary {
namespace {

// A mail on light paper first, in the dark appearance: the mails after it are drawn as if it had
// never been there. A colourless mail reads light on the dark window, and the 2 MB newsletter
// looks as it does in a page that never showed anything else (no row drawn over another).
TEST_F(MailWebViewTest, MailsAfterALightPaperMailAreDrawnAsIfItHadNotBeenThere) {
    host.setStyleSheet(QStringLiteral("background: #1c1c1e;"));
    view->setColorScheme(ColorScheme::dark);
    ASSERT_TRUE(show(QString::fromUtf8(newsletterMail), false, QStringLiteral("paper")));
    spinFor(500ms);
    const QImage paper = importedDisplay(QStringLiteral("webview-after-paper-1-paper"));
    EXPECT_GT(textContrast(paper, viewArea().adjusted(20, 20, -20, -20)), 1.5);

    ASSERT_TRUE(show(QStringLiteral("<p style=\"font-size:30px\">Minutes of the Tuesday meeting, no colours of "
                                    "their own.</p><p style=\"font-size:30px\">Light letters on the dark window.</p>"),
                     false, QStringLiteral("colourless")));
    EXPECT_TRUE(view->usesDarkAppearance());
    double contrast = 0, background = 1;
    QImage colourless;
    // The engine paints some frames after the load: light letters on the dark window.
    waitUntil([&] {
        colourless = importedDisplay(QStringLiteral("webview-after-paper-2-colourless-dark"));
        contrast = textContrast(colourless, viewArea().adjusted(8, 8, -8, -200), &background);
        return contrast >= 4.5 && background < 0.05;
    }, 10s);
    EXPECT_GE(contrast, 4.5);
    EXPECT_LT(background, 0.05) << "the text is not on the dark window";
    // The window's dark colour shows through the page.
    const QRect area = viewArea();
    const QRgb corner = colourless.pixel(area.right() - 30, area.bottom() - 30);
    EXPECT_LT(relativeLuminance(corner), 0.05) << std::hex << corner;

    ASSERT_TRUE(show(newsletter(2 * 1024 * 1024), false, QStringLiteral("large")));
    spinFor(1500ms);
    const QImage afterOthers = displayShowingTheBand();
    keepArtifact(afterOthers, QStringLiteral("webview-after-paper-3-newsletter"));

    // The same newsletter as the first mail of a new view, in the same place.
    delete view;
    view = new HTMLMailWebView(&host);
    host.layout()->addWidget(view);
    view->setColorScheme(ColorScheme::dark);
    ASSERT_TRUE(show(newsletter(2 * 1024 * 1024), false, QStringLiteral("large")));
    spinFor(1500ms);
    const QImage first = displayShowingTheBand();
    keepArtifact(first, QStringLiteral("webview-after-paper-4-newsletter-first"));
    const QRect compared = viewArea().adjusted(0, 0, -16, 0); // without the scroll bar
    const int differing = differingPixels(afterOthers, first, compared, 24);
    EXPECT_LT(differing, compared.width() * compared.height() / 100)
        << "of " << compared.width() * compared.height() << " pixels";
}

} // namespace
} // namespace tessary
