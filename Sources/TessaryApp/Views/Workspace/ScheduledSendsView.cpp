#include "Views/Workspace/ScheduledSendsView.h"

namespace tessary {

ScheduledSendsView::ScheduledSendsView(MailViewModel& viewModel, std::function<void()> dismissAction, QWidget* parent)
    : WorkspacePagePlaceholder(parent), m_viewModel(viewModel), m_dismissAction(std::move(dismissAction)) {}

} // namespace tessary
