// The workspace page for rules; its contents come later.
#pragma once

#include "Views/Workspace/WorkspacePagePlaceholder.h"

#include <functional>

namespace tessary {

class MailViewModel;

class MailRulesManagerView : public WorkspacePagePlaceholder {
    Q_OBJECT

public:
    MailRulesManagerView(MailViewModel& viewModel, std::function<void()> dismissAction = {}, QWidget* parent = nullptr);

private:
    MailViewModel& m_viewModel;
    std::function<void()> m_dismissAction;
};

} // namespace tessary
