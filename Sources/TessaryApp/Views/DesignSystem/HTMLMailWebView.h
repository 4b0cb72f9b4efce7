// The web view that shows an HTML mail body: a page of our own around the body, served through a
// private URL scheme, with scripts off, remote loads blocked unless allowed, and links handed to the
// desktop instead of navigating.
#pragma once

#include "ViewModels/ViewModelEnumerations.h"

#include <QString>
#include <QWidget>

#include <optional>

class QWebEngineProfile;
class QWebEngineView;

namespace tessary {

class MailPageInterceptor;
class MailPageSchemeHandler;

class HTMLMailWebView : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString messageKey READ messageKey WRITE setMessageKey)
    Q_PROPERTY(QString htmlContent READ htmlContent WRITE setHtmlContent)
    Q_PROPERTY(bool allowRemoteImages READ allowRemoteImages WRITE setAllowRemoteImages)
    Q_PROPERTY(double fontScale READ fontScale WRITE setFontScale)
    Q_PROPERTY(bool collapseQuotedHistory READ collapseQuotedHistory WRITE setCollapseQuotedHistory)
    Q_PROPERTY(QString findQuery READ findQuery WRITE setFindQuery)
    Q_PROPERTY(int findTrigger READ findTrigger WRITE setFindTrigger)
    Q_PROPERTY(bool findBackwards READ findBackwards WRITE setFindBackwards)

public:
    // The address every page is loaded from; no other navigation is let through.
    static const QString pageURL;
    // Link schemes handed to the desktop when clicked; every other link does nothing.
    static bool isExternalLinkScheme(const QString& scheme);
    // The page scheme has to be known to the web engine before its first profile exists; the
    // constructor does it too, this is for programs that create other web views first.
    static void registerPageScheme();

    // What one render turns the inputs into (no display needed).
    struct Page {
        QString html;
        bool paperMode = false;
        bool darkAppearance = false;
    };
    struct Inputs {
        QString htmlContent;
        bool allowRemoteImages = false;
        double fontScale = 1.0;
        std::optional<bool> forceLightPaper;
        ColorScheme colorScheme = ColorScheme::light;
        bool collapseQuotedHistory = false;
    };
    static Page buildPage(const Inputs& inputs);
    // The page in its pieces: the policy, the page's own rules and the body to embed.
    struct PageParts {
        bool allowRemoteImages = false;
        QString colorScheme;
        QString rules;
        QString body;
        bool paperMode = false;
        bool darkAppearance = false;
    };
    static PageParts buildPageParts(const Inputs& inputs);
    // The whole page, or the page with an empty body that a body is put into afterwards.
    static QString assemblePage(const PageParts& parts, bool withBody);
    // Appends `text` as a script string literal (every character kept, lone surrogates too).
    static void appendScriptString(QString& script, const QString& text);
    // "" when messageKey is empty: then the page's hash decides whether it loads.
    static QString renderKey(const QString& messageKey, const Inputs& inputs);

    explicit HTMLMailWebView(QWidget* parent = nullptr);
    ~HTMLMailWebView() override;

    QString messageKey() const { return m_messageKey; }
    QString htmlContent() const { return m_inputs.htmlContent; }
    bool allowRemoteImages() const { return m_inputs.allowRemoteImages; }
    double fontScale() const { return m_inputs.fontScale; }
    std::optional<bool> forceLightPaper() const { return m_inputs.forceLightPaper; }
    ColorScheme colorScheme() const { return m_inputs.colorScheme; }
    bool collapseQuotedHistory() const { return m_inputs.collapseQuotedHistory; }
    QString findQuery() const { return m_findQuery; }
    int findTrigger() const { return m_findTrigger; }
    bool findBackwards() const { return m_findBackwards; }

    // Each change schedules one update on the event loop, so a host that sets several inputs in a
    // row causes one render.
    void setMessageKey(const QString& key);
    void setHtmlContent(const QString& html);
    void setAllowRemoteImages(bool allow);
    void setFontScale(double scale);
    void setForceLightPaper(std::optional<bool> force);
    void setColorScheme(ColorScheme scheme);
    void setCollapseQuotedHistory(bool collapse);
    void setFindQuery(const QString& query);
    // A new value asks for one find step; the counter starts at 0.
    void setFindTrigger(int trigger);
    void setFindBackwards(bool backwards);

    // Runs the pending update now instead of on the event loop.
    void updateNow();
    // Empties the page now, without a signal, and forgets what was rendered: a host that shows
    // something else while the next body is prepared lets the engine drop the old one meanwhile.
    // The next update renders the inputs again, whatever they are.
    void releaseBody();
    // The beginning of the next body while the host still prepares the whole (made safe as the
    // whole will be): it goes into a shown page at once, with the other inputs as they are, and
    // openingShown follows. The next update, with the whole body, finishes it. False (and nothing
    // shown) when there is no page yet or the page's remote-content choice is another one.
    bool showOpening(const QString& html, bool allowRemoteImages);

    // Pages handed to the engine so far; updates that change nothing visible do not count.
    int pageLoads() const { return m_pageLoads; }
    // Whether the last page asked for the dark appearance (dark scheme and not on paper).
    bool usesDarkAppearance() const { return m_darkAppearance; }
    QWebEngineView* webView() const { return m_view; }

