// The workspace page for templates; its contents come later.
#pragma once

#include "Views/Workspace/WorkspacePagePlaceholder.h"

#include <functional>

namespace tessary {

class MailViewModel;

class TemplateManagerView : public WorkspacePagePlaceholder {
    Q_OBJECT

public:
    TemplateManagerView(MailViewModel& viewModel, std::function<void()> dismissAction = {}, bool showPageHeader = true,
                        QWidget* parent = nullptr);

private:
    MailViewModel& m_viewModel;
    std::function<void()> m_dismissAction;
    bool m_showPageHeader;
};

} // namespace tessary
