// The row of panes under the top bar: the sidebar and its divider, then the list, its divider and
// the reader, or a tool page in place of the list and reader. Widths come from computePaneLayout
// over the row's own width on every layout.
#pragma once

#include "Views/MainWindow/PaneLayout.h"
#include "Views/MessageList/MessageListView.h"
#include "Views/Reader/ReaderPaneView.h"

#include <QString>
#include <QWidget>

#include <functional>

namespace tessary {

class AppUpdateService;
class MailViewModel;
class PaneResizeDivider;
class SidebarView;
class WorkspaceToolRouterView;

class PaneArea : public QWidget {
    Q_OBJECT

public:
    struct Bindings {
        std::function<bool()> showSidebar;
        std::function<double()> sidebarWidth;
        std::function<void(double)> setSidebarWidth;
        std::function<double()> listWidth;
        std::function<void(double)> setListWidth;
    };

    PaneArea(MailViewModel& viewModel, Bindings bindings, QWidget* parent = nullptr);

    // The layout in force (as of the last relayout).
    const PaneLayout& layout() const { return m_layout; }
    void relayout();
    // The help page's version card follows this service.
    void attachUpdateService(AppUpdateService& service);

    QWidget* sidebar() const;
    MessageListView* list() const { return m_list; }
    ReaderPaneView* reader() const { return m_reader; }
    WorkspaceToolRouterView* toolPage() const { return m_toolPage; }
    PaneResizeDivider* sidebarDivider() const { return m_sidebarDivider; }
    PaneResizeDivider* listDivider() const { return m_listDivider; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void onNavigationChanged();

    MailViewModel& m_viewModel;
    Bindings m_bindings;
    PaneLayout m_layout;
    QString m_lastSearchQuery;
    SidebarView* m_sidebar;
    MessageListView* m_list;
    ReaderPaneView* m_reader;
    WorkspaceToolRouterView* m_toolPage;
    PaneResizeDivider* m_sidebarDivider;
    PaneResizeDivider* m_listDivider;
    AppUpdateService* m_updates = nullptr;
};

} // namespace tessary