signals:
    // The top of the new body is laid out and goes on screen with the next frame: the whole body
    // when it is small, its opening when it is large. loadFinished follows once the whole body is in.
    void openingShown();
    // The whole body is in the page and laid out, a large one ready to paint as well (or the page
    // failed): scripts over the body may run.
    void loadFinished(bool ok);

private:
    void scheduleUpdate();
    void runFindStep();
    void render();
    void showParts(PageParts parts);
    void loadFrame(const QString& html, bool allowsRemote);
    void onFrameLoaded(bool ok);
    void fillFrame(const PageParts& parts, int generation);
    void fillWhole(const PageParts& parts, int generation);
    // A large body's opening, made from the beginning of its source, goes into the ready page
    // while the whole body is assembled on the pool.
    void fillOpeningAhead(int generation);
    // The whole body goes in once it is assembled and the opening has had its frame.
    void fillWholeAfterOpening(int generation);
    // The page holds the whole body (or gave up): a find step that waited for it runs.
    void wholeBodyIn();
    // The script that puts `body` and the page's rules into the loaded page and lays it out. With
    // `freshBody` it goes into a new body element and the one there is only hidden, left for
    // dropHiddenBodies().
    static QString bodyScript(const PageParts& parts, const QString& body, bool freshBody);
    // bodyScript for the next body put into the page: a large body already there is not torn
    // down before the next one is on screen.
    QString nextBodyScript(const PageParts& parts, const QString& body);
    // Drops the bodies nextBodyScript hid, once the body after them has had its frame.
    void dropHiddenBodies();
    void dropHiddenBodiesAfterAFrame();
    // The beginning of a large body, up to a tag's end.
    static QString openingOf(const QString& body);

    QString m_messageKey;
    Inputs m_inputs;
    QString m_findQuery;
    int m_findTrigger = 0;
    bool m_findBackwards = false;

    QString m_lastRenderKey;
    size_t m_lastRenderedHash = 0;
    int m_lastFindTrigger = 0;
    bool m_updatePending = false;
    int m_pageLoads = 0;
    bool m_darkAppearance = false;
    // Taking a large body out of the page costs the engine a fifth of a second: the next body is
    // shown first and the large one dropped after it.
    bool m_largeBodyInPage = false;
    bool m_hiddenBodies = false;
    // The page in the engine: one is loaded per remote-content choice, and each body is put into
    // it. A render's signal is sent only while it is the newest one.
    enum class FrameState { none, loading, ready };
    FrameState m_frame = FrameState::none;
    bool m_frameAllowsRemote = false;
    std::optional<PageParts> m_pendingParts;
    int m_renderGeneration = 0;
    std::optional<int> m_preparingGeneration; // a large body's page being assembled on the pool
    bool m_wholeBodyPending = false;           // a large body's opening is in, the rest on its way
    // A large body whose opening went in ahead of its assembly: the assembled whole, and whether
    // the opening has had its frame.
    struct OpeningAhead {
        int generation = 0;
        std::optional<PageParts> whole;
        bool openingPainted = false;
        int hostOpening = 0; // the host's opening it follows, if any
    };
    std::optional<OpeningAhead> m_openingAhead;
    // The opening a host put in (its number) before the whole body's render, and whether it has
    // had its frame.
    std::optional<int> m_hostOpening;
    bool m_hostOpeningPainted = false;
    int m_hostOpenings = 0;

    QWebEngineProfile* m_profile = nullptr;
    MailPageSchemeHandler* m_schemeHandler = nullptr;
    MailPageInterceptor* m_interceptor = nullptr;
    QWebEngineView* m_view = nullptr;
};

} // namespace tessary
