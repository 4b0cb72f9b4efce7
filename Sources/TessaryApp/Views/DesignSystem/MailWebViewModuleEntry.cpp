// The web-view module's entry: an HTMLMailWebView behind the plain MailWebViewEngine interface.
// Built into libTessaryMailWebView.so only, never into a floor library.
#include "Views/DesignSystem/HTMLMailWebView.h"
#include "Views/DesignSystem/MailWebViewModule.h"

#include <QPointer>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineView>

#include <optional>
#include <utility>
#include <vector>

namespace tessary {
namespace {

class HTMLMailWebViewEngine final : public MailWebViewEngine {
public:
    HTMLMailWebViewEngine(QWidget* parent, Signals notify) {
        m_view = new HTMLMailWebView(parent);
        if (notify.openingShown)
            QObject::connect(m_view, &HTMLMailWebView::openingShown, m_view, std::move(notify.openingShown));
        if (notify.loadFinished)
            QObject::connect(m_view, &HTMLMailWebView::loadFinished, m_view, std::move(notify.loadFinished));
    }
    // The view goes with its engine: nothing is reported once the host has let go of it.
    ~HTMLMailWebViewEngine() override {
        if (m_view) {
            QObject::disconnect(m_view, nullptr, nullptr, nullptr);
            delete m_view.data();
        }
    }

    QWidget* widget() const override { return m_view; }
    QWidget* webView() const override { return m_view ? m_view->webView() : nullptr; }

    void setMessageKey(const QString& key) override { m_view->setMessageKey(key); }
    void setHtmlContent(const QString& html) override { m_view->setHtmlContent(html); }
    void setAllowRemoteImages(bool allow) override { m_view->setAllowRemoteImages(allow); }
    void setFontScale(double scale) override { m_view->setFontScale(scale); }
    void setForceLightPaper(std::optional<bool> force) override { m_view->setForceLightPaper(force); }
    void setColorScheme(ColorScheme scheme) override { m_view->setColorScheme(scheme); }
    void setCollapseQuotedHistory(bool collapse) override { m_view->setCollapseQuotedHistory(collapse); }
    void setFindQuery(const QString& query) override { m_view->setFindQuery(query); }
    void setFindTrigger(int trigger) override { m_view->setFindTrigger(trigger); }
    void setFindBackwards(bool backwards) override { m_view->setFindBackwards(backwards); }
    void updateNow() override { m_view->updateNow(); }
    void releaseBody() override { m_view->releaseBody(); }
    bool showOpening(const QString& html, bool allowRemoteImages) override {
        return m_view->showOpening(html, allowRemoteImages);
    }
    void evaluate(const QString& script, std::function<void(const QVariant&)> answer) override {
        m_view->webView()->page()->runJavaScript(script, QWebEngineScript::ApplicationWorld, std::move(answer));
    }

    int pageLoads() const override { return m_view->pageLoads(); }
    bool usesDarkAppearance() const override { return m_view->usesDarkAppearance(); }

private:
    QPointer<HTMLMailWebView> m_view;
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
// Both go through the environment, which the engine reads while its first page is made; the
// variables are put back afterwards, so that what the program starts (a browser for a link, a
// viewer for an attachment) gets the user's own.
class EngineSettings {
public:
    EngineSettings() {
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        if (qEnvironmentVariableIsEmpty(glIntegration))
            set(glIntegration, "none");
        const QByteArray flags = qgetenv(engineFlags);
        if (!flags.contains(noUnsandboxedHelper))
            set(engineFlags,
                flags.isEmpty() ? QByteArray(noUnsandboxedHelper) : flags + ' ' + noUnsandboxedHelper);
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

    void set(const char* name, const QByteArray& value) {
        m_before.emplace_back(name,
                              qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt);
        qputenv(name, value);
    }

    std::vector<std::pair<const char*, std::optional<QByteArray>>> m_before;
};

} // namespace
} // namespace tessary

extern "C" Q_DECL_EXPORT tessary::MailWebViewEngine*
tessaryCreateMailWebView(QWidget* parent, tessary::MailWebViewEngine::Signals notify) {
    static bool engineStarted = false;
    if (engineStarted)
        return new tessary::HTMLMailWebViewEngine(parent, std::move(notify));
    engineStarted = true;
    const tessary::EngineSettings settings;
    return new tessary::HTMLMailWebViewEngine(parent, std::move(notify));
}
