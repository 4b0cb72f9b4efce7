// The workspace page for storage; its contents come later.
#pragma once

#include "Views/Workspace/WorkspacePagePlaceholder.h"

#include <functional>

namespace tessary {

class MailViewModel;

class StorageAndICloudView : public WorkspacePagePlaceholder {
    Q_OBJECT

public:
    StorageAndICloudView(MailViewModel& viewModel, std::function<void()> dismissAction = {}, bool showPageHeader = true,
                         QWidget* parent = nullptr);

private:
    MailViewModel& m_viewModel;
    std::function<void()> m_dismissAction;
    bool m_showPageHeader;
};

} // namespace tessary
