// The plain interface between the program and the web-view module. The module is the only code
// that links the web engine: it is loaded when the first mail web view is made (MailWebView), so
// a start that shows no HTML mail never maps the engine.
#pragma once

#include "ViewModels/ViewModelEnumerations.h"

#include <QString>
#include <QVariant>

#include <functional>
#include <optional>

class QWidget;

namespace tessary {

// One mail web view made by the module (an HTMLMailWebView), seen through calls only.
class MailWebViewEngine {
public:
    // What the view reports back; called on the thread that owns the view.
    struct Signals {
        std::function<void()> openingShown;
        std::function<void(bool)> loadFinished;
    };

    virtual ~MailWebViewEngine() = default;

    // The view, a child of the parent it was made for.
    virtual QWidget* widget() const = 0;
    // The engine's own widget inside the view (it takes the keys and the clicks).
    virtual QWidget* webView() const = 0;

    virtual void setMessageKey(const QString& key) = 0;
    virtual void setHtmlContent(const QString& html) = 0;
    virtual void setAllowRemoteImages(bool allow) = 0;
    virtual void setFontScale(double scale) = 0;
    virtual void setForceLightPaper(std::optional<bool> force) = 0;
    virtual void setColorScheme(ColorScheme scheme) = 0;
    virtual void setCollapseQuotedHistory(bool collapse) = 0;
    virtual void setFindQuery(const QString& query) = 0;
    virtual void setFindTrigger(int trigger) = 0;
    virtual void setFindBackwards(bool backwards) = 0;
    virtual void updateNow() = 0;
    virtual void releaseBody() = 0;
    virtual bool showOpening(const QString& html, bool allowRemoteImages) = 0;
    // Runs a script in the page, apart from the page's own scripts, and hands its answer back.
    virtual void evaluate(const QString& script, std::function<void(const QVariant&)> answer) = 0;

    virtual int pageLoads() const = 0;
    virtual bool usesDarkAppearance() const = 0;
};

// The module's one entry point, looked up by this name.
inline constexpr const char* mailWebViewModuleEntry = "tessaryCreateMailWebView";
using CreateMailWebView = MailWebViewEngine* (*)(QWidget* parent, MailWebViewEngine::Signals notify);

// The module's file name, and the variable that names another file in its place (the test suites
// and benchmarks, which run outside the programs' folder).
inline constexpr const char* mailWebViewModuleFile = "libTessaryMailWebView.so";
inline constexpr const char* mailWebViewModuleVariable = "TESSARY_MAIL_WEB_VIEW_MODULE";

} // namespace tessary
