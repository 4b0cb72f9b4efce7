// The workspace page for help; its contents come later.
#pragma once

#include "Views/Workspace/WorkspacePagePlaceholder.h"

namespace tessary {

class MailViewModel;

class HelpCenterView : public WorkspacePagePlaceholder {
    Q_OBJECT

public:
    explicit HelpCenterView(MailViewModel& viewModel, QWidget* parent = nullptr);

private:
    MailViewModel& m_viewModel;
};

} // namespace tessary
