// The mail web view: page assembly, the page's own URL scheme, the remote-load interceptor and the
// navigation policy.
#include "Views/DesignSystem/HTMLMailWebView.h"

#include "Content/HTMLNavigationTags.h"
#include "MIME/QuotedEmailHTMLBuilder.h"
#include "Views/DesignSystem/LightPaperRule.h"

#include <QBuffer>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QMenu>
#include <QFutureWatcher>
#include <QPointer>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>
#include <QWebEngineView>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tessary {

namespace {

constexpr const char* pageScheme = "tessary-mail";
// A host under the reserved .invalid domain: the page is only ever served by our scheme handler.
constexpr const char* pageAddress = "tessary-mail://message.invalid/";

constexpr double minimumFontScale = 0.85;
constexpr double maximumFontScale = 1.35;
constexpr double baseFontPixels = 14.5;

// A body longer than this (in characters) shows its opening first, of about this length, and
// waits this long for the opening's frame before the whole body goes in.
constexpr qsizetype largeBodyCharacters = 256 * 1024;
constexpr qsizetype openingCharacters = 48 * 1024;
constexpr int openingPaintMilliseconds = 40;

constexpr const char* remoteAllowedPolicy = "default-src 'none'; img-src * data: blob: cid:; style-src * "
                                            "'unsafe-inline'; font-src * data:; media-src * data:;";
constexpr const char* remoteBlockedPolicy =
    "default-src 'none'; img-src data: blob: cid:; style-src 'unsafe-inline';";

constexpr const char* rootRules =
    "html, body { margin: 0; font-family: -apple-system, BlinkMacSystemFont, \"SF Pro Text\", \"PingFang "
    "SC\", "
    "\"Helvetica Neue\", sans-serif; font-size: %1px; line-height: 1.72; letter-spacing: 0.01em; word-wrap: "
    "break-word; overflow-wrap: break-word; -webkit-font-smoothing: antialiased; }\n";

// The paper is the body's inset shadow, never the document's background: every later body goes
// into this same page by script, and once the document's own background has been opaque the
// engine keeps drawing the page as an opaque one (a colourless dark mail then reads light grey on
// white, and a large body's opening stays painted under its whole body). The spread covers the
// body, which is never wider than the view.
constexpr const char* paperRules =
    "html, body { background: transparent; color: #1d1d1f; }\n"
    "body { box-shadow: inset 0 0 0 100vmax #ffffff; border-radius: 10px; padding: 16px 18px 28px 18px; "
    "min-height: 100vh; box-sizing: border-box; }\n";
constexpr const char* darkRules =
    "html, body { background: transparent; color: #ececf1; padding: 8px 4px 32px 4px; }\n"
    "a { color: #5ac8fa; }\n"
    "blockquote:not(.tessary-quoted-body) { border-left-color: #48484a; }\n"
    "code, pre { background: rgba(255,255,255,0.07); }\n"
    "hr { border-color: rgba(255,255,255,0.12); }\n";
constexpr const char* lightRules =
    "html, body { background: transparent; color: #1d1d1f; padding: 8px 4px 32px 4px; }\n";

// The engine draws classic scroll bars here, where the desktop's own views float a thin one over
// the content: a thin, rounded grey thumb, readable on light and dark pages, on a clear track.
constexpr const char* scrollBarRules =
    "::-webkit-scrollbar { width: 10px; height: 10px; background: transparent; }\n"
    "::-webkit-scrollbar-thumb { background-color: rgba(128, 128, 128, 0.42); "
    "border-radius: 5px; border: 2px solid transparent; background-clip: content-box; }\n"
    "::-webkit-scrollbar-thumb:hover { background-color: rgba(128, 128, 128, 0.62); }\n"
    "::-webkit-scrollbar-corner, ::-webkit-scrollbar-track { background: transparent; }\n";

constexpr const char* sharedRules =
    "p { margin: 0 0 12px 0; }\n"
    "h1, h2, h3, h4 { font-weight: 600; margin: 16px 0 8px 0; line-height: 1.35; }\n"
    "a { color: #007aff; text-decoration: none; }\n"
    "a:hover { text-decoration: underline; }\n"
    "img { max-width: 100%; height: auto; }\n"
    "ul, ol { padding-left: 20px; margin: 8px 0 14px 0; }\n"
    "li { margin-bottom: 5px; }\n"
    "code { font-family: ui-monospace, SFMono-Regular, Menlo, monospace; font-size: 12.5px; background: "
    "rgba(0,0,0,0.05); padding: 2px 5px; border-radius: 4px; }\n"
    "pre { font-family: ui-monospace, SFMono-Regular, Menlo, monospace; font-size: 12.5px; background: "
    "rgba(0,0,0,0.04); padding: 12px 14px; border-radius: 8px; overflow-x: auto; }\n"
    "blockquote { margin: 10px 0; padding: 2px 0 2px 12px; border-left: 3px solid #d1d1d6; }\n"
    ".tessary-quoted-body { background: transparent !important; color: inherit; }\n";

constexpr const char* quoteHidingRule =
    ".gmail_quote, .gmail_attr, .yahoo_quoted, #divRplyFwdMsg, #appendonsend, .tessary-quoted-body, "
    "blockquote[type=\"cite\"], blockquote { display: none !important; }\n";

constexpr const char* tableRule = "table { max-width: 100%; }\n";

// Puts an empty body element in front of `body`, which is hidden and keeps its layout, and makes
// `body` the new one (see bodyScript).
constexpr const char* bodyHidingScript =
    "  var sheets = body.querySelectorAll('style, link');\n"
    "  for (var i = 0; i < sheets.length; ++i)\n"
    "    if (sheets[i].sheet) sheets[i].sheet.disabled = true;\n"
    "  body.style.cssText = 'position: fixed !important; top: 0 !important; left: 0 !important; "
    "visibility: hidden !important; content-visibility: hidden !important; pointer-events: none "
    "!important';\n"
    "  body.setAttribute('aria-hidden', 'true');\n"
    "  var fresh = document.createElement('body');\n"
    "  body.parentNode.insertBefore(fresh, body);\n"
    "  body = fresh;\n";

// "//host/x" would otherwise resolve against the page's own scheme.
QString withProtocolRelativeLinksMadeHTTPS(QString html) {
    static const std::pair<const char*, const char*> rewrites[] = {
        {"src=\"//", "src=\"https://"},
        {"src='//", "src='https://"},
        {"href=\"//", "href=\"https://"},
        {"url(//", "url(https://"},
    };
    for (const auto& [from, to] : rewrites)
        html.replace(QLatin1String(from), QLatin1String(to), Qt::CaseInsensitive);
    return html;
}

QString fontSizeText(double scale) {
    const double pixels = std::clamp(scale, minimumFontScale, maximumFontScale) * baseFontPixels;
    return QString::asprintf("%.1f", pixels);
}

QString embeddableBody(const QString& html) {
    return QString::fromStdString(
        HTMLNavigationTags::removeRefreshAndBase(QuotedEmailHTMLBuilder::extractEmbeddableHTML(html.toStdString())));
}

bool isPageAddress(const QUrl& url) {
    return url.toString(QUrl::FullyEncoded) == HTMLMailWebView::pageURL;
}

// Opens a clicked link through the desktop when its scheme is one we hand out.
void openClickedLink(const QUrl& url) {
    if (!url.isValid() || url.scheme().isEmpty())
        return;
    if (HTMLMailWebView::isExternalLinkScheme(url.scheme()))
        QDesktopServices::openUrl(url);
}

void registerSchemeAtStartup() {
    HTMLMailWebView::registerPageScheme();
}

} // namespace

