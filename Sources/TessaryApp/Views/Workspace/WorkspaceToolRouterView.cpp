/*
 * Keeps at most one tool page alive as a child widget and swaps it when another tool is picked.
 * showPage() deletes the old page, records the new choice and has makePage() build the view from
 * the shared areas. No layout manages the page, so showPage() sets its geometry once and
 * resizeEvent() keeps it filling the router. The areas are references, so what they refer to must
 * outlive the router.
 */
#include "Views/Workspace/WorkspaceToolRouterView.h"

#include "Views/Workspace/AttachmentCenterView.h"
#include "Views/Workspace/ContactsManagerView.h"
#include "Views/Workspace/HelpCenterView.h"
#include "Views/Workspace/MCPSetupView.h"
#include "Views/Workspace/MailRulesManagerView.h"
#include "Views/Workspace/ScheduledSendsView.h"
#include "Views/Workspace/StorageAndICloudView.h"
#include "Views/Workspace/TemplateManagerView.h"
#include "Views/Workspace/ThemeGalleryView.h"

namespace tessary {

WorkspaceToolRouterView::WorkspaceToolRouterView(MailViewModel& viewModel, WorkspaceToolAreas areas, QWidget* parent)
    : QWidget(parent), m_viewModel(viewModel), m_areas(areas) {}

void WorkspaceToolRouterView::showPage(WorkspaceToolPage page) {
    // m_page is empty until the first call, so the first page is made whichever tool it is.
    if (m_page == page)
        return;
    // The old page is destroyed at once, not later from the event loop, so do not call this from
    // one of that page's own handlers.
    delete m_pageView;
    m_page = page;
    m_pageView = makePage(page);
    m_pageView->setGeometry(rect());
    // Qt keeps a child added to an already visible parent hidden until it is shown.
    m_pageView->show();
}

QWidget* WorkspaceToolRouterView::makePage(WorkspaceToolPage page) {
    // In the main window no page has a dismiss action; the three pages the Settings window also
    // embeds show their own header here.
    switch (page) {
    case WorkspaceToolPage::attachments:
        return new AttachmentCenterView(m_areas.workspace, m_areas.accounts, m_areas.preferences, m_areas.list,
                                        m_areas.presentation, m_areas.windows, m_areas.desktop, {}, this);
    case WorkspaceToolPage::rules:
        return new MailRulesManagerView(m_areas.workspace, m_areas.accounts, m_areas.preferences, {}, this);
    case WorkspaceToolPage::contacts:
        return new ContactsManagerView(m_areas.workspace, m_areas.preferences, m_areas.presentation, m_areas.windows,
                                       m_areas.desktop, {}, this);
    case WorkspaceToolPage::scheduledSends:
        return new ScheduledSendsView(m_areas.workspace, m_areas.sending, m_areas.preferences, m_areas.windows, {}, this);
    case WorkspaceToolPage::templates:
        return new TemplateManagerView(m_areas.workspace, m_areas.accounts, m_areas.preferences, m_areas.windows, {}, true,
                                       this);
    case WorkspaceToolPage::themes: return new ThemeGalleryView(m_areas.preferences, m_areas.presentation, this);
    case WorkspaceToolPage::storage: return new StorageAndICloudView(m_viewModel, m_areas.storage, {}, true, this);
    case WorkspaceToolPage::mcp:
        return new MCPSetupView(m_areas.preferences, m_areas.storage, m_areas.presentation, {}, true, this);
    case WorkspaceToolPage::help:
        return new HelpCenterView(m_areas.preferences, m_areas.navigation, m_areas.presentation, m_areas.desktop, this);
    }
    // A value outside the cases gives a blank widget, so showPage() has a page to place.
    return new QWidget(this);
}

void WorkspaceToolRouterView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // There is no page before the first showPage().
    if (m_pageView)
        m_pageView->setGeometry(rect());
}

} // namespace tessary
