// The scheduled-send queue page: every message waiting in the queue, earliest first, each sent at
// once or cancelled back into a compose window. The page owns no data; it redraws from the view
// model's queue whenever it, the theme or the language changes.
#pragma once

#include "Views/DesignSystem/DeferredRefresh.h"

#include <QWidget>

#include <functional>

class QLabel;
class QVBoxLayout;

namespace tessary {

class AmbientAuraBackdrop;
class PreferencesArea;
class SendingArea;
class Windows;
class WorkspaceArea;
class WorkspacePageHeader;
struct ScheduledSendJob;

class ScheduledSendsView : public QWidget {
    Q_OBJECT

public:
    // The queue of `workspace`, sent or cancelled through `sending`; "write" opens a compose window
    // through `windows`. With a dismiss action the header shows a close button, and cancelling a
    // job calls it first.
    ScheduledSendsView(WorkspaceArea& workspace, SendingArea& sending, PreferencesArea& preferences, Windows& windows,
                       std::function<void()> dismissAction, QWidget* parent = nullptr);

    WorkspacePageHeader* header() const { return m_header; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void scheduleRebuild();
    void rebuild();
    QWidget* makeTrailing();
    QWidget* makeRow(const ScheduledSendJob& job);

    WorkspaceArea& m_workspace;
    SendingArea& m_sending;
    PreferencesArea& m_preferences;
    Windows& m_windows;
    std::function<void()> m_dismissAction;
    AmbientAuraBackdrop* m_backdrop;
    WorkspacePageHeader* m_header;
    QWidget* m_column;
    QVBoxLayout* m_columnLayout;
    DeferredRefresh m_rebuild{this, [this] { rebuild(); }};
};

} // namespace tessary