// Runs when the application object is created, before any web engine object can exist.
Q_COREAPP_STARTUP_FUNCTION(registerSchemeAtStartup)

// Serves the current page at the page address and nothing else.
class MailPageSchemeHandler : public QWebEngineUrlSchemeHandler {
public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;

    void setPage(QByteArray page) { m_page = std::move(page); }

    void requestStarted(QWebEngineUrlRequestJob* job) override {
        if (job->requestMethod() != "GET" || !isPageAddress(job->requestUrl())) {
            job->fail(QWebEngineUrlRequestJob::UrlNotFound);
            return;
        }
        auto* buffer = new QBuffer(job);
        buffer->setData(m_page);
        buffer->open(QIODevice::ReadOnly);
        job->reply(QByteArrayLiteral("text/html"), buffer);
    }

private:
    QByteArray m_page;
};

// Every request of the page passes here: while remote content is off only the page itself and
// inline data load; local files never do.
class MailPageInterceptor : public QWebEngineUrlRequestInterceptor {
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;

    void setAllowRemote(bool allow) { m_allowRemote.store(allow); }

    void interceptRequest(QWebEngineUrlRequestInfo& info) override {
        const QUrl url = info.requestUrl();
        const QString scheme = url.scheme().toLower();
        bool allowed = false;
        if (scheme == QLatin1String(pageScheme))
            allowed = isPageAddress(url);
        else if (scheme == QLatin1String("data") || scheme == QLatin1String("blob") ||
                 scheme == QLatin1String("about"))
            allowed = true;
        else if (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
            allowed = m_allowRemote.load();
        info.block(!allowed);
    }

private:
    std::atomic<bool> m_allowRemote{false};
};

namespace {

// A link opened "in a new window" (target=_blank, a middle click) arrives as a page of its own:
// its first navigation is the clicked link, which gets the same treatment as one in the view. A
// form sent to a new window is dropped like any other submission.
class LinkCatcherPage : public QWebEnginePage {
public:
    using QWebEnginePage::QWebEnginePage;

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool) override {
        if (!m_handled) {
            m_handled = true;
            if (type == NavigationTypeLinkClicked)
                openClickedLink(url);
            deleteLater();
        }
        return false;
    }

private:
    bool m_handled = false;
};

class MailPage : public QWebEnginePage {
public:
    using QWebEnginePage::QWebEnginePage;

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool) override {
        switch (type) {
        case NavigationTypeLinkClicked:
            openClickedLink(url);
            return false;
        case NavigationTypeTyped:
        case NavigationTypeOther:
            return isPageAddress(url) || url.toString() == QLatin1String("about:blank");
        default:
            return false;
        }
    }

