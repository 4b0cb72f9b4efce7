// The main window's tool-page area: the page view of the selected workspace tool. A page is made
// afresh each time its tool is picked, so it opens at its own defaults.
#pragma once

#include "ViewModels/ViewModelEnumerations.h"

#include <QWidget>

#include <optional>

namespace tessary {

class AccountsArea;
class MailViewModel;
class MessageListArea;
class Navigation;
class PreferencesArea;
class PresentationArea;
class SendingArea;
class StorageArea;
class Windows;
class WorkspaceArea;
struct DesktopServices;

// The areas the tool pages work on.
struct WorkspaceToolAreas {
    StorageArea& storage;
    WorkspaceArea& workspace;
    SendingArea& sending;
    AccountsArea& accounts;
    PreferencesArea& preferences;
    PresentationArea& presentation;
    Windows& windows;
    Navigation& navigation;
    MessageListArea& list;
    const DesktopServices& desktop;
};

class WorkspaceToolRouterView : public QWidget {
    Q_OBJECT

public:
    // The pages work on `areas`; the storage page moves and backs up the data folder through its
    // storage area, and replaces the data folder through `viewModel`, the only page that gets it.
    WorkspaceToolRouterView(MailViewModel& viewModel, WorkspaceToolAreas areas, QWidget* parent = nullptr);

    // Shows the page of `page`; the page already shown stays as it is.
    void showPage(WorkspaceToolPage page);
    std::optional<WorkspaceToolPage> page() const { return m_page; }
    QWidget* pageView() const { return m_pageView; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* makePage(WorkspaceToolPage page);

    MailViewModel& m_viewModel;
    WorkspaceToolAreas m_areas;
    std::optional<WorkspaceToolPage> m_page;
    QWidget* m_pageView = nullptr;
};

} // namespace tessary
