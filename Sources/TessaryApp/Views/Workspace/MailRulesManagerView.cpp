#include "Views/Workspace/MailRulesManagerView.h"

namespace tessary {

MailRulesManagerView::MailRulesManagerView(MailViewModel& viewModel, std::function<void()> dismissAction, QWidget* parent)
    : WorkspacePagePlaceholder(parent), m_viewModel(viewModel), m_dismissAction(std::move(dismissAction)) {}

} // namespace tessary