    // Every blocked image would otherwise print a policy message on the terminal.
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString&, int,
                                  const QString&) override {}

    QWebEnginePage* createWindow(WebWindowType) override {
        auto* catcher = new LinkCatcherPage(profile(), this);
        return catcher;
    }
};

// Only the actions that read the page: no reload, navigation or page source.
class MailWebEngineView : public QWebEngineView {
public:
    using QWebEngineView::QWebEngineView;

protected:
    void contextMenuEvent(QContextMenuEvent* event) override {
        QMenu menu(this);
        for (const QWebEnginePage::WebAction action :
             {QWebEnginePage::Copy, QWebEnginePage::CopyLinkToClipboard, QWebEnginePage::SelectAll}) {
            QAction* item = pageAction(action);
            if (item && item->isEnabled())
                menu.addAction(item);
        }
        if (!menu.isEmpty())
            menu.exec(event->globalPos());
    }
};

// How the engine runs for mail, set as its first page is made.
// - Its pages are composed in software, and nothing in the program draws through OpenGL. A mail
//   page is a still document that the engine rasterises on the processor either way; composing it
//   through OpenGL would load the GL driver into the program (about 60 MB here, where the driver is
//   a software rasteriser) and make the window anew to draw through it, for the same picture. Qt's
//   xcb platform reads its variable when OpenGL is first asked for, which the engine does as it
//   starts (whether its GPU thread may use OpenGL): with none, the driver is never loaded.
// - No helper process kept for unsandboxed children: the usual ones, the GPU and network
//   services, run inside the program, and it would sit there for nothing (a rare other child is
//   started directly). The renderers still come from their sandboxed helper.
// - The renderers' script engine without its compilers: a mail page runs no script of its own,
//   and the view's few scripts (a body put in, a question about the layout) run as well
//   interpreted. Without a JIT a renderer neither loads the compilers nor keeps executable memory
//   of its own (2-3 MB a renderer), and a mail's content finds no compiler to aim at.
// All go through the environment, which the engine reads while its first page is made; the
// variables are put back afterwards, so that what the program starts (a browser for a link, a
// viewer for an attachment) gets the user's own.
class EngineSettings {
public:
    EngineSettings() {
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        if (qEnvironmentVariableIsEmpty(glIntegration))
            set(glIntegration, "none");
        QByteArray flags = qgetenv(engineFlags);
        const QByteArray before = flags;
        if (!flags.contains(noUnsandboxedHelper))
            flags += QByteArray(flags.isEmpty() ? "" : " ") + noUnsandboxedHelper;
        // A user's own script-engine flags stay as they are.
        if (!flags.contains(scriptEngineFlags))
            flags += QByteArray(" ") + scriptEngineFlags + "=" + noScriptCompilers;
        if (flags != before)
            set(engineFlags, flags);
    }
    ~EngineSettings() {
        for (const auto& [name, value] : m_before) {
            if (value)
                qputenv(name, *value);
            else
                qunsetenv(name);
        }
    }
    EngineSettings(const EngineSettings&) = delete;
    EngineSettings& operator=(const EngineSettings&) = delete;

private:
    static constexpr const char* glIntegration = "QT_XCB_GL_INTEGRATION";
    static constexpr const char* engineFlags = "QTWEBENGINE_CHROMIUM_FLAGS";
    static constexpr const char* noUnsandboxedHelper = "--no-unsandboxed-zygote";
    static constexpr const char* scriptEngineFlags = "--js-flags";
    static constexpr const char* noScriptCompilers = "--jitless";

    void set(const char* name, const QByteArray& value) {
        m_before.emplace_back(name,
                              qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt);
        qputenv(name, value);
    }

    std::vector<std::pair<const char*, std::optional<QByteArray>>> m_before;
};

} // namespace

const QString HTMLMailWebView::pageURL = QString::fromLatin1(pageAddress);

bool HTMLMailWebView::isExternalLinkScheme(const QString& scheme) {
    static const QString schemes[] = {QStringLiteral("http"), QStringLiteral("https"),
                                      QStringLiteral("mailto"), QStringLiteral("tel")};
    const QString lower = scheme.toLower();
    return std::find(std::begin(schemes), std::end(schemes), lower) != std::end(schemes);
}

void HTMLMailWebView::registerPageScheme() {
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    QWebEngineUrlScheme scheme(pageScheme);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme);
    QWebEngineUrlScheme::registerScheme(scheme);
}

