/*
 * Places the sidebar, list, reader and tool page in one row, with a draggable divider after the
 * sidebar and after the list. The panes are built once and then shown, hidden and moved by
 * relayout(), which feeds the navigation state and the bound widths to computePaneLayout.
 * Navigation changes, resizes and a newly attached update service run that pass. Nothing here
 * watches the bindings, so whoever changes the sidebar switch or a width has to call relayout()
 * for it to show.
 */
#include "Views/MainWindow/PaneArea.h"

#include "ViewModels/MailViewModel.h"
#include "ViewModels/MessageListArea.h"
#include "ViewModels/Navigation.h"
#include "Views/MainWindow/PaneResizeDivider.h"
#include "Views/Reader/ReaderPaneView.h"
#include "Views/Sidebar/SidebarView.h"
#include "Views/Workspace/HelpCenterView.h"
#include "Views/Workspace/WorkspaceToolRouterView.h"

#include <cmath>

namespace tessary {

// The dividers copy their callbacks from m_bindings, because the parameter has been moved from by
// then; m_bindings must therefore stay declared before them.
PaneArea::PaneArea(MailViewModel& viewModel, Bindings bindings, QWidget* parent)
    : QWidget(parent),
      m_viewModel(viewModel),
      m_bindings(std::move(bindings)),
      m_lastSearchQuery(viewModel.navigation().searchQuery()),
      m_sidebar(new SidebarView(sidebarAreasOf(viewModel), this)),
      m_list(new MessageListView(listAreasOf(viewModel), this)),
      m_reader(new ReaderPaneView(readerAreasOf(viewModel), this)),
      m_toolPage(new WorkspaceToolRouterView(viewModel,
                                             WorkspaceToolAreas{
                                                 .storage = viewModel.storage(),
                                                 .workspace = viewModel.workspace(),
                                                 .sending = viewModel.sending(),
                                                 .accounts = viewModel.accountsArea(),
                                                 .preferences = viewModel.preferences(),
                                                 .presentation = viewModel.presentation(),
                                                 .windows = viewModel.windows(),
                                                 .navigation = viewModel.navigation(),
                                                 .list = viewModel.list(),
                                                 .desktop = viewModel.desktop(),
                                             },
                                             this)),
      m_sidebarDivider(new PaneResizeDivider(m_bindings.sidebarWidth, m_bindings.setSidebarWidth, kSidebarMinWidth,
                                             kSidebarDefaultWidth, kSidebarWidthKey, this)),
      m_listDivider(new PaneResizeDivider(m_bindings.listWidth, m_bindings.setListWidth, kListMinWidth,
                                          kListDefaultWidth, kListWidthKey, this)) {
    connect(&viewModel.navigation(), &Navigation::changed, this, &PaneArea::onNavigationChanged);
}

QWidget* PaneArea::sidebar() const { return m_sidebar; }

void PaneArea::onNavigationChanged() {
    // Every change of the search text (never its first value) reloads the list for it.
    if (m_viewModel.navigation().searchQuery() != m_lastSearchQuery) {
        // Remembered before the reload is scheduled, so a change signal raised during that call
        // would not schedule another one for the same text.
        m_lastSearchQuery = m_viewModel.navigation().searchQuery();
        m_viewModel.list().scheduleSearchReload();
    }
    relayout();
}

void PaneArea::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    relayout();
}

// Works from left to right, with x as the left edge of the next free point. In a row of 1020 with
// wanted widths 220 and 340, the sidebar covers 0 to 219, its divider takes point 220, the list
// covers 221 to 560, its divider takes 561, and the reader gets the 458 points from 562 on.
void PaneArea::relayout() {
    const std::optional<WorkspaceToolPage> page = m_viewModel.navigation().selection().toolPage();
    PaneLayoutInput input;
    input.rowWidth = width();
    input.showSidebar = m_bindings.showSidebar();
    input.isZenFocusMode = m_viewModel.navigation().isZenFocusMode();
    input.isToolPage = page.has_value();
    input.sidebarWidth = m_bindings.sidebarWidth();
    input.listWidth = m_bindings.listWidth();
    m_layout = computePaneLayout(input);

    const int h = height();
    int x = 0;
    // Expects x at the right edge of the pane just placed. With x = 220 the widget covers points
    // 218 to 222, yet x advances only to 221. The maximum is renewed on each pass because it
    // depends on the row width and, for the list, on the sidebar as drawn.
    const auto placeDivider = [&](PaneResizeDivider* divider, double maximum) {
        divider->setMaxWidth(maximum);
        // One point of the row; the hit area reaches two points into each neighbour.
        divider->setGeometry(x - (PaneResizeDivider::kHitWidth - 1) / 2, 0, PaneResizeDivider::kHitWidth, h);
        divider->show();
        x += 1;
    };

    m_sidebar->setVisible(m_layout.sidebarShown);
    m_sidebarDivider->setVisible(m_layout.sidebarShown);
    if (m_layout.sidebarShown) {
        const int w = int(std::lround(m_layout.sidebarWidth));
        m_sidebar->setGeometry(0, 0, w, h);
        x = w;
        placeDivider(m_sidebarDivider, m_layout.sidebarMaximum);
    }

    m_toolPage->setVisible(page.has_value());
    m_list->setVisible(m_layout.listShown);
    m_listDivider->setVisible(m_layout.listShown);
    m_reader->setVisible(!page.has_value());
    if (page) {
        // The page is switched before pageView() is asked, so that the cast looks at the page now
        // on show.
        m_toolPage->showPage(*page);
        if (auto* help = qobject_cast<HelpCenterView*>(m_toolPage->pageView())) help->attachUpdateService(m_updates);
        m_toolPage->setGeometry(x, 0, std::max(0, width() - x), h);
    } else {
        // In zen focus mode the sidebar and the list are both hidden, so x is still 0 and the
        // reader fills the row.
        if (m_layout.listShown) {
            const int w = int(std::lround(m_layout.listWidth));
            m_list->setGeometry(x, 0, w, h);
            x += w;
            placeDivider(m_listDivider, m_layout.listMaximum);
        }
        // With both panes at their minimum x is 180 + 1 + 260 + 1 = 442; in a narrower row the
        // difference would be negative, so the width stops at 0.
        m_reader->setGeometry(x, 0, std::max(0, width() - x), h);
    }
    // The dividers lie above both neighbours.
    m_sidebarDivider->raise();
    m_listDivider->raise();
}

// The relayout hands the service to a help page that is already open; one opened later gets it
// from the relayout that follows the navigation change.
void PaneArea::attachUpdateService(AppUpdateService& service) {
    m_updates = &service;
    relayout();
}

} // namespace tessary
