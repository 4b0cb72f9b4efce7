// The web-view module's entry: an HTMLMailWebView behind the plain MailWebViewEngine interface.
// Built into libTessaryMailWebView.so only, never into a floor library.
#include "Views/DesignSystem/HTMLMailWebView.h"
#include "Views/DesignSystem/MailWebViewModule.h"

#include <QPointer>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineView>

#include <optional>
#include <utility>

namespace tessary {
namespace {

// Adapts an HTMLMailWebView to the calls the host program makes, so that the host needs no web
// engine types. Inputs are passed straight to the view, and the view's two signals come back
// through the callbacks given at construction. The host owns this object, while Qt's parent also
// owns the view, so either side may end the view first; the guarded pointer tells which happened.
class HTMLMailWebViewEngine final : public MailWebViewEngine {
public:
    HTMLMailWebViewEngine(QWidget* parent, Signals notify) {
        m_view = new HTMLMailWebView(parent);
        // An empty callback is left unconnected, since calling an empty std::function throws. With
        // the view as context object, a callback runs on the view's thread and its connection ends
        // with the view.
        if (notify.openingShown)
            QObject::connect(m_view, &HTMLMailWebView::openingShown, m_view, std::move(notify.openingShown));
        if (notify.loadFinished)
            QObject::connect(m_view, &HTMLMailWebView::loadFinished, m_view, std::move(notify.loadFinished));
    }
    // The view goes with its engine: nothing is reported once the host has let go of it.
    ~HTMLMailWebViewEngine() override {
        if (m_view) {
            // Disconnected before the delete, so that a signal sent while the view is torn down
            // cannot reach callbacks whose host is itself being destroyed.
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
        // ApplicationWorld keeps the script's variables apart from the page's own, while both see
        // the same DOM. The answer arrives later, through the callback.
        m_view->webView()->page()->runJavaScript(script, QWebEngineScript::ApplicationWorld, std::move(answer));
    }

    int pageLoads() const override { return m_view->pageLoads(); }
    bool usesDarkAppearance() const override { return m_view->usesDarkAppearance(); }

private:
    QPointer<HTMLMailWebView> m_view;
};

} // namespace
} // namespace tessary

// C linkage keeps the exported name unmangled, so the lookup by mailWebViewModuleEntry finds it.
// The signature must stay equal to CreateMailWebView, because the loader casts the symbol without
// a check. The caller owns the returned engine.
extern "C" Q_DECL_EXPORT tessary::MailWebViewEngine*
tessaryCreateMailWebView(QWidget* parent, tessary::MailWebViewEngine::Signals notify) {
    return new tessary::HTMLMailWebViewEngine(parent, std::move(notify));
}