HTMLMailWebView::PageParts HTMLMailWebView::buildPageParts(const Inputs& inputs) {
    const bool dark = inputs.colorScheme == ColorScheme::dark;
    const bool paperMode = lightPaperInEffect(inputs.forceLightPaper, inputs.htmlContent);
    PageParts parts;
    parts.allowRemoteImages = inputs.allowRemoteImages;
    parts.colorScheme = paperMode ? QStringLiteral("light") : QStringLiteral("light dark");
    parts.rules = QStringLiteral(":root { color-scheme: %1; }\n").arg(parts.colorScheme);
    parts.rules += QString::fromLatin1(rootRules).arg(fontSizeText(inputs.fontScale));
    // The variant after the shared rules: where both set a property (links, code blocks, quote
    // borders), the dark page's own colours win.
    parts.rules += QLatin1String(sharedRules);
    parts.rules += QLatin1String(paperMode ? paperRules : dark ? darkRules : lightRules);
    if (inputs.collapseQuotedHistory)
        parts.rules += QLatin1String(quoteHidingRule);
    parts.rules += QLatin1String(tableRule);
    parts.rules += QLatin1String(scrollBarRules);
    parts.body = embeddableBody(withProtocolRelativeLinksMadeHTTPS(inputs.htmlContent));
    parts.paperMode = paperMode;
    parts.darkAppearance = dark && !paperMode;
    return parts;
}

QString HTMLMailWebView::assemblePage(const PageParts& parts, bool withBody) {
    QString page;
    page.reserve((withBody ? parts.body.size() : 0) + parts.rules.size() + 1024);
    page += QStringLiteral("<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n"
                           "<meta name=\"referrer\" content=\"no-referrer\">\n");
    page += QStringLiteral("<meta http-equiv=\"Content-Security-Policy\" content=\"%1\">")
                .arg(QLatin1String(parts.allowRemoteImages ? remoteAllowedPolicy : remoteBlockedPolicy));
    page += QStringLiteral("\n<meta name=\"color-scheme\" content=\"%1\">\n<style>\n").arg(parts.colorScheme);
    page += parts.rules;
    page += QStringLiteral("</style>\n</head>\n<body>\n");
    if (withBody)
        page += parts.body;
    page += QStringLiteral("</body>\n</html>");
    return page;
}

HTMLMailWebView::Page HTMLMailWebView::buildPage(const Inputs& inputs) {
    const PageParts parts = buildPageParts(inputs);
    return {.html = assemblePage(parts, true), .paperMode = parts.paperMode, .darkAppearance = parts.darkAppearance};
}

QString HTMLMailWebView::renderKey(const QString& messageKey, const Inputs& inputs) {
    if (messageKey.isEmpty())
        return {};
    const auto flag = [](bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); };
    const QString paper = inputs.forceLightPaper ? flag(*inputs.forceLightPaper) : QStringLiteral("auto");
    return QStringList{messageKey,
                       QString::number(inputs.htmlContent.toUtf8().size()),
                       flag(inputs.allowRemoteImages),
                       QString::number(std::lround(inputs.fontScale * 100)),
                       paper,
                       flag(inputs.colorScheme == ColorScheme::dark),
                       flag(inputs.collapseQuotedHistory)}
        .join(QLatin1Char('|'));
}

