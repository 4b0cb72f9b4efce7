// The update banner: a strip under the top bar while a newer release is known and the person has
// not closed it. It shows the release, its download, the install action and a failed update, all
// read from the update service.
#pragma once

#include "Views/DesignSystem/DeferredRefresh.h"

#include <QWidget>

class QLabel;
class QProgressBar;
class QToolButton;

namespace tessary {

class AppUpdateService;
class CapsuleTextButton;

class UpdateBanner : public QWidget {
    Q_OBJECT

public:
    enum class State { available, downloading, ready, failed };

    explicit UpdateBanner(AppUpdateService& service, QWidget* parent = nullptr);

    // Whether the banner has anything to show (a release, not dismissed).
    bool wantsToShow() const;
    State state() const;
    QString title() const;
    QString actionText() const;
    bool isActionEnabled() const;
    QString iconSymbol() const;
    CapsuleTextButton* actionButton() const { return m_action; }
    QToolButton* closeButton() const { return m_close; }
    QProgressBar* progressBar() const { return m_progress; }
    QLabel* titleLabel() const { return m_title; }

signals:
    // After each redraw for the service's state.
    void refreshed();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // A burst of state changes (one progress report sets several fields) redraws once.
    void scheduleRefresh();
    void refresh();
    QColor stateColor() const;

    AppUpdateService& m_service;
    QLabel* m_icon;
    QLabel* m_title;
    QProgressBar* m_progress;
    QLabel* m_notes;
    CapsuleTextButton* m_action;
    QToolButton* m_close;
    QWidget* m_strip;
    DeferredRefresh m_refresh{this, [this] { refresh(); }};
    // What the icons were last drawn for; drawing a symbol is not free.
    QString m_drawnSymbol;
    QRgb m_drawnColor = 0;
};

} // namespace tessary
