// The mail web view as the floors use it: the same inputs, signals and render as HTMLMailWebView,
// whose engine it makes through the web-view module. The module (and with it the web engine) is
// loaded when the first of these is made, so a window that shows no HTML mail never loads it.
#pragma once

#include "ViewModels/ViewModelEnumerations.h"

#include <QString>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace tessary {

class MailWebViewEngine;

class MailWebView : public QWidget {
    Q_OBJECT

public:
    explicit MailWebView(QWidget* parent = nullptr);
    ~MailWebView() override;

    // Whether this process has loaded the web-view module (and so the web engine).
    static bool isModuleLoaded();

    QString messageKey() const { return m_messageKey; }
    QString htmlContent() const { return m_htmlContent; }
    bool allowRemoteImages() const { return m_allowRemoteImages; }
    double fontScale() const { return m_fontScale; }
    std::optional<bool> forceLightPaper() const { return m_forceLightPaper; }
    ColorScheme colorScheme() const { return m_colorScheme; }
    bool collapseQuotedHistory() const { return m_collapseQuotedHistory; }
    QString findQuery() const { return m_findQuery; }
    int findTrigger() const { return m_findTrigger; }
    bool findBackwards() const { return m_findBackwards; }

    // As HTMLMailWebView's: each change schedules one update on the event loop.
    void setMessageKey(const QString& key);
    void setHtmlContent(const QString& html);
    void setAllowRemoteImages(bool allow);
    void setFontScale(double scale);
    void setForceLightPaper(std::optional<bool> force);
    void setColorScheme(ColorScheme scheme);
    void setCollapseQuotedHistory(bool collapse);
    void setFindQuery(const QString& query);
    void setFindTrigger(int trigger);
    void setFindBackwards(bool backwards);
    void updateNow();
    // As HTMLMailWebView's: the page emptied at once, and a large body's opening put in while the
    // host still prepares the whole (false, and nothing shown, without the module).
    void releaseBody();
    bool showOpening(const QString& html, bool allowRemoteImages);
    // Runs a script in the page, apart from the page's own scripts; without the module the answer
    // is an empty value.
    void evaluate(const QString& script, std::function<void(const QVariant&)> answer);

    int pageLoads() const;
    bool usesDarkAppearance() const;
    // The engine's own widget (an empty stand-in when the module could not be loaded).
    QWidget* webView() const;

signals:
    void openingShown();
    void loadFinished(bool ok);

private:
    QString m_messageKey;
    QString m_htmlContent;
    bool m_allowRemoteImages = false;
    double m_fontScale = 1.0;
    std::optional<bool> m_forceLightPaper;
    ColorScheme m_colorScheme = ColorScheme::light;
    bool m_collapseQuotedHistory = false;
    QString m_findQuery;
    int m_findTrigger = 0;
    bool m_findBackwards = false;

    std::unique_ptr<MailWebViewEngine> m_engine;
    QWidget* m_standIn = nullptr;
};

} // namespace tessary