HTMLMailWebView::HTMLMailWebView(QWidget* parent) : QWidget(parent) {
    // The engine starts with the program's first view, under the settings above.
    static bool engineStarted = false;
    std::optional<EngineSettings> engineSettings;
    if (!std::exchange(engineStarted, true))
        engineSettings.emplace();
    registerPageScheme();

    // No storage name: an off-the-record profile, so no cookie, cache or storage outlives the view.
    m_profile = new QWebEngineProfile(this);
    m_profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
    m_profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    m_profile->setSpellCheckEnabled(false);
    m_schemeHandler = new MailPageSchemeHandler(m_profile);
    m_profile->installUrlSchemeHandler(pageScheme, m_schemeHandler);
    m_interceptor = new MailPageInterceptor(m_profile);
    m_profile->setUrlRequestInterceptor(m_interceptor);

    QWebEngineSettings* settings = m_profile->settings();
    settings->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
    settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    settings->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
    settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    settings->setAttribute(QWebEngineSettings::DnsPrefetchEnabled, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    settings->setAttribute(QWebEngineSettings::LocalStorageEnabled, false);
    settings->setAttribute(QWebEngineSettings::HyperlinkAuditingEnabled, false);
    settings->setAttribute(QWebEngineSettings::AutoLoadIconsForPage, false);
    settings->setAttribute(QWebEngineSettings::WebGLEnabled, false);
    settings->setAttribute(QWebEngineSettings::Accelerated2dCanvasEnabled, false);
    settings->setAttribute(QWebEngineSettings::ScreenCaptureEnabled, false);
    settings->setAttribute(QWebEngineSettings::PdfViewerEnabled, false);
    settings->setAttribute(QWebEngineSettings::NavigateOnDropEnabled, false);
    settings->setAttribute(QWebEngineSettings::FocusOnNavigationEnabled, false);
    settings->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
    // A family the machine lacks (Arial, Helvetica in most mail) falls back to the standard font,
    // which the engine makes a serif one: mail is written for sans-serif faces.
    settings->setFontFamily(QWebEngineSettings::StandardFont, settings->fontFamily(QWebEngineSettings::SansSerifFont));

    m_view = new MailWebEngineView(this);
    auto* page = new MailPage(m_profile, m_view);
    // The host's background shows wherever the page is transparent.
    page->setBackgroundColor(Qt::transparent);
    m_view->setPage(page);
    connect(m_view, &QWebEngineView::loadFinished, this, &HTMLMailWebView::onFrameLoaded);
    // A page the engine had to start again (or any other address) no longer holds our frame.
    connect(page, &QWebEnginePage::renderProcessTerminated, this, [this] {
        if (m_frame == FrameState::ready)
            m_frame = FrameState::none;
        m_wholeBodyPending = false;
    });
    connect(page, &QWebEnginePage::urlChanged, this, [this](const QUrl& url) {
        if (m_frame == FrameState::ready && !isPageAddress(url))
            m_frame = FrameState::none;
    });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
}

HTMLMailWebView::~HTMLMailWebView() {
    // The page has to go before the profile it runs on. A script still waiting for its answer
    // is answered as the page goes: that answer is for no render.
    ++m_renderGeneration;
    m_frame = FrameState::none;
    delete m_view;
    m_view = nullptr;
}

void HTMLMailWebView::setMessageKey(const QString& key) {
    m_messageKey = key;
    scheduleUpdate();
}

void HTMLMailWebView::setHtmlContent(const QString& html) {
    m_inputs.htmlContent = html;
    scheduleUpdate();
}

void HTMLMailWebView::setAllowRemoteImages(bool allow) {
    m_inputs.allowRemoteImages = allow;
    scheduleUpdate();
}

void HTMLMailWebView::setFontScale(double scale) {
    m_inputs.fontScale = scale;
    scheduleUpdate();
}

void HTMLMailWebView::setForceLightPaper(std::optional<bool> force) {
    m_inputs.forceLightPaper = force;
    scheduleUpdate();
}

void HTMLMailWebView::setColorScheme(ColorScheme scheme) {
    m_inputs.colorScheme = scheme;
    scheduleUpdate();
}

void HTMLMailWebView::setCollapseQuotedHistory(bool collapse) {
    m_inputs.collapseQuotedHistory = collapse;
    scheduleUpdate();
}

void HTMLMailWebView::setFindQuery(const QString& query) {
    m_findQuery = query;
    scheduleUpdate();
}

void HTMLMailWebView::setFindTrigger(int trigger) {
    m_findTrigger = trigger;
    scheduleUpdate();
}

void HTMLMailWebView::setFindBackwards(bool backwards) {
    m_findBackwards = backwards;
    scheduleUpdate();
}

void HTMLMailWebView::scheduleUpdate() {
    if (m_updatePending)
        return;
    m_updatePending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Run already by updateNow() in between: nothing is left to do.
            if (m_updatePending)
                updateNow();
        },
        Qt::QueuedConnection);
}

void HTMLMailWebView::updateNow() {
    m_updatePending = false;
    runFindStep();
    render();
}

void HTMLMailWebView::runFindStep() {
    if (m_findTrigger == m_lastFindTrigger)
        return;
    // A find over a body still coming in would miss its end: the step waits for the whole body.
    if (m_wholeBodyPending)
        return;
    m_lastFindTrigger = m_findTrigger;
    const QString query = m_findQuery.trimmed();
    if (query.isEmpty())
        return;
    QWebEnginePage::FindFlags flags;
    if (m_findBackwards)
        flags |= QWebEnginePage::FindBackward;
    // Case-insensitive and wrapping around are the engine's defaults.
    m_view->page()->findText(query, flags);
}

void HTMLMailWebView::render() {
    const QString key = renderKey(m_messageKey, m_inputs);
    if (!key.isEmpty()) {
        if (key == m_lastRenderKey)
            return;
        m_lastRenderKey = key;
    }
    // Assembling a large body costs the GUI thread a tenth of a second: that part runs on the pool,
    // and only the newest render goes on with its result.
    if (!key.isEmpty() && m_inputs.htmlContent.size() > largeBodyCharacters) {
        m_interceptor->setAllowRemote(m_inputs.allowRemoteImages);
        ++m_pageLoads;
        const int generation = ++m_renderGeneration;
        m_preparingGeneration = generation;
        m_pendingParts.reset();
        m_openingAhead.reset();
        // An opening the host put in stands for this body's: the whole follows it.
        const bool followsHostOpening = m_hostOpening.has_value();
        if (followsHostOpening)
            m_openingAhead = OpeningAhead{.generation = generation,
                                          .openingPainted = m_hostOpeningPainted,
                                          .hostOpening = *m_hostOpening};
        m_hostOpening.reset();
        auto* watcher = new QFutureWatcher<PageParts>(this);
        connect(watcher, &QFutureWatcher<PageParts>::finished, this, [this, watcher, generation] {
            watcher->deleteLater();
            if (generation != m_renderGeneration)
                return;
            m_preparingGeneration.reset();
            if (m_openingAhead && m_openingAhead->generation == generation) {
                m_openingAhead->whole = watcher->result();
                fillWholeAfterOpening(generation);
                return;
            }
            showParts(watcher->result());
        });
        watcher->setFuture(QtConcurrent::run([inputs = m_inputs] { return buildPageParts(inputs); }));
        // Into a page that is there, the opening need not wait for the assembly.
        if (!followsHostOpening && m_frame == FrameState::ready &&
            m_frameAllowsRemote == m_inputs.allowRemoteImages)
            fillOpeningAhead(generation);
        return;
    }
    m_hostOpening.reset();
    PageParts parts = buildPageParts(m_inputs);
    if (key.isEmpty()) {
        const size_t hash = qHashMulti(0, parts.body, parts.rules, parts.allowRemoteImages);
        if (hash == m_lastRenderedHash)
            return;
        m_lastRenderedHash = hash;
    }
    m_interceptor->setAllowRemote(m_inputs.allowRemoteImages);
    ++m_pageLoads;
    ++m_renderGeneration;
    m_preparingGeneration.reset();
    showParts(std::move(parts));
}

