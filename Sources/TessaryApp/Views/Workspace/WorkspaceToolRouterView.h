// The main window's tool-page area: the page view of the selected workspace tool. A page is made
// afresh each time its tool is picked, so it opens at its own defaults.
#pragma once

#include "ViewModels/ViewModelEnumerations.h"

#include <QWidget>

#include <optional>

namespace tessary {

class MailViewModel;
class StorageArea;

class WorkspaceToolRouterView : public QWidget {
    Q_OBJECT

public:
    // The storage page moves and backs up the data folder through `storage`.
    WorkspaceToolRouterView(MailViewModel& viewModel, StorageArea& storage, QWidget* parent = nullptr);

    // Shows the page of `page`; the page already shown stays as it is.
    void showPage(WorkspaceToolPage page);
    std::optional<WorkspaceToolPage> page() const { return m_page; }
    QWidget* pageView() const { return m_pageView; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* makePage(WorkspaceToolPage page);

    MailViewModel& m_viewModel;
    StorageArea& m_storage;
    std::optional<WorkspaceToolPage> m_page;
    QWidget* m_pageView = nullptr;
};

} // namespace tessary