void HTMLMailWebView::showParts(PageParts parts) {
    m_darkAppearance = parts.darkAppearance;
    // The policy of a loaded page can only get stricter: another choice of remote content needs a
    // page of its own. Everything else goes into the page that is there. One page load at a time:
    // a render during a load waits for its end.
    if (m_frame == FrameState::ready && m_frameAllowsRemote == parts.allowRemoteImages) {
        fillFrame(parts, m_renderGeneration);
        return;
    }
    const bool allowRemote = parts.allowRemoteImages;
    m_pendingParts = std::move(parts);
    if (m_frame != FrameState::loading)
        loadFrame(assemblePage(*m_pendingParts, false), allowRemote);
}

void HTMLMailWebView::loadFrame(const QString& html, bool allowsRemote) {
    m_frame = FrameState::loading;
    // A new document: nothing of the old one is left to drop.
    m_largeBodyInPage = html.size() > largeBodyCharacters;
    m_hiddenBodies = false;
    m_frameAllowsRemote = allowsRemote;
    m_schemeHandler->setPage(html.toUtf8());
    m_view->load(QUrl(pageURL));
}

void HTMLMailWebView::onFrameLoaded(bool ok) {
    if (m_frame != FrameState::loading)
        return;
    if (m_pendingParts && m_pendingParts->allowRemoteImages != m_frameAllowsRemote) {
        loadFrame(assemblePage(*m_pendingParts, false), m_pendingParts->allowRemoteImages);
        return;
    }
    if (!ok) {
        m_frame = FrameState::none;
        m_pendingParts.reset();
        QPointer<HTMLMailWebView> self(this);
        emit loadFinished(false);
        if (self)
            wholeBodyIn();
        return;
    }
    m_frame = FrameState::ready;
    if (m_pendingParts) {
        const PageParts parts = std::move(*m_pendingParts);
        m_pendingParts.reset();
        fillFrame(parts, m_renderGeneration);
    } else if (!m_preparingGeneration) {
        QPointer<HTMLMailWebView> self(this);
        emit openingShown();
        if (self)
            emit loadFinished(true);
        if (self)
            wholeBodyIn();
    }
}

// A body handed to the engine in one piece is built in one pass; a page streamed to it is laid
// out again and again while it arrives, which costs seconds on a large newsletter. The scripts run
// in the application's own world: the page's scripts stay off.
QString HTMLMailWebView::bodyScript(const PageParts& parts, const QString& body, bool freshBody) {
    QString script;
    script.reserve(body.size() + parts.rules.size() + 1024);
    script += QStringLiteral("(function () {\n"
                             "  var head = document.head, body = document.body;\n"
                             "  var rules = head && head.querySelector('style');\n"
                             "  var scheme = head && head.querySelector('meta[name=\"color-scheme\"]');\n"
                             "  if (!rules || !scheme || !body) return false;\n");
    // Removing a large body takes its layout apart there and then, before the next body can be
    // laid out. Hidden this way instead, the old body keeps its layout and costs no work: it is
    // out of the flow, painted nowhere, its own style sheets are off, and the new body element
    // comes first, so it is the document's body.
    if (freshBody)
        script += QLatin1String(bodyHidingScript);
    script += QStringLiteral("  rules.textContent = ");
    appendScriptString(script, parts.rules);
    script += QStringLiteral(";\n  scheme.setAttribute('content', ");
    appendScriptString(script, parts.colorScheme);
    script += QStringLiteral(");\n  body.innerHTML = ");
    appendScriptString(script, body);
    // Asking for the height lays the page out before the answer: a finished page is one that can
    // be shown as it is.
    script += QStringLiteral(";\n  window.scrollTo(0, 0);\n  var laidOut = body.offsetHeight >= 0;\n");
    // A large body's frame first walks its whole layout for paint (a third of a second for 2 MB),
    // and whatever the page is asked next waits behind that frame: the next body's opening, when
    // the reader moves on as this one finishes. A hit test does that walk here, so the answer comes
    // when the body is ready to paint and the frame after it is cheap.
    if (body.size() > largeBodyCharacters)
        script += QStringLiteral("  document.elementFromPoint(0, 0);\n");
    script += QStringLiteral("  return laidOut;\n})()");
    return script;
}

QString HTMLMailWebView::nextBodyScript(const PageParts& parts, const QString& body) {
    const bool fresh = m_largeBodyInPage;
    m_largeBodyInPage = body.size() > largeBodyCharacters;
    m_hiddenBodies = m_hiddenBodies || fresh;
    return bodyScript(parts, body, fresh);
}

void HTMLMailWebView::dropHiddenBodies() {
    if (!m_hiddenBodies || m_frame != FrameState::ready)
        return;
    m_hiddenBodies = false;
    m_view->page()->runJavaScript(
        QStringLiteral("(function () {\n"
                       "  var kept = document.body, html = document.documentElement;\n"
                       "  var bodies = html ? html.querySelectorAll(':scope > body') : [];\n"
                       "  for (var i = 0; i < bodies.length; ++i)\n"
                       "    if (bodies[i] !== kept) bodies[i].remove();\n"
                       "})()"),
        QWebEngineScript::ApplicationWorld);
}

void HTMLMailWebView::dropHiddenBodiesAfterAFrame() {
    if (!m_hiddenBodies)
        return;
    QPointer<HTMLMailWebView> self(this);
    QTimer::singleShot(openingPaintMilliseconds, this, [self] {
        if (self)
            self->dropHiddenBodies();
    });
}

QString HTMLMailWebView::openingOf(const QString& body) {
    const qsizetype end = body.lastIndexOf(QLatin1Char('>'), openingCharacters);
    return body.left(end > 0 ? end + 1 : openingCharacters);
}

void HTMLMailWebView::fillFrame(const PageParts& parts, int generation) {
    if (parts.body.size() <= largeBodyCharacters) {
        fillWhole(parts, generation);
        return;
    }
    // The engine lays a large body out for seconds and paints nothing new meanwhile: its opening
    // goes in first and gets a frame on screen, so the top of the new message shows at once
    // instead of the last message.
    m_wholeBodyPending = true;
    QPointer<HTMLMailWebView> self(this);
    m_view->page()->runJavaScript(
        nextBodyScript(parts, openingOf(parts.body)), QWebEngineScript::ApplicationWorld,
        [self, generation, parts](const QVariant&) {
            if (!self || generation != self->m_renderGeneration || self->m_frame != FrameState::ready)
                return;
            emit self->openingShown();
            QTimer::singleShot(openingPaintMilliseconds, self, [self, generation, parts] {
                if (self && generation == self->m_renderGeneration && self->m_frame == FrameState::ready)
                    self->fillWhole(parts, generation);
            });
        });
}

void HTMLMailWebView::fillOpeningAhead(int generation) {
    // The beginning of the source makes the opening: the first screenful costs the assembly of
    // its own few kilobytes, not of the whole body.
    Inputs opening = m_inputs;
    opening.htmlContent = openingOf(m_inputs.htmlContent);
    const PageParts parts = buildPageParts(opening);
    m_darkAppearance = parts.darkAppearance;
    m_openingAhead = OpeningAhead{.generation = generation};
    m_wholeBodyPending = true;
    QPointer<HTMLMailWebView> self(this);
    const auto shown = [self, generation](const QVariant&) {
        if (!self || generation != self->m_renderGeneration)
            return;
        if (self->m_frame == FrameState::ready)
            emit self->openingShown();
        if (!self)
            return;
        // The opening's frame goes on screen before the engine is busy with the whole body.
        QTimer::singleShot(openingPaintMilliseconds, self, [self, generation] {
            if (!self || generation != self->m_renderGeneration || !self->m_openingAhead)
                return;
            self->m_openingAhead->openingPainted = true;
            // The engine drops the last body while the whole one is still assembled.
            self->dropHiddenBodies();
            self->fillWholeAfterOpening(generation);
        });
    };
    m_view->page()->runJavaScript(nextBodyScript(parts, parts.body), QWebEngineScript::ApplicationWorld,
                                  shown);
}

void HTMLMailWebView::fillWholeAfterOpening(int generation) {
    if (!m_openingAhead || m_openingAhead->generation != generation || !m_openingAhead->whole ||
        !m_openingAhead->openingPainted)
        return;
    PageParts parts = std::move(*m_openingAhead->whole);
    m_openingAhead.reset();
    m_darkAppearance = parts.darkAppearance;
    // The page may have gone meanwhile (the engine restarted): then it is made again.
    if (m_frame == FrameState::ready && m_frameAllowsRemote == parts.allowRemoteImages)
        fillWhole(parts, generation);
    else
        showParts(std::move(parts));
}

bool HTMLMailWebView::showOpening(const QString& html, bool allowRemoteImages) {
    m_lastRenderKey.clear();
    m_lastRenderedHash = 0;
    m_hostOpening.reset();
    if (m_frame != FrameState::ready || m_pendingParts || m_frameAllowsRemote != allowRemoteImages)
        return false;
    m_interceptor->setAllowRemote(allowRemoteImages);
    // What the page was still getting is for another body now.
    ++m_renderGeneration;
    m_preparingGeneration.reset();
    m_openingAhead.reset();
    const int opening = ++m_hostOpenings;
    m_hostOpening = opening;
    m_hostOpeningPainted = false;
    m_wholeBodyPending = true;
    Inputs inputs = m_inputs;
    inputs.htmlContent = openingOf(html);
    inputs.allowRemoteImages = allowRemoteImages;
    const PageParts parts = buildPageParts(inputs);
    m_darkAppearance = parts.darkAppearance;
    QPointer<HTMLMailWebView> self(this);
    const auto isCurrent = [self, opening] {
        return self && (self->m_hostOpening == opening ||
                        (self->m_openingAhead && self->m_openingAhead->hostOpening == opening));
    };
    const auto shown = [self, opening, isCurrent](const QVariant&) {
        if (!isCurrent())
            return;
        if (self->m_frame == FrameState::ready)
            emit self->openingShown();
        if (!isCurrent())
            return;
        QTimer::singleShot(openingPaintMilliseconds, self, [self, opening] {
            if (!self)
                return;
            self->dropHiddenBodies();
            if (self->m_hostOpening == opening)
                self->m_hostOpeningPainted = true;
            if (self->m_openingAhead && self->m_openingAhead->hostOpening == opening) {
                self->m_openingAhead->openingPainted = true;
                self->fillWholeAfterOpening(self->m_openingAhead->generation);
            }
        });
    };
    m_view->page()->runJavaScript(nextBodyScript(parts, parts.body), QWebEngineScript::ApplicationWorld,
                                  shown);
    return true;
}

void HTMLMailWebView::releaseBody() {
    m_lastRenderKey.clear();
    m_lastRenderedHash = 0;
    m_hostOpening.reset();
    // A body on its way (assembled on the pool or loading with a page) goes on as it is.
    if (m_frame != FrameState::ready || m_preparingGeneration || m_pendingParts)
        return;
    // Whatever the page still answers for is for no render now.
    ++m_renderGeneration;
    m_openingAhead.reset();
    // A large body is only hidden, and dropped once the next one has had its frame.
    if (m_largeBodyInPage) {
        m_largeBodyInPage = false;
        m_hiddenBodies = true;
        m_view->page()->runJavaScript(
            QStringLiteral("(function () {\n  var body = document.body;\n  if (!body) return;\n") +
                QLatin1String(bodyHidingScript) + QStringLiteral("})()"),
            QWebEngineScript::ApplicationWorld);
        return;
    }
    m_view->page()->runJavaScript(QStringLiteral("document.body && (document.body.textContent = '')"),
                                  QWebEngineScript::ApplicationWorld);
}

void HTMLMailWebView::fillWhole(const PageParts& parts, int generation) {
    // What the large body's opening hid goes before the whole body comes in; a small body is on
    // screen before what it replaces is dropped.
    if (parts.body.size() > largeBodyCharacters)
        dropHiddenBodies();
    QPointer<HTMLMailWebView> self(this);
    m_view->page()->runJavaScript(nextBodyScript(parts, parts.body), QWebEngineScript::ApplicationWorld,
                                  [self, generation, parts](const QVariant& result) {
                                      if (!self || generation != self->m_renderGeneration ||
                                          self->m_frame != FrameState::ready)
                                          return;
                                      if (result.toBool()) {
                                          self->dropHiddenBodiesAfterAFrame();
                                          if (parts.body.size() <= largeBodyCharacters)
                                              emit self->openingShown();
                                          if (self)
                                              emit self->loadFinished(true);
                                          if (self)
                                              self->wholeBodyIn();
                                          return;
                                      }
                                      // The engine no longer holds the page we made: the whole page is loaded
                                      // instead.
                                      self->loadFrame(assemblePage(parts, true), parts.allowRemoteImages);
                                  });
}

void HTMLMailWebView::wholeBodyIn() {
    m_wholeBodyPending = false;
    runFindStep();
}

void HTMLMailWebView::appendScriptString(QString& script, const QString& text) {
    script += QLatin1Char('"');
    const QChar* begin = text.constData();
    const QChar* end = begin + text.size();
    const QChar* run = begin;
    const auto flush = [&](const QChar* upTo) {
        if (upTo > run)
            script.append(run, qsizetype(upTo - run));
    };
    for (const QChar* c = begin; c != end; ++c) {
        const char16_t u = c->unicode();
        const bool plain = u >= 0x20 && u != u'"' && u != u'\\' && u != 0x2028 && u != 0x2029 &&
                           !QChar::isSurrogate(u);
        if (plain)
            continue;
        // A surrogate pair passes as it is; a lone half is written as an escape, which keeps it.
        if (QChar::isHighSurrogate(u) && c + 1 != end && QChar::isLowSurrogate(c[1].unicode())) {
            ++c;
            continue;
        }
        flush(c);
        run = c + 1;
        switch (u) {
        case u'"': script += QLatin1String("\\\""); break;
        case u'\\': script += QLatin1String("\\\\"); break;
        case u'\n': script += QLatin1String("\\n"); break;
        case u'\r': script += QLatin1String("\\r"); break;
        case u'\t': script += QLatin1String("\\t"); break;
        default: script += QString::asprintf("\\u%04x", unsigned(u)); break;
        }
    }
    flush(end);
    script += QLatin1Char('"');
}

} // namespace tessary
